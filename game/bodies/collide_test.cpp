// The collision response: the exempt pairs (by team, kind and head
// mission), the damage both sides take, the glance of a moving ship and the
// push of a resting one, the mass ratio, the bounce off satellites and
// asteroids, and the contacts ships and satellites answer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/collide.h"
#include "game/bodies/formation.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/satellite.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/scene/motion/collisions.h"
#include "game/world/testing/worldharness.h"

namespace {

float fLen(const D3DVECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The fixture keeps the process-wide settings and tuning as it found them, swaps in known values
// and puts the old ones back, so tests don't leak into each other. Most tests build ships, hand
// vCollide a contact made by Contact and read speed and hull afterwards, without running a
// collision pass. The asteroid and debris damage factors are not among the saved values, so a test
// that changes one restores it itself.
class Collide : public ::testing::Test {
protected:
    // These initialisers run before the constructor body, so they capture the settings before that
    // body overwrites them. Moving the saves below the assignments would make the destructor
    // restore the test values.
    int iFriendly = g_Settings.Bodies.friendly_collision;
    int iMass = g_Settings.Bodies.flag_use_ship_collision_mass;
    float fK = g_Settings.Bodies.collision_damage_factor;
    BodyTuning tuning = g_BodyTuning;
    WorldHarness world{3, 17};
    TestUnitType ship{SHIP_FIGHTER, LIGHT_FIGHTER, 1000.0f, 0.0f, 10.0f, 3.0f, 2.0f};
    TestUnitType heavy{SHIP_CAPITAL, DESTROYER, 1000.0f, 0.0f, 10.0f, 3.0f, 400.0f};
    TestUnitType base{STRUCTURE, 40, 1000.0f, 0.0f, 0.0f, 0.0f, 50.0f};
    cssBodyModel model;
    Collide() {
        model.name = "hull";
        model.fRadius = 10.0f;
        world.players[2].iTeamId = 0;  // player 2 is player 0's friend
        g_Settings.Bodies.friendly_collision = 0;
        // With the mass switch off, fCollideMassRatio returns a fixed 10, so glances and pushes do
        // not depend on the masses of the two types unless a test turns the switch on.
        g_Settings.Bodies.flag_use_ship_collision_mass = 0;
        // A factor of 1 drops out of the expected damage, which becomes strength times mass. The
        // same factor also scales the glance, so 0 here would leave a moving ship unturned.
        g_Settings.Bodies.collision_damage_factor = 1.0f;
    }
    ~Collide() override {
        world.vClear();
        g_Settings.Bodies.friendly_collision = iFriendly;
        g_Settings.Bodies.flag_use_ship_collision_mass = iMass;
        g_Settings.Bodies.collision_damage_factor = fK;
        g_BodyTuning = tuning;
    }
    cssShip* pShip(TestUnitType& t, int owner, const D3DVECTOR& at, const D3DVECTOR& speed) {
        cssShip* s = world.pAddShip(&model, &t.type, owner, at, at + D3DVECTOR(1, 0, 0));
        s->rTranslationSpeed = speed;
        return s;
    }
    // Builds a contact as seen by t. The field holds the squared relative speed and
    // fContactStrength takes the root: speeds of 4 and -4 along x differ by 8, are stored as 64
    // and give a strength of 8. The contact only points at m, so m must stay alive while it is
    // used.
    static stcContact Contact(cssBodyTransform* t, cssBodyTransform* m) {
        stcContact c;
        c.iKind = 7;  // meshes touch: the hull takes what no shield holds
        c.prOther = m;
        const D3DVECTOR dv = t->rTranslationSpeed - m->rTranslationSpeed;
        c.fRelSpeed2 = dv.x * dv.x + dv.y * dv.y + dv.z * dv.z;
        c.dwFlags = stcContact::FLAG_TIME;
        c.fTime = 0.0f;
        return c;
    }
    static float fHull(const cssShip* s) { return s->frameStats[0].Hull; }
};

TEST_F(Collide, EnemiesDamageEachOtherAndTheMoverGlances) {
    cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
    // The offset of 3 along y gives the glance its direction. With the other straight ahead, v x n
    // would be zero and bCollideGlance would give up. Here n points back and down, b becomes (0,
    // 0, -1), and b x v times 0.9 is (0, -3.6, 0), so the mover is turned towards negative y.
    cssShip* m = pShip(ship, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(-4, 0, 0));
    stcContact c = Contact(t, m);
    const D3DVECTOR before = t->rTranslationSpeed;
    EXPECT_FLOAT_EQ(fContactStrength(&c), 8.0f);
    t->vCollide(&c);
    // The other takes the strength (8) times the mover's mass times the factor.
    EXPECT_FLOAT_EQ(fHull(m), 1000.0f - 8.0f * t->fMass);
    // The mover keeps its hull because vCollide on this branch strikes only the other body. The
    // mover is hit in turn only when the other is destroyed by the blow and the mover's attach
    // level is the lower one.
    EXPECT_FLOAT_EQ(fHull(t), 1000.0f);
    // The mover turns away from the other (it was below it), never faster than twice its speed.
    EXPECT_LT(t->rTranslationSpeed.y, 0.0f);
    // The response caps the new speed at the smaller of twice the old speed and the ship's own
    // maximum, so 8 is the upper bound here. The small margin absorbs rounding.
    EXPECT_LE(fLen(t->rTranslationSpeed), 2.0f * fLen(before) + 1e-4f);
}

TEST_F(Collide, ExemptPairsPassThroughUntouched) {
    struct Case {
        const char* name;
        int owner;
        int friendly;
        bool structure;
        bool exempt;
    } cases[] = {
        {"friends without friendly collision", 2, 0, false, true},
        {"friends with friendly collision", 2, 1, false, false},
        {"a friendly structure with friendly collision", 2, 1, true, true},
        {"enemies", 1, 0, false, false},
    };
    // Each round checks the rule twice: by asking bCollisionExempt directly, and by running
    // vCollide to see that the answer is obeyed.
    for (const Case& k : cases) {
        g_Settings.Bodies.friendly_collision = k.friendly;
        cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
        cssShip* m = pShip(k.structure ? base : ship, k.owner, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
        EXPECT_EQ(bCollisionExempt(t, m), k.exempt) << k.name;
        stcContact c = Contact(t, m);
        t->vCollide(&c);
        // Both ships start with no speed along y, so a y component on the mover can come only from
        // the glance. Zero therefore means that vCollide returned at the exemption.
        EXPECT_EQ(t->rTranslationSpeed.y == 0.0f, k.exempt) << k.name;
        t->bDestroy(true);
        m->bDestroy(true);
    }
}

// A mission queued last on the body, its one order holding the command.
void vQueueMission(cssBodyTransform* b, int missionType, cssCommand* command) {
    // The exemption rules look only at the first command of the mission's first order, so one
    // order with one command is enough. As missions are appended, the call order in a case decides
    // which one is the head.
    auto* order = new cssOrder(ORDER_FREE);
    order->iAddCommand(command);
    auto* mission = new cssMission(missionType);
    mission->iAddOrder(order);
    b->iAddMission(mission);
}

TEST_F(Collide, HeadMissionsThatLetAPairPassThrough) {
    // A formation of the kind, staying with the body through its colocation.
    auto formationWith = [](cssBodyTransform* carrier, int kind) {
        auto* f = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, 1), {}, 0);
        // Usage 1 marks a docking formation, the only kind for which bCollideDockingFormationAt
        // goes on to look at the colocation target. The same formation with usage 0 exempts nobody
        // through that rule.
        f->iFormationUsage = kind;
        f->prGiveMission(MISSION_COLOCATE, carrier, carrier, {}, 1, 1);
        // Checks the premise of the joining cases. Without an active colocation command the plain
        // formation case would pass for the wrong reason, since no target would be compared at
        // all.
        EXPECT_NE(f->prFindActiveCommand(COMMAND_COLOCATE), nullptr);
        return f;
    };
    auto defend = [](cssBodyTransform* b) { vQueueMission(b, MISSION_DEFEND, new cssCommandNone(COMMAND_NONE)); };
    auto reattach = [](cssBodyTransform* b, cssBodyTransform* to) {
        vQueueMission(b, MISSION_REATTACH, new cssCommandMove(COMMAND_REACH, to, to, nullptr, b));
    };
    auto join = [](cssBodyTransform* b, cssBodyTransform* formation) {
        vQueueMission(b, MISSION_JOINFORMATION,
                      new cssCommandJoinFormation(COMMAND_JOINFORMATION, formation, formation, 0, b));
    };
    struct Case {
        const char* name;
        std::function<void(cssShip* t, cssShip* m)> queue;
        bool exempt;
    } cases[] = {
        {"nothing queued", [](cssShip*, cssShip*) {}, false},
        {"reattaching to the other", [&](cssShip* t, cssShip* m) { reattach(t, m); }, true},
        {"reattaching to the other behind a head defend mission",
         [&](cssShip* t, cssShip* m) {
             // The order matters: the defend mission becomes the head and the reattach mission the
             // second. The reattach rule steps over a head defend mission when another follows, so
             // it still finds the target.
             defend(t);
             reattach(t, m);
         },
         true},
        {"reattaching to a third body", [&](cssShip* t, cssShip*) { reattach(t, t); }, false},
        {"joining a docking formation that stays with the other",
         [&](cssShip* t, cssShip* m) { join(t, formationWith(m, 1)); }, true},
        {"joining a plain formation that stays with the other",
         [&](cssShip* t, cssShip* m) { join(t, formationWith(m, 0)); }, false},
        {"joining the other's docking formation behind a head defend mission (no skip for joins)",
         [&](cssShip* t, cssShip* m) {
             // The join rule reads the head mission without stepping over a defend mission. It
             // sees the defend mission here, finds no join and leaves the pair colliding, unlike
             // the reattach case above.
             defend(t);
             join(t, formationWith(m, 1));
         },
         false},
    };
    for (const Case& k : cases) {
        cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
        // The other belongs to an enemy player, so the same-team rule cannot exempt the pair and
        // the queued missions alone decide.
        cssShip* m = pShip(heavy, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
        k.queue(t, m);
        EXPECT_EQ(bCollisionExempt(t, m), k.exempt) << k.name;
        // The same with the two exchanged.
        EXPECT_EQ(bCollisionExempt(m, t), k.exempt) << k.name;
        world.vClear();
    }
}

// A body destroyed earlier in the tick is no longer there to touch: the ship
// answers the living one it touches instead.
TEST_F(Collide, AShipAnswersNoContactWithABodyDestroyedThisTick) {
    const float oldFactor = g_Settings.Bodies.asteroid_damage_factor;
    // At a factor of 1 an answer to the asteroid would cost the ship hull, so its full hull at the
    // end shows that the wreck was passed over.
    g_Settings.Bodies.asteroid_damage_factor = 1.0f;
    cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
    cssBody* wreck = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 10.0f, D3DVECTOR(12, 3, 0));
    cssShip* m = pShip(ship, 1, D3DVECTOR(0, -14, 0), D3DVECTOR(0, 0, 0));
    wreck->bDestroy(true);
    stcContact toWreck = Contact(t, wreck), toShip = Contact(t, m);
    // The wreck is both the strongest contact and the first in the list, so vRespondToContacts
    // must reject it twice before it reaches the living ship. Both contacts are of kind 7, above
    // the minimum of 4 that the list walk asks for.
    toWreck.pNext = &toShip;
    t->pContacts = &toWreck;
    t->pStrongestContact = &toWreck;
    t->vRespondToContacts();
    // The contacts are locals of this test while the ship lives until the fixture clears the
    // world, so the ship must let go of them before they vanish.
    t->pContacts = nullptr;
    t->pStrongestContact = nullptr;
    EXPECT_FLOAT_EQ(fHull(t), 1000.0f);
    EXPECT_FLOAT_EQ(fHull(m), 1000.0f - 4.0f * t->fMass);
    g_Settings.Bodies.asteroid_damage_factor = oldFactor;
}

// A parent chain that closes on itself (as a damaged save may hold) ends the
// search for a docking formation above the pair instead of running forever.
TEST_F(Collide, AParentChainClosingOnItselfEndsTheDockingSearch) {
    cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
    cssShip* m = pShip(ship, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
    auto* a = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, 1), {}, 0);
    auto* b = new cssFormation(-1, FORMATION_ARROW, D3DVECTOR(0, 0, 950), D3DVECTOR(0, 0, 1), {}, 0);
    // The two formations become each other's parent, so a walk up from the ship goes a, b, a, b
    // without reaching a null parent. Neither is a docking formation, so only the kMaxParentLinks
    // bound ends the search.
    a->parent.vSet(b);
    b->parent.vSet(a);
    t->parent.vSet(a);
    EXPECT_FALSE(bCollisionExempt(t, m));
    EXPECT_FALSE(bCollisionExempt(m, t));
    // The ring is opened again before the fixture clears the world, so the teardown does not meet
    // a closed parent chain.
    t->parent.vSet(nullptr);
    a->parent.vSet(nullptr);
    b->parent.vSet(nullptr);
}

