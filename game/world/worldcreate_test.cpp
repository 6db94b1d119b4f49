// Creating and ending worlds: the texture archives a world opens, the order
// of a world's end, what a hundred worlds leave behind, the census and
// memory lines of the logs, and the mesh check of "BadMeshes.txt".
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "game/bodies/fogfactors.h"
#include "game/tables/research.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/zone.h"
#include "game/bodies/body.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/satellite.h"
#include "game/bodies/simulation.h"
#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/reference.h"
#include "game/models/mesh.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/vtx.h"
#include "game/players/personality.h"
#include "game/players/players.h"
#include "game/players/playerroles.h"
#include "game/players/playertable.h"
#include "game/players/race.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"
#include "game/foundation/list.h"
#include "game/scene/statesset.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"
#include "game/bodies/doors.h"
#include "game/players/playerservices.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/sceneryfixture.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldscenery.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/starfield.h"
#include "game/world/worldtick.h"
#include "game/world/texturemodes.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/worlddefinition.h"
#include "game/world/worldplayers.h"
#include "game/world/worldraces.h"
#include "platform/fs/fs.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own for the life of the test, removed after it.
class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/qel_worldcreateXXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // A one-member BIG1 archive of the given name.
    void vArchive(const std::string& name) const {
        const std::string member = file("member.txt");
        std::ofstream(member) << "bytes of " << name;
        ASSERT_TRUE(BigFile_bPackFile(member.c_str(), file(name).c_str())) << name;
        fs::remove(member);
    }
    void vBytes(const std::string& name, const std::string& bytes) const {
        std::ofstream(file(name), std::ios::binary) << bytes;
    }

private:
    std::string path_;
};

// --- Texture archives -----------------------------------------------------------------

class TextureArchives : public ::testing::Test {
protected:
    VideoSettings savedVideo = g_Settings.Video;
    std::string savedArt = g_Settings.units_art;
    std::string savedModels = g_Settings.models_directory;
    bool savedLoading = bScenarioLoading;
    Folder folder;

    TextureArchives() {
        std::snprintf(g_Settings.units_art, sizeof g_Settings.units_art, "%s", folder.path().c_str());
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", folder.path().c_str());
    }
    ~TextureArchives() override {
        vCloseWorldTextures();
        g_Settings.Video = savedVideo;
        std::snprintf(g_Settings.units_art, sizeof g_Settings.units_art, "%s", savedArt.c_str());
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", savedModels.c_str());
        bScenarioLoading = savedLoading;
    }
    static std::string sOpened(BigFileArchive* archive) {
        if (!archive) return "(none)";
        return archive->path.substr(archive->path.find_last_of("\\/") + 1);
    }
};

// The archive a folder's name and the settings choose, opened from the game
// texture folder: the mode's letter, an underscore and the name, with ".res"
// unless the name has a '.'.
TEST_F(TextureArchives, TheModeAndTheNameChooseTheArchiveThatOpens) {
    struct Case {
        int mode, units, nebulas;
        const char* folder;
        const char* archive;
    };
    const Case cases[] = {
        {1, 1, 1, "shared", "m_shared.res"},   {1, 1, 1, "aliens", "d_aliens.res"},
        {1, 1, 1, "planets", "h_planets.res"}, {4, 2, 0, "nebulas", "h_nebulas.res"},
        {4, 2, 0, "vazod", "m_vazod.res"},     {0, 1, 1, "shared", "h_shared.res"},
        {1, 1, 1, "extra.big", "h_extra.big"},
    };
    for (const Case& c : cases) folder.vArchive(c.archive);
    for (const Case& c : cases) {
        g_Settings.Video.texture_mode = c.mode;
        g_Settings.Video.texture_mode_units = c.units;
        g_Settings.Video.texture_mode_nebulas = c.nebulas;
        const std::string name = sTextureArchiveName(c.folder);
        EXPECT_EQ(name.substr(name.rfind('\\') + 1), c.archive) << c.folder;
        BigFileArchive* archive = BuildTexturePath(c.folder);
        EXPECT_EQ(sOpened(archive), c.archive) << c.folder;
        if (archive) BigFile_Close(archive);
    }
}

// No name leads out of the texture folder, and a missing archive is no
// archive.
TEST_F(TextureArchives, NamesThatLeaveTheFolderAreRefused) {
    for (const char* bad : {"../shared", "..", "world/../../x", "a\\b", "c:x", "", "."}) {
        EXPECT_EQ(sTextureArchiveName(bad), "") << bad;
        EXPECT_EQ(BuildTexturePath(bad), nullptr) << bad;
    }
    EXPECT_EQ(sTextureArchiveName(nullptr), "");
    EXPECT_EQ(BuildTexturePath("weapons"), nullptr);
}

// While a saved game loads, the kept archives that are not open yet open, the
// model archive first; outside a load nothing opens; closing lets every one go.
TEST_F(TextureArchives, TheKeptArchivesOpenOnlyWhileASavedGameLoads) {
    g_Settings.Video.texture_mode = 1;
    for (const char* name : {"pod.res", "m_world.res", "m_shared.res", "m_vazod.res", "m_zavuruzis.res",
                             "l_effects.res", "d_aliens.res", "l_weapons.res"})
        folder.vArchive(name);
    const int openBefore = OpenArchives.iNormalCount;
    bScenarioLoading = false;
    vLoadWorldTextures();
    EXPECT_EQ(g_WorldArchives.pModels, nullptr);
    EXPECT_EQ(OpenArchives.iNormalCount, openBefore);

    bScenarioLoading = true;
    {
        WorldKeptArchivesScope scope;
        g_WorldArchives.pShared = BuildTexturePath("shared");  // already open: kept as it is
        BigFileArchive* shared = g_WorldArchives.pShared;
        vLoadWorldTextures();
        EXPECT_EQ(g_WorldArchives.pShared, shared);
        EXPECT_EQ(sOpened(g_WorldArchives.pModels), "pod.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pWorld), "m_world.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pVazod), "m_vazod.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pZavuruzis), "m_zavuruzis.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pEffects), "l_effects.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pAliens), "d_aliens.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pWeapons), "l_weapons.res");
        EXPECT_EQ(OpenArchives.iNormalCount, openBefore + 8);
    }
    EXPECT_EQ(g_WorldArchives.pModels, nullptr);
    EXPECT_EQ(g_WorldArchives.pWeapons, nullptr);
    EXPECT_EQ(OpenArchives.iNormalCount, openBefore);
}

// The world definition's first new class of a load opens the archives its
// model and textures may come from (those not open yet), to be closed with
// the loader's others; outside a load, and for classes kept, none opens.
TEST_F(TextureArchives, ANewWorldClassOpensItsArchivesOnlyWhileAGameLoads) {
    g_Settings.Video.texture_mode = 1;
    for (const char* name : {"pod.res", "m_world.res", "m_shared.res", "h_planets.res", "h_moons.res", "l_nebulas.res"})
        folder.vArchive(name);
    const std::string ini = folder.file("world.ini");
    ASSERT_TRUE(qel::fs::writeFileAtomic(ini, "[Fog]\nFog0=NAME_OBJ haze.pod SCALE_OBJ 1 1 1\n"));
    World_vInstallDefinitionHooks();
    vFreeWorldObjectClasses();
    const int openBefore = OpenArchives.iNormalCount;
    bScenarioLoading = false;
    ASSERT_TRUE(bLoadWorldDefinition(ini.c_str(), 1.0f));
    EXPECT_EQ(OpenArchives.iNormalCount, openBefore);
    EXPECT_EQ(g_WorldArchives.pModels, nullptr);

    vFreeWorldObjectClasses();
    bScenarioLoading = true;
    {
        WorldKeptArchivesScope scope;
        ASSERT_TRUE(bLoadWorldDefinition(ini.c_str(), 1.0f));
        EXPECT_EQ(sOpened(g_WorldArchives.pModels), "pod.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pWorld), "m_world.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pShared), "m_shared.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pPlanets), "h_planets.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pMoons), "h_moons.res");
        EXPECT_EQ(sOpened(g_WorldArchives.pNebulas), "l_nebulas.res");
        EXPECT_EQ(g_WorldArchives.pVazod, nullptr);
        EXPECT_EQ(OpenArchives.iNormalCount, openBefore + 6);
        vCloseWorldTextures();
        // The same file again keeps its class: nothing opens.
        ASSERT_TRUE(bLoadWorldDefinition(ini.c_str(), 1.0f));
        EXPECT_EQ(OpenArchives.iNormalCount, openBefore);
    }
    EXPECT_EQ(g_WorldArchives.pNebulas, nullptr);
    vFreeWorldObjectClasses();
    WorldDef_vSetHooks({});
}

