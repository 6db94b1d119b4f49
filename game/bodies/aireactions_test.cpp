// Target choice cases, turret arcs and the AI reactions on armed ships of
// the fighting fixture.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/character.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/computer.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/engagement.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/targeting.h"
#include "game/bodies/turret.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/foundation/list.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/scenario.h"

namespace {

// The task of an armed ship: the first mission beside the defend that heads
// its queue; a lone defend is idle, as the free mission is.
const cssMission* pTask(const cssBodyTransform* x) {
    for (int i = 0; i < x->iMissionCount(); ++i)
        if (x->pGetMission(i)->iType != MISSION_DEFEND) return x->pGetMission(i);
    return nullptr;
}
int iTask(const cssBodyTransform* x) {
    const cssMission* m = pTask(x);
    return m ? m->iType : MISSION_FREE;
}

struct Reactions : ::testing::Test {
    CombatUnitTypes types;
    WorldHarness world{3};
    CombatTargeting saved = g_CombatTargeting;
    BodyTuning savedTuning = g_BodyTuning;
    Reactions() = default;
    ~Reactions() override {
        world.vClear();
        g_CombatTargeting = saved;
        g_BodyTuning = savedTuning;
    }
    cssShip* Ship(TestUnitType& type, cssBodyModel& model, int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* s = world.pAddShip(&model, &type.type, owner, at, facing);
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    cssShip* Fighter(int owner, const D3DVECTOR& at, const D3DVECTOR& facing = D3DVECTOR(0, 0, 0)) {
        return Ship(types.fighter, types.fighterModel, owner, at, facing);
    }
    void vNear() { world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms()); }
};

// --- Target choice: the cases the weight table decides ------------------------------------------

// Each case places enemies around a fighter at the origin facing +z and
// names the one its first mount must choose (-1: none).
struct ChoiceCase {
    const char* what;
    std::function<void(Reactions&, std::vector<cssShip*>&)> build;
    int expected;
};

TEST_F(Reactions, TargetChoiceCases) {
    TestUnitType unarmedType(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    unarmedType.type.apSensor[0] = &types.sensor;
    const ChoiceCase cases[] = {
        {"a damaged enemy before a sound one at the same distance",
         [](Reactions& r, std::vector<cssShip*>& e) {
             e.push_back(r.Fighter(1, D3DVECTOR(-40, 0, 400)));
             e.push_back(r.Fighter(1, D3DVECTOR(40, 0, 400)));
             e[1]->frameStats[0].Hull = 10.0f;
         },
         1},
        {"an armed enemy before a nearer unarmed one (class -6)",
         [&](Reactions& r, std::vector<cssShip*>& e) {
             e.push_back(r.Ship(unarmedType, r.types.fighterModel, 1, D3DVECTOR(0, 0, 200), D3DVECTOR(0, 0, 0)));
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, 900)));
         },
         1},
        {"an enemy ahead before one behind",
         [](Reactions& r, std::vector<cssShip*>& e) {
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, -500)));
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, 500)));
         },
         1},
        {"an enemy past the first sensor's range is no candidate",
         [](Reactions& r, std::vector<cssShip*>& e) {
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, 3500)));
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, -2000)));
         },
         1},
        {"friends and the dead are never chosen",
         [](Reactions& r, std::vector<cssShip*>& e) {
             e.push_back(r.Fighter(0, D3DVECTOR(0, 0, 300)));
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, 400)));
             e[1]->bDestroy(false);
         },
         -1},
        {"a disabled enemy the owner is capturing is passed over",
         [](Reactions& r, std::vector<cssShip*>& e) {
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, 300)));
             e.push_back(r.Fighter(1, D3DVECTOR(0, 0, -300)));
             e[0]->pComputer->bIsDisabled = 1;
             e[0]->pComputer->abBeCaptured[0] = 1;
         },
         1},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.what);
        cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
        std::vector<cssShip*> enemies;
        c.build(*this, enemies);
        vNear();
        cssBodyTransform* expected = c.expected < 0 ? nullptr : enemies[static_cast<size_t>(c.expected)];
        EXPECT_EQ(pSelectTarget(f, 0, nullptr), expected);
        // The attack chooser agrees where every candidate can be attacked.
        EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 0), expected);
        world.vClear();
    }
}

// The choosers reach as far as the mount's own copy of its row says: an
// upgraded reach raises the distance term, and a copy without reach gives no
// target at all (the plain row and the kind's default range do not count).
TEST_F(Reactions, TheChoosersReadTheMountsOwnReach) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* e = Fighter(1, D3DVECTOR(0, 0, 2000));
    vNear();
    cssWeaponDynamicStats* own = f->pWeapon->pGetDynStats(0);
    ASSERT_NE(own, nullptr);
    ASSERT_GT(own->fMaxRange, 0.0f);
    const float plain = fGetTargetScore(f, 0, e, nullptr);
    EXPECT_EQ(pSelectTarget(f, 0, nullptr), e);
    own->fMaxRange *= 2.0f;
    const float upgraded = fGetTargetScore(f, 0, e, nullptr);
    EXPECT_GT(upgraded, plain);
    // The distance term alone moves: 1 - d / (30 R) with R doubled.
    WeaponWeights W;
    vGetWeaponWeights(WEAPONCLASS_FIXED, &W);
    const float d = 2000.0f - (e->fRadiusMax + f->fRadiusMax);
    EXPECT_NEAR(upgraded - plain, W.distance * d / (30.0f * own->fMaxRange), 1e-4f);
    own->fMaxRange = 0.0f;
    EXPECT_EQ(pSelectTarget(f, 0, nullptr), nullptr);
    EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 1), nullptr);
    EXPECT_EQ(fGetTargetScore(f, 0, e, nullptr), -9.99999e30f);
}

// The capital attack's listed targets, as the attack commands would give them.
struct ListedTargets : TargetingCommands {
    std::vector<cssBodyTransform*> list;
    void vCapitalTargets(const cssCommand&, std::vector<cssBodyTransform*>& out) override { out = list; }
};

TEST_F(Reactions, CapitalAttackPreferenceAndAttackability) {
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* best = Fighter(1, D3DVECTOR(0, 0, 300));
    cssShip* listed = Fighter(1, D3DVECTOR(0, 0, -900));
    vNear();
    EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 0), best);
    ListedTargets commands;
    commands.list = {listed};
    qel::Installed<TargetingCommands>::Scope scope(&commands);
    auto* capital = new cssCommandStandin(COMMAND_CAPITAL_ATTACK);
    f->vPushCommand(COMMAND_NONE, 1);
    f->pGetMission(0)->orders[0].iAddCommand(capital);
    // "Cap Targ Fac" 0 or below: only the listed targets count.
    g_CombatTargeting.fCapTargFac = 0.0f;
    EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 0), listed);
    // At 1.0 the preference is off.
    g_CombatTargeting.fCapTargFac = 1.0f;
    EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 0), best);
    // A target leaving its interior cannot be attacked: the other one is chosen.
    g_CombatTargeting.fCapTargFac = 1.1f;
    // The head mission is judged: behind its defend an armed ship is still
    // judged by the defend; as the head the undocking protects.
    best->prGiveMission(MISSION_UNDOCK, nullptr, nullptr, nullptr, 1, 0);
    ASSERT_EQ(best->pGetMission(0)->iType, MISSION_DEFEND);
    EXPECT_TRUE(CanBeAttacked(f, best, true));
    best->vClearMissions(true);
    best->prGiveMission(MISSION_UNDOCK, nullptr, nullptr, nullptr, 1, 0);
    EXPECT_FALSE(CanBeAttacked(f, best, true));
    EXPECT_EQ(pSelectTarget2(f, 0, nullptr, 0), listed);
    // Docking itself does not protect.
    best->prGiveMission(MISSION_DOCK, listed, nullptr, nullptr, 1, 0);
    EXPECT_TRUE(CanBeAttacked(f, best, true));
    // A cloak with its timer running hides it; refusing attacks does too.
    best->fCloakDuration = 10.0f;
    best->bCloaked = 1;
    EXPECT_FALSE(CanBeAttacked(f, best, true));
    best->fCloakDuration = -1.0f;
    best->bCanBeAttacked = 0;
    EXPECT_FALSE(CanBeAttacked(f, best, true));
    best->bCanBeAttacked = 1;
    // A disabled target its owner is capturing is spared only with the flag.
    best->pComputer->bIsDisabled = 1;
    best->pComputer->abBeCaptured[0] = 1;
    EXPECT_FALSE(CanBeAttacked(f, best, true));
    EXPECT_TRUE(CanBeAttacked(f, best, false));
}

