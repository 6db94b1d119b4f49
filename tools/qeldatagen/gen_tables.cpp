#include "tools/qeldatagen/gen_tables.h"

#include "game/foundation/big_file.h"
#include "game/tables/schema.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

template <class R>
R* add(cssNode*& list, const char* name) {
    auto* r = new R();
    qel::copyText(r->acName, sizeof r->acName, name);
    // Lists hold their tables in reverse: a new row goes to the head.
    pAddNodeData(r, list);
    return r;
}

cssFrameStats* frame(cssGameTables& t, const char* name, int unitClass, int typeId, float armor, float hull,
                     float resources, float size) {
    cssFrameStats* f = add<cssFrameStats>(t.pFrames, name);
    f->iType = unitClass;
    f->iSpecType = typeId;
    f->fArmor = armor;
    f->Hull = hull;
    f->fTableResources = f->fFrameResources = resources;
    f->fSize = size;
    f->fWeight = size * 10.0f;
    return f;
}

struct Race {
    int category;
    const char* fighter;
    const char* fighterModel;
    const char* port;
    const char* portModel;
};

void unitTypes(cssGameTables& t, const Race& race) {
    cssNode*& list = t.apUnitTypes[race.category];
    auto common = [&](cssUnitType* u, const char* model, float cost, const char* frameName) {
        u->iCategory = race.category;
        u->iIndex = iCountNodes(list) - 1;
        qel::copyText(u->acModelName, sizeof u->acModelName, model);
        u->fCost = cost;
        u->fSpecial[0] = 0.0f;
        u->pFrame = pFindFrameByName(t.pFrames, frameName);
        u->pPowerPlant = pFindPowerPlantByName(t.pPowerPlants, "PP-S");
        u->apDefense[0] = pFindDefenseByName(t.pDefenses, "SHIELD-S");
        u->apSensor[0] = pFindSensorByName(t.pSensors, "SEN-S");
        u->aWeaponSlots[0].pWeapon = pFindWeaponByName(t.pWeapons, "BL1");
        const float lod[] = {1000.0f, 3000.0f, 8000.0f};
        for (int i = 0; i < 3; ++i) u->afLOD[i] = lod[i];
        u->fResThresholdX = 640.0f;
        u->fResThresholdY = 480.0f;
    };
    cssUnitType* fighter = add<cssUnitType>(list, race.fighter);
    common(fighter, race.fighterModel, 100.0f, "Fighter Frame");
    qel::copyText(fighter->acStr1, sizeof fighter->acStr1, "A light fighter.");
    fighter->pEngine = pFindEngineByName(t.pEngines, "ENG-S");
    fighter->iExp = 10;
    cssUnitType* port = add<cssUnitType>(list, race.port);
    common(port, race.portModel, 1000.0f, "Port Frame");
    qel::copyText(port->acStr1, sizeof port->acStr1, "Builds ships and takes in resources.");
    port->iSU = 1;
}

}  // namespace

