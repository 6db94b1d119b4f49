// The door component: what a carrier's model gives it (doors, berths,
// interiors, plots and their formations), its slots and their weak links,
// the paths its formations keep, what a broken model leaves out, and the
// carrier's side of docking (who may dock where, the hand-over from a
// door into an interior, the way out, the snap into a plot).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/behaviour/belong.h"
#include "game/bodies/doors.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/worldharness.h"

namespace {

// A door built without a world destroys its formations when it goes, and
// destroyed bodies wait for the world's deletion pass. No world ticks here,
// so the test runs that pass itself as it ends: the next test starts with
// no bodies left over. Declared before the door, it goes after it.
struct DeletionPassAtEnd {
    DeletionPassAtEnd() = default;
    DeletionPassAtEnd(const DeletionPassAtEnd&) = delete;
    DeletionPassAtEnd& operator=(const DeletionPassAtEnd&) = delete;
    ~DeletionPassAtEnd() { iFlushDeferredDeletes(); }
};

// --- What the model gives ---------------------------------------------------------------------------

TEST(BodyDoor, TheModelGivesDoorsBerthsInteriorsAndPlots) {
    const DeletionPassAtEnd deletionPass;
    struct Case {
        const char* what;
        CarrierSpec spec;
        int unitType;
        int doors, inner, berths, interiors, dockFormations;
        std::vector<int> plotStates;  // per interior, the state of its parking formations
    };
    const Case cases[] = {
        {"2 doors and an inner door: 3 doors, the inner one last", CarrierSpecOf(2, 1, 3, 3, 1), CARRIER, 3, 1, 3, 3, 3,
         {3, 3, 4}},
        {"4 berths with 1 inner door: interiors 0 to 2 outer, 3 inner", CarrierSpecOf(3, 1, 4, 4, 1), CARRIER, 4, 1, 4, 4, 4,
         {3, 3, 3, 4}},
        {"no doors: one docking formation per berth", CarrierSpecOf(0, 0, 2, 2, 1), CARRIER, 0, 0, 2, 2, 2, {3, 3}},
        {"a troop-transport pod looks for DOOR, not ENRG", CarrierSpecOf(3, 0, 3, 3, 1), TROOP_TRANSPORT_POD, 0, 0, 3, 3, 3,
         {3, 3, 3}},
    };
    for (const Case& c : cases) {
        cssBodyModel model = CarrierModel(c.spec);
        cssBodyDoor door(&model, c.unitType, "carrier");
        EXPECT_EQ(door.iDoorCount, c.doors) << c.what;
        EXPECT_EQ(door.iInnerDoorCount, c.inner) << c.what;
        EXPECT_EQ(door.iParkingLotCount, c.berths) << c.what;
        EXPECT_EQ(door.iInteriorCount(), c.interiors) << c.what;
        EXPECT_EQ(door.iDockFormationCount(), c.dockFormations) << c.what;
        if (c.inner > 0) {
            EXPECT_EQ(door.ppDoors.back()->name, "DOOI01") << c.what;
        }
        for (int i = 0; i < door.iInteriorCount(); ++i) {
            ASSERT_EQ(door.iPlotCount(i), 1) << c.what << " interior " << i;
            EXPECT_EQ(door.pGetPlotFormation(i, 0)->iFormationUsage, 1);
            EXPECT_EQ(door.pGetPlotFormation(i, 0)->iFormationUsageType, c.plotStates[static_cast<size_t>(i)])
                << c.what << " interior " << i;
        }
        for (int i = 0; i < door.iDockFormationCount(); ++i) {
            EXPECT_EQ(door.pGetDockFormation(i)->iFormationUsage, 1);
            EXPECT_EQ(door.pGetDockFormation(i)->iFormationUsageType, 2);
        }
    }
}

TEST(BodyDoor, AnInteriorTakesThePlotsWhoseNamesEndInItsNumber) {
    const DeletionPassAtEnd deletionPass;
    cssBodyModel model = CarrierModel(CarrierSpecOf(3, 0, 3, 3, 0));
    // Plots numbered in alias order; their mesh names end in 03, 01, 03, "x3".
    const char* suffixes[] = {"03", "01", "03", "x3"};
    for (int k = 0; k < 4; ++k) {
        BodyNode p;
        p.name = "PLOT0" + std::to_string(k + 1);
        p.partName = p.name + "#S" + suffixes[k];
        p.iAliasType = MESHALIAS_TRANSLUSCENT;
        p.rTip = D3DVECTOR(0, 0, 10.0f * static_cast<float>(k + 1));
        p.bHasTip = 1;
        model.nodes.push_back(p);
    }
    cssBodyDoor door(&model, CARRIER, "carrier");
    ASSERT_EQ(door.iInteriorCount(), 3);
    EXPECT_EQ(door.iPlotCount(0), 1);
    EXPECT_EQ(door.iPlotCount(1), 0);
    ASSERT_EQ(door.iPlotCount(2), 2);
    EXPECT_EQ(door.pppPlots[2][0]->name, "PLOT01");
    EXPECT_EQ(door.pppPlots[2][1]->name, "PLOT03");
    EXPECT_FLOAT_EQ(door.fGetPlotLength(2, 1), 30.0f);
    EXPECT_FLOAT_EQ(door.fMaxPlotLength, 30.0f);
}

TEST(BodyDoor, DoorSizeIsTheSmallestExtentOverTheRootOfThree) {
    const DeletionPassAtEnd deletionPass;
    cssBodyModel model = CarrierModel(CarrierSpecOf(1, 0, 1, 1, 1));
    cssBodyDoor door(&model, CARRIER, "carrier");
    ASSERT_EQ(door.pfDoorSize.size(), 1u);
    // The door box is 4 x 20 x 30: the smallest half-extent is 2.
    EXPECT_NEAR(door.pfDoorSize[0], 2.0f / 1.7320508f, 1e-5f);
}

// --- Slots -----------------------------------------------------------------------------------------

TEST(BodyDoor, SlotsHoldOneBodyEachAndReadNullOnceItIsGone) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    ASSERT_TRUE(w.door);
    cssShip* a = w.Fighter(D3DVECTOR(300, 0, 0));
    cssShip* b = w.Fighter(D3DVECTOR(320, 0, 0));
    EXPECT_TRUE(w.door->bSetDocked(a, 0));
    EXPECT_TRUE(w.door->bSetDocked(a, 0));   // the same body again: kept
    EXPECT_FALSE(w.door->bSetDocked(b, 0));  // another: refused
    EXPECT_FALSE(w.door->bSetDocked(b, 2));  // out of range
    EXPECT_FALSE(w.door->bSetDocked(b, -1));
    EXPECT_EQ(w.door->iFindDocked(a), 0);
    EXPECT_EQ(w.door->iFindDocked(nullptr), -1);
    EXPECT_EQ(w.door->pGetDocked(5), nullptr);
    a->vSetDisplayed(0);
    EXPECT_EQ(w.door->pTakeDocked(0), a);
    EXPECT_EQ(a->iDisplayFlag, 1);  // shown again as it leaves the slot
    EXPECT_EQ(w.door->pGetDocked(0), nullptr);
    // A body destroyed by force leaves its slot empty after the deletion pass.
    ASSERT_TRUE(w.door->bSetDocked(b, 1));
    b->bDestroy(true);
    iFlushDeferredDeletes();
    EXPECT_EQ(w.door->pGetDocked(1), nullptr);
    EXPECT_EQ(w.door->iCountOccupants(), 0);
}