// A mesh of the level holding the texture handle in its states.
cssMesh* pTexturedMesh(cssModelLevel& level, const char* name, int texture) {
    auto* mesh = new cssMesh;
    std::snprintf(mesh->acName, sizeof mesh->acName, "%s", name);
    TextureStageEntry id(0, D3DTSS_QELTEXTUREID, static_cast<StateValue>(texture));
    TextureStageEntry* stages[] = {&id, nullptr};
    mesh->pStates = new cssStatesSet(nullptr, nullptr, nullptr, stages, nullptr);
    level.meshes.push_back(mesh);
    return mesh;
}

// A model of one level (of the given meshes) filed in the object.
cssModelLevel& rOneLevel(cssObject& object) {
    object.models.push_back(std::make_unique<cssModel>(nullptr, D3DVECTOR(1, 1, 1), nullptr, false));
    object.iModelCount = int(object.models.size());
    auto* level = new cssModelLevel;
    object.models.back()->levels.push_back(level);
    return *level;
}

int iTextureOf(const cssMesh* mesh) {
    const StateValue* value = mesh->pStates->pFindEntry(2, D3DTSS_QELTEXTUREID, 0);
    return value ? int(static_cast<intptr_t>(*value)) : -1;
}

// A new asteroid texture reaches the model table's meshes that held the old
// one, and of its sub-object models only the "ASS" meshes of the first level.
TEST(WorldMeshStates, TheOldTextureHandleBecomesTheNewOne) {
    auto* rock = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(rock->acName, sizeof rock->acName, "%s", "rock");
    cssModelLevel& level = rOneLevel(*rock);
    cssMesh* hull = pTexturedMesh(level, "HULL", 7);
    cssMesh* other = pTexturedMesh(level, "GLOW", 5);
    rock->pChildren = std::make_shared<std::vector<std::unique_ptr<cssObject>>>();
    rock->pChildren->push_back(std::make_unique<cssObject>(static_cast<const cssObject*>(nullptr)));
    cssModelLevel& childLevel = rOneLevel(*rock->pChildren->back());
    cssMesh* piece = pTexturedMesh(childLevel, "ASS01", 7);
    cssMesh* notAPiece = pTexturedMesh(childLevel, "ROCK", 7);
    g_ModelTables.aprModels.vAdd(rock);
    g_ModelTables.aprModels.vTerminate();

    // A body's own meshes switch too.
    WorldHarness world(1);
    cssBody* marker = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 0));
    cssMesh* own = marker->pAddMesh(0, 7);
    cssMesh* ownOther = marker->pAddMesh(0, 5);

    EXPECT_EQ(vSetAllMeshStates(7, 9), 3);
    EXPECT_EQ(iTextureOf(hull), 9);
    EXPECT_EQ(iTextureOf(other), 5);
    EXPECT_EQ(iTextureOf(piece), 9);
    EXPECT_EQ(iTextureOf(notAPiece), 7);
    EXPECT_EQ(iTextureOf(own), 9);
    EXPECT_EQ(iTextureOf(ownOther), 5);
    world.vClear();
    vFreeModelTables();
}

// Unit types take the model of the model table named by their model name,
// case ignored; a type whose model is missing keeps none.
TEST(WorldUnitModels, UnitTypesTakeTheModelsOfTheirNames) {
    auto* fighter = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(fighter->acName, sizeof fighter->acName, "%s", "Fight01");
    rOneLevel(*fighter);
    auto* port = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(port->acName, sizeof port->acName, "%s", "sprt01");
    rOneLevel(*port);
    g_ModelTables.aprModels.vAdd(fighter);
    g_ModelTables.aprModels.vAdd(port);
    g_ModelTables.aprModels.vTerminate();
    cssUnitType a, b, c;
    std::snprintf(a.acModelName, sizeof a.acModelName, "%s", "FIGHT01");
    std::snprintf(b.acModelName, sizeof b.acModelName, "%s", "nowhere");
    std::snprintf(c.acModelName, sizeof c.acModelName, "%s", "Sprt01");
    cssNode* list = nullptr;
    for (cssUnitType* type : {&c, &b, &a}) pAddNodeData(type, list);
    EXPECT_EQ(BindUnitModels(list), port->pGetModel(0));
    EXPECT_EQ(a.pModel, fighter->pGetModel(0));
    EXPECT_EQ(b.pModel, nullptr);
    EXPECT_EQ(c.pModel, port->pGetModel(0));
    EXPECT_EQ(BindUnitModels(nullptr), nullptr);
    iDeleteNodeList(list);
    vFreeModelTables();
}

// --- A world's start and end ------------------------------------------------------------

class WorldLifeCycle : public ::testing::Test {
protected:
    WorldStandinLog savedLog = g_WorldStandinLog;
    int savedPlayers = iNumPlayers;
    std::string savedTmp = g_Settings.tmp_directory;
    std::string savedModels = g_Settings.models_directory;
    std::string savedArt = g_Settings.units_art;
    int savedPrintObjects = g_Settings.Debug.print_on_obj;
    std::vector<std::string> trace;
    qel::Installed<PlayerServices>::Scope services{&World_rPlayerServices()};
    qel::Installed<PlayerTable>::Scope table{&Players_rRoles()};
    Folder folder;

    WorldLifeCycle() {
        for (const char* setting : {g_Settings.tmp_directory, g_Settings.models_directory, g_Settings.units_art})
            std::snprintf(const_cast<char*>(setting), 256, "%s", folder.path().c_str());
        vClearDataWarnings();
    }
    ~WorldLifeCycle() override {
        g_pWorldStepTrace = nullptr;
        if (World_bRunning()) bDestroyWorld();
        g_WorldStandinLog = savedLog;
        iNumPlayers = savedPlayers;
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", savedTmp.c_str());
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", savedModels.c_str());
        std::snprintf(g_Settings.units_art, sizeof g_Settings.units_art, "%s", savedArt.c_str());
        g_Settings.Debug.print_on_obj = savedPrintObjects;
        vClearDataWarnings();
    }
    // The steps of the trace that begin with the prefix, in order.
    std::vector<std::string> Steps(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& step : trace)
            if (step.rfind(prefix, 0) == 0) out.push_back(step);
        return out;
    }
};

// A world without a scenario: one player, the default scenery, and the
// world's end in its fixed order (triggers before bodies, the effect slots
// before the bodies, the players after them, the pooled nodes last).
TEST_F(WorldLifeCycle, AWorldEndsInItsFixedOrder) {
    ASSERT_TRUE(bSetNumPlayers(1, "test"));
    g_pWorldStepTrace = &trace;
    ASSERT_TRUE(bCreateWorld(nullptr));
    // One player plays; the records of players 0 and 1 always exist.
    EXPECT_EQ(iNumPlayers, 1);
    EXPECT_EQ(World_Census().iPlayers, 2);
    EXPECT_EQ(Steps("bodies: default scenery").size(), 1u);
    EXPECT_TRUE(World_bRunning());
    EXPECT_EQ(g_iMissionOutcome, -1);
    EXPECT_FALSE(g_bWorldLoading);
    // The world's render list of 16384 entries, and no particle system yet.
    ASSERT_NE(pRenderList, nullptr);
    EXPECT_EQ(pRenderList->iCapacity, kRenderListCapacity);
    EXPECT_EQ(kRenderListCapacity, 16384);
    EXPECT_EQ(ParticleSystemList, nullptr);
    // What the world set in its fog factors and race trees goes with it.
    ASSERT_EQ(FogFactors().bSetFactor(7, 3.5f), 1);
    vAppendResearchNode(g_ResearchTrees.apDefault[0], new cssResearchNode);
    vAppendResearchNode(g_ResearchTrees.apWorking[2], new cssResearchNode);
    g_ResearchTrees.iCount = 1;
    trace.clear();
    ASSERT_TRUE(bDestroyWorld());
    EXPECT_EQ(pRenderList, nullptr);
    for (float factor : FogFactors().afFactor) EXPECT_EQ(factor, 1.0f);
    for (int race = 0; race < kMaxResearchTrees; ++race) {
        EXPECT_EQ(g_ResearchTrees.apDefault[race], nullptr) << race;
        EXPECT_EQ(g_ResearchTrees.apWorking[race], nullptr) << race;
    }
    EXPECT_EQ(g_ResearchTrees.iCount, 0);
    const std::vector<std::string> expected = {
        "destroy: movie and audio", "destroy: current bodies", "destroy: end mission",
        "destroy: groups and pings", "destroy: game events",   "destroy: triggers",
        "destroy: computer players' bodies", "destroy: effect slots", "bodies: purge servers", "bodies: free camera",
        "bodies: effects",
        "bodies: zones",            "bodies: body transforms", "bodies: sounds",        "bodies: flush",
        "bodies: free lists",
        "destroy: players",         "destroy: fog of war",     "destroy: pooled nodes",
    };
    EXPECT_EQ(trace, expected);
    EXPECT_FALSE(World_bRunning());

    // A scenario's world builds no default scenery.
    trace.clear();
    ASSERT_TRUE(bCreateWorld("next.scn"));
    EXPECT_TRUE(Steps("bodies: default scenery").empty());
    ASSERT_TRUE(bDestroyWorld());
}

