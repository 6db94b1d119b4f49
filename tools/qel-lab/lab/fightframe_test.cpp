// Where the computer players' pictures look: at the fiercest fight, counted
// by the gaps between hulls, so that fighters at a station's side fight it
// however far its middle lies; and with a station in the fight, from
// beyond the fighters, looking past them at the station (an eye at the
// fight's middle would stand inside it). The skirmish's picture stands in
// the fight and looks through it at the far home, the home fought at in
// front.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"
#include "tools/qel-lab/lab/aiworld.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

// A body of a picture's world: a fighter, or a home (a destroyer's model)
// of the owner, of the radius given.
struct FrameBody {
    int owner;
    D3DVECTOR at;
    float radius;
    bool home = false;
};

// Two players on two teams and the bodies placed for one case; the homes
// among them.
struct FrameWorld {
    LabSession session;
    ArmedTypes types;
    WorldHarness world{2, 7};
    std::vector<const cssBodyTransform*> homes;
    explicit FrameWorld(const std::vector<FrameBody>& bodies) {
        world.players[0].iTeamId = 0;
        world.players[1].iTeamId = 1;
        for (const FrameBody& b : bodies) {
            cssShip* s = world.pAddShip(b.home ? &types.destroyerModel : &types.fighterModel,
                                        b.home ? &types.destroyer.type : &types.fighter.type, b.owner, b.at,
                                        b.at + D3DVECTOR(0, 0, 1));
            EXPECT_NE(s, nullptr);
            if (!s) continue;
            s->fRadiusMax = b.radius;
            if (b.home) homes.push_back(s);
        }
    }
};

TEST(AIFightFrame, TheFightIsFoundByHullGapsAndAStationIsSeenPastItsAttackers) {
    using Body = FrameBody;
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
        FrameWorld w(c.bodies);
        LabShotFrame frame;
        frame.eye = D3DVECTOR(1, 2, 3);
        ASSERT_EQ(Lab_bFrameFight(w.world, 2, 0.35f, &frame), c.fight);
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

// Where a point lands in the picture the frame looks at: across and up
// over the distance ahead (both within the picture's halves when shown).
struct PictureSpot {
    float ahead, across, up;
};
PictureSpot SpotInPicture(const LabShotFrame& frame, const D3DVECTOR& at) {
    D3DVECTOR forward = frame.target - frame.eye;
    fNormalize(forward);
    D3DVECTOR right, up;
    rCrossProduct(right, D3DVECTOR(0, 1, 0), forward);
    fNormalize(right);
    rCrossProduct(up, forward, right);
    const D3DVECTOR v = at - frame.eye;
    const float ahead = fDotProduct(v, forward);
    return {ahead, fDotProduct(v, right) / ahead, fDotProduct(v, up) / ahead};
}

TEST(AIFightFrame, TheSkirmishPictureLooksThroughTheFightAtTheFarHome) {
    using Body = FrameBody;
    struct Case {
        const char* what;
        std::vector<Body> bodies;
        bool framed;
        float farZ;          // where the far home stands
        Body nearHome;       // the near home's body nearest the fight
        float shipsWithin;   // the fight's ships are no farther from the eye
    };
    const Body homeA0{0, {-1500, 0, -10000}, 300, true}, homeA1{0, {1500, 0, -10000}, 300, true};
    const Body homeB0{1, {-1500, 0, 10000}, 300, true}, homeB1{1, {1500, 0, 10000}, 300, true};
    const Case cases[] = {
        {"fighters at the first home",
         {homeA0, homeA1, homeB0, homeB1, {0, {-2000, 500, -9300}, 8, false}, {1, {-2300, 600, -8800}, 8, false}},
         true,
         10000.0f,
         homeA0,
         3000.0f},
        {"fighters at the second home, on the other side",
         {homeA0, homeA1, homeB0, homeB1, {0, {2600, 300, 9500}, 8, false}, {1, {2900, 200, 9900}, 8, false}},
         true,
         -10000.0f,
         homeB1,
         3000.0f},
        // Far from every home: the eye steps back until the home nearer
        // the fight, beyond it, lies ahead too.
        {"fighters between the homes, off to the side",
         {homeA0, homeA1, homeB0, homeB1, {0, {-5500, 900, 3100}, 8, false}, {1, {-5200, 800, 3600}, 8, false}},
         true,
         -10000.0f,
         homeB0,
         12000.0f},
        {"no fight", {homeA0, homeB0, {0, {0, 0, 0}, 8, false}, {1, {0, 0, 5000}, 8, false}}, false, 0.0f, {}, 0.0f},
        {"a fight without a standing home",
         {{0, {0, 0, 0}, 8, false}, {1, {0, 0, 800}, 8, false}},
         false,
         0.0f,
         {},
         0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameWorld w(c.bodies);
        LabShotFrame frame;
        frame.eye = D3DVECTOR(1, 2, 3);
        frame.fTanHalfHeight = 0.375f;
        frame.fTanHalfWidth = 0.5f;
        ASSERT_EQ(Lab_bFrameFightAndHomes(w.world, 2, w.homes, &frame), c.framed);
        if (!c.framed) {
            EXPECT_EQ(frame.eye.z, 3.0f) << "the frame is left as it was";
            EXPECT_FALSE(frame.bLookAt);
            continue;
        }
        ASSERT_TRUE(frame.bLookAt);
        auto inPicture = [&](const PictureSpot& seen, float radius) {
            return seen.ahead > radius && std::fabs(seen.across) + radius / seen.ahead <= frame.fTanHalfWidth &&
                   std::fabs(seen.up) + radius / seen.ahead <= frame.fTanHalfHeight;
        };
        for (const Body& b : c.bodies) {
            const PictureSpot seen = SpotInPicture(frame, b.at);
            if (!b.home) {
                // The fighters whole, and near.
                EXPECT_TRUE(inPicture(seen, b.radius)) << b.at.x << " " << b.at.z;
                EXPECT_LT(Magnitude(b.at - frame.eye), c.shipsWithin) << b.at.x << " " << b.at.z;
            } else if (b.at.z == c.farZ) {
                // The far home whole, beyond the fight.
                EXPECT_TRUE(inPicture(seen, b.radius)) << b.at.x << " " << b.at.z;
                EXPECT_GT(seen.ahead, 15000.0f) << b.at.x << " " << b.at.z;
            }
        }
        // The near home's body nearest the fight: its middle is seen.
        EXPECT_TRUE(inPicture(SpotInPicture(frame, c.nearHome.at), 0.0f));
        // The eye stands on the fight's side away from the far home.
        EXPECT_LT((frame.eye.z - c.bodies[4].at.z) * c.farZ, 0.0f);
    }
}

}  // namespace