// --- Paths and names -------------------------------------------------------------------------------

TEST(BodyDoor, FormationsAreNamedAndKeptOnTheirPathsWithTheCarrier) {
    CarrierWorld w(CarrierSpecOf(3, 0, 3, 3, 2));
    ASSERT_TRUE(w.door);
    cssFormation* dock = w.door->pGetDockFormation(1);
    ASSERT_TRUE(dock);
    EXPECT_EQ(std::string(dock->acName), std::string(w.carrier->acName) + " Door 1 External Parking");
    EXPECT_EQ(dock->iOwner, w.carrier->iOwner);
    EXPECT_TRUE(dock->prFindMission(MISSION_COLOCATE));
    cssFixedFormation* plot = w.door->pGetPlotFormation(2, 1);
    ASSERT_TRUE(plot);
    EXPECT_EQ(std::string(plot->acName), std::string(w.carrier->acName) + " Interior 2 Parking 1 mesh PLOT06#S03");
    // A tick places them: the docking formation outside door 1 (beyond the
    // door's box along its barrel's smallest axis), the plot formation on its
    // plot's pivot.
    w.world.vTick();
    const BodyNode* d = w.door->ppDoors[1];
    const D3DVECTOR v = d->rTip - d->rPivot;  // along x: y and z tie at 0, y goes first
    const D3DVECTOR c = (d->rMin + d->rMax) * 0.5f;
    EXPECT_NEAR(dock->TranslationVector.x, c.x + v.x, 1e-3f);
    EXPECT_NEAR(dock->TranslationVector.y, d->rMax.y + (d->rMax.y - c.y), 1e-3f);
    EXPECT_NEAR(dock->TranslationVector.z, c.z, 1e-3f);
    const BodyNode* p = w.door->pppPlots[2][1];
    EXPECT_NEAR(plot->TranslationVector.x, p->rPivot.x, 1e-3f);
    EXPECT_NEAR(plot->TranslationVector.z, p->rPivot.z, 1e-3f);
}

