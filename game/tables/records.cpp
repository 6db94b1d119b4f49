#include "game/tables/records.h"

#include "game/tables/savefields.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

#include <array>

const char* const kUnitTypeIdNames[kUnitTypeIdCount] = {
    "NAVPOINT", "STARFIELD", "FOG", "FOG2", "DUST", "DUST2", "SUN", "STAR", "GAS_CLUSTER", "BLACK_HOLE",
    "WORM_HOLE", "JUMP_GATE", "SLIP_GATE", "PORTAL1", "PORTAL2", "PORTAL3", "CRYSTAL1", "CRYSTAL2", "PLANET",
    "IS_ASTEROID", "MINE_BODY", "MINE2_BODY", "MINE3_BODY", "TORPEDO_BODY", "TORPEDO2_BODY", "TORPEDO3_BODY",
    "TORPEDO4_BODY", "MISSILE_BODY", "MISSILE2_BODY", "MISSILE3_BODY", "MISSILE4_BODY", "DESTRUCTION_PROBE",
    "SPACEPORT", "RESEARCH_BASE", "SHIPYARD", "SHIPYARD2", "SHIPYARD3", "MINING_FACILITY", "CONTAINER",
    "CONTAINER_DEPOT", "MINING_PLANT", "BASE1", "BASE2", "BASE3", "ESCAPE_POD", "SPY_SATELLITE", "PROBE",
    "SHORT_RANGE_SATELLITE", "JAMMING_SATELLITE", "SHUTTLE", "SHUTTLE2", "JAMMING_VESSEL", "SCIENCE_VESSEL",
    "ADVANCED_SCIENCE_VESSEL", "BUILDER", "TUG_SHIP", "SUPER_TUG_SHIP", "CARGO1", "CARGO2", "CARGO3",
    "TROOP_TRANSPORT", "TROOP_TRANSPORT_POD", "TROOP_TRANSPORT2", "TROOP_TRANSPORT2_POD", "COMMANDO", "COMMANDO2",
    "COMMANDO3", "COMMANDO4", "COMMANDO5", "MINE_LAYER", "MINE_LAYER2", "GUN_PLATFORM", "GUN_PLATFORM2",
    "BEAM_PLATFORM", "MISSILE_PLATFORM", "LIGHT_FIGHTER", "LIGHT_FIGHTER2", "LIGHT_FIGHTER3", "MEDIUM_FIGHTER",
    "MEDIUM_FIGHTER2", "MEDIUM_FIGHTER3", "ADVANCED_FIGHTER", "ADVANCED_FIGHTER2", "ADVANCED_FIGHTER3",
    "ADVANCED_FIGHTER4", "HEAVY_FIGHTER", "HEAVY_FIGHTER2", "HEAVY_FIGHTER3", "LIGHT_CARRIER", "LIGHT_CARRIER2",
    "DESTROYER", "DESTROYER2", "BATTLE_CRUISER", "BATTLE_CRUISER2", "CARRIER", "FRIGATE", "HEAVY_CRUISER",
    "DREADNAUGHT",
};

const char* const kHeroBonusNames[kHeroBonusCount] = {
    "Shield Recharge", "Shield Block",   "Armor",         "Hull",       "Beam Refire",    "Beam Damage",
    "Blaster Refire",  "Blaster Damage", "Missile Refire", "Missile Damage", "Mine Damage", "Max Speed",
    "Max Thrust",      "Max Rot Speed",  "Max Rot Thrust", "Active Sensor", "Passive Sensor", "ECM",
};

