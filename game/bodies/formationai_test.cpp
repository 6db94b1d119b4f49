// The computer player's orders to its groups: the role a group was built
// for, attacking the nearest enemy, converging on a meeting point, hiding
// until a hostile comes, guarding a pickup, and when the group decides.
#include <gtest/gtest.h>

#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/ship.h"
#include "game/bodies/simulation.h"
#include "game/foundation/ticks.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/fighterpair.h"
#include "game/world/testing/navpointmaker.h"
#include "game/world/testing/worldharness.h"

namespace {

// A computer player's group of two fighters with its order record.
struct OrderedGroup : FighterPairGroup {
    stcAIOrder* order = nullptr;
    NavPointMaker services{world};

    OrderedGroup() : FighterPairGroup(true) { order = f->pComputer->pAIOrder.get(); }
    ~OrderedGroup() { world.vClear(); }
};

// The computer player's answers the groups' own AI asks for: group sizes,
// the owner's groups, the scout target; bodies sent home are recorded.
struct GroupComputer : PlayerComputer {
    qel::Installed<PlayerComputer>::Scope scope{this};
    ShipAIPersonality personality;
    std::vector<cssBodyTransform*> groups, sentHome;
    cssBodyTransform* guardTarget = nullptr;
    ShipAIPersonality rPersonality(int) override { return personality; }
    void vFormations(int, std::vector<cssBodyTransform*>& out) override { out = groups; }
    cssBodyTransform* prPickGuardTarget(int) override { return guardTarget; }
    // Player 1's bases; the world clamp of the owner moves every point here.
    std::vector<cssBodyTransform*> enemyBases;
    void vBases(int player, std::vector<cssBodyTransform*>& out) override {
        out.clear();
        if (player == 1) out = enemyBases;
    }
    bool clamps = false;
    D3DVECTOR clampedTo{0, 0, 0};
    void vClampToWorld(int, D3DVECTOR& point) override {
        if (clamps) point = clampedTo;
    }
    int iDockAtNearestBase(cssBodyTransform* b) override {
        sentHome.push_back(b);
        return 1;
    }
};

}  // namespace

TEST(FormationOrders, ASmallPatrolMergesIntoANearPatrolWithRoomOrGoesHome) {
    // Patrols, guards and saboteurs alike, each with its own regroup size.
    struct Role {
        int32_t iTypeBuilt, iAction;
        int32_t ShipAIPersonality::*regroup;
    };
    const Role roles[] = {{1, 3, &ShipAIPersonality::iPatrolRegroup},
                          {2, 1, &ShipAIPersonality::iGuardRegroup},
                          {4, 6, &ShipAIPersonality::iSaboteurRegroup}};
    for (const Role& role : roles)
    for (float distance : {20000.0f, 40000.0f}) {
        SCOPED_TRACE(role.iTypeBuilt);
        OrderedGroup g;
        GroupComputer computer;
        computer.personality.*role.regroup = 2;
        computer.personality.iPatrolMax = computer.personality.iGuardMax = computer.personality.iSaboteurMax = 5;
        g.order->iTypeBuilt = role.iTypeBuilt;
        g.order->iAction = role.iAction;
        auto* other = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(distance, 0, 0), D3DVECTOR(distance, 0, 1), {}, 0);
        other->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
        other->pComputer->pAIOrder->iTypeBuilt = role.iTypeBuilt;
        computer.groups = {g.f, other};
        const std::vector<cssBodyTransform*> crew = g.crew;
        g.f->vUpdateAI();
        if (distance < 30000.0f) {
            EXPECT_TRUE(computer.sentHome.empty());
            for (cssBodyTransform* m : crew) {
                const cssCommand* join = m->prFindCommand(COMMAND_JOINFORMATION);
                ASSERT_NE(join, nullptr);
                EXPECT_EQ(pCommandTarget(*join), other);
            }
            // The merging patrol ends its tick there: no patrol point.
            EXPECT_TRUE(g.services.made.empty());
        } else {
            EXPECT_EQ(computer.sentHome, crew);
        }
    }
    // A patrol above its regroup size goes on patrolling.
    OrderedGroup g;
    GroupComputer computer;
    computer.personality.iPatrolRegroup = 1;
    g.order->iTypeBuilt = 1;
    g.order->iAction = 3;
    g.f->vUpdateAI();
    EXPECT_TRUE(computer.sentHome.empty());
    EXPECT_EQ(g.iHead(), MISSION_REACHNAVPOINT);
}

