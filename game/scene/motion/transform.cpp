/*
 * Applies an object's matrix to points and other matrices, tracks the largest radius set during a
 * tick, and saves and loads the base record. The point and matrix methods go through pGetMatrix(),
 * so each derived part supplies its own matrix. Transform_vSetRadius writes a radius and raises
 * the shared ceiling in one step, which keeps the ceiling an upper bound for radii set through it.
 * The free functions at the end turn a matrix about one axis in place and read Euler angles back
 * out of a matrix.
 */
#include "game/foundation/record.h"
#include "game/scene/motion/transform.h"
#include "game/scene/motion/radiusceiling.h"

#include "game/foundation/vecmath.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/foundation/dxmath.h"
#include "platform/math/detm.h"

cssTransform::cssTransform()
    : bIsAccelerated(g_SceneConfig.body_acceleration ? 1 : 0), bIsBreaked(g_SceneConfig.body_break ? 1 : 0) {}

namespace {
// Below zero means that no ceiling is in force; otherwise it is the largest radius size reported
// since the ceiling was set.
float g_fRadiusCeiling = -1.0f;
}  // namespace

float Transform_fRadiusCeiling() { return g_fRadiusCeiling; }

void Transform_vSetRadiusCeiling(float r) {
    g_fRadiusCeiling = -1.0f;
    // A negative r fails this test, and so does one that is no number, so both leave the ceiling
    // off.
    if (r >= 0.0f) g_fRadiusCeiling = r;
}

void Transform_vRaiseRadiusCeiling(float r) {
    if (g_fRadiusCeiling < 0.0f) return;  // no ceiling: nothing is passed over
    const float size = r < 0.0f ? -r : r;
    if (size <= g_fRadiusCeiling) return;
    // A radius that is no number bounds nothing: no ceiling for the rest of the tick.
    g_fRadiusCeiling = size == size ? size : -1.0f;
}

void Transform_vDropRadiusCeiling() { g_fRadiusCeiling = -1.0f; }

void Transform_vSetRadius(cssTransform& t, float r) {
    t.fRadiusMax = r;
    Transform_vRaiseRadiusCeiling(r);
}

D3DVECTOR* cssTransform::vTransformPoint(D3DVECTOR* out, const D3DVECTOR* in) {
    DXMath_iTransformPoint(out, in, pGetMatrix());
    return out;
}

void cssTransform::vTransformPointInPlace(D3DVECTOR* p) { DXMath_iTransformPoint(p, p, pGetMatrix()); }

D3DVECTOR* cssTransform::vInverseTransformPoint(D3DVECTOR* out, const D3DVECTOR* in) {
    D3DMATRIX inv;
    // When the matrix has no inverse, nothing is written: `out` keeps what it held, and the
    // in-place form leaves its point as it was.
    if (DXMath_iInvertAffineMatrix(&inv, pGetMatrix()) == S_OK) DXMath_iTransformPoint(out, in, &inv);
    return out;
}

void cssTransform::vInverseTransformPointInPlace(D3DVECTOR* p) { vInverseTransformPoint(p, p); }

void cssTransform::vPostMultiply(D3DMATRIX* m) { DXMath_pMatrixMultiply(m, pGetMatrix(), m); }

void cssTransform::vPreMultiply(D3DMATRIX* m) { DXMath_pMatrixMultiply(m, m, pGetMatrix()); }

namespace {
// The saved record. fRadiusMax and rRadius are saved but a load drops them
// (the scaling part recomputes them) unless the object keeps its saved ones
// (the second description).
qel::RecordDescription<cssTransform> MakeTransformRecord(unsigned radius) {
    return qel::RecordDescription<cssTransform>(1, {
             qel::field<&cssTransform::bIsAccelerated>(" bIsAccelerated: "),
             qel::field<&cssTransform::bIsBreaked>(" bIsBreaked: "),
             qel::field<&cssTransform::fMass>(" fMass: "),
             qel::field<&cssTransform::fRadiusMax>(" fRadiusMax: ", radius | qel::kRecordEndsLine),
             qel::field<&cssTransform::rRadius>(" rRadius: ", radius | qel::kRecordEndsLine),
             qel::field<&cssTransform::bDestroyed, cssTransform>(" bDestroyed: ", qel::kRecordEndsLine),
    });
}
const qel::RecordDescription<cssTransform>& transformRecord(bool keepRadius = false) {
    // Both descriptions list the same fields in the same order and differ only in the flag on the
    // two radii, so either can read a record that vDump wrote with the dropping one.
    static const qel::RecordDescription<cssTransform> dropping = MakeTransformRecord(qel::kRecordDropped);
    static const qel::RecordDescription<cssTransform> keeping = MakeTransformRecord(0u);
    return keepRadius ? keeping : dropping;
}
}  // namespace

void cssTransform::vDump(cssStream& s) { transformRecord().vDump(*this, s); }

void cssTransform::vLoad(cssStream& s) {
    qel::RecordRead read;
    if (bReadTransform(s, read)) vTakeTransform(read);
}

bool cssTransform::bReadTransform(cssStream& s, qel::RecordRead& out) {
    return transformRecord(bKeepsSavedDerivedValues()).bRead(*this, s, out);
}

