// Oriented bounding boxes: one box per mesh of a model's box model, fitted
// when the model instance is built, and the swept tests the collision pass
// runs on them. Every test looks at the motion of one update tick (time 0 to
// 1) along straight displacements.
#pragma once

#include "platform/math/d3dtypes.h"

class cssMesh;

// One box. Rows 0 to 2 of the frame are the box's unit axes in model space
// (fourth components 0), row 3 is (0, 0, 0, 1). The minimum and maximum are
// the smallest and largest projections of the mesh's vertices on the axes:
// the point (a, b, c) in box coordinates is a x axis 0 + b x axis 1 + c x
// axis 2 in model space.
struct stcOrientedBox {
    D3DMATRIX frame = D3DMatrixIdentity();
    D3DVECTOR rMin{0.0f, 0.0f, 0.0f};
    D3DVECTOR rMax{0.0f, 0.0f, 0.0f};
};

// The box oriented by the mesh's first triangle (first edge, the triangle's
// normal and the third axis between them) around every vertex of its
// buffer. A mesh with fewer than three indices, or whose first triangle
// names a vertex it does not have, keeps the identity orientation.
void vFitOrientedBox(stcOrientedBox& box, const cssMesh& mesh);
// The projections of every vertex of the mesh's buffer on rows 0 to 2 of the
// frame; a mesh without vertices leaves 9999999 in the minimum and -9999999
// in the maximum.
void vGetMeshExtents(const cssMesh& mesh, const D3DMATRIX& frame, D3DVECTOR& min, D3DVECTOR& max);

// The eight corners of the box (a, b, c) with each of a, b, c the minimum or
// the maximum, in box coordinates (index bit 0: x, bit 1: y, bit 2: z).
void vBoxCorners(const D3DVECTOR& min, const D3DVECTOR& max, D3DVECTOR corners[8]);

// One separating axis of two moving eight-corner boxes: false when they are
// apart on it for the whole tick; otherwise raises `entry` and lowers `exit`
// to the times at which they start and stop overlapping along it.
bool bSweepAxisOBB(const D3DVECTOR& axis, const D3DVECTOR& displacementA, const D3DVECTOR& displacementB,
                   const D3DVECTOR cornersA[8], const D3DVECTOR cornersB[8], float& entry, float& exit);

// A sphere (centre p, radius r, displacement v, per axis) against the three
// slabs [lo, hi] of a box: false when it misses them within the tick; else
// the entry and exit times of the overlap.
bool bSweepSphereSlabs(const float p[3], const float v[3], const float lo[3], const float hi[3], float r,
                       float& entry, float& exit);

// Two boxes placed by their bodies' world matrices and moving by the
// displacements: true when they meet within the tick; `time` is lowered to
// their entry time when that comes earlier.
bool bSweptOrientedBoxes(const stcOrientedBox& boxA, const D3DMATRIX& matrixA, const stcOrientedBox& boxB,
                         const D3DMATRIX& matrixB, const D3DVECTOR& displacementA, const D3DVECTOR& displacementB,
                         float& time);
// A sphere (centre and displacement relative to the box body) against a box
// placed by the box body's frame matrix M: true when it meets the box within
// the tick; `time` is lowered to the entry time when that comes earlier.
bool bSweptSphereVsOrientedBox(const stcOrientedBox& box, const D3DMATRIX& M, const D3DVECTOR& centre, float radius,
                               const D3DVECTOR& displacement, float& time);