// --- Turret arcs ------------------------------------------------------------------------------------

// A turret of two parts with arcs (base and barrel holder) carrying "GUN01".
cssBodyModel TurretModel(const D3DVECTOR& baseMin, const D3DVECTOR& baseMax, const D3DVECTOR& armMin,
                         const D3DVECTOR& armMax) {
    cssBodyModel m;
    m.name = "turret";
    m.fRadius = 10.0f;
    BodyNode base = MakeNode("TURB01", MESHALIAS_TRANSFORM, {}, {});
    base.bHasArcs = base.bHasBody = 1;
    base.rAngleMin = baseMin;
    base.rAngleMax = baseMax;
    BodyNode arm = MakeNode("TURA01", MESHALIAS_TRANSFORM, {}, {});
    arm.bHasArcs = arm.bHasBody = 1;
    arm.rAngleMin = armMin;
    arm.rAngleMax = armMax;
    arm.iParent = 0;
    BodyNode gun = MakeNode("GUN01", MESHALIAS_TRANSFORM, {-0.1f, -0.1f, 0}, {0.1f, 0.1f, 0.2f});
    gun.iParent = 1;
    m.nodes = {base, arm, gun, MakeNode("RADR01", MESHALIAS_TRANSFORM, {}, {})};
    return m;
}

