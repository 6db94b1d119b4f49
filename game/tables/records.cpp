/*
 * Saves and restores the changing values of weapons, defences, sensors, engines, power plants,
 * frames, heroes and unit state, and sets the starting names and copy rules of the records. Each
 * saved form is a version line, the fields of a description table, optional extra parts and an end
 * mark. Loading first collects the values in a list and stores them only after the read succeeded.
 * Reads must follow the order of the writes exactly, so a change to one side needs the same change
 * on the other. Cargo is looked up in the global unit tables, which must be filled before a frame
 * is loaded.
 */
#include "game/tables/records.h"

#include "game/foundation/record.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

#include <array>

// Built from the same list as the UnitTypeId enum, so the index is the enum value: NAVPOINT is 0
// and FOG is 2. Inserting an id in the middle of the list shifts the number of every later one.
const char* const kUnitTypeIdNames[kUnitTypeIdCount] = {
#define QEL_UNIT_TYPE_ID_NAME(name) #name,
    QEL_UNIT_TYPE_IDS(QEL_UNIT_TYPE_ID_NAME)
#undef QEL_UNIT_TYPE_ID_NAME
};

// The index is the UnitClass value, so entry 4 is "SHIP_CAPITAL". The text is the enumerator's own
// spelling, and renaming an enumerator therefore changes the name that gets matched.
const char* const kUnitClassNames[kUnitClassCount] = {
#define QEL_UNIT_CLASS_NAME(name) #name,
    QEL_UNIT_CLASSES(QEL_UNIT_CLASS_NAME)
#undef QEL_UNIT_CLASS_NAME
};

// The position is the index into cssHero::afBonus, so "Hull" names afBonus[3]. Since the bonuses
// are saved as one array in this order, moving a name would attach it to another bonus's value. A
// list shorter than kHeroBonusCount would compile and leave null pointers at the end.
const char* const kHeroBonusNames[kHeroBonusCount] = {
    "Shield Recharge", "Shield Block",   "Armor",         "Hull",       "Beam Refire",    "Beam Damage",
    "Blaster Refire",  "Blaster Damage", "Missile Refire", "Missile Damage", "Mine Damage", "Max Speed",
    "Max Thrust",      "Max Rot Speed",  "Max Rot Thrust", "Active Sensor", "Passive Sensor", "ECM",
};

