// The records of the game data tables: components (weapons, defences,
// sensors, engines, power plants, frames), heroes and unit types.
//
// A component record has a dynamic part (the values that change while a unit
// plays: every body copies it from the table record and saves its copy with
// the game) and a static part (the rest of the table row and the name). The
// dynamic parts, the hero and the unit's state block are saved through the
// save stream at version 1, each from one field table.
#pragma once

#include "game/foundation/qelstream.h"
#include "platform/math/d3dtypes.h"

#include <cstdint>
#include <memory>

constexpr int kTableTextSize = 256;  // every text of a record: 255 characters and the terminator
constexpr int kComponentSaveVersion = 1;

class cssUnitType;
class cssModel;

// --- Weapons --------------------------------------------------------------------

// Weapon types (column 17 of "weapon.dbf").
enum WeaponType : int32_t {
    WEAPON_PARTICLE = 0,
    WEAPON_BEAM = 1,
    WEAPON_MISSILE = 2,
    WEAPON_MISSILE_SPHERE = 3,
    WEAPON_TORPEDO = 4,
    WEAPON_MINE = 5,
    WEAPON_ENERGY_SPHERE = 6,
    WEAPON_LIGHTNING = 7,
    WEAPON_BUBBLE_BEAM = 8,
    WEAPON_TRACKING_BEAM = 9,
    WEAPON_REPAIR_BEAM = 10,
    WEAPON_TRACTOR_BEAM = 11,
};

// The wobble of a bubble beam (weapons of type 8 only).
struct cssBubbleStats {
    float fMinThickness = 2.5f;
    float fStep = 60.0f;
    float fRadius = 60.0f;
    float fSpaceFreq = 0.15f;
    float fTimeFreq = 0.15f;
    float fAmplitude = 30.0f;
};

class cssWeaponDynamicStats {
public:
    // Cleared (all zero, no bubble), or a copy of the source's values with a
    // bubble record of its own.
    explicit cssWeaponDynamicStats(const cssWeaponDynamicStats* source = nullptr);
    cssWeaponDynamicStats(const cssWeaponDynamicStats& other) : cssWeaponDynamicStats(&other) {}
    cssWeaponDynamicStats& operator=(const cssWeaponDynamicStats& other);
    virtual ~cssWeaponDynamicStats();

    void vSave(cssStream& s) const;
    // Reads into the bubble record when there is one; a saved bubble block
    // for a weapon without one is read and dropped.
    void vLoad(cssStream& s);

    float fEnergy = 0, fEfficiency = 0, fRechargeRate = 0, fMinActivation = 0, fDamageMod = 0, fMaxSpeed = 0,
          fMaxAccel = 0, fMinRange = 0, fMaxRange = 0, fTowMass = 0, fLockTime = 0;
    std::unique_ptr<cssBubbleStats> prBubbleStats;
    float fRunTime = 0;  // run-time value, never saved
};

// One row of "weapon.dbf".
class cssWeaponStats : public cssWeaponDynamicStats {
public:
    cssWeaponStats();
    char acCode[kTableTextSize];  // the key that unit types and loadouts name
    char acName[kTableTextSize];  // display name
    int32_t iType = WEAPON_PARTICLE;
    int32_t iBlasterType = 0;
    int32_t iWave = 0;  // sound slot 0 .. 249
    float fWaveIntensity = 1.0f;
    int32_t iStartWave = 0;
    float fStartWaveIntensity = 1.0f;
    float fSndRadFactor = 1.0f;
    float fSndRadFactorMax = 1.0f;
};

// --- Defences -------------------------------------------------------------------

enum DefenseType : int32_t { DEFENSE_SHIELD = 0, DEFENSE_JIGGLE = 1 };

struct cssJiggleStats {
    D3DVECTOR rJigglePhase{}, rJiggleFreq{}, rJiggleSize{}, rJiggleMean{};
    float fJiggleDecay = 0;
    int32_t bJiggleActive = 0;
    float fElasticity = 0;
};

