// Target choice and engagement, the weapon commands and the computer's
// weapon calls on armed ships of the fighting fixture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/scenario.h"

namespace {

struct Armed : ::testing::Test {
    CombatUnitTypes types;
    WorldHarness world{2};
    CombatTargeting saved = g_CombatTargeting;
    Armed() {
        world.players[0].iTeamId = 0;
        world.players[1].iTeamId = 1;
    }
    ~Armed() override {
        world.vClear();
        g_CombatTargeting = saved;
    }
    cssShip* Fighter(int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    cssShip* Destroyer(int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(&types.destroyerModel, &types.destroyer.type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
};

TEST_F(Armed, ClassAffinityByUnitTypesMissilesAndArms) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* g = Fighter(1, D3DVECTOR(0, 0, 100), D3DVECTOR(0, 0, 0));
    cssShip* d = Destroyer(1, D3DVECTOR(0, 0, 300), D3DVECTOR(0, 0, 0));
    EXPECT_EQ(fGetClassAffinity(f, g), 1.0f);  // light fighter on light fighter
    EXPECT_EQ(fGetClassAffinity(f, d), 0.3f);  // light fighter on destroyer
    // A destroyer carrying missiles attacks as row 98.
    EXPECT_EQ(fGetClassAffinity(d, f), 0.1f);
    EXPECT_EQ(fGetClassAffinity(d, d), 0.9f);
    // An unarmed target: -6 whatever the types; so is a destroyed one.
    TestUnitType plain(SHIP_FIGHTER, LIGHT_FIGHTER, 1, 0, 1, 1, 1);
    cssShip* unarmed = world.pAddShip(&types.fighterModel, &plain.type, 1, D3DVECTOR(50, 0, 0), D3DVECTOR(0, 0, 0));
    EXPECT_EQ(fGetClassAffinity(f, unarmed), -6.0f);
    g->bDestroy(false);
    EXPECT_EQ(fGetClassAffinity(f, g), -6.0f);
    EXPECT_EQ(iGetWeaponClass(0, false, f), WEAPONCLASS_FIXED);
    EXPECT_EQ(iGetWeaponClass(0, true, f), WEAPONCLASS_TURRETED);
    EXPECT_EQ(iGetWeaponClass(9, true, f), WEAPONCLASS_TURRETED_TRACKING_BEAM);
    EXPECT_EQ(iGetWeaponClass(5, false, f), -1);
    EXPECT_EQ(iGetWeaponClass(0, false, d), WEAPONCLASS_MISSILE);  // it carries missiles
    world.vClear();  // the unarmed ship's unit type ends with this test
}

TEST_F(Armed, EngagementValueDistanceBandAndMultiTargetDivision) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* near = Fighter(1, D3DVECTOR(0, 0, 200), D3DVECTOR(0, 0, 0));
    cssShip* far = Fighter(1, D3DVECTOR(0, 0, 40.0f * 700.0f), D3DVECTOR(0, 0, 0));
    const float plain = fGetEngagementValue(f, near, -1);
    const float distant = fGetEngagementValue(f, far, -1);
    // 40 reaches away the distance term is -6 (weight 1.0 for fixed weapons).
    WeaponWeights W;
    vGetWeaponWeights(WEAPONCLASS_FIXED, &W);
    EXPECT_NEAR(plain - distant, W.distance * ((1.0f - (200.0f - 8.0f - 4.5f) / 21000.0f) + 6.0f), 0.01f);
    // Two attacks of the same player already on it: a third of the value.
    near->pComputer->aiIsAttacked[0] = 2;
    EXPECT_FLOAT_EQ(fGetEngagementValue(f, near, -1), plain / 3.0f);
    EXPECT_EQ(fGetEngagementValue(f, world.pAddMarker(2, 1.0f, D3DVECTOR(0, 0, 0)), -1), -1.0f);
}

TEST_F(Armed, LineOfFireAndInterceptTime) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* ahead = Fighter(1, D3DVECTOR(7, 0, 300), D3DVECTOR(0, 0, 0));
    cssShip* aside = Fighter(1, D3DVECTOR(20, 0, 300), D3DVECTOR(0, 0, 0));
    cssShip* behind = Fighter(1, D3DVECTOR(0, 0, -300), D3DVECTOR(0, 0, 0));
    EXPECT_TRUE(bIsInLineOfFire(f, ahead, 1.0f));
    EXPECT_FALSE(bIsInLineOfFire(f, aside, 1.0f));
    EXPECT_TRUE(bIsInLineOfFire(f, aside, 3.0f));
    EXPECT_TRUE(bIsInLineOfFire(f, behind, 1.0f));  // the line runs both ways
    // Nothing moves: 0; a shot that does not move never arrives.
    EXPECT_EQ(fGetInterceptTime(f, ahead, 0, 0, 10), 0.0f);
    f->rTranslationSpeed = D3DVECTOR(0, 0, 1);
    ahead->rTranslationSpeed = D3DVECTOR(1, 0, 0);
    EXPECT_EQ(fGetInterceptTime(f, ahead, 0, 0, -1), -1.0f);
    const float t = fGetInterceptTime(f, ahead, 0, 0, 9);
    EXPECT_TRUE(t == -1.0f || (t > 0.0f && t <= 10000.0f)) << t;
}

TEST_F(Armed, MountChoosersKeepTheFirstOfEqualScoresAndNeedReach) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* a = Fighter(1, D3DVECTOR(-30, 0, 40), D3DVECTOR(0, 0, 0));
    cssShip* b = Fighter(1, D3DVECTOR(30, 0, 40), D3DVECTOR(0, 0, 0));
    Fighter(0, D3DVECTOR(0, 0, 30), D3DVECTOR(0, 0, 0));  // a friend is never chosen
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    cssBodyTransform* first = pSelectTarget(f, 0, nullptr);
    ASSERT_TRUE(first == a || first == b);
    // Mirror images score alike: the earlier one in the proximity list wins.
    cssBodyTransform* listed = nullptr;
    for (stcProximity* p = f->pGetProximities(); p && !listed; p = p->pNext)
        if (p->prOther == a || p->prOther == b) listed = static_cast<cssBodyTransform*>(p->prOther);
    EXPECT_EQ(first, listed);
    EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 1), first);
    // A target to be captured by the body's owner is passed over.
    first->pComputer->bIsDisabled = 1;
    first->pComputer->abBeCaptured[0] = 1;
    EXPECT_NE(pSelectTarget(f, 0, nullptr), first);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
}

