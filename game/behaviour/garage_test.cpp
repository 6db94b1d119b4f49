// The garage plans: a body parked in a carrier's garage (an inner interior)
// leaves it, alone or for the outer interior in front of it, and a body
// parked in an outer interior (or sent by the carrier with a garage slot)
// heads into the garage behind it; each asks the carrier to free or take the
// slot as it goes. And the way a retiring unit finds and enters its base.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/behaviour/fastdock.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/request.h"
#include "game/behaviour/steering.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/simulation.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/carrierworld.h"

namespace {

// Two doors and an inner door; three docking slots of which the last is the
// garage (interiors 0 and 1 are outer, interior 2 the garage behind 0).
struct GarageWorld : CarrierWorld {
    // A second carrier without garages (two doors, two outer interiors).
    cssBodyModel plainModel = CarrierModel(CarrierSpecOf(2, 0, 2, 2, 1));
    cssShip* plain = nullptr;

    GarageWorld() : CarrierWorld(CarrierSpecOf(2, 1, 3, 3, 1)) {
        plain = world.pAddShip(&plainModel, &carrierType.type, 0, D3DVECTOR(5000, 0, 0), D3DVECTOR(5000, 0, 1));
        if (plain->pDoor) plain->pDoor->vInitBodyDoors(plain);
    }
    // The second carrier's model goes before the world is cleared otherwise.
    ~GarageWorld() { world.vClear(); }
    // A fighter parked on the plot of an interior.
    cssShip* Parked(int interior) {
        cssShip* s = Fighter(D3DVECTOR(0, 0, 10.0f * static_cast<float>(interior + 1)));
        cssFixedFormation* plot = door ? door->pGetPlotFormation(interior, 0) : nullptr;
        if (plot) plot->bAddMember(s);
        return s;
    }
};

std::string GarageOrderNames(const cssMission& m) {
    std::string text;
    for (const cssOrder& o : m.orders) text += (text.empty() ? "" : " ") + std::string(o.pGetName());
    return text;
}

// The extra request a garage plan adds to an order: its last command.
const cssCommandRequest* pGarageRequest(const cssOrder& o) {
    const int n = static_cast<int>(o.commands.size());
    return n > 0 ? dynamic_cast<const cssCommandRequest*>(o.prGetCommand(n - 1)) : nullptr;
}

TEST(GaragePlans, TheCarrierHasTheGarageLayoutTheTestsAssume) {
    GarageWorld w;
    ASSERT_TRUE(w.door);
    EXPECT_EQ(w.door->iParkingLotCount, 3);
    EXPECT_EQ(w.door->iInnerDoorCount, 1);
    EXPECT_EQ(w.door->iDockFormationCount(), 3);
    ASSERT_TRUE(w.door->pGetPlotFormation(2, 0));
    EXPECT_EQ(w.door->pGetPlotFormation(2, 0)->iFormationUsageType, 4);
    EXPECT_EQ(w.door->pGetPlotFormation(0, 0)->iFormationUsageType, 3);
}

TEST(GaragePlans, LeavingAGarageFreesItsSlotOnTheWayOut) {
    GarageWorld w;
    ASSERT_TRUE(w.door);
    cssShip* s = w.Parked(2);
    ASSERT_EQ(s->pGetParent(), w.door->pGetPlotFormation(2, 0));
    const struct {
        int32_t type;
        const char* orders;
        bool fast;
    } rows[] = {
        {MISSION_UNDOCK_GARAGE, "ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR ORDER_REQUEST_EXIT_INTERIOR", false},
        {MISSION_UNDOCKINTERIOR_GARAGE, "ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR ORDER_DOCK_INTERIOR", false},
        {MISSION_UNDOCK_GARAGE, "ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR ORDER_REQUEST_EXIT_INTERIOR", true},
    };
    for (const auto& row : rows) {
        const cssScopedValue<int> fast(g_Simulation.bFastDocking, row.fast ? 1 : 0);
        cssMission* m = new cssMission(row.type, w.carrier, w.carrier, {}, s);
        ASSERT_EQ(m->iType, row.type) << pcMissionName(row.type);
        EXPECT_EQ(GarageOrderNames(*m), row.orders) << pcMissionName(row.type);
        // The body leaves the garage's parking formation of the garage
        // carrier (the order takes it into the garage's docking slot).
        ASSERT_FALSE(m->orders[0].commands.empty());
        EXPECT_EQ(m->orders[0].prGetCommand(0)->prGetTarget(), w.door->pGetPlotFormation(2, 0));
        EXPECT_EQ(w.door->pGetDocked(2), s);
        // The first exit carries the carrier's occupancy request for the
        // garage (slot 2 is garage 0), which must finish, in its last group.
        const cssOrder& exit = m->orders[1];
        const cssCommandRequest* r = pGarageRequest(exit);
        ASSERT_NE(r, nullptr) << pcMissionName(row.type);
        EXPECT_EQ(r->iType, COMMAND_REQUEST_OCCUPANCY);
        EXPECT_EQ(r->prGetTarget(), w.carrier);
        EXPECT_EQ(r->iDirection, 0);
        EXPECT_EQ(r->iSpecial, -1);
        EXPECT_EQ(r->iCommandOp, 2);
        ASSERT_EQ(exit.commands.size(), 2u);
        EXPECT_EQ(exit.commands.front().iPriority, r->iPriority);
        EXPECT_EQ(exit.commands.front().iType, row.fast ? COMMAND_FAST_UNDOCK : COMMAND_REQUEST_EXIT_INTERIOR);
        // The second exit (or the dock into the outer interior) carries none.
        const cssCommandRequest* second = pGarageRequest(m->orders[2]);
        EXPECT_TRUE(!second || second->iType != COMMAND_REQUEST_OCCUPANCY) << pcMissionName(row.type);
        vDestroyEntry(m);
    }
}

TEST(GaragePlans, TheCarrierLetsABodyOutOfItsGarageWithAPlannedMission) {
    // A body waiting to leave the garage is given the exit mission by the
    // carrier: into the outer interior in front when a plot is free there,
    // else out through the door.
    for (bool outerFull : {false, true}) {
        GarageWorld w;
        ASSERT_TRUE(w.door);
        cssShip* s = w.Parked(2);
        // Interior 0 filled until no plot there takes another fighter.
        for (int n = 0; outerFull && n < 32; ++n) {
            int interior = 0, plot = -1;
            if (!cssBodyDoor::bGetWhereToDock(w.carrier, s, &interior, &plot)) break;
            ASSERT_EQ(w.Parked(0)->pGetParent(), w.door->pGetPlotFormation(0, 0));
        }
        auto* wait = new cssMission(MISSION_WAITON_EXIT, w.carrier, w.carrier, {}, s);
        wait->vSetFlow(FLOW_JOIN_HEAD, true);
        s->iAddMission(wait);
        ASSERT_TRUE(s->prFindActiveCommand(COMMAND_WAITON_EXIT));
        ASSERT_TRUE(cssBodyDoor::bIsParkedInInterior(w.carrier, s)) << outerFull;
        const int32_t type = outerFull ? MISSION_UNDOCK_GARAGE : MISSION_UNDOCKINTERIOR_GARAGE;
        const cssMission* exit = s->prFindMission(type);
        std::string queue;
        for (const cssMission& m : s->Missions()) queue += std::string(m.pGetName()) + " ";
        ASSERT_NE(exit, nullptr) << outerFull << ": " << queue;
        EXPECT_EQ(GarageOrderNames(*exit),
                  outerFull ? "ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR ORDER_REQUEST_EXIT_INTERIOR"
                            : "ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR ORDER_DOCK_INTERIOR");
        if (!outerFull) {
            // The dock into interior 0 takes the plot found there.
            const auto* join = dynamic_cast<const cssCommandJoinFormation*>(exit->orders.back().prGetCommand(0));
            ASSERT_NE(join, nullptr);
            EXPECT_EQ(join->MovingObject(), w.door->pGetPlotFormation(0, 0));
        }
    }
}

TEST(GaragePlans, NoGarageToLeaveMeansNoPlan) {
    GarageWorld w;
    ASSERT_TRUE(w.door && w.plain->pDoor);
    cssShip* outer = w.Parked(0);
    cssShip* loose = w.Fighter(D3DVECTOR(400, 0, 0));
    cssShip* elsewhere = w.Fighter(D3DVECTOR(5000, 0, 10));
    ASSERT_TRUE(w.plain->pDoor->pGetPlotFormation(1, 0)->bAddMember(elsewhere));
    const struct {
        const char* what;
        cssShip* body;
        cssWorldTransform* carrier;
    } rows[] = {
        {"parked in an outer interior", outer, w.carrier},
        {"in no formation", loose, w.carrier},
        {"parked at a carrier without garages", elsewhere, w.plain},
    };
    for (const auto& row : rows)
        for (int32_t type : {MISSION_UNDOCK_GARAGE, MISSION_UNDOCKINTERIOR_GARAGE}) {
            cssMission* m = new cssMission(type, row.carrier, row.carrier, {}, row.body);
            EXPECT_EQ(m->iType, MISSION_NONE) << row.what << " " << pcMissionName(type);
            vDestroyEntry(m);
        }
    // Without a body to carry them out no garage plan is made.
    for (int32_t type : {MISSION_UNDOCK_GARAGE, MISSION_DOCKINTERIOR_GARAGE, MISSION_UNDOCKINTERIOR_GARAGE}) {
        cssMission* m = new cssMission(type, w.carrier, w.carrier, {}, nullptr);
        EXPECT_EQ(m->iType, MISSION_NONE) << pcMissionName(type);
        vDestroyEntry(m);
    }
}

TEST(GaragePlans, EnteringAGarageJoinsTheDockingFormationOfItsSlot) {
    GarageWorld w;
    ASSERT_TRUE(w.door);
    cssFormation* garageDock = w.door->pGetDockFormation(2);
    ASSERT_TRUE(garageDock);
    cssShip* parked = w.Parked(0);
    cssShip* sent = w.Fighter(D3DVECTOR(500, 0, 0));
    const struct {
        const char* what;
        cssShip* body;
        cssTargetArg t3;
        const char* orders;
        int32_t value;  // the slot the vacancy request names
    } rows[] = {
        // From the outer interior 0: undock, then into garage slot 2 (its
        // vacancy request frees interior 0).
        {"parked in front of the garage", parked, {}, "ORDER_REQUEST_UNDOCK ORDER_JOINFORMATION", 0},
        // Sent by the carrier with the packed slot and plot (slot 2, plot 0).
        {"sent with the garage's slot", sent, cssTargetArg::Int(cssBodyDoor::iPackPlot(2, 0)), "ORDER_JOINFORMATION", 2},
    };
    for (const auto& row : rows) {
        w.world.players.events.clear();
        cssMission* m = new cssMission(MISSION_DOCKINTERIOR_GARAGE, w.carrier, w.carrier, row.t3, row.body);
        ASSERT_EQ(m->iType, MISSION_DOCKINTERIOR_GARAGE) << row.what;
        EXPECT_EQ(GarageOrderNames(*m), row.orders) << row.what;
        if (m->orders.size() == 2) {
            const auto* undock = dynamic_cast<const cssCommandRequest*>(m->orders[0].prGetCommand(0));
            ASSERT_NE(undock, nullptr);
            EXPECT_EQ(undock->iType, COMMAND_REQUEST_UNDOCK);
            EXPECT_EQ(undock->prGetTarget(), w.carrier);
        }
        const cssOrder& join = m->orders.back();
        EXPECT_NE(dynamic_cast<const cssOrderJoinFormation*>(&join), nullptr) << row.what;
        const auto* move = dynamic_cast<const cssCommandJoinFormation*>(join.prGetCommand(0));
        ASSERT_NE(move, nullptr) << row.what;
        EXPECT_EQ(move->MovingObject(), garageDock) << row.what;
        // The join goes straight in: it does not steer around the carrier.
        EXPECT_EQ(move->bIsAvoiding, 0) << row.what;
        const cssCommandRequest* r = pGarageRequest(join);
        ASSERT_NE(r, nullptr) << row.what;
        EXPECT_EQ(r->iType, COMMAND_REQUEST_VACANCY);
        EXPECT_EQ(r->prGetTarget(), w.carrier);
        EXPECT_EQ(r->iDirection, row.value) << row.what;
        EXPECT_EQ(r->iSpecial, -1);
        EXPECT_EQ(r->iCommandOp, 2);
        EXPECT_EQ(r->iPriority, move->iPriority);
        // A fighter's acknowledgement.
        std::vector<int> events;
        for (const PostedEvent& e : w.world.players.events)
            if (e.pBody == row.body) events.push_back(e.iEvent);
        EXPECT_EQ(events, std::vector<int>{27}) << row.what;
        vDestroyEntry(m);
    }
}

TEST(GaragePlans, TheCarrierSendsAGarageBoundBodyThroughTheInteriorIntoTheGarageBehindIt) {
    // A body docking for the garage is taken at door 0 into interior 0; its
    // garage mission names the carrier and the garage behind (slot 0 + 2,
    // the plot found): it enters interior 0, giving up slot 0 once in, and
    // then joins the docking formation of the garage's slot, asking for
    // that slot as it goes. With research it is dismantled at the end.
    for (int32_t purpose : {MISSION_DOCK_GARAGE, MISSION_DOCK_RESEARCH}) {
        GarageWorld w;
        ASSERT_TRUE(w.door);
        cssShip* s = w.Fighter(D3DVECTOR(400, 0, -100));
        ASSERT_TRUE(s->prGiveMission(purpose, w.carrier, w.carrier, {}, 1, 0));
        ASSERT_TRUE(w.door->pGetDockFormation(0)->bAddMember(s));
        w.door->vUpdate(1.0f, w.carrier);
        ASSERT_EQ(w.door->pGetDocked(0), s) << pcMissionName(purpose);
        const cssMission* g = s->prFindMission(MISSION_DOCKINTERIOR_GARAGE);
        ASSERT_NE(g, nullptr) << pcMissionName(purpose);
        EXPECT_EQ(GarageOrderNames(*g), purpose == MISSION_DOCK_RESEARCH
                                            ? "ORDER_ENTER_INTERIOR ORDER_JOINFORMATION ORDER_DISMANTLE_RESEARCH"
                                            : "ORDER_ENTER_INTERIOR ORDER_JOINFORMATION")
            << pcMissionName(purpose);
        ASSERT_GE(g->orders.size(), 2u);
        // One order each, one after the other.
        EXPECT_LT(g->orders[0].iPriority, g->orders[1].iPriority);
        const cssCommandRequest* entered = pGarageRequest(g->orders[0]);
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->iType, COMMAND_REQUEST_VACANCY);
        EXPECT_EQ(entered->iDirection, 0);
        EXPECT_EQ(entered->iSpecial, 2);
        const auto* move = dynamic_cast<const cssCommandJoinFormation*>(g->orders[1].prGetCommand(0));
        ASSERT_NE(move, nullptr);
        EXPECT_EQ(move->MovingObject(), w.door->pGetDockFormation(2));
        const cssCommandRequest* garage = pGarageRequest(g->orders[1]);
        ASSERT_NE(garage, nullptr);
        EXPECT_EQ(garage->iType, COMMAND_REQUEST_VACANCY);
        EXPECT_EQ(garage->iDirection, 2);
        // The purpose mission is gone; no second garage mission, no second entry.
        EXPECT_EQ(s->prFindMission(purpose), nullptr);
        int garages = 0, entries = 0;
        for (const cssMission& m : s->Missions()) {
            garages += m.iType == MISSION_DOCKINTERIOR_GARAGE ? 1 : 0;
            for (const cssOrder& o : m.orders) entries += o.iType == ORDER_ENTER_INTERIOR ? 1 : 0;
        }
        EXPECT_EQ(garages, 1);
        EXPECT_EQ(entries, 1);
        // A load finds the body again in the slot it holds now, not in the
        // garage's slot it asks for later.
        w.door->pTakeDocked(0);
        w.door->vRestoreDockedSlots(w.carrier);
        EXPECT_EQ(w.door->pGetDocked(0), s);
        EXPECT_EQ(w.door->pGetDocked(2), nullptr);
    }
}