// The world's sound starts with it, takes its settings once the world
// stands and stops as the world and its bodies end; a playing movie script
// stops with its world; the loading screen hears the world's lines.
TEST_F(WorldLifeCycle, SoundMovieAndLoadingLinesFollowTheWorld) {
    struct Audio : WorldAudio {
        std::vector<std::string>* pTrace = nullptr;
        void vInitialize() override { pTrace->push_back("audio: initialise"); }
        void vShutdown() override { pTrace->push_back("audio: shut down"); }
        void vApplySettings() override { pTrace->push_back("audio: settings"); }
    } audio;
    audio.pTrace = &trace;
    qel::Installed<WorldAudio>::Scope audioScope{&audio};
    ASSERT_TRUE(bSetNumPlayers(1, "test"));
    g_pWorldStepTrace = &trace;
    ASSERT_TRUE(bCreateWorld(nullptr));
    const auto order = [&](const char* a, const char* b) {
        const auto first = std::find(trace.begin(), trace.end(), a);
        const auto second = std::find(trace.begin(), trace.end(), b);
        return first != trace.end() && second != trace.end() && first < second;
    };
    EXPECT_TRUE(order("audio: initialise", "bodies: lists"));
    EXPECT_TRUE(order("bodies: apply settings", "create: audio settings"));
    EXPECT_TRUE(order("create: audio settings", "audio: settings"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "audio: shut down"), 0);
    cssMovieScript script;
    script.iState = kMovieScriptPlaying;
    cssMovieScript* const savedScript = std::exchange(g_pMovieScript, &script);
    trace.clear();
    ASSERT_TRUE(bDestroyWorld());
    g_pMovieScript = savedScript;
    EXPECT_EQ(script.iState, 0);
    EXPECT_TRUE(order("destroy: movie and audio", "audio: shut down"));
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "audio: shut down"), 2);  // the world's and its bodies'

    struct Loading : WorldInterfaceCalls {
        std::vector<std::string> lines;
        void vAddLoadingMessage(const char* text) override { lines.push_back(text); }
    } loading;
    qel::Installed<WorldInterfaceCalls>::Scope loadingScope{&loading};
    std::string why;
    ASSERT_TRUE(WorldDef_bWriteFile((folder.path() + "/world.ini").c_str(), WorldDefinition{}, why)) << why;
    // The mesh sets a load shared are let go once the shared objects stand.
    auto* shared = new cssObjMesh;
    std::snprintf(shared->acName, sizeof shared->acName, "%s", "SHARED01");
    ASSERT_TRUE(AddObjToList(shared));
    vCreateObjects(nullptr);
    EXPECT_EQ(iObjListCount(), 0);
    const std::vector<std::string> expected = {"Scripts...",
                                               "World Objects...",
                                               "Vazod Objects...",
                                               "Effect Objects...",
                                               "Zavuruzi Objects...",
                                               "Extra Special Objects...",
                                               "Weapon Objects...",
                                               "Initializing Stats...",
                                               "Verifying Databases...",
                                               "Verifying Databases..."};
    EXPECT_EQ(loading.lines, expected);
    DestroyObjects();
}

// A world's end holds the world-switch flag from the mission's end until its
// players are gone; its bodies' end runs the sound's last step as a game
// sees it (the editor's mode off for that step only) and then stops every
// positional sound, after the bodies were destroyed and before they go.
TEST_F(WorldLifeCycle, TheSwitchFlagAndTheLastSoundSpanTheBodiesEnd) {
    struct Audio : WorldAudio {
        std::vector<std::string>* pTrace = nullptr;
        void vShutdown() override { pTrace->push_back("audio: shut down"); }
        void vUpdate() override {
            pTrace->push_back("audio: update, edit mode " + std::to_string(g_Settings.Scenario.flag_scenario_edit_mode) +
                              ", switching " + std::to_string(int(g_bWorldSwitching)));
        }
        void vStopAllSlots3D() override { pTrace->push_back("audio: stop 3D"); }
    } audio;
    audio.pTrace = &trace;
    struct Interface : WorldInterfaceCalls {
        std::vector<std::string>* pTrace = nullptr;
        void vEndMission() override {
            pTrace->push_back("end mission, switching " + std::to_string(int(g_bWorldSwitching)));
        }
    } calls;
    calls.pTrace = &trace;
    qel::Installed<WorldAudio>::Scope audioScope{&audio};
    qel::Installed<WorldInterfaceCalls>::Scope callsScope{&calls};
    ASSERT_TRUE(bSetNumPlayers(1, "test"));
    g_pWorldStepTrace = &trace;
    for (const int editMode : {0, 1}) {
        ASSERT_TRUE(bCreateWorld(nullptr));
        EXPECT_FALSE(g_bWorldSwitching);
        const int savedEditMode = std::exchange(g_Settings.Scenario.flag_scenario_edit_mode, editMode);
        trace.clear();
        ASSERT_TRUE(bDestroyWorld());
        EXPECT_EQ(g_Settings.Scenario.flag_scenario_edit_mode, editMode);
        g_Settings.Scenario.flag_scenario_edit_mode = savedEditMode;
        EXPECT_FALSE(g_bWorldSwitching);
        std::vector<std::string> seen;
        for (const std::string& step : trace)
            if ((step.rfind("audio: ", 0) == 0 && step != "audio: shut down") || step.rfind("end mission", 0) == 0 ||
                step == "bodies: body transforms" || step == "bodies: flush")
                seen.push_back(step);
        const std::vector<std::string> expected = {"end mission, switching 1", "bodies: body transforms",
                                                   "audio: update, edit mode 0, switching 1", "audio: stop 3D",
                                                   "bodies: flush"};
        EXPECT_EQ(seen, expected) << "edit mode " << editMode;
    }
}

// The computer-player settings' starting value becomes every player's
// resources as the world starts, whatever it is and whatever the players held
// (the default is a new player's 0).
TEST_F(WorldLifeCycle, TheStartingResourcesReachEveryPlayer) {
    ComputerPlayerSettings& settings = *World_rWorld().pComputerSettings;
    const int saved = settings.iStartingResources;
    EXPECT_EQ(ComputerPlayerSettings().iStartingResources, 0);
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    for (const int start : {1500, 0, -1}) {
        settings.iStartingResources = start;
        ASSERT_TRUE(bCreateWorld(nullptr));
        for (int p = 0; p < 2; ++p)
            EXPECT_EQ(aprPlayers[p]->fGetResources(), float(start)) << start << " player " << p;
        ASSERT_TRUE(bDestroyWorld());
    }
    settings.iStartingResources = saved;
}

