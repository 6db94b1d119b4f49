// The body systems' generator and order acceptance, the space port's fall,
// the build permission and the ship's own per-frame steps (troop pods,
// levelling, banking).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/bodies/dockmanager.h"
#include "game/bodies/formation.h"
#include "game/bodies/simulation.h"
#include "game/bodies/turret.h"
#include "game/bodies/weapons.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/foundation/list.h"
#include "game/tables/combat.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/worldharness.h"

namespace {

cssBodyModel Plain(const char* name = "ship") {
    cssBodyModel m;
    m.name = name;
    m.fRadius = 5.0f;
    return m;
}

// One player's fighters at a place, facing +z.
struct Fighters {
    WorldHarness world{1};
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel model = Plain();
    cssShip* Add(const D3DVECTOR& at = D3DVECTOR(0, 0, 0)) {
        return world.pAddShip(&model, &type.type, 0, at, at + D3DVECTOR(0, 0, 1));
    }
};

// --- Generator -----------------------------------------------------------------------------------

TEST(Generator, RegeneratesItsRateTimesItsCapacityUpToTheCapacity) {
    struct Case {
        float capacity, rate, start;
        bool disabled;
        float after;
    } cases[] = {
        {100.0f, 0.1f, 50.0f, false, 60.0f},    // 0.1 x 100 per tick
        {100.0f, 0.1f, 95.0f, false, 100.0f},   // not above the capacity
        {0.0f, 0.0f, 3.0f, false, 1000000.0f},  // no capacity: always full
        {100.0f, -0.5f, 20.0f, false, 0.0f},    // a draining plant stops at 0
        {100.0f, 0.1f, 50.0f, true, 50.0f},     // a disabled body's plant rests
    };
    for (const Case& c : cases) {
        WorldHarness world(1);
        TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
        type.plant.fGeneratorCharge = c.capacity;
        type.plant.fRegenRate = c.rate;
        cssBodyModel m = Plain();
        cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        ASSERT_NE(ship->pGenerator, nullptr);
        ship->pGenerator->charge.fGeneratorCharge = c.start;
        ship->pComputer->bIsDisabled = c.disabled ? 1 : 0;
        ship->vUpdateSystems(ship);
        EXPECT_FLOAT_EQ(ship->pGenerator->charge.fGeneratorCharge, c.after) << c.capacity << " " << c.rate;
    }
}

// --- Source marking -------------------------------------------------------------------------------

TEST(SourceMarking, AMissionReplacingAnAutomaticOneIsMarkedUnlessAComputerPlayerOwnsTheUnit) {
    for (bool computer : {false, true}) {
        Fighters f;
        f.world.players[0].bIsAI = computer;
        cssShip* ship = f.Add();
        cssMission* automatic = ship->prGiveMission(MISSION_PATROL);
        ASSERT_TRUE(automatic);
        automatic->iMissionSource = 1;
        ship->pComputer->prOrgDocPosition = D3DVECTOR(1, 2, 3);
        cssMission* given = ship->prGiveMission(MISSION_GUARD);
        ASSERT_TRUE(given);
        EXPECT_EQ(given->iMissionSource, computer ? 0 : 2) << computer;
        // The computer forgets its kept vector either way.
        EXPECT_EQ(ship->pComputer->prOrgDocPosition, D3DVECTOR(0, 0, 0));
    }
}

// --- The checks before a mission's update -------------------------------------------------------

// A mission of the type with one order whose one command (a stand-in) aims at the target.
cssMission* MissionAt(cssBodyTransform* unit, int32_t mission, int32_t order, int32_t command,
                      cssBodyTransform* target) {
    auto* m = new cssMission(mission);
    auto* o = new cssOrder(order);
    auto* c = new cssCommandStandin(command);
    c->prTarget.vSet(target);
    o->iAddCommand(c);
    m->iAddOrder(o);
    unit->iAddMission(m);
    return m;
}

TEST(PreUpdate, ARepairBoardingEndsWhenTheTargetsHullIsFullOrItIsGone) {
    struct Case {
        float hull;
        bool destroyed, ends;
    } cases[] = {{100.0f, false, true}, {40.0f, false, false}, {40.0f, true, true}};
    for (const Case& c : cases) {
        Fighters f;
        cssShip* repairer = f.Add();
        cssShip* damaged = f.Add(D3DVECTOR(50, 0, 0));
        damaged->frameStats[0].Hull = c.hull;
        MissionAt(repairer, MISSION_BOARD, ORDER_REPAIR, COMMAND_REACH, damaged);
        if (c.destroyed) damaged->bDestroyed = true;
        repairer->vUpdMissions(1.0f, nullptr);
        EXPECT_EQ(repairer->pGetMission(0)->iType, c.ends ? MISSION_FREE : MISSION_BOARD) << c.hull << c.destroyed;
        damaged->bDestroyed = false;
    }
}

TEST(PreUpdate, AStealBoardingGoesOnAgainstAnEnemyWithoutAWorkingComputerAndEndsByTheTransportsType) {
    struct Case {
        int unitType;
        bool sameTeam, disabled;
        int32_t head;   // the head mission after one update
        bool reattach;  // a reattach mission is queued
        int prizeType = 75;
        int occupants = 0;  // bodies in the prize's interior
    } cases[] = {
        {60, false, true, MISSION_BOARD, false},        // an enemy still disabled: boarding goes on
        {60, true, false, MISSION_WAITON_EXIT, false},  // taken: the troops wait for the exit
        {61, true, false, MISSION_REATTACH, true},      // a pod goes back to its carrier
        {70, false, false, MISSION_FREE, false},        // an enemy with its computer: the boarding ends
        // A pod at a light carrier waits for the exit while the carrier holds at most one body.
        {61, true, false, MISSION_WAITON_EXIT, true, 88, 1},
        {61, true, false, MISSION_REATTACH, true, 89, 2},
    };
    for (const Case& c : cases) {
        WorldHarness world(2);
        TestUnitType transport(SHIP_FIGHTER, c.unitType, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
        TestUnitType prize(SHIP_FIGHTER, c.prizeType, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
        cssBodyModel model = Plain();
        cssShip* boarder = world.pAddShip(&model, &transport.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* target = world.pAddShip(&model, &prize.type, c.sameTeam ? 0 : 1, D3DVECTOR(40, 0, 0),
                                         D3DVECTOR(40, 0, 1));
        ASSERT_TRUE(target->pComputer);
        target->pComputer->bIsDisabled = c.disabled ? 1 : 0;
        CarrierSpec spec;
        spec.iDoors = 0;
        spec.iBerths = 1;
        spec.iInteriors = 1;
        spec.iPlotsPerInterior = 1;
        cssBodyModel carrierModel = CarrierModel(spec);
        cssBodyDoor door(&carrierModel, 0, "carrier");
        for (int i = 0; i < c.occupants; ++i)
            door.pGetPlotFormation(0, 0)->bAddMember(world.pAddShip(&model, &prize.type, 0,
                                                                    D3DVECTOR(40, 10.0f * i, 0),
                                                                    D3DVECTOR(40, 10.0f * i, 1)));
        target->pDoor = &door;
        MissionAt(boarder, MISSION_BOARD, ORDER_STEAL, COMMAND_REACH, target);
        if (boarder->pUnitDyn) boarder->pUnitDyn->fSpecial[0] = 5.0f;
        boarder->vUpdMissions(1.0f, nullptr);
        EXPECT_EQ(boarder->pGetMission(0)->iType, c.head) << c.unitType << " " << c.sameTeam;
        EXPECT_EQ(boarder->prFindMission(MISSION_REATTACH) != nullptr, c.reattach) << c.unitType;
        if (c.unitType == 61 && boarder->pUnitDyn) {
            EXPECT_EQ(boarder->pUnitDyn->fSpecial[0], 0.0f);
        }
        target->pDoor = nullptr;
        world.vClear();
    }
}

// --- Order acceptance ---------------------------------------------------------------------------

TEST(OrderAcceptance, BuildingCapturedDisabledAndBusyBodies) {
    Fighters f;
    WorldHarness& world = f.world;
    cssShip* ship = f.Add();
    cssBodyComputer& c = *ship->pComputer;
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_ATTACK));

    c.fUpgradeProgress = 0.5f;  // still being built: nothing, not even MISSION_FREE
    EXPECT_FALSE(ship->bCanTakeOrder(MISSION_FREE));
    c.fUpgradeProgress = 1.0f;

    c.iCapture = 2;  // being captured: moves and docking only
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_REACHNAVPOINT));
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_FAST_UNDOCK));
    EXPECT_FALSE(ship->bCanTakeOrder(MISSION_ATTACK));
    c.iCapture = 0;

    c.bIsDisabled = 1;
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_FREE));
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_DEFEND));
    EXPECT_FALSE(ship->bCanTakeOrder(MISSION_REACH));
    c.bIsDisabled = 0;

    // A body powered down starts powering up when it takes a real mission.
    world.players.events.clear();
    ship->bSetPowerLevel(ship, -20.0f, 0);
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_UNDOCK));
    EXPECT_EQ(ship->bIsPoweredup, 0);
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_REACH));
    EXPECT_EQ(ship->bIsPoweredup, 1);
    EXPECT_FLOAT_EQ(ship->fPowerRate, 0.05f);
    EXPECT_EQ(world.players.EventsOf(0), std::vector<int>{EVENT_POWERED_UP});

    // The head mission: docking missions and hiding hold the body.
    struct Head {
        int32_t type;
        bool accepts;
    } heads[] = {{MISSION_UNDOCK_GARAGE, false}, {MISSION_DOCK, true}, {MISSION_UNHIDE, false},
                 {MISSION_ENTER_INTERIOR, false}, {MISSION_PATROL, true}};
    for (const Head& h : heads) {
        ship->vClearMissions(true);
        ship->iAddMission(new cssMission(h.type));
        EXPECT_EQ(ship->bCanTakeOrder(MISSION_REACH), h.accepts) << pcMissionName(h.type);
    }
    // A destroyed body takes anything (its missions never run).
    ship->vClearMissions(true);
    world.players.vForgetBodies(0);
    ship->bDestroy(false);
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_ATTACK));
}