TEST(GaragePlans, ABodyTakenStraightIntoAGarageOrToACarrierWithoutGaragesOnlyEnters) {
    // Interior 0 full: the garage-bound body goes straight into the garage
    // behind it; at a carrier without garages it parks in the interior.
    for (bool garages : {true, false}) {
        GarageWorld w;
        cssShip* carrier = garages ? w.carrier : w.plain;
        cssBodyDoor* door = carrier->pDoor;
        ASSERT_TRUE(door);
        cssShip* s = w.Fighter(carrier->TranslationVector + D3DVECTOR(400, 0, -100));
        if (garages)
            for (int n = 0; n < 32; ++n) {
                int interior = 0, plot = -1;
                if (!cssBodyDoor::bGetWhereToDock(carrier, s, &interior, &plot)) break;
                ASSERT_TRUE(door->pGetPlotFormation(0, 0)->bAddMember(w.Fighter(D3DVECTOR(0, 0, 10))));
            }
        ASSERT_TRUE(s->prGiveMission(MISSION_DOCK_GARAGE, carrier, carrier, {}, 1, 0));
        ASSERT_TRUE(door->pGetDockFormation(0)->bAddMember(s));
        door->vUpdate(1.0f, carrier);
        const int slot = garages ? 2 : 0;
        ASSERT_EQ(door->pGetDocked(slot), s) << garages;
        const cssMission* g = s->prFindMission(MISSION_DOCKINTERIOR_GARAGE);
        ASSERT_NE(g, nullptr) << garages;
        EXPECT_EQ(GarageOrderNames(*g), "ORDER_ENTER_INTERIOR") << garages;
        EXPECT_EQ(g->bUnplanned, 0);
        const cssCommandRequest* entered = pGarageRequest(g->orders[0]);
        ASSERT_NE(entered, nullptr);
        EXPECT_EQ(entered->iDirection, slot);
    }
}

