// The build queue: the berths a builder works with, the support-unit speed
// table, completion by time or by cost, a portal's single order, builds at
// once with the "Queues" setting off, a builder ship's half-built unit and
// its cancel, and the queue's saved form with its body under construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/bodies/buildqueue.h"
#include "game/bodies/computer.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/tables/tables.h"
#include "game/world/testing/worldharness.h"

namespace {

// The real players' roles with a build halt of player 0's team.
struct TeamHaltRoles : PlayerRoles {
    bool bHalt = false;
    bool bTeamBuildHalted(int player) override { return bHalt && player == 0; }
};

struct QueueSettingsGuard {
    int iQueue = g_Simulation.bQueues;
    ComputerTuning tuning = g_ComputerTuning;
    QueueSettingsGuard() { g_Simulation.bQueues = 1; }
    ~QueueSettingsGuard() {
        g_Simulation.bQueues = iQueue;
        g_ComputerTuning = tuning;
    }
};

// Race 0's unit-type list holds the fixture's types while it lives.
struct QueueTypeList {
    cssNode* pOld = pGetUnitTypeList(0);
    cssNode* pHead = nullptr;
    std::vector<cssNode*> nodes;
    explicit QueueTypeList(std::initializer_list<cssUnitType*> types) {
        for (cssUnitType* t : types) nodes.push_back(new cssNode(pHead, t, true));
        vSetUnitTypeList(pHead, 0);
    }
    ~QueueTypeList() {
        vSetUnitTypeList(pOld, 0);
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
    }
};

// A builder of so many parking berths, each with a hangar of one plot
// behind it (without doors); with `hangars` clear, without interiors.
cssBodyModel BerthModel(int berths, bool hangars = true) {
    CarrierSpec spec = CarrierSpecOf(0, 0, berths, hangars ? berths : 0, hangars ? 1 : 0);
    spec.fSize = 50.0f;
    return CarrierModel(spec);
}

void vName(TestUnitType& t, const char* name, float time, float cost, int su = 0) {
    std::snprintf(t.type.acName, sizeof t.type.acName, "%s", name);
    std::snprintf(t.type.acModelName, sizeof t.type.acModelName, "queueunit");
    t.type.fTime = time;
    t.type.fCost = cost;
    t.type.iSU = su;
}

class BuildQueue : public ::testing::Test {
protected:
    QueueSettingsGuard settings;
    TestUnitType yardType{STRUCTURE, 40, 500.0f, 1.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType shipyardType{SHIP_CAPITAL, SHIPYARD, 500.0f, 1.0f, 1.0f, 1.0f, 10.0f};
    TestUnitType a{SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f};
    TestUnitType b{SHIP_FIGHTER, HEAVY_FIGHTER, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f};
    TestUnitType c{SHIP_CAPITAL, DESTROYER, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f};
    QueueTypeList list{&a.type, &b.type, &c.type};
    cssBodyModel model2 = BerthModel(2);
    WorldHarness world{1, 5};

    BuildQueue() {
        vName(a, "QA", 10.0f, 100.0f);
        vName(b, "QB", 10.0f, 100.0f);
        vName(c, "QC", 10.0f, 100.0f);
        world.players[0].fResources = 10000.0f;
    }
    ~BuildQueue() override { world.vClear(); }

    cssShip* pBuilder(cssBodyModel* model, TestUnitType& type) {
        return world.pAddShip(model, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    }
    static float fTimeOf(const cssBodyDoor* door, size_t i) { return door->queue[i].fTime; }
    // The body of player 0 that `before` did not hold.
    const cssBodyTransform* pNewBody(const std::vector<cssBodyTransform*>& before) {
        for (cssBodyTransform* b : world.players.Bodies(0))
            if (std::find(before.begin(), before.end(), b) == before.end()) return b;
        return nullptr;
    }
};

TEST_F(BuildQueue, TwoBerthsWorkOnTheFirstTwoOrdersTheThirdWaits) {
    cssShip* yard = pBuilder(&model2, yardType);
    ASSERT_NE(yard->pDoor, nullptr);
    EXPECT_EQ(cssBuildQueue::iBerths(yard->pDoor), 2);
    for (TestUnitType* t : {&a, &b, &c}) cssBuildQueue::vAddToBuildQueue(yard->pDoor, &t->type, 0, 0);
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 1.0f);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 1), 1.0f);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 2), 0.0f);
    // A world tick advances a builder with berths twice: its door's update and its systems' step.
    world.vTick();
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 3.0f);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 2), 0.0f);
}