TEST_F(Collide, ADockedShipIsNotPushedByItsCarrier) {
    cssShip* carrier = pShip(heavy, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(2, 0, 0));
    cssShip* docked = pShip(ship, 0, D3DVECTOR(5, 1, 0), D3DVECTOR(0, 0, 0));
    // The link is set directly, with no docking mission queued and the ships on different teams,
    // so that the docked-in test is what exempts the pair. That test reads the link from either
    // side, so it holds although the carrier is the one responding.
    docked->pDockedIn = carrier;
    stcContact c = Contact(carrier, docked);
    carrier->vCollide(&c);
    EXPECT_FLOAT_EQ(fLen(docked->rTranslationSpeed), 0.0f);
    EXPECT_FLOAT_EQ(fHull(docked), 1000.0f);
}

TEST_F(Collide, ARestingShipIsPushedAgainstTheGlanceAndNoFasterThanTwiceTheMover) {
    cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(5, 0, 0));
    cssShip* m = pShip(ship, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
    stcContact c = Contact(t, m);
    t->vCollide(&c);
    const D3DVECTOR glance = t->rTranslationSpeed - D3DVECTOR(5, 0, 0);
    const D3DVECTOR push = m->rTranslationSpeed;
    // The push on a resting body is the glance vector times a negative amount. The glance points
    // to negative y here, so the other ship is sent to positive y and the dot product is negative.
    EXPECT_LT(glance.x * push.x + glance.y * push.y + glance.z * push.z, 0.0f);
    // The bound uses the mover's speed after its glance, as vCollide does, and not the 5 it
    // started with.
    EXPECT_LE(fLen(push), 2.0f * fLen(t->rTranslationSpeed) + 1e-4f);
}