TEST(GaragePlans, NoGarageToEnterMeansNoPlan) {
    GarageWorld w;
    ASSERT_TRUE(w.door && w.plain->pDoor);
    // Interior 1 has no garage behind it; a carrier without inner doors has
    // none at all; a slot past the carrier's doors names no docking formation.
    cssShip* second = w.Parked(1);
    cssShip* elsewhere = w.Fighter(D3DVECTOR(5000, 0, 10));
    ASSERT_TRUE(w.plain->pDoor->pGetPlotFormation(0, 0)->bAddMember(elsewhere));
    cssShip* loose = w.Fighter(D3DVECTOR(500, 0, 0));
    const struct {
        const char* what;
        cssShip* body;
        cssWorldTransform* carrier;
        cssTargetArg t3;
    } rows[] = {
        {"parked where no garage is behind", second, w.carrier, {}},
        {"parked at a carrier without garages", elsewhere, w.plain, {}},
        {"sent to a carrier without garages", loose, w.plain, cssTargetArg::Int(cssBodyDoor::iPackPlot(1, 0))},
        {"sent to a slot the carrier lacks", loose, w.carrier, cssTargetArg::Int(cssBodyDoor::iPackPlot(7, 0))},
        {"sent to no carrier", loose, nullptr, cssTargetArg::Int(cssBodyDoor::iPackPlot(2, 0))},
    };
    for (const auto& row : rows) {
        cssMission* m = new cssMission(MISSION_DOCKINTERIOR_GARAGE, row.carrier, row.carrier, row.t3, row.body);
        EXPECT_EQ(m->iType, MISSION_NONE) << row.what;
        vDestroyEntry(m);
    }
}

