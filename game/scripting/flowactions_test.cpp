// Scenario flow and objective actions: the objective actions over the owner
// flags with repeated numbers, the describe texts, SET NEXT SCENARIO's change
// into a mini scenario and back with its campaign state files, the campaign
// branch, refused names that write nothing outside the scenarios folder, and
// the older record.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/players/objective.h"
#include "game/players/player.h"
#include "game/players/playerworld_test_support.h"
#include "game/scripting/campaignstate.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"

namespace fs = std::filesystem;

namespace {

// The profile's campaign and the folders, answered from the test.
class FakeFlow : public ScenarioFlowServices {
public:
    // The tests set these fields directly. "scn" must match the "game/work/scn/fe" folder that the
    // fixture creates, or the front end path would not be found.
    std::string scenarios, campaigns, working, profile, settingsFolder = "scn", feName;
    bool bProfile = false, bCampaignSystem = false;
    int iMission = -1;
    std::vector<std::string> missions;
    std::vector<int> states;
    // Keeps each name in call order, so a test can tell a name that was never set from one set
    // twice.
    std::vector<std::string> nextNames;
    D3DVECTOR offset{0.0f, 0.0f, 0.0f};

    std::string sScenariosFolder() override { return scenarios; }
    std::string sCampaignsFolder() override { return campaigns; }
    std::string sWorkingFolder() override { return working; }
    std::string sSettingsScenarioFolder() override { return settingsFolder; }
    std::string sFrontEndScenario() override { return feName; }
    void vSetNextScenarioName(const char* name) override { nextNames.push_back(name); }
    bool bProfileActive() override { return bProfile; }
    std::string sProfileFolder() override { return profile; }
    bool bCampaignSystemActive() override { return bCampaignSystem; }
    int iCampaignMissionIndex() override { return iMission; }
    void vSetCampaignMissionIndex(int index) override { iMission = index; }
    int iCampaignMissionCount() override { return static_cast<int>(missions.size()); }
    // Gives "" outside the list, as the interface promises; the step past the last mission depends
    // on it.
    std::string sCampaignMissionFile(int i) override {
        return i >= 0 && i < static_cast<int>(missions.size()) ? missions[size_t(i)] : "";
    }
    int iCampaignMissionState(int i) override { return i >= 0 && i < int(states.size()) ? states[size_t(i)] : 0; }
    // at() throws on an index outside the list, so a stray state change fails the test instead of
    // passing unnoticed.
    void vSetCampaignMissionState(int i, int state) override { states.at(size_t(i)) = state; }
    D3DVECTOR rLoadOffset() override { return offset; }
};

class ScenarioFlow : public PlayerWorld {
protected:
    fs::path root;
    FakeFlow flow;
    // Declared after flow, so it is destroyed first and the installed pointer does not outlive the
    // object it points to.
    qel::Installed<ScenarioFlowServices>::Scope flowScope{&flow};
    // CampaignSwitch is global and is overwritten both by the tests and by reading a campaign
    // state, so its values are put back in the destructor.
    int32_t savedSwitches[kCampaignSwitches];

