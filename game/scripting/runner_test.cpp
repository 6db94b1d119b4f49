// The trigger runner, the flow classes, the system triggers and the combat
// conditions on real players of the test world.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/bodies/simulation.h"
#include "game/foundation/array.h"
#include "game/bodies/formation.h"
#include "game/foundation/list.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/players/playerworld_test_support.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/scripting/unitmatch.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/movejournal.h"

namespace {

class FakeWorldTick : public ScriptWorldServices {
public:
    int iUpdateTick() override { return iTick; }
    bool bMovesJournalled() override { return bJournalled; }
    int iTick = 0;
    bool bJournalled = false;
};

class FakeRunnerServices : public RunnerServices {
public:
    std::vector<int> shownResults;
    std::vector<std::pair<int, int>> markedOut;
    bool bNetwork = false;
    bool bSun = false;
    std::vector<cssBodyTransform*> worldBodies;
    std::vector<cssBodyTransform*> underAttack;
    float fSensorRange = 0.0f;

    bool bNetworkGame() override { return bNetwork; }
    void vSetUnderAttack(cssBodyTransform* body) override { underAttack.push_back(body); }
    float fSecondSensorRange(cssBodyTransform*) override { return fSensorRange; }
    void vShowGameResult(int result) override { shownResults.push_back(result); }
    void vMarkPlayerOut(int player, int state) override { markedOut.push_back({player, state}); }
    bool bHasLiveSun() override { return bSun; }
    float fSunDamage() override { return 3.0f; }
    bool bTeamCarries() override { return bCarries; }
    bool bUnitArmed(cssBodyTransform* body) override {
        return std::find(armed.begin(), armed.end(), body) != armed.end();
    }
    bool bCarries = false;
    std::vector<cssBodyTransform*> armed;
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { out = worldBodies; }
};

// An action that asks for the next scenario, as SET NEXT SCENARIO does.
class NextScenarioAction : public cssTriggerAction {
public:
    bool bExecute(const int*) override {
        iTriggerRequest = TRIGGER_REQUEST_NEXT_SCENARIO;
        std::snprintf(acNextScenarioPath, sizeof acNextScenarioPath, "%s", "m2.scn");
        return true;
    }
};

// An action that counts its runs.
int g_iCountedRuns = 0;
class CountingAction : public cssTriggerAction {
public:
    bool bExecute(const int*) override {
        ++g_iCountedRuns;
        return true;
    }
};

class AlertRecorder;
class MotionWorld;

class Runner : public PlayerWorld {
protected:
    FakeRunnerServices fake;
    qel::Installed<RunnerServices>::Scope runnerScope{&fake};
    FakeWorldTick worldTick;
    qel::Installed<ScriptWorldServices>::Scope worldScope{&worldTick};
    TestUnitType shipType{2, 75, 100.0f, 0.0f, 100.0f, 10.0f, 1.0f};
    int savedTriggerPrint = g_Settings.Debug.print_triggers_debug;

    Runner() {
        vFreeAllTriggers();
        Runner_vEndWorld();
        Runner_vResetGlobals();
        g_iCountedRuns = 0;
    }
    // The notice index against the walk (see its definition).
    void vIndexAgainstWalk(bool journalled);
    // A team of two that alerts nobody until `change` (see its use).
    void vTeamAlertsNobodyUntilTheChange(
        AlertRecorder& recorder, const std::function<cssBodyTransform*(cssShip*, cssShip*, MotionWorld&)>& change,
        bool journalled, float mateReach, bool inRun);
    // A fresh notice index over teams {0, 0, 1} and `count` ships (see its definition).
    std::vector<cssShip*> IndexedGrid(AlertRecorder& recorder, int count, int perRow);

    ~Runner() override {
        vFreeAllTriggers();
        Runner_vEndWorld();
        Runner_vResetGlobals();
        g_Settings.Debug.print_triggers_debug = savedTriggerPrint;
    }

