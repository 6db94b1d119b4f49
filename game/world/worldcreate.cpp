// Creating and ending worlds: the shared objects, a world's start and end in
// their fixed orders, the census and memory lines of the logs, and the mesh
// check behind "BadMeshes.txt".
#include "game/world/worldcreate.h"
#include "game/world/asteroidgen.h"
#include "game/world/worldscenery.h"

#include <sys/sysinfo.h>

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <strings.h>
#include <utility>

#include "game/bodies/asteroid.h"
#include "game/bodies/blaster.h"
#include "game/bodies/body.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/bodies/bodykinds.h"
#include "game/scene/motion/missionservices.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/formation.h"
#include "game/bodies/missile.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/foundation/big_file.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/models/mesh.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/vtx.h"
#include "game/players/gameevents.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/motion/transformai_pools.h"
#include "game/players/race.h"
#include "game/scene/camera.h"
#include "game/scene/renderlist.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/scriptworld.h"
#include "game/tables/records.h"
#include "game/tables/research.h"
#include "game/tables/tables.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/d3dtextr.h"
#include "game/world/texturemodes.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worlddefinition.h"
#include "game/world/worldmovie.h"
#include "game/world/worldplayers.h"
#include "game/world/worldraces.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"

// Builds and tears down the game's worlds in fixed orders. vCreateObjects loads the models,
// scripts and tables that worlds share, bCreateWorld then starts one world on top of them, and
// bDestroyWorld and DestroyObjects undo these in reverse. The steps work mostly through global
// state (player slots, archives, model tables and the loading and switching flags), so their order
// matters more than their arguments. Bodies that are destroyed stay listed until a flush, which is
// why the code tests bDestroyed throughout. The rest reports on that state: census and memory
// lines, a mesh check, and the rules for a body leaving its player.
std::vector<std::string>* g_pWorldStepTrace = nullptr;
// True from just before the mission starts until vCreateBodies has returned; bCreateWorld is what
// sets and clears it here.
bool g_bWorldLoading = false;
// True from the end-mission call in bDestroyWorld until the players are gone, so code called in
// between can tell a world's teardown from normal play.
bool g_bWorldSwitching = false;
// The timeGetTime value, in milliseconds, taken when bCreateWorld has its players and is about to
// start the mission.
unsigned g_uWorldStartTime = 0;
// Put back to -1 as the last act of bCreateWorld, so an outcome set while the world was being
// built does not survive into play.
int g_iMissionOutcome = -1;
// Stays -1 until vCreateObjects looks the texture up, which it does once the world definition has
// been read.
int g_iAsteroidTexture = -1;
cssNode* ParticleSystemList = nullptr;

// The flag is cleared together with the classes, so bDefinitionLoaded does not stay true over
// empty lists.
void cssWorld::vFreeDefinitionLists() {
    vFreeWorldObjectClasses();
    bDefinitionLoaded = false;
}

// The world is a function-local static: it is built on the first call, and every caller shares the
// same object. Starting a new world therefore reuses this one and resets its parts instead of
// replacing it.
cssWorld& World_rWorld() {
    static cssWorld world;
    return world;
}

