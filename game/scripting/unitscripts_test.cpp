// The unit, state, stage and detection scripts on a small world of real
// players and bodies: the edge cases of each family and the worked numbers
// of the zone formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodyscript.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/computer.h"
#include "game/bodies/defences.h"
#include "game/bodies/formation.h"
#include "game/bodies/portal.h"
#include "game/bodies/satellite.h"
#include "game/bodies/sensors.h"
#include "game/bodies/zone.h"
#include "game/foundation/list.h"
#include "game/models/model.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/stageactions.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/tables/tables.h"
#include "game/world/testing/worldharness.h"

namespace {

// Every bExecute and bEvaluate below receives these eight ones, so no test here tells owners apart
// through this argument. Which player is meant comes from the action's or condition's own fields.
const int kAnyOwner[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// The world's lists as the world answers them, and a playable box.
class ListedWorld : public RunnerServices {
public:
    // While this is false every point counts as playable and rMin and rMax are not read. Without
    // the flag the zero box would shut out everything but the origin, so a test that wants a box
    // sets the corners and this flag together.
    bool bBoxSet = false;
    D3DVECTOR rMin{0, 0, 0}, rMax{0, 0, 0};
    bool bIsInPlayArea(const D3DVECTOR& at) override {
        // Both limits belong to the box: with rMax.x = 100 a body at x = 100 is inside and one at
        // 100.5 is outside. All three axes must pass.
        return !bBoxSet || (at.x >= rMin.x && at.x <= rMax.x && at.y >= rMin.y && at.y <= rMax.y &&
                            at.z >= rMin.z && at.z <= rMax.z);
    }
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { WorldHarness::vListBodies(out); }
    void vGetWorldAsteroids(std::vector<cssBodyTransform*>& out) override {
        // The full listing goes into a vector of its own and is then filtered, so whatever the
        // caller's vector held before is dropped and the asteroids keep the order of the world's
        // listing.
        std::vector<cssBodyTransform*> all;
        WorldHarness::vListBodies(all);
        out.clear();
        for (cssBodyTransform* b : all)
            if (b->iTransformType == TRANSFORMTYPE_ASTEROID) out.push_back(b);
    }
};

// N is deduced from the array, so text that is too long is cut to N - 1 characters and still
// terminated. A plain char pointer does not compile here, which keeps sizeof mistakes out. The
// text goes through "%s", so a percent sign in it is copied as it stands.
template <size_t N>
void vSetText(char (&field)[N], const char* text) {
    std::snprintf(field, N, "%s", text);
}

// Members are destroyed in reverse order and after the destructor body: listsScope goes before
// lists, which it points to, and world, declared first, goes last. Keep that order when adding
// members, since the body of the destructor still clears the world while lists is installed.
class UnitScripts : public ::testing::Test {
protected:
    WorldHarness world{3};
    ListedWorld lists;
    qel::Installed<RunnerServices>::Scope listsScope{&lists};
    TestUnitType capital{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    TestUnitType carrier{SHIP_CAPITAL, LIGHT_CARRIER, 2000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType cargo{SHIP_MINING, CARGO1, 500.0f, 0.0f, 2.0f, 1.0f, 20.0f};
    TestUnitType platform{SHIP_SATELLITE, GUN_PLATFORM, 500.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType base{STRUCTURE, BASE1, 5000.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType port{STRUCTURE, SPACEPORT, 5000.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType container{SHIP_MINING, CONTAINER, 100.0f, 0.0f, 0.0f, 0.0f, 10.0f};
    cssBodyModel model;
    cssZone* zone = nullptr;
    // g_BodyTuning outlives a single test. These copies are taken before the test body runs and
    // are written back in the destructor, which also runs when a failed ASSERT leaves the body
    // early.
    int iKeptNoKills = g_BodyTuning.bNoKills;
    int iKeptDebris = g_BodyTuning.bOverrideDebris;

    UnitScripts() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        vFreeAllTriggers();
        // The radius of 1000 round the origin decides most zone tests below: bodies at 100 or 200
        // are inside "Gate", those at 5000 are outside.
        zone = new cssZone(&model, nullptr, 1000.0f, D3DVECTOR(0, 0, 0), &ZoneList);
        zone->vSetName("Gate");
    }
    ~UnitScripts() override {
        g_BodyTuning.bNoKills = iKeptNoKills;
        g_BodyTuning.bOverrideDebris = iKeptDebris;
        vFreeAllTriggers();
        world.vClear();
    }

    // There is no check of the index or the pointer. The tests stay within 0 to 2, matching the 3
    // given to the harness; indexes such as 9 or 40 go only into action and condition fields,
    // never through here.
    cssPlayer& P(int i) { return *aprPlayers[i]; }
    cssShip* Ship(TestUnitType& type, int owner, const D3DVECTOR& at) {
        cssShip* ship = world.pAddShip(&model, &type.type, owner, at, D3DVECTOR(0, 0, 1));
        ship->IsCollidable = 1;
        return ship;
    }
    cssBodyTransform* Satellite(int owner, const D3DVECTOR& at) {
        cssBodyTransform* s = P(owner).prCreateSatellite(&model, &platform.type, at, D3DVECTOR(at.x, at.y, at.z + 1),
                                                         D3DVECTOR(0, 0, 0));
        s->IsCollidable = 1;
        return s;
    }
    // The flag is read from bodies that may already be destroyed, so the pointers must still refer
    // to existing objects. Call it before world.vClear(), not after.
    static int iLiving(const std::vector<cssBodyTransform*>& bodies) {
        int n = 0;
        for (cssBodyTransform* b : bodies) n += b->bDestroyed ? 0 : 1;
        return n;
    }
};

// A unit specifier text set with its parsed form.

// --- Creation and removal -----------------------------------------------------------------------------

// The race lists and race names the create actions look types up in.
class CreateUnits : public UnitScripts {
protected:
    cssModel bound{nullptr, D3DVECTOR(1, 1, 1), nullptr, false};
    cssNode nodes[3];
    char acKeptRace1[64] = {};
    // This initialiser runs before the constructor body, so it catches the race 1 list that stood
    // before vSetUnitTypeList replaces it.
    cssNode* pKeptList = pGetUnitTypeList(1);

    CreateUnits() {
        // The size of the copy array sets the length both here and when the text is put back, so
        // GreenPlanet must be at least 64 bytes long. All of them are copied, not just the text up
        // to its terminator.
        std::memcpy(acKeptRace1, g_Settings.Scenario.GreenPlanet, sizeof acKeptRace1);
        vSetText(g_Settings.Scenario.GreenPlanet, "Rudiri");
        TestUnitType* types[3] = {&capital, &base, &port};
        for (int i = 0; i < 3; ++i) {
            // The unit texts of the tests, such as "Rudiri - BASE1", are resolved in two steps:
            // the part before " - " against the race name set above, the part after it against
            // these type names.
            vSetText(types[i]->type.acName, i == 0 ? "DESTROYER" : i == 1 ? "BASE1" : "SPACEPORT");
            types[i]->type.pModel = &bound;
            nodes[i].pData = &types[i]->type;
            // The nodes are linked in array order and the third ends the list with null. They are
            // members of the fixture, so the list must be taken out again before the fixture goes.
            nodes[i].pNext = i < 2 ? &nodes[i + 1] : nullptr;
        }
        vSetUnitTypeList(&nodes[0], 1);
    }
    ~CreateUnits() override {
        vSetUnitTypeList(pKeptList, 1);
        std::memcpy(g_Settings.Scenario.GreenPlanet, acKeptRace1, sizeof acKeptRace1);
        // bound belongs to this derived class and is gone before the base destructor clears the
        // world, while the three types live in the base class. Without this reset they would point
        // to a destroyed model during that clearing.
        for (TestUnitType* t : {&capital, &base, &port}) t->type.pModel = nullptr;
    }
};

TEST_F(CreateUnits, UnitsStandInARowAndTheLocationAdvances) {
    auto a = Action<cssCreateUnitAction>(ACTION_CREATE_UNIT);
    vSetText(a->Unit, "rudiri - DESTROYER");  // the race name in another letter case
    a->location = D3DVECTOR(1000, 0, 0);
    a->ori = D3DVECTOR(0.5f, 0, 0);
    a->Player = 0;
    a->iNumber = 3;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    // Snapshot gives a copy of the list, so the vector keeps its three ships and their indexes
    // although later executions add more.
    const std::vector<cssBodyTransform*> made = P(0).prShips.Snapshot();
    ASSERT_EQ(made.size(), 3u);
    const float R = made[0]->fRadiusMax;
    ASSERT_GT(R, 0.0f);
    // The list holds the newest first.
    EXPECT_FLOAT_EQ(made[2]->TranslationVector.x, 1000.0f);
    EXPECT_FLOAT_EQ(made[1]->TranslationVector.x, 1000.0f + 4 * R);
    EXPECT_FLOAT_EQ(made[0]->TranslationVector.x, 1000.0f + 8 * R);
    // The action's own location ends on the last ship made, not one step beyond it. With R = 10
    // the ships stand at 1000, 1040 and 1080 and location is 1080, so the next row's first ship
    // stands exactly where this row's last one does.
    EXPECT_FLOAT_EQ(a->location.x, 1000.0f + 8 * R);
    EXPECT_FLOAT_EQ(made[0]->RotationVector.x, 0.5f);
    // The next execution starts its row where the last one ended.
    a->iNumber = 2;
    a->bExecute(kAnyOwner);
    // Five ships now exist, newest first, so index 1 is the fourth one made, the first of the
    // second row. One more step of 4 R from 8 R gives the 12 R expected of location.
    EXPECT_FLOAT_EQ(P(0).prShips.Snapshot()[1]->TranslationVector.x, 1000.0f + 8 * R);
    EXPECT_FLOAT_EQ(a->location.x, 1000.0f + 12 * R);

    // The extended action places its ships twice as far apart, 8 R instead of 4 R, and gives the
    // same name to each of them. With R = 10 its three ships stand at 1000, 1080 and 1160.
    auto ex = Action<cssCreateUnitActionEx>(ACTION_CREATE_UNIT_EX);
    vSetText(ex->Unit, "Rudiri - DESTROYER");
    vSetText(ex->acName, "Escort");
    ex->location = D3DVECTOR(1000, 0, 500);
    ex->Player = 1;
    ex->iNumber = 3;
    EXPECT_TRUE(ex->bExecute(kAnyOwner));
    const std::vector<cssBodyTransform*> named = P(1).prShips.Snapshot();
    ASSERT_EQ(named.size(), 3u);
    EXPECT_FLOAT_EQ(named[1]->TranslationVector.x, 1000.0f + 8 * R);
    EXPECT_FLOAT_EQ(named[0]->TranslationVector.x, 1000.0f + 16 * R);
    for (cssBodyTransform* b : named) EXPECT_STREQ(b->acName, "Escort");
    EXPECT_EQ(a->iGetPlayer(), 0);
}

TEST_F(CreateUnits, BasesAndPortsAreMadeOfTheirKinds) {
    auto a = Action<cssCreateUnitAction>(ACTION_CREATE_UNIT);
    vSetText(a->Unit, "Rudiri - BASE1");
    a->location = D3DVECTOR(0, 0, 3000);
    a->Player = 1;
    a->iNumber = 1;
    // The count is read first and compared as a difference, so the test does not depend on what
    // the player's counter starts with.
    const int built = P(1).basesBuilt;
    a->bExecute(kAnyOwner);
    std::vector<cssBodyTransform*> all;
    WorldHarness::vListBodies(all);
    // The body just made is expected at the front of the listing. The cast yields null if a body
    // of another kind stands there, and the ASSERT then ends the test before the pointer is used.
    auto* rock = dynamic_cast<cssAsteroid*>(all.front());
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->iOwner, 1);
    EXPECT_EQ(rock->iTeamId, P(1).iTeamId);
    EXPECT_EQ(rock->iAsteroidClass, cssAsteroid::BASE);
    EXPECT_EQ(P(1).basesBuilt, built + 1);

    vSetText(a->Unit, "Rudiri - SPACEPORT");
    // Ships take their rotation from ori, as the 0.5 in the test above shows. A spaceport does
    // not: its rotation stays 0 although ori is (1, 1, 1). Being a satellite, it is also expected
    // in the player's satellite list.
    a->ori = D3DVECTOR(1, 1, 1);
    a->bExecute(kAnyOwner);
    WorldHarness::vListBodies(all);
    auto* sat = dynamic_cast<cssSatellite*>(all.front());
    ASSERT_NE(sat, nullptr);
    EXPECT_EQ(sat->RotationVector.x, 0.0f);
    EXPECT_TRUE(P(1).prSatellites.bContains(sat));
}

// Two outcomes must stay apart. A text that names no known type returns true and makes nothing, so
// the action counts as done. A known type whose model is not bound returns false, and the same
// action object succeeds once the model is there.
TEST_F(CreateUnits, UnknownTypesCreateNothingAndAnUnboundModelWaits) {
    struct Case {
        // The four texts fail for different reasons: an unknown race, a blank before the race
        // name, no " - " between the parts, and a type that is not in the race's list.
        const char* unit;
    } cases[] = {{"Nobody - DESTROYER"}, {" Rudiri - DESTROYER"}, {"Rudiri DESTROYER"}, {"Rudiri - NOSUCH"}};
    for (const Case& c : cases) {
        auto a = Action<cssCreateUnitAction>(ACTION_CREATE_UNIT);
        vSetText(a->Unit, c.unit);
        a->location = D3DVECTOR(0, 0, 0);
        a->Player = 0;
        a->iNumber = 2;
        EXPECT_TRUE(a->bExecute(kAnyOwner)) << c.unit;
        EXPECT_EQ(P(0).prShips.iCount(), 0) << c.unit;
    }
    capital.type.pModel = nullptr;
    auto a = Action<cssCreateUnitAction>(ACTION_CREATE_UNIT);
    vSetText(a->Unit, "Rudiri - DESTROYER");
    a->location = D3DVECTOR(7, 0, 0);
    a->Player = 0;
    a->iNumber = 2;
    EXPECT_FALSE(a->bExecute(kAnyOwner));
    EXPECT_EQ(P(0).prShips.iCount(), 0);
    // The refused execution must not have moved the location. Otherwise the later successful one
    // would start its row in the wrong place.
    EXPECT_FLOAT_EQ(a->location.x, 7.0f);
    capital.type.pModel = &bound;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    EXPECT_EQ(P(0).prShips.iCount(), 2);
    // A count beyond reason is held to the most one execution makes.
    a->iNumber = 1 << 30;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    // The action asks for 1073741824 ships and gets kScriptMaxBodies; the 2 in the sum are the
    // ships of the execution before.
    EXPECT_EQ(P(0).prShips.iCount(), 2 + kScriptMaxBodies);
}

TEST_F(UnitScripts, RemovingAShipRefundsItAndCountsNoLoss) {
    capital.type.iSU = 7;
    cssShip* ship = Ship(capital, 0, D3DVECTOR(10, 0, 0));
    Ship(fighter, 0, D3DVECTOR(20, 0, 0));
    // Dead units start at 20 instead of 0, so that booking the ship's 7 on one side only would
    // show, whichever side it is. The ship loss counter is compared with its value before the
    // removal for the same reason.
    P(0).iSetDeadUnits(20);
    const int lost = P(0).iShipsDestroyed;
    auto a = Action<cssRemoveUnitAction>(ACTION_REMOVE_UNIT);
    SET_UNIT(*a, Units, "DESTROYER");
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    EXPECT_TRUE(ship->bDestroyed);
    EXPECT_FALSE(P(0).prShips.bContains(ship));
    EXPECT_EQ(P(0).iShipsDestroyed, lost);
    // The support units the removal booked as dead are given back.
    EXPECT_EQ(P(0).iGetDeadUnits(), 20);
    EXPECT_EQ(P(0).prShips.iCount(), 1);
}

// A zone name that matches nothing makes this action do nothing at all. SET_INVINCIBILITY treats
// such a name in the opposite way, as no limit, so the two must not share one rule for unknown
// zones.
TEST_F(UnitScripts, RemoveAtTakesSatellitesAndShipsInsideTheZoneOnly) {
    cssBodyTransform* in = Satellite(0, D3DVECTOR(100, 0, 0));
    cssBodyTransform* out = Satellite(0, D3DVECTOR(5000, 0, 0));
    cssShip* ship = Ship(capital, 1, D3DVECTOR(0, 100, 0));
    auto a = Action<cssRemoveUnitAtAction>(ACTION_REMOVE_AT_UNIT);
    SET_UNIT(*a, Units, "all");
    vSetText(a->Zone, "Nowhere");
    a->bExecute(kAnyOwner);
    EXPECT_FALSE(in->bDestroyed);
    vSetText(a->Zone, "Gate");
    a->bExecute(kAnyOwner);
    EXPECT_TRUE(in->bDestroyed);
    EXPECT_TRUE(ship->bDestroyed);
    EXPECT_FALSE(out->bDestroyed);
}

TEST_F(UnitScripts, KillAtDestroysOneShipPerExecutionInListOrder) {
    std::vector<cssBodyTransform*> ships;
    for (int i = 0; i < 3; ++i) ships.push_back(Ship(capital, 0, D3DVECTOR(100.0f * i, 0, 0)));
    auto a = Action<cssKillUnitAtAction>(ACTION_KILL_UNIT_AT);
    SET_UNIT(*a, Unit, "DESTROYER");
    vSetText(a->Zone, "Gate");
    a->Player = 0;
    // The order is recorded before the first kill, because the expectations compare against the
    // list as it stood then. The newest ship comes first, so the one at x = 200 dies in the first
    // execution, then the one at 100, then the one at 0.
    const std::vector<cssBodyTransform*> order = P(0).prShips.Snapshot();
    for (int n = 1; n <= 3; ++n) {
        a->bExecute(kAnyOwner);
        // After n executions 3 - n ships live: 2, 1, 0. An execution that killed every match at
        // once would already fail at n = 1.
        EXPECT_EQ(iLiving(ships), 3 - n);
        EXPECT_TRUE(order[static_cast<size_t>(n - 1)]->bDestroyed) << n;
    }
}

// The model gets a debris node first, since the second case expects a debris effect when the ship
// dies. The action's bDebris decides whether that effect comes, and the global override must read
// 0 again after the execution in both cases.
TEST_F(UnitScripts, KillWithoutDebrisPutsTheDebrisSwitchBack) {
    BodyNode piece;
    piece.name = "DEBR01";
    piece.bDebris = 1;
    model.nodes.push_back(piece);
    struct Case {
        int debris;
        bool spawned;
    } cases[] = {{0, false}, {1, true}};
    for (const Case& c : cases) {
        // The recorder keeps its calls across the loop, so a debris call of one case would
        // otherwise be counted in the next. The world is cleared at the end of each round for a
        // like reason: "all" should meet one fresh ship.
        world.effects.calls.clear();
        cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
        auto a = Action<cssKillUnitAction>(ACTION_KILL_UNIT);
        SET_UNIT(*a, Unit, "all");
        a->Player = 0;
        a->bDebris = c.debris;
        g_BodyTuning.bOverrideDebris = 0;
        a->bExecute(kAnyOwner);
        EXPECT_TRUE(ship->bDestroyed);
        EXPECT_EQ(g_BodyTuning.bOverrideDebris, 0);
        bool spawned = false;
        for (const RecordingEffects::Call& call : world.effects.calls)
            spawned = spawned || call.kind == RecordingEffects::Call::DEBRIS;
        EXPECT_EQ(spawned, c.spawned) << c.debris;
        world.vClear();
    }
}

TEST_F(UnitScripts, ExplodeDestroysMatchingBodiesOfEveryOwner) {
    cssShip* mine = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    cssShip* theirs = Ship(capital, 1, D3DVECTOR(0, 0, 0));
    // A ship of owner -1 belongs to no player, so an action that only walked the players' ship
    // lists would miss it. The fighter at the same spot shows that type, not nearness, selects the
    // victims.
    cssShip* nobodys = world.pMakeShip(&model, &capital.type, -1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* fighterShip = Ship(fighter, 1, D3DVECTOR(0, 0, 0));
    auto a = Action<cssExplodeBodyAction>(ACTION_EXPLODE_BODY);
    SET_UNIT(*a, acUnit, "DESTROYER");
    a->bExecute(kAnyOwner);
    EXPECT_TRUE(mine->bDestroyed && theirs->bDestroyed && nobodys->bDestroyed);
    EXPECT_FALSE(fighterShip->bDestroyed);
}

TEST_F(UnitScripts, StealHandsShipsOverAndSkipsTheReceiversOwn) {
    capital.type.iSU = 5;
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    // This ship is already the receiver's and matches the unit text. It must simply stay in player
    // 1's list while the other ship changes owner, team and list.
    cssShip* own = Ship(capital, 1, D3DVECTOR(0, 0, 0));
    P(0).iSetDeadUnits(10);
    auto a = Action<cssStealUnitAction>(ACTION_STEAL);
    SET_UNIT(*a, Unit, "DESTROYER");
    a->iPlayer = 1;
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->iOwner, 1);
    EXPECT_EQ(ship->iTeamId, P(1).iTeamId);
    EXPECT_FALSE(P(0).prShips.bContains(ship));
    EXPECT_TRUE(P(1).prShips.bContains(ship));
    EXPECT_TRUE(P(1).prShips.bContains(own));
    // The old owner gets back the support units its list booked as dead.
    EXPECT_EQ(P(0).iGetDeadUnits(), 10);
    // A receiver outside the table takes nothing.
    a->iPlayer = 9;
    // Player 9 is no index of the players here. The action must return without handing anything
    // over, so the ship stays with player 1 from the execution before.
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->iOwner, 1);
}

// --- Unit state --------------------------------------------------------------------------------------

TEST_F(UnitScripts, InvincibilityReachesEveryOwnerAndIgnoresAnUnknownZone) {
    // The two ships differ in owner, type and place: the second stands at x = 5000, outside
    // "Gate". All three cases must reach both, which shows that the Player field does not narrow
    // the choice and that an empty or unknown zone name sets no limit.
    cssShip* a0 = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    cssShip* a1 = Ship(fighter, 1, D3DVECTOR(5000, 0, 0));
    struct Case {
        int player;
        const char* zone;
    } cases[] = {{-1, ""}, {0, ""}, {0, "Nowhere"}};
    for (const Case& c : cases) {
        a0->bIsInvincible = a1->bIsInvincible = 0;
        auto a = Action<cssSetInvincibilityAction>(ACTION_SET_INVINCIBILITY);
        SET_UNIT(*a, Unit, "all");
        vSetText(a->Zone, c.zone);
        a->Player = c.player;
        a->State = 1;
        a->bExecute(kAnyOwner);
        EXPECT_EQ(a0->bIsInvincible, 1) << c.player << c.zone;
        EXPECT_EQ(a1->bIsInvincible, 1) << c.player << c.zone;
    }
    auto inZone = Action<cssSetInvincibilityAction>(ACTION_SET_INVINCIBILITY);
    SET_UNIT(*inZone, Unit, "all");
    vSetText(inZone->Zone, "Gate");
    inZone->State = 0;
    inZone->bExecute(kAnyOwner);
    // An existing zone does limit the action: the ship at the origin loses its invincibility and
    // the one 5000 away, beyond the radius of 1000, keeps it.
    EXPECT_EQ(a0->bIsInvincible, 0);
    EXPECT_EQ(a1->bIsInvincible, 1);
}

TEST_F(UnitScripts, ACollisionZoneCannotSwitchCollisionsBackOn) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    auto a = Action<cssSetCollisionAction>(ACTION_SET_COLLISION);
    SET_UNIT(*a, Unit, "all");
    vSetText(a->Zone, "Gate");
    a->Player = 0;
    a->State = 0;
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->IsCollidable, 0);
    // State 1 together with a zone leaves the flag at 0, even for a ship at the zone's centre. The
    // same action with an empty zone name sets it to 1 below, so scripts must drop the zone to
    // restore collisions.
    a->State = 1;
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->IsCollidable, 0);
    vSetText(a->Zone, "");
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->IsCollidable, 1);
}