// --- Broken models ---------------------------------------------------------------------------------

TEST(BodyDoor, BrokenModelsLoadWithAMessageAndWithoutTheMissingParts) {
    struct Case {
        const char* what;
        CarrierSpec spec;
        void (*breakIt)(cssBodyModel&);
        const char* message;  // part of the report
        bool placed;          // the first docking formation got its path
    };
    const Case cases[] = {
        {"more interiors than berths", CarrierSpecOf(0, 0, 1, 3, 1), [](cssBodyModel&) {}, "has 3 interiors but 1 parking berths",
         true},
        {"a berth with one point", CarrierSpecOf(0, 0, 2, 2, 1), [](cssBodyModel& m) { pCarrierNode(m, "PARK", 1)->markers.resize(1); },
         "berth 0 has 1 points", false},
        {"a berth with no point", CarrierSpecOf(0, 0, 2, 2, 1), [](cssBodyModel& m) { pCarrierNode(m, "PARK", 1)->markers.clear(); },
         "berth 0 has 0 points", false},
        {"an interior without a triangle", CarrierSpecOf(0, 0, 2, 2, 1),
         [](cssBodyModel& m) {
             for (BodyNode& n : m.nodes)
                 if (n.name == "INTR01") n.bHasTriangle = 0;
         },
         "interior 0 has no triangle", false},
        {"an interior with two plots at a carrier without doors", CarrierSpecOf(0, 0, 2, 2, 2), [](cssBodyModel&) {},
         "has interior with 2 parking lots", false},
    };
    for (const Case& c : cases) {
        CarrierSpec spec = c.spec;
        WorldHarness world(2);
        TestUnitType type(SHIP_CAPITAL, CARRIER, 5000.0f, 0.0f, 2.0f, 1.0f, 50.0f);
        cssBodyModel model = CarrierModel(spec);
        c.breakIt(model);
        cssShip* carrier = world.pAddShip(&model, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        ASSERT_TRUE(carrier->pDoor) << c.what;
        cssBodyDoor& door = *carrier->pDoor;
        door.vInitBodyDoors(carrier);
        std::string all;
        for (const std::string& r : door.reports) all += r + "\n";
        EXPECT_NE(all.find(c.message), std::string::npos) << c.what << ": " << all;
        EXPECT_EQ(door.pGetDockFormation(0)->prFindMission(MISSION_COLOCATE) != nullptr, c.placed) << c.what;
        // Queries past the berths answer their neutral values; ticks run.
        EXPECT_EQ(door.pGetDocked(door.iInteriorCount()), nullptr);
        EXPECT_FALSE(door.bSetDocked(carrier, door.iInteriorCount() + 1));
        EXPECT_FALSE(door.bIsDoorBusy(-1));
        for (int t = 0; t < 3; ++t) world.vTick();
        world.vClear();
    }
}

// --- Who may dock and where ------------------------------------------------------------------------

TEST(BodyDocking, WhoMayDock) {
    {
        CarrierWorld w(CarrierSpecOf(3, 0, 3, 3, 1));
        cssShip* f = w.Fighter(D3DVECTOR(400, 0, 0));
        EXPECT_TRUE(cssBodyDoor::bCanDock(f, w.carrier, true));
        cssBody* rock = w.world.pAddMarker(TRANSFORMTYPE_BODY, 3.0f, D3DVECTOR(0, 500, 0));
        EXPECT_FALSE(cssBodyDoor::bCanDock(rock, w.carrier, true));  // kind 9 and below
        EXPECT_FALSE(cssBodyDoor::bCanDock(w.carrier, f, true));     // a fighter has no door
        // A formation docks only when every member may.
        auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(400, 0, 0), D3DVECTOR(400, 0, 1), {f}, 0);
        EXPECT_TRUE(cssBodyDoor::bCanDock(group, w.carrier, true));
        group->bAddMember(rock);
        EXPECT_FALSE(cssBodyDoor::bCanDock(group, w.carrier, true));
        w.carrier->bDestroy(false);
        EXPECT_FALSE(cssBodyDoor::bCanDock(f, w.carrier, true));  // a dead carrier
    }
    for (int refusing : {SHIPYARD, SHIPYARD2, SHIPYARD3, TROOP_TRANSPORT2_POD}) {
        CarrierWorld w(CarrierSpecOf(3, 0, 3, 3, 1), refusing);
        ASSERT_TRUE(w.door) << refusing;
        cssShip* f = w.Fighter(D3DVECTOR(400, 0, 0));
        EXPECT_FALSE(cssBodyDoor::bCanDock(f, w.carrier, false)) << refusing;
    }
}

