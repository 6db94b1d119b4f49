// Where the computer players' pictures look: at the fiercest fight, counted
// by the gaps between hulls, so that fighters at a station's side fight it
// however far its middle lies; and with a station in the fight, from
// beyond the fighters, looking past them at the station (an eye at the
// fight's middle would stand inside it).
#include <gtest/gtest.h>

#include <vector>

#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"
#include "tools/qel-lab/lab/aiworld.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

TEST(AIFightFrame, TheFightIsFoundByHullGapsAndAStationIsSeenPastItsAttackers) {
    struct Body {
        int owner;
        D3DVECTOR at;
        float radius;
    };
    struct Case {
        const char* what;
        std::vector<Body> bodies;
        bool fight;
        bool station;  // looked at past the fighters
    };
    const Case cases[] = {
        {"two fighters 1000 apart", {{0, {0, 0, 0}, 8}, {1, {0, 0, 1000}, 8}}, true, false},
        {"two fighters 1600 apart", {{0, {0, 0, 0}, 8}, {1, {0, 0, 1600}, 8}}, false, false},
        {"fighters 1700 from a station's middle, 900 from its hull",
         {{0, {0, 0, 0}, 8}, {0, {200, 0, 0}, 8}, {1, {0, 0, 1700}, 800}},
         true,
         true},
        {"a station alone with its own fighter", {{1, {0, 0, 1700}, 800}, {1, {0, 0, 0}, 8}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabSession session;
        ArmedTypes types;
        WorldHarness world{2, 7};
        world.players[0].iTeamId = 0;
        world.players[1].iTeamId = 1;
        std::vector<cssShip*> ships;
        for (const Body& b : c.bodies) {
            cssShip* s = world.pAddShip(&types.fighterModel, &types.fighter.type, b.owner, b.at,
                                        b.at + D3DVECTOR(0, 0, 1));
            ASSERT_NE(s, nullptr);
            s->fRadiusMax = b.radius;
            ships.push_back(s);
        }
        LabShotFrame frame;
        frame.eye = D3DVECTOR(1, 2, 3);
        ASSERT_EQ(Lab_bFrameFight(world, 2, 0.35f, &frame), c.fight);
        if (!c.fight) {
            EXPECT_EQ(frame.eye.z, 3.0f) << "the frame is left as it was";
            continue;
        }
        EXPECT_EQ(frame.bLookAt, c.station);
        if (!c.station) continue;
        // Beyond the fighters (at z 0) on their side (the station stands at
        // z 1700), above them, looking at the point between them and it.
        EXPECT_LT(frame.eye.z, -500.0f);
        EXPECT_GT(frame.eye.y, 0.0f);
        EXPECT_NEAR(frame.target.z, 850.0f, 1.0f);
        EXPECT_NEAR(frame.target.x, 50.0f, 1.0f);
    }
}

}  // namespace