class cssDefenseDynamicStats {
public:
    explicit cssDefenseDynamicStats(const cssDefenseDynamicStats* source = nullptr);
    cssDefenseDynamicStats(const cssDefenseDynamicStats& other) : cssDefenseDynamicStats(&other) {}
    cssDefenseDynamicStats& operator=(const cssDefenseDynamicStats& other);
    virtual ~cssDefenseDynamicStats();

    void vSave(cssStream& s) const;
    void vLoad(cssStream& s);

    float fEnergy = 0, fEfficiency = 0, fRecharge = 0, fMaintenance = 0;
    int32_t iBindable = 0;
    int32_t iSolar = 0;
    std::unique_ptr<cssJiggleStats> prJiggleStats;
};

// One row of "defense.dbf".
class cssDefenseStats : public cssDefenseDynamicStats {
public:
    cssDefenseStats();
    char acName[kTableTextSize];
    int32_t iType = DEFENSE_SHIELD;
    int32_t iClass = 0;
    int32_t iShieldType = 0;
};

// --- Sensors, engines, power plants ----------------------------------------------

struct cssSensorDynamicStats {
    cssSensorDynamicStats() = default;
    explicit cssSensorDynamicStats(const cssSensorDynamicStats* source) {
        if (source) *this = *source;
    }
    void vSave(cssStream& s) const;
    void vLoad(cssStream& s);
    float fRange = 0, fJammingRange = 0;
};
struct cssSensorStats : cssSensorDynamicStats {
    cssSensorStats();
    char acName[kTableTextSize];
};

struct cssEngineDynamicStats {
    cssEngineDynamicStats() = default;
    explicit cssEngineDynamicStats(const cssEngineDynamicStats* source) {
        if (source) *this = *source;
    }
    void vSave(cssStream& s) const;
    void vLoad(cssStream& s);
    float fRotSpeed = 0, fRotThrust = 0, fSpeed = 0, fThrust = 0, fEnergy = 0;
    int32_t iAfterBurner = 0, iAfterBurnerRecharge = 0;
    float fAfterBurnerFactor = 0;
};
struct cssEngineStats : cssEngineDynamicStats {
    cssEngineStats();
    char acName[kTableTextSize];
    int32_t iWave = 0;
    float fWaveIntensity = 0;
    int32_t iStartWave = 0;
    float fStartWaveIntensity = 0;
    int32_t iEndWave = 0;
    float fEndWaveIntensity = 0;
    float fSndRadFactor = 1.0f;
    float fSndRadFactorMax = 1.0f;
};

struct cssPowerPlantDynamicStats {
    cssPowerPlantDynamicStats() = default;
    explicit cssPowerPlantDynamicStats(const cssPowerPlantDynamicStats* source) {
        if (source) *this = *source;
    }
    void vSave(cssStream& s) const;
    void vLoad(cssStream& s);
    float fGeneratorCharge = 0, fRegenRate = 0;
};
struct cssPowerPlantStats : cssPowerPlantDynamicStats {
    cssPowerPlantStats();
    char acName[kTableTextSize];
};

// --- Frames -----------------------------------------------------------------------

// Unit classes (column 8 of "frame.dbf"), by value from 0: the numbers the
// game code tests and the names the tables and scripts use.
#define QEL_UNIT_CLASSES(X) \
    X(WORLD_OBJECT) X(STRUCTURE) X(SHIP_FIGHTER) X(SHIP_CORVETTE) X(SHIP_CAPITAL) X(SHIP_MINING) X(SHIP_SATELLITE) \
    X(SHIP_SPECIAL) X(SHIP_CHARACTER) X(SHIP_DESTRUCTION) X(FRAME_WEAPON)

