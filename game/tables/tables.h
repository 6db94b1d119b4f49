// The game data tables: the dBASE tables of unit types, components, heroes
// and world objects, read at start-up into node lists and written back by the
// internal tools.
//
// Lists: every table reader pushes each record at the head of its list, so a
// list holds its table's records in reverse table order (the head is the
// last row). Writers write the list from its tail, so a save keeps the
// table's row order. Name look-ups are exact, except frame names and model
// names, which ignore letter case; a name that is present twice resolves to
// the later row (nearer the head).
//
// Bad rows (a slot number outside the slots, a loadout or level-of-detail row
// naming no unit type or no component, a text too long for its record, more
// than 100 unit types in a category) are reported and skipped.
#pragma once

#include "game/foundation/list.h"
#include "game/tables/dbftable.h"
#include "game/tables/records.h"

#include <cstdint>
#include <string>
#include <vector>

// --- Table names ----------------------------------------------------------------------

constexpr int kRaceCategories = 5;         // categories 0 .. 4: the races
constexpr int kWorldObjectCategory = 5;    // the list of world objects
constexpr int kUnitCategories = 6;
constexpr int kHeroRaces = 5;
constexpr int kMaxUnitTypesPerCategory = 100;

struct UnitTableNames {
    const char* unit;
    const char* lod;
    const char* gun;
    const char* shd;
    const char* sen;
};
extern const UnitTableNames kUnitTableNames[kRaceCategories];
extern const char* const kHeroTables[kHeroRaces];
constexpr const char* kWorldObjTable = "WORLDOBJ.dbf";
constexpr const char* kWorldLodTable = "WORLDLOD.dbf";
constexpr const char* kWeaponTable = "weapon.dbf";
constexpr const char* kDefenseTable = "defense.dbf";
constexpr const char* kSensorTable = "sensor.dbf";
constexpr const char* kEngineTable = "engine.dbf";
constexpr const char* kPowerPlantTable = "pwrplnt.dbf";
constexpr const char* kFrameTable = "frame.dbf";
constexpr const char* kCombatTable = "combat.dbf";
constexpr const char* kTableArchive = "dbf.res";

// --- The lists ---------------------------------------------------------------------------

struct cssGameTables {
    cssNode* pWeapons = nullptr;
    cssNode* pDefenses = nullptr;
    cssNode* pSensors = nullptr;
    cssNode* pEngines = nullptr;
    cssNode* pPowerPlants = nullptr;
    cssNode* pFrames = nullptr;
    cssNode* apUnitTypes[kUnitCategories] = {};
    cssNode* apHeroes[kHeroRaces] = {};
};
// The lists the game uses.
extern cssGameTables g_GameTables;

// Data kinds for vFreeDataList.
enum TableDataKind {
    DATA_UNIT_TYPES = 0,
    DATA_WEAPONS = 1,
    DATA_POWER_PLANTS = 2,
    DATA_FRAMES = 3,
    DATA_ENGINES = 4,
    DATA_DEFENSES = 5,
    DATA_SENSORS = 6,
    DATA_HEROES = 7,
};
// Frees every record of the list (as the kind's records) and its nodes.
void vFreeDataList(cssNode*& list, int kind);

// The table folder: the working folder joined with "dbf_location" (a
// leading separator in the setting is allowed).
std::string TableFolder();

// --- The set --------------------------------------------------------------------------------

// Start-up: when "flag_read_dbf" is set, unpacks "dbf.res" of the table
// folder into it, reads every table (components first, then heroes and unit
// tables) and deletes the unpacked files again.
void LoadGameTables();
// Writes the lists back into the tables of the table folder when
// "flag_write_dbf" is set. False (and reported) when a table could not be
// written; a table is either rewritten whole or left as it was.
bool SaveGameTables();
// Frees every list.
void FreeGameTables();
// Re-reads the component and unit tables while bodies exist. When a table
// cannot be read the old lists stay and nothing changes (false).
bool ReloadGameTables();

