// Unit types: the unit, level-of-detail and loadout tables of the five races
// and the world-object tables; the look-ups by list, name and model; and the
// clearing of references to a deleted component or hero.
#include "game/foundation/installed.h"
#include "game/tables/columns.h"
#include "game/tables/tables.h"

#include "platform/base/strings.h"

#include <cstring>

// Rows are indexed by race category and list the unit, level-of-detail, gun, defence and sensor
// table in that order. Race 3's sensor loadout is therefore ALSHPSEN.dbf. Loading and saving both
// take their names from here.
const UnitTableNames kUnitTableNames[kRaceCategories] = {
    {"QELMSHIP.dbf", "QELMLOD.dbf", "MSHIPGUN.dbf", "MSHIPSHD.dbf", "MSHIPSEN.dbf"},
    {"QELASHIP.dbf", "QELALOD.dbf", "ASHIPGUN.dbf", "ASHIPSHD.dbf", "ASHIPSEN.dbf"},
    {"QELANSHP.dbf", "QELANLOD.dbf", "ANSHPGUN.dbf", "ANSHPSHD.dbf", "ANSHPSEN.dbf"},
    {"QELALSHP.dbf", "QELALLOD.dbf", "ALSHPGUN.dbf", "ALSHPSHD.dbf", "ALSHPSEN.dbf"},
    {"QELA2SHP.dbf", "QELA2LOD.dbf", "A2SHPGUN.dbf", "A2SHPSHD.dbf", "A2SHPSEN.dbf"},
};

