// The colocate command and the saved queues of bodies: placement in a
// reference's frame, references through saving, and what the loader does
// with hand-edited streams.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "game/behaviour/colocate.h"
#include "game/bodies/testing/textedit.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/world/testing/worldharness.h"

namespace {

class Bodies : public ::testing::Test {
protected:
    WorldHarness world{1};
    cssBody* pAdd(const D3DVECTOR& at) { return world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, at); }

    std::string Queue(const cssTransformAI* body, bool compact = false) {
        cssStream s(1024);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        body->vSaveMissions(s);
        return sStreamWritten(s);
    }
    bool bLoad(cssTransformAI* body, const std::string& data, bool compact = false) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        return body->bLoadMissions(s, true);
    }
};

TEST_F(Bodies, ColocatePlacesInTheScaledAndTurnedFrameOfItsReference) {
    cssBody* carrier = pAdd(D3DVECTOR(100, 0, 0));
    carrier->ScaleVector = D3DVECTOR(2, 2, 2);
    cssBody* rider = pAdd(D3DVECTOR(0, 0, 0));
    const struct {
        D3DVECTOR offset, expected;
    } rows[] = {{{1, 2, 3}, {102, 4, 6}}, {{0, 0, 0}, {100, 0, 0}}};
    for (const auto& row : rows) {
        cssCommandColocate k(COMMAND_COLOCATE, carrier, nullptr, 1, rider);
        k.rRefMoveOffset = row.offset;
        const D3DVECTOR before = rider->TranslationVector;
        EXPECT_FALSE(k.bUpd(1.0f, rider, 0));
        EXPECT_FLOAT_EQ(rider->TranslationVector.x, row.expected.x);
        EXPECT_FLOAT_EQ(rider->TranslationVector.y, row.expected.y);
        EXPECT_FLOAT_EQ(rider->TranslationVector.z, row.expected.z);
        // The speed of this tick is the move the command made.
        EXPECT_FLOAT_EQ(rider->rTranslationSpeed.x, row.expected.x - before.x);
    }
    // A quarter turn about y: the offset turns with the carrier.
    carrier->ScaleVector = D3DVECTOR(1, 1, 1);
    carrier->RotationMatrix = D3DMATRIX{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    cssCommandColocate k(COMMAND_COLOCATE, carrier, nullptr, 0, rider);
    k.rRefMoveOffset = D3DVECTOR(1, 0, 0);
    k.bUpd(1.0f, rider, 0);
    EXPECT_NEAR(rider->TranslationVector.x, 100.0f, 1e-6f);
    EXPECT_NEAR(rider->TranslationVector.z, -1.0f, 1e-6f);
}

TEST_F(Bodies, AFaceOffsetEqualToTheMoveOffsetIsRaisedOnce) {
    cssBody* carrier = pAdd(D3DVECTOR(0, 0, 0));
    cssBody* rider = pAdd(D3DVECTOR(5, 0, 0));
    cssCommandColocate k(COMMAND_COLOCATE, carrier, carrier, 1, rider);
    k.rRefMoveOffset = k.rRefFaceOffset = D3DVECTOR(1, 2, 3);
    k.bUpd(1.0f, rider, 0);
    EXPECT_FLOAT_EQ(k.rRefFaceOffset.y, 2.001f);
    k.bUpd(1.0f, rider, 0);
    EXPECT_FLOAT_EQ(k.rRefFaceOffset.y, 2.001f);
    // The rider faces along (0, 0.001, 0) in the carrier's frame: straight up.
    EXPECT_NEAR(rider->RotationMatrix._32, 1.0f, 1e-5f);
}

TEST_F(Bodies, ADestroyedMoveReferenceEndsTheCommandWithoutMovingTheBody) {
    for (int32_t counted : {0, 1}) {
        cssBody* carrier = pAdd(D3DVECTOR(50, 0, 0));
        cssBody* rider = pAdd(D3DVECTOR(7, 0, 0));
        cssCommandColocate k(COMMAND_COLOCATE, carrier, carrier, counted, rider);
        EXPECT_TRUE(k.bRefersTo(carrier));
        carrier->bDestroy(true);
        EXPECT_TRUE(k.bUpd(1.0f, rider, 0)) << counted;
        EXPECT_FLOAT_EQ(rider->TranslationVector.x, 7.0f);
        EXPECT_EQ(k.prGetMoveRef(), nullptr);
    }
}

// An idle entry is the one shared idle object: a damaged one (a none where
// the free command stands) would freeze every idle unit at once, so it is
// refused, and the shared objects and the queues stay as they were.
TEST_F(Bodies, ADamagedIdleEntryIsRefusedAndLeavesTheSharedObjectsAsTheyWere) {
    cssBody* body = pAdd(D3DVECTOR(0, 0, 0));
    cssBody* other = pAdd(D3DVECTOR(10, 0, 0));
    for (bool compact : {false, true}) {
        const std::string saved = Queue(body, compact);
        // The free command's entry: its type and name in the text form, its
        // name (which decides) in the compact one.
        const std::string from = compact ? "COMMAND_FREE" : " iCommand: 1  CommandName: \"COMMAND_FREE\"";
        const std::string to = compact ? "COMMAND_NONE" : " iCommand: 0  CommandName: \"COMMAND_NONE\"";
        std::string edited = saved;
        const size_t at = edited.find(from);
        ASSERT_NE(at, std::string::npos) << saved;
        edited.replace(at, from.size(), to);
        const int reports = iBehaviourReportCount();
        EXPECT_FALSE(bLoad(body, edited, compact)) << compact;
        EXPECT_GT(iBehaviourReportCount(), reports);
        ASSERT_EQ(prSharedFreeOrder()->commands.size(), 1u);
        EXPECT_EQ(prSharedFreeOrder()->commands.ptr(0), prSharedFreeCommand());
        ASSERT_EQ(prSharedFreeMission()->orders.size(), 1u);
        EXPECT_EQ(prSharedFreeMission()->orders.ptr(0), prSharedFreeOrder());
        EXPECT_EQ(body->pGetMission(0), prSharedFreeMission());
        EXPECT_EQ(other->pGetMission(0), prSharedFreeMission());
        EXPECT_EQ(Queue(body, compact), saved);
        // The undamaged entry still loads.
        EXPECT_TRUE(bLoad(body, saved, compact));
    }
}

TEST_F(Bodies, AnIdleQueueSavesOneEntryAndLoadsBackToTheSharedMission) {
    cssBody* body = pAdd(D3DVECTOR(0, 0, 0));
    const std::string text = Queue(body);
    EXPECT_NE(text.find(" MissionNumber: 1 \n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"MISSION_FREE\""), std::string::npos);
    EXPECT_NE(text.find("\"ORDER_FREE\""), std::string::npos);
    EXPECT_NE(text.find("\"COMMAND_FREE\""), std::string::npos);
    body->prGiveMission(MISSION_DEPLOYED);
    ASSERT_TRUE(bLoad(body, text));
    ASSERT_EQ(body->iMissionCount(), 1);
    EXPECT_EQ(body->pGetMission(0), prSharedFreeMission());
}

// The shared idle objects of a scene of their own, as a program that never
// ran the saved world has them; the scene ends with the test (queues that
// still hold its objects keep them).
struct FreshIdleObjects {
    FreshIdleObjects() { vCreateSharedAIObjects(); }
    ~FreshIdleObjects() { vCreateSharedAIObjects(); }
    FreshIdleObjects(const FreshIdleObjects&) = delete;
    FreshIdleObjects& operator=(const FreshIdleObjects&) = delete;
};

// A fighter's way out of a door holds the shared free command behind its
// first group, which moves the command's priority for every queue that
// holds it, the idle ones too. Loaded where the shared command was never
// moved, the free command read back is that shared command again with the
// priority it was saved with, so the world goes on as it was.
TEST_F(Bodies, ASavedFreeCommandLoadsAsTheSharedOneWithItsSavedPriority) {
    for (bool compact : {true, false}) {
        FreshIdleObjects scene;
        cssBody* carrier = pAdd(D3DVECTOR(10, 0, 0));
        cssBody* leaving = pAdd(D3DVECTOR(0, 0, 0));
        cssBody* idle = pAdd(D3DVECTOR(5, 0, 0));
        leaving->prGiveMission(MISSION_COLOCATE, carrier, carrier);
        cssOrder& way = leaving->pGetMission(0)->orders.front();
        way.iAddCommand(prSharedFreeCommand());
        ASSERT_EQ(prSharedFreeCommand()->iPriority, 1);
        // A mission behind it whose command a hand edit spoils.
        auto* after = new cssMission(MISSION_GUARD);
        auto* wait = new cssOrder(ORDER_NONE);
        wait->iAddCommand(new cssCommandNone(COMMAND_NONE));
        after->iAddOrder(wait);
        leaving->iAddMission(after);
        ASSERT_EQ(leaving->iMissionCount(), 2);
        ASSERT_EQ(idle->pGetMission(0), prSharedFreeMission());
        const std::string leavingSaved = Queue(leaving, compact), idleSaved = Queue(idle, compact);

        FreshIdleObjects loadedScene;
        ASSERT_EQ(prSharedFreeCommand()->iPriority, 0);
        // A queue refused after its free command was read leaves the
        // shared command as it was.
        const std::string refused = ReplaceFirst(leavingSaved, "COMMAND_NONE", "COMMAND_NOPE");
        ASSERT_NE(refused, leavingSaved);
        const std::string leavingBefore = Queue(leaving, compact);
        EXPECT_FALSE(bLoad(leaving, refused, compact));
        EXPECT_EQ(prSharedFreeCommand()->iPriority, 0);
        EXPECT_EQ(Queue(leaving, compact), leavingBefore);
        ASSERT_TRUE(bLoad(leaving, leavingSaved, compact));
        ASSERT_TRUE(bLoad(idle, idleSaved, compact));
        const char* form = compact ? "compact" : "text";
        EXPECT_EQ(&leaving->pGetMission(0)->orders.front().commands.back(), prSharedFreeCommand()) << form;
        EXPECT_EQ(prSharedFreeCommand()->iPriority, 1) << form;
        EXPECT_EQ(idle->pGetMission(0), prSharedFreeMission()) << form;
        EXPECT_EQ(Queue(leaving, compact), leavingSaved) << form;
        EXPECT_EQ(Queue(idle, compact), idleSaved) << form;
        world.vClear();
    }
}

// A saved entry of each shared idle object loads into that object itself,
// with the state it was saved with, in a scene whose shared objects never had
// that state; a queue refused after reading the entry gives the object back
// its state and its list.
TEST_F(Bodies, ASavedSharedIdleEntryIsTheSharedObjectAgainAndARefusedLoadGivesItBack) {
    struct Kind {
        const char* name;
        // Gives the queue an entry of the shared object first; its first-update mark.
        std::function<int32_t&(cssBody& body, cssBody& carrier)> hold;
        // The queue's entry that is to be the shared object, and that object.
        std::function<const void*(cssBody& body)> entry;
        std::function<const void*()> shared;
        // The command a hand edit spoils: in a mission behind the entry, or
        // (an idle queue holds nothing else) in the entry itself.
        const char* spoiled;
    };
    const Kind kinds[] = {
        {"command",
         [](cssBody& body, cssBody& carrier) -> int32_t& {
             body.prGiveMission(MISSION_COLOCATE, &carrier, &carrier);
             body.pGetMission(0)->orders.front().iAddCommand(prSharedFreeCommand());
             return prSharedFreeCommand()->bFirstUpd;
         },
         [](cssBody& body) -> const void* { return &body.pGetMission(0)->orders.front().commands.back(); },
         []() -> const void* { return prSharedFreeCommand(); }, "COMMAND_NONE"},
        {"order",
         [](cssBody& body, cssBody&) -> int32_t& {
             auto* guard = new cssMission(MISSION_GUARD);
             guard->iAddOrder(prSharedFreeOrder());
             body.vClearMissions(true);
             body.iAddMission(guard);
             return prSharedFreeOrder()->bFirstUpd;
         },
         [](cssBody& body) -> const void* { return &body.pGetMission(0)->orders.front(); },
         []() -> const void* { return prSharedFreeOrder(); }, "COMMAND_NONE"},
        {"mission",
         [](cssBody& body, cssBody&) -> int32_t& {
             body.prGiveMission(MISSION_FREE);
             return prSharedFreeMission()->bFirstUpd;
         },
         [](cssBody& body) -> const void* { return body.pGetMission(0); },
         []() -> const void* { return prSharedFreeMission(); }, "COMMAND_FREE"},
    };
    for (const Kind& kind : kinds) {
        for (bool compact : {true, false}) {
            const std::string form = std::string(kind.name) + (compact ? " compact" : " text");
            FreshIdleObjects scene;
            cssBody* carrier = pAdd(D3DVECTOR(10, 0, 0));
            cssBody* body = pAdd(D3DVECTOR(0, 0, 0));
            int32_t& firstUpd = kind.hold(*body, *carrier);
            ASSERT_EQ(kind.entry(*body), kind.shared()) << form;
            firstUpd = 0;
            if (std::string(kind.spoiled) == "COMMAND_NONE") {
                auto* after = new cssMission(MISSION_GUARD);
                auto* wait = new cssOrder(ORDER_NONE);
                wait->iAddCommand(new cssCommandNone(COMMAND_NONE));
                after->iAddOrder(wait);
                body->iAddMission(after);
            }
            const std::string saved = Queue(body, compact);

            FreshIdleObjects loadedScene;
            const void* shared = kind.shared();
            const int32_t& loadedFirstUpd = kind.hold(*pAdd(D3DVECTOR(0, 5, 0)), *carrier);
            ASSERT_EQ(loadedFirstUpd, 1) << form;
            const std::string refused = ReplaceFirst(saved, kind.spoiled, "COMMAND_NOPE");
            ASSERT_NE(refused, saved);
            const std::string before = Queue(body, compact);
            EXPECT_FALSE(bLoad(body, refused, compact)) << form;
            EXPECT_EQ(loadedFirstUpd, 1) << form;
            EXPECT_EQ(Queue(body, compact), before) << form;
            // The shared lists are as they were: the idle mission holds the
            // idle order, which holds the free command.
            ASSERT_EQ(prSharedFreeMission()->orders.size(), 1u) << form;
            EXPECT_EQ(&prSharedFreeMission()->orders.front(), prSharedFreeOrder()) << form;
            ASSERT_EQ(prSharedFreeOrder()->commands.size(), 1u) << form;
            EXPECT_EQ(&prSharedFreeOrder()->commands.front(), prSharedFreeCommand()) << form;

            ASSERT_TRUE(bLoad(body, saved, compact)) << form;
            EXPECT_EQ(kind.entry(*body), shared) << form;
            EXPECT_EQ(loadedFirstUpd, 0) << form;
            EXPECT_EQ(Queue(body, compact), saved) << form;
            world.vClear();
        }
    }
}

TEST_F(Bodies, AColocateQueueRoundTripsInBothFormsWithItsReferences) {
    cssBody* carrier = pAdd(D3DVECTOR(10, 0, 0));
    cssBody* rider = pAdd(D3DVECTOR(0, 0, 0));
    rider->prGiveMission(MISSION_COLOCATE, carrier, carrier);
    auto* k = dynamic_cast<cssCommandColocate*>(rider->prFindCommand(COMMAND_COLOCATE));
    ASSERT_NE(k, nullptr);
    k->rRefMoveOffset = D3DVECTOR(0.1f, -3.0f, 1.0f / 3.0f);
    k->bFaceSnapReturn = 1;
    for (bool compact : {true, false}) {
        const std::string saved = Queue(rider, compact);
        rider->prGiveMission(MISSION_FREE);
        ASSERT_TRUE(bLoad(rider, saved, compact));
        auto* again = dynamic_cast<cssCommandColocate*>(rider->prFindCommand(COMMAND_COLOCATE));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->prGetMoveRef(), carrier);
        EXPECT_EQ(again->prGetFaceRef(), carrier);
        EXPECT_EQ(again->bSaveRef, 1);
        EXPECT_EQ(again->bFaceSnapReturn, 1);
        EXPECT_EQ(Queue(rider, compact), saved) << (compact ? "compact" : "text");
    }
}

