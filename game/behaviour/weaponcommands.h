// The weapon commands of a mount: the weapon attack (COMMAND_WEAPONATTACK)
// keeps one mount on one target, asks the body's computer for a new target
// at a fixed rhythm and decides every tick whether the mount fires; the
// weapon reset (COMMAND_WEAPONRESET) stands a mount down and ends its
// lingering weapon effect.
//
// A turret is the chain of model nodes above the mount's node (its parent,
// that node's parent and so on, the top node excluded). Each level is a body
// of its own with its own queue (game/bodies/turret.h): the weapon attack
// gives every level a face command towards its target and fires once the
// levels face it, or once the target crosses the mount's firing line. The
// level face commands are re-found from the level bodies every tick:
// nothing points into another queue.
#pragma once

#include <cstdint>

#include "game/bodies/body.h"
#include "game/shell/config/settings.h"

class cssCommandAttack;
class cssCommandFace;
class cssTurretLevel;

// The combat settings of unit behaviour (section "Bodies"): a read-only
// view of the settings record.
struct CombatSettings {
    const int& iTurretSameTargetFrames = g_Settings.Bodies.turret_same_target_nbr_frames;
    const int& iSameTargetFrames = g_Settings.Bodies.same_target_nbr_frames;
    const float& fTargetingRadiusFactor = g_Settings.Bodies.targeting_radius_factor;
    const float& fBeamTargetingRadiusFactor = g_Settings.Bodies.fBeamTargetingRadiusFactor;
};
inline constexpr CombatSettings g_CombatSettings{};

// The turret levels of a mount, from the mount upwards: entry 0 is the
// mount's own node, then one entry per level, at most kMaxTurretLevels.
struct TurretLevels {
    static constexpr int kMaxTurretLevels = 4;
    const BodyNode* apNode[kMaxTurretLevels + 1] = {};
    int iLevels = 0;
    // The chain had more levels than the data model holds (the rest are
    // left out).
    bool bTruncated = false;

    // The levels of mount i of the body (none for a mount straight on the hull).
    static TurretLevels Find(const cssBodyTransform* body, int mount);
};

// The span of an axis's turn: maximum minus minimum, through the wrap when
// the minimum is the larger.
float fTurretSpan(float minimum, float maximum);

class cssCommandWeaponAttack : public cssCommand, public cssPooled<POOL_COMMAND_WEAPONATTACK> {
public:
    static constexpr int kVersion = 2;

    int32_t iWeaponID = 0;
    int32_t bIsAttached = 0;
    int32_t bIsAttachedToGun = 0;
    int32_t bIsSpecialGun = 0;
    BodyRef<cssBodyTransform> prCurrentTarget;
    BodyRef<cssBodyTransform> prWeaponOwner;
    int32_t bIsFiring = 0;
    float fWeaponEffectSize = 0.0f;
    float fMinRange = 0.0f, fMaxRange = 0.0f;
    int32_t iTargetFrames = 0;  // not saved
    D3DVECTOR rDirZeroBase{0, 0, 1};
    int32_t bBaseInY = 0;
    float fArcXHalf = 0.0f, fArcYHalf = 0.0f;

    // (target, weapon-carrying body, mount index).
    cssCommandWeaponAttack(cssBodyTransform* target, cssBodyTransform* body, int mount);
    // The load constructor.
    cssCommandWeaponAttack(int32_t type, int32_t id, int32_t priority);
    ~cssCommandWeaponAttack() override;
    static cssCommand* MakeCommand(cssBodyTransform* target, cssBodyTransform* body, int mount);

    // Binds the mount (first call) and points it (and its turret's levels) at the target.
    void vSetWeapon(cssBodyTransform* target, cssBodyTransform* body, int mount);
    // Re-points the command: the face object is the target, the move object
    // the weapon-carrying body, the body the mount's turret body.
    void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx, float my,
                    float mz, int value, cssTransformAI* body) override;
    cssWorldTransform* prGetTarget() const override;
    // The turret's level bodies from the mount upwards (entry 0: the
    // mount's own body); the number of turning levels.
    int iLevelBodies(cssTurretLevel* out[TurretLevels::kMaxTurretLevels + 1]) const;
    // The face command turning level k (1..) towards the current target, re-found
    // from the level's queue; null when the level runs none.
    cssCommandFace* pLevelFace(int k) const;
    // A reset of the turret inserted before this command in the mount
    // body's order (base: towards the base direction); with check, not while
    // a reset already runs. True when inserted.
    bool bResetTurret(int base, bool check);
    // The turret stands at a limit of a level, or resets (a level faces the owner).
    bool bIsTurretAtLimit() const;
    bool bIsTurretResetting() const;
    // Keeps the target for its ticks, then asks the computer again; false
    // when the owner has no computer or the computer finds nothing.
    bool bRetarget();
    // True when the target lies inside the mount's firing arcs; writes the
    // distance from the muzzle to it.
    bool bAim(const cssBodyTransform* target, float* distance) const;
    // Stands the mount down and drops the references; true.
    bool bEnd();
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    bool bRefersTo(const cssWorldTransform* object) const override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // The base block of the command inside the record.
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    using BaseBlock = BaseRecord;
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
    // Only while a load runs: the body whose mount the record names.
    cssBodyTransform* pLoadedCarrier = nullptr;

    // The driving attack of the owner: its own active attack command, else
    // that of the first enclosing formation whose attack does not split it.
    static cssCommandAttack* pFindDrivingAttack(cssBodyTransform* owner, bool* fromFormation);

private:
    // The ticks on the current target: kept by the mount's turret body when
    // it has one, else by the command.
    int32_t& rTargetFrames();
    void vBindLevels(cssBodyTransform* body);
    void vPointLevels(cssBodyTransform* target, cssBodyTransform* body);
    bool bUpdTurret(cssBodyTransform* b, cssBodyTransform* t, float f);
    void vFireWithGun(cssBodyTransform* b, cssBodyTransform* t);
    void vFireAt(cssBodyTransform* b, cssBodyTransform* t, float distance);
    bool bUpdWeapon();
};

class cssCommandWeaponReset : public cssCommand, public cssPooled<POOL_COMMAND_WEAPONRESET> {
public:
    static constexpr int kVersion = 1;

    int32_t iWeaponID = 0;
    BodyRef<cssBodyTransform> prWeaponOwner;

    // (weapon-carrying body, mount index, base flag).
    cssCommandWeaponReset(cssBodyTransform* body, int mount, int base);
    cssCommandWeaponReset(int32_t type, int32_t id, int32_t priority);
    static cssCommand* MakeCommand(cssBodyTransform* body, int mount, int base);

    // Gives the turret's levels their turns back to rest (base: to the base
    // direction); a level of a span of pi or more swings through its base
    // direction first.
    void vSetWeapon(cssBodyTransform* body, int mount, int base);
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    bool bRefersTo(const cssWorldTransform* object) const override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    using BaseBlock = BaseRecord;
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }
};