namespace {

constexpr unsigned kLine = qel::kRecordEndsLine;

// --- The saved forms, one field table each ------------------------------------------

const qel::RecordDescription<cssWeaponDynamicStats> kWeaponFields(kComponentSaveVersion, {
    qel::field<&cssWeaponDynamicStats::fEnergy>(" fEnergy: ", kLine),
    qel::field<&cssWeaponDynamicStats::fEfficiency>(" fEfficiency: ", kLine),
    qel::field<&cssWeaponDynamicStats::fMaxSpeed>(" fMaxSpeed: ", kLine),
    qel::field<&cssWeaponDynamicStats::fMaxAccel>(" fMaxAccel: ", kLine),
    qel::field<&cssWeaponDynamicStats::fRechargeRate>(" fRechargeRate: ", kLine),
    qel::field<&cssWeaponDynamicStats::fMinActivation>(" fMinActivation: ", kLine),
    qel::field<&cssWeaponDynamicStats::fDamageMod>(" fDamageMod: ", kLine),
    qel::field<&cssWeaponDynamicStats::fLockTime>(" fLockTime: ", kLine),
    qel::field<&cssWeaponDynamicStats::fMinRange>(" fMinRange: ", kLine),
    qel::field<&cssWeaponDynamicStats::fMaxRange>(" fMaxRange: ", kLine),
    qel::field<&cssWeaponDynamicStats::fTowMass>(" fTowMass: ", kLine),
});
// Written straight after the weapon's own fields, without a version line; on loading, the version
// read for the weapon applies here too.
const qel::RecordDescription<cssBubbleStats> kBubbleFields(kComponentSaveVersion, {
    qel::field<&cssBubbleStats::fMinThickness>(" fMinThickness: ", kLine),
    qel::field<&cssBubbleStats::fStep>(" fStep: ", kLine),
    qel::field<&cssBubbleStats::fRadius>(" fRadius: ", kLine),
    qel::field<&cssBubbleStats::fSpaceFreq>(" fSpaceFreq: ", kLine),
    qel::field<&cssBubbleStats::fTimeFreq>(" fTimeFreq: ", kLine),
    qel::field<&cssBubbleStats::fAmplitude>(" fAmplitude: ", kLine),
});
const qel::RecordDescription<cssDefenseDynamicStats> kDefenseFields(kComponentSaveVersion, {
    qel::field<&cssDefenseDynamicStats::fEnergy>(" fEnergy: ", kLine),
    qel::field<&cssDefenseDynamicStats::fEfficiency>(" fEfficiency: ", kLine),
    qel::field<&cssDefenseDynamicStats::fRecharge>(" fRecharge: ", kLine),
    qel::field<&cssDefenseDynamicStats::fMaintenance>(" fMaintenance: ", kLine),
    qel::field<&cssDefenseDynamicStats::iBindable>(" iBindable: ", kLine),
    qel::field<&cssDefenseDynamicStats::iSolar>(" iSolar: ", kLine),
});
// Like the bubble fields, this block has no version line of its own and relies on the one of the
// defence it belongs to.
const qel::RecordDescription<cssJiggleStats> kJiggleFields(kComponentSaveVersion, {
    qel::field<&cssJiggleStats::rJigglePhase>(" rJigglePhase: ", kLine),
    qel::field<&cssJiggleStats::rJiggleFreq>(" rJiggleFreq: ", kLine),
    qel::field<&cssJiggleStats::rJiggleSize>(" rJiggleSize: ", kLine),
    qel::field<&cssJiggleStats::rJiggleMean>(" rJiggleMean: ", kLine),
    qel::field<&cssJiggleStats::fJiggleDecay>(" fJiggleDecay: ", kLine),
    qel::field<&cssJiggleStats::bJiggleActive>(" bJiggleActive: ", kLine),
    qel::field<&cssJiggleStats::fElasticity>(" fElasticity: ", kLine),
});
const qel::RecordDescription<cssSensorDynamicStats> kSensorFields(kComponentSaveVersion, {
    qel::field<&cssSensorDynamicStats::fRange>(" fRange: ", kLine),
    qel::field<&cssSensorDynamicStats::fJammingRange>(" fJammingRange: ", kLine),
});
// These labels differ from the member names (" fRegen_Rate: " for fRegenRate). They are part of
// the saved text, so they must not be brought into line with the members.
const qel::RecordDescription<cssPowerPlantDynamicStats> kPowerPlantFields(kComponentSaveVersion, {
    qel::field<&cssPowerPlantDynamicStats::fGeneratorCharge>(" GeneratorCharge: ", kLine),
    qel::field<&cssPowerPlantDynamicStats::fRegenRate>(" fRegen_Rate: ", kLine),
});
const qel::RecordDescription<cssEngineDynamicStats> kEngineFields(kComponentSaveVersion, {
    qel::field<&cssEngineDynamicStats::fRotSpeed>(" fRotSpeed: ", kLine),
    qel::field<&cssEngineDynamicStats::fRotThrust>(" fRotThrust: ", kLine),
    qel::field<&cssEngineDynamicStats::fSpeed>(" fSpeed: ", kLine),
    qel::field<&cssEngineDynamicStats::fThrust>(" fThrust: ", kLine),
    qel::field<&cssEngineDynamicStats::fEnergy>(" fEnergy: ", kLine),
    qel::field<&cssEngineDynamicStats::iAfterBurner>(" iAfterBurner: ", kLine),
    qel::field<&cssEngineDynamicStats::iAfterBurnerRecharge>(" iAfterBurnerRecharge: ", kLine),
    qel::field<&cssEngineDynamicStats::fAfterBurnerFactor>(" fAfterBurnerFactor: ", kLine),
});
// The frame's cargo (a quoted type name and its category) stands between
// these two parts.
const qel::RecordDescription<cssFrameDynamicStats> kFrameFieldsBeforeCargo(kComponentSaveVersion, {
    qel::field<&cssFrameDynamicStats::fArmor>(" fArmor: ", kLine),
    qel::field<&cssFrameDynamicStats::Hull>(" Hull: ", kLine),
    qel::field<&cssFrameDynamicStats::fFrameResources>(" fFrameResources: ", kLine),
    qel::field<&cssFrameDynamicStats::ResourcesOnBoard>(" ResourcesOnBoard: ", kLine),
    qel::field<&cssFrameDynamicStats::iNumberOfMissiles>(" iNumberOfMissiles: ", kLine),
    qel::field<&cssFrameDynamicStats::iNumberOfMines>(" iNumberOfMines: ", kLine),
});
// Read with the version number that came before the first part; no second version line stands
// between the two.
const qel::RecordDescription<cssFrameDynamicStats> kFrameFieldsAfterCargo(kComponentSaveVersion, {
    qel::field<&cssFrameDynamicStats::iItemsinCargo>(" iItemsinCargo: ", kLine),
    qel::field<&cssFrameDynamicStats::fDisableRate>(" fDisableRate: ", kLine),
    qel::field<&cssFrameDynamicStats::fAntiDisableRate>(" fAntiDisableRate: ", kLine),
    qel::field<&cssFrameDynamicStats::fCaptureRate>(" fCaptureRate: ", kLine),
    qel::field<&cssFrameDynamicStats::fAntiCaptureRate>(" fAntiCaptureRate: ", kLine),
    qel::field<&cssFrameDynamicStats::fAutoRepairRate>(" fAutoRepairRate: ", kLine),
    qel::field<&cssFrameDynamicStats::fAutoRepairThreshold>(" fAutoRepairThreshold: ", kLine),
    qel::field<&cssFrameDynamicStats::fAutoRepairCost>(" fAutoRepairCost: ", kLine),
    qel::field<&cssFrameDynamicStats::fRepairCost>(" fRepairCost: ", kLine),
    qel::field<&cssFrameDynamicStats::fECM>(" fECM: ", kLine),
    qel::field<&cssFrameDynamicStats::fCloakingDuration>(" fCloakingDuration: ", kLine),
    qel::field<&cssFrameDynamicStats::fCloakingRadius>(" fCloakingRadius: ", kLine),
});
// The 18 bonuses form a single field, so changing kHeroBonusCount changes the saved form.
const qel::RecordDescription<cssHero> kHeroFields(kComponentSaveVersion, {
    qel::field<&cssHero::iIsAvailable>(" iIsAvailable: ", kLine),
    qel::field<&cssHero::iKills>(" iKills: ", kLine),
    qel::field<&cssHero::afBonus>(" afBonus: ", kLine),
    qel::field<&cssHero::iHeroId>(" iHeroId: ", kLine),
});
// The hero pointer has no entry here; the hero's record is written separately after these fields.
const qel::RecordDescription<cssUnitState> kUnitStateFields(kComponentSaveVersion, {
    qel::field<&cssUnitState::bJump>(" bJump: ", kLine),
    qel::field<&cssUnitState::lJumpRecharge>(" lJumpRecharge: ", kLine | qel::kRecordUnsigned),
    qel::field<&cssUnitState::fJumpTime>(" fJumpTime: ", kLine),
    qel::field<&cssUnitState::fJumpGrowth>(" fJumpGrowth: ", kLine),
    qel::field<&cssUnitState::lLastJump>(" lLastJump: ", kLine | qel::kRecordUnsigned),
    qel::field<&cssUnitState::fSpecial>(" fSpecial: ", kLine),
    qel::field<&cssUnitState::fTime>(" fTime: ", kLine),
    qel::field<&cssUnitState::iPortalID>(" iPortalID: ", kLine),
});

// The version line " " v: the components write it themselves, with a blank
// before the number.
void saveVersion(cssStream& s) { s << " " << static_cast<int32_t>(kComponentSaveVersion) << "\n"; }

// Reads the version; warns once when it differs. False when the stream failed.
bool loadVersion(cssStream& s, int& saved) {
    // The caller's `saved` is set only after a good read. A differing version is not refused: the
    // result of the check is dropped, and the number goes on to the field tables, which receive it
    // with each read and store.
    int32_t v = 0;
    s >> v;
    if (s.bFailed()) return false;
    saved = v;
    bCheckSaveVersion(v, kComponentSaveVersion);
    return true;
}

// A whole record: version line, fields, end of object.
template <class R>
void saveRecord(cssStream& s, const R& r, const qel::RecordDescription<R>& fields) {
    // The end mark is left to the caller, because some records still add a sub-record, the cargo
    // or a hero before they call vSaveEnd.
    saveVersion(s);
    fields.vDumpFields(r, s, kComponentSaveVersion);
}

// Reads the version and the fields; false (nothing stored) when the stream
// failed.
template <class R>
bool loadRecord(cssStream& s, const qel::RecordDescription<R>& fields, int& version, std::vector<qel::RecordValue>& values) {
    // The fields are not touched when the version cannot be read. The values stay in the caller's
    // list, so the object is unchanged until vStoreValues is called.
    return loadVersion(s, version) && fields.bReadValues(s, version, values);
}

// An optional owned sub-record: the flag " label " 0 or 1, then its fields.
template <class Sub>
void saveOptional(cssStream& s, const char* label, const Sub* sub, const qel::RecordDescription<Sub>& fields) {
    // The flag is written even without a sub-record, since the loader always reads one number
    // here.
    s << label << static_cast<int32_t>(sub ? 1 : 0) << "\n";
    if (sub) fields.vDumpFields(*sub, s, kComponentSaveVersion);
}
// Reads the flag and, when set, the fields: into the existing sub-record, or
// read and dropped when there is none.
template <class Sub>
void loadOptional(cssStream& s, int version, Sub* sub, const qel::RecordDescription<Sub>& fields) {
    int32_t flag = 0;
    s >> flag;
    // A flag of 0 leaves an existing sub-record as it is; it is neither cleared nor removed.
    if (s.bFailed() || flag == 0) return;
    std::vector<qel::RecordValue> values;
    // The values are read before `sub` is tested, because the stream must move past the block even
    // when there is nowhere to store it. Otherwise the next read would start in the middle of
    // these fields.
    if (fields.bReadValues(s, version, values) && sub) fields.vStoreValues(*sub, version, values);
}

}  // namespace