TEST_F(Bodies, ANameThatDisagreesWithItsNumberWarnsAndTheNameWins) {
    cssBody* body = pAdd(D3DVECTOR(0, 0, 0));
    cssBody* carrier = pAdd(D3DVECTOR(1, 0, 0));
    body->prGiveMission(MISSION_COLOCATE, carrier, nullptr);
    const std::string text = Queue(body);
    bSaveOutOfSyncWarned = false;
    ASSERT_TRUE(bLoad(body, ReplaceFirst(text, " iCommand: 52 ", " iCommand: 7 ")));
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    EXPECT_STREQ(body->pGetCurrentCommandName(), "COMMAND_COLOCATE");
}

TEST_F(Bodies, UnknownAndClasslessCommandsAreRefusedAndTheQueueStays) {
    cssBody* body = pAdd(D3DVECTOR(0, 0, 0));
    cssBody* carrier = pAdd(D3DVECTOR(1, 0, 0));
    body->prGiveMission(MISSION_COLOCATE, carrier, nullptr);
    const std::string text = Queue(body);
    const struct {
        const char *from, *to, *message;
    } rows[] = {{"\"COMMAND_COLOCATE\"", "\"COMMAND_WOBBLE\"", "unknown command \"COMMAND_WOBBLE\""},
                {" iCommand: 52  CommandName: \"COMMAND_COLOCATE\"", " iCommand: 53  CommandName: \"COMMAND_CAMERA_MOVE\"",
                 "COMMAND_CAMERA_MOVE has no command class"},
                {" iCommand: 52  CommandName: \"COMMAND_COLOCATE\"", " iCommand: 84  CommandName: \"COMMAND_PARK\"",
                 "COMMAND_PARK has no command class"},
                {" nbCommand: 1", " nbCommand: 100000", "100000 commands"}};
    for (const auto& row : rows) {
        const int reports = iBehaviourReportCount();
        EXPECT_FALSE(bLoad(body, ReplaceFirst(text, row.from, row.to))) << row.to;
        EXPECT_EQ(iBehaviourReportCount(), reports + 1) << row.to;
        EXPECT_NE(std::string(pcLastBehaviourReport()).find(row.message), std::string::npos) << pcLastBehaviourReport();
        EXPECT_EQ(Queue(body), text) << row.to;
    }
    // A stream cut short is refused as well.
    EXPECT_FALSE(bLoad(body, text.substr(0, text.size() / 2)));
    EXPECT_EQ(Queue(body), text);
}

TEST_F(Bodies, AnOldAIBlockLoadsAndIdentitiesRaiseTheCounter) {
    cssBody* body = pAdd(D3DVECTOR(0, 0, 0));
    body->iIdentity = 40;
    body->iPause = 9;
    cssStream s(1024);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    body->vSaveAI(s);
    std::string text = sStreamWritten(s);
    ASSERT_EQ(text.substr(0, 2), "2\n");
    std::string old = "1\n" + text.substr(2);
    old = ReplaceFirst(old, " iPause 9\n", "");
    old = ReplaceFirst(old, " fRotAccOrg 0.\n", "");
    old = ReplaceFirst(old, " fRotSpdOrg 0.\n", "");
    body->iPause = 77;
    iLastAIIdentity = 12;
    bSaveOutOfSyncWarned = false;
    cssStream in(16);
    in.bOpenBuffer(0, old.data(), old.size(), STREAM_SEPARATORS);
    ASSERT_TRUE(body->bLoadAI(in));
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    EXPECT_EQ(body->iPause, 77);  // not in a version-1 block: kept
    EXPECT_EQ(iLastAIIdentity, 41);
}

}  // namespace