TEST_F(BuildQueue, ABuilderWithoutBerthsOrAPausedWorldBuildsNothing) {
    cssBodyModel none = BerthModel(0);
    cssShip* plain = pBuilder(&none, yardType);
    EXPECT_EQ(plain->pDoor, nullptr);
    cssShip* yard = pBuilder(&model2, yardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &a.type, 0, 0);
    yard->bIsPoweredup = 0;
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 0.0f);
    yard->bIsPoweredup = 1;
    yard->pComputer->fUpgradeProgress = 0.5f;  // the builder itself is still being built
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 0.0f);
    yard->pComputer->fUpgradeProgress = 1.0f;
    // A build halt of the builder's team (player 0's).
    TeamHaltRoles halt;
    qel::Installed<PlayerResources>::Scope haltScope(&halt);
    halt.bHalt = true;
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 0.0f);
    halt.bHalt = false;
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 1.0f);
}

TEST(BuildQueueSpeed, SupportUnitMultiplierSteps) {
    struct Case {
        int free, needed;
        bool started;
        float m;
    } cases[] = {
        {5, 0, false, 1.0f},     {199, 100, true, 1.0f},  {200, 100, true, 1.25f}, {300, 100, true, 1.5f},
        {499, 100, true, 1.75f}, {500, 100, true, 2.0f},  {900, 100, true, 2.0f},  {300, 100, false, 1.25f},
        {299, 100, false, 1.0f}, {700, 100, false, 2.0f},
    };
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(cssBuildQueue::fSupportMultiplier(k.free, k.needed, k.started), k.m)
            << k.free << "/" << k.needed << (k.started ? " started" : " new");
}

TEST_F(BuildQueue, AnOrderFinishesByItsCostWithinOneOfTheWhole) {
    vName(a, "QA", 100.0f, 3.0f);
    cssShip* yard = pBuilder(&model2, yardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &a.type, 0, 7);
    int steps = 0;
    while (!yard->pDoor->queue.empty() && steps < 200) {
        cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
        ++steps;
    }
    // 0.03 of cost a step: within 1.0 of 3.0 after 67 steps, not 100.
    EXPECT_GE(steps, 66);
    EXPECT_LE(steps, 68);
    EXPECT_FLOAT_EQ(world.players[0].fResources, 10000.0f - 3.0f);
    EXPECT_FLOAT_EQ(world.players[0].resourcesSpentOnArmy, 3.0f);
    // The new unit carries the order's type to build, and its notice was posted.
    const cssBodyTransform* unit = world.players.Bodies(0).front();
    ASSERT_EQ(unit->pUnitType, &a.type);
    ASSERT_TRUE(unit->pComputer && unit->pComputer->pAIOrder);
    EXPECT_EQ(unit->pComputer->pAIOrder->iTypeBuilt, 7);
    EXPECT_EQ(world.players.EventsOf(0).back(), 15);  // a fighter
}

TEST_F(BuildQueue, ShortResourcesStallAndANewOrderWithoutRoomPostsEvent41) {
    cssShip* yard = pBuilder(&model2, yardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &a.type, 0, 0);
    world.players[0].fResources = 5.0f;  // a step costs 10
    world.players.events.clear();
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 0.0f);
    EXPECT_EQ(world.players.EventsOf(0), std::vector<int>{41});
    world.players[0].fResources = 1000.0f;
    vName(a, "QA", 10.0f, 100.0f, 50);
    world.players.vSetFreeSupportUnits(0, 10);  // a new order needs 50
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 0.0f);
    world.players.vSetFreeSupportUnits(0, 60);
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 1.0f);
    // Started, it goes on with no free support unit at all.
    world.players.vSetFreeSupportUnits(0, 0);
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_FLOAT_EQ(fTimeOf(yard->pDoor, 0), 2.0f);
}