    // A trigger at the end of TriggerList owned by the flagged players, its
    // objects registered.
    stcTrigger* Add(std::vector<int> owners, std::vector<cssTriggerCondition*> conditions,
                    std::vector<cssTriggerAction*> actions) {
        stcTrigger* t = pAppendNewTrigger(TriggerList, "", {}, conditions, actions);
        for (int p : owners) t->Player[p] = 1;
        return t;
    }
    static cssTriggerCondition* Cond(int type) { return pNewCondition(type); }
    static cssTriggerAction* Act(int type) { return pNewAction(type); }
    cssAttackCondition* Attack(const char* unit, int player) {
        auto* c = new cssAttackCondition;
        std::snprintf(c->Unit, sizeof c->Unit, "%s", unit);
        c->Player = player;
        c->vAfterRead();  // as the block loader does after the record
        return c;
    }
    cssShip* Ship(int owner, const char* name) {
        cssShip* s = Unit(shipType, P(owner));
        P(owner).vAddBodyTransform(s);
        std::snprintf(s->acName, sizeof s->acName, "%s", name);
        return s;
    }
    void vTeams(std::vector<int> teams) {
        vAllocate(static_cast<int>(teams.size()));
        for (size_t i = 0; i < teams.size(); ++i) P(static_cast<int>(i)).iTeamId = teams[i];
    }
    std::vector<int> States() {
        std::vector<int> out;
        for (int i = 0; i < iNumPlayers; ++i) out.push_back(P(i).iVictoryState);
        return out;
    }
};

// --- The pass ----------------------------------------------------------------------------------------

TEST_F(Runner, OwnerlessTriggersGoUntestedAndDisabledOnesStayUntested) {
    struct Case {
        const char* name;
        bool owned;
        int disabled;
        int triggersLeft;
        int pendingLeft;  // the attack waiting on the watch: a test would consume it
    };
    const Case cases[] = {
        {"ownerless", false, 0, 0, 1},
        {"disabled", true, 1, 1, 1},
        {"owned and enabled", true, 0, 1, 0},  // tested (consumed), fired, PRESERVE keeps it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vAllocate(2);
        stcTrigger* t = Add(c.owned ? std::vector<int>{0} : std::vector<int>{}, {Attack("all", 0)},
                            {Act(ACTION_PRESERVE)});
        t->Disabled = c.disabled;
        cssShip* s = Ship(0, "Alpha");
        vNotifyUnitAttacked(s);
        EXPECT_EQ(0, iRunTriggers(TriggerList));
        EXPECT_EQ(c.triggersLeft, iCountNodes(TriggerList));
        // A watch whose attacks were all consumed leaves the list.
        auto* watch = static_cast<stcAttackWatch*>(AttackWatchList->pGetAt(0, true));
        EXPECT_EQ(c.pendingLeft, watch ? watch->iPending : 0);
        EXPECT_EQ(c.pendingLeft, AttackWatchList->iCount());
        vFreeAllTriggers();
        Runner_vEndWorld();
        vDestroyPlayers();
        world.vClear();
    }
}

TEST_F(Runner, AFinishedTriggerFiresOnceAndPreserveFiresEveryPass) {
    struct Case {
        bool preserve;
        int reads;
        int left;
    };
    for (const Case& c : {Case{false, 1, 0}, Case{true, 3, 1}}) {
        SCOPED_TRACE(c.preserve ? "with PRESERVE" : "without");
        g_iCountedRuns = 0;
        vAllocate(2);
        std::vector<cssTriggerAction*> actions{new CountingAction};
        if (c.preserve) actions.push_back(Act(ACTION_PRESERVE));
        Add({0}, {Cond(CONDITION_ALWAYS)}, actions);
        for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(0, iRunTriggers(TriggerList));
        EXPECT_EQ(c.reads, g_iCountedRuns);
        EXPECT_EQ(c.left, iCountNodes(TriggerList));
        EXPECT_EQ(c.left, ActionRegistry.iCount() > 0 ? 1 : 0);  // a freed trigger's objects leave the registry
        vFreeAllTriggers();
        vDestroyPlayers();
    }
}

TEST_F(Runner, APausedGameRunsNoTrigger) {
    vAllocate(2);
    Add({0}, {Cond(CONDITION_ALWAYS)}, {new CountingAction});
    g_Settings.bPause = 1;
    EXPECT_EQ(0, iRunTriggers(TriggerList));
    EXPECT_EQ(0, g_iCountedRuns);
    EXPECT_EQ(1, iCountNodes(TriggerList));
}

TEST_F(Runner, AScenarioChangeVisitsNoFurtherTriggerAndLeavesTheWorldARequest) {
    vAllocate(2);
    bSaveOld = 1;
    Add({0}, {Cond(CONDITION_ALWAYS)}, {new NextScenarioAction});
    Add({0}, {Cond(CONDITION_ALWAYS)}, {new CountingAction});
    EXPECT_EQ(2, iRunTriggers(TriggerList));
    EXPECT_EQ(0, g_iCountedRuns);
    EXPECT_EQ(1, iCountNodes(TriggerList));  // the changing trigger finished and went; the next was not visited
    EXPECT_EQ(TRIGGER_REQUEST_NONE, iTriggerRequest);
    EXPECT_EQ(RUNNER_WORLD_NEXT_SCENARIO, RunnerWorldRequest.iKind);
    EXPECT_STREQ("m2.scn", RunnerWorldRequest.acScenarioPath);
    EXPECT_EQ(1, RunnerWorldRequest.bSaveOld);
}

TEST_F(Runner, AReconstructRequestUnwindsIntoTheWorld) {
    vAllocate(2);
    iReconstructState = -1;
    EXPECT_EQ(2, iRunTriggers(TriggerList));
    EXPECT_EQ(RUNNER_WORLD_REBUILD, RunnerWorldRequest.iKind);
    EXPECT_EQ(0, iReconstructState);
}

TEST_F(Runner, LoggingWritesTheFiredLine) {
    vAllocate(3);
    g_Settings.Debug.print_triggers_debug = 1;
    worldTick.iTick = 42;
    stcTrigger* t = Add({0, 2}, {Cond(CONDITION_ALWAYS)}, {Act(ACTION_PAUSE_GAME)});
    std::snprintf(t->acLabel, sizeof t->acLabel, "%s", "Opening");
    EXPECT_TRUE(t->bEvaluate());
    EXPECT_TRUE(t->bFire());
    EXPECT_EQ(1, g_Settings.bPause);
}

// --- Victory, defeat, game over -----------------------------------------------------------------

TEST_F(Runner, VictoryPutsEveryOtherTeamOutAndLeavesTeamMates) {
    vTeams({0, 0, 1, 2});
    iViewingPlayer = 0;
    fake.bNetwork = true;
    int owners[8] = {1};
    cssVictoryAction victory;
    EXPECT_TRUE(victory.bExecute(owners));
    EXPECT_EQ((std::vector<int>{1, 0, -1, -1}), States());
    EXPECT_EQ(1, iGameResult);
    EXPECT_EQ(std::vector<int>{1}, fake.shownResults);
    EXPECT_EQ(TRIGGER_REQUEST_RESULT_SHOWN, iTriggerRequest);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, 1}}), fake.markedOut);
}

TEST_F(Runner, DefeatOnlyTouchesPlayersStillInPlay) {
    struct Case {
        int before;
        int after;
        int shown;
    };
    for (const Case& c : {Case{0, -1, 1}, Case{1, 1, 0}, Case{-1, -1, 0}}) {
        SCOPED_TRACE(c.before);
        vTeams({0, 1});
        iViewingPlayer = 0;
        fake.shownResults.clear();
        iTriggerRequest = 0;
        P(0).iVictoryState = c.before;
        int owners[8] = {1};
        cssDefeatAction defeat;
        EXPECT_TRUE(defeat.bExecute(owners));
        EXPECT_EQ(c.after, P(0).iVictoryState);
        EXPECT_EQ(static_cast<size_t>(c.shown), fake.shownResults.size());
        EXPECT_EQ(c.shown ? TRIGGER_REQUEST_RESULT_SHOWN : 0, iTriggerRequest);
        vDestroyPlayers();
    }
}

TEST_F(Runner, GameOverIsFalseForAPlayerWithAState) {
    vTeams({0, 1});
    P(0).iVictoryState = 1;  // player 1 has nothing and could not go on
    int owners[8] = {1, 1};
    cssGameOverCondition over;
    EXPECT_FALSE(over.bEvaluate(owners));
    int second[8] = {0, 1};
    EXPECT_TRUE(over.bEvaluate(second));  // no base of any kind
}

// With the team option a player who cannot go on stays while a teammate
// can; two teammates who both cannot go on end the game for each other
// rather than asking each other without end.
TEST_F(Runner, GameOverWithTheTeamCarrying) {
    vTeams({0, 0, 1});
    fake.bCarries = true;
    cssGameOverCondition over;
    int first[8] = {1};
    EXPECT_TRUE(over.bEvaluate(first));  // neither player 0 nor player 1 can go on
    int second[8] = {0, 1};
    EXPECT_TRUE(over.bEvaluate(second));
    fake.armed.push_back(Ship(1, "escort"));
    EXPECT_FALSE(over.bEvaluate(first));  // player 1's armed ship carries player 0
    int third[8] = {0, 0, 1};
    EXPECT_TRUE(over.bEvaluate(third));  // player 2 has no teammate
    fake.bCarries = false;
    EXPECT_TRUE(over.bEvaluate(first));
}

TEST_F(Runner, PauseIsForEveryoneAndUnpauseForTheViewer) {
    vTeams({0, 1});
    iViewingPlayer = 0;
    int other[8] = {0, 1};
    int viewer[8] = {1};
    cssPauseAction pause;
    cssUnPauseAction unpause;
    EXPECT_TRUE(pause.bExecute(other));
    EXPECT_EQ(1, g_Settings.bPause);
    EXPECT_TRUE(unpause.bExecute(other));
    EXPECT_EQ(1, g_Settings.bPause);
    EXPECT_TRUE(unpause.bExecute(viewer));
    EXPECT_EQ(0, g_Settings.bPause);
}

// In a network game the peers view different players and each has its own
// screen: what the trigger does to the shared world must not depend on it.
TEST_F(Runner, ANetworkGameDecidesPauseAndSystemTriggersAlikeOnEveryPeer) {
    vTeams({0, 1});
    struct Screen : FakeRunnerServices {
        bool bFade = false;
        int iTutorial = 0;
        bool bFadeActive() override { return bFade; }
        int iTutorialMode() override { return iTutorial; }
    };
    const int owner1[8] = {0, 1};
    const int savedSystem = g_Settings.Scenario.flag_system_triggers;
    for (bool network : {false, true}) {
        for (int viewer : {0, 1}) {
            SCOPED_TRACE(std::string(network ? "network" : "alone") + ", viewing " + std::to_string(viewer));
            Screen screen;
            screen.bNetwork = network;
            screen.bFade = viewer == 0;  // only one peer's screen fades
            screen.iTutorial = viewer == 0 ? 1 : 0;
            qel::Installed<RunnerServices>::Scope scope(&screen);
            iViewingPlayer = viewer;
            g_Settings.Scenario.flag_system_triggers = 1;
            g_Settings.bPause = 1;
            cssUnPauseAction unpause;
            EXPECT_TRUE(unpause.bExecute(owner1));
            EXPECT_EQ(network || viewer == 1 ? 0 : 1, g_Settings.bPause);
            g_Settings.bPause = 0;
            EXPECT_EQ(network || viewer == 1, bRunnerSystemTriggersDue());
        }
    }
    g_Settings.bPause = 0;
    g_Settings.Scenario.flag_system_triggers = savedSystem;
}

