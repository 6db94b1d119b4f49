// The move part on its own: how a new target or offset clears its arrival,
// the speed limits it lends a body for one step, the snapped step that
// drives a body a whole tick at a time, and the velocity matching it
// chooses from where the target goes and where it stands.
#include <gtest/gtest.h>

#include <cmath>

#include "game/behaviour/steering.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

class MovePart : public ::testing::Test {
protected:
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2};
    // No obstacles to step around: each case sees its own steering only.
    cssScopedValue<int> noAvoidance{g_Settings.Bodies.bIsBodyAvoiding, 0};

    MovePart() {
        model.name = "fixture";
        model.fRadius = 6.0f;
        world.bFeedSound = false;
    }
    ~MovePart() override { world.vClear(); }
    cssShip* Ship(const D3DVECTOR& at) { return world.pAddShip(&model, &fighterType.type, 0, at, at + D3DVECTOR(0, 0, 1)); }
    cssBody* Marker(const D3DVECTOR& at) { return world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, at); }
};

TEST_F(MovePart, OnlyANewTargetOrOffsetClearsTheArrival) {
    cssBody* a = Marker(D3DVECTOR(0, 0, 500));
    cssBody* b = Marker(D3DVECTOR(0, 0, 900));
    stcMove move(a);
    move.bMovingDone = 1;
    move.vSetTarget(a, 0, 0, 0);  // the same object and point
    EXPECT_EQ(move.bMovingDone, 1);
    move.vSetTarget(a, 5, 0, 0);  // a new point alone
    EXPECT_EQ(move.bMovingDone, 0);
    EXPECT_EQ(move.rRefMoveOffset.x, 5.0f);
    move.bMovingDone = 1;
    move.vSetTarget(b, 5, 0, 0);  // a new object, the same point
    EXPECT_EQ(move.bMovingDone, 0);
    EXPECT_EQ(move.MovingObject(), b);
    EXPECT_EQ(move.rRefMoveOffset.x, 5.0f);
}

TEST_F(MovePart, TheSpeedLimitsHoldForTheStepOnlyAndZeroLeavesTheBodysOwn) {
    for (float limit : {0.0f, 2.0f}) {
        cssShip* s = Ship(D3DVECTOR(limit * 1000.0f, 0, 0));
        const float ownSpeed = s->fTranslationSpeedMax, ownAccel = s->fTranslationAccelMax;
        ASSERT_GT(ownSpeed, 2.0f);
        const float pair[2] = {limit, 0.0f};
        stcMove move(nullptr, pair);
        move.rRefMoveOffset = s->TranslationVector + D3DVECTOR(0, 0, 100000);
        float fastest = 0.0f;
        for (int t = 0; t < 200; ++t) {
            move.bUpd(1.0f, s, 0, 0);
            fastest = std::max(fastest, Magnitude(s->rTranslationSpeed));
            ASSERT_EQ(s->fTranslationSpeedMax, ownSpeed) << limit;
            ASSERT_EQ(s->fTranslationAccelMax, ownAccel) << limit;
        }
        if (limit > 0.0f)
            EXPECT_LE(fastest, limit * 1.0001f);
        else
            EXPECT_GT(fastest, 2.0f * 1.0001f);
    }
}

TEST_F(MovePart, ASnappedMoveTakesAWholeStepOfThrustPerTickAndEndsAtTheGoal) {
    cssShip* s = Ship(D3DVECTOR(0, 0, 0));
    cssBody* goal = Marker(D3DVECTOR(0, 0, 400));
    const float a = s->fTranslationAccelMax;
    ASSERT_GT(a, 0.0f);
    stcMove move(goal);
    move.bIsSnapped = 1;
    move.bIsOffsetRelative = 0;
    move.rRefMoveOffset = D3DVECTOR(0, 0, -50);  // stand 50 short of the marker
    // The time step does not scale it: each tick adds the full thrust.
    EXPECT_FALSE(move.bUpd(0.25f, s, 0, 0));
    EXPECT_FLOAT_EQ(Magnitude(s->rTranslationSpeed), a);
    EXPECT_FLOAT_EQ(s->TranslationVector.z, a);
    EXPECT_FALSE(move.bUpd(4.0f, s, 0, 0));
    EXPECT_FLOAT_EQ(Magnitude(s->rTranslationSpeed), std::min(2.0f * a, s->fTranslationSpeedMax));
    bool done = false;
    float peak = 0.0f;
    for (int t = 0; t < 2000 && !done; ++t) {
        done = move.bUpd(1.0f, s, 0, 0);
        peak = std::max(peak, Magnitude(s->rTranslationSpeed));
        ASSERT_LE(Magnitude(s->rTranslationSpeed), s->fTranslationSpeedMax * 1.0001f);
    }
    ASSERT_TRUE(done);
    EXPECT_GT(peak, 0.0f);
    // It braked in time: it stands at the goal, not past it.
    EXPECT_LE(std::fabs(s->TranslationVector.z - 350.0f), s->fRadiusMax / 2.0f + a);
    EXPECT_LE(s->TranslationVector.z, 350.0f + s->fRadiusMax / 2.0f);
}

TEST_F(MovePart, VelocityMatchingFollowsWhereTheTargetGoesAndWhereItStands) {
    constexpr float kPi = 3.14159265f;
    // The body flies along +z; the target stands at an angle from that
    // course and moves at another angle from it (degrees).
    const struct {
        float standAt, movesAt;
        int32_t mode;
    } rows[] = {
        {0.0f, 0.0f, 1},     // ahead, the same way
        {30.0f, 40.0f, 1},   // both within 45 degrees
        {80.0f, 20.0f, 1},   // moving nearly the same way, ahead of the beam
        {60.0f, 40.0f, 3},   // ahead at an angle, moving away at an angle: half its speed
        {120.0f, 40.0f, 4},  // a little behind the beam: a third
        {150.0f, 40.0f, 0},  // well behind
        {0.0f, 120.0f, 0},   // coming the other way
    };
    for (const auto& row : rows) {
        cssShip* s = Ship(D3DVECTOR(0, 0, 0));
        s->rTranslationSpeed = D3DVECTOR(0, 0, 5);
        const float stand = row.standAt * kPi / 180.0f, moves = row.movesAt * kPi / 180.0f;
        cssBody* target = Marker(D3DVECTOR(std::sin(stand), 0, std::cos(stand)) * 1000.0f);
        target->rTranslationSpeed = D3DVECTOR(std::sin(moves), 0, std::cos(moves)) * 5.0f;
        {
            stcMove move(target);
            move.bMoveToObject(1.0f, s, 0);
            EXPECT_EQ(move.iMoveInSync, row.mode) << row.standAt << " " << row.movesAt;
        }
        world.vClear();
    }
}

}  // namespace
