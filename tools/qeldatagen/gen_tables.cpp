/*
 * Builds the sample frames, parts and units in memory, writes them as table files to a scratch
 * folder, packs those into one archive and loads the archive again to check it. The parts have to
 * be in their lists before the units are added, because a unit holds plain pointers that are
 * looked up by name at that moment. The tables belong to the caller of the writing step, while the
 * copy read back is freed here. A row that the checks miss is reported on stderr and makes the
 * result false.
 */
#include "tools/qeldatagen/gen_tables.h"

#include "game/foundation/big_file.h"
#include "game/tables/schema.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_players.h"
#include "tools/qeldatagen/roster.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

// Makes a named row and links it before the caller fills in the rest. The list is taken by
// reference because the new row becomes its head. The list keeps the row, so the returned pointer
// is for setting fields and must not be deleted.
template <class R>
R* add(cssNode*& list, const char* name) {
    auto* r = new R();
    qel::copyText(r->acName, sizeof r->acName, name);
    // Lists hold their tables in reverse: a new row goes to the head.
    pAddNodeData(r, list);
    return r;
}

// Adds a frame with the values common to ships, stations and world objects. One resource figure
// fills both resource fields, and the weight is ten times the size, so the destroyer of size 7
// weighs 70. Build size, capacities and ammunition are left to the caller, through the returned
// row.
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

// Adds a weapon row. It does not go through add() because a weapon has a code as well as a name,
// and both are set before the row is linked.
cssWeaponStats* weapon(cssGameTables& t, const char* code, const char* name, int kind, float damage, float energy,
                       float recharge, float speed, float range) {
    auto* w = new cssWeaponStats();
    qel::copyText(w->acCode, sizeof w->acCode, code);
    qel::copyText(w->acName, sizeof w->acName, name);
    w->iType = kind;
    w->fEfficiency = damage;
    w->fEnergy = energy;
    // By default a weapon needs the full energy of a shot before it fires; the energy sphere
    // lowers this on the returned row.
    w->fMinActivation = energy;
    w->fRechargeRate = recharge;
    w->fDamageMod = 1.0f;
    w->fMaxSpeed = speed;
    // A quarter of the top speed: the blaster's 400 gives 100, and the beam's 0 gives 0.
    w->fMaxAccel = speed / 4.0f;
    w->fMaxRange = range;
    pAddNodeData(w, t.pWeapons);
    return w;
}

// Adds one unit of the sample roster to the list of its race. The frame and the parts are found by
// name, so they must have been added first and their names must match the roster's spelling.
void addUnit(cssGameTables& t, int category, const SampleUnit& d) {
    cssNode*& list = t.apUnitTypes[category];
    cssUnitType* u = add<cssUnitType>(list, d.name);
    u->iCategory = category;
    // Counted after the row is linked, so the first row gets 0 and the next 1. The index follows
    // the order of adding, although the list itself runs the other way.
    u->iIndex = iCountNodes(list) - 1;
    qel::copyText(u->acModelName, sizeof u->acModelName, d.model);
    qel::copyText(u->acStr1, sizeof u->acStr1, d.text);
    u->fCost = d.cost;
    u->iExp = d.experience;
    // The read-back check accepts a space port only with exactly 0 here.
    u->fSpecial[0] = 0.0f;
    u->pFrame = pFindFrameByName(t.pFrames, d.frame);
    u->pPowerPlant = pFindPowerPlantByName(t.pPowerPlants, d.plant);
    u->pEngine = d.engine ? pFindEngineByName(t.pEngines, d.engine) : nullptr;
    u->apDefense[0] = pFindDefenseByName(t.pDefenses, d.shield);
    u->apSensor[0] = pFindSensorByName(t.pSensors, d.sensor);
    // Weapons past the last slot of the unit are left out without a message.
    for (size_t k = 0; k < d.loadout.size() && k < kWeaponSlots; ++k)
        u->aWeaponSlots[k].pWeapon = pFindWeaponByName(t.pWeapons, d.loadout[k]);
    const float lod[] = {1000.0f, 3000.0f, 8000.0f};
    // The distances grow with the frame's size above 4 and never shrink below the base values. A
    // port of size 20 has the factor 5, so 5000, 15000 and 40000; a fighter of size 1 keeps 1000,
    // 3000 and 8000. A unit without a frame counts as factor 1.
    for (int i = 0; i < 3; ++i) u->afLOD[i] = lod[i] * (u->pFrame ? std::max(1.0f, u->pFrame->fSize / 4.0f) : 1.0f);
    u->fResThresholdX = 640.0f;
    u->fResThresholdY = 480.0f;
    if (u->pFrame && u->pFrame->iSpecType == SAMPLE_SPACEPORT) u->iSU = 1;
}

