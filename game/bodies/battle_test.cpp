// Fighting worlds: the duel and the determinism of a battle of 8 x 250.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "game/bodies/blaster.h"
#include "game/bodies/checksum_test_support.h"
#include "game/bodies/missile.h"
#include "game/bodies/servers.h"
#include "game/world/testing/battle.h"

namespace {

// The first event of the kind (for one of the bodies when given).
size_t FirstOf(const std::vector<PostedEvent>& events, int kind, const std::vector<int>* bodies = nullptr) {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i].iEvent == kind &&
            (!bodies || std::find(bodies->begin(), bodies->end(), events[i].iBodyId) != bodies->end()))
            return i;
    return events.size();
}

TEST(Duel, FightersAndDestroyersOfTwoOwnersFightItOut) {
    BattleScenario duel(2, 2, 1, 2500.0f, 5);  // 5000 apart
    std::vector<int> shipIds;
    for (size_t i = 0; i < duel.ships.size(); ++i) shipIds.push_back(duel.pShip(i)->BodyId);
    int64_t missilesSeen = 0;
    std::vector<cssMissile*> seen;
    int ticks = 0;
    for (; ticks < 6000 && duel.iAlive(0) > 0 && duel.iAlive(1) > 0; ++ticks) {
        duel.vTick();
        for (cssMissile* m : cssMissile::MissileList())
            if (std::find(seen.begin(), seen.end(), m) == seen.end()) {
                seen.push_back(m);
                ++missilesSeen;
            }
    }
    EXPECT_TRUE(duel.iAlive(0) == 0 || duel.iAlive(1) == 0) << "after " << ticks << " ticks";
    std::printf("duel: %d ticks, alive %d / %d, missiles %lld\n", ticks, duel.iAlive(0), duel.iAlive(1),
                static_cast<long long>(missilesSeen));
    const std::vector<PostedEvent>& ev = duel.world.players.events;
    const size_t fire = FirstOf(ev, EVENT_WEAPON_FIRED), shield = FirstOf(ev, EVENT_SHIELD_HIT),
                 loss = FirstOf(ev, EVENT_MAJOR_LOSS), lost = FirstOf(ev, EVENT_UNIT_LOST, &shipIds);
    ASSERT_LT(fire, ev.size());
    ASSERT_LT(shield, ev.size());
    ASSERT_LT(lost, ev.size());
    EXPECT_LT(fire, shield);
    EXPECT_LT(shield, lost);
    EXPECT_LT(loss, ev.size());  // a destroyer went
    EXPECT_GT(missilesSeen, 0);
    // The losers are out of play and out of their players' lists.
    for (int i = 0; i < 3; ++i) duel.world.vTick();
    int ships = 0;
    for (cssBodyTransform* t : cssBodyTransform::AllBodyTransforms())
        ships += (t->iTransformType == TRANSFORMTYPE_SHIP && !t->bDestroyed) ? 1 : 0;
    EXPECT_EQ(ships, duel.iAlive(0) + duel.iAlive(1));
    const int loser = duel.iAlive(0) == 0 ? 0 : 1;
    EXPECT_TRUE(duel.world.players.Bodies(loser).empty() ||
                std::all_of(duel.world.players.Bodies(loser).begin(),
                            duel.world.players.Bodies(loser).end(),
                            [](cssBodyTransform* b) { return b->iTransformType != TRANSFORMTYPE_SHIP; }));
}

TEST(Duel, TwoRunsGiveTheSameChecksumsEveryTick) {
    std::vector<uint64_t> a, b;
    {
        BattleScenario duel(2, 2, 1, 2500.0f, 9);
        a = duel.Run(1500);
    }
    {
        BattleScenario duel(2, 2, 1, 2500.0f, 9);
        b = duel.Run(1500);
    }
    ASSERT_EQ(a.size(), b.size());
    for (size_t t = 0; t < a.size(); ++t) ASSERT_EQ(a[t], b[t]) << "tick " << t;
}

TEST(Battle, EightPlayersOf250FightingGiveTheSameChecksumsFor3000Ticks) {
    constexpr int kTicks = 3000;
    // A second process fights the same battle beside this one: the battle
    // reads nothing of its process (addresses, clocks, leftovers).
    ChildRun child([] {
        BattleScenario battle(200, 50, BattleSites{}, 3);
        return battle.Run(kTicks);
    });
    std::vector<uint64_t> a, b;
    int64_t bolts = 0;
    {
        BattleScenario battle(200, 50, BattleSites{}, 3);
        const int64_t before = cssBlaster::iConstructed;
        a = battle.Run(kTicks);
        bolts = cssBlaster::iConstructed - before;
    }
    {
        BattleScenario battle(200, 50, BattleSites{}, 3);
        b = battle.Run(kTicks);
    }
    ASSERT_EQ(a.size(), b.size());
    for (size_t t = 0; t < a.size(); ++t) ASSERT_EQ(a[t], b[t]) << "tick " << t;
    const std::vector<uint64_t> other = child.Collect(kTicks);
    ASSERT_EQ(other.size(), a.size()) << "the second process gave no full answer";
    for (size_t t = 0; t < a.size(); ++t) ASSERT_EQ(a[t], other[t]) << "tick " << t << " of the second process";
    // Ships fought (the pool keeps at most 400 bolts, so a battle this size
    // still makes new ones while thousands fly).
    EXPECT_GT(bolts, 0);
    EXPECT_NE(a.front(), a.back());
    std::printf("battle final checksum %016llx\n", static_cast<unsigned long long>(a.back()));
    // The world every build reached (RelWithDebInfo -O2 and the sanitized -O0
    // build agree). A deliberate change of the simulation changes it: update
    // it then, from a run of both builds.
    EXPECT_EQ(a.back(), 0xb67f9b5cf455a172ull);
}

}  // namespace
