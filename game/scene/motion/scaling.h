// The size part of a moving object: scale factors, their diagonal matrix, the
// unscaled size and a multiplicative scaling motion with its brake. Keeps the
// shared radius (rRadius, fRadiusMax) up to date.
#pragma once

#include <cstdint>

#include "game/scene/motion/transform.h"

namespace qel {
struct RecordRead;
}

class cssScaling : public virtual cssTransform {
public:
    D3DVECTOR ScaleVector{1.0f, 1.0f, 1.0f};
    D3DMATRIX ScaleMatrix = D3DMatrixIdentity();
    float fScaInc = 1.0f;
    int32_t bIsIdentity = 1;
    D3DVECTOR rSize{1.0f, 1.0f, 1.0f};
    D3DVECTOR rScaleOld{1.0f, 1.0f, 1.0f};
    D3DVECTOR rScaleInc{1.01f, 1.01f, 1.01f};
    float fScalingSpeedMax = 1.0f;
    D3DVECTOR rScalingSpeed{1.0f, 1.0f, 1.0f};
    float fScalingAccelMax;
    D3DVECTOR rScalingAccel{0.0f, 0.0f, 0.0f};

    cssScaling();

    virtual void vSetForce(float force) { fScalingAccelMax = force / fMass; }

    D3DMATRIX* pGetMatrix() override { return &ScaleMatrix; }
    void vUpdate(float dt, D3DMATRIX* frame) override { vUpdScaling(); }
    void vStop() override;
    void vUpdMatrix() override { vUpdScaleMatrix(); }

    void vSetScale(const D3DVECTOR& f) { vResetScale(f.x, f.y, f.z); }
    void vSetScaleVector(const float f[3]) { vResetScale(f[0], f[1], f[2]); }
    void vSetScaleXYZ(float x, float y, float z) { vResetScale(x, y, z); }
    void vResetScale(float x, float y, float z);
    void vSetSize(float x, float y, float z);
    // Takes the other's scale: factors, matrix and identity flag (not its
    // size or scaling motion).
    void vCopyScaling(const cssScaling& other);
    void vUpdRadius();
    D3DMATRIX* pScaleMatrix(D3DMATRIX* m) const;
    void vStepScale(float dx, float dy, float dz);
    void vBrake();
    // The scaling step (one update); the matrix is rebuilt by vUpdScaleMatrix.
    void vUpdScaling();
    void vUpdScaleMatrix();

    // The scaling record (everything is restored, the limits too).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    // The record in two steps, for a record that holds it among others: the
    // read fills `out` and changes nothing (false when the stream failed),
    // the take stores what was read.
    bool bReadScaling(cssStream& s, qel::RecordRead& out) const;
    void vTakeScaling(const qel::RecordRead& read);
};