TEST_F(Collide, AMuchLighterOtherLeavesTheMoverUnturnedWithTheMassSwitch) {
    g_Settings.Bodies.flag_use_ship_collision_mass = 1;
    cssShip* t = pShip(heavy, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(3, 0, 0));
    cssShip* m = pShip(ship, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
    // fCollideMassRatio turns a ratio below 0.01 into 0. This guards the premise: if the unit
    // types change so that the masses come closer, the test stops here.
    ASSERT_LT(m->fMass / t->fMass, 0.01f);
    stcContact c = Contact(t, m);
    t->vCollide(&c);
    EXPECT_FLOAT_EQ(t->rTranslationSpeed.x, 3.0f);
    EXPECT_FLOAT_EQ(t->rTranslationSpeed.y, 0.0f);
}

TEST_F(Collide, SatellitesAndAsteroids) {
    // A friendly satellite without friendly fire: no damage, still a bounce.
    cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
    cssShip* sat = pShip(heavy, 2, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
    sat->iTransformType = TRANSFORMTYPE_SATELLITE;
    // The satellite is on the ship's team, so without friendly collision the pair would be exempt
    // and there would be no bounce to observe.
    g_Settings.Bodies.friendly_collision = 1;
    g_Settings.Bodies.flag_use_ship_collision_mass = 1;
    g_BodyTuning.bFriendlyFire = 0;
    stcContact c = Contact(t, sat);
    t->vCollide(&c);
    EXPECT_FLOAT_EQ(fHull(t), 1000.0f);
    EXPECT_FLOAT_EQ(fHull(sat), 1000.0f);
    // Against a satellite the glance replaces the speed instead of being added to it, and the mass
    // ratio is not consulted. The damage is skipped earlier, because the teams match and friendly
    // fire is off.
    EXPECT_NE(t->rTranslationSpeed.y, 0.0f);
    sat->iTransformType = TRANSFORMTYPE_SHIP;

    // A resting ship touched by a drifting asteroid takes 1.5 times its speed.
    cssShip* still = pShip(ship, 0, D3DVECTOR(0, 500, 0), D3DVECTOR(0, 0, 0));
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 10.0f, D3DVECTOR(12, 500, 0));
    // A resting ship has no direction to glance from, so vCollide gives it the asteroid's speed
    // times 1.5: -2 becomes -3.
    rock->rTranslationSpeed = D3DVECTOR(-2, 0, 0);
    stcContact r = Contact(still, rock);
    still->vCollide(&r);
    EXPECT_FLOAT_EQ(still->rTranslationSpeed.x, -3.0f);
}

}  // namespace