TEST(BodyDocking, WhereToDock) {
    CarrierWorld w(CarrierSpecOf(3, 0, 3, 3, 2));
    cssShip* f = w.Fighter(D3DVECTOR(400, 0, 0));
    // A requested interior: its first plot that is long enough.
    int interior = 1, plot = -1;
    EXPECT_TRUE(cssBodyDoor::bGetWhereToDock(w.carrier, f, &interior, &plot));
    EXPECT_EQ(interior, 1);
    EXPECT_EQ(plot, 0);
    // The free choice: the fighter stands level with door 2's far end... the
    // nearest entry scores lowest.
    f->TranslationVector = D3DVECTOR(200, 0, w.door->ppDoors[2]->rTip.z);
    interior = -1;
    plot = -1;
    EXPECT_TRUE(cssBodyDoor::bGetWhereToDock(w.carrier, f, &interior, &plot));
    EXPECT_EQ(interior, 2);
    // Equal scores: the later plot wins.
    EXPECT_EQ(plot, 1);
    // An occupied slot raises an interior's score: the next nearest wins.
    ASSERT_TRUE(w.door->bSetDocked(w.Fighter(D3DVECTOR(0, 300, 0)), 2));
    interior = -1;
    plot = -1;
    EXPECT_TRUE(cssBodyDoor::bGetWhereToDock(w.carrier, f, &interior, &plot));
    EXPECT_EQ(interior, 1);
}

TEST(BodyDocking, ARequestedInteriorWhosePlotsAreAllTooShortIsRefused) {
    CarrierSpec spec = CarrierSpecOf(2, 0, 2, 2, 1);
    spec.fPlotLength = 1.0f;
    CarrierWorld w(spec);
    cssShip* f = w.Fighter(D3DVECTOR(400, 0, 0));
    // Fill the first plot so that the radius test counts the newcomer.
    ASSERT_TRUE(w.door->pGetPlotFormation(0, 0)->bAddMember(w.Fighter(D3DVECTOR(0, 400, 0))));
    int interior = 0, plot = -1;
    EXPECT_FALSE(cssBodyDoor::bGetWhereToDock(w.carrier, f, &interior, &plot));
}

TEST(BodyDocking, WhenNoPlotFitsTheLastScoringInteriorIsNamedWithoutAPlot) {
    CarrierSpec spec = CarrierSpecOf(2, 0, 2, 2, 1);
    spec.fPlotLength = 1.0f;
    CarrierWorld w(spec);
    cssShip* f = w.Fighter(D3DVECTOR(400, 0, 0));
    // Every plot holds a fighter: the newcomer fits on none.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(w.door->pGetPlotFormation(i, 0)->bAddMember(w.Fighter(D3DVECTOR(0, 400.0f + 50.0f * i, 0))));
    // What the caller's plot held before is no answer.
    for (int before : {-1, 0, 5}) {
        int interior = -1, plot = before;
        EXPECT_FALSE(cssBodyDoor::bGetWhereToDock(w.carrier, f, &interior, &plot)) << before;
        EXPECT_EQ(interior, 1) << before;
        EXPECT_EQ(plot, -1) << before;
    }
}

// --- The hand-over at a door -----------------------------------------------------------------------

TEST(BodyDocking, TheDoorTakesOneWaitingBodyAtATimeIntoItsSlot) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 2));
    cssFormation* dock = w.door->pGetDockFormation(0);
    cssShip* a = w.Fighter(D3DVECTOR(400, 0, -100));
    cssShip* b = w.Fighter(D3DVECTOR(420, 0, -100));
    ASSERT_TRUE(dock->bAddMember(a));
    ASSERT_TRUE(dock->bAddMember(b));
    w.door->vUpdate(1.0f, w.carrier);
    // The first is taken: out of the docking formation, into slot 0, with the
    // interior mission of a body without purpose.
    EXPECT_EQ(w.door->pGetDocked(0), a);
    EXPECT_EQ(dock->iGetMemberIndex(a), -1);
    cssMission* m = a->prFindMission(MISSION_DOCK_INTERIOR);
    ASSERT_TRUE(m);
    const cssOrder* enter = m->prFindOrder(ORDER_ENTER_INTERIOR);
    ASSERT_TRUE(enter);
    EXPECT_EQ(w.door->fGetDoorState(0) >= 0.0f, true);
    EXPECT_EQ(w.door->aiDoorPlay[0], 1);  // open while the slot holds a body
    // The second waits while the slot is held.
    w.door->vUpdate(1.0f, w.carrier);
    EXPECT_EQ(w.door->pGetDocked(0), a);
    EXPECT_GE(dock->iGetMemberIndex(b), 0);
    EXPECT_FALSE(b->prFindMission(MISSION_DOCK_INTERIOR));
    // Once the formation is empty and the slot free the door closes.
    dock->bRemoveMember(b);
    w.door->pTakeDocked(0);
    w.door->vUpdate(1.0f, w.carrier);
    EXPECT_EQ(w.door->aiDoorPlay[0], 0);
}

