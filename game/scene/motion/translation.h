// The position part of a moving object: position, translation matrix, speed
// and acceleration with their limits, the brake and the move controller.
// Speeds are in world units per update, accelerations per update per update.
#pragma once

#include <cstdint>

#include "game/scene/motion/transform.h"

namespace qel {
struct RecordRead;
}

class cssTranslation : public virtual cssTransform {
public:
    D3DVECTOR TranslationVector{0.0f, 0.0f, 0.0f};
    D3DMATRIX TranslationMatrix = D3DMatrixIdentity();
    float fTrnInc = 1.0f;
    int32_t bIsIdentity = 1;
    D3DVECTOR rPositionOld{0.0f, 0.0f, 0.0f};
    D3DVECTOR rPositionInc{3.0f, 3.0f, 3.0f};
    float fTranslationSpeedMax = 321.987f;
    D3DVECTOR rTranslationSpeed{0.0f, 0.0f, 0.0f};
    float fTranslationAccelMax;
    D3DVECTOR rTranslationAccel{0.0f, 0.0f, 0.0f};
    D3DVECTOR rAppliedAccel{0.0f, 0.0f, 0.0f};
    int32_t bDoesStopJiggle = 0;
    int32_t bDoesBreakFast = 0;
    float fFwdThrustFactor = 0.4f;
    float fDisRatioMax = 100.0f;
    float fSpdRatioMin = 0.05f;
    float fAccMultiplier = 10.0f;

    cssTranslation();

    virtual void vSetForce(float force) { fTranslationAccelMax = force / fMass; }

    D3DMATRIX* pGetMatrix() override { return &TranslationMatrix; }
    void vUpdate(float dt, D3DMATRIX* frame) override { vUpdTranslation(dt, frame); }
    void vStop() override;
    void vUpdMatrix() override { vUpdTranslationMatrix(); }

    void vUpdTranslationMatrix();
    void vCopyPosition(const cssTranslation& other);
    // Takes the other's place and motion: position, matrix, old position,
    // speed and acceleration (not the limits).
    void vCopyTranslation(const cssTranslation& other);
    // The translation step: one update (dt and frame do not enter it).
    void vUpdTranslation(float dt, const D3DMATRIX* frame);
    void vBrake();
    // Move controller: 1 when arrived (nothing commanded), else 0 after commanding.
    int iSteerTo(const D3DVECTOR& target, float radius, const D3DVECTOR& targetSpeed, float extraRadius,
                 float* distanceCache);
    // The move controller in the frame of a moving target.
    int iMoveTo(const D3DVECTOR& target, float radius, const D3DVECTOR& targetSpeed, float extraRadius,
                float* distanceCache);

    // The translation record (the speed and acceleration limits are read and dropped).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    // The record in two steps, for a record that holds it among others: the
    // read fills `out` and changes nothing (false when the stream failed),
    // the take stores what was read.
    bool bReadTranslation(cssStream& s, qel::RecordRead& out) const;
    void vTakeTranslation(const qel::RecordRead& read);
};