TEST_F(BuildQueue, APortalWorksOnItsFirstOrderAtThePortalRate) {
    cssShip* portal = pBuilder(&model2, yardType);
    portal->iTransformType = TRANSFORMTYPE_PORTAL;
    for (TestUnitType* t : {&a, &b}) cssBuildQueue::vAddToBuildQueue(portal->pDoor, &t->type, 0, 0);
    cssBuildQueue::vAdvanceBuildQueue(portal->pDoor, 1.0f, portal);
    EXPECT_FLOAT_EQ(fTimeOf(portal->pDoor, 0), g_Simulation.fQueueFactor);
    EXPECT_FLOAT_EQ(fTimeOf(portal->pDoor, 1), 0.0f);
    portal->iTransformType = TRANSFORMTYPE_SHIP;
}

TEST_F(BuildQueue, AnOrderOfAUnitTypeTheTablesLackIsDroppedAndTheNextOneIsBuilt) {
    // A portal works on its head order only: a head that can never be built
    // (its type's name found nowhere, as after a load with other tables)
    // would hold the whole queue.
    cssShip* portal = pBuilder(&model2, yardType);
    portal->iTransformType = TRANSFORMTYPE_PORTAL;
    for (TestUnitType* t : {&a, &b}) cssBuildQueue::vAddToBuildQueue(portal->pDoor, &t->type, 0, 0);
    BuildOrder& ghost = portal->pDoor->queue[0];
    ghost.pUnitType = nullptr;
    std::snprintf(ghost.acUnitType, sizeof ghost.acUnitType, "%s", "No Such Unit");
    cssBuildQueue::vAdvanceBuildQueue(portal->pDoor, 1.0f, portal);
    ASSERT_EQ(portal->pDoor->queue.size(), 1u);
    EXPECT_EQ(cssBuildQueue::pUnitTypeOf(portal->pDoor->queue[0]), &b.type);
    EXPECT_FLOAT_EQ(fTimeOf(portal->pDoor, 0), g_Simulation.fQueueFactor);
    portal->iTransformType = TRANSFORMTYPE_SHIP;
}

TEST_F(BuildQueue, NoBuiltNoticeWhileALoadedOrderForTheSameTypeWaits) {
    // The second order was loaded: it knows its type by name until it is
    // first examined. The first finishes; the player is told only once the
    // last of that type is done.
    vName(a, "QA", 1.0f, 10.0f);
    cssShip* portal = pBuilder(&model2, yardType);
    portal->iTransformType = TRANSFORMTYPE_PORTAL;
    for (int i = 0; i < 2; ++i) cssBuildQueue::vAddToBuildQueue(portal->pDoor, &a.type, 0, 0);
    portal->pDoor->queue[1].pUnitType = nullptr;
    // The notices of a finished unit (a new body posts its own as well).
    auto built = [&] {
        int n = 0;
        for (int e : world.players.EventsOf(0)) n += e == 15 || e == 16 ? 1 : 0;
        return n;
    };
    world.players.events.clear();
    cssBuildQueue::vAdvanceBuildQueue(portal->pDoor, 1.0f, portal);
    ASSERT_EQ(portal->pDoor->queue.size(), 1u);
    EXPECT_EQ(built(), 0);
    cssBuildQueue::vAdvanceBuildQueue(portal->pDoor, 1.0f, portal);
    EXPECT_TRUE(portal->pDoor->queue.empty());
    EXPECT_EQ(built(), 1);
    EXPECT_EQ(world.players.EventsOf(0).back(), 15);  // a fighter
    portal->iTransformType = TRANSFORMTYPE_SHIP;
}

TEST_F(BuildQueue, ALoadedOrderCountsForItsPlayerBeforeTheQueueExaminesIt) {
    // A started order takes its unit type's support units from its player
    // and counts against the unit limit of its category; right after a load
    // the order knows its type by name only, and counts all the same.
    vName(a, "QA", 10.0f, 100.0f, 5);
    cssPlayer& p = world.players[0];
    p.iSupportUnits = 40;
    p.iFighterSupport = 1;
    cssShip* yard = pBuilder(&model2, shipyardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &a.type, 0, 0);
    BuildOrder& order = yard->pDoor->queue[0];
    order.fTime = 3.0f;
    const int free = p.iGetFreeSupportUnits();
    ASSERT_FALSE(p.bBelowUnitLimit(&a.type, 1));
    order.pUnitType = nullptr;
    EXPECT_EQ(p.iGetFreeSupportUnits(), free);
    EXPECT_FALSE(p.bBelowUnitLimit(&a.type, 1));
    // Reading the queue leaves the order as it was loaded.
    EXPECT_EQ(order.pUnitType, nullptr);
    EXPECT_EQ(cssBuildQueue::pKnownUnitTypeOf(order), &a.type);
    // An order not yet started takes nothing.
    order.fTime = 0.0f;
    EXPECT_EQ(p.iGetFreeSupportUnits(), free + 5);
}