enum UnitClass : int32_t {
#define QEL_UNIT_CLASS_ENUMERATOR(name) name,
    QEL_UNIT_CLASSES(QEL_UNIT_CLASS_ENUMERATOR)
#undef QEL_UNIT_CLASS_ENUMERATOR
};
constexpr int kUnitClassCount = 11;
static_assert(FRAME_WEAPON + 1 == kUnitClassCount && SHIP_CAPITAL == 4);
// The names of the unit classes, by value.
extern const char* const kUnitClassNames[kUnitClassCount];
// Special kinds of a frame, derived from the unit tables.
enum FrameSpecialKind : int32_t { FRAME_SPECIAL_NONE = 0, FRAME_SPECIAL_CLOAK = 1, FRAME_SPECIAL_JUMP = 2,
                                  FRAME_SPECIAL_SOLAR = 3 };

// The unit type ids (column 9 of "frame.dbf"), by value from 0: the one list
// that gives both the numbers the game code tests and the names the tables,
// scenarios and scripts use.
#define QEL_UNIT_TYPE_IDS(X) \
    X(NAVPOINT) X(STARFIELD) X(FOG) X(FOG2) X(DUST) X(DUST2) X(SUN) X(STAR) X(GAS_CLUSTER) X(BLACK_HOLE) \
    X(WORM_HOLE) X(JUMP_GATE) X(SLIP_GATE) X(PORTAL1) X(PORTAL2) X(PORTAL3) X(CRYSTAL1) X(CRYSTAL2) X(PLANET) \
    X(IS_ASTEROID) X(MINE_BODY) X(MINE2_BODY) X(MINE3_BODY) X(TORPEDO_BODY) X(TORPEDO2_BODY) X(TORPEDO3_BODY) \
    X(TORPEDO4_BODY) X(MISSILE_BODY) X(MISSILE2_BODY) X(MISSILE3_BODY) X(MISSILE4_BODY) X(DESTRUCTION_PROBE) \
    X(SPACEPORT) X(RESEARCH_BASE) X(SHIPYARD) X(SHIPYARD2) X(SHIPYARD3) X(MINING_FACILITY) X(CONTAINER) \
    X(CONTAINER_DEPOT) X(MINING_PLANT) X(BASE1) X(BASE2) X(BASE3) X(ESCAPE_POD) X(SPY_SATELLITE) X(PROBE) \
    X(SHORT_RANGE_SATELLITE) X(JAMMING_SATELLITE) X(SHUTTLE) X(SHUTTLE2) X(JAMMING_VESSEL) X(SCIENCE_VESSEL) \
    X(ADVANCED_SCIENCE_VESSEL) X(BUILDER) X(TUG_SHIP) X(SUPER_TUG_SHIP) X(CARGO1) X(CARGO2) X(CARGO3) \
    X(TROOP_TRANSPORT) X(TROOP_TRANSPORT_POD) X(TROOP_TRANSPORT2) X(TROOP_TRANSPORT2_POD) X(COMMANDO) X(COMMANDO2) \
    X(COMMANDO3) X(COMMANDO4) X(COMMANDO5) X(MINE_LAYER) X(MINE_LAYER2) X(GUN_PLATFORM) X(GUN_PLATFORM2) \
    X(BEAM_PLATFORM) X(MISSILE_PLATFORM) X(LIGHT_FIGHTER) X(LIGHT_FIGHTER2) X(LIGHT_FIGHTER3) X(MEDIUM_FIGHTER) \
    X(MEDIUM_FIGHTER2) X(MEDIUM_FIGHTER3) X(ADVANCED_FIGHTER) X(ADVANCED_FIGHTER2) X(ADVANCED_FIGHTER3) \
    X(ADVANCED_FIGHTER4) X(HEAVY_FIGHTER) X(HEAVY_FIGHTER2) X(HEAVY_FIGHTER3) X(LIGHT_CARRIER) X(LIGHT_CARRIER2) \
    X(DESTROYER) X(DESTROYER2) X(BATTLE_CRUISER) X(BATTLE_CRUISER2) X(CARRIER) X(FRIGATE) X(HEAVY_CRUISER) \
    X(DREADNAUGHT)