constexpr char kJumpScoutText[] = "A scout with a jump drive: opens a pair of portals to where it is sent.";
constexpr int32_t kJumpScoutRecharge = 600;

// A row after the roster's in the tables of its race: its frame (made once),
// capital-ship parts for the large, fighter parts for small craft; a hero
// design also gets its row in the race's hero table.
void addRosterRow(cssGameTables& t, int race, const RosterRow& r) {
    // Frames are shared by name across rows and races. The first row that names a frame fixes its
    // hull, size, ammunition and cargo; a later row with the same frame name does not change them,
    // even if its own figures differ.
    cssFrameStats* f = pFindFrameByName(t.pFrames, r.frame);
    if (!f) {
        // The armor is a tenth of the hull, so a hull of 80 gets 8, and the unit's cost also
        // serves as the frame's resources.
        f = frame(t, r.frame, r.unitClass, r.unitType, r.hull * 0.1f, r.hull, r.cost, r.size);
        f->fBuildSize = r.size;
        f->fAutoRepairRate = r.unitClass == STRUCTURE ? 1.0f : 0.5f;
        // Stations and the shipyard build on their berths.
        if (r.unitClass == STRUCTURE || r.unitType == SHIPYARD) f->fBuildCapacity = 20.0f;
        f->iMissiles = r.missiles;
        f->iMines = r.mines;
        f->fCargoCapacity = r.cargo;
    }
    // Chooses the power plant, shield and sensor, but not the engine, which the row names itself.
    // Fighters count as small at any size, and so does another craft of size 2 or less: a capital
    // ship of size 2 gets "PP-S", one of 2.5 gets "PP-L".
    const bool small = r.unitClass == SHIP_FIGHTER || r.size <= 2.0f;
    cssNode*& list = t.apUnitTypes[race];
    cssUnitType* u = add<cssUnitType>(list, r.name);
    u->iCategory = race;
    u->iIndex = iCountNodes(list) - 1;
    qel::copyText(u->acModelName, sizeof u->acModelName, r.model);
    qel::copyText(u->acStr1, sizeof u->acStr1, r.text);
    u->fCost = r.cost;
    u->fTime = r.buildTime;
    u->iSU = r.supportUnits;
    u->fSpecial[0] = 0.0f;
    u->pFrame = f;
    u->pPowerPlant = pFindPowerPlantByName(t.pPowerPlants, small ? "PP-S" : "PP-L");
    u->pEngine = r.engine ? pFindEngineByName(t.pEngines, r.engine) : nullptr;
    u->apDefense[0] = pFindDefenseByName(t.pDefenses, small ? "SHIELD-S" : "SHIELD-L");
    u->apSensor[0] = pFindSensorByName(t.pSensors, small ? "SEN-S" : "SEN-L");
    for (size_t k = 0; k < r.loadout.size() && k < kWeaponSlots; ++k)
        u->aWeaponSlots[k].pWeapon = pFindWeaponByName(t.pWeapons, r.loadout[k]);
    if (r.tractor) u->pTractor = pFindWeaponByName(t.pWeapons, r.tractor);
    const float lod[] = {1000.0f, 3000.0f, 8000.0f};
    // Uses the row's own size, not that of the frame, which may come from an earlier row. A size
    // of 8 doubles the three distances.
    for (int i = 0; i < 3; ++i) u->afLOD[i] = lod[i] * std::max(1.0f, r.size / 4.0f);
    u->fResThresholdX = 640.0f;
    u->fResThresholdY = 480.0f;
    if (r.hero) {
        // The hero row is found again by the design's name when the tables are read.
        cssHero* h = add<cssHero>(t.apHeroes[race], r.name);
        h->iHeroId = iCountNodes(t.apHeroes[race]) - 1;
        h->afBonus[0] = 0.1f;
        h->afBonus[2] = 0.2f;
        u->pHero = h;
    }
}

}  // namespace

