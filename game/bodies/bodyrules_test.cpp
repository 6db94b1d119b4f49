// The body core's rules read against their fixtures: the parent chain of the
// belong query, the cloak test of the doctrine upkeep gate for formations,
// the order acceptance of a formation's members, the movie flag of a new body
// and a missile's place among its owner's bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/bodies/formation.h"
#include "game/bodies/missile.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/servers.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/testing/textedit.h"
#include "game/foundation/host.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// One player's fighters (a plain model of radius 5) and, when asked, a
// formation of them; the world is cleared before the unit type goes.
struct RulesFleet {
    WorldHarness world{2};
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel model;
    std::vector<cssBodyTransform*> ships;

    RulesFleet() {
        model.name = "ship";
        model.fRadius = 5.0f;
        vCreateFormationDefinitions();
    }
    ~RulesFleet() { world.vClear(); }
    cssShip* Add(const D3DVECTOR& at = D3DVECTOR(0, 0, 0)) {
        ships.push_back(world.pAddShip(&model, &type.type, 0, at, at + D3DVECTOR(0, 0, 1)));
        return static_cast<cssShip*>(ships.back());
    }
    cssFormation* pFormation(int n) {
        for (int i = 0; i < n; ++i) Add(D3DVECTOR(50.0f * static_cast<float>(i), 0, 0));
        return new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), ships, 0);
    }
};

// A belong mission whose order holds one orbit command per formation given.
cssMission* pBelongOrbiting(const std::vector<cssBodyTransform*>& formations) {
    auto* belong = new cssMission(MISSION_BELONG);
    auto* order = new cssOrder(ORDER_BELONG);
    for (cssBodyTransform* f : formations) {
        auto* orbit = new cssCommandStandin(COMMAND_ORBIT);
        orbit->prTarget.vSet(f);
        order->iAddCommand(orbit);
    }
    belong->iAddOrder(order);
    return belong;
}

void vGiveCloakCommand(cssBodyTransform* body) {
    auto* m = new cssMission(MISSION_CLOAK);
    auto* o = new cssOrder(ORDER_NONE);
    o->iAddCommand(new cssCommandStandin(COMMAND_CLOAK));
    m->iAddOrder(o);
    body->iAddMission(m);
}

// --- The parent query --------------------------------------------------------------------------------

TEST(BodyRules, WithoutOutValuesTheChainMustReachNLinksAboveTheParent) {
    // prGetParent(n) without out values first climbs n links from the parent;
    // only a chain that long lets the n-th orbit command of the queue decide.
    struct Case {
        int depth;  // links above the body: 1 a parent, 2 a grandparent too
        int n;
        bool found;
    } cases[] = {
        {1, 1, false},  // a parent but no grandparent
        {2, 1, true},   // the grandparent exists: the second orbit command decides
        {2, 2, false},  // a chain of two links above the parent is missing
    };
    for (const Case& c : cases) {
        RulesFleet fleet;
        cssShip* ship = fleet.Add();
        cssBody* first = fleet.world.pAddMarker(TRANSFORMTYPE_FORMATION, 1.0f, D3DVECTOR(0, 0, 0));
        cssBody* second = fleet.world.pAddMarker(TRANSFORMTYPE_FORMATION, 1.0f, D3DVECTOR(0, 0, 0));
        cssBody* third = fleet.world.pAddMarker(TRANSFORMTYPE_FORMATION, 1.0f, D3DVECTOR(0, 0, 0));
        ship->parent.vSet(first);
        if (c.depth >= 2) first->parent.vSet(second);
        ship->vClearMissions(true);
        ship->iAddMission(pBelongOrbiting({first, second, third}));
        cssBodyTransform* expected = c.n == 1 ? second : third;
        EXPECT_EQ(ship->prGetParent(c.n), c.found ? expected : nullptr) << c.depth << " " << c.n;
        // With out values the chain is not asked for.
        cssMission* m = nullptr;
        EXPECT_EQ(ship->prGetParent(c.n, -1, &m), expected) << c.depth << " " << c.n;
        first->parent.vSet(nullptr);
        ship->parent.vSet(nullptr);
    }
}

// --- The upkeep gate's cloak test ----------------------------------------------------------------------