TEST_F(UnitScripts, NoKillsDisablesShipsAndStillDestroysSatellites) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    cssBodyTransform* sat = Satellite(0, D3DVECTOR(0, 500, 0));
    auto a = Action<cssNoKillAction>(ACTION_NOKILL);
    a->iState = 1;
    a->bExecute(kAnyOwner);
    EXPECT_EQ(g_BodyTuning.bNoKills, 1);
    // Ten million points of damage would end either body. With kills off the ship is left with a
    // hull of exactly 1, while the satellite is destroyed as usual.
    ship->bTakeDamage(1.0e7f, nullptr, 0, 1);
    sat->bTakeDamage(1.0e7f, nullptr, 0, 1);
    EXPECT_FALSE(ship->bDestroyed);
    EXPECT_FLOAT_EQ(ship->fHull(), 1.0f);
    EXPECT_TRUE(sat->bDestroyed);
    EXPECT_STREQ(a->pcDescribe(), "   -Turn Kills to State \"on\"");
    // The next world (a scenario or a loaded game) starts with kills on.
    Scripting_vBeginWorld();
    EXPECT_EQ(g_BodyTuning.bNoKills, 0);
}

TEST_F(UnitScripts, PersistInZoneStopsAtItsMostShips) {
    std::vector<cssShip*> ships;
    for (int i = 0; i < 3; ++i) ships.push_back(Ship(capital, 0, D3DVECTOR(100.0f * i, 0, 0)));
    // The flags are zeroed by hand so that a 1 found afterwards can only come from the action.
    for (cssShip* s : ships) s->bPersistant = 0;
    auto a = Action<cssSetPersistInZoneAction>(ACTION_SET_PERSIST_IN_ZONE);
    SET_UNIT(*a, Unit, "all");
    vSetText(a->Zone, "Gate");
    a->Player = 0;
    a->bPersist = 1;
    a->iMax = 2;
    a->bExecute(kAnyOwner);
    // The limit of 2 is used up in list order, newest first. The ships at x = 200 and x = 100 get
    // the flag and the one at 0, the oldest, is left out although it is in the zone as well.
    const std::vector<cssBodyTransform*> order = P(0).prShips.Snapshot();
    EXPECT_EQ(static_cast<cssShip*>(order[0])->bPersistant, 1);
    EXPECT_EQ(static_cast<cssShip*>(order[1])->bPersistant, 1);
    EXPECT_EQ(static_cast<cssShip*>(order[2])->bPersistant, 0);
}