TEST_F(Armed, FireAtContactAndMountTargets) {
    types.blaster.fMinRange = 0.0f;  // a touching target lies inside the band
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* e = Fighter(1, D3DVECTOR(0, 0, 12), D3DVECTOR(0, 0, 0));
    EXPECT_TRUE(f->pComputer->bSetAllMountTargets(f, e));
    EXPECT_FALSE(f->pComputer->bSetMountTarget(f, 7, e));
    const size_t before = world.players.events.size();
    // Not touching: nothing is fired.
    f->pComputer->vFireAtContact(f, e);
    EXPECT_EQ(world.players.events.size(), before);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    e->pComputer->bIsDisabled = 1;
    e->pComputer->abBeCaptured[0] = 1;  // to be captured: left alone
    f->pComputer->vFireAtContact(f, e);
    EXPECT_EQ(world.players.events.size(), before);
    e->pComputer->abBeCaptured[0] = 0;
    f->pComputer->vFireAtContact(f, e);
    ASSERT_GT(world.players.events.size(), before);
    EXPECT_EQ(world.players.events[before].iEvent, EVENT_WEAPON_FIRED);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
}

TEST_F(Armed, AWeaponAttackFiresItsMountWhenLinedUp) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* e = Fighter(1, D3DVECTOR(0, 0, 300), D3DVECTOR(0, 0, 0));
    ASSERT_NE(f->prGiveMission(MISSION_WEAPONATTACK, e, e, f), nullptr);
    // The fighter's own defend heads the queue; the weapon attack runs beside it.
    EXPECT_STREQ(f->pGetCurrentCommandName(), "COMMAND_DEFEND");
    ASSERT_EQ(f->iMissionCount(), 2);
    EXPECT_STREQ(f->pGetMission(1)->pGetName(), "MISSION_WEAPONATTACK");
    const size_t before = world.players.events.size();
    world.vTick();
    // (The fighter's aggressive doctrine also answers the enemy it sees.)
    bool fired = false;
    for (size_t k = before; k < world.players.events.size(); ++k) fired = fired || world.players.events[k].iEvent == EVENT_WEAPON_FIRED;
    EXPECT_TRUE(fired);
    // The target dies: the weapon attack is done.
    e->bDestroy(false);
    world.vTick();
    world.vTick();
    EXPECT_EQ(f->prFindCommand(COMMAND_WEAPONATTACK), nullptr);
}