namespace {

using U = cssUnitType;
// Unit table columns held in plain members; 12 (the first special value),
// 14-18 (component names) and 20 (hero) are handled by the reader and writer.
const TableColumn<U> kUnitColumns[] = {
    column<U, &U::acName>(1),       column<U, &U::acStr1>(2),       column<U, &U::acStr2>(3),
    column<U, &U::bJump>(4),        unsignedColumn<U, &U::lJumpRecharge>(5),
    column<U, &U::fJumpTime>(6),    column<U, &U::fJumpGrowth>(7),  column<U, &U::iPortalID>(8),
    column<U, &U::fCost>(9),        column<U, &U::iExp>(10),        column<U, &U::iSU>(11),
    column<U, &U::acModelName>(13), column<U, &U::fTime>(19),       column<U, &U::iBeBuilt>(21),
    column<U, &U::acHelpPage>(22),
};
// World-object rows are shorter than unit rows: the model name is in column 4 instead of 13, and
// the frame name in column 5 is handled by the reader and writer themselves.
const TableColumn<U> kWorldObjColumns[] = {
    column<U, &U::acName>(1), column<U, &U::acStr1>(2), column<U, &U::acStr2>(3), column<U, &U::acModelName>(4),
};

// N is deduced from the array, so adding a column to a table above needs no count changed here.
template <class R, size_t N>
std::span<const TableColumn<R>> cols(const TableColumn<R> (&a)[N]) {
    return std::span<const TableColumn<R>>(a, N);
}

// The match is exact and case-sensitive: "none" would be looked up as a component name and
// reported if nothing has it.
bool isNoName(const char* name) { return !*name || std::strcmp(name, "NONE") == 0; }

// A component named in a unit row: null for "NONE" or no name; a name that
// matches nothing is reported (the type keeps no component there).
template <class R, class Find>
R* componentNamed(cssDbfTable& table, int col, const char* kind, const cssUnitType& type, Find&& find) {
    // The callers' find functions search the set being filled, not g_GameTables, so the component
    // tables must be loaded into that set before any unit row is read.
    const char* name = table.pGetText(col);
    if (isNoName(name)) return nullptr;
    R* r = find(name);
    if (!r)
        vTableReport("%s, record %ld: unit type \"%s\" names no known %s \"%s\"", table.sPath().c_str(),
                     table.lRecNo(), type.acName, kind, name);
    return r;
}

// Reads the unit table of one race into the category's list.
void readUnitTable(cssDbfTable& table, cssGameTables& t, int race) {
    // A reference to the head pointer, so that adding the first node changes the set itself and
    // not a local copy.
    cssNode*& list = t.apUnitTypes[race];
    for (table.bTop(); !table.bEof(); table.bSkip()) {
        // Checked before the row is read, against the types actually kept; rows dropped further
        // down do not use up the limit.
        if (iCountNodes(list) >= kMaxUnitTypesPerCategory) {
            vTableReport("%s: more than %d unit types; record %ld and the rest skipped", table.sPath().c_str(),
                         kMaxUnitTypesPerCategory, table.lRecNo());
            break;
        }
        auto* type = new cssUnitType();
        // The type is not in the list yet, so it has to be deleted here when its columns cannot be
        // read.
        if (!bReadColumns(table, *type, cols(kUnitColumns))) {
            delete type;
            continue;
        }
        type->iCategory = race;
        // The index comes from the record number and not from the place in the list. If record 2
        // is dropped, record 3 still gets index 2, so indices can have gaps and must not be used
        // as list positions.
        type->iIndex = static_cast<int32_t>(table.lRecNo() - 1);
        type->fSpecial[0] = table.fGetFloat(12);
        type->pPowerPlant = componentNamed<cssPowerPlantStats>(
            table, 14, "power plant", *type, [&](const char* n) { return pFindPowerPlantByName(t.pPowerPlants, n); });
        type->pEngine = componentNamed<cssEngineStats>(table, 15, "engine", *type,
                                                       [&](const char* n) { return pFindEngineByName(t.pEngines, n); });
        type->pFrame = componentNamed<cssFrameStats>(table, 16, "frame", *type,
                                                     [&](const char* n) { return pFindFrameByName(t.pFrames, n); });
        type->pSpecialWeapon = componentNamed<cssWeaponStats>(
            table, 17, "weapon", *type, [&](const char* n) { return pFindWeaponByName(t.pWeapons, n); });
        type->pTractor = componentNamed<cssWeaponStats>(table, 18, "weapon", *type,
                                                        [&](const char* n) { return pFindWeaponByName(t.pWeapons, n); });
        // Column 20 is only a flag. The hero is found under the type's own name in the hero list
        // of the same race, so the heroes must be loaded first; without a match the type is kept
        // with no hero.
        if (table.iGetInt(20) != 0) {
            type->pHero = pFindHeroByName(t.apHeroes[race], type->acName);
            if (!type->pHero)
                vTableReport("%s, record %ld: no hero \"%s\" in the race's hero table", table.sPath().c_str(),
                             table.lRecNo(), type->acName);
        }
        // From here on the type is reached through the list, which the loadout readers search by
        // name.
        pAddNodeData(type, list);
    }
}

// The type named in column 1 of a loadout or level-of-detail row; null
// (reported) when the name is too long or names no type of the list.
cssUnitType* rowType(cssDbfTable& table, cssNode* list) {
    char name[kTableTextSize];
    // A name that does not fit is refused rather than cut, since a shortened name could match a
    // different type.
    if (!table.bGetText(1, name, sizeof name)) {
        vTableReport("%s, record %ld: unit name longer than %d characters; row skipped", table.sPath().c_str(),
                     table.lRecNo(), kTableTextSize - 1);
        return nullptr;
    }
    cssUnitType* type = pFindUnitTypeByName(list, name);
    if (!type)
        vTableReport("%s, record %ld: no unit type \"%s\"; row skipped", table.sPath().c_str(), table.lRecNo(), name);
    return type;
}

// Rows are matched to types by name, so their order does not matter; a second row for the same
// type overwrites the first.
void readLodTable(cssDbfTable& table, cssNode* list) {
    for (table.bTop(); !table.bEof(); table.bSkip()) {
        cssUnitType* type = rowType(table, list);
        if (!type) continue;
        for (int i = 0; i < kLodThresholds; ++i) type->afLOD[i] = table.fGetFloat(2 + i);
        // The array has one element more than the table has threshold columns. It is set to zero
        // here, and writeLodRow does not write it.
        type->afLOD[kLodThresholds] = 0.0f;
        type->fResThresholdX = table.fGetFloat(10);
        type->fResThresholdY = table.fGetFloat(11);
        type->aiLOD[0] = table.iGetInt(12);
        type->aiLOD[1] = table.iGetInt(13);
    }
}

// Checks a slot number read from a loadout row.
bool slotInRange(cssDbfTable& table, int slot, int count) {
    // Slots are numbered from 1 in the tables and from 0 in the arrays, so callers subtract 1
    // after this check; without it slot 0 would index before the array.
    if (slot >= 1 && slot <= count) return true;
    vTableReport("%s, record %ld: slot %d is not one of 1 to %d; row skipped", table.sPath().c_str(), table.lRecNo(),
                 slot, count);
    return false;
}

void readGunTable(cssDbfTable& table, cssGameTables& t, cssNode* list) {
    for (table.bTop(); !table.bEof(); table.bSkip()) {
        cssUnitType* type = rowType(table, list);
        if (!type) continue;
        const int slot = table.iGetInt(7);
        if (!slotInRange(table, slot, kWeaponSlots)) continue;
        const std::string code = table.pGetText(2);
        cssWeaponStats* weapon = nullptr;
        // Gun rows mark a slot without a weapon with "NULL", not with the "NONE" of the unit
        // table. It is no error, so nothing is reported and the row's values are still stored.
        if (code != "NULL") {
            weapon = pFindWeaponByName(t.pWeapons, code.c_str());
            // An unknown code leaves the slot without a weapon; its values
            // are still the row's.
            if (!weapon)
                vTableReport("%s, record %ld: no weapon \"%s\"; slot %d left without a weapon", table.sPath().c_str(),
                             table.lRecNo(), code.c_str(), slot);
        }
        cssWeaponSlot& s = type->aWeaponSlots[slot - 1];
        s.pWeapon = weapon;
        // Columns 4 and 5 are crossed: column 4 goes to afValue[2] and column 5 to afValue[1].
        // SaveUnitTables crosses them back, so the two places must change together.
        s.afValue[0] = table.fGetFloat(3);
        s.afValue[2] = table.fGetFloat(4);
        s.afValue[1] = table.fGetFloat(5);
        s.afValue[3] = table.fGetFloat(6);
    }
}

// Defence and sensor loadouts: slot 0 means no slot.
template <class R, class Find>
void readSlotTable(cssDbfTable& table, cssNode* list, const char* kind, R* (cssUnitType::*slots)[2], Find&& find) {
    // The member pointer chooses the array to fill, apDefense or apSensor, which lets one loop
    // serve both tables. Its type fixes the array length at 2, the same number the slot check
    // uses.
    for (table.bTop(); !table.bEof(); table.bSkip()) {
        const int slot = table.iGetInt(3);
        // Tested before the name is looked up, so a row with slot 0 is passed over without a
        // report even if its unit is unknown.
        if (slot == 0) continue;
        cssUnitType* type = rowType(table, list);
        if (!type || !slotInRange(table, slot, 2)) continue;
        const std::string name = table.pGetText(2);
        // A null result is stored as well, so an unknown name empties the slot even if an earlier
        // row had filled it.
        R* r = find(name.c_str());
        if (!r)
            vTableReport("%s, record %ld: no %s \"%s\"; slot %d left empty", table.sPath().c_str(), table.lRecNo(), kind,
                         name.c_str(), slot);
        (type->*slots)[slot - 1] = r;
    }
}

// A frame value of at most 1 is a share of the unit's cost and becomes an absolute amount; a
// larger one is already absolute. With 0.25 and a cost of 400 the frame gets 100, while 250 stays
// 250. The result is stored in the frame, which several types may share: once it is above 1, later
// types leave it alone.
void convertFrameResources(cssNode* list) {
    for (cssNode* n = list; n; n = n->pNext) {
        auto* type = static_cast<cssUnitType*>(n->pData);
        if (type->pFrame && type->pFrame->fFrameResources <= 1.0f) type->pFrame->fFrameResources *= type->fCost;
    }
}

// Derives the special kind of each frame from the types that use it. The kind is stored in the
// frame, so types sharing one write the same field, and a type that matches no case leaves it as
// it was.
void setFrameKinds(cssGameTables& t) {
    for (cssNode* list : t.apUnitTypes)
        for (cssNode* n = list; n; n = n->pNext) {
            auto* type = static_cast<cssUnitType*>(n->pData);
            cssFrameStats* frame = type->pFrame;
            if (!frame) continue;
            // The order decides when several apply: a jump-capable type whose frame also has a
            // cloaking duration is marked as jump, and solar defences are looked at only when
            // neither of the others holds.
            if (type->bJump != 0) {
                frame->iSpecialKind = FRAME_SPECIAL_JUMP;
            } else if (frame->fCloakingDuration != 0.0f) {
                frame->iSpecialKind = FRAME_SPECIAL_CLOAK;
            } else {
                for (cssDefenseStats* d : type->apDefense) {
                    if (!d) break;
                    if (d->iSolar != 0) {
                        frame->iSpecialKind = FRAME_SPECIAL_SOLAR;
                        break;
                    }
                }
            }
        }
}

// Stops at the first table that does not open and leaves the earlier ones open in the caller's
// array. Callers open a whole group before using any of it, so a missing table is noticed before
// rows are read or deleted.
bool openAll(cssDbfTable* tables, const char* const* names, int count, const std::string& folder, bool write) {
    for (int i = 0; i < count; ++i)
        if (!(write ? tables[i].bOpenForWrite(folder, names[i]) : tables[i].bOpen(folder, names[i]))) return false;
    return true;
}

bool closeAll(cssDbfTable* tables, int count) {
    bool ok = true;
    // bClose stands to the left of && so that it runs for each table; the other way round, one
    // failure would skip closing the rest.
    for (int i = 0; i < count; ++i) ok = tables[i].bClose() && ok;
    return ok;
}

template <class R>
const char* nameOf(const R* r) {
    // "NONE" is the text that isNoName accepts, so an absent component is read back as null
    // without a report.
    return r ? r->acName : "NONE";
}

// Must use the same columns as readLodTable. It serves both the race tables and the world-object
// table.
void writeLodRow(cssDbfTable& lod, const cssUnitType& type) {
    lod.iAppendBlank();
    lod.vSetText(1, type.acName);
    for (int i = 0; i < kLodThresholds; ++i) lod.vSetFloat(2 + i, type.afLOD[i]);
    lod.vSetFloat(10, type.fResThresholdX);
    lod.vSetFloat(11, type.fResThresholdY);
    lod.vSetInt(12, type.aiLOD[0]);
    lod.vSetInt(13, type.aiLOD[1]);
}

}  // namespace

