// The small vector rules the steering parts share: exact zero tests, the
// 1e-8 rule of normalising, and row vectors turned by a rotation matrix.
#pragma once

#include "game/foundation/vecmath.h"
#include "platform/math/d3dtypes.h"
#include "platform/math/detm.h"

namespace steer {

inline const D3DVECTOR kZero(0.0f, 0.0f, 0.0f);

// The geometry library's products, inline for the hot steps (the same
// arithmetic in the same order, so the results are the library's).
inline float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float Sq(const D3DVECTOR& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
inline float Len(const D3DVECTOR& v) { return detm::sqrtf(Sq(v)); }

inline bool bZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
inline bool bNear(float v) { return v > -kNullTolerance && v < kNullTolerance; }
inline bool bNear(const D3DVECTOR& v) { return bNear(v.x) && bNear(v.y) && bNear(v.z); }
// The unit vector, or the vector itself when its length lies within 1e-8 of zero.
inline D3DVECTOR Unit(const D3DVECTOR& v) {
    const float l = Len(v);
    return bNear(l) ? v : v / l;
}
// The unit direction, or zero when every component lies within 1e-8 of zero.
inline D3DVECTOR UnitOrZero(const D3DVECTOR& v) { return bNear(v) ? kZero : Unit(v); }
inline D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline D3DVECTOR Row(const D3DMATRIX& m, int i) { return D3DVECTOR(m.m[i][0], m.m[i][1], m.m[i][2]); }
// A world vector taken into the frame of a rotation (the inverse turn).
inline D3DVECTOR IntoFrame(const D3DVECTOR& v, const D3DMATRIX& r) {
    return D3DVECTOR(Dot(v, Row(r, 0)), Dot(v, Row(r, 1)), Dot(v, Row(r, 2)));
}
// Axis by axis products and quotients (a zero axis of the divisor leaves the axis undivided).
inline D3DVECTOR MulAxes(const D3DVECTOR& a, const D3DVECTOR& b) { return D3DVECTOR(a.x * b.x, a.y * b.y, a.z * b.z); }
inline D3DVECTOR DivAxes(const D3DVECTOR& v, const D3DVECTOR& s) {
    return D3DVECTOR(s.x != 0.0f ? v.x / s.x : v.x, s.y != 0.0f ? v.y / s.y : v.y, s.z != 0.0f ? v.z / s.z : v.z);
}

}  // namespace steer