// --- Weapons ------------------------------------------------------------------------

cssWeaponDynamicStats::cssWeaponDynamicStats(const cssWeaponDynamicStats* source) {
    // The members already hold their zero defaults when this runs, so a null source leaves a
    // cleared record. The copy constructor comes through here as well, which keeps the copy rules
    // in one place, the assignment below.
    if (source) *this = *source;
}

cssWeaponDynamicStats& cssWeaponDynamicStats::operator=(const cssWeaponDynamicStats& o) {
    // Without this return, assigning a record to itself would reset its fRunTime to 0.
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
    // Each record owns its bubble, so the copy gets a new one and later changes to one weapon do
    // not reach the other. A source without a bubble removes the one held here.
    prBubbleStats = o.prBubbleStats ? std::make_unique<cssBubbleStats>(*o.prBubbleStats) : nullptr;
    // The run time belongs to a single weapon in play, so a copy starts from 0 instead of taking
    // the source's value.
    fRunTime = 0;
    return *this;
}

cssWeaponDynamicStats::~cssWeaponDynamicStats() = default;

void cssWeaponDynamicStats::vSave(cssStream& s) const {
    saveRecord(s, *this, kWeaponFields);
    // The bubble block has to stand between the weapon's fields and the end mark, where vLoad
    // expects it.
    saveOptional(s, " prBubbleStats: ", prBubbleStats.get(), kBubbleFields);
    s.vSaveEnd();
}