// Expects an empty table set. Most rows are added without a look for one of the same name, so a
// second call on the same set would double them. The order below matters: frames and parts first,
// then the units that point to them.
void BuildSampleTables(cssGameTables& t) {
    frame(t, "Fighter Frame", SHIP_FIGHTER, SAMPLE_LIGHT_FIGHTER, 50.0f, 100.0f, 150.0f, 1.0f)->fBuildSize = 1.0f;
    cssFrameStats* heavy = frame(t, "Heavy Fighter Frame", SHIP_FIGHTER, SAMPLE_HEAVY_FIGHTER, 80.0f, 180.0f, 250.0f, 1.5f);
    heavy->fBuildSize = 1.5f;
    heavy->iMissiles = 8;
    cssFrameStats* destroyer = frame(t, "Destroyer Frame", SHIP_CAPITAL, SAMPLE_DESTROYER, 200.0f, 1200.0f, 900.0f, 7.0f);
    // The build size is set apart from the frame's size of 7, which still gives the weight and the
    // detail distances. At 6 it stays under the port's build capacity of 10.
    destroyer->fBuildSize = 6.0f;
    destroyer->iMissiles = 24;
    destroyer->fAutoRepairRate = 0.5f;
    cssFrameStats* portFrame = frame(t, "Port Frame", STRUCTURE, SAMPLE_SPACEPORT, 500.0f, 2000.0f, 1000.0f, 20.0f);
    portFrame->fBuildCapacity = 10.0f;
    portFrame->fAutoRepairRate = 1.0f;
    portFrame->fCargoCapacity = 1000.0f;
    // The read-back check asks that the sun's and the planet's rows reach a frame of class
    // WORLD_OBJECT, so these frames must keep that class.
    frame(t, "Sun Frame", WORLD_OBJECT, 6, 0.0f, 100000.0f, 10.0f, 500.0f);
    frame(t, "Planet Frame", WORLD_OBJECT, 18, 0.0f, 50000.0f, 10.0f, 200.0f);
    frame(t, "Asteroid Frame", WORLD_OBJECT, 19, 10.0f, 500.0f, 2000.0f, 5.0f);

    // The names ending in -S and -L are written out again in addRosterRow, which picks between
    // them. Rename a plant, shield or sensor in both places, or the units no longer find it.
    cssPowerPlantStats* plant = add<cssPowerPlantStats>(t.pPowerPlants, "PP-S");
    plant->fGeneratorCharge = 100.0f;
    plant->fRegenRate = 5.0f;
    cssPowerPlantStats* bigPlant = add<cssPowerPlantStats>(t.pPowerPlants, "PP-L");
    bigPlant->fGeneratorCharge = 600.0f;
    bigPlant->fRegenRate = 20.0f;
    cssEngineStats* engine = add<cssEngineStats>(t.pEngines, "ENG-S");
    engine->fSpeed = 60.0f;
    engine->fThrust = 30.0f;
    engine->fRotSpeed = 2.0f;
    engine->fRotThrust = 1.0f;
    engine->fEnergy = 1.0f;
    engine->fWaveIntensity = engine->fStartWaveIntensity = engine->fEndWaveIntensity = 1.0f;
    // The slow engine of capital ships, with an afterburner.
    cssEngineStats* bigEngine = add<cssEngineStats>(t.pEngines, "ENG-L");
    bigEngine->fSpeed = 25.0f;
    bigEngine->fThrust = 8.0f;
    bigEngine->fRotSpeed = 0.6f;
    bigEngine->fRotThrust = 0.2f;
    bigEngine->fEnergy = 3.0f;
    bigEngine->iAfterBurner = 200;
    bigEngine->iAfterBurnerRecharge = 2000;
    bigEngine->fAfterBurnerFactor = 1.5f;
    bigEngine->fWaveIntensity = bigEngine->fStartWaveIntensity = bigEngine->fEndWaveIntensity = 1.0f;
    cssDefenseStats* shield = add<cssDefenseStats>(t.pDefenses, "SHIELD-S");
    shield->fEnergy = 10.0f;
    shield->fEfficiency = 0.5f;
    shield->fRecharge = 2.0f;
    shield->fMaintenance = 0.1f;
    // Class 0 shield of capital ships and stations: shield type 0 ("Shield0").
    cssDefenseStats* bigShield = add<cssDefenseStats>(t.pDefenses, "SHIELD-L");
    bigShield->fEnergy = 80.0f;
    bigShield->fEfficiency = 2.0f;
    bigShield->fRecharge = 6.0f;
    bigShield->fMaintenance = 0.5f;
    // A bindable class 1 shield of heavy fighters, and a hull that shakes
    // hits off (type 1) with its wobble.
    cssDefenseStats* midShield = add<cssDefenseStats>(t.pDefenses, "SHIELD-M");
    midShield->fEnergy = 30.0f;
    midShield->fEfficiency = 1.0f;
    midShield->fRecharge = 3.0f;
    midShield->fMaintenance = 0.2f;
    midShield->iClass = 1;
    midShield->iBindable = 1;
    cssDefenseStats* jiggle = add<cssDefenseStats>(t.pDefenses, "JIGGLE-S");
    jiggle->iType = DEFENSE_JIGGLE;
    jiggle->fEnergy = 5.0f;
    jiggle->fEfficiency = 0.2f;
    // The wobble values live in a block of their own that the row owns, so it has to be made
    // before the fields below are set.
    jiggle->prJiggleStats = std::make_unique<cssJiggleStats>();
    jiggle->prJiggleStats->rJiggleFreq = D3DVECTOR{2.0f, 3.0f, 1.5f};
    jiggle->prJiggleStats->rJiggleSize = D3DVECTOR{0.2f, 0.1f, 0.2f};
    jiggle->prJiggleStats->fJiggleDecay = 0.9f;
    jiggle->prJiggleStats->fElasticity = 0.5f;
    cssSensorStats* sensor = add<cssSensorStats>(t.pSensors, "SEN-S");
    sensor->fRange = 2000.0f;
    cssSensorStats* bigSensor = add<cssSensorStats>(t.pSensors, "SEN-L");
    bigSensor->fRange = 5000.0f;
    bigSensor->fJammingRange = 500.0f;
    weapon(t, "BL1", "Blaster", WEAPON_PARTICLE, 10.0f, 5.0f, 1.0f, 400.0f, 800.0f);
    weapon(t, "BM1", "Beam", WEAPON_BEAM, 4.0f, 2.0f, 2.0f, 0.0f, 1200.0f);
    weapon(t, "MS1", "Missile", WEAPON_MISSILE, 60.0f, 20.0f, 0.5f, 250.0f, 2500.0f)->fLockTime = 1.0f;
    weapon(t, "TP1", "Torpedo", WEAPON_TORPEDO, 300.0f, 80.0f, 0.2f, 120.0f, 3000.0f)->fLockTime = 2.0f;
    // The mines' charge (what a mine's blast does, and how far a ramming
    // mine flies before it goes off), the tugs' tractor beam (two of them
    // pull a space port), and a row no sample unit carries yet: an energy sphere.
    weapon(t, "MN1", "Mine", WEAPON_MINE, 150.0f, 30.0f, 0.1f, 0.0f, 2500.0f);
    weapon(t, "TR1", "Tractor", WEAPON_TRACTOR_BEAM, 0.0f, 4.0f, 2.0f, 0.0f, 600.0f)->fTowMass = 500.0f;
    // An area weapon: one energy sphere a charge, 0.5 x 4 damage a tick to
    // what it touches, growing by 2% a tick to 250 beyond its firer's radius.
    weapon(t, "ES1", "Energy Sphere", WEAPON_ENERGY_SPHERE, 2.0f, 4.0f, 0.01f, 1.02f, 250.0f)->fMinActivation = 0.5f;

    // The order of these loops decides each unit's index in its race: sample roster, carriers for
    // race 0, player rows, then the jump scout. A row put in earlier shifts the index of those
    // after it.
    for (int race = 0; race < 2; ++race)
        for (const SampleUnit& u : SampleRoster(race)) addUnit(t, race, u);
    for (const CarrierRow& r : CarrierRows()) addRosterRow(t, 0, r);
    for (int race = 0; race < 2; ++race)
        for (const RosterRow& r : PlayerRosterRows(race)) addRosterRow(t, race, r);
    // A scout of each race with a jump drive: it opens a pair of the sample
    // portal, parented by the scout (a negative jump time), every 600 ticks.
    for (int race = 0; race < 2; ++race) {
        // The values follow the member order of RosterRow; the members after the text keep their
        // defaults. Both scouts name one frame, which is made for race 0 and found again for race
        // 1.
        const RosterRow scout{race ? "Zavuruzi Jump Scout" : "Vazod Jump Scout",
                              race ? "elfgt01" : "lfgt01",
                              "Jump Scout Frame",
                              SHIP_FIGHTER,
                              MEDIUM_FIGHTER,
                              "ENG-S",
                              300.0f,
                              60.0f,
                              1,
                              80.0f,
                              1.0f,
                              kJumpScoutText};
        addRosterRow(t, race, scout);
        // addRosterRow returns nothing, so the new row is fetched by its name, which must be
        // unique within the race.
        cssUnitType* u = pFindUnitTypeByName(t.apUnitTypes[race], scout.name);
        u->bJump = 1;
        u->lJumpRecharge = kJumpScoutRecharge;
        u->fJumpTime = -1.0f;
        u->fJumpGrowth = 10.0f;
        // The read-back check refuses a jump drive that names another portal.
        u->iPortalID = kSamplePortalIndex;
    }

    struct WorldRow {
        const char* name;
        const char* model;
        const char* frame;
    };
    // "NONE" matches no frame made above, so those rows end up without one. That is allowed for
    // the sphere, the navigation point and the portal, whose checks ask only for the row.
    const WorldRow world[] = {
        {"Sun", "SUN", "Sun Frame"},           {"Planet", "PLAN1", "Planet Frame"},
        {"Asteroid 1", "AST1", "Asteroid Frame"}, {"Asteroid 2", "AST2", "Asteroid Frame"},
        {"Asteroid 3", "AST3", "Asteroid Frame"}, {"Asteroid 4", "AST4", "Asteroid Frame"},
        {"Sphere", "SPHERE", "NONE"},  // the asteroid clusters' own model
        {"Space Object", "", "NONE"},  // every other world model: effects, star field
        {"Nav Point", kSampleNavPointModel, "NONE"},  // the navigation points the game makes
        {"Portal", kSamplePortalModel, "NONE"},       // the portals the jump drives open
    };
    cssNode*& list = t.apUnitTypes[kWorldObjectCategory];
    for (const WorldRow& w : world) {
        cssUnitType* u = add<cssUnitType>(list, w.name);
        // World objects belong to no race, so the category is -1 although the rows sit in the list
        // at kWorldObjectCategory.
        u->iCategory = -1;
        u->iIndex = iCountNodes(list) - 1;
        qel::copyText(u->acModelName, sizeof u->acModelName, w.model);
        u->pFrame = pFindFrameByName(t.pFrames, w.frame);
        u->afLOD[0] = 20000.0f;
    }
}

