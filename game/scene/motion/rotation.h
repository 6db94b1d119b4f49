// The orientation part of a moving object: Euler angles, the rotation matrix
// built from them, angular speed and acceleration with their limits, and the
// steering controllers that turn towards a point or a set of angles.
#pragma once

#include <cstdint>

#include "game/scene/motion/transform.h"

namespace qel {
struct RecordRead;
}

class cssRotation : public virtual cssTransform {
public:
    D3DVECTOR RotationVector{0.0f, 0.0f, 0.0f};  // angles about X, Y, Z in [0, 2 pi)
    D3DMATRIX RotationMatrix = D3DMatrixIdentity();
    float fRotInc = 1.0f;
    int32_t iRotationMode = 0;  // 0 incremental, 1 rebuilt Y X Z, 2 rebuilt X Y Z
    int32_t bIsIdentity = 1;
    D3DVECTOR rAnglesOld{0.0f, 0.0f, 0.0f};
    D3DVECTOR rAnglesInc{0.0349066f, 0.0349066f, 0.0349066f};
    D3DVECTOR rAnglesToFace{0.0f, 0.0f, 0.0f};
    D3DVECTOR rDeltaAnglesMax{-1.0f, -1.0f, -1.0f};
    float fRotationSpeedMax = 0.2617994f;
    D3DVECTOR rRotationSpeed{0.0f, 0.0f, 0.0f};
    float fRotationAccelMax;
    D3DVECTOR rRotationAccel{0.0f, 0.0f, 0.0f};
    int32_t bKeepLevel = 1;
    int32_t iRenormCount = 120;

    cssRotation();
    explicit cssRotation(const D3DVECTOR& angles);
    cssRotation(const D3DVECTOR& forward, const D3DVECTOR& up, bool forwardIsUnit, bool computeAngles);

    virtual void vSetForce(float force) { fRotationAccelMax = force / fMass; }

    D3DMATRIX* pGetMatrix() override { return &RotationMatrix; }
    void vUpdate(float dt, D3DMATRIX* frame) override { vUpdRotation(); }
    void vStop() override;
    void vUpdMatrix() override { vUpdRotationMatrixByMode(); }

    // The rotation step (one update).
    void vUpdRotation();
    // Re-orthonormalisation counter and rebuild by iRotationMode. In mode 0
    // the increment since rAnglesOld is applied once: a second call without a
    // step in between changes nothing.
    void vUpdRotationMatrixByMode();
    void vRenormalize();

    void vUpdRotationMatrix();     // identity, then X, Y, Z (Rz x Ry x Rx)
    void vUpdRotationMatrixYXZ();  // identity, then Y, X, Z (Rz x Rx x Ry)
    void vRotate(const D3DVECTOR& delta);
    void vRotateX(float angle) { MatrixRotateX(&RotationMatrix, angle); }
    void vRotateY(float angle) { MatrixRotateY(&RotationMatrix, angle); }
    void vRotateZ(float angle) { MatrixRotateZ(&RotationMatrix, angle); }
    void vGetEulerAngles(D3DVECTOR* out, int order) const { EulerFromMatrix(out, &RotationMatrix, order); }
    void vSetAnglesToPoint(const D3DVECTOR& from, const D3DVECTOR& to);
    void vGetLocalAnglesTo(D3DVECTOR* out, const D3DVECTOR& from, const D3DVECTOR& to, float* length) const;
    void vCopy(const cssRotation& other);
    // vCopy, and the other's mode, angular speed and acceleration (not the
    // limits).
    void vCopyRotation(const cssRotation& other);
    void vGetTransposed(D3DMATRIX* out) const;
    void vMultiply3(const D3DMATRIX& m);
    void vRotateVectorRec(D3DMATRIX* m) const;
    void vInverseRotateVectorRec(D3DMATRIX* m) const;

    // Steering; each returns 1 when the object faces its goal, else 0.
    int bTurnTowards(const D3DVECTOR& delta, float tolerance);
    // A leveling turn (the "Up" switch) measures the object's axes in the
    // reference rotation when one is given (the face steering of the unit
    // commands passes the body it docks at or moves in a group with).
    int iFaceTarget(const D3DVECTOR* target, const D3DVECTOR* position, float* distance, D3DVECTOR* angles,
                    const D3DVECTOR* offset, float tolerance, const cssRotation* reference = nullptr);
    int iTurnTowardsA(const D3DVECTOR* target, const D3DVECTOR* position, float* distance, D3DVECTOR* angles,
                      const D3DVECTOR* offset, float tolerance);
    int iTurnTowardsB(const D3DVECTOR* target, const D3DVECTOR* position, float* distance, D3DVECTOR* angles,
                      const D3DVECTOR* offset, float tolerance);
    int iTurnAxisX(const D3DVECTOR& d, float b, float t) { return iTurnAxis(0, d, b, t); }
    int iTurnAxisY(const D3DVECTOR& d, float b, float t) { return iTurnAxis(1, d, b, t); }
    int iTurnAxisZ(const D3DVECTOR& d, float b, float t) { return iTurnAxis(2, d, b, t); }

    // The rotation record (speed and acceleration limits and the angle limits
    // are read and dropped; bKeepLevel and iRenormCount are not saved).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    // The record in two steps, for a record that holds it among others: the
    // read fills `out` and changes nothing (false when the stream failed),
    // the take stores what was read.
    bool bReadRotation(cssStream& s, qel::RecordRead& out) const;
    void vTakeRotation(const qel::RecordRead& read);

private:
    int iTurnAxis(int axis, const D3DVECTOR& d, float b, float t);
    // The steerings' goal: the target (moved by the offset) seen from the
    // position in the object's own axes, and its distance; false without a
    // target or a position.
    bool bLocalGoal(const D3DVECTOR* target, const D3DVECTOR* position, const D3DVECTOR* offset, float* distance,
                    D3DVECTOR& local) const;
};

