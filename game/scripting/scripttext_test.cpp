// The scenario's text member: the texts of the script actions written in
// registry order and read back, and the refusal of crafted members.
#include <gtest/gtest.h>

#include <string>

#include "game/foundation/qelstream.h"
#include "game/scripting/scripttext.h"
#include "game/scripting/triggerclasses.h"

namespace {

// Checks the text member against a small registry of real actions: the exact bytes written, the
// texts read back, the match by order, the cutting of long texts and the refusal of malformed
// input. The fixture empties the global registry around each test, and vMakeActions fills it and
// sets the three pointers the tests use. These pointers are valid only until the next
// vFreeAllTriggers, so vMakeActions has to run again after it.
class ScenarioTexts : public ::testing::Test {
protected:
    void SetUp() override {
        vFreeAllTriggers();
        // This flag is global and would carry over from a test that reads another version,
        // upsetting the one that expects no warning.
        bSaveOutOfSyncWarned = false;
    }
    void TearDown() override { vFreeAllTriggers(); }

    template <class T>
    static T* pMake(int id) {
        // The registry holds the raw pointer and the tests never delete it; vFreeAllTriggers
        // clears it away.
        T* a = new T;
        ActionRegistry.vAdd(a);
        ActionRegistry.vSetId(a, id);
        return a;
    }

    // DISPLAY TEXT 4, a VICTORY between, SET LOG ENTRY 6, DISPLAY TEXT BOX 9.
    void vMakeActions() {
        display = pMake<cssDisplayTextAction>(4);
        // Carries no text, so it must take no place in the match: the log action is third in the
        // registry but receives the second entry.
        pMake<cssVictoryAction>(5);
        log = pMake<cssSetLogEntryAction>(6);
        box = pMake<cssTutorialTextAction>(9);
    }
    // Emptying the fields first proves that the values checked afterwards came from the reader,
    // not from the setup.
    void vClearTexts() {
        display->acText.text.clear();
        box->acText.text.clear();
        log->acName.text.clear();
        log->acDetails.text.clear();
    }

