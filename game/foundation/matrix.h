// Matrix, curve and frame helpers on the Direct3D records (row-vector
// convention, see vecmath.h). Stateless.
#pragma once

#include "platform/math/d3dtypes.h"

// out := (p, 1) x M without division by w.
D3DVECTOR& rTransformCoord(D3DVECTOR& out, const D3DVECTOR& p, const D3DMATRIX& M);
// out := p x (3x3 block of M)^T + (_41, _42, _43).
D3DVECTOR& rTransformCoordTransposed(D3DVECTOR& out, const D3DVECTOR& p, const D3DMATRIX& M);
// out := B x A (all 16 elements; note the order). out may alias A or B.
D3DMATRIX& rMatrixProduct(D3DMATRIX& out, const D3DMATRIX& A, const D3DMATRIX& B);
// Rotates v in place in the (y, z) plane / (x, y) plane; returns v.
D3DVECTOR& rRotateAboutX(D3DVECTOR& v, float angle);
D3DVECTOR& rRotateAboutZ(D3DVECTOR& v, float angle);
// Ease in and out: 2t^2 below 0.5, 1 - 2(1 - t)^2 from 0.5 on, clamped to [0, 1].
float fEaseInOut(float t);

// Longest path bSplineInterpolate accepts.
constexpr int kSplineMaxPoints = 65536;

// The point at t in [0, 1] of a smooth curve through the n points,
// parameterised by normalised chord length. Works in storage sized from the
// input. Returns false and leaves out untouched when n < 2, n is above
// kSplineMaxPoints or points is null. A t at or below 0, or a path whose
// points all coincide, gives the first point.
bool bSplineInterpolate(int n, const D3DVECTOR* points, float t, D3DVECTOR& out);

// A rotation frame (rows right, up, forward; no translation) looking along dir.
D3DMATRIX* pBuildLookAtMatrix(D3DMATRIX* out, const D3DVECTOR& dir, const D3DVECTOR& up);