// Fills the unit lists of t, which must already hold its components and heroes because rows refer
// to them by name. Returns 0 as soon as a group of tables cannot be opened; what was read before
// then stays in t, and setFrameKinds is not reached.
int LoadUnitTables(cssGameTables& t, const std::string& folder) {
    for (int race = 0; race < kRaceCategories; ++race) {
        const UnitTableNames& n = kUnitTableNames[race];
        const char* const names[5] = {n.unit, n.lod, n.gun, n.shd, n.sen};
        cssDbfTable tables[5];
        if (!openAll(tables, names, 5, folder, false)) return 0;
        readUnitTable(tables[0], t, race);
        // Needs the cost and frame of the types just read, so it follows readUnitTable.
        convertFrameResources(t.apUnitTypes[race]);
        // Copied only now: before the unit table was read the head could still be null, and the
        // loadout readers would find no types.
        cssNode* list = t.apUnitTypes[race];
        readLodTable(tables[1], list);
        readGunTable(tables[2], t, list);
        readSlotTable<cssDefenseStats>(tables[3], list, "defence", &cssUnitType::apDefense,
                                       [&](const char* name) { return pFindDefenseByName(t.pDefenses, name); });
        readSlotTable<cssSensorStats>(tables[4], list, "sensor", &cssUnitType::apSensor,
                                      [&](const char* name) { return pFindSensorByName(t.pSensors, name); });
        closeAll(tables, 5);
    }
    const char* const worldNames[2] = {kWorldObjTable, kWorldLodTable};
    cssDbfTable world[2];
    if (!openAll(world, worldNames, 2, folder, false)) return 0;
    cssNode*& list = t.apUnitTypes[kWorldObjectCategory];
    for (world[0].bTop(); !world[0].bEof(); world[0].bSkip()) {
        if (iCountNodes(list) >= kMaxUnitTypesPerCategory) {
            vTableReport("%s: more than %d world-object types; the rest skipped", world[0].sPath().c_str(),
                         kMaxUnitTypesPerCategory);
            break;
        }
        auto* type = new cssUnitType();
        if (!bReadColumns(world[0], *type, cols(kWorldObjColumns))) {
            delete type;
            continue;
        }
        // The stored category is -1 although the list is kept under kWorldObjectCategory. Code
        // that passes iCategory back to pGetUnitTypeByName therefore searches all lists, the races
        // first.
        type->iCategory = -1;
        type->iIndex = static_cast<int32_t>(world[0].lRecNo() - 1);
        type->pFrame = componentNamed<cssFrameStats>(world[0], 5, "frame", *type,
                                                     [&](const char* n) { return pFindFrameByName(t.pFrames, n); });
        pAddNodeData(type, list);
    }
    readLodTable(world[1], list);
    closeAll(world, 2);
    // Comes last because it looks at the defence slots, which are filled from the loadout tables
    // after the unit rows, and at the frames of every list.
    setFrameKinds(t);
    return 1;
}