namespace {

// --- The saved forms, one field table each ------------------------------------------

const SaveField<cssWeaponDynamicStats> kWeaponFields[] = {
    saveField<&cssWeaponDynamicStats::fEnergy>(" fEnergy: "),
    saveField<&cssWeaponDynamicStats::fEfficiency>(" fEfficiency: "),
    saveField<&cssWeaponDynamicStats::fMaxSpeed>(" fMaxSpeed: "),
    saveField<&cssWeaponDynamicStats::fMaxAccel>(" fMaxAccel: "),
    saveField<&cssWeaponDynamicStats::fRechargeRate>(" fRechargeRate: "),
    saveField<&cssWeaponDynamicStats::fMinActivation>(" fMinActivation: "),
    saveField<&cssWeaponDynamicStats::fDamageMod>(" fDamageMod: "),
    saveField<&cssWeaponDynamicStats::fLockTime>(" fLockTime: "),
    saveField<&cssWeaponDynamicStats::fMinRange>(" fMinRange: "),
    saveField<&cssWeaponDynamicStats::fMaxRange>(" fMaxRange: "),
    saveField<&cssWeaponDynamicStats::fTowMass>(" fTowMass: "),
};
const SaveField<cssBubbleStats> kBubbleFields[] = {
    saveField<&cssBubbleStats::fMinThickness>(" fMinThickness: "),
    saveField<&cssBubbleStats::fStep>(" fStep: "),
    saveField<&cssBubbleStats::fRadius>(" fRadius: "),
    saveField<&cssBubbleStats::fSpaceFreq>(" fSpaceFreq: "),
    saveField<&cssBubbleStats::fTimeFreq>(" fTimeFreq: "),
    saveField<&cssBubbleStats::fAmplitude>(" fAmplitude: "),
};
const SaveField<cssDefenseDynamicStats> kDefenseFields[] = {
    saveField<&cssDefenseDynamicStats::fEnergy>(" fEnergy: "),
    saveField<&cssDefenseDynamicStats::fEfficiency>(" fEfficiency: "),
    saveField<&cssDefenseDynamicStats::fRecharge>(" fRecharge: "),
    saveField<&cssDefenseDynamicStats::fMaintenance>(" fMaintenance: "),
    saveField<&cssDefenseDynamicStats::iBindable>(" iBindable: "),
    saveField<&cssDefenseDynamicStats::iSolar>(" iSolar: "),
};
const SaveField<cssJiggleStats> kJiggleFields[] = {
    saveField<&cssJiggleStats::rJigglePhase>(" rJigglePhase: "),
    saveField<&cssJiggleStats::rJiggleFreq>(" rJiggleFreq: "),
    saveField<&cssJiggleStats::rJiggleSize>(" rJiggleSize: "),
    saveField<&cssJiggleStats::rJiggleMean>(" rJiggleMean: "),
    saveField<&cssJiggleStats::fJiggleDecay>(" fJiggleDecay: "),
    saveField<&cssJiggleStats::bJiggleActive>(" bJiggleActive: "),
    saveField<&cssJiggleStats::fElasticity>(" fElasticity: "),
};
const SaveField<cssSensorDynamicStats> kSensorFields[] = {
    saveField<&cssSensorDynamicStats::fRange>(" fRange: "),
    saveField<&cssSensorDynamicStats::fJammingRange>(" fJammingRange: "),
};
const SaveField<cssPowerPlantDynamicStats> kPowerPlantFields[] = {
    saveField<&cssPowerPlantDynamicStats::fGeneratorCharge>(" GeneratorCharge: "),
    saveField<&cssPowerPlantDynamicStats::fRegenRate>(" fRegen_Rate: "),
};
const SaveField<cssEngineDynamicStats> kEngineFields[] = {
    saveField<&cssEngineDynamicStats::fRotSpeed>(" fRotSpeed: "),
    saveField<&cssEngineDynamicStats::fRotThrust>(" fRotThrust: "),
    saveField<&cssEngineDynamicStats::fSpeed>(" fSpeed: "),
    saveField<&cssEngineDynamicStats::fThrust>(" fThrust: "),
    saveField<&cssEngineDynamicStats::fEnergy>(" fEnergy: "),
    saveField<&cssEngineDynamicStats::iAfterBurner>(" iAfterBurner: "),
    saveField<&cssEngineDynamicStats::iAfterBurnerRecharge>(" iAfterBurnerRecharge: "),
    saveField<&cssEngineDynamicStats::fAfterBurnerFactor>(" fAfterBurnerFactor: "),
};
// The frame's cargo (a quoted type name and its category) stands between
// these two parts.
const SaveField<cssFrameDynamicStats> kFrameFieldsBeforeCargo[] = {
    saveField<&cssFrameDynamicStats::fArmor>(" fArmor: "),
    saveField<&cssFrameDynamicStats::Hull>(" Hull: "),
    saveField<&cssFrameDynamicStats::fFrameResources>(" fFrameResources: "),
    saveField<&cssFrameDynamicStats::ResourcesOnBoard>(" ResourcesOnBoard: "),
    saveField<&cssFrameDynamicStats::iNumberOfMissiles>(" iNumberOfMissiles: "),
    saveField<&cssFrameDynamicStats::iNumberOfMines>(" iNumberOfMines: "),
};
const SaveField<cssFrameDynamicStats> kFrameFieldsAfterCargo[] = {
    saveField<&cssFrameDynamicStats::iItemsinCargo>(" iItemsinCargo: "),
    saveField<&cssFrameDynamicStats::fDisableRate>(" fDisableRate: "),
    saveField<&cssFrameDynamicStats::fAntiDisableRate>(" fAntiDisableRate: "),
    saveField<&cssFrameDynamicStats::fCaptureRate>(" fCaptureRate: "),
    saveField<&cssFrameDynamicStats::fAntiCaptureRate>(" fAntiCaptureRate: "),
    saveField<&cssFrameDynamicStats::fAutoRepairRate>(" fAutoRepairRate: "),
    saveField<&cssFrameDynamicStats::fAutoRepairThreshold>(" fAutoRepairThreshold: "),
    saveField<&cssFrameDynamicStats::fAutoRepairCost>(" fAutoRepairCost: "),
    saveField<&cssFrameDynamicStats::fRepairCost>(" fRepairCost: "),
    saveField<&cssFrameDynamicStats::fECM>(" fECM: "),
    saveField<&cssFrameDynamicStats::fCloakingDuration>(" fCloakingDuration: "),
    saveField<&cssFrameDynamicStats::fCloakingRadius>(" fCloakingRadius: "),
};
const SaveField<cssHero> kHeroFields[] = {
    saveField<&cssHero::iIsAvailable>(" iIsAvailable: "),
    saveField<&cssHero::iKills>(" iKills: "),
    saveField<&cssHero::afBonus>(" afBonus: "),
    saveField<&cssHero::iHeroId>(" iHeroId: "),
};
const SaveField<cssUnitState> kUnitStateFields[] = {
    saveField<&cssUnitState::bJump>(" bJump: "),
    saveFieldUnsigned<&cssUnitState::lJumpRecharge>(" lJumpRecharge: "),
    saveField<&cssUnitState::fJumpTime>(" fJumpTime: "),
    saveField<&cssUnitState::fJumpGrowth>(" fJumpGrowth: "),
    saveFieldUnsigned<&cssUnitState::lLastJump>(" lLastJump: "),
    saveField<&cssUnitState::fSpecial>(" fSpecial: "),
    saveField<&cssUnitState::fTime>(" fTime: "),
    saveField<&cssUnitState::iPortalID>(" iPortalID: "),
};

template <class R, size_t N>
std::span<const SaveField<R>> fieldsOf(const SaveField<R> (&a)[N]) {
    return std::span<const SaveField<R>>(a, N);
}

// A whole record: version line, fields, end of object.
template <class R, size_t N>
void saveRecord(cssStream& s, const R& r, const SaveField<R> (&fields)[N]) {
    vSaveVersion(s, kComponentSaveVersion);
    vSaveFields(s, r, fieldsOf(fields), kComponentSaveVersion);
}

// Reads the version and the fields; false (nothing stored) when the stream
// failed.
template <class R, size_t N>
bool loadRecord(cssStream& s, const SaveField<R> (&fields)[N], int& version, SavedValues& values) {
    return bLoadVersion(s, kComponentSaveVersion, version) && bReadFields(s, fieldsOf(fields), version, values);
}

// An optional owned sub-record: the flag " label " 0 or 1, then its fields.
template <class Sub, size_t N>
void saveOptional(cssStream& s, const char* label, const Sub* sub, const SaveField<Sub> (&fields)[N]) {
    s << label << static_cast<int32_t>(sub ? 1 : 0) << "\n";
    if (sub) vSaveFields(s, *sub, fieldsOf(fields), kComponentSaveVersion);
}
// Reads the flag and, when set, the fields: into the existing sub-record, or
// read and dropped when there is none.
template <class Sub, size_t N>
void loadOptional(cssStream& s, int version, Sub* sub, const SaveField<Sub> (&fields)[N]) {
    int32_t flag = 0;
    s >> flag;
    if (s.bFailed() || flag == 0) return;
    SavedValues values;
    if (bReadFields(s, fieldsOf(fields), version, values) && sub) vStoreFields(*sub, fieldsOf(fields), version, values);
}

}  // namespace

