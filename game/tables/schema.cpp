/*
 * Describes the column layouts of the dBASE tables, ties each table file to its layout and creates
 * empty files from them. Each column array is wrapped in a TableSchema whose span points at the
 * array, so the arrays must live as long as the schemas. AllSchemas lists the layouts and
 * AllTableFiles pairs file names with them; both lists are built on the first call and then
 * reused. pFindSchema searches the two in turn, and bCreateEmptyTableSet walks the file list and
 * hands each pair to bCreateTable.
 */
#include "game/tables/schema.h"

#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

namespace {

constexpr int kKey = 64;    // keys, model and component names
constexpr int kLong = 254;  // free texts
constexpr int kNum = 14;    // numbers as text

// dBASE limits a field name to ten characters, which is why longer names in the arrays below are
// cut, as in MAINTENANC or CAPTURERAT.
constexpr DbfFieldDef T(const char* n, int w = kKey) { return {n, 'C', w, 0}; }
constexpr DbfFieldDef I(const char* n) { return {n, 'N', kNum, 0}; }
// Same width as I, but with 7 decimals; the last value of the definition is the number of
// decimals.
constexpr DbfFieldDef F(const char* n) { return {n, 'N', kNum, 7}; }

constexpr DbfFieldDef kUnit[] = {
    T("NAME"),       T("STR1", kLong), T("STR2", kLong), I("JUMP"),       I("JUMPRECHRG"), F("JUMPTIME"),
    F("JUMPGROWTH"), I("PORTALID"),    F("COST"),        I("EXP"),        I("SU"),         F("SPECIAL"),
    T("POD"),        T("POWERPLANT"),  T("ENGINE"),      T("FRAME"),      T("SPECIALWPN"), T("TRACTORWPN"),
    F("TIME"),       I("HERO"),        I("BEBUILT"),     T("HELPPAGE", kLong),
};
constexpr DbfFieldDef kLod[] = {
    T("NAME"), F("LOD1"),       F("LOD2"),       F("LOD3"),    F("LOD4"),    F("LOD5"), F("LOD6"),
    F("LOD7"), F("LOD8"),       F("RESTHRESHX"), F("RESTHRESHY"), I("LODINT1"), I("LODINT2"),
};
// The names do not run in column order: column 4 is VALUE3 and column 5 is VALUE2. Since the game
// goes by position, entries must not be sorted by name.
constexpr DbfFieldDef kGun[] = {
    T("UNITNAME"), T("WEAPON"), F("VALUE1"), F("VALUE3"), F("VALUE2"), F("VALUE4"), I("SLOT"),
};
constexpr DbfFieldDef kShd[] = {T("UNITNAME"), T("DEFENSE"), I("SLOT")};
constexpr DbfFieldDef kSen[] = {T("UNITNAME"), T("SENSOR"), I("SLOT")};
constexpr DbfFieldDef kWorldObj[] = {T("NAME"), T("STR1", kLong), T("STR2", kLong), T("POD"), T("FRAME")};
// Counted from 1, BMINTHICK is column 22 and BAMPLITUDE column 27, the range the schema's doc text
// gives for bubble beams. Inserting a column before them makes that text wrong as well as moving
// the positions.
constexpr DbfFieldDef kWeapon[] = {
    T("CODE"),       T("NAME"),       F("EFFICIENCY"), F("MAXACCEL"),   F("MAXSPEED"),   F("ENERGYUSE"),
    F("MINACT"),     F("RECHARGE"),   F("DAMAGEMOD"),  F("LOCKTIME"),   F("MINRANGE"),   F("MAXRANGE"),
    I("WAVE"),       F("WAVEINTEN"),  I("STARTWAVE"),  F("STARTWINTN"), I("TYPE"),       I("BLASTTYPE"),
    F("TOWMASS"),    F("SNDRADFAC"),  F("SNDRADMAX"),  F("BMINTHICK"),  F("BSTEP"),      F("BRADIUS"),
    F("BSPACEFREQ"), F("BTIMEFREQ"),  F("BAMPLITUDE"),
};
// JFREQX is column 11 and ELASTICITY column 15, the jiggle range in the schema's doc text.
constexpr DbfFieldDef kDefense[] = {
    T("NAME"),     F("ENERGYUSE"), F("MAINTENANC"), F("RECHARGE"), F("EFFICIENCY"),
    I("TYPE"),     I("CLASS"),     I("SHIELDTYPE"), I("BINDABLE"), I("SOLAR"),
    F("JFREQX"),   F("JFREQY"),    F("JFREQZ"),     F("JDECAY"),   F("ELASTICITY"),
};
constexpr DbfFieldDef kSensor[] = {T("NAME"), F("RANGE"), F("JAMRANGE")};
constexpr DbfFieldDef kPowerPlant[] = {T("NAME"), F("ENERGY"), F("REGENRATE")};
constexpr DbfFieldDef kEngine[] = {
    T("NAME"),      F("SPEED"),     F("THRUST"),     F("ROTSPEED"),  F("ROTTHRUST"), F("ENERGY"),
    I("WAVE"),      F("WAVEINTEN"), I("STARTWAVE"),  F("STARTWINTN"), I("ENDWAVE"),   F("ENDWINTEN"),
    F("SNDRADFAC"), F("SNDRADMAX"), I("AFTERBURN"),  I("ABRECHARGE"), F("ABFACTOR"),
};
constexpr DbfFieldDef kFrame[] = {
    T("NAME"),       F("ARMOR"),      F("HULL"),       F("RESOURCES"),  F("SIZE"),       F("WEIGHT"),
    I("TOTALHARDP"), I("TYPE"),       I("SPECTYPE"),   I("WAVE"),       F("INTENSITY"),  I("MISSILES"),
    F("CARGO"),      I("MINES"),      F("CAPTURERAT"), F("ANTICAPRAT"), F("AUTOREPRAT"), F("AUTOREPTHR"),
    F("AUTOREPCST"), F("REPCOST"),    F("ECM"),        F("CLOAKDUR"),   F("CLOAKRAD"),   F("DISABLERAT"),
    F("ANTIDISRAT"), F("BUILDSIZE"),  F("BUILDCAP"),   I("BUILDORDER"), F("SNDRADFAC"),  F("SNDRADMAX"),
    F("SNDVOICRAD"),
};
// Four leading columns, then the 18 bonuses from SHLDRECHRG (column 5) to ECM (column 22).
constexpr DbfFieldDef kHero[] = {
    T("NAME"),       I("GROUP"),      I("AVAIL"),      F("UNUSED"),     F("SHLDRECHRG"), F("SHLDBLOCK"),
    F("ARMOR"),      F("HULL"),       F("BEAMREFIRE"), F("BEAMDAMAGE"), F("BLSTREFIRE"), F("BLSTDAMAGE"),
    F("MISLREFIRE"), F("MISLDAMAGE"), F("MINEDAMAGE"), F("MAXSPEED"),   F("MAXTHRUST"),  F("MAXROTSPD"),
    F("MAXROTTHR"),  F("ACTSENSOR"),  F("PASSENSOR"),  F("ECM"),
};
constexpr DbfFieldDef kCombat[] = {T("NAMEA"), I("CATEGORYA"), T("NAMEB"), I("CATEGORYB"), I("VALUE")};

}  // namespace