namespace {

// The body each piece of debris broke from, as the effects tell it.
struct DebrisSources : BodyEffects {
    std::vector<std::pair<const cssBodyTransform*, const cssBodyTransform*>> sources;
    const cssBodyTransform* pDebrisSource(const cssBodyTransform* debris) override {
        // A piece that is not listed yields null, the same answer as a piece listed without a
        // source, so the exemption rule sees two such pieces as having equal sources.
        for (const auto& [piece, source] : sources)
            if (piece == debris) return source;
        return nullptr;
    }
};

TEST_F(Collide, DebrisPassesThroughDebrisOfItsOwnSourceOnly) {
    DebrisSources effects;
    // The scope is declared after the effects object and so ends before it, which keeps the
    // installed service from outliving the object it points to.
    qel::Installed<BodyEffects>::Scope scope(&effects);
    cssShip* wreckA = pShip(ship, 0, D3DVECTOR(0, 900, 0), D3DVECTOR(0, 0, 0));
    cssShip* wreckB = pShip(ship, 1, D3DVECTOR(0, 950, 0), D3DVECTOR(0, 0, 0));
    struct Case {
        const char* name;
        cssBodyTransform *sourceT, *sourceM;
        bool exempt;
    } cases[] = {
        {"pieces of one wreck", wreckA, wreckA, true},
        {"pieces of two wrecks", wreckA, wreckB, false},
        {"a piece of a wreck and one of none", wreckA, nullptr, false},
        {"two pieces of no wreck", nullptr, nullptr, true},
    };
    for (const Case& k : cases) {
        cssBody* t = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 2.0f, D3DVECTOR(0, 0, 0));
        cssBody* m = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 2.0f, D3DVECTOR(3, 0, 0));
        // Different teams keep the same-team rule out of the way, so the comparison of sources
        // decides the outcome.
        t->iTeamId = 0;
        m->iTeamId = 1;
        effects.sources = {{t, k.sourceT}, {m, k.sourceM}};
        EXPECT_EQ(bCollisionExempt(t, m), k.exempt) << k.name;
        EXPECT_EQ(bCollisionExempt(m, t), k.exempt) << k.name;
        t->bDestroy(true);
        m->bDestroy(true);
    }
}