TEST(FormationOrders, AGuardRepicksItsTargetEvery2500TicksAndFollowsAShip) {
    OrderedGroup g;
    GroupComputer computer;
    cssShip* a = g.world.pAddShip(&g.model, &g.fighter.type, 0, D3DVECTOR(0, 0, 9000), D3DVECTOR(0, 0, 0));
    cssShip* b = g.world.pAddShip(&g.model, &g.fighter.type, 0, D3DVECTOR(0, 0, -9000), D3DVECTOR(0, 0, 0));
    g.order->iTypeBuilt = 2;
    g.order->iAction = 1;
    const int32_t was = UpdateCounter;
    computer.guardTarget = a;
    UpdateCounter = 2501;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->prTarget.get(), a);
    EXPECT_EQ(g.f->pComputer->iDoctrine, 1);
    const cssCommand* reach = g.f->prFindCommand(COMMAND_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(pCommandTarget(*reach), a);
    computer.guardTarget = b;
    UpdateCounter = 2502;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->prTarget.get(), a);  // a lives: kept
    UpdateCounter = 5000;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->prTarget.get(), b);
    UpdateCounter = was;
}

TEST(FormationOrders, AGroupTakesUpTheRoleItWasBuiltFor) {
    struct Case {
        int32_t iTypeBuilt, iAction, iDoctrine;
    };
    const Case cases[] = {{1, 3, 3}, {2, 1, 1}, {3, 5, 1}, {4, 6, 1}, {5, 7, 1}, {6, 8, 1}, {7, 13, 0}};
    for (const Case& c : cases) {
        OrderedGroup g;
        ASSERT_NE(g.order, nullptr);
        g.order->iTypeBuilt = c.iTypeBuilt;
        g.f->pComputer->iDoctrine = 9;
        g.f->vUpdateAI();
        EXPECT_EQ(g.order->iAction, c.iAction) << c.iTypeBuilt;
        EXPECT_EQ(g.f->pComputer->iDoctrine, c.iDoctrine) << c.iTypeBuilt;
    }
    // A locked doctrine (outside 0..9) stays.
    OrderedGroup g;
    g.order->iTypeBuilt = 2;
    g.f->pComputer->iDoctrine = 12;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->iAction, 1);
    EXPECT_EQ(g.f->pComputer->iDoctrine, 12);
}

TEST(FormationOrders, NothingIsDecidedWithTheOverrideOnOrWhileTheGroupIsUnpoweredAndUnseen) {
    {
        OrderedGroup g;
        g.order->iTypeBuilt = 2;
        const int was = g_Simulation.bOverrideAi;
        g_Simulation.bOverrideAi = 1;
        g.f->vUpdateAI();
        g_Simulation.bOverrideAi = was;
        EXPECT_EQ(g.order->iAction, 0);
    }
    for (uint32_t seen : {0u, 0xFFFFFFFFu}) {
        OrderedGroup g;
        g.order->iTypeBuilt = 2;
        for (cssBodyTransform* m : g.crew) {
            m->bIsPoweredup = 0;
            m->iFogowar = seen;
        }
        g.f->vUpdateAI();
        // Fully known to another team, the group still decides.
        EXPECT_EQ(g.order->iAction, seen ? 1 : 0) << seen;
    }
}

TEST(FormationOrders, AnAttackWithNoEnemyInSightGoesBackToItsRole) {
    OrderedGroup g;
    g.order->iAction = 10;
    g.order->iTypeBuilt = 3;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->iAction, 5);
    EXPECT_EQ(g.f->prFindMission(MISSION_ATTACK), nullptr);
}

TEST(FormationOrders, AConvergingGroupMakesForItsMeetingPointCloakedAndThenAttacks) {
    OrderedGroup g;
    g.order->iAction = 9;
    g.order->rDest = D3DVECTOR(0, 0, 4000);
    for (cssBodyTransform* m : g.crew) {
        m->fCloakDuration = -1.0f;
        ASSERT_FALSE(m->frameStats.empty());
        m->frameStats[0].fCloakingDuration = 10.0f;
    }
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->iAction, 10);
    ASSERT_EQ(g.services.made.size(), 1u);
    EXPECT_FLOAT_EQ(g.services.made[0]->TranslationVector.z, 4000.0f);
    EXPECT_EQ(g.iHead(), MISSION_REACHNAVPOINT);
    for (cssBodyTransform* m : g.crew) EXPECT_NE(m->bCloaked, 0);
    // While bodies still join, no point is made.
    OrderedGroup joining;
    joining.order->iAction = 9;
    joining.f->iJoiningCount = 1;
    joining.f->vUpdateAI();
    EXPECT_EQ(joining.order->iAction, 10);
    EXPECT_TRUE(joining.services.made.empty());
    joining.f->iJoiningCount = 0;
}

TEST(FormationOrders, AHidingGroupComesOutToFightWhenAHostileComes) {
    OrderedGroup g;
    g.order->iAction = 16;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->iAction, 16);
    cssShip* hostile = g.world.pAddShip(&g.model, &g.fighter.type, 1, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, 0));
    g.f->pComputer->prProximityTarget.vSet(hostile);
    g.f->pComputer->bProximityValid = 1;
    g.f->vUpdateAI();
    EXPECT_EQ(g.order->iAction, 5);
    EXPECT_EQ(g.f->pComputer->iDoctrine, 1);
    EXPECT_EQ(g.iHead(), MISSION_FREE);
}