TEST(BodyDocking, ThePurposeDecidesTheInteriorMissions) {
    struct Case {
        int32_t purpose;  // -1: none
        bool inner;
        int32_t expectMission;
        int32_t expectOrder;  // an order the body then holds (-1: none checked)
        bool purposeKept;
    };
    const Case cases[] = {
        {-1, false, MISSION_DOCK_INTERIOR, ORDER_ENTER_INTERIOR, false},
        {MISSION_DOCK_GARAGE, false, MISSION_DOCKINTERIOR_GARAGE, ORDER_ENTER_INTERIOR, false},
        {MISSION_DOCK_RESEARCH, true, MISSION_DOCKINTERIOR_GARAGE, ORDER_DISMANTLE_RESEARCH, false},
        {MISSION_RETIRE, false, MISSION_DOCK_INTERIOR, ORDER_DISMANTLE, true},
        {MISSION_REFIT, false, MISSION_REFIT, ORDER_ENTER_INTERIOR, true},
    };
    for (const Case& c : cases) {
        CarrierWorld w(c.inner ? CarrierSpecOf(2, 1, 3, 3, 1) : CarrierSpecOf(2, 0, 2, 2, 1));
        cssFormation* dock = w.door->pGetDockFormation(0);
        cssShip* a = w.Fighter(D3DVECTOR(400, 0, -100));
        if (c.purpose >= 0) a->prGiveMission(c.purpose, w.carrier, w.carrier, {}, 1, 0);
        if (c.purpose >= 0) {
            ASSERT_TRUE(a->prFindMission(c.purpose)) << pcMissionName(c.purpose);
        }
        ASSERT_TRUE(dock->bAddMember(a));
        // The belong mission joins the purpose at the head.
        w.door->vUpdate(1.0f, w.carrier);
        EXPECT_EQ(w.door->pGetDocked(0), a) << c.purpose;
        cssMission* m = a->prFindMission(c.expectMission);
        ASSERT_TRUE(m) << pcMissionName(c.purpose < 0 ? 0 : c.purpose);
        bool found = false;
        for (const cssMission& any : a->Missions()) found = found || any.prFindOrder(c.expectOrder);
        EXPECT_TRUE(found) << pcMissionName(c.purpose < 0 ? 0 : c.purpose) << " " << pcOrderName(c.expectOrder);
        if (c.purpose >= 0 && c.purpose != c.expectMission) {
            EXPECT_EQ(a->prFindMission(c.purpose) != nullptr, c.purposeKept) << pcMissionName(c.purpose);
        }
    }
}

// --- Leaving and snapping ----------------------------------------------------------------------------

TEST(BodyDocking, ASnappedBodyParksOnAPlotAndLeavesOnItsExitCommand) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    // The carrier flies in a formation of its own: leaving bodies rejoin it.
    // (A formation of one dissolves: an escort flies with it.)
    cssShip* escort = w.Fighter(D3DVECTOR(-300, 0, 0));
    auto* fleet = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {w.carrier, escort}, 0);
    w.world.vTick();
    cssShip* a = w.Fighter(D3DVECTOR(400, 0, 0));
    ASSERT_TRUE(cssBodyDoor::bDockSnap(w.carrier, a));
    cssFormation* plot = cssBodyDoor::pGetDockFormation(a);
    ASSERT_TRUE(plot);
    const int interior = w.door->iGetInteriorOf(plot);
    ASSERT_GE(interior, 0);
    EXPECT_NEAR(a->TranslationVector.x, plot->TranslationVector.x, 50.0f);
    cssBodyTransform* parked[4] = {};
    EXPECT_EQ(w.door->iGetDockedBodies(parked, 4), 1);
    EXPECT_EQ(parked[0], a);
    // Not waiting to exit: not let out.
    EXPECT_FALSE(cssBodyDoor::bIsParkedInInterior(w.carrier, a));
    // The exit command joins the head; the door lets it out.
    auto* wait = new cssMission(MISSION_WAITON_EXIT, w.carrier, w.carrier, {}, a);
    wait->vSetFlow(FLOW_JOIN_HEAD, true);
    a->iAddMission(wait);
    ASSERT_TRUE(a->prFindActiveCommand(COMMAND_WAITON_EXIT));
    EXPECT_EQ(w.door->iGetDockedBodies(parked, 4), 0);  // on its way out
    // Another body in the slot keeps it in.
    cssShip* other = w.Fighter(D3DVECTOR(0, 400, 0));
    ASSERT_TRUE(w.door->bSetDocked(other, interior));
    EXPECT_FALSE(cssBodyDoor::bIsParkedInInterior(w.carrier, a));
    w.door->pTakeDocked(interior);
    EXPECT_TRUE(cssBodyDoor::bIsParkedInInterior(w.carrier, a));
    EXPECT_TRUE(a->prFindMission(MISSION_UNDOCK));
    std::string queue;
    for (const cssMission& m : a->Missions()) queue += std::string(m.pGetName()) + " ";
    EXPECT_TRUE(a->prFindMission(MISSION_JOINFORMATION)) << queue << " parent " << (w.carrier->pGetParent() == fleet);
    (void)fleet;
}