TEST(BodyRules, AFormationsCloakTestStopsAtItsFirstMemberWithoutACloak) {
    enum Member { Plain, Cloaked, CloakedRunning, Running, Told };
    struct Case {
        std::vector<Member> members;
        bool holds;
    } cases[] = {
        // The first member neither runs a cloak nor is told to: the test
        // passes, even with a cloaked member behind it.
        {{Plain, CloakedRunning}, false},
        // Every member runs a cloak and one is cloaked: held.
        {{Running, CloakedRunning}, true},
        // Every member runs a cloak and none is cloaked: passes.
        {{Running, Running}, false},
        // A cloaked member before the first plain one: passes all the same.
        {{CloakedRunning, Plain}, false},
        // A member told to cloak marks and is passed over; nothing plain follows.
        {{Told, Running}, true},
        // Cloaked without a running cloak stops the scan at once: passes.
        {{Cloaked, CloakedRunning}, false},
    };
    for (const Case& c : cases) {
        RulesFleet fleet;
        cssFormation* f = fleet.pFormation(static_cast<int>(c.members.size()));
        ASSERT_EQ(f->iMemberCount(), static_cast<int>(c.members.size()));
        for (size_t i = 0; i < c.members.size(); ++i) {
            cssBodyTransform* m = f->pGetMember(static_cast<int>(i));
            const Member kind = c.members[i];
            m->bCloaked = (kind == Cloaked || kind == CloakedRunning) ? 1 : 0;
            m->fCloakDuration = (kind == CloakedRunning || kind == Running) ? 5.0f : -1.0f;
            if (kind == Told) vGiveCloakCommand(m);
        }
        EXPECT_EQ(f->bCloakHoldsUpkeep(), c.holds) << c.members.size() << " " << c.members[0];
    }
}

TEST(BodyRules, ABodysOwnCloakHoldsItsUpkeep) {
    RulesFleet fleet;
    cssShip* ship = fleet.Add();
    EXPECT_FALSE(ship->bCloakHoldsUpkeep());
    ship->bCloaked = 1;
    EXPECT_TRUE(ship->bCloakHoldsUpkeep());
    ship->bCloaked = 0;
    vGiveCloakCommand(ship);
    EXPECT_TRUE(ship->bCloakHoldsUpkeep());
}

// --- Order acceptance of a formation --------------------------------------------------------------------

TEST(BodyRules, AFormationTakesAnOrderOnlyWhenEveryMemberTakesIt) {
    enum State { Captured, Disabled, PoweredDown };
    struct Case {
        State state;
        int usage;  // the formation kind (4: towing)
        int32_t mission;
        bool accepted;
    } cases[] = {
        {Captured, 3, MISSION_ATTACK, false},
        {Captured, 3, MISSION_REACH, true},
        {Disabled, 3, MISSION_ATTACK, false},
        {Disabled, 3, MISSION_DEFEND, true},
        {Disabled, 4, MISSION_ATTACK, true},  // a towing formation takes its disabled member along
        {PoweredDown, 3, MISSION_ATTACK, true},
    };
    for (const Case& c : cases) {
        RulesFleet fleet;
        cssFormation* f = fleet.pFormation(3);
        f->iFormationUsage = c.usage;
        cssBodyTransform* member = f->pGetMember(1);
        ASSERT_NE(member->pComputer, nullptr);
        if (c.state == Captured) member->pComputer->iCapture = 1;
        if (c.state == Disabled) member->pComputer->bIsDisabled = 1;
        if (c.state == PoweredDown) {
            member->bIsPoweredup = 0;
            member->fPowerRate = 0.0f;
        }
        EXPECT_EQ(f->bCanTakeOrder(c.mission), c.accepted) << c.state << " " << c.usage << " " << c.mission;
        if (c.state == PoweredDown) {
            // The member starts powering up as the order is weighed.
            EXPECT_EQ(member->bIsPoweredup, 1);
            EXPECT_FLOAT_EQ(member->fPowerRate, 0.05f);
        }
    }
}

