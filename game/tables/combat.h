// Tables over every pair of unit types: the combat values (computed at
// start-up into "combat.dbf" and read back) and the build pairs (rebuilt at
// every scene start); the display names of the unit-type categories.
//
// Both tables are indexed [category A][index A][category B][index B] with
// categories 0 .. 5 (5 the world objects) and indexes 0 .. 99 (the type's
// row position); category A varies slowest, index B fastest.
#pragma once

#include "game/tables/tables.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kTypePairCells =
    size_t(kUnitCategories) * kMaxUnitTypesPerCategory * kUnitCategories * kMaxUnitTypesPerCategory;

// The cell of a pair, or kTypePairCells when a category or index is out of range.
size_t uTypePairCell(int categoryA, int indexA, int categoryB, int indexB);

// Combat values: 0 until filled.
extern int32_t g_aiCombatTable[kTypePairCells];
// Build pairs: 1 when type A can build type B.
extern uint8_t g_abBuildPairTable[kTypePairCells];

// Value of a cell; 0 out of range.
int32_t iGetCombatValue(int categoryA, int indexA, int categoryB, int indexB);
bool bCanBuildType(int categoryA, int indexA, int categoryB, int indexB);

// Strength of type x against opponent y (frame, defence slot 1 and weapons
// of x; y's frame and first weapon). Both need a frame and defence slot 1.
int32_t iCombatStrength(const cssUnitType& x, const cssUnitType& y);
// Whether the type takes part in the combat values: a weapon, a frame and
// defence slot 1.
bool bTakesPartInCombat(const cssUnitType& u);

// Rewrites "combat.dbf" of the folder from the unit types of the races
// (categories 0 to 4). A table that cannot be opened clears "flag_write_dbf".
void vComputeCombatTable(const cssGameTables& tables, const std::string& folder);
// Clears the table, recomputes "combat.dbf" and reads it into the table.
// 1, or 0 when "combat.dbf" cannot be opened (every value stays 0).
int LoadCombatTable(const cssGameTables& tables, const std::string& folder, int32_t* table);
// The game's tables and folder into g_aiCombatTable.
int LoadCombatTable();

// Fills the build-pair table from the frames' build sizes and capacities.
// Cells of types without a frame keep their values.
void vBuildTypePairTable(const cssGameTables& tables, uint8_t* table);

// Copies the category's display name (races 0 .. 4: the race names of the
// settings; 5 "World"; else "Unknown") into the buffer; returns it.
char* pCopyCategoryName(int category, char* destination, size_t capacity);