TEST_F(BuildQueue, WithQueuesOffAnOrderIsBuiltAtOnceAndPaidWhole) {
    g_Simulation.bQueues = 0;
    cssShip* yard = pBuilder(&model2, yardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &c.type, 0, 2);
    world.players[0].fResources = 50.0f;
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    ASSERT_EQ(yard->pDoor->queue.size(), 1u);
    world.players[0].fResources = 150.0f;
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    EXPECT_TRUE(yard->pDoor->queue.empty());
    EXPECT_FLOAT_EQ(world.players[0].fResources, 50.0f);
    EXPECT_EQ(world.players.EventsOf(0).back(), 16);  // a capital ship
}

// A finished order whose unit finds no plot to be launched onto stays at
// the head of the queue, unpaid and counting no more time or cost, and its
// unit comes out, paid once, as soon as a plot is free. A builder without
// hangars never makes the unit.
TEST_F(BuildQueue, AFinishedUnitWithoutAFreePlotWaitsUnpaidForOne) {
    cssBodyModel bare = BerthModel(1, false);
    cssShip* shell = pBuilder(&bare, yardType);
    cssBodyModel one = BerthModel(1);
    cssShip* yard = pBuilder(&one, yardType);
    cssShip* blocker = pBuilder(&bare, yardType);
    // A body docking at the berth holds the hangar behind it.
    ASSERT_TRUE(yard->pDoor->bSetDocked(blocker, 0));
    struct Case {
        const char* what;
        float time, cost;  // by its time after 2 steps; by its cost, within 1.0, after 5
    } cases[] = {{"by time", 2.0f, 100.0f}, {"by cost", 100.0f, 1.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vName(a, "QA", c.time, c.cost);
        for (cssShip* b : {shell, yard}) cssBuildQueue::vAddToBuildQueue(b->pDoor, &a.type, 0, 0);
        const std::vector<cssBodyTransform*> before = world.players.Bodies(0);
        const size_t bodies = before.size();
        for (int i = 0; i < 6; ++i)
            for (cssShip* b : {shell, yard}) cssBuildQueue::vAdvanceBuildQueue(b->pDoor, 1.0f, b);
        for (cssShip* b : {shell, yard}) {
            ASSERT_EQ(b->pDoor->queue.size(), 1u);
            const BuildOrder& waiting = b->pDoor->queue[0];
            EXPECT_LE(waiting.fTime, c.time);
            EXPECT_LE(waiting.fCostSpent, c.cost);
        }
        const BuildOrder held = yard->pDoor->queue[0];
        cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
        EXPECT_FLOAT_EQ(yard->pDoor->queue[0].fTime, held.fTime);
        EXPECT_FLOAT_EQ(yard->pDoor->queue[0].fCostSpent, held.fCostSpent);
        EXPECT_EQ(world.players.Bodies(0).size(), bodies);
        EXPECT_FLOAT_EQ(world.players[0].fResources, 10000.0f);

        yard->pDoor->pTakeDocked(0);
        cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
        EXPECT_TRUE(yard->pDoor->queue.empty());
        ASSERT_EQ(world.players.Bodies(0).size(), bodies + 1);
        const cssBodyTransform* unit = pNewBody(before);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->pUnitType, &a.type);
        ASSERT_NE(unit->pGetParent(), nullptr);
        EXPECT_EQ(yard->pDoor->iGetInteriorOf(unit->pGetParent()), 0);
        EXPECT_FLOAT_EQ(world.players[0].fResources, 10000.0f - c.cost);
        world.players[0].fResources = 10000.0f;
        cssBuildQueue::vClearBuildQueue(shell->pDoor, shell);
        ASSERT_TRUE(yard->pDoor->bSetDocked(blocker, 0));
    }
}

