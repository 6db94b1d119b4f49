// The ship's per-tick AI: its gates, leaving a bay, captured ships brought
// home, attack groups founded, the support ships' routines and the
// fighters' and capital ships' machines, against a computer player made up
// in the test (its gather point, counters, personality and lists).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/ship.h"
#include "game/bodies/portal.h"
#include "game/bodies/shipai.h"
#include "game/bodies/simulation.h"
#include "game/foundation/ticks.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/navpointmaker.h"
#include "game/world/testing/worldharness.h"

namespace {

// The computer player of the tests: one gather point, the shared counters,
// a personality, the lists the ships read, and a record of the errands.
struct TestComputer : PlayerComputer {
    qel::Installed<PlayerComputer>::Scope scope{this};
    D3DVECTOR aiPoint{0, 0, 0};
    cssBodyTransform* home = nullptr;
    int counters[kShipCounterCount] = {};
    ShipAIPersonality personality;
    std::vector<ShipAISighting> sightings;
    std::vector<cssBodyTransform*> ships, formations, known;
    std::vector<cssBodyTransform*> exits, sentHome, groupsMade;
    cssBodyTransform* guardTarget = nullptr;
    cssBodyTransform* rock = nullptr;
    int learn = 0;
    bool hyperjump = false;

    bool bHasAIState(int) override { return true; }
    bool bGetAIPoint(int, int, D3DVECTOR& out) override {
        out = aiPoint;
        return true;
    }
    cssBodyTransform* prHomeBody(int) override { return home; }
    int* piShipCounters(int) override { return counters; }
    ShipAIPersonality rPersonality(int) override { return personality; }
    void vSightings(int, std::vector<ShipAISighting>& out) override { out = sightings; }
    void vKnownBodies(int, std::vector<cssBodyTransform*>& out) override { out = known; }
    void vShips(int, std::vector<cssBodyTransform*>& out) override { out = ships; }
    void vFormations(int, std::vector<cssBodyTransform*>& out) override { out = formations; }
    cssBodyTransform* prPickGuardTarget(int) override { return guardTarget; }
    cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform*) override { return rock; }
    int bBodyExit(cssBodyTransform* b) override {
        exits.push_back(b);
        return 1;
    }
    int iDockAtNearestBase(cssBodyTransform* b) override {
        sentHome.push_back(b);
        return 1;
    }
    int iCanLearnTechFrom(int, cssBodyTransform*) override { return learn; }
    cssBodyTransform* prCreateGroup(int player, int kind, const D3DVECTOR& at, const D3DVECTOR& facing) override {
        auto* f = new cssFormation(player, kind, at, facing, {}, 0);
        groupsMade.push_back(f);
        formations.push_back(f);
        return f;
    }
    bool bCanHyperjump(cssBodyTransform*, cssBodyTransform*) override { return hyperjump; }
    // The group navigation's values: a gather point (none unless set), the
    // lead, the wanted group sizes per role, the player's bodies.
    bool hasGather = false;
    D3DVECTOR gather{0, 0, 0};
    cssBodyTransform* lead = nullptr;
    int groupSize[8] = {};
    bool bGetGatherPoint(int, cssBodyTransform*, D3DVECTOR& out) override {
        if (hasGather) out = gather;
        return hasGather;
    }
    cssBodyTransform* prLeadBody(int) override { return lead; }
    cssBodyTransform* usable = nullptr;
    cssBodyTransform* prFindNearestUsableBody(const cssBodyTransform*) override { return usable; }
    int* piGroupSize(int, int role) override { return role >= 1 && role <= 7 ? &groupSize[role] : nullptr; }
    void vBodies(int player, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        for (cssBodyTransform* b : ships)
            if (b->iOwner == player) out.push_back(b);
    }
};

// The owner's bases and harvest targets.
struct TestSearches : PlayerSearches {
    qel::Installed<PlayerSearches>::Scope scope{this};
    cssBodyTransform* base = nullptr;
    cssBodyTransform* harvest = nullptr;
    cssBodyTransform* foreignRock = nullptr;
    cssBodyTransform* prFindNearestBase(cssBodyTransform*, bool) override { return base; }
    cssBodyTransform* prFindHarvestTarget(cssBodyTransform*, int) override { return harvest; }
    cssBodyTransform* prFindNearestForeignAsteroid(const cssBodyTransform*, bool, float, const D3DVECTOR&) override {
        return foreignRock;
    }
    float fPatrolRange(int) override { return 3000.0f; }
};

