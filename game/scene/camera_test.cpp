/*
 * Checks the camera by its visible results: a test sets up a target and a mode, advances frames
 * with dt 1, then compares the eye, the direction, the mode and the target's reference count with
 * values worked out by hand. Mode switches run over the full grid of mode pairs, and the remaining
 * tests take limits, target lifetime, orders, loading and copying one by one. Position, angle or
 * speed changes reach rEye and rDir only through a step, so expectations on the view come after
 * one. Settings and the deferred deletion queue are shared between tests, which is why a guard
 * opens each test and queued targets are flushed where they were destroyed.
 */
#include "game/scene/camera.h"

#include <tuple>

#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/projection.h"
#include "game/scene/testing/testsupport_test.h"

namespace {

// One frame in the order of cssCamera::vUpdate: motion first, then the view built from its result.
// Swapped, rEye and rDir would lag one frame behind the motion.
void step(cssCamera& cam) {
    cam.vUpdMotion(1.0f, nullptr);
    cam.vUpdView();
}

// The two vectors are only inputs; the matrices follow through the calls, with the world matrix
// last because it is built from the other two. Angles on all three axes keep the target's own axes
// apart from the world axes, so a result in the wrong frame shows up as a difference.
void placeTarget(cssWorldTransform& t) {
    t.TranslationVector = D3DVECTOR(10.0f, 5.0f, -20.0f);
    t.vUpdTranslationMatrix();
    t.RotationVector = D3DVECTOR(0.3f, 1.1f, 0.2f);
    t.vUpdRotationMatrix();
    t.vUpdWorldMatrix();
}

// A camera in the given mode that looks at the target.
void lookingCamera(cssCamera& cam, cssWorldTransform& t, int mode) {
    cam.vSetup(&t, mode, 1.0f);
    step(cam);
    // In the free modes the set-up alone does not aim at the target, so the camera is turned by
    // hand. The first step has to come before this, since the angles are measured from rEye, and
    // the second carries the new angles into the view.
    if (mode == CAMERA_MODE_FREE || mode == CAMERA_MODE_FREE_REL) {
        cam.vSetAnglesToPoint(cam.rEye, t.TranslationVector);
        step(cam);
    }
}

// What the switch table does to the view, cell by cell.
enum Outcome { KEEP, RESET_TO_WORLD_AXES };
// Of the 49 pairs just 2 to 4 and 3 to 4 reset the view. World to world, for example, keeps it.
Outcome expected(int from, int to) {
    if ((from == CAMERA_MODE_TRACK || from == CAMERA_MODE_PLAN) && to == CAMERA_MODE_WORLD) return RESET_TO_WORLD_AXES;
    return KEEP;
}

class CameraModeSwitch : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CameraModeSwitch, FollowsTheTable) {
    SceneConfigGuard guard;
    const int from = std::get<0>(GetParam()), to = std::get<1>(GetParam());
    cssWorldTransform target;
    placeTarget(target);
    cssCamera cam;
    lookingCamera(cam, target, from);
    ASSERT_EQ(cam.iGetMode(), from);
    // the set-up camera looks at the target from 15 units
    const D3DVECTOR e0 = cam.rEye, d0 = cam.rDir;
    D3DVECTOR toTarget = target.TranslationVector - e0;
    // fNormalize returns the length and leaves toTarget as a unit vector, so the dot product on
    // the next line is a plain cosine: above 0.9999 means less than about 0.8 degrees off the
    // target.
    ASSERT_NEAR(fNormalize(toTarget), 15.0f, 1e-3f);
    ASSERT_GT(fDotProduct(toTarget, d0), 0.9999f);

    cam.vSetMode(to);
    EXPECT_EQ(cam.iGetMode(), to);
    EXPECT_STREQ(cam.pGetModeName(), cssCameraTransform::pGetModeName(to));
    // A switch to the mode already set is left out here, because the rotation mode is only pinned
    // down for a real change.
    if (from != to) {
        EXPECT_EQ(cam.iRotationMode, (to == CAMERA_MODE_PLAN || to == CAMERA_MODE_WORLD) ? 1 : 0);
    }
    // Two frames, so that a view which is right just after the switch but drifts with the next
    // motion step also fails.
    step(cam);
    step(cam);