// Lower-level set operations over explicit lists and folders (tools, tests).
// Reading stops at nothing: a table that cannot be read is reported and
// its list stays empty; the result tells whether every table was read.
bool bReadTableSet(cssGameTables& tables, const std::string& folder);
bool bWriteTableSet(const cssGameTables& tables, const std::string& folder);
void vFreeTableSet(cssGameTables& tables);
// Unpacks "dbf.res" into the folder, reads the set and deletes the files it
// unpacked. False when the archive is missing or damaged or a table could
// not be read (what could be read stays in the lists). With a combat table,
// the combat values are computed and read into it before the files go.
bool bLoadTableArchive(cssGameTables& tables, const std::string& archive, const std::string& folder,
                       int32_t* combatTable = nullptr);

// Fills the build-pair table of the game's unit types (combat.h).
void vBuildTypePairTable();

// Reload support: the later parts of the game that hold unit types (bodies,
// research trees, models) install their side of a reload here.
class UnitTypeRemap {
public:
    virtual ~UnitTypeRemap() = default;
    // The new type that replaces an old one (same name; world objects and
    // types of a negative category searched in every category), or null.
    virtual cssUnitType* pFind(const cssUnitType* oldType) const = 0;
};
class TableReloadHooks {
public:
    virtual ~TableReloadHooks() = default;
    // Every holder of an old unit type takes its new one (bodies also free
    // their components here); the old types are freed right after.
    virtual void vRepointUnitTypes(const UnitTypeRemap& remap) {}
    // The new types are bound to their loaded models.
    virtual void vBindUnitModels() {}
    // Bodies recreate their components from their new types.
    virtual void vRecreateComponents() {}
};
// Null restores the default (which does nothing).
void installTableReloadHooks(TableReloadHooks* hooks);

// --- Component tables -----------------------------------------------------------------------
// Readers and writers return 1, or 0 when the table cannot be opened.

int LoadWeaponTable(cssGameTables& t, const std::string& folder);
int SaveWeaponTable(const cssGameTables& t, const std::string& folder);
int LoadDefenseTable(cssGameTables& t, const std::string& folder);
int SaveDefenseTable(const cssGameTables& t, const std::string& folder);
int LoadSensorTable(cssGameTables& t, const std::string& folder);
int SaveSensorTable(const cssGameTables& t, const std::string& folder);
int LoadEngineTable(cssGameTables& t, const std::string& folder);
int SaveEngineTable(const cssGameTables& t, const std::string& folder);
int LoadPowerPlantTable(cssGameTables& t, const std::string& folder);
int SavePowerPlantTable(const cssGameTables& t, const std::string& folder);
int LoadFrameTable(cssGameTables& t, const std::string& folder);
int SaveFrameTable(const cssGameTables& t, const std::string& folder);
// The five hero tables in race order; 0 at the first one that cannot be
// opened (the later races stay unread).
int LoadHeroTables(cssGameTables& t, const std::string& folder);
int SaveHeroTables(const cssGameTables& t, const std::string& folder);
// The unit tables of the five races, then the world objects; 0 at the first
// table that cannot be opened.
int LoadUnitTables(cssGameTables& t, const std::string& folder);
int SaveUnitTables(const cssGameTables& t, const std::string& folder);

// Find by name: the first record of the list whose key equals the text
// exactly (frames: without regard to case). *index, when given, receives the
// 0-based position of the match, or the list length when none matches.
cssWeaponStats* pFindWeaponByName(cssNode* list, const char* code, int* index = nullptr);
cssDefenseStats* pFindDefenseByName(cssNode* list, const char* name, int* index = nullptr);
cssSensorStats* pFindSensorByName(cssNode* list, const char* name, int* index = nullptr);
cssEngineStats* pFindEngineByName(cssNode* list, const char* name, int* index = nullptr);
cssPowerPlantStats* pFindPowerPlantByName(cssNode* list, const char* name, int* index = nullptr);
cssFrameStats* pFindFrameByName(cssNode* list, const char* name, int* index = nullptr);
cssHero* pFindHeroByName(cssNode* list, const char* name, int* index = nullptr);