TEST_F(Reactions, TurretArcsOfBothLayouts) {
    // Layout Y: the base turns in yaw (+-1 rad), the arm in pitch (+-0.5 rad).
    cssBodyModel yaw = TurretModel({0, -1, 0}, {0, 1, 0}, {-0.5f, 0, 0}, {0.5f, 0, 0});
    // Layout P: the base turns about x (+-1 rad), the arm about y (+-0.5 rad).
    cssBodyModel pitch = TurretModel({-1, 0, 0}, {1, 0, 0}, {0, -0.5f, 0}, {0, 0.5f, 0});
    // Neither layout: no known arcs.
    cssBodyModel odd = TurretModel({0, -1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0});
    struct Aim {
        const char* what;
        cssBodyModel* model;
        D3DVECTOR target;
        bool can;
    };
    const Aim aims[] = {
        {"Y: ahead", &yaw, {0, 0, 1000}, true},
        {"Y: 45 degrees aside", &yaw, {1000, 0, 1000}, true},
        {"Y: 80 degrees aside, past the yaw arc", &yaw, {1000, 0, 176}, false},
        {"Y: 20 degrees up", &yaw, {0, 364, 1000}, true},
        {"Y: 40 degrees up, past the pitch arc", &yaw, {0, 839, 1000}, false},
        {"Y: behind", &yaw, {0, 0, -1000}, false},
        {"P: ahead", &pitch, {0, 0, 1000}, true},
        {"P: 45 degrees up", &pitch, {0, 1000, 1000}, true},
        {"P: 80 degrees up, past the first arc", &pitch, {0, 1000, 176}, false},
        {"P: 20 degrees aside", &pitch, {364, 0, 1000}, true},
        {"P: 40 degrees aside, past the second arc", &pitch, {839, 0, 1000}, false},
        {"neither layout", &odd, {0, 0, 1000}, false},
    };
    for (const Aim& a : aims) {
        SCOPED_TRACE(a.what);
        cssShip* s = Ship(types.fighter, *a.model, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
        cssShip* t = Fighter(1, a.target);
        ASSERT_TRUE(s->pWeapon && s->pWeapon->iMountCount > 0);
        EXPECT_TRUE(s->pWeapon->bIsNonGunMount(s, 0));
        float d = 0.0f;
        EXPECT_EQ(bCanAim(0, s, t, &d), a.can);
        EXPECT_NEAR(d, Magnitude(a.target), 2.0f);  // from the muzzle
        world.vClear();
    }
    // A mount straight on the hull has no turret to aim.
    cssShip* plain = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* t = Fighter(1, D3DVECTOR(0, 0, 500));
    EXPECT_FALSE(plain->pWeapon->bIsNonGunMount(plain, 0));
    EXPECT_FALSE(bCanAim(0, plain, t, nullptr));
}

// With aim mode 1 the attack chooser prefers what the turret can reach: by
// the arcs of its parts, or, while the turret runs a weapon attack, by what
// that command answers.
struct AimsAtOne : TargetingCommands {
    const cssBodyTransform* reachable = nullptr;
    int iWeaponAttackAims(const cssCommand&, const cssBodyTransform* target) override { return target == reachable; }
};

TEST_F(Reactions, TheAttackChooserAsksTheTurretsWeaponAttackWhatItCanAimAt) {
    cssBodyModel yaw = TurretModel({0, -1, 0}, {0, 1, 0}, {-0.5f, 0, 0}, {0.5f, 0, 0});
    cssShip* s = Ship(types.fighter, yaw, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* ahead = Fighter(1, D3DVECTOR(0, 0, 600));
    cssShip* behind = Fighter(1, D3DVECTOR(0, 0, -700));
    vNear();
    ASSERT_TRUE(s->pWeapon->bIsNonGunMount(s, 0));
    float d = 0.0f;
    ASSERT_TRUE(bCanAim(0, s, ahead, &d));
    ASSERT_FALSE(bCanAim(0, s, behind, &d));
    // Without an aim mode the best score wins; with it, the arcs agree.
    EXPECT_EQ(pSelectTarget2(s, 0, nullptr, 0), ahead);
    EXPECT_EQ(pSelectTarget2(s, 0, nullptr, 1), ahead);
    // The turret runs a weapon attack that can reach only the one behind.
    AimsAtOne commands;
    commands.reachable = behind;
    qel::Installed<TargetingCommands>::Scope scope(&commands);
    cssTurretLevel* turret = s->pWeapon->pGetMountBody(0);
    ASSERT_NE(turret, nullptr);
    turret->iAddMission(new cssMission(MISSION_WEAPONATTACK, behind, behind, s, turret));
    ASSERT_NE(turret->pGetCurrentCommand(), nullptr);
    ASSERT_EQ(turret->pGetCurrentCommand()->iType, COMMAND_WEAPONATTACK);
    EXPECT_EQ(pSelectTarget2(s, 0, nullptr, 1), behind);
    EXPECT_EQ(pSelectTarget2(s, 0, nullptr, 0), ahead);
    // Reaching none: the best overall.
    commands.reachable = nullptr;
    EXPECT_EQ(pSelectTarget2(s, 0, nullptr, 1), ahead);
}

TEST_F(Reactions, InterceptTimeWithBothRootsFarOffIsCapped) {
    cssShip* s = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* t = Fighter(1, D3DVECTOR(0, 100000, 0));
    s->rTranslationSpeed = D3DVECTOR(0.0f, 0.001f, 0.0f);
    t->rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 0.5f);
    const float time = fGetInterceptTime(s, t, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(time == -1.0f || (time > 0.0f && time <= 10000.0f)) << time;
}

// --- Idle and attack tests -------------------------------------------------------------------------

TEST_F(Reactions, IdleAndOutOfAttack) {
    cssShip* s = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* e = Fighter(1, D3DVECTOR(0, 0, 500));
    EXPECT_TRUE(cssBodyTransform::bIsFree(s));
    EXPECT_TRUE(cssBodyTransform::bIsOutOfAttack(s));
    s->prGiveMission(MISSION_DEFEND, nullptr, nullptr, nullptr, 1, 0);
    EXPECT_TRUE(cssBodyTransform::bIsFree(s));  // a lone defend is idle
    s->prGiveMission(MISSION_REACH, e, e, nullptr, 0, 0);
    EXPECT_FALSE(cssBodyTransform::bIsFree(s));
    s->prGiveMission(MISSION_ATTACK, e, e, nullptr, 1, 0);
    EXPECT_FALSE(cssBodyTransform::bIsFree(s));
    EXPECT_FALSE(cssBodyTransform::bIsOutOfAttack(s));  // an attacker is never out of the attack
    s->bDestroy(false);
    EXPECT_FALSE(cssBodyTransform::bIsFree(s));
    EXPECT_FALSE(cssBodyTransform::bIsInSpecialFormation(e));
}

// The local drawing switch of the asteroids hides an asteroid base on one
// peer only: it must not decide whether the base can be attacked. A body
// the world itself hides, or the scenario hides, stays out of reach.
TEST_F(Reactions, HiddenBodiesAreOutOfReachButTheAsteroidDrawingSwitchDecidesNothing) {
    cssShip* s = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* hidden = Fighter(1, D3DVECTOR(0, 0, 800));
    auto* base = new cssBody(&types.fighterModel, &types.fighter.type, 1, 1, D3DVECTOR(0, 0, 500),
                             D3DVECTOR(0, 0, 0));
    base->iTransformType = TRANSFORMTYPE_ASTEROID;
    ASSERT_GE(base->iTeamId, 0);
    EXPECT_TRUE(CanBeAttacked(s, base, true));
    BodiesSettings& drawing = g_Settings.Bodies;
    const int savedSwitches = drawing.flag_display_switches, savedAsteroids = drawing.flag_asteroids;
    drawing.flag_display_switches = 1;
    drawing.flag_asteroids = 0;
    cssNode node(base);
    vApplyBodyDisplaySwitches(drawing, &node);
    drawing.flag_display_switches = savedSwitches;
    drawing.flag_asteroids = savedAsteroids;
    ASSERT_EQ(base->iDisplayFlag, 0);
    EXPECT_TRUE(CanBeAttacked(s, base, true));
    hidden->vSetDisplayed(0);
    EXPECT_FALSE(CanBeAttacked(s, hidden, true));
    cssShip* unseen = Fighter(1, D3DVECTOR(0, 0, 900));
    EXPECT_TRUE(CanBeAttacked(s, unseen, true));
    unseen->bIsVisibleInScenario = 0;
    EXPECT_FALSE(CanBeAttacked(s, unseen, true));
    EXPECT_FALSE(CanBeAttacked(nullptr, unseen, false));
}

// --- Re-aiming a capital attack ---------------------------------------------------------------------

// A mission of one order and one command (its target the given body), not queued.
std::unique_ptr<cssMission> OneCommandMission(int missionType, int commandType, cssBodyTransform* target) {
    auto m = std::make_unique<cssMission>(missionType);
    auto* o = new cssOrder(ORDER_REACH);
    auto* c = new cssCommandStandin(commandType);
    c->prTarget.vSet(target);
    o->iAddCommand(c);
    m->iAddOrder(o);
    return m;
}

// A destroyer may re-aim its capital attack (named by the first or the
// second mission) at a body that is no ship, or at a ship of a smaller unit
// type; never at itself, never without a capital attack, never as a unit of
// no class. The command linked from a mission's first command is not kept
// by the commands, so without the capital flag there is none to re-aim.
TEST_F(Reactions, ACapitalAttackIsReAimedOnlyAtSmallerShipsOrOtherBodies) {
    cssShip* self = Ship(types.destroyer, types.destroyerModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* fighter = Fighter(1, D3DVECTOR(0, 0, 500));
    cssShip* peer = Ship(types.destroyer, types.destroyerModel, 1, D3DVECTOR(500, 0, 0), D3DVECTOR(0, 0, 1));
    TestUnitType rockType(0, 60, 100.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    cssShip* classless = Ship(rockType, types.fighterModel, 0, D3DVECTOR(-500, 0, 0), D3DVECTOR(0, 0, 1));
    cssBodyModel marker;
    marker.name = "marker";
    auto* nav = new cssNavPoint(1, &marker, nullptr, 0, D3DVECTOR(0, 500, 0), D3DVECTOR(0, 500, 1));
    nav->bIsRallyPoint = 1;
    struct Case {
        const char* what;
        cssShip* body;
        int first, second;  // mission types (0: no second mission)
        cssBodyTransform* target;
        bool capital, expected;
    };
    const Case cases[] = {
        {"a smaller ship", self, MISSION_CAPITAL_ATTACK, 0, fighter, true, true},
        {"a ship of the same unit type", self, MISSION_CAPITAL_ATTACK, 0, peer, true, false},
        {"itself", self, MISSION_CAPITAL_ATTACK, 0, self, true, false},
        {"no ship", self, MISSION_CAPITAL_ATTACK, 0, nav, true, true},
        {"no target", self, MISSION_CAPITAL_ATTACK, 0, nullptr, true, false},
        {"the second mission's capital attack", self, MISSION_REACH, MISSION_CAPITAL_ATTACK, fighter, true, true},
        {"no capital attack at all", self, MISSION_REACH, MISSION_REACH, fighter, true, false},
        {"without the capital flag", self, MISSION_CAPITAL_ATTACK, 0, fighter, false, false},
        {"a unit of no class", classless, MISSION_CAPITAL_ATTACK, 0, nav, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target sits in whichever mission is the capital attack.
        const bool firstHolds = c.first == MISSION_CAPITAL_ATTACK || c.second == 0;
        auto m = OneCommandMission(c.first, COMMAND_CAPITAL_ATTACK, firstHolds ? c.target : nullptr);
        auto m2 = c.second ? OneCommandMission(c.second, COMMAND_CAPITAL_ATTACK, firstHolds ? nullptr : c.target)
                           : nullptr;
        EXPECT_EQ(bCanEngageCapitalTarget(c.body, m.get(), c.capital, m2.get()), c.expected);
    }
}

// --- The proximity check -----------------------------------------------------------------------------

TEST_F(Reactions, ProximityCheckByDoctrine) {
    cssSensorStats wide = types.sensor;
    wide.fRange = 1000.0f;  // the second sensor
    types.fighter.type.apSensor[1] = &wide;
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    cssShip* sound = Fighter(1, D3DVECTOR(0, 0, 600));
    cssShip* hurt = Fighter(1, D3DVECTOR(0, 0, -2500));
    hurt->frameStats[0].Hull = 5.0f;
    cssShip* hidden = Fighter(1, D3DVECTOR(0, 0, 300));
    hidden->vKnownToOwnSide();  // not detected by team 0
    vNear();
    cssBodyComputer* c = x->pComputer.get();
    // Aggressive: no range limit, the best engagement value wins.
    const float vs = fGetEngagementValue(x, sound, -1), vh = fGetEngagementValue(x, hurt, -1);
    cssBodyTransform* h = c->prCheckProximityForAI(x);
    EXPECT_EQ(c->fAIRange, -1.0f);
    EXPECT_EQ(h, vs > vh ? static_cast<cssBodyTransform*>(sound) : hurt);
    EXPECT_NE(h, hidden);
    // The answer stands for the frame.
    sound->bDestroy(false);
    EXPECT_EQ(c->prCheckProximityForAI(x), h);
    c->bProximityValid = 0;
    // With a recheck period the cache holds while its target lives.
    g_BodyTuning.fDocProxCheck = 25.0f;
    if (h == hurt) {
        EXPECT_EQ(c->prCheckProximityForAI(x), hurt);
    } else {
        EXPECT_EQ(c->prCheckProximityForAI(x), hurt);  // the cached one died: rechecked
    }
    c->bProximityValid = 0;
    g_BodyTuning.fDocProxCheck = 0.0f;
    // Neutral with an anchor: within the second sensor's reach of the body
    // (1000), and of the anchor too.
    cssShip* close = Fighter(1, D3DVECTOR(0, 0, -800));
    vNear();
    c->iDoctrine = DOCTRINE_NEUTRAL;
    c->fAIRange = 0.0f;
    c->prOrgDocPosition = D3DVECTOR(0, 0, 500);
    EXPECT_EQ(c->prCheckProximityForAI(x), nullptr);  // 1300 from the anchor
    EXPECT_EQ(c->fAIRange, 0.0f);  // nothing found: worked out again next time
    c->bProximityValid = 0;
    c->prOrgDocPosition = D3DVECTOR(0, 0, -1500);
    EXPECT_EQ(c->prCheckProximityForAI(x), close);  // the hurt one lies out of reach
    EXPECT_EQ(c->fAIRange, 1000.0f);
}

// The proximity check against a plain pass over the list in its order, on
// a crowd of both sides: every test in the order written, the engagement
// value of each survivor, the first of the highest values winning. Some
// enemies cannot be attacked, are unseen, captured or dead, some stand on
// the same spot (equal values: the earlier in the list wins), and some are
// already attacked by the body's side (their share of the value shrinks).
// The check passes over a candidate whose value cannot beat the lead's
// before reading its affinity and attackers; the plain pass reads them all.
cssBodyTransform* pPlainProximityChoice(cssBodyTransform* x, float range, const D3DVECTOR& anchor, bool fromAnchor) {
    cssBodyTransform* best = nullptr;
    float bestValue = -1000000.0f;
    for (const stcProximity* p = x->pGetProximities(); p; p = p->pNext) {
        if (range > 0.0f && p->fDist2 > range * range) continue;
        auto* f = dynamic_cast<cssBodyTransform*>(p->prOther);
        if (!f || f->bDestroyed || (f->iOwner < 0 && f->iTeamId < 0) || f->iTeamId == x->iTeamId) continue;
        if (f->pComputer && f->pComputer->iCapture == 1) continue;
        if (((f->iFogowar >> (2 * x->iTeamId)) & 3u) != 3u) continue;
        if (!CanBeAttacked(x, f, true)) continue;
        if (fromAnchor && SquareMagnitude(f->TranslationVector - anchor) > range * range) continue;
        if (f->iGetUnitClass() <= WORLD_OBJECT) continue;
        const float v = fGetEngagementValue(x, f, -1);
        if (v > bestValue) {
            bestValue = v;
            best = f;
        }
    }
    return best;
}

// The crowds the proximity check is compared on: how far the crowd spreads
// and how far the blaster reaches (past thirty reaches the distance term is
// -6 and a value falls below 0, where the share of the attackers raises it
// towards 0), how many of it are destroyers (other affinities, a larger
// radius, mounts of their own), hulls past both ends of the frame's (damage
// terms below 0 and above 1), weights of either sign, and bodies without
// weapons, which weigh every target alike.
struct ProximityCrowd {
    const char* what;
    int spread;          // positions within +-spread on x and z
    float blasterReach;  // the blaster's longest reach
    int destroyerEvery;  // every n-th ship a destroyer (0: none)
    bool wildHulls;
    float distanceWeight, classWeight;  // 0: the defaults
    bool unarmedEvery2;  // every second body compared carries no weapons
};

// Builds the crowd and compares the check with the plain pass for every third
// ship of it, aggressive (no reach) and neutral about an anchor (the reach the
// range step works out); true when some choice led with a value below 0.
// `alike` counts the bodies compared that weigh every target alike.
bool bCompareOnCrowd(Reactions& r, const ProximityCrowd& crowd, float wideRange, int& alike) {
    uint64_t seed = 0x5eed;
    auto next = [&seed](int n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int>((seed >> 33) % static_cast<uint64_t>(n));
    };
    const int spread = crowd.spread;
    std::vector<cssShip*> ships;
    for (int i = 0; i < 90; ++i) {
        const bool twin = i % 9 == 8;
        const D3DVECTOR at = twin ? ships.back()->TranslationVector
                                  : D3DVECTOR(static_cast<float>(next(2 * spread) - spread),
                                              static_cast<float>(next(400)),
                                              static_cast<float>(next(2 * spread) - spread));
        const D3DVECTOR facing = at + D3DVECTOR(static_cast<float>(next(200) - 100), 0, 100);
        const int owner = twin ? ships.back()->iOwner : i % 3;
        const bool destroyer = twin ? ships.back()->iGetUnitClass() == SHIP_CAPITAL
                                    : crowd.destroyerEvery > 0 && i % crowd.destroyerEvery == 1;
        cssShip* s = destroyer ? r.Ship(r.types.destroyer, r.types.destroyerModel, owner, at, facing)
                               : r.Fighter(owner, at, facing);
        s->frameStats[0].Hull = crowd.wildHulls ? static_cast<float>(next(600) - 100) : static_cast<float>(10 + next(50));
        if (twin) {
            // A twin of the one before: the same side, kind, hull and marks,
            // the same value.
            const cssShip* t = ships.back();
            s->frameStats[0].Hull = t->frameStats[0].Hull;
            s->pComputer->aiIsAttacked[0] = t->pComputer->aiIsAttacked[0];
            s->pComputer->iCapture = t->pComputer->iCapture;
            s->bCanBeAttacked = t->bCanBeAttacked;
            s->iFogowar = t->iFogowar;
            ships.push_back(s);
            continue;
        }
        switch (next(10)) {
            case 0: s->bCanBeAttacked = 0; break;
            case 1: s->vKnownToOwnSide(); break;
            case 2: s->pComputer->iCapture = 1; break;
            case 3: s->pComputer->aiIsAttacked[0] = 1 + next(3); break;
            default: break;
        }
        ships.push_back(s);
    }
    // A destroyer whose centre lies just beyond the second sensor's reach of
    // the first ship, its hull well inside it.
    ships.push_back(r.Ship(r.types.destroyer, r.types.destroyerModel, 1,
                           ships[0]->TranslationVector + D3DVECTOR(0, 0, wideRange + 1.0f),
                           ships[0]->TranslationVector + D3DVECTOR(0, 0, wideRange + 101.0f)));
    ships[7]->bDestroy(false);
    if (crowd.unarmedEvery2)
        for (size_t i = 0; i < ships.size(); i += 6) ships[i]->pWeapon.reset();
    // An enemy far beyond the collision range: no neighbour of anybody.
    cssShip* stranger = r.Fighter(1, D3DVECTOR(200000, 0, 0), D3DVECTOR(200000, 0, 100));
    r.vNear();
    int chosen = 0;
    bool negativeLead = false;
    for (int k = 0; k < 30; ++k) {
        cssShip* x = ships[static_cast<size_t>(3 * k)];
        if (x->bDestroyed) continue;
        cssBodyComputer* c = x->pComputer.get();
        for (int doctrine : {DOCTRINE_AGGRESSIVE, DOCTRINE_NEUTRAL}) {
            SCOPED_TRACE(::testing::Message() << "ship " << 3 * k << " doctrine " << doctrine);
            c->iDoctrine = doctrine;
            c->fAIRange = 0.0f;
            c->bProximityValid = 0;
            c->prOrgDocPosition = doctrine == DOCTRINE_NEUTRAL ? x->TranslationVector + D3DVECTOR(0, 0, 400)
                                                               : D3DVECTOR(0, 0, 0);
            cssBodyTransform* h = c->prCheckProximityForAI(x);
            // The reach of the range step: the second sensor's, which every
            // ship of the crowd shares (nobody reaches farther).
            const float range = doctrine == DOCTRINE_NEUTRAL ? wideRange : -1.0f;
            if (doctrine == DOCTRINE_NEUTRAL) {
                EXPECT_EQ(c->fAIRange, h ? wideRange : 0.0f);
            }
            EXPECT_EQ(h, pPlainProximityChoice(x, range, c->prOrgDocPosition, doctrine == DOCTRINE_NEUTRAL));
            // The check works out its last choice first: whichever body that
            // was, the same one wins (a twin of equal value ahead of it in the
            // list or behind it, a body it passes over, a neighbour beyond the
            // reach, a body that is no neighbour, a destroyed one).
            std::vector<cssShip*> formers = ships;
            formers.push_back(stranger);
            for (size_t i = 0; i < formers.size(); ++i) {
                c->prProximityTarget.vSet(formers[i]);
                c->fAIRange = 0.0f;
                c->bProximityValid = 0;
                EXPECT_EQ(c->prCheckProximityForAI(x), h) << "after choosing ship " << i;
            }
            // One preparation of the body serves every target; the ceiling
            // never lies below the value.
            EngagementShooter prepared;
            vPrepareEngagement(x, -1, prepared);
            alike += prepared.mode != EngagementShooter::kTarget;
            for (cssShip* t : ships) {
                const float v = fEngagementValue(prepared, t);
                EXPECT_EQ(v, fGetEngagementValue(x, t, -1));
                if (v > 0.0f) {
                    EXPECT_FALSE(bEngagementCannotPass(prepared, t, std::nextafter(v, 0.0f)))
                        << "a target passed over that would have led";
                }
            }
            if (h) {
                ++chosen;
                negativeLead = negativeLead || fEngagementValue(prepared, h) < 0.0f;
            }
        }
    }
    EXPECT_GT(chosen, 10);
    return negativeLead;
}

TEST_F(Reactions, TheProximityCheckChoosesAsAPlainPassOverItsListWould) {
    const ProximityCrowd crowds[] = {
        {"a close crowd of fighters", 3000, 700.0f, 0, false, 0.0f, 0.0f, false},
        {"a crowd past thirty reaches", 24000, 60.0f, 0, false, 0.0f, 0.0f, false},
        {"fighters and destroyers with hulls past both ends", 6000, 700.0f, 4, true, 0.0f, 0.0f, false},
        {"a wide mixed crowd", 24000, 60.0f, 5, true, 0.0f, 0.0f, false},
        {"weights against distance and class", 6000, 700.0f, 4, true, -0.3f, -0.5f, false},
        {"a wide crowd that favours the far ones", 24000, 60.0f, 5, true, -0.3f, -0.5f, false},
        {"a crowd half of whose bodies carry no weapons", 6000, 700.0f, 4, true, 0.0f, 0.0f, true},
    };
    cssSensorStats wide = types.sensor;
    wide.fRange = 1500.0f;  // the second sensor
    types.fighter.type.apSensor[1] = &wide;
    types.destroyer.type.apSensor[1] = &wide;
    for (const ProximityCrowd& crowd : crowds) {
        SCOPED_TRACE(crowd.what);
        world.vClear();
        g_CombatTargeting = saved;
        g_CombatTargeting.fMultiTargetFactor = 0.5f;
        types.blaster.fMaxRange = crowd.blasterReach;
        for (int k = 0; k < 6; ++k) {
            if (crowd.distanceWeight != 0.0f) g_CombatTargeting.afWeights[2][k] = crowd.distanceWeight;
            if (crowd.classWeight != 0.0f) g_CombatTargeting.afWeights[3][k] = crowd.classWeight;
        }
        int alike = 0;
        const bool negativeLead = bCompareOnCrowd(*this, crowd, wide.fRange, alike);
        EXPECT_EQ(alike > 0, crowd.unarmedEvery2);
        // Past thirty reaches some choices lead with values below 0.
        if (crowd.spread > 30.0f * crowd.blasterReach) {
            EXPECT_TRUE(negativeLead);
        }
    }
}

// Thirty reaches (and the target's radius) away the distance term drops from
// its slope to -6. On either side of that border and a hair past it, in
// every direction from the mount and with weights of either sign and hulls
// past both ends of the frame's, a lead below the value is never taken for
// one the target cannot pass, and a lead far above every value always is.
TEST_F(Reactions, TheCeilingOfATargetNearThirtyReachesNeverLiesBelowItsValue) {
    types.blaster.fMaxRange = 60.0f;
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(30, 0, 100));
    struct Weights {
        const char* what;
        int row;  // the weight table's row set to `value` (-1: the defaults)
        float value;
    } const weights[] = {
        {"the defaults", -1, 0.0f},
        {"against distance", 2, -0.3f},
        {"against facing", 0, -1.0f},
        {"against the barrel's facing", 1, -2.0f},
        {"against class", 3, -0.5f},
        {"against hits", 4, -2.0f},
    };
    const float factors[] = {0.5f, 0.999f, 1.0f, 1.0004f, 1.0006f, 1.001f, 1.01f, 2.0f, 40.0f};
    const D3DVECTOR directions[] = {D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, -1), D3DVECTOR(1, 0, 0),
                                    D3DVECTOR(0.6f, 0.0f, 0.8f), D3DVECTOR(-0.48f, 0.6f, -0.64f)};
    const float hulls[] = {-100.0f, 0.0f, 30.0f, 500.0f};
    std::vector<cssShip*> targets;
    for (size_t k = 0; k < std::size(factors) * std::size(directions) * std::size(hulls); ++k)
        targets.push_back(Fighter(1, D3DVECTOR(0, 0, 0), directions[k % std::size(directions)]));
    for (const Weights& w : weights) {
        SCOPED_TRACE(w.what);
        g_CombatTargeting = saved;
        if (w.row >= 0)
            for (int k = 0; k < 6; ++k) g_CombatTargeting.afWeights[w.row][k] = w.value;
        EngagementShooter prepared;
        vPrepareEngagement(x, -1, prepared);
        ASSERT_EQ(prepared.mode, EngagementShooter::kTarget);
        size_t n = 0;
        int beyond = 0;
        for (const float factor : factors)
            for (const D3DVECTOR& d : directions)
                for (size_t h = 0; h < std::size(hulls); ++h) {
                    cssShip* t = targets[n++];
                    t->frameStats[0].Hull = hulls[h];
                    const float border = 30.0f * prepared.R + t->fRadiusMax;
                    t->TranslationVector = prepared.P + d * (border * factor);
                    SCOPED_TRACE(::testing::Message() << "factor " << factor << " hull " << hulls[h]);
                    const float v = fEngagementValue(prepared, t);
                    if (v > 0.0f) {
                        EXPECT_FALSE(bEngagementCannotPass(prepared, t, std::nextafter(v, 0.0f)));
                    }
                    // The bound that leaves the direction out never lies
                    // below the terms either.
                    const float terms = fEngagementTermsOf(prepared, t);
                    EXPECT_GE(EngagementTermsBound(prepared).fAbove(rEngagementReachOf(prepared, t)), terms);
                    EXPECT_EQ(fEngagementTermsOf(prepared, rEngagementReachOf(prepared, t)), terms);
                    EXPECT_TRUE(bEngagementCannotPass(prepared, t, 1.0e6f));
                    beyond += factor > 1.0f && v >= 0.0f;
                }
        if (w.row == 2) {
            EXPECT_GT(beyond, 0);  // far targets lead with values of 0 or more
        }
    }
}

// --- The afterburner ----------------------------------------------------------------------------------

// With a hostile in reach and no attack of its own, each tick burns one
// charge and raises the engine limits by the afterburner factor; an empty
// afterburner recharges; with nobody near it recharges up to its maximum.
TEST_F(Reactions, TheAfterburnerBurnsWhileAHostileIsNear) {
    types.fighter.engine.fSpeed = 10.0f;
    types.fighter.engine.fThrust = 4.0f;
    types.fighter.engine.iAfterBurner = 2;
    types.fighter.engine.iAfterBurnerRecharge = 5;
    types.fighter.engine.fAfterBurnerFactor = 1.5f;
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    ASSERT_TRUE(x->pEngine && x->pComputer);
    ASSERT_EQ(x->iAfterBurner, 2);
    x->iAfterBurnerRecharge = 3;
    // Alone: the recharge climbs to its maximum and stops there.
    for (int i = 0; i < 4; ++i) x->vUpdAfterBurner();
    EXPECT_EQ(x->iAfterBurnerRecharge, 5);
    EXPECT_EQ(x->iAfterBurner, 2);
    Fighter(1, D3DVECTOR(0, 0, 600));
    vNear();
    const float mass = x->fMass != 0.0f ? x->fMass : 12.34567f;
    x->pComputer->bProximityValid = 0;
    x->vUpdAfterBurner();
    EXPECT_EQ(x->iAfterBurner, 1);
    EXPECT_EQ(x->bAfterBurnerActive, 1);
    EXPECT_FLOAT_EQ(x->fTranslationSpeedMax, 2.5f * 10.0f);
    EXPECT_FLOAT_EQ(x->fTranslationAccelMax, 2.5f * 4.0f / mass);
    x->pComputer->bProximityValid = 0;
    x->vUpdAfterBurner();  // the last charge: spent, the recharge starts from 0
    EXPECT_EQ(x->iAfterBurner, 0);
    EXPECT_EQ(x->bAfterBurnerActive, 0);
    EXPECT_EQ(x->iAfterBurnerRecharge, 0);
    for (int i = 0; i < 5; ++i) {
        x->pComputer->bProximityValid = 0;
        x->vUpdAfterBurner();
    }
    EXPECT_EQ(x->iAfterBurnerRecharge, 5);
    EXPECT_EQ(x->iAfterBurner, 2);  // charged again
    // On an attack of its own it does not burn.
    x->prGiveMission(MISSION_ATTACK, nullptr, nullptr, nullptr, 1, 0);
    x->pComputer->bProximityValid = 0;
    x->vUpdAfterBurner();
    EXPECT_EQ(x->iAfterBurner, 2);
}

// --- Doctrine upkeep, retreat and fall-back ----------------------------------------------------------

struct Bases : AIReactionServices {
    explicit Bases(WorldHarness& w) : world(&w) {}
    cssBodyTransform* base = nullptr;
    std::vector<cssBodyTransform*> navs;
    std::vector<cssBodyTransform*> made;
    cssBodyModel marker;
    WorldHarness* world;
    qel::Installed<AIReactionServices>::Scope scope{this};
    cssBodyTransform* prFindNearestBase(cssBodyTransform*, bool) override { return base; }
    int iNavPointCount() override { return static_cast<int>(navs.size()); }
    cssBodyTransform* pNavPointAt(int i) override { return navs[static_cast<size_t>(i)]; }
    bool bIsRallyPoint(const cssBodyTransform*) override { return true; }
    bool bIsRetreatable(const cssBodyTransform*) override { return true; }
    cssBodyTransform* prCreateNavPoint(int owner, const D3DVECTOR& at) override {
        cssBody* nav = world->pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, at);
        nav->iOwner = owner;
        made.push_back(nav);
        return nav;
    }
};

TEST_F(Reactions, RetreatByBandBaseAndRallyPoint) {
    Bases bases(world);
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* base = Fighter(0, D3DVECTOR(0, 0, 20000));
    bases.base = base;
    // Band 0: never a base or a rally point; the answer is 1.
    EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 0, nullptr, false), 1);
    EXPECT_EQ(iTask(x), MISSION_FREE);
    // Band 1 (10000): the base is too far; band 2 (50000) takes it.
    EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 1, base, false), 1);
    EXPECT_EQ(iTask(x), MISSION_FREE);
    EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 2, base, false), 1);
    EXPECT_EQ(iTask(x), MISSION_REACH);
    EXPECT_EQ(pTask(x)->iMissionSource, 1);
    // A retreat under way blocks a second one.
    EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 2, base, false), 0);
    // A nearer rally point of the team wins over the base, outside the sensor range.
    x->prGiveMission(MISSION_FREE);
    cssBody* rally = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 8000));
    rally->iTeamId = x->iTeamId;
    bases.navs = {rally};
    EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 2, base, false), 0);
    EXPECT_EQ(iTask(x), MISSION_REACHNAVPOINT);
    // An enemy near the rally point makes it no refuge.
    x->prGiveMission(MISSION_FREE);
    Fighter(1, D3DVECTOR(0, 0, 8100));
    EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 2, base, false), 1);
    EXPECT_EQ(iTask(x), MISSION_REACH);
}

