// The world's trigger step: the runner's requests carried out after its pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/players/playertable.h"
#include "game/foundation/ticks.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worldplayers.h"
#include "game/world/worldtick.h"
#include "platform/fs/fs.h"

namespace {

class WorldTriggerStep : public ::testing::Test {
protected:
    WorldStandinLog savedLog = g_WorldStandinLog;
    std::string savedFolder = g_Settings.scenario_directory;
    std::string savedTmp = g_Settings.tmp_directory;
    int savedTriggers = g_Settings.Scenario.flag_triggers;
    int savedPlayers = iNumPlayers;
    // A private folder: the scenarios the tests pack, and the temporary
    // folder their members are unpacked into.
    const std::string root = "/tmp/qel_worldtriggers_" + std::to_string(::getpid());

    // The tests compare absolute counts, such as one world created, so the log has to start from
    // its default values here. The temporary folder must exist before a test unpacks a scenario
    // into it.
    WorldTriggerStep() {
        Runner_vResetGlobals();
        g_WorldStandinLog = WorldStandinLog{};
        std::filesystem::create_directories(root + "/tmp");
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", (root + "/tmp").c_str());
    }
    ~WorldTriggerStep() override {
        // The world ends before the saved log is copied back. The other way round, whatever its
        // end writes to the log would stay behind in the restored copy.
        bDestroyWorld();
        DestroyObjects();
        Runner_vResetGlobals();
        g_WorldStandinLog = savedLog;
        std::snprintf(g_Settings.scenario_directory, sizeof g_Settings.scenario_directory, "%s", savedFolder.c_str());
        std::snprintf(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, "%s", savedTmp.c_str());
        g_Settings.Scenario.flag_triggers = savedTriggers;
        iNumPlayers = savedPlayers;
        // With an error code remove_all reports a failure instead of throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    // A scenario bundle of ten small members at `path` (its folder made).
    void vPackScenario(const std::string& path) {
        // For root/scen/m2.scn the stem is m2, so the loose members are written as root/src/m2
        // plus each extension and then packed into the bundle.
        const std::filesystem::path bundle(path);
        const std::filesystem::path source = std::filesystem::path(root) / "src" / bundle.stem();
        std::filesystem::create_directories(source.parent_path());
        std::filesystem::create_directories(bundle.parent_path());
        for (const char* ext : kScenarioExtensions)
            ASSERT_TRUE(qel::fs::writeFileAtomic(source.string() + "." + ext, std::string("member ") + ext));
        // A failed ASSERT leaves just this helper. The calling test is marked as failed but goes
        // on running.
        ASSERT_TRUE(BigFile_bPackScenario(source.c_str(), path.c_str()));
    }
    // A next-scenario request for the path.
    static void vAskForNext(const std::string& path, int saveOld = 0, int deleteScenario = 0) {
        // Starting from an empty request clears fields left by an earlier one. Nothing happens
        // until World_vCarryOutRunnerRequest is called, and a path longer than the field is cut
        // off.
        RunnerWorldRequest = stcRunnerWorldRequest{};
        RunnerWorldRequest.iKind = RUNNER_WORLD_NEXT_SCENARIO;
        std::snprintf(RunnerWorldRequest.acScenarioPath, sizeof RunnerWorldRequest.acScenarioPath, "%s", path.c_str());
        RunnerWorldRequest.bSaveOld = saveOld;
        RunnerWorldRequest.bDeleteScenario = deleteScenario;
    }
};

TEST_F(WorldTriggerStep, ANextScenarioRequestReplacesTheWorldAfterThePass) {
    std::snprintf(g_Settings.scenario_directory, sizeof g_Settings.scenario_directory, "%s", "scen");
    const std::string next = root + "/scen/m2.scn";
    vPackScenario(next);
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld("m1.scn"));
    EXPECT_EQ(4, iCountNodes(SystemTriggerList));  // victory and defeat for two players
    vAskForNext(next, 1);
    g_WorldStandinLog.bSaveSucceeds = true;
    World_vCarryOutRunnerRequest();
    EXPECT_EQ(1, g_WorldStandinLog.iWorldsDestroyed);
    // Two creations: m1.scn at the start of the test and m2.scn through the request.
    EXPECT_EQ(2, g_WorldStandinLog.iWorldsCreated);
    EXPECT_EQ(next, g_WorldStandinLog.lastScenario);
    EXPECT_EQ(1, g_WorldStandinLog.iSaveCalls);
    // The save is named after the scenario being entered, m2, not after m1, which is being left.
    EXPECT_NE(std::string::npos, g_WorldStandinLog.lastSaveName.find("m2mini.bin"));
    // A request that was carried out is cleared, so the next call does not repeat it.
    EXPECT_EQ(RUNNER_WORLD_NONE, RunnerWorldRequest.iKind);
    EXPECT_EQ(4, iCountNodes(SystemTriggerList));  // the new world's own
    // Its members were unpacked and its world definition read from them,
    // as a first scenario's are.
    EXPECT_TRUE(qel::fs::exists(root + "/tmp/m2.ini"));
}

// A next scenario that is missing or damaged is refused, named, before
// anything of the running world changes: no save for the way back, no
// world ended, the players and their triggers as they were.
TEST_F(WorldTriggerStep, ANextScenarioThatCannotBeReadIsRefusedAndTheWorldGoesOn) {
    ASSERT_TRUE(qel::fs::makeDirectories(root + "/scen"));
    // This file exists but holds no scenario set, so it gets past a mere check for existence and
    // has to be refused for its content.
    ASSERT_TRUE(qel::fs::writeFileAtomic(root + "/scen/broken.scn", std::string("BIG1 and then nothing a set holds")));
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld("m1.scn"));
    // The save would succeed if it were tried. The zero save calls below therefore show that the
    // refusal comes before the save.
    g_WorldStandinLog.bSaveSucceeds = true;
    // The rounds share one running world, so a count moved by one path would also fail the rounds
    // after it.
    for (const std::string& next : {root + "/scen/missing.scn", root + "/scen/broken.scn", std::string()}) {
        SCOPED_TRACE(next);
        // Cleared in each round, so that the warning counted below belongs to this path.
        vClearDataWarnings();
        testing::internal::CaptureStderr();
        vAskForNext(next, 1, 1);
        World_vCarryOutRunnerRequest();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Scenario " + next + ": "), std::string::npos) << said;
        EXPECT_NE(said.find("the running world goes on"), std::string::npos) << said;
        EXPECT_GE(iDataWarningCount(), 1);
        EXPECT_EQ(0, g_WorldStandinLog.iSaveCalls);
        EXPECT_EQ(0, g_WorldStandinLog.iWorldsDestroyed);
        EXPECT_EQ(1, g_WorldStandinLog.iWorldsCreated);
        EXPECT_EQ("m1.scn", g_WorldStandinLog.lastScenario);
        EXPECT_EQ(2, iNumPlayers);
        EXPECT_EQ(4, iCountNodes(SystemTriggerList));
        // A refused request is cleared as well and is not tried again on the next pass.
        EXPECT_EQ(RUNNER_WORLD_NONE, RunnerWorldRequest.iKind);
    }
    // Deletion was asked for with each path, yet a refused scenario stays on disk.
    EXPECT_TRUE(qel::fs::exists(root + "/scen/broken.scn"));
    vClearDataWarnings();
}