// A scenario of game type 1, 2 or 3 starts every player from its race's
// research tree as first read; a plain scenario, type 4, a world without a
// scenario and the scenario editor keep the working tree (which scenario
// files and the editor change).
TEST_F(WorldLifeCycle, ScenariosOfGameTypesOneToThreeStartFromTheTreesAsFirstRead) {
    ScenarioHeader& header = *World_rWorld().pScenarioHeader;
    const int savedType = header.iGameType;
    const int savedEdit = g_Settings.Scenario.flag_scenario_edit_mode;
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    auto tree = [](std::initializer_list<int> ids) {
        cssNode* list = nullptr;
        for (int id : ids) {
            auto* item = new cssResearchNode();
            item->ID_RESEARCH = id;
            std::snprintf(item->acIntName, sizeof item->acIntName, "item%d", id);
            item->COST_RESEARCH = 10.0f;
            vAppendResearchNode(list, item);
        }
        vLinkResearchNodes(list);
        return list;
    };
    const struct {
        int type;
        const char* path;
        int edit;
        bool firstRead;
    } cases[] = {
        {0, "start.scn", 0, false}, {1, "start.scn", 0, true},  {2, "start.scn", 0, true}, {3, "start.scn", 0, true},
        {4, "start.scn", 0, false}, {2, nullptr, 0, false},      {3, "start.scn", 1, false},
    };
    for (const auto& c : cases) {
        // Trees already read: the world takes them as they stand.
        for (int race = 0; race < 2; ++race) {
            g_ResearchTrees.apDefault[race] = tree({1});
            g_ResearchTrees.apWorking[race] = tree({1, 2});
        }
        g_ResearchTrees.iCount = 2;
        header.iGameType = c.type;
        g_Settings.Scenario.flag_scenario_edit_mode = c.edit;
        ASSERT_TRUE(bCreateWorld(c.path)) << c.type;
        for (int p = 0; p < 2; ++p) {
            ASSERT_NE(aprPlayers[p], nullptr);
            ASSERT_NE(aprPlayers[p]->prFindResearch(1), nullptr) << c.type << " player " << p;
            EXPECT_EQ(aprPlayers[p]->prFindResearch(2) == nullptr, c.firstRead)
                << "type " << c.type << (c.path ? " scenario" : " no scenario") << " edit " << c.edit << " player "
                << p;
            EXPECT_EQ(aprPlayers[p]->prCurrentResearch, nullptr);
        }
        g_Settings.Scenario.flag_scenario_edit_mode = savedEdit;
        ASSERT_TRUE(bDestroyWorld());
    }
    header.iGameType = savedType;
}

