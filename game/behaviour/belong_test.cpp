// The orbit command: the snapped types stand exactly on the orbit point,
// the turn count ends the command, a re-aim keeps the body where it is, and
// the command's record goes through both stream forms.
#include <gtest/gtest.h>

#include "game/behaviour/belong.h"
#include "game/behaviour/joinformation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/camera.h"
#include "game/world/testing/worldharness.h"

namespace {

class OrbitCommand : public ::testing::Test {
protected:
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2};
    cssShip* S = nullptr;
    cssBody* P = nullptr;

    OrbitCommand() {
        model.name = "fixture";
        model.fRadius = 6.0f;
        S = world.pAddShip(&model, &fighterType.type, 0, D3DVECTOR(500, 0, 0), D3DVECTOR(500, 0, 1));
        P = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(0, 0, 0));
        // The reference is turned: a relative orbit turns with it.
        P->RotationVector = D3DVECTOR(0.0f, 0.7f, 0.2f);
        P->vUpdRotationMatrix();
    }
    ~OrbitCommand() override { world.vClear(); }

    static D3DVECTOR Point(const cssCommandOrbit& c, const cssWorldTransform& ref, bool relative) {
        const D3DVECTOR o = c.rOffset();
        D3DVECTOR turned;
        return ref.TranslationVector + (relative ? ::vRotateVector(ref.RotationMatrix, turned, o) : o);
    }
};

TEST_F(OrbitCommand, SnappedTypesStandExactlyOnTheOrbitPoint) {
    for (int type : {COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEsnap}) {
        for (int relative : {1, 0}) {
            cssOrbit tmpl(0, 0, -1.0f);
            tmpl.vSetAngularSpeed(0.0f, 0.01f, 0.0f);
            auto* c = new cssCommandOrbit(type, P, P, &tmpl, S);
            c->bIsRefRelative = relative;
            for (int step = 0; step < 50; ++step) {
                // The reference turns under the orbit.
                P->RotationVector.y += 0.01f;
                P->vUpdRotationMatrix();
                EXPECT_FALSE(c->bUpd(1.0f, S, 0));
                const D3DVECTOR want = Point(*c, *P, relative != 0);
                ASSERT_EQ(S->TranslationVector.x, want.x) << type << " " << relative << " " << step;
                ASSERT_EQ(S->TranslationVector.y, want.y);
                ASSERT_EQ(S->TranslationVector.z, want.z);
                EXPECT_EQ(S->rPositionOld.z, want.z);
            }
            EXPECT_NEAR(c->fTurnDone, 50.0f * 0.01f / 6.2831855f, 1e-5f);
            delete c;
        }
    }
}

TEST_F(OrbitCommand, TheTurnCountEndsTheCommand) {
    struct Case {
        float toDo, inc;
        int doneAt;
    };
    for (const Case& k : {Case{0.0f, 0.25f, 1}, Case{2.0f, 0.25f, 8}}) {
        auto* c = new cssCommandOrbit(COMMAND_ORBIT_POSsnap_FACEno, P, nullptr, nullptr, nullptr);
        c->fTurnToDo = k.toDo;
        c->fTurnInc = k.inc;
        int step = 1;
        while (!c->bUpd(1.0f, S, 0) && step < 100) ++step;
        EXPECT_EQ(step, k.doneAt) << k.toDo;
        delete c;
    }
}

TEST_F(OrbitCommand, ReAimingKeepsTheBodyWhereItIsAndStopsTheTurn) {
    cssOrbit tmpl(0, 0, -1.0f);
    tmpl.vSetAngularSpeed(0.0f, 0.05f, 0.0f);
    auto* c = new cssCommandOrbit(COMMAND_ORBIT_POSsnap_FACEno, P, nullptr, &tmpl, S);
    for (int i = 0; i < 10; ++i) c->bUpd(1.0f, S, 0);
    const D3DVECTOR here = S->TranslationVector;
    c->vSetTarget(nullptr, 0, 0, 0, nullptr, 0, 0, 0, 0, S);
    EXPECT_EQ(c->fTurnDone, 0.0f);
    EXPECT_EQ(Magnitude(c->rRotationSpeed), 0.0f);
    c->bUpd(1.0f, S, 0);
    EXPECT_LT(Magnitude(S->TranslationVector - here), 1e-2f);
    delete c;
}

TEST_F(OrbitCommand, ADestroyedReferenceEndsTheCommand) {
    auto* c = new cssCommandOrbit(COMMAND_ORBIT, P, P, nullptr, S);
    EXPECT_TRUE(c->bRefersTo(P));
    P->bDestroy(true);
    EXPECT_TRUE(c->bUpd(1.0f, S, 0));
    EXPECT_EQ(c->MovingObj.get(), nullptr);
    delete c;
}

