// The beam (kind 26): a pooled continuous shot from a weapon mount (or, for
// harvesting, from a "NOZL" node) towards a target or straight ahead. It
// grows out of the muzzle over iBeamGrowth update ticks, stops where it
// first touches an eligible body and damages that body in every tick it
// touches it. The weapon keeps it in its mount's live-shot slot and ends it.
#pragma once

#include <cstdint>

#include "game/bodies/body.h"
#include "game/foundation/record.h"

struct stcContact;

class cssBeam : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t iWeaponId = -1;
    BodyRef<cssBodyTransform> prParent;
    const BodyNode* pMount = nullptr;  // a node of the firing body's model (or of the beam's own)
    BodyRef<cssBodyTransform> prTarget;
    float Damage = 0.0f;
    float fDamageValue = 0.0f;
    D3DVECTOR rHitPoint{0, 0, 0};
    float fBeamRadius = 1000.0f;
    float fBeamBBScale = 1.0f;
    // The four "BEAM" billboards (beam, muzzle flare, end glow, fourth
    // flare) and the three "BEAM" translucent nodes.
    BodyNode* apBillboards[4] = {nullptr, nullptr, nullptr, nullptr};
    BodyNode* apTranslucent[3] = {nullptr, nullptr, nullptr};
    float fMuzzleExtentZ = 0.0f;
    int32_t iBeamTexture = 0;
    int32_t iUpdates = 0;
    int32_t bIsLightning = 0;
    uint32_t iLightningAnimTimer = 0;
    uint32_t iLightningRandomSeed = 0;

    // A beam whose model lacks its billboards is not made: null.
    static cssBeam* pCreate(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* shooter,
                            const BodyNode* mount, float damage, float damageValue, int weaponId,
                            cssBodyTransform* target);
    // The loader's form: the record and the references are read afterwards.
    cssBeam(const cssBodyModel* model, cssUnitType* unitType, int owner);
    ~cssBeam() override;

    // False (nothing changed) when the model lacks its billboards.
    bool bRespawn(const cssBodyModel* model, cssUnitType* unitType, int owner, cssBodyTransform* shooter,
                  const BodyNode* mount, float damage, float damageValue, int weaponId, cssBodyTransform* target,
                  int shiftMesh);
    void vOnDestroy() override;
    bool bDestroy(bool force) override;
    void vUpdate(float dt, D3DMATRIX* frame) override;
    void vUpdAliases(float dt) override;
    using cssBody::bIsInView;
    int bIsInView() override;

    // The beam's hit rule for one of its contacts.
    bool bIsEligible(const stcContact* contact) const;
    // The muzzle position and direction of the mount on the firing body.
    bool bGetMuzzle(D3DVECTOR* position, D3DVECTOR* direction) const;
    // The half of its frames the end glow plays: 0 flying free, 1 hitting.
    int iGlowHalf() const { return m_iGlowHalf; }

    // The beam record (version 2: the body record, then its fields) and its
    // references record (version 1); loading the
    // references re-binds the mount and the weapon's live-shot slot.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;
    void vHashState(BodyHash& h) const override;
    static const qel::RecordDescription<cssBeam>& Record();
    static const qel::RecordDescription<cssBeam>& ReferencesRecord();

    static int32_t iBeamCounter;
    static int64_t iConstructed;
    // Models refused for missing billboards (each reported once).
    static int32_t iRefusedModels;

private:
    cssBeam(const cssBodyModel* model, cssUnitType* unitType, int owner, int);
    bool bFindBillboards(int shiftMesh);
    void vPlace();
    void vSetGlowHalf(int half);
    int m_iGlowHalf = 0;
};

// Harvesting ships (unit types 57 and 58) fire from a "NOZL" node and hit
// only their target.
bool bIsHarvester(const cssBodyTransform* body);