TEST_F(UnitScripts, PowerUpsAreOnlyRaised) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    ASSERT_TRUE(ship->pComputer);
    // The bonus starts above the first factor tried. Setting 0.5 over 0.8 changes nothing, then
    // 1.2 replaces 0.8: the larger of the old and new values remains.
    ship->pComputer->afPowerUpBonus[3] = 0.8f;
    auto a = Action<cssSetPowerUpInZoneAction>(ACTION_SET_POWER_UP_IN_ZONE);
    vSetText(a->Zone, "Gate");
    a->iType = 3;
    a->fPowerUp = 0.5f;
    a->bExecute(kAnyOwner);
    EXPECT_FLOAT_EQ(ship->pComputer->afPowerUpBonus[3], 0.8f);
    a->fPowerUp = 1.2f;
    a->bExecute(kAnyOwner);
    EXPECT_FLOAT_EQ(ship->pComputer->afPowerUpBonus[3], 1.2f);
    // Type 27 has no name, as the empty quotes in the expected text show. Executing with it must
    // still return true.
    a->iType = 27;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    EXPECT_STREQ(a->pcDescribe(), "   -Zone \"Gate\" sets Powerup \"\" to Factor \"1.2");
}

// The zone of radius 10000 follows a body of the given radius; the ships
// stand at the given distances from it.
class ZoneFormulas : public UnitScripts {
protected:
    cssBodyModel centreModel;
    cssZone* sun = nullptr;
    // The zone lies at z = 100000, far from "Gate" at the origin, so ships placed by At stand in
    // one zone only. The centre's radius is the r0 of the formulas and is written to fRadiusMax
    // directly, so that the worked numbers use exactly the given value.
    void vFollow(float centreRadius) {
        centreModel.name = "star";
        centreModel.fRadius = centreRadius;
        cssBody* centre = world.pAddMarker(TRANSFORMTYPE_SUN, centreRadius, D3DVECTOR(0, 0, 100000));
        centre->fRadiusMax = centreRadius;
        sun = new cssZone(&model, nullptr, 10000.0f, D3DVECTOR(0, 0, 100000), &ZoneList);
        sun->vSetName("Sun");
        sun->vSetAttachedObject(centre);
    }
    // The distance d lies along x from the zone's centre, and the hull is set to 1000 so that the
    // damage done can be read as 1000 minus what is left.
    cssShip* At(float d) {
        cssShip* s = Ship(capital, 0, D3DVECTOR(d, 0, 100000));
        s->frameStats[0].Hull = 1000.0f;
        return s;
    }
};