// A rally point is a refuge only beyond the body's sensor range and inside
// the world's bounds; otherwise the base (band 2) takes the retreat.
TEST_F(Reactions, ARallyPointNearTheBodyOrOutsideTheWorldIsNoRefuge) {
    Bases bases(world);
    world.vSetBounds(D3DVECTOR(-30000, -1000, -30000), D3DVECTOR(30000, 1000, 30000));
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* base = Fighter(0, D3DVECTOR(0, 0, 20000));
    bases.base = base;
    const float r = fAISensorRange(x);
    ASSERT_GT(r, 0.0f);
    ASSERT_LT(r, 7000.0f);
    struct Case {
        const char* what;
        D3DVECTOR at;
        int answer, task;
    };
    const Case cases[] = {
        {"beyond the sensor range, inside the world", D3DVECTOR(0, 0, 8000), 0, MISSION_REACHNAVPOINT},
        {"inside the sensor range", D3DVECTOR(0, 0, 0.5f * r), 1, MISSION_REACH},
        {"outside the world's bounds", D3DVECTOR(0, 5000, 8000), 1, MISSION_REACH},
        {"farther than the base", D3DVECTOR(0, 0, -25000), 1, MISSION_REACH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        x->prGiveMission(MISSION_FREE);
        cssBody* rally = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, c.at);
        rally->iTeamId = x->iTeamId;
        bases.navs = {rally};
        EXPECT_EQ(cssBodyTransform::iReactToThreat(x, 2, base, false), c.answer);
        EXPECT_EQ(iTask(x), c.task);
        ASSERT_NE(pTask(x), nullptr);
        EXPECT_EQ(pTask(x)->iMissionSource, 1);
        rally->bDestroy(false);
    }
}