// What a body is doing, for a failure message.
std::string QueueText(const cssShip* s) {
    std::string text;
    for (const cssMission& m : s->Missions()) {
        text += std::string(m.pGetName()) + "[";
        for (const cssOrder& o : m.orders) text += std::string(o.pGetName()) + " ";
        text += "] ";
    }
    return text;
}

TEST(GarageRun, AGarageBoundBodyIsTakenInAtTheDoorWithTheGarageMission) {
    // Run tick by tick: a fighter docking for the garage, put in door 0's
    // docking formation or flying in from outside on its own docking
    // mission (whose plan ends in the free order: the join towards the
    // door must run before it), is taken in at door 0 with the garage
    // mission at the head of its queue.
    const struct {
        const char* what;
        bool fromOutside;
    } rows[] = {{"taken at door 0", false}, {"flying in", true}};
    for (const auto& row : rows) {
        GarageWorld w;
        ASSERT_TRUE(w.door);
        cssShip* s = w.Fighter(row.fromOutside ? D3DVECTOR(1500, 0, -600) : D3DVECTOR(400, 0, -100));
        ASSERT_TRUE(s->prGiveMission(MISSION_DOCK_GARAGE, w.carrier, w.carrier, {}, 1, 0)) << row.what;
        if (!row.fromOutside) {
            ASSERT_TRUE(w.door->pGetDockFormation(0)->bAddMember(s));
        }
        for (int t = 0; t < 3000 && w.door->pGetDocked(0) != s; ++t) w.world.vTick();
        ASSERT_EQ(w.door->pGetDocked(0), s) << row.what << ": " << QueueText(s);
        // Its docking mission is spent; the garage mission takes it on.
        EXPECT_EQ(s->prFindMission(MISSION_DOCK_GARAGE), nullptr) << row.what << ": " << QueueText(s);
        const cssMission* g = s->prFindMission(MISSION_DOCKINTERIOR_GARAGE);
        ASSERT_NE(g, nullptr) << row.what << ": " << QueueText(s);
        EXPECT_EQ(GarageOrderNames(*g), "ORDER_ENTER_INTERIOR ORDER_JOINFORMATION") << row.what;
        EXPECT_EQ(s->pGetMission(0), g) << row.what << ": " << QueueText(s);
    }
}

