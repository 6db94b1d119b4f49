// Resources and support units: the take of a unit, free units, capacity,
// maxima, clamped assignment, freeing, dead-unit booking, committed and
// available resources, on small worlds made in code.
#include "game/bodies/simulation.h"
#include "game/players/playerworld_test_support.h"

namespace {

// Pins down the support-unit and resource arithmetic of a player with exact expected numbers on
// hand-built worlds. The fixture gives types fixed takes, allocates two players and starts player
// 0 at 100 support units with no research or spies, so each expected sum can be worked out by
// hand. Tests then list ships, satellites and bases on the player, set stub answers and global
// options, and compare what the player computes. The support limits and the edit-mode flag are
// globals shared with other tests, so the destructor puts them back.
class Resources : public PlayerWorld {
protected:
    TestUnitType fighter{2, 75, 100, 0, 1, 1, 1};
    TestUnitType carrier{4, 60, 100, 0, 1, 1, 1};
    TestUnitType pod{4, 61, 100, 0, 1, 1, 1};
    TestUnitType provider{4, 41, 100, 0, 1, 1, 1};  // a base or satellite that provides support units
    // Member initialisers run before the constructor body and before the test, so these hold the
    // values from before the test's own writes.
    int savedUseMax = g_Simulation.bUseMaxBaseSU;
    int savedMaxBase = g_ScenarioOptions.iMaxBaseSU;
    int savedOverride = g_Simulation.bOverrideSupportUnits;