// Every computer player's two personality prints are written as the world's
// bodies stand (each print starts its file anew, so the last computer
// player's stays), after a computer test has made every player a computer
// player; with no computer player nothing is written.
TEST_F(WorldLifeCycle, EveryPlayersPersonalityPrintsAreAskedForAsTheBodiesStand) {
    const int savedTest = g_Settings.Debug.ai_test;
    const auto savedInterface = g_Settings.Interface;
    const int savedOverrides[] = {g_Settings.Bodies.flag_override_ai, g_Settings.Bodies.flag_override_doctrine,
                                  g_Settings.Bodies.flag_override_resources,
                                  g_Settings.Bodies.flag_override_research_tree,
                                  g_Settings.Bodies.flag_override_build_size};
    const SimulationSettings savedSimulation = g_Simulation;
    const PlayersStandinLogRecord savedStandin = PlayersStandinLog;
    DebugSwitches prints;
    prints.print_on_ai_res = 1;
    prints.print_on_ai_build = 1;
    qel::Installed<DebugSwitches>::Scope printScope{&prints};
    const std::string old = std::filesystem::current_path().string();
    char folder[] = "/tmp/qel_worldprintsXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(bCreateAIPersonalitiesFrom(folder));  // no files: every key its default
    std::filesystem::current_path(folder);
    auto read = [](const char* name) {
        std::ifstream in(name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(bSetNumPlayers(3, "test"));
    for (const int computerTest : {0, 1}) {
        g_Settings.Debug.ai_test = computerTest;
        std::filesystem::remove("airesprint.txt");
        std::filesystem::remove("aibuildprint.txt");
        ASSERT_TRUE(bCreateWorld(nullptr));
        int last = -1;
        for (int i = 0; i < 3; ++i)
            if (aprPlayers[i]->bIsAI) last = i;
        if (computerTest) {
            EXPECT_EQ(last, 2);
        }
        if (last < 0) {
            EXPECT_FALSE(std::filesystem::exists("airesprint.txt")) << computerTest;
            EXPECT_FALSE(std::filesystem::exists("aibuildprint.txt")) << computerTest;
        } else {
            const std::string name = aprPlayers[last]->acPlayerName;
            EXPECT_EQ(read("airesprint.txt").rfind(name + " - Settings\nResearchLevel: 5\n", 0), 0u) << computerTest;
            EXPECT_EQ(read("aibuildprint.txt").rfind(name + " - Settings\nPatrolCombatFactor: 0.000000\n", 0), 0u)
                << computerTest;
        }
        ASSERT_TRUE(bDestroyWorld());
    }
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
    vDestroyAIPersonalities();
    g_Settings.Debug.ai_test = savedTest;
    g_Settings.Interface = savedInterface;
    g_Settings.Bodies.flag_override_ai = savedOverrides[0];
    g_Settings.Bodies.flag_override_doctrine = savedOverrides[1];
    g_Settings.Bodies.flag_override_resources = savedOverrides[2];
    g_Settings.Bodies.flag_override_research_tree = savedOverrides[3];
    g_Settings.Bodies.flag_override_build_size = savedOverrides[4];
    g_Simulation = savedSimulation;
    PlayersStandinLog = savedStandin;
}

// A hundred worlds, each with the default scenery and bodies of its own,
// one destroyed and still held: every world's end leaves no body, no
// deferred deletion, no player, no scenery list entry and no asteroid field.
TEST_F(WorldLifeCycle, AHundredWorldsLeaveNothingBehind) {
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    SceneryFixture scenery;
    // Bodies an earlier test destroyed and left to the next tick go first.
    vFlushDestroyedObjects();
    const WorldCensus before = World_Census();
    cssBodyModel model;
    for (int world = 0; world < 100; ++world) {
        ASSERT_TRUE(bCreateWorld(nullptr));
        ASSERT_NE(g_pBodyList, nullptr);
        const int scenery = g_pBodyList->iCount();
        // A sun, a star field, two fogs, two planets, a mist ring, asteroids
        // and the two starting satellites.
        ASSERT_GE(scenery, 10) << "world " << world;
        ASSERT_EQ(OrbitGroup::List().size(), 1u);
        ASSERT_EQ(OrbitGroup::List().front()->asteroids.size(), 24u) << "world " << world;
        ASSERT_EQ(cssPlanet::PlanetList().size(), 2u) << "world " << world;
        ASSERT_EQ(cssSatellite::Satellites().size(), 2u) << "world " << world;
        auto* a = new cssNavPoint(0, &model, nullptr, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        new cssNavPoint(1, &model, nullptr, 1, D3DVECTOR(5, 0, 0), D3DVECTOR(0, 0, 1));
        EXPECT_EQ(g_pBodyList->iCount(), scenery + 2);
        a->bDestroy(false);
        EXPECT_EQ(World_Census().iPlayers, 2);
        EXPECT_GE(World_Census().iBodies, before.iBodies + 1);
        ASSERT_TRUE(bDestroyWorld());
        EXPECT_EQ(g_pBodyList, nullptr);
        const WorldCensus after = World_Census();
        ASSERT_EQ(after.iBodies, before.iBodies) << "world " << world;
        ASSERT_EQ(after.iDeferred, 0) << "world " << world;
        ASSERT_EQ(after.iPlayers, 0) << "world " << world;
        ASSERT_EQ(NodeServer.iFreeCount, 0) << "world " << world;
        ASSERT_TRUE(OrbitGroup::List().empty()) << "world " << world;
        ASSERT_TRUE(cssSun::SunList().empty()) << "world " << world;
        ASSERT_TRUE(cssPlanet::PlanetList().empty()) << "world " << world;
        ASSERT_TRUE(cssFog::FogList().empty()) << "world " << world;
        ASSERT_TRUE(cssStarField3D::StarFieldList().empty()) << "world " << world;
        ASSERT_TRUE(cssMist::MistList().empty()) << "world " << world;
        ASSERT_TRUE(cssAsteroid::AsteroidList().empty()) << "world " << world;
        ASSERT_TRUE(cssSatellite::Satellites().empty()) << "world " << world;
        ASSERT_EQ(World_pCurrentStarfield(), nullptr) << "world " << world;
    }
}

// A world made without a scenario has the default scenery: a sun at the
// heart, the current star field, a fog per fog class, the "Default" field
// circling the sun with its mist ring, the two planets, and the starting
// satellites of players 1 and 2 as their current bodies, owned by no one.
// In scenario edit mode it has none of it.
TEST_F(WorldLifeCycle, AWorldWithoutAScenarioHasTheDefaultScenery) {
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    SceneryFixture scenery;
    // Without a definition read the id counter goes on from the bodies of
    // earlier worlds in this process.
    const int32_t firstId = cssBodyTransform::iBodyTransformIdCounter;
    ASSERT_TRUE(bCreateWorld(nullptr));
    ASSERT_EQ(cssSun::SunList().size(), 1u);
    cssSun* sun = prGetFirstLiveSun();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->TranslationVector.x, 0.0f);
    EXPECT_EQ(sun->model.name, "SUN");
    ASSERT_EQ(cssStarField3D::StarFieldList().size(), 1u);
    EXPECT_EQ(World_pCurrentStarfield(), cssStarField3D::StarFieldList().front());
    EXPECT_EQ(cssFog::FogList().size(), 2u);
    ASSERT_EQ(OrbitGroup::List().size(), 1u);
    const OrbitGroup& field = *OrbitGroup::List().front();
    EXPECT_STREQ(field.Name, "Default");
    EXPECT_EQ(field.iIsOrbiting, 1);
    EXPECT_EQ(field.prCentre.pGet(), sun);
    EXPECT_EQ(field.asteroids.size(), 24u);
    ASSERT_NE(field.prMist.pGet(), nullptr);
    const auto* mist = dynamic_cast<const cssMist*>(field.prMist.pGet());
    ASSERT_NE(mist, nullptr);
    EXPECT_FLOAT_EQ(mist->ScaleVector.x, field.fMaxOrbit / 0.707f * 1.2f);
    EXPECT_FLOAT_EQ(mist->ScaleVector.z, 1.0f);
    const cssPlanet* first = prFindPlanet(0);
    const cssPlanet* second = prFindPlanet(1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->model.name, "PLAN1");
    EXPECT_EQ(second->model.name, "PLAN2");
    const TestUnitType* ports[2] = {&scenery.port0, &scenery.port1};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        ASSERT_NE(aprPlayers[p], nullptr);
        auto* satellite = dynamic_cast<cssSatellite*>(aprPlayers[p]->prGetCurrentBody());
        ASSERT_NE(satellite, nullptr);
        EXPECT_EQ(satellite->pUnitType, &ports[p]->type);
        EXPECT_EQ(satellite->iOwner, -1);
        EXPECT_EQ(satellite->iSpaceportId, p);
        // The key bodies are assigned after it, by race and team: player 1's
        // satellite is its key body.
        if (p == 0) {
            EXPECT_EQ(aprPlayers[p]->prGetKeyBody(), satellite);
        }
        EXPECT_EQ(aprPlayers[p]->prGetDefaultBody(), p == 0 ? static_cast<const cssBodyTransform*>(first) : second);
    }
    // The sun zones and their triggers are made once: no body made for the
    // new world went again, so every id given is a body still in play.
    EXPECT_EQ(SystemZoneList.Zones().size(), 2u);
    int live = 0;
    for (const cssBodyTransform* body : cssBodyTransform::AllBodyTransforms()) live += body->bDestroyed ? 0 : 1;
    EXPECT_EQ(live, int(cssBodyTransform::AllBodyTransforms().size()));
    EXPECT_EQ(cssBodyTransform::iBodyTransformIdCounter - firstId, live);
    ASSERT_TRUE(bDestroyWorld());

    const int editMode = std::exchange(g_Settings.Scenario.flag_scenario_edit_mode, 1);
    ASSERT_TRUE(bCreateWorld(nullptr));
    EXPECT_TRUE(cssSun::SunList().empty());
    EXPECT_TRUE(cssStarField3D::StarFieldList().empty());
    EXPECT_TRUE(OrbitGroup::List().empty());
    EXPECT_TRUE(cssSatellite::Satellites().empty());
    ASSERT_TRUE(bDestroyWorld());
    g_Settings.Scenario.flag_scenario_edit_mode = editMode;
}

// What the players hold of the world's bodies lets go before the bodies go:
// a computer player's tracked body (held by a counted reference) and the
// map pings end with the world, so no body outlives it waiting on a player.
TEST_F(WorldLifeCycle, WhatThePlayersHoldLetsGoBeforeTheBodiesGo) {
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    vFlushDestroyedObjects();
    const WorldCensus before = World_Census();
    cssBodyModel model;
    ASSERT_TRUE(bCreateWorld(nullptr));
    auto* tracked = new cssNavPoint(0, &model, nullptr, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    auto* pinged = new cssNavPoint(1, &model, nullptr, 1, D3DVECTOR(5, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_NE(aprPlayers[0], nullptr);
    ASSERT_NE(aprPlayers[1], nullptr);
    aprPlayers[0]->prAIState = std::make_unique<stcAIState>();
    aprPlayers[0]->prAIState->prMainForceLeader.vSet(tracked);
    ASSERT_NE(aprPlayers[1]->prAddPing(1, pinged, D3DVECTOR(5, 0, 0), 0xFFFFFFFFu), nullptr);
    ASSERT_TRUE(bDestroyWorld());
    const WorldCensus after = World_Census();
    EXPECT_EQ(after.iBodies, before.iBodies);
    EXPECT_EQ(after.iDeferred, 0);
    EXPECT_EQ(after.iPlayers, 0);
}

// A scenario that cannot be read is named, and the shared objects load all
// the same.
TEST_F(WorldLifeCycle, ACorruptScenarioIsNamedAndTheSharedObjectsStillLoad) {
    folder.vBytes("broken.scn", "BIG1 but nothing after it");
    std::string why;
    ASSERT_TRUE(WorldDef_bWriteFile(folder.file("world.ini").c_str(), WorldDefinition{}, why)) << why;
    g_pWorldStepTrace = &trace;
    testing::internal::CaptureStderr();
    vCreateObjects(folder.file("broken.scn").c_str());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("broken.scn"), std::string::npos) << said;
    EXPECT_GE(iDataWarningCount(), 1);
    for (const char* step : {"Scripts...", "World Objects...", "Effect Objects...", "Zavuruzi Objects...",
                             "Extra Special Objects...", "Weapon Objects...", "objects: all"})
        EXPECT_EQ(Steps(step).size(), 1u) << step;
    // Before and after the designs' values.
    EXPECT_EQ(Steps("Verifying Databases...").size(), 2u);
    EXPECT_TRUE(World_rWorld().bDefinitionLoaded) << "the world.ini of the temporary folder";
    EXPECT_NE(World_prRace(0), nullptr);
    EXPECT_NE(World_prRace(4), nullptr);
    DestroyObjects();
    EXPECT_FALSE(World_rWorld().bDefinitionLoaded);
    EXPECT_EQ(World_prRace(0), nullptr);
}

// The census: one line for each list, in the fixed order, with its entries
// and destroyed entries.
TEST_F(WorldLifeCycle, TheCensusCountsEachListInItsOrder) {
    ASSERT_TRUE(bSetNumPlayers(1, "test"));
    ASSERT_TRUE(bCreateWorld(nullptr));
    // What other tests left in the program's lists counts too: the census
    // is read before and after two nav points come, one of them destroyed.
    auto counts = [](const std::vector<std::string>& lines, const char* name) {
        int entries = -1, destroyed = -1;
        const std::string prefix = std::string("!!!---!!!---!!!---!!! ") + name + " = ";
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0)
                std::sscanf(line.c_str() + prefix.size(), "%d, Destroyed = %d", &entries, &destroyed);
        return std::make_pair(entries, destroyed);
    };
    const std::vector<std::string> before = World_CensusLines();
    cssBodyModel model;
    auto* a = new cssNavPoint(0, &model, nullptr, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    new cssNavPoint(0, &model, nullptr, 1, D3DVECTOR(5, 0, 0), D3DVECTOR(0, 0, 1));
    a->iRefCount++;
    a->bDestroy(false);
    const std::vector<std::string> lines = World_CensusLines();
    const char* names[] = {"Starfield", "Fog",     "Dust",      "Sun",       "Planet", "Asteroid",
                           "SpacePort", "Satellite", "Ship",    "Character", "Impact", "Shield",
                           "Beam",      "Blaster", "Missile",   "Explosion", "Scanner", "NavPoint"};
    ASSERT_EQ(lines.size(), std::size(names));
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string prefix = std::string("!!!---!!!---!!!---!!! ") + names[i] + " = ";
        EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i], before[i]);
        }
    }
    const auto was = counts(before, "NavPoint"), now = counts(lines, "NavPoint");
    EXPECT_EQ(now.first, was.first + 2);
    EXPECT_EQ(now.second, was.second + 1);
    // The held nav point was refused deletion while held: let it go now.
    a->iRefCount--;
    bQueueForDeletion(a);
    ASSERT_TRUE(bDestroyWorld());
}