// Writes the lists back in the layout that LoadUnitTables reads. It works race by race, so when a
// later group cannot be opened the earlier races have already been rewritten.
int SaveUnitTables(const cssGameTables& t, const std::string& folder) {
    for (int race = 0; race < kRaceCategories; ++race) {
        const UnitTableNames& n = kUnitTableNames[race];
        const char* const names[5] = {n.unit, n.lod, n.gun, n.shd, n.sen};
        cssDbfTable tables[5];
        if (!openAll(tables, names, 5, folder, true)) return 0;
        // The old records go first and every row is then appended anew, so a type that is no
        // longer in the list does not come back at the next load.
        for (cssDbfTable& table : tables) table.bDeleteAll();
        cssDbfTable &unit = tables[0], &lod = tables[1], &gun = tables[2], &shd = tables[3], &sen = tables[4];
        // Row order matters: the next load derives iIndex from the record number.
        vForEachInTableOrder<cssUnitType>(t.apUnitTypes[race], [&](const cssUnitType& type) {
            unit.iAppendBlank();
            vWriteColumns(unit, type, cols(kUnitColumns));
            unit.vSetFloat(12, type.fSpecial[0]);
            unit.vSetText(14, nameOf(type.pPowerPlant));
            unit.vSetText(15, nameOf(type.pEngine));
            unit.vSetText(16, nameOf(type.pFrame));
            // Weapons are written by acCode, in this column, the next one and the gun rows; the
            // other components are written by acName. The reader passes these texts to
            // pFindWeaponByName.
            unit.vSetText(17, type.pSpecialWeapon ? type.pSpecialWeapon->acCode : "NONE");
            unit.vSetText(18, type.pTractor ? type.pTractor->acCode : "NONE");
            // Only the flag is saved; the next load finds the hero again through the type's name.
            unit.vSetInt(20, type.pHero ? 1 : 0);
            writeLodRow(lod, type);
            for (int s = 0; s < kWeaponSlots; ++s) {
                const cssWeaponSlot& slot = type.aWeaponSlots[s];
                // Empty slots give no row, and the slot number is stored with each row, so gaps
                // survive: a weapon in the third slot alone is one row with 3 in column 7.
                if (!slot.pWeapon) continue;
                gun.iAppendBlank();
                gun.vSetText(1, type.acName);
                gun.vSetText(2, slot.pWeapon->acCode);
                gun.vSetFloat(3, slot.afValue[0]);
                gun.vSetFloat(4, slot.afValue[2]);
                gun.vSetFloat(5, slot.afValue[1]);
                gun.vSetFloat(6, slot.afValue[3]);
                gun.vSetInt(7, s + 1);
            }
            for (int s = 0; s < kDefenseSlots; ++s) {
                if (!type.apDefense[s]) continue;
                shd.iAppendBlank();
                shd.vSetText(1, type.acName);
                shd.vSetText(2, type.apDefense[s]->acName);
                shd.vSetInt(3, s + 1);
            }
            for (int s = 0; s < kSensorSlots; ++s) {
                if (!type.apSensor[s]) continue;
                sen.iAppendBlank();
                sen.vSetText(1, type.acName);
                sen.vSetText(2, type.apSensor[s]->acName);
                sen.vSetInt(3, s + 1);
            }
        });
        // A failed close counts as a failed save, and the remaining races are then not written.
        if (!closeAll(tables, 5)) return 0;
    }
    const char* const worldNames[2] = {kWorldObjTable, kWorldLodTable};
    cssDbfTable world[2];
    if (!openAll(world, worldNames, 2, folder, true)) return 0;
    world[0].bDeleteAll();
    world[1].bDeleteAll();
    vForEachInTableOrder<cssUnitType>(t.apUnitTypes[kWorldObjectCategory], [&](const cssUnitType& type) {
        world[0].iAppendBlank();
        vWriteColumns(world[0], type, cols(kWorldObjColumns));
        world[0].vSetText(5, nameOf(type.pFrame));
        writeLodRow(world[1], type);
    });
    return closeAll(world, 2) ? 1 : 0;
}

