// Vector and geometry helpers on the Direct3D records (row-vector convention:
// a point p is transformed as p x M; the first three rows of a rotation matrix
// are its right, up and forward axes). Stateless; all float arithmetic in the
// order written, with the deterministic math functions (platform/math/detm.h).
//
// The helpers that the design addresses through a transform part take the
// part's matrix or vector here; game/scene adds overloads on the parts.
#pragma once

#include "platform/math/d3dtypes.h"

constexpr float kAngleWrap = 6.2831855f;  // 2 pi as a float
constexpr float kNullTolerance = 1e-8f;   // |value| < this counts as zero
constexpr float kLookFallback = 0.0001f;

// One-step wrap into [0, 2 pi): minus 2 pi at or above it, plus 2 pi below 0.
float fWrapAngle(float angle);
// Wraps each component of angles in place (one step) and copies it to out.
D3DVECTOR& rWrapAngles(D3DVECTOR& out, D3DVECTOR& angles);
// Returns the length; divides by it unless it lies within 1e-8 of zero.
float fNormalize(D3DVECTOR& v);
bool bIsNullVector(const D3DVECTOR& v);
D3DVECTOR& rCrossProduct(D3DVECTOR& out, const D3DVECTOR& a, const D3DVECTOR& b);
float fDotProduct(const D3DVECTOR& a, const D3DVECTOR& b);
float SquareMagnitude(const D3DVECTOR& v);
float Magnitude(const D3DVECTOR& v);
// Component quotient: (a.x / b.x, a.y / b.y, a.z / b.z).
D3DVECTOR& rDivideVector(D3DVECTOR& out, const D3DVECTOR& a, const D3DVECTOR& b);
// out := v divided component-wise by own (a part's first vector).
D3DVECTOR& rDivideByOwnVector(const D3DVECTOR& own, D3DVECTOR& out, const D3DVECTOR& v);
// out := v x R (3x3 block of R).
D3DVECTOR& vRotateVector(const D3DMATRIX& R, D3DVECTOR& out, const D3DVECTOR& v);
// out := v x R^T (the inverse rotation for an orthonormal R).
D3DVECTOR& rRotateVector(const D3DMATRIX& R, D3DVECTOR& out, const D3DVECTOR& v);
// v x R and v x R^T as values: a row vector turned by a rotation whose rows
// are the local axes, and a world vector taken back into that frame.
inline D3DVECTOR rTurned(const D3DVECTOR& v, const D3DMATRIX& R) {
    return D3DVECTOR(v.x * R._11 + v.y * R._21 + v.z * R._31, v.x * R._12 + v.y * R._22 + v.z * R._32,
                     v.x * R._13 + v.y * R._23 + v.z * R._33);
}
inline D3DVECTOR rUnturned(const D3DVECTOR& v, const D3DMATRIX& R) {
    return D3DVECTOR(v.x * R._11 + v.y * R._12 + v.z * R._13, v.x * R._21 + v.y * R._22 + v.z * R._23,
                     v.x * R._31 + v.y * R._32 + v.z * R._33);
}
// out := v x the 3x3 block of M.
D3DVECTOR& vRotateByMatrix(D3DVECTOR& out, const D3DVECTOR& v, const D3DMATRIX& M);
// out := v + position.
D3DVECTOR& vTranslatePoint(const D3DVECTOR& position, D3DVECTOR& out, const D3DVECTOR& v);
// out := v x R + position.
D3DVECTOR& vTransformPoint(const D3DMATRIX& R, const D3DVECTOR& position, D3DVECTOR& out, const D3DVECTOR& v);
// Rebuilds the rotation rows (right, up, forward) of R from a look direction.
void vSetLookDirection(D3DMATRIX& R, const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit);
// Row r (0 right, 1 up, 2 forward) of a rotation matrix, read and written.
inline D3DVECTOR rMatrixRow(const D3DMATRIX& m, int r) { return D3DVECTOR(m.m[r][0], m.m[r][1], m.m[r][2]); }
inline void vSetMatrixRow(D3DMATRIX& m, int r, const D3DVECTOR& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}
// The angle between two unit vectors, held at 3.14 and 0 at the ends.
float fUnitAngle(const D3DVECTOR& a, const D3DVECTOR& b);
// Euler angles (x, y, 0) that turn +Z towards v.
D3DVECTOR& rGetAnglesToVector(D3DVECTOR& out, const D3DVECTOR& v);
float fGetAngleYZ(const D3DVECTOR& v);
float fGetAngleXZ(const D3DVECTOR& v);
// Squared distance between two straight paths p1 + s w1 and p2 + t w2.
float fGetClosestApproach(const D3DVECTOR& p1, const D3DVECTOR& w1, const D3DVECTOR& p2, const D3DVECTOR& w2);
float fGetDistanceToSegment(const D3DVECTOR& p, const D3DVECTOR& a, const D3DVECTOR& b);
bool bIsInsideTriangle(const D3DVECTOR& f, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c,
                       const D3DVECTOR& normal);
// Distance from p to the triangle; a degenerate triangle (corners on one
// line) gives the distance to the nearest of its edges.
float fGetDistanceToTriangle(const D3DVECTOR& p, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c);

// acos with its argument clamped to [-1, 1].
float fClampedAcos(float v);
