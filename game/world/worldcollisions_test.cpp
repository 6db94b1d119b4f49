// The collision manager: the kinds that never meet, the classification of a
// pair and where the pass and the swept-sphere test differ, the records of a
// pair, the box tests, the tests run between ticks, and the pass over random
// scenes giving exactly the lists of a plain double loop, also past the
// table's and the stores' first sizes.
#include "game/world/worldcollisions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "game/behaviour/steering.h"
#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/defences.h"
#include "game/bodies/navpoint.h"
#include "game/foundation/vecmath.h"
#include "game/models/object.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldtick.h"

namespace {

uint32_t uBits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

}  // namespace

struct CollisionWorld : ::testing::Test {
    WorldHarness world{2};
    cssCollisionManager& manager = World_rCollisions();

    // A collidable body of a kind: radius, place, speed, level and box flag.
    cssBody* pBody(int kind, float radius, const D3DVECTOR& at, const D3DVECTOR& speed = {0, 0, 0}, int level = 1,
                   int boxes = 0) {
        cssBody* b = world.pAddMarker(kind, radius, at);
        b->IsCollidable = 1;
        b->fRadiusMax = radius;
        b->rTranslationSpeed = speed;
        b->usTestLevel = static_cast<uint16_t>(level);
        b->sDetailFlags = static_cast<int16_t>(boxes);
        b->vUpdWorldMatrix();
        return b;
    }
    void vPass() { world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms()); }
    static int iLength(const stcProximity* p) {
        int n = 0;
        for (; p; p = p->pNext) ++n;
        return n;
    }
};

namespace {

// A small generator of its own, so the scenes are the same everywhere.
struct SceneRandom {
    uint64_t state;
    uint32_t uNext() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 33);
    }
    float fNext(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(uNext() >> 7) / 16777216.0f; }
    int iNext(int n) { return static_cast<int>(uNext() % static_cast<uint32_t>(n)); }
};

stcCollisionEntry Entry(const D3DVECTOR& at, const D3DVECTOR& speed, float radius, int level) {
    stcCollisionEntry e;
    e.rPosition = at;
    e.rVelocity = speed;
    e.fRadius = radius;
    e.usLevel = static_cast<uint16_t>(level);
    e.iType = TRANSFORMTYPE_SHIP;
    return e;
}

}  // namespace