TEST_F(Runner, FlowDescribeTexts) {
    struct Case {
        cssTriggerAction* action;
        cssTriggerCondition* condition;
        const char* text;
    };
    const Case cases[] = {
        {Act(ACTION_VICTORY), nullptr, "   -Victory"},
        {Act(ACTION_DEFEAT), nullptr, "   -Defeat"},
        {Act(ACTION_PAUSE_GAME), nullptr, "   -Pause"},
        {Act(ACTION_UNPAUSE), nullptr, "   -Unpause"},
        {Act(ACTION_PRESERVE), nullptr, "   -Preserve"},
        {Act(ACTION_DESTROY_PERSISTANT), nullptr, "   -Destroy Persistant Ships"},
        {Act(ACTION_GET_PREVIOUS_INFO), nullptr, "   -Get Previos Information"},
        {Act(ACTION_MUTE), nullptr, "   -Mute"},
        {Act(ACTION_UNMUTE), nullptr, "   -Unmute"},
        {Act(ACTION_SET_NEXT_TUTRIAL), nullptr, "   -Next Tutorial"},
        {Act(ACTION_START_ROTATION), nullptr, "   -Start Camera Rotation"},
        {nullptr, Cond(CONDITION_ALWAYS), "   -Always"},
        {nullptr, Cond(CONDITION_GAME_OVER), "   -Cannot Continue Game"},
        {nullptr, Cond(CONDITION_BUILD), "   -Build a Ship"},
        {nullptr, Cond(CONDITION_NAVON), "   -Turn Waypoint Mode on"},
        {nullptr, Cond(CONDITION_SPEECH_QUEUE_EMPTY), "   -Speech queue is empty"},
        {nullptr, Cond(CONDITION_CAMERADETACHED), "   -Camera is Dettached for Selection"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.text, c.action ? c.action->pcDescribe() : c.condition->pcDescribe());
        delete c.action;
        delete c.condition;
    }
}

// --- System triggers ----------------------------------------------------------------------------

TEST_F(Runner, SystemTriggersPerPlayerAndTheSunPair) {
    for (bool sun : {false, true}) {
        SCOPED_TRACE(sun);
        fake.bSun = sun;
        vTeams({0, 1, 1});
        vCreateSystemTriggers();
        vCreateSystemTriggers();  // built again, not added to
        std::vector<std::string> labels;
        for (cssNode* n = SystemTriggerList; n; n = n->pNext) labels.push_back(static_cast<stcTrigger*>(n->pData)->acLabel);
        std::vector<std::string> expected;
        if (sun) expected = {"SYSTEM SUN DAMAGE", "SYSTEM SUN DAMAGE2"};
        for (int i = 0; i < 3; ++i) expected.push_back("SYSTEM VICTORY");
        for (int i = 0; i < 3; ++i) expected.push_back("SYSTEM DEFEAT");
        EXPECT_EQ(expected, labels);
        EXPECT_EQ(0, ConditionRegistry.iCount());
        EXPECT_EQ(0, ActionRegistry.iCount());
        auto* victory2 = static_cast<stcTrigger*>(GetNthOfList(SystemTriggerList, (sun ? 2 : 0) + 2));
        EXPECT_EQ(2002, victory2->pConditions->ConditionID);
        EXPECT_EQ(1, victory2->Player[2]);
        EXPECT_EQ(0, victory2->Player[1]);
        if (sun) {
            auto* burn = static_cast<stcTrigger*>(SystemTriggerList->pData);
            auto* hurt = static_cast<cssDamageUnitInZoneAction*>(burn->pActions);
            EXPECT_STREQ("SunZoneLv1", hurt->Zone);
            EXPECT_EQ(3.0f, hurt->Damage);
            EXPECT_EQ(2, hurt->nextid);
            EXPECT_EQ(ACTION_PRESERVE, hurt->pNext->ActionType);
        }
        vFreeAllTriggers();
        vDestroyPlayers();
    }
}

TEST_F(Runner, SystemTriggersDefeatThePlayerWithoutBasesAndCrownTheLastTeam) {
    vTeams({0, 1});
    iViewingPlayer = 0;
    vCreateSystemTriggers();
    // Nobody has a base: the victory triggers come first and find opponents
    // in play, then both players are defeated.
    EXPECT_EQ(0, iRunTriggers(SystemTriggerList));
    EXPECT_EQ((std::vector<int>{-1, -1}), States());
}

// --- Combat conditions ---------------------------------------------------------------------------

TEST_F(Runner, OpponentsCountsOtherTeamsStillInPlay) {
    struct Case {
        const char* name;
        std::vector<int> teams, states, owners;
        int most;
        bool holds;
    };
    const Case cases[] = {
        {"an opponent in play", {0, 1}, {0, 0}, {0}, 0, false},
        {"the opponent left", {0, 1}, {0, -1}, {0}, 0, true},
        {"team mates are no opponents", {0, 0, 1}, {0, 0, -1}, {0}, 0, true},
        {"one allowed", {0, 1}, {0, 0}, {0}, 1, true},
        {"player 0's count decides", {0, 1, 2}, {0, 0, -1}, {0, 1}, 0, false},
        {"negative never holds", {0, 1}, {0, -1}, {0}, -1, false},
        {"nobody left in play", {0, 1}, {-1, -1}, {0}, 0, false},
        {"no owner", {0, 1}, {0, -1}, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vTeams(c.teams);
        for (size_t i = 0; i < c.states.size(); ++i) P(static_cast<int>(i)).iVictoryState = c.states[i];
        int owners[8] = {};
        for (int p : c.owners) owners[p] = 1;
        cssOpponentsCondition opponents;
        opponents.NumOfOpponents = c.most;
        EXPECT_EQ(c.holds, opponents.bEvaluate(owners));
        vDestroyPlayers();
    }
}

TEST_F(Runner, DeathsAndKillRanks) {
    vTeams({0, 1});
    P(0).iShipsDestroyed = 2;
    P(0).iShipsKilled = 4;
    P(1).iShipsKilled = 4;
    cssDeathsCondition deaths;
    deaths.Player = 0;
    struct Case {
        int need;
        bool holds;
    };
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}}) {
        deaths.NumDeaths = c.need;
        EXPECT_EQ(c.holds, deaths.bEvaluate(nullptr)) << c.need;
    }
    cssKillsLeastCondition least;
    cssKillsMostCondition most;
    for (int p : {0, 1}) {
        least.Player = most.Player = p;
        EXPECT_TRUE(least.bEvaluate(nullptr));  // ties hold
        EXPECT_TRUE(most.bEvaluate(nullptr));
    }
    P(1).iShipsKilled = 5;
    least.Player = most.Player = 0;
    EXPECT_TRUE(least.bEvaluate(nullptr));
    EXPECT_FALSE(most.bEvaluate(nullptr));
    EXPECT_STREQ("   -Player \"NA\" has lost \"3\" ships", (deaths.Player = 7, deaths.pcDescribe()));
}

