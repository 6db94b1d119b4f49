// The computer of a body: its doctrine and the per-doctrine retreat, refit
// and repair settings, the disabled and capture state, the construction
// progress, the stat bonuses of auras, technology and power-ups, the cache
// of the AI's proximity check and the computer player's order record.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/component.h"
#include "game/foundation/installed.h"
#include "game/foundation/record.h"
#include "game/scene/motion/missionlist.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssStream;

constexpr int kDoctrineCount = 10;  // DOCTRINENUMBER
constexpr int kBonusMax = 27;       // BONUS_MAX
constexpr int kAuraCount = 18;      // the aura record's values

// The stat indices (the power-up kinds); 20..26 have no name.
enum BonusIndex : int32_t {
    BONUS_SHIELD_RECHARGE = 0, BONUS_SHIELD_BLOCK, BONUS_ARMOR, BONUS_HULL, BONUS_BEAM_REFIRE, BONUS_BEAM_DAMAGE,
    BONUS_BLASTER_REFIRE, BONUS_BLASTER_DAMAGE, BONUS_MISSILE_REFIRE, BONUS_MISSILE_DAMAGE, BONUS_MINE_DAMAGE,
    BONUS_MAX_SPEED, BONUS_MAX_THRUST, BONUS_MAX_ROT_SPEED, BONUS_MAX_ROT_THRUST, BONUS_ACTIVE_SENSOR,
    BONUS_PASSIVE_SENSOR, BONUS_CARGO, BONUS_ECM, BONUS_DEBRIS_HARVEST,
};
// The names the data tools use, by stat index (0..19).
extern const char* const kBonusNames[20];

// Doctrine indices the menu offers (1, 3 and 4 are the computer player's).
enum Doctrine : int32_t {
    DOCTRINE_AGGRESSIVE = 0, DOCTRINE_NEUTRAL = 2, DOCTRINE_EVASIVE = 5, DOCTRINE_CUSTOM1 = 6,
    DOCTRINE_CUSTOM2 = 7, DOCTRINE_CUSTOM3 = 8, DOCTRINE_NONE = 9,
};

// The computer player's order record of one body.
struct stcAIOrder {
    int32_t iAction = 0;
    int32_t iMembers = 0;
    int32_t iEnemy = 0;
    D3DVECTOR rOrigin{0, 0, 0};
    D3DVECTOR rDest{0, 0, 0};
    CountedRef<cssBodyTransform> prTarget;
    int32_t iTypeBuilt = -1;  // the role it was built for, 1..7; -1 none
    int32_t iNeeded = 0;
    uint8_t bReadyToJump = 0;
    uint8_t bCalledToDock = 0;
    int32_t iToDock = 0;

    stcAIOrder();
    stcAIOrder(const stcAIOrder& o);
    stcAIOrder& operator=(const stcAIOrder& o);
    ~stcAIOrder();

    void vReleaseTarget();
    // The record (version 3) and its references (version 1).
    void vDump(cssStream& s) const;
    bool bLoad(cssStream& s);
    void vSaveReferences(cssStream& s) const;
    bool bLoadReferences(cssStream& s);
    // The same load in two steps: the read gives the saved target's reference
    // (false when the stream failed), the take sets the target it names.
    static bool bReadReferences(cssStream& s, cssObjectRef& out);
    void vTakeReferences(const cssObjectRef& target);
    static const qel::RecordDescription<stcAIOrder>& Record();
    // The references record: the target body.
    static const qel::RecordDescription<stcAIOrder>& ReferencesRecord();
};

// The order record a computer owns: copied with the computer.
struct OwnedAIOrder : std::unique_ptr<stcAIOrder> {
    using std::unique_ptr<stcAIOrder>::unique_ptr;
    using std::unique_ptr<stcAIOrder>::operator=;
    OwnedAIOrder() = default;
    OwnedAIOrder(const OwnedAIOrder& o) : std::unique_ptr<stcAIOrder>(o ? new stcAIOrder(*o) : nullptr) {}
    OwnedAIOrder& operator=(const OwnedAIOrder& o) {
        if (this != &o) reset(o ? new stcAIOrder(*o) : nullptr);
        return *this;
    }
    OwnedAIOrder(OwnedAIOrder&&) = default;
    OwnedAIOrder& operator=(OwnedAIOrder&&) = default;
};

