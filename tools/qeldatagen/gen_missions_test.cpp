/*
 * Runs the generator into a temporary folder and looks at the results from two sides. One test
 * loads the written trigger members and follows their chains by position; the other damages one
 * member at a time and expects the check to refuse it. Both work on the global trigger list, so
 * the fixture clears it before and after each test, and a test clears it between two loads.
 */
#include "tools/qeldatagen/gen_missions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/scripting/triggerblock.h"
#include "game/scripting/triggerclasses.h"

namespace fs = std::filesystem;

namespace {

class GenMissions : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's final name over the X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char tmpl[] = "/tmp/qel_genmissions_XXXXXX";
        dir = mkdtemp(tmpl);
        vFreeAllTriggers();
    }
    void TearDown() override {
        vFreeAllTriggers();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A missing file gives an empty string and no failure here; it shows up in the assertion that
    // uses the bytes.
    std::string Read(const std::string& member) const {
        std::ifstream f(fs::path(dir) / member, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    void Write(const std::string& member, const std::string& bytes) const {
        std::ofstream(fs::path(dir) / member, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Loads a written trigger member into the lists.
    bool bLoad(const std::string& member) const {
        // The triggers stay in the global list after the return, so the caller has to free them
        // before loading the next member, or Nth would count through both.
        const std::string bytes = Read(member);
        cssStream s(16);
        s.bOpenBuffer(0, bytes.data(), bytes.size(), STREAM_SEPARATORS);
        return bLoadTriggerBlock(s) && !s.bFailed();
    }
    // Counts from 0 in the order the builder added the triggers: Nth(1) in the first mission is
    // "won".
    static const stcTrigger* Nth(int n) { return static_cast<const stcTrigger*>(GetNthOfList(TriggerList, n)); }
    std::string dir;
};

TEST_F(GenMissions, TheMissionsLoadBackThroughTheGamesLoaders) {
    std::string error;
    ASSERT_TRUE(GenMissionScripts(dir, error)) << error;
    for (const stcMissionScriptFile& f : MissionScriptFiles()) {
        SCOPED_TRACE(f.sBase);
        EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / (f.sBase + ".trg")));
        EXPECT_TRUE(fs::is_regular_file(fs::path(dir) / (f.sBase + ".txt")));
        // The generator has already run this check on its own; calling it again shows that it
        // works without the generator's state.
        EXPECT_TRUE(bCheckMissionScript(dir, f, error)) << error;
    }
    EXPECT_EQ(TriggerList, nullptr) << "the check leaves no trigger behind";

    // m1: the win ends the campaign, the two losses fail every objective.
    ASSERT_TRUE(bLoad("campaigns/Vazod/Vazod Campaign/m1.trg"));
    ASSERT_EQ(iCountNodes(TriggerList), 4);
    const stcTrigger* won = Nth(1);
    EXPECT_EQ(won->pConditions->ConditionType, CONDITION_COMMAND_LESSTHAN);
    // The cast proves nothing by itself, so the type is asserted before any field of the derived
    // class is read.
    const auto* next = static_cast<const cssSetNextScenarioAction*>(won->pActions->pNext);
    ASSERT_EQ(next->ActionType, ACTION_NEXT_SCENARIO);
    EXPECT_STREQ(next->prFile, "-1");
    EXPECT_EQ(next->iMini, 0);
    EXPECT_EQ(next->pNext->ActionType, ACTION_VICTORY);
    EXPECT_EQ(Nth(3)->pConditions->ConditionType, CONDITION_COUNTDOWN_TIMER);
    EXPECT_EQ(static_cast<const cssFailedMissionObjectiveAction*>(Nth(3)->pActions)->iObjective, -1);
    vFreeAllTriggers();

    // The mini pair: there with iMini 1, back with the return flag to the relay's save.
    ASSERT_TRUE(bLoad("scenarios/relay.trg"));
    const auto* there = static_cast<const cssSetNextScenarioAction*>(Nth(0)->pActions);
    EXPECT_STREQ(there->prFile, "side.scn");
    EXPECT_EQ(there->iMini, 1);
    EXPECT_EQ(there->iReturnFromMini, 0);
    vFreeAllTriggers();
    ASSERT_TRUE(bLoad("scenarios/side.trg"));
    EXPECT_EQ(Nth(0)->pActions->ActionType, ACTION_GET_PREVIOUS_INFO);
    const auto* back = static_cast<const cssSetNextScenarioAction*>(Nth(1)->pActions);
    EXPECT_STREQ(back->prFile, "sidemini.bin");
    EXPECT_EQ(back->iMini, 1);
    EXPECT_EQ(back->iReturnFromMini, 1);
    vFreeAllTriggers();

    // t1: the welcome turns the tutorial mode on and offers "Next"; every
    // later step waits for its switch level and what the player does; the
    // last one, for "Next" again, wins.
    ASSERT_TRUE(bLoad("campaigns/Tutorial/t1.trg"));
    ASSERT_EQ(iCountNodes(TriggerList), 6);
    const cssTriggerAction* welcome = Nth(0)->pActions;
    EXPECT_EQ(welcome->ActionType, ACTION_SET_TUTORIAL_MODE);
    int boxes = 0, nexts = 0;
    // Counts over the whole chain instead of going by position, so the box and the "Next" action
    // may move within the welcome.
    for (const cssTriggerAction* a = welcome; a; a = a->pNext) {
        boxes += a->ActionType == ACTION_SET_TUTORIAL_TEXT;
        nexts += a->ActionType == ACTION_SET_NEXT_TUTRIAL;
    }
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(nexts, 1);
    // Entry i - 1 belongs to trigger i, as trigger 0, the welcome, waits for no switch. For
    // example, i = 2 is "zoom", which waits for the camera's rotation, waits[1].
    const int waits[] = {CONDITION_UI_EVENT, CONDITION_CAMERAROTATE, CONDITION_CAMERAZOOM, CONDITION_UI_ELEMENT,
                         CONDITION_UI_EVENT};
    for (int i = 1; i < 6; ++i) {
        // The switch has to be the first condition in the chain and the player's action the
        // second.
        const cssTriggerCondition* c = Nth(i)->pConditions;
        ASSERT_EQ(c->ConditionType, CONDITION_SWITCH) << i;
        EXPECT_EQ(c->pNext->ConditionType, waits[i - 1]) << i;
    }
    const cssTriggerAction* last = Nth(5)->pActions;
    EXPECT_EQ(static_cast<const cssTutorialModeAction*>(last)->iMode, 0);
    EXPECT_EQ(last->pNext->ActionType, ACTION_VICTORY);
}

TEST_F(GenMissions, TheCheckRefusesDamagedMembers) {
    std::string error;
    ASSERT_TRUE(GenMissionScripts(dir, error)) << error;
    const stcMissionScriptFile& m1 = MissionScriptFiles()[0];
    // The intact bytes are kept in memory, so that both files can be put back after each case and
    // no damage carries over into the next.
    const std::string trg = Read(m1.sBase + ".trg");
    const std::string txt = Read(m1.sBase + ".txt");
    struct Case {
        const char* pcName;
        std::string sFrom, sTo;  // replaced in the trigger member; or where the text member is cut
        bool bText;
    };
    // The first case puts in a class name the loader does not know, the second turns an end of
    // chain (-1) into a link to object 1, and the third shortens the text member.
    const Case cases[] = {
        {"an unknown class", "\"CONDITION_ALWAYS\"", "\"CONDITION_SOMETIMES\"", false},
        {"a chain that meets itself", " nextid: -1 ", " nextid: 1 ", false},
        {"a text member cut inside a text", "A patrol", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pcName);
        std::string bytes = c.bText ? txt : trg;
        // Just the first match is damaged. The assertion after it keeps a case from running on an
        // intact file when the written format changes.
        const size_t at = bytes.find(c.sFrom);
        ASSERT_NE(at, std::string::npos);
        // Keeps five characters from the match on, so the file ends after "A pat", in the middle
        // of the mission's opening text.
        if (c.bText)
            bytes.resize(at + 5);
        else
            bytes.replace(at, c.sFrom.size(), c.sTo);
        Write(m1.sBase + (c.bText ? ".txt" : ".trg"), bytes);
        error.clear();
        EXPECT_FALSE(bCheckMissionScript(dir, m1, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(TriggerList, nullptr);
        Write(m1.sBase + ".trg", trg);
        Write(m1.sBase + ".txt", txt);
    }
    // With both files restored the check passes again, so the refusals came from the damage and
    // left nothing behind that disturbs a later check.
    EXPECT_TRUE(bCheckMissionScript(dir, m1, error)) << error;
}

}  // namespace