enum UnitTypeId : int32_t {
#define QEL_UNIT_TYPE_ID_ENUMERATOR(name) name,
    QEL_UNIT_TYPE_IDS(QEL_UNIT_TYPE_ID_ENUMERATOR)
#undef QEL_UNIT_TYPE_ID_ENUMERATOR
};

constexpr int kUnitTypeIdCount = 98;
static_assert(DREADNAUGHT + 1 == kUnitTypeIdCount);
// The heavy fighters, which count as fighters wherever a ship's class decides.
constexpr bool bIsHeavyFighter(int unitType) { return unitType >= HEAVY_FIGHTER && unitType <= HEAVY_FIGHTER3; }
// The troop transports and the boarding pods they carry.
constexpr bool bIsTroopTransport(int unitType) { return unitType == TROOP_TRANSPORT || unitType == TROOP_TRANSPORT2; }
constexpr bool bIsTroopPod(int unitType) {
    return unitType == TROOP_TRANSPORT_POD || unitType == TROOP_TRANSPORT2_POD;
}
// The names of the unit type ids, by value.
extern const char* const kUnitTypeIdNames[kUnitTypeIdCount];

struct cssFrameStats;

struct cssFrameDynamicStats {
    cssFrameDynamicStats() = default;
    // Filled from a frame record (armour, hull and resources, its missiles
    // and mines, its rates); cleared without one.
    explicit cssFrameDynamicStats(const cssFrameStats* record);

    void vSave(cssStream& s) const;
    // The cargo type is found again by its name and category.
    void vLoad(cssStream& s);

    float fArmor = 0, Hull = 0, fFrameResources = 0, ResourcesOnBoard = 0;
    int32_t iNumberOfMissiles = 0, iNumberOfMines = 0;
    cssUnitType* pCargo = nullptr;  // the kind of unit carried
    int32_t iItemsinCargo = 0;
    float fDisableRate = 0, fAntiDisableRate = 0, fCaptureRate = 0, fAntiCaptureRate = 0, fAutoRepairRate = 0,
          fAutoRepairThreshold = 0, fAutoRepairCost = 0, fRepairCost = 0, fECM = 0, fCloakingDuration = 0,
          fCloakingRadius = 0;
};

// One row of "frame.dbf".
struct cssFrameStats : cssFrameDynamicStats {
    cssFrameStats();
    char acName[kTableTextSize];  // compared without regard to case
    int32_t iType = WORLD_OBJECT;  // unit class
    int32_t iSpecType = 0;         // unit type id
    int32_t iSpecialKind = FRAME_SPECIAL_NONE;
    int32_t iBuildOrder = 0;
    float fSize = 0, fWeight = 0;
    float fBuildSize = 0, fBuildCapacity = 0;
    float fCargoCapacity = 0;
    // The design values the unit type's model gives (no table column: the
    // world fills them when its shared objects load). The model's radius,
    // then two further radii that keep a value above 0 they already had.
    float afModelRadius[3] = {};
    // Entries 0 to 3 the model's gun, missile, torpedo and mine mounts, 4
    // and 5 the fixed 1 and 2 (defence and sensor), 6 its boosters, 7 its
    // sub-systems, 8 the running total over the designs of its model.
    int32_t aiHardpoints[9] = {};
    int32_t iTotalHardpoints = 0;
    int32_t iMissiles = 0, iMines = 0;
    int32_t iWave = 0;
    float fIntensity = 1.0f;
    float fSndRadFactor = 1.0f, fSndRadFactorMax = 1.0f, fVoiceSndRad = 1.0f;
    // The Resources column as the table holds it. Reading the unit tables
    // multiplies a value of at most 1.0 by the first user's cost in
    // fFrameResources; the table keeps this value so that saving writes back
    // what was read.
    float fTableResources = 0;
};

