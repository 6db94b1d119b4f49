// The table set: start-up load from "dbf.res", save, free and reload.
#include "game/tables/tables.h"

#include "game/tables/columns.h"
#include "game/tables/combat.h"
#include "game/tables/research.h"

#include "game/foundation/installed.h"
#include "game/foundation/big_file.h"
#include "game/foundation/qelerror.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

cssGameTables g_GameTables;

namespace {

template <class R>
void freeAs(cssNode*& list) {
    vFreeOwnedList<R>(list);
}

void freeComponents(cssGameTables& t) {
    vFreeDataList(t.pWeapons, DATA_WEAPONS);
    vFreeDataList(t.pPowerPlants, DATA_POWER_PLANTS);
    vFreeDataList(t.pFrames, DATA_FRAMES);
    vFreeDataList(t.pEngines, DATA_ENGINES);
    vFreeDataList(t.pDefenses, DATA_DEFENSES);
    vFreeDataList(t.pSensors, DATA_SENSORS);
}

void freeUnitTypes(cssGameTables& t) {
    for (cssNode*& list : t.apUnitTypes) vFreeDataList(list, DATA_UNIT_TYPES);
}

// Reads components and unit types (not heroes) into t; false when a table
// could not be opened.
bool readComponentsAndUnits(cssGameTables& t, const std::string& folder) {
    bool ok = LoadFrameTable(t, folder) != 0;
    ok = LoadPowerPlantTable(t, folder) != 0 && ok;
    ok = LoadEngineTable(t, folder) != 0 && ok;
    ok = LoadDefenseTable(t, folder) != 0 && ok;
    ok = LoadSensorTable(t, folder) != 0 && ok;
    ok = LoadWeaponTable(t, folder) != 0 && ok;
    return ok;
}

class NameRemap : public UnitTypeRemap {
public:
    explicit NameRemap(const cssGameTables& fresh) : fresh(fresh) {}
    cssUnitType* pFind(const cssUnitType* old) const override {
        if (!old) return nullptr;
        if (old->iCategory < 0) {
            for (cssNode* list : fresh.apUnitTypes)
                if (cssUnitType* u = pFindUnitTypeByName(list, old->acName)) return u;
            return nullptr;
        }
        return old->iCategory < kUnitCategories ? pFindUnitTypeByName(fresh.apUnitTypes[old->iCategory], old->acName)
                                                : nullptr;
    }

private:
    const cssGameTables& fresh;
};

std::string settingsFolder() {
    std::string location = g_Settings.dbf_location;
    // Older settings files write the folder with a leading separator, to be
    // glued to the working folder; a path join needs none.
    while (!location.empty() && (location.front() == '\\' || location.front() == '/')) location.erase(0, 1);
    const std::string working = g_Settings.working_directory;
    if (working.empty()) return location.empty() ? std::string(".") : location;
    return location.empty() ? working : qel::fs::join(working, location);
}
}  // namespace

void installTableReloadHooks(TableReloadHooks* hooks) { qel::Installed<TableReloadHooks>::install(hooks); }

std::string TableFolder() { return settingsFolder(); }

void vFreeDataList(cssNode*& list, int kind) {
    switch (kind) {
    case DATA_UNIT_TYPES: freeAs<cssUnitType>(list); break;
    case DATA_WEAPONS: freeAs<cssWeaponStats>(list); break;
    case DATA_POWER_PLANTS: freeAs<cssPowerPlantStats>(list); break;
    case DATA_FRAMES: freeAs<cssFrameStats>(list); break;
    case DATA_ENGINES: freeAs<cssEngineStats>(list); break;
    case DATA_DEFENSES: freeAs<cssDefenseStats>(list); break;
    case DATA_SENSORS: freeAs<cssSensorStats>(list); break;
    case DATA_HEROES: freeAs<cssHero>(list); break;
    default: break;  // an unknown kind frees nothing rather than the wrong records
    }
}

void vFreeTableSet(cssGameTables& t) {
    freeUnitTypes(t);
    freeComponents(t);
    for (cssNode*& list : t.apHeroes) vFreeDataList(list, DATA_HEROES);
}

bool bReadTableSet(cssGameTables& t, const std::string& folder) {
    bool ok = readComponentsAndUnits(t, folder);
    ok = LoadHeroTables(t, folder) != 0 && ok;
    ok = LoadUnitTables(t, folder) != 0 && ok;
    return ok;
}

bool bWriteTableSet(const cssGameTables& t, const std::string& folder) {
    bool ok = SaveFrameTable(t, folder) != 0;
    ok = SavePowerPlantTable(t, folder) != 0 && ok;
    ok = SaveEngineTable(t, folder) != 0 && ok;
    ok = SaveDefenseTable(t, folder) != 0 && ok;
    ok = SaveSensorTable(t, folder) != 0 && ok;
    ok = SaveWeaponTable(t, folder) != 0 && ok;
    ok = SaveHeroTables(t, folder) != 0 && ok;
    ok = SaveUnitTables(t, folder) != 0 && ok;
    return ok;
}