    ScenarioFlow() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable
        // array. The path must stay free of dots: one in the campaigns folder would keep
        // vNextCampaignMission from reading mission numbers.
        char tmpl[] = "/tmp/qelflowXXXXXX";
        root = ::mkdtemp(tmpl);
        for (const char* d : {"game/scenarios", "game/campaigns/Act1/Deep", "game/profile", "game/work/scn/fe"})
            fs::create_directories(root / d);
        flow.scenarios = (root / "game/scenarios").string();
        flow.campaigns = (root / "game/campaigns").string();
        flow.profile = (root / "game/profile").string();
        flow.working = (root / "game/work").string();
        std::copy(std::begin(CampaignSwitch), std::end(CampaignSwitch), savedSwitches);
        vClearRequests();
        // Three players are enough for flagged and unflagged ones side by side. Player 0 becomes
        // the viewing player, the one on whom vPrepareChange stores the fleet location.
        vAllocate(3);
        iViewingPlayer = 0;
        vSetViewingPlayer(0);
    }
    ~ScenarioFlow() override {
        std::copy(std::begin(savedSwitches), std::end(savedSwitches), CampaignSwitch);
        vClearRequests();
        fs::remove_all(root);
    }
    // These globals outlive an action and a test. Clearing them before each step shows that a
    // value seen afterwards came from that step.
    static void vClearRequests() {
        iTriggerRequest = 0;
        bCampaignEnd = 0;
        bSaveOld = 0;
        bDeleteScenario = 0;
        bLoadingScreen = 0;
        acNextScenarioPath[0] = 0;
    }
    // The content does not matter: the flow actions only open the file or look up its name.
    void vTouch(const fs::path& p) { std::ofstream(p) << "scenario"; }
    // Every file below the test's root, as paths relative to it.
    std::vector<std::string> vFiles() {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).string());
        // The directory iterator promises no order, so the list is sorted before it is compared.
        // By default the iterator does not follow links to folders, so the link made in the
        // refusal test adds no files and no endless loop.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Only the file and iMini are set. The tests count on the action's own defaults, by which the
    // old scenario and the next one's state are saved, while delete and return from mini are off.
    static std::unique_ptr<cssSetNextScenarioAction> Next(const char* file, int mini) {
        auto a = std::make_unique<cssSetNextScenarioAction>();
        std::snprintf(a->prFile, sizeof a->prFile, "%s", file);
        a->iMini = mini;
        return a;
    }
    // Adds without looking for the number, so a player can hold the same one twice.
    static void vGive(cssPlayer& p, int id, int complete = 0) {
        auto o = std::make_unique<stcMissionObjective>();
        o->iId = id;
        o->bComplete = complete;
        p.prObjectives.push_back(std::move(o));
    }
    // Each objective as (id, complete, failed).
    static std::vector<std::vector<int>> vStates(cssPlayer& p) {
        std::vector<std::vector<int>> out;
        for (auto& o : p.prObjectives) out.push_back({o->iId, o->bComplete, o->bFailed});
        return out;
    }
};