TEST(CollisionTable, KindsThatNeverMeet) {
    const cssCollisionManager& m = World_rCollisions();
    struct Case {
        int a, b;
        int collide;
    };
    const Case cases[] = {
        {TRANSFORMTYPE_ASTEROID, TRANSFORMTYPE_ASTEROID, 0},  {TRANSFORMTYPE_ASTEROID, TRANSFORMTYPE_SUN, 0},
        {TRANSFORMTYPE_PLANET, TRANSFORMTYPE_PLANET, 0},      {TRANSFORMTYPE_BLASTER, TRANSFORMTYPE_MISSILE, 0},
        {TRANSFORMTYPE_BLASTER, TRANSFORMTYPE_ZONE, 0},       {TRANSFORMTYPE_BEAM, 36, 0},
        {TRANSFORMTYPE_EXPLOSION, TRANSFORMTYPE_PARTICLE_DEBRIS, 0},
        {TRANSFORMTYPE_MINE, TRANSFORMTYPE_MINEGROUP, 0},     {TRANSFORMTYPE_PARTICLE_DEBRIS, TRANSFORMTYPE_SHOCK, 0},
        {TRANSFORMTYPE_PORTAL, TRANSFORMTYPE_ZONE, 0},        {TRANSFORMTYPE_SCRIPT, TRANSFORMTYPE_SCRIPT, 0},
        {TRANSFORMTYPE_ENERGYSPHERE, TRANSFORMTYPE_ENERGYSPHERE, 1},
        {TRANSFORMTYPE_SUN, TRANSFORMTYPE_SUN, 1},            {TRANSFORMTYPE_SUN, TRANSFORMTYPE_PLANET, 1},
        {TRANSFORMTYPE_SHIP, TRANSFORMTYPE_SHIP, 1},          {TRANSFORMTYPE_BLASTER, TRANSFORMTYPE_SHIP, 1},
        {TRANSFORMTYPE_MISSILE, TRANSFORMTYPE_ASTEROID, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        EXPECT_EQ(m.aiCollide[c.a][c.b], c.collide);
        EXPECT_EQ(m.aiCollide[c.b][c.a], c.collide);
    }
    EXPECT_EQ(m.fRange, 50000.0f);
}

// The pass's classification, and bSweptSpheres on the same geometry where
// the two differ (the approach threshold, an end-of-tick distance equal to
// the radii, the approach product of overlapping spheres).
TEST_F(CollisionWorld, ClassificationOfThePassAndOfTheSweptSpheres) {
    struct Case {
        const char* name;
        D3DVECTOR atB, speedB;
        float radius;  // each
        int level;
        int kind;      // of the pass
        float time, penetration, relSpeed2, approach;
        int sweptKind;  // COLLISION_NONE: bSweptSpheres fails
        float sweptApproach;
    };
    const Case cases[] = {
        {"apart at rest", {10, 0, 0}, {0, 0, 0}, 1, 1, COLLISION_NEAR, 0, 0, 1, 0, COLLISION_NONE, 0},
        {"overlapping, moving apart", {1, 0, 0}, {5, 0, 0}, 1, 1, COLLISION_SPHERES, 0, 0, 1, 0, COLLISION_SPHERES, -1},
        {"overlapping at level 0", {1, 0, 0}, {0, 0, 0}, 1, 0, COLLISION_NEAR, 0, 0, 1, 0, COLLISION_SPHERES, -1},
        // Overlapping by the end of the tick, closest approach after it: t > 1.
        {"overlapping by the end", {3.25f, 0, 0}, {-1.5f, 0, 0}, 1, 1, COLLISION_SPHERES, 4.875f / 2.25f, 4, 2.25f,
         -4.875f, COLLISION_SPHERES, -4.875f},
        {"passing by", {10, 5, 0}, {-20, 0, 0}, 1, 1, COLLISION_NEAR, 0, 0, 1, 0, COLLISION_NONE, 0},
        {"still apart at the end", {10, 0, 0}, {-2, 0, 0}, 1, 1, COLLISION_NEAR, 0, 0, 1, 0, COLLISION_NONE, 0},
        // Ends exactly at the radii: no contact in the pass, a hit for bSweptSpheres.
        {"touching at the end", {10, 0, 0}, {-8, 0, 0}, 1, 1, COLLISION_NEAR, 0, 0, 1, 0, COLLISION_SPHERES, -80},
        // Closing by 1e-14 per tick: not approaching for the pass (not below
        // -1e-12); approaching for bSweptSpheres, which finds them apart at the end.
        {"closing by a hair", {10, 0, 0}, {-1e-14f, 0, 0}, 1, 1, COLLISION_NEAR, 0, 0, 1, 0, COLLISION_NONE, 0},
        {"meeting in the tick", {10, 0, 0}, {-20, 0, 0}, 1, 1, COLLISION_SPHERES, 0.5f, 4, 400, -200,
         COLLISION_SPHERES, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const stcCollisionEntry A = Entry({0, 0, 0}, {0, 0, 0}, c.radius, c.level);
        const stcCollisionEntry B = Entry(c.atB, c.speedB, c.radius, c.level);
        stcCollisionTest test;
        manager.vClassify(A, B, test);
        EXPECT_EQ(test.iKind, c.kind);
        EXPECT_FLOAT_EQ(test.fDist2, c.atB.x * c.atB.x + c.atB.y * c.atB.y);
        EXPECT_NEAR(test.fTime, c.time, 1e-5);
        EXPECT_NEAR(test.fPenetration, c.penetration, 1e-4);
        EXPECT_FLOAT_EQ(test.fRelSpeed2, c.relSpeed2);
        EXPECT_FLOAT_EQ(test.fApproach, c.approach);
        // bSweptSpheres with the moving body first (its D and V are the
        // pass's negated).
        cssBody* a = pBody(TRANSFORMTYPE_SHIP, c.radius, c.atB, c.speedB);
        cssBody* b = pBody(TRANSFORMTYPE_SHIP, c.radius, {0, 0, 0});
        stcCollisionTest swept;
        const bool hit = manager.bSweptSpheres(a, b, swept);
        EXPECT_EQ(hit, c.sweptKind == COLLISION_SPHERES);
        if (hit) {
            EXPECT_EQ(swept.iKind, COLLISION_SPHERES);
            EXPECT_FLOAT_EQ(swept.fApproach, c.sweptApproach);
        }
        world.vClear();
    }
}

// The pass's first look at a pair: whatever it calls apart through the
// tick the classification finds near, at every scale and at the edges of the
// bound, so that the look changes no result.
TEST_F(CollisionWorld, PairsLookedAtFirstAreNearAsTheClassificationFindsThem) {
    struct Case {
        const char* name;
        D3DVECTOR atB, speedA, speedB;
        float radiusA, radiusB;
        bool apart;  // what the first look says
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"far, at rest", {1000, 0, 0}, {0, 0, 0}, {0, 0, 0}, 10, 10, true},
        {"far, closing slowly", {1000, 0, 0}, {0, 0, 0}, {-100, 0, 0}, 10, 10, true},
        {"closing to within the radii", {1000, 0, 0}, {0, 0, 0}, {-990, 0, 0}, 10, 10, false},
        {"within the margin of the bound", {1000, 0, 0}, {0, 0, 0}, {-985, 0, 0}, 5, 5, false},
        {"just past the margin", {1000, 0, 0}, {0, 0, 0}, {-975, 0, 0}, 2, 2, true},
        {"both moving", {0, 0, 3000}, {0, 0, 1000}, {0, 0, -1000}, 400, 400, true},
        {"both moving, meeting", {0, 0, 2500}, {0, 0, 1000}, {0, 0, -1000}, 400, 400, false},
        {"zero radii", {0, 5, 0}, {0, 0, 0}, {0, -4, 0}, 0, 0, true},
        {"negative radii count by size", {1000, 0, 0}, {0, 0, 0}, {0, 0, 0}, -600, -600, false},
        {"huge radius", {40000, 0, 0}, {0, 0, 0}, {0, 0, 0}, 3e38f, 1, false},
        {"infinite radius", {40000, 0, 0}, {0, 0, 0}, {0, 0, 0}, inf, 1, false},
        {"NaN radius", {40000, 0, 0}, {0, 0, 0}, {0, 0, 0}, nan, 1, false},
        {"infinite speed", {40000, 0, 0}, {0, 0, 0}, {inf, 0, 0}, 1, 1, false},
        {"NaN speed", {40000, 0, 0}, {nan, 0, 0}, {0, 0, 0}, 1, 1, false},
        {"a speed component too small", {1000, 0, 0}, {0, 1e-7f, 0}, {0, 0, 0}, 1, 1, false},
        {"closer than one unit", {0.5f, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.01f, 0.01f, false},
        {"past where the squares stay finite", {0, 3e15f, 0}, {0, 0, 0}, {0, 0, 0}, 1, 1, false},
        {"far in height", {0, 1e12f, 0}, {0, 0, 0}, {0, -1e6f, 0}, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const stcCollisionEntry A = Entry({0, 0, 0}, c.speedA, c.radiusA, 1);
        const stcCollisionEntry B = Entry(c.atB, c.speedB, c.radiusB, 1);
        const float d2 = c.atB.x * c.atB.x + c.atB.z * c.atB.z + c.atB.y * c.atB.y;
        const bool apart = cssCollisionManager::bApartThroughTick(
            d2, c.radiusA + c.radiusB,
            cssCollisionManager::fSpeedBound(c.speedA) + cssCollisionManager::fSpeedBound(c.speedB));
        EXPECT_EQ(apart, c.apart);
        stcCollisionTest test;
        manager.vClassify(A, B, test);
        if (apart) {
            EXPECT_EQ(test.iKind, COLLISION_NEAR);
        }
    }
    // Random pairs about the bound, at scales from a unit to the range and
    // past it: every one looked at first as apart is near; among the others
    // some meet, so the bound is tight enough to be tested.
    SceneRandom random{0x10c4u};
    int apart = 0, meeting = 0;
    for (int n = 0; n < 200000; ++n) {
        const float scale = std::pow(10.0f, random.fNext(0.0f, 6.0f));
        const D3DVECTOR at(random.fNext(-scale, scale), random.fNext(-scale, scale), random.fNext(-scale, scale));
        const float d = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
        // Speeds and radii that together come to about the distance.
        const float share = d * random.fNext(0.3f, 1.2f);
        const float radiusA = share * random.fNext(0.0f, 0.5f), radiusB = share * random.fNext(0.0f, 0.5f);
        const float left = share - radiusA - radiusB;
        auto speed = [&](float length) {
            const D3DVECTOR v(random.fNext(-1, 1), random.fNext(-1, 1), random.fNext(-1, 1));
            const float m = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            return m > 0.0f ? v * (length / m) : D3DVECTOR(0, 0, 0);
        };
        const float split = random.fNext(0.0f, 1.0f);
        // The other comes straight at the first half the time.
        D3DVECTOR speedB = speed(left * (1.0f - split));
        if (random.fNext(0.0f, 1.0f) < 0.5f && d > 0.0f) speedB = at * (-left * (1.0f - split) / d);
        const stcCollisionEntry A = Entry({0, 0, 0}, speed(left * split), radiusA, 1);
        const stcCollisionEntry B = Entry(at, speedB, radiusB, 1);
        const float d2 = at.x * at.x + at.z * at.z + at.y * at.y;
        stcCollisionTest test;
        manager.vClassify(A, B, test);
        if (test.iKind != COLLISION_NEAR) ++meeting;
        if (!cssCollisionManager::bApartThroughTick(d2, A.fRadius + B.fRadius,
                                                    cssCollisionManager::fSpeedBound(A.rVelocity) +
                                                        cssCollisionManager::fSpeedBound(B.rVelocity)))
            continue;
        ++apart;
        ASSERT_EQ(test.iKind, COLLISION_NEAR) << "pair " << n;
    }
    EXPECT_GT(apart, 20000);
    EXPECT_GT(meeting, 5000);
}

TEST_F(CollisionWorld, RangeIsTakenInTheXZPlaneOnly) {
    const stcCollisionEntry A = Entry({0, 0, 0}, {0, 0, 0}, 1, 1);
    EXPECT_TRUE(manager.bMayPair(A, Entry({50000, 1e6f, 0}, {0, 0, 0}, 1, 1)));
    EXPECT_TRUE(manager.bMayPair(A, Entry({30000, 0, 40000}, {0, 0, 0}, 1, 1)));
    EXPECT_FALSE(manager.bMayPair(A, Entry({50010, 0, 0}, {0, 0, 0}, 1, 1)));
    // Through the pass: examined however far apart vertically.
    cssBody* a = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 0});
    cssBody* b = pBody(TRANSFORMTYPE_SHIP, 1, {50000, 900000, 0});
    cssBody* c = pBody(TRANSFORMTYPE_SHIP, 1, {-50010, 0, 0});
    vPass();
    EXPECT_EQ(iLength(a->pGetProximities()), 1);
    EXPECT_EQ(a->pGetProximities()->prOther, b);
    EXPECT_EQ(iLength(c->pGetProximities()), 0);
}

// The scenery (asteroids, suns, planets) only meets the bodies entered after
// it; a forced test of two suns records them.
TEST_F(CollisionWorld, SceneryIsNeverPairedWithinItself) {
    cssBody* rocks[2] = {pBody(TRANSFORMTYPE_ASTEROID, 50, {0, 0, 0}), pBody(TRANSFORMTYPE_ASTEROID, 50, {10, 0, 0})};
    cssBody* suns[2] = {pBody(TRANSFORMTYPE_SUN, 500, {0, 0, 100}), pBody(TRANSFORMTYPE_SUN, 500, {0, 0, 200})};
    cssBody* planets[2] = {pBody(TRANSFORMTYPE_PLANET, 300, {100, 0, 0}),
                           pBody(TRANSFORMTYPE_PLANET, 300, {200, 0, 0})};
    vPass();
    EXPECT_EQ(manager.iEntryCount, 6);
    EXPECT_EQ(manager.iFirstDynamic, 6);
    EXPECT_EQ(manager.iProximityCount, 0);
    for (cssBody* b : {rocks[0], rocks[1], suns[0], suns[1], planets[0], planets[1]}) {
        EXPECT_EQ(b->pGetProximities(), nullptr);
        EXPECT_EQ(b->iContactCount, -1);
    }
    // A ship meets all six; the asteroid-sun pair of the table stays apart.
    cssBody* ship = pBody(TRANSFORMTYPE_SHIP, 5, {50, 0, 50});
    vPass();
    EXPECT_EQ(manager.iFirstDynamic, 6);
    EXPECT_EQ(iLength(ship->pGetProximities()), 6);
    EXPECT_EQ(manager.bTestPair(suns[0], suns[1], true), false);
    EXPECT_EQ(iLength(suns[0]->pGetProximities()), 2);
    EXPECT_EQ(suns[0]->pGetProximities()->prOther, suns[1]);
    EXPECT_EQ(suns[0]->pContacts->iKind, COLLISION_SPHERES);
}

// Both bodies get the pair at the heads of their lists; the second's approach
// product is the first's negated; the strongest contact is the later of two
// of the same kind; a body not in play is recorded nothing.
TEST_F(CollisionWorld, RecordsOfAPair) {
    cssBody* a = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 0});
    cssBody* b = pBody(TRANSFORMTYPE_SHIP, 1, {1, 0, 0});
    cssBody* c = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 1});
    vPass();
    stcCollisionTest test;
    test.iKind = COLLISION_SPHERES;
    test.fDist2 = 4.0f;
    test.fApproach = -3.0f;
    test.fTime = 0.5f;
    manager.vRecordPair(a, b, test);
    ASSERT_NE(a->pContacts, nullptr);
    EXPECT_EQ(a->pContacts->prOther, b);
    EXPECT_EQ(b->pContacts->prOther, a);
    EXPECT_EQ(a->pContacts->fDotPV, -3.0f);
    EXPECT_EQ(b->pContacts->fDotPV, 3.0f);
    EXPECT_EQ(a->pContacts->fMinDist, 2.0f);
    EXPECT_EQ(a->pContacts->dwFlags, stcContact::FLAG_MINDIST);
    EXPECT_EQ(a->pContacts->fDist, 4.0f);
    EXPECT_EQ(a->pGetProximities()->pContact, a->pContacts);
    EXPECT_EQ(b->pGetProximities()->pContact, b->pContacts);
    // The pass gave a two contacts already (b and c overlap it): count -1 + 3.
    EXPECT_EQ(a->iContactCount, 2);
    EXPECT_EQ(a->pStrongestContact, a->pContacts);
    // A later contact of the same kind with c takes over; a lower kind does not.
    test.fDist2 = 9.0f;
    manager.vRecordPair(a, c, test);
    EXPECT_EQ(a->prStrongestOther, c);
    EXPECT_EQ(a->fStrongestDist2, 9.0f);
    test.iKind = COLLISION_NEAR;
    manager.vRecordPair(a, b, test);
    EXPECT_EQ(a->prStrongestOther, c);
    EXPECT_EQ(a->pGetProximities()->pContact, nullptr);
    EXPECT_EQ(a->pGetProximities()->fDist2, 9.0f);
    const int32_t taken = manager.iProximityCount;
    c->IsCollidable = 0;
    manager.vRecordPair(a, c, test);
    EXPECT_EQ(manager.iProximityCount, taken);
}

