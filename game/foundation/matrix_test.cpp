#include "game/foundation/matrix.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/foundation/quaternion.h"
#include "game/foundation/vecmath.h"

namespace {

void expectVec(const D3DVECTOR& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(MatrixHelpers, TransformsAndProductOrder) {
    D3DMATRIX M = D3DMatrixIdentity();
    M._41 = 1; M._42 = 2; M._43 = 3;
    M._12 = 5;
    D3DVECTOR out{};
    expectVec(rTransformCoord(out, D3DVECTOR(0, 0, 0), M), 1, 2, 3);
    expectVec(rTransformCoord(out, D3DVECTOR(1, 0, 0), M), 2, 7, 3);
    expectVec(rTransformCoordTransposed(out, D3DVECTOR(0, 1, 0), M), 6, 3, 3);
    D3DMATRIX A = D3DMatrixIdentity(), B = D3DMatrixIdentity();
    A._12 = 2;  // A maps x to x + 2y
    B._41 = 4;  // B translates
    rMatrixProduct(A, A, B);  // out aliases A: out = B x A
    EXPECT_EQ(A._12, 2.0f);
    EXPECT_EQ(A._42, 8.0f);  // translation row of B times A
    D3DVECTOR v(0, 1, 0);
    expectVec(rRotateAboutX(v, 3.14159265f / 2), 0, 0, 1);
    D3DVECTOR w(1, 0, 0);
    expectVec(rRotateAboutZ(w, 3.14159265f / 2), 0, 1, 0);
}

TEST(MatrixHelpers, EaseInOut) {
    const float in[] = {0.25f, 0.5f, 0.75f, -1.0f, 2.0f, 0.0f, 1.0f};
    const float want[] = {0.125f, 0.5f, 0.875f, 0.0f, 1.0f, 0.0f, 1.0f};
    for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(fEaseInOut(in[i]), want[i]) << in[i];
}

TEST(MatrixHelpers, SplineEndsLineAndRefusals) {
    const D3DVECTOR two[2] = {D3DVECTOR(0, 0, 0), D3DVECTOR(10, 0, 0)};
    D3DVECTOR out{};
    for (float t : {0.1f, 0.5f, 0.9f, 1.0f}) {
        ASSERT_TRUE(bSplineInterpolate(2, two, t, out));
        expectVec(out, 10.0f * t, 0, 0, 1e-4f);
    }
    const D3DVECTOR path[4] = {D3DVECTOR(0, 0, 0), D3DVECTOR(1, 2, 0), D3DVECTOR(3, 2, 1), D3DVECTOR(4, 0, 5)};
    ASSERT_TRUE(bSplineInterpolate(4, path, 1.0f, out));
    expectVec(out, 4, 0, 5, 1e-4f);
    ASSERT_TRUE(bSplineInterpolate(4, path, 0.0f, out));  // t at 0: the first point, nothing before it read
    expectVec(out, 0, 0, 0);
    ASSERT_TRUE(bSplineInterpolate(4, path, -3.0f, out));
    expectVec(out, 0, 0, 0);

    // A path longer than the old fixed 1000-entry arrays works.
    std::vector<D3DVECTOR> longPath;
    for (int i = 0; i < 5000; ++i) longPath.push_back(D3DVECTOR(static_cast<float>(i), 0, 0));
    ASSERT_TRUE(bSplineInterpolate(5000, longPath.data(), 0.5f, out));
    expectVec(out, 2499.5f, 0, 0, 0.5f);  // knots summed in float over 5000 points
    // Refused input leaves out untouched.
    out = D3DVECTOR(9, 9, 9);
    EXPECT_FALSE(bSplineInterpolate(1, path, 0.5f, out));
    EXPECT_FALSE(bSplineInterpolate(kSplineMaxPoints + 1, longPath.data(), 0.5f, out));
    EXPECT_FALSE(bSplineInterpolate(4, nullptr, 0.5f, out));
    EXPECT_EQ(out, D3DVECTOR(9, 9, 9));
    // All points equal: no division by a zero length.
    const D3DVECTOR same[3] = {D3DVECTOR(1, 1, 1), D3DVECTOR(1, 1, 1), D3DVECTOR(1, 1, 1)};
    ASSERT_TRUE(bSplineInterpolate(3, same, 0.5f, out));
    expectVec(out, 1, 1, 1);
}

TEST(MatrixHelpers, LookAtIsOrthonormalEvenWithUpAlongDirection) {
    D3DMATRIX M;
    for (const D3DVECTOR& up : {D3DVECTOR(0, 1, 0), D3DVECTOR(0, 0, 2)}) {
        pBuildLookAtMatrix(&M, D3DVECTOR(0, 0, 5), up);
        const D3DVECTOR r(M._11, M._12, M._13), u(M._21, M._22, M._23), f(M._31, M._32, M._33);
        EXPECT_NEAR(Magnitude(r), 1, 1e-6f);
        EXPECT_NEAR(Magnitude(u), 1, 1e-6f);
        EXPECT_NEAR(fDotProduct(r, u), 0, 1e-6f);
        EXPECT_NEAR(fDotProduct(r, f), 0, 1e-6f);
        expectVec(f, 0, 0, 1);
        EXPECT_EQ(M._44, 1.0f);
        EXPECT_EQ(M._41, 0.0f);
    }
}

TEST(Quaternion, MatrixRoundTripAndSlerpCases) {
    cssQuaternion q(0, 0, 0, 0);
    q.vFromMatrix(D3DMatrixIdentity());
    EXPECT_EQ(q.w, 1.0f);
    D3DMATRIX M;
    QuaternionIdentity.pToMatrix(&M);
    EXPECT_EQ(M, D3DMatrixIdentity());
    // 180 degrees about Y: trace -1, branch i = 1
    D3DMATRIX ry = D3DMatrixIdentity();
    ry._11 = -1; ry._33 = -1;
    q.vFromMatrix(ry);
    EXPECT_FLOAT_EQ(q.w, 0); EXPECT_FLOAT_EQ(q.x, 0); EXPECT_FLOAT_EQ(q.y, 1); EXPECT_FLOAT_EQ(q.z, 0);
    // a general rotation survives the round trip
    const cssQuaternion r(0.5f, 0.5f, 0.5f, 0.5f);
    r.pToMatrix(&M);
    q.vFromMatrix(M);
    EXPECT_NEAR(q.w, 0.5f, 1e-6f); EXPECT_NEAR(q.x, 0.5f, 1e-6f); EXPECT_NEAR(q.y, 0.5f, 1e-6f); EXPECT_NEAR(q.z, 0.5f, 1e-6f);

    cssQuaternion out;
    for (float t : {0.0f, 0.3f, 1.0f}) {
        QuaternionSlerp(&out, t, r, r);
        EXPECT_NEAR(out.x, 0.5f, 1e-6f);
        EXPECT_NEAR(out.w, 0.5f, 1e-6f);
    }
    const cssQuaternion opp(-0.5f, -0.5f, -0.5f, -0.5f);  // dot product -1
    QuaternionSlerp(&out, 0.25f, r, opp);
    EXPECT_NEAR(out.w, 0.5f, 1e-6f);  // normalised linear blend 0.5 * r
    QuaternionSlerp(&out, 0.5f, r, opp);  // zero blend: q1, no division by zero
    EXPECT_EQ(out.w, 0.5f);
    // halfway between identity and 90 degrees about Z is 45 degrees
    const cssQuaternion z90(0.70710677f, 0, 0, 0.70710677f);
    QuaternionSlerp(&out, 0.5f, QuaternionIdentity, z90);
    EXPECT_NEAR(out.w, 0.9238795f, 1e-5f);
    EXPECT_NEAR(out.z, 0.3826834f, 1e-5f);
}

}  // namespace