// A const object at namespace scope is normally local to its file; the extern declarations in the
// header are what make these schemas visible elsewhere.
const TableSchema kUnitSchema{"unit", kUnit, "a unit type of a race"};
const TableSchema kLodSchema{"lod", kLod, "the level-of-detail values of the unit type named in column 1"};
const TableSchema kGunSchema{"gun", kGun, "one weapon slot of the unit type named in column 1"};
const TableSchema kShdSchema{"shd", kShd, "one defence slot of the unit type named in column 1"};
const TableSchema kSenSchema{"sen", kSen, "one sensor slot of the unit type named in column 1"};
const TableSchema kWorldObjSchema{"worldobj", kWorldObj, "a world-object type (suns, planets, asteroids ...)"};
const TableSchema kWeaponSchema{"weapon", kWeapon, "a weapon; columns 22-27 only for bubble beams (type 8)"};
const TableSchema kDefenseSchema{"defense", kDefense, "a defence; columns 11-15 only for jiggle defences (type 1)"};
const TableSchema kSensorSchema{"sensor", kSensor, "a sensor"};
const TableSchema kPowerPlantSchema{"pwrplnt", kPowerPlant, "a power plant"};
const TableSchema kEngineSchema{"engine", kEngine, "an engine"};
const TableSchema kFrameSchema{"frame", kFrame, "a frame: hull, armour, cargo and repair values of a unit class"};
const TableSchema kHeroSchema{"hero", kHero, "a hero of a race with the 18 bonuses"};
const TableSchema kCombatSchema{"combat", kCombat, "the combat value of unit type A against unit type B"};