// Model boxes: the box tests run on a sphere contact of bodies at level 2 or
// more, chosen by the box flags.
TEST_F(CollisionWorld, BoxTestsOfASphereContact) {
    struct Case {
        const char* name;
        D3DVECTOR speedB;
        int flagsA, flagsB, level;
        D3DVECTOR scaleA;
        int kind;
        float time;
    };
    // Cubes of half size 1 in spheres of radius 2, B 5 away along x.
    const Case cases[] = {
        {"boxes meet in the tick", {-4, 0, 0}, 1, 1, 2, {1, 1, 1}, COLLISION_BOXES, 0.75f},
        {"boxes meet only after it", {-1.5f, 0, 0}, 1, 1, 2, {1, 1, 1}, COLLISION_SPHERES, 10.0f / 3.0f},
        {"spheres alone", {-4, 0, 0}, 0, 0, 2, {1, 1, 1}, COLLISION_SPHERES, 1.25f},
        {"level 1", {-4, 0, 0}, 1, 1, 1, {1, 1, 1}, COLLISION_SPHERES, 1.25f},
        {"box against sphere", {-4, 0, 0}, 1, 0, 2, {1, 1, 1}, COLLISION_BOXES, 0.5f},
        {"sphere against box", {-4, 0, 0}, 0, 1, 2, {1, 1, 1}, COLLISION_BOXES, 0.5f},
        // A box body scaled flat has no box to meet (and no NaN).
        {"flat box against sphere", {-4, 0, 0}, 1, 0, 2, {0, 1, 1}, COLLISION_SPHERES, 1.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cssBody* a = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 0}, {0, 0, 0}, c.level, c.flagsA);
        cssBody* b = pBody(TRANSFORMTYPE_SHIP, 1, {5, 0, 0}, c.speedB, c.level, c.flagsB);
        a->ScaleVector = c.scaleA;
        a->fRadiusMax = b->fRadiusMax = 2.0f;
        vPass();
        ASSERT_NE(b->pContacts, nullptr);
        EXPECT_EQ(b->pContacts->iKind, c.kind);
        EXPECT_FLOAT_EQ(b->pContacts->fTimeClosest, c.time);
        if (c.kind == COLLISION_BOXES) {
            EXPECT_EQ(b->pContacts->fRelSpeed2, 1.0f);
            EXPECT_EQ(b->pContacts->fGap2, 0.0f);
        }
        world.vClear();
    }
}

