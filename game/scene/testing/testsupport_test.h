// Helpers shared by the scene tests.
#pragma once

#include <gtest/gtest.h>

#include "game/scene/motion/sceneconfig.h"
#include "platform/math/d3dtypes.h"

#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol) \
    do {                                    \
        EXPECT_NEAR((v).x, (ex), (tol));    \
        EXPECT_NEAR((v).y, (ey), (tol));    \
        EXPECT_NEAR((v).z, (ez), (tol));    \
    } while (0)

// Restores the scene settings after a test that changes them.
class SceneConfigGuard {
public:
    SceneConfigGuard() : saved_(g_SceneConfig) {}
    ~SceneConfigGuard() { g_SceneConfig = saved_; }

private:
    SceneConfig saved_;
};
