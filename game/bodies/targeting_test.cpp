// Target choice and engagement, the weapon commands and the computer's
// weapon calls on armed ships of the fighting fixture.
#include <gtest/gtest.h>

#include "game/behaviour/attack.h"
#include "game/bodies/targeting.h"
#include "game/bodies/testing/scenario.h"
#include "game/bodies/weapons.h"
#include "game/foundation/vecmath.h"

namespace {

struct Armed : ::testing::Test {
    CombatUnitTypes types;
    WorldHarness world{2};
    CombatTargeting saved = g_CombatTargeting;
    Armed() {
        world.players.players[0].iTeam = 0;
        world.players.players[1].iTeam = 1;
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
    for (stcProximity* p = f->pProximities; p && !listed; p = p->pNext)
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