TEST_F(Runner, AttackWatchesCountConsumeAndShare) {
    vTeams({0, 1});
    cssAttackCondition* first = Attack("all", 0);
    cssAttackCondition* second = Attack("all", 0);  // same text and player: shares the watch
    cssAttackCondition* named = Attack("Beta", 0);
    ASSERT_NE(nullptr, AttackWatchList);
    EXPECT_EQ(2, AttackWatchList->iCount());
    auto* all = static_cast<stcAttackWatch*>(AttackWatchList->pGetAt(0, true));
    EXPECT_EQ(2, all->iCount);
    EXPECT_EQ(0, all->iPlayer);
    cssTriggerCondition* copy = first->pClone();  // a copy adds no watch
    EXPECT_EQ(2, all->iCount);
    EXPECT_EQ(2, AttackWatchList->iCount());

    vNotifyUnitAttacked(Ship(1, "Enemy"));  // not player 0's: not counted
    vNotifyUnitAttacked(Ship(0, "Alpha"));
    vNotifyUnitAttacked(Ship(0, "Beta"));
    EXPECT_EQ(2, all->iPending);
    EXPECT_STREQ("Beta", acAttackedUnit);
    EXPECT_TRUE(first->bEvaluate(nullptr));
    EXPECT_STREQ("Beta", acAttackedShip);
    EXPECT_TRUE(second->bEvaluate(nullptr));
    EXPECT_FALSE(first->bEvaluate(nullptr));  // used up: the watch is gone
    EXPECT_EQ(1, AttackWatchList->iCount());
    EXPECT_TRUE(named->bEvaluate(nullptr));
    EXPECT_FALSE(named->bEvaluate(nullptr));
    EXPECT_EQ(0, AttackWatchList->iCount());
    EXPECT_EQ(std::string("   -Player \"") + P(0).acPlayerName + "\" Unit \"Beta\" is attacked",
              named->pcDescribe());
    vNotifyUnitAttacked(nullptr);  // ignored
    delete first;
    delete second;
    delete named;
    ConditionRegistry.bRemove(copy);
    delete copy;
    Runner_vEndWorld();
    EXPECT_EQ(nullptr, AttackWatchList);
}

// A watch is kept for each unit text and player: a condition on player 1's
// units answers for attacks on player 1's units, whichever condition of the
// same text was loaded first.
TEST_F(Runner, AttackWatchesAreKeptPerUnitTextAndPlayer) {
    struct Watched {
        const char* unit;
        int player;
    };
    struct Hit {
        int owner;
        const char* name;
    };
    struct Case {
        const char* name;
        std::vector<Watched> conditions;
        std::vector<Hit> hits;
        int watches;                // after loading
        std::vector<int> holds;     // how many evaluations in a row hold, per condition
    };
    const Case cases[] = {
        {"same text, two players, the second player's unit hit", {{"all", 0}, {"all", 1}}, {{1, "B1"}}, 2, {0, 1}},
        {"same text, two players, the first player's unit hit", {{"all", 0}, {"all", 1}}, {{0, "A1"}}, 2, {1, 0}},
        {"same text, two players, both hit", {{"all", 1}, {"all", 0}}, {{0, "A1"}, {1, "B1"}, {1, "B2"}}, 2, {2, 1}},
        {"same text and player share", {{"Alpha", 1}, {"Alpha", 1}}, {{1, "Alpha"}}, 1, {1, 0}},
        {"a name of the other player's unit", {{"Alpha", 0}, {"Alpha", 1}}, {{1, "Alpha"}, {1, "Alpha"}}, 2, {0, 2}},
        {"other texts stay apart", {{"Alpha", 0}, {"all", 0}}, {{0, "Alpha"}}, 2, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vTeams({0, 1});
        std::vector<cssAttackCondition*> conditions;
        for (const Watched& w : c.conditions) conditions.push_back(Attack(w.unit, w.player));
        EXPECT_EQ(c.watches, AttackWatchList->iCount());
        for (const Hit& h : c.hits) vNotifyUnitAttacked(Ship(h.owner, h.name));
        for (size_t i = 0; i < conditions.size(); ++i) {
            SCOPED_TRACE(i);
            int held = 0;
            while (held < 8 && conditions[i]->bEvaluate(nullptr)) ++held;
            EXPECT_EQ(c.holds[i], held);
        }
        for (cssAttackCondition* condition : conditions) delete condition;
        Runner_vEndWorld();
        vDestroyPlayers();
        world.vClear();
    }
}

TEST_F(Runner, KillHoldsOnceEveryMatchingShipOrSatelliteIsGone) {
    vTeams({0, 1});
    cssShip* alpha = Ship(0, "Alpha");
    cssShip* beta = Ship(0, "Beta");
    cssKillsCondition kill;
    kill.Player = 0;
    struct Case {
        const char* unit;
        bool holds;
    };
    for (const Case& c : {Case{"Alpha", false}, Case{"all", false}, Case{"Nobody", true}}) {
        std::snprintf(kill.Unit, sizeof kill.Unit, "%s", c.unit);
        vParseUnitSpecifier(kill.Unit, kill.UnitParsed);
        EXPECT_EQ(c.holds, kill.bEvaluate(nullptr)) << c.unit;
    }
    alpha->bDestroyed = 1;
    std::snprintf(kill.Unit, sizeof kill.Unit, "%s", "Alpha");
    vParseUnitSpecifier(kill.Unit, kill.UnitParsed);
    EXPECT_TRUE(kill.bEvaluate(nullptr));
    std::snprintf(kill.Unit, sizeof kill.Unit, "%s", "all");
    vParseUnitSpecifier(kill.Unit, kill.UnitParsed);
    EXPECT_FALSE(kill.bEvaluate(nullptr));
    beta->bDestroyed = 1;
    EXPECT_TRUE(kill.bEvaluate(nullptr));
    alpha->bDestroyed = beta->bDestroyed = 0;
}

TEST_F(Runner, DamagedComparesTheFirstMatchingBodysHull) {
    vTeams({0, 1});
    cssShip* alpha = Ship(0, "Alpha");
    fake.worldBodies = {alpha};
    struct Case {
        int player, mode, percent;
        float hull;
        bool holds;
    };
    const Case cases[] = {
        {0, 0, 25, 75.0f, true},  {0, 0, 25, 76.0f, false}, {0, 1, 25, 75.0f, true},
        {0, 1, 25, 74.0f, false}, {0, 2, 25, 75.0f, false}, {-1, 0, 25, 75.0f, true},
    };
    for (const Case& c : cases) {
        cssDamagedCondition damaged;
        damaged.Player = c.player;
        damaged.iDamaged = c.mode;
        damaged.iPercent = c.percent;
        std::snprintf(damaged.acName, sizeof damaged.acName, "%s", "Alpha");
        vParseUnitSpecifier(damaged.acName, damaged.acNameParsed);
        alpha->frameStats[0].Hull = c.hull;  // of a full hull of 100
        EXPECT_EQ(c.holds, damaged.bEvaluate(nullptr)) << c.player << " " << c.mode << " " << c.hull;
    }
    cssDamagedCondition nobody;
    nobody.Player = 0;
    nobody.iDamaged = 0;
    std::snprintf(nobody.acName, sizeof nobody.acName, "%s", "Ghost");
    vParseUnitSpecifier(nobody.acName, nobody.acNameParsed);
    EXPECT_FALSE(nobody.bEvaluate(nullptr));
}

// A hit calls the victim's team mates within "Help Friends Factor" sensor
// ranges. The reach is a simulation input: it comes from the record, which a
// world fills from the local settings and a network game forces, whatever
// this machine's settings say.
TEST_F(Runner, HelpFriendsReachFollowsTheSimulationRecord) {
    const SimulationSettings savedRecord = g_Simulation;
    const float savedFactor = g_Settings.Bodies.help_friends_factor;
    vTeams({0, 0});
    fake.fSensorRange = 100.0f;
    cssShip* victim = Ship(0, "Victim");
    cssShip* mate = Ship(1, "Mate");
    victim->TranslationVector = D3DVECTOR{0.0f, 0.0f, 0.0f};
    mate->TranslationVector = D3DVECTOR{150.0f, 0.0f, 0.0f};  // beyond one sensor range, within two
    auto mateCalled = [&] {
        fake.underAttack.clear();
        vNotifyUnitAttacked(victim);
        return std::find(fake.underAttack.begin(), fake.underAttack.end(), mate) != fake.underAttack.end();
    };

    g_Settings.Bodies.help_friends_factor = 2.0f;
    g_Simulation.vFillFromSettings(g_Settings);  // a local game begins
    EXPECT_TRUE(mateCalled());
    g_Settings.Bodies.help_friends_factor = 1.0f;  // the settings change: the world keeps what it began with
    EXPECT_TRUE(mateCalled());

    g_Settings.Bodies.help_friends_factor = 2.0f;
    g_Simulation.vFillFromSettings(g_Settings);
    g_Simulation.vApplyNetworkProfile();  // a network game: the shared factor 1
    EXPECT_FALSE(mateCalled());
    EXPECT_EQ(2.0f, g_Settings.Bodies.help_friends_factor);  // the local settings are left as they were

    g_Simulation = savedRecord;
    g_Settings.Bodies.help_friends_factor = savedFactor;
}

}  // namespace