TEST_F(ZoneFormulas, DamageGivesTheWorkedNumbers) {
    vFollow(2000.0f);
    struct Case {
        // Damage is 100 x f x f with f = (R - d) / (R - r0), R = 10000 and r0 = 2000. At d = 6000,
        // f = 4000 / 8000 = 0.5 gives 25. At the centre's surface, d = 2000, f is 1 and gives 100.
        // At the rim f is 0 and nothing is lost.
        float d, damage;
    } cases[] = {{6000.0f, 25.0f}, {2000.0f, 100.0f}, {10000.0f, 0.0f}};
    auto a = Action<cssDamageUnitInZoneAction>(ACTION_DAMAGE_UNIT_IN_ZONE);
    vSetText(a->Zone, "Sun");
    a->Damage = 100.0f;
    a->Formula = 1;
    a->bSolarShieldsProtect = 0;
    for (const Case& c : cases) {
        cssShip* s = At(c.d);
        a->bExecute(kAnyOwner);
        EXPECT_NEAR(1000.0f - s->fHull(), c.damage, 0.01f) << c.d;
        // The ship stays in the zone for the following rounds. Invincible, it is left alone there,
        // and each round measures a fresh ship.
        s->bIsInvincible = 1;
    }
    // The last word of the description runs against the field: with bSolarShieldsProtect at 0 the
    // text says that solar shields are affected, "yes".
    EXPECT_STREQ(a->pcDescribe(),
                 "   -Zone \"Sun\" Does \"100\" Damage according to Formula \"yes\", Solar Shields Affected \"yes\"");
}

TEST_F(ZoneFormulas, ABigCentreIsTakenJustInsideTheZoneForDamageNotForRepair) {
    vFollow(12000.0f);
    cssShip* s = At(6000.0f);
    auto damage = Action<cssDamageUnitInZoneAction>(ACTION_DAMAGE_UNIT_IN_ZONE);
    vSetText(damage->Zone, "Sun");
    damage->Damage = 100.0f;
    damage->Formula = 1;
    damage->bSolarShieldsProtect = 0;
    damage->bExecute(kAnyOwner);
    // The centre's radius of 12000 exceeds the zone's 10000, so damage uses 9999 instead and the
    // divisor becomes 1: f = 4000. 100 x 4000 x 4000 is far above the hull, so the expected loss
    // is held to all 1000 points.
    const float f = 4000.0f / 1.0f;  // r0 = 9999
    EXPECT_NEAR(1000.0f - s->fHull(), std::min(1000.0f, 100.0f * f * f), 1.0f);
    // Repair: f = (10000 - 6000) / (10000 - 12000) = -2, so 10 x 4 = 40.
    s->frameStats[0].Hull = 500.0f;
    auto repair = Action<cssRepairUnitInZoneAction>(ACTION_REAPAIR_UNIT_IN_ZONE);
    vSetText(repair->Zone, "Sun");
    repair->Repair = 10.0f;
    repair->Formula = 1;
    repair->bExecute(kAnyOwner);
    // Repair keeps the radius of 12000 as it is. The negative f does no harm because it is
    // squared: 500 + 40 = 540.
    EXPECT_FLOAT_EQ(s->fHull(), 540.0f);
    // At full hull it stays full.
    s->frameStats[0].Hull = s->fMaxHull();
    // The same 40 points are offered again, but the hull must not rise above fMaxHull.
    repair->bExecute(kAnyOwner);
    EXPECT_FLOAT_EQ(s->fHull(), s->fMaxHull());
}

TEST_F(UnitScripts, SolarShieldsSpareOnlyWhenTheyProtect) {
    cssDefenseStats solar;
    solar.iSolar = 1;
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    ship->pDefence = std::make_unique<cssBodyDefence>();
    ship->pDefence->ppDefenceStats.push_back(&solar);
    const float full = ship->fHull();
    struct Case {
        int protect;
        bool damaged;
    } cases[] = {{1, false}, {0, true}};
    for (const Case& c : cases) {
        auto a = Action<cssDamageUnitInZoneAction>(ACTION_DAMAGE_UNIT_IN_ZONE);
        vSetText(a->Zone, "Gate");
        a->Damage = 10.0f;
        a->bSolarShieldsProtect = c.protect;
        // Each case starts from the same hull, because the check compares with the value read
        // before the loop. Without the reset, damage from one case would count in the next.
        ship->frameStats[0].Hull = full;
        a->bExecute(kAnyOwner);
        EXPECT_EQ(ship->fHull() < full, c.damaged) << c.protect;
    }
    // The list holds a pointer to solar, a local of this test, while the ship lives on until the
    // fixture clears the world. Emptying the list here keeps the ship from pointing to a stats
    // object that no longer exists.
    ship->pDefence->ppDefenceStats.clear();
}

TEST_F(UnitScripts, DisableActsOnTheTeamsUnitsWithAComputer) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    ASSERT_TRUE(ship->pComputer);
    auto a = Action<cssDisableAction>(ACTION_DISABLE);
    SET_UNIT(*a, Unit, "DESTROYER");
    a->Player = 0;
    a->State = 1;
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->pComputer->bIsDisabled, 1);
    a->State = 0;
    a->bExecute(kAnyOwner);
    EXPECT_EQ(ship->pComputer->bIsDisabled, 0);
    EXPECT_STREQ(a->pcDescribe(), "   -Set Player \"Player 1\"'s Unit \"DESTROYER\" is Disabled \"no\"");
}

// CLOAK walks the player's ships, its satellites and its team's bases: a
// teammate's base in the player's base list is cloaked too; a matching body
// of another team, and one whose type cannot cloak, are not.
TEST_F(UnitScripts, CloakReachesTheTeamsBasesAndOnlyBodiesThatCanCloak) {
    cssShip* own = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    cssShip* plain = Ship(capital, 0, D3DVECTOR(100, 0, 0));
    cssBodyTransform* teamBase = Satellite(1, D3DVECTOR(500, 0, 0));
    cssBodyTransform* foreign = Satellite(2, D3DVECTOR(900, 0, 0));
    // The body belongs to player 1 but is put into player 0's base list by hand, since the action
    // is to find it by walking that list.
    P(0).prBases.vPush(teamBase);
    for (cssBodyTransform* b : {static_cast<cssBodyTransform*>(own), static_cast<cssBodyTransform*>(plain), teamBase,
                                foreign}) {
        ASSERT_FALSE(b->frameStats.empty());
        ASSERT_TRUE(b->pComputer);
        // A cloaking duration of 0 is what makes a type unable to cloak here. The foreign body
        // gets 30 like the others, so its staying uncloaked cannot be put down to lacking the
        // ability.
        b->frameStats[0].fCloakingDuration = b == plain ? 0.0f : 30.0f;
    }
    auto a = Action<cssCloakAction>(ACTION_CLOAK);
    SET_UNIT(*a, Unit, "all");
    a->Player = 0;
    a->State = 1;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    EXPECT_EQ(own->bCloaked, 1);
    EXPECT_EQ(plain->bCloaked, 0);
    EXPECT_EQ(teamBase->bCloaked, 1);
    EXPECT_EQ(foreign->bCloaked, 0);
    a->State = 0;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    EXPECT_EQ(own->bCloaked, 0);
    EXPECT_EQ(teamBase->bCloaked, 0);
    EXPECT_STREQ(a->pcDescribe(), "   -Set Player \"Player 1\"'s Unit \"all\" Cloaking to Toggle\"off\"");
}