TEST(GarageRun, FromInteriorZeroTheBodyIsTakenInByTheGaragesDoorForAGaragePlot) {
    // Taken at door 0, the garage-bound body enters interior 0, gives its
    // slot up and joins the garage's docking formation; the garage's door
    // takes it in with the entry into the garage and its dock on a plot
    // there.
    GarageWorld w;
    ASSERT_TRUE(w.door);
    cssShip* s = w.Fighter(D3DVECTOR(400, 0, -100));
    ASSERT_TRUE(s->prGiveMission(MISSION_DOCK_GARAGE, w.carrier, w.carrier, {}, 1, 0));
    ASSERT_TRUE(w.door->pGetDockFormation(0)->bAddMember(s));
    for (int t = 0; t < 3000 && w.door->pGetDocked(2) != s; ++t) w.world.vTick();
    EXPECT_NE(w.door->pGetDocked(0), s);
    ASSERT_EQ(w.door->pGetDocked(2), s) << QueueText(s);
    // Its join into the garage's docking formation ends with the next tick.
    w.world.vTick();
    EXPECT_EQ(s->prFindMission(MISSION_DOCKINTERIOR_GARAGE), nullptr) << QueueText(s);
    const cssMission* park = s->prFindMission(MISSION_DOCK_INTERIOR);
    ASSERT_NE(park, nullptr) << QueueText(s);
    EXPECT_EQ(GarageOrderNames(*park), "ORDER_ENTER_INTERIOR ORDER_DOCK_INTERIOR");
    const auto* join = dynamic_cast<const cssCommandJoinFormation*>(park->orders.back().prGetCommand(0));
    ASSERT_NE(join, nullptr);
    bool garagePlot = false;
    for (int j = 0; j < w.door->iPlotCount(2); ++j)
        garagePlot = garagePlot || join->MovingObject() == w.door->pGetPlotFormation(2, j);
    EXPECT_TRUE(garagePlot);
}