bool bLoadTableArchive(cssGameTables& t, const std::string& archive, const std::string& folder, int32_t* combatTable) {
    // The members are listed first so that exactly the files unpacked are
    // deleted again (a table folder may hold other files).
    std::vector<std::string> members;
    BigFileArchive listing;
    bool archiveOk = false;
    if (qel::fs::exists(archive) && bReadWholeFile(qel::fs::resolve(archive).c_str(), listing.image) &&
        BigFile_bParseImage(listing)) {
        for (const BigFileMember& m : listing.members) members.emplace_back(m.acName);
        archiveOk = BigFile_bExtractAll(archive.c_str(), folder.c_str(), true);
    }
    bool tablesOk = false;
    if (!archiveOk) {
        // One report for the archive, none for each of its tables.
        vTableReport("the table archive %s is missing or damaged; no tables read", archive.c_str());
    } else {
        TableArchiveScope shown(folder, pBaseName(archive.c_str()));
        tablesOk = bReadTableSet(t, folder);
        if (combatTable) LoadCombatTable(t, folder, combatTable);
    }
    for (const std::string& name : members) {
        const std::string path = qel::fs::join(folder, name);
        if (qel::fs::exists(path) && !DeleteFileA(path.c_str()))
            vTableReport("cannot delete the unpacked table %s", path.c_str());
    }
    return archiveOk && tablesOk;
}

void LoadGameTables() {
    if (!g_Settings.flag_read_dbf) return;
    const std::string folder = TableFolder();
    if (!qel::fs::isDirectory(folder)) {
        vTableReport("the table folder %s does not exist; no tables read", folder.c_str());
        return;
    }
    // The archive is unpacked into a fresh private folder, never into the
    // table folder: a table a modder keeps there is neither overwritten nor
    // deleted. Such loose tables are not read at start (the archive is); the
    // tools' save and reload work on them.
    std::error_code ec;
    std::string scratch = (std::filesystem::temp_directory_path(ec) / "qel-tables-XXXXXX").string();
    if (ec || !::mkdtemp(scratch.data())) {
        vTableReport("cannot make a folder to unpack %s into; no tables read",
                     qel::fs::join(folder, kTableArchive).c_str());
        return;
    }
    bLoadTableArchive(g_GameTables, qel::fs::join(folder, kTableArchive), scratch, g_aiCombatTable);
    std::filesystem::remove_all(scratch, ec);
    int types = 0;
    for (cssNode* list : g_GameTables.apUnitTypes) types += iCountNodes(list);
    StuffOut("LoadGameTables: %d unit types read from %s", types, folder.c_str());
}

bool SaveGameTables() {
    if (!g_Settings.flag_write_dbf) return false;
    return bWriteTableSet(g_GameTables, TableFolder());
}

void FreeGameTables() { vFreeTableSet(g_GameTables); }

bool ReloadGameTables() {
    // Everything is read into fresh lists first: when a table cannot be read
    // the old lists stay as they are, and no body loses its type.
    cssGameTables fresh;
    for (int race = 0; race < kHeroRaces; ++race) fresh.apHeroes[race] = g_GameTables.apHeroes[race];
    const std::string folder = TableFolder();
    bool ok = readComponentsAndUnits(fresh, folder);
    ok = ok && LoadUnitTables(fresh, folder) != 0;
    for (cssNode*& list : fresh.apHeroes) list = nullptr;  // the heroes stay with the old set
    if (!ok) {
        vTableReport("reload of the tables from %s failed; the tables in use are kept", folder.c_str());
        vFreeTableSet(fresh);
        return false;
    }
    // Holders of the old types take the new ones, then the old lists go.
    NameRemap remap(fresh);
    qel::Installed<TableReloadHooks>::get().vRepointUnitTypes(remap);
    vRepointResearchTrees(g_ResearchTrees, remap);
    freeComponents(g_GameTables);
    freeUnitTypes(g_GameTables);
    g_GameTables.pWeapons = fresh.pWeapons;
    g_GameTables.pDefenses = fresh.pDefenses;
    g_GameTables.pSensors = fresh.pSensors;
    g_GameTables.pEngines = fresh.pEngines;
    g_GameTables.pPowerPlants = fresh.pPowerPlants;
    g_GameTables.pFrames = fresh.pFrames;
    for (int c = 0; c < kUnitCategories; ++c) g_GameTables.apUnitTypes[c] = fresh.apUnitTypes[c];
    qel::Installed<TableReloadHooks>::get().vBindUnitModels();
    qel::Installed<TableReloadHooks>::get().vRecreateComponents();
    return true;
}

