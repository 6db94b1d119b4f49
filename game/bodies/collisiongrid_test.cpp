// The collision stand-in's grid finds exactly the pairs a test of every pair
// finds, in list order, whatever the bodies' sizes and places; a bolt meets
// what its path crosses before the next update.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/bodies/bodykinds.h"
#include "game/scene/motion/collisions.h"
#include "game/world/testing/worldharness.h"

namespace {

// A small generator of its own, so the layouts are the same everywhere.
struct GridLayoutRandom {
    uint64_t state;
    float fNext(float lo, float hi) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const float unit = static_cast<float>(state >> 40) / static_cast<float>(1ull << 24);
        return lo + (hi - lo) * unit;
    }
};

struct ExpectedNear {
    const cssBodyTransform* other;
    float d2;
    bool touch;
};

// Every pair within reach, tested one by one: for each body the others in
// list order.
std::vector<std::vector<ExpectedNear>> ExpectedProximities(const std::vector<cssBodyTransform*>& list, float range) {
    std::vector<std::vector<ExpectedNear>> near(list.size());
    auto takesPart = [](const cssBodyTransform* b) {
        return !b->bDestroyed && b->IsCollidable && b->iTransformType != TRANSFORMTYPE_BEAM;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        if (!takesPart(list[i])) continue;
        for (size_t j = 0; j < list.size(); ++j) {
            if (j == i || !takesPart(list[j])) continue;
            const D3DVECTOR d = list[j]->TranslationVector - list[i]->TranslationVector;
            const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
            const float reach = list[i]->fRadiusMax + list[j]->fRadiusMax + range;
            const float touch = list[i]->fRadiusMax + list[j]->fRadiusMax;
            if (d2 <= reach * reach) near[i].push_back({list[j], d2, d2 <= touch * touch});
        }
    }
    return near;
}

struct GridLayout {
    const char* name;
    int count;
    float spread;            // bodies within +-spread on each axis
    float minRadius, maxRadius;
    int largeEvery;          // every n-th body far larger than the rest (0: none)
    float range;
    bool flat;               // all on one plane
    bool farAway;            // two bodies out where no grid counts
};

TEST(CollisionGrid, FindsEveryPairATestOfAllPairsFindsInListOrder) {
    const GridLayout layouts[] = {
        {"dense fighters", 400, 1500.0f, 3.0f, 12.0f, 0, 500.0f, false, false},
        {"sparse, mixed sizes", 300, 20000.0f, 1.0f, 300.0f, 0, 500.0f, false, false},
        {"capital ships among fighters", 300, 3000.0f, 5.0f, 15.0f, 25, 500.0f, false, false},
        {"a flat layer", 300, 2000.0f, 5.0f, 20.0f, 0, 50.0f, true, false},
        {"no proximity range", 500, 400.0f, 2.0f, 10.0f, 40, 0.0f, false, false},
        {"bodies far out", 200, 1000.0f, 5.0f, 20.0f, 0, 500.0f, false, true},
    };
    cssBodyModel model;
    model.name = "rock";
    model.fRadius = 5.0f;
    for (const GridLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        WorldHarness world(1);
        world.collisions.fProximityRange = layout.range;
        GridLayoutRandom random{0x9e3779b97f4a7c15ull + static_cast<uint64_t>(layout.count)};
        for (int i = 0; i < layout.count; ++i) {
            const float y = layout.flat ? 0.0f : random.fNext(-layout.spread, layout.spread);
            const D3DVECTOR at(random.fNext(-layout.spread, layout.spread), y, random.fNext(-layout.spread, layout.spread));
            auto* b = new cssBody(&model, nullptr, -1, 1, at, at + D3DVECTOR(0, 0, 1));
            b->fRadiusMax = random.fNext(layout.minRadius, layout.maxRadius);
            if (layout.largeEvery && i % layout.largeEvery == 0) b->fRadiusMax *= 60.0f;
            if (i % 17 == 5) b->IsCollidable = 0;
            // Equal left edges along x: the list decides which comes first.
            if (i % 13 == 7 && i > 0) {
                cssBodyTransform* before = cssBodyTransform::AllBodyTransforms().end()[-2];
                b->TranslationVector.x = before->TranslationVector.x;
                b->fRadiusMax = before->fRadiusMax;
            }
        }
        if (layout.farAway) {
            auto* far = new cssBody(&model, nullptr, -1, 1, D3DVECTOR(3.0e18f, 0, 0), D3DVECTOR(3.0e18f, 0, 1));
            far->fRadiusMax = 10.0f;
            auto* farFriend = new cssBody(&model, nullptr, -1, 1, D3DVECTOR(3.0e18f, 0, 0), D3DVECTOR(3.0e18f, 0, 1));
            farFriend->fRadiusMax = 10.0f;
        }
        const std::vector<cssBodyTransform*> list = cssBodyTransform::AllBodyTransforms();
        const std::vector<std::vector<ExpectedNear>> expected = ExpectedProximities(list, layout.range);
        world.collisions.vUpdate(list);
        for (size_t i = 0; i < list.size(); ++i) {
            std::vector<ExpectedNear> got;
            for (stcProximity* p = list[i]->pProximities; p; p = p->pNext)
                got.push_back({static_cast<const cssBodyTransform*>(p->prOther), p->fDist2, p->pContact != nullptr});
            ASSERT_EQ(got.size(), expected[i].size()) << "body " << i;
            for (size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].other, expected[i][k].other) << "body " << i << " place " << k;
                EXPECT_EQ(got[k].d2, expected[i][k].d2) << "body " << i << " place " << k;
                EXPECT_EQ(got[k].touch, expected[i][k].touch) << "body " << i << " place " << k;
            }
            int touching = 0;
            for (const ExpectedNear& e : expected[i]) touching += e.touch ? 1 : 0;
            EXPECT_EQ(list[i]->iContactCount, touching) << "body " << i;
        }
        world.collisions.vClear(list);
        world.vClear();
    }
}