namespace {

// With no trace vector installed this does nothing. When one is installed, the names pile up in
// call order, so moving or renaming a step changes the recorded trace.
void vStep(const char* name) {
    if (g_pWorldStepTrace) g_pWorldStepTrace->push_back(name);
}

// Each loading message is also a trace step, under the same text the player sees.
void vLoading(const char* text) {
    vStep(text);
    World_InterfaceCalls().vAddLoadingMessage(text);
}

const char* pcBodyName(const cssBodyTransform* body) { return body->acName[0] ? body->acName : "?"; }

// Where the shared objects of a scenario are unpacked: its members go to the
// temporary folder. False (and the scenario named) when it cannot be read.
bool bExtractScenario(const char* scenarioPath) {
    // A missing file is tested for first so that the log can tell it apart from one that exists
    // but cannot be unpacked, which is named further down.
    if (!qel::fs::exists(scenarioPath)) {
        StuffOut("vCreateObjects: the scenario %s is missing; every shared object loads",
                 BigFile_sPrintableName(scenarioPath).c_str());
        return false;
    }
    if (BigFile_bExtractScenario(scenarioPath, g_Settings.tmp_directory, true)) return true;
    BigFile_vNameUnopened(scenarioPath, "scenario", "every shared object loads without it");
    return false;
}

// The scenario's member of the given extension in the temporary folder.
std::string sScenarioMember(const char* scenarioPath, const char* extension) {
    // Only the last dot counts: a base name of "a.b.scn" with ".ini" gives "a.b.ini" in the
    // temporary folder. A name without a dot keeps its whole text and gains the extension.
    std::string stem = pBaseName(scenarioPath);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    return std::string(g_Settings.tmp_directory) + "\\" + stem + extension;
}

// Takes the pointer by reference and nulls it, so closing the same field twice, or one that was
// never opened, is harmless.
void vCloseArchive(BigFileArchive*& archive) {
    if (archive) BigFile_Close(archive);
    archive = nullptr;
}

// The census lists: the name of each and the kinds it counts.
struct CensusList {
    const char* name;
    int kind;
};
// The order here is the order of the census lines in the log. Kinds that are not listed, such as
// zones and formations, are left out of those lines, although World_Census still counts them in
// its total.
constexpr CensusList kCensusLists[] = {
    {"Starfield", TRANSFORMTYPE_STARFIELD}, {"Fog", TRANSFORMTYPE_FOG},           {"Dust", TRANSFORMTYPE_DUST},
    {"Sun", TRANSFORMTYPE_SUN},             {"Planet", TRANSFORMTYPE_PLANET},     {"Asteroid", TRANSFORMTYPE_ASTEROID},
    {"SpacePort", TRANSFORMTYPE_SPACEPORT}, {"Satellite", TRANSFORMTYPE_SATELLITE}, {"Ship", TRANSFORMTYPE_SHIP},
    {"Character", TRANSFORMTYPE_CHARACTER}, {"Impact", TRANSFORMTYPE_IMPACT},     {"Shield", TRANSFORMTYPE_SHIELD},
    {"Beam", TRANSFORMTYPE_BEAM},           {"Blaster", TRANSFORMTYPE_BLASTER},   {"Missile", TRANSFORMTYPE_MISSILE},
    {"Explosion", TRANSFORMTYPE_EXPLOSION}, {"Scanner", TRANSFORMTYPE_SCANNER},   {"NavPoint", TRANSFORMTYPE_NAVPOINT},
};

// The attribute lets the compiler check the arguments against the format: the format is argument 1
// and the values begin at argument 2.
std::string sFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string sFormat(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Bounded by the buffer: longer text is cut to 511 characters plus the terminating zero, so a
    // very long caption loses its tail but does not overrun.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Saturates instead of wrapping: 8 GB (8589934592 bytes) comes out as 4294967295, where a plain
// cast would give 0.
unsigned uClamp(unsigned long long value) { return value > UINT_MAX ? UINT_MAX : unsigned(value); }

const char kBodiesBanner[] = "*************************************************************************";

}  // namespace

// ---------------------------------------------------------------------------
// The shared objects.
// ---------------------------------------------------------------------------

cssModel* BindUnitModels(cssNode* unitTypes) {
    // Sets pModel on each unit type by matching its model name, ignoring case, against the loaded
    // model tables. A type without a match keeps the pModel it had, which is why the callers
    // unbind the types first. Returns the last model bound, or null when nothing matched.
    cssModel* last = nullptr;
    for (cssNode* n = unitTypes; n; n = n->pNext) {
        auto* type = static_cast<cssUnitType*>(n->pData);
        if (!type || !type->acModelName[0]) continue;
        for (cssObject* object : g_ModelTables.aprModels.apr) {
            // The table ends at its first null entry, so objects behind a gap are not looked at.
            if (!object) break;
            // An object with the right name but no model 0 is passed over and the search goes on,
            // so a later object of the same name can still supply the model.
            if (strcasecmp(object->acName, type->acModelName) != 0 || !object->pGetModel(0)) continue;
            type->pModel = object->pGetModel(0);
            last = type->pModel;
            break;
        }
    }
    return last;
}

namespace {
bool bMineBody(int unitType) { return unitType == MINE_BODY || unitType == MINE2_BODY || unitType == MINE3_BODY; }

// The sub-system parts a model gives a body: lights, logo, launch silo and
// detachables.
int iCountSubSystems(cssBodyModel* model) {
    // The sub-system is built only to be counted. The unique_ptr frees it on return, so the body
    // model gains nothing from the call; the result runs from 0 to 4.
    const std::unique_ptr<cssBodySubSystem> sub = cssBodySubSystem::pCreate(model, nullptr);
    if (!sub) return 0;
    return int(sub->pLite != nullptr) + int(sub->pLogo != nullptr) + int(sub->pSilo != nullptr) +
           int(sub->pDetachable != nullptr);
}
}  // namespace

// Writes the radii and part counts of one model into the design of every unit type that names it.
// Several types may share a model, so the walk does not stop at the first match. Types without a
// pFrame have nowhere to store the values and are skipped.
void World_vComputeModelDesigns(const char* modelName, cssBodyModel* body) {
    if (!modelName || !body) return;
    int total = 0;
    for (int category = 0; category < kUnitCategories; ++category) {
        for (cssNode* n = pGetUnitTypeList(category); n; n = n->pNext) {
            auto* type = static_cast<cssUnitType*>(n->pData);
            if (!type || !type->pFrame || strcasecmp(type->acModelName, modelName) != 0) continue;
            cssFrameStats& design = *type->pFrame;
            // The first radius is always taken from the model, while the other two are filled only
            // when they hold no positive value. With a body radius of 12, radii of 5, 0 and 8
            // become 12, 12 and 8. The negated test also replaces a NaN, which "<= 0" would let
            // through.
            design.afModelRadius[0] = body->fRadius;
            for (int r = 1; r < 3; ++r)
                if (!(design.afModelRadius[r] > 0.0f)) design.afModelRadius[r] = body->fRadius;
            int32_t* counts = design.aiHardpoints;
            // Fills the first four counts from the model's mounts. It must run before the mine
            // rule below, which overwrites the fourth.
            cssBodyWeapon::vCollectMounts(body, &counts[0], &counts[1], &counts[2], &counts[3]);
            // A mine body counts as having exactly one of these, whatever its model's mounts gave.
            if (bMineBody(design.iSpecType)) counts[3] = 1;
            counts[4] = 1;
            counts[5] = 2;
            counts[6] = cssBodyEngine::iCountBoosters(body);
            counts[7] = iCountSubSystems(body);
            total += counts[0] + counts[1] + counts[2] + counts[3] + counts[6] + counts[7] + 3;
            counts[8] = total;
        }
    }
}

// Expects an array that ends in a null pointer; a null array is accepted and only the flush runs.
// The body model built for each object is temporary and goes at the end of its turn, so the
// designs must copy values from it and keep no pointers to it.
void vComputeDesignStats(cssObject* const* models) {
    for (cssObject* const* m = models; m && *m; ++m) {
        const std::shared_ptr<cssBodyModel> body = cssBodyModel::FromObject(**m);
        World_vComputeModelDesigns((*m)->acName, body.get());
    }
    // The research lists hold the unit types themselves, so they read the
    // new values as they stand; nothing of them is kept aside to refresh.
    vFlushDestroyedObjects();
}

// The table must end in a null pointer, as vComputeDesignStats walks it without a length.
void World_vComputeMineDesignStats(cssObject** mineTable) { vComputeDesignStats(mineTable); }

// Joins the world definition's objects with the loaded models. The two sources are read
// differently: nulls in aprAll are gaps to skip, while the first null in the model tables is their
// end.
std::vector<cssObject*> World_DesignModels() {
    std::vector<cssObject*> models;
    const WorldObjectClasses& classes = g_WorldObjectClasses;
    for (cssObject* object : classes.aprAll)
        if (object) models.push_back(object);
    for (cssObject* object : g_ModelTables.aprModels.apr) {
        if (!object) break;
        models.push_back(object);
    }
    // The closing null is what ends the walk in vComputeDesignStats. It also means that the
    // returned vector is never empty.
    models.push_back(nullptr);
    return models;
}

namespace {
// Owns the body models that the asteroid rows point to. The rows hold plain pointers, so these
// shared pointers must live at least as long as the rows do.
std::vector<std::shared_ptr<cssBodyModel>>& AsteroidRowBodyModels() {
    static std::vector<std::shared_ptr<cssBodyModel>> models;
    return models;
}
}  // namespace

// Reads the asteroid classes of the world definition, so it has to follow bLoadWorldDefinition. A
// row keeps its class's index: if class 1 has no object, row 1 stays null and class 2 still lands
// in row 2.
void World_vFillAsteroidRows() {
    std::vector<std::shared_ptr<cssBodyModel>> models;
    std::vector<const cssBodyModel*> rows(static_cast<size_t>(kAsteroidModelRows), nullptr);
    const WorldClassTable& table = g_WorldObjectClasses.aTables[WORLD_ASTEROID];
    // Three limits hold at once: the table's own count, the fixed number of rows, and the real
    // size of the vector in case the count is larger.
    for (int i = 0; i < table.iCount && i < kAsteroidModelRows && size_t(i) < table.apr.size(); ++i) {
        const cssObject* object = table.apr[size_t(i)];
        if (!object) continue;
        std::shared_ptr<cssBodyModel> model = cssBodyModel::FromObject(*object);
        if (!model) continue;
        rows[size_t(i)] = model.get();
        models.push_back(std::move(model));
    }
    // The new rows go in before the old owners are replaced. In the other order the rows would for
    // a moment point to freed models.
    AsteroidModelRows() = std::move(rows);
    AsteroidRowBodyModels() = std::move(models);
}

void World_vEmptyAsteroidRows() {
    // The pointers go before their owners, for the same reason as in World_vFillAsteroidRows.
    AsteroidModelRows().clear();
    AsteroidRowBodyModels().clear();
}

// Clears pModel in the categories below kWorldObjectCategory, the same ones that vCreateObjects
// binds. It runs before the race catalogues are freed, so no unit type is left pointing to a model
// that went with them.
void World_vUnbindUnitModels() {
    for (int category = 0; category < kWorldObjectCategory; ++category)
        for (cssNode* n = pGetUnitTypeList(category); n; n = n->pNext)
            if (auto* type = static_cast<cssUnitType*>(n->pData)) type->pModel = nullptr;
}

// Loads everything that worlds share and binds it to the unit types. A null, empty or unreadable
// scenario path is no failure: the definition then comes from world.ini in the temporary folder
// and all objects load. bCreateWorld builds its bodies from the result, so this has to run first.
void vCreateObjects(const char* scenarioPath) {
    vStuffoutMemoryStatus("Before alloc vCreateObjects()");
    vStep("objects: empty the model tables");
    World_vUnbindUnitModels();
    World_vFreeRaceCatalogues();

    vLoading("Scripts...");
    World_SharedObjects().LoadParticleScripts();

    vLoading("World Objects...");
    WorldKeptArchives& kept = g_WorldArchives;
    vCloseWorldTextures();
    const std::string models = std::string(g_Settings.models_directory) + "\\pod.res";
    kept.pModels = BigFile_Open(models.c_str());
    // A missing model archive is only logged; loading goes on with the pointer null.
    if (!kept.pModels) BigFile_vNameUnopened(models.c_str(), "model archive", "the races' models stay empty");
    // A scenario that cannot be read is named; the shared objects then load
    // in full, as for no scenario.
    const bool bScenario = scenarioPath && *scenarioPath && bExtractScenario(scenarioPath);
    const std::string definition = bScenario ? sScenarioMember(scenarioPath, ".ini")
                                             : std::string(g_Settings.tmp_directory) + "\\world.ini";

    vStep("objects: texture archives");
    kept.pShared = BuildTexturePath("shared");
    kept.pZavuruzis = BuildTexturePath("zavuruzis");
    kept.pWorld = BuildTexturePath("world");
    // These three archives are held in locals, not in the kept set, because they are needed only
    // while the definition and its textures are read. They are closed a few lines below.
    BigFileArchive* planets = BuildTexturePath("planets");
    BigFileArchive* moons = BuildTexturePath("moons");
    BigFileArchive* nebulas = BuildTexturePath("nebulas");
    vStep("objects: world definition");
    // The old definition is freed before the new one is read, so if the load fails the lists are
    // empty and the flag is false, with no trace of the previous world's classes.
    World_rWorld().vFreeDefinitionLists();
    World_rWorld().bDefinitionLoaded = bLoadWorldDefinition(definition.c_str(), kWorldModelScale);
    World_vFillAsteroidRows();
    g_iAsteroidTexture = Textr_iFindTexture("ast.bmp");
    vCloseArchive(planets);
    vCloseArchive(moons);
    vCloseArchive(nebulas);
    kept.pVazod = BuildTexturePath("vazod");

    // A scenario's catalogue usage member names what its set used: with it
    // (and "recreate_objects_on_load" on) only that loads, else everything.
    cssStream usage;
    // True only when three things hold: the scenario was unpacked, the setting is on, and its
    // usage member exists and opens. If one fails, every object loads, which is slower but
    // complete.
    bool bListed = false;
    if (bScenario && g_Settings.Scenario.recreate_objects_on_load) {
        const std::string member = sScenarioMember(scenarioPath, ".rce");
        bListed = qel::fs::exists(member.c_str()) && usage.bOpen(STREAM_LOAD, member.c_str(), " \t\r\n");
    }
    vStep(bListed ? "objects: listed" : "objects: all");
    vLoading("Vazod Objects...");
    vLoading("Effect Objects...");
    kept.pEffects = BuildTexturePath("effects");
    // The old effect objects go just before the new ones load, so a repeated call replaces the set
    // and does not add to it. The weapon objects below follow the same pattern.
    World_SharedObjects().FreeEffectObjects();
    if (bListed)
        World_SharedObjects().LoadListedEffectObjects(usage, kWorldModelScale);
    else
        World_SharedObjects().LoadEffectObjects(kWorldModelScale);
    vCloseArchive(kept.pEffects);
    // Race 0's catalogue, then "Zavuruzi Objects..." race 1, then "Extra
    // Special Objects..." with the aliens' archive open, races 2 to 4.
    World_iLoadRaceCatalogues(g_Settings.tmp_directory, World_iModelDetail(), kWorldModelScale,
                              bListed ? &usage : nullptr, [&kept](int race) {
                                  if (race == 1) vLoading("Zavuruzi Objects...");
                                  if (race == 2) {
                                      vLoading("Extra Special Objects...");
                                      kept.pAliens = BuildTexturePath("aliens");
                                  }
                              });
    // The pointer is set by the callback above when race 2 comes up. vCloseArchive accepts null,
    // so nothing special is needed if the archive was not opened.
    vCloseArchive(kept.pAliens);
    vLoading("Weapon Objects...");
    kept.pWeapons = BuildTexturePath("weapons");
    World_SharedObjects().FreeWeaponObjects();
    if (bListed)
        World_SharedObjects().LoadListedWeaponObjects(usage, kWorldModelScale);
    else
        World_SharedObjects().LoadWeaponObjects(kWorldModelScale);
    // The one usage stream serves the effects, the races and the weapons in turn, so it can be
    // freed only after the weapons have loaded.
    usage.vFree();
    vCloseWorldTextures();

    WorldSharedObjects& shared = World_SharedObjects();
    StuffOut("vCreateObjects: world definition %s, %d particle scripts, %d effect objects, %d weapon objects",
             World_rWorld().bDefinitionLoaded ? "read" : "not read", shared.iParticleScripts(),
             shared.iEffectObjects(), shared.iWeaponObjects());

    vLoading("Initializing Stats...");
    // Binding looks names up in the model tables, so it has to wait until every catalogue is
    // loaded; an earlier call would leave later models unbound.
    for (int category = 0; category < kWorldObjectCategory; ++category) BindUnitModels(pGetUnitTypeList(category));
    World_vFillDebrisModelTable();
    vLoading("Verifying Databases...");
    // The vector returned here is a temporary that lives until the end of this statement, long
    // enough for the call. Its data pointer must not be kept beyond that.
    vComputeDesignStats(World_DesignModels().data());
    vLoading("Verifying Databases...");
    // The mesh sets the loads shared are built into their models: the list
    // that shared them goes (a later load reads its file afresh).
    vStep("objects: preloaded objects");
    FreeObjList();
    vStuffoutMemoryStatus("After vCreateObjects()");
}

// The counterpart of vCreateObjects, for use after bDestroyWorld, since a world's bodies are built
// from these objects. The asteroid and debris tables are emptied before the definition lists, and
// the unit types are unbound before the race catalogues, so that pointers go before the things
// they point to.
void DestroyObjects() {
    vStep("objects: effect objects");
    World_SharedObjects().FreeEffectObjects();
    vStep("objects: weapon objects");
    World_SharedObjects().FreeWeaponObjects();
    vStep("objects: definition lists");
    World_vEmptyAsteroidRows();
    World_vEmptyDebrisModelTable();
    World_rWorld().vFreeDefinitionLists();
    vStep("objects: particle scripts");
    World_SharedObjects().FreeParticleScripts();
    vStep("objects: races");
    World_vUnbindUnitModels();
    World_vFreeRaceCatalogues();
}

// ---------------------------------------------------------------------------
// A world's start.
// ---------------------------------------------------------------------------

bool World_bScenarioReadable(const char* scenarioPath) {
    const char* path = scenarioPath ? scenarioPath : "";
    if (*path && qel::fs::exists(path) && BigFile_bExtractScenario(path, g_Settings.tmp_directory, true)) return true;
    BigFile_vNameUnopened(path, "Scenario", "it is not loaded and the running world goes on");
    return false;
}

bool World_bReplaceWithScenario(const char* scenarioPath) {
    // Nothing of the running world goes before the scenario is known to be
    // readable: a missing or damaged one would leave an empty world.
    if (!World_bScenarioReadable(scenarioPath)) return false;
    // The order is strict: the world goes before the shared objects its bodies use, and the new
    // objects stand before the new world is built from them.
    bDestroyWorld();
    DestroyObjects();
    vCreateObjects(scenarioPath);
    return bCreateWorld(scenarioPath);
}

// Starts a world on the shared objects that vCreateObjects has loaded. A null or empty path means
// the default scenery. It always returns true, so a caller that has to know whether a scenario can
// be read must ask World_bScenarioReadable beforehand.
bool bCreateWorld(const char* scenarioPath) {
    ++g_WorldStandinLog.iWorldsCreated;
    g_WorldStandinLog.lastScenario = scenarioPath ? scenarioPath : "";
    vStep("create: begin");
    // A new world's bodies are numbered from 0 in their classes, whatever
    // worlds came before it; the simulation inputs are the local settings,
    // or the network profile in a network game.
    vResetBodyClassCounters();
    Simulation_vBeginWorld();
    // The scripts' timers, switches and runner state start over.
    Scripting_vBeginWorld();
    vStep("create: audio");
    World_Audio().vInitialize();
    vStep("create: players");
    // The players of the new world (iNumPlayers as the game set it). The
    // scenario file set makes them from a scenario once it is read here.
    vAllocatePlayers(true);
    World_vLinkPlayerRaces();

    g_uWorldStartTime = timeGetTime();
    g_bWorldLoading = true;
    vStep("create: start mission");
    World_InterfaceCalls().vStartMission();
    World_SharedObjects().vResetEffectSlots();
    vCreateBodies(scenarioPath);
    g_bWorldLoading = false;

    if (g_Settings.Debug.print_on_obj) {
        vLoading("Validating Meshes...");
        // If the report file cannot be opened the check is skipped without a message and the world
        // starts as usual.
        if (FILE* out = qel::fs::open("BadMeshes.txt", "wb")) {
            World_iValidateMeshes(g_ModelTables.aprModels.apr, out);
            std::fclose(out);
        }
    }

    vStep("create: world extent");
    // From here on the steps need the finished world: vCreateBodies has placed the bodies, and the
    // loading flag is already down.
    World_InterfaceCalls().vUpdateWorldExtent();
    World_rWorld().FogOfWar.vInitGrid();
    World_InterfaceCalls().vSelectDefaultBody();
    vMarkAsteroidsInPlayArea();
    vStep("create: audio settings");
    World_Audio().vApplySettings();
    World_vResetCounters();
    World_vSetRunning(true);
    Runner_vInstallBodyHooks();
    // The default scenery made the system triggers with its sun; a scenario
    // gets them here, once its bodies stand.
    if (scenarioPath && *scenarioPath) vCreateSystemTriggers();
    g_iMissionOutcome = -1;
    return true;
}

// Turns every seated player into a computer player, the viewing one included, and prints their
// research and build settings to the log. The override settings are then switched off so that the
// players decide for themselves.
void World_vStartComputerTest() {
    for (int p = 0; p < iNumPlayers; ++p) {
        cssPlayer* player = aprPlayers[p];
        if (!player) continue;
        player->bIsAI = 1;
        player->vPrintResearchSettings();
        player->vPrintBuildSettings();
    }
    g_Settings.Interface.flag_queue = 1;
    // The switches that would let the settings steer the computer players.
    g_Settings.Bodies.flag_override_ai = 0;
    g_Settings.Bodies.flag_override_doctrine = 0;
    g_Settings.Bodies.flag_override_resources = 0;
    g_Settings.Bodies.flag_override_research_tree = 0;
    g_Settings.Bodies.flag_override_build_size = 0;
    // The world began with its simulation inputs already taken from the
    // settings: the running world's record follows them.
    g_Simulation.bQueues = 1;
    g_Simulation.bOverrideAi = 0;
    g_Simulation.bOverrideResources = 0;
    g_Simulation.bOverrideResearchTree = 0;
}

// Fills the new world. The body list and the render list come first, then the scenery, then the
// players who take their seats in it. In scenario edit mode the players get no selection,
// resources or camera change, and the settings are not applied.
void vCreateBodies(const char* scenarioPath) {
    vStuffoutMemoryStatus("Before vCreateBodies()");
    vStep("bodies: lists");
    World_vCreateBodyList();
    // The render list the frames of this world fill, no particle system yet
    // and the repair beam's tables.
    RenderList_vCreate();
    // Particle systems still listed from before are dropped here, so the world starts with an
    // empty list.
    iDeleteNodeList(ParticleSystemList);
    World_SharedObjects().vBuildSinCosTables();
    // A null and an empty path mean the same: there is no scenario, so the default scenery is
    // built and the players are seated in it.
    const bool scenery = !scenarioPath || !*scenarioPath;
    if (scenery) {
        vStep("bodies: default scenery");
        vBuildScenery();
    }
    World_vSeatPlayers(scenery);
    if (!g_Settings.Scenario.flag_scenario_edit_mode) {
        vStuffoutMemoryStatus("Before alloc players bodies");
        const int viewing = iViewingPlayer;
        // The viewing player may be out of range or an empty slot, so all three tests must pass
        // before its current body is read.
        if (viewing >= 0 && viewing < iNumPlayers && aprPlayers[viewing])
            World_InterfaceCalls().bSelectBody(aprPlayers[viewing]->prGetCurrentBody());
        const int resources = World_rWorld().pComputerSettings->iStartingResources;
        // Every seated player gets the same starting amount, the one in the world's computer
        // settings. Empty slots are skipped.
        for (int p = 0; p < iNumPlayers; ++p)
            if (aprPlayers[p]) aprPlayers[p]->iSetResources(float(resources), 1);
        // The computer test runs only in a default world; in a scenario the setting has no effect
        // here.
        if (g_Settings.Debug.ai_test && (!scenarioPath || !*scenarioPath)) World_vStartComputerTest();
        if (scenarioPath && *scenarioPath) World_vStartScenarioDesigns(World_rWorld().pScenarioHeader->iGameType);
        World_InterfaceCalls().vSetCameraFree();
        vStuffoutMemoryStatus("After alloc players bodies");
        vStep("bodies: apply settings");
        g_Settings.vApply();
    }
    vStep("bodies: personality prints");
    World_vPrintPersonalities();
    vStuffoutMemoryStatus("After vCreateBodies()");
}

// ---------------------------------------------------------------------------
// A world's end.
// ---------------------------------------------------------------------------

bool bDestroyWorld() {
    // Counts the worlds ended, beside iWorldsCreated, which bCreateWorld raises.
    ++g_WorldStandinLog.iWorldsDestroyed;
    vStep("destroy: movie and audio");
    if (g_pMovieScript && g_pMovieScript->iState == kMovieScriptPlaying) g_pMovieScript->vStop();
    // The models and unit types the movie script found its bodies by go with the world.
    World_rMovieWorld().vForgetCatalogue();
    World_Audio().vShutdown();
    World_vSetRunning(false);
    vStep("destroy: current bodies");
    for (int p = 0; p < iNumPlayers; ++p) {
        if (!aprPlayers[p]) continue;
        // Every player lets go of its current body, but only the viewing player's camera is reset.
        // The cast gives null for a missing camera or one of another type, and both are then left
        // alone.
        aprPlayers[p]->vSetCurrentBody(nullptr);
        if (p != iViewingPlayer) continue;
        // The viewer's camera lets go of what it followed.
        if (auto* camera = dynamic_cast<cssCameraTransform*>(aprPlayers[p]->prGetCamera())) camera->vSetMode(0);
    }
    vStep("destroy: end mission");
    g_bWorldSwitching = true;
    World_InterfaceCalls().vEndMission();
    // What the players hold of the world's bodies lets go before the bodies
    // go: their groups, their map pings, and (after the triggers) the body
    // a computer player holds by a counted reference, which would otherwise
    // keep that body waiting beyond its world.
    vStep("destroy: groups and pings");
    // Walks the whole slot array and not just the first iNumPlayers, so a player in a slot beyond
    // that count lets go of its bodies too.
    for (cssPlayer* player : aprPlayers) {
        if (!player) continue;
        player->vReleaseGroups();
        player->vClearPings();
    }
    vStep("destroy: game events");
    Players_rGameEvents().vClear();
    // The triggers of the three lists, the registries and the attack
    // watches go with the world.
    vStep("destroy: triggers");
    Scripting_vEndWorld();
    vStep("destroy: computer players' bodies");
    for (cssPlayer* player : aprPlayers)
        if (player && player->prAIState) player->prAIState->prMainForceLeader.vReset();
    vStep("destroy: effect slots");
    World_SharedObjects().vCloseEffectSlots();
    // The bodies go while the players still exist, because vDestroyBodies reads the viewing
    // player's slot to free its camera. Destroying the players first would take that camera away
    // from it.
    vDestroyBodies();
    vStep("destroy: players");
    vDestroyPlayers();
    g_bWorldSwitching = false;
    vStep("destroy: fog of war");
    World_rWorld().FogOfWar.vFree();
    // The fog factors and the race research trees are the world's: the next
    // world starts with every factor at 1.0 and reads its trees afresh.
    FogFactors().vReset();
    vFreeResearchTrees(g_ResearchTrees);
    vStep("destroy: pooled nodes");
    vFreeAllPooledNodes();
    return true;
}

void World_vClearAsteroidFields() {
    // The front group is fetched anew on each pass because the list shrinks as groups are deleted.
    // The loop ends only because a group leaves the list when it is cleared or deleted; a change
    // there that kept it listed would make this run forever.
    while (!OrbitGroup::List().empty()) {
        OrbitGroup* group = OrbitGroup::List().front();
        group->vClear();
        delete group;
    }
}

// Destroys every body of the world, with a census in the log before and after. The two flags
// raised at the start stay up through the final flushes and are lowered together at the end, so an
// early return added in between would leave both set.
void vDestroyBodies() {
    // Nothing given back while the bodies go is pooled again.
    g_bDestroyingBodies = 1;
    bDestroyingBodies = true;
    vStep("bodies: purge servers");
    // When bDestroyWorld is the caller the audio has already been shut down once, so vShutdown
    // must tolerate a second call.
    World_Audio().vShutdown();
    Bodies_vStopFeedingSound();
    vPurgeBodyServers();
    StuffOut("%s Before vDestroyBodies()", kBodiesBanner);
    vLogWorldCensus();
    vStep("bodies: free camera");
    if (iViewingPlayer >= 0 && iViewingPlayer < iNumPlayers && aprPlayers[iViewingPlayer])
        if (cssBodyTransform* camera = aprPlayers[iViewingPlayer]->prGetCamera())
            camera->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
    vStep("bodies: effects");
    World_SharedObjects().vDestroyEffectBodies();
    vStep("bodies: zones");
    // The zones are gathered into a list of their own first, since destroying a body may change
    // the live list that is being walked.
    std::vector<cssBodyTransform*> zones;
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body && body->iTransformType == TRANSFORMTYPE_ZONE) zones.push_back(body);
    for (cssBodyTransform* zone : zones) {
        StuffOut("@@--**--@@ Blanking %s", pcBodyName(zone));
        zone->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        // The mission given just before may already have destroyed the zone, so the flag is read
        // again to avoid destroying it twice.
        if (!zone->bDestroyed) zone->bDestroy(false);
    }
    vStep("bodies: body transforms");
    // Every body goes, formations of unit class 1 too: none may outlive the
    // world holding pointers into it.
    std::vector<cssBodyTransform*> bodies = cssBodyTransform::AllBodyTransforms();
    // This walks a copy, so changes to the live list do not disturb it. A body may have been
    // destroyed along with an earlier one, which the flag shows; reading that flag relies on
    // destroyed bodies keeping their memory until the flush below.
    for (cssBodyTransform* body : bodies) {
        if (!body || body->bDestroyed) continue;
        StuffOut("@@--**--@@ Blanking %s", pcBodyName(body));
        body->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 0);
        body->bDestroy(false);
    }
    vStep("bodies: sounds");
    {
        // The sound's last step sees the world as a game sees it, not as the
        // editor does; then every positional sound stops.
        const int editMode = std::exchange(g_Settings.Scenario.flag_scenario_edit_mode, 0);
        World_Audio().vUpdate();
        World_Audio().vStopAllSlots3D();
        g_Settings.Scenario.flag_scenario_edit_mode = editMode;
    }
    vStep("bodies: flush");
    // The fields left let go of their centres and mist rings before these are flushed.
    World_vClearAsteroidFields();
    vFlushDestroyedObjects();
    // The servers are emptied between two flushes: the first clears the bodies destroyed above,
    // and the second takes whatever emptying the servers has released.
    vEmptyItemServers();
    vFlushDestroyedObjects();
    // This census comes after the flushes, so a count above zero names a kind of body that
    // something still holds.
    vLogWorldCensus();
    vStep("bodies: free lists");
    iDeleteNodeList(ParticleSystemList);
    RenderList_vDestroy();
    World_vDestroyBodyList();
    bDestroyingBodies = false;
    g_bDestroyingBodies = 0;
    StuffOut("%s After vDestroyBodies()", kBodiesBanner);
}