    if (expected(from, to) == KEEP) {
        EXPECT_VEC_NEAR(cam.rEye, e0.x, e0.y, e0.z, 2e-3f);
        EXPECT_VEC_NEAR(cam.rDir, d0.x, d0.y, d0.z, 2e-4f);
    } else {
        // rotation reset to the identity: looking along world +Z from fViewDist before the target
        EXPECT_VEC_NEAR(cam.rDir, 0.0f, 0.0f, 1.0f, 1e-6f);
        // With the target at (10, 5, -20) and 15 units of distance along world Z, the eye belongs
        // at (10, 5, -35).
        const D3DVECTOR want = target.TranslationVector - D3DVECTOR(0.0f, 0.0f, 15.0f);
        EXPECT_VEC_NEAR(cam.rEye, want.x, want.y, want.z, 2e-3f);
        EXPECT_EQ(cam.RotationVector, D3DVECTOR(0.0f, 0.0f, 0.0f));
    }
    // the eye and the local frame stay consistent: the eye maps to the local origin
    const D3DVECTOR local = cam.rWorldToLocal(cam.Pos);
    EXPECT_VEC_NEAR(local, 0.0f, 0.0f, 0.0f, 1e-3f);
    const D3DVECTOR p(1.0f, 2.0f, 3.0f);
    const D3DVECTOR back = cam.rWorldToLocal(cam.rLocalToWorld(p));
    EXPECT_VEC_NEAR(back, p.x, p.y, p.z, 1e-4f);
}

// Range excludes its end, so this gives modes 0 to 6 on both sides. The generator names a case
// like from2to4, which is unique and uses only characters googletest accepts.
INSTANTIATE_TEST_SUITE_P(AllPairs, CameraModeSwitch, ::testing::Combine(::testing::Range(0, 7), ::testing::Range(0, 7)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string("from") + std::to_string(std::get<0>(info.param)) + "to" +
                                    std::to_string(std::get<1>(info.param));
                         });

TEST(Camera, ModeNumbersOutOfRangeAndNoTarget) {
    SceneConfigGuard guard;
    cssWorldTransform target;
    placeTarget(target);
    cssCamera cam;
    EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);
    cam.vSetMode(2);  // no target: nothing happens
    EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);
    cam.vSetup(&target, 3, 1.0f);
    // Mode numbers wrap around at both ends: 7 becomes 0 and -1 becomes 6. The static name lookup
    // does not wrap and returns null for 7.
    cam.vSetMode(7);
    EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);
    cam.vSetMode(-1);
    EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FLYBY_YUP);
    EXPECT_EQ(cssCameraTransform::pGetModeName(7), nullptr);
    EXPECT_STREQ(cssCameraTransform::pGetModeName(4), "CAMERA_MODE_WORLD");
}