    cssDisplayTextAction* display = nullptr;
    cssSetLogEntryAction* log = nullptr;
    cssTutorialTextAction* box = nullptr;
};

// The ids jump from 4 to 6 because the action between them writes no entry. The apostrophes around
// opens are what the writer makes of double quotes.
constexpr const char* kMember =
    "VersionID: 1\n\n\nMAP DESCRIPTION: \"Two moons\"\nMAP OBJECTIVES: \"Hold "
    "the gate\"\n\n"
    "DISPLAY TEXT ACTION ID: 4\n\n\"Welcome,\ncommander\"\n\n\n"
    "SET LOG ENTRY ACTION ID: 6\n\nNAME:\n\"Gate\"\nDESCRIPTION:\n\"It 'opens' "
    "at dawn\"\n\n\n"
    "TUTORIAL TEXT ACTION ID: 9\n\n\"Press Next\"\n\n\n";

TEST_F(ScenarioTexts, TextsAreWrittenInRegistryOrderAndReadBack) {
    vMakeActions();
    display->acText.text = "Welcome,\ncommander";
    log->acName.text = "Gate";
    log->acDetails.text = "It \"opens\" at dawn";  // a double quote is written as an apostrophe
    box->acText.text = "Press Next";
    std::string member;
    vWriteScenarioTextMember("Two moons", "Hold the gate", member);
    EXPECT_EQ(member, kMember);

    vClearTexts();
    std::string description, objectives, why;
    ASSERT_TRUE(bReadScenarioTextMember(member.data(), member.size(), description, objectives, &why)) << why;
    EXPECT_EQ(description, "Two moons");
    EXPECT_EQ(objectives, "Hold the gate");
    EXPECT_EQ(display->acText.text, "Welcome,\ncommander");
    EXPECT_EQ(log->acName.text, "Gate");
    EXPECT_EQ(log->acDetails.text, "It 'opens' at dawn");
    EXPECT_EQ(box->acText.text, "Press Next");
    std::string again;
    vWriteScenarioTextMember(description, objectives, again);
    // The second writing is identical because the texts read back hold apostrophes already, so
    // nothing is left to replace.
    EXPECT_EQ(again, member);
    EXPECT_FALSE(bSaveOutOfSyncWarned);
}

TEST_F(ScenarioTexts, ClonesCarryTheirTexts) {
    vMakeActions();
    log->acName.text = "n";
    log->acDetails.text = "d";
    display->acText.text = "t";
    auto* logCopy = static_cast<cssSetLogEntryAction*>(log->pClone());
    auto* displayCopy = static_cast<cssDisplayTextAction*>(display->pClone());
    // Joining the two different letters catches a field that is missing as well as two that are
    // swapped.
    EXPECT_EQ(logCopy->acName.text + logCopy->acDetails.text, "nd");
    EXPECT_EQ(displayCopy->acText.text, "t");
}

TEST_F(ScenarioTexts, TheOrderDecidesWhereIdsAndCountsDiffer) {
    vMakeActions();
    // Ids that name other actions, and one entry short: the order decides,
    // the box keeps its text.
    box->acText.text = "kept";
    // Ids 70 and 71 belong to no action here, and the objective entry is passed over. That leaves
    // two entries for three text actions, so the display and log actions are filled and the box
    // gets none.
    const std::string member =
        "VersionID: 1\n\n\nMAP DESCRIPTION: \"\"\nMAP OBJECTIVES: \"\"\n\n"
        "DISPLAY TEXT ACTION ID: 70\n\n\"first\"\n\n\n"
        "OBJECTIVE ACTION ID: 3\n\nUMMARY:\n\"s\"\nDESCRIPTION:\n\"d\"\n\n\n"
        "SET LOG ENTRY ACTION ID: 71\n\nNAME:\n\"a\"\nDESCRIPTION:\n\"b\"\n\n\n";
    std::string d, o, why;
    ASSERT_TRUE(bReadScenarioTextMember(member.data(), member.size(), d, o, &why)) << why;
    EXPECT_EQ(display->acText.text, "first");
    EXPECT_EQ(log->acName.text + log->acDetails.text, "ab");
    EXPECT_EQ(box->acText.text, "kept");
}

TEST_F(ScenarioTexts, ATextLongerThanItsFieldIsCut) {
    vMakeActions();
    const std::string longName(6000, 'n');
    // Both limits are exceeded in one member: 12000 characters against the map text's 9999, and a
    // name of 6000 against the 4999 its field keeps. Reading still succeeds, since cutting only
    // warns.
    const std::string member = "VersionID: 3\n\n\nMAP DESCRIPTION: \"" + std::string(12000, 'm') +
                               "\"\nMAP OBJECTIVES: \"\"\n\nDISPLAY TEXT ACTION ID: 4\n\n\"x\"\n\n\n"
                               "SET LOG ENTRY ACTION ID: 6\n\nNAME:\n\"" +
                               longName + "\"\nDESCRIPTION:\n\"\"\n\n\n";
    std::string d, o, why;
    ASSERT_TRUE(bReadScenarioTextMember(member.data(), member.size(), d, o, &why)) << why;
    EXPECT_EQ(log->acName.text, std::string(4999, 'n'));
    EXPECT_EQ(d.size(), size_t(kScenarioMapTextMost));
    EXPECT_TRUE(bSaveOutOfSyncWarned);  // version 3
}

TEST_F(ScenarioTexts, CraftedMembersAreRefusedAndTakeNothing) {
    const std::string head = "VersionID: 1\n\n\nMAP DESCRIPTION: \"d\"\nMAP OBJECTIVES: \"o\"\n\n";
    struct Case {
        const char* what;
        std::string member;
    };
    // Several cases put a valid display entry before the broken part. Its text must not reach the
    // action either, which shows that the whole member is parsed before anything is stored.
    const Case cases[] = {
        {"no head", "DISPLAY TEXT ACTION ID: 4\n\n\"x\"\n\n\n"},
        {"an unterminated map text", "VersionID: 1\n\n\nMAP DESCRIPTION: \"d"},
        {"an unknown label", head + "DISPLAY TXT ACTION ID: 4\n\n\"x\"\n\n\n"},
        {"no id", head + "DISPLAY TEXT ACTION ID: \n\n\"x\"\n\n\n"},
        {"an id of eleven digits", head + "DISPLAY TEXT ACTION ID: 12345678901\n\n\"x\"\n\n\n"},
        {"no closing quote", head + "DISPLAY TEXT ACTION ID: 4\n\n\"x\n\n\n"},
        {"a log entry without its description", head + "DISPLAY TEXT ACTION ID: 4\n\n\"x\"\n\n\n"
                                                       "SET LOG ENTRY ACTION ID: 6\n\nNAME:\n\"a\"\n\n\n"},
        {"an entry of another kind than its action", head + "TUTORIAL TEXT ACTION ID: 4\n\n\"x\"\n\n\n"},
        {"garbage after the entries", head + "DISPLAY TEXT ACTION ID: 4\n\n\"x\"\n\n\nleft over"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, not per case, so without this each round would add
        // another set of actions with the same ids.
        vFreeAllTriggers();
        vMakeActions();
        display->acText.text = "before";
        // Starting from non-empty values makes an output that was cleared distinguishable from one
        // left alone.
        std::string d = "D", o = "O", why;
        EXPECT_FALSE(bReadScenarioTextMember(c.member.data(), c.member.size(), d, o, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(display->acText.text, "before");
        EXPECT_EQ(d + o, "DO");
    }
}

}  // namespace