// Destroys the listed bodies and logs each result. Null and already destroyed entries are skipped
// without a line, yet they still use up an index, so the logged numbers are positions in the list
// as it was passed in. On a refusal the reference count is logged too, as a hint that something
// still holds the body.
void vDestroyBodyList(const std::vector<cssBodyTransform*>& bodies, const char* name) {
    // A copy is walked because the caller may pass the live body list, which bDestroy can change
    // during the loop.
    const std::vector<cssBodyTransform*> list = bodies;
    for (size_t i = 0; i < list.size(); ++i) {
        cssBodyTransform* body = list[i];
        if (!body || body->bDestroyed) continue;
        if (body->bDestroy(false))
            StuffOut("--------------------------------------- Destroyed %s indexed %d", name ? name : "", int(i));
        else
            StuffOut("--------------------------------------- Can't destroy %s indexed %d, RefCount %d Name %s",
                     name ? name : "", int(i), int(body->iRefCount), pcBodyName(body));
    }
}

// Gives one line per listed kind, even when its count is zero. Destroyed bodies that are not yet
// flushed are part of the first number: five ships of which two are destroyed read "Ship = 5,
// Destroyed = 2".
std::vector<std::string> World_CensusLines() {
    std::vector<std::string> lines;
    for (const CensusList& list : kCensusLists) {
        int entries = 0, destroyed = 0;
        for (const cssBodyTransform* body : cssBodyTransform::AllBodyTransforms()) {
            if (!body || body->iTransformType != list.kind) continue;
            ++entries;
            if (body->bDestroyed) ++destroyed;
        }
        lines.push_back(sFormat("!!!---!!!---!!!---!!! %s = %d, Destroyed = %d", list.name, entries, destroyed));
    }
    return lines;
}

