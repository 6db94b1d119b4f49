/*
 * Checks the vector helpers against small cases worked out by hand, with the weight on their edge
 * behaviour: single-step wrapping, near-zero lengths, parallel look vectors, crossing paths and
 * degenerate triangles. Each test builds its own inputs and shares only the tolerance check and
 * the pi constant, so they can run in any order. Exact comparison is kept for values that must
 * pass through unchanged.
 */
#include "game/foundation/vecmath.h"

#include <gtest/gtest.h>

namespace {

constexpr float kPi = 3.14159265f;

// Compares each component on its own, so a failure shows which axis is off.
void expectVec(const D3DVECTOR& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

TEST(VecMath, WrapAngleIsOneStepOnly) {
    struct Case {
        float in, out;
    } cases[] = {{7.0f, 0.7168145f}, {-0.5f, 5.7831855f}, {13.0f, 6.7168145f}, {6.2831855f, 0.0f}, {1.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(fWrapAngle(c.in), c.out, 1e-6f) << c.in;
    D3DVECTOR a(7.0f, -0.5f, 1.0f), out{};
    rWrapAngles(out, a);
    expectVec(a, 0.7168145f, 5.7831855f, 1.0f);
    // The input is wrapped in place as well, so both vectors must match exactly.
    EXPECT_EQ(out, a);
}

TEST(VecMath, NormalizeLeavesNearZeroVectorsAlone) {
    // 5e-9 lies below the 1e-8 tolerance: the length is reported, but the vector must not be
    // scaled up to unit length.
    D3DVECTOR v(0.0f, 0.0f, 5e-9f);
    EXPECT_FLOAT_EQ(fNormalize(v), 5e-9f);
    EXPECT_EQ(v, D3DVECTOR(0.0f, 0.0f, 5e-9f));
    EXPECT_TRUE(bIsNullVector(v));
    D3DVECTOR w(0.0f, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(fNormalize(w), 5.0f);
    expectVec(w, 0.0f, 0.6f, 0.8f);
    // Exactly the tolerance, which no longer counts as zero.
    EXPECT_FALSE(bIsNullVector(D3DVECTOR(0.0f, 1e-8f, 0.0f)));
}

TEST(VecMath, RotationsUseRowVectorsAndTheirTranspose) {
    // R turns +X into +Y (rows: right = (0,1,0), up = (-1,0,0), forward = (0,0,1))
    D3DMATRIX R = D3DMatrixIdentity();
    R._11 = 0; R._12 = 1; R._21 = -1; R._22 = 0;
    D3DVECTOR out{};
    expectVec(vRotateVector(R, out, D3DVECTOR(1, 0, 0)), 0, 1, 0);
    // The transpose takes +Y back to +X, undoing the line before.
    expectVec(rRotateVector(R, out, D3DVECTOR(0, 1, 0)), 1, 0, 0);
    // Rotation comes first: (1, 0, 0) turns to (0, 1, 0), then moves by 10 along x. The other
    // order would give (0, 11, 0).
    expectVec(vTransformPoint(R, D3DVECTOR(10, 0, 0), out, D3DVECTOR(1, 0, 0)), 10, 1, 0);
    expectVec(rCrossProduct(out, D3DVECTOR(1, 0, 0), D3DVECTOR(0, 1, 0)), 0, 0, 1);
    expectVec(rDivideByOwnVector(D3DVECTOR(2, 4, 8), out, D3DVECTOR(1, 1, 1)), 0.5f, 0.25f, 0.125f);
}

TEST(VecMath, LookDirectionFallbacks) {
    D3DMATRIX R = D3DMatrixIdentity();
    // A marker in the translation row, to show that rebuilding the axes leaves it alone.
    R._41 = 7.0f;
    vSetLookDirection(R, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 1, 0), false);
    expectVec(D3DVECTOR(R._31, R._32, R._33), 0, 0, 1);
    EXPECT_EQ(R._41, 7.0f);  // translation untouched
    vSetLookDirection(R, D3DVECTOR(0, 5, 0), D3DVECTOR(0, 1, 0), false);  // up parallel to forward
    const D3DVECTOR right(R._11, R._12, R._13), up(R._21, R._22, R._23), fwd(R._31, R._32, R._33);
    // Checks the properties of the axes and not exact values, because any right vector
    // perpendicular to forward would do here.
    EXPECT_NEAR(Magnitude(right), 1.0f, 1e-6f);
    EXPECT_NEAR(fDotProduct(right, fwd), 0.0f, 1e-6f);
    EXPECT_NEAR(fDotProduct(up, fwd), 0.0f, 1e-6f);
    expectVec(fwd, 0, 1, 0);
}

TEST(VecMath, AnglesToVector) {
    struct Case {
        D3DVECTOR v;
        float ax, ay;
    } cases[] = {{D3DVECTOR(0, 0, 1), 0, 0},
                 {D3DVECTOR(1, 0, 0), 0, kPi / 2},
                 {D3DVECTOR(-1, 0, 0), 0, -kPi / 2},
                 {D3DVECTOR(0, 1, 0), -kPi / 2, 0},
                 {D3DVECTOR(0, 0, 0), 0, 0}};
    // The zero vector must give zero angles and not NaN from a division by its length.
    for (const Case& c : cases) {
        D3DVECTOR out{};
        rGetAnglesToVector(out, c.v);
        expectVec(out, c.ax, c.ay, 0.0f);
    }
    EXPECT_NEAR(fGetAngleYZ(D3DVECTOR(0, 1, 0)), -kPi / 2, 1e-6f);
    EXPECT_NEAR(fGetAngleXZ(D3DVECTOR(-1, 0, 0)), -kPi / 2, 1e-6f);
    // Nothing is left of this vector in the XZ plane, so the angle falls back to 0.
    EXPECT_EQ(fGetAngleXZ(D3DVECTOR(0, 5, 0)), 0.0f);
}

TEST(VecMath, ClosestApproachCases) {
    // crossing paths: min of now and one unit later, not 0
    const float crossing = fGetClosestApproach(D3DVECTOR(-1, 0, 0), D3DVECTOR(1, 0, 0), D3DVECTOR(0, -2, 0),
                                               D3DVECTOR(0, 1, 0));
    EXPECT_FLOAT_EQ(crossing, 1.0f);  // now 5, after one unit 0^2 + 1^2 = 1
    // Neither point moves, so the result is the plain squared distance, 3^2 + 4^2.
    EXPECT_FLOAT_EQ(fGetClosestApproach(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), D3DVECTOR(3, 4, 0), D3DVECTOR(0, 0, 0)),
                    25.0f);
    // w1 zero: distance from p1 to the line through p2 along w2
    EXPECT_FLOAT_EQ(fGetClosestApproach(D3DVECTOR(0, 3, 0), D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), D3DVECTOR(2, 0, 0)),
                    9.0f);
    // parallel paths 2 apart
    EXPECT_FLOAT_EQ(fGetClosestApproach(D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0), D3DVECTOR(0, 2, 0), D3DVECTOR(3, 0, 0)),
                    4.0f);
    // skew lines 1 apart along z
    EXPECT_FLOAT_EQ(fGetClosestApproach(D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 1, 0)),
                    1.0f);
}