// --- Weapons ------------------------------------------------------------------------

cssWeaponDynamicStats::cssWeaponDynamicStats(const cssWeaponDynamicStats* source) {
    if (source) *this = *source;
}

cssWeaponDynamicStats& cssWeaponDynamicStats::operator=(const cssWeaponDynamicStats& o) {
    if (this == &o) return *this;
    fEnergy = o.fEnergy;
    fEfficiency = o.fEfficiency;
    fRechargeRate = o.fRechargeRate;
    fMinActivation = o.fMinActivation;
    fDamageMod = o.fDamageMod;
    fMaxSpeed = o.fMaxSpeed;
    fMaxAccel = o.fMaxAccel;
    fMinRange = o.fMinRange;
    fMaxRange = o.fMaxRange;
    fTowMass = o.fTowMass;
    fLockTime = o.fLockTime;
    prBubbleStats = o.prBubbleStats ? std::make_unique<cssBubbleStats>(*o.prBubbleStats) : nullptr;
    fRunTime = 0;
    return *this;
}

cssWeaponDynamicStats::~cssWeaponDynamicStats() = default;

void cssWeaponDynamicStats::vSave(cssStream& s) const {
    saveRecord(s, *this, kWeaponFields);
    saveOptional(s, " prBubbleStats: ", prBubbleStats.get(), kBubbleFields);
    s.vSaveEnd();
}