void vLogWorldCensus() {
    // The line is passed as an argument to "%s", not as the format itself, so a percent sign in it
    // would print as it stands.
    for (const std::string& line : World_CensusLines()) StuffOut("%s", line.c_str());
}

// Takes totals for the moment of the call. iBodies is the plain length of the body list, so
// destroyed bodies still waiting in it count as well, and iDeferred is the length of the deferred
// delete list.
WorldCensus World_Census() {
    WorldCensus census;
    census.iBodies = int(cssBodyTransform::AllBodyTransforms().size());
    census.iDeferred = iCountNodes(DeferredDeleteList);
    for (const cssPlayer* p : aprPlayers)
        if (p) ++census.iPlayers;
    return census;
}

// The machine's memory as the log shows it: the physical memory, the swap
// as the page file and the address space of the process.
std::vector<std::string> World_MemoryStatusLines(const char* title) {
    struct sysinfo info {};
    unsigned long long total = 0, avail = 0, swapTotal = 0, swapFree = 0;
    // If the call fails all the figures stay 0, and the lines are still produced with zeros.
    if (sysinfo(&info) == 0) {
        // sysinfo gives its sizes in units of mem_unit bytes. A unit of 0 is read as 1, since
        // multiplying by it would wipe out every figure. The unit is 64 bits wide, so the products
        // do not overflow where long has 32 bits.
        const unsigned long long unit = info.mem_unit ? info.mem_unit : 1;
        total = info.totalram * unit;
        avail = (info.freeram + info.bufferram) * unit;
        swapTotal = info.totalswap * unit;
        swapFree = info.freeswap * unit;
    }
    // The used share in whole percent, rounded down: 8 GB in total with 6 GB available gives 25.
    // The minimum keeps the unsigned subtraction from wrapping if more is reported available than
    // exists, and a total of 0 avoids the division.
    const unsigned load = total ? unsigned((total - std::min(avail, total)) * 100 / total) : 0;
    const unsigned long long pageTotal = total + swapTotal, pageAvail = avail + swapFree;
    // A 32-bit process sees 2 GB of address space.
    const unsigned long long virtualTotal = 0x7FFE0000ull;
    // The machine's used physical memory stands in for the used address space, held within the
    // total so that it cannot wrap. With 512 MB used this gives 2147352576 - 536870912 =
    // 1610481664; with 2 GB or more used it gives 0.
    const unsigned long long virtualAvail = virtualTotal - std::min(virtualTotal, total - std::min(avail, total));
    std::vector<std::string> lines;
    lines.push_back(sFormat("******************* %s ***********************", title ? title : ""));
    lines.push_back("******************* vStuffoutMemoryStatus() - Start ***********************");
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwLength = %u", 32u));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwMemoryLoad = %u", load));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwTotalPhys = %u", uClamp(total)));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwAvailPhys = %u", uClamp(avail)));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwTotalPageFile = %u", uClamp(pageTotal)));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwAvailPageFile = %u", uClamp(pageAvail)));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwTotalVirtual = %u", uClamp(virtualTotal)));
    lines.push_back(sFormat("vDebugoutMemoryStatus(): dwAvailVirtual = %u", uClamp(virtualAvail)));
    lines.push_back("******************* vStuffoutMemoryStatus() - Stop ************************");
    lines.push_back("*******************");
    return lines;
}

