// The collision response: the exempt pairs, the damage both sides take, the
// glance of a moving ship and the push of a resting one, the mass ratio,
// and the bounce off satellites and asteroids.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/collide.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/testing/worldharness.h"
#include "game/scene/motion/collisions.h"

namespace {

float fLen(const D3DVECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class Collide : public ::testing::Test {
protected:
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
        world.players.players[2].iTeam = 0;  // player 2 is player 0's friend
        g_Settings.Bodies.friendly_collision = 0;
        g_Settings.Bodies.flag_use_ship_collision_mass = 0;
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
    cssShip* m = pShip(ship, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(-4, 0, 0));
    stcContact c = Contact(t, m);
    const D3DVECTOR before = t->rTranslationSpeed;
    EXPECT_FLOAT_EQ(fContactStrength(&c), 8.0f);
    t->vCollide(&c);
    // The other takes the strength (8) times the mover's mass times the factor.
    EXPECT_FLOAT_EQ(fHull(m), 1000.0f - 8.0f * t->fMass);
    EXPECT_FLOAT_EQ(fHull(t), 1000.0f);
    // The mover turns away from the other (it was below it), never faster than twice its speed.
    EXPECT_LT(t->rTranslationSpeed.y, 0.0f);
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
    for (const Case& k : cases) {
        g_Settings.Bodies.friendly_collision = k.friendly;
        cssShip* t = pShip(ship, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(4, 0, 0));
        cssShip* m = pShip(k.structure ? base : ship, k.owner, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
        EXPECT_EQ(bCollisionExempt(t, m), k.exempt) << k.name;
        stcContact c = Contact(t, m);
        t->vCollide(&c);
        EXPECT_EQ(t->rTranslationSpeed.y == 0.0f, k.exempt) << k.name;
        t->bDestroy(true);
        m->bDestroy(true);
    }
}

TEST_F(Collide, ADockedShipIsNotPushedByItsCarrier) {
    cssShip* carrier = pShip(heavy, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(2, 0, 0));
    cssShip* docked = pShip(ship, 0, D3DVECTOR(5, 1, 0), D3DVECTOR(0, 0, 0));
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
    EXPECT_LT(glance.x * push.x + glance.y * push.y + glance.z * push.z, 0.0f);
    EXPECT_LE(fLen(push), 2.0f * fLen(t->rTranslationSpeed) + 1e-4f);
}

TEST_F(Collide, AMuchLighterOtherLeavesTheMoverUnturnedWithTheMassSwitch) {
    g_Settings.Bodies.flag_use_ship_collision_mass = 1;
    cssShip* t = pShip(heavy, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(3, 0, 0));
    cssShip* m = pShip(ship, 1, D3DVECTOR(15, 3, 0), D3DVECTOR(0, 0, 0));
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
    g_Settings.Bodies.friendly_collision = 1;
    g_Settings.Bodies.flag_use_ship_collision_mass = 1;
    g_BodyTuning.bFriendlyFire = 0;
    stcContact c = Contact(t, sat);
    t->vCollide(&c);
    EXPECT_FLOAT_EQ(fHull(t), 1000.0f);
    EXPECT_FLOAT_EQ(fHull(sat), 1000.0f);
    EXPECT_NE(t->rTranslationSpeed.y, 0.0f);
    sat->iTransformType = TRANSFORMTYPE_SHIP;

    // A resting ship touched by a drifting asteroid takes 1.5 times its speed.
    cssShip* still = pShip(ship, 0, D3DVECTOR(0, 500, 0), D3DVECTOR(0, 0, 0));
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 10.0f, D3DVECTOR(12, 500, 0));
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
        for (const auto& [piece, source] : sources)
            if (piece == debris) return source;
        return nullptr;
    }
};

TEST_F(Collide, DebrisPassesThroughDebrisOfItsOwnSourceOnly) {
    DebrisSources effects;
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