TEST(Camera, NewCameraDefaults) {
    SceneConfigGuard guard;
    // Must be set before the camera is built, as the constructor takes its starting z of -15 from
    // it. fViewDist keeps its own default of 10, and Pos stays at the origin until the first step.
    g_Settings.Scene.cam_dis = 15.0f;
    cssCamera cam;
    EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);
    EXPECT_EQ(cam.fViewDist, 10.0f);
    EXPECT_EQ(cam.TranslationVector, D3DVECTOR(0.0f, 0.0f, -15.0f));
    EXPECT_EQ(cam.Pos, D3DVECTOR(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(cam.fFOV, g_SceneConfig.field_of_vision);
    EXPECT_EQ(cam.iTransformType, TRANSFORMTYPE_CAMERATRANSFORM);
    EXPECT_EQ(cam.sDetailFlags, 0);
    EXPECT_EQ(cam.fTrnInc, 2.0f);
    step(cam);
    EXPECT_EQ(cam.Pos, D3DVECTOR(0.0f, 0.0f, -15.0f));
    EXPECT_STREQ(cam.pGetCurrentOrderName(), "ORDER_FREE");
    EXPECT_EQ(cam.pGetCurrentCommand()->iType, COMMAND_FREE);
}

TEST(Camera, ZoomClampStopsAtOneTenth) {
    SceneConfigGuard guard;
    cssWorldTransform target;
    placeTarget(target);
    cssCamera cam;
    cam.vSetup(&target, CAMERA_MODE_TRACK, 1.0f);
    cam.rTranslationSpeed = D3DVECTOR(0.0f, 0.0f, 4.0f);  // zooming in
    cam.bIsBreaked = 0;
    cam.bIsAccelerated = 1;
    for (int i = 0; i < 10; ++i) step(cam);
    // The distance stops exactly at 0.1 and the local z mirrors it with the opposite sign. The
    // speed is cleared as well, so no leftover zoom keeps pushing against the limit.
    EXPECT_EQ(cam.fViewDist, 0.1f);
    EXPECT_EQ(cam.TranslationVector.z, -0.1f);
    EXPECT_EQ(cam.rTranslationSpeed, D3DVECTOR(0.0f, 0.0f, 0.0f));
}

TEST(Camera, FieldOfViewBounds) {
    SceneConfigGuard guard;
    g_Settings.Scene.field_of_vision = 0.9f;
    cssCamera cam;
    // A negative angle selects the configured field of view, while a small positive one such as
    // 0.01 is raised to the minimum.
    cam.vSetFOV(-5.0f);
    EXPECT_EQ(cam.fFOV, 0.9f);
    cam.vSetFOV(0.01f);
    EXPECT_EQ(cam.fFOV, kFOVMin);
    cam.vSetFOV(3.2f);
    EXPECT_EQ(cam.fFOV, kFOVMax);
    cam.vSetFOV(kFOVMax);
    EXPECT_EQ(cam.fFOV, kFOVMax);
    // The change is given in degrees but fFOV is in radians: -10 degrees takes off 0.17453292. A
    // change of 0 does not mean "leave it"; it returns to the configured 0.9.
    cam.vChangeFOV(-10.0f);
    EXPECT_NEAR(cam.fFOV, kFOVMax - 0.17453292f, 1e-6f);
    cam.vChangeFOV(0.0f);
    EXPECT_EQ(cam.fFOV, 0.9f);
}

TEST(Camera, FlybyWithTheTargetAtTheEyeLooksAlongZ) {
    SceneConfigGuard guard;
    cssWorldTransform target;
    cssCamera cam;
    cam.vSetup(&target, CAMERA_MODE_FLYBY, 1.0f);
    // Eye and target now coincide, so the vector between them has no length and gives no
    // direction. The zero tolerance below demands exactly +Z instead of a NaN or a rounded value.
    vSetWorldPosition(cam, target.TranslationVector);
    step(cam);
    EXPECT_VEC_NEAR(cam.rDir, 0.0f, 0.0f, 1.0f, 0.0f);
}

TEST(Camera, OrbitCommandFacesTheTargetFirst) {
    SceneConfigGuard guard;
    cssWorldTransform target;
    placeTarget(target);
    cssCamera cam;
    cam.vSetup(&target, CAMERA_MODE_TRACK, 1.0f);
    // Facing flag 0 makes the camera turn to the target before the order runs, which the yaw check
    // below relies on.
    cam.vPushCommand(COMMAND_ORBIT, 0);
    step(cam);
    D3DVECTOR want;
    rGetAnglesToVector(want, target.TranslationVector - cam.TranslationVector);
    EXPECT_NEAR(cam.RotationVector.y, fWrapAngle(want.y), 1e-5f);
    const D3DVECTOR fwd(cam.RotationMatrix._31, cam.RotationMatrix._32, cam.RotationMatrix._33);
    // The orbit offset lies fViewDist behind the camera's forward row and is turned by the
    // target's rotation. Subtracting the fourth row cancels the translation that the vector-matrix
    // product adds, leaving a pure rotation.
    D3DVECTOR eye = target.TranslationVector + D3DVECTOR(fwd * -cam.fViewDist) * target.RotationMatrix -
                    D3DVECTOR(target.RotationMatrix._41, target.RotationMatrix._42, target.RotationMatrix._43);
    EXPECT_VEC_NEAR(cam.Pos, eye.x, eye.y, eye.z, 1e-4f);
    cam.vPopMission();
    EXPECT_EQ(cam.pGetCurrentCommand()->iType, COMMAND_FREE);
}

TEST(Camera, TargetReadsNullOnceDestroyed) {
    SceneConfigGuard guard;
    cssWorldTransform* target = new cssWorldTransform;
    placeTarget(*target);
    {
        cssCamera cam;
        cam.vSetup(target, CAMERA_MODE_TRACK, 1.0f);
        step(cam);
        EXPECT_EQ(target->iRefCount, 1);  // the camera holds a counted reference
        const D3DVECTOR eye = cam.rEye, dir = cam.rDir;
        EXPECT_FALSE(target->bDestroy(false));  // referenced: waits for its last release
        // This read is what releases the handle and drops the camera to free mode, so it has to
        // precede the count check. The target's fields can still be read afterwards because
        // deletion waits for the flush; after the flush the pointer must not be used.
        EXPECT_EQ(cam.prGetTarget(), nullptr);
        EXPECT_EQ(target->iRefCount, 0);  // released: now queued for the deferred deletion
        EXPECT_TRUE(target->bIsQueuedForDeletion());
        EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);  // keeps its view without a target
        step(cam);
        EXPECT_VEC_NEAR(cam.rEye, eye.x, eye.y, eye.z, 1e-3f);
        EXPECT_VEC_NEAR(cam.rDir, dir.x, dir.y, dir.z, 1e-4f);
        cam.vSetMode(CAMERA_MODE_TRACK);
        EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);
        EXPECT_EQ(iFlushDeferredDeletes(), 1);  // the camera survives the deletion of its target
        step(cam);
    }
    cssWorldTransform other;
    {
        cssCamera cam;
        cam.vSetup(&other, CAMERA_MODE_WORLD, 1.0f);
        EXPECT_EQ(other.iRefCount, 1);
        // Setting up with a null target gives the old reference back at once, without waiting for
        // the camera to be destroyed.
        cam.vSetup(nullptr, -1, 1.0f);
        EXPECT_EQ(other.iRefCount, 0);
        cam.vSetup(&other, CAMERA_MODE_WORLD, 1.0f);
    }
    EXPECT_EQ(other.iRefCount, 0);  // released when the camera goes
}