void cssWeaponDynamicStats::vLoad(cssStream& s) {
    int version = 0;
    SavedValues values;
    if (!loadRecord(s, kWeaponFields, version, values)) return;
    vStoreFields(*this, fieldsOf(kWeaponFields), version, values);
    loadOptional(s, version, prBubbleStats.get(), kBubbleFields);
    fRunTime = 0;
    s.vLoadEnd();
}

cssWeaponStats::cssWeaponStats() {
    qel::copyText(acCode, sizeof acCode, "NONE");
    qel::copyText(acName, sizeof acName, "NONE");
}

// --- Defences -------------------------------------------------------------------------

cssDefenseDynamicStats::cssDefenseDynamicStats(const cssDefenseDynamicStats* source) {
    if (source) *this = *source;
}

cssDefenseDynamicStats& cssDefenseDynamicStats::operator=(const cssDefenseDynamicStats& o) {
    if (this == &o) return *this;
    fEnergy = o.fEnergy;
    fEfficiency = o.fEfficiency;
    fRecharge = o.fRecharge;
    fMaintenance = o.fMaintenance;
    iBindable = o.iBindable;
    iSolar = o.iSolar;
    prJiggleStats = o.prJiggleStats ? std::make_unique<cssJiggleStats>(*o.prJiggleStats) : nullptr;
    return *this;
}

cssDefenseDynamicStats::~cssDefenseDynamicStats() = default;

void cssDefenseDynamicStats::vSave(cssStream& s) const {
    saveRecord(s, *this, kDefenseFields);
    saveOptional(s, " prJiggleStats: ", prJiggleStats.get(), kJiggleFields);
    s.vSaveEnd();
}

void cssDefenseDynamicStats::vLoad(cssStream& s) {
    int version = 0;
    SavedValues values;
    if (!loadRecord(s, kDefenseFields, version, values)) return;
    vStoreFields(*this, fieldsOf(kDefenseFields), version, values);
    loadOptional(s, version, prJiggleStats.get(), kJiggleFields);
    s.vLoadEnd();
}

cssDefenseStats::cssDefenseStats() { qel::copyText(acName, sizeof acName, "NONE"); }

// --- Sensors, engines, power plants -------------------------------------------------------

#define QEL_PLAIN_DYNAMIC_SAVE(Class, fields)              \
    void Class::vSave(cssStream& s) const {                \
        saveRecord(s, *this, fields);                      \
        s.vSaveEnd();                                      \
    }                                                      \
    void Class::vLoad(cssStream& s) {                      \
        int version = 0;                                   \
        SavedValues values;                                \
        if (!loadRecord(s, fields, version, values)) return; \
        vStoreFields(*this, fieldsOf(fields), version, values); \
        s.vLoadEnd();                                      \
    }

QEL_PLAIN_DYNAMIC_SAVE(cssSensorDynamicStats, kSensorFields)
QEL_PLAIN_DYNAMIC_SAVE(cssEngineDynamicStats, kEngineFields)
QEL_PLAIN_DYNAMIC_SAVE(cssPowerPlantDynamicStats, kPowerPlantFields)
#undef QEL_PLAIN_DYNAMIC_SAVE

