// The computer player's build selection, pinned by tables of decisions:
// the worth of a design against given enemy mixes, the build role, the
// destruction probe, the combat design and the builds at a builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodytuning.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/foundation/random.h"
#include "game/foundation/saturate.h"
#include "game/players/aitick.h"
#include "game/players/personality.h"
#include "game/players/player.h"
#include "game/players/playerworld_test_support.h"
#include "game/players/seams.h"
#include "game/tables/combat.h"
#include "game/world/testing/carrierworld.h"

namespace {

// A design with a frame: unit type id, class, special kind, cost, support
// units and missile capacity; weapons added by type.
struct BuildDesign {
    cssFrameStats frame;
    cssUnitType type;
    std::vector<std::unique_ptr<cssWeaponStats>> weapons;
    BuildDesign(int unitType, int unitClass, int special = 0, float cost = 100.0f, int su = 1, int missiles = 0) {
        frame.iSpecType = unitType;
        frame.iType = unitClass;
        frame.iSpecialKind = special;
        frame.iMissiles = missiles;
        type.pFrame = &frame;
        type.fCost = cost;
        type.iSU = su;
        std::snprintf(type.acName, sizeof(type.acName), "design%d", unitType);
    }
    BuildDesign& Weapon(int weaponType) {
        weapons.push_back(std::make_unique<cssWeaponStats>());
        weapons.back()->iType = weaponType;
        type.aWeaponSlots[weapons.size() - 1].pWeapon = weapons.back().get();
        return *this;
    }
};

// Player 0 is a computer player with its own personality and working
// record; player 1 its enemy of race 1. The carrier is a builder with a door.
class BuildSelection : public ::testing::Test, protected CarrierWorld {
protected:
    AIPersonality personality;
    cssPlayer& me = *Players_prPlayer(0);
    cssPlayer& enemy = *Players_prPlayer(1);
    stcAIState* ai = nullptr;
    int typeCount[49] = {};
    int32_t savedRandom = GameRandomState;
    BodyTuning savedTuning = g_BodyTuning;

