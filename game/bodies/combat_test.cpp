// Fights end to end: ships of two owners close in, choose their targets,
// fire blasters and missiles on their own, shields absorb, hulls fall and
// the losers are destroyed and removed; the same fight twice gives the
// same world in every tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/behaviour/attack.h"
#include "game/bodies/checksum_test_support.h"
#include "game/world/testing/scenario.h"

namespace {

int iFirst(const std::vector<PostedEvent>& events, int event) {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].iEvent == event) return static_cast<int>(i);
    return -1;
}

TEST(Combat, ADuelOfFightersAndDestroyersEndsWithTheLosersRemoved) {
    FightScenario duel(2, 4, 5, 700.0f);
    const int before = static_cast<int>(cssBodyTransform::AllBodyTransforms().size());
    int missiles = 0, ticks = 0;
    for (; ticks < 4000 && duel.iLiving(0) > 0 && duel.iLiving(1) > 0; ++ticks) {
        duel.vTick();
        for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
            if (t->iTransformType == TRANSFORMTYPE_MISSILE && !t->bDestroyed) ++missiles;
    }
    ASSERT_LT(ticks, 4000) << duel.iLiving(0) << " against " << duel.iLiving(1);
    EXPECT_GT(missiles, 0);
    const auto& events = duel.world.players.events;
    const int fire = iFirst(events, EVENT_WEAPON_FIRED), shield = iFirst(events, EVENT_SHIELD_HIT),
              loss = iFirst(events, EVENT_UNIT_LOST);
    ASSERT_GE(fire, 0);
    ASSERT_GE(shield, 0);
    ASSERT_GE(loss, 0);
    EXPECT_LT(fire, shield);
    EXPECT_LT(shield, loss);
    // The losers are gone from the lists once the deletions have run.
    for (int t = 0; t < 60; ++t) duel.vTick();
    const int gone = static_cast<int>(std::count_if(duel.ships.begin(), duel.ships.end(),
                                                    [](const cssHandle<cssShip>& h) { return !h.pGet(); }));
    EXPECT_GE(gone, 4);
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        EXPECT_FALSE(t->iTransformType == TRANSFORMTYPE_SHIP && t->bDestroyed && t->iRefCount == 0);
    EXPECT_LT(static_cast<int>(cssBodyTransform::AllBodyTransforms().size()), before + 200);
}

TEST(Combat, TheAttackCountsOnATargetRiseAndFall) {
    FightScenario duel(2, 1, 3, 300.0f);
    cssShip* a = duel.ships[0].pGet();
    cssShip* b = duel.ships[1].pGet();
    ASSERT_TRUE(a && b);
    duel.vTick();
    ASSERT_NE(cssCommandAttack::pFindActive(a), nullptr);
    EXPECT_EQ(b->pComputer->aiIsAttacked[0], 1);
    EXPECT_EQ(a->pComputer->aiIsAttacked[1], 1);
    // Ten re-choices later the count is still one attack.
    for (int t = 0; t < 50; ++t) duel.vTick();
    if (!b->bDestroyed) { EXPECT_EQ(b->pComputer->aiIsAttacked[0], 1); }
    // Ending the attack takes its count back.
    a->vClearMissions(true);
    if (!b->bDestroyed) { EXPECT_EQ(b->pComputer->aiIsAttacked[0], 0); }
}

// The attack command's target list: at most 128 targets, dropped targets
// leave empty slots, and the re-choice rhythm by unit type.
TEST(Combat, TheAttackTargetListAndItsRhythm) {
    CombatUnitTypes types;
    WorldHarness world(2);
    auto add = [&](int owner, float x) {
        cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, owner, D3DVECTOR(x, 0, 0),
                                    D3DVECTOR(x, 0, 100));
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    };
    cssShip* a = add(0, 0);
    std::vector<cssShip*> enemies;
    for (int i = 0; i < 130; ++i) enemies.push_back(add(1, 100.0f + 10.0f * static_cast<float>(i)));
    ASSERT_NE(a->prGiveMission(MISSION_ATTACK, enemies[0], enemies[0]), nullptr);
    // The armed fighter's defend stays at the head until the next tick joins
    // it to the attack's priority: the attack is queued, not yet current.
    cssCommandAttack* attack = dynamic_cast<cssCommandAttack*>(a->prFindCommand(COMMAND_ATTACK));
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->iTargetsNbr, 1);
    for (int i = 1; i < 130; ++i) attack->bAddTarget(enemies[static_cast<size_t>(i)]);
    EXPECT_EQ(attack->iTargetsNbr, cssCommandAttack::kMaxTargets);
    EXPECT_FALSE(attack->bAddTarget(enemies[129]));
    EXPECT_FALSE(attack->bAddTarget(enemies[5]));  // listed already
    // A listed target that joins the attacker's team is dropped at the next
    // choice; its slot stays and is passed over.
    enemies[0]->iTeamId = 0;
    cssBodyTransform* chosen = attack->prChooseTarget();
    EXPECT_NE(chosen, enemies[0]);
    EXPECT_EQ(attack->prGetTarget(0), nullptr);
    EXPECT_EQ(attack->iTargetsNbr, cssCommandAttack::kMaxTargets);
    // Light fighters hold a target 4 ticks (a choice every 5), heavy ones 100.
    EXPECT_EQ(attack->iGetRetargetPeriod(a), 4);
    TestUnitType heavy(SHIP_FIGHTER, HEAVY_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    cssShip* h = world.pAddShip(&types.fighterModel, &heavy.type, 0, D3DVECTOR(0, 50, 0), D3DVECTOR(0, 50, 1));
    EXPECT_EQ(attack->iGetRetargetPeriod(h), 100);
    world.vClear();
}

TEST(Combat, TwoRunsOfADuelGiveTheSameChecksumEveryTick) {
    std::vector<uint64_t> first, second;
    {
        FightScenario duel(2, 4, 11, 700.0f);
        first = duel.Run(1500);
    }
    {
        FightScenario duel(2, 4, 11, 700.0f);
        second = duel.Run(1500);
    }
    ASSERT_EQ(first.size(), second.size());
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
}

// Eight owners of 250 ships fighting for 3,000 ticks, once here and once in
// a child process at the same time: the same world in every tick.
TEST(Combat, EightOwnersOf250ShipsFightingGiveTheSameChecksumsEveryTick) {
    constexpr int kTicks = 3000;
    auto run = [] {
        FightScenario battle(250, BattleSites{}, 12345);
        return battle.Run(kTicks);
    };
    ChildRun other(run);
    const std::vector<uint64_t> here = run();
    const std::vector<uint64_t> child = other.Collect(kTicks);
    ASSERT_EQ(here.size(), static_cast<size_t>(kTicks));
    ASSERT_EQ(child.size(), here.size());
    for (size_t t = 0; t < here.size(); ++t) ASSERT_EQ(here[t], child[t]) << "tick " << t;
    EXPECT_NE(here.front(), here.back());
}

}  // namespace