void BuildSampleTables(cssGameTables& t) {
    frame(t, "Fighter Frame", SHIP_FIGHTER, 75, 50.0f, 100.0f, 150.0f, 1.0f)->fBuildSize = 1.0f;
    cssFrameStats* portFrame = frame(t, "Port Frame", STRUCTURE, 32, 500.0f, 2000.0f, 1000.0f, 20.0f);
    portFrame->fBuildCapacity = 10.0f;
    portFrame->fAutoRepairRate = 1.0f;
    portFrame->fCargoCapacity = 1000.0f;
    frame(t, "Sun Frame", WORLD_OBJECT, 6, 0.0f, 100000.0f, 10.0f, 500.0f);
    frame(t, "Planet Frame", WORLD_OBJECT, 18, 0.0f, 50000.0f, 10.0f, 200.0f);
    frame(t, "Asteroid Frame", WORLD_OBJECT, 19, 10.0f, 500.0f, 2000.0f, 5.0f);

    cssPowerPlantStats* plant = add<cssPowerPlantStats>(t.pPowerPlants, "PP-S");
    plant->fGeneratorCharge = 100.0f;
    plant->fRegenRate = 5.0f;
    cssEngineStats* engine = add<cssEngineStats>(t.pEngines, "ENG-S");
    engine->fSpeed = 60.0f;
    engine->fThrust = 30.0f;
    engine->fRotSpeed = 2.0f;
    engine->fRotThrust = 1.0f;
    engine->fEnergy = 1.0f;
    engine->fWaveIntensity = engine->fStartWaveIntensity = engine->fEndWaveIntensity = 1.0f;
    cssDefenseStats* shield = add<cssDefenseStats>(t.pDefenses, "SHIELD-S");
    shield->fEnergy = 10.0f;
    shield->fEfficiency = 0.5f;
    shield->fRecharge = 2.0f;
    shield->fMaintenance = 0.1f;
    cssSensorStats* sensor = add<cssSensorStats>(t.pSensors, "SEN-S");
    sensor->fRange = 2000.0f;
    cssWeaponStats* blaster = new cssWeaponStats();
    qel::copyText(blaster->acCode, sizeof blaster->acCode, "BL1");
    qel::copyText(blaster->acName, sizeof blaster->acName, "Blaster");
    blaster->fEfficiency = 10.0f;
    blaster->fEnergy = 5.0f;
    blaster->fMinActivation = 5.0f;
    blaster->fRechargeRate = 1.0f;
    blaster->fDamageMod = 1.0f;
    blaster->fMaxSpeed = 400.0f;
    blaster->fMaxAccel = 100.0f;
    blaster->fMaxRange = 800.0f;
    pAddNodeData(blaster, t.pWeapons);

    unitTypes(t, {0, "Vazod Fighter", "lfgt01", "Vazod Spaceport", "sprt01"});
    unitTypes(t, {1, "Zavuruzi Fighter", "elfgt01", "Zavuruzi Spaceport", "esprt01"});

    struct WorldRow {
        const char* name;
        const char* model;
        const char* frame;
    };
    const WorldRow world[] = {
        {"Sun", "SUN", "Sun Frame"},           {"Planet", "PLAN1", "Planet Frame"},
        {"Asteroid 1", "AST1", "Asteroid Frame"}, {"Asteroid 2", "AST2", "Asteroid Frame"},
        {"Asteroid 3", "AST3", "Asteroid Frame"}, {"Asteroid 4", "AST4", "Asteroid Frame"},
        {"Space Object", "", "NONE"},  // every other world model: nav points, effects, star field
    };
    cssNode*& list = t.apUnitTypes[kWorldObjectCategory];
    for (const WorldRow& w : world) {
        cssUnitType* u = add<cssUnitType>(list, w.name);
        u->iCategory = -1;
        u->iIndex = iCountNodes(list) - 1;
        qel::copyText(u->acModelName, sizeof u->acModelName, w.model);
        u->pFrame = pFindFrameByName(t.pFrames, w.frame);
        u->afLOD[0] = 20000.0f;
    }
}

bool GenTablesArchive(const std::string& dataRoot) {
    const std::string dbf = qel::fs::join(dataRoot, "dbf");
    const auto scratch = std::filesystem::path(qel::fs::resolve(dbf)) / (".tables-" + std::to_string(::getpid()));
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    cssGameTables tables;
    BuildSampleTables(tables);
    bool ok = bCreateEmptyTableSet(scratch.string()) && bWriteTableSet(tables, scratch.string());
    vFreeTableSet(tables);
    const std::string archive = qel::fs::join(dbf, kTableArchive);
    if (ok) {
        std::vector<std::string> files;
        for (const TableFile& f : AllTableFiles()) files.push_back((scratch / f.file).string());
        ok = BigFile_bPackFiles(files, archive.c_str());
        if (!ok) std::fprintf(stderr, "tables: cannot pack %s (error %u)\n", archive.c_str(), unsigned(GetLastError()));
    } else {
        for (const std::string& r : TableReports()) std::fprintf(stderr, "tables: %s\n", r.c_str());
    }
    // Read back as the start-up does, into the scratch folder.
    if (ok) {
        cssGameTables check;
        ok = bLoadTableArchive(check, archive, scratch.string()) && check.apUnitTypes[0] && check.apUnitTypes[1] &&
             check.apUnitTypes[kWorldObjectCategory];
        vFreeTableSet(check);
        if (!ok) std::fprintf(stderr, "tables: %s does not read back\n", archive.c_str());
    }
    std::filesystem::remove_all(scratch, ec);
    return ok;
}