TEST(BodyRules, AFormationsOrderIsWeighedOverItsFirst511Bodies) {
    for (int captured : {510, 511}) {
        RulesFleet fleet;
        cssFormation* f = fleet.pFormation(513);
        ASSERT_EQ(f->iMemberCount(), 513);
        f->pGetMember(captured)->pComputer->iCapture = 1;
        // Member 510 is the 511th body and refuses; member 511 lies past the limit.
        EXPECT_EQ(f->bCanTakeOrder(MISSION_ATTACK), captured == 511) << captured;
    }
}

// --- The movie flag ------------------------------------------------------------------------------------

TEST(BodyRules, ABodyMadeWhileTheMovieScripterRecordsOrPlaysCarriesTheMovieFlag) {
    struct MovieHost : FoundationHost {
        int state = 0;
        int iMovieScriptState() override { return state; }
    };
    for (int state : {0, 1, 2, 3}) {
        MovieHost host;
        host.state = state;
        qel::Installed<FoundationHost>::Scope scope(&host);
        WorldHarness world(1);
        cssBody* body = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(0, 0, 0));
        EXPECT_EQ(body->iMovieFlag, (state == 1 || state == 2) ? 1 : 0) << state;
        world.vClear();
    }
}

// --- Missiles among their owner's bodies ---------------------------------------------------------------

TEST(BodyRules, AnOwnedMissileIsOneOfItsPlayersBodiesWhileItExists) {
    RulesFleet fleet;
    cssShip* launcher = fleet.Add();
    cssBodyModel missileModel = fleet.model;
    missileModel.name = "miss";
    auto* missile =
        new cssMissile(&missileModel, nullptr, 0, launcher, 0, 0, 10, 0, 0, 1, nullptr, -1);
    auto has = [&fleet](const cssBodyTransform* b) {
        const auto& list = fleet.world.players.Bodies(0);
        return std::find(list.begin(), list.end(), b) != list.end();
    };
    EXPECT_TRUE(has(missile));
    auto* unowned = new cssMissile(&missileModel, nullptr, -1, launcher, 0, 0, 10, 0, 0, 1, nullptr, -1);
    EXPECT_FALSE(has(unowned));
    unowned->bDestroy(false);
    // Gone from memory, gone from its player's list.
    missile->bDestroy(true);
    iFlushDeferredDeletes();
    EXPECT_FALSE(has(missile));
}

// --- The references record of an older carrier ---------------------------------------------------------

TEST(BodyRules, AVersion1ReferencesRecordOfACarrierLeadsWithADroppedReference) {
    for (bool carrier : {false, true}) {
        RulesFleet fleet;
        cssShip* ship = fleet.Add();
        cssShip* other = fleet.Add(D3DVECTOR(100, 0, 0));
        cssShip* decoy = fleet.Add(D3DVECTOR(200, 0, 0));
        cssBodyDoor door;
        if (carrier) ship->pDoor = &door;
        ship->prNoColDamage.vSet(other);
        cssStream out(256);
        out.bOpen(0, nullptr, STREAM_SEPARATORS);
        ship->cssBodyTransform::vSaveReferences(out);
        std::string text = sStreamWritten(out);
        // The version-1 form: no parent row; a carrier's record first names a
        // body that the reader drops.
        cssStream ref(64);
        ref.bOpen(0, nullptr, STREAM_SEPARATORS);
        ref << BodyReference(decoy);
        const std::string dropped = sStreamWritten(ref);
        text = ReplaceFirst(text, "4\n", carrier ? "1\n" + dropped : "1\n");
        text = text.substr(0, text.find(" parent: ")) + "\n";
        ship->prNoColDamage.vSet(nullptr);
        cssStream in(16);
        in.bOpenBuffer(0, text.data(), text.size(), STREAM_SEPARATORS);
        ship->cssBodyTransform::vLoadReferences(in);
        EXPECT_FALSE(in.bFailed()) << carrier << " " << text;
        EXPECT_EQ(ship->prNoColDamage.get(), other) << carrier << " " << text;
        ship->pDoor = nullptr;
    }
}

// --- The ship's way clearing and free angles for formation members -----------------------------------

