// The small vector rules the steering parts share: exact zero tests, the
// 1e-8 rule of normalising, and row vectors turned by a rotation matrix.
#pragma once

#include "game/foundation/vecmath.h"
#include "platform/math/d3dtypes.h"

namespace steer {

inline const D3DVECTOR kZero(0.0f, 0.0f, 0.0f);

inline bool bZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
inline bool bNear(float v) { return v > -kNullTolerance && v < kNullTolerance; }
inline bool bNear(const D3DVECTOR& v) { return bNear(v.x) && bNear(v.y) && bNear(v.z); }
// The unit vector, or the vector itself when its length lies within 1e-8 of zero.
inline D3DVECTOR Unit(const D3DVECTOR& v) {
    const float l = Magnitude(v);
    return bNear(l) ? v : v / l;
}
// The unit direction, or zero when every component lies within 1e-8 of zero.
inline D3DVECTOR UnitOrZero(const D3DVECTOR& v) { return bNear(v) ? kZero : Unit(v); }
inline D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    D3DVECTOR out;
    rCrossProduct(out, a, b);
    return out;
}
// A row vector turned by a rotation matrix (its rows are the local axes).
inline D3DVECTOR Turn(const D3DVECTOR& v, const D3DMATRIX& r) {
    D3DVECTOR out;
    vRotateVector(r, out, v);
    return out;
}
inline D3DVECTOR Row(const D3DMATRIX& m, int i) { return D3DVECTOR(m.m[i][0], m.m[i][1], m.m[i][2]); }

}  // namespace steer
