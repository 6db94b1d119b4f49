/*
 * Fits oriented boxes to meshes and finds when two moving boxes, or a moving sphere and a box,
 * first touch within one step. Fitting takes the box axes from one triangle and measures the
 * vertices along them, which gives a frame plus minimum and maximum extents. A sweep multiplies
 * that frame by the object's matrix, then narrows an entry and exit pair, as fractions of the step
 * from 0 to 1, axis by axis. One separating axis ends the test, and a hit can only lower the
 * caller's time.
 */
#include "game/models/orientedbox.h"

#include "game/models/mesh.h"
#include "game/models/vtx.h"
#include "platform/math/detm.h"

namespace {

float fBoxDot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

D3DVECTOR rBoxCross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Unit length, except that a vector shorter than 1e-8 stays as it is.
D3DVECTOR rBoxNormalised(const D3DVECTOR& v) {
    const float length = detm::sqrtf(fBoxDot(v, v));
    return length < 1e-8f ? v : v / length;
}

// Rows 0 to 2 hold the axes and row 3 the translation, since points multiply matrices from the
// left.
D3DVECTOR rFrameRow(const D3DMATRIX& m, int row) { return D3DVECTOR(m.m[row][0], m.m[row][1], m.m[row][2]); }

void vSetFrameRow(D3DMATRIX& m, int row, const D3DVECTOR& v, float w) {
    m.m[row][0] = v.x;
    m.m[row][1] = v.y;
    m.m[row][2] = v.z;
    m.m[row][3] = w;
}

// a x b, rows times columns.
D3DMATRIX BoxMatrixProduct(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
    return out;
}

// The box's corners placed by the frame (each as a point).
void vPlacedCorners(const stcOrientedBox& box, const D3DMATRIX& placed, D3DVECTOR out[8]) {
    D3DVECTOR local[8];
    vBoxCorners(box.rMin, box.rMax, local);
    for (int k = 0; k < 8; ++k) out[k] = local[k] * placed;
}

// Guards the divisions by relative speed in the axis sweep.
bool bCloseToZero(float v) { return v > -1e-8f && v < 1e-8f; }

}  // namespace