// With "print_on_obj" on, a world's start writes "BadMeshes.txt" in the
// working folder.
TEST_F(WorldLifeCycle, TheMeshReportIsWrittenOnlyWhenAskedFor) {
    const fs::path old = fs::current_path();
    fs::current_path(folder.path());
    ASSERT_TRUE(bSetNumPlayers(1, "test"));
    g_Settings.Debug.print_on_obj = 0;
    ASSERT_TRUE(bCreateWorld(nullptr));
    ASSERT_TRUE(bDestroyWorld());
    EXPECT_FALSE(fs::exists("BadMeshes.txt"));
    g_Settings.Debug.print_on_obj = 1;
    ASSERT_TRUE(bCreateWorld(nullptr));
    ASSERT_TRUE(bDestroyWorld());
    EXPECT_TRUE(fs::exists("BadMeshes.txt"));
    fs::current_path(old);
}

// --- The memory block --------------------------------------------------------------------

TEST(WorldMemoryStatus, TheBlockHasItsBannersAndEightValues) {
    const std::vector<std::string> lines = World_MemoryStatusLines("After vCreateObjects()");
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "******************* After vCreateObjects() ***********************");
    EXPECT_EQ(lines[1], "******************* vStuffoutMemoryStatus() - Start ***********************");
    const char* fields[] = {"dwLength",        "dwMemoryLoad",   "dwTotalPhys",    "dwAvailPhys",
                            "dwTotalPageFile", "dwAvailPageFile", "dwTotalVirtual", "dwAvailVirtual"};
    for (int i = 0; i < 8; ++i) {
        const std::string prefix = std::string("vDebugoutMemoryStatus(): ") + fields[i] + " = ";
        ASSERT_EQ(lines[size_t(2 + i)].rfind(prefix, 0), 0u) << lines[size_t(2 + i)];
        const std::string value = lines[size_t(2 + i)].substr(prefix.size());
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << value;
    }
    EXPECT_NE(lines[4], "vDebugoutMemoryStatus(): dwTotalPhys = 0") << "the machine has memory";
    EXPECT_EQ(lines[10], "******************* vStuffoutMemoryStatus() - Stop ************************");
    EXPECT_EQ(lines[11], "*******************");
}

// --- The mesh check ------------------------------------------------------------------------

// A mesh of `vertices` good vertices and the triangles 0 1 2, 1 2 3, ...
cssMesh* pMesh(cssModelLevel& level, const char* name, int vertices) {
    auto* mesh = new cssMesh;
    std::snprintf(mesh->acName, sizeof mesh->acName, "%s", name);
    mesh->pVTX = std::make_shared<cssVTX>();
    for (int i = 0; i < vertices; ++i) {
        cssVertex v{};
        v.x = float(i);
        v.nz = -1.0f;
        mesh->pVTX->vertices.push_back(v);
    }
    for (int i = 0; i + 2 < vertices; ++i)
        for (int k = 0; k < 3; ++k) mesh->pVTX->indices.push_back(uint16_t(i + k));
    level.meshes.push_back(mesh);
    return mesh;
}

std::string sReport(const std::vector<cssObject*>& table) {
    FILE* out = std::tmpfile();
    World_iValidateMeshes(table, out);
    std::rewind(out);
    std::string text;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    std::fclose(out);
    return text;
}

// The report lists exactly the crafted faults, one line each, in mesh order;
// good meshes and meshes named "fog..." never appear.
TEST(WorldMeshCheck, TheReportListsExactlyTheBadMeshes) {
    cssObject ship(static_cast<const cssObject*>(nullptr));
    std::snprintf(ship.acName, sizeof ship.acName, "%s", "ship01");
    ship.models.push_back(std::make_unique<cssModel>(nullptr, D3DVECTOR(1, 1, 1), nullptr, false));
    ship.iModelCount = 1;
    auto* level = new cssModelLevel;
    ship.models[0]->levels.push_back(level);
    pMesh(*level, "HULL", 4);
    pMesh(*level, "FOGBASE", 2049);
    pMesh(*level, "fogring", 0);
    pMesh(*level, "BIG", 2049);
    pMesh(*level, "EMPTY", 0);
    pMesh(*level, "FAR", 3)->pVTX->vertices[1].y = 600000.0f;
    pMesh(*level, "NORMAL", 3)->pVTX->vertices[2].nx = 1.5f;
    pMesh(*level, "NANNORM", 3)->pVTX->vertices[0].ny = std::nanf("");
    pMesh(*level, "INDEX", 3)->pVTX->indices[2] = 3;
    cssMesh* strip = pMesh(*level, "STRIP", 3);
    strip->pVTX->iPrimitiveType = 5;
    strip->pVTX->uVertexFormat = VTXL_FVF;
    std::vector<cssObject*> table = {&ship, nullptr};
    std::string expected =
        "ship01, BIG -- iVertexNbr is out of range (2049)\r\n"
        "ship01, EMPTY -- iIndexNbr is out of range (0)\r\n"
        "ship01, EMPTY -- iVertexNbr is out of range (0)\r\n"
        "ship01, FAR -- INVALID VERTEX #1: (1.000000,600000.000000,0.000000)\r\n"
        "ship01, NORMAL -- INVALID NORMAL #2: (1.500000,0.000000,-1.000000)\r\n"
        "ship01, NANNORM -- INVALID NORMAL #0: (0.000000,nan,-1.000000)\r\n"
        "ship01, INDEX -- INVALID INDEX #2: (3)\r\n"
        "ship01, STRIP -- dwVertexType is not D3DFVF_VERTEX\r\n"
        "ship01, STRIP -- iPrimitiveType is not D3DPT_TRIANGLELIST\r\n";
    EXPECT_EQ(sReport(table), expected);
    // A null entry ends the table.
    EXPECT_EQ(sReport({nullptr, &ship}), "");
}

// --- A body leaving its player ------------------------------------------------------------

// What the interface is asked: the bodies it selects; it holds the given
// body in its selection.
struct SelectionCalls : WorldInterfaceCalls {
    cssBodyTransform* pHeld = nullptr;
    std::vector<cssBodyTransform*> selected;
    int iEditorMenus = 0;
    bool bSelectBody(cssBodyTransform* body) override {
        selected.push_back(body);
        return true;
    }
    bool bSelectionHolds(const cssBodyTransform* body) override { return body && body == pHeld; }
    void vUpdateEditorMenu() override { ++iEditorMenus; }
};

class RemoveFromPlayer : public ::testing::Test {
protected:
    WorldHarness world{2};
    SelectionCalls calls;
    qel::Installed<WorldInterfaceCalls>::Scope callsScope{&calls};
    cssBodyModel model;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};

    RemoveFromPlayer() {
        world.bFeedSound = false;
        model.name = "ship";
        model.fRadius = 5.0f;
    }
    ~RemoveFromPlayer() override { world.vClear(); }
    cssShip* pShip(int owner, float x) {
        return world.pAddShip(&model, &fighter.type, owner, D3DVECTOR(x, 0, 0), D3DVECTOR(0, 0, 1));
    }
};

// A missile the selection holds hands the selection to its launcher and
// leaves its owner's lists; one not selected only leaves the lists.
TEST_F(RemoveFromPlayer, ASelectedMissileHandsTheSelectionToItsLauncher) {
    cssShip* launcher = pShip(0, 0.0f);
    auto* missile = new cssMissile(&model, &fighter.type, 0, launcher, 0, 0, 10, 0, 0, 1, nullptr, 0);
    aprPlayers[0]->vAddBodyTransform(missile);
    ASSERT_TRUE(aprPlayers[0]->bHoldsBody(missile));
    calls.pHeld = missile;
    vRemoveBodyFromPlayer(missile, 1);
    EXPECT_EQ(calls.selected, std::vector<cssBodyTransform*>{launcher});
    EXPECT_FALSE(aprPlayers[0]->bHoldsBody(missile));
    EXPECT_TRUE(aprPlayers[0]->bHoldsBody(launcher));
    EXPECT_EQ(calls.iEditorMenus, 1);

    auto* unseen = new cssMissile(&model, &fighter.type, 0, launcher, 0, 0, 20, 0, 0, 1, nullptr, 0);
    aprPlayers[0]->vAddBodyTransform(unseen);
    calls.selected.clear();
    vRemoveBodyFromPlayer(unseen, 1);
    EXPECT_TRUE(calls.selected.empty());
    EXPECT_FALSE(aprPlayers[0]->bHoldsBody(unseen));
}