// --- Records ---------------------------------------------------------------------------------------

TEST(BodyDoorRecords, ADoorOpensAFrameATickAndItsAnimationComesBackWithTheModelRecord) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 2));
    const BodyNodeEffect& fx = w.door->ppDoors[1]->fx;
    const float frames = static_cast<float>(fx.iFrameEnd - fx.iFrameStart);
    // A body in its slot keeps the door from closing.
    ASSERT_TRUE(w.door->bSetDocked(w.Fighter(D3DVECTOR(400, 0, -100)), 1));
    w.door->vSetDoorState(1, 0);
    for (int t = 0; t < 3; ++t) w.door->vUpdate(1.0f, w.carrier);
    EXPECT_FLOAT_EQ(w.door->fGetDoorState(1), 3.0f / frames);
    EXPECT_FLOAT_EQ(w.door->fGetDoorState(0), 0.0f);  // the other stays shut
    for (bool compact : {false, true}) {
        cssStream s(256);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        w.carrier->vDumpModelInstance(s);
        const std::string saved = sStreamWritten(s);
        // Closed and played to its end, then read back half open.
        w.door->vSetDoorState(1, 1);
        for (int t = 0; t < 20; ++t) vStepNodeFrame(*w.door->ppDoors[1]);
        EXPECT_FLOAT_EQ(w.door->fGetDoorState(1), 0.0f);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, saved.data(), saved.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(w.carrier->bLoadModelInstance(in)) << compact;
        EXPECT_FLOAT_EQ(w.door->fGetDoorState(1), 3.0f / frames) << compact;
        EXPECT_FALSE(fx.bFinished);
        // The play flag follows: the door goes on opening, and finishes.
        for (int t = 0; t < 20; ++t) w.door->vUpdate(1.0f, w.carrier);
        EXPECT_EQ(w.door->aiDoorPlay[1], 1) << compact;
        EXPECT_FLOAT_EQ(w.door->fGetDoorState(1), 1.0f);
        EXPECT_TRUE(fx.bFinished);
        // Back to three frames open for the other form.
        w.door->vSetDoorState(1, 1);
        for (int t = 0; t < 20; ++t) vStepNodeFrame(*w.door->ppDoors[1]);
        w.door->vSetDoorState(1, 0);
        for (int t = 0; t < 3; ++t) w.door->vUpdate(1.0f, w.carrier);
    }
}

TEST(BodyDoorRecords, TheDoorRowsRoundTripInBothForms) {
    for (bool compact : {false, true}) {
        CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 2));
        w.world.vTick();
        cssStream s(256);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        w.door->vDumpParkings(s);
        const std::string first = sStreamWritten(s);
        if (!compact) {
            for (const char* row : {" DoorParkings: 2\n", " InteriorParks: 2\n iInteriorPlots: 2\n", " Radius: 30.",
                                    " MaxMaxRadius: 30."})
                EXPECT_NE(first.find(row), std::string::npos) << row << "\n" << first;
        }
        const int32_t dockId = w.door->pGetDockFormation(1)->iBodyTransformId;
        w.door->pGetDockFormation(1)->iBodyTransformId = 999;
        w.door->ppfPlotLength[1][1] = 5.0f;
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, first.data(), first.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(w.door->bLoadParkings(in, w.carrier)) << compact;
        EXPECT_EQ(w.door->pGetDockFormation(1)->iBodyTransformId, dockId);
        EXPECT_FLOAT_EQ(w.door->ppfPlotLength[1][1], 30.0f);
        // A record of more plots than the reader has reads them into scratch
        // formations; a bad count is refused.
        CarrierWorld small(CarrierSpecOf(2, 0, 2, 2, 1));
        cssStream more(16);
        more.bOpenBuffer(compact ? STREAM_COMPACT : 0, first.data(), first.size(), STREAM_SEPARATORS);
        EXPECT_TRUE(small.door->bLoadParkings(more, small.carrier)) << compact;
    }
}