// A body parked in an interior takes only the ways out: from an outer
// interior (state 3) the undockings, from an inner one (state 4) only the
// garage's; either may be set in place.
TEST(OrderAcceptance, ADockedBodyTakesOnlyTheWayOutOfItsInterior) {
    struct Case {
        int32_t mission;
        bool outer;  // accepted in an outer interior
        bool inner;  // accepted in an inner interior
    } const cases[] = {
        {MISSION_SET_POSITION, true, true},
        {MISSION_WAITON_EXIT, true, true},
        {MISSION_UNDOCK_GARAGE, false, true},
        {MISSION_UNDOCKINTERIOR_GARAGE, false, true},
        {MISSION_UNDOCK, true, false},
        {MISSION_FREE, true, false},
        {MISSION_DOCKINTERIOR_GARAGE, true, false},
        {MISSION_RETIRE, true, false},
        {MISSION_FAST_UNDOCK, true, false},
        {MISSION_REACH, false, false},
        {MISSION_ATTACK, false, false},
    };
    Fighters f;
    cssShip* ship = f.Add();
    auto* parking = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
    parking->iFormationUsage = 1;
    ship->parent.vSet(parking);
    for (int32_t state : {3, 4}) {
        parking->iFormationUsageType = state;
        cssBodyTransform* held = nullptr;
        ASSERT_TRUE(ship->bIsDocked(&held));
        ASSERT_EQ(held, parking);
        for (const Case& c : cases)
            EXPECT_EQ(ship->bCanTakeOrder(c.mission), state == 3 ? c.outer : c.inner)
                << "state " << state << " " << pcMissionName(c.mission);
    }
    ship->parent.vSet(nullptr);
    f.world.vClear();
}