// Level 3: a list of oriented boxes replaces the model box when one of the
// two lists holds more than one box; a failed list test leaves time 1.
TEST_F(CollisionWorld, BoxListsAtLevelThree) {
    auto boxes = [](std::vector<D3DVECTOR> centres) {
        auto list = std::make_shared<std::vector<stcOrientedBox>>();
        for (const D3DVECTOR& c : centres) {
            stcOrientedBox box;
            box.rMin = c - D3DVECTOR(0.25f, 0.25f, 0.25f);
            box.rMax = c + D3DVECTOR(0.25f, 0.25f, 0.25f);
            list->push_back(box);
        }
        return list;
    };
    struct Case {
        const char* name;
        std::vector<D3DVECTOR> listA;
        int kind;
        float time;
    };
    const Case cases[] = {
        // One box: the model box decides.
        {"one box each", {{0, 5, 0}}, COLLISION_BOXES, 0.75f},
        // Two boxes off to the side: the model boxes meet, the lists do not.
        {"lists apart", {{0, 5, 0}, {0, -5, 0}}, COLLISION_SPHERES, 1.0f},
        // One of the two boxes in the way: it meets B's box at its entry.
        {"lists meet", {{0, 5, 0}, {0.75f, 0, 0}}, COLLISION_BOXES, 0.9375f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cssBody* a = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 0}, {0, 0, 0}, 3, 1);
        cssBody* b = pBody(TRANSFORMTYPE_SHIP, 1, {5, 0, 0}, {-4, 0, 0}, 3, 1);
        a->fRadiusMax = b->fRadiusMax = 2.0f;
        a->pInstance = std::make_unique<cssObject>(nullptr);
        a->pInstance->pBoxes = boxes(c.listA);
        b->pInstance = std::make_unique<cssObject>(nullptr);
        b->pInstance->pBoxes = boxes({{0, 0, 0}});
        vPass();
        ASSERT_NE(b->pContacts, nullptr);
        EXPECT_EQ(b->pContacts->iKind, c.kind);
        EXPECT_FLOAT_EQ(b->pContacts->fTimeClosest, c.time);
        world.vClear();
    }
}

// The tests other subsystems run between ticks.
TEST_F(CollisionWorld, PairTestsBetweenTicks) {
    cssBody* a = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 0});
    cssBody* b = pBody(TRANSFORMTYPE_SHIP, 1, {1, 0, 0});
    cssBody* far = pBody(TRANSFORMTYPE_SHIP, 1, {50003, 0, 0});
    cssBody* bolt = pBody(TRANSFORMTYPE_BLASTER, 1, {0, 1, 0});
    cssBody* missile = pBody(TRANSFORMTYPE_MISSILE, 1, {0, 1, 0});
    manager.vResetCounters();
    // A hit answers false: the result is in the records.
    EXPECT_FALSE(manager.bTestPair(a, b, false));
    EXPECT_EQ(a->pContacts->iKind, COLLISION_SPHERES);
    EXPECT_EQ(a->pContacts->fDotPV, -1.0f);
    // Farther than the radii and the range: nothing.
    const int32_t taken = manager.iProximityCount;
    manager.bTestPair(a, far, true);
    EXPECT_EQ(manager.iProximityCount, taken);
    // Kinds that never meet: nothing unless forced.
    manager.bTestPair(bolt, missile, false);
    EXPECT_EQ(bolt->pGetProximities(), nullptr);
    manager.bTestPair(bolt, missile, true);
    ASSERT_NE(bolt->pGetProximities(), nullptr);
    EXPECT_EQ(bolt->pGetProximities()->prOther, missile);
    // Level 0 within range: a proximity record with the distance, no contact.
    cssBody* c = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 1.5f}, {0, 0, 0}, 0);
    manager.bTestPair(c, a, false);
    EXPECT_EQ(c->pContacts, nullptr);
    ASSERT_NE(c->pGetProximities(), nullptr);
    EXPECT_EQ(c->pGetProximities()->fDist2, 2.25f);
    // The list walk: c against everything a met but c itself (b).
    const int before = iLength(c->pGetProximities());
    manager.vTestAgainstList(c, *a);
    EXPECT_EQ(iLength(c->pGetProximities()), before + 1);
    EXPECT_EQ(c->pGetProximities()->prOther, b);
    // Within a distance: closest approach of the two motions.
    EXPECT_TRUE(bWithinDistance(a, {0, 0, 0}, far, {-50000, 0, 0}, 3.0f, 0));
    EXPECT_FALSE(bWithinDistance(a, {0, 0, 0}, far, {0, 0, 0}, 3.0f, 0));
}