TEST_F(ScenarioFlow, ObjectiveActionsActForFlaggedPlayersWithRepeatedNumbers) {
    vResetNotBuiltNotes();
    using States = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        int type;
        int objective;
        States expected;  // of each flagged player, from objectives 1, 1, 2 (done), -1
    };
    // For "failed -1" the two objectives numbered 1 and the one numbered -1 are not completed and
    // get failed, while 2 is completed and spared. "failed 2" names the completed one directly and
    // fails it, leaving its complete flag at 1.
    const Case cases[] = {
        {"complete 1: both", ACTION_COMPLETE_MISSION_OBJECTIVE, 1, {{1, 1, 0}, {1, 1, 0}, {2, 1, 0}, {-1, 0, 0}}},
        {"complete -1: only those numbered -1", ACTION_COMPLETE_MISSION_OBJECTIVE, -1,
         {{1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {-1, 1, 0}}},
        {"failed -1: every one not completed", ACTION_FAILED_MISSION_OBJECTIVE, -1,
         {{1, 0, 1}, {1, 0, 1}, {2, 1, 0}, {-1, 0, 1}}},
        {"failed 2: even when completed", ACTION_FAILED_MISSION_OBJECTIVE, 2,
         {{1, 0, 0}, {1, 0, 0}, {2, 1, 1}, {-1, 0, 0}}},
        {"failed 7: none", ACTION_FAILED_MISSION_OBJECTIVE, 7, {{1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {-1, 0, 0}}},
        {"remove 1: both", ACTION_REMOVE_MISSION_OBJECTIVE, 1, {{2, 1, 0}, {-1, 0, 0}}},
        {"remove -1", ACTION_REMOVE_MISSION_OBJECTIVE, -1, {{1, 0, 0}, {1, 0, 0}, {2, 1, 0}}},
    };
    const States untouched = {{1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All three lists are rebuilt for each case, including that of player 1, so nothing is
        // carried over from the case before.
        for (int p = 0; p < 3; ++p) {
            P(p).prObjectives.clear();
            vGive(P(p), 1);
            vGive(P(p), 1);
            vGive(P(p), 2, 1);
            vGive(P(p), -1);
        }
        std::unique_ptr<cssTriggerAction> a(pNewAction(c.type));
        // pNewAction returns the base type. At most one of the three casts succeeds, and that one
        // receives the number.
        if (auto* x = dynamic_cast<cssCompleteMissionObjectiveAction*>(a.get())) x->iObjective = c.objective;
        if (auto* x = dynamic_cast<cssFailedMissionObjectiveAction*>(a.get())) x->iObjective = c.objective;
        if (auto* x = dynamic_cast<cssRemoveMissionObjectiveAction*>(a.get())) x->iObjective = c.objective;
        // Players 0 and 2 own the trigger; slot 5 is beyond the player count.
        const int owners[8] = {1, 0, 1, 0, 0, 1, 0, 0};
        EXPECT_TRUE(a->bExecute(owners));
        EXPECT_EQ(vStates(P(0)), c.expected);
        EXPECT_EQ(vStates(P(1)), untouched);
        EXPECT_EQ(vStates(P(2)), c.expected);
    }
    EXPECT_EQ(iNotBuiltNotes(), 0);
}

// Two objectives given with one number are two objectives; REMOVE then
// deletes both. Each flagged player gets its own copy and the event.
TEST_F(ScenarioFlow, GivenObjectivesAreCopiesAndRemovedTogether) {
    cssSetMissionObjectivesAction give;
    give.Objective.iId = 4;
    give.Objective.bSecret = 1;
    std::snprintf(give.Objective.acSummary, sizeof give.Objective.acSummary, "%s", "Hold the gate");
    const int owners[8] = {0, 1, 1, 0, 0, 0, 1, 0};
    services.postedEvents.clear();
    EXPECT_TRUE(give.bExecute(owners));
    // The number is the same as in the first execution on purpose: only the summary tells the two
    // objectives apart.
    give.Objective.iId = 4;
    std::snprintf(give.Objective.acSummary, sizeof give.Objective.acSummary, "%s", "Hold it again");
    EXPECT_TRUE(give.bExecute(owners));
    // One event for each flagged player in player order, and then the same again for the second
    // execution. The flag at index 6 adds none, because only three players exist.
    EXPECT_EQ(services.postedEvents,
              (std::vector<std::vector<int>>{{48, 1, 1}, {48, 2, 2}, {48, 1, 1}, {48, 2, 2}}));
    EXPECT_TRUE(P(0).prObjectives.empty());
    for (int p : {1, 2}) {
        ASSERT_EQ(P(p).prObjectives.size(), 2u);
        EXPECT_STREQ(P(p).prObjectives[0]->acSummary, "Hold the gate");
        EXPECT_STREQ(P(p).prObjectives[1]->acSummary, "Hold it again");
        EXPECT_EQ(P(p).prObjectives[1]->bSecret, 1);
    }
    P(1).prObjectives[0]->bComplete = 1;
    EXPECT_EQ(P(2).prObjectives[0]->bComplete, 0) << "each player holds its own copy";

    // A clone carries its own objective.
    std::unique_ptr<cssTriggerAction> clone(give.pClone());
    EXPECT_TRUE(ActionRegistry.bRemove(clone.get()));
    // Changed after the cloning, so a clone that shared the objective would show 9 instead of 4.
    give.Objective.iId = 9;
    EXPECT_EQ(static_cast<cssSetMissionObjectivesAction*>(clone.get())->Objective.iId, 4);

    cssRemoveMissionObjectiveAction remove;
    remove.iObjective = 4;
    EXPECT_TRUE(remove.bExecute(owners));
    EXPECT_TRUE(P(1).prObjectives.empty());
    EXPECT_TRUE(P(2).prObjectives.empty());
}

TEST_F(ScenarioFlow, DescribeTexts) {
    cssCompleteMissionObjectiveAction complete;
    complete.iObjective = 3;
    // Its number is left at the default, which the expected text shows as -2.
    cssFailedMissionObjectiveAction failed;
    cssRemoveMissionObjectiveAction removed;
    removed.iObjective = 12;
    auto next = Next("m2.scn", 1);
    // The values exercise the seven significant digits of "%.7g": 1234567.8 is printed as 1234568
    // and 0.333333343 as 0.3333333, while 1.5 and -2 gain no trailing zeros.
    next->rLocation = {1.5f, -2.0f, 1234567.8f};
    next->rFace = {0.0f, 1.0f, 0.333333343f};
    next->iDelete = 1;
    next->iSaveNext = 0;
    cssSetMissionObjectivesAction give;
    give.Objective.iId = 5;
    give.Objective.bSecret = 1;
    const std::pair<cssTriggerAction*, const char*> cases[] = {
        {&give, "   -Objective \"5\" Summary \"User Text1\" Description \"User Text2\" is Secret \"yes\" "},
        {&complete, "   -Objective \"3\" is Complete"},
        {&failed, "   -Objective \"-2\" is Failed"},
        {&removed, "   -Remove Objective \"12\""},
        {next.get(),
         "   -Next Scenario \"m2.scn\" is Mini \"yes\" Plot Location \"1.5, -2, 1234568 \"Plot Facing \"0, 1, 0.3333333 "
         "\"Save Old \"yes\"  Delete File \"yes\"  Save NextInfo \"no\"  Return From mini \"no\" "},
    };
    // Each text is compared before the next describe call, since all of them are written into the
    // same buffer.
    for (const auto& [action, text] : cases) EXPECT_STREQ(action->pcDescribe(), text);
}

// m1 goes into the mini scenario m2 saving itself, and m2 comes back to
// the save; every file stays in the scenarios folder.
TEST_F(ScenarioFlow, MiniScenarioThereAndBack) {
    vTouch(root / "game/scenarios/m2.scn");
    // A marker value: it is written into m2.prv with the campaign state and looked for again after
    // the reading below.
    CampaignSwitch[4] = 11;
    auto there = Next("m2.scn", 1);
    there->rLocation = {100.0f, 200.0f, 300.0f};
    there->rFace = {0.0f, 0.0f, 1.0f};
    const int owners[8] = {1};
    EXPECT_TRUE(there->bExecute(owners));
    EXPECT_EQ(iTriggerRequest, TRIGGER_REQUEST_NEXT_SCENARIO);
    // The join puts a backslash between folder and name even though the folder itself is written
    // with slashes.
    EXPECT_EQ(std::string(acNextScenarioPath), flow.scenarios + "\\m2.scn");
    EXPECT_EQ(bSaveOld, 1);
    EXPECT_EQ(bDeleteScenario, 0);
    EXPECT_EQ(there->iMini, 2);
    EXPECT_EQ(P(0).bPersistantFleet, 1);
    EXPECT_EQ(P(0).rFleetLot.y, 200.0f);
    EXPECT_EQ(P(0).rFleetLotFace.z, 1.0f);
    EXPECT_EQ(sMiniSavePath(acNextScenarioPath), flow.scenarios + "\\m2mini.bin");
    // m2.prv was written by the action because of iSaveNext. m2mini.bin is absent, since the
    // action only sets bSaveOld and does not save the game itself.
    EXPECT_EQ(vFiles(), (std::vector<std::string>{"game/scenarios/m2.prv", "game/scenarios/m2.scn"}));

    // Executed again (the trigger kept), it only asks for the trigger's end.
    iTriggerRequest = 0;
    EXPECT_TRUE(there->bExecute(owners));
    EXPECT_EQ(iTriggerRequest, TRIGGER_REQUEST_RESULT_SHOWN);

    // The runner saved m1 as m2mini.bin; m2 returns to it.
    vTouch(root / "game/scenarios/m2mini.bin");
    vClearRequests();
    // Set to zero so that the 11 expected next can only come from the file.
    CampaignSwitch[4] = 0;
    EXPECT_TRUE(bReadCampaignStateFile("m2.scn"));
    EXPECT_EQ(CampaignSwitch[4], 11);
    // Spelled in capitals while the file on disk is in small letters: opening has to ignore letter
    // case, and the prepared path keeps the action's spelling.
    auto back = Next("M2MINI.BIN", 1);
    back->iReturnFromMini = 1;
    back->iSave = 0;
    back->iSaveNext = 0;
    EXPECT_TRUE(back->bExecute(owners));
    EXPECT_EQ(iTriggerRequest, TRIGGER_REQUEST_NEXT_SCENARIO);
    EXPECT_EQ(std::string(acNextScenarioPath), flow.scenarios + "\\M2MINI.BIN");
    EXPECT_EQ(bSaveOld, 0);
    EXPECT_EQ(bDeleteScenario, 1) << "a return from a mini scenario deletes the save";
    // The files are m2.scn, m2.prv and m2mini.bin. With iSaveNext at 0 the return writes no
    // campaign state.
    EXPECT_EQ(vFiles().size(), 3u);
}

// Names that would lead out of the scenarios folder are refused: nothing is
// prepared and nothing is written anywhere.
TEST_F(ScenarioFlow, RefusedNamesPrepareAndWriteNothing) {
    // This file really exists above the scenarios folder, so "..\evil.scn" is turned down for its
    // name and not for a missing file.
    vTouch(root / "game/evil.scn");
    vTouch(root / "game/scenarios/ok.scn");
    // "up\evil.scn" has no forbidden part and passes the text check. Only the check on the
    // resolved location can tell that the link leads out of the folder.
    fs::create_symlink(root / "game", root / "game/scenarios/up");
    const std::vector<std::string> before = vFiles();
    struct Case {
        const char* file;
        int returnFromMini;
    };
    // Covers the separate reasons for a refusal: climbing parts, a root, a drive, a link and an
    // empty name. "missing.scn" is an acceptable name that fails only when it is opened.
    const Case cases[] = {
        {"..\\evil.scn", 1}, {"../evil.scn", 0}, {"sub\\..\\..\\evil.scn", 1},
        {"/tmp/evil.scn", 0}, {"\\evil.scn", 1}, {"C:\\evil.scn", 0},
        {"up\\evil.scn", 1}, {"", 1}, {"missing.scn", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vClearRequests();
        auto a = Next(c.file, 1);
        a->iReturnFromMini = c.returnFromMini;
        a->iDelete = 1;
        const int owners[8] = {1};
        EXPECT_TRUE(a->bExecute(owners)) << "the action reports success all the same";
        EXPECT_EQ(iTriggerRequest, 0);
        EXPECT_EQ(acNextScenarioPath[0], 0);
        EXPECT_EQ(bDeleteScenario, 0);
        // Still 1, so the action has not been marked as prepared and would try again.
        EXPECT_EQ(a->iMini, 1);
        // iSaveNext is on by default, so a refusal that came too late would show here as a new
        // ".prv" file.
        EXPECT_EQ(vFiles(), before);
    }
    // The same rules hold for the helpers the runner uses.
    EXPECT_EQ(sMiniSavePath("..\\..\\x.scn"), flow.scenarios + "\\xmini.bin");
    // ".." is kept unchanged and refused; "up\" has no file name after its separator and is
    // refused as empty. "up\evil.scn" is reduced to evil.prv in the scenarios folder, which does
    // not exist.
    EXPECT_FALSE(bWriteCampaignStateFile(".."));
    EXPECT_FALSE(bWriteCampaignStateFile("up\\"));
    EXPECT_FALSE(bReadCampaignStateFile("up\\evil.scn"));
    EXPECT_EQ(vFiles(), before);
    // A scenario named by its path keeps its campaign state beside the
    // scenarios, under its file name.
    EXPECT_TRUE(bWriteCampaignStateFile("..\\elsewhere\\ok.scn"));
    EXPECT_TRUE(fs::exists(root / "game/scenarios/ok.prv"));
    // The full path is reduced to "ok.prv" as well, so it reads the file written just before.
    EXPECT_TRUE(bReadCampaignStateFile((flow.scenarios + "\\ok.scn").c_str()));
}

TEST_F(ScenarioFlow, SosAndFrontEndPaths) {
    flow.missions = {"c1.scn", "c2.scn"};
    // "sos" goes one further, to mission 1, which is "c2.scn"; that file exists only in the
    // profile folder.
    flow.iMission = 0;
    vTouch(root / "game/profile/c2.scn");
    vTouch(root / "game/work/scn/fe/menu.scn");
    flow.feName = "menu.scn";
    const int owners[8] = {1};

    auto sos = Next("SoS", 1);
    sos->iSaveNext = 0;
    EXPECT_TRUE(sos->bExecute(owners));
    EXPECT_EQ(flow.iMission, 1);
    EXPECT_EQ(std::string(acNextScenarioPath), flow.profile + "\\c2.scn");
    EXPECT_EQ(bLoadingScreen, 1);
    EXPECT_EQ(iTriggerRequest, TRIGGER_REQUEST_NEXT_SCENARIO);

    vClearRequests();
    // Set to 1 first, because a 0 afterwards then proves that the front end branch cleared it.
    bLoadingScreen = 1;
    auto fe = Next("FE", 1);
    fe->iSaveNext = 0;
    EXPECT_TRUE(fe->bExecute(owners));
    EXPECT_EQ(std::string(acNextScenarioPath), flow.working + "\\scn\\fe\\menu.scn");
    EXPECT_EQ(bLoadingScreen, 0);

    // Past the campaign's last mission: nothing.
    vClearRequests();
    // The index is 1 by now, so this asks for mission 2 of a list that ends at 1 and gets an empty
    // file name.
    auto past = Next("sos", 1);
    EXPECT_TRUE(past->bExecute(owners));
    EXPECT_EQ(iTriggerRequest, 0);
    EXPECT_EQ(past->iMini, 1);

    // Under the campaign system a plain name is looked for in the profile folder.
    vClearRequests();
    // c2.scn is not in the scenarios folder, so the change can only succeed when the profile
    // folder is used.
    flow.bCampaignSystem = true;
    auto plain = Next("c2.scn", 1);
    plain->iSaveNext = 0;
    EXPECT_TRUE(plain->bExecute(owners));
    EXPECT_EQ(std::string(acNextScenarioPath), flow.profile + "\\c2.scn");
}

TEST_F(ScenarioFlow, CampaignBranchFindsTheMissionAndWritesItsState) {
    // Stored in capitals two folders down, while the cases ask for "m3.scn": the search has to
    // descend and ignore letter case.
    vTouch(root / "game/campaigns/Act1/Deep/M3.SCN");
    vTouch(root / "game/campaigns/Act1/other.scn");
    flow.bProfile = true;
    flow.missions = {"m1.scn", "m2.scn", "m3.scn"};
    flow.states = {7, 6, 6};
    const int owners[8] = {1};

    struct Case {
        const char* file;
        bool bProfile;
        const char* expectFile;        // prFile afterwards
        std::vector<int> expectStates;
        std::vector<std::string> expectNames;  // next scenario names set
        int expectEnd;
    };
    // "2" becomes m3.scn, moves that mission from state 6 to 7 and sets the name. "1" changes
    // prFile and the state before the search finds no m2.scn, so no name is set. "9" is beyond the
    // three missions and changes nothing. Without a profile the text is used as a file name
    // directly.
    const Case cases[] = {
        {"-1", true, "-1", {7, 6, 6}, {}, 1},
        {"2", true, "m3.scn", {7, 6, 7}, {"m3.scn"}, 0},
        {"1", true, "m2.scn", {7, 7, 6}, {}, 0},          // not in the campaigns folder
        {"9", true, "9", {7, 6, 6}, {}, 0},               // no such mission
        {"m3.scn", false, "m3.scn", {7, 6, 6}, {"m3.scn"}, 0},
        {"..\\m3.scn", false, "..\\m3.scn", {7, 6, 6}, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        vClearRequests();
        flow.states = {7, 6, 6};
        flow.nextNames.clear();
        flow.bProfile = c.bProfile;
        // Removed before each case, so that finding it afterwards means this very case wrote it.
        fs::remove(root / "game/scenarios/m3.prv");
        auto a = Next(c.file, 0);
        a->iSaveNext = 0;  // the campaign branch writes the state whatever this says
        EXPECT_TRUE(a->bExecute(owners));
        EXPECT_STREQ(a->prFile, c.expectFile);
        EXPECT_EQ(flow.states, c.expectStates);
        EXPECT_EQ(flow.nextNames, c.expectNames);
        EXPECT_EQ(bCampaignEnd, c.expectEnd);
        // The campaign branch leaves the name and the state file behind but asks nothing of the
        // trigger runner.
        EXPECT_EQ(iTriggerRequest, 0);
        EXPECT_EQ(fs::exists(root / "game/scenarios/m3.prv"), !c.expectNames.empty());
        EXPECT_EQ(a->iMini, 0);
    }
}

TEST_F(ScenarioFlow, CampaignSearchOrderAndDepth) {
    vTouch(root / "game/campaigns/Act1/x.scn");
    vTouch(root / "game/campaigns/b.scn");
    fs::create_directories(root / "game/campaigns/.hidden");
    vTouch(root / "game/campaigns/.hidden/h.scn");
    fs::path deep = root / "game/campaigns";
    // Eight folders named "d" put far.scn at depth 9, counting the campaigns folder as 1, just
    // beyond the limit. near.scn lies one folder higher, at depth 8, and is still found.
    for (int i = 0; i < kCampaignSearchDepth; ++i) deep /= "d";
    fs::create_directories(deep);
    vTouch(deep / "far.scn");
    vTouch(deep.parent_path() / "near.scn");
    // The path found carries the spelling on disk, not that of the name asked for.
    EXPECT_EQ(sFindInCampaigns(flow.campaigns, "X.SCN"), flow.campaigns + "\\Act1\\x.scn");
    EXPECT_EQ(sFindInCampaigns(flow.campaigns, "h.scn"), "");
    EXPECT_NE(sFindInCampaigns(flow.campaigns, "near.scn"), "");
    EXPECT_EQ(sFindInCampaigns(flow.campaigns, "far.scn"), "") << "deeper than the search goes";
}

TEST_F(ScenarioFlow, FirstVersionRecordReadsWithoutReturnAndTakesTheLoadOffset) {
    auto a = Next("m2.scn", 1);
    a->rLocation = {10.0f, 20.0f, 30.0f};
    // Set to 1 although the older record has no such field, so a version that wrongly kept the
    // line would be noticed.
    a->iReturnFromMini = 1;
    cssStream out(1024);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    a->vSave(out);
    std::string text(out.pcGetData(), size_t(out.iGetLength()));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    const size_t version = text.find(" VersionID: 2 \n");
    ASSERT_NE(version, std::string::npos) << text;
    // The text is turned into a version 1 record by hand: 15 is the length of the version line,
    // and the 21 characters erased below are the whole iReturnFromMini line with its line break.
    text.replace(version, 15, " VersionID: 1 \n");
    const size_t back = text.find(" iReturnFromMini: 1 \n");
    ASSERT_NE(back, std::string::npos) << text;
    text.erase(back, 21);

    flow.offset = {1.0f, 2.0f, 3.0f};
    cssStream in(16);
    in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
    // The id and the type stand before the action's own fields and are read off first, so that
    // bLoad starts at the right place.
    int32_t id = 0, type = 0;
    in >> id >> type;
    cssSetNextScenarioAction read;
    // Cleared so that the last check shows it was this load of the older version that set it.
    bSaveOutOfSyncWarned = false;
    ASSERT_TRUE(read.bLoad(in)) << in.pcFailure();
    EXPECT_EQ(read.iReturnFromMini, 0);
    EXPECT_STREQ(read.prFile, "m2.scn");
    // The load offset has been taken off: 10 - 1 gives 9 and 30 - 3 gives 27.
    EXPECT_EQ(read.rLocation.x, 9.0f);
    EXPECT_EQ(read.rLocation.z, 27.0f);
    EXPECT_TRUE(bSaveOutOfSyncWarned);
}

}  // namespace