// A ship that is its owner's current body hands the current body on: to
// the first live key body; with none and a destroyed default body the
// current body stays as it was. Either way the ship leaves the lists.
TEST_F(RemoveFromPlayer, AShipThatIsTheCurrentBodyHandsItToTheKeyBody) {
    struct Case {
        const char* name;
        bool bKey, bKeyLive, bDefaultLive;
        int iExpected;  // 0 the key body, 1 the default body, 2 the ship itself
    };
    const Case cases[] = {
        {"live key body", true, true, true, 0},
        {"dead key body, live default", true, false, true, 1},
        {"no key body, dead default", false, false, false, 2},
    };
    for (const Case& c : cases) {
        cssPlayer& owner = *aprPlayers[0];
        cssShip* ship = pShip(0, 0.0f);
        cssBody* key = world.pAddMarker(TRANSFORMTYPE_SATELLITE, 5.0f, D3DVECTOR(100, 0, 0));
        cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 50.0f, D3DVECTOR(300, 0, 0));
        owner.prKeyBody.vSet(c.bKey ? key : nullptr);
        owner.prDefaultBody.vSet(planet);
        key->bDestroyed = !c.bKeyLive;
        planet->bDestroyed = !c.bDefaultLive;
        owner.vSetCurrentBody(ship);
        ASSERT_TRUE(owner.bHoldsBody(ship)) << c.name;
        vRemoveBodyFromPlayer(ship, 1);
        cssBodyTransform* expected[] = {key, planet, ship};
        EXPECT_EQ(owner.prGetCurrentBody(), expected[c.iExpected]) << c.name;
        EXPECT_FALSE(owner.bHoldsBody(ship)) << c.name;
        owner.vSetCurrentBody(nullptr);
        owner.prKeyBody.vSet(nullptr);
        owner.prDefaultBody.vSet(nullptr);
        key->bDestroyed = planet->bDestroyed = false;
    }
}