namespace {

// A body's proximity list as its own links give it, and as ProximityWalk
// reads it (batches of an odd size, so that they straddle the copy's ends).
using WalkedList = std::vector<std::pair<const void*, uint32_t>>;
WalkedList ListByLinks(const cssBodyTransform* b) {
    WalkedList out;
    for (const stcProximity* p = b->pGetProximities(); p; p = p->pNext) out.push_back({p->prOther, uBits(p->fDist2)});
    return out;
}
WalkedList ListByWalk(const cssBodyTransform* b) {
    WalkedList out;
    ProximityWalk walk(*b);
    stcProximityItem items[3];
    for (int n; (n = walk.iNext(items, 3)) > 0;)
        for (int k = 0; k < n; ++k) out.push_back({items[k].prOther, uBits(items[k].fDist2)});
    // The runs read in place give the same list: a walk that differs is
    // answered with an empty list and a failure.
    WalkedList runs;
    ProximityWalk inPlace(*b);
    const stcProximityItem* run = nullptr;
    for (int n; (n = inPlace.iNextRun(run, items, 3)) > 0;)
        for (int k = 0; k < n; ++k) runs.push_back({run[k].prOther, uBits(run[k].fDist2)});
    EXPECT_EQ(runs, out);
    return runs == out ? out : WalkedList{};
}

}  // namespace

// The walk over a body's proximity list reads the pass's records from the
// body's copy, and gives the list exactly whatever was added, emptied or
// handed out again since.
TEST_F(CollisionWorld, ProximityWalkGivesTheListInItsOrder) {
    // Every entered body keeps a copy (the last ship, without a computer,
    // too).
    std::vector<cssBody*> ships;
    for (int i = 0; i < 6; ++i) {
        ships.push_back(pBody(TRANSFORMTYPE_SHIP, 2, {static_cast<float>(3 * i), 0, static_cast<float>(i % 2)},
                              {static_cast<float>(i % 3) - 1.0f, 0, 0}));
        if (i < 5) ships.back()->pComputer = std::make_unique<cssBodyComputer>();
    }
    auto expectWalkIsList = [&](const char* step) {
        SCOPED_TRACE(step);
        for (const cssBody* b : ships) {
            // The walk first: it reads a copy whose list is not made yet.
            const WalkedList walked = ListByWalk(b);
            EXPECT_EQ(walked, ListByLinks(b));
            EXPECT_EQ(ListByWalk(b), walked);
        }
    };
    vPass();
    // After the pass every ship's records are in its copy alone; its list is
    // made from the copy when first read through its links, and the walk
    // goes on reading the copy.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ships[i]->iPassItems, 5);
        // Asking whether it has records does not make the list.
        EXPECT_TRUE(ships[i]->bHasProximities());
        EXPECT_NE(ships[i]->pPassMaker, nullptr);
        EXPECT_EQ(ships[i]->pPassHead, nullptr);
    }
    expectWalkIsList("the pass");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ships[i]->pPassMaker, nullptr);
        const stcProximity* head = ships[i]->pGetProximities();
        ASSERT_EQ(ships[i]->pPassHead, head);
        EXPECT_EQ(iLength(head), 5);
    }
    EXPECT_EQ(manager.iProximitiesWritten(), manager.iProximityCount);
    // Pair tests between ticks put records ahead of the copy.
    manager.bTestPair(ships[0], ships[5], true);
    manager.vTestAgainstList(ships[1], *ships[2]);
    EXPECT_NE(ships[0]->pGetProximities(), ships[0]->pPassHead);
    expectWalkIsList("pair tests after the pass");
    // The pairing again without a new collection: the lists go on below the
    // new records, and the copies with them.
    const stcProximity* before = ships[3]->pGetProximities();
    const int lengthBefore = iLength(before);
    manager.vFindPairs();
    const stcProximity* again = ships[3]->pGetProximities();
    EXPECT_EQ(ships[3]->pPassHead, again);
    EXPECT_EQ(ships[3]->pPassTail, before);
    EXPECT_EQ(iLength(again), lengthBefore + 5);
    expectWalkIsList("a second pairing");
    // A list emptied, the counters restarted and the records handed out
    // again to pair tests: the old copy is not read.
    ships[0]->vClearProximities();
    ships[2]->vClearProximities();
    manager.vResetCounters();
    manager.bTestPair(ships[0], ships[2], true);
    expectWalkIsList("records handed out again");
    // A body entered twice keeps no copy (its list mixes both entries).
    manager.bCollectBodies(cssBodyTransform::AllBodyTransforms(), true);
    manager.vAddBody(ships[4]);
    manager.vFindPairs();
    EXPECT_EQ(ships[4]->pPassHead, nullptr);
    EXPECT_EQ(ships[4]->pPassMaker, nullptr);
    const stcProximity* head3 = ships[3]->pGetProximities();
    EXPECT_EQ(ships[3]->pPassHead, head3);
    expectWalkIsList("a body entered twice");
}

// A list nothing read before its copy's round ended is gone with the round
// (the copy's place is handed out again), walked or read through its links;
// a pair test after it starts the list afresh.
TEST_F(CollisionWorld, ListOfAnEndedRoundIsEmpty) {
    std::vector<cssBody*> ships;
    for (int i = 0; i < 3; ++i)
        ships.push_back(pBody(TRANSFORMTYPE_SHIP, 2, {static_cast<float>(3 * i), 0, 0}, {0, 0, 0}));
    vPass();
    for (const cssBody* b : ships) ASSERT_NE(b->pPassMaker, nullptr);
    manager.vResetCounters();
    manager.bTestPair(ships[0], ships[2], true);
    EXPECT_FALSE(ships[1]->bHasProximities());
    EXPECT_TRUE(ListByWalk(ships[1]).empty());
    EXPECT_EQ(ships[1]->pGetProximities(), nullptr);
    EXPECT_EQ(ships[1]->pPassItems, nullptr);
    const stcProximity* fresh = ships[0]->pGetProximities();
    ASSERT_EQ(iLength(fresh), 1);
    EXPECT_EQ(fresh->prOther, ships[2]);
    EXPECT_EQ(ListByWalk(ships[0]), ListByLinks(ships[0]));
}

