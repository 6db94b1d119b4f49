/*
 * Builds a perspective matrix from view angle, aspect and planes; setting the angle alone leaves
 * the matrix as it was until a rebuild.
 */
#include "game/scene/projection.h"

#include "game/scene/motion/sceneconfig.h"
#include "game/foundation/dxmath.h"

cssProjection::cssProjection() {
    ProjectionMatrix = D3DMatrixIdentity();
    DXMath_iSetProjectionMatrix(&ProjectionMatrix, fFOV, 1.0f, fNearPlane, fFarPlane);
}

void cssProjection::vRebuild() { DXMath_iSetProjectionMatrix(&ProjectionMatrix, fFOV, fAspect, fNearPlane, fFarPlane); }

int cssProjection::iSetFOV(float v) {
    if (v == fFOV) return 0;
    // A negative angle asks for the configured one, which then passes through the same clamp; 0
    // becomes kFOVMin.
    if (v < 0.0f) v = g_SceneConfig.field_of_vision;
    if (v < kFOVMin) v = kFOVMin;
    if (v > kFOVMax) v = kFOVMax;
    fFOV = v;
    return 1;
}

void cssProjection::vSetPlanes(float nearPlane, float farPlane, float fov) {
    fNearPlane = nearPlane;
    fFarPlane = farPlane;
    fFOV = fov;
    vRebuild();
}