// A new schema must be entered here as well, or pFindSchema cannot find it by its schema name.
const std::vector<const TableSchema*>& AllSchemas() {
    static const std::vector<const TableSchema*> all = {
        &kUnitSchema,   &kLodSchema,    &kGunSchema,   &kShdSchema,        &kSenSchema,
        &kWorldObjSchema, &kWeaponSchema, &kDefenseSchema, &kSensorSchema, &kPowerPlantSchema,
        &kEngineSchema, &kFrameSchema,  &kHeroSchema,  &kCombatSchema,
    };
    return all;
}

// The list holds 6 component tables, one table per hero race, five per race category and 3 shared
// ones, so 9 + kHeroRaces + 5 * kRaceCategories entries. The push order is the packing order, so
// new entries must not be slipped in carelessly.
const std::vector<TableFile>& AllTableFiles() {
    static const std::vector<TableFile> files = [] {
        std::vector<TableFile> f = {
            {kFrameTable, &kFrameSchema},   {kPowerPlantTable, &kPowerPlantSchema},
            {kEngineTable, &kEngineSchema}, {kDefenseTable, &kDefenseSchema},
            {kSensorTable, &kSensorSchema}, {kWeaponTable, &kWeaponSchema},
        };
        for (int race = 0; race < kHeroRaces; ++race) f.push_back({kHeroTables[race], &kHeroSchema});
        for (int race = 0; race < kRaceCategories; ++race) {
            const UnitTableNames& n = kUnitTableNames[race];
            f.push_back({n.unit, &kUnitSchema});
            f.push_back({n.lod, &kLodSchema});
            f.push_back({n.gun, &kGunSchema});
            f.push_back({n.shd, &kShdSchema});
            f.push_back({n.sen, &kSenSchema});
        }
        f.push_back({kWorldObjTable, &kWorldObjSchema});
        // The world objects use the same level-of-detail layout as the races, so one schema serves
        // several files.
        f.push_back({kWorldLodTable, &kLodSchema});
        f.push_back({kCombatTable, &kCombatSchema});
        return f;
    }();
    return files;
}

// The whole argument is first compared with the schema names, and only then is the folder cut off
// for the file names. So "unit" is found in the first pass, and "data/Frame.dbf" becomes
// "Frame.dbf" and matches the frame table in the second. A folder before a bare schema name, as in
// "data/unit", does not match in the first pass.
const TableSchema* pFindSchema(const std::string& nameOrFile) {
    for (const TableSchema* s : AllSchemas())
        if (qel::iequals(nameOrFile, s->name)) return s;
    std::string base = nameOrFile;
    // Both separators are accepted, and the last one of either sort ends the folder part.
    const size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    for (const TableFile& f : AllTableFiles())
        if (qel::iequals(base, f.file)) return f.schema;
    return nullptr;
}

bool bCreateTable(const std::string& path, const TableSchema& schema) {
    CODE4 c4;
    code4initLow(&c4, nullptr, 6300);
    DATA4* data = d4create(&c4, path.c_str(), schema.fields.data(), static_cast<int>(schema.fields.size()));
    // d4close runs only when d4create gave a table. A failing close counts as a failure too, so
    // true means the file was both created and closed without error.
    if (!data || d4close(data) != 0) {
        // The text is passed as an argument, so a percent sign in it is printed and not read as a
        // format.
        vTableReport("%s", c4.errorText.c_str());
        return false;
    }
    return true;
}

bool bCreateEmptyTableSet(const std::string& folder) {
    bool ok = true;
    // The call stands to the left of &&, so the remaining tables are still created after one has
    // failed. With ok first, the first failure would skip all later files.
    for (const TableFile& f : AllTableFiles()) ok = bCreateTable(qel::fs::join(folder, f.file), *f.schema) && ok;
    return ok;
}
