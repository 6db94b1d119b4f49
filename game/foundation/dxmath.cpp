/*
 * Builds and combines 4x4 matrices for row vectors: a point is multiplied from the left, and
 * translation sits in the fourth row. In a product the left matrix therefore acts first. View and
 * projection matrices are built here too, and the point functions apply a matrix and divide by the
 * resulting w. Functions returning an HRESULT leave the destination untouched when they reject
 * their input.
 */
#include "game/foundation/dxmath.h"

#include "game/foundation/vecmath.h"
#include "platform/math/d3dx.h"
#include "platform/math/detm.h"

namespace {
inline float absf(float v) { return v < 0.0f ? -v : v; }
}

// The operands are swapped on purpose: the result is b x a, so b acts on a point first and a
// second. Callers depend on this order.
D3DMATRIX* DXMath_pMatrixMultiply(D3DMATRIX* dst, const D3DMATRIX* a, const D3DMATRIX* b) {
    return D3DXMatrixMultiply(dst, b, a);
}

D3DMATRIX* DXMath_pMatrixMultiplyB(D3DMATRIX* dst, const D3DMATRIX* a, const D3DMATRIX* b) {
    // Built in a local so dst may be the same matrix as a or b. The product is b x a here as well.
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += b->m[i][k] * a->m[k][j];
            r.m[i][j] = s;
        }
    *dst = r;
    return dst;
}

D3DMATRIX* DXMath_pTranspose(D3DMATRIX* dst, const D3DMATRIX* src) {
    D3DMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = src->m[j][i];
    *dst = r;
    return dst;
}

// Accepts only matrices whose fourth column is (0, 0, 0, 1) within 0.001. The 3x3 part is inverted
// as its adjugate over the determinant, then the translation is negated and carried through that
// inverse. A scale of 2 with _41 = 4 gives _11 = 0.5 and _41 = -(4 * 0.5) = -2.
HRESULT DXMath_iInvertAffineMatrix(D3DMATRIX* dst, const D3DMATRIX* m) {
    if (absf(m->_44 - 1.0f) > 0.001f || absf(m->_14) > 0.001f || absf(m->_24) > 0.001f || absf(m->_34) > 0.001f)
        return E_INVALIDARG;
    const float det = m->_11 * (m->_22 * m->_33 - m->_23 * m->_32) - m->_12 * (m->_21 * m->_33 - m->_23 * m->_31) +
                      m->_13 * (m->_21 * m->_32 - m->_22 * m->_31);
    if (det == 0.0f) return E_INVALIDARG;  // singular: no inverse (not a division by zero)
    const float f = 1.0f / det;
    D3DMATRIX r;
    r._11 = f * (m->_22 * m->_33 - m->_23 * m->_32);
    r._12 = -f * (m->_12 * m->_33 - m->_13 * m->_32);
    r._13 = f * (m->_12 * m->_23 - m->_13 * m->_22);
    r._21 = -f * (m->_21 * m->_33 - m->_23 * m->_31);
    r._22 = f * (m->_11 * m->_33 - m->_13 * m->_31);
    r._23 = -f * (m->_11 * m->_23 - m->_13 * m->_21);
    r._31 = f * (m->_21 * m->_32 - m->_22 * m->_31);
    r._32 = -f * (m->_11 * m->_32 - m->_12 * m->_31);
    r._33 = f * (m->_11 * m->_22 - m->_12 * m->_21);
    r._14 = r._24 = r._34 = 0.0f;
    r._41 = -(m->_41 * r._11 + m->_42 * r._21 + m->_43 * r._31);
    r._42 = -(m->_41 * r._12 + m->_42 * r._22 + m->_43 * r._32);
    r._43 = -(m->_41 * r._13 + m->_42 * r._23 + m->_43 * r._33);
    r._44 = 1.0f;
    *dst = r;
    return S_OK;
}

HRESULT DXMath_iTransformPoint(D3DVECTOR* dst, const D3DVECTOR* p, const D3DMATRIX* m) {
    const float w = p->x * m->_14 + p->y * m->_24 + p->z * m->_34 + m->_44;
    // A w near zero has no usable quotient. For an affine matrix w is 1 and the division changes
    // nothing.
    if (absf(w) < 0.00001f) return E_INVALIDARG;
    const D3DVECTOR r((p->x * m->_11 + p->y * m->_21 + p->z * m->_31 + m->_41) / w,
                      (p->x * m->_12 + p->y * m->_22 + p->z * m->_32 + m->_42) / w,
                      (p->x * m->_13 + p->y * m->_23 + p->z * m->_33 + m->_43) / w);
    *dst = r;
    return S_OK;
}

// Same arithmetic as DXMath_iTransformPoint but without its test of w, so the caller must make
// sure w is not zero.
D3DVECTOR* DXMath_pProjectPoint(D3DVECTOR* dst, const D3DVECTOR* p, const D3DMATRIX* m) {
    const float w = p->x * m->_14 + p->y * m->_24 + p->z * m->_34 + m->_44;
    const D3DVECTOR r((p->x * m->_11 + p->y * m->_21 + p->z * m->_31 + m->_41) / w,
                      (p->x * m->_12 + p->y * m->_22 + p->z * m->_32 + m->_42) / w,
                      (p->x * m->_13 + p->y * m->_23 + p->z * m->_33 + m->_43) / w);
    *dst = r;
    return dst;
}

D3DMATRIX* DXMath_pSetIdentity(D3DMATRIX* dst) {
    *dst = D3DMatrixIdentity();
    return dst;
}