TEST_F(Collide, AnAsteroidHitsHarderByItsOrbitGroupsDamageFactor) {
    const float oldFactor = g_Settings.Bodies.asteroid_damage_factor;
    g_Settings.Bodies.asteroid_damage_factor = 2.0f;
    // The test relies on groups entering the shared list as they are constructed, with the newest
    // in front. That is why the declaration order matters to the check on the front of the list.
    OrbitGroup plain, heavyField;
    plain.Params = std::make_unique<OrbitParams>();
    heavyField.Params = std::make_unique<OrbitParams>();
    heavyField.Params->fDamageFactor = 3.0f;
    OrbitGroup noParams;
    // The first group of the list with the id counts: the newest first.
    ASSERT_EQ(OrbitGroup::List().front(), &noParams);
    EXPECT_EQ(pFindOrbitGroup(heavyField.iId), &heavyField);
    struct Case {
        const char* name;
        int32_t group;
        float factor;
    } cases[] = {
        {"no group", -1, 2.0f},
        {"a group that is gone", noParams.iId + 100, 2.0f},
        {"a group without parameters", noParams.iId, 2.0f},
        {"a plain field", plain.iId, 2.0f},
        {"a field of factor 3", heavyField.iId, 6.0f},
    };
    // The first case sets the loss for a factor of 1, and the later ones are measured against it.
    // The field with a total factor of 6 must therefore cost three times the hull lost at the
    // plain factor of 2.
    float lossPerFactor = -1.0f;
    for (const Case& k : cases) {
        cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
        cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 10.0f, D3DVECTOR(12, 3, 0));
        rock->iOrbitGroupId = k.group;
        EXPECT_FLOAT_EQ(fAsteroidDamageFactor(rock), k.factor) << k.name;
        // The ship takes d x its mass x K x the factor.
        stcContact c = Contact(t, rock);
        t->vCollide(&c);
        const float loss = 1000.0f - fHull(t);
        EXPECT_GT(loss, 0.0f) << k.name;
        if (lossPerFactor < 0.0f) lossPerFactor = loss / k.factor;
        EXPECT_NEAR(loss, lossPerFactor * k.factor, 1e-3f) << k.name;
        t->bDestroy(true);
        rock->bDestroy(true);
    }
    g_Settings.Bodies.asteroid_damage_factor = oldFactor;
}

}  // namespace

