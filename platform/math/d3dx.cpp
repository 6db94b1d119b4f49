/*
 * Implements a handful of matrix, vector and plane routines that write through out and return it.
 * Multiplication and inversion build their result in a local matrix and store it last, which is
 * what lets out be one of the inputs. Sines, cosines and square roots come from detm, so the
 * results do not hang on the C library's versions, and the axis rotation relies on the vector
 * normalisation here. Inversion and line intersection return null when no result exists, before
 * anything is written to out.
 */
#include "platform/math/d3dx.h"

#include "platform/math/detm.h"

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // Starts uninitialised, but the loops fill all 16 elements. Writing straight to out would
    // overwrite elements of a or b that later sums still need.
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* mat) {
    // Cofactor expansion by 2x2 minors of the upper and lower row pairs.
    const float(*m)[4] = mat->m;
    // s0 to s5 take rows 0 and 1 with the column pairs 01, 02, 03, 12, 13, 23, and c0 to c5 take
    // rows 2 and 3 with the same pairs in the same order.
    const float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
    const float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
    const float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
    const float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
    const float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
    const float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
    const float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
    const float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
    const float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
    const float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
    const float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
    const float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
    // Each s is multiplied by the c of the two columns it leaves out, so the indices add up to 5:
    // s0 uses columns 0 and 1 and meets c5 from columns 2 and 3.
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant) *determinant = det;
    // det - det is 0 for a finite value and NaN for an infinity or NaN, so the test needs no
    // library call. It does depend on the compiler keeping strict IEEE rules.
    if (det == 0.0f || !(det - det == 0.0f)) return nullptr;  // zero, infinite or NaN
    const float inv = 1.0f / det;
    // Receives the transposed cofactors over the determinant. Here m still points into mat, so
    // filling out directly would spoil later terms when the two are the same matrix.
    D3DXMATRIX r;
    r.m[0][0] = (m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3) * inv;
    r.m[0][1] = (-m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3) * inv;
    r.m[0][2] = (m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3) * inv;
    r.m[0][3] = (-m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3) * inv;
    r.m[1][0] = (-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1) * inv;
    r.m[1][1] = (m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1) * inv;
    r.m[1][2] = (-m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1) * inv;
    r.m[1][3] = (m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1) * inv;
    r.m[2][0] = (m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0) * inv;
    r.m[2][1] = (-m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0) * inv;
    r.m[2][2] = (m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0) * inv;
    r.m[2][3] = (-m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0) * inv;
    r.m[3][0] = (-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0) * inv;
    r.m[3][1] = (m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0) * inv;
    r.m[3][2] = (-m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0) * inv;
    r.m[3][3] = (m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0) * inv;
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    const float l = detm::sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
    // Avoids 0 / 0. Tiny vectors land here too when their squares underflow: 1e-30 squared is 0 in
    // float.
    if (l == 0.0f) {
        *out = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    } else {
        *out = D3DXVECTOR3(v->x / l, v->y / l, v->z / l);
    }
    return out;
}

D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float s, c;
    detm::sincosf(angle, &s, &c);
    *out = D3DMatrixIdentity();
    out->_11 = c;
    // Row 1 is the image of +X, so this sign fixes the sense of the turn: a quarter turn takes (1,
    // 0, 0) to (0, 0, -1).
    out->_13 = -s;
    out->_31 = s;
    out->_33 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 a;
    // The formula below needs a unit axis. A zero axis stays zero, which leaves cos(angle) on the
    // first three diagonal elements and zeros beside them.
    D3DXVec3Normalize(&a, axis);
    float s, c;
    detm::sincosf(angle, &s, &c);
    const float t = 1.0f - c;
    *out = D3DMatrixIdentity();
    // Rodrigues' formula: t carries the part along the axis, c the diagonal, and s the
    // antisymmetric part. For the axis (0, 1, 0) it reduces to the Y rotation above.
    out->_11 = t * a.x * a.x + c;
    out->_12 = t * a.x * a.y + s * a.z;
    out->_13 = t * a.x * a.z - s * a.y;
    out->_21 = t * a.x * a.y - s * a.z;
    out->_22 = t * a.y * a.y + c;
    out->_23 = t * a.y * a.z + s * a.x;
    out->_31 = t * a.x * a.z + s * a.y;
    out->_32 = t * a.y * a.z - s * a.x;
    out->_33 = t * a.z * a.z + c;
    return out;
}

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* p, const D3DXVECTOR3* n) {
    out->a = n->x;
    out->b = n->y;
    out->c = n->z;
    // Chosen so that p itself satisfies the plane equation; the distance is in units of the
    // normal's length.
    out->d = -(p->x * n->x + p->y * n->y + p->z * n->z);
    return out;
}

D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* pl, const D3DXVECTOR3* p1,
                                    const D3DXVECTOR3* p2) {
    const D3DXVECTOR3 d(p2->x - p1->x, p2->y - p1->y, p2->z - p1->z);
    const float denom = pl->a * d.x + pl->b * d.y + pl->c * d.z;
    // Only an exact zero counts as parallel, so a nearly parallel line still yields a point,
    // possibly very far away.
    if (denom == 0.0f) return nullptr;
    // Solves the plane equation for p1 + t * d. With the plane y = 2 and a line from y = 0 to y =
    // 4, denom is 4 and t = 2 / 4 = 0.5.
    const float t = -(pl->a * p1->x + pl->b * p1->y + pl->c * p1->z + pl->d) / denom;
    *out = D3DXVECTOR3(p1->x + t * d.x, p1->y + t * d.y, p1->z + t * d.z);
    return out;
}