TEST_F(UnitScripts, ADockedShipIsRepairedButTakesNoZoneDamage) {
    const int kept = g_Simulation.bFastDocking;
    // The switch is global and is put back only in the last line of the test. The checks in
    // between are all EXPECTs; a failing ASSERT would return before that line and leave the
    // changed value to later tests.
    g_Simulation.bFastDocking = 1;
    cssShip* host = Ship(carrier, 0, D3DVECTOR(0, 0, 0));
    cssShip* docked = Ship(fighter, 0, D3DVECTOR(10, 0, 0));
    // Setting pDockedIn is all it takes here to count as docked; the fighter's position, 10 from
    // the origin, is still inside "Gate". The zone's 10 points of damage pass it by, leaving 50,
    // while 10 points of repair bring it to 60.
    docked->pDockedIn = host;
    docked->frameStats[0].Hull = 50.0f;
    auto damage = Action<cssDamageUnitInZoneAction>(ACTION_DAMAGE_UNIT_IN_ZONE);
    vSetText(damage->Zone, "Gate");
    damage->Damage = 10.0f;
    damage->bSolarShieldsProtect = 0;
    damage->bExecute(kAnyOwner);
    EXPECT_FLOAT_EQ(docked->fHull(), 50.0f);
    auto repair = Action<cssRepairUnitInZoneAction>(ACTION_REAPAIR_UNIT_IN_ZONE);
    vSetText(repair->Zone, "Gate");
    repair->Repair = 10.0f;
    repair->bExecute(kAnyOwner);
    EXPECT_FLOAT_EQ(docked->fHull(), 60.0f);
    g_Simulation.bFastDocking = kept;
}

TEST_F(UnitScripts, RadiationSparesShipsNearAnAsteroid) {
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 100.0f, D3DVECTOR(0, 0, 15000));
    // The rock is a body of the world as well, and radiation reaches bodies of every kind. Made
    // invincible, it is left alone through all the rounds.
    rock->bIsInvincible = 1;
    struct Case {
        float asteroidDistance;  // 0: no asteroid listed
        bool damaged;
    } cases[] = {{15000.0f, false}, {25000.0f, true}, {0.0f, true}};
    auto a = Action<cssDamageFarForAsteroidAction>(ACTION_DAMAGE_NOT_NEAR_ASTEROID);
    a->Damage = 5.0f;
    a->Formula = 0;
    for (const Case& c : cases) {
        cssShip* s = Ship(capital, 0, D3DVECTOR(0, 0, 0));
        s->frameStats[0].Hull = 100.0f;
        stcProximity near;
        near.prOther = rock;
        // Proximities carry the squared distance, so 15000 is stored as 225000000. The cases place
        // the limit of the shelter somewhere between 15000 and 25000; a ship with no asteroid
        // listed gets no shelter.
        near.fDist2 = c.asteroidDistance * c.asteroidDistance;
        s->vSetProximities(c.asteroidDistance > 0.0f ? &near : nullptr);
        a->bExecute(kAnyOwner);
        // near is local to this round of the loop, while the ship stays in the world. The link
        // must be cut before the round ends.
        s->vClearProximities();
        EXPECT_EQ(s->fHull() < 100.0f, c.damaged) << c.asteroidDistance;
        s->bIsInvincible = 1;
    }
}

// Radiation of no damage tells the scripts of the same bodies, in the same
// order, as radiation that hurts: every body of the world but the
// invincible ones and those an asteroid shelters; and it hurts none.
class HeardVictims : public BodyScriptHooks {
public:
    std::vector<cssBodyTransform*> victims;
    void vNotifyUnitAttacked(cssBodyTransform* victim) override { victims.push_back(victim); }
};

TEST_F(UnitScripts, RadiationOfNoDamageTellsOfTheBodiesRadiationThatHurtsTellsOf) {
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 100.0f, D3DVECTOR(0, 0, 15000));
    rock->bIsInvincible = 1;
    cssShip* open = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    cssShip* spared = Ship(fighter, 1, D3DVECTOR(100, 0, 0));
    spared->bIsInvincible = 1;
    // This ship stands 1000 from the rock, at z 14000 against 15000, and its proximity entry gives
    // that distance squared. It is sheltered by distance, whereas spared is left out for being
    // invincible.
    cssShip* sheltered = Ship(capital, 2, D3DVECTOR(0, 0, 14000));
    stcProximity near;
    near.prOther = rock;
    near.fDist2 = 1000.0f * 1000.0f;
    sheltered->vSetProximities(&near);
    cssShip* other = Ship(fighter, 1, D3DVECTOR(200, 0, 0));
    // Each call makes a new listener and a new action and returns the victims in the order they
    // were reported. The scope is declared after heard, so the hook is removed before the listener
    // it points to is destroyed.
    auto radiation = [&](float damage) {
        HeardVictims heard;
        const qel::Installed<BodyScriptHooks>::Scope hooks{&heard};
        auto a = Action<cssDamageFarForAsteroidAction>(ACTION_DAMAGE_NOT_NEAR_ASTEROID);
        a->Damage = damage;
        a->Formula = 0;
        a->bExecute(kAnyOwner);
        return heard.victims;
    };
    const float openHull = open->fHull(), otherHull = other->fHull();
    const std::vector<cssBodyTransform*> none = radiation(0.0f);
    // Negative zero compares equal to zero but has its sign bit set. It must report the same
    // bodies as plain zero, and the hull checks that follow cover both executions.
    EXPECT_EQ(radiation(-0.0f), none);
    EXPECT_FLOAT_EQ(open->fHull(), openHull);
    EXPECT_FLOAT_EQ(other->fHull(), otherHull);
    // The hurting run comes last, so that the hulls can first be compared with their starting
    // values. Comparing the vectors below checks the order of the reports as well as their
    // content.
    const std::vector<cssBodyTransform*> hurt = radiation(1.0f);
    sheltered->vClearProximities();
    EXPECT_EQ(none, hurt);
    EXPECT_EQ(std::count(none.begin(), none.end(), open), 1);
    EXPECT_EQ(std::count(none.begin(), none.end(), other), 1);
    EXPECT_EQ(std::count(none.begin(), none.end(), spared), 0);
    EXPECT_EQ(std::count(none.begin(), none.end(), sheltered), 0);
    EXPECT_LT(other->fHull(), otherHull);
}

// --- The stage ------------------------------------------------------------------------------------

TEST_F(UnitScripts, MoveZoneFollowsANamedBodyOrJumps) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(300, 200, 100));
    vSetText(ship->acName, "Flagship");
    auto a = Action<cssMoveZoneAction>(ACTION_MOVE_ZONE);
    vSetText(a->Zone, "Gate");
    // The ship is called "Flagship", so the lookup has to ignore letter case. A hit attaches the
    // zone to the ship and also moves it there within the same execution, without waiting for a
    // step of the world.
    vSetText(a->Unit, "FLAGSHIP");
    a->bExecute(kAnyOwner);
    EXPECT_EQ(zone->pGetAttachedObject(), ship);
    EXPECT_FLOAT_EQ(zone->TranslationVector.x, 300.0f);
    // The zone is released by hand first, so that the next execution shows only the jump. With an
    // empty unit name the action uses Location, and both the current and the previous position
    // take the new place.
    zone->vSetAttachedObject(nullptr);
    vSetText(a->Unit, "");
    a->Location = D3DVECTOR(-50, 60, 70);
    a->bExecute(kAnyOwner);
    EXPECT_FLOAT_EQ(zone->TranslationVector.x, -50.0f);
    EXPECT_FLOAT_EQ(zone->rPositionOld.z, 70.0f);
    EXPECT_STREQ(a->pcDescribe(),
                 "   -Move Zone \"Gate\" to Player \"player\"'s SpecificUnit \"unit\" or Location \"-50, 60, 70\"");
}

