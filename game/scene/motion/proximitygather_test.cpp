/*
 * Checks Proximity_iGatherNear against place lists written by hand and against a walk that reads
 * one record at a time. Reference states the rule and Gathered runs the gatherer on the same
 * input, so both content and order of the places must match. The first test takes ten fixed
 * records through five settings of the limits; the second draws runs of 0 to 70 records from a
 * fixed seed.
 */
#include "game/scene/motion/proximitygather.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "game/scene/testing/testsupport_test.h"
#include "game/scene/motion/worldtransform.h"

namespace {

// The gathering as a plain walk states it.
std::vector<int> Reference(const std::vector<stcProximityItem>& run, float reach2, float beyond2,
                           const cssWorldTransform* always) {
    std::vector<int> keep;
    for (int k = 0; k < static_cast<int>(run.size()); ++k) {
        const stcProximityItem& r = run[k];
        if (!r.prOther) continue;
        if (r.prOther != always && r.fDist2 > reach2 && r.fDist2 >= beyond2) continue;
        keep.push_back(k);
    }
    return keep;
}

std::vector<int> Gathered(const std::vector<stcProximityItem>& run, float reach2, float beyond2,
                          const cssWorldTransform* always) {
    // The gatherer fills this buffer and cannot grow it; n records keep at most n places. The
    // spare element gives an empty run a real buffer too, and the resize cuts off what was not
    // filled.
    std::vector<int> keep(run.size() + 1, -1);
    const int n = Proximity_iGatherNear(run.data(), static_cast<int>(run.size()), reach2, beyond2, always, keep.data());
    keep.resize(static_cast<size_t>(n));
    return keep;
}

TEST(ProximityGather, KeepsTheNearRecordsAndTheAlwaysOnesInOrder) {
    cssWorldTransform bodies[3];
    cssWorldTransform* a = &bodies[0];
    cssWorldTransform* b = &bodies[1];
    cssWorldTransform* target = &bodies[2];
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Ten records: a near one, one at the reach exactly (not above it), one
    // at beyond exactly (far), a far one, one above the reach but short of
    // beyond (not far), one without another, a far target, a NaN distance,
    // and past the fours an infinite one and a near one.
    const std::vector<stcProximityItem> run = {
        {a, 1.0f, 22},       {b, 100.0f, 22}, {b, 200.0f, 22}, {a, 500.0f, 22}, {b, 150.0f, 22},
        {nullptr, 1.0f, -1}, {target, 900.0f, 22}, {a, nan, 22}, {b, inf, 22},  {a, 2.0f, 22},
    };
    // In the last case 1, 100, 200 and 500 all lie above -1, so the first four records are all
    // far. Places 1 and 2 hold b, the always body, so a step of four must not be passed over
    // there; place 7 stays because of its NaN.
    struct Case {
        float reach2, beyond2;
        const cssWorldTransform* always;
        std::vector<int> expected;
    } cases[] = {
        {100.0f, 200.0f, nullptr, {0, 1, 4, 7, 9}},
        {100.0f, 200.0f, target, {0, 1, 4, 6, 7, 9}},
        {100.0f, 100.0f, nullptr, {0, 1, 7, 9}},
        {inf, inf, nullptr, {0, 1, 2, 3, 4, 6, 7, 8, 9}},
        {-1.0f, -1.0f, b, {1, 2, 4, 7, 8}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gathered(run, c.reach2, c.beyond2, c.always), c.expected) << c.reach2 << " " << c.beyond2;
        EXPECT_EQ(Reference(run, c.reach2, c.beyond2, c.always), c.expected);
    }
}

TEST(ProximityGather, AgreesWithThePlainWalkOnEveryLength) {
    cssWorldTransform bodies[4];
    std::mt19937 draw(7);
    std::uniform_real_distribution<float> distance(0.0f, 1000.0f);
    std::uniform_int_distribution<int> pick(0, 5);
    // These lengths meet every remainder after steps of four: 3 is a remainder alone, 70 is 17
    // fours and 2 over.
    for (int n = 0; n <= 70; ++n) {
        std::vector<stcProximityItem> run;
        for (int k = 0; k < n; ++k) {
            // 0 to 3 pick a body; 4 and 5 give a record without another, 5 with a NaN distance as
            // well.
            const int p = pick(draw);
            cssWorldTransform* other = p < 4 ? &bodies[p] : nullptr;
            run.push_back({other, p == 5 ? std::numeric_limits<float>::quiet_NaN() : distance(draw), 22});
        }
        for (const cssWorldTransform* always : {static_cast<const cssWorldTransform*>(nullptr),
                                                static_cast<const cssWorldTransform*>(&bodies[3])})
            EXPECT_EQ(Gathered(run, 250000.0f, 300000.0f, always), Reference(run, 250000.0f, 300000.0f, always))
                << "n " << n;
    }
}

}  // namespace
