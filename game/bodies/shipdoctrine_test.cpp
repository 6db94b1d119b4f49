// The ship's per-tick systems operation with its doctrine reactions: what a
// fighter does about a hostile beside it under each doctrine (custom ones
// as the doctrine they stand for), ramming when badly hurt, weighing both
// sides, holding back while it waits or obeys an order, doctrine groups of
// attacking fighters, and a fighter's kin leaving its group to fight.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playercomputer.h"
#include "game/bodies/ship.h"
#include "game/bodies/simulation.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missiontypes.h"
#include "game/tables/combat.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/navpointmaker.h"
#include "game/world/testing/worldharness.h"

namespace {

// The owner's doctrine table: what custom doctrines stand for.
struct CustomDoctrines : ComputerServices {
    qel::Installed<ComputerServices>::Scope scope{this};
    int mapped[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int iSubDoctrine(int, int d) override { return d >= 0 && d < 10 ? mapped[d] : -1; }
};

// The owner's ship list in an order the test sets, and the groups it makes.
struct DoctrineOwner : PlayerComputer {
    qel::Installed<PlayerComputer>::Scope scope{this};
    std::vector<cssBodyTransform*> ships, groups;
    void vShips(int, std::vector<cssBodyTransform*>& out) override { out = ships; }
    cssBodyTransform* prCreateGroup(int player, int kind, const D3DVECTOR& at, const D3DVECTOR& facing) override {
        groups.push_back(new cssFormation(player, kind, at, facing, {}, 0));
        return groups.back();
    }
};

// The reactions' world: navigation points, the ram threshold and a base
// to retreat to.
struct DoctrineServices : NavPointMaker {
    cssBodyTransform* base = nullptr;
    using NavPointMaker::NavPointMaker;
    cssBodyTransform* prFindNearestBase(cssBodyTransform*, bool) override { return base; }
};

struct ShipDoctrine : ::testing::Test {
    ArmedTypes armed;
    WorldHarness world{2};
    DoctrineServices services{world};
    CustomDoctrines table;
    DoctrineOwner owner;
    SimulationSettings saved = g_Simulation;
    std::vector<int32_t> combat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    cssShip* base = nullptr;

