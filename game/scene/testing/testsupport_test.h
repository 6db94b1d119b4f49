// Helpers shared by the scene tests.
#pragma once

#include <gtest/gtest.h>

#include "game/scene/motion/sceneconfig.h"
#include "platform/math/d3dtypes.h"

// The do-while wrapper makes the three checks one statement, so the macro also works in an
// unbraced if. The vector argument is evaluated three times and should have no side effects.
#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol) \
    do {                                    \
        EXPECT_NEAR((v).x, (ex), (tol));    \
        EXPECT_NEAR((v).y, (ey), (tol));    \
        EXPECT_NEAR((v).z, (ez), (tol));    \
    } while (0)

// Restores the scene settings after a test that changes them.
class SceneConfigGuard {
public:
    SceneConfigGuard() { vCopy(g_Settings, saved_); }
    ~SceneConfigGuard() { vCopy(saved_, g_Settings); }

private:
    // Uses the same member names as g_Settings, so one vCopy template serves both saving and
    // restoring.
    struct Saved {
        BodiesSettings Bodies;
        SceneSettings Scene;
        int bPause = 0;
    };
    // Only the fields listed here are restored. A test that changes another setting must add it
    // both here and to Saved, or the change leaks into later tests.
    template <class From, class To>
    static void vCopy(const From& f, To& t) {
        t.Bodies.body_acceleration = f.Bodies.body_acceleration;
        t.Bodies.body_break = f.Bodies.body_break;
        t.Bodies.body_limit_angles = f.Bodies.body_limit_angles;
        t.Bodies.body_Ybehaviour = f.Bodies.body_Ybehaviour;
        t.Bodies.body_Yhover = f.Bodies.body_Yhover;
        t.Scene.cam_mode = f.Scene.cam_mode;
        t.Scene.cam_pitch = f.Scene.cam_pitch;
        t.Scene.cam_yaw = f.Scene.cam_yaw;
        t.Scene.cam_roll = f.Scene.cam_roll;
        t.Scene.cam_dis = f.Scene.cam_dis;
        t.Scene.field_of_vision = f.Scene.field_of_vision;
        t.bPause = f.bPause;
    }
    Saved saved_;
};