// The tuning values the computer reads (settings tool switches; all are
// simulation inputs: every peer of a network game runs the same values).
struct ComputerTuning {
    int bOverrideRes = 0;      // "Override Res.": builds cost nothing
    int bOverrideTree = 0;     // "Override Tree": stat 19 reads 1.0
    int bInstantSu = 0;        // "Instant Su"
    int bFadeHalt = 0;         // builds pause while a screen fade runs
    float fBuildSpeedFactor = 1.0f;
    float fTickLength = 1.0f;  // the world's tick length
};
extern ComputerTuning g_ComputerTuning;

// What the computer asks of the players, effects and interface above it.
class ComputerServices {
public:
    virtual ~ComputerServices() = default;
    // The owner's doctrine table: the standard doctrine a custom one (6..8)
    // stands for; -1 when none.
    virtual int iSubDoctrine(int player, int doctrine) { return -1; }
    virtual int iVictoryState(int player) { return 0; }
    virtual int iGetDeadUnits(int player) { return 0; }
    virtual void vSetDeadUnits(int player, int value) {}
    virtual bool bIsFadeActive() { return false; }
    // The disabled-body effect on (true) or off.
    virtual void vShowDisabledEffect(cssBodyTransform* body, bool on) {}
    // The 18 aura values of the body's unit type; false when it has none.
    virtual bool bGetAuraValues(const cssBodyTransform* body, float out[kAuraCount]) { return false; }
    // The range of the body's first sensor (0 without sensors).
    virtual float fFirstSensorRange(const cssBodyTransform* body);
};

inline ComputerServices& Players_Computers() { return qel::Installed<ComputerServices>::get(); }

class cssBodyComputer : public virtual cssBodyComponent {
public:
    static constexpr int kBonusMax = ::kBonusMax;

    int32_t bActive = 0;
    int32_t iDoctrine = 0;
    int32_t iUnused = 0;
    float afRetreatAtDamage[kDoctrineCount] = {};
    int32_t aiRepairRange[kDoctrineCount] = {};
    int32_t aiRefit[kDoctrineCount] = {};
    int32_t bRefit = 1, bRepair = 1, bAutoUndock = 1;
    D3DVECTOR prOrgDocPosition{0, 0, 0};
    float fAIRange = 0.0f;
    int32_t bDoctrineRequest = 0;
    int32_t iDoctrineWait = 0;
    int32_t iSUdiff = 0;
    float fCaptureAmount = 100.0f;
    int32_t iCapture = 0;
    int32_t abBeCaptured[8] = {};
    int32_t aiIsAttacked[8] = {};
    // The cloak as each player sees it: while the cloak switch is on the
    // body is hidden from every player whose flag is set.
    int32_t bCloakSwitch = 0;
    int32_t abHiddenFrom[8] = {};
    int32_t bIsDisabled = 0;
    int32_t bIsDisableable = 1;
    float fDisabledAmount = 100.0f;
    float fUpgradeProgress = 1.0f;
    float fUpgradeCostSpent = 0.0f;
    OwnedAIOrder pAIOrder;
    float afAuraBonus[kAuraCount] = {};
    float afTechBonus[kBonusMax] = {};
    float afPowerUpBonus[kBonusMax] = {};
    CountedRef<cssBodyTransform> prProximityTarget;
    int32_t bProximityValid = 0;
    int32_t iProximityCountdown = 0;

    // Every field at its construction value, not active.
    cssBodyComputer();
    cssBodyComputer(const cssBodyComputer& o);
    cssBodyComputer& operator=(const cssBodyComputer& o);
    ~cssBodyComputer() override;