TEST(GarageRun, TurningToFaceTheGarageDoorTheBodyEndsParkedOnAGaragePlot) {
    // With face-before-move the body waits at each leg until it faces the
    // point it flies to. Tilted against the garage door's inner point it
    // used to swing about its axes for good and never got there; it now
    // settles, flies in and is parked on a plot of the garage.
    const cssScopedValue<int> face(g_Settings.Bodies.face_before_move, 1);
    GarageWorld w;
    ASSERT_TRUE(w.door);
    cssShip* s = w.Fighter(D3DVECTOR(400, 0, -100));
    ASSERT_TRUE(s->prGiveMission(MISSION_DOCK_GARAGE, w.carrier, w.carrier, {}, 1, 0));
    ASSERT_TRUE(w.door->pGetDockFormation(0)->bAddMember(s));
    const auto onGaragePlot = [&] {
        for (int j = 0; j < w.door->iPlotCount(2); ++j)
            if (s->pGetParent() == w.door->pGetPlotFormation(2, j)) return true;
        return false;
    };
    for (int t = 0; t < 3000 && !onGaragePlot(); ++t) w.world.vTick();
    ASSERT_TRUE(onGaragePlot()) << QueueText(s);
    // Its dock ends within a few ticks; it stays on the plot.
    for (int t = 0; t < 10 && s->iMissionCount() > 0 && s->pGetMission(0)->iType != MISSION_BELONG; ++t) w.world.vTick();
    ASSERT_GT(s->iMissionCount(), 0);
    EXPECT_EQ(s->pGetMission(0)->iType, MISSION_BELONG) << QueueText(s);
    EXPECT_TRUE(onGaragePlot());
}

