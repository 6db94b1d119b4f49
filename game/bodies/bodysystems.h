// The components of a body and the container that creates, runs and frees
// them: frame (hull, armour, damage and destruction), generator, engine with
// boosters and exhausts; the computer lives in computer.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/bodymodel.h"
#include "game/tables/records.h"

class cssBodyTransform;
class cssBody;
class cssStream;
class cssBodyWeapon;
class cssBodyDefence;
class cssBodySensor;
class cssBodySubSystem;

#include "game/bodies/component.h"
#include "game/bodies/computer.h"

// The power generator.
class cssBodyGenerator : public virtual cssBodyComponent {
public:
    float afShare[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    cssPowerPlantStats* pPowerPlant = nullptr;
    cssPowerPlantDynamicStats charge;
    int32_t bActive = 0;

    void vInit(cssUnitType* unitType);
    void vUpdate();
    float fGetShare(int consumer) const;
    float fDrain(float amount);
};

// The glowing booster nodes ("BOOS").
class cssBodyBooster : public virtual cssBodyComponent {
public:
    std::vector<BodyNode*> ppBoosters;
    int iBoosterCount() const { return static_cast<int>(ppBoosters.size()); }
    void vCollectBoosters(cssBodyModel* model);
    void vSetBoosterGlow(int index, float level);
    int iSetAllBoosterGlow(float level);
    void vSetBoosterState(int, int) {}
    int iSetAllBoosterStates(int value);
};

// One exhaust point: the centre of a group of cap vertices and its size.
struct ExhaustPoint {
    D3DVECTOR rCentre{0, 0, 0};
    float fSize = 0.0f;
};

// The exhaust points along the booster-cap mesh ("BCAP").
class cssBodyExhaust : public virtual cssBodyComponent {
public:
    BodyNode* pBoosterCapMesh = nullptr;
    int iExhaustPoints = 0;
    std::vector<ExhaustPoint> pExhaustPoints;
    void vInitExhaust(cssBodyModel* model, float bodyRadius);
};

// The engine: boosters, exhausts and the unit type's engine row.
class cssBodyEngine : public cssBodyBooster, public cssBodyExhaust {
public:
    cssEngineStats* pEngineStats = nullptr;                 // the row (not owned)
    std::unique_ptr<cssEngineDynamicStats> pEngineDynStats;  // the body's copy
    int32_t bHasEngine = 0;
    float fEnergyDemand = 0.0f;

    void vInitEngine(cssBodyModel* model, cssUnitType* unitType, float bodyRadius);
    void vFreeEngine();
    void vApplyStats(cssBodyTransform* body);
    void vUpdate(cssBodyTransform* body, cssBodyGenerator* generator);
    bool bHasRecords() const { return pEngineDynStats != nullptr; }
    // Only counts the model's "BOOS" nodes (the design statistics).
    static int iCountBoosters(const cssBodyModel* model);
};

// Hull and armour: the frame record and the body's copy of its changeable part.
class cssBodyFrame : public virtual cssBodyComponent {
public:
    cssFrameStats* pFrameRecord = nullptr;                // the holder (not owned)
    std::vector<cssFrameDynamicStats> frameStats;         // one entry per frame record
    float fDebrisStrength = 0.0f;                         // particle debris only

    void vInitFrame(cssUnitType* unitType);
    // Hull damage; returns the overflow below 0 (0 when the body lives on).
    float fApplyHullDamage(float x, cssBodyTransform* target, cssBodyTransform* attacker, bool disableMode);
    int iGetUnitClass() const { return pFrameRecord ? pFrameRecord->iType : -1; }
    int iGetUnitType() const { return pFrameRecord ? pFrameRecord->iSpecType : -1; }
    float fHull() const { return frameStats.empty() ? 0.0f : frameStats[0].Hull; }
    float fMaxHull() const { return pFrameRecord ? pFrameRecord->Hull : 0.0f; }
    void vUpdateFrame(cssBodyTransform* body);
};

// The invincibility switch as the damage road reads it: on while the
// developer switch is on and no hold-off scope is open.
bool BodySystems_bInvincible();

// Holds the invincibility switch off for as long as it lives (a commando's
// sabotage blows a charge even while the switch is on). Scopes nest; the
// switch itself is never written, so it is back as it was on every path.
class InvincibilityHoldOff {
public:
    InvincibilityHoldOff();
    ~InvincibilityHoldOff();
    InvincibilityHoldOff(const InvincibilityHoldOff&) = delete;
    InvincibilityHoldOff& operator=(const InvincibilityHoldOff&) = delete;
};

// The component container of every body transform.
// Damage from a body of the same owner that the switches refuse: a shot
// (bolt, missile, beam, energy sphere) without friendly fire, a collision
// (kinds 18 to 23) without friendly collision damage.
bool bFriendlyShotRefused(const cssBodyTransform* target, const cssBodyTransform* attacker);
bool bFriendlyCollisionRefused(const cssBodyTransform* target, const cssBodyTransform* attacker);

class cssBodySystems : public cssBodyFrame {
public:
    std::unique_ptr<cssBodyEngine> pEngine;
    std::unique_ptr<cssBodyComputer> pComputer;
    std::unique_ptr<cssBodyGenerator> pGenerator;
    // Weapons, defences and sensors (game/bodies/weapons.h, defences.h,
    // sensors.h): made only for unit types that list them.
    std::unique_ptr<cssBodyWeapon> pWeapon;
    std::unique_ptr<cssBodyDefence> pDefence;
    std::unique_ptr<cssBodySensor> pSensor;
    // Lights, doors with the build queue, logo, pods (game/bodies/subsystem.h):
    // made only for models that have some; kept across a rebuild.
    std::unique_ptr<cssBodySubSystem> pSubSystem;
    int32_t bIsJammed = 0;
    cssUnitType* pUnitType = nullptr;
    std::unique_ptr<cssUnitState> pUnitDyn;
    int32_t bSystemsActive = 1;
    int32_t bIsPoweredup = 1;
    float fPowerLevel = 1.0f;
    float fPowerRate = 0.0f;
    int32_t aiScanned[8] = {};
    int32_t iIndex = -1;
    uint8_t bAfterBurnerActive = 0;
    int32_t iAfterBurner = -1;
    int32_t iAfterBurnerRecharge = 20000;
    float fAfterBurnerFactor = -1.0f;
    uint8_t bCanBeAttacked = 1;
    int32_t bIsInvincible = 0;  // the body transform's flag, here for the damage road
    float fCloakDuration = -1.0f;  // the cloak's state (the cloak code drives it)
    int32_t bCloaked = 0;
    // Hull exposed (the collision response reads it): set every tick by the
    // defence, cleared while a shield covers the hull.
    int16_t sHullExposed = 1;
    // The hit flags of the body's first three system parts (bodycentre.h):
    // a commando's sabotage sets the first two.
    int32_t abSystemHit[3] = {};
    // The detection bits (two per team; 3 = fully detected). Last, so that
    // they share a cache line with the body transform's owner and team,
    // which every proximity walk reads with them.
    uint32_t iFogowar = 0;

