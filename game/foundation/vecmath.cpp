/*
 * Computes angles, rotations, lengths and distances on float vectors, keeping no state between
 * calls. Functions with an out parameter fill it and return the same reference, so calls can nest
 * in expressions. fNormalize reports the length it found, and callers use that to pick a fallback:
 * vSetLookDirection builds substitute axes, and fGetDistanceToTriangle turns to the edges. The
 * triangle distance chains a projection onto the plane, the inside test and the segment distances.
 * Square roots and arc cosines go through detm.
 */
#include "game/foundation/vecmath.h"

#include "platform/math/detm.h"

namespace {
// Both bounds are exclusive, so a value of exactly kNullTolerance does not count as zero.
inline bool nearZero(float v) { return v > -kNullTolerance && v < kNullTolerance; }
inline float absf(float v) { return v < 0.0f ? -v : v; }
}  // namespace

float fWrapAngle(float angle) {
    // Only one turn is removed: 13.0 becomes about 6.717, still above the range, so callers must
    // pass angles less than one turn outside it.
    if (angle >= kAngleWrap) return angle - kAngleWrap;
    if (angle < 0.0f) return angle + kAngleWrap;
    return angle;
}

D3DVECTOR& rWrapAngles(D3DVECTOR& out, D3DVECTOR& angles) {
    angles.x = fWrapAngle(angles.x);
    angles.y = fWrapAngle(angles.y);
    angles.z = fWrapAngle(angles.z);
    out = angles;
    return out;
}

float fNormalize(D3DVECTOR& v) {
    const float l = detm::sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!nearZero(l)) {
        v.x /= l;
        v.y /= l;
        v.z /= l;
    }
    return l;
}

bool bIsNullVector(const D3DVECTOR& v) { return nearZero(v.x) && nearZero(v.y) && nearZero(v.z); }