TEST(GarageRun, ABodyDockingForWorkParksOnItsPlotBeforeTheWorkBegins) {
    // Run tick by tick: a fighter docking for research, incorporation or
    // dismantling, put in door 0's docking formation or flying in on its
    // own, is taken in at door 0. At the carrier with a garage it goes on
    // through interior 0 into the garage; its work used to follow the join
    // into the garage's docking formation at once, so the park on the
    // garage plot never ran and the body hung in the garage's doorway. At
    // the carrier without garages the work came before the park. And a
    // body flying in for research lost its purpose at the door (its
    // docking mission ended with its request) and was only parked. Now, at
    // either carrier, the work begins once the body is parked on a plot
    // (the garage's where there is one).
    const struct {
        int32_t purpose;
        int32_t work;
    } works[] = {{MISSION_DOCK_RESEARCH, ORDER_DISMANTLE_RESEARCH},
                 {MISSION_DOCK_INCORPORATE, ORDER_INCORPORATE},
                 {MISSION_RETIRE, ORDER_DISMANTLE}};
    const struct {
        const char* what;
        bool garages, flyingIn;
    } carriers[] = {{"at the door of the carrier with a garage", true, false},
                    {"flying in to the carrier with a garage", true, true},
                    {"at the door of the carrier without garages", false, false},
                    {"flying in to the carrier without garages", false, true}};
    for (const auto& row : works)
        for (const auto& at : carriers) {
            const bool garages = at.garages;
            const std::string what = std::string(pcMissionName(row.purpose)) + " " + at.what;
            GarageWorld w;
            cssShip* carrier = garages ? w.carrier : w.plain;
            cssBodyDoor* door = carrier->pDoor;
            ASSERT_TRUE(door) << what;
            cssShip* s = w.Fighter(carrier->TranslationVector +
                                   (at.flyingIn ? D3DVECTOR(1500, 0, -600) : D3DVECTOR(400, 0, -100)));
            ASSERT_TRUE(s->prGiveMission(row.purpose, carrier, carrier, {}, 1, 0)) << what;
            if (!at.flyingIn) {
                ASSERT_TRUE(door->pGetDockFormation(0)->bAddMember(s)) << what;
            }
            const int parkIn = garages ? 2 : 0;
            const auto parked = [&] {
                for (int j = 0; j < door->iPlotCount(parkIn); ++j)
                    if (s->pGetParent() == door->pGetPlotFormation(parkIn, j)) return true;
                return false;
            };
            const auto working = [&] { return s->prFindActiveOrder(row.work) != nullptr; };
            int t = 0;
            for (; t < 3000 && !working(); ++t) w.world.vTick();
            EXPECT_TRUE(working()) << what << ": " << QueueText(s);
            EXPECT_TRUE(parked()) << what << " at tick " << t << ": " << QueueText(s);
            EXPECT_EQ(std::string(s->pGetCurrentOrderName()), pcOrderName(row.work)) << what << ": " << QueueText(s);
            // The garage mission is spent by then.
            EXPECT_EQ(s->prFindMission(MISSION_DOCKINTERIOR_GARAGE), nullptr) << what << ": " << QueueText(s);
        }
}