TEST_F(Reactions, FallBackMakesANavPointOrRetreatsFromAFasterThreat) {
    Bases bases(world);
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* t = Fighter(1, D3DVECTOR(0, 0, 1000));
    // As fast: a nav point one sensor range (3000) away from the threat.
    x->pComputer->vCheckFallBack(x, t);
    ASSERT_EQ(bases.made.size(), 1u);
    EXPECT_NEAR(bases.made[0]->TranslationVector.z, -3000.0f, 1e-3f);
    ASSERT_EQ(iTask(x), MISSION_REACHNAVPOINT);
    EXPECT_EQ(pTask(x)->iMissionSource, 1);
    // Once under way nothing more is made.
    x->pComputer->vCheckFallBack(x, t);
    EXPECT_EQ(bases.made.size(), 1u);
    // A faster threat: a retreat instead (no base here: nothing is given).
    x->prGiveMission(MISSION_FREE);
    t->fSpeedValue = x->fSpeedValue + 1.0f;
    x->pComputer->vCheckFallBack(x, t);
    EXPECT_EQ(bases.made.size(), 1u);
    EXPECT_EQ(iTask(x), MISSION_FREE);
}

TEST_F(Reactions, DoctrineUpkeepRetreatsWhenHurtAndKeepsGivenTasks) {
    Bases bases(world);
    cssShip* x = Fighter(0, D3DVECTOR(0, 0, 0));
    bases.base = Fighter(0, D3DVECTOR(0, 0, 5000));
    cssBodyComputer* c = x->pComputer.get();
    c->afRetreatAtDamage[0] = 0.5f;
    c->aiRepairRange[0] = 1;
    EXPECT_TRUE(c->bUpdateDoctrine(x));  // sound: keep going
    x->frameStats[0].Hull = 20.0f;       // a third of its hull
    EXPECT_TRUE(c->bUpdateDoctrine(x));
    EXPECT_EQ(iTask(x), MISSION_REACH);
    EXPECT_EQ(pTask(x)->iMissionSource, 1);
    // A task the player gave (source 2) is never overridden.
    x->prGiveMission(MISSION_FREE);
    x->prGiveMission(MISSION_PATROL)->iMissionSource = 2;
    EXPECT_FALSE(c->bUpdateDoctrine(x));
    EXPECT_EQ(iTask(x), MISSION_PATROL);
}