namespace {

// A satellite answers the debris it touches, under the box rule: a body
// tested with its boxes answers only a box hit. Other bodies it leaves to
// their own update.
TEST_F(Collide, ASatelliteAnswersTheDebrisItTouches) {
    const float oldDebris = g_Settings.Bodies.debris_damage_factor;
    const int oldShown = g_Simulation.bSatellites;
    g_Settings.Bodies.debris_damage_factor = 1.0f;
    struct Case {
        const char* name;
        bool debris;   // the other body is debris (else a ship)
        int kind;      // the contact's kind
        int boxes;     // both bodies' box flags
        int shown;     // "flag_satellite"
        bool gone;     // the other body is destroyed
        bool answered;
    } cases[] = {
        {"debris, boxes met", true, 7, 1, 1, false, true},
        {"debris, spheres met, bodies with boxes", true, 4, 1, 1, false, false},
        {"debris, spheres met, bodies without boxes", true, 4, 0, 1, false, true},
        {"a ship, boxes met", false, 7, 1, 1, false, false},
        {"debris, satellites not shown", true, 7, 1, 0, false, false},
        {"destroyed debris", true, 7, 1, 1, true, false},
    };
    for (const Case& k : cases) {
        g_Simulation.bSatellites = k.shown;
        auto* sat = new cssSatellite(&model, &heavy.type, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                     D3DVECTOR(0, 0, 0));
        sat->rTranslationSpeed = D3DVECTOR(4, 0, 0);  // drifting past the debris, which lies a little above
        cssBody* debris = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 2.0f, D3DVECTOR(12, 3, 0));
        // The debris needs ample strength to outlast the blow, because vCollide returns before the
        // glance once the other body is destroyed, and the speed check below would then fail.
        debris->fDebrisStrength = 1e6f;
        cssShip* other = pShip(ship, 0, D3DVECTOR(0, 14, 0), D3DVECTOR(0, 0, 0));
        cssBodyTransform* m = k.debris ? static_cast<cssBodyTransform*>(debris) : other;
        // A flag of 1 on either body makes bCollisionAnswered insist on kind 7 or above. Kind 4 is
        // thus refused with the flags at 1 and accepted with both at 0.
        sat->sDetailFlags = static_cast<int16_t>(k.boxes);
        m->sDetailFlags = static_cast<int16_t>(k.boxes);
        if (k.gone) m->bDestroy(true);
        stcContact c;
        c.iKind = k.kind;
        c.prOther = m;
        c.fRelSpeed2 = 4.0f;  // strength 2
        c.dwFlags = stcContact::FLAG_TIME;
        sat->pContacts = &c;
        // The contact goes through the satellite's own update instead of straight to vCollide, so
        // the choice of which contacts to answer is tested along with the response.
        sat->vUpdate(1.0f, nullptr);
        // The contact belongs to this pass of the loop, so the satellite must drop it before the
        // pass ends.
        sat->pContacts = nullptr;
        // The answer glances the satellite off; a box hit also strikes the
        // debris with the strength times the satellite's mass times the factors.
        EXPECT_EQ(sat->rTranslationSpeed.y != 0.0f, k.answered) << k.name;
        const bool struck = k.answered && k.kind == 7;
        // A strength of 2 (the root of 4) times the satellite's mass, with both damage factors at
        // 1, gives the expected loss of twice that mass.
        EXPECT_FLOAT_EQ(debris->fDebrisStrength, struck ? 1e6f - 2.0f * sat->fMass : 1e6f) << k.name;
        EXPECT_FLOAT_EQ(fHull(other), 1000.0f) << k.name;
        world.vClear();
    }
    g_Simulation.bSatellites = oldShown;
    g_Settings.Bodies.debris_damage_factor = oldDebris;
}

}  // namespace