// Bodies are destroyed by force in battle: the deletion pass may delete a
// target before the camera's next frame. The camera then reads null (under
// the sanitizer: no read of freed memory) and keeps the view it last built.
TEST(Camera, TargetDestroyedByForceAndDeletedReadsNullAndKeepsTheView) {
    SceneConfigGuard guard;
    for (int mode : {CAMERA_MODE_FREE_REL, CAMERA_MODE_TRACK, CAMERA_MODE_WORLD, CAMERA_MODE_FLYBY}) {
        auto* target = new cssWorldTransform;
        placeTarget(*target);
        cssCamera cam;
        cam.vSetup(target, mode, 1.0f);
        step(cam);
        const D3DVECTOR eye = cam.rEye, dir = cam.rDir;
        EXPECT_TRUE(target->bDestroy(true));  // forced although the camera holds it
        // Frees the target while the camera still holds its counted handle, since prGetTarget has
        // not run yet. The count of 1 also requires that no earlier test left an object in the
        // queue.
        EXPECT_EQ(iFlushDeferredDeletes(), 1);
        EXPECT_EQ(cam.prGetTarget(), nullptr);
        EXPECT_EQ(cam.iGetMode(), CAMERA_MODE_FREE);
        step(cam);
        EXPECT_VEC_NEAR(cam.rEye, eye.x, eye.y, eye.z, 1e-3f);
        EXPECT_VEC_NEAR(cam.rDir, dir.x, dir.y, dir.z, 1e-3f);
    }
}