struct ShipAI : ::testing::Test {
    ArmedTypes armed;
    TestUnitType cargo1{SHIP_MINING, CARGO1, 100.0f, 0.0f, 4.0f, 4.0f, 4.0f};
    TestUnitType cargo2{SHIP_MINING, CARGO2, 100.0f, 0.0f, 4.0f, 4.0f, 4.0f};
    TestUnitType container{SHIP_MINING, CONTAINER, 100.0f, 0.0f, 4.0f, 4.0f, 4.0f};
    TestUnitType probe{SHIP_FIGHTER, DESTRUCTION_PROBE, 10.0f, 0.0f, 8.0f, 8.0f, 1.0f};
    TestUnitType rockType{WORLD_OBJECT, 0, 1000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    cssBodyModel model, rockModel;
    WorldHarness world{3};
    NavPointMaker navs{world};
    TestComputer computer;
    TestSearches searches;
    SimulationSettings saved = g_Simulation;

    ShipAI() {
        vCreateFormationDefinitions();
        g_Simulation.bFastDocking = 0;
        model.name = "ship";
        model.fRadius = 10.0f;
        rockModel.name = "rock";
        rockModel.fRadius = 50.0f;
    }
    ~ShipAI() override {
        world.vClear();
        g_Simulation = saved;
    }
    cssShip* Ship(TestUnitType& type, const D3DVECTOR& at, int owner = 0, const cssBodyModel* m = nullptr) {
        cssShip* s = world.pAddShip(m ? m : &model, &type.type, owner, at, at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        if (s->pComputer && !s->pComputer->pAIOrder) s->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
        computer.ships.push_back(s);
        return s;
    }
    // A carrier with its bays at the origin; fighters within 5000 of it are
    // called in before it jumps.
    TestUnitType carrierType{SHIP_CAPITAL, CARRIER, 8000.0f, 0.0f, 2.0f, 1.0f, 80.0f};
    cssBodyModel carrierModel = CarrierModel(CarrierSpec());
    cssShip* Carrier() {
        cssShip* carrier = Ship(carrierType, D3DVECTOR(0, 0, 0), 0, &carrierModel);
        if (carrier->pDoor) carrier->pDoor->vInitBodyDoors(carrier);
        computer.personality.fJumpCallRange = 5000.0f;
        return carrier;
    }
    // A destroyer of the owner with an order of the role at the step.
    cssShip* Capital(const D3DVECTOR& at, int role, int action, int owner = 0) {
        cssShip* s = Ship(armed.destroyer, at, owner, &armed.destroyerModel);
        s->pComputer->pAIOrder->iTypeBuilt = role;
        s->pComputer->pAIOrder->iAction = action;
        return s;
    }
    cssShip* Fighter(const D3DVECTOR& at, int owner = 0) {
        return Ship(armed.fighter, at, owner, &armed.fighterModel);
    }
    // A fighter of the main force (role 3, step 5), and n of them 100 apart along x.
    cssShip* MainForceFighter(const D3DVECTOR& at) {
        cssShip* f = Fighter(at);
        f->pComputer->pAIOrder->iTypeBuilt = 3;
        f->pComputer->pAIOrder->iAction = 5;
        return f;
    }
    std::vector<cssShip*> MainForceFighters(int n, float z) {
        std::vector<cssShip*> out;
        for (int i = 0; i < n; ++i) out.push_back(MainForceFighter(D3DVECTOR(100.0f * static_cast<float>(i), 0, z)));
        return out;
    }
    cssAsteroid* Rock(const D3DVECTOR& at, int cls, float resources, int owner = -1) {
        auto* a = new cssAsteroid(&rockModel, &rockType.type, at, D3DVECTOR(0, 0, 0), nullptr, nullptr);
        a->iAsteroidClass = cls;
        a->vSetResources(resources);
        a->iOwner = owner;
        a->iTeamId = owner >= 0 ? world.players[owner].iTeamId : -1;
        return a;
    }
    static int iHead(const cssBodyTransform* b) {
        for (int i = 0; i < b->iMissionCount(); ++i)
            if (b->pGetMission(i)->iType != MISSION_DEFEND) return b->pGetMission(i)->iType;
        return MISSION_FREE;
    }
};

TEST_F(ShipAI, GatesKeepTheAIStill) {
    // Each case leaves a cargo ship that would otherwise count itself in.
    const std::vector<std::pair<const char*, std::function<void(cssShip*)>>> cases = {
        {"override", [](cssShip*) { g_Simulation.bOverrideAi = 1; }},
        {"disabled", [](cssShip* s) { s->pComputer->bIsDisabled = 1; }},
        {"jumping", [&](cssShip* s) { s->prGiveMission(MISSION_JUMP, navs.prCreateNavPoint(0, D3DVECTOR(0, 0, 9000)), nullptr); }},
        {"destroyed", [](cssShip* s) { s->bDestroyed = 1; }},
        {"powered down, unseen", [](cssShip* s) {
             s->bIsPoweredup = 0;
             s->iFogowar = 3u;  // only its own team sees it
         }},
    };
    for (const auto& [name, set] : cases) {
        cssShip* s = Ship(cargo2, D3DVECTOR(0, 0, 0));
        computer.counters[kCounterCargoMet] = 0;
        set(s);
        s->vUpdateAI();
        EXPECT_EQ(computer.counters[kCounterCargoMet], 0) << name;
        g_Simulation.bOverrideAi = 0;
        s->bDestroyed = 0;
    }
    // Powered down but fully known to another team, it thinks on.
    cssShip* s = Ship(cargo2, D3DVECTOR(0, 0, 0));
    s->bIsPoweredup = 0;
    s->vUpdateAI();
    EXPECT_EQ(computer.counters[kCounterCargoMet], 1);
}

TEST_F(ShipAI, ADockedShipLeavesItsBayOnlyWhenIdle) {
    g_Simulation.bFastDocking = 1;
    cssShip* carrier = Ship(armed.destroyer, D3DVECTOR(0, 0, 0), 0, &armed.destroyerModel);
    cssShip* idle = Fighter(D3DVECTOR(0, 0, 0));
    cssShip* busy = Fighter(D3DVECTOR(0, 0, 0));
    cssShip* enemy = Fighter(D3DVECTOR(0, 0, 9000), 1);
    busy->prGiveMission(MISSION_ATTACK, enemy, enemy);
    idle->pDockedIn = carrier;
    busy->pDockedIn = carrier;
    ASSERT_NE(busy->prFindMission(MISSION_ATTACK), nullptr);
    idle->vUpdateAI();
    busy->vUpdateAI();
    ASSERT_EQ(computer.exits.size(), 1u);
    EXPECT_EQ(computer.exits[0], idle);
    // A carrier ready to jump keeps even the idle one.
    carrier->pComputer->pAIOrder->bReadyToJump = 1;
    idle->vUpdateAI();
    EXPECT_EQ(computer.exits.size(), 1u);
    carrier->pComputer->pAIOrder->bReadyToJump = 0;
    // Without a computer player's order only a computer player's own ship
    // thinks: a human player's idle ship stays in its bay.
    world.players[1].bIsAI = 1;
    cssShip* human = Fighter(D3DVECTOR(0, 0, 0));
    cssShip* computerOwned = Fighter(D3DVECTOR(0, 0, 0), 1);
    for (cssShip* s : {human, computerOwned}) {
        s->pComputer->pAIOrder.reset();
        s->pDockedIn = carrier;
        s->vUpdateAI();
    }
    ASSERT_EQ(computer.exits.size(), 2u);
    EXPECT_EQ(computer.exits[1], computerOwned);
}

TEST_F(ShipAI, ACapturedShipGoesHome) {
    struct Case {
        const char* name;
        bool base;
        int learn;
        int expected;
    };
    const Case cases[] = {
        {"researched at the base", true, 1, MISSION_DOCK_RESEARCH},
        {"incorporated at the base", true, 0, MISSION_DOCK_INCORPORATE},
        {"incorporated where it is", false, 0, MISSION_DOCK_INCORPORATE},
    };
    cssShip* base = Ship(armed.destroyer, D3DVECTOR(5000, 0, 0), 0, &armed.destroyerModel);
    base->pFrameRecord = &cargo1.frame;  // a base that is no capital ship
    for (const Case& c : cases) {
        cssShip* s = Fighter(D3DVECTOR(0, 0, 0));
        s->pComputer->iCapture = 1;
        searches.base = c.base ? base : nullptr;
        computer.learn = c.learn;
        s->vUpdateAI();
        EXPECT_EQ(iHead(s), c.expected) << c.name;
    }
}

TEST_F(ShipAI, FightersFoundAnAttackGroupOnlyWhenEnoughAreNear) {
    // Four fighters of one role within sensor range; one attacks.
    for (int min : {5, 4}) {
        computer.ships.clear();
        computer.groupsMade.clear();
        computer.personality.iMainForceMin = min;
        computer.personality.iMainForceMax = 8;
        std::vector<cssShip*> four = MainForceFighters(4, 0.0f);
        cssShip* enemy = Fighter(D3DVECTOR(0, 0, 20000), 1);
        four[0]->prGiveMission(MISSION_ATTACK, enemy, enemy);
        four[0]->vUpdateAI();
        if (min == 5) {
            EXPECT_TRUE(computer.groupsMade.empty());
            continue;
        }
        ASSERT_EQ(computer.groupsMade.size(), 1u);
        const cssBodyTransform* group = computer.groupsMade[0];
        EXPECT_EQ(group->pComputer->iDoctrine, 1);
        EXPECT_EQ(group->pComputer->pAIOrder->iAction, 5);
        EXPECT_EQ(group->pComputer->pAIOrder->iTypeBuilt, 3);
        for (cssShip* s : four) EXPECT_NE(s->prFindMission(MISSION_JOINFORMATION), nullptr);
    }
}

TEST_F(ShipAI, NoGroupIsFoundedWithoutAGroupSizeOrWhileJoining) {
    // A personality without group sizes founds no group (a minimum of 0
    // would make an empty one every tick); a fighter already joining counts none.
    for (bool joining : {false, true}) {
        computer.groupsMade.clear();
        computer.personality.iMainForceMin = joining ? 1 : 0;
        computer.personality.iMainForceMax = 4;
        cssShip* f = Fighter(D3DVECTOR(0, 0, 0));
        f->pComputer->pAIOrder->iTypeBuilt = 3;
        f->pComputer->pAIOrder->iAction = 5;
        cssShip* enemy = Fighter(D3DVECTOR(0, 0, 20000), 1);
        f->prGiveMission(MISSION_ATTACK, enemy, enemy);
        if (joining) {
            auto* g = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 50), D3DVECTOR(0, 0, 51), {}, 0);
            f->iAddMission(new cssMission(MISSION_JOINFORMATION, g, g, nullptr, f));
        }
        ASSERT_NE(f->prFindMission(MISSION_ATTACK), nullptr) << joining;
        f->vUpdateAI();
        EXPECT_TRUE(computer.groupsMade.empty()) << joining;
    }
}

