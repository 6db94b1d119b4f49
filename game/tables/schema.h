// The layouts of the game's dBASE tables: one schema per kind of table (field
// names, types and widths, in column order). The game reads and writes the
// columns by position only; the names are for the tools and for people.
//
// Widths: keys and component names 64 characters, free texts 254; numbers
// are written as text (seven significant digits for floats) in fields of 14.
#pragma once

#include "platform/dbf/dbf.h"

#include <span>
#include <string>
#include <vector>

struct TableSchema {
    const char* name;  // the schema's name for the tools ("unit", "weapon" ...)
    std::span<const DbfFieldDef> fields;
    const char* doc;   // one line: what a row of such a table is
};

extern const TableSchema kUnitSchema;      // per race: one row per unit type (22 columns)
extern const TableSchema kLodSchema;       // per race and world objects: levels of detail (13)
extern const TableSchema kGunSchema;       // weapon loadout rows (7)
extern const TableSchema kShdSchema;       // defence loadout rows (3)
extern const TableSchema kSenSchema;       // sensor loadout rows (3)
extern const TableSchema kWorldObjSchema;  // world-object types (5)
extern const TableSchema kWeaponSchema;    // "weapon.dbf" (27)
extern const TableSchema kDefenseSchema;   // "defense.dbf" (15)
extern const TableSchema kSensorSchema;    // "sensor.dbf" (3)
extern const TableSchema kPowerPlantSchema;// "pwrplnt.dbf" (3)
extern const TableSchema kEngineSchema;    // "engine.dbf" (17)
extern const TableSchema kFrameSchema;     // "frame.dbf" (31)
extern const TableSchema kHeroSchema;      // hero tables (22)
extern const TableSchema kCombatSchema;    // "combat.dbf" (5)

const std::vector<const TableSchema*>& AllSchemas();

// One file of the table set with its schema.
struct TableFile {
    std::string file;
    const TableSchema* schema;
};
// Every table "dbf.res" holds, in the order the generator packs them.
const std::vector<TableFile>& AllTableFiles();

// A schema by its name ("unit") or by a table's file name ("QELMSHIP.dbf",
// any letter case, folder ignored); null when neither.
const TableSchema* pFindSchema(const std::string& nameOrFile);

// Creates an empty table with the schema's fields (replacing any file of
// that name); false, with a report, when it cannot be written.
bool bCreateTable(const std::string& path, const TableSchema& schema);
// Creates every table of AllTableFiles empty in the folder.
bool bCreateEmptyTableSet(const std::string& folder);