// The way back from a side scenario needs the saved world, and an event
// script's rebuild needs its copy: when the save fails the world stays.
TEST_F(WorldTriggerStep, AFailedSaveKeepsTheWorld) {
    std::snprintf(g_Settings.scenario_directory, sizeof g_Settings.scenario_directory, "%s", "scen");
    vPackScenario(root + "/scen/m2.scn");
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld("m1.scn"));
    vAskForNext(root + "/scen/m2.scn", 1);
    World_vCarryOutRunnerRequest();
    EXPECT_EQ(1, g_WorldStandinLog.iSaveCalls);
    EXPECT_EQ(0, g_WorldStandinLog.iWorldsDestroyed);
    EXPECT_EQ("m1.scn", g_WorldStandinLog.lastScenario);

    // Saving and rebuilding are two separate requests. With no copy written by the first, the
    // second leaves the world alone.
    RunnerWorldRequest.iKind = RUNNER_WORLD_SAVE_FOR_REBUILD;
    World_vCarryOutRunnerRequest();
    RunnerWorldRequest.iKind = RUNNER_WORLD_REBUILD;
    World_vCarryOutRunnerRequest();
    EXPECT_EQ(0, g_WorldStandinLog.iWorldsDestroyed);
    // A later copy that is written is rebuilt from.
    g_WorldStandinLog.bSaveSucceeds = true;
    RunnerWorldRequest.iKind = RUNNER_WORLD_SAVE_FOR_REBUILD;
    World_vCarryOutRunnerRequest();
    RunnerWorldRequest.iKind = RUNNER_WORLD_REBUILD;
    World_vCarryOutRunnerRequest();
    EXPECT_EQ(1, g_WorldStandinLog.iWorldsDestroyed);
    // The rebuilt world is loaded from the saved copy, not from m1.scn again.
    EXPECT_NE(std::string::npos, g_WorldStandinLog.lastScenario.find("tempfile.bin"));
}

