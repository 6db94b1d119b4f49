// The parts' motion rules and the design's edge-case values.
#include "game/foundation/vecmath.h"
#include "game/scene/motion/rotation.h"
#include "game/scene/motion/scaling.h"
#include "game/scene/testing/testsupport_test.h"
#include "game/scene/motion/translation.h"
#include "game/scene/motion/worldtransform.h"
#include "game/scene/motion/movejournal.h"

namespace {

TEST(RotationStep, BrakeOnAnUncommandedAxisStopsExactly) {
    cssRotation r;
    r.rRotationSpeed = D3DVECTOR(0.0f, 0.1f, 0.0f);
    const float b = r.fRotationAccelMax * r.fRotInc;
    r.vUpdRotation();
    EXPECT_FLOAT_EQ(r.rRotationAccel.y, -b);
    int steps = 0;
    while (r.rRotationSpeed.y != 0.0f && steps < 1000) {
        r.vStop();  // the world matrix update clears the command after every step
        r.vUpdRotation();
        ++steps;
    }
    EXPECT_EQ(r.rRotationSpeed.y, 0.0f);
    EXPECT_LT(steps, 1000);
}

TEST(RotationStep, SpeedModeLimitsLengthAndWrapsAngles) {
    cssRotation r;
    r.bIsAccelerated = 0;
    r.rRotationSpeed = D3DVECTOR(0.3f, 0.4f, 0.0f);
    r.vUpdRotation();
    EXPECT_VEC_NEAR(r.rRotationSpeed, 0.15708f, 0.20944f, 0.0f, 1e-5f);
    EXPECT_VEC_NEAR(r.RotationVector, 0.3f, 0.4f, 0.0f, 1e-6f);

    cssRotation w;
    w.bIsAccelerated = 0;
    w.RotationVector = D3DVECTOR(6.2f, 0.0f, 0.0f);
    w.rRotationSpeed = D3DVECTOR(0.2f, -0.1f, 0.0f);
    w.vUpdRotation();
    EXPECT_NEAR(w.RotationVector.x, 0.11681f, 1e-5f);
    EXPECT_NEAR(w.RotationVector.y, 6.1831855f, 1e-6f);
}

TEST(RotationMatrixUpdate, RenormalisesOnFirstThenEvery121st) {
    cssRotation r;
    std::vector<int> renormAt;
    for (int i = 1; i <= 250; ++i) {
        r.vUpdRotationMatrixByMode();
        if (r.iRenormCount == 0) renormAt.push_back(i);
    }
    EXPECT_EQ(renormAt, (std::vector<int>{1, 122, 243}));
    cssRotation off;
    off.iRenormCount = -1;
    off.RotationMatrix._11 = 2.0f;
    for (int i = 0; i < 300; ++i) off.vUpdRotationMatrixByMode();
    EXPECT_EQ(off.RotationMatrix._11, 2.0f);
    EXPECT_EQ(off.iRenormCount, -1);
}

TEST(RotationMatrixUpdate, ModeZeroAppliesTheIncrementOnce) {
    // Judged fault: a second update after one step must not turn again.
    cssRotation r;
    r.iRenormCount = -1;
    r.bIsAccelerated = 0;
    r.rRotationSpeed = D3DVECTOR(0.0f, 0.2f, 0.0f);
    r.vUpdRotation();
    r.vUpdRotationMatrixByMode();
    const D3DMATRIX once = r.RotationMatrix;
    r.vUpdRotationMatrixByMode();
    EXPECT_EQ(r.RotationMatrix, once);
    cssRotation built(r.RotationVector);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(once.m[i][j], built.RotationMatrix.m[i][j], 1e-6f);
    // modes 1 and 2 depend only on the angles
    for (int mode : {1, 2}) {
        r.iRotationMode = mode;
        r.vUpdRotationMatrixByMode();
        const D3DMATRIX a = r.RotationMatrix;
        r.vUpdRotationMatrixByMode();
        EXPECT_EQ(r.RotationMatrix, a);
    }
}

TEST(RotationSteering, AxisControllerAndNullTargets) {
    cssRotation r;
    const D3DVECTOR before = r.rRotationAccel;
    EXPECT_EQ(r.iTurnAxisX(D3DVECTOR(0.01f, 2.0f, 0.0f), r.fRotationAccelMax, 0.05f), 0);
    EXPECT_EQ(r.rRotationAccel, before);
    EXPECT_EQ(r.iTurnAxisX(D3DVECTOR(0.01f, 0.5f, 0.0f), r.fRotationAccelMax, 0.05f), 1);
    D3DVECTOR angles(7, 7, 7);
    const D3DVECTOR pos(0, 0, 0);
    EXPECT_EQ(r.iFaceTarget(nullptr, &pos, nullptr, &angles, nullptr, 0.0f), 1);
    EXPECT_EQ(angles, D3DVECTOR(7, 7, 7));
    EXPECT_EQ(r.rRotationAccel, before);
    // a target ahead-left commands a positive Y acceleration
    const D3DVECTOR target(10, 0, 10);
    EXPECT_EQ(r.iFaceTarget(&target, &pos, nullptr, &angles, nullptr, 0.0f), 0);
    EXPECT_GT(r.rRotationAccel.y, 0.0f);
}

TEST(TranslationStep, SpeedModeAcceleratedStepAndBrake) {
    cssTranslation s;
    s.bIsAccelerated = 0;
    s.fTranslationSpeedMax = 0.5f;
    s.rTranslationSpeed = D3DVECTOR(1, 0, 0);
    s.vUpdTranslation(1.0f, nullptr);
    EXPECT_EQ(s.TranslationVector.x, 1.0f);  // no limit in speed mode

    cssTranslation a;
    a.rTranslationAccel = D3DVECTOR(0.2f, 0, 0);
    a.vUpdTranslation(1.0f, nullptr);
    EXPECT_FLOAT_EQ(a.rTranslationSpeed.x, 0.2f);
    EXPECT_FLOAT_EQ(a.TranslationVector.x, 0.1f);
    EXPECT_EQ(a.rAppliedAccel.x, 0.2f);

    cssTranslation b;
    b.rTranslationSpeed = D3DVECTOR(0.5f, 0, 0);
    b.vBrake();
    EXPECT_EQ(b.rTranslationAccel, D3DVECTOR(-0.5f, 0, 0));
    b.vUpdTranslation(1.0f, nullptr);
    EXPECT_FLOAT_EQ(b.TranslationVector.x, 0.25f);
    EXPECT_EQ(b.rTranslationSpeed.x, 0.0f);
    // a fast object brakes at the limit, each component clamped by its speed
    cssTranslation f;
    f.rTranslationSpeed = D3DVECTOR(3.0f, 0.0f, 4.0f);
    f.vBrake();
    EXPECT_VEC_NEAR(f.rTranslationAccel, -0.63f, 0.0f, -0.84f, 1e-6f);
}

TEST(TranslationSteering, CacheArrivalAndDirection) {
    cssTranslation t;
    float cache = 0.0f;
    const D3DVECTOR zero(0, 0, 0);
    EXPECT_EQ(t.iSteerTo(D3DVECTOR(50, 0, 0), 1.0f, zero, 0.0f, &cache), 1);
    EXPECT_EQ(t.rTranslationAccel, zero);
    cache = -1.0f;
    EXPECT_EQ(t.iSteerTo(D3DVECTOR(50, 0, 0), 1.0f, zero, 0.0f, &cache), 0);
    EXPECT_FLOAT_EQ(cache, 50.0f);
    EXPECT_EQ(t.iSteerTo(D3DVECTOR(10, 0, 0), 10.0f, zero, 0.0f, nullptr), 1);

    cssTranslation ahead, behind;
    ahead.fTranslationSpeedMax = 100.0f;
    behind.fTranslationSpeedMax = 100.0f;
    // k = (0 + (L - r)) / (speed max x accel max) = 49 / 105
    const float k = 49.0f / (100.0f * 1.05f);
    EXPECT_EQ(ahead.iSteerTo(D3DVECTOR(50, 0, 0), 1.0f, zero, 0.0f, nullptr), 0);
    EXPECT_VEC_NEAR(ahead.rTranslationAccel, k * 1.05f, 0.0f, 0.0f, 1e-6f);
    EXPECT_EQ(behind.iSteerTo(D3DVECTOR(-50, 0, 0), 1.0f, zero, 0.0f, nullptr), 0);
    EXPECT_VEC_NEAR(behind.rTranslationAccel, -k * 1.05f, 0.0f, 0.0f, 1e-6f);
}

TEST(TranslationSteering, TheStrongBrakeStopsABodyAndNeverTurnsItRound) {
    // A body at full speed just short of its goal, its command against its
    // motion: the strong brake (ten times its acceleration, more than its
    // speed) must stop it. Turned round at full speed it would brake back
    // the next tick, and so on for ever without moving.
    cssTranslation t;
    t.fTranslationSpeedMax = 6.0f;
    t.fTranslationAccelMax = 1.5f;
    t.bDoesBreakFast = 1;
    t.rTranslationSpeed = D3DVECTOR(0, 0, 6.0f);
    const D3DVECTOR goal(0, 0, 20.0f), zero(0, 0, 0);
    ASSERT_EQ(t.iSteerTo(goal, 1.0f, zero, 0.0f, nullptr), 0);
    t.vUpdTranslation(1.0f, nullptr);
    EXPECT_GE(t.rTranslationSpeed.z, 0.0f);
    EXPECT_EQ(t.rTranslationSpeed, zero);
    // Steering on, it reaches the goal instead of standing off it.
    for (int i = 0; i < 200 && t.iSteerTo(goal, 1.0f, zero, 0.0f, nullptr) == 0; ++i) {
        t.vUpdTranslation(1.0f, nullptr);
        t.rTranslationAccel = zero;
    }
    EXPECT_NEAR(t.TranslationVector.z, 20.0f, 1.0f);
    // A brake smaller than the speed is the strong brake as it stands.
    cssTranslation slow;
    slow.fTranslationSpeedMax = 60.0f;
    slow.fTranslationAccelMax = 1.5f;
    slow.bDoesBreakFast = 1;
    slow.rTranslationSpeed = D3DVECTOR(0, 0, 60.0f);
    ASSERT_EQ(slow.iSteerTo(D3DVECTOR(0, 0, 100.0f), 1.0f, zero, 0.0f, nullptr), 0);
    EXPECT_VEC_NEAR(slow.rTranslationAccel, 0.0f, 0.0f, -15.0f, 1e-5f);
}

TEST(TranslationSteering, MoveToKeepsTheStateAndCommandsOnlyAcceleration) {
    cssTranslation t;
    t.TranslationVector = D3DVECTOR(1, 2, 3);
    t.rPositionOld = D3DVECTOR(4, 5, 6);
    t.rTranslationSpeed = D3DVECTOR(0.1f, 0, 0);
    t.vUpdTranslationMatrix();
    const D3DMATRIX m = t.TranslationMatrix;
    EXPECT_EQ(t.iMoveTo(D3DVECTOR(100, 2, 3), 1.0f, D3DVECTOR(0.5f, 0, 0), 0.0f, nullptr), 0);
    EXPECT_EQ(t.TranslationVector, D3DVECTOR(1, 2, 3));
    EXPECT_EQ(t.rPositionOld, D3DVECTOR(4, 5, 6));
    EXPECT_EQ(t.rTranslationSpeed, D3DVECTOR(0.1f, 0, 0));
    EXPECT_EQ(t.TranslationMatrix, m);
    EXPECT_GT(t.rTranslationAccel.x, 0.0f);
}

TEST(TranslationSteering, MoveToSteersASpeedDrivenObject) {
    // Mended: the command of a speed-driven object is its speed, which the
    // restore of the moving-target frame used to throw away.
    cssWorldTransform w;
    w.bIsAccelerated = 0;
    w.fTranslationSpeedMax = 2.0f;
    const D3DVECTOR target(40, 0, 0), still(0, 0, 0);
    int t = 0;
    while (w.iMoveTo(target, 1.0f, still, 0.0f, nullptr) == 0 && t < 500) {
        w.vUpdMotion(1.0f, nullptr);
        w.vUpdWorldMatrix();
        ++t;
    }
    EXPECT_LT(t, 500);
    EXPECT_LE(Magnitude(w.TranslationVector - target), 1.0f + 2.0f);
    w.vUpdMotion(1.0f, nullptr);
    w.vUpdWorldMatrix();
    EXPECT_EQ(w.rTranslationSpeed, still);  // arrived: nothing commanded, braking stops it
}

TEST(WorldTransform, IdentityWorldTransformIsOneObjectWithTheIdentityMatrix) {
    cssWorldTransform* a = pGetIdentityWorldTransform();
    EXPECT_EQ(a, pGetIdentityWorldTransform());
    EXPECT_EQ(*a->pGetMatrix(), D3DMatrixIdentity());
}

TEST(ScalingRules, RadiusSpeedFactorsBrakeAndStep) {
    cssScaling s;
    s.vSetScaleXYZ(2, 3, 1);
    EXPECT_VEC_NEAR(s.rRadius, 3, 3, 3, 0.0f);
    EXPECT_EQ(s.fRadiusMax, 3.0f);
    s.vSetScaleXYZ(1, 1, 1);
    s.vSetSize(1, 2, 3);
    EXPECT_VEC_NEAR(s.rRadius, 1, 2, 3, 0.0f);
    EXPECT_EQ(s.fRadiusMax, 3.0f);

    cssScaling d;  // default limit 1.0: an accelerated step never scales
    d.rScalingAccel = D3DVECTOR(0.3f, 0, 0);
    d.vUpdScaling();
    EXPECT_EQ(d.rScalingSpeed.x, 1.0f);
    EXPECT_EQ(d.ScaleVector.x, 1.0f);

    cssScaling g;
    g.fScalingSpeedMax = 1.5f;
    g.rScalingSpeed = D3DVECTOR(1.02f, 0.99f, 1.0f);
    g.rScalingAccel = D3DVECTOR(-0.05f, 0.6f, 0.0f);
    g.vUpdScaling();
    EXPECT_EQ(g.rScalingSpeed.x, 1.0f);
    EXPECT_EQ(g.rScalingSpeed.y, 1.5f);

    cssScaling b;
    b.rScalingSpeed = D3DVECTOR(1.00005f, 1, 1);
    b.vBrake();
    EXPECT_EQ(b.rScalingSpeed, D3DVECTOR(1, 1, 1));
    EXPECT_EQ(b.rScalingAccel, D3DVECTOR(0, 0, 0));

    cssScaling t;
    t.vSetScaleXYZ(0.00001f, 1, 1);
    t.vStepScale(0, 1, 1);
    EXPECT_EQ(t.ScaleVector.x, 0.00001f);
    EXPECT_FLOAT_EQ(t.ScaleVector.y, 1.01f);
}

TEST(WorldTransform, DefaultsComposeAndClear) {
    cssWorldTransform w;
    EXPECT_EQ(w.WorldMatrix, D3DMatrixIdentity());
    EXPECT_EQ(w.IsClip, 1);
    EXPECT_EQ(w.IsCollidable, 1);
    EXPECT_EQ(w.iTransformType, 0);
    EXPECT_EQ(w.fRadiusMax, 1.0f);

    w.vSetScaleXYZ(2, 1, 1);
    w.RotationVector = D3DVECTOR(0, 1.5707964f, 0);
    w.vUpdRotationMatrix();
    w.TranslationVector = D3DVECTOR(5, 6, 7);
    w.vUpdWorldMatrix();
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(w.WorldMatrix.m[0][c], 2.0f * w.RotationMatrix.m[0][c]);
    EXPECT_EQ(w.WorldMatrix._41, 5.0f);
    EXPECT_EQ(w.WorldMatrix._43, 7.0f);
    EXPECT_EQ(w.WorldMatrix._44, 1.0f);
    EXPECT_EQ(w.WorldMatrix._14, 0.0f);

    w.rTranslationAccel = D3DVECTOR(1, 1, 1);
    w.rRotationAccel = D3DVECTOR(1, 1, 1);
    w.rScalingAccel = D3DVECTOR(1, 1, 1);
    w.vUpdWorldMatrix();
    EXPECT_EQ(w.rTranslationAccel, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(w.rRotationAccel, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(w.rScalingAccel, D3DVECTOR(0, 0, 0));

    cssWorldTransform s;
    s.bIsAccelerated = 0;
    s.rTranslationSpeed = D3DVECTOR(1, 0, 0);
    s.rRotationSpeed = D3DVECTOR(1, 0, 0);
    s.rScalingSpeed = D3DVECTOR(2, 2, 2);
    s.vUpdWorldMatrix();
    EXPECT_EQ(s.rTranslationSpeed, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(s.rRotationSpeed, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(s.rScalingSpeed, D3DVECTOR(1, 1, 1));
    s.bIsBreaked = 0;
    s.rTranslationSpeed = D3DVECTOR(1, 0, 0);
    s.vUpdWorldMatrix();
    EXPECT_EQ(s.rTranslationSpeed, D3DVECTOR(1, 0, 0));  // drifts on
}

TEST(WorldTransform, MassForcesAndTimeStepIgnored) {
    cssWorldTransform w;
    w.vSetMassAndForces(2, 4, 0.5f, 0);
    EXPECT_EQ(w.fMass, 2.0f);
    EXPECT_EQ(w.fTranslationAccelMax, 2.0f);
    EXPECT_EQ(w.fRotationAccelMax, 0.25f);
    EXPECT_EQ(w.fScalingAccelMax, 0.0f);

    cssWorldTransform a, b;
    for (cssWorldTransform* t : {&a, &b}) t->rTranslationSpeed = D3DVECTOR(0.5f, 0, 0);
    a.vUpdMotion(0.5f, nullptr);
    b.vUpdMotion(2.0f, nullptr);
    EXPECT_EQ(a.TranslationVector, b.TranslationVector);
}

}  // namespace

// Ticks until a body facing a point reports it faces it (limit when it never
// does), turning as the world turns it: the steering command, one motion
// step, the matrix rebuild (which clears the command).
int TicksToFace(cssWorldTransform& w, const D3DVECTOR& target, int limit) {
    const D3DVECTOR pos(0, 0, 0);
    const float oneDegree = 0.0174533f;
    for (int tick = 0; tick < limit; ++tick) {
        if (w.iFaceTarget(&target, &pos, nullptr, nullptr, nullptr, oneDegree)) return tick;
        w.vUpdMotion(1.0f, nullptr);
        w.vUpdWorldMatrix();
    }
    return limit;
}

TEST(RotationSteering, ATiltedBodyTurnsInPlaceAndSettlesFacingItsPoint) {
    // A body rolled and pitched against its point, turning in place until it
    // faces it within a degree. A strong turner (a fighter: a quarter turn
    // per update at most, an eighth per update per update) used to swing
    // past its goal and back for good, one axis always unfinished; so did a
    // speed-driven body, whose command is ten times its speed limit.
    const struct {
        const char* what;
        int accelerated;
        float speedMax, accelMax;
    } rows[] = {
        {"strong turner", 1, 1.5707964f, 0.785398f},
        {"strong turner at 0.3", 1, 1.5707964f * 0.3f, 0.785398f * 0.3f},
        {"strong turner at 0.1", 1, 1.5707964f * 0.1f, 0.785398f * 0.1f},
        {"speed-driven", 0, 0.2617994f, 0.004363323f},
        {"ordinary body", 1, 0.2617994f, 0.004363323f},
    };
    const D3DVECTOR targets[] = {D3DVECTOR(40, 5, 10), D3DVECTOR(-30, -12, 4), D3DVECTOR(3, 20, -25)};
    for (const auto& row : rows) {
        for (const D3DVECTOR& target : targets) {
            cssWorldTransform w;
            w.bIsAccelerated = row.accelerated;
            w.fRotationSpeedMax = row.speedMax;
            w.fRotationAccelMax = row.accelMax;
            w.RotationVector = D3DVECTOR(0.3f, 0.5f, 0.9f);
            w.vUpdRotationMatrix();
            const int ticks = TicksToFace(w, target, 400);
            EXPECT_LT(ticks, 200) << row.what << " towards " << target.x << "," << target.y << "," << target.z;
            // Once facing it stays so.
            EXPECT_EQ(TicksToFace(w, target, 20), 0) << row.what;
        }
    }
}

// The listings of this round from `from` on, in order.
std::vector<const cssTranslation*> Listed(uint32_t from) {
    const cssMoveJournal& journal = cssMoveJournal::rGet();
    std::vector<const cssTranslation*> out;
    for (uint32_t i = from; i < journal.uCount(); ++i) out.push_back(journal.pAt(i));
    return out;
}

TEST(MoveJournal, ListsEveryMoveInOrderUntilANewRound) {
    cssMoveJournal& journal = cssMoveJournal::rGet();
    journal.vNewRound();
    cssTranslation a, b;
    vSetPosition(a, D3DVECTOR(1, 2, 3));
    EXPECT_EQ(a.TranslationVector, D3DVECTOR(1, 2, 3));
    vSetPosition(b, D3DVECTOR(4, 5, 6));
    vSetPosition(a, D3DVECTOR(7, 8, 9));
    // The motion step and the copies of a place move through the journal.
    cssTranslation m;
    m.bIsAccelerated = 0;
    m.rTranslationSpeed = D3DVECTOR(1, 0, 0);
    m.vUpdTranslation(1.0f, nullptr);
    EXPECT_EQ(m.TranslationVector, D3DVECTOR(1, 0, 0));
    b.vCopyPosition(m);
    EXPECT_EQ(b.TranslationVector, D3DVECTOR(1, 0, 0));
    EXPECT_EQ(Listed(0), (std::vector<const cssTranslation*>{&a, &b, &a, &m, &b}));
    const uint32_t round = journal.uRound();
    journal.vNewRound();
    EXPECT_EQ(journal.uRound(), round + 1);
    EXPECT_EQ(journal.uCount(), 0u);
    vSetPosition(b, D3DVECTOR(0, 0, 4));
    EXPECT_EQ(Listed(0), (std::vector<const cssTranslation*>{&b}));
}

TEST(MoveJournal, StartsANewRoundWhenFull) {
    cssMoveJournal& journal = cssMoveJournal::rGet();
    journal.vNewRound();
    const uint32_t round = journal.uRound();
    cssTranslation t;
    for (uint32_t i = 0; i < cssMoveJournal::kMost; ++i) vSetPosition(t, D3DVECTOR(static_cast<float>(i), 0, 0));
    EXPECT_EQ(journal.uCount(), cssMoveJournal::kMost);
    EXPECT_EQ(journal.uRound(), round);
    vSetPosition(t, D3DVECTOR(-1, 0, 0));
    EXPECT_EQ(journal.uRound(), round + 1);
    EXPECT_EQ(Listed(0), (std::vector<const cssTranslation*>{&t}));
}