// The slip gates open real portals: the first at the source facing the
// given point, the second at the destination facing the other way.
TEST_F(UnitScripts, OpenSlipGateOpensALinkedPairFacingApart) {
    vResetNotBuiltNotes();
    auto a = Action<cssOpenSlipGateAction>(ACTION_OPENSLIPGATE);
    a->rSrcLocation = D3DVECTOR(0, 0, 0);
    a->rDstLocation = D3DVECTOR(0, 0, 5000);
    a->rOrientation = D3DVECTOR(0, 0, 1000);
    a->fSize = 200.0f;
    a->fRate = 10.0f;
    a->iId = 3;
    a->iPortalID = 0;
    a->bCanEnter = 0;
    a->bFOW = 0;
    EXPECT_TRUE(a->bExecute(kAnyOwner));
    EXPECT_EQ(iNotBuiltNotes(), 0);
    std::vector<cssPortal*> gate;
    // AllPortals lists every portal there is, so the pair is picked out by its id. The ASSERT on
    // the size must stand before gate[0] and gate[1] are used.
    for (cssPortal* p : cssPortal::AllPortals())
        if (p->iId == 3) gate.push_back(p);
    ASSERT_EQ(gate.size(), 2u);
    // Newest first: the second portal, then the first.
    cssPortal* first = gate[1];
    cssPortal* second = gate[0];
    EXPECT_EQ(first->TranslationVector, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(second->TranslationVector, D3DVECTOR(0, 0, 5000));
    EXPECT_EQ(first->pGetOther(), second);
    EXPECT_EQ(second->pGetOther(), first);
    // The choice to forbid entry applies to the first portal only; the one at the destination can
    // be entered even with bCanEnter at 0.
    EXPECT_EQ(first->bCanEnter, 0);
    EXPECT_EQ(second->bCanEnter, 1);
    for (const cssPortal* p : gate) {
        EXPECT_EQ(p->bIsVisibleInScenario, 2);
        EXPECT_EQ(p->iOwner, -1);
        EXPECT_FLOAT_EQ(p->fGateRadius, 200.0f);
        // Directly after opening the portal has a real radius of 2, while the gate radius already
        // holds the full 200 that was asked for.
        EXPECT_FLOAT_EQ(p->fRealRadius, 2.0f);
        EXPECT_FLOAT_EQ(p->fGrowRate, 10.0f);
    }
    // The first faces +z with its up along +y: the second's rows.
    const D3DMATRIX& b = second->RotationMatrix;
    // The second portal is the first turned half round its up axis: its x row becomes (-1, 0, 0)
    // and its z row (0, 0, -1), while the y row stays. A mirrored matrix would have only one sign
    // changed.
    EXPECT_NEAR(b._11, -1.0f, 1e-6f);
    EXPECT_NEAR(b._22, 1.0f, 1e-6f);
    EXPECT_NEAR(b._33, -1.0f, 1e-6f);
    // Shown always with the fog choice on; nothing without a portal model.
    a->bFOW = 1;
    a->iId = 4;
    a->bExecute(kAnyOwner);
    for (cssPortal* p : cssPortal::AllPortals()) {
        if (p->iId == 4) {
            EXPECT_EQ(p->bIsVisibleInScenario, 1);
        }
    }
    const size_t portals = cssPortal::AllPortals().size();
    for (int missing : {9, -1, 1000}) {
        a->iPortalID = missing;
        // An id without a portal model still returns true, so the action counts as done, and the
        // number of portals shows that neither half of a pair was made.
        EXPECT_TRUE(a->bExecute(kAnyOwner));
        EXPECT_EQ(cssPortal::AllPortals().size(), portals) << missing;
    }
}

TEST_F(UnitScripts, CloseSlipGateClosesEveryPortalOfItsIdAtItsRateOrAtOnce) {
    auto open = Action<cssOpenSlipGateAction>(ACTION_OPENSLIPGATE);
    open->rOrientation = D3DVECTOR(0, 0, 1000);
    open->fSize = 100.0f;
    open->fRate = 10.0f;
    open->iPortalID = 0;
    for (int id : {5, 6}) {
        open->iId = id;
        open->rSrcLocation = D3DVECTOR(float(id) * 1000.0f, 0, 0);
        open->rDstLocation = D3DVECTOR(float(id) * 1000.0f, 0, 5000);
        open->bExecute(kAnyOwner);
    }
    // Destroyed portals are skipped, so the result does not depend on whether a removed one still
    // stands in the list. The vector is built anew at each call and shows the state at that
    // moment.
    auto Gate = [](int id) {
        std::vector<cssPortal*> gate;
        for (cssPortal* p : cssPortal::AllPortals())
            if (p->iId == id && !p->bDestroyed) gate.push_back(p);
        return gate;
    };
    auto close = Action<cssCloseSlipGateAction>(ACTION_CLOSESLIPGATE);
    close->iId = 5;
    close->fGrowRate = 5.0f;
    EXPECT_TRUE(close->bExecute(kAnyOwner));
    ASSERT_EQ(Gate(5).size(), 2u);
    // A rate above zero only starts the closing: both portals still exist, marked as done and
    // closing, with the action's rate 5 in place of the 10 they were opened with. The pair with id
    // 6 must not notice.
    for (const cssPortal* p : Gate(5)) {
        EXPECT_EQ(p->iParentJumped, 1);
        EXPECT_EQ(p->bDone, 1);
        EXPECT_FLOAT_EQ(p->fGrowRate, 5.0f);
        EXPECT_TRUE(p->bIsClosing());
    }
    for (const cssPortal* p : Gate(6)) EXPECT_EQ(p->iParentJumped, 0);
    // Rate 0 removes the pair in the same execution; an id without portals
    // changes nothing.
    close->iId = 6;
    close->fGrowRate = 0.0f;
    close->bExecute(kAnyOwner);
    EXPECT_TRUE(Gate(6).empty());
    close->iId = 99;
    close->bExecute(kAnyOwner);
    EXPECT_EQ(Gate(5).size(), 2u);
}

TEST_F(UnitScripts, FogAndVisibilityChoicesOfUnits) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    auto fow = Action<cssSetFOWAction>(ACTION_SET_FOG_OF_WAR);
    SET_UNIT(*fow, Unit, "all");
    fow->Player = 0;
    fow->State = 1;
    fow->bExecute(kAnyOwner);
    // The fields do not map one to one: State 1 gives visibility 2, under the fog choice, and
    // State 0 gives 1. Neither value hides the ship outright; 0 comes from the visibility action
    // below.
    EXPECT_EQ(ship->bIsVisibleInScenario, 2);
    fow->State = 0;
    fow->bExecute(kAnyOwner);
    EXPECT_EQ(ship->bIsVisibleInScenario, 1);

    auto vis = Action<cssSetVisibilityAction>(ACTION_SET_VISIBILITY);
    SET_UNIT(*vis, acUnit, "all");
    vis->iPlayer = 0;
    // The ship starts at 2 to show that making it visible keeps the fog choice instead of
    // overwriting it with 1. Hiding it does write 0, and with iHolo set it also leaves a fade as
    // the last recorded effect.
    ship->bIsVisibleInScenario = 2;
    vis->iVis = 1;
    vis->bExecute(kAnyOwner);
    EXPECT_EQ(ship->bIsVisibleInScenario, 2);
    vis->iVis = 0;
    vis->iHolo = 1;
    world.effects.calls.clear();
    vis->bExecute(kAnyOwner);
    EXPECT_EQ(ship->bIsVisibleInScenario, 0);
    ASSERT_FALSE(world.effects.calls.empty());
    EXPECT_EQ(world.effects.calls.back().kind, RecordingEffects::Call::FADE);
    // Index 5 is no player here, and the description writes "NA" for it instead of a name.
    vis->iPlayer = 5;
    EXPECT_STREQ(vis->pcDescribe(), "   -Player \"NA\"'s AnyUnit \"all\" is Visible \"no\" is Holographic \"yes\"");
}

// Player 0's wing "Wing" of two ships named "Lead" and "Wingman".
class Wing : public UnitScripts {
protected:
    cssShip* lead = nullptr;
    cssShip* wingman = nullptr;
    cssFormation* wing = nullptr;
    Wing() {
        lead = Ship(fighter, 0, D3DVECTOR(0, 0, 0));
        wingman = Ship(fighter, 0, D3DVECTOR(50, 0, 0));
        vSetText(lead->acName, "Lead");
        vSetText(wingman->acName, "Wingman");
        wing = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                std::vector<cssBodyTransform*>{lead, wingman}, 0);
        vSetText(wing->acName, "Wing");
        // Constructing the formation takes the two ships in, but it still has to be added to the
        // player as a body of its own. The tests below find it that way, by the name "Wing" or
        // through its ship.
        P(0).vAddBodyTransform(wing);
    }
};

TEST_F(Wing, VisibilityOfAFormationReachesItsShips) {
    auto vis = Action<cssSetVisibilityAction>(ACTION_SET_VISIBILITY);
    // The text matches the formation's name and neither ship's, so the ships can only have been
    // hidden through the formation. Player -1 stands for no particular player.
    SET_UNIT(*vis, acUnit, "Wing");
    vis->iPlayer = -1;
    vis->iVis = 0;
    vis->bExecute(kAnyOwner);
    EXPECT_EQ(lead->bIsVisibleInScenario, 0);
    EXPECT_EQ(wingman->bIsVisibleInScenario, 0);
}

TEST_F(Wing, StealingAShipOfAFormationTakesTheFormationAlong) {
    ASSERT_EQ(lead->pGetParent(), wing);
    auto a = Action<cssStealUnitAction>(ACTION_STEAL);
    SET_UNIT(*a, Unit, "Lead");
    a->iPlayer = 1;
    a->bExecute(kAnyOwner);
    // Only the lead matches, yet the formation it belongs to changes owner with it. The wingman
    // stays with player 0, so afterwards the formation and its ships need not have the same owner.
    EXPECT_EQ(wing->iOwner, 1);
    EXPECT_EQ(lead->iOwner, 1);
    EXPECT_EQ(wingman->iOwner, 0);
    EXPECT_TRUE(P(1).prShips.bContains(lead));
}