TEST_F(ShipAI, FightersInAGroupOrJoiningOneFoundNoOtherAndAreTakenIntoNone) {
    // Four fighters of one role near each other, two of them attacking. The
    // first attacker founds a group the four join; the second, joining, founds
    // none. Once they are members, an attacker among them founds none, and a
    // free attacker beside them finds too few free fighters for a group.
    computer.personality.iMainForceMin = 2;
    computer.personality.iMainForceMax = 8;
    std::vector<cssShip*> four = MainForceFighters(4, 0.0f);
    cssShip* enemy = Fighter(D3DVECTOR(0, 0, 20000), 1);
    four[0]->prGiveMission(MISSION_ATTACK, enemy, enemy);
    four[1]->prGiveMission(MISSION_ATTACK, enemy, enemy);
    four[0]->vUpdateAI();
    four[1]->vUpdateAI();
    ASSERT_EQ(computer.groupsMade.size(), 1u);
    for (cssShip* s : four) EXPECT_NE(s->prFindMission(MISSION_JOINFORMATION), nullptr);

    // Four more of the role, members of a group of their own.
    computer.ships.clear();
    std::vector<cssShip*> members = MainForceFighters(4, 3000.0f);
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(150, 0, 3000), D3DVECTOR(150, 0, 3001),
                                   std::vector<cssBodyTransform*>(members.begin(), members.end()), 0);
    for (cssShip* s : members) ASSERT_EQ(s->prGetParent(0), group);
    computer.groupsMade.clear();
    // An attack queued behind its belonging, as a doctrine reaction queues one.
    members[2]->iAddMission(new cssMission(MISSION_ATTACK, enemy, enemy, nullptr, members[2]));
    ASSERT_EQ(members[2]->prGetParent(0), group);
    members[2]->vUpdateAI();
    EXPECT_TRUE(computer.groupsMade.empty());
    cssShip* free = MainForceFighter(D3DVECTOR(0, 0, 3100));
    free->prGiveMission(MISSION_ATTACK, enemy, enemy);
    free->vUpdateAI();
    EXPECT_TRUE(computer.groupsMade.empty());
    for (cssShip* s : members) EXPECT_EQ(s->prFindMission(MISSION_JOINFORMATION), nullptr);
}

TEST_F(ShipAI, CargoShipsWorkUpToTheQuotaAndRetireBeyondIt) {
    searches.base = Ship(armed.destroyer, D3DVECTOR(0, 0, 20000), 0, &armed.destroyerModel);
    Rock(D3DVECTOR(3000, 0, 0), 3, 800.0f, 0);  // an own mine with resources
    computer.counters[kCounterCargoQuota] = 1;
    cssShip* first = Ship(cargo2, D3DVECTOR(0, 0, 0));
    cssShip* second = Ship(cargo2, D3DVECTOR(100, 0, 0));
    searches.harvest = first;  // any target: the harvest is given without one
    first->vUpdateAI();
    second->vUpdateAI();
    EXPECT_EQ(iHead(first), MISSION_HARVEST);
    EXPECT_EQ(iHead(second), MISSION_RETIRE);
    EXPECT_EQ(computer.counters[kCounterCargoMet], 2);
    // A retiring ship gives its place back in every tick.
    computer.counters[kCounterCargoMet] = 0;
    second->vUpdateAI();
    EXPECT_EQ(computer.counters[kCounterCargoQuota], 2);
}

TEST_F(ShipAI, CargoShipsWithNothingToHarvestRetire) {
    searches.base = Ship(armed.destroyer, D3DVECTOR(0, 0, 20000), 0, &armed.destroyerModel);
    computer.counters[kCounterCargoQuota] = 4;
    cssShip* s = Ship(cargo1, D3DVECTOR(0, 0, 0));
    s->vUpdateAI();
    EXPECT_EQ(iHead(s), MISSION_RETIRE);
    // Without an own mine the first cargo ship of the tick halves the quota.
    EXPECT_EQ(computer.counters[kCounterCargoQuota], 2);
}

TEST_F(ShipAI, AContainerBuildsOnARichRockOrRetires) {
    searches.base = Ship(armed.destroyer, D3DVECTOR(0, 0, 20000), 0, &armed.destroyerModel);
    cssShip* lone = Ship(container, D3DVECTOR(0, 0, 0));
    lone->vUpdateAI();
    EXPECT_EQ(iHead(lone), MISSION_RETIRE);
    cssAsteroid* rich = Rock(D3DVECTOR(4000, 0, 0), 2, 5000.0f);
    computer.rock = rich;
    cssShip* builder = Ship(container, D3DVECTOR(0, 0, 0));
    builder->vUpdateAI();
    EXPECT_NE(builder->prFindMission(MISSION_BUILD), nullptr);
    EXPECT_EQ(builder->prFindMission(MISSION_RETIRE), nullptr);
}

TEST_F(ShipAI, AProbeFliesToTheStrongestSightingNoOtherProbeHeadsFor) {
    computer.personality.iDestructionProbeActivation = 10;
    g_Simulation.fProbeExplosionRadius = 1000.0f;
    // Sighting 0 is the strongest, but another probe already flies there.
    computer.sightings = {{50, D3DVECTOR(20000, 0, 0)}, {30, D3DVECTOR(0, 0, 40000)}, {5, D3DVECTOR(0, 0, 60000)}};
    cssShip* other = Ship(probe, D3DVECTOR(0, 0, 0));
    cssBodyTransform* taken = navs.prCreateNavPoint(0, D3DVECTOR(21000, 0, 0));
    other->prGiveMission(MISSION_LAUNCH_MISSILE, taken, taken);
    cssShip* p = Ship(probe, D3DVECTOR(0, 0, 0));
    const size_t before = navs.made.size();
    p->vUpdateAI();
    g_Simulation.fProbeExplosionRadius = 10000.0f;
    ASSERT_EQ(iHead(p), MISSION_LAUNCH_MISSILE);
    ASSERT_EQ(navs.made.size(), before + 1);
    EXPECT_FLOAT_EQ(navs.made.back()->TranslationVector.z, 40000.0f);
}

TEST_F(ShipAI, TheRoleTableGivesEachRoleItsStepAndDoctrine) {
    struct Case {
        int role, action, doctrine;
        bool atStart;
    };
    const Case cases[] = {{1, 3, 3, false}, {2, 1, 1, false}, {3, 5, 1, true}, {4, 6, 1, true},
                          {5, 7, 1, true},  {6, 8, 1, true},  {7, 13, 0, true}};
    for (const Case& c : cases) {
        for (bool afterHunt : {false, true}) {
            int32_t action = -1, doctrine = -1;
            const bool taken = ShipAI_bRoleAction(c.role, afterHunt, action, doctrine);
            EXPECT_EQ(taken, afterHunt || c.atStart) << c.role << " " << afterHunt;
            if (!taken) continue;
            EXPECT_EQ(action, c.action) << c.role;
            EXPECT_EQ(doctrine, c.doctrine) << c.role;
        }
    }
    int32_t action = 0, doctrine = 0;
    EXPECT_FALSE(ShipAI_bRoleAction(0, true, action, doctrine));
    EXPECT_FALSE(ShipAI_bRoleAction(8, true, action, doctrine));
}