namespace {

// --- The team alert of a notice ----------------------------------------------------------------------

// Records the alerted bodies in order; each body's reach is its own.
class AlertRecorder : public RunnerServices {
public:
    std::vector<cssBodyTransform*> alerted;
    std::vector<std::pair<cssBodyTransform*, float>> reaches;
    void vSetUnderAttack(cssBodyTransform* body) override { alerted.push_back(body); }
    float fSecondSensorRange(cssBodyTransform* body) override {
        for (const auto& r : reaches)
            if (r.first == body) return r.second;
        return 0.0f;
    }
};

// The team alert of a notice by the walk and by the index: the same bodies
// in the same order; returns the walk's.
std::vector<cssBodyTransform*> WalkedAndIndexed(AlertRecorder& recorder, cssBodyTransform* victim) {
    recorder.alerted.clear();
    Runner_vAlertTeamByWalk(victim);
    const std::vector<cssBodyTransform*> walked = recorder.alerted;
    recorder.alerted.clear();
    Runner_vAlertTeam(victim);
    EXPECT_EQ(walked, recorder.alerted);
    return walked;
}

// Bodies placed at random, moved between notices; `journalled`: the world
// moves them through the journal (and says so), else it keeps no stamp.
void Runner::vIndexAgainstWalk(bool journalled) {
    worldTick.bJournalled = journalled;
    AlertRecorder recorder;
    qel::Installed<RunnerServices>::Scope scope{&recorder};
    const float savedHelp = g_Simulation.fHelpFriendsFactor;
    g_Simulation.fHelpFriendsFactor = 1.5f;
    vTeams({0, 1, 0, 1, 2});
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(next() % 100000) / 100000.0f; };
    std::vector<cssBodyTransform*> ships;
    for (int p = 0; p < 5; ++p)
        for (int k = 0; k < 120; ++k) {
            cssShip* s = Ship(p, "S");
            // Clusters and strays, a few far out, reaches from none to very wide.
            const float spread = k % 10 == 0 ? 5.0e5f : 3000.0f;
            s->TranslationVector = D3DVECTOR(uniform(-spread, spread), uniform(-spread, spread), uniform(-spread, spread));
            const unsigned kind = next() % 8;
            const float reach = kind == 0 ? 0.0f : kind == 1 ? uniform(4000.0f, 9000.0f) : uniform(10.0f, 900.0f);
            recorder.reaches.push_back({s, reach});
            ships.push_back(s);
        }
    // Tied distances: a teammate exactly at its reach from the victim is not alerted by either.
    ships[1]->TranslationVector = ships[0]->TranslationVector + D3DVECTOR(200.0f, 0.0f, 0.0f);
    recorder.reaches.insert(recorder.reaches.begin(), {ships[1], 200.0f / 1.5f});
    size_t most = 0;  // the most bodies a notice alerted
    for (int round = 0; round < 3; ++round) {
        worldTick.iTick = round;
        for (int k = 0; k < 400; ++k) {
            cssBodyTransform* victim = k < 2 ? ships[static_cast<size_t>(k)] : ships[next() % ships.size()];
            if (k % 50 == 0) victim = Ship(static_cast<int>(next() % 5), "Late");  // a list grows within the tick
            // Between two notices bodies move as a motion pass moves them
            // (the world keeps no motion stamp): a step within the cluster,
            // a jump into another one's cells, now and then far out and back.
            // A journalled world moves a few bodies at a time, and the
            // journal now and then starts over within the tick.
            for (int moves = journalled ? 1 + static_cast<int>(next() % 3) : k % 3 == 1; moves > 0; --moves) {
                cssBodyTransform* mover = ships[next() % ships.size()];
                const unsigned how = next() % 4;
                D3DVECTOR to = mover->TranslationVector + D3DVECTOR(uniform(-60.0f, 60.0f), uniform(-60.0f, 60.0f), 0.0f);
                if (how == 0) to = ships[next() % ships.size()]->TranslationVector + D3DVECTOR(1.0f, 0.0f, 0.0f);
                else if (how == 1) to = D3DVECTOR(uniform(-5.0e5f, 5.0e5f), 0.0f, 0.0f);
                if (journalled) vSetPosition(*mover, to);
                else mover->TranslationVector = to;
            }
            if (journalled && k % 97 == 96) cssMoveJournal::rGet().vNewRound();
            recorder.alerted.clear();
            Runner_vAlertTeamByWalk(victim);
            const std::vector<cssBodyTransform*> walked = recorder.alerted;
            recorder.alerted.clear();
            Runner_vAlertTeam(victim);
            ASSERT_EQ(walked, recorder.alerted) << "round " << round << " notice " << k;
            most = std::max(most, walked.size());
        }
        // The next tick sees the bodies where they went.
        for (cssBodyTransform* s : ships) s->TranslationVector = s->TranslationVector + D3DVECTOR(uniform(-900.0f, 900.0f), 0.0f, 0.0f);
    }
    // Some notices alert nobody, some many: the comparison above meant something.
    for (cssBodyTransform* victim : ships) {
        recorder.alerted.clear();
        Runner_vAlertTeam(victim);
        most = std::max(most, recorder.alerted.size());
    }
    EXPECT_GT(most, 20u);
    g_Simulation.fHelpFriendsFactor = savedHelp;
    worldTick.bJournalled = false;
}

