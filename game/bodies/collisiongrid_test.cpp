// The collision stand-in's grid finds exactly the pairs a test of every pair
// finds, in list order, whatever the bodies' sizes and places.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "game/bodies/testing/worldharness.h"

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

}  // namespace
