// Our own forms of the few D3DX math routines the game calls. Each follows
// the D3DX contract: the output may alias an input, and the output pointer is
// returned (null where the routine fails).
#pragma once

#include "platform/math/d3dtypes.h"

// out := a x b (rows of a times columns of b). Safe when out aliases a or b.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b);

// General 4x4 inverse. Returns null and leaves out untouched when m is
// singular (determinant exactly 0 or not finite). When determinant is not null
// it receives the determinant in either case.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m);

// out := v / |v|; a zero vector gives (0, 0, 0).
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v);

// Rotation about Y by angle (radians), row-vector convention: _11 = c, _13 = -s, _31 = s, _33 = c.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle);

// Rotation about an axis (normalised here) by angle (radians), row-vector convention.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle);

// Plane through point with normal: (n.x, n.y, n.z, -(p . n)). The normal is taken as given.
D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal);

// Intersection of the line through p1 and p2 with the plane. Returns null and
// leaves out untouched when the line is parallel to the plane (or p1 == p2).
// The point may lie outside the segment.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* plane, const D3DXVECTOR3* p1,
                                    const D3DXVECTOR3* p2);