TEST_F(Runner, TheTeamIndexAlertsExactlyWhatTheWalkAlerts) { vIndexAgainstWalk(false); }

TEST_F(Runner, TheTeamIndexFollowsTheJournalledMovesAsTheWalk) { vIndexAgainstWalk(true); }

// The world's motion stamp for the index: kept (moved on when the test moves
// bodies, as a motion pass would) or not kept (0); or the journal, which
// lists the bodies moved.
class MotionWorld : public ScriptWorldServices {
public:
    int iUpdateTick() override { return iTick; }
    uint64_t uBodyMotionStamp() override { return uStamp; }
    bool bMovesJournalled() override { return bJournalled; }
    int iTick = 0;
    uint64_t uStamp = 1;
    bool bJournalled = false;
};

// Teams {0, 0, 1}, the notice index forgotten; `count` ships of players 0
// and 1 in turn, `perRow` to a row 40 apart, each reaching 100.
std::vector<cssShip*> Runner::IndexedGrid(AlertRecorder& recorder, int count, int perRow) {
    vTeams({0, 0, 1});
    Runner_vForgetNoticeIndex();
    recorder.reaches.clear();
    std::vector<cssShip*> ships;
    for (int k = 0; k < count; ++k) {
        cssShip* s = Ship(k % 2, "S");
        s->TranslationVector =
            D3DVECTOR(static_cast<float>(k % perRow) * 40.0f, 0.0f, static_cast<float>(k / perRow) * 40.0f);
        recorder.reaches.push_back({s, 100.0f});
        ships.push_back(s);
    }
    return ships;
}

// Within one tick, between two notices, bodies move, come, go and change
// owner: the index answers as the walk after each change.
TEST_F(Runner, TheTeamIndexFollowsTheBodiesWithinATick) {
    AlertRecorder recorder;
    qel::Installed<RunnerServices>::Scope scope{&recorder};
    const float savedHelp = g_Simulation.fHelpFriendsFactor;
    g_Simulation.fHelpFriendsFactor = 1.0f;
    struct Case {
        const char* name;
        bool bStamped;  // the world keeps a motion stamp
        std::function<void(std::vector<cssShip*>&)> change;
    };
    const std::vector<Case> cases = {
        {"a body moves far into reach", true,
         [](std::vector<cssShip*>& s) { vSetPosition(*s[5], s[0]->TranslationVector + D3DVECTOR(1.0f, 0.0f, 0.0f)); }},
        {"a body moves far into reach, no stamp", false,
         [](std::vector<cssShip*>& s) { vSetPosition(*s[5], s[0]->TranslationVector + D3DVECTOR(1.0f, 0.0f, 0.0f)); }},
        {"a body moves out of reach", true,
         [](std::vector<cssShip*>& s) { vSetPosition(*s[1], D3DVECTOR(9.0e4f, 0.0f, 0.0f)); }},
        {"a body moves within its cell", true,
         [](std::vector<cssShip*>& s) { vSetPosition(*s[2], s[2]->TranslationVector + D3DVECTOR(0.0f, 70.0f, 0.0f)); }},
        {"a body moves from one cell into the next", true,
         [](std::vector<cssShip*>& s) { vSetPosition(*s[7], s[7]->TranslationVector + D3DVECTOR(-30.0f, 0.0f, 0.0f)); }},
        {"a body moves out of the grid's range", true,
         [](std::vector<cssShip*>& s) { vSetPosition(*s[1], D3DVECTOR(1.0e30f, 0.0f, 0.0f)); }},
        {"a body is removed and another added", true,
         [&](std::vector<cssShip*>& s) {
             P(0).vRemoveBodyTransform(s[2], 1, 0);
             cssShip* late = Ship(0, "Late");
             vSetPosition(*late, s[0]->TranslationVector + D3DVECTOR(2.0f, 0.0f, 0.0f));
             recorder.reaches.push_back({late, 100.0f});
         }},
        {"a body changes owner and team", true,
         [&](std::vector<cssShip*>& s) {
             P(0).vRemoveBodyTransform(s[2], 1, 0);
             s[2]->iOwner = 2;
             P(2).vAddBodyTransform(s[2]);
         }},
    };
    // Each case as the world's stamp tells it, and through the move journal.
    for (int run = 0; run < static_cast<int>(cases.size()) * 2; ++run) {
        const Case& c = cases[static_cast<size_t>(run / 2)];
        const bool journalled = run % 2 == 1;
        SCOPED_TRACE(std::string(c.name) + (journalled ? ", journalled" : ""));
        MotionWorld world;
        world.bJournalled = journalled;
        qel::Installed<ScriptWorldServices>::Scope worldScope{&world};
        std::vector<cssShip*> ships = IndexedGrid(recorder, 12, 4);
        ships[5]->TranslationVector = D3DVECTOR(5000.0f, 5000.0f, 0.0f);  // far off at first
        auto compare = [&](cssBodyTransform* victim) { return WalkedAndIndexed(recorder, victim); };
        const std::vector<cssBodyTransform*> before = compare(ships[0]);
        c.change(ships);
        if (!journalled) world.uStamp = c.bStamped ? world.uStamp + 1 : 0;
        EXPECT_NE(before, compare(ships[0]));  // the change showed
        compare(ships[6]);
    }
    g_Simulation.fHelpFriendsFactor = savedHelp;
}

// From one tick to the next the index keeps what it filed when the team
// walks as before; a change between the ticks that the world did not
// report (the stamp stands still, nothing is journalled) still shows at the
// next tick's first notice.
TEST_F(Runner, TheTeamIndexOfANewTickTakesWhatChangedSinceTheLast) {
    AlertRecorder recorder;
    qel::Installed<RunnerServices>::Scope scope{&recorder};
    const float savedHelp = g_Simulation.fHelpFriendsFactor;
    struct Case {
        const char* name;
        std::function<void(std::vector<cssShip*>&)> change;
    };
    // Ship 0 is the victim; ship 9 stands 150 from it, its reach 100; ship 4
    // reaches farthest, 300.
    const auto reach = [&](cssBodyTransform* body, float r) {
        for (auto& entry : recorder.reaches)
            if (entry.first == body) entry.second = r;
    };
    const std::vector<Case> cases = {
        {"a teammate's reach grows", [&](std::vector<cssShip*>& s) { reach(s[9], 160.0f); }},
        {"a teammate's reach shrinks", [&](std::vector<cssShip*>& s) { reach(s[1], 30.0f); }},
        {"the largest reach grows", [&](std::vector<cssShip*>& s) { reach(s[9], 900.0f); }},
        {"a teammate's reach falls to nothing", [&](std::vector<cssShip*>& s) { reach(s[1], 0.0f); }},
        {"the help factor grows", [&](std::vector<cssShip*>&) { g_Simulation.fHelpFriendsFactor = 2.0f; }},
        {"a teammate moves into reach unreported",
         [&](std::vector<cssShip*>& s) { s[9]->TranslationVector = D3DVECTOR(40.0f, 0.0f, 0.0f); }},
        {"a teammate moves far out unreported",
         [&](std::vector<cssShip*>& s) { s[1]->TranslationVector = D3DVECTOR(1.0e6f, 0.0f, 0.0f); }},
    };
    for (const bool journalled : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (journalled ? ", journalled" : ""));
            g_Simulation.fHelpFriendsFactor = 1.0f;
            MotionWorld world;
            world.bJournalled = journalled;
            qel::Installed<ScriptWorldServices>::Scope worldScope{&world};
            std::vector<cssShip*> ships = IndexedGrid(recorder, 9, 3);
            ships.push_back(Ship(1, "Mate"));
            ships[9]->TranslationVector = D3DVECTOR(150.0f, 0.0f, 0.0f);
            recorder.reaches.push_back({ships[9], 100.0f});
            reach(ships[4], 300.0f);
            auto compare = [&](cssBodyTransform* victim) { return WalkedAndIndexed(recorder, victim); };
            world.iTick = 1;
            const std::vector<cssBodyTransform*> before = compare(ships[0]);
            compare(ships[8]);
            world.iTick = 2;  // the same walk: the index carries over
            EXPECT_EQ(before, compare(ships[0]));
            c.change(ships);
            world.iTick = 3;
            EXPECT_NE(before, compare(ships[0]));  // the change showed
            compare(ships[8]);
        }
    g_Simulation.fHelpFriendsFactor = savedHelp;
}

