// The list rules at the three levels (a queue's missions, a mission's orders,
// an order's commands), one table of cases run against each level, and the
// queue's own rules (the idle mission, the defend short-cut, refusals).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"

namespace {

// A command whose report is set by the test: done or not, every tick.
class ScriptedCommand : public cssCommand {
public:
    bool bDone = false;
    int iRestarts = 0;
    int iUpdates = 0;
    explicit ScriptedCommand(bool done) : cssCommand(COMMAND_WAITON_FRAME), bDone(done) {}
    bool bUpd(float, cssTransformAI*, int) override {
        ++iUpdates;
        return bDone;
    }
    void vRestart(cssTransformAI*, int) override { ++iRestarts; }
};

// One entry of a list: its priority, operation, flow and whether it reports done.
struct Entry {
    int32_t priority;
    int32_t op = 1;
    int32_t flow = 0;
    bool done = false;
};

// One level of the lists, built from entries; entries are told apart by a tag
// (their index in the built list).
class Level {
public:
    virtual ~Level() = default;
    virtual const char* pcName() const = 0;
    virtual void vBuild(const std::vector<Entry>& entries) = 0;
    // (tag, priority) of every entry in list order.
    virtual std::vector<std::pair<int, int32_t>> List() const = 0;
    // Inserts a new entry (tag 99) at a priority; false when refused.
    virtual bool bInsert(int32_t priority) = 0;
    virtual void vTick() = 0;
    virtual void vClearUnprotected() = 0;
    // True when the insertion of the level refuses a priority no entry has.
    virtual bool bRefusesMissingPriority() const { return false; }
};

template <class T>
std::vector<std::pair<int, int32_t>> Tagged(const cssOwnedList<T>& list, const std::vector<const T*>& tags) {
    std::vector<std::pair<int, int32_t>> out;
    for (const T& e : list) {
        int tag = -1;
        for (size_t k = 0; k < tags.size(); ++k)
            if (tags[k] == &e) tag = static_cast<int>(k);
        out.emplace_back(tag, e.iPriority);
    }
    return out;
}

class CommandLevel : public Level {
public:
    cssOrder order{ORDER_WAITON_FRAME};
    std::vector<const cssCommand*> tags;
    const char* pcName() const override { return "commands"; }
    void vBuild(const std::vector<Entry>& entries) override {
        for (const Entry& e : entries) {
            auto* c = new ScriptedCommand(e.done);
            c->iCommandOp = e.op;
            c->iCommandFlow = e.flow;
            c->iPriority = e.priority;
            order.commands.raw().push_back(c);
            tags.push_back(c);
        }
    }
    std::vector<std::pair<int, int32_t>> List() const override { return Tagged(order.commands, tags); }
    bool bInsert(int32_t p) override {
        auto* c = new ScriptedCommand(false);
        tags.resize(100, nullptr);
        tags[99] = c;
        if (order.bInsertMission(c, p)) return true;
        delete c;
        return false;
    }
    void vTick() override { order.bUpd(1.0f, nullptr, 0); }
    void vClearUnprotected() override { order.vClearCommands(false); }
};

// An order that reports done at once (empty) or never (one command that runs on).
cssOrder* MakeOrder(bool done) {
    auto* o = new cssOrder(ORDER_WAITON_FRAME);
    if (!done) o->iAddCommand(new ScriptedCommand(false));
    return o;
}

class OrderLevel : public Level {
public:
    cssMission mission{MISSION_WAITON_FRAME};
    std::vector<const cssOrder*> tags;
    const char* pcName() const override { return "orders"; }
    void vBuild(const std::vector<Entry>& entries) override {
        for (const Entry& e : entries) {
            cssOrder* o = MakeOrder(e.done);
            o->iOrderOp = e.op;
            o->iOrderFlow = e.flow;
            o->iPriority = e.priority;
            mission.orders.raw().push_back(o);
            tags.push_back(o);
        }
    }
    std::vector<std::pair<int, int32_t>> List() const override { return Tagged(mission.orders, tags); }
    bool bInsert(int32_t p) override {
        cssOrder* o = MakeOrder(false);
        tags.resize(100, nullptr);
        tags[99] = o;
        if (mission.bInsertMission(o, p)) return true;
        delete o;
        return false;
    }
    void vTick() override { mission.bUpd(1.0f, nullptr, 0); }
    void vClearUnprotected() override { mission.vClearOrders(false); }
    bool bRefusesMissingPriority() const override { return true; }
};

cssMission* MakeMission(bool done) {
    auto* m = new cssMission(MISSION_WAITON_FRAME);
    if (!done) m->iAddOrder(MakeOrder(false));
    return m;
}

class MissionLevel : public Level {
public:
    cssTransformAI object{1};
    std::vector<const cssMission*> tags;
    const char* pcName() const override { return "missions"; }
    void vBuild(const std::vector<Entry>& entries) override {
        object.vClearMissions(true);
        for (const Entry& e : entries) {
            cssMission* m = MakeMission(e.done);
            m->iMissionOp = e.op;
            m->iMissionFlow = e.flow;
            object.iAddMission(m);
            m->iPriority = e.priority;
            tags.push_back(m);
        }
    }
    std::vector<std::pair<int, int32_t>> List() const override { return Tagged(object.Missions(), tags); }
    bool bInsert(int32_t p) override {
        cssMission* m = MakeMission(false);
        tags.resize(100, nullptr);
        tags[99] = m;
        object.vInsertMission(m, p);
        return true;
    }
    void vTick() override { object.vUpdMissions(1.0f, nullptr); }
    void vClearUnprotected() override { object.vClearMissions(false); }
};

using Listing = std::vector<std::pair<int, int32_t>>;

class ListRules : public ::testing::TestWithParam<int> {
protected:
    std::unique_ptr<Level> level;
    void SetUp() override {
        switch (GetParam()) {
            case 0: level = std::make_unique<CommandLevel>(); break;
            case 1: level = std::make_unique<OrderLevel>(); break;
            default: level = std::make_unique<MissionLevel>(); break;
        }
    }
};

TEST_P(ListRules, InsertAtAPriorityNoEntryHas) {
    level->vBuild({{0}, {1}, {5}, {7}});
    const int reports = iBehaviourReportCount();
    const bool taken = level->bInsert(3);
    if (level->bRefusesMissingPriority()) {
        // A mission places an order only beside one of the same priority.
        EXPECT_FALSE(taken);
        EXPECT_EQ(iBehaviourReportCount(), reports + 1);
        EXPECT_STREQ(pcLastBehaviourReport(), "cssMission::vInsertMission: Impossible index");
        EXPECT_EQ(level->List(), (Listing{{0, 0}, {1, 1}, {2, 5}, {3, 7}}));
    } else {
        EXPECT_TRUE(taken);
        EXPECT_EQ(level->List(), (Listing{{0, 0}, {1, 1}, {99, 3}, {2, 6}, {3, 8}}));
    }
}

TEST_P(ListRules, InsertionBelowTheHeadAndFarAboveTheLast) {
    level->vBuild({{0}, {1}, {1}});
    ASSERT_TRUE(level->bInsert(-1));
    // Below the head: a new head group in front, the rest one later.
    EXPECT_EQ(level->List(), (Listing{{99, 0}, {0, 1}, {1, 2}, {2, 2}}));
    level = nullptr;
    SetUp();
    level->vBuild({{0}, {1}});
    ASSERT_TRUE(level->bInsert(40));
    EXPECT_EQ(level->List(), (Listing{{0, 0}, {1, 1}, {99, 2}}));  // cut down to the last plus one
}

TEST_P(ListRules, AnOperation4GroupEndsAfterOneTick) {
    level->vBuild({{0, 4}, {1}});
    level->vTick();
    EXPECT_EQ(level->List(), (Listing{{1, 1}})) << level->pcName();
}

TEST_P(ListRules, AnOperation2EntryHoldsItsGroupAndLeavesAlone) {
    // Default entry done, operation-2 entry still running: nothing leaves.
    level->vBuild({{0, 1, 0, true}, {0, 2, 0, false}, {1}});
    level->vTick();
    EXPECT_EQ(level->List().size(), 3u) << level->pcName();
    level = nullptr;
    SetUp();
    // The operation-2 entry reports done: it leaves alone, the group stays.
    level->vBuild({{0, 1, 0, false}, {0, 2, 0, true}, {1}});
    level->vTick();
    EXPECT_EQ(level->List(), (Listing{{0, 0}, {2, 1}})) << level->pcName();
}

TEST_P(ListRules, AnOperation8EntryRequeuesAsItsOwnLastGroup) {
    level->vBuild({{0, 8, 0, true}, {1}, {2}});
    level->vTick();
    EXPECT_EQ(level->List(), (Listing{{1, 1}, {2, 2}, {0, 3}})) << level->pcName();
}

TEST_P(ListRules, AnOperation8EntryThatLandsWhereTheWalkGoesOnRunsOncePerTick) {
    // Alone, or joining the last group, a requeued entry comes back at the
    // index being visited with the current priority; it must not run again in
    // the same tick (an endless update otherwise: the child is stopped).
    struct Case {
        std::vector<Entry> entries;
        Listing after;
    };
    const Case cases[] = {
        {{{0, 8, 0, true}}, {{0, 0}}},
        {{{0, 8, FLOW_JOIN_TAIL, true}, {0, 1, 0, false}}, {{1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        level = nullptr;
        SetUp();
        level->vBuild(c.entries);
        ASSERT_EXIT(
            {
                alarm(10);
                level->vTick();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << level->pcName() << ", " << c.entries.size() << " entries";
        level->vTick();
        EXPECT_EQ(level->List(), c.after) << level->pcName();
    }
}

TEST_P(ListRules, ProtectedEntriesSurviveTheEndOfTheirGroupAndClearing) {
    level->vBuild({{0, 1, FLOW_PROTECTED, true}, {0, 1, 0, true}, {1}, {2, 1, FLOW_PROTECTED}, {3}});
    level->vTick();
    // The group ended; its protected member stayed.
    EXPECT_EQ(level->List(), (Listing{{0, 0}, {2, 1}, {3, 2}, {4, 3}})) << level->pcName();
    level = nullptr;
    SetUp();
    level->vBuild({{0}, {1, 1, FLOW_PROTECTED}, {2}, {3, 1, FLOW_PROTECTED}});
    level->vClearUnprotected();
    // The protected ones remain, renumbered so that the head has priority 0.
    EXPECT_EQ(level->List(), (Listing{{1, 0}, {3, 2}})) << level->pcName();
}

TEST_P(ListRules, HeldEntriesAreNotUpdated) {
    if (GetParam() == 1) GTEST_SKIP() << "a mission updates its current orders whatever their flow";
    level->vBuild({{0, 1, FLOW_HELD, true}, {1}});
    level->vTick();
    EXPECT_EQ(level->List(), (Listing{{0, 0}, {1, 1}})) << level->pcName();
}

TEST_P(ListRules, PrioritiesAtTheEndsOfTheirRangeWrapInsteadOfOverflowing) {
    // A saved game can hold any priority: stepping one past the largest, or
    // renumbering from the smallest, wraps like the machine's arithmetic
    // (the sanitizer build stops on an overflow), and the walk still ends.
    constexpr int32_t kMin = INT32_MIN, kMax = INT32_MAX;
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        bool clear;          // clear the unprotected entries, else insert at `at`
        int32_t at;
        Listing after;
    };
    const Case cases[] = {
        {"appended at the largest", {{0}, {kMax}}, false, kMax, {{0, 0}, {1, kMax}, {99, kMax}}},
        {"inserted at the head", {{0}, {kMax}}, false, 0, {{99, 0}, {0, 1}, {1, kMin}}},
        {"renumbered from the smallest",
         {{kMin, 1, FLOW_PROTECTED}, {0}, {kMax, 1, FLOW_PROTECTED}},
         true,
         0,
         {{0, 0}, {2, -1}}},
    };
    for (const Case& c : cases) {
        level = nullptr;
        SetUp();
        level->vBuild(c.entries);
        if (c.clear)
            level->vClearUnprotected();
        else
            ASSERT_TRUE(level->bInsert(c.at)) << c.what;
        EXPECT_EQ(level->List(), c.after) << level->pcName() << ": " << c.what;
        ASSERT_EXIT(
            {
                alarm(10);
                level->vTick();
                level->vTick();
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << level->pcName() << ": " << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(ThreeLevels, ListRules, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return std::string(i.param == 0 ? "Commands" : i.param == 1 ? "Orders" : "Missions");
                         });

// --- The queue's own rules --------------------------------------------------------------------

TEST(MissionQueue, TheIdleMissionLeavesOnAddingAndComesBackWhenTheQueueEmpties) {
    cssTransformAI object(1);
    ASSERT_EQ(object.iMissionCount(), 1);
    EXPECT_EQ(object.pGetMission(0), prSharedFreeMission());
    EXPECT_STREQ(object.pGetCurrentCommandName(), "COMMAND_FREE");
    cssMission* m = MakeMission(false);
    object.iAddMission(m);
    ASSERT_EQ(object.iMissionCount(), 1);
    EXPECT_EQ(object.pGetMission(0), m);
    object.iRemoveMissionAt(0, false);
    ASSERT_EQ(object.iMissionCount(), 1);
    EXPECT_EQ(object.pGetMission(0), prSharedFreeMission());
    // Two objects share the idle mission without touching each other.
    cssTransformAI other(1);
    EXPECT_EQ(other.pGetMission(0), object.pGetMission(0));
    EXPECT_EQ(other.iIdentity, object.iIdentity + 1);
}

// A command that counts its destruction: a mission ended takes its orders
// and commands with it, a mission taken out keeps them.
class CountedEndCommand : public cssCommand {
public:
    static int iEnded;
    CountedEndCommand() : cssCommand(COMMAND_WAITON_FRAME) {}
    ~CountedEndCommand() override { ++iEnded; }
};
int CountedEndCommand::iEnded = 0;

cssMission* MakeCountedMission(int32_t type) {
    auto* m = new cssMission(type);
    auto* o = new cssOrder(ORDER_WAITON_FRAME);
    o->iAddCommand(new CountedEndCommand());
    m->iAddOrder(o);
    return m;
}

// Taking a mission out hands it over whole (its order and command alive, a
// protected one too) and leaves the rest of the queue as it was; removing
// one at an index ends it and answers the mission that now stands there.
TEST(MissionQueue, TakingAMissionOutHandsItOverWholeWhileRemovingEndsIt) {
    cssTransformAI giver(1), taker(1);
    cssMission* first = MakeCountedMission(MISSION_PATROL);
    cssMission* moved = MakeCountedMission(MISSION_REACH);
    cssMission* last = MakeCountedMission(MISSION_GUARD);
    giver.iAddMission(first);
    giver.iAddMission(moved);
    giver.iAddMission(last);
    moved->iMissionFlow |= FLOW_PROTECTED;
    ASSERT_EQ(giver.iMissionCount(), 3);
    const int before = CountedEndCommand::iEnded;

    EXPECT_EQ(giver.prTakeMissionAt(3), nullptr);
    EXPECT_EQ(giver.prTakeMissionAt(-1), nullptr);
    EXPECT_EQ(giver.prTakeMissionAt(1), moved);
    EXPECT_EQ(CountedEndCommand::iEnded, before);
    ASSERT_EQ(giver.iMissionCount(), 2);
    EXPECT_EQ(giver.pGetMission(0), first);
    EXPECT_EQ(giver.pGetMission(1), last);
    ASSERT_EQ(moved->orders.size(), 1u);
    EXPECT_NE(moved->orders.ptr(0)->prGetCommand(0), nullptr);
    taker.iAddMission(moved);
    EXPECT_EQ(taker.pGetMission(0), moved);

    // Removing at an index ends the mission there (its command goes) and
    // answers the one that now stands at that index.
    EXPECT_EQ(giver.prRemoveMissionAt(0), last);
    EXPECT_EQ(CountedEndCommand::iEnded, before + 1);
    // The last one taken out: the queue falls back to the idle mission.
    EXPECT_EQ(giver.prTakeMissionAt(0), last);
    EXPECT_EQ(giver.pGetMission(0), prSharedFreeMission());
    EXPECT_EQ(CountedEndCommand::iEnded, before + 1);
    taker.iAddMission(last);
    EXPECT_EQ(taker.iMissionCount(), 2);
}

// A command that gives its own body a new mission from its update: the
// mission that runs it leaves the queue in the middle of its update.
class ReplacingCommand : public cssCommand {
public:
    static int iDestroyed;
    static bool bAliveAfterReplacing;
    ReplacingCommand() : cssCommand(COMMAND_WAITON_FRAME) {}
    ~ReplacingCommand() override { ++iDestroyed; }
    bool bUpd(float, cssTransformAI* body, int) override {
        const int before = iDestroyed;
        body->prGiveMission(MISSION_PATROL);
        bAliveAfterReplacing = iDestroyed == before;
        bFirstUpd = 0;  // the command's own fields are still there
        return false;
    }
};
int ReplacingCommand::iDestroyed = 0;
bool ReplacingCommand::bAliveAfterReplacing = false;

TEST(MissionQueue, AMissionClearedByItsOwnCommandLeavesAfterTheWalk) {
    cssTransformAI object(1);
    auto* m = new cssMission(MISSION_WAITON_FRAME);
    auto* o = new cssOrder(ORDER_WAITON_FRAME);
    auto* c = new ReplacingCommand();
    o->iAddCommand(c);
    m->iAddOrder(o);
    object.iAddMission(m);
    const int destroyed = ReplacingCommand::iDestroyed;
    object.vUpdMissions(1.0f, nullptr);
    EXPECT_TRUE(ReplacingCommand::bAliveAfterReplacing);
    EXPECT_EQ(ReplacingCommand::iDestroyed, destroyed + 1);
    ASSERT_EQ(object.iMissionCount(), 1);
    EXPECT_EQ(object.pGetMission(0)->iType, MISSION_PATROL);
}

TEST(MissionQueue, ADefendAloneAnswersForFreeAndDefend) {
    cssTransformAI object(1);
    cssMission* defend = object.prGiveMission(MISSION_DEFEND);
    ASSERT_NE(defend, nullptr);
    EXPECT_EQ(defend->iMissionFlow & 0x24, 0x24);
    EXPECT_EQ(object.prGiveMission(MISSION_FREE), defend);
    EXPECT_EQ(object.prGiveMission(MISSION_DEFEND), defend);
    EXPECT_EQ(object.iMissionCount(), 1);
}

TEST(MissionQueue, WithoutReplaceAMissionQueuesBehindTheCurrentGroup) {
    cssTransformAI object(1);
    cssMission* first = MakeMission(false);
    object.iAddMission(first);
    cssMission* second = object.prGiveMission(MISSION_PATROL, nullptr, nullptr, nullptr, 0, 1);
    ASSERT_EQ(object.iMissionCount(), 2);
    EXPECT_EQ(object.pGetMission(0), first);
    EXPECT_EQ(second->iPriority, 1);
    // With replace the queue is cleared first.
    object.prGiveMission(MISSION_PATROL);
    EXPECT_EQ(object.iMissionCount(), 1);
}

TEST(MissionQueue, TypesOutOfRange) {
    // A mission type out of range becomes MISSION_FREE, a command type COMMAND_NONE.
    cssMission wide(95);
    EXPECT_EQ(wide.iType, MISSION_FREE);
    cssCommandNone none(-1);
    EXPECT_EQ(none.iType, COMMAND_NONE);
    cssCommandNone high(85);
    EXPECT_EQ(high.iType, COMMAND_NONE);
}

TEST(Commands, IdsAndTheLoadedNumbering) {
    cssCommandNone a(COMMAND_NONE);
    cssCommandNone b(COMMAND_NONE);
    EXPECT_EQ(b.Command, a.Command + 1);
    const int32_t next = iNextCommandId;
    cssCommandNone loaded(COMMAND_NONE, next + 480, 0);
    EXPECT_EQ(iNextCommandId, next + 481);
    cssCommandNone low(COMMAND_NONE, 5, 0);
    EXPECT_EQ(iNextCommandId, next + 481);
    // The stored name keeps the type of construction.
    a.vSetType(COMMAND_FREE);
    EXPECT_STREQ(a.pGetName(), "COMMAND_FREE");
    EXPECT_STREQ(a.pcName, "COMMAND_NONE");
    a.vSetFlow(0x4, nullptr, 1);
    a.vSetFlow(0x1, nullptr, 1);
    EXPECT_EQ(a.iCommandFlow, 0x5);
    a.vSetFlow(0x4, nullptr, 0);
    EXPECT_EQ(a.iCommandFlow, 0x1);
}

TEST(Commands, TheBaseBlockOfAFreshCommandIsSevenLabelledLines) {
    cssCommandNone c(COMMAND_NONE);
    cssStream s(256);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    c.vSave(s);
    std::string text(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    while (!text.empty() && text.back() == '\0') text.pop_back();
    EXPECT_EQ(text, " 1\n 1\n    Command: " + std::to_string(c.Command) +
                        "\n    iPriority: 0\n    iCommandOp: 1\n    iCommandFlow: 0\n    bDoCheckLevel: 1\n"
                        "    bFirstUpd: 1\n");
}

TEST(Commands, AFreeCommandOfOperation2IsDoneAfterOneTick) {
    cssTransformAI object(1);
    object.rTranslationSpeed = D3DVECTOR(1, 0, 0);
    cssCommandFree free(COMMAND_FREE);
    EXPECT_FALSE(free.bUpd(1.0f, &object, 0));
    free.iCommandOp = 2;
    EXPECT_TRUE(free.bUpd(1.0f, &object, 0));
    cssCommandNone none(COMMAND_NONE);
    EXPECT_TRUE(none.bUpd(1.0f, &object, 0));
}

// --- Pools ------------------------------------------------------------------------------------------

class Pools : public ::testing::Test {
protected:
    void SetUp() override { vCreateItemServers(); }
    void TearDown() override { vDestroyItemServers(); }
};

TEST_F(Pools, AFullPoolFreesAndATrimKeepsItsTarget) {
    cssItemServer* pool = apItemServers[POOL_COMMAND_COLOCATE];
    ASSERT_NE(pool, nullptr);
    std::vector<void*> blocks;
    for (int i = 0; i < 101; ++i) blocks.push_back(::operator new(32));
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(pool->bGiveBack(blocks[static_cast<size_t>(i)]));
    EXPECT_FALSE(pool->bGiveBack(blocks[100]));  // the 101st is freed at once
    EXPECT_EQ(pool->iCount, 100);
    while (pool->iCount > 75) ::operator delete(pool->pTake());
    // The first trim runs in the first tick (the tick counter starts at 1000).
    vTrimItemServers();
    EXPECT_EQ(pool->iCount, 60);
    vTrimItemServers();
    EXPECT_EQ(pool->iTick, 1);
    // Orders trim every 1001 ticks, missions on their own period.
    EXPECT_EQ(apItemServers[POOL_ORDER]->iMax, 50);
    EXPECT_EQ(apItemServers[POOL_MISSION]->iTrimTo, 15);
    EXPECT_STREQ(apItemServers[POOL_COMMAND_MOV]->pcName, "CommandMove");
    EXPECT_STREQ(apItemServers[POOL_MISSION_FAST_UNDOCK]->pcName, "MissionFastUndock");
}

TEST_F(Pools, OrdersComeBackFromTheirPoolWithTheirListKept) {
    cssItemServer* pool = apItemServers[POOL_ORDER];
    auto* first = new cssOrder(ORDER_REACH);
    EXPECT_EQ(pool->bFresh, 1);
    delete first;
    EXPECT_EQ(pool->iCount, 1);
    auto* second = new cssOrder(ORDER_REACH);
    EXPECT_EQ(second, first);  // the same block
    EXPECT_EQ(pool->bFresh, 0);
    EXPECT_GE(second->commands.raw().capacity(), 32u);
    delete second;
}

TEST(PoolsOff, WithoutPoolsEverythingUsesTheHeap) {
    vTrimItemServers();  // before creation: nothing happens
    const cssScopedValue<int> off(bPoolOrders, 0);
    vCreateItemServers();
    delete new cssOrder(ORDER_REACH);
    EXPECT_EQ(apItemServers[POOL_ORDER]->iCount, 0);
    EXPECT_EQ(apItemServers[POOL_ORDER]->bFresh, 1);
    vDestroyItemServers();
}

}  // namespace

// --- The AI slot: the formation hand-off and the developer keys --------------------------------

// Keys pressed by the test; it counts how often it was asked.
class PressedKeys : public DeveloperKeys {
public:
    std::vector<int> pressed;
    bool bShift = false, bNetwork = false, bEdit = false;
    int iAsked = 0;
    bool bCommandPressed(int command) override {
        ++iAsked;
        for (int p : pressed)
            if (p == command) return true;
        return false;
    }
    bool bShiftDown() override { return bShift; }
    bool bNetworkGame() override { return bNetwork; }
    bool bScenarioEditMode() override { return bEdit; }
};

// A transform turned a quarter about Y: its X axis is world -Z, its Z axis world X.
struct KeyedTransform : cssTransformAI {
    KeyedTransform() : cssTransformAI(1) {
        fRotationSpeedMax = 0.25f;
        fRotationAccelMax = 0.125f;
        fTranslationSpeedMax = 8.0f;
        fTranslationAccelMax = 2.0f;
        fRotInc = 0.5f;
        fTrnInc = 0.5f;
        rPositionInc = D3DVECTOR(3.0f, 4.0f, 5.0f);
        RotationVector = D3DVECTOR(0.0f, 1.5707964f, 0.0f);
        vUpdRotationMatrixByMode();
        TranslationVector = D3DVECTOR(10.0f, 20.0f, 30.0f);
    }
};

bool bNear(const D3DVECTOR& a, const D3DVECTOR& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

TEST(DeveloperKeys, EachKeyTurnsOrMovesTheTransformAsItsModeSays) {
    struct Case {
        const char* what;
        int key;
        bool shift, edit, accelerated;
        std::function<bool(const KeyedTransform&)> check;
    };
    const Case cases[] = {
        {"yaw plus spins at ten times the limit", 54, false, false, false,
         [](const KeyedTransform& t) { return bNear(t.rRotationSpeed, D3DVECTOR(0, 10 * 0.25f * 0.5f, 0)); }},
        {"pitch minus of an accelerated transform", 56, false, false, true,
         [](const KeyedTransform& t) { return bNear(t.rRotationAccel, D3DVECTOR(-0.5f * 0.125f, 0, 0)); }},
        {"roll plus", 57, false, false, false,
         [](const KeyedTransform& t) { return bNear(t.rRotationSpeed, D3DVECTOR(0, 0, 2.5f * 0.5f)); }},
        {"shift yaw minus drives along minus the X axis", 53, true, false, false,
         [](const KeyedTransform& t) { return bNear(t.rTranslationSpeed, D3DVECTOR(0, 0, 1) * (8.0f * 0.5f)); }},
        {"move Z plus accelerates along the Z axis", 63, false, false, true,
         [](const KeyedTransform& t) { return bNear(t.rTranslationAccel, D3DVECTOR(1, 0, 0) * (2.0f * 0.5f)); }},
        {"edit mode: move Y minus steps the position", 62, false, true, false,
         [](const KeyedTransform& t) {
             return bNear(t.TranslationVector, D3DVECTOR(10, 16, 30)) && bNear(t.rPositionOld, D3DVECTOR(10, 20, 30));
         }},
        {"edit mode: shift yaw plus steps along world X", 54, true, true, false,
         [](const KeyedTransform& t) { return bNear(t.TranslationVector, D3DVECTOR(13, 20, 30)); }},
        {"edit mode: yaw plus turns by the yaw step", 54, false, true, false,
         [](const KeyedTransform& t) { return std::fabs(t.RotationVector.y - (1.5707964f + 0.0349066f)) < 1e-5f; }},
        {"reset position", 66, false, false, false,
         [](const KeyedTransform& t) {
             return bNear(t.TranslationVector, D3DVECTOR(0, 0, 0)) && bNear(t.RotationVector, D3DVECTOR(0, 0, 0)) &&
                    bNear(t.ScaleVector, D3DVECTOR(1, 1, 1)) && bNear(t.rTranslationSpeed, D3DVECTOR(0, 0, 0));
         }},
    };
    for (const Case& c : cases) {
        PressedKeys keys;
        keys.pressed = {c.key};
        keys.bShift = c.shift;
        keys.bEdit = c.edit;
        const qel::Installed<DeveloperKeys>::Scope scope(&keys);
        KeyedTransform t;
        t.bIsAccelerated = c.accelerated ? 1 : 0;
        t.vUpd(1.0f);
        EXPECT_TRUE(c.check(t)) << c.what;
    }
}

TEST(DeveloperKeys, AnEditModeYawWrapsIntoOneTurnAndALevelKeepsTheYaw) {
    PressedKeys keys;
    keys.bEdit = true;
    keys.pressed = {53};
    const qel::Installed<DeveloperKeys>::Scope scope(&keys);
    KeyedTransform t;
    t.RotationVector = D3DVECTOR(0.5f, 0.0f, 0.25f);
    t.vUpd(1.0f);
    EXPECT_NEAR(t.RotationVector.y, 6.2831855f - 0.0349066f, 1e-5f);
    keys.pressed = {65};
    t.vUpd(1.0f);
    EXPECT_EQ(t.RotationVector.x, 0.0f);
    EXPECT_EQ(t.RotationVector.z, 0.0f);
    EXPECT_NEAR(t.RotationVector.y, 6.2831855f - 0.0349066f, 1e-5f);
    EXPECT_TRUE(bNear(t.rAnglesOld, t.RotationVector));
}

TEST(DeveloperKeys, ANetworkGameNeverReadsTheKeys) {
    PressedKeys keys;
    keys.pressed = {54, 61, 66};
    keys.bNetwork = true;
    const qel::Installed<DeveloperKeys>::Scope scope(&keys);
    KeyedTransform t;
    t.vUpd(1.0f);
    EXPECT_EQ(keys.iAsked, 0);
    EXPECT_TRUE(bNear(t.TranslationVector, D3DVECTOR(10, 20, 30)));
    EXPECT_TRUE(bNear(t.rRotationSpeed, D3DVECTOR(0, 0, 0)));
}

// A formation stand-in that counts its AI updates, and a member that belongs to it.
struct CountingFormation : cssTransformAI {
    int iUpdates = 0;
    const cssTransformAI* pFirst = nullptr;
    CountingFormation() : cssTransformAI(1) { iTransformType = 4; }
};
struct Member : cssTransformAI {
    cssTransformAI* pFormation = nullptr;
    Member() : cssTransformAI(1) { iTransformType = 22; }
};
// The bodies' side of the queue as the formation stand-ins answer it.
struct FormationStandins : QueueBodyServices {
    cssTransformAI* prUpdatingFormation(cssTransformAI& object) override {
        auto* m = dynamic_cast<Member*>(&object);
        return m ? m->pFormation : nullptr;
    }
    void vUpdFormationAI(cssTransformAI& formation) override {
        if (auto* f = dynamic_cast<CountingFormation*>(&formation)) ++f->iUpdates;
    }
    bool bIsFirstMember(const cssTransformAI& formation, const cssTransformAI* member) override {
        const auto* f = dynamic_cast<const CountingFormation*>(&formation);
        return f && member == f->pFirst;
    }
};

TEST(AISlot, AMemberHandsItsUpdateToItsFormationOnlyAsFirstMemberInTheEditor) {
    PressedKeys keys;
    keys.pressed = {61};
    const qel::Installed<DeveloperKeys>::Scope scope(&keys);
    FormationStandins standins;
    const qel::Installed<QueueBodyServices>::Scope bodies(&standins);
    CountingFormation formation;
    Member first, second;
    first.pFormation = second.pFormation = &formation;
    formation.pFirst = &first;
    first.vUpd(1.0f);
    second.vUpd(1.0f);
    EXPECT_EQ(formation.iUpdates, 2);
    EXPECT_EQ(keys.iAsked, 0);  // a handed-over update applies no keys
    keys.bEdit = true;
    first.vUpd(1.0f);
    second.vUpd(1.0f);
    EXPECT_EQ(formation.iUpdates, 3);
    // Without a formation the member takes the keys itself.
    second.pFormation = nullptr;
    second.vUpd(1.0f);
    EXPECT_GT(keys.iAsked, 0);
}

// --- Clearing side effects: the asteroid state and the source marking ---------------------------

struct Rock : cssTransformAI {
    int iResets = 0;
    bool bArm = true;
    int iArmAsked = 0;
    Rock() : cssTransformAI(1) {}
};
// The bodies' side of the queue as the rock answers it.
struct RockStandins : QueueBodyServices {
    void vResetAsteroidState(cssTransformAI& object) override {
        if (auto* r = dynamic_cast<Rock*>(&object)) ++r->iResets;
    }
    bool bArmSourceMarking(cssTransformAI& object) override {
        auto* r = dynamic_cast<Rock*>(&object);
        if (!r) return true;
        ++r->iArmAsked;
        return r->bArm;
    }
};

TEST(MissionQueue, AnAsteroidsStateIsResetByEitherClearing) {
    RockStandins standins;
    const qel::Installed<QueueBodyServices>::Scope bodies(&standins);
    Rock rock;
    rock.vClearMissions(false);
    EXPECT_EQ(rock.iResets, 0);  // not an asteroid
    rock.iTransformType = TRANSFORMTYPE_ASTEROID;
    rock.vClearMissions(false);
    rock.vClearMissions(true);
    EXPECT_EQ(rock.iResets, 2);
}

TEST(MissionQueue, AnAutomaticHeadMarksTheNextMissionOnlyWhileTheComputerSideArmsIt) {
    RockStandins standins;
    const qel::Installed<QueueBodyServices>::Scope bodies(&standins);
    for (bool arm : {true, false}) {
        Rock unit;
        unit.bArm = arm;
        cssMission* automatic = unit.prGiveMission(MISSION_PATROL);
        ASSERT_TRUE(automatic);
        automatic->iMissionSource = 1;
        cssMission* given = unit.prGiveMission(MISSION_GUARD);
        ASSERT_TRUE(given);
        EXPECT_EQ(unit.iArmAsked, 1);
        EXPECT_EQ(given->iMissionSource, arm ? 2 : 0) << arm;
        // A head that the unit did not give itself asks nothing.
        unit.prGiveMission(MISSION_PATROL);
        EXPECT_EQ(unit.iArmAsked, 1);
    }
}

TEST(MissionQueue, ARetireWhoseCarrierHasGoneEndsBeforeItsUpdate) {
    for (bool gone : {false, true}) {
        cssTransformAI unit(1), carrier(1);
        auto* m = new cssMission(MISSION_RETIRE);
        auto* o = new cssOrder(ORDER_FAST_DOCK);
        auto* c = new cssCommandStandin(COMMAND_FAST_DOCK);
        c->prTarget.vSet(&carrier);
        o->iAddCommand(c);
        m->iAddOrder(o);
        unit.iAddMission(m);
        carrier.bDestroyed = gone;
        unit.vUpdMissions(1.0f, nullptr);
        EXPECT_EQ(unit.pGetMission(0)->iType, gone ? MISSION_FREE : MISSION_RETIRE) << gone;
        carrier.bDestroyed = false;
        unit.vClearMissions(true);
    }
}

namespace {

// Each target slot says what it holds: an object is only an object, a number
// only a number, and a list, point or pair keeps its own values.
TEST(TargetArguments, EachSlotGivesBackOnlyWhatItHolds) {
    cssWorldTransform a, b;
    cssWorldTransform* const list[] = {&a, &b};
    const cssTargetArg object(&a), none(nullptr), number = cssTargetArg::Int(-20);
    const cssTargetArg pair = cssTargetArg::Pair16(3, -2), objects = cssTargetArg::Objects(list, 2);
    const cssTargetArg point = cssTargetArg::Point(D3DVECTOR(1, 2, 3)), floats = cssTargetArg::Floats(0.5f, 4.0f);
    EXPECT_EQ(object.pObject(), &a);
    EXPECT_TRUE(none.bEmpty());
    EXPECT_EQ(number.pObject(), nullptr);
    EXPECT_EQ(number.iValue(), -20);
    EXPECT_EQ(object.iValue(7), 7);  // an object is no number
    EXPECT_EQ(pair.iHigh16(), 3);
    EXPECT_EQ(pair.iLow16(), -2);
    EXPECT_EQ(objects.iObjectCount(), 2);
    EXPECT_EQ(objects.pObjectAt(1), &b);
    EXPECT_EQ(objects.pObjectAt(2), nullptr);
    EXPECT_EQ(objects.pObject(), nullptr);
    ASSERT_NE(point.pPoint(), nullptr);
    EXPECT_EQ(point.pPoint()->y, 2.0f);
    EXPECT_EQ(object.pPoint(), nullptr);
    ASSERT_NE(floats.pFloats(), nullptr);
    EXPECT_EQ(floats.pFloats()[1], 4.0f);
    EXPECT_EQ(cssTargetArg::Mission(nullptr).eKind(), cssTargetArg::ARG_NONE);
}

}  // namespace
