/*
 * Works on Direct3D vectors and matrices: point transforms, matrix products, axis rotations, an
 * easing curve, a spline and a look-at frame. Vectors are rows multiplied from the left, so a
 * translation sits in _41 to _43. Results are built in locals and stored last, which lets an
 * output be the same object as an input.
 */
#include "game/foundation/matrix.h"

#include <vector>

#include "game/foundation/vecmath.h"
#include "platform/math/detm.h"

D3DVECTOR& rTransformCoord(D3DVECTOR& out, const D3DVECTOR& p, const D3DMATRIX& M) {
    const D3DVECTOR r(p.x * M._11 + p.y * M._21 + p.z * M._31 + M._41, p.x * M._12 + p.y * M._22 + p.z * M._32 + M._42,
                      p.x * M._13 + p.y * M._23 + p.z * M._33 + M._43);
    out = r;
    return out;
}

D3DVECTOR& rTransformCoordTransposed(D3DVECTOR& out, const D3DVECTOR& p, const D3DMATRIX& M) {
    // Reads M along its rows instead of its columns, which undoes the rotation when the 3x3 block
    // is orthonormal. The translation is added afterwards, unrotated.
    const D3DVECTOR r(p.x * M._11 + p.y * M._12 + p.z * M._13 + M._41, p.x * M._21 + p.y * M._22 + p.z * M._23 + M._42,
                      p.x * M._31 + p.y * M._32 + p.z * M._33 + M._43);
    out = r;
    return out;
}

D3DMATRIX& rMatrixProduct(D3DMATRIX& out, const D3DMATRIX& A, const D3DMATRIX& B) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = B.m[i][0] * A.m[0][j] + B.m[i][1] * A.m[1][j] + B.m[i][2] * A.m[2][j] + B.m[i][3] * A.m[3][j];
    out = r;
    return out;
}

D3DVECTOR& rRotateAboutX(D3DVECTOR& v, float angle) {
    float s, c;
    detm::sincosf(angle, &s, &c);
    // Both results need the old y and z, so neither is stored until both are known. A quarter turn
    // takes +y to +z.
    const float y = c * v.y - s * v.z, z = c * v.z + s * v.y;
    v.y = y;
    v.z = z;
    return v;
}

D3DVECTOR& rRotateAboutZ(D3DVECTOR& v, float angle) {
    float s, c;
    detm::sincosf(angle, &s, &c);
    const float x = c * v.x - s * v.y, y = s * v.x + c * v.y;
    v.x = x;
    v.y = y;
    return v;
}

float fEaseInOut(float t) {
    if (t <= 0.0f) return 0.0f;
    if (t >= 1.0f) return 1.0f;
    float r;
    if (t < 0.5f) {
        r = 2.0f * t * t;
    } else {
        const float u = 1.0f - t;
        r = 1.0f - 2.0f * u * u;
    }
    if (r < 0.0f) r = 0.0f;
    if (r > 1.0f) r = 1.0f;
    return r;
}

bool bSplineInterpolate(int n, const D3DVECTOR* P, float t, D3DVECTOR& out) {
    if (P == nullptr || n < 2 || n > kSplineMaxPoints) return false;
    // chord lengths and knots, in storage sized from the input
    float small[2 * 64];
    std::vector<float> big;
    float* len = small;
    if (n > 64) {
        big.resize(static_cast<size_t>(2 * n));
        len = big.data();
    }
    // One block holds both arrays: n chord lengths, then n knots. Up to 64 points fit on the
    // stack.
    float* u = len + n;
    float L = 0.0f;
    len[0] = 0.0f;
    for (int j = 1; j < n; ++j) {
        len[j] = Magnitude(P[j] - P[j - 1]);
        L += len[j];
    }
    if (!(L > 0.0f) || t <= 0.0f) {
        out = P[0];
        return true;
    }
    u[0] = 0.0f;
    for (int j = 1; j < n; ++j) u[j] = u[j - 1] + len[j] / L;
    int i = -1;
    // Finds the last knot strictly below t, so a t exactly on a knot ends the earlier segment with
    // s = 1.
    for (int k = n - 2; k >= 0; --k) {
        if (t > u[k]) {
            i = k;
            break;
        }
    }
    // u[0] is 0 and t is above 0 here, so only a NaN t finds no segment.
    if (i < 0) {
        out = P[0];
        return true;
    }
    const float h = u[i + 1] - u[i];
    float s = h != 0.0f ? (t - u[i]) / h : 0.0f;
    const D3DVECTOR& P0 = P[i];
    // Neighbours past either end are replaced by the end point itself.
    const D3DVECTOR& P1 = P[i + 1 < n - 1 ? i + 1 : n - 1];
    const D3DVECTOR& P2 = P[i + 2 < n - 1 ? i + 2 : n - 1];
    const D3DVECTOR& Pm = P[i - 1 > 0 ? i - 1 : 0];
    D3DVECTOR T0 = P1 - Pm, T1 = P2 - P0;
    const float q0 = SquareMagnitude(T0), q1 = SquareMagnitude(T1);
    // Tangents take length L and then the factor h, which makes them as long as the segment's
    // chord. Near-zero ones stay unscaled to avoid dividing by zero.
    if (q0 > 1e-6f) T0 = T0 * (L / detm::sqrtf(q0));
    if (q1 > 1e-6f) T1 = T1 * (L / detm::sqrtf(q1));
    T0 = T0 * h;
    T1 = T1 * h;
    const float a = 1.0f - s;
    const D3DVECTOR r = P0 * (a * a * a) + (P0 * 3.0f + T0) * (s * a * a) + (P1 * 3.0f - T1) * (s * s * a) +
                        P1 * (s * s * s);
    out = r;
    return true;
}

D3DMATRIX* pBuildLookAtMatrix(D3DMATRIX* out, const D3DVECTOR& dir, const D3DVECTOR& up) {
    D3DVECTOR f = dir;
    fNormalize(f);
    D3DVECTOR right, up2;
    rCrossProduct(right, up, f);
    // up is not normalised, so this compares its length times the sine of its angle to dir. When
    // the two are parallel, the x axis stands in for up.
    if (Magnitude(right) < 0.001f) {
        rCrossProduct(up2, f, D3DVECTOR(1.0f, 0.0f, 0.0f));
        rCrossProduct(right, up2, f);
    } else {
        rCrossProduct(up2, f, right);
    }
    fNormalize(right);
    fNormalize(up2);
    fNormalize(f);
    *out = D3DMATRIX(right.x, right.y, right.z, 0.0f, up2.x, up2.y, up2.z, 0.0f, f.x, f.y, f.z, 0.0f, 0.0f, 0.0f, 0.0f,
                     1.0f);
    return out;
}
