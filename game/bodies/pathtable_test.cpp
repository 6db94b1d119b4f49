// The search for a spot of a carrier's path table: the nearest place of a
// holder, the next place after a start, and the first free place nearby
// (which draws one number of the game stream when it finds one).
#include <gtest/gtest.h>

#include "game/bodies/body.h"
#include "game/bodies/pathtable.h"
#include "game/bodies/ship.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/worldharness.h"

namespace {

BodyPath PathAt(const D3DVECTOR& first, int mark) {
    BodyPath p;
    p.points = {first, first + D3DVECTOR(0, 0, 50)};
    p.iMark = mark;
    return p;
}

class ParkingSlots : public ::testing::Test {
protected:
    WorldHarness world{2};
    TestUnitType carrierType{SHIP_CAPITAL, CARRIER, 5000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel carrierModel, fighterModel;
    cssShip* carrier = nullptr;
    cssShip* fighter = nullptr;
    int32_t savedRandom = GameRandomState;

    ParkingSlots() {
        world.bFeedSound = false;
        carrierModel.name = "carrier";
        carrierModel.fRadius = 100.0f;
        fighterModel.name = "fighter";
        fighterModel.fRadius = 5.0f;
        // The carrier stands at (1000, 0, 0) turned to face -x, scaled twice.
        carrier = world.pAddShip(&carrierModel, &carrierType.type, 0, D3DVECTOR(1000, 0, 0), D3DVECTOR(0, 0, 0));
        carrier->ScaleVector = D3DVECTOR(2, 2, 2);
        fighter = world.pAddShip(&fighterModel, &fighterType.type, 0, D3DVECTOR(1000, 0, -60), D3DVECTOR(0, 0, -61));
        // Each place's current point is placed by the carrier's size, turn
        // and position (rWorld below).
        carrier->pathTable.paths = {PathAt(D3DVECTOR(0, 0, 0), 1),    // held by 1, at the centre
                                    PathAt(D3DVECTOR(0, 0, 200), 0),  // free, 400 away
                                    PathAt(D3DVECTOR(0, 0, 0), 4),    // a build place at the centre
                                    PathAt(D3DVECTOR(0, 0, 20), 0),   // free, 40 away
                                    PathAt(D3DVECTOR(0, 0, 25), 1)};  // held by 1
    }
    ~ParkingSlots() override {
        GameRandomState = savedRandom;
        world.vClear();
    }
    D3DVECTOR rWorld(int slot) const {
        const BodyPath& p = carrier->pathTable.paths[static_cast<size_t>(slot)];
        const D3DVECTOR l = p.points[static_cast<size_t>(p.iCurrent)];
        D3DVECTOR out;
        return vTransformPoint(carrier->RotationMatrix, carrier->TranslationVector, out,
                               D3DVECTOR(l.x * 2, l.y * 2, l.z * 2));
    }
};

TEST_F(ParkingSlots, TheNearestPlaceOfAHolderCountsFromItsCurrentPointInTheWorld) {
    // Put the fighter right beside the free place 3 (40 from the centre).
    fighter->TranslationVector = rWorld(3) + D3DVECTOR(0, 3, 0);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 0, 1, -1), 3);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 4, 1, -1), 2);
    // Beside place 1 instead; and its current point moved to the far end
    // makes place 3 the nearer again.
    fighter->TranslationVector = rWorld(1);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 0, 1, -1), 1);
    carrier->pathTable.paths[1].iCurrent = 1;
    fighter->TranslationVector = rWorld(3);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 0, 1, -1), 3);
    // Taken, no place of the holder is left.
    carrier->pathTable.paths[1].iMark = carrier->pathTable.paths[3].iMark = 1;
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 0, 1, -1), -1);
}

TEST_F(ParkingSlots, TheNextPlaceOfAHolderFollowsTheStart) {
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 1, 1, -1), 0);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 1, 1, 0), 4);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 1, 1, 4), -1);
    // Holder 4 in mode 0 walks too; holder 0 in mode 1 is the nearest search.
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 4, 0, -1), 2);
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 4, 0, 2), -1);
}

TEST_F(ParkingSlots, AFreePlaceNearbyDrawsOneNumberOfTheGameStream) {
    // Ten radii of the fighter: within 50 of place 3's point, not of place 1's.
    fighter->TranslationVector = rWorld(3) + D3DVECTOR(0, 45, 0);
    const int32_t before = GameRandomState;
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 0, 0, -1), 3);
    EXPECT_NE(GameRandomState, before);
    // Too far from every free place: nothing found, nothing drawn.
    fighter->TranslationVector = rWorld(3) + D3DVECTOR(0, 55, 0);
    const int32_t after = GameRandomState;
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, carrier, 0, 0, -1), -1);
    EXPECT_EQ(GameRandomState, after);
}

TEST_F(ParkingSlots, BodiesOfLowKindsAndBodiesWithoutPathsHaveNoPlaces) {
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(carrier, fighter, 0, 1, -1), -1);  // no paths
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, nullptr, 1, 1, -1), -1);
    cssBody* rock = world.pAddMarker(8, 10.0f, D3DVECTOR(0, 0, 0));
    rock->pathTable.paths = {PathAt(D3DVECTOR(0, 0, 0), 1)};
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, rock, 1, 1, -1), -1);
    rock->iTransformType = 9;
    EXPECT_EQ(cssBodyTransform::iFindParkingSlot(fighter, rock, 1, 1, -1), 0);
}

TEST_F(ParkingSlots, OnlyABodyWithABoardingPlaceMayBeDisabledForBoarding) {
    // The carrier has places held by 1 (boarding); the fighter has no paths.
    ASSERT_NE(fighter->pComputer, nullptr);
    EXPECT_FALSE(fighter->bSetDisabled(1, 1));
    EXPECT_FALSE(fighter->pComputer->bIsDisabled);
    ASSERT_NE(carrier->pComputer, nullptr);
    EXPECT_TRUE(carrier->bSetDisabled(1, 1));
    EXPECT_TRUE(carrier->pComputer->bIsDisabled);
    // Without the check anybody may be disabled.
    EXPECT_TRUE(fighter->bSetDisabled(1, 0));
    EXPECT_TRUE(fighter->pComputer->bIsDisabled);
}

TEST(BodyPaths, PointsAreClampedIntoThePathAndCountsAreLastIndexes) {
    PathTable t;
    EXPECT_EQ(t.iLastIndex(0), -1);
    t.paths.resize(2);
    t.paths[1].points = {D3DVECTOR(1, 0, 0), D3DVECTOR(2, 0, 0)};
    EXPECT_EQ(t.iLastIndex(0), -1);
    EXPECT_EQ(t.iLastIndex(1), 1);
    EXPECT_EQ(t.pGet(2), nullptr);
    EXPECT_EQ(t.pGet(1)->rPoint(-3).x, 1.0f);
    EXPECT_EQ(t.pGet(1)->rPoint(7).x, 2.0f);
    EXPECT_EQ(t.pGet(0)->rPoint(0).x, 0.0f);
}

}  // namespace