    BuildSelection() : CarrierWorld(CarrierSpec()) {
        world.bFeedSound = false;
        me.bIsAI = 1;
        me.prPersonality = &personality;
        me.prAIState = std::make_unique<stcAIState>();
        ai = me.prAIState.get();
        me.iSupportUnits = 40;  // manpower level 0, 40 free
        me.iRaceId = 0;
        enemy.iRaceId = 1;
        personality.fCombatBuildPadding = 500.0f;
        personality.iDestructionProbeFactor = 23;
        personality.iDestructionProbeTime = 1000;
        g_BodyTuning.bOverrideBuildSize = 1;  // every builder may build every design
    }
    ~BuildSelection() override {
        me.prPersonality = nullptr;
        enemy.prPersonality = nullptr;
        GameRandomState = savedRandom;
        g_BodyTuning = savedTuning;
    }
    void vWant(int type, int count, int level = 0) { ai->aiWantedUnits[level][type - 49] = count; }
    // A seed whose first draw of 0..9 is (not) below 5.
    static int32_t SeedForDraw(bool below5) {
        for (int32_t i = 1; i < 1000; ++i) {
            const int32_t seed = i * 7919 * 97;
            GameRandomState = seed;
            if ((iGetRandomInt(0, 9) < 5) == below5) return seed;
        }
        return 1;
    }
};

// The worth of a design for given enemy fleets: groups of plain fighters
// (G1), missile fighters (G2), torpedo and heavy missile ships (G3) and
// capital ships (G4, five times), each at least 1, as shares of their sum.
TEST_F(BuildSelection, TheDesignValueFollowsTheEnemyMix) {
    RaceListsScope enemyRace(1), ownRace(0);
    BuildDesign plain75(75, 2), missile80(80, 2, 0, 100, 1, 4), torpedo80(80, 2, 0, 100, 1, 4),
        heavy85(85, 2, 0, 100, 1, 4);
    missile80.Weapon(WEAPON_PARTICLE).Weapon(WEAPON_MISSILE);
    torpedo80.Weapon(WEAPON_TORPEDO);
    heavy85.Weapon(WEAPON_MISSILE);
    for (BuildDesign* d : {&plain75, &missile80, &heavy85}) enemyRace.vAddType(&d->type);
    // Own designs of type 82 with missiles: one torpedo ship, one missile ship.
    BuildDesign ownTorpedo82(82, 2, 0, 100, 1, 2), ownMissile82(82, 2, 0, 100, 1, 2);
    ownTorpedo82.Weapon(WEAPON_TORPEDO);
    ownMissile82.Weapon(WEAPON_MISSILE);
    ownRace.vAddType(&ownTorpedo82.type);
    ownRace.vAddType(&ownMissile82.type);

    BuildDesign d75(75, 2), d78(78, 2), d78m(78, 2, 0, 100, 1, 2), d82(82, 2), d82m(82, 2, 0, 100, 1, 2),
        d85(85, 2), d85m(85, 2, 0, 100, 1, 2), d89(89, 4), d90(90, 4), d60(60, 3);
    struct Case {
        const char* mix;
        std::vector<std::pair<int, int>> enemies;  // unit type id, count
        const BuildDesign* design;
        float expected;
    } cases[] = {
        {"no enemies", {}, &d75, 0.25f},
        {"no enemies", {}, &d90, 1.525f},
        {"four plain fighters", {{75, 4}}, &d75, 1.3f / 7},
        {"four plain fighters", {{75, 4}}, &d90, 12.1f / 7},
        {"four plain fighters", {{75, 4}}, &d85, 3.6f / 7},
        {"four plain fighters", {{75, 4}}, &d82, (1.0f + 1.6f + 1.4f + 5.6f) / 7},
        {"two light carriers", {{88, 2}}, &d75, 1.9f / 13},
        {"two light carriers", {{88, 2}}, &d90, 24.1f / 13},
        {"two light carriers", {{88, 2}}, &d85, 12.6f / 13},
        {"two light carriers", {{88, 2}}, &d85m, (18.0f + 1 + 1 + 1) / 13},
        {"three heavy missile fighters", {{85, 3}}, &d78m, 4.4f / 6 + 0.9f},
        {"three heavy missile fighters", {{85, 3}}, &d78, 0.8f / 6 + 0.7f},
        // A missile ship of type 80 (first missile weapon a missile) is G2.
        {"five missile fighters", {{80, 5}}, &d78m, (1.2f + 1.8f + 8.0f + 1.6f) / 8},
        {"no enemies", {}, &d82m, 1.15f + 1.75f},
        {"no enemies", {}, &d89, 1.0f},
        {"no enemies", {}, &d60, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mix) + " / " + std::to_string(c.design->frame.iSpecType));
        for (auto& row : ai->aiEnemyUnits)
            for (int& n : row) n = 0;
        for (auto [type, count] : c.enemies) ai->aiEnemyUnits[1][type - 75] = count;
        EXPECT_NEAR(me.fAIDesignValue(&c.design->type), c.expected, 1e-5f);
    }
    // The torpedo ship of the enemy's type 80 would count as G3; its first
    // design of that type is the missile ship, and the look goes on past it.
    enemyRace.vAddType(&torpedo80.type);
    for (auto& row : ai->aiEnemyUnits)
        for (int& n : row) n = 0;
    ai->aiEnemyUnits[1][80 - 75] = 2;  // G2 = 2 and G3 = 2: S = 1 + 2 + 2 + 1
    EXPECT_NEAR(me.fAIDesignValue(&d75.type), (0.1f + 1.0f + 0.6f + 0.1f) / 6, 1e-5f);
}