// A list already written out when its round ended is gone with the round
// too, however it was written and however it is read: the store hands its
// records out again (here to pair tests of two ships made since, as a mine
// group or an asteroid cluster runs them before the next pass), and a
// reader of the old list would read the other ships' records. A list given
// by hand holds none of the store's records and stays.
TEST_F(CollisionWorld, WrittenListOfAnEndedRoundIsEmpty) {
    struct Ships {
        cssBody *a, *b, *c, *d, *e;
    };
    struct Writing {
        const char* name;
        void (*write)(cssCollisionManager&, CollisionWorld&, const Ships&);
    };
    const Writing writings[] = {
        {"made from its copy when first read",
         [](cssCollisionManager&, CollisionWorld& t, const Ships& s) {
             t.vPass();
             ASSERT_EQ(iLength(s.a->pGetProximities()), 2);
         }},
        {"written by the pass for a body entered twice",
         [](cssCollisionManager& m, CollisionWorld&, const Ships& s) {
             m.bCollectBodies(cssBodyTransform::AllBodyTransforms(), true);
             m.vAddBody(s.a);
             m.vFindPairs();
             ASSERT_EQ(s.a->pPassMaker, nullptr);
             ASSERT_NE(s.a->pGetProximities(), nullptr);
         }},
        {"put at its head by a pair test",
         [](cssCollisionManager& m, CollisionWorld&, const Ships& s) {
             m.vResetCounters();
             m.bTestPair(s.a, s.b, true);
             ASSERT_EQ(iLength(s.a->pGetProximities()), 1);
         }},
        {"made, then a pair test's record put ahead of it",
         [](cssCollisionManager& m, CollisionWorld& t, const Ships& s) {
             t.vPass();
             ASSERT_EQ(iLength(s.a->pGetProximities()), 2);
             m.bTestPair(s.a, s.c, true);
             ASSERT_EQ(iLength(s.a->pGetProximities()), 3);
         }},
    };
    struct Reading {
        const char* name;
        void (*read)(cssCollisionManager&, const Ships&);
    };
    const Reading readings[] = {
        {"through its links", [](cssCollisionManager&, const Ships& s) { EXPECT_EQ(s.a->pGetProximities(), nullptr); }},
        {"by the walk",
         [](cssCollisionManager&, const Ships& s) {
             ProximityWalk walk(*s.a);
             stcProximityItem items[16];
             EXPECT_EQ(walk.iNext(items, 16), 0);
         }},
        {"asked whether it holds a record",
         [](cssCollisionManager&, const Ships& s) { EXPECT_FALSE(s.a->bHasProximities()); }},
        {"looked up by body",
         [](cssCollisionManager&, const Ships& s) {
             for (const cssBody* other : {s.b, s.c, s.d, s.e}) EXPECT_EQ(s.a->pFindContactByBody(other), nullptr);
         }},
        {"as the head a pair test writes ahead of",
         [](cssCollisionManager& m, const Ships& s) {
             m.bTestPair(s.a, s.b, true);
             const stcProximity* head = s.a->pGetProximities();
             ASSERT_EQ(iLength(head), 1);
             EXPECT_EQ(head->prOther, s.b);
             EXPECT_EQ(ListByWalk(s.a), ListByLinks(s.a));
         }},
        {"as the list a body is tested against",
         [](cssCollisionManager& m, const Ships& s) {
             m.vTestAgainstList(s.c, *s.a);
             EXPECT_EQ(s.c->pFindContactByBody(s.d), nullptr);
             EXPECT_EQ(s.c->pFindContactByBody(s.e), nullptr);
         }},
    };
    for (const Writing& w : writings)
        for (const Reading& r : readings) {
            SCOPED_TRACE(testing::Message() << "a list " << w.name << ", read " << r.name);
            world.vClear();
            // A, B and C together.
            Ships s{pBody(TRANSFORMTYPE_SHIP, 2, {0, 0, 0}), pBody(TRANSFORMTYPE_SHIP, 2, {3, 0, 0}),
                    pBody(TRANSFORMTYPE_SHIP, 2, {0, 0, 3}), nullptr, nullptr};
            w.write(manager, *this, s);
            // The round ends, and the next one's pair tests of D and E, made
            // far from them, take the records from the first again.
            manager.vResetCounters();
            s.d = pBody(TRANSFORMTYPE_SHIP, 2, {90000, 0, 0});
            s.e = pBody(TRANSFORMTYPE_SHIP, 2, {90003, 0, 0});
            for (int k = 0; k < 8; ++k) manager.bTestPair(s.d, s.e, true);
            r.read(manager, s);
        }
    // A list of records of its own, given by hand, is no round's.
    world.vClear();
    cssBody* a = pBody(TRANSFORMTYPE_SHIP, 2, {0, 0, 0});
    cssBody* b = pBody(TRANSFORMTYPE_SHIP, 2, {3, 0, 0});
    stcProximity own;
    own.prOther = b;
    a->vSetProximities(&own);
    manager.vResetCounters();
    EXPECT_TRUE(a->bHasProximities());
    EXPECT_EQ(a->pGetProximities(), &own);
    EXPECT_EQ(a->pFindContactByBody(b), &own);
}

TEST_F(CollisionWorld, SameFormationShipsWithTheDeveloperSwitch) {
    // Without a formation the switch changes nothing: a group is only looked
    // up for ships.
    const int kept = g_Settings.flag_user8;
    g_Settings.flag_user8 = 1;
    cssBody* a = pBody(TRANSFORMTYPE_SHIP, 1, {0, 0, 0});
    cssBody* b = pBody(TRANSFORMTYPE_SHIP, 1, {1, 0, 0});
    vPass();
    EXPECT_EQ(iLength(a->pGetProximities()), 1);
    EXPECT_EQ(iLength(b->pGetProximities()), 1);
    g_Settings.flag_user8 = kept;
}

// --- The pass against a plain double loop --------------------------------------------------

namespace {

// Everything a body's lists hold, record by record, bit for bit.
struct ListsOf {
    std::vector<uintptr_t> words;
    bool operator==(const ListsOf& o) const { return words == o.words; }
};

ListsOf Capture(const cssBodyTransform* b) {
    ListsOf out;
    auto put = [&](uintptr_t w) { out.words.push_back(w); };
    put(static_cast<uintptr_t>(static_cast<uint32_t>(b->iContactCount)));
    put(b->usStrongestKind);
    put(reinterpret_cast<uintptr_t>(b->pStrongestContact));
    put(reinterpret_cast<uintptr_t>(b->prStrongestOther));
    put(uBits(b->fStrongestDist2));
    for (const stcContact* c = b->pContacts; c; c = c->pNext) {
        put(reinterpret_cast<uintptr_t>(c));
        put(c->dwFlags);
        for (float f : {c->fDist, c->fMinDist, c->fDotPV, c->fGap2, c->fTimeClosest, c->fRelSpeed2, c->fDist2})
            put(uBits(f));
        put(static_cast<uint32_t>(c->iKind));
        put(reinterpret_cast<uintptr_t>(c->prOther));
    }
    put(0xffff);
    // The proximity records by what they hold (a pass's records are written
    // out where they stand when their list is first read).
    for (const stcProximity* p = b->pGetProximities(); p; p = p->pNext) {
        put(reinterpret_cast<uintptr_t>(p->pContact));
        put(uBits(p->fDist2));
        put(reinterpret_cast<uintptr_t>(p->prOther));
    }
    return out;
}

// The pairing as the plain double loop: i over the moving entries, j over
// every entry below it, both ascending.
void vPlainPairs(cssCollisionManager& m) {
    const float R2 = m.fRange * m.fRange;
    for (int i = m.iFirstDynamic; i < m.iEntryCount; ++i)
        for (int j = 0; j < i; ++j) {
            const stcCollisionEntry& A = m.rEntry(i);
            const stcCollisionEntry& B = m.rEntry(j);
            if (!m.aiCollide[A.iType][B.iType]) continue;
            if (A.pGroup && A.pGroup == B.pGroup) continue;
            const float dx = B.rPosition.x - A.rPosition.x, dz = B.rPosition.z - A.rPosition.z;
            if (dx * dx + dz * dz > R2) continue;
            stcCollisionTest test;
            m.vClassify(A, B, test);
            m.vRecordPair(A.pBody, B.pBody, test);
        }
}

}  // namespace