// A portal sends its finished unit out where it stands, facing its way; it
// needs no hangar.
TEST_F(BuildQueue, APortalsUnitComesOutAtThePortal) {
    cssBodyModel bare = BerthModel(1, false);
    cssShip* portal = world.pAddShip(&bare, &yardType.type, 0, D3DVECTOR(500, 0, 0), D3DVECTOR(500, 0, 1));
    portal->iTransformType = TRANSFORMTYPE_PORTAL;
    vName(a, "QA", 1.0f, 10.0f);
    cssBuildQueue::vAddToBuildQueue(portal->pDoor, &a.type, 0, 0);
    const std::vector<cssBodyTransform*> before = world.players.Bodies(0);
    cssBuildQueue::vAdvanceBuildQueue(portal->pDoor, 1.0f, portal);
    EXPECT_TRUE(portal->pDoor->queue.empty());
    ASSERT_EQ(world.players.Bodies(0).size(), before.size() + 1);
    const cssBodyTransform* unit = pNewBody(before);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->pUnitType, &a.type);
    EXPECT_FLOAT_EQ(unit->TranslationVector.x, 500.0f);
    EXPECT_FLOAT_EQ(unit->TranslationVector.z, 0.0f);
    EXPECT_NEAR(unit->RotationMatrix.m[2][2], 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(world.players[0].fResources, 10000.0f - 10.0f);
    portal->iTransformType = TRANSFORMTYPE_SHIP;
}

TEST_F(BuildQueue, ABuilderShipShowsItsUnitAndACancelRemovesIt) {
    cssShip* yard = pBuilder(&model2, shipyardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &c.type, 0, 0);
    cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    cssBodyTransform* unit = cssBuildQueue::pBuildingBodyOf(yard->pDoor->queue[0]);
    ASSERT_NE(unit, nullptr);
    EXPECT_FLOAT_EQ(unit->pComputer->fUpgradeProgress, 0.1f);
    const size_t units = world.players.Bodies(0).size();
    cssBuildQueue::vCancelBuild(yard->pDoor, 0, yard);
    EXPECT_TRUE(yard->pDoor->queue.empty());
    EXPECT_EQ(world.players.Bodies(0).size(), units - 1);
    EXPECT_TRUE(unit->bDestroyed);
    // Cost already counted is not paid back, and none was taken yet.
    EXPECT_FLOAT_EQ(world.players[0].fResources, 10000.0f);
}

TEST_F(BuildQueue, AHalfDoneQueueSavesAndLoadsWithItsBodyUnderConstruction) {
    cssShip* yard = pBuilder(&model2, shipyardType);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &c.type, 0, 6);
    cssBuildQueue::vAddToBuildQueue(yard->pDoor, &a.type, 0, 1);
    for (int i = 0; i < 3; ++i) cssBuildQueue::vAdvanceBuildQueue(yard->pDoor, 1.0f, yard);
    cssBodyTransform* unit = cssBuildQueue::pBuildingBodyOf(yard->pDoor->queue[0]);
    ASSERT_NE(unit, nullptr);
    cssStream out;
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    yard->pDoor->queue[0].vDump(out);
    const std::string text = sStreamWritten(out);
    char expected[256];
    const cssObjectRef ref = BodyReference(unit);
    std::snprintf(expected, sizeof expected, "1\n fTime: 3. iPlayer: 0 \"QC\" Side: 0 fCostSpent: 30. iTypeToBuild: 6  [ Type: %d Id: %d ] \n",
                  ref.iType, ref.iId);
    EXPECT_EQ(text, expected);

    // Read back into a fresh order: the type by name, the body by reference on first use.
    cssStream in;
    in.bOpenBuffer(0, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    BuildOrder loaded;
    ASSERT_TRUE(loaded.bLoad(in));
    EXPECT_EQ(cssBuildQueue::pUnitTypeOf(loaded), &c.type);
    EXPECT_EQ(cssBuildQueue::pBuildingBodyOf(loaded), unit);
    EXPECT_FLOAT_EQ(loaded.fTime, 3.0f);
    EXPECT_FLOAT_EQ(loaded.fCostSpent, 30.0f);
    EXPECT_EQ(loaded.iTypeToBuild, 6);
}

}  // namespace
