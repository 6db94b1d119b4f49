// The perspective projection as a member of the transform chain.
#pragma once

#include <cstdint>

#include "game/scene/motion/transform.h"

class cssProjection : public virtual cssTransform {
public:
    float fNearPlane = 1.0f;
    float fFarPlane = 100000.0f;
    float fFOV = 0.92677f;
    D3DMATRIX ProjectionMatrix;
    int32_t iReserved = 0;
    float fAspect = 1.0f;

    cssProjection();

    D3DMATRIX* pGetMatrix() override { return &ProjectionMatrix; }
    void vUpdate(float, D3DMATRIX*) override { vRebuild(); }
    void vStop() override {}
    void vUpdMatrix() override { vRebuild(); }

    float fGetNearPlane() const { return fNearPlane; }
    float fGetFarPlane() const { return fFarPlane; }
    float fGetFOV() const { return fFOV; }
    void vSetNearPlane(float v) { fNearPlane = v; }
    void vSetFarPlane(float v) {
        if (v > 1.0f) fFarPlane = v;
    }
    // 0 when unchanged; else stores the clamped value and returns 1 (the caller rebuilds).
    int iSetFOV(float v);
    void vSetPlanes(float nearPlane, float farPlane, float fov);

private:
    void vRebuild();
};

// Field of view bounds: 2 and 179 degrees.
constexpr float kFOVMin = 0.034906585f;
constexpr float kFOVMax = 3.1241395f;