struct SceneShape {
    const char* name;
    int count;
    float spread;   // x and z within +-spread
    int cluster;    // bodies packed within +-2000 of the centre
    bool farBody;   // one body out past where the grid counts
    int ring = 0;   // bodies at the range's distance (to a rounding or so) from one at the centre
};

class CollisionScenes : public CollisionWorld, public ::testing::WithParamInterface<SceneShape> {};

TEST_P(CollisionScenes, PassGivesThePlainLoopsLists) {
    const SceneShape& shape = GetParam();
    SceneRandom random{0x5eed1234u + static_cast<uint64_t>(shape.count)};
    const int kinds[] = {TRANSFORMTYPE_SHIP,    TRANSFORMTYPE_SHIP,     TRANSFORMTYPE_SHIP,   TRANSFORMTYPE_BLASTER,
                         TRANSFORMTYPE_MISSILE, TRANSFORMTYPE_ASTEROID, TRANSFORMTYPE_SATELLITE};
    std::vector<cssBody*> bodies;
    for (int i = 0; i < shape.count + shape.cluster; ++i) {
        const float spread = i < shape.count ? shape.spread : 2000.0f;
        const D3DVECTOR at(random.fNext(-spread, spread), random.fNext(-3000, 3000), random.fNext(-spread, spread));
        const D3DVECTOR speed(random.fNext(-300, 300), random.fNext(-30, 30), random.fNext(-300, 300));
        const int kind = i % 97 == 3 ? TRANSFORMTYPE_SUN : kinds[random.iNext(7)];
        const float radius = kind == TRANSFORMTYPE_SUN ? 4000.0f : random.fNext(5.0f, 400.0f);
        bodies.push_back(pBody(kind, radius, at, speed, random.iNext(4), random.iNext(2)));
        // Every other body keeps a copy of its list.
        if (i % 2) bodies.back()->pComputer = std::make_unique<cssBodyComputer>();
        if (random.iNext(10) == 0) bodies.back()->IsCollidable = 0;
    }
    if (shape.farBody) bodies.push_back(pBody(TRANSFORMTYPE_SHIP, 10, {3e16f, 0, 0}, {0, 0, 0}));
    if (shape.ring) bodies.push_back(pBody(TRANSFORMTYPE_SHIP, 10, {0, 0, 0}, {0, 0, 0}));
    for (int k = 0; k < shape.ring; ++k) {
        // Just within, at, and just past the range; every third a little
        // above the plane (the range is taken in the plane).
        const double turn = 6.283185307179586 * k / shape.ring;
        const double reach = manager.fRange * (1.0 + 2e-7 * (k % 3 - 1));
        const D3DVECTOR at(static_cast<float>(reach * std::cos(turn)), k % 3 == 0 ? 500.0f : 0.0f,
                           static_cast<float>(reach * std::sin(turn)));
        bodies.push_back(pBody(TRANSFORMTYPE_SHIP, 10, at, {0, 0, 0}));
    }
    vPass();
    std::vector<ListsOf> pass;
    for (const cssBody* b : bodies) pass.push_back(Capture(b));
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "walk of body " << i);
        ASSERT_EQ(ListByWalk(bodies[i]), ListByLinks(bodies[i]));
    }
    const int32_t entries = manager.iEntryCount, contacts = manager.iContactCount, proximities = manager.iProximityCount;
    // Every kind of result is there, so that the comparison means something.
    int kindsSeen[8] = {};
    // Every entered body's list has been read: all the pass's records are
    // written out.
    EXPECT_EQ(manager.iProximitiesWritten(), proximities);
    for (int32_t k = 0; k < manager.iProximitiesWritten(); ++k) {
        const stcProximity& p = manager.rProximity(k);
        ++kindsSeen[p.pContact ? p.pContact->iKind : COLLISION_NEAR];
    }
    EXPECT_GT(kindsSeen[COLLISION_NEAR], 0);
    EXPECT_GT(kindsSeen[COLLISION_SPHERES], 0);
    EXPECT_GT(kindsSeen[COLLISION_BOXES], 0);
    if (shape.ring) {
        // The ring lies across the range: some of it is the centre's, some not.
        const cssBody* centre = bodies[bodies.size() - static_cast<size_t>(shape.ring) - 1];
        int onRing = 0;
        for (const stcProximity* p = centre->pGetProximities(); p; p = p->pNext)
            onRing += std::find(bodies.end() - shape.ring, bodies.end(), p->prOther) != bodies.end();
        EXPECT_GT(onRing, 0);
        EXPECT_LT(onRing, shape.ring);
    }
    // The same collection, then the plain loop.
    manager.bCollectBodies(cssBodyTransform::AllBodyTransforms(), true);
    vPlainPairs(manager);
    EXPECT_EQ(manager.iEntryCount, entries);
    EXPECT_EQ(manager.iContactCount, contacts);
    EXPECT_EQ(manager.iProximityCount, proximities);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "body " << i);
        ASSERT_TRUE(Capture(bodies[i]) == pass[i]);
        // The copies of the pass are not read for the plain loop's records.
        ASSERT_EQ(ListByWalk(bodies[i]), ListByLinks(bodies[i]));
    }
    if (shape.count + shape.cluster > 4096) {
        EXPECT_GT(entries, cssCollisionManager::kPlannedEntries);
        EXPECT_GT(proximities, cssCollisionManager::kPlannedRecords);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, CollisionScenes,
                         ::testing::Values(SceneShape{"random300", 200, 150000.0f, 100, false},
                                           SceneShape{"farBody", 200, 150000.0f, 100, true},
                                           SceneShape{"pastTheFirstSizes", 4500, 400000.0f, 900, false},
                                           SceneShape{"ringAtTheRange", 200, 150000.0f, 100, false, 240}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bodies entered twice share one list: the pass gives them, and everyone
// else, the plain loop's lists (the second entries come last, as a zone's
// or a stray second listing does).
TEST_F(CollisionWorld, BodiesEnteredTwiceGetThePlainLoopsLists) {
    SceneRandom random{0x7717u};
    std::vector<cssBody*> bodies;
    for (int i = 0; i < 120; ++i) {
        const D3DVECTOR at(random.fNext(-3000, 3000), random.fNext(-300, 300), random.fNext(-3000, 3000));
        const D3DVECTOR speed(random.fNext(-300, 300), random.fNext(-30, 30), random.fNext(-300, 300));
        bodies.push_back(pBody(TRANSFORMTYPE_SHIP, random.fNext(5.0f, 200.0f), at, speed, 1 + random.iNext(2)));
        if (i % 3) bodies.back()->pComputer = std::make_unique<cssBodyComputer>();
    }
    auto collectTwice = [&] {
        manager.bCollectBodies(cssBodyTransform::AllBodyTransforms(), true);
        for (int k : {7, 8, 50}) manager.vAddBody(bodies[static_cast<size_t>(k)]);
    };
    collectTwice();
    manager.vFindPairs();
    std::vector<ListsOf> pass;
    for (const cssBody* b : bodies) pass.push_back(Capture(b));
    for (const cssBody* b : bodies) ASSERT_EQ(ListByWalk(b), ListByLinks(b));
    collectTwice();
    vPlainPairs(manager);
    for (size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "body " << i);
        ASSERT_TRUE(Capture(bodies[i]) == pass[i]);
    }
}

// --- Two ships flown into each other ---------------------------------------------------------

namespace {

// Whether two spheres moving in straight lines come within R of each other
// during the tick (time 0 to 1), in double precision.
bool bSpheresMeetWithinTick(const D3DVECTOR& pa, const D3DVECTOR& va, const D3DVECTOR& pb, const D3DVECTOR& vb,
                            double R) {
    const double d[3] = {double(pb.x) - pa.x, double(pb.y) - pa.y, double(pb.z) - pa.z};
    const double v[3] = {double(vb.x) - va.x, double(vb.y) - va.y, double(vb.z) - va.z};
    const double vv = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    double t = vv > 0.0 ? -(d[0] * v[0] + d[1] * v[1] + d[2] * v[2]) / vv : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    double m2 = 0.0;
    for (int k = 0; k < 3; ++k) m2 += (d[k] + v[k] * t) * (d[k] + v[k] * t);
    return m2 < R * R;
}

float fShipStrength(const cssShip* s) {
    return s->frameStats[0].Hull + s->frameStats[0].fArmor + (s->pDefence ? s->pDefence->fGetShieldValue() : 0.0f);
}

}  // namespace

// Two enemy fighters of the duel's types fly head on at each other: their
// model boxes meet (a kind 7 contact) in the tick the motion predicts, and
// they bounce apart, both damaged.
TEST(CollisionDuel, ShipsFlownIntoEachOtherMeetAtThePredictedTick) {
    cssScopedValue<int32_t> blind{g_SteeringTuning.bIsBodyAvoiding, 0};
    ArmedTypes types;
    types.fighter.type.aWeaponSlots[0].pWeapon = nullptr;
    types.fighter.frame.Hull = 5000.0f;
    WorldHarness world(2, 17);
    world.bFeedSound = false;
    cssBodyModel navModel;
    navModel.name = "nav";
    cssShip* a = world.pAddShip(&types.fighterModel, &types.fighter.type, 0, D3DVECTOR(-300, 0, 0), D3DVECTOR(0, 0, 0));
    cssShip* b = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(300, 1, 0), D3DVECTOR(0, 1, 0));
    auto* beyondA = new cssNavPoint(-1, &navModel, nullptr, 0, D3DVECTOR(900, 0, 0), D3DVECTOR(900, 0, 1));
    auto* beyondB = new cssNavPoint(-1, &navModel, nullptr, 0, D3DVECTOR(-900, 1, 0), D3DVECTOR(-900, 1, 1));
    a->prGiveMission(MISSION_REACHNAVPOINT, beyondA, beyondA);
    b->prGiveMission(MISSION_REACHNAVPOINT, beyondB, beyondB);
    const float startA = fShipStrength(a), startB = fShipStrength(b);
    int predicted = -1, met = -1;
    float distanceAtMeeting = 0.0f;
    for (int tick = 0; tick < 400 && met < 0; ++tick) {
        const bool meet = bSpheresMeetWithinTick(a->TranslationVector, a->rTranslationSpeed, b->TranslationVector,
                                                 b->rTranslationSpeed, double(a->fRadiusMax) + b->fRadiusMax);
        if (meet && predicted < 0) predicted = tick;
        vWorldUpdate(1);
        for (const stcContact* c = a->pContacts; c; c = c->pNext)
            if (c->prOther == b && c->iKind == COLLISION_BOXES) met = tick;
        if (met >= 0) distanceAtMeeting = Magnitude(a->TranslationVector - b->TranslationVector);
    }
    ASSERT_GE(predicted, 0);
    EXPECT_EQ(met, predicted);
    for (int tick = 0; tick < 5; ++tick) vWorldUpdate(1);
    EXPECT_GT(Magnitude(a->TranslationVector - b->TranslationVector), distanceAtMeeting);
    EXPECT_LT(fShipStrength(a), startA);
    EXPECT_LT(fShipStrength(b), startB);
    world.vClear();
}

