// Rotation quaternion (w, x, y, z; w the scalar part) for blending
// orientations: matrix -> quaternion, spherical interpolation, -> matrix.
#pragma once

#include "platform/math/d3dtypes.h"

class cssQuaternion {
public:
    float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr cssQuaternion() = default;
    constexpr cssQuaternion(float qw, float qx, float qy, float qz) : w(qw), x(qx), y(qy), z(qz) {}

    // From the 3x3 block of a rotation matrix (trace method).
    void vFromMatrix(const D3DMATRIX& m);
    // Writes the rotation matrix of the quaternion; returns out.
    D3DMATRIX* pToMatrix(D3DMATRIX* out) const;
};

// The neutral rotation (1, 0, 0, 0).
inline constexpr cssQuaternion QuaternionIdentity{1.0f, 0.0f, 0.0f, 0.0f};

// Spherical interpolation from q1 (t = 0) to q2 (t = 1), along the arc between
// them as passed (no sign flip). Two exactly opposite quaternions whose linear
// blend is the zero vector give q1.
cssQuaternion* QuaternionSlerp(cssQuaternion* out, float t, const cssQuaternion& q1, const cssQuaternion& q2);