// --- Look-ups ------------------------------------------------------------------------------

cssNode* pGetUnitTypeList(int category) {
    return category >= 0 && category < kUnitCategories ? g_GameTables.apUnitTypes[category] : nullptr;
}

// Replaces only the head pointer; the list that was there is not freed here. A category out of
// range is ignored.
void vSetUnitTypeList(cssNode* list, int category) {
    if (category >= 0 && category < kUnitCategories) g_GameTables.apUnitTypes[category] = list;
}

// Matches the exact name, with case, unlike the model-name look-ups below. A null name finds
// nothing.
cssUnitType* pFindUnitTypeByName(cssNode* list, const char* name, int* index) {
    return pFindInList<cssUnitType>(list, index,
                                    [&](const cssUnitType& u) { return name && std::strcmp(u.acName, name) == 0; });
}

// A negative category searches every list in category order and returns the first match, so a race
// type wins over a world object of the same name.
cssUnitType* pGetUnitTypeByName(const char* name, int category) {
    if (category >= kUnitCategories) return nullptr;
    if (category >= 0) return pFindUnitTypeByName(g_GameTables.apUnitTypes[category], name);
    for (cssNode* list : g_GameTables.apUnitTypes)
        if (cssUnitType* u = pFindUnitTypeByName(list, name)) return u;
    return nullptr;
}