TEST_F(ShipAI, AFighterMachineStepsThroughItsStates) {
    // A new order of role 5 starts at once; a hunter without an enemy goes
    // back to its role; a going fighter flies to its destination, hunting.
    cssShip* s = Fighter(D3DVECTOR(0, 0, 0));
    stcAIOrder* o = s->pComputer->pAIOrder.get();
    o->iTypeBuilt = 5;
    s->vUpdateAI();
    EXPECT_EQ(o->iAction, 7);
    EXPECT_EQ(s->pComputer->iDoctrine, 1);
    o->iTypeBuilt = 1;
    o->iAction = 10;
    s->vUpdateAI();
    EXPECT_EQ(o->iAction, 3);
    EXPECT_EQ(s->pComputer->iDoctrine, 3);
    EXPECT_EQ(iHead(s), MISSION_FREE);
    s->vUpdateAI();  // the patrol step runs from the next tick on
    EXPECT_EQ(iHead(s), MISSION_REACHNAVPOINT);
    s->prGiveMission(MISSION_FREE);
    o->iAction = 9;
    o->rDest = D3DVECTOR(0, 0, 30000);
    s->vUpdateAI();
    EXPECT_EQ(o->iAction, 10);
    ASSERT_EQ(iHead(s), MISSION_REACHNAVPOINT);
    EXPECT_FLOAT_EQ(navs.made.back()->TranslationVector.z, 30000.0f);
    // An enemy in sensor range is hunted.
    s->prGiveMission(MISSION_FREE);
    cssShip* enemy = Fighter(D3DVECTOR(0, 0, 500), 1);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    s->vUpdateAI();
    EXPECT_EQ(iHead(s), MISSION_ATTACK);
    EXPECT_EQ(o->iAction, 10);
    (void)enemy;
}

TEST_F(ShipAI, AFighterWaitingToJoinWithNoGroupNearIsSentHome) {
    cssShip* s = Fighter(D3DVECTOR(0, 0, 0));
    stcAIOrder* o = s->pComputer->pAIOrder.get();
    o->iTypeBuilt = 3;
    auto* far = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 50000), D3DVECTOR(0, 0, 50001), {}, 0);
    far->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    far->pComputer->pAIOrder->iTypeBuilt = 3;
    computer.formations.push_back(far);
    s->prGiveMission(MISSION_JOINFORMATION, far, far);
    s->vUpdateAI();
    ASSERT_EQ(computer.sentHome.size(), 1u);
    EXPECT_EQ(computer.sentHome[0], s);
}

TEST_F(ShipAI, AScoutPicksANewTargetEvery2500Updates) {
    cssShip* s = Fighter(D3DVECTOR(0, 0, 0));
    stcAIOrder* o = s->pComputer->pAIOrder.get();
    o->iTypeBuilt = 2;
    o->iAction = 1;
    cssShip* a = Ship(cargo1, D3DVECTOR(9000, 0, 0));
    cssShip* b = Ship(cargo1, D3DVECTOR(0, 9000, 0));
    computer.guardTarget = a;
    const int32_t was = UpdateCounter;
    UpdateCounter = 2501;
    s->vUpdateAI();
    EXPECT_EQ(o->prTarget.get(), a);
    computer.guardTarget = b;
    UpdateCounter = 2502;
    s->vUpdateAI();
    EXPECT_EQ(o->prTarget.get(), a);  // a lives: kept
    UpdateCounter = 5000;
    s->vUpdateAI();
    EXPECT_EQ(o->prTarget.get(), b);
    UpdateCounter = was;
    // A ship target is reached with a reach the scout marks as its own.
    const cssCommand* reach = s->prFindCommand(COMMAND_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_TRUE(ShipAI_bIsOwnReach(reach));
}

TEST_F(ShipAI, ACapitalShipWithoutBaysJumpsAtOnce) {
    cssShip* s = Ship(armed.destroyer, D3DVECTOR(0, 0, 0), 0, &armed.destroyerModel);
    stcAIOrder* o = s->pComputer->pAIOrder.get();
    o->iTypeBuilt = 4;
    o->iAction = 9;
    o->rDest = D3DVECTOR(0, 0, 80000);
    computer.hyperjump = true;
    s->vUpdateAI();
    EXPECT_EQ(iHead(s), MISSION_JUMP);
    EXPECT_EQ(o->bReadyToJump, 0);
    EXPECT_EQ(o->iAction, 10);
    // Without the hyperjump the ship flies there.
    cssShip* t = Ship(armed.destroyer, D3DVECTOR(0, 0, 0), 0, &armed.destroyerModel);
    t->pComputer->pAIOrder->iAction = 9;
    computer.hyperjump = false;
    t->vUpdateAI();
    EXPECT_EQ(iHead(t), MISSION_REACHNAVPOINT);
}

TEST_F(ShipAI, AScienceVesselScansTheNearestForeignRockUnlessAFighterThreatensIt) {
    TestUnitType science{SHIP_MINING, SCIENCE_VESSEL, 100.0f, 0.0f, 4.0f, 4.0f, 3.0f};
    cssAsteroid* foreign = Rock(D3DVECTOR(3000, 0, 0), 3, 500.0f, 1);
    searches.foreignRock = foreign;
    cssShip* v = Ship(science, D3DVECTOR(0, 0, 0));
    v->vUpdateAI();
    ASSERT_EQ(iHead(v), MISSION_AUTOSCAN);
    // A scan under way is left to run.
    const cssMission* scan = v->pGetMission(0);
    v->vUpdateAI();
    EXPECT_EQ(v->pGetMission(0), scan);
    // An enemy fighter near: the vessel rallies at its gather point instead.
    cssShip* w = Ship(science, D3DVECTOR(20000, 0, 0));
    computer.aiPoint = D3DVECTOR(0, 0, 0);
    Fighter(D3DVECTOR(20300, 0, 0), 1);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    w->vUpdateAI();
    EXPECT_EQ(iHead(w), MISSION_REACHNAVPOINT);
    // With nothing to scan, a free vessel escorts the slowest combat ship near it.
    searches.foreignRock = nullptr;
    cssShip* x = Ship(science, D3DVECTOR(-20000, 0, 0));
    cssShip* slow = Ship(armed.destroyer, D3DVECTOR(-20500, 0, 0), 0, &armed.destroyerModel);
    x->vUpdateAI();
    const cssCommand* reach = x->prFindCommand(COMMAND_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(pCommandTarget(*reach), slow);
    EXPECT_TRUE(ShipAI_bIsOwnReach(reach));
}

TEST_F(ShipAI, ACarrierCallsInItsFightersBeforeItJumps) {
    g_Simulation.bFastDocking = 1;
    cssShip* carrier = Carrier();
    ASSERT_NE(carrier->pDoor, nullptr);
    armed.fighter.type.iSU = 2;
    const int maximum = g_Simulation.iMaximumDock;
    g_Simulation.iMaximumDock = 4;
    std::vector<cssShip*> near;
    for (int i = 0; i < 3; ++i) near.push_back(Fighter(D3DVECTOR(500.0f + 100.0f * static_cast<float>(i), 0, 0)));
    cssShip* far = Fighter(D3DVECTOR(9000, 0, 0));
    stcAIOrder* o = carrier->pComputer->pAIOrder.get();
    o->iAction = 9;
    o->rDest = D3DVECTOR(0, 0, 60000);
    computer.hyperjump = true;
    carrier->vUpdateAI();
    g_Simulation.iMaximumDock = maximum;
    // Two fighters of 2 support units each fill the call; the third stays out, as does the far one.
    EXPECT_EQ(o->iToDock, 4);
    EXPECT_EQ(o->bReadyToJump, 1);
    EXPECT_NE(near[0]->prFindMission(MISSION_FAST_DOCK), nullptr);
    EXPECT_NE(near[1]->prFindMission(MISSION_FAST_DOCK), nullptr);
    EXPECT_EQ(near[2]->prFindMission(MISSION_FAST_DOCK), nullptr);
    EXPECT_EQ(far->prFindMission(MISSION_FAST_DOCK), nullptr);
    EXPECT_EQ(carrier->prFindMission(MISSION_JUMP), nullptr);
    // Once every called ship is in, the next going step jumps.
    o->iToDock = 0;
    o->iAction = 9;
    carrier->vUpdateAI();
    EXPECT_NE(carrier->prFindMission(MISSION_JUMP), nullptr);
    EXPECT_EQ(o->bReadyToJump, 0);
}

TEST_F(ShipAI, ACarrierCallsInAFighterOnItsWayIntoAGroupAsWellAsAGroupsMembers) {
    // Beside the carrier: a fighter that is a member of a group with one more
    // member, and a fighter still on its way into another group, which has no
    // member yet. The members are called with their group, the joiner on its own.
    g_Simulation.bFastDocking = 1;
    cssShip* carrier = Carrier();
    ASSERT_NE(carrier->pDoor, nullptr);
    armed.fighter.type.iSU = 1;
    cssShip* member = Fighter(D3DVECTOR(500, 0, 0));
    cssShip* other = Fighter(D3DVECTOR(600, 0, 0));
    cssShip* joiner = Fighter(D3DVECTOR(800, 0, 0));
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(550, 0, 0), D3DVECTOR(550, 0, 1),
                                   std::vector<cssBodyTransform*>{member, other}, 0);
    auto* joining = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(3000, 0, 0), D3DVECTOR(3000, 0, 1), {}, 0);
    joiner->prGiveMission(MISSION_JOINFORMATION, joining, joining);
    ASSERT_EQ(member->prGetParent(0), group);
    ASSERT_EQ(joiner->prGetParent(0), joining);
    ASSERT_LT(joining->iGetMemberIndex(joiner), 0);
    stcAIOrder* o = carrier->pComputer->pAIOrder.get();
    o->iAction = 9;
    o->rDest = D3DVECTOR(0, 0, 60000);
    computer.hyperjump = true;
    carrier->vUpdateAI();
    EXPECT_EQ(o->iToDock, 3);
    for (cssShip* s : {member, other, joiner}) EXPECT_NE(s->prFindMission(MISSION_FAST_DOCK), nullptr);
    EXPECT_EQ(carrier->prFindMission(MISSION_JUMP), nullptr);
}