D3DMATRIX* DXMath_pTranslation(D3DMATRIX* dst, float x, float y, float z) {
    *dst = D3DMatrixIdentity();
    dst->_41 = x;
    dst->_42 = y;
    dst->_43 = z;
    return dst;
}

// The vRotate functions turn the opposite way from the pRotation ones: here a quarter turn takes
// +y to +z, while DXMath_pRotationX takes +y to -z. Swapping one for the other reverses the
// rotation.
void DXMath_vRotateX(D3DMATRIX* dst, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    *dst = D3DMatrixIdentity();
    dst->_22 = c; dst->_23 = s; dst->_32 = -s; dst->_33 = c;
}

void DXMath_vRotateY(D3DMATRIX* dst, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    *dst = D3DMatrixIdentity();
    dst->_11 = c; dst->_13 = -s; dst->_31 = s; dst->_33 = c;
}

void DXMath_vRotateZ(D3DMATRIX* dst, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    *dst = D3DMatrixIdentity();
    dst->_11 = c; dst->_12 = s; dst->_21 = -s; dst->_22 = c;
}

D3DMATRIX* DXMath_pRotationX(D3DMATRIX* dst, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    *dst = D3DMatrixIdentity();
    dst->_22 = c; dst->_23 = -s; dst->_32 = s; dst->_33 = c;
    return dst;
}

D3DMATRIX* DXMath_pRotationY(D3DMATRIX* dst, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    *dst = D3DMatrixIdentity();
    dst->_11 = c; dst->_13 = s; dst->_31 = -s; dst->_33 = c;
    return dst;
}

D3DMATRIX* DXMath_pRotationZ(D3DMATRIX* dst, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    *dst = D3DMatrixIdentity();
    dst->_11 = c; dst->_12 = -s; dst->_21 = s; dst->_22 = c;
    return dst;
}

// The axis must have unit length, as it is not normalized here. The direction matches the vRotate
// functions: axis (0, 0, 1) gives _12 = s, as DXMath_vRotateZ does.
D3DMATRIX* DXMath_pRotationAxis(D3DMATRIX* dst, const D3DVECTOR* axis, float a) {
    float s, c;
    detm::sincosf(a, &s, &c);
    const float t = 1.0f - c, x = axis->x, y = axis->y, z = axis->z;
    *dst = D3DMatrixIdentity();
    dst->_11 = x * x + (1.0f - x * x) * c;
    dst->_12 = t * x * y + s * z;
    dst->_13 = t * x * z - s * y;
    dst->_21 = t * x * y - s * z;
    dst->_22 = y * y + (1.0f - y * y) * c;
    dst->_23 = t * y * z + s * x;
    dst->_31 = t * x * z + s * y;
    dst->_32 = t * y * z - s * x;
    dst->_33 = z * z + (1.0f - z * z) * c;
    return dst;
}

D3DMATRIX* DXMath_pSetViewMatrixWithRoll(D3DMATRIX* dst, const D3DVECTOR* dir, const D3DVECTOR* pos,
                                         const D3DVECTOR* up, float roll) {
    const D3DVECTOR d = *dir;
    D3DVECTOR x, y;
    // up must not be parallel to dir, or this cross product is zero and there is no side axis. dir
    // should arrive with unit length, since d goes into the matrix unscaled.
    rCrossProduct(x, *up, d);
    fNormalize(x);
    rCrossProduct(y, d, x);
    fNormalize(y);
    D3DMATRIX r = D3DMatrixIdentity();
    r._11 = x.x; r._21 = x.y; r._31 = x.z;
    r._12 = y.x; r._22 = y.y; r._32 = y.z;
    r._13 = d.x; r._23 = d.y; r._33 = d.z;
    // The axes stand in columns, so these negated dot products move pos to the origin of view
    // space.
    r._41 = -fDotProduct(x, *pos);
    r._42 = -fDotProduct(y, *pos);
    r._43 = -fDotProduct(d, *pos);
    r._44 = 1.0f;
    if (roll != 0.0f) {
        D3DMATRIX z;
        DXMath_vRotateZ(&z, roll);
        // Roll has to come after the view transform, so that it spins about the viewing axis and
        // not the world's z axis.
        DXMath_pMatrixMultiply(&r, &z, &r);  // r := r x z
    }
    *dst = r;
    return dst;
}

D3DMATRIX* DXMath_pSetViewLookAtWithRoll(D3DMATRIX* dst, const D3DVECTOR* eye, const D3DVECTOR* target,
                                         const D3DVECTOR* up, float roll) {
    // eye and target must differ, otherwise there is no direction to normalize.
    D3DVECTOR d = *target - *eye;
    fNormalize(d);
    return DXMath_pSetViewMatrixWithRoll(dst, &d, eye, up, roll);
}

// Maps view depth n to 0 and z to 1 after the divide by w, which _34 makes equal to the view
// depth. With n = 1 and z = 5, _33 is 1.25 and _43 is -1.25, so depth 5 gives (6.25 - 1.25) / 5 =
// 1. aspect multiplies the horizontal scale, so it acts as height over width.
HRESULT DXMath_iSetProjectionMatrix(D3DMATRIX* dst, float fov, float aspect, float n, float z) {
    float s, c;
    detm::sincosf(fov / 2.0f, &s, &c);
    if (absf(z - n) < 0.01f || absf(s) < 0.01f) return E_INVALIDARG;
    const float cot = c / s;
    *dst = D3DMATRIX{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) dst->m[i][j] = 0.0f;
    dst->_11 = aspect * cot;
    dst->_22 = cot;
    dst->_33 = z / (z - n);
    dst->_34 = 1.0f;
    dst->_43 = -n * z / (z - n);
    return S_OK;
}
