// The eight computer players' world checks that every body in play is held:
// a navigation point that nothing heads for may be seen leaving once, on
// the tick it was let go, and is gone by its own next update; one that
// stays is held by nothing and fails the run, however few ticks it ran.
// And the bodies held stay within what the units can hold: a body that
// heads for ever more points, or a player with more groups than ships,
// fails it however few bodies went past.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/bodies/navpoint.h"
#include "game/players/player.h"
#include "game/scene/motion/missiontypes.h"
#include "tools/qel-lab/lab/aiscenarios.h"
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
        // In play: the sky's two bodies too, which the world holds.
        {"a point nothing heads for that stays", true,
         "after tick 4, 1 of the 2115 bodies in play were held by no ship or group and not leaving"},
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

TEST(AIEightBodies, TheHeldBodiesStayWithinWhatTheUnitsHold) {
    struct Case {
        const char* name;
        int32_t ships, player, playerShips, playerGroups, mostPoints;
        const char* expected;
    };
    const Case cases[] = {
        {"groups as many as ships, two points on one body", 2000, 3, 250, 250, 2, ""},
        {"a player with one group more than ships", 2000, 5, 4, 5, 1, "after tick 7, player 5 held 5 groups, more than its 4 ships"},
        {"a body heading for a third point", 2000, 0, 250, 90, 3,
         "after tick 7, a ship or group headed for 3 navigation points at once, more than 2"},
        {"a ship more than the world began with", 2001, 0, 251, 0, 1,
         "after tick 7, 2001 ships were in play, more than the 2000 the world began with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabBodyCensus census;
        census.iShips = c.ships;
        census.shipsOf[c.player] = c.playerShips;
        census.groupsOf[c.player] = c.playerGroups;
        census.iMostPointsOneBody = c.mostPoints;
        EXPECT_EQ(Lab_sHeldBeyond(Lab_HeldBeyondBound(census, 2000), 7), c.expected);
    }
}

// A capital ship sent on to two more points queued behind the one it
// heads for: every point is held, and yet the run fails.
TEST(AIEightBodies, AShipThatQueuesPointsFailsTheRun) {
    const LabScenarioInfo* info = pFindLabScenario("ai-8");
    ASSERT_NE(info, nullptr);
    LabSession session;
    std::unique_ptr<LabScenario> sc = info->Make();
    vRunTicks(*sc, 0, 2);
    ASSERT_EQ(sc->Check(2), "");
    cssBodyTransform* ship = nullptr;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (bLivingBody(b) && b->iTransformType == TRANSFORMTYPE_SHIP && b->prFindMission(MISSION_REACHNAVPOINT)) {
            ship = b;
            break;
        }
    ASSERT_NE(ship, nullptr);
    for (float x : {1000.0f, 2000.0f}) {
        cssNavPoint* point = NavPoint_pCreate(ship->iOwner, D3DVECTOR(x, 0.0f, 0.0f));
        ASSERT_NE(point, nullptr);
        ASSERT_NE(ship->prGiveMission(MISSION_REACHNAVPOINT, point, point, {}, 0), nullptr);
    }
    vRunTicks(*sc, 2, 4);
    EXPECT_EQ(sc->Check(4), "after tick 3, a ship or group headed for 3 navigation points at once, more than 2");
}

}  // namespace
