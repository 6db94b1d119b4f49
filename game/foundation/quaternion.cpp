/*
 * Converts a rotation matrix to a quaternion, blends two quaternions and writes the result back as
 * a matrix. Both conversions share one sign convention: pToMatrix puts 2(yz + wx) at [2][1] and
 * 2(yz - wx) at [1][2], and vFromMatrix recovers x from their difference, 4wx. Nothing here
 * normalises its input, so callers must supply pure rotations and unit quaternions.
 */
#include "game/foundation/quaternion.h"

#include "platform/math/detm.h"

void cssQuaternion::vFromMatrix(const D3DMATRIX& M) {
    const float(*m)[4] = M.m;
    const float tr = m[0][0] + m[1][1] + m[2][2];
    if (tr > 0.0f) {
        const float s = detm::sqrtf(tr + 1.0f);
        w = s / 2.0f;
        const float f = 0.5f / s;
        x = (m[2][1] - m[1][2]) * f;
        y = (m[0][2] - m[2][0]) * f;
        z = (m[1][0] - m[0][1]) * f;
        return;
    }
    // Starting from the largest diagonal element keeps s well away from zero for the division
    // below. A half turn about x has diagonal (1, -1, -1): i = 0, s = 2, x = 1, w = 0.
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    const int j = (i + 1) % 3, k = (j + 1) % 3;
    float q[3];
    const float s = detm::sqrtf(m[i][i] - m[j][j] - m[k][k] + 1.0f);
    q[i] = s / 2.0f;
    const float f = 0.5f / s;
    w = (m[k][j] - m[j][k]) * f;
    q[j] = (m[j][i] + m[i][j]) * f;
    q[k] = (m[k][i] + m[i][k]) * f;
    x = q[0];
    y = q[1];
    z = q[2];
}

D3DMATRIX* cssQuaternion::pToMatrix(D3DMATRIX* out) const {
    *out = D3DMATRIX(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y - w * z), 2.0f * (x * z + w * y), 0.0f,
                     2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z - w * x), 0.0f,
                     2.0f * (x * z - w * y), 2.0f * (y * z + w * x), 1.0f - 2.0f * (x * x + y * y), 0.0f, 0.0f, 0.0f,
                     0.0f, 1.0f);
    return out;
}

cssQuaternion* QuaternionSlerp(cssQuaternion* out, float t, const cssQuaternion& q1, const cssQuaternion& q2) {
    const float d = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
    float theta;
    // Rounding can push the dot product just outside -1..1, where acos has no result.
    if (d <= -1.0f)
        theta = 3.14f;
    else if (d >= 1.0f)
        theta = 0.0f;
    else
        theta = detm::acosf(d);
    const float st = detm::sinf(theta);
    // Dividing by a tiny sine would blow up, so nearly equal or opposite inputs are blended
    // linearly and renormalised. The 3.14 above lands here too, its sine being about 0.0016.
    if (st < 0.003f) {
        const float a = 1.0f - t;
        cssQuaternion r(a * q1.w + t * q2.w, a * q1.x + t * q2.x, a * q1.y + t * q2.y, a * q1.z + t * q2.z);
        const float l = detm::sqrtf(r.w * r.w + r.x * r.x + r.y * r.y + r.z * r.z);
        if (l == 0.0f) {
            *out = q1;
        } else {
            *out = cssQuaternion(r.w / l, r.x / l, r.y / l, r.z / l);
        }
        return out;
    }
    const float a = detm::sinf((1.0f - t) * theta) / st;
    const float b = detm::sinf(t * theta) / st;
    *out = cssQuaternion(a * q1.w + b * q2.w, a * q1.x + b * q2.x, a * q1.y + b * q2.y, a * q1.z + b * q2.z);
    return out;
}