// bKeepsSavedDerivedValues is asked again here and must answer as it did for the read, or the
// values are taken by a different description from the one that read them.
void cssTransform::vTakeTransform(const qel::RecordRead& read) {
    transformRecord(bKeepsSavedDerivedValues()).vTake(*this, read);
}



namespace {
inline void rowCombine(float* dst, const float* a, float ca, const float* b, float cb) {
    for (int i = 0; i < 4; ++i) dst[i] = ca * a[i] + cb * b[i];
}
}  // namespace

void MatrixRotateX(D3DMATRIX* m, float angle) {
    float s, c;
    detm::sincosf(angle, &s, &c);
    // Both new rows need both old rows, so they are built aside before either is stored. For a
    // quarter turn (s = 1, c = 0) row 1 becomes the old row 2, and row 2 becomes the old row 1
    // negated.
    float r2[4], r3[4];
    rowCombine(r2, m->m[1], c, m->m[2], s);
    rowCombine(r3, m->m[2], c, m->m[1], -s);
    for (int i = 0; i < 4; ++i) {
        m->m[1][i] = r2[i];
        m->m[2][i] = r3[i];
    }
}

void MatrixRotateY(D3DMATRIX* m, float angle) {
    float s, c;
    detm::sincosf(angle, &s, &c);
    float r1[4], r3[4];
    rowCombine(r1, m->m[0], c, m->m[2], -s);
    rowCombine(r3, m->m[0], s, m->m[2], c);
    for (int i = 0; i < 4; ++i) {
        m->m[0][i] = r1[i];
        m->m[2][i] = r3[i];
    }
}

void MatrixRotateZ(D3DMATRIX* m, float angle) {
    float s, c;
    detm::sincosf(angle, &s, &c);
    float r1[4], r2[4];
    rowCombine(r1, m->m[0], c, m->m[1], s);
    rowCombine(r2, m->m[1], c, m->m[0], -s);
    for (int i = 0; i < 4; ++i) {
        m->m[0][i] = r1[i];
        m->m[1][i] = r2[i];
    }
}

D3DVECTOR* EulerFromMatrix(D3DVECTOR* out, const D3DMATRIX* mat, int order) {
    static constexpr int kSafe[4] = {0, 1, 2, 0};
    static constexpr int kNext[4] = {1, 2, 0, 1};
    int o = order;
    // The order code is taken apart from its lowest bit: rotating frame, repeated axis, odd
    // parity, then two bits for the first axis. EULER_XYZ_R = 21 is binary 10101, which gives f =
    // 1, s = 0, n = 1, i = 2, j = 1, k = 0.
    const int f = o & 1;
    o >>= 1;
    const int s = o & 1;
    o >>= 1;
    const int n = o & 1;
    o >>= 1;
    const int i = kSafe[o & 3];
    const int j = kNext[i + n];
    const int k = kNext[i + 1 - n];
    // The chain's matrices act on row vectors; the published scheme reads
    // column-vector matrices, so it is applied to the transpose.
    float M[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) M[r][c] = mat->m[c][r];
    constexpr float kEps = 1.9073486e-6f;  // 16 x the single-precision epsilon
    float ex, ey, ez;
    if (s) {
        const float sy = detm::sqrtf(M[i][j] * M[i][j] + M[i][k] * M[i][k]);
        if (sy > kEps) {
            ex = detm::atan2f(M[i][j], M[i][k]);
            ey = detm::atan2f(sy, M[i][i]);
            ez = detm::atan2f(M[j][i], -M[k][i]);
        } else {
            ex = detm::atan2f(-M[j][k], M[j][j]);
            ey = detm::atan2f(sy, M[i][i]);
            ez = 0.0f;
        }
    } else {
        // cy is the cosine of the middle angle. Near zero the two outer turns share one axis and
        // cannot be told apart, so the whole turn goes to ex and ez is set to 0.
        const float cy = detm::sqrtf(M[i][i] * M[i][i] + M[j][i] * M[j][i]);
        if (cy > kEps) {
            ex = detm::atan2f(M[k][j], M[k][k]);
            ey = detm::atan2f(-M[k][i], cy);
            ez = detm::atan2f(M[j][i], M[i][i]);
        } else {
            ex = detm::atan2f(-M[j][k], M[j][j]);
            ey = detm::atan2f(-M[k][i], cy);
            ez = 0.0f;
        }
    }
    if (n) {
        ex = -ex;
        ey = -ey;
        ez = -ez;
    }
    // A rotating-frame order is solved as the static order read backwards, so the first and last
    // angles trade places.
    if (f) {
        const float t = ex;
        ex = ez;
        ez = t;
    }
    // Here ex is the Y angle and ey the X angle; the swap puts them in the X, Y, Z places of the
    // result.
    if (order == EULER_YXZ_S || order == EULER_YXZ_R) {
        const float t = ex;
        ex = ey;
        ey = t;
    }
    *out = D3DVECTOR(fWrapAngle(ex), fWrapAngle(ey), fWrapAngle(ez));
    return out;
}