TEST_F(ShipAI, TroopTransportsBuildersAndMineLayersWithNothingToDoGoHome) {
    TestUnitType troops{SHIP_MINING, TROOP_TRANSPORT, 100.0f, 0.0f, 4.0f, 4.0f, 3.0f};
    TestUnitType layer{SHIP_MINING, MINE_LAYER, 100.0f, 0.0f, 4.0f, 4.0f, 3.0f};
    TestUnitType builder{SHIP_MINING, BUILDER, 100.0f, 0.0f, 4.0f, 4.0f, 3.0f};
    // A transport without pods and a layer without mines go to their base.
    cssShip* t = Ship(troops, D3DVECTOR(0, 0, 0));
    t->pComputer->iDoctrine = 3;
    cssShip* l = Ship(layer, D3DVECTOR(100, 0, 0));
    t->vUpdateAI();
    l->vUpdateAI();
    EXPECT_EQ(t->pComputer->iDoctrine, 0);
    ASSERT_EQ(computer.sentHome.size(), 2u);
    EXPECT_EQ(computer.sentHome[0], t);
    EXPECT_EQ(computer.sentHome[1], l);
    // A builder told to tow its charge tows it; a free one far from home rallies.
    cssShip* b = Ship(builder, D3DVECTOR(0, 0, 30000));
    cssShip* charge = Ship(cargo1, D3DVECTOR(0, 0, 31000));
    stcAIOrder* o = b->pComputer->pAIOrder.get();
    o->iAction = 17;
    o->prTarget.vSet(charge);
    b->vUpdateAI();
    EXPECT_NE(b->prFindMission(MISSION_TOW), nullptr);
    cssShip* idle = Ship(builder, D3DVECTOR(0, 0, -30000));
    idle->vUpdateAI();
    EXPECT_EQ(iHead(idle), MISSION_REACHNAVPOINT);
    EXPECT_LT(SquareMagnitude(navs.made.back()->TranslationVector), 2100.0f * 2100.0f * 3.0f);
}

TEST_F(ShipAI, FreeBodiesAtTheGatherPointBandTogetherByModelKindOrUnitClass) {
    computer.hasGather = true;
    computer.personality.fGatherRadius = 5000.0f;
    TestUnitType heavy{SHIP_FIGHTER, HEAVY_FIGHTER, 100.0f, 0.0f, 4.0f, 4.0f, 4.0f};
    struct Case {
        const char* name;
        TestUnitType* other;
        const cssBodyModel* model;
        bool grouped;
    };
    const Case cases[] = {{"another kind and class", &cargo1, nullptr, false},
                          {"the same kind", &armed.fighter, &armed.fighterModel, true},
                          {"the same class", &heavy, nullptr, true}};
    for (const Case& c : cases) {
        cssShip* a = Fighter(D3DVECTOR(0, 0, 0));
        cssShip* b = Ship(*c.other, D3DVECTOR(300, 0, 0), 0, c.model);
        for (cssShip* s : {a, b}) s->pComputer->pAIOrder->iTypeBuilt = 3;
        b->pComputer->iDoctrine = 2;
        computer.groupSize[3] = 2;
        const size_t groups = computer.groupsMade.size();
        a->pComputer->vUpdateNavigation(a, true);
        EXPECT_EQ(computer.groupSize[3], 0) << c.name;  // the wanted size is spent
        ASSERT_EQ(computer.groupsMade.size(), groups + (c.grouped ? 1u : 0u)) << c.name;
        if (c.grouped) {
            cssBodyTransform* group = computer.groupsMade.back();
            for (cssShip* s : {a, b}) {
                const cssCommand* join = s->prFindCommand(COMMAND_JOINFORMATION);
                ASSERT_NE(join, nullptr) << c.name;
                EXPECT_EQ(pCommandTarget(*join), group) << c.name;
            }
            // The group takes the main force's step, and the doctrine of
            // the last body that joined.
            EXPECT_EQ(group->pComputer->pAIOrder->iAction, 5) << c.name;
            EXPECT_EQ(group->pComputer->iDoctrine, 2) << c.name;
            EXPECT_EQ(group->pComputer->pAIOrder->iNeeded, 0) << c.name;
        } else {
            EXPECT_EQ(iHead(a), MISSION_FREE);
        }
        // Out of the next case's way.
        a->bDestroyed = 1;
        b->bDestroyed = 1;
    }
}