TEST(BodyRules, AMemberOfAnIdleFormationMakesWayForAMovingCapitalShip) {
    enum Head { Free, Patrol };
    struct Case {
        int usage;          // the formation kind (1: a docking group)
        Head formationHead;
        bool defendFirst;   // the member's head is a defend, its second the belong
        bool colocating;    // the formation gathers on the capital ship
        bool pushed;
    } cases[] = {
        {3, Free, false, false, true},
        {3, Free, true, false, true},
        {3, Patrol, false, false, false},  // a busy formation keeps its members
        {1, Patrol, false, false, true},   // a docking group always makes way
        {3, Free, false, true, false},     // gathering on this ship: stays
    };
    for (const Case& c : cases) {
        RulesFleet fleet;
        TestUnitType capital(SHIP_CAPITAL, DESTROYER, 400.0f, 0.0f, 2.0f, 4.0f, 8.0f);
        cssShip* big = fleet.world.pAddShip(&fleet.model, &capital.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        cssShip* member = fleet.Add(D3DVECTOR(0, 0, 20));
        auto* formation = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 500), D3DVECTOR(0, 0, 501), {}, 0);
        formation->iFormationUsage = c.usage;
        formation->vClearMissions(true);
        formation->iAddMission(new cssMission(c.formationHead == Free ? MISSION_FREE : MISSION_PATROL));
        if (c.colocating) {
            auto* gather = new cssMission(MISSION_REACH);
            auto* order = new cssOrder(ORDER_NONE);
            auto* colocate = new cssCommandStandin(COMMAND_COLOCATE);
            colocate->prTarget.vSet(big);
            order->iAddCommand(colocate);
            gather->iAddOrder(order);
            formation->iAddMission(gather);
        }
        member->parent.vSet(formation);
        member->vClearMissions(true);
        if (c.defendFirst) member->iAddMission(new cssMission(MISSION_DEFEND));
        member->iAddMission(pBelongOrbiting({formation}));
        fleet.world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
        big->rTranslationSpeed = D3DVECTOR(0, 0, 2.0f);
        member->rTranslationSpeed = D3DVECTOR(0, 0, 0);
        big->vClearTheWay();
        EXPECT_EQ(Magnitude(member->rTranslationSpeed) > 0.0f, c.pushed)
            << c.usage << " " << c.formationHead << " " << c.defendFirst << " " << c.colocating;
        fleet.world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
        member->parent.vSet(nullptr);
    }
}

TEST(BodyRules, AFormationsAttackFreesTheAnglesOfItsMembersItsHarvestEscortOnlyItsLeader) {
    struct Case {
        int32_t formationMission;
        int memberIndex;
        bool free;
    } cases[] = {
        {MISSION_ATTACK, 0, true},
        {MISSION_ATTACK, 1, true},
        {MISSION_ESCORT_HARVEST, 0, true},
        {MISSION_ESCORT_HARVEST, 1, false},
        {MISSION_PATROL, 0, false},
    };
    for (const Case& c : cases) {
        RulesFleet fleet;
        cssFormation* f = fleet.pFormation(2);
        f->vClearMissions(true);
        f->iAddMission(new cssMission(c.formationMission));
        auto* ship = dynamic_cast<cssShip*>(f->pGetMember(c.memberIndex));
        ASSERT_NE(ship, nullptr);
        ASSERT_EQ(ship->prGetParent(0), f);
        EXPECT_EQ(ship->bFreeAngles(), c.free) << c.formationMission << " " << c.memberIndex;
    }
}

// --- A hero ship and its owner's design --------------------------------------------------------------

