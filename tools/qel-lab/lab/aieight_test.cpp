// The eight computer players' world checks that every body in play is held:
// a navigation point that nothing heads for may be seen leaving once, on
// the tick it was let go, and is gone by its own next update; one that
// stays is held by nothing and fails the run, however few ticks it ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/bodies/navpoint.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

void vRunTicks(LabScenario& sc, int from, int to) {
    for (int t = from; t < to; ++t) {
        sc.vTick();
        Lab_vEndTick();
        sc.vObserve(t + 1);
    }
}

TEST(AIEightBodies, APointLetGoLeavesOnceAndAPointThatStaysFailsTheRun) {
    const LabScenarioInfo* info = pFindLabScenario("ai-8");
    ASSERT_NE(info, nullptr);
    struct Case {
        const char* name;
        bool bStays;  // a rally point stays though no command uses it
        const char* expected;
    };
    const Case cases[] = {
        {"a point nothing heads for goes on its next update", false, ""},
        {"a point nothing heads for that stays", true,
         "after tick 4, 1 of the 2113 bodies in play were held by no ship or group and not leaving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabSession session;
        std::unique_ptr<LabScenario> sc = info->Make();
        vRunTicks(*sc, 0, 2);
        ASSERT_EQ(sc->Check(2), "");
        // Let go in the third tick, after the bodies' updates: it is seen
        // leaving after that tick.
        sc->vTick();
        Lab_vEndTick();
        cssNavPoint* point = NavPoint_pCreate(0, D3DVECTOR(0.0f, 0.0f, 0.0f));
        ASSERT_NE(point, nullptr);
        point->bIsRallyPoint = c.bStays ? 1 : 0;
        sc->vObserve(3);
        EXPECT_EQ(sc->Check(3), "");
        vRunTicks(*sc, 3, 6);
        const auto& points = cssNavPoint::NavPoints();
        EXPECT_EQ(std::find(points.begin(), points.end(), point) != points.end(), c.bStays);
        EXPECT_EQ(sc->Check(6), c.expected);
    }
}

}  // namespace