void vStuffoutMemoryStatus(const char* caption) {
    for (const std::string& line : World_MemoryStatusLines(caption)) DebugOut("%s", line.c_str());
}

// ---------------------------------------------------------------------------
// The mesh check.
// ---------------------------------------------------------------------------

namespace {

// A NaN fails both range comparisons, so it needs a test of its own. The bits are copied with
// memcpy because reading a float through an integer pointer would break the aliasing rules.
// Exactly -1 and 1 are accepted.
bool bBadNormal(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 0xffc00000u || std::isnan(value) || value < -1.0f || value > 1.0f;
}

// The limits themselves pass: 500000 is accepted and anything beyond it, in either direction, is
// reported.
bool bBadCoordinate(float value) { return std::isnan(value) || value > 500000.0f || value < -500000.0f; }

}  // namespace

// Writes one line to out for each problem found in the mesh and returns the number of lines, so 0
// means nothing was reported. Checking goes on after a problem, and one mesh can give many lines.
// The file must be open, as it is not tested here.
int World_iValidateMesh(const char* model, const cssMesh& mesh, FILE* out) {
    // Meshes whose names begin with "fog", in either case, are exempt from all the checks.
    if (strncasecmp(mesh.acName, "fog", 3) == 0) return 0;
    const char* m = model ? model : "";
    const char* n = mesh.acName;
    int lines = 0;
    // Puts the model and mesh names ahead of the other arguments, so every format passed to it
    // must begin with two "%s".
    auto line = [&](const char* fmt, auto... args) {
        std::fprintf(out, fmt, m, n, args...);
        ++lines;
    };
    // A mesh without vertex data is checked as if it held a default-built cssVTX, which saves a
    // null test in each check below.
    static const cssVTX kEmpty;
    const cssVTX& vtx = mesh.pVTX ? *mesh.pVTX : kEmpty;
    if (vtx.uVertexFormat != VTX_FVF) line("%s, %s -- dwVertexType is not D3DFVF_VERTEX\r\n");
    if (vtx.iPrimitiveType != VTX_TRIANGLELIST) line("%s, %s -- iPrimitiveType is not D3DPT_TRIANGLELIST\r\n");
    const int indexCount = int(vtx.indices.size());
    const int vertexCount = int(vtx.vertices.size());
    // Three indices make one triangle, the least a triangle list can draw.
    if (indexCount < 3) line("%s, %s -- iIndexNbr is out of range (%d)\r\n", indexCount);
    // Counts from 1 to 2048 pass. The range is only reported: a mesh with more vertices still has
    // all of them checked below.
    if (vertexCount < 1 || vertexCount > 2048) line("%s, %s -- iVertexNbr is out of range (%d)\r\n", vertexCount);
    for (int i = 0; i < vertexCount; ++i) {
        const cssVertex& v = vtx.vertices[size_t(i)];
        if (bBadCoordinate(v.x) || bBadCoordinate(v.y) || bBadCoordinate(v.z))
            line("%s, %s -- INVALID VERTEX #%d: (%f,%f,%f)\r\n", i, double(v.x), double(v.y), double(v.z));
        if (bBadNormal(v.nx) || bBadNormal(v.ny) || bBadNormal(v.nz))
            line("%s, %s -- INVALID NORMAL #%d: (%f,%f,%f)\r\n", i, double(v.nx), double(v.ny), double(v.nz));
    }
    // Indices count from 0, so with 3 vertices the values 0 to 2 pass and 3 is reported. In a mesh
    // without vertices every index is reported.
    for (int i = 0; i < indexCount; ++i)
        if (int(vtx.indices[size_t(i)]) >= vertexCount)
            line("%s, %s -- INVALID INDEX #%d: (%d)\r\n", i, int(vtx.indices[size_t(i)]));
    return lines;
}