cssSensorStats::cssSensorStats() { qel::copyText(acName, sizeof acName, "NONE"); }
cssEngineStats::cssEngineStats() { qel::copyText(acName, sizeof acName, "NONE"); }
cssPowerPlantStats::cssPowerPlantStats() { qel::copyText(acName, sizeof acName, "NONE"); }

// --- Frames --------------------------------------------------------------------------------

cssFrameDynamicStats::cssFrameDynamicStats(const cssFrameStats* r) {
    if (!r) return;
    fArmor = r->fArmor;
    Hull = r->Hull;
    fFrameResources = r->fFrameResources;
    iNumberOfMissiles = r->iMissiles;
    iNumberOfMines = r->iMines;
    fDisableRate = r->fDisableRate;
    fAntiDisableRate = r->fAntiDisableRate;
    fCaptureRate = r->fCaptureRate;
    fAntiCaptureRate = r->fAntiCaptureRate;
    fAutoRepairRate = r->fAutoRepairRate;
    fAutoRepairThreshold = r->fAutoRepairThreshold;
    fAutoRepairCost = r->fAutoRepairCost;
    fRepairCost = r->fRepairCost;
    fECM = r->fECM;
    fCloakingDuration = r->fCloakingDuration;
    fCloakingRadius = r->fCloakingRadius;
}

void cssFrameDynamicStats::vSave(cssStream& s) const {
    saveRecord(s, *this, kFrameFieldsBeforeCargo);
    s << " Cargo: ";
    s.vWriteQuoted(pCargo ? pCargo->acName : "NONE");
    s << "\n";
    s << " Cargo: " << static_cast<int32_t>(pCargo ? pCargo->iCategory : 0) << "\n";
    vSaveFields(s, *this, fieldsOf(kFrameFieldsAfterCargo), kComponentSaveVersion);
    s.vSaveEnd();
}

void cssFrameDynamicStats::vLoad(cssStream& s) {
    int version = 0;
    SavedValues before, after;
    if (!loadRecord(s, kFrameFieldsBeforeCargo, version, before)) return;
    char cargoName[kTableTextSize] = "";
    int32_t cargoCategory = 0;
    s >> cargoName >> cargoCategory;
    if (!bReadFields(s, fieldsOf(kFrameFieldsAfterCargo), version, after)) return;
    vStoreFields(*this, fieldsOf(kFrameFieldsBeforeCargo), version, before);
    vStoreFields(*this, fieldsOf(kFrameFieldsAfterCargo), version, after);
    pCargo = pGetUnitTypeByName(cargoName, cargoCategory);
    s.vLoadEnd();
}

cssFrameStats::cssFrameStats() { qel::copyText(acName, sizeof acName, "None"); }

// --- Heroes ----------------------------------------------------------------------------------

cssHero::cssHero() { qel::copyText(acName, sizeof acName, "NONE"); }

void cssHero::vSave(cssStream& s) const {
    saveRecord(s, *this, kHeroFields);
    s.vSaveEnd();
}

void cssHero::vLoad(cssStream& s) {
    int version = 0;
    SavedValues values;
    if (!loadRecord(s, kHeroFields, version, values)) return;
    vStoreFields(*this, fieldsOf(kHeroFields), version, values);
    s.vLoadEnd();
}

// --- Unit state block --------------------------------------------------------------------------

cssUnitState::cssUnitState(const cssUnitState* type) {
    if (!type) return;
    *this = *type;
    lLastJump = 0;
    pHero = nullptr;
}

void cssUnitState::vSaveDynamic(cssStream& s) const {
    saveRecord(s, *this, kUnitStateFields);
    if (pHero) pHero->vSave(s);
    s.vSaveEnd();
}

void cssUnitState::vLoadDynamic(cssStream& s) {
    int version = 0;
    SavedValues values;
    if (!loadRecord(s, kUnitStateFields, version, values)) return;
    vStoreFields(*this, fieldsOf(kUnitStateFields), version, values);
    bJump = bJump != 0 ? 1 : 0;
    if (pHero) pHero->vLoad(s);
    s.vLoadEnd();
}

cssUnitType::cssUnitType() = default;