namespace {
// Hero types are passed over, and so are types without a bound model, even if the name fits.
// pGetUnitTypeByModelName asks for no bound model and so also works before binding.
cssUnitType* raceTypeOfModel(cssNode* list, const char* modelName) {
    return pFindInList<cssUnitType>(list, nullptr, [&](const cssUnitType& u) {
        return u.pModel && !u.pHero && qel::stricmp(u.acModelName, modelName) == 0;
    });
}
}  // namespace

void installUnitModelCatalogue(UnitModelCatalogue* catalogue) { qel::Installed<UnitModelCatalogue>::install(catalogue); }

// Turns a model's slot and index into the model name used in the world-object table, or "" when
// the index is out of range. The first index depends on the slot: suns, moons, jump gates and
// spheres start at 0, planets and asteroids at 1.
const char* pcWorldModelKey(WorldModelSlot slot, int index) {
    static const char* const kPlanets[] = {"PLAN1", "PLAN2", "PLAN3", "PLAN4", "PLAN5"};
    static const char* const kMoons[] = {"MOON0", "MOON1", "MOON2", "MOON3", "MOON4", "MOON5"};
    // Not in numerical order: index 1 is AST4 and index 4 is AST1.
    static const char* const kFirstAsteroids[] = {"AST4", "AST2", "AST3", "AST1"};
    static const char* const kSmall[] = {"AST1S", "AST2S", "AST3S", "AST4S"};
    static const char* const kRock[] = {"AST1R", "AST2R", "AST3R", "AST4R"};
    switch (slot) {
    case WorldModelSlot::Sun: return index == 0 ? "SUN" : "";
    case WorldModelSlot::Planet: return index >= 1 && index <= 5 ? kPlanets[index - 1] : "";
    case WorldModelSlot::Moon:
        if (index < 0 || index >= 15) return "";
        // The first three moons have a name each; 3 to 14 share the last three in turn. Index 7
        // gives 3 + 7 % 3 = 4, so MOON4, and index 14 gives MOON5.
        return index < 3 ? kMoons[index] : kMoons[3 + index % 3];
    case WorldModelSlot::Asteroid:
        if (index >= 1 && index <= 4) return kFirstAsteroids[index - 1];
        return index >= 5 && index <= 12 ? "ASSSHP" : "";
    case WorldModelSlot::FurtherAsteroid: return index >= 1 && index <= 8 ? "AST4" : "";
    case WorldModelSlot::SmallAsteroid: return index >= 1 && index <= 4 ? kSmall[index - 1] : "";
    case WorldModelSlot::RockAsteroid: return index >= 1 && index <= 4 ? kRock[index - 1] : "";
    case WorldModelSlot::JumpGate: return index == 0 ? "JUMP01" : "";
    case WorldModelSlot::Sphere: return index == 0 ? "SPHERE" : "";
    }
    return "";
}