// Checks every mesh in every detail level of each object's models and returns the total of lines
// written. The first null object ends the list, while null models, levels and meshes are merely
// skipped.
int World_iValidateMeshes(const std::vector<cssObject*>& models, FILE* out) {
    int lines = 0;
    for (const cssObject* object : models) {
        if (!object) break;
        for (int i = 0; i < object->iModels(); ++i) {
            const cssModel* model = object->pGetModel(i);
            if (!model) continue;
            for (const cssModelLevel* level : model->levels)
                if (level)
                    for (const cssMesh* mesh : level->meshes)
                        if (mesh) lines += World_iValidateMesh(object->acName, *mesh, out);
        }
    }
    return lines;
}

// ---------------------------------------------------------------------------
// A body leaving its player.
// ---------------------------------------------------------------------------

namespace {

// Gives null for an owner number outside the player range as well as for an empty slot, so callers
// have one test for a body without an owner.
cssPlayer* pOwnerOf(const cssBodyTransform* body) {
    const int owner = body->iOwner;
    return owner >= 0 && owner < iNumPlayers ? aprPlayers[owner] : nullptr;
}

bool bLive(const cssBodyTransform* body) { return body && !body->bDestroyed; }

// The player's first live key body, or null.
cssBodyTransform* pLiveKeyBody(const cssPlayer& player) {
    // Only key body 0 is asked for; if it is missing or already destroyed the answer is null and
    // the callers fall back to another body.
    cssBodyTransform* key = player.prGetKeyBody(0);
    return bLive(key) ? key : nullptr;
}

// Accepts null and then leaves the selection as it is, so callers can pass on a default body
// without testing it.
void vSelect(cssBodyTransform* body) {
    if (body) World_InterfaceCalls().bSelectBody(body);
}

// A body leaves its owner's lists once: one its owner no longer holds (a
// captured body its old owner let go of first) is not removed again, and
// the bodies docked in it stay.
void vLeaveOwner(cssPlayer* owner, cssBodyTransform* body, int removalFlag) {
    if (owner && owner->bHoldsBody(body)) owner->vRemoveBodyTransform(body, removalFlag, 1);
}

// Decides by the body's kind what its leaving means: which body the players look at next, and
// whether it comes off its owner's lists. Explosions and blaster shots only move the view or
// selection. Only the ship case passes on the caller's removalFlag; the other cases that remove a
// body use 1.
void vRemoveByKind(cssBodyTransform* body, int removalFlag) {
    cssPlayer* owner = pOwnerOf(body);
    WorldInterfaceCalls& ui = World_InterfaceCalls();
    switch (body->iTransformType) {
        case TRANSFORMTYPE_EXPLOSION: {
            const cssPlayer* viewer =
                iViewingPlayer >= 0 && iViewingPlayer < iNumPlayers ? aprPlayers[iViewingPlayer] : nullptr;
            // An explosion matters only while the viewing player is looking at it. The view then
            // passes to what it belongs to by running that body's own case, or else to the owner's
            // default body. The test against body itself stops an effect that is its own parent
            // from recursing without end.
            if (!viewer || viewer->prGetCurrentBody() != body) return;
            auto* effect = dynamic_cast<cssEffectBody*>(body);
            cssBodyTransform* parent = effect ? effect->prParent.get() : nullptr;
            if (parent && parent != body)
                vRemoveByKind(parent, 1);
            else if (owner)
                vSelect(owner->prGetDefaultBody());
            return;
        }
        case TRANSFORMTYPE_MISSILE: {
            // The selection goes back to the launcher, or without one to the owner's default body.
            // This happens before the missile leaves its owner's lists, and the removal follows
            // whether it was selected or not.
            if (ui.bSelectionHolds(body)) {
                auto* missile = dynamic_cast<cssMissile*>(body);
                cssBodyTransform* launcher = missile ? missile->prParent.get() : nullptr;
                if (launcher)
                    vSelect(launcher);
                else if (owner)
                    vSelect(owner->prGetDefaultBody());
            }
            vLeaveOwner(owner, body, 1);
            return;
        }
        case TRANSFORMTYPE_BLASTER: {
            if (!owner || !ui.bSelectionHolds(body)) return;
            auto* blaster = dynamic_cast<cssBlaster*>(body);
            cssBodyTransform* shooter = blaster ? blaster->prParent.get() : nullptr;
            vSelect(shooter ? shooter : owner->prGetDefaultBody());
            return;
        }
        case TRANSFORMTYPE_SHIP: {
            if (!owner) return;
            // The next current body is chosen in order: a live class 3 formation the ship belongs
            // to, then the live key body, then the live default body. If none of them is alive the
            // current body stays unchanged. The choice is made before the ship leaves the lists.
            if (owner->prGetCurrentBody() == body) {
                cssBodyTransform* parent = body->prGetParent(0);
                if (bLive(parent) && parent->iTransformType == TRANSFORMTYPE_FORMATION && parent->iGetUnitClass() == 3)
                    owner->vSetCurrentBody(parent);
                else if (cssBodyTransform* key = pLiveKeyBody(*owner))
                    owner->vSetCurrentBody(key);
                else if (bLive(owner->prGetDefaultBody()))
                    owner->vSetCurrentBody(owner->prGetDefaultBody());
            }
            vLeaveOwner(owner, body, removalFlag);
            return;
        }
        case TRANSFORMTYPE_SATELLITE:
            // A spaceport takes its own path: the key bodies are assigned anew and the shipyards
            // at its place are destroyed, but it is not taken off its owner's lists here.
            if (body->iGetUnitType() == SPACEPORT) {
                vAssignKeyBodies();
                cssBodySystems::vDestroyColocatedShipyards(body);
                return;
            }
            vLeaveOwner(owner, body, 1);
            return;
        case TRANSFORMTYPE_ASTEROID: {
            // Only a claimed rock (a mine or a base on it) is its owner's.
            const int32_t state = body->iGetAsteroidState();
            if (state == cssAsteroid::MINE || state == cssAsteroid::BASE) vLeaveOwner(owner, body, 1);
            return;
        }
        case TRANSFORMTYPE_PLANET:
            vLeaveOwner(owner, body, 1);
            return;
        default: {
            if (!owner) return;
            for (int p = 0; p < iNumPlayers; ++p) {
                cssPlayer* player = aprPlayers[p];
                if (!player || player->prGetCurrentBody() != body) continue;
                if (cssBodyTransform* key = pLiveKeyBody(*player)) {
                    player->vSetCurrentBody(key);
                } else if (bLive(player->prGetDefaultBody())) {
                    player->vSetCurrentBody(player->prGetDefaultBody());
                    return;
                }
            }
            if (cssBodyTransform* parent = body->prGetParent(0)) owner->vSetCurrentBody(parent);
            vLeaveOwner(owner, body, 1);
            return;
        }
    }
}

}  // namespace