void cssWeaponDynamicStats::vLoad(cssStream& s) {
    int version = 0;
    std::vector<qel::RecordValue> values;
    // On failure the weapon keeps all its former values, and the end mark is not read.
    if (!loadRecord(s, kWeaponFields, version, values)) return;
    kWeaponFields.vStoreValues(*this, version, values);
    // Whether the bubble is stored depends on the record already having one, so the weapon must be
    // built from its table row before it is loaded.
    loadOptional(s, version, prBubbleStats.get(), kBubbleFields);
    fRunTime = 0;
    s.vLoadEnd();
}

cssWeaponStats::cssWeaponStats() {
    // The two text arrays have no default in the class and would hold arbitrary bytes until they
    // are set here.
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
    // A deep copy, as for the bubble: two units built from one table row each wobble with their
    // own phase and decay.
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
    std::vector<qel::RecordValue> values;
    // Returns before anything is stored, so a failed read leaves the defence as it was.
    if (!loadRecord(s, kDefenseFields, version, values)) return;
    kDefenseFields.vStoreValues(*this, version, values);
    // The saved block is read past and dropped when this defence has no jiggle record; loading
    // never creates one.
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
        std::vector<qel::RecordValue> values;                                \
        if (!loadRecord(s, fields, version, values)) return; \
        fields.vStoreValues(*this, version, values); \
        s.vLoadEnd();                                      \
    }

// Each line defines vSave and vLoad for a class whose saved form is just its field table. A
// component that gains an optional part needs functions written out, as weapons and defences have.
QEL_PLAIN_DYNAMIC_SAVE(cssSensorDynamicStats, kSensorFields)
QEL_PLAIN_DYNAMIC_SAVE(cssEngineDynamicStats, kEngineFields)
QEL_PLAIN_DYNAMIC_SAVE(cssPowerPlantDynamicStats, kPowerPlantFields)
#undef QEL_PLAIN_DYNAMIC_SAVE

cssSensorStats::cssSensorStats() { qel::copyText(acName, sizeof acName, "NONE"); }
cssEngineStats::cssEngineStats() { qel::copyText(acName, sizeof acName, "NONE"); }
cssPowerPlantStats::cssPowerPlantStats() { qel::copyText(acName, sizeof acName, "NONE"); }

// --- Frames --------------------------------------------------------------------------------