// Remove one record (the tools' row deletion): every unit type's reference
// to the record is cleared, then the node is unlinked from its list of
// g_GameTables. The caller frees the node and the record.
void vRemoveWeapon(cssNode* node);
void vRemoveDefense(cssNode* node);
void vRemoveSensor(cssNode* node);
void vRemoveEngine(cssNode* node);
void vRemovePowerPlant(cssNode* node);
void vRemoveFrame(cssNode* node);
void vRemoveHero(cssNode* node, int race);

// --- Heroes ------------------------------------------------------------------------------------

cssHero* pGetHeroListItem(int race, const char* name, int* index = nullptr);
cssNode* pGetHeroList(int race);
void vSetHeroList(cssNode* list, int race);

// --- Unit-type look-ups ---------------------------------------------------------------------------

cssNode* pGetUnitTypeList(int category);
void vSetUnitTypeList(cssNode* list, int category);
cssUnitType* pFindUnitTypeByName(cssNode* list, const char* name, int* index = nullptr);
// Exact name in the category's list (0 .. 5), or in all six lists in order
// for a negative category; null above 5.
cssUnitType* pGetUnitTypeByName(const char* name, int category);
// The unit type of a loaded model: category 5 the world-object type; 0 .. 4
// the first type of that race whose model name equals the model's name (no
// letter case), that is bound to a model and has no hero; a negative
// category tries the races in order and then the world objects.
cssUnitType* pGetUnitTypeByModel(cssModel* model, int category);
// The same look-up by the model's name, for bodies that know their model by
// name only (shots): category 5 the world-object type whose model name is
// that name; 0 .. 4 the first type of that race with that model name and no
// hero; a negative category the races in order, then the world objects. No
// letter case; null for a null or empty name.
cssUnitType* pGetUnitTypeByModelName(const char* modelName, int category);
// The world-object type of one of the world's shared models, which becomes
// its bound model; null when none.
cssUnitType* pGetWorldObjectType(cssModel* model);

// The shared world models that have a world-object key.
enum class WorldModelSlot {
    Sun,            // index 0
    Planet,         // 1 .. 5
    Moon,           // row 1 .. 5, column 0 .. 2: index = (row - 1) * 3 + column
    Asteroid,       // first set, 1 .. 12
    FurtherAsteroid,// 1 .. 8
    SmallAsteroid,  // 1 .. 4
    RockAsteroid,   // 1 .. 4
    JumpGate,       // index 0: the first jump gate
    Sphere,         // index 0
};
// The model-name key of a shared world model ("" for a slot without one).
const char* pcWorldModelKey(WorldModelSlot slot, int index);

// What the tables need to know of loaded models; the model and world code
// install theirs.
class UnitModelCatalogue {
public:
    virtual ~UnitModelCatalogue() = default;
    // The model's name (compared with the types' model names).
    virtual const char* pcModelName(const cssModel* model) const { return nullptr; }
    // Which shared world model this is (compared by identity); false for any
    // other model.
    virtual bool bFindWorldModel(const cssModel* model, WorldModelSlot& slot, int& index) const { return false; }
};
void installUnitModelCatalogue(UnitModelCatalogue* catalogue);

// Clear every reference to a component or hero in the unit types of the five
// races (world objects are not visited).
void vClearUnitComponentRefs(const cssWeaponStats* weapon);
void vClearUnitComponentRefs(const cssPowerPlantStats* plant);
void vClearUnitComponentRefs(const cssEngineStats* engine);
void vClearUnitComponentRefs(const cssDefenseStats* defense);
void vClearUnitComponentRefs(const cssSensorStats* sensor);
void vClearUnitComponentRefs(const cssFrameStats* frame);
void vClearUnitComponentRefs(const cssHero* hero);