// A group of the role that still wants members is never sent into itself:
// not when it is the body grouping (it is then the only such group of its
// player's), nor when a ship groups and the group stands among the
// player's free bodies of the role.
TEST_F(ShipAI, GroupingNeverSendsAGroupIntoItself) {
    computer.hasGather = true;
    computer.personality.fGatherRadius = 5000.0f;
    for (const bool groupGroups : {true, false}) {
        SCOPED_TRACE(groupGroups ? "the group groups" : "a ship groups");
        cssShip* crew = Fighter(D3DVECTOR(200, 0, 0));
        auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(200, 0, 0), D3DVECTOR(200, 0, 1), {crew}, 0);
        group->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
        group->pComputer->pAIOrder->iTypeBuilt = 3;
        group->pComputer->pAIOrder->iAction = 5;
        group->pComputer->pAIOrder->iNeeded = 3;
        computer.formations = {group};
        computer.ships.push_back(group);
        cssShip* a = MainForceFighter(D3DVECTOR(0, 0, 0));
        cssShip* b = MainForceFighter(D3DVECTOR(300, 0, 0));
        computer.groupSize[3] = 2;
        cssBodyTransform* body = groupGroups ? static_cast<cssBodyTransform*>(group) : a;
        body->pComputer->vUpdateNavigation(body, true);
        ASSERT_EQ(computer.groupSize[3], 0) << "the grouping step ran to its end";
        const cssCommand* own = group->prFindCommand(COMMAND_JOINFORMATION);
        EXPECT_TRUE(own == nullptr || pCommandTarget(*own) != group);
        EXPECT_EQ(std::count(group->gathering.begin(), group->gathering.end(), group), 0);
        if (groupGroups) {
            // It joins a group founded for it instead, and so does a ship.
            ASSERT_NE(own, nullptr);
            ASSERT_FALSE(computer.groupsMade.empty());
            EXPECT_EQ(pCommandTarget(*own), computer.groupsMade.back());
            EXPECT_EQ(static_cast<cssFormation*>(computer.groupsMade.back())->iJoiningCount, 2);
        } else {
            for (cssShip* s : {a, b}) {
                const cssCommand* join = s->prFindCommand(COMMAND_JOINFORMATION);
                ASSERT_NE(join, nullptr);
                EXPECT_EQ(pCommandTarget(*join), group);
            }
            EXPECT_EQ(group->iJoiningCount, 2);
        }
        // Out of the next case's way.
        // Destroyed as the game destroys them, so that the groups let their
        // members go and the teardown frees every one.
        std::vector<cssBodyTransform*> gone(computer.groupsMade.begin(), computer.groupsMade.end());
        gone.insert(gone.end(), {group, crew, a, b});
        for (cssBodyTransform* q : gone) q->bDestroy(true);
        computer.formations.clear();
        computer.groupsMade.clear();
        computer.ships.clear();
    }
}

TEST_F(ShipAI, ABodyGoingToTheGatherPointMakesForAFarLeadUnlessItIsOfTheMainForce) {
    computer.hasGather = true;
    computer.gather = D3DVECTOR(0, 0, 40000);
    computer.personality.fGatherRadius = 1000.0f;
    cssShip* lead = Fighter(D3DVECTOR(0, 0, 12000));
    computer.lead = lead;
    struct Case {
        int role;
        int leadAction;
        float z;  // where the navigation point lies (within 0.4 R)
    };
    const Case cases[] = {{1, 0, 12000.0f}, {3, 0, 40000.0f}, {1, 15, 40000.0f}};
    for (const Case& c : cases) {
        lead->pComputer->pAIOrder->iAction = c.leadAction;
        cssShip* s = Fighter(D3DVECTOR(0, 0, 0));
        stcAIOrder* o = s->pComputer->pAIOrder.get();
        o->iTypeBuilt = c.role;
        o->iAction = 15;
        const size_t made = navs.made.size();
        s->pComputer->vUpdateNavigation(s, true);
        ASSERT_EQ(navs.made.size(), made + 1) << c.role << " " << c.leadAction;
        EXPECT_EQ(iHead(s), MISSION_REACHNAVPOINT);
        EXPECT_NEAR(navs.made.back()->TranslationVector.z, c.z, 400.0f) << c.role << " " << c.leadAction;
        s->bDestroyed = 1;
    }
    // Arrived (within R) and moving, it takes the aggressive doctrine; arrived
    // and held with nobody near, it is free and takes its role's step.
    cssShip* arrived = Fighter(D3DVECTOR(0, 0, 39500));
    arrived->pComputer->pAIOrder->iTypeBuilt = 4;
    arrived->pComputer->pAIOrder->iAction = 15;
    arrived->pComputer->vUpdateNavigation(arrived, true);
    EXPECT_EQ(arrived->pComputer->iDoctrine, 0);
    arrived->pComputer->vUpdateNavigation(arrived, false);
    EXPECT_EQ(arrived->pComputer->pAIOrder->iAction, 6);
    EXPECT_EQ(arrived->pComputer->iDoctrine, 1);
}

// A unit sent home that arrives still busy keeps the order while a hostile
// stands anywhere in its neighbourhood, however far: it only turns
// aggressive (and so fights from home). Once no hostile is left near, the
// same step takes the order back and gives it its role's.
TEST_F(ShipAI, AUnitSentHomeKeepsItsOrderWhileAHostileIsNear) {
    computer.hasGather = true;
    computer.gather = D3DVECTOR(0, 0, 40000);
    computer.personality.fGatherRadius = 1000.0f;
    cssShip* home = Fighter(D3DVECTOR(0, 0, 39500));
    stcAIOrder* o = home->pComputer->pAIOrder.get();
    o->iTypeBuilt = 1;
    o->iAction = 15;
    home->pComputer->iDoctrine = 9;
    cssShip* hostile = Fighter(D3DVECTOR(0, 0, 60000), 1);  // 20000 off, far beyond its sensors
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    home->pComputer->vUpdateNavigation(home, false);
    EXPECT_EQ(o->iAction, 15) << "kept while a hostile is near";
    EXPECT_EQ(home->pComputer->iDoctrine, 0);
    hostile->bDestroy(true);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    home->pComputer->bProximityValid = 0;
    home->pComputer->vUpdateNavigation(home, false);
    EXPECT_EQ(o->iAction, 3) << "the patrol's step once nobody is near";
    EXPECT_EQ(home->pComputer->iDoctrine, 3);
}

TEST_F(ShipAI, ACarrierWithNobodyToCallInJumpsAtOnce) {
    cssShip* carrier = Carrier();
    ASSERT_NE(carrier->pDoor, nullptr);
    computer.personality.fGatherRadius = 1000.0f;
    computer.hasGather = true;
    computer.gather = D3DVECTOR(0, 0, 40000);
    computer.hyperjump = true;
    Fighter(D3DVECTOR(0, 0, 9000));  // beyond the call-in radius
    stcAIOrder* o = carrier->pComputer->pAIOrder.get();
    o->iAction = 15;
    carrier->pComputer->vUpdateNavigation(carrier, true);
    EXPECT_EQ(iHead(carrier), MISSION_JUMP);
    EXPECT_EQ(o->bReadyToJump, 0);
    EXPECT_EQ(o->iToDock, 0);
}