    ShipDoctrine() {
        vCreateFormationDefinitions();
        g_BodyTuning.fDocProxCheck = 0.0f;
        // A base far behind player 0's ships to retreat to.
        base = Ship(armed.destroyer, &armed.destroyerModel, D3DVECTOR(0, 0, -20000));
        services.base = base;
        owner.ships.clear();
    }
    ~ShipDoctrine() override {
        world.vClear();
        g_Simulation = saved;
        std::copy(combat.begin(), combat.end(), g_aiCombatTable);
    }
    cssShip* Ship(TestUnitType& type, const cssBodyModel* model, const D3DVECTOR& at, int player = 0) {
        cssShip* s = world.pAddShip(model, &type.type, player, at, at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        for (int32_t& band : s->pComputer->aiRepairRange) band = 4;  // a retreat goes any distance
        if (player == 0) owner.ships.push_back(s);
        return s;
    }
    cssShip* Fighter(const D3DVECTOR& at, int player = 0) {
        return Ship(armed.fighter, &armed.fighterModel, at, player);
    }
    // Every body's neighbours, as the world's collision pass finds them.
    void vSense() { world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms()); }
    static const cssBodyTransform* pTargetOf(const cssMission* m) {
        const cssCommand* c = m ? m->prGetCommand(0) : nullptr;
        if (const auto* attack = dynamic_cast<const cssCommandAttack*>(c)) return attack->prGetTarget(0);
        return c ? dynamic_cast<const cssBodyTransform*>(pCommandTarget(*c)) : nullptr;
    }
};

// One fighter of player 0 with a hostile fighter beside it. Each case sets
// the doctrine (or a custom one and what it stands for) and the fighter's
// state, and names the mission the reaction gives (or none) against whom.
TEST_F(ShipDoctrine, EachDoctrineMeetsAHostileAsItsTableSays) {
    const int kNone = -1;
    struct Case {
        const char* name;
        int doctrine, mapped;  // mapped: the standard doctrine of a custom one
        std::function<void(ShipDoctrine&, cssShip* self, cssShip* hostile)> set;
        int mission;    // the mission now queued because of the hostile
        int aim;        // ... aimed at: 0 the hostile, 1 the base, 2 a point away from the hostile
        bool anchored;  // the anchor is the hostile's position
    };
    auto hurt = [](float share, float ram) {
        return [share, ram](ShipDoctrine& t, cssShip* self, cssShip* hostile) {
            self->frameStats[0].Hull = self->fMaxHull() * share;
            for (int32_t& band : self->pComputer->aiRepairRange) band = 0;  // no retreat for repairs
            t.services.fRam = ram;
            hostile->fRadiusMax = self->fRadiusMax * 10.0f;
            self->prGiveMission(MISSION_ATTACK, hostile, hostile);
        };
    };
    auto nothing = [](ShipDoctrine&, cssShip*, cssShip*) {};
    auto holding = [](ShipDoctrine&, cssShip* self, cssShip*) { self->pComputer->iUnused = 1; };
    // Every ship of the test (all of one type row) is worth 5 against the
    // owner's reference type; the ship weighs its base with its own side.
    auto outnumbered = [](ShipDoctrine& t, cssShip*, cssShip*) {
        t.world.players[0].prThreatUnitType = &t.armed.fighter.type;
        const cssUnitType& f = t.armed.fighter.type;
        g_aiCombatTable[uTypePairCell(f.iCategory, f.iIndex, f.iCategory, f.iIndex)] = 5;
        t.Fighter(D3DVECTOR(200, 0, 600), 1);
    };
    auto backed = [outnumbered](ShipDoctrine& t, cssShip* self, cssShip* hostile) {
        outnumbered(t, self, hostile);
        t.Fighter(D3DVECTOR(-200, 0, 0));
        t.Fighter(D3DVECTOR(-400, 0, 0));
    };
    const Case cases[] = {
        {"aggressive attacks", 0, kNone, nothing, MISSION_ATTACK, 0, false},
        {"aggressive at a quarter hull rams what is ten times its size", 0, kNone, hurt(0.25f, 0.3f),
         MISSION_KAMIKAZE, 0, false},
        {"aggressive at a quarter hull with a lower ram share keeps attacking", 0, kNone, hurt(0.25f, 0.2f),
         kNone, 0, false},
        {"always attack attacks from an anchor", 1, kNone, nothing, MISSION_ATTACK, 0, true},
        {"neutral while holding attacks from an anchor", 2, kNone, holding, MISSION_ATTACK, 0, true},
        {"attack if attacked, outnumbered, retreats", 3, kNone, outnumbered, MISSION_REACH, 1, false},
        {"attack if attacked, backed by two friends, attacks", 3, kNone, backed, MISSION_ATTACK, 0, false},
        {"fall back steps away from the hostile", 4, kNone, nothing, MISSION_REACHNAVPOINT, 2, false},
        {"evasive retreats", 5, kNone, nothing, MISSION_REACH, 1, false},
        {"a custom doctrine standing for aggressive attacks", 7, 0, nothing, MISSION_ATTACK, 0, false},
        {"a custom doctrine standing for neutral, holding, attacks from an anchor", 6, 2, holding,
         MISSION_ATTACK, 0, true},
        {"a custom doctrine standing for evasive retreats", 8, 5, nothing, MISSION_REACH, 1, false},
        {"a custom doctrine standing for nothing does nothing", 7, kNone, nothing, kNone, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cssShip* self = Fighter(D3DVECTOR(0, 0, 0));
        cssShip* hostile = Fighter(D3DVECTOR(0, 0, 600), 1);
        for (int& m : table.mapped) m = kNone;
        if (c.doctrine >= 6) table.mapped[c.doctrine] = c.mapped;
        self->pComputer->iDoctrine = c.doctrine;
        c.set(*this, self, hostile);
        const int before = self->iMissionCount();
        vSense();
        ASSERT_TRUE(self->bUpdateShip());

        const cssMission* given = c.mission == kNone ? nullptr : self->prFindMission(c.mission);
        if (c.mission == kNone) {
            EXPECT_EQ(self->prFindMission(MISSION_KAMIKAZE), nullptr);
            EXPECT_EQ(self->iMissionCount(), before);
        } else {
            ASSERT_NE(given, nullptr);
            const cssBodyTransform* target = pTargetOf(given);
            if (c.aim == 2) {
                ASSERT_NE(target, nullptr);
                EXPECT_LT(target->TranslationVector.z, self->TranslationVector.z);
            } else {
                EXPECT_EQ(target, c.aim == 1 ? static_cast<cssBodyTransform*>(base) : hostile);
            }
            EXPECT_EQ(given->iMissionSource, 1);  // the reaction's own
        }
        const D3DVECTOR anchor = self->pComputer->prOrgDocPosition;
        if (c.anchored) {
            EXPECT_FLOAT_EQ(anchor.z, hostile->TranslationVector.z);
        } else {
            EXPECT_TRUE(bIsNullVector(anchor));
        }
        // Out of the next case's way.
        self->bDestroyed = 1;
        hostile->bDestroyed = 1;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b != base) b->bDestroyed = 1;
        services.fRam = 0.0f;
        std::fill(g_aiCombatTable, g_aiCombatTable + kTypePairCells, 0);
    }
}

// A ship still waiting out its doctrine skips its whole systems update, and
// one whose order came with origin 2 holds its reactions while the hostile
// stays; its wait over, the first one reacts.
TEST_F(ShipDoctrine, AWaitingOrHeldShipDoesNotReact) {
    cssShip* waiting = Fighter(D3DVECTOR(0, 0, 0));
    cssShip* held = Fighter(D3DVECTOR(3000, 0, 0));
    Fighter(D3DVECTOR(0, 0, 600), 1);
    Fighter(D3DVECTOR(3000, 0, 600), 1);
    waiting->pComputer->iDoctrineWait = 2;
    cssBodyTransform* nav = services.prCreateNavPoint(0, D3DVECTOR(3000, 0, 5000));
    held->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
    for (int i = 0; i < held->iMissionCount(); ++i)
        if (held->pGetMission(i)->iType == MISSION_REACHNAVPOINT) held->pGetMission(i)->iMissionSource = 2;
    vSense();
    EXPECT_FALSE(waiting->bUpdateShip());
    held->bUpdateShip();
    for (cssShip* s : {waiting, held}) EXPECT_EQ(s->prFindMission(MISSION_ATTACK), nullptr);
    EXPECT_EQ(held->iMissionCount(), 2);  // its defence and its order
    // Its wait over, the first ship attacks.
    waiting->pComputer->iDoctrineWait = 0;
    EXPECT_TRUE(waiting->bUpdateShip());
    EXPECT_NE(waiting->prFindMission(MISSION_ATTACK), nullptr);
}

// Attacking fighters of one type and doctrine near each other gather into a
// group of the doctrine's size, the first of them in the owner's ship list.
TEST_F(ShipDoctrine, AttackingFightersGatherInTheOwnersShipListOrder) {
    world.players[0].afGroupAttackValue[0] = 2.0f;
    std::vector<cssShip*> four;
    for (int i = 0; i < 4; ++i) four.push_back(Fighter(D3DVECTOR(100.0f * static_cast<float>(i), 0, 0)));
    cssShip* hostile = Fighter(D3DVECTOR(0, 0, 20000), 1);
    for (cssShip* s : four) s->prGiveMission(MISSION_ATTACK, hostile, hostile);
    // The owner's list holds them in another order than they were made.
    owner.ships = {four[1], four[3], four[0], four[2]};
    four[0]->bUpdateShip();
    ASSERT_EQ(owner.groups.size(), 1u);
    const cssBodyTransform* group = owner.groups[0];
    for (int i = 0; i < 4; ++i) {
        const cssMission* join = four[static_cast<size_t>(i)]->prFindMission(MISSION_JOINFORMATION);
        const bool chosen = i == 1 || i == 3;
        EXPECT_EQ(join != nullptr, chosen) << i;
        if (join) {
            EXPECT_EQ(pTargetOf(join), group) << i;
        }
    }
    // Fewer of them than the size found no group.
    world.players[0].afGroupAttackValue[0] = 5.0f;
    four[2]->bUpdateShip();
    EXPECT_EQ(owner.groups.size(), 1u);
}

// A fighter parked in a group (kind 1, at rest: its members are free) that
// meets a hostile takes its free kin with it into a group of their own,
// which its owner makes; the parking group keeps the rest.
TEST_F(ShipDoctrine, AGroupedFighterTakesItsFreeKinOutToFight) {
    TestUnitType hauler{SHIP_MINING, CARGO1, 100.0f, 0.0f, 4.0f, 4.0f, 4.0f};
    cssShip* a = Fighter(D3DVECTOR(0, 0, 0));
    cssShip* b = Fighter(D3DVECTOR(100, 0, 0));
    cssShip* c = Ship(hauler, &armed.fighterModel, D3DVECTOR(200, 0, 0));
    auto* old = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                 std::vector<cssBodyTransform*>{a, b, c}, 0);
    old->iFormationUsage = 1;
    old->iFormationUsageType = 1;
    Fighter(D3DVECTOR(0, 0, 600), 1);
    a->pComputer->iDoctrine = 0;
    vSense();
    ASSERT_TRUE(a->bUpdateShip());
    ASSERT_EQ(owner.groups.size(), 1u);
    const cssBodyTransform* made = owner.groups[0];
    EXPECT_EQ(old->iMemberCount(), 1);  // the hauler stays
    for (cssShip* s : {a, b}) {
        const cssMission* join = s->prFindMission(MISSION_JOINFORMATION);
        ASSERT_NE(join, nullptr);
        EXPECT_EQ(pTargetOf(join), made);
    }
    EXPECT_EQ(made->pComputer->iDoctrine, 0);
    EXPECT_EQ(made->pGetMission(0)->iType, MISSION_FREE);
}

// A computer player's fighters that wait in a hangar for the group their
// player will give them (their orders at the start step) stay in it when a
// hostile comes: the waiting fighter meets it by its doctrine from there,
// and no group is made. Once its order has moved on, it splits as any
// fighter does.
TEST_F(ShipDoctrine, AComputerPlayersFighterWaitingForItsGroupStaysInItsHangar) {
    struct Case {
        const char* what;
        int32_t action;
        bool splits;
    } cases[] = {{"waiting for its group", 0, false}, {"sent on patrol", 3, true}};
    for (const Case& k : cases) {
        cssShip* a = Fighter(D3DVECTOR(0, 0, 0));
        cssShip* b = Fighter(D3DVECTOR(100, 0, 0));
        auto* hangar = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                        std::vector<cssBodyTransform*>{a, b}, 0);
        hangar->iFormationUsage = 1;
        hangar->iFormationUsageType = 1;
        for (cssShip* s : {a, b}) {
            s->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
            s->pComputer->pAIOrder->iTypeBuilt = 2;
            s->pComputer->pAIOrder->iAction = k.action;
        }
        cssShip* hostile = Fighter(D3DVECTOR(0, 0, 600), 1);
        a->pComputer->iDoctrine = 0;
        vSense();
        ASSERT_TRUE(a->bUpdateShip()) << k.what;
        EXPECT_EQ(owner.groups.size(), k.splits ? 1u : 0u) << k.what;
        EXPECT_EQ(hangar->iMemberCount(), k.splits ? 0 : 2) << k.what;
        EXPECT_EQ(a->prFindMission(MISSION_JOINFORMATION) != nullptr, k.splits) << k.what;
        if (!k.splits) {
            const cssMission* attack = a->prFindMission(MISSION_ATTACK);
            ASSERT_NE(attack, nullptr) << k.what;
            EXPECT_EQ(pTargetOf(attack), hostile) << k.what;
        }
        world.vClear();
        owner.ships.clear();
        owner.groups.clear();
    }
}

}  // namespace