// The result is held back until the tables are freed, so the memory is released on failure too.
bool GenTablesArchive(const std::string& dataRoot) {
    cssGameTables tables;
    BuildSampleTables(tables);
    const bool ok = bWriteTablesArchive(tables, dataRoot);
    vFreeTableSet(tables);
    return ok;
}

// Reads the given tables without taking them over; the caller still has to free them.
bool bWriteTablesArchive(const cssGameTables& tables, const std::string& dataRoot) {
    const std::string dbf = qel::fs::join(dataRoot, "dbf");
    // The process number keeps two runs at the same time apart: process 4321 works in
    // ".tables-4321". The folder lies inside "dbf", so creating it also creates the folder that
    // the archive goes into.
    const auto scratch = std::filesystem::path(qel::fs::resolve(dbf)) / (".tables-" + std::to_string(::getpid()));
    std::error_code ec;
    // Clears what a stopped run with the same process number may have left. The error code form
    // keeps both calls from throwing; a folder that could not be made shows up as a failure of the
    // writing below.
    std::filesystem::remove_all(scratch, ec);
    std::filesystem::create_directories(scratch, ec);
    // The rows are written only once the empty set of files is in place.
    bool ok = bCreateEmptyTableSet(scratch.string()) && bWriteTableSet(tables, scratch.string());
    const std::string archive = qel::fs::join(dbf, kTableArchive);
    if (ok) {
        std::vector<std::string> files;
        // The list of files comes from the table schema and not from the folder, so stray files in
        // the scratch folder are not packed.
        for (const TableFile& f : AllTableFiles()) files.push_back((scratch / f.file).string());
        ok = BigFile_bPackFiles(files, archive.c_str());
        if (!ok) std::fprintf(stderr, "tables: cannot pack %s (error %u)\n", archive.c_str(), unsigned(GetLastError()));
    } else {
        for (const std::string& r : TableReports()) std::fprintf(stderr, "tables: %s\n", r.c_str());
    }
    // Read back as the start-up does, into the scratch folder.
    if (ok) {
        cssGameTables check;
        // The lists are looked at only after a successful load. An empty list for either race or
        // for the world objects already counts as a failure.
        ok = bLoadTableArchive(check, archive, scratch.string()) && check.apUnitTypes[0] && check.apUnitTypes[1] &&
             check.apUnitTypes[kWorldObjectCategory];
        // The sun's and the first planet's world models find their
        // world-object rows, each with a frame of its own.
        for (const char* key : {pcWorldModelKey(WorldModelSlot::Sun, 0), pcWorldModelKey(WorldModelSlot::Planet, 1)}) {
            // Stops at the first failure, including one from the load, so a broken archive does
            // not bring a further message for each model.
            if (!ok) break;
            const cssUnitType* row = nullptr;
            for (cssNode* n = check.apUnitTypes[kWorldObjectCategory]; n && !row; n = n->pNext) {
                const auto* u = static_cast<const cssUnitType*>(n->pData);
                if (u && qel::stricmp(u->acModelName, key) == 0) row = u;
            }
            // Fails in three cases: no row has the model, the row has no frame, or its frame is of
            // another class.
            if (!row || !row->pFrame || row->pFrame->iType != WORLD_OBJECT) {
                std::fprintf(stderr, "tables: no world-object row with a frame for the model %s\n", key);
                ok = false;
            }
        }
        // The asteroid clusters of the debris fields find the row of their
        // sphere; the starting satellites of players 1 and 2 find a space
        // port (type number 32, first special value 0) of races 0 and 1.
        bool sphereRow = false;
        for (cssNode* n = check.apUnitTypes[kWorldObjectCategory]; n && !sphereRow; n = n->pNext) {
            const auto* u = static_cast<const cssUnitType*>(n->pData);
            sphereRow = u && qel::stricmp(u->acModelName, pcWorldModelKey(WorldModelSlot::Sphere, 0)) == 0;
        }
        // Reported only while nothing else has failed, so the first fault is not buried under
        // others that follow from it.
        if (ok && !sphereRow) {
            std::fprintf(stderr, "tables: no world-object row for the clusters' model SPHERE\n");
            ok = false;
        }
        for (int race = 0; race < 2 && ok; ++race) {
            bool port = false;
            for (cssNode* n = check.apUnitTypes[race]; n && !port; n = n->pNext) {
                const auto* u = static_cast<const cssUnitType*>(n->pData);
                // The model name must not be empty either, since the satellite needs something to
                // show. The sample ports qualify through "Port Frame" and the 0 that addUnit
                // stores.
                port = u && u->pFrame && u->pFrame->iSpecType == SAMPLE_SPACEPORT && u->fSpecial[0] == 0.0f &&
                       u->acModelName[0];
            }
            if (!port) {
                std::fprintf(stderr, "tables: race %d has no space port for its starting satellite\n", race);
                ok = false;
            }
        }
        // The navigation points the game makes find the row of their model.
        bool navRow = false;
        for (cssNode* n = check.apUnitTypes[kWorldObjectCategory]; n && !navRow; n = n->pNext) {
            const auto* u = static_cast<const cssUnitType*>(n->pData);
            navRow = u && qel::stricmp(u->acModelName, kSampleNavPointModel) == 0;
        }
        if (ok && !navRow) {
            std::fprintf(stderr, "tables: no world-object row for the navigation points' model %s\n",
                         kSampleNavPointModel);
            ok = false;
        }
        // Every jump drive names the sample portal, whose model has its row.
        bool portalRow = false, jumper = false;
        for (cssNode* n = check.apUnitTypes[kWorldObjectCategory]; n && !portalRow; n = n->pNext) {
            const auto* u = static_cast<const cssUnitType*>(n->pData);
            portalRow = u && qel::stricmp(u->acModelName, kSamplePortalModel) == 0;
        }
        for (int race = 0; race < 2; ++race)
            for (cssNode* n = check.apUnitTypes[race]; n; n = n->pNext) {
                const auto* u = static_cast<const cssUnitType*>(n->pData);
                if (!u || !u->bJump) continue;
                jumper = true;
                // There is no early exit here, so every unit with a wrong portal is named in one
                // run.
                if (u->iPortalID != kSamplePortalIndex) {
                    std::fprintf(stderr, "tables: the jump drive of %s names portal %d, not the sample's %d\n",
                                 u->acName, u->iPortalID, kSamplePortalIndex);
                    ok = false;
                }
            }
        if (ok && (!portalRow || !jumper)) {
            std::fprintf(stderr, "tables: no unit with a jump drive, or no world-object row for the portal model %s\n",
                         kSamplePortalModel);
            ok = false;
        }
        // The checks above clear the flag and do not return, so this release and the removal of
        // the scratch folder are reached after a failure as well.
        vFreeTableSet(check);
        if (!ok) std::fprintf(stderr, "tables: %s does not read back\n", archive.c_str());
    }
    std::filesystem::remove_all(scratch, ec);
    return ok;
}