TEST(BodyDoor, HidingTheCarrierHidesTheBodiesOnItsPlotsAndInItsSlotsAndShowingShowsThem) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    ASSERT_TRUE(w.door);
    cssShip* parked = w.Fighter(D3DVECTOR(0, 0, 10));
    cssShip* docked = w.Fighter(D3DVECTOR(0, 0, 30));
    cssShip* outside = w.Fighter(D3DVECTOR(400, 0, 0));
    cssFixedFormation* plot = w.door->pGetPlotFormation(0, 0);
    ASSERT_TRUE(plot);
    ASSERT_TRUE(plot->bAddMember(parked));
    ASSERT_TRUE(w.door->bSetDocked(docked, 1));
    const int outsideShown = outside->iDisplayFlag;
    w.carrier->vSetDisplayed(0);
    EXPECT_EQ(w.carrier->iDisplayFlag, 0);
    EXPECT_EQ(parked->iDisplayFlag, 0);
    EXPECT_EQ(docked->iDisplayFlag, 0);
    EXPECT_EQ(outside->iDisplayFlag, outsideShown);  // not the carrier's: untouched
    w.carrier->vSetDisplayed(1);
    EXPECT_EQ(parked->iDisplayFlag, 1);
    EXPECT_EQ(docked->iDisplayFlag, 1);
    // A body that has left its slot no longer follows the carrier.
    EXPECT_EQ(w.door->pTakeDocked(1), docked);
    w.carrier->vSetDisplayed(0);
    EXPECT_EQ(docked->iDisplayFlag, 1);
    EXPECT_EQ(parked->iDisplayFlag, 0);
}

// --- Launching an orbiting unit ----------------------------------------------------------------------

TEST(BodyDoorLaunch, AnOrbitingUnitComesOutForTheOwnerAndCirclesSlowlyWhereItStands) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    ASSERT_TRUE(w.door);
    cssFormation* around = w.door->pGetDockFormation(0);
    ASSERT_TRUE(around);
    // A deployer without an interior launches nothing; one with a hangar
    // launches the unit there.
    cssShip* bare = w.world.pAddShip(&w.fighterModel, &w.capitalType.type, 0, D3DVECTOR(0, 0, 1000),
                                     D3DVECTOR(0, 0, 0));
    const auto before = w.world.players.Bodies(0);
    vCreateOrbitingBody(bare, &w.fighterType.type, around);
    EXPECT_EQ(w.world.players.Bodies(0).size(), before.size());
    cssShip* deployer = w.world.pAddShip(&w.carrierModel, &w.capitalType.type, 0, D3DVECTOR(0, 0, -1000),
                                         D3DVECTOR(0, 0, 0));
    w.world.vTick();  // its hangar's plots stand where it stands
    const auto withDeployer = w.world.players.Bodies(0);
    vCreateOrbitingBody(deployer, &w.fighterType.type, around);
    const auto bodies = w.world.players.Bodies(0);
    ASSERT_EQ(bodies.size(), withDeployer.size() + 1);
    cssBodyTransform* unit = nullptr;
    for (cssBodyTransform* b : bodies)
        if (std::find(withDeployer.begin(), withDeployer.end(), b) == withDeployer.end()) unit = b;
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->iOwner, deployer->iOwner);
    EXPECT_NE(unit, static_cast<cssBodyTransform*>(deployer));
    // Launched in the deployer's hangar, not at the world's origin.
    const D3DVECTOR off = unit->TranslationVector - deployer->TranslationVector;
    EXPECT_LT(std::sqrt(off.x * off.x + off.y * off.y + off.z * off.z), deployer->fRadiusMax);
    ASSERT_GT(unit->iMissionCount(), 0);
    EXPECT_EQ(unit->pGetMission(0)->iType, MISSION_ORBIT);
    auto* orbit = dynamic_cast<cssCommandOrbit*>(unit->pGetCurrentCommand());
    ASSERT_TRUE(orbit) << unit->pGetCurrentCommandName();
    EXPECT_EQ(orbit->prGetTarget(), static_cast<cssWorldTransform*>(around));
    D3DVECTOR spin;
    orbit->vGetAngularSpeed(&spin);
    EXPECT_FLOAT_EQ(spin.x, 0.0f);
    EXPECT_FLOAT_EQ(spin.y, 0.0005f);
    EXPECT_FLOAT_EQ(spin.z, 0.0f);
    EXPECT_EQ(orbit->bIsRefRelative, 0);
    // The orbit is fitted where the unit came out: its point is the unit's place.
    const D3DVECTOR miss = orbit->rGoal() - unit->TranslationVector;
    EXPECT_LT(std::sqrt(miss.x * miss.x + miss.y * miss.y + miss.z * miss.z), 1.0f);
    EXPECT_GT(orbit->fGetDistance(), 0.0f);
}

