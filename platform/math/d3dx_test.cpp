/*
 * Checks the matrix, vector and plane routines against small values that can be worked out by
 * hand. One asymmetric sample matrix feeds both the product and the inverse tests, so swapped rows
 * and columns would show. Aliased outputs and the null results are covered along with the ordinary
 * cases.
 */
#include "platform/math/d3dx.h"

#include <gtest/gtest.h>

namespace {

D3DXMATRIX sample() {
    return D3DXMATRIX(2, 0, 1, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, -2, 7, 1);
}

TEST(D3DX, MultiplyIsRowsTimesColumnsAndAliasSafe) {
    const D3DXMATRIX a = sample();
    D3DXMATRIX b = D3DMatrixIdentity();
    b._41 = 1.0f;
    b._12 = 2.0f;
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, &a, &b);
    // element (0,1) = a row 0 . b column 1 = 2*2 + 0*1 + 1*0 + 0*0
    EXPECT_FLOAT_EQ(r._12, 4.0f);
    // Row 4 of a times column 1 of b: 5*1 + (-2)*0 + 7*0 + 1*1 = 6.
    EXPECT_FLOAT_EQ(r._41, 5.0f + 1.0f);
    D3DXMATRIX alias = a;
    D3DXMatrixMultiply(&alias, &alias, &b);
    // Exact equality is fair, because the aliased call performs the same operations on the same
    // inputs.
    EXPECT_EQ(alias, r);
    D3DXMATRIX alias2 = b;
    D3DXMatrixMultiply(&alias2, &a, &alias2);
    EXPECT_EQ(alias2, r);
}

TEST(D3DX, InverseTimesMatrixIsIdentityAndSingularGivesNull) {
    const D3DXMATRIX a = sample();
    D3DXMATRIX inv;
    float det = 0.0f;
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &a), &inv);
    // The last column is (0, 0, 0, 1), so the upper 3x3 block decides: 2*(3*4 - 0*1) + 1*(1*1 -
    // 3*0) = 25.
    EXPECT_FLOAT_EQ(det, 2 * 12 - 0 + 1 * 1);
    D3DXMATRIX p;
    D3DXMatrixMultiply(&p, &a, &inv);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(p.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);

    D3DXMATRIX singular = a;
    singular._21 = 4;
    singular._22 = 0;
    singular._23 = 2;  // row 2 = 2 x row 1
    D3DXMATRIX untouched = D3DMatrixIdentity();
    // A value that cannot be the result, so reading 0 afterwards proves the determinant is written
    // even on failure.
    det = 5.0f;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, &det, &singular), nullptr);
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(untouched, D3DMatrixIdentity());
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
}

TEST(D3DX, NormalizeRotationsAndPlanes) {
    D3DXVECTOR3 v(3, 0, 4);
    D3DXVec3Normalize(&v, &v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    const D3DXVECTOR3 zero(0, 0, 0);
    D3DXVec3Normalize(&v, &zero);
    EXPECT_EQ(v, zero);

    D3DXMATRIX ry;
    // The nearest float to pi/2 is not pi/2 itself, so the cosine is only close to 0 and the
    // checks need a tolerance.
    D3DXMatrixRotationY(&ry, 1.5707964f);
    const D3DXVECTOR3 p = D3DXVECTOR3(1, 0, 0) * ry;  // +X turns to -Z
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.z, -1.0f, 1e-6f);
    D3DXMATRIX ra;
    const D3DXVECTOR3 axis(0, 2, 0);  // normalised inside
    D3DXMatrixRotationAxis(&ra, &axis, 1.5707964f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(ra.m[r][c], ry.m[r][c], 1e-6f);

    D3DXPLANE pl;
    const D3DXVECTOR3 pt(0, 2, 0), n(0, 1, 0);
    D3DXPlaneFromPointNormal(&pl, &pt, &n);
    EXPECT_EQ(pl.d, -2.0f);
    D3DXVECTOR3 hit(9, 9, 9);
    const D3DXVECTOR3 a(1, 0, 1), b(1, 4, 1);
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &pl, &a, &b), nullptr);
    EXPECT_EQ(hit, D3DXVECTOR3(1, 2, 1));
    const D3DXVECTOR3 c(5, 0, 1);  // a -> c is parallel to the plane
    EXPECT_EQ(D3DXPlaneIntersectLine(&hit, &pl, &a, &c), nullptr);
    // Still the point from the successful call, which shows that the failed one wrote nothing.
    EXPECT_EQ(hit, D3DXVECTOR3(1, 2, 1));
}

}  // namespace