    Resources() {
        fighter.type.iSU = 5;
        carrier.type.iSU = 6;
        pod.type.iSU = 2;
        // A negative iSU is an amount provided: -25 here adds 25 to the player's support. The
        // tender type in later tests uses -8 the same way.
        provider.type.iSU = -25;
        // The players must exist before the P(0) lines below can write to them.
        vAllocate(2);
        P(0).iSupportUnits = 100;
        P(0).iResearchUnits = 0;
        P(0).iSpyUnits = 0;
    }
    ~Resources() override {
        g_Simulation.bUseMaxBaseSU = savedUseMax;
        g_ScenarioOptions.iMaxBaseSU = savedMaxBase;
        g_Simulation.bOverrideSupportUnits = savedOverride;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
    }
    // Puts the new unit on the player's ship list by hand, because the support sums walk that
    // list.
    cssShip* Ship(TestUnitType& type, cssPlayer& p) {
        cssShip* s = Unit(type, p);
        p.prShips.vPush(s);
        return s;
    }
    // A base is built with the satellite transform type but goes on prBases, not prSatellites. The
    // list decides that its support counts towards the base cap.
    cssShip* Base(cssPlayer& p) {
        cssShip* b = Unit(provider, p, TRANSFORMTYPE_SATELLITE);
        p.prBases.vPush(b);
        return b;
    }
};

// Runs the take rules as a table: capture state, hidden detachables and the value record each
// change what a unit costs. For example the carrier costs 6, gets 2 back from the stub and takes
// 4.
TEST_F(Resources, TheTakeOfAUnit) {
    cssPlayer& p = P(0);
    struct Case {
        const char* what;
        TestUnitType* type;
        int capture;
        int givenBack;
        bool emptyValueRecord;
        int take;
    } cases[] = {
        {"a plain ship", &fighter, 0, 0, false, 5},
        {"a new capture takes 1 whatever its type", &fighter, 1, 0, false, 1},
        {"a detected new capture", &fighter, 2, 0, false, 1},
        {"an incorporated capture takes its type's", &fighter, 3, 0, false, 5},
        {"a carrier gives back its hidden detachables", &carrier, 0, 2, false, 4},
        {"a pod whose value record reads 0 gives back 1", &pod, 0, 0, true, 1},
        {"a pod with a value", &pod, 0, 0, false, 2},
        {"other types give nothing back", &fighter, 0, 2, true, 5},
    };
    for (const Case& c : cases) {
        cssShip* s = Unit(*c.type, p);
        ASSERT_NE(s->pComputer, nullptr);
        s->pComputer->iCapture = c.capture;
        // Both stub answers are set for every row, so no row inherits them from the one before.
        services.iGivenBack = c.givenBack;
        services.bEmptyValueRecord = c.emptyValueRecord;
        EXPECT_EQ(p.iUnitTake(s), c.take) << c.what;
    }
    // A satellite takes its type's value, whatever its computer says.
    cssShip* sat = Unit(fighter, p, TRANSFORMTYPE_SATELLITE);
    sat->pComputer->iCapture = 1;
    EXPECT_EQ(p.iUnitTake(sat), 5);
}

TEST_F(Resources, UsedAndFreeSupportUnitsCountOnlyLivingUnits) {
    cssPlayer& p = P(0);
    Ship(fighter, p);
    cssShip* dead = Ship(fighter, p);
    cssShip* sat = Unit(pod, p, TRANSFORMTYPE_SATELLITE);
    p.prSatellites.vPush(sat);
    dead->bDestroy(false);
    // 5 for the living fighter plus 2 for the pod satellite; the destroyed fighter's 5 is gone.
    EXPECT_EQ(p.iGetUsedSupportUnits(), 7);
    p.iSpyUnits = 3;
    p.iResearchUnits = 4;
    p.iDeadUnits = 2;
    p.iBonusSU = 10;
    // Bonus and own units are added, then spies, research, dead units and used units are taken
    // off: 110 - 3 - 4 - 2 - 7 = 94.
    EXPECT_EQ(p.iGetFreeSupportUnits(), 10 + 100 - 3 - 4 - 2 - 7);
    // A base providing 25 and one under an upgrade that brings 5 more.
    cssShip* upgrading = Base(p);
    upgrading->pComputer->fUpgradeProgress = 0.5f;
    // An upgrade's gain does not count until it is finished, so the two bases give 50 - 5 = 45 for
    // now.
    upgrading->pComputer->iSUdiff = 5;
    Base(p);
    EXPECT_EQ(p.iGetFreeSupportUnits(), 10 + 100 - 3 - 4 - 2 - 7 + 50 - 5);
    // Capped at 30: 20 of the 50 do not count.
    g_Simulation.bUseMaxBaseSU = 1;
    g_ScenarioOptions.iMaxBaseSU = 30;
    // The cap applies before the unfinished upgrade's 5 is taken off: min(50, 30) - 5 = 25. The
    // capacity total works in the other order.
    EXPECT_EQ(p.iGetFreeSupportUnits(), 10 + 100 - 3 - 4 - 2 - 7 + 30 - 5);
    // The override: humans get the lot, computers count.
    g_Simulation.bOverrideSupportUnits = 1;
    EXPECT_EQ(p.iGetFreeSupportUnits(), kSupportOverride);
    p.bIsAI = 1;
    EXPECT_EQ(p.iGetFreeSupportUnits(), 10 + 100 - 3 - 4 - 2 - 7 + 30 - 5);
}

// The support-unit answers a hold gives: the same as the walks made one by
// one, whatever the mix of units and bases; the player's own counts (research
// and spy units) still count as they change under the hold; bodies met only
// by the next walk once the last hold has gone.
TEST_F(Resources, AHoldAnswersAsTheWalksOneByOne) {
    cssPlayer& p = P(0);
    p.iBonusSU = 4;
    // Without a spy bonus the spy maximum is 0, so this gives the hold a non-zero maximum to
    // reproduce.
    p.fBonusSpySU = 0.1f;
    TestUnitType tender{4, 50, 100, 0, 1, 1, 1};
    tender.type.iSU = -8;
    struct Case {
        const char* what;
        int fighters, pods, tenders, bases, upgradingBases;
        int baseCap;  // 0: no cap
    } cases[] = {
        {"nothing", 0, 0, 0, 0, 0, 0},
        {"ships only", 3, 0, 0, 0, 0, 0},
        {"ships, satellites and a tender", 2, 2, 1, 0, 0, 0},
        {"bases, one upgrading", 1, 0, 0, 2, 1, 0},
        {"bases beyond the cap", 1, 1, 1, 3, 1, 30},
        {"an upgrading base alone under the cap", 0, 0, 0, 0, 1, 10},
    };
    for (const Case& c : cases) {
        // Each row starts with empty lists and fixed counts, as the previous row left an extra
        // fighter and raised research and spies.
        p.prShips.vClear();
        p.prSatellites.vClear();
        p.prBases.vClear();
        p.iResearchUnits = 2;
        p.iSpyUnits = 1;
        g_Simulation.bUseMaxBaseSU = c.baseCap > 0;
        g_ScenarioOptions.iMaxBaseSU = c.baseCap;
        // The first fighter is a new capture that takes 1 instead of 5, so three fighters use 1 +
        // 5 + 5 = 11.
        for (int i = 0; i < c.fighters; ++i) Ship(fighter, p)->pComputer->iCapture = i == 0 ? 1 : 0;
        for (int i = 0; i < c.tenders; ++i) Ship(tender, p);
        for (int i = 0; i < c.pods; ++i) p.prSatellites.vPush(Unit(pod, p, TRANSFORMTYPE_SATELLITE));
        for (int i = 0; i < c.bases + c.upgradingBases; ++i) {
            cssShip* b = Base(p);
            if (i >= c.bases) {
                b->pComputer->fUpgradeProgress = 0.25f;
                b->pComputer->iSUdiff = 5;
            }
        }
        // The expected answers are taken before any hold exists, so each comes from its own walk
        // over the lists.
        const int used = p.iGetUsedSupportUnits();
        const int free = p.iGetFreeSupportUnits();
        const int capacity = p.iGetSupportCapacity();
        const int maxResearch = p.iGetMaxResearchUnits();
        const int maxSpies = p.iGetMaxSpyUnits();
        {
            cssPlayer::SupportSumsHold hold(p);
            EXPECT_EQ(p.iGetUsedSupportUnits(), used) << c.what;
            EXPECT_EQ(p.iGetFreeSupportUnits(), free) << c.what;
            EXPECT_EQ(p.iGetSupportCapacity(), capacity) << c.what;
            EXPECT_EQ(p.iGetMaxResearchUnits(), maxResearch) << c.what;
            EXPECT_EQ(p.iGetMaxSpyUnits(), maxSpies) << c.what;
            // Only the walked sums are kept by a hold. Research and spies are read afresh, so
            // these 3 + 1 units lower the free count by 4 at once, also under the nested hold.
            p.iResearchUnits += 3;
            p.iSpyUnits += 1;
            {
                cssPlayer::SupportSumsHold inner(p);
                EXPECT_EQ(p.iGetFreeSupportUnits(), free - 4) << c.what;
            }
            // The inner hold's end keeps the outer one's walk.
            Ship(fighter, p);
            EXPECT_EQ(p.iGetUsedSupportUnits(), used) << c.what;
        }
        // With the outer hold gone the next walk meets the fighter added during it: 5 more used,
        // and 5 fewer free on top of the 4.
        EXPECT_EQ(p.iGetUsedSupportUnits(), used + 5) << c.what;
        EXPECT_EQ(p.iGetFreeSupportUnits(), free - 4 - 5) << c.what;
    }
}

// Capacity is the total before anything is spent: own units, bonus, what ships provide and what
// bases provide. Only the bases' share is capped; the tender's 8 stays outside the cap.
TEST_F(Resources, CapacityCountsWhatUnitsProvideWithTheBaseCap) {
    cssPlayer& p = P(0);
    p.iBonusSU = 4;
    TestUnitType tender{4, 50, 100, 0, 1, 1, 1};
    tender.type.iSU = -8;
    Ship(tender, p);
    Ship(fighter, p);
    Base(p);
    cssShip* upgrading = Base(p);
    // Progress 0.0 already counts as an upgrade under way, so this base gives 25 - 5 = 20.
    upgrading->pComputer->fUpgradeProgress = 0.0f;
    upgrading->pComputer->iSUdiff = 5;  // provides 20 until it is done
    EXPECT_EQ(p.iGetSupportCapacity(), 100 + 4 + 8 + 25 + 20);
    g_Simulation.bUseMaxBaseSU = 1;
    g_ScenarioOptions.iMaxBaseSU = 30;
    // Here the unfinished 5 comes off before the cap: min(25 + 20, 30) = 30, where the free count
    // would give 25.
    EXPECT_EQ(p.iGetSupportCapacity(), 100 + 4 + 8 + 30);
    Base(p);  // bases provide 70: the cap still gives 30
    EXPECT_EQ(p.iGetSupportCapacity(), 100 + 4 + 8 + 30);
    // The computer player gets the override value here too, while its free count is still computed
    // under the same switch.
    g_Simulation.bOverrideSupportUnits = 1;
    p.bIsAI = 1;
    EXPECT_EQ(p.iGetSupportCapacity(), kSupportOverride);  // for every player
}

// An assignment is held between 0 and the smaller of two limits: the maximum for that kind, and
// the current count plus what is free. T is the support capacity the maxima are a share of,
// rounded down.
TEST_F(Resources, MaximaAndClampedAssignment) {
    cssPlayer& p = P(0);
    // T = 0: research at least 1, spies 0 without a bonus.
    p.iSupportUnits = 0;
    EXPECT_EQ(p.iGetMaxResearchUnits(), 1);
    EXPECT_EQ(p.iGetMaxSpyUnits(), 0);
    p.iSupportUnits = 90;
    Base(p);  // T = 90 + 25
    p.fBonusResearchSU = 0.1f;
    p.fBonusSpySU = 0.05f;
    // The research share is 0.2 plus the bonus of 0.1, so 34.5 becomes 34; the spies' 5.75 becomes
    // 5.
    EXPECT_EQ(p.iGetMaxResearchUnits(), 34);  // 115 x 0.3
    EXPECT_EQ(p.iGetMaxSpyUnits(), 5);        // 115 x 0.05
    Ship(fighter, p);                         // free = 115 - 5 = 110
    struct Case {
        int current, wanted, expected;
    } cases[] = {{0, 10, 10}, {0, -4, 0}, {0, 50, 34}, {10, 20, 20}};
    for (const Case& c : cases) {
        p.iResearchUnits = c.current;
        p.vSetResearchUnits(c.wanted);
        EXPECT_EQ(p.iResearchUnits, c.expected) << c.current << " -> " << c.wanted;
    }
    // Above current + free: current + free.
    p.iResearchUnits = 0;
    p.iSupportUnits = 12;  // T = 37
    p.iSpyUnits = 30;      // free = 12 - 30 + 25 - 5 = 2
    // The research maximum is 11 (37 x 0.3), so 9 would pass it; the limit that bites is 0 + 2
    // free.
    p.vSetResearchUnits(9);
    EXPECT_EQ(p.iResearchUnits, 2);
    // The maximum also pulls an existing count down: 30 spies become 1, although 40 were asked
    // for.
    p.vSetSpyUnits(40);
    EXPECT_EQ(p.iSpyUnits, 1);  // spy maximum: 37 x 0.05
}

// The method acts on the difference between the present free count and its argument. With 3 spies
// and 10 research 87 are free; passing 82 frees 5, first the 3 spies and then 2 from research.
TEST_F(Resources, FreeingTakesSpiesFirstAndAssigningFillsResearchFirst) {
    cssPlayer& p = P(0);
    // With T = 100 this leaves spies ample room, so only the research maximum of 20 limits
    // assignment.
    p.fBonusSpySU = 1.0f;  // spies up to T
    struct Case {
        int spies, research, change;  // change > 0: units freed; < 0: assigned
        int expectSpies, expectResearch;
    } cases[] = {
        {3, 10, 5, 0, 8},
        {3, 1, 5, 0, 1},   // research holds less than the rest: unchanged
        {6, 10, 5, 1, 10},
        {0, 0, 0, 0, 0},
        {0, 10, -5, 0, 15},
        {0, 18, -5, 3, 20},  // research stops at its maximum 20; the rest goes to spies
    };
    for (const Case& c : cases) {
        p.iSpyUnits = c.spies;
        p.iResearchUnits = c.research;
        p.vFreeSupportUnits(p.iGetFreeSupportUnits() - c.change);
        EXPECT_EQ(p.iSpyUnits, c.expectSpies) << c.spies << "/" << c.research << " " << c.change;
        EXPECT_EQ(p.iResearchUnits, c.expectResearch) << c.spies << "/" << c.research << " " << c.change;
    }
}

// A lost unit's take is added to iDeadUnits, which lowers the free count, unless the body is
// another player's or carries the movie flag.
TEST_F(Resources, LostUnitsBookTheirTakeAsDeadUnits) {
    cssPlayer& p = P(0);
    TestUnitType free{2, 75, 100, 0, 1, 1, 1};
    free.type.iSU = 0;
    cssShip* ship = Ship(fighter, p);
    cssShip* sat = Unit(pod, p, TRANSFORMTYPE_SATELLITE);
    p.prSatellites.vPush(sat);
    cssShip* costless = Ship(free, p);
    cssShip* stranger = Unit(fighter, P(1));
    cssShip* scripted = Ship(fighter, p);
    scripted->iMovieFlag = 1;
    struct Case {
        const char* what;
        cssShip* body;
        int added;
    } cases[] = {{"a ship", ship, 5}, {"a satellite", sat, 2}, {"a type that takes nothing", costless, 0},
                 {"not the player's", stranger, 0}, {"made by a movie script", scripted, 0}};
    for (const Case& c : cases) {
        const int before = p.iDeadUnits;
        p.vBookDeadUnits(c.body);
        EXPECT_EQ(p.iDeadUnits - before, c.added) << c.what;
    }
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    p.vBookDeadUnits(ship);
    // The edit flag is cleared first, so the next refusal can only come from bNoDeadUnits.
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_BodyTuning.bNoDeadUnits = 1;
    p.vBookDeadUnits(ship);
    // Still 5 + 2 from the table; either of the last two calls would have added another 5.
    EXPECT_EQ(p.iDeadUnits, 7);
}

// Committed resources add up the upgrade spending of the player's units; available resources take
// that and the research spending off the stock.
TEST_F(Resources, CommittedAndAvailableResources) {
    cssPlayer& p = P(0);
    cssPlayer& mate = P(1);
    // Sharing reaches only players on the same team, so the second player must join it.
    mate.iTeamId = p.iTeamId;
    p.fResources = 1000.0f;
    cssShip* building = Ship(fighter, p);
    building->pComputer->fUpgradeCostSpent = 10.0f;
    cssShip* key = Unit(pod, p, TRANSFORMTYPE_SATELLITE);
    p.prSatellites.vPush(key);
    p.prKeyBody.vSet(key);
    key->pComputer->fUpgradeCostSpent = 1.0f;
    // The builder ship found for the key body counts once more.
    services.pBuilder = building;
    // 10 for the ship, 1 for the key body and 10 again for the ship as its builder.
    EXPECT_EQ(p.fGetCommittedResources(), 21.0f);
    services.pBuilder = nullptr;
    EXPECT_EQ(p.fGetCommittedResources(), 11.0f);

    cssShip* mateBuilding = Ship(fighter, mate);
    mateBuilding->pComputer->fUpgradeCostSpent = 7.0f;
    p.fResearchResources = 5.0f;
    mate.fResearchResources = 3.0f;
    // Own research (5) counts when the player owns it or when resources are shared. Sharing also
    // takes off the mate's 7 committed and, unless research is shared too, the mate's 3 for
    // research.
    struct Case {
        int owner, shared, sharedResearch;
        float available;
    } cases[] = {
        {1, 0, 0, 1000.0f - 11.0f - 5.0f},
        {0, 0, 0, 1000.0f - 11.0f},
        {0, 1, 0, 1000.0f - 11.0f - 5.0f - 7.0f - 3.0f},
        {1, 1, 1, 1000.0f - 11.0f - 5.0f - 7.0f},
    };
    for (const Case& c : cases) {
        p.bResearchOwner = c.owner;
        g_GameOptions.flag_shared_ressources = c.shared;
        g_GameOptions.flag_shared_research = c.sharedResearch;
        EXPECT_EQ(p.fGetAvailableResources(), c.available) << c.owner << c.shared << c.sharedResearch;
    }
}

TEST_F(Resources, SettingResourcesReachesTheTeamOnlyWhenSharedAndPropagated) {
    // The fixture's two players are replaced by four, so that player 0 has a team mate (2) and an
    // opponent (1).
    vDestroyPlayers();
    vAllocate(4);  // 0 and 2 on team 0
    struct Case {
        int shared, propagate;
        float mate, other;
    } cases[] = {{1, 1, 50.0f, 0.0f}, {1, 0, 0.0f, 0.0f}, {0, 1, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        // Resources are zeroed for each row, so a mate's 50 can only come from this row's call.
        for (int i = 0; i < 4; ++i) P(i).fResources = 0.0f;
        g_GameOptions.flag_shared_ressources = c.shared;
        P(0).iSetResources(50.0f, c.propagate);
        EXPECT_EQ(P(0).fGetResources(), 50.0f);
        EXPECT_EQ(P(2).fResources, c.mate) << c.shared << c.propagate;
        EXPECT_EQ(P(1).fResources, c.other);
    }
}

}  // namespace