cssUnitType* pGetWorldObjectType(cssModel* model) {
    if (!model) return nullptr;
    WorldModelSlot slot;
    int index = 0;
    // slot has no value until the catalogue sets it, so it is read only when the model was found.
    const char* key = qel::Installed<UnitModelCatalogue>::get().bFindWorldModel(model, slot, index) ? pcWorldModelKey(slot, index) : "";
    cssUnitType* type = pFindInList<cssUnitType>(g_GameTables.apUnitTypes[kWorldObjectCategory], nullptr,
                                                 [&](const cssUnitType& u) { return qel::stricmp(u.acModelName, key) == 0; });
    // The look-up also binds the model to the type. Several indices can share one name, as
    // asteroids 5 to 12 do with ASSSHP, so the type keeps the model asked for last.
    if (type) type->pModel = model;
    return type;
}

cssUnitType* pGetUnitTypeByModel(cssModel* model, int category) {
    if (!model) return nullptr;
    // World objects are identified by catalogue slot, not by model name, so they are dealt with
    // before the name is fetched.
    if (category == kWorldObjectCategory) return pGetWorldObjectType(model);
    if (category >= kUnitCategories) return nullptr;
    const char* modelName = qel::Installed<UnitModelCatalogue>::get().pcModelName(model);
    if (category >= 0) return modelName ? raceTypeOfModel(g_GameTables.apUnitTypes[category], modelName) : nullptr;
    if (modelName)
        for (int race = 0; race < kRaceCategories; ++race)
            if (cssUnitType* u = raceTypeOfModel(g_GameTables.apUnitTypes[race], modelName)) return u;
    // Reached with a negative category when no race type fits, and also when the catalogue has no
    // name for the model.
    return pGetWorldObjectType(model);
}