// A camera pushes the orbit commands about its target: they are the real
// orbit command, fitted where the camera stands. With the facing flag 0 the
// camera turns to its target every frame, so its eye circles the target at
// the view distance; with 1 it keeps its own angles.
TEST_F(OrbitCommand, ACameraCirclesItsTargetOnTheOrbitCommand) {
    P->RotationVector = D3DVECTOR(0.0f, 0.0f, 0.0f);
    P->vUpdRotationMatrix();
    for (int type : {COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT}) {
        for (int facing : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " facing " << facing);
            cssCamera cam;
            cam.vSetup(P, CAMERA_MODE_WORLD, 1.0f);
            const D3DVECTOR start = cam.TranslationVector, angles = cam.RotationVector;
            const float dist = Magnitude(start - P->TranslationVector);
            cam.vPushCommand(type, facing);
            auto* c = dynamic_cast<cssCommandOrbit*>(cam.pGetCurrentCommand());
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->MovingObj.get(), P);
            EXPECT_EQ(c->iGetFacingFlag(), facing);
            EXPECT_EQ(c->bDoCheckLevel, 0);  // a camera is not in the world's body list
            EXPECT_NEAR(c->fGetDistance(), dist, 1e-3f);
            c->vSetAngularSpeed(0.0f, 0.02f, 0.0f);
            for (int step = 0; step < 40; ++step) cam.vUpdate(1.0f, nullptr);
            ASSERT_EQ(cam.pGetCurrentCommand(), c);  // it never ends by itself
            const D3DVECTOR now = cam.TranslationVector - P->TranslationVector;
            if (type == COMMAND_ORBIT_POSsnap_FACEno) {
                // On the orbit, turned by 40 steps of 0.02 about the target.
                EXPECT_NEAR(Magnitude(now), dist, 1e-2f);
                const D3DVECTOR from = start - P->TranslationVector;
                EXPECT_NEAR(fDotProduct(now, from) / (dist * dist), 0.6967067f, 1e-3f);  // cos 0.8
            } else {
                EXPECT_GT(Magnitude(now - (start - P->TranslationVector)), 1.0f);  // steered after the orbit point
            }
            if (facing == 0) {
                D3DVECTOR toTarget = P->TranslationVector - cam.TranslationVector;
                fNormalize(toTarget);
                EXPECT_NEAR(fDotProduct(cam.rDir, toTarget), 1.0f, 1e-3f);
                // The eye (turned before the step moved the camera) stays on the circle.
                if (type == COMMAND_ORBIT_POSsnap_FACEno) {
                    EXPECT_NEAR(Magnitude(cam.Pos - P->TranslationVector), dist, 1e-2f);
                }
            } else {
                EXPECT_EQ(cam.RotationVector.x, angles.x);
                EXPECT_EQ(cam.RotationVector.y, angles.y);
            }
            cam.vPopMission();
            EXPECT_EQ(cam.pGetCurrentCommand()->iType, COMMAND_FREE);
        }
    }
    EXPECT_EQ(P->iRefCount, 0);  // the cameras and their commands let go of the target
}

TEST_F(OrbitCommand, RecordRoundTripsInBothForms) {
    for (int flags : {0, int(STREAM_COMPACT)}) {
        cssOrbit tmpl(0, 0, -1.0f);
        tmpl.vSetAngularSpeed(0.0f, 0.003f, 0.0f);
        auto* a = new cssCommandOrbit(COMMAND_ORBIT_POSsnap_FACEsnap, P, P, &tmpl, S);
        a->bIsRefRelative = 0;
        a->bFaceAlongOrbit = 1;
        a->offset = D3DVECTOR(1, 2, 3);
        for (int i = 0; i < 7; ++i) a->bUpd(1.0f, S, 0);
        cssStream w;
        w.bOpen(flags, nullptr, STREAM_SEPARATORS);
        a->vSave(w);
        cssStream r;
        r.bOpenBuffer(flags, w.pcGetData(), static_cast<size_t>(w.iGetLength()), STREAM_SEPARATORS);
        auto* b = new cssCommandOrbit(COMMAND_ORBIT_POSsnap_FACEsnap, 0, 0);
        b->vLoad(r);
        ASSERT_FALSE(r.bFailed()) << flags;
        EXPECT_EQ(b->MovingObj.get(), P);
        EXPECT_EQ(b->prRefFace(), P);
        EXPECT_EQ(b->bIsRefRelative, 0);
        EXPECT_EQ(b->bFaceAlongOrbit, 1);
        const float tol = flags ? 0.0f : 1e-3f;
        EXPECT_NEAR(b->offset.z, 3.0f, tol);
        EXPECT_NEAR(b->fGetDistance(), a->fGetDistance(), flags ? 0.0f : 0.05f);
        EXPECT_NEAR(b->fTurnDone, a->fTurnDone, tol);
        // Both go on to the same place.
        a->bUpd(1.0f, S, 0);
        const D3DVECTOR p = S->TranslationVector;
        b->bUpd(1.0f, S, 0);
        EXPECT_NEAR(Magnitude(S->TranslationVector - p), 0.0f, flags ? 0.0f : 0.5f);
        delete a;
        delete b;
    }
}

}  // namespace
