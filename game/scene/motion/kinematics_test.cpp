// Headless kinematics: whole objects steered update after update as their
// owners run them (commands, brakes, motion step, world matrix update).
#include <cmath>

#include "game/foundation/vecmath.h"
#include "game/scene/testing/testsupport_test.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/scene/motion/worldtransform.h"

namespace {

// One update of an object as the transform AI runs it.
void tick(cssWorldTransform& w) {
    w.vUpdTranslationScaling(1.0f);
    w.vUpdMotion(1.0f, nullptr);
    w.vUpdWorldMatrix();
}

TEST(Kinematics, MoveToArrivesAndStopsByBraking) {
    struct Case {
        D3DVECTOR target;
        float radius;
        float speedMax;
    } cases[] = {
        {D3DVECTOR(200, 0, 0), 5.0f, 20.0f},
        {D3DVECTOR(-120, 40, 300), 10.0f, 8.0f},
        {D3DVECTOR(30, -30, 0), 2.0f, 321.987f},
    };
    for (const Case& c : cases) {
        cssWorldTransform w;
        w.fTranslationSpeedMax = c.speedMax;
        // The controller's command shrinks with the remaining distance, so an
        // object may creep up to the arrival sphere from outside; within 1% of
        // the radius counts as arrived for the test.
        bool arrived = false;
        int t = 0;
        for (; t < 5000 && !arrived; ++t) {
            arrived = w.iMoveTo(c.target, c.radius, D3DVECTOR(0, 0, 0), 0.0f, nullptr) == 1 ||
                      Magnitude(w.TranslationVector - c.target) <= c.radius * 1.01f;
            tick(w);
            EXPECT_LE(Magnitude(w.rTranslationSpeed), c.speedMax * 1.0001f);
        }
        ASSERT_TRUE(arrived) << "target " << c.target.x;
        // nothing commands it any more: the brake stops it
        int braking = 0;
        while (!bIsNullVector(w.rTranslationSpeed) && braking < 1000) {
            tick(w);
            ++braking;
        }
        EXPECT_TRUE(bIsNullVector(w.rTranslationSpeed));
        const float dist = Magnitude(w.TranslationVector - c.target);
        EXPECT_LE(dist, c.radius * 1.5f) << "stopped " << dist << " from the target";
        const D3DVECTOR rest = w.TranslationVector;
        for (int i = 0; i < 10; ++i) tick(w);
        EXPECT_EQ(w.TranslationVector, rest);
    }
}

TEST(Kinematics, MoveToFollowsAMovingTarget) {
    cssWorldTransform w;
    w.fTranslationSpeedMax = 5.0f;
    D3DVECTOR target(100, 0, 0);
    const D3DVECTOR speed(0.5f, 0, 0.25f);
    float closest = 1e9f;
    for (int t = 0; t < 3000; ++t) {
        w.iMoveTo(target, 3.0f, speed, 0.0f, nullptr);
        tick(w);
        target += speed;
        if (t > 1000) closest = std::min(closest, Magnitude(w.TranslationVector - target));
    }
    EXPECT_LT(Magnitude(w.TranslationVector - target), 10.0f);
}

TEST(Kinematics, RotationTurnsToFaceATarget) {
    SceneConfigGuard guard;
    const D3DVECTOR targets[] = {D3DVECTOR(100, 0, 0), D3DVECTOR(-50, 0, -50), D3DVECTOR(10, 30, 40),
                                 D3DVECTOR(0, 0, -10)};
    for (const D3DVECTOR& target : targets) {
        cssWorldTransform w;
        const D3DVECTOR pos(0, 0, 0);
        // Like the move controller, the axis controllers fade out at the edge
        // of the tolerance: the remaining angles end at or just outside it.
        const float tolerance = 0.01f + 0.0008726646f;
        bool facing = false;
        D3DVECTOR angles{};
        for (int t = 0; t < 3000 && !facing; ++t) {
            facing = w.iFaceTarget(&target, &pos, nullptr, &angles, nullptr, 0.01f) == 1;
            tick(w);
        }
        // let the brake settle, then the forward row points at the target
        for (int i = 0; i < 200; ++i) tick(w);
        D3DVECTOR rest{};
        w.vGetLocalAnglesTo(&rest, pos, target, nullptr);
        // within the tolerance, or (approached from outside) at most just beyond it
        EXPECT_LE(std::fabs(rest.x), tolerance * 1.5f) << target.x << "," << target.y << "," << target.z;
        EXPECT_LE(std::fabs(rest.y), tolerance * 1.5f) << target.x << "," << target.y << "," << target.z;
        D3DVECTOR dir = target;
        fNormalize(dir);
        const D3DVECTOR fwd(w.RotationMatrix._31, w.RotationMatrix._32, w.RotationMatrix._33);
        EXPECT_GT(fDotProduct(fwd, dir), 0.995f) << target.x << "," << target.y << "," << target.z;
        EXPECT_NEAR(Magnitude(fwd), 1.0f, 1e-4f);
        EXPECT_NEAR(w.RotationMatrix._12, 0.0f, 0.05f);  // kept level: right axis horizontal
    }
}

TEST(Kinematics, AnUpSwitchScopeDecidesTheRollLevellingWhileItIsOpen) {
    SceneConfigGuard guard;
    // Rolled well off level, asked to turn its roll back: only with the
    // "Up" switch on does the roll axis steer.
    auto rollSteers = [] {
        cssWorldTransform w;
        w.vRotateZ(1.0f);
        w.bTurnTowards(D3DVECTOR(0.0f, 0.0f, -1.0f), 0.01f);
        return w.rRotationAccel.z != 0.0f || w.rRotationSpeed.z != 0.0f;
    };
    struct Case {
        int iSetting;
        int iScope;  // -1: no scope open
        bool bSteers;
    };
    for (const Case& c : {Case{1, -1, true}, Case{0, -1, false}, Case{1, 0, false}, Case{0, 1, true}}) {
        g_Settings.Bodies.body_Ybehaviour = c.iSetting;
        if (c.iScope < 0) {
            EXPECT_EQ(rollSteers(), c.bSteers) << c.iSetting;
            continue;
        }
        {
            UpSwitchScope scope(c.iScope);
            EXPECT_EQ(rollSteers(), c.bSteers) << c.iSetting << c.iScope;
            {
                // Scopes nest and give back what they found.
                UpSwitchScope inner(!c.iScope);
                EXPECT_EQ(rollSteers(), !c.bSteers) << c.iSetting << c.iScope;
            }
            EXPECT_EQ(rollSteers(), c.bSteers) << c.iSetting << c.iScope;
        }
        EXPECT_EQ(rollSteers(), c.iSetting != 0) << "closed";
    }
}

TEST(Kinematics, ScalingGrowsThenBrakesToRest) {
    cssWorldTransform w;
    w.fScalingSpeedMax = 1.1f;
    for (int t = 0; t < 20; ++t) {
        w.rScalingAccel = D3DVECTOR(0.01f, 0.01f, 0.01f);
        tick(w);
    }
    const float grown = w.ScaleVector.x;
    EXPECT_GT(grown, 1.5f);
    EXPECT_GT(w.rScalingSpeed.x, 1.0f);
    int t = 0;
    while (w.rScalingSpeed.x != 1.0f && t < 1000) {
        tick(w);
        ++t;
    }
    EXPECT_EQ(w.rScalingSpeed, D3DVECTOR(1, 1, 1));
    const float rest = w.ScaleVector.x;
    EXPECT_GT(rest, grown);
    tick(w);
    EXPECT_EQ(w.ScaleVector.x, rest);
    EXPECT_EQ(w.fRadiusMax, rest);
    EXPECT_FLOAT_EQ(w.WorldMatrix._11 / w.RotationMatrix._11, rest);
}

// The size class by the radius, at and beside its two bounds.
TEST(Kinematics, TheSizeClassFollowsTheRadiusBounds) {
    const struct {
        float fRadius;
        int iClass;
    } cases[] = {{0.0f, 0}, {44.9f, 0}, {45.0f, 1}, {149.9f, 1}, {150.0f, 2}, {5000.0f, 2}};
    cssWorldTransform w;
    for (const auto& c : cases) {
        w.fRadiusMax = c.fRadius;
        EXPECT_EQ(w.iGetSizeClass(), c.iClass) << c.fRadius;
    }
}

}  // namespace