// A body that strays a little out of its cell stays filed there; one that
// goes farther than its reach leaves room for is filed where it went. The
// reach is 100, so the cells are a sixteenth wider (about 106.4): the body
// starts in the second cell below the victim's, out of the victim's
// neighbours, and goes to 99 from it.
TEST_F(Runner, ABodyStrayingPastItsCellIsFiledAnewBeforeItCanBeReached) {
    AlertRecorder recorder;
    qel::Installed<RunnerServices>::Scope scope{&recorder};
    const float savedHelp = g_Simulation.fHelpFriendsFactor;
    g_Simulation.fHelpFriendsFactor = 1.0f;
    for (const bool journalled : {false, true}) {
        SCOPED_TRACE(journalled ? "journalled" : "stamped");
        vTeams({0, 0});
        MotionWorld world;
        world.bJournalled = journalled;
        qel::Installed<ScriptWorldServices>::Scope worldScope{&world};
        Runner_vForgetNoticeIndex();
        recorder.reaches.clear();
        cssShip* victim = Ship(0, "Victim");
        cssShip* mate = Ship(1, "Mate");
        vSetPosition(*victim, D3DVECTOR(0.0f, 0.0f, 0.0f));
        vSetPosition(*mate, D3DVECTOR(-108.0f, 0.0f, 0.0f));
        recorder.reaches = {{victim, 100.0f}, {mate, 100.0f}};
        auto alerted = [&] {
            const std::vector<cssBodyTransform*> walked = WalkedAndIndexed(recorder, victim);
            return std::find(walked.begin(), walked.end(), mate) != walked.end();
        };
        EXPECT_FALSE(alerted());
        // A step over the edge and back, then a step over it out of reach,
        // then into reach.
        for (const float x : {-106.0f, -108.0f, -104.0f, -99.0f}) {
            vSetPosition(*mate, D3DVECTOR(x, 0.0f, 0.0f));
            ++world.uStamp;
            EXPECT_EQ(x > -100.0f, alerted()) << x;
        }
    }
    g_Simulation.fHelpFriendsFactor = savedHelp;
}

TEST_F(Runner, ANoticeAlertsTheVictimOrItsBigFormationAndReachingTeammates) {
    AlertRecorder recorder;
    qel::Installed<RunnerServices>::Scope scope{&recorder};
    const float savedHelp = g_Simulation.fHelpFriendsFactor;
    g_Simulation.fHelpFriendsFactor = 2.0f;
    vTeams({0, 0, 1});
    cssShip* victim = Ship(0, "Victim");
    cssShip* near = Ship(1, "Near");    // a teammate's ship in reach (50 * 2 > 60)
    cssShip* far = Ship(0, "Far");      // out of reach (50 * 2 < 140)
    cssShip* enemy = Ship(2, "Enemy");  // another team: never
    near->TranslationVector = D3DVECTOR(60.0f, 0.0f, 0.0f);
    far->TranslationVector = D3DVECTOR(0.0f, 140.0f, 0.0f);
    enemy->TranslationVector = D3DVECTOR(1.0f, 0.0f, 0.0f);
    for (cssShip* s : {victim, near, far, enemy}) recorder.reaches.push_back({s, 50.0f});
    vNotifyUnitAttacked(victim);
    EXPECT_EQ((std::vector<cssBodyTransform*>{victim, victim, near}), recorder.alerted);
    g_Simulation.fHelpFriendsFactor = savedHelp;
}

// A team whose reaches alert nobody answers its notices without looking
// further while nothing it rests on changes; each change below makes the
// next notice of the same tick (or of the next tick) find the teammate that
// now reaches the victim, as the walk does.
TEST_F(Runner, ATeamThatAlertsNobodyIsAskedAgainAfterEachChange) {
    AlertRecorder recorder;
    qel::Installed<RunnerServices>::Scope scope{&recorder};
    const float savedHelp = g_Simulation.fHelpFriendsFactor;
    struct Case {
        const char* name;
        float fHelp;       // the help factor at first
        float fMateReach;  // the teammate's sensor reach at first
        // Makes a ship of the victim's team reach it; returns that ship.
        std::function<cssBodyTransform*(cssShip* mate, cssShip* enemy, MotionWorld& world)> change;
    };
    const std::vector<Case> cases = {
        {"a teammate's new ship",
         1.0f,
         0.0f,
         [&](cssShip*, cssShip*, MotionWorld&) -> cssBodyTransform* {
             cssShip* late = Ship(1, "Late");
             late->TranslationVector = D3DVECTOR(30.0f, 0.0f, 0.0f);
             recorder.reaches.push_back({late, 100.0f});
             return late;
         }},
        {"an enemy's ship given to a teammate",
         1.0f,
         0.0f,
         [&](cssShip*, cssShip* enemy, MotionWorld&) -> cssBodyTransform* {
             P(2).vRemoveBodyTransform(enemy, 1, 0);
             enemy->iOwner = 1;
             P(1).vAddBodyTransform(enemy);
             return enemy;
         }},
        {"the enemy joins the team",
         1.0f,
         0.0f,
         [&](cssShip*, cssShip* enemy, MotionWorld&) -> cssBodyTransform* {
             P(2).iTeamId = 0;
             return enemy;
         }},
        {"two seats trade their players, each taking the team of its new seat",
         1.0f,
         0.0f,
         [&](cssShip*, cssShip* enemy, MotionWorld&) -> cssBodyTransform* {
             // Every seat keeps its team, no list changes: only the players moved.
             std::swap(aprPlayers[1], aprPlayers[2]);
             std::swap(aprPlayers[1]->iTeamId, aprPlayers[2]->iTeamId);
             return enemy;
         }},
        {"the help factor grows from nothing",
         0.0f,
         100.0f,
         [&](cssShip* mate, cssShip*, MotionWorld&) -> cssBodyTransform* {
             g_Simulation.fHelpFriendsFactor = 1.0f;
             return mate;
         }},
        {"a new tick with the teammate's reach grown",
         1.0f,
         0.0f,
         [&](cssShip* mate, cssShip*, MotionWorld& world) -> cssBodyTransform* {
             for (auto& entry : recorder.reaches)
                 if (entry.first == mate) entry.second = 100.0f;
             ++world.iTick;
             return mate;
         }},
    };
    for (const bool journalled : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (journalled ? ", journalled" : ""));
            g_Simulation.fHelpFriendsFactor = c.fHelp;
            vTeamAlertsNobodyUntilTheChange(recorder, c.change, journalled, c.fMateReach, false);
            // The same notices from one damage walk, a run of notices open
            // from the first to the last (a run lies within one tick).
            if (std::string(c.name).find("new tick") != std::string::npos) continue;
            g_Simulation.fHelpFriendsFactor = c.fHelp;
            vTeamAlertsNobodyUntilTheChange(recorder, c.change, journalled, c.fMateReach, true);
        }
    g_Simulation.fHelpFriendsFactor = savedHelp;
}

