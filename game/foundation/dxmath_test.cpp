/*
 * Checks the matrix helpers by applying them, so most expected values are plain numbers. An
 * inverse is multiplied back to the identity, the two product routines are compared with each
 * other, and projection and view matrices are tried on points whose image is known. The product
 * helpers compute b x a, so the matrix applied first to a row vector is passed last.
 */
#include "game/foundation/dxmath.h"

#include <gtest/gtest.h>

namespace {

constexpr float kHalfPi = 1.5707964f;

TEST(DXMath, InvertAffine) {
    D3DMATRIX bad = D3DMatrixIdentity();
    // A fourth column other than (0, 0, 0, 1) makes the matrix non-affine, and 0.002 is already
    // enough for a refusal.
    bad._34 = 0.002f;
    D3DMATRIX out = D3DMatrixIdentity();
    EXPECT_EQ(DXMath_iInvertAffineMatrix(&out, &bad), E_INVALIDARG);

    D3DMATRIX rot, tr, m;
    DXMath_pRotationY(&rot, 0.7f);
    DXMath_pTranslation(&tr, 3, -2, 5);
    DXMath_pMatrixMultiply(&m, &tr, &rot);  // rotation followed by translation: rot x tr
    // In rot x tr the translation row stays unrotated; the opposite order would turn (3, -2, 5)
    // and _41 would no longer be 3.
    EXPECT_FLOAT_EQ(m._41, 3.0f);
    ASSERT_EQ(DXMath_iInvertAffineMatrix(&out, &m), S_OK);
    D3DMATRIX p;
    DXMath_pMatrixMultiplyB(&p, &out, &m);  // m x out
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.m[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    D3DMATRIX zero{};
    zero._44 = 1.0f;
    EXPECT_EQ(DXMath_iInvertAffineMatrix(&out, &zero), E_INVALIDARG);  // singular
}

TEST(DXMath, ProductsAgreeAndAlias) {
    D3DMATRIX a, b, r1, r2;
    const D3DVECTOR axis(0, 0.6f, 0.8f);
    DXMath_pRotationAxis(&a, &axis, 0.4f);
    DXMath_pTranslation(&b, 1, 2, 3);
    DXMath_pMatrixMultiply(&r1, &a, &b);
    DXMath_pMatrixMultiplyB(&r2, &a, &b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(r1.m[r][c], r2.m[r][c], 1e-6f);
    DXMath_pMatrixMultiply(&a, &a, &b);
    EXPECT_EQ(a, r1);
    DXMath_pTranspose(&r2, &r1);
    EXPECT_EQ(r2._14, r1._41);
}

TEST(DXMath, TransformPointAndRotations) {
    D3DMATRIX proj;
    ASSERT_EQ(DXMath_iSetProjectionMatrix(&proj, 1.0f, 1.0f, 1.0f, 100.0f), S_OK);
    D3DVECTOR out(7, 7, 7);
    const D3DVECTOR inPlane(1, 1, 0);  // w = z = 0
    EXPECT_EQ(DXMath_iTransformPoint(&out, &inPlane, &proj), E_INVALIDARG);
    EXPECT_EQ(out, D3DVECTOR(7, 7, 7));
    const D3DVECTOR ahead(0, 0, 100);
    ASSERT_EQ(DXMath_iTransformPoint(&out, &ahead, &proj), S_OK);
    EXPECT_NEAR(out.z, 1.0f, 1e-6f);  // the far plane maps to 1

    D3DMATRIX rz;
    DXMath_vRotateZ(&rz, kHalfPi);
    D3DVECTOR p = D3DVECTOR(1, 0, 0) * rz;
    EXPECT_NEAR(p.x, 0, 1e-6f);
    EXPECT_NEAR(p.y, 1, 1e-6f);
    // The two builders turn opposite ways for the same angle: vRotateZ takes (1, 0, 0) to y = 1,
    // pRotationZ to y = -1, so they are not interchangeable.
    DXMath_pRotationZ(&rz, kHalfPi);
    p = D3DVECTOR(1, 0, 0) * rz;
    EXPECT_NEAR(p.y, -1, 1e-6f);

    // A depth range of only 0.005 is refused, and so is a field of view of 0.01 below.
    EXPECT_EQ(DXMath_iSetProjectionMatrix(&proj, 1.0f, 1.0f, 1.0f, 1.005f), E_INVALIDARG);
    EXPECT_EQ(DXMath_iSetProjectionMatrix(&proj, 0.01f, 1.0f, 1.0f, 100.0f), E_INVALIDARG);
}

TEST(DXMath, ViewMatrixPutsTheEyeAtTheOrigin) {
    const D3DVECTOR eye(0, 0, -10), target(0, 0, 0), up(0, 1, 0);
    D3DMATRIX v;
    DXMath_pSetViewLookAtWithRoll(&v, &eye, &target, &up, 0.0f);
    D3DVECTOR p = eye * v;
    EXPECT_NEAR(p.x, 0, 1e-6f); EXPECT_NEAR(p.y, 0, 1e-6f); EXPECT_NEAR(p.z, 0, 1e-6f);
    p = target * v;
    EXPECT_NEAR(p.z, 10.0f, 1e-5f);
    DXMath_pSetViewLookAtWithRoll(&v, &eye, &target, &up, kHalfPi);
    p = D3DVECTOR(1, 0, 0) * v;  // right of the eye turns to up with the roll
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

}  // namespace