cssUnitType* pGetUnitTypeByModelName(const char* modelName, int category) {
    if (!modelName || !*modelName || category >= kUnitCategories) return nullptr;
    // Heroes are skipped in the race lists but not among the world objects, hence the switch.
    auto named = [&](cssNode* list, bool noHero) {
        return pFindInList<cssUnitType>(list, nullptr, [&](const cssUnitType& u) {
            return (!noHero || !u.pHero) && qel::stricmp(u.acModelName, modelName) == 0;
        });
    };
    if (category == kWorldObjectCategory) return named(g_GameTables.apUnitTypes[kWorldObjectCategory], false);
    if (category >= 0) return named(g_GameTables.apUnitTypes[category], true);
    for (int race = 0; race < kRaceCategories; ++race)
        if (cssUnitType* u = named(g_GameTables.apUnitTypes[race], true)) return u;
    return named(g_GameTables.apUnitTypes[kWorldObjectCategory], false);
}

// --- Clearing references ---------------------------------------------------------------------

namespace {
// Works on g_GameTables, the set in use, and not on a set still being loaded. The next node is
// read after f returns, so f may change the type but must not remove its node.
template <class F>
void forEachRaceType(F&& f) {
    for (int race = 0; race < kRaceCategories; ++race)
        for (cssNode* n = g_GameTables.apUnitTypes[race]; n; n = n->pNext) f(*static_cast<cssUnitType*>(n->pData));
}
// Takes the pointer by reference so that the type's own member is reset. The component is compared
// by address and never dereferenced.
template <class P, class R>
void clear(P*& p, const R* r) {
    if (p == r) p = nullptr;
}
}  // namespace

// A weapon can be held in three places: as tractor, as special weapon and in the weapon slots. A
// cleared slot keeps its afValue numbers.
void vClearUnitComponentRefs(const cssWeaponStats* w) {
    forEachRaceType([&](cssUnitType& u) {
        clear(u.pTractor, w);
        clear(u.pSpecialWeapon, w);
        for (cssWeaponSlot& s : u.aWeaponSlots) clear(s.pWeapon, w);
    });
}
void vClearUnitComponentRefs(const cssPowerPlantStats* p) {
    forEachRaceType([&](cssUnitType& u) { clear(u.pPowerPlant, p); });
}
void vClearUnitComponentRefs(const cssEngineStats* e) {
    forEachRaceType([&](cssUnitType& u) { clear(u.pEngine, e); });
}
// Clearing leaves a gap and does not move the other entry up, so slot numbers stay as the loadout
// table gave them.
void vClearUnitComponentRefs(const cssDefenseStats* d) {
    forEachRaceType([&](cssUnitType& u) {
        for (cssDefenseStats*& s : u.apDefense) clear(s, d);
    });
}
void vClearUnitComponentRefs(const cssSensorStats* s) {
    forEachRaceType([&](cssUnitType& u) {
        for (cssSensorStats*& x : u.apSensor) clear(x, s);
    });
}
void vClearUnitComponentRefs(const cssFrameStats* f) {
    forEachRaceType([&](cssUnitType& u) { clear(u.pFrame, f); });
}
// Without its hero the type becomes an ordinary one: the model look-ups stop skipping it, and a
// save writes 0 in column 20.
void vClearUnitComponentRefs(const cssHero* h) {
    forEachRaceType([&](cssUnitType& u) { clear(u.pHero, h); });
}