// A space port satellite leaving play takes along the shipyard that waits
// to settle on it, and stays in its owner's lists; another satellite leaves
// them.
TEST_F(RemoveFromPlayer, ASpacePortTakesTheShipyardWaitingOnIt) {
    TestUnitType port(STRUCTURE, SPACEPORT, 10.0f, 0.0f, 0.0f, 1.0f, 2.0f);
    TestUnitType mine(STRUCTURE, MINING_FACILITY, 10.0f, 0.0f, 0.0f, 1.0f, 2.0f);
    TestUnitType yard(SHIP_SPECIAL, SHIPYARD, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    auto* spacePort = new cssSatellite(&model, &port.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    auto* other = new cssSatellite(&model, &mine.type, 0, D3DVECTOR(0, 500, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    aprPlayers[0]->vAddBodyTransform(spacePort);
    aprPlayers[0]->vAddBodyTransform(other);
    cssShip* waiting = world.pAddShip(&model, &yard.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    cssShip* free = world.pAddShip(&model, &yard.type, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1));
    ASSERT_NE(waiting->prGiveMission(MISSION_COLOCATE, spacePort), nullptr);
    ASSERT_TRUE(aprPlayers[0]->bHoldsBody(spacePort));
    vRemoveBodyFromPlayer(spacePort, 1);
    EXPECT_TRUE(waiting->bDestroyed);
    EXPECT_FALSE(free->bDestroyed);
    EXPECT_TRUE(aprPlayers[0]->bHoldsBody(spacePort));
    ASSERT_TRUE(aprPlayers[0]->bHoldsBody(other));
    vRemoveBodyFromPlayer(other, 1);
    EXPECT_FALSE(aprPlayers[0]->bHoldsBody(other));
}

// A rock leaves its owner's lists only while it is claimed (a mine or a
// base on it); a plain, artifact or resource rock the player holds stays.
TEST_F(RemoveFromPlayer, OnlyAClaimedAsteroidLeavesItsOwner) {
    const struct {
        int32_t iClass;
        bool bLeaves;
    } cases[] = {{cssAsteroid::PLAIN, false},
                 {cssAsteroid::ARTIFACT, false},
                 {cssAsteroid::RESOURCES, false},
                 {cssAsteroid::MINE, true},
                 {cssAsteroid::BASE, true}};
    for (const auto& c : cases) {
        auto* rock = new cssAsteroid(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        rock->iAsteroidClass = c.iClass;
        rock->iOwner = 0;
        aprPlayers[0]->vAddBodyTransform(rock);
        ASSERT_TRUE(aprPlayers[0]->bHoldsBody(rock)) << c.iClass;
        calls.iEditorMenus = 0;
        vRemoveBodyFromPlayer(rock, 1);
        EXPECT_EQ(aprPlayers[0]->bHoldsBody(rock), !c.bLeaves) << c.iClass;
        EXPECT_EQ(calls.iEditorMenus, 1) << c.iClass;
        // A rock nobody owns has no lists to leave.
        rock->iOwner = -1;
        vRemoveBodyFromPlayer(rock, 1);
        if (aprPlayers[0]->bHoldsBody(rock)) aprPlayers[0]->vRemoveBodyTransform(rock, 1, 1);
        rock->iAsteroidClass = cssAsteroid::PLAIN;
    }
}

// A captured ship leaves its old player once: the capture takes it off the
// old player's lists first, so the world's step (reached through the
// players' services) hands on the old player's current body but removes
// nothing again; the bodies docked in the ship stay with it.
TEST_F(RemoveFromPlayer, ACapturedShipLeavesItsOldPlayerOnce) {
    qel::Installed<PlayerServices>::Scope services{&World_rPlayerServices()};
    cssPlayer& loser = *aprPlayers[0];
    cssPlayer& taker = *aprPlayers[1];
    cssShip* ship = pShip(0, 0.0f);
    cssShip* docked = pShip(0, 2.0f);
    cssBody* key = world.pAddMarker(TRANSFORMTYPE_SATELLITE, 5.0f, D3DVECTOR(100, 0, 0));
    ASSERT_NE(ship->pComputer, nullptr);
    cssBodyDoor door;
    door.ppDocked.emplace_back(docked);
    ship->pDoor = &door;
    loser.prKeyBody.vSet(key);
    loser.vSetCurrentBody(ship);
    ASSERT_TRUE(loser.bHoldsBody(ship));

    taker.vCaptureBody(ship);
    EXPECT_EQ(ship->iOwner, 1);
    EXPECT_TRUE(taker.bHoldsBody(ship));
    EXPECT_FALSE(loser.bHoldsBody(ship));
    EXPECT_EQ(loser.prGetCurrentBody(), key) << "the old player's view moved on";
    EXPECT_FALSE(docked->bDestroyed) << "a docked body survives its carrier's capture";
    EXPECT_TRUE(loser.bHoldsBody(docked));
    EXPECT_GE(calls.iEditorMenus, 1);

    // A body still held leaves through the same services, docked bodies and all.
    calls.iEditorMenus = 0;
    Players_Services().vRemoveBodyFromPlayer(ship, 1);
    EXPECT_FALSE(taker.bHoldsBody(ship));
    EXPECT_TRUE(docked->bDestroyed);
    EXPECT_EQ(calls.iEditorMenus, 1);
    ship->pDoor = nullptr;
    loser.vSetCurrentBody(nullptr);
    loser.prKeyBody.vSet(nullptr);
}

// A destroyed key body stays filed with its player; the deletion at the next
// tick's start takes its entry with it, so the player's list holds only
// bodies that exist (a reloaded world files no gone body either).
TEST_F(RemoveFromPlayer, ADeletedKeyBodyLeavesNoEntryInItsPlayersList) {
    cssShip* ship = pShip(0, 0.0f);
    auto* key = new cssMissile(&model, &fighter.type, 0, ship, 0, 0, 10, 0, 0, 1, nullptr, 0);
    cssPlayer& owner = *aprPlayers[0];
    owner.vAddToBodyTransforms(key);
    ASSERT_TRUE(owner.bHoldsBody(key));
    key->bDestroy(true);
    EXPECT_EQ(owner.prBodyTransforms.size(), 2u) << "filed until it is deleted";
    vFlushDestroyedObjects();
    ASSERT_EQ(owner.prBodyTransforms.size(), 1u);
    EXPECT_EQ(owner.prBodyTransforms[0].pGet(), ship);
}

// The paused tick's viewer: the viewing player's camera and current body and
// the first sun still in play.
TEST_F(RemoveFromPlayer, ThePausedAliasesSeeTheViewersCameraBodyAndSun) {
    cssShip* current = pShip(0, 0.0f);
    cssShip* camera = pShip(0, 50.0f);
    cssBody* gone = world.pAddMarker(TRANSFORMTYPE_SUN, 50.0f, D3DVECTOR(1000, 0, 0));
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 50.0f, D3DVECTOR(2000, 0, 0));
    gone->bDestroyed = true;
    const int savedViewer = iViewingPlayer;
    iViewingPlayer = 0;
    aprPlayers[0]->vSetCurrentBody(current);
    aprPlayers[0]->vSetCamera(camera);
    const cssAliasContext context = World_PausedAliasContext();
    EXPECT_EQ(context.pCamera, camera);
    EXPECT_EQ(context.pCurrentBody, current);
    EXPECT_EQ(context.pSun, sun);
    aprPlayers[0]->vSetCurrentBody(nullptr);
    aprPlayers[0]->vSetCamera(nullptr);
    gone->bDestroyed = false;
    iViewingPlayer = savedViewer;
}

// --- The unit designs' model values ---------------------------------------------------------

// Every unit type with a design whose model name is the model's (any case)
// takes its radius, mounts, boosters and the model's running total; a mine
// body has one mine whatever the model holds; a type without a design or of
// another model takes nothing.
TEST(WorldDesignStats, TheModelsValuesReachEveryDesignOfItsName) {
    ArmedTypes armed;  // the destroyer: GUN01, GUN02, MISS01, TPDO01, BOOS01; radius 20
    TestUnitType mine(STRUCTURE, MINE2_BODY, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    TestUnitType bare(STRUCTURE, MINING_FACILITY, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    TestUnitType other(STRUCTURE, MINING_FACILITY, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    std::snprintf(armed.destroyer.type.acModelName, sizeof armed.destroyer.type.acModelName, "%s", "DESTROYER");
    std::snprintf(mine.type.acModelName, sizeof mine.type.acModelName, "%s", "Destroyer");
    std::snprintf(bare.type.acModelName, sizeof bare.type.acModelName, "%s", "destroyer");
    std::snprintf(other.type.acModelName, sizeof other.type.acModelName, "%s", "fighter");
    bare.type.pFrame = nullptr;
    cssNode* list = nullptr;
    for (cssUnitType* type : {&other.type, &bare.type, &mine.type, &armed.destroyer.type}) pAddNodeData(type, list);
    cssNode* saved = pGetUnitTypeList(2);
    vSetUnitTypeList(list, 2);

    // What a design held before: a radius above 0 stays, none is filled in.
    armed.destroyer.type.pFrame->afModelRadius[2] = 7.0f;
    World_vComputeModelDesigns("destroyer", &armed.destroyerModel);
    const cssFrameStats* ship = armed.destroyer.type.pFrame;
    const cssFrameStats* mined = mine.type.pFrame;
    EXPECT_EQ(other.type.pFrame->aiHardpoints[4], 0) << "another model's design takes nothing";
    EXPECT_FLOAT_EQ(ship->afModelRadius[0], 20.0f);
    EXPECT_FLOAT_EQ(ship->afModelRadius[1], 20.0f);
    EXPECT_FLOAT_EQ(ship->afModelRadius[2], 7.0f);
    const int subSystems = ship->aiHardpoints[7];
    const int shipCounts = 2 + 1 + 1 + 0 + 1 + subSystems + 3;
    EXPECT_EQ(std::vector<int>(ship->aiHardpoints, ship->aiHardpoints + 9),
              (std::vector<int>{2, 1, 1, 0, 1, 2, 1, subSystems, shipCounts}));
    EXPECT_EQ(mined->aiHardpoints[3], 1) << "a mine body has one mine";
    EXPECT_EQ(mined->aiHardpoints[8], shipCounts + 2 + 1 + 1 + 1 + 1 + subSystems + 3) << "the running total";
    EXPECT_EQ(ship->iTotalHardpoints, 0) << "the table's own column stays";

    // Another model of another name changes none of them.
    World_vComputeModelDesigns("fighter2", &armed.fighterModel);
    EXPECT_EQ(armed.destroyer.type.pFrame->aiHardpoints[0], 2);
    vSetUnitTypeList(saved, 2);
    iDeleteNodeList(list);
}


// The asteroid rows are the world definition's asteroid classes in their
// slots: each class's model under its row, an empty slot an empty row, and
// every row past the classes empty; emptied with the world.
TEST(WorldAsteroidRows, TheAsteroidClassesFillTheirRows) {
    WorldClassTable& asteroids = g_WorldObjectClasses.aTables[WORLD_ASTEROID];
    asteroids.apr.assign(4, nullptr);
    for (int slot : {0, 2}) {
        auto* rock = new cssObject(static_cast<const cssObject*>(nullptr));
        std::snprintf(rock->acName, sizeof rock->acName, "AST%02d", slot);
        rOneLevel(*rock);
        asteroids.apr[static_cast<size_t>(slot)] = rock;
        g_WorldObjectClasses.aprAll.push_back(rock);
    }
    asteroids.iCount = 3;
    g_WorldObjectClasses.iAllCount = 2;

    World_vFillAsteroidRows();
    const std::vector<const cssBodyModel*>& rows = AsteroidModelRows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(kAsteroidModelRows));
    ASSERT_NE(rows[0], nullptr);
    ASSERT_NE(rows[2], nullptr);
    EXPECT_EQ(rows[0]->name, "AST00");
    EXPECT_EQ(rows[2]->name, "AST02");
    EXPECT_EQ(rows[1], nullptr);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), nullptr), kAsteroidModelRows - 2);
    // A rock finds its row again by its model.
    EXPECT_EQ(iAsteroidModelRow(rows[2]), 2);

    World_vEmptyAsteroidRows();
    EXPECT_TRUE(AsteroidModelRows().empty());
    vFreeWorldObjectClasses();
}

// The designs are computed from the world object classes (in table order)
// and then the races' models: a world object type whose model is a class of
// the world definition gets its values as a race's unit does.
TEST(WorldDesignStats, TheWorldClassesAndTheRaceModelsBothReachTheirDesigns) {
    auto* rock = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(rock->acName, sizeof rock->acName, "%s", "ROCK01");
    rOneLevel(*rock);
    WorldClassTable& asteroids = g_WorldObjectClasses.aTables[WORLD_ASTEROID];
    asteroids.apr.assign(2, nullptr);
    asteroids.apr[0] = rock;
    asteroids.iCount = 1;
    g_WorldObjectClasses.aprAll.push_back(rock);
    g_WorldObjectClasses.iAllCount = 1;
    auto* fighter = new cssObject(static_cast<const cssObject*>(nullptr));
    std::snprintf(fighter->acName, sizeof fighter->acName, "%s", "Fight01");
    rOneLevel(*fighter);
    g_ModelTables.aprModels.vAdd(fighter);
    g_ModelTables.aprModels.vTerminate();

    EXPECT_EQ(World_DesignModels(), (std::vector<cssObject*>{rock, fighter, nullptr}));
    TestUnitType rockType(WORLD_OBJECT, MINING_FACILITY, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    TestUnitType fighterType(SHIP_FIGHTER, LIGHT_FIGHTER, 10.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    std::snprintf(rockType.type.acModelName, sizeof rockType.type.acModelName, "%s", "rock01");
    std::snprintf(fighterType.type.acModelName, sizeof fighterType.type.acModelName, "%s", "FIGHT01");
    cssNode* objects = nullptr;
    cssNode* units = nullptr;
    pAddNodeData(&rockType.type, objects);
    pAddNodeData(&fighterType.type, units);
    cssNode* savedObjects = pGetUnitTypeList(kWorldObjectCategory);
    cssNode* savedUnits = pGetUnitTypeList(0);
    vSetUnitTypeList(objects, kWorldObjectCategory);
    vSetUnitTypeList(units, 0);

    vComputeDesignStats(World_DesignModels().data());
    for (const cssUnitType* type : {&rockType.type, &fighterType.type}) {
        EXPECT_EQ(type->pFrame->aiHardpoints[4], 1) << type->acModelName;
        EXPECT_EQ(type->pFrame->aiHardpoints[5], 2) << type->acModelName;
        EXPECT_EQ(type->pFrame->aiHardpoints[8], 3 + type->pFrame->aiHardpoints[7]) << type->acModelName;
    }

    vSetUnitTypeList(savedObjects, kWorldObjectCategory);
    vSetUnitTypeList(savedUnits, 0);
    iDeleteNodeList(objects);
    iDeleteNodeList(units);
    vFreeModelTables();
    vFreeWorldObjectClasses();
}

}  // namespace