TEST_F(ShipAI, AHyperjumpGoesToAPortalOrToAPointWithAnInstantRechargedDrive) {
    cssShip* s = Ship(armed.destroyer, D3DVECTOR(0, 0, 0), 0, &armed.destroyerModel);
    cssBodyTransform* point = navs.prCreateNavPoint(0, D3DVECTOR(0, 0, 9000));
    cssUnitType& type = armed.destroyer.type;
    const cssUnitState kept = type;
    struct Case {
        const char* name;
        int32_t bJump;
        float fJumpTime;
        int32_t lLastJump;
        bool can;
    };
    const int32_t was = UpdateCounter;
    UpdateCounter = 1000;
    const Case cases[] = {{"no drive", 0, -1.0f, 0, false},
                          {"an instant drive", 1, -1.0f, 0, true},
                          {"a drive that opens gates", 1, 0.0f, 0, false},
                          {"still recharging", 1, -1.0f, 990, false},
                          {"recharged", 1, -1.0f, 980, true}};
    for (const Case& c : cases) {
        type.bJump = c.bJump;
        type.fJumpTime = c.fJumpTime;
        type.lJumpRecharge = 20;
        s->pUnitDyn.reset();
        type.lLastJump = c.lLastJump;
        EXPECT_EQ(Body_bCanHyperjump(s, point), c.can) << c.name;
    }
    EXPECT_FALSE(Body_bCanHyperjump(s, s)) << "a ship is no jump target";
    UpdateCounter = was;
    static_cast<cssUnitState&>(type) = kept;
}

// A capital ship sent against the enemy attacks one in sensor range; with
// none it makes for a rock a quarter of the way towards the nearest rock the
// other teams know (the rock nearest that point, not the far one itself).
TEST_F(ShipAI, ACapitalAttackRunTakesOnAnEnemyOrHeadsAQuarterOfTheWayToItsRock) {
    cssShip* s = Capital(D3DVECTOR(20000, 0, 0), 4, 6);
    const stcAIOrder* o = s->pComputer->pAIOrder.get();
    cssAsteroid* enemyRock = Rock(D3DVECTOR(20000, 0, 40000), 3, 9000.0f, 1);
    cssAsteroid* onTheWay = Rock(D3DVECTOR(20000, 0, 11000), 2, 9000.0f);
    Rock(D3DVECTOR(24000, 0, 39000), 2, 9000.0f);  // beside the point the rock's place plus a quarter of the ship's gives
    computer.known = {enemyRock};
    s->vUpdateAI();
    const cssCommand* reach = s->prFindCommand(COMMAND_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(pCommandTarget(*reach), onTheWay);
    EXPECT_EQ(o->iAction, 6);
    // An enemy within its sensor range is attacked first.
    cssShip* t = Capital(D3DVECTOR(-20000, 0, 0), 4, 6);
    cssShip* enemy = Capital(D3DVECTOR(-20000, 0, 1500), 0, 0, 1);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    t->vUpdateAI();
    const cssMission* attack = t->prFindMission(MISSION_CAPITAL_ATTACK);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(t->prFindCommand(COMMAND_REACH), nullptr);
    (void)enemy;
}

// An asteroid guard goes to the nearest of its player's mines that hold
// more than 5000 (threats equal), and stays once it is within 30000 of it.
TEST_F(ShipAI, AnAsteroidGuardGoesToTheNearestRichMineItKnows) {
    cssShip* s = Capital(D3DVECTOR(0, 0, 0), 2, 20);
    cssAsteroid* poor = Rock(D3DVECTOR(0, 0, 40000), 3, 4000.0f, 0);
    cssAsteroid* unmined = Rock(D3DVECTOR(0, 0, 41000), 2, 9000.0f, 0);
    cssAsteroid* farMine = Rock(D3DVECTOR(0, 0, 60000), 3, 9000.0f, 0);
    cssAsteroid* nearMine = Rock(D3DVECTOR(0, 0, 50000), 3, 9000.0f, 0);
    computer.known = {poor, unmined, farMine, nearMine};
    s->vUpdateAI();
    const cssCommand* reach = s->prFindCommand(COMMAND_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(pCommandTarget(*reach), nearMine);
    cssShip* close = Capital(D3DVECTOR(0, 0, 25000), 2, 20);
    close->vUpdateAI();
    EXPECT_EQ(close->prFindCommand(COMMAND_REACH), nullptr);
}

// An escort guards its charge while it lives and is not being towed away;
// then it retires.
TEST_F(ShipAI, AnEscortGuardsItsChargeAndRetiresWhenItIsGoneOrTowed) {
    struct Case {
        const char* name;
        int towHead;  // the tow's head mission; -1: no tow
        bool destroyed;
        int expected;
    };
    const Case cases[] = {{"a charge at rest", -1, false, MISSION_GUARD},
                          {"a charge gone", -1, true, MISSION_RETIRE},
                          {"a charge towed away", MISSION_REACH, false, MISSION_RETIRE},
                          {"a charge in a tow still idle", MISSION_FREE, false, MISSION_GUARD}};
    searches.base = Ship(armed.destroyer, D3DVECTOR(0, 0, -20000), 0, &armed.destroyerModel);  // to retire to
    for (const Case& c : cases) {
        cssShip* charge = Ship(cargo1, D3DVECTOR(0, 0, 3000));
        if (c.towHead >= 0) {
            auto* tow = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 3001),
                                         std::vector<cssBodyTransform*>{charge}, 0);
            tow->iFormationUsage = 4;
            if (c.towHead == MISSION_FREE)
                tow->prGiveMission(MISSION_FREE);
            else
                tow->prGiveMission(c.towHead, charge, charge);
        }
        cssShip* s = Fighter(D3DVECTOR(0, 0, 0));
        stcAIOrder* o = s->pComputer->pAIOrder.get();
        o->iTypeBuilt = 2;
        o->iAction = 19;
        o->prTarget.vSet(charge);
        charge->bDestroyed = c.destroyed ? 1 : 0;
        s->vUpdateAI();
        EXPECT_NE(s->prFindMission(c.expected), nullptr) << c.name;
        charge->bDestroyed = 1;
        s->bDestroyed = 1;
    }
}

// A capital ship on patrol wanders within the patrol spread of its centre,
// point after point while it is free, through the owner's clamp.
TEST_F(ShipAI, ACapitalPatrolWandersWithinItsSpread) {
    cssShip* s = Capital(D3DVECTOR(0, 0, 0), 1, 3);
    s->pComputer->pAIOrder->rOrigin = D3DVECTOR(8000, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const size_t made = navs.made.size();
        s->vUpdateAI();
        ASSERT_EQ(navs.made.size(), made + 1) << i;
        const D3DVECTOR at = navs.made.back()->TranslationVector;
        EXPECT_LE(std::fabs(at.x - 8000.0f), 3000.0f) << i;
        EXPECT_LE(std::fabs(at.y), 3000.0f) << i;
        EXPECT_LE(std::fabs(at.z), 3000.0f) << i;
        EXPECT_EQ(iHead(s), MISSION_REACHNAVPOINT);
        EXPECT_EQ(s->pComputer->iDoctrine, 3);
        s->prGiveMission(MISSION_FREE);
    }
}