TEST_F(WorldTriggerStep, AScenarioOutsideTheScenariosFolderIsNeverDeleted) {
    vPackScenario(root + "/scen/m2.scn");
    vPackScenario(root + "/m3.scn");
    std::snprintf(g_Settings.scenario_directory, sizeof g_Settings.scenario_directory, "%s", (root + "/scen").c_str());
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    struct Case {
        std::string path;
        bool deleted;
    };
    // The second path starts with the scenarios folder's name but leads out of it through the
    // parent step, so it must count as outside. The third differs from m2.scn in letter case and
    // must still find and delete that file.
    for (const Case& c : {Case{root + "/m3.scn", false}, Case{root + "/scen/../m3.scn", false},
                          Case{root + "/scen/M2.scn", true}}) {
        SCOPED_TRACE(c.path);
        vAskForNext(c.path, 0, 1);
        World_vCarryOutRunnerRequest();
        // The path is resolved first because on a file system that tells case apart M2.scn does
        // not exist by that spelling. A plain check would then report a deletion that never took
        // place.
        EXPECT_EQ(c.deleted, !qel::fs::exists(qel::fs::resolve(c.path)));
    }
    EXPECT_TRUE(qel::fs::exists(root + "/m3.scn"));
}

// The list is handed out when flag_triggers is on and the game is not paused. Otherwise the runner
// gets a null pointer and has nothing to walk.
TEST_F(WorldTriggerStep, TriggersRunOnlyWhileTheirSwitchIsOn) {
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld("m1.scn"));
    g_Settings.Scenario.flag_triggers = 0;
    EXPECT_EQ(nullptr, ppRunnerTriggerList(false));
    g_Settings.Scenario.flag_triggers = 1;
    EXPECT_EQ(&TriggerList, ppRunnerTriggerList(false));
    EXPECT_EQ(&ScriptTriggerList, ppRunnerTriggerList(true));
    g_Settings.bPause = 1;
    EXPECT_EQ(nullptr, ppRunnerTriggerList(false));
    // The fixture does not restore bPause, so the test clears it itself.
    g_Settings.bPause = 0;
    // At -1 a rebuild is due. The step then replaces the world within its own pass, without a
    // request made by this test, and answers 2.
    iReconstructState = -1;
    EXPECT_EQ(2, World_iRunTriggerStep());
    EXPECT_EQ(1, g_WorldStandinLog.iWorldsDestroyed);
    EXPECT_NE(std::string::npos, g_WorldStandinLog.lastScenario.find("tempfile.bin"));
}

// An action that counts its runs and stays (as with PRESERVE).
int g_iTickedRuns = 0;
class TickedAction : public cssTriggerAction {
public:
    bool bExecute(const int*) override {
        ++g_iTickedRuns;
        // False keeps the action in its trigger. The three runs counted over three ticks depend on
        // it.
        return false;
    }
};

