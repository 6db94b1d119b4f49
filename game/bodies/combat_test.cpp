// Fights end to end: ships of two owners close in, choose their targets,
// fire blasters and missiles on their own, shields absorb, hulls fall and
// the losers are destroyed and removed; the same fight twice gives the
// same world in every tick.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/behaviour/attack.h"
#include "game/bodies/checksum_test_support.h"
#include "game/bodies/testing/scenario.h"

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
    if (!b->bDestroyed) EXPECT_EQ(b->pComputer->aiIsAttacked[0], 1);
    // Ending the attack takes its count back.
    a->vClearMissions(true);
    if (!b->bDestroyed) EXPECT_EQ(b->pComputer->aiIsAttacked[0], 0);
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
        FightScenario battle(8, 250, 12345, 1500.0f);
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