// Bits 0, 1 and 2 of the corner index choose max over min for x, y and z, so corner 5 is (max.x,
// min.y, max.z).
void vBoxCorners(const D3DVECTOR& min, const D3DVECTOR& max, D3DVECTOR corners[8]) {
    for (int k = 0; k < 8; ++k)
        corners[k] = D3DVECTOR((k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z);
}

// Measures along the frame's first three rows and ignores its translation, so the results are box
// coordinates only for a frame centred on the origin. Without vertices the inverted starting
// values remain, with min above max.
void vGetMeshExtents(const cssMesh& mesh, const D3DMATRIX& frame, D3DVECTOR& min, D3DVECTOR& max) {
    min = D3DVECTOR(9999999.0f, 9999999.0f, 9999999.0f);
    max = D3DVECTOR(-9999999.0f, -9999999.0f, -9999999.0f);
    if (!mesh.pVTX) return;
    const D3DVECTOR rows[3] = {rFrameRow(frame, 0), rFrameRow(frame, 1), rFrameRow(frame, 2)};
    float* lo[3] = {&min.x, &min.y, &min.z};
    float* hi[3] = {&max.x, &max.y, &max.z};
    for (const cssVertex& v : mesh.pVTX->vertices) {
        const D3DVECTOR p(v.x, v.y, v.z);
        for (int k = 0; k < 3; ++k) {
            const float d = fBoxDot(p, rows[k]);
            if (d < *lo[k]) *lo[k] = d;
            if (d > *hi[k]) *hi[k] = d;
        }
    }
}

void vFitOrientedBox(stcOrientedBox& box, const cssMesh& mesh) {
    // Identity is the fallback when the mesh has no usable first triangle, leaving a box aligned
    // to the mesh's own axes.
    box.frame = D3DMatrixIdentity();
    const cssVTX* vtx = mesh.pVTX.get();
    const size_t vertices = vtx ? vtx->vertices.size() : 0;
    if (vtx && vtx->indices.size() >= 3 && vtx->indices[0] < vertices && vtx->indices[1] < vertices &&
        vtx->indices[2] < vertices) {
        const cssVertex& a = vtx->vertices[vtx->indices[0]];
        const cssVertex& b = vtx->vertices[vtx->indices[1]];
        const cssVertex& c = vtx->vertices[vtx->indices[2]];
        const D3DVECTOR p0(a.x, a.y, a.z);
        const D3DVECTOR e1 = rBoxNormalised(D3DVECTOR(b.x, b.y, b.z) - p0);
        // Needs no normalising, because only the direction of the cross product below matters and
        // that result is normalised itself.
        const D3DVECTOR e2 = D3DVECTOR(c.x, c.y, c.z) - p0;
        const D3DVECTOR n = rBoxNormalised(rBoxCross(e1, e2));
        const D3DVECTOR up = rBoxNormalised(rBoxCross(n, e1));
        vSetFrameRow(box.frame, 0, e1, 0.0f);
        vSetFrameRow(box.frame, 1, up, 0.0f);
        vSetFrameRow(box.frame, 2, n, 0.0f);
        vSetFrameRow(box.frame, 3, D3DVECTOR(0.0f, 0.0f, 0.0f), 1.0f);
    }
    // Has to follow the frame setup, since the extents are measured along its rows.
    vGetMeshExtents(mesh, box.frame, box.rMin, box.rMax);
}

// Projects both boxes on n and narrows entry and exit to the part of the step where the
// projections overlap. n need not be unit length: gaps and speeds scale alike, so their ratios
// stay the same. The caller compares entry with exit after the last axis.
bool bSweepAxisOBB(const D3DVECTOR& n, const D3DVECTOR& displacementA, const D3DVECTOR& displacementB,
                   const D3DVECTOR cornersA[8], const D3DVECTOR cornersB[8], float& entry, float& exit) {
    float minA = 1e8f, maxA = -1e8f, minB = 1e8f, maxB = -1e8f;
    for (int k = 0; k < 8; ++k) {
        const float a = fBoxDot(cornersA[k], n);
        if (a < minA) minA = a;
        if (a > maxA) maxA = a;
        const float b = fBoxDot(cornersB[k], n);
        if (b < minB) minB = b;
        if (b > maxB) maxB = b;
    }
    const float pA = fBoxDot(displacementA, n), pB = fBoxDot(displacementB, n);
    const bool aLeft = minA <= minB;
    const float minL = aLeft ? minA : minB, maxL = aLeft ? maxA : maxB, pL = aLeft ? pA : pB;
    const float minR = aLeft ? minB : minA, maxR = aLeft ? maxB : maxA, pR = aLeft ? pB : pA;
    // Apart at the start. With L at 0..1 moving by 8 and R still at 3..4, entry is (3 - 1) / 8 =
    // 0.25 and exit is (4 - 0) / 8 = 0.5.
    if (maxL < minR) {
        if (pR + minR > pL + maxL) return false;
        const float dv = pL - pR;
        if (bCloseToZero(dv)) return false;
        const float in = (minR - maxL) / dv;
        if (in > entry) entry = in;
        if (pR + maxR < pL + minL) {
            const float out = (maxR - minL) / dv;
            if (out < exit) exit = out;
        }
        return true;
    }
    // Overlapping or touching at the start, so entry stays put and only exit can shrink, here when
    // L ends up wholly beyond R.
    if (pR + maxR < pL + minL) {
        float x = 1.0f;
        const float dv = pL - pR;
        if (!bCloseToZero(dv)) x = (maxR - minL) / dv;
        if (x < exit) exit = x;
    } else if (pL + maxL < pR + minR) {
        float x = 1.0f;
        const float dv = pR - pL;
        if (!bCloseToZero(dv)) x = (maxL - minR) / dv;
        if (x < exit) exit = x;
    }
    return true;
}

// Treats the sphere as the interval p - r to p + r on each axis, so near box edges and corners it
// acts like a cube. The first axis overwrites entry and exit, and later ones narrow them.
bool bSweepSphereSlabs(const float p[3], const float v[3], const float lo[3], const float hi[3], float r,
                       float& entry, float& exit) {
    for (int k = 0; k < 3; ++k) {
        const float sLo = p[k] - r, sHi = p[k] + r;
        float in, out;
        if (v[k] > 0.0f) {
            // With p 0, r 1, v 10 and a slab at 4..5, in is (4 - 1) / 10 = 0.3 and out is (5 + 1)
            // / 10 = 0.6.
            if (sLo > hi[k] || sHi + v[k] <= lo[k]) return false;
            in = sHi <= lo[k] ? (lo[k] - sHi) / v[k] : 0.0f;
            out = sLo + v[k] <= hi[k] ? 1.0f : (hi[k] - sLo) / v[k];
        } else {
            // Zero speed also lands here. These two checks then leave only an overlapping
            // interval, so in is 0, out is 1 and neither division runs.
            if (sLo + v[k] >= hi[k] || sHi < lo[k]) return false;
            in = sLo < hi[k] ? 0.0f : (hi[k] - sLo) / v[k];
            out = sHi + v[k] >= lo[k] ? 1.0f : (lo[k] - sHi) / v[k];
        }
        if (k == 0) {
            entry = in;
            exit = out;
        } else {
            if (in > entry) entry = in;
            if (out < exit) exit = out;
        }
        if (exit < entry) return false;
    }
    return true;
}

bool bSweptOrientedBoxes(const stcOrientedBox& boxA, const D3DMATRIX& matrixA, const stcOrientedBox& boxB,
                         const D3DMATRIX& matrixB, const D3DVECTOR& displacementA, const D3DVECTOR& displacementB,
                         float& time) {
    const D3DMATRIX FA = BoxMatrixProduct(boxA.frame, matrixA);
    const D3DMATRIX FB = BoxMatrixProduct(boxB.frame, matrixB);
    D3DVECTOR cornersA[8], cornersB[8];
    vPlacedCorners(boxA, FA, cornersA);
    vPlacedCorners(boxB, FB, cornersB);
    float entry = 0.0f, exit = 1.0f;
    for (int r = 0; r < 3; ++r)
        if (!bSweepAxisOBB(rFrameRow(FA, r), displacementA, displacementB, cornersA, cornersB, entry, exit))
            return false;
    for (int r = 0; r < 3; ++r)
        if (!bSweepAxisOBB(rFrameRow(FB, r), displacementA, displacementB, cornersA, cornersB, entry, exit))
            return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const D3DVECTOR axis = rBoxCross(rFrameRow(FA, i), rFrameRow(FB, j));
            // Nearly parallel edges give a cross product too short to be a useful axis. For unit
            // rows the limit is an angle of about 1.8 degrees.
            if (fBoxDot(axis, axis) < 0.001f) continue;
            if (!bSweepAxisOBB(axis, displacementA, displacementB, cornersA, cornersB, entry, exit)) return false;
        }
    if (entry > exit) return false;
    // The caller must set time beforehand. Keeping the smaller value lets one variable collect the
    // earliest hit over several pairs, and true is returned even when time is not lowered.
    if (entry < time) time = entry;
    return true;
}

bool bSweptSphereVsOrientedBox(const stcOrientedBox& box, const D3DMATRIX& M, const D3DVECTOR& centre, float radius,
                               const D3DVECTOR& displacement, float& time) {
    const D3DMATRIX F = BoxMatrixProduct(box.frame, M);
    const D3DVECTOR offset = centre - rFrameRow(F, 3);
    float p[3], v[3];
    const float lo[3] = {box.rMin.x, box.rMin.y, box.rMin.z};
    const float hi[3] = {box.rMax.x, box.rMax.y, box.rMax.z};
    for (int k = 0; k < 3; ++k) {
        const D3DVECTOR row = rFrameRow(F, k);
        // Dotting with the rows undoes the placement only while they are perpendicular and of unit
        // length, which puts the sphere in the same coordinates as rMin and rMax.
        p[k] = fBoxDot(offset, row);
        v[k] = fBoxDot(displacement, row);
    }
    float entry = 0.0f, exit = 1.0f;
    if (!bSweepSphereSlabs(p, v, lo, hi, radius, entry, exit)) return false;
    if (entry < time) time = entry;
    return true;
}