// The trigger's one condition holds on each tick, so the number of runs equals the number of ticks
// on which the triggers were processed.
TEST_F(WorldTriggerStep, EachUpdateTickRunsTheScenariosTriggersOnceAndAChangeRestartsTheTicks) {
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld("m1.scn"));
    g_Settings.Scenario.flag_triggers = 1;
    g_iTickedRuns = 0;
    auto* t = new stcTrigger;
    t->Player[0] = 1;
    t->pConditions = pNewCondition(CONDITION_ALWAYS);
    // Conditions and actions are entered in their registries besides being hung on the trigger.
    ConditionRegistry.vAdd(t->pConditions);
    t->pActions = new TickedAction;
    ActionRegistry.vAdd(t->pActions);
    // The node's address is not kept: its constructor links it into TriggerList, through which the
    // runner reaches the trigger.
    new cssNode(TriggerList, t, true);
    for (int i = 0; i < 3; ++i) vWorldUpdate(1);
    EXPECT_EQ(3, g_iTickedRuns);
    EXPECT_EQ(3, UpdateCounter);
    // With the switch off the tick still counts, from 3 to 4, but the runs stay at 3.
    g_Settings.Scenario.flag_triggers = 0;
    vWorldUpdate(1);
    EXPECT_EQ(3, g_iTickedRuns);
    EXPECT_EQ(4, UpdateCounter);
    // A rebuild due: the pass replaces the world and the ticks start again
    // on the new world, which runs the update's one tick.
    g_Settings.Scenario.flag_triggers = 1;
    iReconstructState = -1;
    // Without the restart UpdateCounter would go from 4 to 5. It reads 1 because the count begins
    // again on the new world and this update's tick is its first.
    vWorldUpdate(1);
    EXPECT_EQ(1, g_WorldStandinLog.iWorldsDestroyed);
    EXPECT_EQ(1, UpdateCounter);
}

}  // namespace

namespace {

// An event script's rebuild deletes the files its save made, and only those:
// a file of one of those names the player kept before stays.
TEST_F(WorldTriggerStep, ARebuildDeletesOnlyTheFilesItsSaveMade) {
    // Stands in for the game's flow services, to lead the save files into a folder the test can
    // inspect.
    class Working : public ScenarioFlowServices {
    public:
        std::string folder;
        std::string sWorkingFolder() override { return folder; }
    } working;
    working.folder = "/tmp/qel_rebuildfiles_" + std::to_string(::getpid());
    // Declared after working, so it is destroyed first and the installed pointer never outlives
    // the object it points to.
    qel::Installed<ScenarioFlowServices>::Scope scope(&working);
    ASSERT_TRUE(qel::fs::makeDirectories(working.folder));
    const std::string kept = working.folder + "/tempfile.ini";
    const std::string unrelated = working.folder + "/notes.txt";
    // tempfile.ini is also one of the names the save writes below, so the rebuild has to know that
    // it was there earlier.
    ASSERT_TRUE(qel::fs::writeFileAtomic(kept, std::string("the player's")));
    ASSERT_TRUE(qel::fs::writeFileAtomic(unrelated, std::string("x")));
    ASSERT_TRUE(bSetNumPlayers(2, "test"));
    ASSERT_TRUE(bCreateWorld("m1.scn"));
    g_WorldStandinLog.bSaveSucceeds = true;
    g_WorldStandinLog.saveWrites = {"tempfile.bin", "tempfile.trg", "tempfile.ini"};
    RunnerWorldRequest.iKind = RUNNER_WORLD_SAVE_FOR_REBUILD;
    World_vCarryOutRunnerRequest();
    EXPECT_TRUE(qel::fs::exists(working.folder + "/tempfile.bin"));
    RunnerWorldRequest.iKind = RUNNER_WORLD_REBUILD;
    World_vCarryOutRunnerRequest();
    EXPECT_EQ(1, g_WorldStandinLog.iWorldsDestroyed);
    EXPECT_FALSE(qel::fs::exists(working.folder + "/tempfile.bin"));
    EXPECT_FALSE(qel::fs::exists(working.folder + "/tempfile.trg"));
    EXPECT_TRUE(qel::fs::exists(kept)) << "there before the save: not the rebuild's";
    EXPECT_TRUE(qel::fs::exists(unrelated));
    // This folder lies outside root, so the fixture's destructor would not remove it.
    std::filesystem::remove_all(working.folder);
}

}  // namespace