TEST(SlipGates, TheSecondPortalFacesAway) {
    {
        const D3DVECTOR a[3] = {D3DVECTOR(1, 0, 0), D3DVECTOR(0, 1, 0), D3DVECTOR(0, 0, 1)};
        D3DVECTOR b[3];
        // Row 2 is the facing and row 1 the up direction. The facing is reversed, the up direction
        // kept, and the side row follows from the two: for the identity rows that gives (-1, 0,
        // 0), (0, 1, 0) and (0, 0, -1).
        Script_vFaceAway(a, b);
        EXPECT_FLOAT_EQ(b[2].z, -1.0f);
        EXPECT_FLOAT_EQ(b[0].x, -1.0f);
        EXPECT_FLOAT_EQ(b[0].y, 0.0f);
        EXPECT_FLOAT_EQ(b[1].y, 1.0f);
        EXPECT_FLOAT_EQ(b[1].x, 0.0f);
    }
    {
        // a2 along -a3: the helper axis keeps the rows orthogonal.
        const D3DVECTOR a[3] = {D3DVECTOR(1, 0, 0), D3DVECTOR(0, 0, -1), D3DVECTOR(0, 0, 1)};
        D3DVECTOR b[3];
        Script_vFaceAway(a, b);
        auto dot = [](const D3DVECTOR& u, const D3DVECTOR& v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
        EXPECT_NEAR(dot(b[0], b[1]), 0.0f, 1e-6f);
        EXPECT_NEAR(dot(b[0], b[2]), 0.0f, 1e-6f);
        EXPECT_NEAR(dot(b[1], b[2]), 0.0f, 1e-6f);
        // A row of zeros would pass the three checks above, since its product with anything is 0.
        // The length of 1 rules that out for the side row, the one at risk when up and facing lie
        // on one line.
        EXPECT_NEAR(dot(b[0], b[0]), 1.0f, 1e-6f);
    }
}

TEST(SlipGates, DescribeTexts) {
    // pNewAction returns the base type, and the static_cast is right only while the constant
    // passed in names this very class. Change both together. The unique_ptr then owns the action.
    std::unique_ptr<cssOpenSlipGateAction> open(static_cast<cssOpenSlipGateAction*>(pNewAction(ACTION_OPENSLIPGATE)));
    open->rSrcLocation = D3DVECTOR(1, 2, 3);
    open->rDstLocation = D3DVECTOR(4, 5, 6);
    open->rOrientation = D3DVECTOR(0, 0, 1);
    open->fRate = 10;
    open->fSize = 500;
    open->iId = 7;
    open->bCanEnter = 0;
    open->bFOW = 1;
    EXPECT_STREQ(open->pcDescribe(),
                 "   -Open Slipgate from Location1 \"1, 2, 3\" to Location2 \"4, 5, 6\", Orientation \"0, 0, 1\", "
                 "growth Rate \"10\", Size \"500\" ID \"7\" PortalID \"0\" CanEnter \"no  \" FOW to Toggle \"on");
    std::unique_ptr<cssCloseSlipGateAction> close(
        static_cast<cssCloseSlipGateAction*>(pNewAction(ACTION_CLOSESLIPGATE)));
    close->iId = 7;
    close->fGrowRate = 5;
    EXPECT_STREQ(close->pcDescribe(), "   -Close Portal ID \"7\" At Rate \"5.000000\"");
}

// --- Detection, docking, scanning, harvest --------------------------------------------------------

TEST_F(UnitScripts, DetectedByTheTeamAloneWithAll) {
    cssShip* seen = Ship(fighter, 1, D3DVECTOR(0, 0, 0));
    vSetText(seen->acName, "Raider");
    auto c = Condition<cssDetectedCondition>(CONDITION_DETECTED);
    c->Player = 0;
    c->Player2 = -1;
    c->iMode = 1;
    c->iRange = 1;
    SET_UNIT(*c, acUnit, "all");
    SET_UNIT(*c, acName, "LIGHT_FIGHTER");
    seen->iFogowar = 0;
    acDetectedShip[0] = 0;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    // Each team has two bits in iFogowar, starting at 2 x team; for team 1 this sets bit 2, the
    // value 4. The low bit alone is enough for iRange 1 but not for iRange 0, which needs the
    // stronger mark.
    seen->iFogowar = 1u << (2 * P(0).iTeamId);
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    EXPECT_STREQ(acDetectedShip, "Raider");
    // Active asks for the strong detection.
    c->iRange = 0;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    // Mode 0 turns the answer round: with only the weak mark present, "not detected" holds for
    // iRange 0, and it holds for iRange 2 as well.
    c->iMode = 0;
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    c->iRange = 2;
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
}

// Player 0's capital ship at `x` with the two sensor reaches, and DETECTED
// of player 1's bodies "all" by player 0's units `unit`, active reach,
// holding when something is detected.
class DetectedScripts : public UnitScripts {
protected:
    // Entry 0 is the reach used with iRange 0 and entry 1 the one used with iRange 1. The sensor
    // is replaced as a whole, so nothing from the unit type affects the distances.
    cssShip* Watcher(float x, float inner, float outer) {
        cssShip* watcher = Ship(capital, 0, D3DVECTOR(x, 0, 0));
        watcher->pSensor = std::make_unique<cssBodySensor>();
        watcher->pSensor->ppSensorRanges.resize(2);
        watcher->pSensor->ppSensorRanges[0].fRange = inner;
        watcher->pSensor->ppSensorRanges[1].fRange = outer;
        return watcher;
    }
    std::unique_ptr<cssDetectedCondition> Detected(const char* unit) {
        auto c = Condition<cssDetectedCondition>(CONDITION_DETECTED);
        c->Player = 0;
        c->Player2 = 1;
        c->iMode = 1;
        c->iRange = 0;
        SET_UNIT(*c, acUnit, unit);
        SET_UNIT(*c, acName, "all");
        return c;
    }
};

TEST_F(DetectedScripts, DetectedWithinTheSensorReach) {
    cssShip* seen = Ship(fighter, 1, D3DVECTOR(0, 0, 0));
    // The 3 sets both of the team's bits, so the fog marks allow every kind of detection and only
    // the sensor reach decides. The body is at the origin, so the watcher's x is the distance: 999
    // is within 1000, 1001 is not, but is within 1500.
    seen->iFogowar = 3u << (2 * P(0).iTeamId);
    cssShip* watcher = Watcher(999.0f, 1000.0f, 1500.0f);
    auto c = Detected("DESTROYER");
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    watcher->TranslationVector.x = 1001.0f;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    c->iRange = 1;
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    c->iMode = 0;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    EXPECT_EQ(c->iGetPlayer(), 0);
}

TEST_F(DetectedScripts, DetectedAsksDetectedShipUnitsAfterEachCandidateNamedItself) {
    // Player 0's unit bears the name of the body it is to see: "detected
    // ship" names it only once the candidate has written that name.
    cssShip* seen = Ship(fighter, 1, D3DVECTOR(0, 0, 0));
    vSetText(seen->acName, "Twin");
    seen->iFogowar = 3u << (2 * P(0).iTeamId);
    cssShip* watcher = Watcher(500.0f, 1000.0f, 1000.0f);
    vSetText(watcher->acName, "Twin");
    auto c = Detected("detected ship");
    // The shared name buffer is emptied before each evaluation, so a name found there afterwards
    // was written by that evaluation and is not left over from an earlier one.
    acDetectedShip[0] = 0;
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    EXPECT_STREQ(acDetectedShip, "Twin");
    // Out of reach the same unit sees nothing, whatever the name.
    acDetectedShip[0] = 0;
    watcher->TranslationVector.x = 1500.0f;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    // The candidate's name is written before the reach is tested, so it stays in the buffer
    // although the condition fails. A reader of the buffer cannot take a name in it as proof of a
    // detection.
    EXPECT_STREQ(acDetectedShip, "Twin");
}

TEST_F(UnitScripts, DockedWithAndWithoutATarget) {
    const int kept = g_Simulation.bFastDocking;
    g_Simulation.bFastDocking = 1;
    cssShip* host = Ship(carrier, 0, D3DVECTOR(0, 0, 0));
    cssShip* guest = Ship(fighter, 0, D3DVECTOR(10, 0, 0));
    auto any = Condition<cssDockedCondition>(CONDITION_DOCKED);
    SET_UNIT(*any, acUnit, "LIGHT_FIGHTER");
    any->iMode = 1;
    // With a target the roles change: acUnit names the host and acTarget the ship docked in it, as
    // the pair carrier and fighter shows. Without a target acUnit is the docked ship itself.
    auto target = Condition<cssDockedCondition>(CONDITION_DOCKED);
    SET_UNIT(*target, acUnit, "LIGHT_CARRIER");
    SET_UNIT(*target, acTarget, "LIGHT_FIGHTER");
    target->iMode = 1;
    EXPECT_FALSE(any->bEvaluate(kAnyOwner));
    EXPECT_FALSE(target->bEvaluate(kAnyOwner));
    guest->pDockedIn = host;
    EXPECT_TRUE(any->bEvaluate(kAnyOwner));
    EXPECT_TRUE(target->bEvaluate(kAnyOwner));
    any->iMode = 0;
    EXPECT_FALSE(any->bEvaluate(kAnyOwner));
    guest->pDockedIn = nullptr;
    EXPECT_TRUE(any->bEvaluate(kAnyOwner));
    EXPECT_STREQ(target->pcDescribe(),
                 "   -AnyUnit \"LIGHT_CARRIER\" is Docked in TargetUnit \"LIGHT_FIGHTER\" Condition \"yes\" ");
    g_Simulation.bFastDocking = kept;
}

TEST_F(UnitScripts, ScannedOnlyByTheScanningPlayer) {
    cssShip* ship = Ship(capital, 0, D3DVECTOR(0, 0, 0));
    // The marks are indexed by the player who scanned, not by the ship's owner, who is player 0
    // here. Only player 2 gets a yes, and 40, outside the players, must answer false.
    ship->aiScanned[2] = 1;
    auto c = Condition<cssScannedCondition>(CONDITION_SCANNED);
    SET_UNIT(*c, acUnit, "all");
    c->iPlayer = 1;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    c->iPlayer = 2;
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    c->iPlayer = 40;
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
}

TEST_F(UnitScripts, CannotHarvestWeighsResourcesAgainstTheContainerPrice) {
    cssNode node;
    node.pData = &container.type;
    cssNode* kept = pGetUnitTypeList(P(0).iRaceId);
    vSetUnitTypeList(&node, P(0).iRaceId);
    // With the price at 300, resources of 100 cannot pay for a container and the condition holds;
    // 500 can, and it does not. The race's type list holds just this one type during the test.
    container.type.fCost = 300.0f;
    Ship(carrier, 0, D3DVECTOR(0, 0, 0));
    const D3DVECTOR none(0, 0, 0), unit(1, 1, 1);
    auto* rock = new cssAsteroid(&model, nullptr, D3DVECTOR(0, 0, 9000), none, &unit, nullptr);
    rock->iAsteroidClass = cssAsteroid::RESOURCES;
    // The rock is made without a type, so it may come without any frame stats. The resources
    // written next need an entry to go into.
    if (rock->frameStats.empty()) rock->frameStats.resize(1);
    rock->frameStats[0].fFrameResources = 1000.0f;
    auto c = Condition<cssCannotHarvestCondition>(CONDITION_CANNOT_HARVEST);
    c->Player = 0;
    P(0).iSetResources(100.0f, 0);
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    P(0).iSetResources(500.0f, 0);
    EXPECT_FALSE(c->bEvaluate(kAnyOwner));
    // Outside the playable box the rock does not count.
    lists.bBoxSet = true;
    // The rock lies at z = 9000, outside a box that ends at 100. The player still has 500
    // resources, so the answer changes because of the box alone.
    lists.rMin = D3DVECTOR(-100, -100, -100);
    lists.rMax = D3DVECTOR(100, 100, 100);
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    lists.bBoxSet = false;
    // A first ship that is no carrier or cruiser cannot harvest at all.
    world.vClear();
    Ship(fighter, 0, D3DVECTOR(0, 0, 0));
    EXPECT_TRUE(c->bEvaluate(kAnyOwner));
    // The list points to node, a local of this test. The former list must be back before node goes
    // out of scope.
    vSetUnitTypeList(kept, P(0).iRaceId);
}

TEST_F(UnitScripts, ZoneNamesFoundOnceATickFollowRenamesAndNewZones) {
    EXPECT_EQ(Script_pZoneNamed("Gate"), zone);
    // The same name is asked twice in a row so that an answer kept from the first lookup is tested
    // as well. The later steps add and rename zones without a tick in between, and a kept answer
    // must not survive either change.
    EXPECT_EQ(Script_pZoneNamed("Gate"), zone);
    // A zone made later with the name is found first (the list is newest first).
    auto* second = new cssZone(&model, nullptr, 500.0f, D3DVECTOR(0, 0, 0), &ZoneList);
    second->vSetName("Gate");
    EXPECT_EQ(Script_pZoneNamed("Gate"), second);
    // Renamed in the same tick: looked up again.
    second->vSetName("Other");
    EXPECT_EQ(Script_pZoneNamed("Gate"), zone);
    EXPECT_EQ(Script_pZoneNamed("Other"), second);
    EXPECT_EQ(Script_pZoneNamed("Nowhere"), nullptr);
    EXPECT_EQ(Script_pZoneOrSunZone(""), nullptr);
}

TEST_F(UnitScripts, AResourceBaseAndACargoShipCanAlwaysHarvest) {
    const D3DVECTOR none(0, 0, 0), unit(1, 1, 1);
    auto* mine = new cssAsteroid(&model, &base.type, D3DVECTOR(0, 0, 9000), none, &unit, nullptr);
    mine->iAsteroidClass = cssAsteroid::MINE;
    mine->iOwner = 0;
    mine->frameStats[0].fFrameResources = 500.0f;
    P(0).prBases.vPush(mine);
    Ship(cargo, 0, D3DVECTOR(0, 0, 0));
    auto c = Condition<cssCannotHarvestCondition>(CONDITION_CANNOT_HARVEST);
    c->Player = 0;
    // Both ends are tried, no money and ten million. With a mine that still holds resources in the
    // base list and a cargo ship present, the price of a container no longer matters and the
    // answer stays false.
    for (float resources : {0.0f, 1.0e7f}) {
        P(0).iSetResources(resources, 0);
        EXPECT_FALSE(c->bEvaluate(kAnyOwner)) << resources;
    }
    EXPECT_STREQ(c->pcDescribe(), "   -Player \"Player 1\" Cannot Harvest");
}

// Every class of the unit, state, stage and detection families acts (none
// keeps the generated "not built" member) and describes itself in its own
// words, also with the values it is made with.
TEST_F(UnitScripts, NoClassOfTheseFamiliesSaysItIsNotBuilt) {
    Ship(fighter, 0, D3DVECTOR(0, 0, 0));
    Satellite(1, D3DVECTOR(500, 0, 0));
    vResetNotBuiltNotes();
    // The list is kept by hand: a class added to one of these families is covered only once its
    // constant is entered here, or in the conditions below.
    const int actions[] = {ACTION_CREATE_UNIT, ACTION_CREATE_UNIT_EX, ACTION_REMOVE_UNIT, ACTION_REMOVE_AT_UNIT,
                           ACTION_KILL_UNIT, ACTION_KILL_UNIT_AT, ACTION_EXPLODE_BODY, ACTION_STEAL,
                           ACTION_CLOAK, ACTION_DISABLE, ACTION_SET_INVINCIBILITY, ACTION_SET_COLLISION,
                           ACTION_NOKILL, ACTION_SET_PERSIST, ACTION_SET_PERSIST_IN_ZONE,
                           ACTION_SET_POWER_UP_IN_ZONE, ACTION_DAMAGE_UNIT_IN_ZONE, ACTION_DAMAGE_NOT_NEAR_ASTEROID,
                           ACTION_REAPAIR_UNIT_IN_ZONE, ACTION_OPENSLIPGATE, ACTION_CLOSESLIPGATE, ACTION_MOVE_ZONE,
                           ACTION_SET_PLAYABLE_AREA, ACTION_SET_FOG_OF_WAR, ACTION_SET_VISIBILITY};
    const int conditions[] = {CONDITION_DETECTED, CONDITION_DOCKED, CONDITION_SCANNED, CONDITION_CANNOT_HARVEST};
    // The generated text names the class by its editor entry (or type name).
    auto generic = [](const stcTriggerTypeInfo* info) {
        return std::string("   -") + (info->pcEditorEntry ? info->pcEditorEntry : info->pcName);
    };
    for (int type : actions) {
        SCOPED_TRACE(pActionTypeInfo(type)->pcName);
        std::unique_ptr<cssTriggerAction> a(pNewAction(type));
        // The action is executed with the values it is made with, no field filled in, so every
        // class must cope with its own defaults. All run on the same world, one after another, and
        // must return true even if earlier ones removed the bodies.
        EXPECT_TRUE(a->bExecute(kAnyOwner));
        const std::string text = a->pcDescribe();
        EXPECT_EQ(text.rfind("   -", 0), 0u);
        // rfind with position 0 can only match at the start, so this asks that the text does not
        // begin with the generated one, where the line above asks that it does begin with the
        // common prefix.
        EXPECT_NE(text.rfind(generic(pActionTypeInfo(type)), 0), 0u) << text;
    }
    for (int type : conditions) {
        SCOPED_TRACE(pConditionTypeInfo(type)->pcName);
        std::unique_ptr<cssTriggerCondition> c(pNewCondition(type));
        // The result is left unchecked, because it depends on the default fields. The call is made
        // for the note that a class without its own evaluation would leave, which the last line
        // counts.
        c->bEvaluate(kAnyOwner);
        const std::string text = c->pcDescribe();
        EXPECT_EQ(text.rfind("   -", 0), 0u);
        EXPECT_NE(text.rfind(generic(pConditionTypeInfo(type)), 0), 0u) << text;
    }
    EXPECT_EQ(iNotBuiltNotes(), 0);
}

}  // namespace
