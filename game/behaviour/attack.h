// The attack command (COMMAND_ATTACK): a body engages a list of enemy
// targets, re-chooses the current one at a fixed rhythm, closes in on it
// with an approach move that leads the target, fires its fixed weapons
// while it is lined up and hands the target to its turrets; it ends when no
// target is left.
#pragma once

#include <cstdint>
#include <vector>

#include "game/behaviour/weaponcommands.h"
#include "game/bodies/body.h"

class cssCommandAttack : public cssCommand, public cssPooled<POOL_COMMAND_ATTACK> {
public:
    static constexpr int kMaxTargets = 128;

    // The approach move (a ram run at the target): its targets, the lead of
    // its facing and what its last update reported.
    struct Approach {
        BodyRef<cssBodyTransform> MovingObject;  // the move target
        BodyRef<cssBodyTransform> prRefFace;     // the face target
        D3DVECTOR rRefFaceOffset{0, 0, 0};
        float fTolerance = 0.0f;                 // arrival tolerance of the move
        float fStopDistance = 0.0f;
        float fFaceTolerance = 0.08726646f;
        D3DVECTOR rDeltaAng{0, 0, 0};            // the turn still to make
        float fFaceDistance = 0.0f;
        int32_t bMovingDone = 0;
        int32_t bFacingDone = 0;
    };

    BodyRef<cssBodyTransform> prAgressor;
    int32_t iTargetsNbr = 0;
    int32_t iTargetCurrent = 0;
    std::vector<BodyRef<cssBodyTransform>> Target;  // kMaxTargets slots
    int32_t bIsMoving = 1;
    int32_t bCheckEnemyMove = 0;
    bool bHasMove = false;
    Approach prMove;
    float fMinRange = 0, fMaxRange = 0;
    float fMinBlasterRange = 0, fMaxBlasterRange = 0, fMinBeamRange = 0, fMaxBeamRange = 0;
    float fMinMissileRange = 0, fMaxMissileRange = 0, fMinTorpedoRange = 0, fMaxTorpedoRange = 0;
    D3DVECTOR rPosOffset{0, 0, 0};
    int32_t iFrameCounter = 0;
    int32_t iOldAngle = 0;

    // (move target, face target, body); the one-entry list of the move target.
    cssCommandAttack(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body);
    // The load constructor. Until the attack's own fields are saved, a saved
    // attack command carries the base block alone and ends at its first update.
    cssCommandAttack(int32_t type, int32_t id, int32_t priority);
    ~cssCommandAttack() override;

    // A new attack command (type COMMAND_ATTACK).
    static cssCommand* MakeCommand(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body);
    // The attack command in force on a body (the first active one), or null.
    static cssCommandAttack* pFindActive(const cssTransformAI* body);

    // A target attackable for the attacker (not destroyed, not refused).
    static bool bAttackable(const cssBodyTransform* attacker, const cssBodyTransform* target);

    void vSetTargetList(const std::vector<cssBodyTransform*>& list, bool retarget, cssBodyTransform* body);
    bool bAddTarget(cssBodyTransform* target);
    cssBodyTransform* prChooseTarget();
    cssBodyTransform* prGetTarget(int index) const;
    void vSetTarget(cssBodyTransform* face, cssBodyTransform* move, cssBodyTransform* body);
    void vSetAgressor(cssBodyTransform* face, cssBodyTransform* move, cssBodyTransform* body);
    void vSwitchTarget(cssBodyTransform* target);
    bool bRetarget();
    int iGetRetargetPeriod(const cssBodyTransform* body) const;
    bool bEnd();
    bool bUpdWeapons(cssBodyTransform* a, cssBodyTransform* w, bool releasing);
    void vFireFixedWeapons();
    void vUpdApproach();
    void vUpdLead();
    void vUpdApproachTolerance(cssBodyTransform* body, float radii);
    // One tick; true when the command has ended.
    bool bUpd(float dt, cssTransformAI* object, int value) override;
    bool bRefersTo(const cssWorldTransform* object) const override;

private:
    void vChangeAttackCount(cssBodyTransform* target, int delta) const;
    void vUpdMove(float dt, cssBodyTransform* body);
};

// Retuning values of the attack (settings "Bodies").
struct AttackTuning {
    int iSameTargetFrames = 4;          // "same_target_nbr_frames"
    int iCapitalStayOnTarget = 100;     // "capital_stay_on_target"
    float fTargetingRadiusFactor = 1.0f;  // "targeting_radius_factor"
    float fMissilePowerFactor = 3.0f;     // "fMissilePowerFactor"
};
extern AttackTuning g_AttackTuning;
