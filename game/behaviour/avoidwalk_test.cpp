// The avoidance walk over a crowded proximity list: within a tick it passes
// over the records whose distance alone shows that no body within the tick's
// radius ceiling could count, and its sum is the full walk's to the bit; a
// target counts at any distance.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "game/behaviour/steering.h"
#include "game/bodies/bodies.h"
#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/world/testing/worldharness.h"

namespace {

bool bSameBits(const D3DVECTOR& a, const D3DVECTOR& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A walker at the origin heading for a goal 2000 ahead; a crowd of small
// ships about it and beyond the goal; a large rock whose own radius brings it
// into play from a distance at which any small body would be passed over; a
// lone enemy far out, and an enemy formation far out.
struct CrowdedWalk {
    WorldHarness world{2};
    cssBody* walker = nullptr;
    cssBody* rock = nullptr;
    cssBody* lone = nullptr;
    cssBody* member = nullptr;
    cssFormation* group = nullptr;
    std::vector<cssBodyTransform*> bodies;
    const D3DVECTOR goal{0.0f, 0.0f, 2000.0f};
    float fLargest = 0.0f;

    cssBody* Add(int kind, float radius, const D3DVECTOR& at, int team) {
        cssBody* b = world.pAddMarker(kind, radius, at);
        b->IsCollidable = 1;
        b->usTestLevel = 3;
        b->iTeamId = team;
        if (radius > fLargest) fLargest = radius;
        return b;
    }

    CrowdedWalk() {
        vCreateFormationDefinitions();
        walker = Add(TRANSFORMTYPE_SHIP, 20.0f, D3DVECTOR(0, 0, 0), 0);
        // Under way: obstacles outside any formation count by its thrust.
        walker->fTranslationAccelMax = 3.0f;
        walker->rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 1.5f);
        // The crowd: a lattice of small ships of sizes 10 to 60, about the
        // path and out to 30000.
        int n = 0;
        for (int x = -6; x <= 6; ++x)
            for (int z = -4; z <= 14; ++z) {
                if (x == 0 && z == 0) continue;
                const float spread = z > 3 ? 2300.0f : 160.0f;
                const D3DVECTOR at(x * spread + 7.0f * z, static_cast<float>((x * 13 + z * 7) % 40),
                                   z * spread * 0.9f + 3.0f * x);
                Add(TRANSFORMTYPE_SHIP, 10.0f + static_cast<float>(n++ % 6) * 10.0f, at, (x + z) & 1);
            }
        // Its own radius reaches 2520 with the walker's: 3000 out it counts,
        // where every body of the crowd's sizes would be passed over.
        rock = Add(TRANSFORMTYPE_ASTEROID, 2500.0f, D3DVECTOR(150, 0, 3000), -1);
        // Far beyond every reach.
        lone = Add(TRANSFORMTYPE_SHIP, 30.0f, D3DVECTOR(9000, 0, -26000), 1);
        member = Add(TRANSFORMTYPE_SHIP, 30.0f, D3DVECTOR(-12000, 0, -24000), 1);
        cssBody* second = Add(TRANSFORMTYPE_SHIP, 30.0f, D3DVECTOR(-12500, 0, -24500), 1);
        group = new cssFormation(1, FORMATION_ARROW, D3DVECTOR(-12200, 0, -24200), D3DVECTOR(0, 0, -25000),
                                 std::vector<cssBodyTransform*>{member, second}, 0);
        group->IsCollidable = 0;
        bodies = cssBodyTransform::AllBodyTransforms();
        world.collisions.vUpdate(bodies);
    }
    ~CrowdedWalk() {
        Transform_vDropRadiusCeiling();
        world.collisions.vClear(bodies);
    }

    // The walk with the given ceiling (below 0: none, every record read).
    D3DVECTOR Walk(float ceiling, cssWorldTransform* target, const D3DVECTOR& offset, bool offsetDir = false) {
        stcAvoidance avoid(1);
        avoid.bUseOffsetDir = offsetDir ? 1 : 0;
        avoid.rOffsetDir = D3DVECTOR(1.0f, 0.0f, -0.2f);
        if (ceiling < 0.0f)
            Transform_vDropRadiusCeiling();
        else
            Transform_vSetRadiusCeiling(ceiling);
        const D3DVECTOR a = avoid.rAvoidNearBodies(walker, goal, target, offset);
        Transform_vDropRadiusCeiling();
        return a;
    }
};

TEST(AvoidanceWalk, PassingFarRecordsByTheCeilingGivesTheFullWalksSum) {
    CrowdedWalk w;
    ASSERT_EQ(w.member->pGetParent(), w.group);
    const D3DVECTOR none(0, 0, 0), aside(0, 0, 50);
    const struct {
        const char* what;
        cssWorldTransform* target;
        D3DVECTOR offset;
        bool offsetDir;
    } rows[] = {
        {"no target", nullptr, none, false},
        {"a lone target without an offset", w.lone, none, false},
        {"a lone far target with an offset", w.lone, aside, true},
        {"a far target in a formation, with an offset", w.member, aside, true},
        {"a near target of the crowd with an offset", w.rock, aside, false},
    };
    for (const auto& r : rows) {
        const D3DVECTOR full = w.Walk(-1.0f, r.target, r.offset, r.offsetDir);
        // The tick's own ceiling, and a looser one.
        for (float ceiling : {w.fLargest, w.fLargest * 4.0f}) {
            const D3DVECTOR passed = w.Walk(ceiling, r.target, r.offset, r.offsetDir);
            EXPECT_TRUE(bSameBits(passed, full))
                << r.what << " with ceiling " << ceiling << ": (" << passed.x << ", " << passed.y << ", "
                << passed.z << ") against the full walk's (" << full.x << ", " << full.y << ", " << full.z << ")";
        }
    }
}

TEST(AvoidanceWalk, TheLargeBodyBeyondThePlainRangeCountsAndATooLowCeilingWouldLoseIt) {
    CrowdedWalk w;
    const D3DVECTOR full = w.Walk(-1.0f, nullptr, D3DVECTOR(0, 0, 0));
    // The rock steers the walker aside.
    EXPECT_FALSE(full.x == 0.0f && full.y == 0.0f && full.z == 0.0f);
    // A ceiling under the rock's radius would pass it over: the rule is at
    // work, and only the true ceiling keeps the sum.
    const D3DVECTOR low = w.Walk(60.0f, nullptr, D3DVECTOR(0, 0, 0));
    EXPECT_FALSE(bSameBits(low, full));
    EXPECT_TRUE(bSameBits(w.Walk(w.fLargest, nullptr, D3DVECTOR(0, 0, 0)), full));
}

TEST(AvoidanceWalk, AFarTargetIsNeverPassedOver) {
    CrowdedWalk w;
    const D3DVECTOR aside(0, 0, 50);
    for (cssWorldTransform* target : {static_cast<cssWorldTransform*>(w.lone), static_cast<cssWorldTransform*>(w.member)}) {
        // The same far body as a plain neighbour is passed over (its distance
        // is beyond every reach); as the target with an offset it counts.
        const D3DVECTOR plain = w.Walk(w.fLargest, nullptr, aside, true);
        const D3DVECTOR targeted = w.Walk(w.fLargest, target, aside, true);
        EXPECT_FALSE(bSameBits(plain, targeted)) << (target == w.lone ? "the lone target" : "the formation's member");
        EXPECT_TRUE(bSameBits(targeted, w.Walk(-1.0f, target, aside, true)));
    }
}

TEST(AvoidanceWalk, TheCeilingRisesWithARadiusSetInTheTickAndIsDroppedAtItsEnd) {
    WorldHarness world(2);
    cssBody* b = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, D3DVECTOR(0, 0, 0));
    {
        const RadiusCeilingScope tick;
        Transform_vSetRadiusCeiling(100.0f);
        Transform_vSetRadius(*b, -250.0f);  // by its size
        EXPECT_EQ(Transform_fRadiusCeiling(), 250.0f);
        Transform_vSetRadius(*b, 40.0f);
        EXPECT_EQ(Transform_fRadiusCeiling(), 250.0f);
        // A radius that is no number bounds nothing: no ceiling.
        Transform_vSetRadius(*b, std::numeric_limits<float>::quiet_NaN());
        EXPECT_LT(Transform_fRadiusCeiling(), 0.0f);
        Transform_vSetRadiusCeiling(100.0f);
    }
    EXPECT_LT(Transform_fRadiusCeiling(), 0.0f);
    // Without a ceiling a raise makes none.
    Transform_vSetRadius(*b, 40.0f);
    EXPECT_LT(Transform_fRadiusCeiling(), 0.0f);
}

// A world tick sets the ceiling for its pass and drops it at its end: a walk
// outside a tick reads every record.
TEST(AvoidanceWalk, AWorldTickLeavesNoCeilingBehind) {
    CrowdedWalk w;
    w.world.vTick();
    EXPECT_LT(Transform_fRadiusCeiling(), 0.0f);
}

}  // namespace