// A bolt outruns a body's sphere in one update: fired from 53 units at a
// body of radius 20, it stands 23 units short after one update and 37
// beyond after the next. It meets the body when its path before the next
// update crosses the sphere; bolts pass through each other.
TEST(CollisionGrid, ABoltMeetsWhatItsPathCrossesBeforeTheNextUpdate) {
    struct Case {
        const char* name;
        D3DVECTOR at, speed;  // the bolt's; the body stands at the origin
        int otherKind;
        bool meets;
        float time;  // updates until the closest approach
    };
    const Case cases[] = {
        {"short of the body, closing", D3DVECTOR(0, 0, -23.1f), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_SHIP, true, 23.1f / 60.0f},
        {"closing off the centre line", D3DVECTOR(15, 0, -40), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_SHIP, true, 40.0f / 60.0f},
        {"beyond the body, leaving", D3DVECTOR(0, 0, 36.9f), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_SHIP, false, 0.0f},
        {"passing wide", D3DVECTOR(22, 0, -30), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_SHIP, false, 0.0f},
        {"too far to arrive", D3DVECTOR(0, 0, -90), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_SHIP, false, 0.0f},
        {"another bolt, head on", D3DVECTOR(0, 0, -23.1f), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_BLASTER, false, 0.0f},
        {"another bolt, overlapping", D3DVECTOR(0, 0, -5), D3DVECTOR(0, 0, 60), TRANSFORMTYPE_BLASTER, false, 0.0f},
    };
    cssBodyModel model;
    model.name = "hull";
    model.fRadius = 5.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldHarness world(1);
        world.collisions.fProximityRange = 500.0f;
        auto* body = new cssBody(&model, nullptr, -1, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        body->fRadiusMax = 20.0f;
        body->iTransformType = c.otherKind;
        auto* bolt = new cssBody(&model, nullptr, -1, 1, c.at, c.at + D3DVECTOR(0, 0, 1));
        bolt->fRadiusMax = 1.0f;
        bolt->iTransformType = TRANSFORMTYPE_BLASTER;
        bolt->rTranslationSpeed = c.speed;
        const std::vector<cssBodyTransform*> list = {body, bolt};
        world.collisions.vUpdate(list);
        EXPECT_EQ(bolt->iContactCount, c.meets ? 1 : 0);
        EXPECT_EQ(body->iContactCount, c.meets ? 1 : 0);
        if (c.meets) {
            ASSERT_NE(bolt->pContacts, nullptr);
            ASSERT_NE(body->pContacts, nullptr);
            EXPECT_EQ(bolt->pContacts->prOther, body);
            EXPECT_EQ(body->pContacts->prOther, bolt);
            EXPECT_NEAR(bolt->pContacts->fTimeClosest, c.time, 1e-4f);
            EXPECT_NEAR(cssCollisions::fGetContactTime(bolt->pContacts), cssCollisions::fGetContactTime(body->pContacts), 1e-5f);
            EXPECT_LE(cssCollisions::fGetContactTime(bolt->pContacts), c.time);
            EXPECT_EQ(bolt->pContacts->fDotPV, -body->pContacts->fDotPV);
        }
        // Bolts never stand near each other either.
        if (c.otherKind == TRANSFORMTYPE_BLASTER) {
            EXPECT_EQ(bolt->pProximities, nullptr);
        }
        world.collisions.vClear(list);
        world.vClear();
    }
}

}  // namespace