// Flown for a while, a unit launched in its deployer's hangar and sent to
// orbit keeps its distance from what it circles. The deployer is placed a
// tick before: its hangar's plot must not hand the unit the jump from the
// world's origin to the deployer for motion.
TEST(BodyDoorLaunch, AnOrbitingUnitKeepsItsDistanceFromWhatItCircles) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    ASSERT_TRUE(w.door);
    cssFormation* around = w.door->pGetDockFormation(0);
    ASSERT_TRUE(around);
    cssShip* deployer = w.world.pAddShip(&w.carrierModel, &w.capitalType.type, 0, D3DVECTOR(0, 0, -1000),
                                         D3DVECTOR(0, 0, 0));
    w.world.vTick();
    const auto before = w.world.players.Bodies(0);
    vCreateOrbitingBody(deployer, &w.fighterType.type, around);
    cssBodyTransform* unit = nullptr;
    for (cssBodyTransform* b : w.world.players.Bodies(0))
        if (std::find(before.begin(), before.end(), b) == before.end()) unit = b;
    ASSERT_TRUE(unit);
    auto* orbit = dynamic_cast<cssCommandOrbit*>(unit->pGetCurrentCommand());
    ASSERT_TRUE(orbit);
    const float radius = orbit->fGetDistance();
    EXPECT_GT(radius, 0.0f);
    for (int t = 0; t < 60; ++t) w.world.vTick();
    ASSERT_EQ(unit->pGetMission(0)->iType, MISSION_ORBIT);
    const D3DVECTOR rel = unit->TranslationVector - around->TranslationVector;
    EXPECT_NEAR(std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z), radius, 0.1f * radius);
}

// A carrier's formations stand where it holds them from the moment it is
// placed, not at the world's origin: a unit launched a tick later is not
// thrown by its plot's first step, and leaves its hangar at a crawl.
TEST(BodyDoorLaunch, AUnitLaunchedJustAfterItsCarrierIsPlacedStaysInTheHangar) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    cssShip* deployer = w.world.pAddShip(&w.carrierModel, &w.capitalType.type, 0, D3DVECTOR(0, 0, -1000),
                                         D3DVECTOR(0, 0, 0));
    ASSERT_TRUE(deployer->pDoor);
    ASSERT_GT(deployer->pDoor->iPlotCount(0), 0);
    auto gap = [&](const cssWorldTransform* t) { return Magnitude(t->TranslationVector - deployer->TranslationVector); };
    EXPECT_LT(gap(deployer->pDoor->pGetPlotFormation(0, 0)), deployer->fRadiusMax);
    EXPECT_LT(gap(deployer->pDoor->pGetDockFormation(0)), 3.0f * deployer->fRadiusMax);
    w.world.vTick();
    EXPECT_LT(Magnitude(deployer->pDoor->pGetPlotFormation(0, 0)->rTranslationSpeed), 0.001f);
    cssBodyTransform* unit = Players_Units().prLaunchUnit(0, &w.fighterType.type, deployer);
    ASSERT_TRUE(unit);
    EXPECT_LT(Magnitude(unit->rTranslationSpeed), 0.001f);
    for (int t = 0; t < 3; ++t) {
        w.world.vTick();
        EXPECT_LT(gap(unit), deployer->fRadiusMax) << t;
        EXPECT_LT(Magnitude(unit->rTranslationSpeed), 10.0f) << t;
    }
}

TEST(BodyDoorLaunch, WithoutATargetTheUnitIsOnlyLaunchedAndWithoutATypeNothingIs) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    const size_t before = w.world.players.Bodies(0).size();
    vCreateOrbitingBody(w.carrier, nullptr, w.door ? w.door->pGetDockFormation(0) : nullptr);
    vCreateOrbitingBody(nullptr, &w.fighterType.type, nullptr);
    EXPECT_EQ(w.world.players.Bodies(0).size(), before);
    vCreateOrbitingBody(w.carrier, &w.fighterType.type, nullptr);
    ASSERT_EQ(w.world.players.Bodies(0).size(), before + 1);
    for (cssBodyTransform* b : w.world.players.Bodies(0)) {
        const cssMission* head = b->pGetMission(0);
        EXPECT_TRUE(!head || head->iType != MISSION_ORBIT) << b->acName;
    }
}

}  // namespace
