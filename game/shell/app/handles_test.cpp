// A camera following a body that battle destroys by force: after the
// deletion pass the camera reads null and never touches the freed body (the
// sanitizer build checks the "never").
#include <gtest/gtest.h>

#include "game/bodies/body.h"
#include "game/foundation/reference.h"
#include "game/scene/camera.h"
#include "game/scene/presets.h"

namespace {

TEST(Handles, CameraFollowingABodyDestroyedByForceReadsNullAfterTheDeletionPass) {
    States_vBuildCatalogue();
    for (int mode : {CAMERA_MODE_TRACK, CAMERA_MODE_FREE_REL, CAMERA_MODE_FLYBY}) {
        auto* body = new cssBody(TRANSFORMTYPE_BODY, StatesDefault);
        body->fRadiusMax = 2.0f;
        cssCamera camera;
        camera.vSetup(body, mode, 1.0f);
        camera.vUpdate(1.0f, nullptr);
        EXPECT_EQ(camera.prGetTarget(), body);
        EXPECT_TRUE(body->bDestroy(true));  // forced: queued although the camera holds it
        EXPECT_EQ(iFlushDeferredDeletes(), 1);
        EXPECT_EQ(camera.prGetTarget(), nullptr);
        EXPECT_EQ(camera.iGetMode(), CAMERA_MODE_FREE);
        camera.vUpdate(1.0f, nullptr);  // frames go on without the body
        camera.vSetMode(CAMERA_MODE_TRACK);
        EXPECT_EQ(camera.iGetMode(), CAMERA_MODE_FREE);
    }
}

}  // namespace