// The transform-AI step of a camera is the developer keys: a key pressed
// moves it by hand.
class CountedKeys : public DeveloperKeys {
public:
    // Counts queries whatever the answer, so 0 after vUpdAI proves that the keys were not looked
    // at, not merely that none was pressed.
    int iAsked = 0;
    bool bCommandPressed(int command) override {
        ++iAsked;
        return command == 61;  // "Debug TRFMAI Move Y Pos"
    }
};

TEST(Camera, AiUpdateRunsOnlyInTheFreeModesWithTheIdleCommand) {
    SceneConfigGuard guard;
    CountedKeys keys;
    // The keys are declared before the scope and therefore outlive their installation.
    const qel::Installed<DeveloperKeys>::Scope scope(&keys);
    cssWorldTransform target;
    placeTarget(target);
    cssCamera cam;
    cam.bIsAccelerated = 0;
    cam.vUpdAI();  // mode 0, COMMAND_FREE at the head: the keys are read
    EXPECT_GT(keys.iAsked, 0);
    // The dot product of the speed with the second row of the rotation matrix, positive when the
    // motion goes up in the camera's own frame.
    EXPECT_GT(cam.rTranslationSpeed.x * cam.RotationMatrix._21 + cam.rTranslationSpeed.y * cam.RotationMatrix._22 +
                  cam.rTranslationSpeed.z * cam.RotationMatrix._23,
              0.0f);  // along its own up axis
    keys.iAsked = 0;
    cam.vPushCommand(COMMAND_MOV, 1);
    cam.vUpdAI();
    EXPECT_EQ(keys.iAsked, 0);
    // Brings the idle command back to the head, so in the last check the tracking mode alone
    // accounts for the keys being skipped.
    cam.vPopMission();
    cam.vSetup(&target, CAMERA_MODE_TRACK, 1.0f);
    cam.vUpdAI();
    EXPECT_EQ(keys.iAsked, 0);
}

TEST(CameraRecord, BrokenRecordLeavesTheCameraAsItWas) {
    SceneConfigGuard guard;
    cssCamera a;
    a.vSetFOV(1.5f);
    cssStream out;
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    a.vDump(out);
    cssCamera b;
    b.vSetPosAngles(D3DVECTOR(3, 4, 5), D3DVECTOR(0.5f, 0, 0));
    const D3DVECTOR pos = b.TranslationVector, angles = b.RotationVector;
    const float fov = b.fFOV;
    cssStream in;
    // Only half of the bytes are offered. The field of view comes first in the record, so a loader
    // that stored values as it read them would already have put 1.5 into b; nothing may change
    // until the whole record has been read.
    in.bOpenBuffer(0, out.pcGetData(), static_cast<size_t>(out.iGetLength() / 2), STREAM_SEPARATORS);
    b.vLoad(in);
    EXPECT_TRUE(in.bFailed());
    EXPECT_EQ(b.TranslationVector, pos);
    EXPECT_EQ(b.RotationVector, angles);
    EXPECT_EQ(b.fFOV, fov);
}

TEST(Camera, CopyTakesEveryPart) {
    SceneConfigGuard guard;
    cssWorldTransform target;
    placeTarget(target);
    cssCamera a, b;
    // Mode, distance factor and field of view differ from the defaults, so a part the copy forgets
    // cannot match by accident.
    a.vSetup(&target, CAMERA_MODE_PLAN, 2.0f);
    a.vSetFOV(1.1f);
    step(a);
    b.vCopy(a);
    EXPECT_EQ(b.iGetMode(), CAMERA_MODE_PLAN);
    EXPECT_EQ(b.fViewDist, a.fViewDist);
    EXPECT_EQ(b.fFOV, 1.1f);
    EXPECT_EQ(b.prGetTarget(), &target);
    // Each camera owns a reference of its own: the copy adds one, and a's handle stays in place.
    EXPECT_EQ(target.iRefCount, 2);
    step(b);
    step(a);
    EXPECT_VEC_NEAR(b.rEye, a.rEye.x, a.rEye.y, a.rEye.z, 1e-5f);
}

}  // namespace