D3DVECTOR& rCrossProduct(D3DVECTOR& out, const D3DVECTOR& a, const D3DVECTOR& b) {
    // Built in a local first, so out may be the same vector as a or b.
    const D3DVECTOR r(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = r;
    return out;
}

float fDotProduct(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float SquareMagnitude(const D3DVECTOR& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float Magnitude(const D3DVECTOR& v) { return detm::sqrtf(SquareMagnitude(v)); }

D3DVECTOR& rDivideVector(D3DVECTOR& out, const D3DVECTOR& a, const D3DVECTOR& b) {
    out = D3DVECTOR(a.x / b.x, a.y / b.y, a.z / b.z);
    return out;
}

D3DVECTOR& rDivideByOwnVector(const D3DVECTOR& own, D3DVECTOR& out, const D3DVECTOR& v) {
    return rDivideVector(out, v, own);
}

D3DVECTOR& vRotateVector(const D3DMATRIX& R, D3DVECTOR& out, const D3DVECTOR& v) {
    out = rTurned(v, R);
    return out;
}

// Unlike the similarly named vRotateVector, this applies the transpose, so for an orthonormal R
// each undoes the other.
D3DVECTOR& rRotateVector(const D3DMATRIX& R, D3DVECTOR& out, const D3DVECTOR& v) {
    out = rUnturned(v, R);
    return out;
}

D3DVECTOR& vRotateByMatrix(D3DVECTOR& out, const D3DVECTOR& v, const D3DMATRIX& M) { return vRotateVector(M, out, v); }

D3DVECTOR& vTranslatePoint(const D3DVECTOR& position, D3DVECTOR& out, const D3DVECTOR& v) {
    out = D3DVECTOR(v.x + position.x, v.y + position.y, v.z + position.z);
    return out;
}

D3DVECTOR& vTransformPoint(const D3DMATRIX& R, const D3DVECTOR& position, D3DVECTOR& out, const D3DVECTOR& v) {
    // Rotating into a local leaves out untouched until the end, so out may also be the position or
    // v.
    D3DVECTOR r;
    vRotateVector(R, r, v);
    return vTranslatePoint(position, out, r);
}

void vSetLookDirection(D3DMATRIX& R, const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit) {
    D3DVECTOR f;
    if (bIsNullVector(forward)) {
        // A null forward gives no direction, so +Z stands in for it.
        f = D3DVECTOR(0.0f, 0.0f, 1.0f);
    } else {
        f = forward;
        if (!forwardIsUnit) fNormalize(f);
    }
    D3DVECTOR right, upRow;
    rCrossProduct(right, up, f);
    const float len = fNormalize(right);
    // The length before normalizing is near zero when up is null or almost parallel to forward,
    // and right then has no reliable direction. Shifting the components of up gives another helper
    // axis: with up and forward both (0, 1, 0), n is (0, 0, 1), the up row becomes (1, 0, 0) and
    // right (0, 0, 1).
    if (len < kLookFallback) {
        D3DVECTOR n(up.z, up.x, up.y);
        fNormalize(n);
        rCrossProduct(upRow, f, n);
        rCrossProduct(right, upRow, f);
        fNormalize(right);
    } else {
        // Forward and right are perpendicular unit vectors here, so their product needs no
        // normalizing.
        rCrossProduct(upRow, f, right);
    }
    // Only the first three columns of rows 0 to 2 are written; a translation in row 3 survives.
    vSetMatrixRow(R, 0, right);
    vSetMatrixRow(R, 1, upRow);
    vSetMatrixRow(R, 2, f);
}

float fUnitAngle(const D3DVECTOR& a, const D3DVECTOR& b) {
    const float c = a.x * b.x + a.y * b.y + a.z * b.z;
    if (c <= -1.0f) return 3.14f;
    if (c >= 1.0f) return 0.0f;
    return detm::acosf(c);
}

// Rounding can push a ratio slightly past 1, where acos would give NaN.
float fClampedAcos(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return detm::acosf(v);
}

D3DVECTOR& rGetAnglesToVector(D3DVECTOR& out, const D3DVECTOR& v) {
    const float len = detm::sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
    float ax = 0.0f, ay = 0.0f;
    // With a y part, the first angle is measured in the YZ plane and the second is the tilt out of
    // it, at most a quarter turn. Without one, the first angle stays 0 and the second covers the
    // half turn to either side. (0, 1, 0) gives -pi/2 and 0.
    if (v.y != 0.0f) {
        const float yz = detm::sqrtf(v.y * v.y + v.z * v.z);
        ax = yz != 0.0f ? fClampedAcos(v.z / yz) : 0.0f;
        if (v.y > 0.0f) ax = -ax;
        ay = len != 0.0f ? fClampedAcos(yz / len) : 0.0f;
        if (v.x < 0.0f) ay = -ay;
    } else {
        ay = len != 0.0f ? fClampedAcos(v.z / len) : 0.0f;
        if (v.x < 0.0f) ay = -ay;
    }
    out = D3DVECTOR(ax, ay, 0.0f);
    return out;
}

float fGetAngleYZ(const D3DVECTOR& v) {
    const float l = detm::sqrtf(v.y * v.y + v.z * v.z);
    if (l == 0.0f) return 0.0f;
    const float a = fClampedAcos(v.z / l);
    // Negative for positive y, matching the x angle of rGetAnglesToVector.
    return v.y > 0.0f ? -a : a;
}

float fGetAngleXZ(const D3DVECTOR& v) {
    const float l = detm::sqrtf(v.x * v.x + v.z * v.z);
    if (l == 0.0f) return 0.0f;
    const float a = fClampedAcos(v.z / l);
    return v.x < 0.0f ? -a : a;
}

// An exact test, unlike bIsNullVector: even a tiny velocity counts as movement in
// fGetClosestApproach.
static bool isZeroVec(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

float fGetClosestApproach(const D3DVECTOR& p1, const D3DVECTOR& w1, const D3DVECTOR& p2, const D3DVECTOR& w2) {
    const bool z1 = isZeroVec(w1), z2 = isZeroVec(w2);
    D3DVECTOR c;
    if (z1 && z2) return SquareMagnitude(p2 - p1);
    // One path stands still, so this is the squared distance from a point to a line: |c|^2 /
    // |w|^2.
    if (z1) return SquareMagnitude(rCrossProduct(c, p1 - p2, w2)) / SquareMagnitude(w2);
    if (z2) return SquareMagnitude(rCrossProduct(c, p2 - p1, w1)) / SquareMagnitude(w1);
    const D3DVECTOR d = p2 - p1;
    D3DVECTOR n;
    rCrossProduct(n, w1, w2);
    float r;
    // Parallel paths have no common normal; the distance from p2 to the first line serves instead.
    if (isZeroVec(n)) {
        r = SquareMagnitude(rCrossProduct(c, d, w1)) / SquareMagnitude(w1);
    } else {
        const float q = absf(fDotProduct(d, n)) / Magnitude(n);
        r = q * q;
    }
    // The lines meet or coincide, but the movers need not be there together, so the smaller of the
    // squared distances now and one time unit later is used. Starting at x = 0 and x = 5 with
    // speeds 1 and 2 along x gives 25 now and 36 later, so 25.
    if (r == 0.0f) {
        const float now = SquareMagnitude(p2 - p1);
        const float later = SquareMagnitude((p2 + w2) - (p1 + w1));
        r = now < later ? now : later;
    }
    return r;
}

float fGetDistanceToSegment(const D3DVECTOR& p, const D3DVECTOR& a, const D3DVECTOR& b) {
    const D3DVECTOR d = b - a;
    if (isZeroVec(d)) return Magnitude(p - a);
    const float dl = Magnitude(d);
    const D3DVECTOR u = d / dl;
    const D3DVECTOR pa = p - a;
    // Distance along the segment from a, since u has unit length; below 0 the nearest point is a,
    // beyond dl it is b.
    const float t = fDotProduct(pa, u);
    if (t < 0.0f) return Magnitude(pa);
    if (t <= dl) return Magnitude(pa - u * t);
    return Magnitude(p - b);
}

bool bIsInsideTriangle(const D3DVECTOR& f, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c,
                       const D3DVECTOR& n) {
    const float ax = absf(n.x), ay = absf(n.y), az = absf(n.z);
    int iu, iv;  // the two coordinates kept
    // Drops the axis where the normal is largest, which keeps the flattened triangle as wide as
    // possible.
    if (ax > ay && ax > az) {
        iu = 1;
        iv = 2;
    } else if (ay > az) {
        iu = 0;
        iv = 2;
    } else {
        iu = 0;
        iv = 1;
    }
    // ties: the later axis wins (a tie between x and y picks y; with z, z)
    const D3DVECTOR e1 = f - a, e2 = b - a, e3 = c - a;
    const float e1u = e1[iu], e1v = e1[iv], e2u = e2[iu], e2v = e2[iv], e3u = e3[iu], e3v = e3[iv];
    const float D = e3v * e2u - e3u * e2v;
    // The flattened triangle has almost no area, so dividing by D would be meaningless.
    if (D >= -0.000001f && D <= 0.000001f) return false;
    // s and t are the weights of b - a and c - a in f - a. The limits let a point lie about one
    // percent outside and still count as inside.
    const float s = (e1u * e3v - e1v * e3u) / D;
    if (s < -0.01f) return false;
    const float t = (e1v * e2u - e1u * e2v) / D;
    if (t < -0.01f) return false;
    return s + t <= 1.01f;
}

float fGetDistanceToTriangle(const D3DVECTOR& p, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& c) {
    D3DVECTOR n;
    rCrossProduct(n, c - b, a - b);
    const float nl = fNormalize(n);
    if (!(nl > -kNullTolerance && nl < kNullTolerance)) {
        // Signed distance to the plane along n, so p + n * u is the foot of the perpendicular. The
        // normal may face either way, hence the absolute value on return.
        const float u = fDotProduct(a - p, n);
        const D3DVECTOR f = p + n * u;
        if (bIsInsideTriangle(f, a, b, c, n)) return absf(u);
    }
    // Reached when the foot lies outside or the corners give no normal; the nearest point is then
    // on an edge.
    const float dab = fGetDistanceToSegment(p, a, b);
    const float dbc = fGetDistanceToSegment(p, b, c);
    const float dca = fGetDistanceToSegment(p, c, a);
    float m = dab < dbc ? dab : dbc;
    return m < dca ? m : dca;
}
