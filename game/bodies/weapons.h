// The weapon component of a body: the numbered weapon mounts of its model
// ("GUN", "MISS", "TPDO", "MINE" nodes), one charge and one dynamic copy per
// weapon of its unit type, the per-tick recharge from the generator, the
// range queries and the firing of shots.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/turret.h"

class cssBodyTransform;

// The model node a node hangs from on the body (null: none, or no model).
const BodyNode* pGetParentNode(const cssBodyTransform* body, const BodyNode* node);

// The default ranges and bonus stats of the weapon kinds.
struct WeaponKindInfo {
    float fMinRange;
    float fMaxRange;
    int iBonusStat;  // -1: no recharge bonus
};
// The row of a weapon kind (WeaponType 0..11); null outside.
const WeaponKindInfo* pWeaponKindInfo(int kind);

class cssBodyWeapon : public virtual cssBodyComponent {
public:
    // Mount nodes in the order: every "GUN", then "MISS", "TPDO", "MINE".
    std::vector<BodyNode*> ppMounts;
    int32_t iMountCount = 0;
    int32_t iMissileMounts = 0, iTorpedoMounts = 0, iMineMounts = 0;
    int32_t iNextMissileMount = 0;
    int32_t bHasMissileMounts = 0;
    int32_t bUseMissiles = 1;
    int32_t bHasWeapons = 0;
    // The unit type's weapons in mount order (rows not owned; null: no row).
    std::vector<cssWeaponStats*> ppWeaponStats;
    std::vector<float> pfCharge;  // 0..1 per weapon
    // The body's copies. fDamageMod of a particle weapon doubles as the
    // alternation toggle of its shots (it is saved as it stands).
    std::vector<std::unique_ptr<cssWeaponDynamicStats>> ppDynStats;
    std::vector<int32_t> aiFireFlash;  // per weapon, never saved
    // The live beam of each mount (a counted reference), or empty.
    std::vector<BodyRef<cssBodyTransform>> ppLiveShots;
    // Set when the model's mounts and the unit type's weapons differ in
    // number; only the weapons both provide take part.
    int32_t bCountMismatch = 0;

    cssBodyWeapon() = default;
    cssBodyWeapon(cssBodyModel* model, cssUnitType* unitType) { vInitMounts(model, unitType); }
    ~cssBodyWeapon() override { vFreeMounts(); }

    void vInitMounts(cssBodyModel* model, cssUnitType* unitType);
    void vFreeMounts();
    static void vCollectMounts(cssBodyModel* model, int* guns, int* missiles, int* torpedoes, int* mines);

    int iGunCount() const { return iMountCount - iMineMounts - iTorpedoMounts - iMissileMounts; }
    // The weapons both the model and the unit type provide.
    int iWeaponCount() const;

    void vRecharge(cssBodyTransform* body, cssBodyGenerator* generator);

    // The stats row of weapon index (null when none or out of range).
    cssWeaponStats* pGetStats(int index) const;
    cssWeaponDynamicStats* pGetDynStats(int index) const;
    virtual bool bHasWeaponKind(int kind) const;
    virtual bool bGetRangeBand(int kind, float* minimum, float* maximum) const;
    virtual void vGetMountRange(int index, float* minimum, float* maximum) const;
    virtual bool bFireIfInRange(int index, cssBodyTransform* shooter, cssBodyTransform* target, float distance);
    virtual void vFire(int index, cssBodyTransform* shooter, cssBodyTransform* target, int kind);
    virtual int iFireAll(cssBodyTransform* shooter, cssBodyTransform* target, int kind);
    virtual void vStopBeam(int index);
    virtual int iStopAllBeams();
    virtual void vSetMountActive(int index, int active);
    virtual int iSetAllMountsActive(int active);
    virtual void vSetMountMode(int index, int mode);

    // The turret levels of the mounts (bodies of the turning parts, and the
    // first entry of each turreted mount, whose queue holds its weapon
    // commands). Empty when every mount hangs from the hull.
    cssTurretLevels turrets;
    // Updates the turret levels after the body has moved (every tick).
    void vUpdTurrets(float dt, const cssBodyTransform* body) { turrets.vUpdate(dt, body); }

    // Turret state: a mount is ready when the current command of every
    // level above it stands idle (no face command), aimed at a target when
    // some level above it faces that target. A mount without a turret is
    // always ready and never aimed. The turret body of a mount is the body
    // on the mount's part.
    bool bIsMountReady(int index) const;
    bool bIsMountAimedAt(int index, const cssBodyTransform* target) const;
    virtual bool bIsNonGunMount(const cssBodyTransform* body, int index) const;
    BodyNode* pGetMountOfTransform(const cssTransformAI* turret) const;
    // The mount index whose part carries the given turret body, -1 for none.
    int iGetMountOfTransform(const cssTransformAI* turret) const;
    // The body on mount i's part (its turret's first entry), null without one.
    cssTurretLevel* pGetMountBody(int index) const { return turrets.pMountBody(index); }
    float fGetMuzzleSize(int index, const cssBodyTransform* body) const;
    int iGetMountIndex(const BodyNode* mount) const;
    int iGetMountKind(int index) const;
    BodyNode* pGetWeaponMount(int index) const;
    float fGetMountEnergy(int index) const;
    float fGetCharge(int index) const;
    void vOnMinesLaid(cssBodyTransform*) {}
    // The dodge roll of guided weapons against the body: one draw of the
    // game stream (none without weapon rows).
    bool bRollHit(cssBodyTransform* target) const;

    // The mount's world pivot and barrel vector on the body: through its
    // turret's levels when it rides one (the barrel turns with the turret),
    // else on the hull (a mount without a tip fires along the body's
    // forward axis, or along its turret level's).
    static void vGetMountFrame(const cssBodyTransform* body, const BodyNode* mount, D3DVECTOR* pivot,
                               D3DVECTOR* barrel);
    // The alias modes of the mounts (17 idle, 18 active, 22 plain).
    std::vector<int32_t> aiMountMode;
};
