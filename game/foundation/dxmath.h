// Matrix utilities of the Direct3D framework: products, inversion, point
// transforms and the matrix builders. Row vectors (p x M), translation in the
// fourth row, angles in radians. Failures return E_INVALIDARG, success 0.
#pragma once

#include "platform/base/win32types.h"
#include "platform/math/d3dtypes.h"

// dst = b x a through D3DXMatrixMultiply; dst may be a or b.
D3DMATRIX* DXMath_pMatrixMultiply(D3DMATRIX* dst, const D3DMATRIX* a, const D3DMATRIX* b);
// The same product by our own loop into a temporary.
D3DMATRIX* DXMath_pMatrixMultiplyB(D3DMATRIX* dst, const D3DMATRIX* a, const D3DMATRIX* b);
D3DMATRIX* DXMath_pTranspose(D3DMATRIX* dst, const D3DMATRIX* src);

HRESULT DXMath_iInvertAffineMatrix(D3DMATRIX* dst, const D3DMATRIX* m);
// dst = p x m divided by w; E_INVALIDARG (dst untouched) when |w| < 0.00001.
HRESULT DXMath_iTransformPoint(D3DVECTOR* dst, const D3DVECTOR* p, const D3DMATRIX* m);
// (x, y, z, 1) x m divided by w without a check.
D3DVECTOR* DXMath_pProjectPoint(D3DVECTOR* dst, const D3DVECTOR* p, const D3DMATRIX* m);

D3DMATRIX* DXMath_pSetIdentity(D3DMATRIX* dst);
D3DMATRIX* DXMath_pTranslation(D3DMATRIX* dst, float x, float y, float z);
void DXMath_vRotateX(D3DMATRIX* dst, float angle);
void DXMath_vRotateY(D3DMATRIX* dst, float angle);
void DXMath_vRotateZ(D3DMATRIX* dst, float angle);
D3DMATRIX* DXMath_pRotationX(D3DMATRIX* dst, float angle);
D3DMATRIX* DXMath_pRotationY(D3DMATRIX* dst, float angle);
D3DMATRIX* DXMath_pRotationZ(D3DMATRIX* dst, float angle);
D3DMATRIX* DXMath_pRotationAxis(D3DMATRIX* dst, const D3DVECTOR* axis, float angle);
D3DMATRIX* DXMath_pSetViewMatrixWithRoll(D3DMATRIX* dst, const D3DVECTOR* dir, const D3DVECTOR* pos,
                                         const D3DVECTOR* up, float roll);
D3DMATRIX* DXMath_pSetViewLookAtWithRoll(D3DMATRIX* dst, const D3DVECTOR* eye, const D3DVECTOR* target,
                                         const D3DVECTOR* up, float roll);
HRESULT DXMath_iSetProjectionMatrix(D3DMATRIX* dst, float fov, float aspect, float nearPlane, float farPlane);