void vDeleteSelectedBodies() {
    DeveloperKeys& keys = qel::Installed<DeveloperKeys>::get();
    // Deleting works only outside network games, in scenario edit mode, and when the delete
    // command was triggered; otherwise the selection is left untouched.
    if (keys.bNetworkGame() || !keys.bScenarioEditMode() || !keys.bCommandTriggered(kKeySceneditDelete)) return;
    WorldInterfaceCalls& ui = World_InterfaceCalls();
    for (cssBodyTransform* body : ui.SecondBodySet()) {
        if (!bLive(body)) continue;
        const int kind = body->iTransformType;
        // Suns and navigation points cannot be deleted this way, and zones are kept while the zone
        // editor is open. Such bodies stay in place and the rest of the selection is still
        // handled.
        if (kind == TRANSFORMTYPE_SUN || kind == TRANSFORMTYPE_NAVPOINT) continue;
        if (kind == TRANSFORMTYPE_ZONE && ui.bZoneEditorOpen()) continue;
        // An owned body goes through its player, so that the player's lists stay in step; only a
        // body without an owner is destroyed directly.
        if (cssPlayer* owner = pOwnerOf(body))
            owner->iRemoveBody(body, 1);
        else
            body->bDestroy(0);
        // Refreshes the editor's menu on its way out.
        vRemoveBodyFromPlayer(body, 1);
    }
}

// The entry point for a body that leaves its player. The body may be null, in which case nothing
// is removed but the editor menu is still refreshed. The refresh sits here and not in
// vRemoveByKind so that it runs once, whichever case returned early or recursed.
void vRemoveBodyFromPlayer(cssBodyTransform* body, int removalFlag) {
    if (body) vRemoveByKind(body, removalFlag);
    World_InterfaceCalls().vUpdateEditorMenu();
}
