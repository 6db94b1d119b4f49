// The players' tick in a steady world: once the walks' buffers have grown, a
// tick of every player allocates nothing; a walk that starts another walk
// inside it (a service asking for support units while the sums run) keeps
// its own snapshot.
#include "game/bodies/simulation.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/players/playerworld_test_support.h"
#include "game/players/steadyplayers_test_support.h"

namespace {

TEST(PlayersTick, ASteadyTickAllocatesNothing) {
    if (!bCountsAllocations) GTEST_SKIP() << "the sanitizer build keeps its own allocation functions";
    SteadyPlayersWorld steady(8, 40);
    for (int t = 0; t < 3; ++t) steady.vTick();
    // Long enough for the dead-unit clock (100..1000 ticks) to draw again.
    int64_t allocations = 0;
    {
        AllocationCount count;
        for (int t = 0; t < 1200; ++t) steady.vTick();
        allocations = count.iCount();
    }
    EXPECT_EQ(allocations, 0);
    // The world stayed as it was: every ship filed, groups and pings kept.
    for (int i = 0; i < iNumPlayers; ++i) {
        cssPlayer& p = *aprPlayers[i];
        EXPECT_EQ(p.prShips.iCount(), 40) << i;
        EXPECT_EQ(p.iNumPings, SteadyPlayersWorld::kPingsEach) << i;
        for (int g = 0; g < SteadyPlayersWorld::kGroupsFilled; ++g)
            EXPECT_EQ(steady.services.iBodySetCount(p.prGroups[g]), std::min(12, 40 - 12 * g)) << i << "/" << g;
        EXPECT_GT(p.iNextSuBack, 1200) << i;  // the clock drew again
    }
}

TEST(PlayersTick, TheCountSeesAnAllocation) {
    if (!bCountsAllocations) GTEST_SKIP() << "the sanitizer build keeps its own allocation functions";
    AllocationCount count;
    // Called directly, not through a new-expression the compiler may drop.
    void* volatile block = ::operator new(16);
    EXPECT_EQ(count.iCount(), 1);
    ::operator delete(block);
    {
        AllocationCount inner;
        ::operator delete(::operator new(8));
        EXPECT_EQ(inner.iCount(), 1);
    }
    EXPECT_EQ(count.iCount(), 2);  // the outer count goes on
}

// A carrier's take asks the services what it gives back; this answer sums
// another player's support units first, a walk inside the walk.
class NestedServices : public RecordingPlayerServices {
public:
    cssPlayer* pOther = nullptr;
    std::vector<int> seen;
    int iDetachablesGivenBack(cssBodyTransform*) override {
        if (pOther) seen.push_back(pOther->iGetUsedSupportUnits());
        return 1;
    }
};

class PlayersNestedWalk : public PlayerWorld {
protected:
    NestedServices nested;
    qel::Installed<PlayerServices>::Scope nestedScope{&nested};
    TestUnitType fighter{2, 75, 100, 0, 1, 1, 1};
    TestUnitType carrier{4, 60, 100, 0, 1, 1, 1};
    int savedOverride = g_Simulation.bOverrideSupportUnits;
    PlayersNestedWalk() {
        fighter.type.iSU = 5;
        carrier.type.iSU = 6;
        g_Simulation.bOverrideSupportUnits = 0;
    }
    ~PlayersNestedWalk() override { g_Simulation.bOverrideSupportUnits = savedOverride; }
    void vShips(TestUnitType& type, cssPlayer& p, int n) {
        for (int i = 0; i < n; ++i) p.prShips.vPush(Unit(type, p));
    }
};

TEST_F(PlayersNestedWalk, AWalkStartedInsideAnotherKeepsBothSnapshots) {
    vAllocate(2);
    struct Case {
        int carriers, fighters, otherFighters;
    } cases[] = {{1, 0, 3}, {2, 3, 1}, {3, 5, 7}};
    for (const Case& c : cases) {
        for (int i = 0; i < 2; ++i) P(i).prShips.vClear();
        vShips(carrier, P(0), c.carriers);
        vShips(fighter, P(0), c.fighters);
        vShips(fighter, P(1), c.otherFighters);
        nested.pOther = &P(1);
        nested.seen.clear();
        // Each carrier takes 6 - 1; the other player's sum runs once per carrier.
        EXPECT_EQ(P(0).iGetUsedSupportUnits(), c.carriers * 5 + c.fighters * 5) << c.carriers << "/" << c.fighters;
        EXPECT_EQ(nested.seen, std::vector<int>(static_cast<size_t>(c.carriers), c.otherFighters * 5));
    }
}

}  // namespace