TEST(FormationOrders, APickupGuardEndsWithItsCharge) {
    OrderedGroup g;
    cssShip* charge = g.world.pAddShip(&g.model, &g.fighter.type, 0, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, 0));
    g.order->iAction = 19;
    g.order->prTarget.vSet(charge);
    g.f->vUpdateAI();
    EXPECT_FALSE(g.f->bDestroyed);
    g.order->prTarget.vSet(nullptr);
    g.f->vUpdateAI();
    EXPECT_TRUE(g.f->bDestroyed);
}

// A group whose member array begins with an empty entry examined no member:
// it decides, as a group without members does.
TEST(FormationOrders, AGroupWhoseFirstEntryIsEmptyDecides) {
    OrderedGroup g;
    g.order->iTypeBuilt = 2;
    for (cssBodyTransform* m : g.crew) {
        m->bIsPoweredup = 0;
        m->iFogowar = 0;
    }
    std::vector<cssBodyTransform*>& members = const_cast<std::vector<cssBodyTransform*>&>(g.f->pGetMembers());
    cssBodyTransform* first = members[0];
    members[0] = nullptr;
    g.f->vUpdateAI();
    members[0] = first;
    EXPECT_EQ(g.order->iAction, 1);
}

// A patrol point goes through the owner's clamp, which keeps points a
// margin inside the world.
TEST(FormationOrders, APatrolPointIsKeptInTheWorldByItsOwnersClamp) {
    OrderedGroup g;
    GroupComputer computer;
    computer.clamps = true;
    computer.clampedTo = D3DVECTOR(1234, 0, 4321);
    g.order->iTypeBuilt = 1;
    g.order->iAction = 3;
    g.f->vUpdateAI();
    ASSERT_EQ(g.services.made.size(), 1u);
    EXPECT_FLOAT_EQ(g.services.made[0]->TranslationVector.x, 1234.0f);
    EXPECT_FLOAT_EQ(g.services.made[0]->TranslationVector.z, 4321.0f);
    EXPECT_EQ(g.iHead(), MISSION_REACHNAVPOINT);
}

// A saboteur group attacks an enemy in sensor range; with none, idle, it
// heads for the rock nearest the point a quarter of the way towards the
// nearest rock among the other team's bases.
TEST(FormationOrders, ASaboteurAttacksWhatIsNearOrMakesForARockOnTheWayToTheEnemysBase) {
    OrderedGroup g;
    GroupComputer computer;
    g.order->iTypeBuilt = 4;
    g.order->iAction = 6;
    TestUnitType rockType{WORLD_OBJECT, 0, 1000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    cssBodyModel rockModel;
    rockModel.name = "rock";
    rockModel.fRadius = 50.0f;
    auto rock = [&](const D3DVECTOR& at) {
        return new cssAsteroid(&rockModel, &rockType.type, at, D3DVECTOR(0, 0, 0), nullptr, nullptr);
    };
    cssAsteroid* enemyBase = rock(D3DVECTOR(0, 0, 40000));
    enemyBase->iOwner = 1;
    enemyBase->iTeamId = g.world.players[1].iTeamId;
    cssAsteroid* onTheWay = rock(D3DVECTOR(0, 0, 9000));
    rock(D3DVECTOR(0, 0, 30000));
    computer.enemyBases = {enemyBase};
    g.f->vUpdateAI();
    const cssCommand* reach = g.f->prFindCommand(COMMAND_REACH);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(pCommandTarget(*reach), onTheWay);
    // A group with sensors and an enemy in their range attacks it, and the
    // run ends there.
    ArmedTypes armed;
    std::vector<cssBodyTransform*> crew;
    for (float x : {50000.0f, 50100.0f})
        crew.push_back(g.world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, D3DVECTOR(x, 0, 0),
                                        D3DVECTOR(x, 0, 1)));
    auto* armedGroup = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(50000, 0, 0), D3DVECTOR(50000, 0, 1), crew, 0);
    ASSERT_NE(armedGroup->pComputer->pAIOrder, nullptr);
    armedGroup->pComputer->pAIOrder->iTypeBuilt = 4;
    armedGroup->pComputer->pAIOrder->iAction = 6;
    cssShip* enemy = g.world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, D3DVECTOR(50000, 0, 900),
                                      D3DVECTOR(0, 0, 0));
    enemy->iFogowar = 0xFFFFFFFFu;
    g.world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    armedGroup->vUpdateAI();
    const cssMission* attack = armedGroup->prFindMission(MISSION_ATTACK);
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(armedGroup->prFindCommand(COMMAND_REACH), nullptr);
    g.world.vClear();
}
