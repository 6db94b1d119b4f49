// The ship body (kind 22): the body of every ship, with its hero link, the
// banking state, the damage smoke scripts and the per-frame update.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/body.h"

class cssFormation;

class cssShip : public cssBody {
public:
    int32_t iClassSerial = 0;
    int32_t iIsHeroShip = 0;
    BodyNode* pGlassNode = nullptr;
    float fYBankingOldRot[32] = {}, fYBankingOldAv[32] = {}, fYBankingOldAvX[32] = {};
    int32_t iBankingDirRot = 0, iBankingDirAv = 0, iBankingDirAvX = 0;
    float fXForce = 0.0f, fYForce = 0.0f;
    int32_t iMagma = 0;
    BodyRef<cssBodyTransform> prSpecialRef;
    // The damage smoke: the particle script numbers running in slots 1..5 (-1: empty).
    int32_t aiEffectScripts[5] = {-1, -1, -1, -1, -1};
    int32_t bPersistant = 1;
    int32_t bAICreated = 0;
    int32_t auto_yup = 1;
    D3DVECTOR rBankAngles{0, 0, 0};
    D3DVECTOR rDestroyAngles{0, 0, 0};  // the stored angle triple of the destruction turn

    // The first form: at the origin facing +z, registered, always counted.
    cssShip(const cssBodyModel* model, cssUnitType* unitType, int owner, int);
    // The second form: counted only with both the register and statistics flags.
    cssShip(const cssBodyModel* model, cssUnitType* unitType, int owner, const D3DVECTOR& position,
            const D3DVECTOR& facing, int registerFlag, int statisticsFlag);
    ~cssShip() override;

    void vOnDestroy() override;
    // The per-tick systems operation: the body's upkeep, then the reaction
    // of the ship's doctrine to the hostile its computer sees (shipdoctrine.cpp).
    bool bUpdateBody() override { return bUpdateShip(); }
    bool bUpdateShip();
    // The reactions by unit type (firstBusy: the first queued mission that
    // is neither a defend nor the free mission).
    void vFighterDoctrineAI(cssMission* firstBusy);
    void vCapitalDoctrineAI(cssMission* firstBusy);
    void vTroopTransportDoctrineAI();
    void vBuilderDoctrineAI();
    // Any other ship: a hostile marks it engaged; an evasive one retreats.
    void vNoticeThreat();
    // Sides weighed by the combat values of the bodies around: 1 when the
    // enemies weigh at least as much as the friends, else -1.
    int iCombatBalance() const;
    void vUpd(float dt, D3DMATRIX* frame) override;

    // The per-tick AI (shipai.cpp): a docked ship with nothing to do leaves
    // its bay, a captured one is brought home, attacking fighters found
    // groups, and the routine of the unit type runs.
    void vUpdateAI() override;
    void vUpdateProbeAI(bool free);
    void vUpdateContainerAI(bool free);
    void vUpdateShuttleAI(bool free);
    void vUpdateScienceAI(bool free);
    void vUpdateBuilderAI();
    void vUpdateCargoAI();
    void vUpdateTroopTransportAI();
    void vUpdateMineLayerAI();
    // The fighters' and capital ships' machines on their AI order (shipcombatai.cpp).
    void vUpdateFighterAI();
    void vUpdateCapitalAI();
    // The rally move towards the owner's gather point (or, far from it, the
    // home body); true when a mission was given.
    bool bRallyMove(bool withHome);
    // The escort choice: a reach to the slowest near combat ship of the
    // owner; true when a new mission was given.
    bool bEscortChoice();
    void vFoundAttackGroup();
    void vBringCaptureHome();
    // How strongly an advanced science vessel is wanted as an escort.
    float fSciencePressure();
    // The role table: the order of role iTypeBuilt takes its step and
    // doctrine; `afterHunt` for the hunt's column. False: no such role.
    bool bApplyRole(bool afterHunt);
    // A point around the centre within a on each axis, away from the owner's bodies.
    D3DVECTOR rFreePoint(const D3DVECTOR& centre, float a);
    // The new order's role, the patrol and the scout steps (both machines).
    void vStartPatrolAndScout(bool free);
    void vScoutStep(bool free);
    void vCapitalAttackStep(bool free);
    void vCapitalGoing();
    void vAsteroidGuard();

private:
    // The fighter's and the capital ship's reaction (their steps differ in
    // the attack kind, the anchor's return and the dreadnaught's ram).
    void vDoctrineReaction(cssMission* firstBusy, bool capital);
    void vReaimCapitalAttack(cssMission* capitalAttack, cssBodyTransform* hostile);
    // The doctrine groups: attacking fighters of one type and doctrine
    // within sensor range join one new group once they are as many as the
    // owner's doctrine table asks.
    void vGatherAttackGroup();
    // The hostiles around join the list of the head mission's attack.
    void vAddAttackTargets();

public:
    // A fighter in a group when a hostile comes: it and its free kin of the
    // group leave for a new group under its doctrine, which their owner makes.
    void vLeaveGroup(cssFormation* group);
    void vUpdAliases(float dt) override;
    void vOnDestroyedTurn() override;
    int32_t iHeroValue() const override { return iIsHeroShip; }

    // The damage-smoke script number of a slot (0..4) for this ship, -1 for none.
    int iSmokeScript(int slot) const;
    void vUpdateDamageSmoke();
    void vUpdateBanking();
    // Capital and cargo ships push small friendly ships out of their way.
    void vClearTheWay();
    // Whether a small ship next to this one makes way: idle, lone defending,
    // or belonging to an idle formation (or a docking group) that is not
    // gathering on this ship.
    bool bMakesWayFor(cssBodyTransform* q) const;
    // Being captured (iCapture 1): an enemy's sensors near by raise the alert (2).
    void vCaptureAlert();
    // A troop pod without its transport goes back (MISSION_REATTACH).
    void vReattachPod();
    // An idle ship levels itself (roll towards the horizon).
    void vAutoLevel(float dt);
    // Attacking or harvesting: the angle limits are off for the motion step.
    bool bFreeAngles() const;
    // One banking channel: the 32-sample history, its direction memory, the
    // signed value, the sample, the limit and the factor; returns its angle.
    static float fBankingChannel(float history[32], int32_t& direction, float value, float sample, float max,
                                 float factor);

    // The ship record (version 2): its own fields, then the body record;
    // its references (version 1): prSpecialRef, then the body references.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
    void vSaveReferences(cssStream& s) const override;
    void vLoadReferences(cssStream& s) override;

    static int32_t iShipCounter;
    static std::vector<cssShip*>& AllShips();

private:
    void vConstruct(cssUnitType* unitType, int owner, bool counted, int fleetBonus);
};
