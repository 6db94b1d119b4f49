// The attack command (COMMAND_ATTACK): a body engages a list of enemy
// targets, re-chooses the current one at a fixed rhythm, closes in on it
// with an approach move that leads the target, fires its fixed weapons
// while it is lined up and hands the target to its turrets; it ends when no
// target is left.
#pragma once

#include <cstdint>
#include <vector>

#include "game/behaviour/steering.h"
#include "game/behaviour/weaponcommands.h"
#include "game/bodies/body.h"

class cssCommandMove;
class cssCommandFollow;
class cssCommandShadow;

// The developer switches of the attack (the internal combat settings box;
// the network start-up sets them too): the manoeuvre angles in degrees,
// and "Use WA" (turrets get the whole body's target, no fixed fire).
struct AttackSwitches {
    float fManeuverBreakAngle = 0.0f;
    float fManeuverSpreadAngle = 0.0f;
    int32_t bUseWA = 0;
};
extern AttackSwitches g_AttackSwitches;

class cssCommandAttack : public cssCommand, public cssPooled<POOL_COMMAND_ATTACK> {
public:
    static constexpr int kMaxTargets = 128;
    static constexpr int32_t kVersion = 4;

    BodyRef<cssBodyTransform> prAgressor;
    cssHandle<cssBodyTransform> prFormationAgressor;  // weak: the attacker again when a formation
    int32_t bFormationSplit = 0;
    int32_t iTargetsNbr = 0;
    int32_t iTargetCurrent = 0;
    std::vector<BodyRef<cssBodyTransform>> Target;  // kMaxTargets slots
    int32_t bIsMoving = 1;
    int32_t bCheckEnemyMove = 0;
    cssCommandMove* prMove = nullptr;      // owned: the approach (COMMAND_RAM or COMMAND_REACH)
    cssCommandFollow* prFollow = nullptr;  // owned: the manoeuvre (COMMAND_FOLLOW on a two-marker path)
    cssCommandShadow* prShadow = nullptr;  // owned: the shadowing of an energy-sphere attacker (COMMAND_SHADOW)
    float fMinRange = 0, fMaxRange = 0;
    float fMinBlasterRange = 0, fMaxBlasterRange = 0, fMinBeamRange = 0, fMaxBeamRange = 0;
    float fMinMissileRange = 0, fMaxMissileRange = 0, fMinTorpedoRange = 0, fMaxTorpedoRange = 0;
    D3DVECTOR rPosOffset{0, 0, 0};
    int32_t iFrameCounter = 0;
    int32_t iOldAngle = 0;

    // (type, move target, face target, target list (null entries end it), body).
    cssCommandAttack(int32_t type, cssBodyTransform* move, cssBodyTransform* face,
                     const std::vector<cssBodyTransform*>* list, cssBodyTransform* body);
    // (move target, face target, body): the one-entry list of the move target.
    cssCommandAttack(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body)
        : cssCommandAttack(COMMAND_ATTACK, move, face, nullptr, body) {}
    // The load constructor.
    cssCommandAttack(int32_t type, int32_t id, int32_t priority);
    ~cssCommandAttack() override;

    // A new attack command (type COMMAND_ATTACK).
    static cssCommand* MakeCommand(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body);
    // The attack command in force on a body (the first active one), or null.
    static cssCommandAttack* pFindActive(const cssTransformAI* body);

    // A target attackable for the attacker (not destroyed, not hidden from
    // its player, not refused).
    static bool bAttackable(const cssBodyTransform* attacker, const cssBodyTransform* target);
    // The target is hidden from the attacker's player by its cloak.
    static bool bHiddenFrom(const cssBodyTransform* target, const cssBodyTransform* attacker);

    // The approach's move and face targets (null without an approach).
    cssBodyTransform* prGetMoveTarget() const;
    cssBodyTransform* prGetFaceTarget() const;

    void vSetTargetList(const std::vector<cssBodyTransform*>* list, bool retarget, cssBodyTransform* body);
    bool bAddTarget(cssBodyTransform* target);
    cssBodyTransform* prChooseTarget();
    bool bRemoveTarget(cssBodyTransform* target);
    void vClearTargets();
    cssBodyTransform* prGetTarget(int index) const;
    void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx,
                    float my, float mz, int value, cssTransformAI* body) override;
    void vSetFlow(int32_t mask, cssTransformAI* body, int set) override;
    void vSetAgressor(cssBodyTransform* face, cssBodyTransform* move, cssBodyTransform* body);
    void vSwitchTarget(cssBodyTransform* target);
    bool bRetarget();
    int iGetRetargetPeriod(const cssBodyTransform* body, const cssBodyTransform* formation = nullptr) const;
    bool bEnd();
    bool bUpdWeapons(cssBodyTransform* a, cssBodyTransform* w, bool releasing);
    void vFireFixedWeapons();
    void vUpdApproach(cssBodyTransform* attacker);
    void vUpdLead();
    void vUpdApproachTolerance(cssBodyTransform* body, float radii);
    float fGetBreakOffDistance(float radii) const;
    void vStartManeuver();
    // The manoeuvre holds a marker path (it flies one, or will on its next tick).
    bool bHasManoeuvrePath() const;
    // One tick; true when the command has ended.
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    bool bRefersTo(const cssWorldTransform* object) const override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;

    // The approach move for (move target, face target, body): a ram run, or
    // a reach to a point within the attacker's shortest reach of a large target.
    static cssCommandMove* prBuildApproach(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body);

    // The base block (last in the record), read on its own and taken with the rest.
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    void vChangeAttackCount(cssBodyTransform* target, int delta) const;
    void vSetTargetAt(cssBodyTransform* target, cssBodyTransform* body);
    void vBreakOff();
    bool bTargetAttacksBack(cssBodyTransform* target) const;
    // The manoeuvre sub-command as it is built and rebuilt (no path yet).
    void vNewFollow();
};

// What the attack command answers for the bodies (the capital attack's
// listed targets); the registry's installer installs it.
class TargetingCommands;
TargetingCommands& Behaviour_rTargetingCommands();