TEST(OrderAcceptance, AFastDockedBodyOnlyLeaves) {
    Fighters f;
    cssShip* carrier = f.Add();
    cssShip* ship = f.Add();
    ship->pDockedIn = carrier;
    EXPECT_FALSE(ship->bIsDocked());  // without fast docking the parking formations decide
    g_Simulation.bFastDocking = 1;
    EXPECT_TRUE(ship->bIsDocked());
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_FAST_UNDOCK));
    EXPECT_TRUE(ship->bCanTakeOrder(MISSION_SET_POSITION));
    EXPECT_FALSE(ship->bCanTakeOrder(MISSION_REACH));
    g_Simulation.bFastDocking = 0;
    ship->pDockedIn = nullptr;
}

// --- Destruction ---------------------------------------------------------------------------------

TEST(Destruction, ASpacePortTakesItsColocatedShipyardsAlong) {
    WorldHarness world(2);
    world.players[1].iTeamId = 0;  // allies of the port's owner
    TestUnitType port(STRUCTURE, SPACEPORT, 10.0f, 0.0f, 0.0f, 1.0f, 2.0f);
    TestUnitType yard(SHIP_SPECIAL, SHIPYARD, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    cssBodyModel m = Plain();
    cssShip* p = world.pAddShip(&m, &port.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* atPort = world.pAddShip(&m, &yard.type, 1, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
    cssShip* far = world.pAddShip(&m, &yard.type, 1, D3DVECTOR(900, 0, 0), D3DVECTOR(900, 0, 1));
    cssShip* loose = world.pAddShip(&m, &yard.type, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(20, 0, 1));
    ASSERT_NE(atPort->prGiveMission(MISSION_COLOCATE, p), nullptr);
    ASSERT_NE(far->prGiveMission(MISSION_COLOCATE, p), nullptr);  // not the player's nearest
    ASSERT_EQ(atPort->pGetMission(0)->iType, MISSION_COLOCATE);
    cssBody* enemy = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(50, 0, 0));
    enemy->iOwner = 1;
    enemy->iTeamId = 1;
    p->bTakeDamage(100.0f, enemy);
    ASSERT_TRUE(p->bDestroyed);
    EXPECT_TRUE(atPort->bDestroyed);
    EXPECT_FALSE(far->bDestroyed);
    EXPECT_FALSE(loose->bDestroyed);  // free, not at the port
}

TEST(Destruction, OnlyOwnedTargetsCountAsKills) {
    WorldHarness world(2);
    TestUnitType type(SHIP_FIGHTER, 75, 5.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m = Plain();
    auto* wreck = new cssShip(&m, &type.type, -1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 1, 1);
    cssBody* enemy = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(50, 0, 0));
    enemy->iOwner = 1;
    enemy->iTeamId = 1;
    wreck->bTakeDamage(50.0f, enemy);
    EXPECT_TRUE(wreck->bDestroyed);
    EXPECT_EQ(world.players[1].iShipsKilled, 0);
}

TEST(BuildPermission, TheMatrixAndTheCapitalShipRule) {
    WorldHarness world(1);
    TestUnitType builder(SHIP_SPECIAL, SHIPYARD2, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    TestUnitType fighter(SHIP_FIGHTER, 75, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    TestUnitType capital(SHIP_CAPITAL, DESTROYER, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    builder.type.iCategory = 0;
    builder.type.iIndex = 3;
    fighter.type.iCategory = 0;
    fighter.type.iIndex = 4;
    capital.type.iCategory = 0;
    capital.type.iIndex = 5;
    cssBodyModel m = Plain();
    cssShip* b = world.pAddShip(&m, &builder.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    const size_t toFighter = uTypePairCell(0, 3, 0, 4), toCapital = uTypePairCell(0, 3, 0, 5);
    g_abBuildPairTable[toFighter] = 1;
    g_abBuildPairTable[toCapital] = 1;
    EXPECT_TRUE(cssBodySystems::bCanBuild(b, &fighter.type, 0));
    EXPECT_FALSE(cssBodySystems::bCanBuild(b, &capital.type, 0));  // capital ships need a "SHIPYARD"
    EXPECT_FALSE(cssBodySystems::bCanBuild(b, &fighter.type, -1));
    g_abBuildPairTable[toFighter] = 0;
    EXPECT_FALSE(cssBodySystems::bCanBuild(b, &fighter.type, 0));
    g_BodyTuning.bOverrideBuildSize = 1;
    EXPECT_TRUE(cssBodySystems::bCanBuild(b, &capital.type, 0));
    g_BodyTuning.bOverrideBuildSize = 0;
    g_abBuildPairTable[toCapital] = 0;
}

// The player's home base builds what the nearest of its finished shipyards
// may build (the kinds searched in order); without one the base's own row
// and the capital ship rule hold.
TEST(BuildPermission, TheKeyBodyBuildsWhatItsNearestFinishedShipyardMay) {
    WorldHarness world(1);
    TestUnitType base(STRUCTURE, SPACEPORT, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    TestUnitType yard(SHIP_SPECIAL, SHIPYARD2, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    TestUnitType capital(SHIP_CAPITAL, DESTROYER, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    base.type.iCategory = yard.type.iCategory = capital.type.iCategory = 0;
    base.type.iIndex = 6;
    yard.type.iIndex = 7;
    capital.type.iIndex = 8;
    cssBodyModel m = Plain();
    cssShip* home = world.pAddShip(&m, &base.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* far = world.pAddShip(&m, &yard.type, 0, D3DVECTOR(900, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* near = world.pAddShip(&m, &yard.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_TRUE(near->pComputer && far->pComputer);
    struct KeyBodyPlayers : PlayerTable {
        cssBodyTransform* key = nullptr;
        cssBodyTransform* prGetKeyBody(int player) override { return player == 0 ? key : nullptr; }
    } players;
    players.key = home;
    const size_t yardToCapital = uTypePairCell(0, 7, 0, 8), baseToCapital = uTypePairCell(0, 6, 0, 8);
    g_abBuildPairTable[yardToCapital] = 1;
    {
        qel::Installed<PlayerTable>::Scope scope(&players);
        EXPECT_TRUE(cssBodySystems::bCanBuild(home, &capital.type, 0));
        // A shipyard still under construction lends nothing: the base is no "SHIPYARD".
        near->pComputer->fUpgradeProgress = 0.5f;
        EXPECT_FALSE(cssBodySystems::bCanBuild(home, &capital.type, 0));
        near->pComputer->fUpgradeProgress = 1.0f;
        g_abBuildPairTable[yardToCapital] = 0;
        g_abBuildPairTable[baseToCapital] = 1;
        EXPECT_FALSE(cssBodySystems::bCanBuild(home, &capital.type, 0));
        // The same base that is not the key body has only its own row.
        players.key = nullptr;
        EXPECT_FALSE(cssBodySystems::bCanBuild(home, &capital.type, 0));
    }
    g_abBuildPairTable[baseToCapital] = 0;
    EXPECT_EQ(cssBodySystems::pNearestShipOfType(home, 0, SHIPYARD2), near);
    EXPECT_EQ(cssBodySystems::pNearestShipOfType(home, 1, SHIPYARD2), nullptr);
    world.vClear();
}

// --- Ships ------------------------------------------------------------------------------------------

TEST(Ship, ATroopPodWithoutItsTransportGoesBackOnce) {
    WorldHarness world(1);
    TestUnitType pod(SHIP_SPECIAL, TROOP_TRANSPORT_POD, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    TestUnitType transport(SHIP_SPECIAL, 60, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    cssBodyModel m = Plain();
    cssShip* t = world.pAddShip(&m, &transport.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* p = world.pAddShip(&m, &pod.type, 0, D3DVECTOR(30, 0, 0), D3DVECTOR(30, 0, 1));
    p->prSpecialRef.vSet(t);
    p->vReattachPod();
    EXPECT_EQ(p->prFindMission(MISSION_REATTACH), nullptr);  // its transport lives
    world.players.vForgetBodies(0);
    t->bDestroy(false);
    p->vReattachPod();
    EXPECT_EQ(p->prSpecialRef.get(), nullptr);
    ASSERT_NE(p->prFindMission(MISSION_REATTACH), nullptr);
    p->vReattachPod();
    int reattach = 0;
    for (int i = 0; i < p->iMissionCount(); ++i) reattach += p->pGetMission(i)->iType == MISSION_REATTACH;
    EXPECT_EQ(reattach, 1);
}

TEST(Ship, AnIdleRolledShipLevelsItselfAndABusyOneDoesNot) {
    Fighters f;
    cssShip* idle = f.Add();
    cssShip* busy = f.Add();
    cssShip* off = f.Add();
    off->auto_yup = 0;
    busy->iAddMission(new cssMission(MISSION_PATROL));
    for (cssShip* s : {idle, busy, off}) {
        s->vRotateZ(2.5f);  // rolled well past the levelling tolerance
        s->rRotationSpeed = D3DVECTOR(0, 0, 0);
        s->rRotationAccel = D3DVECTOR(0, 0, 0);
        s->vAutoLevel(1.0f);
    }
    EXPECT_NE(idle->rRotationAccel.z, 0.0f);
    EXPECT_FLOAT_EQ(busy->rRotationAccel.z, 0.0f);
    EXPECT_FLOAT_EQ(off->rRotationAccel.z, 0.0f);
}

TEST(Ship, BankingChannelsRememberTheirDirection) {
    float history[32] = {};
    int32_t direction = 0;
    // A first right turn at full rate: mean 1/33, direction +1.
    float a = cssShip::fBankingChannel(history, direction, 0.3f, 1.0f, 1.0f, 10.0f);
    EXPECT_EQ(direction, 1);
    EXPECT_FLOAT_EQ(a, -(1.0f / 33.0f) * (1.0f / 33.0f) * 10.0f);
    EXPECT_FLOAT_EQ(history[31], 1.0f);
    // A reversal zeroes the new sample; the memory keeps the old direction.
    cssShip::fBankingChannel(history, direction, -0.3f, 1.0f, 1.0f, 10.0f);
    EXPECT_FLOAT_EQ(history[31], 0.0f);
    EXPECT_EQ(direction, 1);
    // The memory drops to 0 only after 32 zero samples in a row.
    for (int i = 0; i < 31; ++i) cssShip::fBankingChannel(history, direction, 0.0f, 0.0f, 1.0f, 10.0f);
    EXPECT_EQ(direction, 1);
    cssShip::fBankingChannel(history, direction, 0.0f, 0.0f, 1.0f, 10.0f);
    EXPECT_EQ(direction, 0);
}

TEST(Ship, BankingTurnsTheDrawnModelOnly) {
    Fighters f;
    cssShip* ship = f.Add();
    const D3DMATRIX rotation = ship->RotationMatrix;
    ship->rRotationSpeed = D3DVECTOR(0, ship->fRotationSpeedMax, 0);
    ship->fXForce = 0.5f;
    ship->vUpdateBanking();  // off by default: only the lateral values clear
    EXPECT_FLOAT_EQ(ship->fXForce, 0.0f);
    EXPECT_FLOAT_EQ(ship->rBankAngles.z, 0.0f);
    g_Settings.Bodies.flag_banking = 1;
    for (int i = 0; i < 40; ++i) {
        ship->vUpdMatrix();
        ship->fXForce = 0.5f;
        ship->vUpdateBanking();
    }
    g_Settings.Bodies.flag_banking = 0;
    EXPECT_LT(ship->rBankAngles.z, 0.0f);
    EXPECT_GE(ship->rBankAngles.z, -g_Settings.Bodies.fBankingMaxRoll);
    EXPECT_NE(ship->WorldMatrix._12, rotation._12);  // the drawn model leans
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(ship->RotationMatrix.m[r][c], rotation.m[r][c]);
}

TEST(Engine, CountsBoosterNodesOnly) {
    cssBodyModel m = Plain();
    for (const char* n : {"BOOS01", "BOOS02", "BOOS04", "BCAP"}) {
        BodyNode node;
        node.name = n;
        node.iAliasType = cssBodyModel::iAliasTypeForName(n);
        m.nodes.push_back(node);
    }
    EXPECT_EQ(cssBodyEngine::iCountBoosters(&m), 2);
    EXPECT_EQ(cssBodyEngine::iCountBoosters(nullptr), 0);
}

TEST(TimeToReach, CruiseAccelerationAndDegenerateMovers) {
    WorldHarness world(1);
    cssBodyModel m = Plain();
    cssBody* mover = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(0, 0, 0));
    cssBody* target = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 1005.6f));
    mover->fTranslationSpeedMax = 10.0f;
    mover->fTranslationAccelMax = 1.0f;
    float gap = 0.0f;
    // At cruise speed: the gap of 1000 at 10 per tick, plus one.
    mover->rTranslationSpeed = D3DVECTOR(0, 0, 10.0f);
    EXPECT_NEAR(fGetTimeToReach(mover, target, &gap), 1000.0f / 10.0f - 5.0f + 1.0f, 1e-3f);
    EXPECT_NEAR(gap, 1000.0f, 1e-3f);
    // From rest: 10 ticks to reach speed (50 units), the rest at 10 per tick.
    mover->rTranslationSpeed = D3DVECTOR(0, 0, 0);
    EXPECT_NEAR(fGetTimeToReach(mover, target), 10.0f + (1000.0f - 50.0f - 50.0f) / 10.0f + 1.0f, 1e-3f);
    // Arriving within a second shows 0; a mover that cannot accelerate too.
    target->TranslationVector = D3DVECTOR(0, 0, 5.7f);
    EXPECT_FLOAT_EQ(fGetTimeToReach(mover, target), 0.0f);
    target->TranslationVector = D3DVECTOR(0, 0, 1005.6f);
    mover->fTranslationAccelMax = 0.0f;
    const float t = fGetTimeToReach(mover, target);
    EXPECT_FALSE(std::isnan(t));
    EXPECT_FLOAT_EQ(t, 0.0f);
}

// --- Parents --------------------------------------------------------------------------------------

TEST(Parents, TheParentChainAndTheBelongMissions) {
    Fighters f;
    cssShip* ship = f.Add();
    cssShip* leader = f.Add();
    cssBody* formation = f.world.pAddMarker(TRANSFORMTYPE_FORMATION, 1.0f, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(ship->prGetParent(0), nullptr);
    EXPECT_EQ(ship->pGetTopParent(), nullptr);
    ship->parent.vSet(leader);
    EXPECT_EQ(ship->prGetParent(0), leader);
    EXPECT_EQ(ship->pGetTopParent(), leader);
    EXPECT_EQ(ship->prGetParent(1), nullptr);  // a parent, no belong mission
    leader->parent.vSet(formation);
    EXPECT_EQ(ship->pGetTopParent(), formation);

    // A belong mission whose orbit command targets the formation.
    auto* belong = new cssMission(MISSION_BELONG_POSsnap_FACEsnap);
    auto* order = new cssOrder(ORDER_BELONG);
    order->iAddCommand(new cssCommandStandin(COMMAND_FACE));
    auto* orbit = new cssCommandStandin(COMMAND_ORBIT_POSsnap_FACEno);
    orbit->prTarget.vSet(formation);
    order->iAddCommand(orbit);
    belong->iAddOrder(order);
    ship->vClearMissions(true);
    ship->iAddMission(belong);
    cssMission* m = nullptr;
    cssOrder* o = nullptr;
    cssCommand* c = nullptr;
    EXPECT_EQ(ship->prGetParent(0, -1, &m, &o, &c), formation);
    EXPECT_EQ(m, belong);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->iType, COMMAND_ORBIT_POSsnap_FACEno);
    EXPECT_EQ(ship->prGetParent(1, -1, &m), nullptr);   // only one orbit command
    EXPECT_EQ(ship->prGetParent(0, 2, &m), nullptr);    // not of formation kind 2
    // Without out values a chain of n links is needed first; the queue then
    // still decides (its second orbit command: there is none).
    EXPECT_EQ(ship->prGetParent(1), nullptr);
    f.world.players.vForgetBodies(0);
    formation->bDestroy(false);
    EXPECT_EQ(ship->prGetParent(0, -1, &m), nullptr);  // a destroyed formation is no parent
}

// A parent chain that closes on itself (one made at run time, or read from a
// damaged save) ends the walk to the top at one of the loop's bodies; an open
// chain still reaches its top.
TEST(Parents, TheWalkToTheTopEndsOnAChainClosingOnItself) {
    Fighters f;
    cssShip* ship = f.Add();
    std::vector<cssShip*> ring;
    for (int i = 0; i < 3; ++i) ring.push_back(f.Add());
    for (size_t loop : {1u, 2u, 3u}) {
        for (size_t i = 0; i < loop; ++i) ring[i]->parent.vSet(ring[(i + 1) % loop]);
        ship->parent.vSet(ring[0]);
        cssBodyTransform* top = ship->pGetTopParent();
        EXPECT_NE(std::find(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(loop), top),
                  ring.begin() + static_cast<std::ptrdiff_t>(loop))
            << loop;
        for (cssShip* r : ring) r->parent.vSet(nullptr);
    }
    ring[0]->parent.vSet(ring[1]);
    ring[1]->parent.vSet(ring[2]);
    EXPECT_EQ(ship->pGetTopParent(), ring[2]);
    for (cssShip* r : ring) r->parent.vSet(nullptr);
    ship->parent.vSet(nullptr);
}

TEST(Ship, ADeletedShipLeavesItsPlayersList) {
    Fighters f;
    cssShip* ship = f.Add();
    cssShip* other = f.Add();
    ASSERT_EQ(f.world.players.Bodies(0).size(), 2u);
    ship->bDestroy(true);  // by force, past the player's bookkeeping
    iFlushDeferredDeletes();
    EXPECT_EQ(f.world.players.Bodies(0), std::vector<cssBodyTransform*>{other});
}

TEST(Destruction, AHeroShipLeavesAnInvinciblePodWithItsHero) {
    WorldHarness world(2);
    world.players[1].iRaceId = 1;
    cssHero hero;
    TestUnitType heroType(SHIP_CAPITAL, DESTROYER, 10.0f, 0.0f, 2.0f, 4.0f, 2.0f);
    heroType.type.pHero = &hero;
    heroType.type.iCategory = 1;  // a race-1 design
    TestUnitType pods[2] = {{SHIP_SPECIAL, ESCAPE_POD, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f},
                            {SHIP_SPECIAL, ESCAPE_POD, 5.0f, 0.0f, 1.0f, 1.0f, 1.0f}};
    // The pods of the two races in their unit lists.
    cssGameTables saved = g_GameTables;
    g_GameTables.apUnitTypes[0] = nullptr;
    g_GameTables.apUnitTypes[1] = nullptr;
    pAddNodeData(&pods[0].type, g_GameTables.apUnitTypes[0]);
    pAddNodeData(&pods[1].type, g_GameTables.apUnitTypes[1]);
    cssBodyModel m = Plain();
    cssShip* ship = world.pAddShip(&m, &heroType.type, 1, D3DVECTOR(40, 5, 0), D3DVECTOR(40, 5, 1));
    ASSERT_EQ(ship->iIsHeroShip, 1);
    ship->vRotateY(0.7f);
    ship->rTranslationSpeed = D3DVECTOR(1, 2, 3);
    cssBody* enemy = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(50, 0, 0));
    enemy->iOwner = 0;
    enemy->iTeamId = 0;
    ship->bTakeDamage(100.0f, enemy);
    ASSERT_TRUE(ship->bDestroyed);
    ASSERT_EQ(world.players.Bodies(1).size(), 1u);
    auto* pod = dynamic_cast<cssShip*>(world.players.Bodies(1)[0]);
    ASSERT_NE(pod, nullptr);
    EXPECT_EQ(pod->pUnitType, &pods[1].type);  // race 1: the second race's list
    EXPECT_EQ(pod->bIsInvincible, 1);
    EXPECT_EQ(pod->pUnitDyn->pHero, &hero);
    EXPECT_FLOAT_EQ(pod->TranslationVector.x, 40.0f);
    EXPECT_FLOAT_EQ(pod->rPositionOld.y, 5.0f);
    EXPECT_FLOAT_EQ(pod->rTranslationSpeed.z, 3.0f);
    EXPECT_FLOAT_EQ(pod->RotationMatrix._13, ship->RotationMatrix._13);
    iDeleteNodeList(g_GameTables.apUnitTypes[0]);
    iDeleteNodeList(g_GameTables.apUnitTypes[1]);
    g_GameTables = saved;
}

}  // namespace


// --- Leaving play ----------------------------------------------------------------------------------

namespace {

// A destroyed body sets free the bodies on its turning parts: each turret
// level ends with the free mission alone, whatever it was doing.
TEST(LeavingPlay, TheBodiesOnTheTurningPartsAreSetFree) {
    ArmedTypes types;
    const cssBodyModel turretModel = TurretDestroyerModel(types.destroyerModel);
    WorldHarness world{2};
    cssShip* destroyer = world.pAddShip(&turretModel, &types.destroyer.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* target = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(0, 0, 800), D3DVECTOR(0, 0, 0));
    ASSERT_TRUE(destroyer->pWeapon);
    cssTurretLevels& turrets = destroyer->pWeapon->turrets;
    ASSERT_GE(turrets.levels.size(), 2u);
    for (const auto& level : turrets.levels)
        level->iAddMission(new cssMission(MISSION_WEAPONATTACK, target, target, destroyer, level.get()));
    destroyer->bDestroy(false);
    int parts = 0;
    for (const BodyNode& n : destroyer->model.nodes) {
        if (!n.bHasAliasType(MESHALIAS_TRANSFORM)) continue;
        cssTurretLevel* level = turrets.pLevelOfNode(&n);
        if (!level) continue;
        ++parts;
        ASSERT_EQ(level->iMissionCount(), 1) << n.name;
        EXPECT_EQ(level->pGetMission(0)->iType, MISSION_FREE) << n.name;
    }
    EXPECT_GE(parts, 2);
    world.vClear();
}

// A destroyed carrier lets its docked bodies out; a destroyed docked body
// leaves its carrier's bays at once.
TEST(LeavingPlay, ACarrierLetsOutWhatItHoldsAndADockedBodyLeavesTheBays) {
    CarrierWorld w(CarrierSpecOf(2, 0, 0, 0, 0));
    cssDockManager* bays = pBaysOf(w.carrier);
    ASSERT_NE(bays, nullptr);
    cssShip* lost = w.Fighter(D3DVECTOR(300, 0, 0));
    cssShip* kept = w.Fighter(D3DVECTOR(300, 0, 60));
    bays->vInsertBody(lost);
    bays->vInsertBody(kept);
    ASSERT_EQ(kept->pDockedIn.pGet(), w.carrier);
    ASSERT_EQ(kept->IsCollidable, 0);
    lost->bDestroy(false);
    EXPECT_FALSE(bays->bIsDocked(lost));
    EXPECT_TRUE(bays->bIsDocked(kept));
    w.carrier->bDestroy(false);
    EXPECT_FALSE(bays->bIsDocked(kept));
    EXPECT_EQ(kept->pDockedIn.pGet(), nullptr);
    EXPECT_EQ(kept->IsCollidable, 1);
    EXPECT_EQ(kept->iDisplayFlag, 1);
}

}  // namespace