// Bodies told to gather (13): the first free one founds a group for its
// role and every gathering body of the owner joins it; a free gathering
// group heads for the owner's nearest usable body once nobody is joining.
TEST_F(ShipAI, GatheringBodiesFoundOneGroupThatHeadsForAUsableBody) {
    cssShip* a = Fighter(D3DVECTOR(0, 0, 0));
    cssShip* b = Fighter(D3DVECTOR(300, 0, 0));
    cssShip* other = Fighter(D3DVECTOR(600, 0, 0));
    for (cssShip* s : {a, b}) s->pComputer->pAIOrder->iAction = 13;
    a->pComputer->pAIOrder->iTypeBuilt = 7;
    a->pComputer->pAIOrder->iEnemy = 2;
    b->pComputer->iDoctrine = 2;
    other->pComputer->pAIOrder->iAction = 5;
    a->pComputer->vUpdateNavigation(a, true);
    ASSERT_EQ(computer.groupsMade.size(), 1u);
    cssBodyTransform* group = computer.groupsMade[0];
    const stcAIOrder* g = group->pComputer->pAIOrder.get();
    EXPECT_EQ(g->iAction, 13);
    EXPECT_EQ(g->iTypeBuilt, 7);
    EXPECT_EQ(g->iEnemy, 2);
    EXPECT_EQ(group->pComputer->iDoctrine, 2);  // the last joiner's
    for (cssShip* s : {a, b}) {
        const cssCommand* join = s->prFindCommand(COMMAND_JOINFORMATION);
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(pCommandTarget(*join), group);
    }
    EXPECT_EQ(other->prFindCommand(COMMAND_JOINFORMATION), nullptr);
    // A gathering group with nobody joining heads for the usable body.
    computer.usable = Ship(armed.destroyer, D3DVECTOR(0, 0, 30000), 0, &armed.destroyerModel);
    auto* gathering = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, -5000), D3DVECTOR(0, 0, -4999), {}, 0);
    gathering->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    gathering->pComputer->pAIOrder->iAction = 13;
    gathering->iJoiningCount = 1;
    gathering->pComputer->vUpdateNavigation(gathering, true);
    EXPECT_EQ(gathering->prFindMission(MISSION_REACHNAVPOINT), nullptr) << "nobody may still be joining";
    gathering->iJoiningCount = 0;
    gathering->pComputer->vUpdateNavigation(gathering, true);
    ASSERT_EQ(iHead(gathering), MISSION_REACHNAVPOINT);
    EXPECT_FLOAT_EQ(navs.made.back()->TranslationVector.z, 30000.0f);
}

// Travelling bodies (actions 5..10) take a point near their gather point
// only when they are more than 2 R from it; a group far off makes for a
// nearer lead instead.
TEST_F(ShipAI, TravellersFartherThanTwiceTheGatherRadiusMakeForTheGatherPoint) {
    const float r = 1000.0f;
    computer.personality.fGatherRadius = r;
    computer.hasGather = true;
    computer.gather = D3DVECTOR(0, 0, 0);
    struct Case {
        float distance;
        bool moves;
    };
    const Case cases[] = {{3.0f * r, true}, {2.5f * r, true}, {2.1f * r, true}, {1.9f * r, false}};
    for (const Case& c : cases) {
        cssShip* s = Fighter(D3DVECTOR(0, 0, c.distance));
        s->pComputer->pAIOrder->iAction = 5;
        const size_t made = navs.made.size();
        s->pComputer->vUpdateNavigation(s, true);
        EXPECT_EQ(navs.made.size(), made + (c.moves ? 1u : 0u)) << c.distance;
        if (c.moves) {
            EXPECT_EQ(iHead(s), MISSION_REACHNAVPOINT) << c.distance;
            EXPECT_LE(SquareMagnitude(navs.made.back()->TranslationVector), 3.0f * 0.16f * r * r) << c.distance;
        }
        // Without the move flag it stays.
        cssShip* held = Fighter(D3DVECTOR(0, 0, c.distance));
        held->pComputer->pAIOrder->iAction = 5;
        held->pComputer->vUpdateNavigation(held, false);
        EXPECT_EQ(iHead(held), MISSION_FREE) << c.distance;
    }
    // A group 40 R out makes for the lead 15 R away from it.
    computer.lead = Fighter(D3DVECTOR(0, 0, 25.0f * r));
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 40.0f * r), D3DVECTOR(0, 0, 40.0f * r + 1.0f),
                                   {}, 0);
    group->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    group->pComputer->pAIOrder->iAction = 7;
    group->pComputer->vUpdateNavigation(group, true);
    ASSERT_EQ(iHead(group), MISSION_REACHNAVPOINT);
    EXPECT_NEAR(navs.made.back()->TranslationVector.z, 25.0f * r, 0.4f * r);
}

// When the lead jumps with the group (action 10), a travelling body whose
// drive jumps at once follows it to the lead's destination; one without
// such a drive travels on.
TEST_F(ShipAI, TravellersThatCanJumpFollowTheLeadsGroupJump) {
    cssUnitType& type = armed.destroyer.type;
    const cssUnitState kept = type;
    computer.hasGather = true;
    computer.gather = D3DVECTOR(0, 0, 0);
    computer.personality.fGatherRadius = 1000.0f;
    computer.hyperjump = true;
    cssShip* lead = Ship(armed.destroyer, D3DVECTOR(0, 0, 0), 0, &armed.destroyerModel);
    lead->pComputer->pAIOrder->iAction = 10;
    lead->pComputer->pAIOrder->rDest = D3DVECTOR(0, 0, 90000);
    computer.lead = lead;
    for (int jump : {1, 0}) {
        type.bJump = jump;
        type.fJumpTime = -1.0f;
        cssShip* s = Ship(armed.destroyer, D3DVECTOR(0, 0, 9000), 0, &armed.destroyerModel);
        stcAIOrder* o = s->pComputer->pAIOrder.get();
        o->iAction = 5;
        s->pComputer->vUpdateNavigation(s, true);
        if (jump) {
            EXPECT_EQ(o->iAction, 10);
            EXPECT_FLOAT_EQ(o->rDest.z, 90000.0f);
            EXPECT_EQ(iHead(s), MISSION_JUMP);
        } else {
            EXPECT_EQ(o->iAction, 5);
            EXPECT_EQ(iHead(s), MISSION_REACHNAVPOINT);
        }
    }
    static_cast<cssUnitState&>(type) = kept;
}

// A carrier told to jump (9) calls in the armed fighters near it; they fly
// in and dock over the next ticks, the count of support units still to come
// falls back to 0, and the carrier jumps then, not before.
TEST_F(ShipAI, ACarrierJumpsOnceTheFightersItCalledInHaveDocked) {
    g_Simulation.bFastDocking = 1;
    cssShip* carrier = Carrier();
    ASSERT_NE(carrier->pDoor, nullptr);
    armed.fighter.type.iSU = 1;
    std::vector<cssShip*> called;
    for (int i = 0; i < 2; ++i) called.push_back(Fighter(D3DVECTOR(300.0f + 150.0f * static_cast<float>(i), 0, 200)));
    stcAIOrder* o = carrier->pComputer->pAIOrder.get();
    o->iAction = 9;
    o->rDest = D3DVECTOR(0, 0, 60000);
    computer.hyperjump = true;
    int jumpedAt = -1, dockedAt = -1;
    for (int tick = 0; tick < 3000 && jumpedAt < 0; ++tick) {
        world.vTick();
        if (tick == 0) {
            ASSERT_EQ(o->iToDock, 2);
            for (cssShip* f : called) ASSERT_NE(f->prFindMission(MISSION_FAST_DOCK), nullptr);
        }
        if (dockedAt < 0 && o->iToDock == 0) dockedAt = tick;
        if (carrier->prFindMission(MISSION_JUMP)) jumpedAt = tick;
        if (jumpedAt < 0 && dockedAt >= 0 && tick > dockedAt + 1) {
            ADD_FAILURE() << "every called fighter is in since tick " << dockedAt << ", yet no jump at tick " << tick;
            break;
        }
    }
    ASSERT_GE(dockedAt, 0) << "the called fighters never docked";
    ASSERT_GE(jumpedAt, 0) << "the carrier never jumped";
    EXPECT_GE(jumpedAt, dockedAt);  // not before the last is in
    for (cssShip* f : called) EXPECT_TRUE(f->bIsDocked()) << "left behind";
}

}  // namespace