// --- The class affinity table ----------------------------------------------------------------------

// The table by attacker row and target group, for a target that is plain,
// carries missiles (M), has torpedo tubes (T) or both.
struct AffinityRow {
    const char* what;
    int iUnitClass, iUnitType;
    bool bMissiles, bTorpedoes, bTubeFired;
    float expected[7][4];  // [target group][plain, M, T, T and M]
};

constexpr float kA75[7][4] = {{1, 1, 1, 1}, {.8f, .9f, .8f, .9f}, {.6f, .7f, .7f, .7f}, {.4f, .5f, .4f, .5f},
                              {.2f, .2f, .2f, .2f}, {.3f, .3f, .3f, .3f}, {.1f, .1f, .1f, .1f}};
constexpr float kA78[7][4] = {{.4f, .4f, .4f, .4f}, {.9f, 1, .9f, 1}, {.5f, .6f, .6f, .6f}, {.7f, .8f, .7f, .8f},
                              {.2f, .2f, .2f, .2f}, {.3f, .3f, .3f, .3f}, {.1f, .1f, .1f, .1f}};
constexpr float kA81[7][4] = {{.4f, .4f, .4f, .4f}, {.5f, .8f, .5f, .8f}, {.6f, .9f, 1, 1}, {.7f, 1, .7f, 1},
                              {.2f, .2f, .2f, .2f}, {.3f, .3f, .3f, .3f}, {.1f, .1f, .1f, .1f}};
constexpr float kA85[7][4] = {{.1f, .1f, .1f, .1f}, {.2f, .3f, .2f, .3f}, {.2f, .5f, .5f, .5f}, {.7f, .8f, .7f, .8f},
                              {.9f, .9f, .9f, .9f}, {1, 1, 1, 1}, {.6f, .6f, .6f, .6f}};
constexpr float kA88[7][4] = {{.1f, .1f, .1f, .1f}, {.3f, .5f, .3f, .5f}, {.3f, .6f, 1, 1}, {.4f, 1, .4f, 1},
                              {.8f, .8f, .8f, .8f}, {.9f, .9f, .9f, .9f}, {.7f, .7f, .7f, .7f}};
constexpr float kA98[7][4] = {{.1f, .1f, .1f, .1f}, {.2f, .5f, .2f, .5f}, {.3f, .4f, .6f, .6f}, {1, 1, 1, 1},
                              {.8f, .8f, .8f, .8f}, {.9f, .9f, .9f, .9f}, {.7f, .7f, .7f, .7f}};
constexpr float kA99[7][4] = {{.1f, .1f, .1f, .1f}, {.5f, .6f, .5f, .6f}, {.3f, .4f, .4f, .4f}, {.7f, .8f, .7f, .8f},
                              {.9f, .9f, .9f, .9f}, {1, 1, 1, 1}, {.8f, .8f, .8f, .8f}};