    cssBodySystems();
    ~cssBodySystems() override;
    float fGetWeight() const override;
    float fGetUnitWeight() const { return fGetWeight(); }
    // The weapon component's mounts (a body without one has none).
    int iWeaponMounts() const;
    // The sensor component and its first range (none: 0).
    bool bHasSensor() const;
    float fSensorRange() const;

    void vCreateComponents(cssBodyModel* model, cssUnitType* unitType, float bodyRadius);
    // Weapons, defences and sensors (re)built for the unit type.
    void vCreateWeaponComponents(cssBodyModel* model, cssUnitType* unitType);
    void vRefreshStats(cssBodyTransform* body, cssUnitType* unitType);
    void vFreeComponents();
    void vUpdateSystems(cssBodyTransform* body);

    bool bSetPowerLevel(cssBodyTransform* body, float rate, int eventFlag);
    bool bSetPower(cssBodyTransform* body, float rate, int eventFlag);

    void vSetAfterBurner(int n);
    void vSetAfterBurnerRecharge(int value);
    float fGetAfterBurnerFactor() const { return fAfterBurnerFactor > -1.0f ? fAfterBurnerFactor : 20000.0f; }
    int iGetAfterBurnerMax() const;
    int iGetAfterBurnerRechargeMax() const;
    bool bIsAfterBurnerCharged() const { return iAfterBurnerRecharge >= iGetAfterBurnerRechargeMax(); }

    // The damage entry: d to target T (this) from attacker A.
    int bTakeDamage(float d, cssBodyTransform* target, cssBodyTransform* attacker, int shieldFlag, int hullFlag);
    // Destruction of B; 1 when it was destroyed.
    static int iDestroyed(cssBodyTransform* b, const D3DVECTOR* offset, float size, cssBodyTransform* attacker);
    static void vCountDeath(cssBodyTransform* b);
    // The destruction particle script of a frame record, -1 for none.
    static int iDestructionScript(const cssFrameStats* frame, int race, float radius, const char* bodyName);
    // Build permission of a builder for a unit type and player (the build matrix).
    // The player's key body builds what its nearest finished shipyard may.
    static bool bCanBuild(cssBodyTransform* builder, const cssUnitType* unitType, int player);
    // The player's living ship of the unit type nearest to a body; null for none.
    static cssBodyTransform* pNearestShipOfType(const cssBodyTransform* from, int player, int type);
    // The "ESCAPE_POD" unit type of a race (category 0 for race 0, else 1).
    static const cssUnitType* pFindEscapePodType(int race);
    // A destroyed hero ship's owner gets an invincible pod in its place.
    static void vEjectEscapePod(cssBodyTransform* hero);
    // A destroyed space port takes down the shipyards colocated with it.
    static void vDestroyColocatedShipyards(cssBodyTransform* port);
    // Restocking at a base when a request ends there (it lays no mines): an
    // escape pod hands its hero back and leaves its player; a body with a
    // computer that is not being captured refills its pods and buys mines
    // for its frame's stock (the mine unit type's cost each) while its owner
    // can pay.
    static void vDeployMines(cssBodyTransform* body);
    // The hit roll of guided weapons: one draw of the game stream.
    static bool bRollHit(float hitValue, cssBodyTransform* target);
};

// --- The centre point and the system parts ------------------------------------------------------
// The system parts of a body are the first nodes of its model (node 0 is
// the hull); each has a hit flag on the body systems (abSystemHit). The
// centre point is the centre of the first part's node, in the body's own
// frame; boarders face it and a sabotage blows its charge there.

// The system parts a body has at most.
constexpr int kBodySystemParts = 3;

// The body's centre point (in its own frame) and the size of the node that
// holds it (its box's largest extent); false for a body without a model
// node, which leaves both untouched.
bool Body_bCentrePoint(const cssBodyTransform* body, D3DVECTOR* centre, float* size = nullptr);

// Sets the hit flags of the body's first `parts` system parts that it has;
// the number set.
int Body_iMarkSystemsHit(cssBodyTransform* body, int parts);

// A charge goes up at a world point: a bare body of the owner, a third of
// `size` across, is put through its destruction at once (explosion and
// script) and leaves. With `throughInvincibility` the invincibility switch
// is held off meanwhile; otherwise the switch spares it and it only leaves.
void Body_vBlowCharge(int owner, const D3DVECTOR& at, float size, bool throughInvincibility);