    // Sets the doctrine settings, the disabled, capture and construction
    // state to their start values and activates the computer; leaves the
    // bonus rows, the per-player rows, the order record and the cache.
    void vInit();

    float fGetWeight() const override { return 0.0f; }
    // Aura + technology + power-up for 0..17, technology + power-up for
    // 18..26; 0 outside 0..26.
    float fGetStat(int stat) const;

    int iGetDoctrine() const { return iDoctrine; }
    // A doctrine outside 0..9 is a locked state: it stays.
    int iChangeDoctrine(int doctrine);
    void vSetDoctrine(cssBodyTransform* body, int doctrine, int rejoin);
    // Copies the owner's doctrine table (the retreat damage, refit value and
    // repair range of the ten doctrines) into the computer's own copies, as
    // a joining body takes them and as the owner hands a changed table out;
    // false, changing nothing, for an owner outside the player table.
    bool bTakeDoctrineTables(int owner);
    bool bHasDoctrine(const cssBodyTransform* body, int doctrine) const;

    // The per-tick upkeep (construction, doctrine wait, capture and disable
    // recovery), run by the body systems.
    void vUpdate(cssBodyTransform* body);
    void vUpdateUpgrade(cssBodyTransform* body);
    // Cancels a construction.
    void vDestroyBody(cssBodyTransform* body);

    // The two steps of the world's aura pass.
    void vApplyEngineBonus(cssBodyTransform* body);
    void vTakeAuraBonus(const float values[kAuraCount], cssBodyTransform* receiver, const cssBodyTransform* source);
    // The aura pass over the world: engine bonuses of every body, then the
    // auras of every player's bodies (one list per player).
    static void vRunAuraPass(const std::vector<cssBodyTransform*>& all,
                             const std::vector<std::vector<cssBodyTransform*>>& playerBodies);

    // Hands a target to the turret of mount i (none: the turret rests).
    // False for a destroyed body, one without weapons or a mount i without
    // a weapon row.
    bool bSetMountTarget(cssBodyTransform* body, int mount, cssBodyTransform* target);
    // Every mount in order; true for a body without weapons.
    bool bSetAllMountTargets(cssBodyTransform* body, cssBodyTransform* target);
    // Fires every weapon kind whose range band holds the distance of the
    // target, when the target touches the body.
    void vFireAtContact(cssBodyTransform* body, cssBodyTransform* target);

    // The nearest living enemy ship, satellite, space port, character, mine,
    // missile or owned asteroid within range in the body's proximity list.
    static cssBodyTransform* pGetNearestEnemy(cssBodyTransform* body, float range);

    // The AI reactions (aireactions.cpp). The hostile the body reacts to:
    // the best engagement among the attackable, fully detected enemies of
    // its proximity list within its reach; kept for the frame and rechecked
    // only every "Doc Prox check" ticks unless it died.
    cssBodyTransform* prCheckProximityForAI(cssBodyTransform* body);
    // The refit and retreat upkeep of the doctrine; false while the body's
    // own or given task holds it.
    bool bUpdateDoctrine(cssBodyTransform* body);
    // Falls back from the threat to a navigation point one sensor range
    // away (a slower body retreats instead).
    void vCheckFallBack(cssBodyTransform* body, cssBodyTransform* threat);

    // The computer player's order carried out (groupnavigation.cpp): groups
    // founded and filled by role, bodies sent to the gather point or after
    // the lead, group jumps prepared. `move`: the body may be sent
    // somewhere this tick. Nothing without an order record.
    void vUpdateNavigation(cssBodyTransform* body, bool move);

private:
    void vGoToGatherPoint(cssBodyTransform* body, bool move, float radius);
    void vTravel(cssBodyTransform* body, float radius);
    void vGroupUp(cssBodyTransform* body, float radius);
};

// The disabled state of a body: disable (with check: only a body that can
// be boarded, or a large carrier or cruiser) or enable. False when refused
// or when the body has no computer.
bool bSetBodyDisabled(cssBodyTransform* body, bool disable, bool check);