cssFrameDynamicStats::cssFrameDynamicStats(const cssFrameStats* r) {
    // Without a record the defaults in the class stand, all zero and no cargo.
    if (!r) return;
    fArmor = r->fArmor;
    Hull = r->Hull;
    fFrameResources = r->fFrameResources;
    // The counts come from the table's iMissiles and iMines. The record also inherits
    // iNumberOfMissiles and iNumberOfMines, but those are the changing counts and not the ones to
    // start from. ResourcesOnBoard and the cargo are not copied, so a new frame starts with both
    // empty.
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
    // A pointer cannot be saved, so the cargo is stored by name. The quotes keep a name with a
    // blank in it, such as "Zav Fighter", together as one text.
    s.vWriteQuoted(pCargo ? pCargo->acName : "NONE");
    s << "\n";
    // The label is the same as for the name; only the order tells them apart. A frame without
    // cargo writes "NONE" and 0.
    s << " Cargo: " << static_cast<int32_t>(pCargo ? pCargo->iCategory : 0) << "\n";
    kFrameFieldsAfterCargo.vDumpFields(*this, s, kComponentSaveVersion);
    s.vSaveEnd();
}

void cssFrameDynamicStats::vLoad(cssStream& s) {
    int version = 0;
    // Two lists, because the cargo splits the fields and nothing may be stored until both parts
    // have been read.
    std::vector<qel::RecordValue> before, after;
    if (!loadRecord(s, kFrameFieldsBeforeCargo, version, before)) return;
    char cargoName[kTableTextSize] = "";
    int32_t cargoCategory = 0;
    s >> cargoName >> cargoCategory;
    // When the second part fails, the first is discarded too, so the frame never ends up half old
    // and half new.
    if (!kFrameFieldsAfterCargo.bReadValues(s, version, after)) return;
    kFrameFieldsBeforeCargo.vStoreValues(*this, version, before);
    kFrameFieldsAfterCargo.vStoreValues(*this, version, after);
    // The name and category lead back to the type in the unit tables; the pointer becomes null
    // when none matches, as for a saved "NONE" with no type of that name. Where several types in a
    // list share a name, the one nearest the head is taken.
    pCargo = pGetUnitTypeByName(cargoName, cargoCategory);
    s.vLoadEnd();
}

// Spelled "None" here, unlike the other components; frame names are compared without regard to
// case.
cssFrameStats::cssFrameStats() { qel::copyText(acName, sizeof acName, "None"); }

// --- Heroes ----------------------------------------------------------------------------------

cssHero::cssHero() { qel::copyText(acName, sizeof acName, "NONE"); }

void cssHero::vSave(cssStream& s) const {
    saveRecord(s, *this, kHeroFields);
    s.vSaveEnd();
}

void cssHero::vLoad(cssStream& s) {
    int version = 0;
    std::vector<qel::RecordValue> values;
    if (!loadRecord(s, kHeroFields, version, values)) return;
    // The id is replaced by the saved one, while the name and group stay as the table gave them.
    kHeroFields.vStoreValues(*this, version, values);
    s.vLoadEnd();
}

// --- Unit state block --------------------------------------------------------------------------

cssUnitState::cssUnitState(const cssUnitState* type) {
    // Without a type the class defaults stay, which are not all zero: fTime is 100 and the three
    // fSpecial values are -1.
    if (!type) return;
    *this = *type;
    // Undoes two parts of the copy above: a new unit has not jumped yet, and it must not share the
    // hero of its type.
    lLastJump = 0;
    pHero = nullptr;
}

void cssUnitState::vSaveDynamic(cssStream& s) const {
    saveRecord(s, *this, kUnitStateFields);
    // Nothing in the saved text says whether a hero follows. The hero's record, with its own
    // version line and end mark, lies inside this block before the block's end mark.
    if (pHero) pHero->vSave(s);
    s.vSaveEnd();
}

void cssUnitState::vLoadDynamic(cssStream& s) {
    int version = 0;
    std::vector<qel::RecordValue> values;
    if (!loadRecord(s, kUnitStateFields, version, values)) return;
    kUnitStateFields.vStoreValues(*this, version, values);
    // Any value other than 0 counts as set, so a saved -1 becomes 1.
    bJump = bJump != 0 ? 1 : 0;
    // pHero must be set before loading exactly when it was set at saving; otherwise the stream is
    // out of step from here on.
    if (pHero) pHero->vLoad(s);
    s.vLoadEnd();
}

// The defaults in the class do all the work. A new type therefore has an empty name, not "NONE",
// and no frame or components until they are linked in.
cssUnitType::cssUnitType() = default;