TEST(VecMath, SegmentAndTriangleDistances) {
    const D3DVECTOR a(0, 0, 0), b(4, 0, 0);
    EXPECT_FLOAT_EQ(fGetDistanceToSegment(D3DVECTOR(2, 3, 0), a, b), 3.0f);
    // Nearest to the start: the point is 3 behind it and 4 to the side. The next case mirrors this
    // past the far end.
    EXPECT_FLOAT_EQ(fGetDistanceToSegment(D3DVECTOR(-3, 4, 0), a, b), 5.0f);
    EXPECT_FLOAT_EQ(fGetDistanceToSegment(D3DVECTOR(7, 4, 0), a, b), 5.0f);
    // Both ends coincide, so the segment is treated as a point.
    EXPECT_FLOAT_EQ(fGetDistanceToSegment(D3DVECTOR(0, 2, 0), a, a), 2.0f);

    const D3DVECTOR t0(0, 0, 0), t1(3, 0, 0), t2(0, 0, 3);
    EXPECT_NEAR(fGetDistanceToTriangle(D3DVECTOR(1, 5, 1), t0, t1, t2), 5.0f, 1e-5f);  // above the middle
    EXPECT_NEAR(fGetDistanceToTriangle(D3DVECTOR(-3, 0, -4), t0, t1, t2), 5.0f, 1e-5f);  // beside a vertex
    // degenerate triangle: corners on one line, nearest edge
    EXPECT_NEAR(fGetDistanceToTriangle(D3DVECTOR(1, 2, 0), D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0), D3DVECTOR(2, 0, 0)),
                2.0f, 1e-6f);
    // The weights add up to 3.005 / 3, about 1.002, under the limit of 1.01. In the next case they
    // add up to about 1.13.
    EXPECT_TRUE(bIsInsideTriangle(D3DVECTOR(3.005f, 0, 0), t0, t1, t2, D3DVECTOR(0, 1, 0)));  // within the margin
    EXPECT_FALSE(bIsInsideTriangle(D3DVECTOR(3.2f, 0, 0.2f), t0, t1, t2, D3DVECTOR(0, 1, 0)));
}

}  // namespace