TEST(BodyRules, AHeroShipTakesItsOwnersDesignOfTheSameId) {
    struct DesignPlayers : PlayerResearch {
        cssHero designs[2];
        cssHero* prFindDesign(int player, int id) override {
            return player == 0 && id >= 0 && id < 2 ? &designs[id] : nullptr;
        }
    };
    for (int owner : {0, 1, -1}) {
        RulesFleet fleet;
        DesignPlayers players;
        players.designs[1].iHeroId = 1;
        players.designs[1].iIsAvailable = -1;
        qel::Installed<PlayerResearch>::Scope scope(&players);
        cssHero tableHero;
        tableHero.iHeroId = 1;
        TestUnitType heroType(SHIP_CAPITAL, DESTROYER, 10.0f, 0.0f, 2.0f, 4.0f, 2.0f);
        heroType.type.pHero = &tableHero;
        cssShip* ship =
            fleet.world.pAddShip(&fleet.model, &heroType.type, owner, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        ASSERT_NE(ship->pUnitDyn, nullptr);
        EXPECT_EQ(ship->iIsHeroShip, owner >= 0 ? 1 : 0) << owner;
        // Only player 0 has designs: its design 1 is taken and carried.
        EXPECT_EQ(ship->pUnitDyn->pHero == &players.designs[1], owner == 0) << owner;
        EXPECT_EQ(players.designs[1].iIsAvailable, owner == 0 ? 0 : -1) << owner;
        EXPECT_EQ(players.designs[0].iIsAvailable, 0) << owner;  // another id: untouched
        fleet.world.vClear();
    }
}

}  // namespace

// --- Combat speed --------------------------------------------------------------------------------------

// An armed enemy within 10000 units slows a ship to the combat factors of its
// engine's limits, unless it flies in a formation of kind 2 or above, which
// sets the pace itself.
TEST(BodyRules, AFormationOfKindTwoOrAboveKeepsItsMembersPlainEngineLimits) {
    struct Case {
        int usage;  // the parent formation's kind, -1 without a parent
        bool slowed;
    } cases[] = {
        {-1, true},
        {0, true},
        {1, true},
        {2, false},
        {3, false},
    };
    for (const Case& c : cases) {
        WorldHarness world(2);
        ArmedTypes armed;
        cssShip* ship =
            world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, D3DVECTOR(0, 0, 500), D3DVECTOR(0, 0, 0));
        ASSERT_NE(ship->pEngine, nullptr);
        ASSERT_TRUE(ship->pEngine->bHasRecords());
        cssFormation* formation = nullptr;
        if (c.usage >= 0) {
            formation = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, -500), D3DVECTOR(0, 0, 1), {}, 0);
            formation->iFormationUsage = c.usage;
            ship->parent.vSet(formation);
            ASSERT_EQ(ship->prGetParent(0), formation);
        }
        world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
        ship->vUpdCombatSpeed();
        const cssEngineDynamicStats& e = *ship->pEngine->pEngineDynStats;
        const float speedFactor = c.slowed ? g_BodyTuning.fFormTranslationSpeedFactor : 1.0f;
        EXPECT_EQ(ship->bThreatNear, c.slowed ? 1 : 0) << c.usage;
        EXPECT_FLOAT_EQ(ship->fTranslationSpeedMax, e.fSpeed * speedFactor) << c.usage;
        world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
        ship->parent.vSet(nullptr);
        world.vClear();
    }
}

// --- Labels ----------------------------------------------------------------------------------------------

TEST(BodyRules, ANavPointReadsMinusOneAndMinusTwoAsItsMissilePointFlag) {
    struct Case {
        bool navPoint;
        const char* text;
        int32_t missilePointBefore;
        const char* label;  // the label left, "" for none
        int32_t missilePoint;
    } cases[] = {
        {true, "-2", 0, "", 1},      {true, "-1", 1, "", 0},      {false, "-2", 0, "-2", 0},
        {true, "-22", 0, "-22", 0},  {true, "Alpha", 1, "Alpha", 1}, {true, "", 1, "", 1},
        {false, nullptr, 0, "", 0},
    };
    for (const Case& c : cases) {
        WorldHarness world(1);
        cssBodyModel model;
        model.name = "mark";
        model.fRadius = 1.0f;
        cssBody* body = c.navPoint ? static_cast<cssBody*>(new cssNavPoint(0, &model, nullptr, 0, D3DVECTOR(0, 0, 0),
                                                                             D3DVECTOR(0, 0, 1)))
                                   : world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(0, 0, 0));
        auto* nav = dynamic_cast<cssNavPoint*>(body);
        if (nav) nav->bIsMissilePoint = c.missilePointBefore;
        body->pSetLabel("old");
        body->pSetLabel(c.text);
        EXPECT_EQ(body->label, c.label) << (c.text ? c.text : "null");
        if (nav) {
            EXPECT_EQ(nav->bIsMissilePoint, c.missilePoint) << c.text;
        }
        world.vClear();
    }
}