// The role whose planned share is missing most, weighted by the design's
// job row; ATTACK when no gap is above 0; later roles need a strictly
// larger gap.
TEST_F(BuildSelection, TheRoleFollowsTheLargestWeightedGap) {
    BuildDesign fighter(76, 2), cloaked(76, 2, 1), cloakedCapital(90, 4, 1), probe(31, 2);
    for (auto& row : personality.afJobWeights)
        for (float& w : row) w = 1.0f;
    struct Case {
        const char* what;
        float plan[7];   // roles 1..7 at level 0
        float share[7];
        float weights[5];
        const BuildDesign* design;
        int expected;
    } cases[] = {
        {"no gap at all", {0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 3},
        {"every share above plan", {.1f, .1f, .1f, .1f, .1f, .1f, .1f}, {.2f, .2f, .2f, .2f, .2f, .2f, .2f},
         {1, 1, 1, 1, 1}, &fighter, 3},
        {"patrol missing", {.5f, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 1},
        {"patrol and guard equal", {.3f, .3f, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 1},
        {"guard missing more", {.3f, .4f, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 2},
        {"strike weighted up", {.5f, 0, 0, 0, .2f, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 5, 1, 1}, &fighter, 5},
        {"artillery weighted down", {0, 0, 0, 0, 0, .9f, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, .1f, 1}, &fighter, 6},
        {"taunt ties attack", {0, 0, .4f, 0, 0, 0, .4f}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 3},
        {"saboteur beats attack", {0, 0, .3f, .4f, 0, 0, .35f}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 4},
        {"shares taken off", {.6f, .5f, 0, 0, 0, 0, 0}, {.5f, .1f, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &fighter, 2},
        {"cloaked fighter strikes", {.9f, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &cloaked, 5},
        {"cloaked capital ship by gaps", {.9f, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1},
         &cloakedCapital, 1},
        {"no job row", {.9f, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, &probe, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < 7; ++k) {
            personality.afRolePlan[k][0] = c.plan[k];
            ai->afRoleShare[k] = c.share[k];
        }
        const int row = c.design->frame.iSpecType - 75;
        if (row >= 0 && row < 23)
            for (int j = 0; j < 5; ++j) personality.afJobWeights[row][j] = c.weights[j];
        EXPECT_EQ(me.iAIChooseRole(&c.design->type), c.expected);
    }
    // The plan of the current manpower level is the one read.
    for (int k = 0; k < 7; ++k) {
        personality.afRolePlan[k][0] = 0.0f;
        personality.afRolePlan[k][1] = k == 1 ? 0.5f : 0.0f;
        ai->afRoleShare[k] = 0.0f;
    }
    EXPECT_EQ(me.iAIChooseRole(&fighter.type), 3);
    me.iResearchUnits = 30;
    me.iSupportUnits = 100;
    me.iSpyUnits = 30;  // 60 in use: level 1
    EXPECT_EQ(me.iAIChooseRole(&fighter.type), 2);
}

// The destruction probe: never while its timer runs (no draw made), then
// a coin of 0..9 below 5 refuses; an only design that fits is taken; else
// a reserve of 1000, and wanted designs, money and the support in use
// decide against the personality's factor.
TEST_F(BuildSelection, TheDestructionProbeDecision) {
    BuildDesign probe(31, 2, 0, 500.0f), a(75, 2), b(76, 2), c(77, 2);
    vWant(75, 1, 1);
    vWant(76, 1, 1);
    struct Case {
        const char* what;
        int timer;
        bool drawBelow5;
        std::vector<cssUnitType*> list;
        float spendable;
        int supportUnits;  // research units 60 use the rest: free = supportUnits - 60
        bool accepted;
    } cases[] = {
        {"timer running", 5, false, {&probe.type}, 100000.0f, 70, false},
        {"coin refuses", 0, true, {&probe.type}, 100000.0f, 70, false},
        {"the only design", 0, false, {&probe.type}, 500.0f, 70, true},
        {"the only design, too dear", 0, false, {&probe.type}, 499.0f, 70, false},
        {"no reserve", 0, false, {&probe.type, &a.type}, 1499.0f, 70, false},
        // k = 12 - 2 wanted = 10, a = 2500 / 500 = 5, b = (70 - 10) / 10 = 6: 21.
        {"below the factor", 0, false, {&a.type, &probe.type, &b.type, &c.type}, 2500.0f, 70, false},
        // b = (160 - 100) / 100 = 0, a = 12 (capped), k = 12 - 2: 22.
        {"all in reserve", 0, false, {&a.type, &probe.type, &b.type, &c.type}, 100000.0f, 160, false},
        // k = 12 - 1 = 11, a = 12, b = 0: 23 is not above 23.
        {"at the factor", 0, false, {&probe.type, &a.type, &c.type}, 100000.0f, 160, false},
        // k = 12 - 0, a = 12, b = 0: 24.
        {"nothing else wanted", 0, false, {&probe.type, &c.type}, 100000.0f, 160, true},
        // k = 10, a = 3000 / 500 = 6, b = 12 with no support free: 28.
        {"no free support", 0, false, {&a.type, &probe.type, &b.type}, 3000.0f, 60, true},
    };
    me.iResearchUnits = 60;  // manpower level 1
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        ai->iDestructionProbeTime = cs.timer;
        me.iSupportUnits = cs.supportUnits;
        std::vector<cssUnitType*> list = cs.list;
        list.push_back(nullptr);
        const int32_t seed = SeedForDraw(cs.drawBelow5);
        GameRandomState = seed;
        cssUnitType* got = me.prAIDestructionProbe(&probe.type, cs.spendable, list.data(), typeCount);
        EXPECT_EQ(got != nullptr, cs.accepted);
        // One draw, and none while the timer runs.
        int32_t expectedState = seed;
        if (cs.timer <= 0) iRandomStep(expectedState);
        EXPECT_EQ(GameRandomState, expectedState);
    }
}

// The combat design: the last wanted special-kind-0 design wins; a
// special design (kind 1 or 2) worth a tenth of the money takes the pick
// from none, from a kind-0 design or from another type, else by a coin
// from the game stream; a builder ship builds capital ships only.
TEST_F(BuildSelection, TheCombatDesignPick) {
    BuildDesign plainA(75, 2), plainB(76, 2), cloakA(75, 2, 1), cloakA2(75, 2, 1), jumpB(76, 2, 2),
        dear(76, 2, 2, 2000.0f), capital(90, 4), unwanted(77, 2), solar(75, 2, 3), unbuildable(76, 2),
        unavailable(76, 2);
    unbuildable.type.iBeBuilt = 0;
    unavailable.type.bAvailable = 0;
    vWant(75, 5);
    vWant(76, 5);
    vWant(90, 5);
    struct Case {
        const char* what;
        std::vector<BuildDesign*> list;
        const BuildDesign* expected;
        int draws;
    } cases[] = {
        {"nothing wanted", {&unwanted}, nullptr, 0},
        {"the last plain design", {&plainA, &plainB}, &plainB, 0},
        {"plain after special replaces it", {&cloakA, &plainB}, &plainB, 0},
        {"special after plain replaces it", {&plainA, &cloakA}, &cloakA, 0},
        {"special of another type", {&cloakA, &jumpB}, &jumpB, 0},
        {"too dear a special", {&plainA, &dear}, &plainA, 0},
        {"solar kind is never picked", {&solar}, nullptr, 0},
        {"not buildable by players", {&unbuildable}, nullptr, 0},
        {"not available", {&unavailable}, nullptr, 0},
        {"an unavailable plain design replaces no pick", {&plainA, &unavailable}, &plainA, 0},
        {"capital ship from a carrier", {&plainA, &capital}, &plainA, 0},
        {"two of one special type", {&cloakA, &cloakA2}, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<cssUnitType*> list;
        for (BuildDesign* d : c.list) list.push_back(&d->type);
        list.push_back(nullptr);
        GameRandomState = 7;
        cssUnitType* got = me.prAIChooseCombatDesign(list.data(), carrier, 10000.0f, typeCount);
        int32_t state = 7;
        for (int i = 0; i < c.draws; ++i) iRandomStep(state);
        EXPECT_EQ(GameRandomState, state);
        if (c.draws == 0) {
            EXPECT_EQ(got, c.expected ? &c.expected->type : nullptr);
        } else {
            // The coin decides between the two; its draw says which.
            GameRandomState = 7;
            const bool second = fGetRandomFloat(0.0f, 1.0f) < 0.5f;
            EXPECT_EQ(got, second ? &cloakA2.type : &cloakA.type);
        }
    }
    // A builder ship takes only the capital design.
    TestUnitType yardType{SHIP_CAPITAL, SHIPYARD, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    cssShip* yard = world.pAddShip(&fighterModel, &yardType.type, 0, D3DVECTOR(5000, 0, 0), D3DVECTOR(5000, 0, 1));
    cssUnitType* list[] = {&plainA.type, &capital.type, &plainB.type, nullptr};
    EXPECT_EQ(me.prAIChooseCombatDesign(list, yard, 10000.0f, typeCount), &capital.type);
    // A wanted type counted up to its plan is no longer wanted.
    typeCount[76 - 49] = 5;
    EXPECT_EQ(me.prAIChooseCombatDesign(list, carrier, 10000.0f, typeCount), &plainA.type);
}

// A probe chosen as combat design sets the probe timer to the
// personality's period.
TEST_F(BuildSelection, AChosenProbeStartsItsTimer) {
    BuildDesign probe(31, 2, 0, 500.0f);
    cssUnitType* list[] = {&probe.type, nullptr};
    GameRandomState = SeedForDraw(false);
    EXPECT_EQ(me.prAIChooseCombatDesign(list, carrier, 600.0f, typeCount), &probe.type);
    EXPECT_EQ(ai->iDestructionProbeTime, 1000);
    EXPECT_EQ(me.prAIChooseCombatDesign(list, carrier, 600.0f, typeCount), nullptr);
}

// The combat build queues the design with its role when the money covers
// the padding per team member and the cost, and support units are free.
TEST_F(BuildSelection, TheCombatBuildKeepsThePaddingInReserve) {
    BuildDesign fighter(75, 2, 0, 1000.0f, 2);
    vWant(75, 3);
    personality.afRolePlan[0][0] = 1.0f;  // patrol wanted
    for (float& w : personality.afJobWeights[0]) w = 1.0f;
    cssUnitType* list[] = {&fighter.type, nullptr};
    struct Case {
        float spendable;
        int free;
        float expected;
    } cases[] = {{1500.0f, 40, 0.0f}, {1500.5f, 40, 1000.0f}, {5000.0f, 2, 0.0f}, {5000.0f, 3, 1000.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spendable);
        me.iSupportUnits = c.free;
        const size_t before = door->queue.size();
        int counts[49] = {};
        EXPECT_EQ(me.fAICombatBuild(list, carrier, c.spendable, counts), c.expected);
        EXPECT_EQ(door->queue.size(), before + (c.expected > 0.0f ? 1 : 0));
        EXPECT_EQ(counts[75 - 49], c.expected > 0.0f ? 1 : 0);
        if (c.expected > 0.0f) {
            EXPECT_EQ(door->queue.back().iTypeToBuild, 1);
        }
    }
    // Without its second build flag the design is chosen but never queued.
    fighter.type.bSecondBuild = 0;
    me.iSupportUnits = 40;
    const size_t before = door->queue.size();
    int counts[49] = {};
    EXPECT_EQ(me.prAIChooseCombatDesign(list, carrier, 5000.0f, counts), &fighter.type);
    EXPECT_EQ(me.fAICombatBuild(list, carrier, 5000.0f, counts), 0.0f);
    EXPECT_EQ(door->queue.size(), before);
    EXPECT_EQ(counts[75 - 49], 0);
}

// The spendable amount is a whole number: lowering it takes the difference
// in floats and drops the fraction toward zero at every step, held at the
// int range. A float kept whole only at the end, or never, ends elsewhere.
TEST(AISpendable, EveryStepDropsTheFraction) {
    struct Case {
        int spendable;
        float cost;
        int expected;
    } cases[] = {
        {1500, 0.5f, 1499},                   // 1499.5
        {0, 0.25f, 0},                        // -0.25: toward zero
        {-10, 0.5f, -10},                     // -10.5
        {10, -0.75f, 10},                     // a negative cost raises it: 10.75
        {16777217, 1.0f, 16777215},           // the difference is a float's
        {INT32_MAX, -1.0e10f, INT32_MAX},     // held at the int range
        {INT32_MIN, 1.0e10f, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spendable);
        EXPECT_EQ(iAILowerSpendable(c.spendable, c.cost), c.expected);
    }
    EXPECT_EQ(iSaturatedInt(std::nanf("")), 0);
    EXPECT_EQ(iSaturatedInt(2147483648.0f), INT32_MAX);
    EXPECT_EQ(iSaturatedInt(2147483520.0f), 2147483520);
    EXPECT_EQ(iSaturatedInt(-2147483648.0f), INT32_MIN);
}

// The tick's spendable amount: the available resources made whole, less
// what every queued order of the player's finished ship still costs, each
// order lowering it by a step of its own. An order of cost 3 and time 4
// with 3 ticks spent still costs 0.75.
TEST_F(BuildSelection, TheSpendableAmountIsWholeAtEveryStep) {
    BuildDesign queued(75, 2, 0, 3.0f, 1);
    queued.type.fTime = 4.0f;
    carrier->pComputer->fUpgradeProgress = 1.0f;
    struct Case {
        float resources;
        int orders;
        int expected;  // the float would keep
    } cases[] = {
        {1500.75f, 0, 1500},      // 1500.75
        {2000.5f, 3, 1997},       // 1998.25; whole only at the end 1998
        {0.5f, 1, 0},             // -0.25
        {-1.5f, 2, -1},           // -3.0: each step truncates toward zero
        {3.0e9f, 0, INT32_MAX},   // held at the int range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resources);
        me.fResources = c.resources;
        door->queue.clear();
        for (int i = 0; i < c.orders; ++i) {
            BuildOrder order;
            order.iPlayer = 0;
            order.pUnitType = &queued.type;
            order.fTime = 3.0f;
            door->queue.push_back(order);
        }
        EXPECT_EQ(me.iAISpendable(), c.expected);
    }
    door->queue.clear();
    // Where it decides: a design of cost 1000 with the padding of 500 is
    // built from a float 1500.75 but not from the whole 1500.
    BuildDesign fighter(75, 2, 0, 1000.0f, 2);
    vWant(75, 3);
    cssUnitType* list[] = {&fighter.type, nullptr};
    me.fResources = 1500.75f;
    int counts[49] = {};
    EXPECT_EQ(me.fAICombatBuild(list, carrier, static_cast<float>(me.iAISpendable()), counts), 0.0f);
    EXPECT_EQ(me.fAICombatBuild(list, carrier, 1500.75f, counts), 1000.0f);
}

// A combat build for a player with no gather point yet places the points
// around its builder first, whatever it then builds; once placed they stay.
TEST_F(BuildSelection, TheCombatBuildPlacesMissingGatherPoints) {
    personality.fGatherDistance = 5000.0f;
    carrier->TranslationVector = D3DVECTOR(0, 0, 100000);
    const float r = carrier->fRadiusMax;
    cssUnitType* none[] = {nullptr};
    EXPECT_FLOAT_EQ(me.fAICombatBuild(none, carrier, 0.0f, typeCount), 0.0f);
    const struct {
        int point;
        float distance;
    } cases[] = {{3, 2.2f * 5000.0f + 4.0f * r}, {5, 3.3f * 5000.0f + 4.0f * r}, {6, 4.0f * r}};
    for (const auto& c : cases) {
        const D3DVECTOR at = ai->rMainForceLocation[c.point];
        EXPECT_FLOAT_EQ(at.x, 0.0f) << c.point;
        EXPECT_NEAR(std::fabs(at.z - 100000.0f), c.distance, 0.01f) << c.point;
    }
    ai->rMainForceLocation[3] = D3DVECTOR(1, 2, 3);
    carrier->TranslationVector = D3DVECTOR(0, 0, 50000);
    me.fAICombatBuild(none, carrier, 0.0f, typeCount);
    EXPECT_FLOAT_EQ(ai->rMainForceLocation[3].z, 3.0f) << "placed points are kept";
}

// The support build tests each of its three designs against the money it
// was given; the builder needs more than 15 ships counted.
TEST_F(BuildSelection, TheSupportBuildQueuesWhatThePlanWants) {
    BuildDesign science(52, 5, 0, 300.0f), advanced(53, 5, 0, 400.0f), troop(60, 3, 0, 300.0f),
        builder(54, 5, 0, 300.0f);
    cssUnitType* list[] = {&science.type, &advanced.type, &troop.type, &builder.type, nullptr};
    vWant(52, 1);
    vWant(60, 1);
    vWant(54, 1);
    struct Case {
        const char* what;
        int ships;  // slot 0 of the counts
        float spendable;
        float expected;
    } cases[] = {
        {"the advanced science vessel and troops", 10, 1000.0f, 700.0f},
        {"and a builder", 16, 1000.0f, 1000.0f},
        {"each against the whole money", 16, 350.0f, 600.0f},
        {"nothing affordable", 16, 300.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int counts[49] = {};
        counts[0] = c.ships;
        EXPECT_FLOAT_EQ(me.fAISupportBuild(list, carrier, c.spendable, counts), c.expected);
    }
}

// The support build chooses its three designs from the whole list, then
// drops one this builder cannot build: a lower science vessel or an earlier
// troop transport never stands in for it.
TEST_F(BuildSelection, TheSupportBuildDropsAChoiceTheBuilderCannotBuild) {
    cssScopedValue<int> ownRules{g_BodyTuning.bOverrideBuildSize, 0};
    BuildDesign science(52, 5, 0, 300.0f), advanced(53, 5, 0, 400.0f), troop(60, 3, 0, 300.0f),
        troop2(62, 3, 0, 350.0f);
    BuildDesign* all[] = {&science, &advanced, &troop, &troop2};
    for (int i = 0; i < 4; ++i) all[i]->type.iIndex = 20 + i;
    cssUnitType* list[] = {&science.type, &advanced.type, &troop.type, &troop2.type, nullptr};
    vWant(52, 1);
    vWant(60, 1);
    vWant(62, 1);
    const cssUnitType& by = *carrier->pUnitType;
    std::vector<uint8_t> savedPairs(g_abBuildPairTable, g_abBuildPairTable + kTypePairCells);
    auto buildable = [&](BuildDesign& d, bool can) {
        g_abBuildPairTable[uTypePairCell(by.iCategory, by.iIndex, d.type.iCategory, d.type.iIndex)] = can ? 1 : 0;
    };
    struct Case {
        const char* what;
        bool advancedBuildable, troop2Buildable;
        float expected;
    } cases[] = {
        {"both chosen designs buildable", true, true, 400.0f + 350.0f},
        {"the advanced vessel dropped, not replaced", false, true, 350.0f},
        {"the last troop transport dropped, not replaced", true, false, 400.0f},
        {"both dropped", false, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buildable(science, true);
        buildable(troop, true);
        buildable(advanced, c.advancedBuildable);
        buildable(troop2, c.troop2Buildable);
        int counts[49] = {};
        EXPECT_FLOAT_EQ(me.fAISupportBuild(list, carrier, 5000.0f, counts), c.expected);
        EXPECT_EQ(counts[52 - 49], 0);
        EXPECT_EQ(counts[60 - 49], 0);
    }
    std::copy(savedPairs.begin(), savedPairs.end(), g_abBuildPairTable);
}

// Without a container the economy build keeps its cost back, affordable or
// not.
TEST_F(BuildSelection, TheEconomyBuildKeepsTheContainerCostBack) {
    BuildDesign container(38, 5, 0, 800.0f);
    cssUnitType* list[] = {&container.type, nullptr};
    const size_t before = door->queue.size();
    EXPECT_FLOAT_EQ(me.fAIEconomyBuild(list, carrier, 500.0f, typeCount), 800.0f);
    EXPECT_EQ(door->queue.size(), before);
    EXPECT_FLOAT_EQ(me.fAIEconomyBuild(list, carrier, 900.0f, typeCount), 800.0f);
    EXPECT_EQ(door->queue.size(), before + 1);
    // Once one is ordered, nothing more.
    EXPECT_FLOAT_EQ(me.fAIEconomyBuild(list, carrier, 900.0f, typeCount), 0.0f);
}

// Only a builder builds: a body with a door of unit type 32 or above,
// outside the mining and cargo types 37 to 40 and the units 44 to 87. The
// economy build shows it: a builder keeps the container's cost back, any
// other body builds nothing.
TEST_F(BuildSelection, MiningAndCargoTypesAreNoBuilders) {
    BuildDesign container(38, 5, 0, 800.0f);
    cssUnitType* list[] = {&container.type, nullptr};
    cssFrameStats* frame = carrier->pFrameRecord;
    ASSERT_TRUE(frame);
    const int savedType = frame->iSpecType;
    const struct {
        int unitType;
        bool builds;
    } cases[] = {{SHIPYARD3, true},  {MINING_FACILITY, false}, {CONTAINER, false}, {MINING_PLANT, false},
                 {BASE1, true},      {ESCAPE_POD, false},      {HEAVY_FIGHTER3, false}, {CARRIER, true},
                 {SPACEPORT - 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unitType);
        frame->iSpecType = c.unitType;
        EXPECT_FLOAT_EQ(me.fAIEconomyBuild(list, carrier, 500.0f, typeCount), c.builds ? 800.0f : 0.0f);
    }
    frame->iSpecType = savedType;
}

// The economy build walks the player's bases, ships, satellites and open
// portals every tick: once the computer player's buffers have grown, a
// tick that only keeps money back allocates nothing.
TEST_F(BuildSelection, AnEconomyBuildThatKeepsMoneyBackAllocatesNothing) {
    if (!bCountsAllocations) GTEST_SKIP() << "the sanitizer build keeps its own allocation functions";
    BuildDesign container(38, 5, 0, 800.0f);
    cssUnitType* list[] = {&container.type, nullptr};
    for (int t = 0; t < 3; ++t) EXPECT_FLOAT_EQ(me.fAIEconomyBuild(list, carrier, 500.0f, typeCount), 800.0f);
    int64_t allocations = 0;
    {
        AllocationCount count;
        for (int t = 0; t < 100; ++t) me.fAIEconomyBuild(list, carrier, 500.0f, typeCount);
        allocations = count.iCount();
    }
    EXPECT_EQ(allocations, 0);
}

}  // namespace
