/*
 * Checks the rules of bodies and ships in a small game world: component lookup, identity, damage
 * and destruction, engines, missions, flight, collisions, damage smoke and the push of a capital
 * ship. Tests that need a world create a WorldHarness with a number of players, add ships or
 * markers to it, and then either call one method directly, to see a single rule alone, or run
 * vTick to see the parts work together. Expected values are worked out by hand. Some state, such
 * as the tuning and the list of bodies, is global, so tests put back what they change there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/bodies/bodyevents.h"
#include "game/bodies/bodyscript.h"
#include "game/bodies/playerevents.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/world/testing/worldharness.h"

namespace {

// The alias type of a node is derived from its name, as the lookups filter on it. The vertex count
// keeps its default, so a test that depends on it sets it afterwards.
cssBodyModel Model(const char* name, std::initializer_list<const char*> nodes, float radius = 10.0f) {
    cssBodyModel m;
    m.name = name;
    m.fRadius = radius;
    for (const char* n : nodes) {
        BodyNode node;
        node.name = n;
        node.iAliasType = cssBodyModel::iAliasTypeForName(n);
        m.nodes.push_back(node);
    }
    return m;
}

// --- Component lookup ---------------------------------------------------------------------------

TEST(ComponentLookup, CountsStopAtTheFirstMissingNumber) {
    // LITE04 lies behind the missing LITE03, so the lights count 2. GUN01 to GUN10 has no gap and
    // carries the number into two digits.
    cssBodyModel m = Model("m", {"LITE01", "LITE02", "LITE04", "GUN01", "GUN02", "GUN03", "GUN04", "GUN05", "GUN06",
                                 "GUN07", "GUN08", "GUN09", "GUN10", "ENRG03"});
    EXPECT_EQ(cssBodyComponentLookup::pprGetComponents(&m, "LITE", MESHALIAS_LIGHT).size(), 2u);
    const auto guns = cssBodyComponentLookup::pprGetComponents(&m, "GUN", MESHALIAS_TRANSFORM);
    ASSERT_EQ(guns.size(), 10u);
    EXPECT_EQ(guns[9]->name, "GUN10");
    // Index -1 asks for a component whatever its number: ENRG03 is found although ENRG01 and
    // ENRG02 do not exist.
    BodyNode* first = cssBodyComponentLookup::pvGetComponent(&m, "ENRG", MESHALIAS_TRANSFORM, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "ENRG03");
    // The index counts from 0 and the names from 1, so index 9 is GUN10.
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&m, "GUN", MESHALIAS_TRANSFORM, 9)->name, "GUN10");
    EXPECT_TRUE(cssBodyComponentLookup::pprGetComponents(nullptr, "GUN", 4).empty());
}

TEST(ComponentLookup, NodesOfAnotherTypeLeaveAGap) {
    cssBodyModel m = Model("m", {"BOOS01", "BOOS02"});
    // The node keeps its name and changes its type, so the lookup by name still meets it while the
    // filter by type refuses it.
    m.nodes[1].iAliasType = MESHALIAS_HOLDER;
    const auto typed = cssBodyComponentLookup::ppvGetTypedAliases(&m, "BOOS", MESHALIAS_GLOW);
    // The refused node leaves a null in its place instead of shortening the list, so index + 1
    // remains the number in the name. Callers have to check the entries for null.
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_NE(typed[0], nullptr);
    EXPECT_EQ(typed[1], nullptr);
    EXPECT_TRUE(cssBodyComponentLookup::ppvGetTypedAliases(&m, "BOOS", MESHALIAS_NONE).empty());
}

// --- Identity and lists --------------------------------------------------------------------------

TEST(BodyTransform, IdentityOwnerTeamAndDetection) {
    WorldHarness world(3);
    // The team is set before the bodies are made, since a body takes its team from its owner when
    // it is constructed.
    world.players[2].iTeamId = 1;
    cssBodyModel m = Model("fighter", {});
    cssBody* none = new cssBody(&m, nullptr, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBody* owned = new cssBody(&m, nullptr, 2, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    EXPECT_EQ(none->iTeamId, -1);
    EXPECT_EQ(none->iRaceId, -1);
    EXPECT_EQ(none->iFogowar, 0u);
    EXPECT_EQ(owned->iTeamId, 1);
    // Owner 2 on team 1 gives bits 2 and 3, that is 4 + 8 = 12; a body without an owner starts
    // with no bit set.
    EXPECT_EQ(owned->iFogowar, 0x0Cu);
    // The identity in front keeps two bodies of the same model apart by name.
    EXPECT_EQ(none->name, std::to_string(none->iIdentity) + "_fighter");
    none->vAppendNameNumber(3);
    EXPECT_EQ(none->name, std::to_string(none->iIdentity) + "_fighter_3");
    // Ids are handed out in order of construction, and owned was made directly after none.
    EXPECT_EQ(owned->BodyId, none->BodyId + 1);
    // A scratch body is in no list and takes no identity.
    cssBody* scratch = new cssBody(&m, nullptr, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    EXPECT_EQ(scratch->iIdentity, 0);
    EXPECT_EQ(std::count(cssBodyTransform::AllBodyTransforms().begin(), cssBodyTransform::AllBodyTransforms().end(),
                         scratch),
              0);
    EXPECT_EQ(scratch->pEngine, nullptr);
    // The list checked above does not hold the scratch body, so the test deletes it itself.
    delete scratch;
}

TEST(BodyTransform, StaggerPhasesRunFrom0To120) {
    WorldHarness world(0);
    cssBodyModel m = Model("rock", {});
    std::vector<cssBody*> bodies;
    // 122 bodies are one more than the 121 phases from 0 to 120, so the last one shows the wrap
    // back to 0. That body 120 has phase 120 also shows that the count began at 0 in this world.
    for (int i = 0; i < 122; ++i) bodies.push_back(new cssBody(&m, nullptr, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)));
    EXPECT_EQ(bodies[120]->iStaggerPhase, 120);
    EXPECT_EQ(bodies[121]->iStaggerPhase, 0);
}

// --- Damage ----------------------------------------------------------------------------------------

struct DamageCase {
    const char* what;
    float armour, stat2, stat3, hull, hit;
    int attackerKind;
    float hullAfter;
    // Set when the damage exceeds the hull. A hit that brings the hull to exactly 0 leaves the
    // ship alive.
    bool destroyed;
};

class DamageTable : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTable, HullAfterOneHit) {
    const DamageCase& c = GetParam();
    WorldHarness world(2);
    TestUnitType type(SHIP_CORVETTE, 50, c.hull, c.armour, 5.0f, 10.0f, 2.0f);
    cssBodyModel m = Model("ship", {});
    cssShip* target = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // The bonuses below are written through this pointer, so the test has to stop here if the ship
    // has no computer.
    ASSERT_NE(target->pComputer, nullptr);
    target->pComputer->afTechBonus[2] = c.stat2;
    target->pComputer->afTechBonus[3] = c.stat3;
    cssBody* attacker = world.pAddMarker(c.attackerKind, 1.0f, D3DVECTOR(100, 0, 0));
    // The attacker needs another owner than the target's 0, or the blaster rows would be refused
    // as friendly fire and the hull would stay as it was.
    attacker->iOwner = 1;
    attacker->iTeamId = 1;
    target->bTakeDamage(c.hit, attacker);
    EXPECT_FLOAT_EQ(target->fHull(), c.hullAfter) << c.what;
    EXPECT_EQ(target->bDestroyed, c.destroyed) << c.what;
}

// In the first row armour 5 and stat 2 of 0.5 together keep 7.5 of the 10 off, and the hull loses
// 2.5. The hit of 6 still costs 1 in the second row, while the same hit from a beam costs its full
// 6. Stat 3 of 0.2 takes a fifth off the 2.5, leaving 2. A hit of 7 on a hull of 5 stops at 0
// instead of going to -2, and a hit of zero is not raised to the minimum of 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamageTable,
    ::testing::Values(DamageCase{"armour and stat 2", 5.0f, 0.5f, 0.0f, 100.0f, 10.0f, TRANSFORMTYPE_BLASTER, 97.5f, false},
                      DamageCase{"armour minimum", 5.0f, 0.5f, 0.0f, 100.0f, 6.0f, TRANSFORMTYPE_BLASTER, 99.0f, false},
                      DamageCase{"beam skips armour", 5.0f, 0.5f, 0.0f, 100.0f, 6.0f, TRANSFORMTYPE_BEAM, 94.0f, false},
                      DamageCase{"stat 3", 5.0f, 0.5f, 0.2f, 100.0f, 10.0f, TRANSFORMTYPE_BLASTER, 98.0f, false},
                      DamageCase{"overflow destroys", 0.0f, 0.0f, 0.0f, 5.0f, 7.0f, TRANSFORMTYPE_BLASTER, 0.0f, true},
                      DamageCase{"exactly the hull lives", 0.0f, 0.0f, 0.0f, 5.0f, 5.0f, TRANSFORMTYPE_BLASTER, 0.0f, false},
                      DamageCase{"zero hit", 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, TRANSFORMTYPE_BLASTER, 5.0f, false}));

TEST(Damage, InvincibleBodiesKeepTheirHullAndFriendlyFireFollowsTheOwner) {
    WorldHarness world(2);
    TestUnitType type(SHIP_FIGHTER, 75, 50.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m = Model("ship", {});
    cssShip* target = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBody* friendBolt = world.pAddMarker(TRANSFORMTYPE_BLASTER, 1.0f, D3DVECTOR(0, 0, 0));
    friendBolt->iOwner = 0;
    target->bTakeDamage(10.0f, friendBolt);
    EXPECT_FLOAT_EQ(target->fHull(), 50.0f);  // friendly fire is off
    // The tuning is global and outlives this test, so it is set back right after the hit;
    // otherwise later tests in the same process would let friendly fire through.
    g_BodyTuning.bFriendlyFire = 1;
    target->bTakeDamage(10.0f, friendBolt);
    g_BodyTuning.bFriendlyFire = 0;
    EXPECT_FLOAT_EQ(target->fHull(), 40.0f);
    target->bIsInvincible = 1;
    cssBody* enemyBolt = world.pAddMarker(TRANSFORMTYPE_BLASTER, 1.0f, D3DVECTOR(0, 0, 0));
    enemyBolt->iOwner = 1;
    // 1000 is far more than the 40 left, so without the flag this hit would destroy the ship.
    target->bTakeDamage(1000.0f, enemyBolt);
    EXPECT_FLOAT_EQ(target->fHull(), 40.0f);
    EXPECT_FALSE(target->bDestroyed);
}

TEST(Damage, ABlasterHitDrawsOneNumberOfTheGameStream) {
    WorldHarness world(2);
    TestUnitType type(SHIP_FIGHTER, 75, 50.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m = Model("ship", {});
    cssShip* target = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBody* bolt = world.pAddMarker(TRANSFORMTYPE_BLASTER, 1.0f, D3DVECTOR(0, 0, 0));
    bolt->iOwner = 1;
    // The count is taken after the world, ship and bolt are made, so that numbers drawn during the
    // setup do not matter. One draw more or less per hit would shift what later users of the
    // stream get.
    const int before = iGetRandomCallCount();
    target->bTakeDamage(1.0f, bolt);
    EXPECT_EQ(iGetRandomCallCount(), before + 1);
}

// What a hit tells before any damage: the scripts hear of a hit from
// nothing or from another owner, and the unit's owner hears that it is under
// attack when the attacker is of a team; a hit from the unit's own side,
// refused or let through, tells nothing. A hit of no damage tells exactly
// what one that hurts tells, and leaves the hull as it was.
class HeardHits : public BodyScriptHooks {
public:
    int iNotices = 0;
    void vNotifyUnitAttacked(cssBodyTransform*) override { ++iNotices; }
};
class HeardEvents : public PlayerEvents {
public:
    int iUnderAttack = 0;
    // Other events reach this method too and are dropped without being counted.
    void vPostEvent(int event, int, cssBodyTransform*) override { iUnderAttack += event == EVENT_UNDER_ATTACK ? 1 : 0; }
};

TEST(Damage, AHitOfNoDamageTellsWhatAHitThatHurtsTells) {
    struct Case {
        const char* what;
        bool bAttacker;
        int iKind, iOwner, iTeam;
        int iNotices, iEvents;
    };
    // The target belongs to player 0, so a row with owner 0 is its own side. In the first row the
    // attacker stays null and its kind, owner and team are not used. The last two numbers are the
    // expected script notices and under attack events.
    const Case cases[] = {
        {"from nothing", false, 0, 0, 0, 1, 0},
        {"an enemy's blaster", true, TRANSFORMTYPE_BLASTER, 1, 1, 1, 1},
        {"another owner's of no team", true, TRANSFORMTYPE_BLASTER, 1, -1, 1, 0},
        {"the own side's blaster (refused)", true, TRANSFORMTYPE_BLASTER, 0, 0, 0, 0},
        {"the own side's ship (let through)", true, TRANSFORMTYPE_SHIP, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // -0.0f compares equal to 0.0f, so it also goes through the hull check at the end of the
        // loop. It is here because its sign bit must not make it act as another kind of hit.
        for (const float hit : {0.0f, -0.0f, 5.0f}) {
            SCOPED_TRACE(std::string(c.what) + ", hit " + std::to_string(hit));
            // A new world for each combination lets both counts start from 0 and the hull from 50.
            WorldHarness world(2);
            HeardHits hooks;
            HeardEvents events;
            // The scopes are declared after the objects they point to, so they end before those
            // objects are destroyed.
            const qel::Installed<BodyScriptHooks>::Scope hooksScope{&hooks};
            const qel::Installed<PlayerEvents>::Scope eventsScope{&events};
            TestUnitType type(SHIP_FIGHTER, 75, 50.0f, 0.0f, 5.0f, 10.0f, 2.0f);
            cssBodyModel m = Model("ship", {});
            cssShip* target = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
            cssBody* attacker = nullptr;
            if (c.bAttacker) {
                attacker = world.pAddMarker(c.iKind, 1.0f, D3DVECTOR(0, 0, 0));
                attacker->iOwner = c.iOwner;
                attacker->iTeamId = c.iTeam;
            }
            // The result is 0 for refused hits as well as for those that land, so it does not tell
            // a caller whether the hull was hurt. The largest hit is 5 against a hull of 50, so no
            // case destroys the ship.
            EXPECT_EQ(target->bTakeDamage(hit, attacker), 0);
            EXPECT_EQ(hooks.iNotices, c.iNotices);
            EXPECT_EQ(events.iUnderAttack, c.iEvents);
            // After a hit of 5 the hull depends on whether the hit was refused, so it is checked
            // for the zero hits alone.
            if (hit == 0.0f) {
                EXPECT_FLOAT_EQ(target->fHull(), 50.0f);
            }
        }
    }
}

// A ship that counts its deletions.
struct CountedShip : cssShip {
    // Static because it is read after the ship is gone. The test sets it to 0 before it makes a
    // ship.
    static int iDeleted;
    using cssShip::cssShip;
    ~CountedShip() override { ++iDeleted; }
};
int CountedShip::iDeleted = 0;

TEST(Destruction, EventsInOrderAndOneDeletionAfterTheLastReference) {
    WorldHarness world(2);
    TestUnitType type(SHIP_CAPITAL, DESTROYER, 20.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m = Model("ship", {});
    CountedShip::iDeleted = 0;
    // Built by hand, because the ship has to be a CountedShip; it must therefore also be added to
    // its player by hand on the next line.
    auto* ship = new CountedShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 1, 1);
    world.players[0].vAddBodyTransform(ship);
    cssBody* enemy = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(50, 0, 0));
    enemy->iOwner = 1;
    enemy->iTeamId = 1;
    BodyRef<cssBodyTransform> holder;
    // This reference has to keep the destroyed ship in memory through the first tick below.
    holder.vSet(ship);
    // Drops what the setup posted, so that the exact list compared below holds the events of the
    // hit alone.
    world.players.events.clear();
    // 25 against a hull of 20 overflows, so one hit destroys the ship. The object can still be
    // read afterwards, since deletion waits for a later tick.
    ship->bTakeDamage(25.0f, enemy);
    ASSERT_TRUE(ship->bDestroyed);
    // Under attack, major loss, the explosion (event 1), lost.
    EXPECT_EQ(world.players.EventsOf(0), (std::vector<int>{38, 46, 1, 6}));
    // The player loses the ship at once, before a tick runs and while the object still exists.
    EXPECT_TRUE(world.players.Bodies(0).empty());
    EXPECT_EQ(world.players[1].iShipsKilled, 1);
    // The explosion (definition 39) and the destroyer's script 15 were asked for.
    ASSERT_GE(world.effects.calls.size(), 2u);
    EXPECT_EQ(world.effects.calls[0].kind, RecordingEffects::Call::EXPLOSION);
    EXPECT_EQ(world.effects.calls[0].iValue, 39);
    EXPECT_EQ(world.effects.calls[1].iValue, 15);
    world.vTick();
    EXPECT_EQ(CountedShip::iDeleted, 0);  // still referenced
    holder.vSet(nullptr);
    world.vTick();
    EXPECT_EQ(CountedShip::iDeleted, 1);
    // A further tick must not delete the ship a second time, which would show as a count of 2.
    world.vTick();
    EXPECT_EQ(CountedShip::iDeleted, 1);
}

TEST(Destruction, ParticleScriptsByFrame) {
    // The script depends on more than the type: type 97 gives 37 for race 3 and 39 for race 4. The
    // rows for structures also vary the radius, 2000 for type 32, and the name, "ader" for type
    // 41. The result -1 in the row of type 94 means no script.
    struct Case {
        int cls, type, race;
        float radius;
        const char* name;
        int script;
    } cases[] = {{SHIP_FIGHTER, 75, 0, 1, "", 13},   {SHIP_CAPITAL, 97, 3, 1, "", 37},  {SHIP_CAPITAL, 97, 4, 1, "", 39},
                 {SHIP_CAPITAL, 94, 0, 1, "", -1},   {WORLD_OBJECT, 57, 0, 1, "", 20},  {FRAME_WEAPON, 28, 4, 1, "", 43},
                 {STRUCTURE, 32, 0, 2000, "", 24},  {STRUCTURE, 41, 0, 1, "ader", 29}, {STRUCTURE, 31, 0, 1, "", 41}};
    for (const Case& c : cases) {
        cssFrameStats f;
        f.iType = c.cls;
        f.iSpecType = c.type;
        EXPECT_EQ(cssBodySystems::iDestructionScript(&f, c.race, c.radius, c.name), c.script) << c.type;
    }
    // Without frame stats there is no class or type to go by, and the answer is the fixed script
    // 18.
    EXPECT_EQ(cssBodySystems::iDestructionScript(nullptr, 0, 1, ""), 18);
}

// --- Engine ------------------------------------------------------------------------------------------

TEST(Engine, ExhaustPointsBankingAndGlow) {
    WorldHarness world(1);
    TestUnitType type(SHIP_CAPITAL, DESTROYER, 100.0f, 0.0f, 5.0f, 10.0f, 1000.0f);
    cssBodyModel m = Model("ship", {"BOOS01", "BOOS02", "BCAP"});
    // Set before the ship is added, because the engine reads the model while the ship is being
    // made.
    m.nodes[2].iVertexCount = 10;
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_NE(ship->pEngine, nullptr);
    EXPECT_EQ(ship->pEngine->iExhaustPoints, 2);
    EXPECT_EQ(ship->pEngine->iBoosterCount(), 2);
    // With a mass of 1000 the x value is a tenth of the z value, about 0.0011 against 0.011. The
    // values are computed, so they are compared with a small tolerance, while the fixed -1 of y is
    // not.
    EXPECT_NEAR(ship->rBanking.x, 0.1f * 0.010995575f, 1e-7f);
    EXPECT_FLOAT_EQ(ship->rBanking.y, -1.0f);
    EXPECT_NEAR(ship->rBanking.z, 0.010995575f, 1e-7f);
    // The glow is held between 0 and 1, so 1.7 becomes 1 and -0.2 becomes 0.
    ship->pEngine->vSetBoosterGlow(0, 1.7f);
    ship->pEngine->vSetBoosterGlow(1, -0.2f);
    EXPECT_FLOAT_EQ(ship->pEngine->ppBoosters[0]->fGlow, 1.0f);
    EXPECT_FLOAT_EQ(ship->pEngine->ppBoosters[1]->fGlow, 0.0f);

    cssBodyModel e = Model("eafgt1", {"BCAP01"});
    e.nodes[0].iVertexCount = 12;
    TestUnitType light(SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 500.0f);
    cssShip* fighter = world.pAddShip(&e, &light.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // This model has a single BCAP01 node and no BOOS node, yet two exhaust points, so the count
    // is not simply one per node.
    EXPECT_EQ(fighter->pEngine->iExhaustPoints, 2);
    EXPECT_FLOAT_EQ(fighter->rBanking.x, -1.0f);  // mass exactly 500
}

TEST(Engine, EnergyDemandAndADegenerateThrust) {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel m = Model("ship", {"BOOS01"});
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ship->rTranslationSpeed = D3DVECTOR(10.0f, 0, 0);  // at its thrust value
    // Called directly and not through vTick, so that the speed set by hand reaches the engine
    // unchanged. Speed 10 at a thrust value of 10 is a demand of 1.
    ship->pEngine->vUpdate(ship, ship->pGenerator.get());
    EXPECT_FLOAT_EQ(ship->pEngine->fEnergyDemand, 1.0f);
    // A zero thrust must not turn the demand into infinity or NaN.
    ship->fThrustValue = 0.0f;
    ship->pEngine->vUpdate(ship, ship->pGenerator.get());
    EXPECT_FLOAT_EQ(ship->pEngine->fEnergyDemand, 0.0f);
    // A NaN stays NaN through later sums, so a single bad update would spoil the generator's
    // charge for good.
    EXPECT_FALSE(std::isnan(ship->pGenerator->charge.fGeneratorCharge));
}

// --- Missions ------------------------------------------------------------------------------------------

TEST(MissionQueue, FreeDefendAndPriorities) {
    WorldHarness world(1);
    cssBody* body = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(0, 0, 0));
    // A new body is not idle without a mission: it starts with the free mission queued.
    ASSERT_EQ(body->iMissionCount(), 1);
    EXPECT_STREQ(body->pGetCurrentMissionName(), "MISSION_FREE");
    cssMission* defend = body->prGiveMission(MISSION_DEFEND);
    ASSERT_NE(defend, nullptr);
    // Both bits of the mask must be set, so the result is compared with the mask itself; a test
    // for non-zero would pass with one of them.
    EXPECT_EQ(defend->iMissionFlow & 0x24, 0x24);
    EXPECT_EQ(body->prGiveMission(MISSION_FREE), defend);  // only a defend queued: it answers
    // The count becomes 2 with the defend and this one, so the free mission from the start is
    // gone: the defend took its place.
    body->prGiveMission(MISSION_DEPLOYED, nullptr, nullptr, nullptr, 0, 1);
    EXPECT_EQ(body->iMissionCount(), 2);
    // With false, protected missions stay in the queue, so the deployed mission goes and the
    // defend moves up to priority 0.
    body->vClearMissions(false);
    EXPECT_EQ(body->iMissionCount(), 1);  // the protected defend survives
    EXPECT_EQ(body->iGetCurrentPriority(), 0);
    EXPECT_EQ(body->pGetMission(0), defend);
    // Unplanned missions stay queued and do nothing.
    body->prGiveMission(MISSION_PATROL, nullptr, nullptr, nullptr, 0, 1);
    EXPECT_NE(body->prFindMission(MISSION_PATROL), nullptr);
    // The std::string makes this a comparison of the text and not of two char pointers.
    EXPECT_EQ(pcMissionName(MISSION_LAUNCH_MISSILE), std::string("MISSION_LAUNCH_MISSILE"));
    EXPECT_EQ(pcOrderName(ORDER_PARK), std::string("ORDER_PARK"));
    EXPECT_EQ(pcCommandName(COMMAND_PARK), std::string("COMMAND_PARK"));
    // Pins the numbers behind the names. A new enumerator placed ahead of these would shift them
    // and fail here.
    EXPECT_EQ(COMMAND_ORBIT, 23);
    EXPECT_EQ(MISSION_BELONG, 28);
}

TEST(MissionQueue, InsertAtAPriorityNoMissionHas) {
    WorldHarness world(1);
    cssBody* body = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(0, 0, 0));
    // With true the starting free mission goes as well, so the queue is empty: four missions added
    // and one inserted make the five counted below.
    body->vClearMissions(true);
    for (int p : {0, 1, 5, 7}) {
        auto* m = new cssMission(MISSION_PATROL);
        m->bUnplanned = 1;
        body->iAddMission(m);
        // The priority is written straight into the mission added last, which is how the queue
        // gets its gaps at 2 to 4 and at 6.
        body->pGetMission(body->iMissionCount() - 1)->iPriority = p;
    }
    auto* m = new cssMission(MISSION_GUARD);
    // Priority 3 falls between 1 and 5, so the new mission lands at index 2. The missions behind
    // it move up by one although 3 was free: 5 becomes 6 and 7 becomes 8.
    body->vInsertMission(m, 3);
    ASSERT_EQ(body->iMissionCount(), 5);
    EXPECT_EQ(body->pGetMission(2)->iType, MISSION_GUARD);
    EXPECT_EQ(body->pGetMission(2)->iPriority, 3);
    EXPECT_EQ(body->pGetMission(3)->iPriority, 6);
    EXPECT_EQ(body->pGetMission(4)->iPriority, 8);
}

TEST(Reach, ShipsOfTwoOwnersFlyToNavPointsAtTheirEngineSpeeds) {
    WorldHarness world(2);
    // The fifth argument is the speed limit that the checks below rely on, 6 here and 2 for the
    // slow ship.
    TestUnitType fast(SHIP_FIGHTER, 75, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    TestUnitType slow(SHIP_CAPITAL, DESTROYER, 100.0f, 0.0f, 2.0f, 4.0f, 2.0f);
    cssBodyModel m = Model("ship", {"BOOS01"}, 5.0f);
    cssShip* a = world.pAddShip(&m, &fast.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* b = world.pAddShip(&m, &slow.type, 1, D3DVECTOR(0, 100, 0), D3DVECTOR(0, 100, 1));
    cssBody* navA = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 600));
    // At z -300, this nav point lies the other way from the first and at half the distance, which
    // suits the slower ship.
    cssBody* navB = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 100, -300));
    ASSERT_NE(a->prGiveMission(MISSION_REACHNAVPOINT, navA, navA), nullptr);
    ASSERT_NE(b->prGiveMission(MISSION_REACH, navB, navB), nullptr);
    EXPECT_STREQ(a->pGetCurrentCommandName(), "COMMAND_REACH_NAVPOINT");
    EXPECT_NE(a->prFindActiveCommand(COMMAND_REACH_NAVPOINT), nullptr);
    EXPECT_NE(a->prFindActiveOrder(ORDER_REACH_NAVPOINT), nullptr);
    // The nav point variant is a command of its own, and no plain reach command is active beside
    // it.
    EXPECT_EQ(a->prFindActiveCommand(COMMAND_REACH), nullptr);
    float topA = 0, topB = 0;
    // Cleared after the missions are given, so that the lists compared at the end hold what the
    // flight itself posts.
    world.players.events.clear();
    for (int t = 0; t < 400; ++t) {
        world.vTick();
        // The peak is kept tick by tick, because the ships have braked by the time the loop ends.
        topA = std::max(topA, Magnitude(a->rTranslationSpeed));
        topB = std::max(topB, Magnitude(b->rTranslationSpeed));
    }
    // The upper bound leaves a little room for rounding. The lower bound shows that the ship came
    // near its limit and did not merely creep along under it.
    EXPECT_LE(topA, 6.0f + 1e-3f);
    EXPECT_GT(topA, 5.0f);
    EXPECT_LE(topB, 2.0f + 1e-3f);
    EXPECT_GT(topB, 1.5f);
    // Each stops at 2.8 times the two radii (a nav point it heads for grew
    // by its radius), within its tolerance.
    EXPECT_LT(Magnitude(a->TranslationVector - navA->TranslationVector),
              (navA->fRadiusMax + a->fRadiusMax) * 2.8f + 1.5f);
    EXPECT_LT(Magnitude(b->TranslationVector - navB->TranslationVector),
              (navB->fRadiusMax + b->fRadiusMax) * 2.8f + 1.5f);
    // With the task done the ship falls back to the free mission it started with.
    EXPECT_STREQ(a->pGetCurrentMissionName(), "MISSION_FREE");
    EXPECT_EQ(world.players.EventsOf(0), std::vector<int>{34});  // a fighter's task done
    EXPECT_EQ(world.players.EventsOf(1), std::vector<int>{35});  // a capital ship's
}

TEST(World, PauseStopsMotionAndSoundSeesTheBodies) {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    cssBodyModel m = Model("ship", {}, 5.0f);
    cssShip* a = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // The ship needs a speed of its own, or it would stand still in the paused tick whether or not
    // the pause works.
    a->rTranslationSpeed = D3DVECTOR(1, 0, 0);
    world.iPauseWord = 1;
    world.vTick();
    EXPECT_FLOAT_EQ(a->TranslationVector.x, 0.0f);
    // A paused tick is not counted either, so the first running tick below makes the counter 1.
    EXPECT_EQ(world.iUpdateCounter, 0);
    world.iPauseWord = 0;
    world.vTick();
    EXPECT_EQ(world.iUpdateCounter, 1);
    ASSERT_TRUE(qel::Installed<SoundBodies>::bInstalled());
    // The size is asserted because the lines below read entry 0. The entry has to carry the
    // position the ship has after the tick's motion.
    ASSERT_EQ(qel::Installed<SoundBodies>::get().rBodies().size(), 1u);
    EXPECT_EQ(qel::Installed<SoundBodies>::get().rBodies()[0]->iTransformType, TRANSFORMTYPE_SHIP);
    EXPECT_FLOAT_EQ(qel::Installed<SoundBodies>::get().rBodies()[0]->vPosition.x, a->TranslationVector.x);
}

TEST(World, BoundsPushBodiesBackIn) {
    WorldHarness world(1);
    world.vSetBounds(D3DVECTOR(-100, -100, -100), D3DVECTOR(100, 100, 100));
    TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    cssBodyModel m = Model("ship", {}, 5.0f);
    // The ship starts at rest at x 500, well outside the limit of 100, so a negative x speed can
    // come from the push back alone.
    cssShip* a = world.pAddShip(&m, &type.type, 0, D3DVECTOR(500, 0, 0), D3DVECTOR(500, 0, 1));
    world.vTick();
    EXPECT_LT(a->rTranslationSpeed.x, 0.0f);
}

TEST(Collisions, ContactsAndProximitiesAtTheHeadsOfTheLists) {
    WorldHarness world(1);
    cssBodyModel m = Model("rock", {}, 5.0f);
    std::vector<cssBody*> b;
    for (float x : {0.0f, 8.0f, 40.0f, 60000.0f}) {
        b.push_back(new cssBody(&m, nullptr, -1, 1, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1)));
    }
    // A copy of the list, used for the update and again for vClear, so that the bodies that were
    // given records are the ones that get rid of them.
    std::vector<cssBodyTransform*> list = cssBodyTransform::AllBodyTransforms();
    world.collisions.vUpdate(list);
    // Bodies at 0 and 8 touch, box to box; 40 is near both; 60000 is out of
    // everyone's range.
    ASSERT_NE(b[0]->pContacts, nullptr);
    EXPECT_EQ(b[0]->pContacts->prOther, b[1]);
    EXPECT_EQ(b[0]->pContacts->iKind, 7);
    // The nearest neighbour is 32 away, more than the 10 of two model radii, so this body has
    // proximities and no contact.
    EXPECT_EQ(b[2]->pContacts, nullptr);
    // The pair paired last (the oldest body meets the others last) heads the list.
    ASSERT_NE(b[2]->pGetProximities(), nullptr);
    EXPECT_EQ(b[2]->pGetProximities()->prOther, b[0]);
    ASSERT_NE(b[2]->pGetProximities()->pNext, nullptr);
    EXPECT_EQ(b[2]->pGetProximities()->pNext->prOther, b[1]);
    EXPECT_EQ(b[2]->pGetProximities()->pNext->pNext, nullptr);
    EXPECT_EQ(b[3]->pGetProximities(), nullptr);
    world.collisions.vClear(list);
}

}  // namespace

namespace {

TEST(Ship, DamageSmokeFollowsTheHull) {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    cssBodyModel m = Model("ship", {}, 5.0f);
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // The hull is written directly, so the smoke rule is tested without the rest of the damage
    // code. The full hull is 100, so the number is also the percentage.
    ship->frameStats[0].Hull = 75.0f;
    ship->vUpdateDamageSmoke();
    EXPECT_EQ(ship->aiEffectScripts[0], -1);  // exactly 75 %: no smoke
    ship->frameStats[0].Hull = 40.0f;
    ship->vUpdateDamageSmoke();
    // At 40 percent two slots are filled and the third stays at -1, which marks an empty slot.
    EXPECT_EQ(ship->aiEffectScripts[0], 3);
    EXPECT_EQ(ship->aiEffectScripts[1], 4);
    EXPECT_EQ(ship->aiEffectScripts[2], -1);
    ship->frameStats[0].Hull = 90.0f;  // repaired
    // The update also works backwards: once the hull is above the limit, the slots it filled are
    // emptied again.
    ship->vUpdateDamageSmoke();
    EXPECT_EQ(ship->aiEffectScripts[0], -1);
    EXPECT_EQ(ship->aiEffectScripts[1], -1);
}

TEST(Ship, AMovingCapitalShipPushesSmallFriendsAheadOnly) {
    WorldHarness world(2);
    // Puts the second player on another team, so that his ship does not count as a friend.
    world.players[1].iTeamId = 1;
    TestUnitType capital(SHIP_CAPITAL, DESTROYER, 400.0f, 0.0f, 2.0f, 4.0f, 8.0f);
    TestUnitType fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    cssBodyModel m = Model("ship", {}, 5.0f);
    cssShip* big = world.pAddShip(&m, &capital.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* ahead = world.pAddShip(&m, &fighter.type, 0, D3DVECTOR(0, 0, 20), D3DVECTOR(0, 0, 21));
    cssShip* behind = world.pAddShip(&m, &fighter.type, 0, D3DVECTOR(0, 0, -20), D3DVECTOR(0, 0, -19));
    // This ship and the capital ship on the next line stand ahead to the sides, in the direction
    // of motion. What spares them is their team and their class, not their place.
    cssShip* foreign = world.pAddShip(&m, &fighter.type, 1, D3DVECTOR(15, 0, 15), D3DVECTOR(15, 0, 16));
    cssShip* otherCapital = world.pAddShip(&m, &capital.type, 0, D3DVECTOR(-15, 0, 15), D3DVECTOR(-15, 0, 16));
    // The push works on the proximity records of the ship, so these have to be built before
    // vClearTheWay is called.
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    big->rTranslationSpeed = D3DVECTOR(0, 0, 2.0f);
    big->vClearTheWay();
    EXPECT_GT(ahead->rTranslationSpeed.z, 0.0f);  // pushed on along the way
    // A pushed ship gets no faster than the ship that pushes it, which moves at 2.
    EXPECT_LE(Magnitude(ahead->rTranslationSpeed), 2.0f + 1e-5f);
    EXPECT_FLOAT_EQ(Magnitude(behind->rTranslationSpeed), 0.0f);
    EXPECT_FLOAT_EQ(Magnitude(foreign->rTranslationSpeed), 0.0f);
    EXPECT_FLOAT_EQ(Magnitude(otherCapital->rTranslationSpeed), 0.0f);
    // Standing still pushes nobody.
    ahead->rTranslationSpeed = D3DVECTOR(0, 0, 0);
    big->rTranslationSpeed = D3DVECTOR(0, 0, 0);
    big->vClearTheWay();
    EXPECT_FLOAT_EQ(Magnitude(ahead->rTranslationSpeed), 0.0f);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
}

// Within a tick the push passes over records beyond five times the ship's
// reach with the tick's largest radius: a large friend just inside the push
// range of the two radii is still pushed, one just outside is not, with the
// ceiling as without it.
TEST(Ship, ACapitalShipPushesAFriendAtTheEdgeOfItsRangeWithinATick) {
    for (const bool withCeiling : {false, true}) {
        WorldHarness world(1);
        TestUnitType capital(SHIP_CAPITAL, DESTROYER, 400.0f, 0.0f, 2.0f, 4.0f, 8.0f);
        TestUnitType fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 0.0f, 6.0f, 4.0f, 2.0f);
        cssBodyModel small = Model("ship", {}, 5.0f);
        cssBodyModel large = Model("ship", {}, 100.0f);
        cssShip* big = world.pAddShip(&small, &capital.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        // The place is provisional: the push range depends on the radii of the finished ships, so
        // the final positions are set below.
        cssShip* inside = world.pAddShip(&large, &fighter.type, 0, D3DVECTOR(0, 0, 1000), D3DVECTOR(0, 0, 1001));
        cssShip* outside = world.pAddShip(&large, &fighter.type, 0, D3DVECTOR(1000, 0, 0), D3DVECTOR(1000, 0, 1));
        // If the ships keep the radii of their models, 5 and 100, this is 5 * 105 = 525, which
        // puts the two friends at 514.5 and 535.5.
        const float range = 5.0f * (big->fRadiusMax + inside->fRadiusMax);
        // The friend has to be much larger than the ship, so that most of the range comes from the
        // friend's radius. A reach taken from the ship's own radius would miss it.
        ASSERT_GT(inside->fRadiusMax, 10.0f * big->fRadiusMax);
        vSetPosition(*inside, D3DVECTOR(0, 0, 0.98f * range));
        vSetPosition(*outside, D3DVECTOR(1.02f * range, 0, 0));
        // Has to follow the moves above, so that the records are made from the final positions.
        world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
        const RadiusCeilingScope scope;
        // The ceiling must not be below the largest radius present, here that of the two large
        // friends, or a record within the push range could be passed over.
        if (withCeiling) Transform_vSetRadiusCeiling(inside->fRadiusMax);
        big->rTranslationSpeed = D3DVECTOR(0, 0, 2.0f);
        big->vClearTheWay();
        EXPECT_GT(inside->rTranslationSpeed.z, 0.0f) << withCeiling;
        EXPECT_FLOAT_EQ(Magnitude(outside->rTranslationSpeed), 0.0f) << withCeiling;
        world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
    }
}

}  // namespace
