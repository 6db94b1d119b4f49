// The blaster bolt (kind 5): a pooled shot without a model that flies
// straight from a weapon mount, damages the first eligible body it touches
// and ends, or ends when it has flown its range.
#pragma once

#include <cstdint>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

class cssBlaster : public cssBodyTransform {
public:
    int32_t iClassSerial = 0;
    int32_t iWeaponId = 0;
    float Damage = 0.0f;
    float fDamageValue = 0.0f;
    int32_t bFirstFrame = 1;
    D3DVECTOR rStartPosition{0, 0, 0};
    float fMaxDistance = 4000000.0f;  // the square of the range
    float fMaxScale = 3.5f;
    D3DVECTOR rStartSpeed{0, 0, 0};
    BodyRef<cssBodyTransform> prParent;

    cssBlaster(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx, float dy, float dz,
               float damage, float damageValue, int mount);
    // The loader's form: the record is read afterwards.
    cssBlaster(int owner, cssBodyTransform* shooter);
    ~cssBlaster() override;

    void vRespawn(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx, float dy, float dz,
                  float damage, float damageValue, int mount);
    void vOnDestroy() override;
    bool bDestroy(bool force) override;
    void vUpdate(float dt, D3DMATRIX* frame) override;

    // The blaster record (version 1: the body-transform record, then its own
    // fields) and its references record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssBlaster>& Record();
    static const qel::RecordDescription<cssBlaster>& ReferencesRecord();

    static int32_t iBlasterCounter;
    // Bolts constructed since the start (the pooling tests read it).
    static int64_t iConstructed;

private:
    // The speed and acceleration limits of a bolt of the shooter's mount.
    void vTakeLimits(const cssBodyTransform* shooter, int mount);
    void vSetup(int owner, cssBodyTransform* shooter, float x, float y, float z, float dx, float dy, float dz,
                float damage, float damageValue, int mount);
};