// --- Heroes -------------------------------------------------------------------------

constexpr int kHeroBonusCount = 18;
// The bonus names in the order of the hero tables and of the saved form.
extern const char* const kHeroBonusNames[kHeroBonusCount];

struct cssHero {
    cssHero();
    // Saves availability, kills, the 18 bonuses and the id (not the name
    // and group).
    void vSave(cssStream& s) const;
    void vLoad(cssStream& s);

    char acName[kTableTextSize];
    int32_t iHeroId = 0;       // row position in its table
    int32_t iIsAvailable = 0;  // -1 when the group is 0 or more and the table's Avail is set
    int32_t iKills = 0;
    int32_t iGroup = 0;
    float afBonus[kHeroBonusCount] = {};
};

// --- Unit types ------------------------------------------------------------------------

// The per-unit state block, copied into every body of the type.
struct cssUnitState {
    cssUnitState() = default;
    // A copy of the type's block: last jump 0, no hero.
    explicit cssUnitState(const cssUnitState* type);

    // Saves the block and, when a hero is set, the hero's record after it.
    void vSaveDynamic(cssStream& s) const;
    // Reads the block, and the hero's record into the hero when one is set.
    void vLoadDynamic(cssStream& s);

    int32_t bJump = 0;
    int32_t lJumpRecharge = 0;  // saved through the unsigned operation
    int32_t iPortalID = 0;
    float fJumpTime = 0;
    float fJumpGrowth = 0;
    int32_t lLastJump = 0;      // saved through the unsigned operation
    float fSpecial[3] = {-1.0f, -1.0f, -1.0f};
    float fTime = 100.0f;
    cssHero* pHero = nullptr;
};

constexpr int kWeaponSlots = 80;
constexpr int kDefenseSlots = 2;
constexpr int kSensorSlots = 2;
constexpr int kLodThresholds = 8;

struct cssWeaponSlot {
    cssWeaponStats* pWeapon = nullptr;
    float afValue[4] = {};  // from the loadout columns 3, 5, 4 and 6
};

class cssUnitType : public cssUnitState {
public:
    cssUnitType();
    cssUnitType(const cssUnitType&) = delete;  // bodies copy the state block only
    cssUnitType& operator=(const cssUnitType&) = delete;

    char acName[kTableTextSize] = "";
    char acStr1[kTableTextSize] = "";
    char acStr2[kTableTextSize] = "";
    char acModelName[kTableTextSize] = "";
    char acHelpPage[kTableTextSize] = "";
    float afLOD[kLodThresholds + 1] = {};  // eight thresholds and the 0 that ends them
    int32_t aiLOD[2] = {};
    float fResThresholdX = 0, fResThresholdY = 0;
    float fCost = 0;
    int32_t iExp = 0;
    int32_t iCategory = 0;  // 0 .. 4, -1 for world objects
    int32_t iIndex = 0;     // row position in its table
    int32_t iSU = 0;
    int32_t iBeBuilt = 1;
    // The second build flag (clear: a computer player never queues the
    // design) and the availability flag (clear: the design takes no part in
    // a computer player's choice of combat design). No table column fills
    // them; both stay set unless the game clears them.
    int32_t bSecondBuild = 1;
    int32_t bAvailable = 1;
    cssModel* pModel = nullptr;  // the bound model
    cssFrameStats* pFrame = nullptr;
    cssWeaponSlot aWeaponSlots[kWeaponSlots];  // slot k at index k - 1
    cssWeaponStats* pTractor = nullptr;
    cssWeaponStats* pSpecialWeapon = nullptr;
    cssPowerPlantStats* pPowerPlant = nullptr;
    cssEngineStats* pEngine = nullptr;
    cssDefenseStats* apDefense[kDefenseSlots] = {};
    cssSensorStats* apSensor[kSensorSlots] = {};
};
