// The complete transform of a moving object: translation, rotation and
// scaling over one shared base, the collision data, the world matrix and the
// culling and collision switches. One vUpdMotion call is one update.
#pragma once

#include <cstdint>

#include "game/scene/motion/collisions.h"
#include "game/scene/motion/rotation.h"
#include "game/scene/motion/scaling.h"
#include "game/scene/motion/translation.h"

namespace qel {
template <class T>
class RecordDescription;
}

enum TransformType : int32_t {
    TRANSFORMTYPE_WORLDTRANSFORM = 0,
    TRANSFORMTYPE_CAMERATRANSFORM = 2,
    // The kinds of bodies that code below the bodies tells apart.
    TRANSFORMTYPE_BODY = 9,
    TRANSFORMTYPE_SUN = 16,
    TRANSFORMTYPE_PLANET = 17,
    TRANSFORMTYPE_ASTEROID = 18,
    TRANSFORMTYPE_NAVPOINT = 41,
};

class cssWorldTransform : public cssTranslation,
                          public cssRotation,
                          public cssScaling,
                          public cssCollisions,
                          public virtual cssTransform {
public:
    int32_t iTransformType = TRANSFORMTYPE_WORLDTRANSFORM;
    D3DMATRIX WorldMatrix = D3DMatrixIdentity();
    int32_t IsClip = 1;
    int32_t IsCollidable = 1;

    cssWorldTransform() = default;
    ~cssWorldTransform() override = default;

    // The primary table's force is the translation's.
    using cssTranslation::vSetForce;
    virtual void vSetMassAndForces(float mass, float translationForce, float rotationForce, float scalingForce);

    D3DMATRIX* pGetMatrix() override { return &WorldMatrix; }
    void vUpdate(float dt, D3DMATRIX* frame) override { vUpdMotion(dt, frame); }
    void vStop() override;
    void vUpdMatrix() override { vUpdWorldMatrix(); }

    // Rotation step, translation step, scaling step (dt and frame unused).
    void vUpdMotion(float dt, D3DMATRIX* frame);
    // The brakes of the translation and the scaling part.
    void vUpdTranslationScaling(float dt);
    // Clears this update's commands, rebuilds the part matrices, composes.
    void vUpdWorldMatrix();
    void vPrepareWorldMatrix();
    // The size class of the body by its radius: 0 below 45, 1 below 150,
    // else 2 (clusters, scanning and the searches sort pieces by it).
    int iGetSizeClass() const;

    // The world record: IsClip, IsCollidable, then the base, translation,
    // rotation and scaling records. The kind, the world matrix and the
    // collision data are not saved.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    // The world record's description (records of derived classes hold it).
    static const qel::RecordDescription<cssWorldTransform>& Record();
};

// The identity world transform: drawing code without a body of its own hands
// it to the state cache so that the device's world matrix is the identity.
// Built with its defaults on first use, destroyed at exit.
cssWorldTransform* pGetIdentityWorldTransform();

// Row-vector helpers of the geometry library on the transform parts.
D3DVECTOR& vRotateVector(const cssRotation& rot, D3DVECTOR& out, const D3DVECTOR& v);
D3DVECTOR& rRotateVector(const cssRotation& rot, D3DVECTOR& out, const D3DVECTOR& v);
D3DVECTOR& vTranslatePoint(const cssTranslation& tr, D3DVECTOR& out, const D3DVECTOR& v);
D3DVECTOR& vTransformPoint(const cssWorldTransform& w, D3DVECTOR& out, const D3DVECTOR& v);
D3DVECTOR& rDivideByOwnVector(const cssScaling& s, D3DVECTOR& out, const D3DVECTOR& v);
void vSetLookDirection(cssRotation& rot, const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit);
// Sets the position, its world copy (the world matrix's fourth row) and the translation matrix.
void vSetWorldPosition(cssWorldTransform& w, const D3DVECTOR& position);