// Out of torpedoes or missiles with a base inside the refit band: a refit
// the AI marks as its own; a loaded tube or missiles left keep it going.
TEST_F(Reactions, DoctrineUpkeepRefitsAnEmptyTubeOrMagazine) {
    Bases bases(world);
    cssWeaponStats torpedo = types.blaster;
    vSetWeaponRow(torpedo, "TORPEDO", WEAPON_TORPEDO, 150.0f, 0.01f, 1.0f);
    cssBodyModel tubeModel = types.fighterModel;
    tubeModel.nodes.push_back(MakeNode("TPDO01", MESHALIAS_TRANSFORM, {2, -1, -1}, {4, 1, 1}));
    TestUnitType boat(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    boat.type.apSensor[0] = &types.sensor;
    boat.type.aWeaponSlots[0].pWeapon = &types.blaster;
    boat.type.aWeaponSlots[1].pWeapon = &torpedo;
    TestUnitType launcher(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    launcher.type.apSensor[0] = &types.sensor;
    launcher.type.aWeaponSlots[0].pWeapon = &types.blaster;
    launcher.frame.iMissiles = launcher.frame.iNumberOfMissiles = 2;
    struct ClearWorldFirst {
        WorldHarness& w;
        ~ClearWorldFirst() { w.vClear(); }
    } clearFirst{world};
    bases.base = Fighter(0, D3DVECTOR(0, 0, 5000));
    // The torpedo boat: loaded, then fired.
    cssShip* x = Ship(boat, tubeModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    ASSERT_EQ(x->pWeapon->iTorpedoMounts, 1);
    x->pComputer->aiRefit[0] = 1;  // within 10000
    EXPECT_TRUE(x->pComputer->bUpdateDoctrine(x));
    EXPECT_EQ(iTask(x), MISSION_FREE);
    BodyNode* tube = x->pWeapon->pGetWeaponMount(x->pWeapon->iMountCount - 1);
    ASSERT_STREQ(tube->name.c_str(), "TPDO01");
    tube->uDrawFlags &= ~1u;
    // Refitting switched off: nothing.
    x->pComputer->bRefit = 0;
    EXPECT_TRUE(x->pComputer->bUpdateDoctrine(x));
    EXPECT_EQ(iTask(x), MISSION_FREE);
    x->pComputer->bRefit = 1;
    EXPECT_FALSE(x->pComputer->bUpdateDoctrine(x));
    ASSERT_EQ(iTask(x), MISSION_REFIT);
    EXPECT_EQ(pCommandTarget(*pTask(x)->prGetCommand(0)), bases.base);
    EXPECT_EQ(pTask(x)->iMissionSource, 1);
    // The missile carrier: out of missiles, and a base beyond the band is none.
    cssShip* m = Ship(launcher, types.fighterModel, 0, D3DVECTOR(0, 0, -6000), D3DVECTOR(0, 0, 100));
    m->pComputer->aiRefit[0] = 1;
    EXPECT_TRUE(m->pComputer->bUpdateDoctrine(m));
    m->frameStats[0].iNumberOfMissiles = 0;
    EXPECT_TRUE(m->pComputer->bUpdateDoctrine(m));  // 11000 from the base
    EXPECT_EQ(iTask(m), MISSION_FREE);
    m->pComputer->aiRefit[0] = 2;  // within 50000
    EXPECT_FALSE(m->pComputer->bUpdateDoctrine(m));
    ASSERT_EQ(iTask(m), MISSION_REFIT);
    EXPECT_EQ(pTask(m)->iMissionSource, 1);
}

// A fast docking protects a body once it is past its approach (stage above
// 2); a fast undocking until it is clear (stage 2 or less).
TEST_F(Reactions, FastDockingStagesDecideWhetherABodyCanBeAttacked) {
    struct StagedDocking : cssCommandStandin, cssDockingState {
        int32_t stage;
        StagedDocking(int32_t type, int32_t s) : cssCommandStandin(type), stage(s) {}
        int32_t iGetDockingState() const override { return stage; }
    };
    cssShip* f = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* e = Fighter(1, D3DVECTOR(0, 0, 500));
    struct Stage {
        bool dock;
        int stage;
        bool attackable;
    };
    const Stage stages[] = {{true, 0, true},   {true, 2, true},   {true, 3, false}, {true, 5, false},
                            {false, 0, false}, {false, 2, false}, {false, 3, true}, {false, 4, true}};
    for (const Stage& st : stages) {
        SCOPED_TRACE(std::string(st.dock ? "docking at stage " : "undocking at stage ") + std::to_string(st.stage));
        auto* m = new cssMission(st.dock ? MISSION_FAST_DOCK : MISSION_FAST_UNDOCK);
        auto* o = new cssOrder(st.dock ? ORDER_FAST_DOCK : ORDER_FAST_UNDOCK);
        o->iAddCommand(new StagedDocking(st.dock ? COMMAND_FAST_DOCK : COMMAND_FAST_UNDOCK, st.stage));
        m->iAddOrder(o);
        // At the head of the queue (an armed ship's defend would be judged instead).
        e->vClearMissions(true);
        e->iAddMission(m);
        ASSERT_EQ(e->pGetMission(0), m);
        EXPECT_EQ(CanBeAttacked(f, e, true), st.attackable);
    }
    e->vClearMissions(true);
    e->prGiveMission(MISSION_FREE);
}

// --- Doctrine reactions beyond fighters ---------------------------------------------------------------

TEST_F(Reactions, CapitalShipsReactWithTheirCapitalAttackAndDreadnaughtsMayRam) {
    const float savedRam = g_Simulation.fDreadnaughtRamFactor;
    struct Case {
        const char* what;
        int iType, iDoctrine;
        bool bQueuedCapitalAttack;
        float fRamFactor;
        int iExpectedHead;  // the task (beside the defend) afterwards, or the ram queued
        bool bAnchored;     // the anchor now holds the hostile's position
    };
    const Case cases[] = {
        {"aggressive: a capital attack on the hostile", DESTROYER, 0, false, 0.0f, MISSION_CAPITAL_ATTACK, false},
        {"always attack: the same, anchored", DESTROYER, 1, false, 0.0f, MISSION_CAPITAL_ATTACK, true},
        {"a dreadnaught already attacking rams on a sure draw", DREADNAUGHT, 0, true, 1.0f, MISSION_RAM, false},
        {"a dreadnaught already attacking keeps it on a failed draw", DREADNAUGHT, 0, true, -1.0f,
         MISSION_CAPITAL_ATTACK, false},
    };
    for (const Case& c : cases) {
        g_Simulation.fDreadnaughtRamFactor = c.fRamFactor;
        TestUnitType big(SHIP_CAPITAL, c.iType, 200.0f, 2.0f, 2.5f, 6.0f, 8.0f);
        big.type.apSensor[0] = &types.sensor;
        big.type.apDefense[0] = &types.shield;
        big.type.aWeaponSlots[0].pWeapon = &types.blaster;
        cssShip* x = Ship(big, types.destroyerModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
        cssShip* h = Fighter(1, D3DVECTOR(0, 0, 600));
        vNear();
        ASSERT_NE(x->pWeapon, nullptr) << c.what;
        cssBodyComputer* comp = x->pComputer.get();
        comp->iDoctrine = c.iDoctrine;
        if (c.bQueuedCapitalAttack) {
            auto* m = new cssMission(MISSION_CAPITAL_ATTACK, h, h, nullptr, x);
            x->vInsertMission(m, x->iGetCurrentPriority() - 1);
        }
        const int before = x->iMissionCount();
        x->vCapitalDoctrineAI(const_cast<cssMission*>(pTask(x)));
        ASSERT_NE(pTask(x), nullptr) << c.what;
        if (c.iExpectedHead == MISSION_RAM) {
            EXPECT_NE(x->prFindMission(MISSION_RAM), nullptr) << c.what;
        } else {
            EXPECT_EQ(iTask(x), c.iExpectedHead) << c.what;
            EXPECT_EQ(x->prFindMission(MISSION_RAM), nullptr) << c.what;
        }
        if (c.iExpectedHead != MISSION_RAM && c.bQueuedCapitalAttack) {
            EXPECT_EQ(x->iMissionCount(), before) << c.what << ": the capital attack on the hostile runs on";
        }
        if (c.iExpectedHead == MISSION_CAPITAL_ATTACK && !c.bQueuedCapitalAttack) {
            EXPECT_EQ(pCommandTarget(*pTask(x)->prGetCommand(0)), h) << c.what;
            EXPECT_EQ(pTask(x)->iMissionSource, 1) << c.what;
            EXPECT_EQ(comp->bDoctrineRequest, 1) << c.what;
        }
        EXPECT_EQ(!bIsNullVector(comp->prOrgDocPosition), c.bAnchored) << c.what;
        world.vClear();
    }
    g_Simulation.fDreadnaughtRamFactor = savedRam;
}

TEST_F(Reactions, TheAnchorCallsBackFightersAndCapitalShipsByTheirOwnRules) {
    // No hostile, an anchor stored, a defend and one task queued: a
    // fighter heads home; a capital ship counts its
    // defend and keeps the task (its owner is no computer and the return
    // setting is off). Both forget the anchor.
    Bases bases(world);
    cssShip* fighter = Fighter(0, D3DVECTOR(0, 0, 0));
    cssShip* capital = Ship(types.destroyer, types.destroyerModel, 0, D3DVECTOR(0, 0, 5000), D3DVECTOR(0, 0, 0));
    for (cssShip* s : {fighter, capital}) {
        ASSERT_NE(s->prFindMission(MISSION_DEFEND), nullptr);
        s->vInsertMission(new cssMission(MISSION_PATROL, nullptr, nullptr, nullptr, s), s->iGetCurrentPriority() - 1);
        s->pComputer->iDoctrine = 1;
        s->pComputer->prOrgDocPosition = D3DVECTOR(100, 0, 100);
    }
    fighter->vFighterDoctrineAI(const_cast<cssMission*>(pTask(fighter)));
    capital->vCapitalDoctrineAI(const_cast<cssMission*>(pTask(capital)));
    const cssMission* home = fighter->prFindMission(MISSION_REACHNAVPOINT);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->iMissionSource, 1);
    EXPECT_EQ(capital->prFindMission(MISSION_REACHNAVPOINT), nullptr);
    EXPECT_EQ(capital->iMissionCount(), 2);
    EXPECT_EQ(iTask(capital), MISSION_PATROL);
    EXPECT_EQ(bases.made.size(), 1u);
    for (cssShip* s : {fighter, capital}) EXPECT_TRUE(bIsNullVector(s->pComputer->prOrgDocPosition));
}

TEST_F(Reactions, AFreeBuilderGoesToRepairTheNearestDamagedShipOfItsSideThatIsOutOfTheFight) {
    TestUnitType builderType(SHIP_SPECIAL, BUILDER, 80.0f, 1.0f, 3.0f, 3.0f, 4.0f);
    builderType.type.apSensor[0] = &types.sensor;
    cssShip* builder = Ship(builderType, types.fighterModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* sound = Fighter(0, D3DVECTOR(0, 0, 300));
    cssShip* fighting = Fighter(0, D3DVECTOR(0, 0, 400));
    cssShip* enemy = Fighter(1, D3DVECTOR(0, 0, 500));
    cssShip* far = Fighter(0, D3DVECTOR(0, 0, 2500));
    cssShip* hurt = Fighter(0, D3DVECTOR(0, 0, 1500));
    for (cssShip* s : {fighting, enemy, far, hurt}) s->frameStats[0].Hull = 10.0f;
    fighting->prGiveMission(MISSION_ATTACK, enemy, enemy);
    vNear();
    ASSERT_EQ(builder->iGetUnitType(), BUILDER);
    builder->vBuilderDoctrineAI();
    ASSERT_EQ(iTask(builder), MISSION_BOARD);
    EXPECT_EQ(pCommandTarget(*pTask(builder)->prGetCommand(0)), hurt);
    EXPECT_EQ(pTask(builder)->iMissionSource, 1);
    (void)sound;
    // A busy builder goes nowhere.
    const int queued = builder->iMissionCount();
    builder->vBuilderDoctrineAI();
    EXPECT_EQ(builder->iMissionCount(), queued);
    world.vClear();  // before the builder's unit type goes
}

// A troop transport with a pod aboard, under doctrine 0, boards the last
// disabled enemy in reach, in neighbour-list order, that still has an
// attack spot nobody claims: not a working enemy, one out of reach, one
// without spots, one whose spots a landed commando claims, nor its own
// side's. Another doctrine of a human player, or no pod aboard, boards
// nothing.
TEST_F(Reactions, ATroopTransportBoardsTheLastDisabledEnemyInReachWithAFreeSpot) {
    TestUnitType transportType(SHIP_SPECIAL, TROOP_TRANSPORT, 80.0f, 1.0f, 3.0f, 3.0f, 4.0f);
    transportType.type.apSensor[0] = &types.sensor;
    cssBodyModel transportModel;
    transportModel.name = "transport";
    transportModel.fRadius = 10.0f;
    BodyNode pod = MakeNode("POD01", MESHALIAS_NONE, D3DVECTOR(-1, -1, -1), D3DVECTOR(1, 1, 1));
    pod.partName = pod.name;
    transportModel.nodes.push_back(pod);
    cssShip* t = Ship(transportType, transportModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_TRUE(t->pSubSystem && t->pSubSystem->pDetachable);
    auto enemy = [&](const D3DVECTOR& at, int owner, bool disabled, int spots) {
        cssShip* s = Fighter(owner, at);
        if (disabled) s->bSetDisabled(1, 0);
        for (int i = 0; i < spots; ++i) {
            BodyPath p;
            p.iMark = 1;
            p.points = {D3DVECTOR(0, 5, 0)};
            s->pathTable.paths.push_back(p);
        }
        return s;
    };
    cssShip* first = enemy(D3DVECTOR(0, 0, 300), 1, true, 2);
    cssShip* second = enemy(D3DVECTOR(300, 0, 0), 1, true, 1);
    enemy(D3DVECTOR(0, 300, 0), 1, false, 1);        // working
    enemy(D3DVECTOR(0, 0, 9000), 1, true, 1);        // out of reach
    enemy(D3DVECTOR(-300, 0, 0), 1, true, 0);        // no attack spot
    enemy(D3DVECTOR(0, -300, 0), 0, true, 1);        // its own side
    cssShip* claimed = enemy(D3DVECTOR(0, 0, -300), 1, true, 1);
    cssBodyModel figure;
    auto* landed = new cssCharacter(&figure, nullptr, 1, D3DVECTOR(0, 5, -300), D3DVECTOR(0, 5, -299));
    landed->prParent.vSet(claimed);
    vNear();
    // The one the walk must take: the last of the two open ones in list order.
    const cssBodyTransform* expected = nullptr;
    for (const stcProximity* p = t->pGetProximities(); p; p = p->pNext)
        if (p->prOther == first || p->prOther == second) expected = static_cast<const cssBodyTransform*>(p->prOther);
    ASSERT_NE(expected, nullptr);

    t->pComputer->iDoctrine = 1;
    t->vTroopTransportDoctrineAI();
    EXPECT_EQ(t->prFindMission(MISSION_BOARD), nullptr);
    t->pComputer->iDoctrine = 0;
    t->pSubSystem->pDetachable->vSetVisible(0, false);
    t->vTroopTransportDoctrineAI();
    EXPECT_EQ(t->prFindMission(MISSION_BOARD), nullptr);
    t->pSubSystem->pDetachable->vSetVisible(0, true);
    t->vTroopTransportDoctrineAI();
    ASSERT_EQ(iTask(t), MISSION_BOARD);
    EXPECT_EQ(pCommandTarget(*pTask(t)->prGetCommand(0)), expected);
    EXPECT_EQ(pTask(t)->iMissionSource, 1);
    EXPECT_EQ(t->pComputer->bDoctrineRequest, 1);
    landed->prParent.vSet(nullptr);
    world.vClear();  // before the transport's unit type goes
}

// --- Launch spots ------------------------------------------------------------------------------------

// A reach of a spy satellite towards the carrier's spot (in the carrier's frame).
void vHeadForSpot(cssShip* spy, cssBodyTransform* carrier, const D3DVECTOR& spot) {
    auto* m = new cssMission(MISSION_REACH);
    auto* o = new cssOrder(ORDER_REACH);
    auto* reach = new cssCommandStandin(COMMAND_REACH);
    reach->prTarget.vSet(carrier);
    reach->rPoint = spot;
    o->iAddCommand(reach);
    m->iAddOrder(o);
    spy->iAddMission(m);
}

TEST_F(Reactions, LaunchSpotsSkipThoseTakenAndReadOnlyTheirPoints) {
    cssBodyModel carrierModel = types.fighterModel;
    carrierModel.name = "carrier";
    BodySpotGroup spies;
    spies.iKind = 3;
    spies.iCount = 5;  // more than the points it has
    spies.points = {D3DVECTOR(10, 0, 0), D3DVECTOR(-10, 0, 0)};
    carrierModel.spots = {BodySpotGroup{2, 0, {D3DVECTOR(0, 10, 0)}}, spies};
    cssShip* carrier = Ship(types.fighter, carrierModel, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(carrier, false).x, 10.0f);
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot2(carrier, false).y, 10.0f);
    // A spy satellite heading for the first spot takes it.
    TestUnitType spyType(SHIP_SATELLITE, 45, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    cssShip* spy = Ship(spyType, types.fighterModel, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(0, 0, 0));
    vHeadForSpot(spy, carrier, D3DVECTOR(10, 0, 0));
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(carrier, false).x, -10.0f);
    // The switch turns the search off.
    g_BodyTuning.bNoSpotSearch = 1;
    EXPECT_TRUE(bIsNullVector(cssBodyTransform::rGetFreeSpot3(carrier, false)));
    g_BodyTuning.bNoSpotSearch = 0;
    world.vClear();
}

// Counting what the carrier holds, a spy docked in one of its slots uses up
// a spot as well, but only once: a held spy already heading for a spot has
// taken that one.
TEST(LaunchSpots, HeldUnitsInTheDockingSlotsUseUpASpotOnce) {
    CarrierWorld cw(CarrierSpecOf(1, 0, 1, 1, 1));
    ASSERT_NE(cw.door, nullptr);
    ASSERT_FALSE(cw.door->ppDocked.empty());
    BodySpotGroup spots;
    spots.iKind = 3;
    spots.iCount = 2;
    spots.points = {D3DVECTOR(10, 0, 0), D3DVECTOR(-10, 0, 0), D3DVECTOR(0, 0, -10)};
    cw.carrier->model.spots = {spots};
    TestUnitType spyType(SHIP_SATELLITE, 45, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    cssShip* spy = cw.Ship(spyType, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_TRUE(cw.door->bSetDocked(spy, 0));
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(cw.carrier, false).x, 10.0f);
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(cw.carrier, true).x, -10.0f);
    // Heading for the first spot, the held spy takes that one and no other.
    vHeadForSpot(spy, cw.carrier, D3DVECTOR(10, 0, 0));
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(cw.carrier, true).x, -10.0f);
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(cw.carrier, false).x, -10.0f);
    cw.door->pTakeDocked(0);
    cw.world.vClear();
}

}  // namespace