TEST_F(Armed, ClassAffinityTableByGroupsTorpedoesAndMissiles) {
    cssWeaponStats torpedo = types.blaster;
    vSetWeaponRow(torpedo, "TORPEDO", WEAPON_TORPEDO, 150.0f, 0.01f, 1.0f);
    cssBodyModel tubeModel = types.fighterModel;
    tubeModel.name = "torpedo-boat";
    tubeModel.nodes.push_back(MakeNode("TPDO01", MESHALIAS_TRANSFORM, {2, -1, -1}, {4, 1, 1}));
    std::vector<std::unique_ptr<TestUnitType>> kept;
    // The ships point at the unit types above: the world goes before they do.
    struct ClearWorldFirst {
        WorldHarness& w;
        ~ClearWorldFirst() { w.vClear(); }
    } clearFirst{world};
    auto makeType = [&](int unitClass, int unitType, bool missiles, bool torpedoes) -> TestUnitType& {
        kept.push_back(std::make_unique<TestUnitType>(unitClass, unitType, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f));
        TestUnitType& t = *kept.back();
        t.type.apSensor[0] = &types.sensor;
        t.type.aWeaponSlots[0].pWeapon = &types.blaster;
        if (torpedoes) t.type.aWeaponSlots[1].pWeapon = &torpedo;
        if (missiles) t.frame.iMissiles = t.frame.iNumberOfMissiles = 4;
        return t;
    };
    auto makeShip = [&](TestUnitType& t, bool torpedoes, int owner, const D3DVECTOR& at) {
        cssShip* s = world.pAddShip(torpedoes ? &tubeModel : &types.fighterModel, &t.type, owner, at, at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    };
    // One target type of each group, at either end of the groups' ranges.
    const int groupTypes[7] = {75, 79, 82, 87, 88, 91, 97};
    TestUnitType* targets[7][4];
    for (int g = 0; g < 7; ++g)
        for (int v = 0; v < 4; ++v) targets[g][v] = &makeType(SHIP_FIGHTER, groupTypes[g], v & 1, v & 2);
    const AffinityRow rows[] = {
        {"a light fighter (75-77)", SHIP_FIGHTER, 76, false, false, false, {}},
        {"a fighter of 78-80", SHIP_FIGHTER, 80, false, false, false, {}},
        {"a fighter of 81-84", SHIP_FIGHTER, 81, false, false, false, {}},
        {"a fighter of 85-87", SHIP_FIGHTER, 86, false, false, false, {}},
        {"a capital ship of 88-89", SHIP_CAPITAL, 89, false, false, false, {}},
        {"a capital ship of 90-91 shares the row", SHIP_CAPITAL, 90, false, false, false, {}},
        {"a capital ship of 92-97 shares the row", SHIP_CAPITAL, 97, false, false, false, {}},
        {"a capital ship with missiles attacks as 98", SHIP_CAPITAL, 88, true, false, false, {}},
        {"a corvette with missiles attacks as 99", SHIP_CORVETTE, 83, true, false, false, {}},
        {"a loaded torpedo tube attacks as 99", SHIP_FIGHTER, 77, false, true, false, {}},
        {"an empty tube leaves the own row, missiles or not", SHIP_FIGHTER, 77, true, true, true, {}},
    };
    const float (*expected[])[4] = {kA75, kA78, kA81, kA85, kA88, kA88, kA88, kA98, kA99, kA99, kA75};
    for (size_t r = 0; r < std::size(rows); ++r) {
        const AffinityRow& row = rows[r];
        SCOPED_TRACE(row.what);
        TestUnitType& type = makeType(row.iUnitClass, row.iUnitType, row.bMissiles, row.bTorpedoes);
        cssShip* a = makeShip(type, row.bTorpedoes, 0, D3DVECTOR(0, 0, 0));
        ASSERT_EQ(a->pWeapon->iTorpedoMounts, row.bTorpedoes ? 1 : 0);
        if (row.bTubeFired) a->pWeapon->pGetWeaponMount(a->pWeapon->iMountCount - 1)->uDrawFlags &= ~1u;
        EXPECT_EQ(bHasLoadedTorpedo(a->pWeapon.get()), row.bTorpedoes && !row.bTubeFired);
        for (int g = 0; g < 7; ++g)
            for (int v = 0; v < 4; ++v) {
                cssShip* t = makeShip(*targets[g][v], v & 2, 1, D3DVECTOR(0, 0, 500.0f + 10.0f * (g * 4 + v)));
                EXPECT_FLOAT_EQ(fGetClassAffinity(a, t), expected[r][g][v])
                    << "target " << groupTypes[g] << (v & 1 ? " M" : "") << (v & 2 ? " T" : "");
            }
        world.vClear();
    }
    // Outside the unit types of the table: 0 either way.
    cssShip* outsider = makeShip(makeType(SHIP_SPECIAL, 60, false, false), false, 0, D3DVECTOR(0, 0, 0));
    cssShip* fighter = makeShip(*targets[0][0], false, 1, D3DVECTOR(0, 0, 400));
    cssShip* big = makeShip(makeType(SHIP_CAPITAL, 98, false, false), false, 1, D3DVECTOR(0, 0, 800));
    EXPECT_EQ(fGetClassAffinity(outsider, fighter), 0.0f);
    EXPECT_EQ(fGetClassAffinity(fighter, big), 0.0f);
}

// The torpedo tube's loaded mark decides the weapon class: a loaded tube
// makes every mount a missile mount; an empty one leaves the gun its own.
TEST_F(Armed, ALoadedTorpedoTubeMakesTheWeaponClassMissile) {
    cssWeaponStats torpedo = types.blaster;
    vSetWeaponRow(torpedo, "TORPEDO", WEAPON_TORPEDO, 150.0f, 0.01f, 1.0f);
    cssBodyModel tubeModel = types.fighterModel;
    tubeModel.nodes.push_back(MakeNode("TPDO01", MESHALIAS_TRANSFORM, {2, -1, -1}, {4, 1, 1}));
    TestUnitType boat(SHIP_FIGHTER, 77, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    boat.type.apSensor[0] = &types.sensor;
    boat.type.aWeaponSlots[0].pWeapon = &types.blaster;
    boat.type.aWeaponSlots[1].pWeapon = &torpedo;
    boat.frame.iMissiles = boat.frame.iNumberOfMissiles = 4;  // missiles too: the tubes still decide
    cssShip* s = world.pAddShip(&tubeModel, &boat.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_EQ(s->pWeapon->iTorpedoMounts, 1);
    EXPECT_EQ(iGetWeaponClass(WEAPON_PARTICLE, false, s), WEAPONCLASS_MISSILE);
    BodyNode* tube = s->pWeapon->pGetWeaponMount(s->pWeapon->iMountCount - 1);
    ASSERT_STREQ(tube->name.c_str(), "TPDO01");
    tube->uDrawFlags &= ~1u;  // fired
    EXPECT_EQ(iGetWeaponClass(WEAPON_PARTICLE, false, s), WEAPONCLASS_FIXED);
    s->pWeapon->bUseMissiles = 0;  // missiles switched off: the gun's class, tubes or missiles
    tube->uDrawFlags |= 1u;
    EXPECT_EQ(iGetWeaponClass(WEAPON_PARTICLE, true, s), WEAPONCLASS_TURRETED);
    world.vClear();
}

// --- Target scores ------------------------------------------------------------------------------------

// The score of a fixed gun (class 0: angle 0.3, angle zero 0, distance 1.0,
// class 0.3, hits 0.1) for candidates around a fighter at the origin facing
// +z, its mount's reach 700 (the distance term reaches 0 at 21000).
TEST_F(Armed, TargetScoresOfAFixedGun) {
    TestUnitType plain(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    plain.type.apSensor[0] = &types.sensor;
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    D3DVECTOR P, F;
    cssBodyWeapon::vGetMountFrame(f, f->pWeapon->pGetWeaponMount(0), &P, &F);
    ASSERT_FLOAT_EQ(P.x, 0.0f);
    ASSERT_FLOAT_EQ(P.y, 0.0f);
    // The choosers read a body with a proximity list: a friend alongside gives it one.
    Fighter(0, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 100));
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    ASSERT_NE(f->pGetProximities(), nullptr);
    const float radii = 2.0f * f->fRadiusMax;
    // The distance term at a distance along the axis from the mount.
    auto a2 = [&](float along) { return 1.0f - (along - radii) / 21000.0f; };
    struct Case {
        const char* what;
        D3DVECTOR at;
        float hull;  // of 60
        bool armed;
        float score;
    };
    const Case cases[] = {
        {"ahead", {0, 0, 1000}, 60.0f, true, a2(1000.0f - P.z) + 0.3f + 0.3f},
        {"behind: no facing", {0, 0, -1000}, 60.0f, true, a2(1000.0f + P.z) + 0.3f},
        {"abeam: half the facing", {1000, 0, P.z}, 60.0f, true, a2(1000.0f) + 0.15f + 0.3f},
        {"half its hull gone", {0, 0, 1000}, 30.0f, true, 0.1f * (1.0f - 31.0f / 61.0f) + a2(1000.0f - P.z) + 0.6f},
        {"40 reaches away: distance term -6", {0, 0, 28000}, 60.0f, true, -6.0f + 0.6f},
        {"unarmed: class term -6", {0, 0, 1000}, 60.0f, false, a2(1000.0f - P.z) + 0.3f - 1.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cssShip* e = c.armed ? Fighter(1, c.at, D3DVECTOR(0, 0, 0))
                             : world.pAddShip(&types.fighterModel, &plain.type, 1, c.at, D3DVECTOR(0, 0, 0));
        e->frameStats[0].Hull = c.hull;
        EXPECT_NEAR(fGetTargetScore(f, 0, e, nullptr), c.score, 1e-5f);
        e->bDestroy(false);
    }
    // Multipliers scale each weight: twice the distance, no class.
    cssShip* e = Fighter(1, D3DVECTOR(0, 0, 1000), D3DVECTOR(0, 0, 0));
    WeaponWeights X{1.0f, 1.0f, 2.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_NEAR(fGetTargetScore(f, 0, e, &X), 2.0f * a2(1000.0f - P.z) + 0.3f, 1e-5f);
    // A mount without a class scores nothing.
    EXPECT_EQ(fGetTargetScore(f, 7, e, nullptr), -9.99999e30f);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
    world.vClear();
}

// A turret's second facing term reads the axis of the part it rides, not
// its barrel: a gun whose tip points aside from that axis loses only the
// barrel's term (weight 1.0 of the turreted class) for a target ahead.
TEST_F(Armed, ATurretsAxisAndItsBarrelCountApart) {
    TestUnitType gunship(SHIP_CAPITAL, DESTROYER, 200.0f, 2.0f, 2.5f, 6.0f, 8.0f);
    gunship.type.apSensor[0] = &types.sensor;
    gunship.type.aWeaponSlots[0].pWeapon = &types.blaster;  // no missiles: the gun keeps its class
    struct ClearWorldFirst {
        WorldHarness& w;
        ~ClearWorldFirst() { w.vClear(); }
    } clearFirst{world};
    float engagement[2] = {}, score[2] = {};
    for (int aside = 0; aside < 2; ++aside) {
        SCOPED_TRACE(aside ? "tip aside" : "tip ahead");
        cssBodyModel model = TurretDestroyerModel(types.destroyerModel);
        for (BodyNode& n : model.nodes)
            if (n.name == "GUN01") {
                n.bHasTip = 1;
                n.rBarrelPivot = (n.rMin + n.rMax) * 0.5f;
                n.rTip = n.rBarrelPivot + (aside ? D3DVECTOR(1, 0, 0) : D3DVECTOR(0, 0, 1));
            }
        cssShip* d = world.pAddShip(&model, &gunship.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        d->iFogowar = 0xFFFFFFFFu;
        d->pWeapon->vUpdTurrets(0.0f, d);  // the turret's parts take their places at rest
        int gun = -1;
        for (int i = 0; i < d->pWeapon->iMountCount; ++i)
            if (d->pWeapon->pGetWeaponMount(i)->name == "GUN01") gun = i;
        ASSERT_GE(gun, 0);
        ASSERT_TRUE(d->pWeapon->bIsNonGunMount(d, gun));
        D3DVECTOR P, F;
        cssBodyWeapon::vGetMountFrame(d, d->pWeapon->pGetWeaponMount(gun), &P, &F);
        cssShip* t = Fighter(1, D3DVECTOR(P.x, P.y, 1000.0f), D3DVECTOR(0, 0, 0));
        world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
        engagement[aside] = fGetEngagementValue(d, t, gun);
        score[aside] = fGetTargetScore(d, gun, t, nullptr);
        ASSERT_GT(score[aside], -1e29f);
        world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
        world.vClear();
    }
    WeaponWeights W;
    vGetWeaponWeights(WEAPONCLASS_TURRETED, &W);
    EXPECT_NEAR(engagement[0] - engagement[1], W.angle * 0.5f, 1e-5f);
    EXPECT_NEAR(score[0] - score[1], W.angle * 0.5f, 1e-5f);
}

// --- Self-defence ----------------------------------------------------------------------------------

// Armed ships carry a protected defend mission that runs with the head group;
// commandos and unarmed ships do not.
TEST_F(Armed, ArmedShipsButNotCommandosDefendThemselves) {
    TestUnitType commando(SHIP_FIGHTER, 66, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    commando.type.apDefense[0] = types.fighter.type.apDefense[0];
    commando.type.apSensor[0] = types.fighter.type.apSensor[0];
    commando.type.aWeaponSlots[0].pWeapon = types.fighter.type.aWeaponSlots[0].pWeapon;
    TestUnitType unarmed(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    unarmed.type.apSensor[0] = types.fighter.type.apSensor[0];
    // The ships point at the unit types above: the world goes before they do.
    struct ClearWorldFirst {
        WorldHarness& w;
        ~ClearWorldFirst() { w.vClear(); }
    } clearFirst{world};
    struct Case {
        const char* name;
        const cssBodyModel* model;
        cssUnitType* type;
        bool defends;
    } cases[] = {
        {"fighter", &types.fighterModel, &types.fighter.type, true},
        {"destroyer", &types.destroyerModel, &types.destroyer.type, true},
        {"commando", &types.fighterModel, &commando.type, false},
        {"unarmed", &types.fighterModel, &unarmed.type, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cssShip* s = world.pAddShip(c.model, c.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
        ASSERT_EQ(s->iMissionCount(), 1);
        const cssMission* head = s->pGetMission(0);
        if (!c.defends) {
            EXPECT_EQ(head->iType, MISSION_FREE);
            continue;
        }
        EXPECT_EQ(head->iType, MISSION_DEFEND);
        EXPECT_EQ(head->iMissionFlow & (FLOW_PROTECTED | FLOW_JOIN_HEAD), FLOW_PROTECTED | FLOW_JOIN_HEAD);
        EXPECT_NE(s->prFindCommand(COMMAND_DEFEND), nullptr);
        // A refresh of the stats gives no second one.
        s->vRefreshStats(s, nullptr);
        EXPECT_EQ(s->iMissionCount(), 1);
        // Idle orders give back the lone defend itself.
        EXPECT_EQ(s->prGiveMission(MISSION_FREE), head);
        EXPECT_EQ(s->prGiveMission(MISSION_DEFEND), head);
    }
}

// A later mission passes the defend at the head: the defend joins its
// priority and runs beside it, and is alone again when it has ended.
TEST_F(Armed, ALaterMissionRunsBesideTheDefendWhichOutlivesItAndClearing) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssBody* out = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 600));
    cssBody* back = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 0));
    ASSERT_EQ(f->pGetMission(0)->iType, MISSION_DEFEND);
    const cssMission* defend = f->pGetMission(0);
    for (int replace : {1, 0}) {
        SCOPED_TRACE(replace);
        cssBody* nav = replace ? out : back;
        cssMission* reach = f->prGiveMission(MISSION_REACHNAVPOINT, nav, nav, nullptr, replace, 1);
        ASSERT_NE(reach, nullptr);
        ASSERT_EQ(f->iMissionCount(), 2);
        EXPECT_EQ(f->pGetMission(0), defend);
        EXPECT_EQ(f->pGetMission(1), reach);
        EXPECT_FALSE(cssBodyTransform::bIsFree(f));
        const D3DVECTOR start = f->TranslationVector;
        world.vTick();
        // The defend took the reach's priority: both are current.
        EXPECT_EQ(defend->iPriority, reach->iPriority);
        EXPECT_EQ(f->iGetCurrentPriority(), reach->iPriority);
        int ticks = 0;
        while (f->iMissionCount() > 1 && ticks < 4000) {
            world.vTick();
            ++ticks;
        }
        EXPECT_LT(ticks, 4000);
        EXPECT_GT(Magnitude(f->TranslationVector - start), 100.0f);  // the reach moved it
        ASSERT_EQ(f->iMissionCount(), 1);
        EXPECT_EQ(f->pGetMission(0), defend);
        EXPECT_TRUE(cssBodyTransform::bIsFree(f));
    }
    // Clearing keeps the defend and renumbers it to the head's priority 0;
    // clearing all takes it out.
    f->prGiveMission(MISSION_REACHNAVPOINT, out, out, nullptr, 0, 1);
    f->prGiveMission(MISSION_REACHNAVPOINT, back, back, nullptr, 0, 1);
    f->vClearMissions(false);
    ASSERT_EQ(f->iMissionCount(), 1);
    EXPECT_EQ(f->pGetMission(0), defend);
    EXPECT_EQ(defend->iPriority, 0);
    f->vClearMissions(true);
    EXPECT_EQ(f->iMissionCount(), 0);
    f->prGiveMission(MISSION_FREE);
}

}  // namespace