// The tick's radius ceiling is the largest radius among the bodies the pass
// may enter into the lists: a body that may not collide (the sky's fogs and
// star fields) lifts it no higher, whatever its size.
TEST_F(CollisionWorld, TheTicksRadiusCeilingCountsOnlyBodiesThePassMayEnter) {
    static float seen;
    struct Case {
        const char* name;
        float radius;
        bool collidable;
        float ceiling;
    };
    const Case cases[] = {
        {"a wider body that collides", 500.0f, true, 500.0f},
        {"a fog that may not collide", 60000.0f, false, 12.0f},
    };
    const int32_t collisions = std::exchange(g_Settings.Debug.flag_collisions, 1);
    const int32_t triggers = std::exchange(g_Settings.Scenario.flag_triggers, 1);
    const WorldTriggerStepFn step = std::exchange(g_pfnWorldTriggerStep, [] {
        seen = Transform_fRadiusCeiling();
        return 0;
    });
    pBody(TRANSFORMTYPE_SHIP, 12.0f, {0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cssBody* other = pBody(TRANSFORMTYPE_SHIP, c.radius, {20000, 0, 0});
        other->IsCollidable = c.collidable ? 1 : 0;
        seen = -1.0f;
        vWorldUpdate(1);
        EXPECT_EQ(seen, c.ceiling);
        other->bDestroy(true);
        vWorldUpdate(1);  // the destroyed body goes at the next tick's start
    }
    g_pfnWorldTriggerStep = step;
    g_Settings.Scenario.flag_triggers = triggers;
    g_Settings.Debug.flag_collisions = collisions;
}
