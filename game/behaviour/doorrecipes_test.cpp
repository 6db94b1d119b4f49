// The door, interior and boarding recipes at a carrier with doors, berths,
// interiors and plots: the commands each builds (class, type, group,
// operation and what decides where the unit goes), the docking slots taken
// while the order is made, and the reports of the failures.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "game/behaviour/dockcommands.h"
#include "game/behaviour/doorrecipes.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/theftcommands.h"
#include "game/bodies/character.h"
#include "game/bodies/simulation.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/pathtable.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/world/testing/carrierworld.h"

namespace {

// The scenario editor's mode, on while the object lives.
struct ScenarioEditScope : DeveloperKeys {
    bool bScenarioEditMode() override { return true; }
    qel::Installed<DeveloperKeys>::Scope scope{this};
};

class DoorRecipes : public ::testing::Test, protected CarrierWorld {
protected:
    TestUnitType bigType{4, 57, 900.0f, 1.0f, 2.0f, 1.0f, 20.0f};
    cssShip* S;

    // Three doors and berths, three interiors of six plots.
    DoorRecipes() : CarrierWorld(CarrierSpecOf(3, 0, 3, 3, 6)) {
        world.bFeedSound = false;
        S = Fighter(D3DVECTOR(0, 0, 500));
    }

    // Each command as "TYPE pN opM", with the request's parameters and the
    // follow command's markers.
    static std::string Describe(const cssOrder& o) {
        std::string text;
        for (const cssCommand& c : o.commands) {
            text += (text.empty() ? "" : "; ") + std::string(c.pGetName()) + " p" + std::to_string(c.iPriority) + " op" +
                    std::to_string(c.iCommandOp);
            if (const auto* r = dynamic_cast<const cssCommandRequest*>(&c))
                text += " d=" + std::to_string(r->iDirection) + " s=" + std::to_string(r->iSpecial);
            if (const auto* f = dynamic_cast<const cssCommandFollow*>(&c))
                text += " markers=" + std::to_string(f->iMarkersNbr) + (f->bMarkersDir ? " up" : " down");
        }
        return text;
    }
    cssOrder* pBuild(int32_t type, const cssTargetArg& t3, cssTransformAI* body) {
        return Behaviour_prMakeOrder(type, carrier, carrier, t3, body);
    }
    static bool bSame(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

TEST_F(DoorRecipes, EnteringUsesTheDoorAndPlaceOfTheThirdTargetAndTakesTheSlotFirst) {
    cssOrder* o = pBuild(ORDER_ENTER_INTERIOR, cssTargetArg::Pair16(2, 5), S);
    // Slot 2 is the unit's before any command ran.
    EXPECT_EQ(door->pGetDocked(2), S);
    // The door has a node and its berth a path of two points (busy).
    EXPECT_EQ(Describe(*o),
              "COMMAND_REQUEST_OCCUPANCY p0 op2 d=2 s=-1; COMMAND_REQUEST_UVANIM p0 op2 d=1 s=2; COMMAND_REACH p0 op1; "
              "COMMAND_REQUEST_POWER p1 op2 d=-10 s=-1; COMMAND_REACH p2 op1; COMMAND_WAITON_ALIAS p2 op2; "
              "COMMAND_FOLLOW p3 op2 markers=4 down; COMMAND_FOLLOW p4 op2 markers=1 down; "
              "COMMAND_REQUEST_REPAIR_FULL p4 op2 d=0 s=100");
    const DoorRecipePoints P = DoorRecipe_Points(door, 2);
    auto* approach = dynamic_cast<cssCommandMove*>(o->prGetCommand(2));
    ASSERT_NE(approach, nullptr);
    EXPECT_TRUE(bSame(approach->stcMove::rRefMoveOffset, P.rDoorB));
    EXPECT_TRUE(bSame(approach->stcFace::rRefFaceOffset, P.rDoorA));
    EXPECT_EQ(approach->bFaceBeforeMove, 0);
    EXPECT_FLOAT_EQ(approach->stcMove::fStopDistance, 0.01f);
    // The tolerance: the larger of a tenth of the door's size and half the unit's radius.
    EXPECT_FLOAT_EQ(approach->stcMove::fTolerance, std::max(P.fDoorSize * 0.1f, S->fRadiusMax * 0.5f));
    // The last walk ends at the stand point facing place 5 of interior 2.
    auto* last = dynamic_cast<cssCommandFollow*>(o->prGetCommand(7));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(bSame(last->stcFace::rRefFaceOffset, DoorRecipe_PlacePoint(door, 2, 5)));
    EXPECT_TRUE(bSame(last->rGetMarkerPosition(0), P.rStand) || last->bIsMarkerRelative);
    EXPECT_EQ(last->stcFace::bFaceAway, 0);
    vDestroyEntry(o);
}

TEST_F(DoorRecipes, ABigUnitFacesAwayOnItsLastWalkAndAlignsWithinTwoDegrees) {
    cssShip* big = Ship(bigType, D3DVECTOR(100, 0, 500), D3DVECTOR(0, 0, 1));
    cssOrder* o = pBuild(ORDER_ENTER_INTERIOR, cssTargetArg::Pair16(0, 1), big);
    auto* align = dynamic_cast<cssCommandMove*>(o->prGetCommand(4));
    ASSERT_NE(align, nullptr);
    EXPECT_FLOAT_EQ(align->stcFace::fTolerance, 0.034906585f);
    EXPECT_EQ(align->stcFace::iTypeOfFace, 2);
    EXPECT_EQ(align->bReturnWhenFaced, 1);
    auto* last = dynamic_cast<cssCommandFollow*>(o->prGetCommand(7));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->stcFace::bFaceAway, 1);
    vDestroyEntry(o);
}

TEST_F(DoorRecipes, EnteringThroughADoorTheCarrierLacksReportsAndBuildsNothing) {
    cssOrder* o = pBuild(ORDER_ENTER_INTERIOR, cssTargetArg::Pair16(7, 0), S);
    EXPECT_TRUE(o->commands.empty());
    EXPECT_STREQ(pcLastBehaviourReport(), "cssOrder::bCreateOrder: ORDER_ENTER_INTERIOR: Cant find interior door");
    vDestroyEntry(o);
}

TEST_F(DoorRecipes, ExitingWalksOutThroughTheDoorAndFreesTheSlot) {
    // Not in a slot: no door to leave by.
    cssOrder* lost = pBuild(ORDER_EXIT_INTERIOR, {}, S);
    EXPECT_TRUE(lost->commands.empty());
    EXPECT_STREQ(pcLastBehaviourReport(), "cssOrder::bCreateOrder: ORDER_EXIT_INTERIOR: Cant find interior door");
    vDestroyEntry(lost);
    ASSERT_TRUE(door->bSetDocked(S, 1));
    cssOrder* o = pBuild(ORDER_EXIT_INTERIOR, {}, S);
    EXPECT_EQ(Describe(*o),
              "COMMAND_REACH p0 op2; COMMAND_REQUEST_POWER p0 op2 d=10 s=0; COMMAND_REQUEST_OCCUPANCY p0 op2 d=1 s=-1; "
              "COMMAND_FOLLOW p1 op2 markers=5 up; COMMAND_REQUEST_UVANIM p1 op2 d=1 s=1; COMMAND_FREE p2 op1; "
              "COMMAND_REQUEST_UVANIM p2 op2 d=0 s=1; COMMAND_REQUEST_VACANCY p2 op2 d=1 s=-1; "
              "COMMAND_REQUEST_POWER p2 op1 d=20 s=-1");
    const DoorRecipePoints P = DoorRecipe_Points(door, 1);
    auto* start = dynamic_cast<cssCommandMove*>(o->prGetCommand(0));
    EXPECT_TRUE(bSame(start->stcMove::rRefMoveOffset, P.rStand));
    EXPECT_TRUE(bSame(start->stcFace::rRefFaceOffset, P.rStandFace));
    EXPECT_FLOAT_EQ(start->stcMove::fStopDistance, 4.0f);
    EXPECT_EQ(start->stcMove::bComputeToleranceToRadius, 1);
    EXPECT_EQ(start->stcMove::bIsAvoiding, 0);
    vDestroyEntry(o);
}

TEST_F(DoorRecipes, AnExitWithoutADoorNodeOrABusyDoorReportsNoWayOnceAndGoesOn) {
    // A berth with a single point is not busy, and a carrier without doors has no door node.
    CarrierSpec spec;
    spec.iDoors = 0;
    cssBodyModel bare = CarrierModel(spec);
    for (int i = 1; i <= 3; ++i) pCarrierNode(bare, "PARK", i)->markers.resize(1);
    cssShip* base = world.pAddShip(&bare, &carrierType.type, 0, D3DVECTOR(0, 0, -900), D3DVECTOR(0, 0, -800));
    ASSERT_NE(base->pDoor, nullptr);
    ASSERT_TRUE(base->pDoor->bSetDocked(S, 0));
    const int reports = iBehaviourReportCount();
    cssOrder* o = Behaviour_prMakeOrder(ORDER_EXIT_INTERIOR, base, base, {}, S);
    EXPECT_EQ(iBehaviourReportCount(), reports + 1);
    EXPECT_STREQ(pcLastBehaviourReport(), "cssOrder::bCreateOrder: ORDER_EXIT_INTERIOR: No exit way found");
    EXPECT_EQ(Describe(*o),
              "COMMAND_REACH p0 op2; COMMAND_REQUEST_POWER p0 op2 d=10 s=0; COMMAND_REQUEST_OCCUPANCY p0 op2 d=0 s=-1; "
              "COMMAND_FREE p1 op1; COMMAND_REQUEST_VACANCY p1 op2 d=0 s=-1; COMMAND_REQUEST_POWER p1 op1 d=20 s=-1");
    vDestroyEntry(o);
}

TEST_F(DoorRecipes, LeavingAndTakingAPlotAndTheSlotsOnTheWay) {
    // Taking plot (1, 3): the join and the vacancy of slot 1.
    cssOrder* dock = pBuild(ORDER_DOCK_INTERIOR, cssTargetArg::Pair16(1, 3), S);
    EXPECT_EQ(Describe(*dock), "COMMAND_JOINFORMATION p0 op2; COMMAND_REQUEST_VACANCY p0 op2 d=1 s=-1");
    auto* join = dynamic_cast<cssCommandJoinFormation*>(dock->prGetCommand(0));
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(join->MovingObject(), door->pGetPlotFormation(1, 3));
    vDestroyEntry(dock);
    // Parked on plot (2, 0): leaving takes the unit into slot 2 while the order is made.
    ASSERT_TRUE(door->pGetPlotFormation(2, 0)->bAddMember(S, -1));
    cssOrder* undock = pBuild(ORDER_UNDOCK_INTERIOR, {}, S);
    EXPECT_EQ(Describe(*undock), "COMMAND_REQUEST_MEMBERSHIP p0 op1 d=0 s=-1; COMMAND_REQUEST_OCCUPANCY p0 op2 d=2 s=-1");
    EXPECT_EQ(door->pGetDocked(2), S);
    EXPECT_EQ(undock->prGetCommand(0)->prGetTarget(), door->pGetPlotFormation(2, 0));
    vDestroyEntry(undock);
    // Not parked at this carrier: nothing, with the report.
    door->pGetPlotFormation(2, 0)->bRemoveMember(S);
    cssOrder* none = pBuild(ORDER_UNDOCK_INTERIOR, {}, S);
    EXPECT_TRUE(none->commands.empty());
    EXPECT_STREQ(pcLastBehaviourReport(),
                 "cssOrder::bCreateOrder: ORDER_UNDOCK_INTERIOR: Cant find parking place to exit from");
    vDestroyEntry(none);
}

TEST_F(DoorRecipes, BoardingHidingAndBuildingApproachTheTarget) {
    TestUnitType commandoType{SHIP_FIGHTER, 61, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssShip* commando = Ship(commandoType, D3DVECTOR(0, 50, 500), D3DVECTOR(0, 0, 1), 1);
    // A commando craft at direction 4 stands at (1, 0.5, 0) times the larger
    // of 1.5 times the victim's radius and 100.
    cssOrder* steal = Behaviour_prMakeOrder(ORDER_STEAL, S, S, cssTargetArg::Int(4), commando);
    auto* move = dynamic_cast<cssCommandMove*>(steal->prGetCommand(0));
    ASSERT_NE(move, nullptr);
    const float reach = std::max(1.5f * S->fRadiusMax, 100.0f);
    EXPECT_TRUE(bSame(move->stcMove::rRefMoveOffset, D3DVECTOR(reach, 0.5f * reach, 0)));
    EXPECT_EQ(move->stcFace::bForceRefUp, 1);
    EXPECT_EQ(Describe(*steal), "COMMAND_REACH p0 op1; COMMAND_DEPLOY_COMMANDO p1 op1");
    vDestroyEntry(steal);
    // A carrier (a unit type above 91 of races 0 and 1) is boarded through its door.
    ASSERT_GT(carrier->iGetUnitType(), 91);
    cssOrder* board = Behaviour_prMakeOrder(ORDER_STEAL, carrier, carrier, cssTargetArg::Int(4), commando);
    EXPECT_EQ(Describe(*board), "COMMAND_REACH p0 op1; COMMAND_REQUEST_ENTER_INTERIOR p1 op1 d=0 s=-1");
    vDestroyEntry(board);
    // Building with no free build slot hovers 1.5 times above the builder first.
    cssOrder* build = Behaviour_prMakeOrder(ORDER_BUILD, carrier, carrier, {}, S);
    EXPECT_EQ(Describe(*build), "COMMAND_REACH p0 op1; COMMAND_BUILD p1 op1");
    auto* hover = dynamic_cast<cssCommandMove*>(build->prGetCommand(0));
    EXPECT_TRUE(bSame(hover->stcMove::rRefMoveOffset, DoorRecipe_HoverPoint(carrier, S) * 1.5f));
    EXPECT_GT(hover->stcMove::rRefMoveOffset.y, 0.0f);
    vDestroyEntry(build);
    // Hiding: above the target, powered down, and held there.
    cssOrder* hide = Behaviour_prMakeOrder(ORDER_HIDE, carrier, carrier, {}, S);
    EXPECT_EQ(Describe(*hide), "COMMAND_REACH p0 op1; COMMAND_REQUEST_POWER p1 op1 d=-20 s=1; COMMAND_REACH p2 op1");
    vDestroyEntry(hide);
    // A unit of another type than the commando craft has no silo to return to.
    cssOrder* back = Behaviour_prMakeOrder(ORDER_REATTACH, {}, {}, {}, S);
    EXPECT_EQ(Describe(*back), "COMMAND_NONE p0 op1");
    vDestroyEntry(back);
}

TEST_F(DoorRecipes, ParkingJoinsTheExternalParkingTheCarrierGivesTheVisitor) {
    ASSERT_NE(carrier->pSubSystem, nullptr);
    ASSERT_EQ(carrier->pSubSystem->ppExternalParkings.size(), 3u);
    cssShip* big = Ship(capitalType, D3DVECTOR(-100, 0, 500), D3DVECTOR(0, 0, 1));
    // A fighter and a capital ship wait in different parkings.
    for (cssShip* visitor : {S, big}) {
        cssOrder* o = pBuild(ORDER_PARK, cssTargetArg::Int(0), visitor);
        EXPECT_EQ(Describe(*o), "COMMAND_JOINFORMATION p0 op1");
        auto* join = dynamic_cast<cssCommandJoinFormation*>(o->prGetCommand(0));
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(join->MovingObject(), carrier->pSubSystem->pGetExternalParking(visitor));
        vDestroyEntry(o);
    }
    EXPECT_NE(carrier->pSubSystem->pGetExternalParking(S), carrier->pSubSystem->pGetExternalParking(big));
    // A body without parkings takes nobody: nothing is built.
    cssOrder* none = Behaviour_prMakeOrder(ORDER_PARK, big, big, cssTargetArg::Int(0), S);
    EXPECT_TRUE(none->commands.empty());
    vDestroyEntry(none);
}

TEST_F(DoorRecipes, AUnitCarryingAnArtifactDropsItOffInside) {
    ASSERT_NE(S->pUnitDyn, nullptr);
    // The technology's type and size: both set is an artifact on board.
    for (bool carries : {false, true}) {
        S->pUnitDyn->fSpecial[1] = carries ? 3.0f : -1.0f;
        S->pUnitDyn->fSpecial[2] = carries ? 2.0f : -1.0f;
        cssOrder* o = pBuild(ORDER_ENTER_INTERIOR, cssTargetArg::Pair16(1, 0), S);
        ASSERT_FALSE(o->commands.empty());
        const cssCommand& last = *o->prGetCommand(static_cast<int>(o->commands.size()) - 1);
        const cssCommand& before = *o->prGetCommand(static_cast<int>(o->commands.size()) - 2);
        EXPECT_EQ(std::string(last.pGetName()) == "COMMAND_DROP_OFF_ARTIFACT", carries) << Describe(*o);
        if (carries) {
            // It joins the group of the repair before it.
            EXPECT_EQ(last.iPriority, before.iPriority);
            EXPECT_EQ(last.prGetTarget(), carrier);
        }
        door->pTakeDocked(1);
        vDestroyEntry(o);
    }
    // Only one of the two set is no artifact.
    S->pUnitDyn->fSpecial[1] = 3.0f;
    S->pUnitDyn->fSpecial[2] = -1.0f;
    cssOrder* half = pBuild(ORDER_ENTER_INTERIOR, cssTargetArg::Pair16(1, 0), S);
    EXPECT_EQ(Describe(*half).find("COMMAND_DROP_OFF_ARTIFACT"), std::string::npos);
    vDestroyEntry(half);
}

TEST_F(DoorRecipes, HidingInTheScenarioEditorPlacesTheBodyAtOnceOrReleasesTheOneHiddenThere) {
    ScenarioEditScope editMode;
    ASSERT_NE(S->prGiveMission(MISSION_HIDE, carrier, carrier), nullptr);
    // Powered down and put at 1.5 times the hover point, in the carrier's frame.
    const D3DVECTOR A = Glide_rToWorld(*carrier, DoorRecipe_HoverPoint(carrier, S) * 1.5f);
    EXPECT_LT(Magnitude(S->TranslationVector - A), 1e-3f);
    EXPECT_LT(Magnitude(S->rPositionOld - A), 1e-3f);
    EXPECT_EQ(S->bIsPoweredup, 0);
    ASSERT_EQ(S->pGetMission(0)->iType, MISSION_HIDE);
    // A second body hiding in the same carrier frees the first and stays put.
    cssShip* T = Fighter(D3DVECTOR(0, 0, 700));
    ASSERT_NE(T->prGiveMission(MISSION_HIDE, carrier, carrier), nullptr);
    EXPECT_EQ(S->pGetMission(0)->iType, MISSION_FREE);
    EXPECT_LT(Magnitude(T->TranslationVector - D3DVECTOR(0, 0, 700)), 1e-3f);
    // Nothing moves in the editor before the hold: no approach, no power request.
    EXPECT_EQ(Describe(*T->pGetMission(0)->orders.ptr(0)), "COMMAND_REACH p0 op1");
}

TEST_F(DoorRecipes, APodCraftReturnsToTheNearestFreeSiloOfItsOwnersTransports) {
    TestUnitType transportType{SHIP_CAPITAL, TROOP_TRANSPORT, 100.0f, 1.0f, 3.0f, 2.0f, 5.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 10.0f, 1.0f, 6.0f, 2.0f, 1.0f};
    // Two silos along x, their lines pointing out of the hull.
    cssBodyModel transportModel;
    transportModel.name = "transport";
    transportModel.fRadius = 40.0f;
    for (int i = 0; i < 2; ++i) {
        const float side = i == 0 ? -1.0f : 1.0f;
        BodyNode silo;
        silo.name = silo.partName = i == 0 ? "POD01" : "POD02";
        silo.rMax = D3DVECTOR(1, 1, 1);
        silo.rPivot = D3DVECTOR(side * 5.0f, 0, 0);
        silo.rBarrelPivot = D3DVECTOR(side * 20.0f, 0, 0);
        silo.rTip = D3DVECTOR(side * 30.0f, 0, 0);
        silo.bHasTip = 1;
        transportModel.nodes.push_back(silo);
    }
    auto transport = [&](const D3DVECTOR& at, int owner, bool freeSilo) {
        cssShip* t = world.pAddShip(&transportModel, &transportType.type, owner, at, at + D3DVECTOR(0, 0, 1));
        EXPECT_TRUE(t->pSubSystem && t->pSubSystem->pDetachable);
        if (freeSilo) t->pSubSystem->pDetachable->vSetVisible(1, false);
        return t;
    };
    cssShip* pod = Ship(podType, D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, 1));
    cssShip* home = transport(D3DVECTOR(0, 0, 2600), 0, true);
    transport(D3DVECTOR(0, 0, 2300), 1, true);   // another player's: not the pod's
    transport(D3DVECTOR(0, 0, 2200), 0, false);  // every silo taken
    cssOrder* o = Behaviour_prMakeOrder(ORDER_REATTACH, {}, {}, {}, pod);
    EXPECT_EQ(Describe(*o), "COMMAND_REACH p0 op1; COMMAND_REACH p1 op1; COMMAND_REQUEST_ATTACH p2 op1 d=1 s=0");
    // Over the silo's tip facing out along its line, then down to its pivot.
    auto* over = dynamic_cast<cssCommandMove*>(o->prGetCommand(0));
    auto* in = dynamic_cast<cssCommandMove*>(o->prGetCommand(1));
    ASSERT_TRUE(over && in);
    EXPECT_EQ(over->MovingObject(), home);
    EXPECT_TRUE(bSame(over->stcMove::rRefMoveOffset, D3DVECTOR(30, 0, 0)));
    EXPECT_TRUE(bSame(over->stcFace::rRefFaceOffset, D3DVECTOR(40, 0, 0)));
    EXPECT_TRUE(bSame(in->stcMove::rRefMoveOffset, D3DVECTOR(20, 0, 0)));
    EXPECT_EQ(in->stcMove::bIsAvoiding, 0);
    // The silo is reserved while the craft is on its way.
    EXPECT_EQ(home->pSubSystem->pDetachable->bIsRequested[1], 1);
    vDestroyEntry(o);
    world.vClear();
}


// A path of the target's path table through the given points, with its mark.
BodyPath RecipeTestPath(std::initializer_list<D3DVECTOR> points, int mark) {
    BodyPath p;
    p.points = points;
    p.iMark = mark;
    return p;
}

TEST_F(DoorRecipes, HidingWalksTheNearestFreeWayOfTheTargetToAPlaceThatHoldsTheUnit) {
    const float r = S->fRadiusMax;
    ASSERT_GT(r, 0.0f);
    // Way 0 is held; way 1 is free and nearest: its points leave P0 by 0.5 r,
    // then 4 r; way 2 is free but far.
    const D3DVECTOR P0(0, 10, 0);
    carrier->pathTable.paths = {
        RecipeTestPath({D3DVECTOR(0, 0, 490), D3DVECTOR(0, 0, 495)}, 1),
        RecipeTestPath({P0, P0 + D3DVECTOR(0, 0, 0.5f * r), P0 + D3DVECTOR(0, 0, 4 * r), P0 + D3DVECTOR(0, 0, 8 * r),
                        P0 + D3DVECTOR(0, 0, 12 * r), P0 + D3DVECTOR(0, 0, 16 * r)},
                       0),
        RecipeTestPath({D3DVECTOR(0, 0, -1000), D3DVECTOR(0, 0, -1100)}, 0)};
    const BodyPath& way = carrier->pathTable.paths[1];
    cssOrder* o = Behaviour_prMakeOrder(ORDER_HIDE, carrier, carrier, {}, S);
    // In from the way's start (P5, facing P4), along its last four points
    // (P2 is the first far enough from P0), powered down, held at P2 facing P3.
    EXPECT_EQ(Describe(*o), "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=4 down; "
                            "COMMAND_REQUEST_POWER p2 op1 d=-20 s=1; COMMAND_REACH p3 op1");
    auto* in = dynamic_cast<cssCommandMove*>(o->prGetCommand(0));
    auto* walk = dynamic_cast<cssCommandFollow*>(o->prGetCommand(1));
    auto* hold = dynamic_cast<cssCommandMove*>(o->prGetCommand(3));
    ASSERT_TRUE(in && walk && hold);
    EXPECT_TRUE(bSame(in->stcMove::rRefMoveOffset, way.points[5]));
    EXPECT_TRUE(bSame(in->stcFace::rRefFaceOffset, way.points[4]));
    EXPECT_FLOAT_EQ(in->stcMove::fStopDistance, r);
    EXPECT_FLOAT_EQ(in->stcMove::fTolerance, r);
    EXPECT_EQ(in->stcMove::bComputeStopDistance, 0);
    EXPECT_EQ(walk->stcFace::bForceRefUp, 1);
    EXPECT_EQ(walk->bIsMarkerRelative, 1);
    EXPECT_TRUE(bSame(hold->stcMove::rRefMoveOffset, way.points[2]));
    EXPECT_TRUE(bSame(hold->stcFace::rRefFaceOffset, way.points[3]));
    EXPECT_EQ(hold->stcMove::bForever, 1);
    vDestroyEntry(o);
    // With way 1 held, the far way: too short to search, it walks its last
    // three points (here both) and holds at P0 facing P1.
    carrier->pathTable.paths[1].iMark = 1;
    cssOrder* far = Behaviour_prMakeOrder(ORDER_HIDE, carrier, carrier, {}, S);
    EXPECT_EQ(Describe(*far), "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=2 down; "
                              "COMMAND_REQUEST_POWER p2 op1 d=-20 s=1; COMMAND_REACH p3 op1");
    auto* farHold = dynamic_cast<cssCommandMove*>(far->prGetCommand(3));
    ASSERT_NE(farHold, nullptr);
    EXPECT_TRUE(bSame(farHold->stcMove::rRefMoveOffset, D3DVECTOR(0, 0, -1000)));
    EXPECT_TRUE(bSame(farHold->stcFace::rRefFaceOffset, D3DVECTOR(0, 0, -1100)));
    vDestroyEntry(far);
    // Every way held: the unit hides above the target.
    carrier->pathTable.paths[2].iMark = 1;
    cssOrder* above = Behaviour_prMakeOrder(ORDER_HIDE, carrier, carrier, {}, S);
    EXPECT_EQ(Describe(*above), "COMMAND_REACH p0 op1; COMMAND_REQUEST_POWER p1 op1 d=-20 s=1; COMMAND_REACH p2 op1");
    vDestroyEntry(above);
}

TEST_F(DoorRecipes, HidingInAWayInTheScenarioEditorPlacesTheBodyWhereTheWayHoldsIt) {
    ScenarioEditScope editMode;
    const float r = S->fRadiusMax;
    carrier->pathTable.paths = {RecipeTestPath(
        {D3DVECTOR(0, 30, 0), D3DVECTOR(0, 30, 3 * r), D3DVECTOR(0, 30, 6 * r), D3DVECTOR(0, 30, 9 * r),
         D3DVECTOR(0, 30, 12 * r)},
        0)};
    ASSERT_NE(S->prGiveMission(MISSION_HIDE, carrier, carrier), nullptr);
    EXPECT_EQ(Describe(*S->pGetMission(0)->orders.ptr(0)), "COMMAND_REACH p0 op1");
    EXPECT_LT(Magnitude(S->TranslationVector - Glide_rToWorld(*carrier, D3DVECTOR(0, 30, 3 * r))), 1e-3f);
}

TEST_F(DoorRecipes, ABoarderOfTheHullWalksTheVictimsWayAndHoldsFacingAlongIt) {
    TestUnitType commandoType{SHIP_FIGHTER, 61, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssShip* commando = Ship(commandoType, D3DVECTOR(0, 50, 500), D3DVECTOR(0, 0, 1), 1);
    // A cargo ship (unit type 57) is boarded over its hull.
    cssShip* victim = Ship(bigType, D3DVECTOR(300, 0, 0), D3DVECTOR(0, 0, 1));
    victim->pathTable.paths.resize(3);
    victim->pathTable.paths[2] =
        RecipeTestPath({D3DVECTOR(10, 5, -20), D3DVECTOR(10, 5, -30), D3DVECTOR(0, 20, -40)}, 0);
    struct Case {
        int race, way;
        const char* commands;
        D3DVECTOR first, stand, face;
    } cases[] = {
        // Race 0 stands off the hull: every point pushed out; the face point
        // P1 + 10 (P0 - P1) = (11.5, 6, 69) is turned a quarter about x.
        {0, 2, "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=3 down; COMMAND_REACH p2 op1; COMMAND_STEAL p2 op2",
         D3DVECTOR(1.5f, 21, -41), D3DVECTOR(11.5f, 6, -21), D3DVECTOR(11.5f, -69, 6)},
        {1, 2, "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=3 down; COMMAND_REACH p2 op1; COMMAND_STEAL p2 op2",
         D3DVECTOR(0, 20, -40), D3DVECTOR(10, 5, -20), D3DVECTOR(10, 5, 70)},
        // No such way: straight to the stand offset of the race.
        {0, 5, "COMMAND_REACH p0 op1; COMMAND_REACH p1 op1; COMMAND_STEAL p1 op2",
         D3DVECTOR(1.5f, 2.15783f, -2.5875f), D3DVECTOR(1.5f, 2.15783f, -2.5875f), D3DVECTOR(0, 0, 0)},
        {1, 5, "COMMAND_REACH p0 op1; COMMAND_REACH p1 op1; COMMAND_STEAL p1 op2",
         D3DVECTOR(0, 0.62783f, -1.5875f), D3DVECTOR(0, 0.62783f, -1.5875f), D3DVECTOR(0, 0, 0)},
    };
    for (const Case& c : cases) {
        commando->iRaceId = c.race;
        cssOrder* o = Behaviour_prMakeOrder(ORDER_STEAL, victim, victim, cssTargetArg::Int(c.way), commando);
        EXPECT_EQ(Describe(*o), c.commands) << c.race << " " << c.way;
        auto* first = dynamic_cast<cssCommandMove*>(o->prGetCommand(0));
        auto* hold = dynamic_cast<cssCommandMove*>(o->prGetCommand(static_cast<int>(o->commands.size()) - 2));
        ASSERT_TRUE(first && hold);
        EXPECT_LT(Magnitude(first->stcMove::rRefMoveOffset - c.first), 1e-5f) << c.race << " " << c.way;
        EXPECT_LT(Magnitude(hold->stcMove::rRefMoveOffset - c.stand), 1e-5f) << c.race << " " << c.way;
        EXPECT_LT(Magnitude(hold->stcFace::rRefFaceOffset - c.face), 1e-5f) << c.race << " " << c.way;
        EXPECT_EQ(hold->stcMove::bIsSnapped, 1);
        EXPECT_EQ(hold->stcFace::bForever, 1);
        EXPECT_EQ(hold->stcFace::bIsOffsetRelative, 1);
        vDestroyEntry(o);
    }
}

TEST_F(DoorRecipes, BuildingWalksTheBuildersBuildPathOfTheNearestBuildPlace) {
    // Place 1 is the nearer build place (marked 4); its build path has three points.
    carrier->pathTable.paths = {RecipeTestPath({D3DVECTOR(0, 0, -400)}, 4), RecipeTestPath({D3DVECTOR(0, 0, 400)}, 4),
                                RecipeTestPath({D3DVECTOR(0, 0, 450)}, 0)};
    carrier->buildPaths.paths = {RecipeTestPath({D3DVECTOR(1, 0, 0)}, 0),
                                 RecipeTestPath({D3DVECTOR(0, 5, 100), D3DVECTOR(0, 5, 150), D3DVECTOR(0, 5, 300)}, 0)};
    cssOrder* o = Behaviour_prMakeOrder(ORDER_BUILD, carrier, carrier, {}, S);
    EXPECT_EQ(Describe(*o), "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=2 down; COMMAND_BUILD p2 op1");
    auto* in = dynamic_cast<cssCommandMove*>(o->prGetCommand(0));
    ASSERT_NE(in, nullptr);
    EXPECT_TRUE(bSame(in->stcMove::rRefMoveOffset, D3DVECTOR(0, 5, 300)));
    vDestroyEntry(o);
}

// A model whose hull node centres on (10, 1, 10).
cssBodyModel CentredModel(const char* name) {
    cssBodyModel model;
    model.name = name;
    model.fRadius = 40.0f;
    model.nodes.resize(1);
    model.nodes[0].rMin = D3DVECTOR(-10, -4, -20);
    model.nodes[0].rMax = D3DVECTOR(30, 6, 40);
    return model;
}

// A boarding character of unit type `type` linked to its carrier.
cssCharacter* pBoardingCharacter(const cssBodyModel* model, TestUnitType& type, cssShip* carrier, int race) {
    auto* c = new cssCharacter(model, &type.type, 1, D3DVECTOR(0, 50, 400), D3DVECTOR(0, 50, 401));
    c->iRaceId = race;
    c->prParent.vSet(carrier);
    return c;
}

TEST_F(DoorRecipes, ACharacterBoardingTheHullFacesTheCentreAndACommandoSetsOutFromItsCarriersDoor) {
    const cssBodyModel victimModel = CentredModel("hull");
    cssShip* victim = world.pAddShip(&victimModel, &bigType.type, 0, D3DVECTOR(300, 0, 0), D3DVECTOR(300, 0, 1));
    victim->pathTable.paths.resize(3);
    victim->pathTable.paths[2] = RecipeTestPath({D3DVECTOR(10, 5, -20), D3DVECTOR(10, 5, -30)}, 0);
    TestUnitType commandoType{SHIP_FIGHTER, COMMANDO, 10.0f, 0.0f, 6.0f, 3.0f, 1.0f};
    TestUnitType otherType{SHIP_FIGHTER, COMMANDO2, 10.0f, 0.0f, 6.0f, 3.0f, 1.0f};
    const D3DVECTOR doorOut = Glide_rToLocal(*victim, Glide_rToWorld(*carrier, DoorRecipe_Points(door, 0).rDoorB));
    struct Case {
        TestUnitType* type;
        int way;
        const char* commands;
        bool fromDoor;
    } cases[] = {
        {&commandoType, 2, "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=3 down; COMMAND_REACH p2 op1; COMMAND_STEAL p2 op2",
         true},
        {&otherType, 2, "COMMAND_REACH p0 op1; COMMAND_FOLLOW p1 op1 markers=2 down; COMMAND_REACH p2 op1; COMMAND_STEAL p2 op2",
         false},
        {&commandoType, 5, "COMMAND_REACH p0 op1; COMMAND_REACH p1 op1; COMMAND_STEAL p1 op2", false},
    };
    for (const Case& c : cases) {
        cssCharacter* boarder = pBoardingCharacter(&fighterModel, *c.type, carrier, 1);
        cssOrder* o = Behaviour_prMakeOrder(ORDER_STEAL, victim, victim, cssTargetArg::Int(c.way), boarder);
        EXPECT_EQ(Describe(*o), c.commands) << c.way;
        auto* first = dynamic_cast<cssCommandMove*>(o->prGetCommand(0));
        auto* hold = dynamic_cast<cssCommandMove*>(o->prGetCommand(static_cast<int>(o->commands.size()) - 2));
        auto* steal = dynamic_cast<cssCommandSteal*>(o->prGetCommand(static_cast<int>(o->commands.size()) - 1));
        ASSERT_TRUE(first && hold && steal);
        // The centre (10, 1, 10) sinks to 0.96 of the stand's height.
        const D3DVECTOR stand(10, 1 + 0.62783f, 10 - 1.5875f);
        EXPECT_LT(Magnitude(hold->stcMove::rRefMoveOffset - stand), 1e-5f) << c.way;
        EXPECT_LT(Magnitude(hold->stcFace::rRefFaceOffset - D3DVECTOR(10, stand.y * 0.96f, 10)), 1e-5f) << c.way;
        if (c.fromDoor) {
            EXPECT_LT(Magnitude(first->stcMove::rRefMoveOffset - doorOut), 1e-4f);
        } else if (c.way == 2) {
            EXPECT_LT(Magnitude(first->stcMove::rRefMoveOffset - D3DVECTOR(10, 5, -30)), 1e-5f);
        }
        // The steal keeps the spot it was sent to.
        EXPECT_EQ(steal->prGetTarget(), victim);
        EXPECT_EQ(steal->iMarkerRef, c.way);
        vDestroyEntry(o);
        boarder->bDestroy(false);
    }
}

TEST_F(DoorRecipes, TroopsBoardingADockableShipFastDockIntoItWhenFastDockingIsOn) {
    TestUnitType transportType{SHIP_CORVETTE, TROOP_TRANSPORT, 50.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType dockable{SHIP_CAPITAL, 95, 900.0f, 1.0f, 2.0f, 1.0f, 20.0f};
    cssShip* victim = Ship(dockable, D3DVECTOR(300, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* transport = Ship(transportType, D3DVECTOR(0, 0, 300), D3DVECTOR(0, 0, 1), 1);
    for (int fast : {1, 0}) {
        const cssScopedValue<int> fastDock(g_Simulation.bFastDocking, fast);
        cssOrder* o = Behaviour_prMakeOrder(ORDER_STEAL, victim, victim, cssTargetArg::Int(0), transport);
        if (fast) {
            EXPECT_EQ(Describe(*o), "COMMAND_FAST_DOCK p0 op1");
            const auto* dock = dynamic_cast<const cssCommandFastDock*>(o->prGetCommand(0));
            ASSERT_NE(dock, nullptr);
            EXPECT_EQ(dock->prGetTarget(), victim);
        } else {
            EXPECT_EQ(Describe(*o), "COMMAND_REACH p0 op1; COMMAND_REQUEST_ENTER_INTERIOR p1 op1 d=0 s=-1");
        }
        vDestroyEntry(o);
    }
}

TEST_F(DoorRecipes, TroopsEnteringAnEnemyInteriorStealItFromNoParticularSpot) {
    TestUnitType transportType{SHIP_CORVETTE, TROOP_TRANSPORT, 50.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssShip* transport = Ship(transportType, D3DVECTOR(0, 0, 300), D3DVECTOR(0, 0, 1), 1);
    cssOrder* o = pBuild(ORDER_ENTER_INTERIOR, cssTargetArg::Pair16(1, 0), transport);
    const auto* steal = dynamic_cast<const cssCommandSteal*>(o->prFindCommand(COMMAND_STEAL));
    ASSERT_NE(steal, nullptr);
    EXPECT_EQ(steal->prGetTarget(), carrier);
    EXPECT_EQ(steal->iMarkerRef, -1);
    EXPECT_EQ(steal->iCommandOp, 2);
    vDestroyEntry(o);
}

TEST_F(DoorRecipes, ACharacterTakingAnArtifactFacesItsTargetsCentre) {
    const cssBodyModel rockModel = CentredModel("rock");
    cssShip* target = world.pAddShip(&rockModel, &bigType.type, 0, D3DVECTOR(300, 0, 0), D3DVECTOR(300, 0, 1));
    cssShip* plain = Ship(bigType, D3DVECTOR(-300, 0, 0), D3DVECTOR(0, 0, 1));
    TestUnitType commandoType{SHIP_FIGHTER, COMMANDO, 10.0f, 0.0f, 6.0f, 3.0f, 1.0f};
    cssCharacter* boarder = pBoardingCharacter(&fighterModel, commandoType, carrier, 1);
    // Without a centre point it faces far ahead.
    for (const auto& [t, face] : {std::pair{target, D3DVECTOR(10, 1, 10)}, std::pair{plain, D3DVECTOR(0, 0, 1000)}}) {
        cssOrder* o = Behaviour_prMakeOrder(ORDER_EXTRACT_ARTIFACT, t, t, cssTargetArg::Int(-1), boarder);
        auto* hold = dynamic_cast<cssCommandMove*>(o->prGetCommand(static_cast<int>(o->commands.size()) - 2));
        ASSERT_NE(hold, nullptr);
        EXPECT_LT(Magnitude(hold->stcFace::rRefFaceOffset - face), 1e-5f);
        vDestroyEntry(o);
    }
    boarder->bDestroy(false);
}

}  // namespace