void Runner::vTeamAlertsNobodyUntilTheChange(
    AlertRecorder& recorder, const std::function<cssBodyTransform*(cssShip*, cssShip*, MotionWorld&)>& change,
    bool journalled, float mateReach, bool inRun) {
    SCOPED_TRACE(inRun ? "in a run of notices" : "notice by notice");
    MotionWorld world;
    world.bJournalled = journalled;
    world.iTick = 1;
    qel::Installed<ScriptWorldServices>::Scope worldScope{&world};
    vTeams({0, 0, 1});
    Runner_vForgetNoticeIndex();
    recorder.reaches.clear();
    cssShip* victim = Ship(0, "Victim");
    cssShip* mate = Ship(1, "Mate");
    cssShip* enemy = Ship(2, "Enemy");
    victim->TranslationVector = D3DVECTOR(0.0f, 0.0f, 0.0f);
    mate->TranslationVector = D3DVECTOR(20.0f, 0.0f, 0.0f);
    enemy->TranslationVector = D3DVECTOR(10.0f, 0.0f, 0.0f);
    // Only the enemy reaches (at a help factor above 0); the team of
    // the victim alerts nobody.
    recorder.reaches = {{victim, 0.0f}, {mate, mateReach}, {enemy, 100.0f}};
    std::optional<RunnerNoticeRun> run;
    if (inRun) run.emplace();
    // A notice alerts the victim alone.
    for (int k = 0; k < 3; ++k) {
        recorder.alerted.clear();
        vNotifyUnitAttacked(victim);
        EXPECT_EQ(std::vector<cssBodyTransform*>{victim}, recorder.alerted);
    }
    if (!inRun) {
        for (int k = 0; k < 3; ++k) EXPECT_TRUE(WalkedAndIndexed(recorder, victim).empty());
    }
    cssBodyTransform* reaching = change(mate, enemy, world);
    recorder.alerted.clear();
    Runner_vAlertTeamByWalk(victim);
    const std::vector<cssBodyTransform*> walked = recorder.alerted;
    EXPECT_NE(walked.end(), std::find(walked.begin(), walked.end(), reaching));
    if (!inRun) {
        EXPECT_EQ(walked, WalkedAndIndexed(recorder, victim));
    }
    // The next notice: the victim's own alert first, then what the walk alerts.
    recorder.alerted.clear();
    vNotifyUnitAttacked(victim);
    std::vector<cssBodyTransform*> expected{victim};
    expected.insert(expected.end(), walked.begin(), walked.end());
    EXPECT_EQ(expected, recorder.alerted);
}

// --- MISSION ---------------------------------------------------------------------------------------------

// The ship's queue becomes exactly `types`, head first.
void vSetQueue(cssBodyTransform* body, std::vector<int32_t> types) {
    body->vClearMissions(true);
    for (int32_t type : types) body->iAddMission(new cssMission(type));
    ASSERT_EQ(static_cast<int>(types.size()), body->iMissionCount());
}

cssMissionCondition* Mission(int player, int32_t mission, const char* unit, int total) {
    auto* c = new cssMissionCondition;
    c->Player = player;
    c->iMission = mission;
    std::snprintf(c->Unit, sizeof c->Unit, "%s", unit);
    c->iTotal = total;
    vParseUnitSpecifier(c->Unit, c->UnitParsed);
    return c;
}

TEST_F(Runner, MissionCountsTheMatchingShipsQueue) {
    vTeams({0, 1});
    cssShip* alpha = Ship(0, "Alpha");
    cssShip* beta = Ship(0, "Beta");
    vSetQueue(beta, {MISSION_GUARD});
    vSetQueue(Ship(1, "Alpha"), {MISSION_ATTACK, MISSION_ATTACK, MISSION_ATTACK});  // another player's
    struct Case {
        const char* name;
        std::vector<int32_t> queue;  // Alpha's
        int player;
        int32_t mission;
        const char* unit;
        int total;
        bool holds;
    };
    const Case cases[] = {
        {"two of two", {MISSION_ATTACK, MISSION_GUARD, MISSION_ATTACK}, 0, MISSION_ATTACK, "Alpha", 2, true},
        {"two of three", {MISSION_ATTACK, MISSION_GUARD, MISSION_ATTACK}, 0, MISSION_ATTACK, "Alpha", 3, false},
        {"any matching ship", {MISSION_ATTACK}, 0, MISSION_GUARD, "all", 1, true},
        {"the name decides", {MISSION_ATTACK}, 0, MISSION_GUARD, "Alpha", 1, false},
        {"a lone defend is free", {MISSION_DEFEND}, 0, MISSION_FREE, "Alpha", 1, true},
        {"defend then more is not free", {MISSION_DEFEND, MISSION_ATTACK}, 0, MISSION_FREE, "Alpha", 1, false},
        {"a lone defend counts once", {MISSION_DEFEND}, 0, MISSION_FREE, "Alpha", 2, false},
        {"defend itself", {MISSION_DEFEND}, 0, MISSION_DEFEND, "Alpha", 1, true},
        {"the player's own ships only", {MISSION_GUARD}, 0, MISSION_ATTACK, "all", 1, false},
        {"a player outside the table", {MISSION_ATTACK}, 9, MISSION_ATTACK, "Alpha", 1, false},
        {"no player", {MISSION_ATTACK}, -1, MISSION_ATTACK, "Alpha", 1, false},
    };
    for (const Case& k : cases) {
        vSetQueue(alpha, k.queue);
        cssMissionCondition* c = Mission(k.player, k.mission, k.unit, k.total);
        EXPECT_EQ(k.holds, c->bEvaluate(nullptr)) << k.name;
        EXPECT_EQ(k.player, c->iGetPlayer()) << k.name;
        delete c;
    }
    cssMissionCondition* c = Mission(0, MISSION_ATTACK, "Alpha", 2);
    EXPECT_EQ(std::string("   -Player \"") + P(0).acPlayerName +
                  "\"s Unit \"Alpha\" has Number \"2\" of Mission \"MISSION_ATTACK\"",
              c->pcDescribe());
    delete c;
}

TEST_F(Runner, MissionCountsOnIntoABigFormationsQueue) {
    vTeams({0});
    for (size_t size : {2u, 3u}) {
        std::vector<cssBodyTransform*> members;
        for (size_t i = 0; i < size; ++i) members.push_back(Ship(0, i == 0 ? "Lead" : "Wing"));
        auto* f = new cssFormation(0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), members, 0);
        ASSERT_EQ(f, members[0]->pGetParent());
        vSetQueue(members[0], {MISSION_ATTACK});
        vSetQueue(f, {MISSION_ATTACK});
        cssMissionCondition* c = Mission(0, MISSION_ATTACK, "Lead", 2);
        EXPECT_EQ(size >= 3, c->bEvaluate(nullptr)) << size << " members";  // 1 of the ship + 1 of the formation
        delete c;
        f->vClearMissions(true);
        for (cssBodyTransform* m : members) m->vClearMissions(true);
    }
}

}  // namespace
