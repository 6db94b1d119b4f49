// The missile body (kind 25): a launched missile or torpedo. It leaves its
// launcher's mount through the launch tube, then flies straight or rams its
// target, hits the first eligible body it touches, or ends at its range.
// Missiles are not pooled.
#pragma once

#include <cstdint>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssMissile : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t iWeaponId = -1;
    float fCharge = 0.0f;
    int32_t bHasClearedTube = 0;
    float fClearanceDistance = 0.0f;
    float fTravelledDistance = 0.0f;
    float fMaxDistance = 20000.123f;
    BodyRef<cssBodyTransform> prParent;
    BodyRef<cssBodyTransform> prTarget;
    int32_t bHasOffsetRecord = 0;  // launch kind 3: drawn by the missile list's effect pass

    cssMissile(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* launcher, float x,
               float y, float z, float dx, float dy, float dz, cssBodyTransform* target, int mount);
    ~cssMissile() override;

    void vOnDestroy() override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    // Not drawn as a model while it has an offset record: the missile list's
    // effect pass draws it.
    void vAddToRenderList(cssScene* scene, cssCamera* camera) override;

    // The missile record (version 1: the body record, then its own fields)
    // and its references record (the body references, then its own).
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssMissile>& Record();
    static const qel::RecordDescription<cssMissile>& ReferencesRecord();

    static int32_t iMissileCounter;
    static std::vector<cssMissile*>& MissileList();

private:
    // The drive along v: the speed (body_acceleration off) or the
    // acceleration, at its limit times the turn increment.
    void vSetDrive(const D3DVECTOR& v);
    void vLaunchStep(float dt);
    // Turns onto the muzzle direction, keeping the roll of the up axis.
    void vRollAlongTube(const D3DVECTOR& muzzle);
    void vFreeFlight(float dt);
    void vEnd(const D3DVECTOR& offset);
};