TEST(RetirePlan, AUnitWithoutABaseGivenRetiresToItsOwnersNearestBase) {
    GarageWorld w;
    // Nearer the second carrier than the first.
    cssShip* s = w.Fighter(D3DVECTOR(4000, 0, 0));
    cssMission* m = new cssMission(MISSION_RETIRE, nullptr, nullptr, {}, s);
    ASSERT_EQ(m->iType, MISSION_RETIRE);
    EXPECT_EQ(GarageOrderNames(*m), "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_DISMANTLE ORDER_FREE");
    EXPECT_EQ(m->orders[0].prGetCommand(0)->prGetTarget(), w.plain);
    vDestroyEntry(m);
    // Another player's unit has no base here: nothing to retire to.
    cssShip* stranger = w.Fighter(D3DVECTOR(4000, 0, 0), 1);
    cssMission* none = new cssMission(MISSION_RETIRE, nullptr, nullptr, {}, stranger);
    EXPECT_EQ(none->iType, MISSION_NONE);
    vDestroyEntry(none);
}

TEST(RetirePlan, WithFastDockingTheUnitDocksInTheBaysBeforeItIsDismantled) {
    const cssScopedValue<int> fast(g_Simulation.bFastDocking, 1);
    CarrierSpec spec;
    spec.iDoors = 3;
    spec.iBerths = 0;
    spec.iInteriors = 0;
    CarrierWorld w(spec);
    cssDockManager* bays = pBaysOf(w.carrier);
    ASSERT_NE(bays, nullptr);
    cssShip* s = w.Fighter(D3DVECTOR(1500, 0, 0));
    ASSERT_NE(s->prGiveMission(MISSION_RETIRE, w.carrier, w.carrier), nullptr);
    ASSERT_EQ(s->pGetMission(0)->iType, MISSION_RETIRE);
    EXPECT_NE(dynamic_cast<cssCommandFastDock*>(s->prFindCommand(COMMAND_FAST_DOCK)), nullptr);
    for (int t = 0; t < 3000 && !bays->bIsDocked(s); ++t) w.world.vTick();
    ASSERT_TRUE(bays->bIsDocked(s));
    // Docked, the unit goes on to its dismantling (still in the bays) and is
    // taken apart: it leaves play.
    w.world.vTick();
    EXPECT_EQ(s->prFindCommand(COMMAND_FAST_DOCK), nullptr);
    ASSERT_GT(s->iMissionCount(), 0);
    EXPECT_EQ(s->pGetMission(0)->iType, MISSION_RETIRE);
    EXPECT_STREQ(s->pGetCurrentOrderName(), "ORDER_DISMANTLE");
    EXPECT_TRUE(bays->bIsDocked(s));
    cssHandle<cssBodyTransform> unit;
    unit.vSet(s);
    for (int t = 0; t < 5 && unit.pGet(); ++t) w.world.vTick();
    EXPECT_EQ(unit.pGet(), nullptr);
}

}  // namespace

