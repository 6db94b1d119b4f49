/*
 * Checks the motion and sequence tables, the stepping of a control and its saved record, without a
 * real character. A small host records the actions it is sent, and a wrapper feeds each answer of
 * iUpdate back as the next state, so motions advance as fast as their durations allow. The tests
 * queue a sequence, run a number of ticks and compare the states visited, the sequence reached and
 * the actions. The tick counts depend on the durations in the table, so a changed duration can
 * break them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/bodies/characteranimation.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/worldharness.h"

namespace {
// A character whose state machine reaches every requested state at once,
// and whose states end within a time when told so.
struct Host : CharacterActionHost {
    bool bEnds = false;
    std::vector<int> actions;
    // Ignores the movement type and the time, so one flag switches the actions of all motions on
    // or off.
    bool bStateEndsWithin(int, float) override { return bEnds; }
    void vRunAction(int action) override { actions.push_back(action); }
};

struct Character {
    // Uses index 0 with the motions of SEQ_IDLEHOVER, so the index alone does not tell which list
    // is playing until a sequence has been started.
    cssCharacterAnimationControl control{0, "STARTIDLEHOVER", &CharacterSequences()[SEQ_IDLEHOVER].motions};
    Host host;
    int state = MOVEMENT_HOVERTWO;
    // Notes changes only: a state held for many ticks appears once, and the starting hover is
    // already in the list.
    std::vector<int> visited{MOVEMENT_HOVERTWO};
    void vTick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            state = control.iUpdate(state, &host);
            if (visited.back() != state) visited.push_back(state);
        }
    }
};
}  // namespace

TEST(CharacterAnimation, TheTablesAreAsBuilt) {
    ASSERT_EQ(CharacterMotions().size(), 23u);
    // Row 9 is the spare standing motion, which has the same text as row 0.
    EXPECT_STREQ(CharacterMotions()[9].acName, "BD_STANDING");
    EXPECT_EQ(CharacterMotions()[5].iDuration, 100000);
    ASSERT_EQ(CharacterSequences().size(), static_cast<size_t>(SEQ_COUNT));
    // SEQ_IMPACT starts with the first BD_STANDING record, not the spare one.
    EXPECT_EQ(CharacterSequences()[SEQ_IMPACT].motions[0], &CharacterMotions()[0]);
    EXPECT_STREQ(pcMovementTypeName(MOVEMENT_HITFROMRIGHT), "HITFROMRIGHT");
    // 33 equals MOVEMENT_TYPE_COUNT, the first value past the names.
    EXPECT_STREQ(pcMovementTypeName(33), "?");
}

TEST(CharacterAnimation, IdleSequencesHoldTheirMotionForEver) {
    // A new character's control plays its hover once (its end mode is 0)
    // and flies on.
    Character start;
    // The hover has duration 1: tick 1 enters it, ticks 2 and 3 hold it, and tick 4 finds it done
    // and starts SEQ_FLYING. Ten ticks are therefore enough.
    start.vTick(10);
    EXPECT_EQ(start.control.iActionSequenceIndex, SEQ_FLYING);
    EXPECT_EQ(start.state, MOVEMENT_FLYING);
    // The idle sequences themselves hold their motion.
    for (int seq : {static_cast<int>(SEQ_IDLE), static_cast<int>(SEQ_IDLEHOVER)}) {
        Character c;
        c.control.bSetSequence(seq);
        // Both requests have priority 0 and start on the first tick. The remaining ticks far
        // outlast the durations of 0 and 1, so only the hold mode can keep the state.
        c.vTick(500);
        EXPECT_EQ(c.control.iActionSequenceIndex, seq);
        EXPECT_EQ(c.state, CharacterSequences()[static_cast<size_t>(seq)].motions[0]->iMotionType);
    }
}

TEST(CharacterAnimation, BoardingWalksItsMotionsAndKeepsCuttingWithItsAction) {
    Character c;
    EXPECT_TRUE(c.control.bSetSequence(SEQ_BOARDING));
    // The request waits for the hover to finish and starts on tick 4. Landing, walking and the low
    // repair follow, and the loop's state is asked for on tick 14.
    c.vTick(50);
    EXPECT_EQ(c.control.iActionSequenceIndex, SEQ_BOARDING);
    EXPECT_STREQ(c.control.acName, "SEQ_BOARDING");
    const std::vector<int> expected = {MOVEMENT_HOVERTWO, MOVEMENT_LANDING, MOVEMENT_WALKING, MOVEMENT_REPAIRLOW,
                                       MOVEMENT_REPAIRLOWLOOP};
    EXPECT_EQ(c.visited, expected);
    EXPECT_TRUE(c.host.actions.empty());
    // The loop's action fires while its state ends within its time.
    c.host.bEnds = true;
    // Three ticks give three actions, because the control sends an action again for as long as the
    // host agrees.
    c.vTick(3);
    EXPECT_EQ(c.host.actions, (std::vector<int>{CHARACTER_ACTION_CUT, CHARACTER_ACTION_CUT, CHARACTER_ACTION_CUT}));
    c.host.bEnds = false;
    // Stays far below the loop's duration of 100000, so the motion is still being held and not yet
    // finished.
    c.vTick(2000);
    EXPECT_EQ(c.state, MOVEMENT_REPAIRLOWLOOP);
}

TEST(CharacterAnimation, AnInterruptingRequestSwitchesAtTheNextTickAWaitingOneAtTheEnd) {
    // Impact (priority 0) while boarding walks: taken by the next update.
    Character c;
    c.control.bSetSequence(SEQ_BOARDING);
    // Boarding starts on tick 4 and enters its first motion on tick 5, so six ticks leave it at
    // motion 0 with the rest still to come.
    c.vTick(6);
    ASSERT_EQ(c.control.iActionSequenceIndex, SEQ_BOARDING);
    ASSERT_LT(c.control.iCurrentMotion, 3);
    c.control.bSetSequence(SEQ_IMPACT);
    // A single tick is enough: the request is taken before the motion's duration is looked at, and
    // the answer is already the first state of the impact.
    c.vTick();
    EXPECT_EQ(c.control.iActionSequenceIndex, SEQ_IMPACT);
    EXPECT_EQ(c.state, MOVEMENT_STANDING);
    EXPECT_FALSE(c.control.bRequestPending());
    // Flying (priority 1) while boarding walks: boarding goes on to its last
    // motion and state and keeps it.
    Character d;
    d.control.bSetSequence(SEQ_BOARDING);
    d.vTick(6);
    d.control.bSetSequence(SEQ_FLYING);
    // Enough to reach the cutting loop but not to run out its 100000 ticks, so the flying request
    // is still waiting.
    d.vTick(200);
    EXPECT_EQ(d.control.iActionSequenceIndex, SEQ_BOARDING);
    EXPECT_EQ(d.state, MOVEMENT_REPAIRLOWLOOP);
    EXPECT_EQ(d.control.iCurrentMotion, 3);
    EXPECT_TRUE(d.control.bRequestPending());
}

TEST(CharacterAnimation, TakeOffEndsBySwitchingToFlyingAndImpactDisablesThenFloats) {
    Character c;
    c.control.bSetSequence(SEQ_TAKEOFF);
    // The flying motion is entered on tick 10 and holds for 12001 ticks, so the change to
    // SEQ_FLYING comes on tick 12012. The visited list shows flying once because both sequences
    // use the same state.
    c.vTick(13000);
    EXPECT_EQ(c.control.iActionSequenceIndex, SEQ_FLYING);
    EXPECT_EQ(c.state, MOVEMENT_FLYING);
    EXPECT_EQ(c.visited, (std::vector<int>{MOVEMENT_HOVERTWO, MOVEMENT_WALKING, MOVEMENT_STANDING, MOVEMENT_FLYING}));
    Character d;
    d.host.bEnds = true;
    d.control.bSetSequence(SEQ_IMPACT);
    // The impact starts on tick 1, its hit motion is entered on tick 5 and floating on tick 8.
    // Floating holds for 400 ticks, so tick 20 still lies inside it and the last action is the one
    // of that motion.
    d.vTick(20);
    ASSERT_FALSE(d.host.actions.empty());
    EXPECT_EQ(d.host.actions.front(), CHARACTER_ACTION_DISABLE);
    EXPECT_EQ(d.host.actions.back(), CHARACTER_ACTION_CAPTURE_RETIRE);
}

TEST(CharacterAnimation, ALaterRequestReplacesTheEarlierAndABadIndexIsRefused) {
    Character c;
    EXPECT_TRUE(c.control.bSetSequence(SEQ_FLYING));
    // False here means that a request was already pending; the new one has still been accepted, as
    // the next lines show.
    EXPECT_FALSE(c.control.bSetSequence(SEQ_BOARDING));
    EXPECT_EQ(c.control.iRequestSequenceIndex, SEQ_BOARDING);
    EXPECT_STREQ(c.control.acRequestName, "SEQ_BOARDING");
    EXPECT_EQ(c.control.iRequestCurrentMotion, MOVEMENT_LANDING);
    for (int bad : {-1, static_cast<int>(SEQ_COUNT), 1000}) {
        EXPECT_FALSE(c.control.bSetSequence(bad));
        EXPECT_EQ(c.control.iRequestSequenceIndex, SEQ_BOARDING);
    }
}

TEST(CharacterAnimation, TheRecordRoundTripsWithItsPendingRequestAndRefusesABadIndex) {
    Character c;
    c.control.bSetSequence(SEQ_BOARDING);
    // Stops on the tick that enters walking, the second motion, so the saved motion index is
    // neither the start value nor the last one.
    c.vTick(8);
    c.control.bSetSequence(SEQ_FLYING);
    for (bool compact : {false, true}) {
        cssStream out(1 << 12);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        c.control.vDump(out);
        const std::string data = sStreamWritten(out);
        if (!compact) {
            EXPECT_NE(data.find("acName: \"SEQ_BOARDING\" \n"), std::string::npos) << data;
            EXPECT_NE(data.find("iActionSequenceIndex 2\n"), std::string::npos) << data;
            EXPECT_NE(data.find("acRequestName: \"SEQ_FLYING\" \n"), std::string::npos) << data;
        }
        // Built with another index, name and list than the saved control, so the matches below
        // must come from the record.
        cssCharacterAnimationControl loaded(0, "STARTIDLEHOVER", &CharacterSequences()[SEQ_IDLEHOVER].motions);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        loaded.vLoad(in);
        ASSERT_FALSE(in.bFailed()) << data;
        EXPECT_EQ(loaded.iId, c.control.iId);
        EXPECT_EQ(loaded.iActionSequenceIndex, SEQ_BOARDING);
        // Compares addresses: the list has to be the table's own, found again through the saved
        // index.
        EXPECT_EQ(loaded.pMotions, &CharacterSequences()[SEQ_BOARDING].motions);
        EXPECT_EQ(loaded.iTotalMotions, 4);
        EXPECT_EQ(loaded.iCurrentMotion, c.control.iCurrentMotion);
        EXPECT_EQ(loaded.iCounter, c.control.iCounter);
        EXPECT_TRUE(loaded.bRequestPending());
        // Both go on alike.
        Host h1, h2;
        int s1 = c.state, s2 = c.state;
        // Runs a copy so that c.control stays as it was saved for the second pass and for the dump
        // further down.
        cssCharacterAnimationControl copy = c.control;
        for (int t = 0; t < 300; ++t) {
            s1 = copy.iUpdate(s1, &h1);
            s2 = loaded.iUpdate(s2, &h2);
            ASSERT_EQ(s1, s2) << t;
        }
    }
    // An index outside the table is refused and nothing changes.
    cssStream out(1 << 12);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    c.control.vDump(out);
    std::string data = sStreamWritten(out);
    const size_t at = data.find("iActionSequenceIndex 2");
    ASSERT_NE(at, std::string::npos);
    // Both texts are 22 characters long, so only the digit changes. 9 equals SEQ_COUNT, the
    // smallest index above the allowed range.
    data.replace(at, 22, "iActionSequenceIndex 9");
    cssCharacterAnimationControl loaded(0, "STARTIDLEHOVER", &CharacterSequences()[SEQ_IDLEHOVER].motions);
    cssStream in(16);
    in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
    loaded.vLoad(in);
    EXPECT_TRUE(in.bFailed());
    // 0 and the start name are what the constructor was given, which shows that the refused record
    // changed neither.
    EXPECT_EQ(loaded.iActionSequenceIndex, 0);
    EXPECT_STREQ(loaded.acName, "STARTIDLEHOVER");
}
