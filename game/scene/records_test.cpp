// Save records of the transform chain and the camera in both stream forms.
#include <string>

#include "game/foundation/qelstream.h"
#include "game/scene/camera.h"
#include "game/scene/testing/testsupport_test.h"
#include "game/scene/motion/worldtransform.h"

namespace {

// Takes the stream's full length and does not stop at a zero, so the zero that ends the stream's
// text stays in the result and is compared too.
std::string text(const cssStream& s) { return std::string(s.pcGetData(), static_cast<size_t>(s.iGetLength())); }

// Writes with `write` into a stream of the given form, then reads it back
// with `read` from a copy of the bytes.
template <class W, class R>
bool roundTrip(int flags, W write, R read) {
    // Both streams are opened with the same flags and separators, as the reader must expect the
    // writer's form. The result reports just the reader's state; wrong values show only in the
    // caller's own comparisons.
    cssStream out;
    out.bOpen(flags, nullptr, STREAM_SEPARATORS);
    write(out);
    cssStream in;
    in.bOpenBuffer(flags, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    read(in);
    return !in.bFailed();
}

// Checked by hand against the record layout: world header, base, translation,
// rotation and scaling records, end line; then the stream's trailing zero.
const char kWorldRecord[] =
    "1\n"
    "======== Begin WorldTransform IsClip: 0 IsCollidable: 1 \n"
    "1\n"
    " bIsAccelerated: 1 bIsBreaked: 1 fMass: 1. fRadiusMax: 1.\n"
    " rRadius:  ( 1. , 1. , 1. ) \n"
    " bDestroyed: 0\n"
    "1\n"
    " bIsIdentity: 0 fTrnInc: 1. fTranslationSpeedMax: 321.987 fTranslationAccelMax: 1.05\n"
    " rPositionOld:  ( 0. , 0. , 0. )  rPositionInc:  ( 3. , 3. , 3. )  rTranslationSpeed:  ( 0.25 , 0. , 0. ) "
    " rTranslationAccel:  ( 0. , 0. , 0. ) \n"
    " TranslationVector:  ( 1.5 , -2. , 100. )  TranslationMatrix: \n"
    " matrix: 1. 0. 0. 0.\n"
    "         0. 1. 0. 0.\n"
    "         0. 0. 1. 0.\n"
    "         1.5 -2. 100. 1.\n"
    " bDoesStopJiggle: 0\n"
    " bDoesBreakFast: 0\n"
    " fFwdThrustFactor: 0.4\n"
    " fDisRatioMax: 100.\n"
    " fSpdRatioMin: 5.e-002\n"
    " fAccMultiplier: 10.\n"
    "1\n"
    " bIsIdentity: 1 iRotationMode: 0 fRotInc: 1. fRotationSpeedMax: 0.2617994 fRotationAccelMax: 4.363323e-003\n"
    " rAnglesOld:  ( 0. , 0. , 0. )  rAnglesInc:  ( 3.49066e-002 , 3.49066e-002 , 3.49066e-002 ) "
    " rDeltaAnglesMax:  ( -1. , -1. , -1. ) \n"
    " rAnglesToFace:  ( 0. , 0. , 0. )  rRotationSpeed:  ( 0. , 0. , 0. )  rRotationAccel:  ( 0. , 0. , 0. ) \n"
    " RotationVector:  ( 0. , 0. , 0. )  RotationMatrix: \n"
    " matrix: 1. 0. 0. 0.\n"
    "         0. 1. 0. 0.\n"
    "         0. 0. 1. 0.\n"
    "         0. 0. 0. 1.\n"
    "1\n"
    " bIsIdentity: 1 fScaInc: 1. fScalingSpeedMax: 1. fScalingAccelMax: 1.2 rSize:  ( 1. , 1. , 1. ) \n"
    " rScaleOld:  ( 1. , 1. , 1. )  rScaleInc:  ( 1.01 , 1.01 , 1.01 )  rScalingSpeed:  ( 1. , 1. , 1. ) "
    " rScalingAccel:  ( 0. , 0. , 0. ) \n"
    " ScaleVector  ( 1. , 1. , 1. )  ScaleMatrix \n"
    " matrix: 1. 0. 0. 0.\n"
    "         0. 1. 0. 0.\n"
    "         0. 0. 1. 0.\n"
    "         0. 0. 0. 1.\n"
    "========   End WorldTransform\n";

// Checks the text layout byte by byte, then loads the expected text itself, so writer and reader
// are each held to the record and not merely to each other.
TEST(WorldRecord, TextFormMatchesTheHandCheckedRecord) {
    SceneConfigGuard guard;
    cssWorldTransform w;
    w.TranslationVector = D3DVECTOR(1.5f, -2.0f, 100.0f);
    // The record holds both the vector and the matrix, so the matrix is rebuilt before the dump:
    // its fourth row must read 1.5 -2. 100. 1. to match.
    w.vUpdTranslationMatrix();
    w.rTranslationSpeed = D3DVECTOR(0.25f, 0.0f, 0.0f);
    w.IsClip = 0;
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    w.vDump(s);
    EXPECT_EQ(text(s), std::string(kWorldRecord, sizeof(kWorldRecord)));  // with the trailing zero

    cssWorldTransform back;
    cssStream in;
    // One byte less than the array, so the loader gets the text without the closing zero and must
    // manage without it.
    in.bOpenBuffer(0, kWorldRecord, sizeof(kWorldRecord) - 1, STREAM_SEPARATORS);
    back.vLoad(in);
    EXPECT_FALSE(in.bFailed());
    EXPECT_EQ(back.IsClip, 0);
    EXPECT_EQ(back.TranslationVector, w.TranslationVector);
    EXPECT_EQ(back.rTranslationSpeed, w.rTranslationSpeed);
    EXPECT_EQ(back.TranslationMatrix, w.TranslationMatrix);
}

// Runs the same values through the text form (flags 0) and the compact form. The fields fall into
// two groups: state that has to come back, and limits for which the loading object must keep its
// own values.
TEST(WorldRecord, RoundTripsInBothFormsAndKeepsTheLoadersLimits) {
    SceneConfigGuard guard;
    for (int flags : {0, int(STREAM_COMPACT)}) {
        cssWorldTransform a;
        a.IsClip = 0;
        a.IsCollidable = 0;
        a.bIsAccelerated = 0;
        a.bIsBreaked = 0;  // a drifting object keeps its speeds through the matrix update
        // With mass 2.5, the scaling force 0.5 gives the limit 0.5 / 2.5 = 0.2 that is checked
        // after loading.
        a.vSetMassAndForces(2.5f, 3.0f, 0.125f, 0.5f);
        a.TranslationVector = D3DVECTOR(12.5f, -7.25f, 3.0f);
        a.rTranslationSpeed = D3DVECTOR(0.5f, 0.0f, -0.75f);
        a.rTranslationAccel = D3DVECTOR(0.0f, 0.125f, 0.0f);
        a.RotationVector = D3DVECTOR(0.5f, 1.25f, 6.0f);
        a.vUpdRotationMatrix();
        a.rRotationSpeed = D3DVECTOR(0.0f, 0.0625f, 0.0f);
        a.rDeltaAnglesMax = D3DVECTOR(0.5f, 0.5f, 0.5f);
        // The translation and rotation limits differ from those given to b below, so one that came
        // through the record would show: 50 against 9, 0.5 against 7.
        a.fTranslationSpeedMax = 50.0f;
        a.fRotationSpeedMax = 0.5f;
        a.fScalingSpeedMax = 1.5f;
        a.vSetScaleXYZ(2.0f, 3.0f, 4.0f);
        a.rScalingSpeed = D3DVECTOR(1.25f, 1.0f, 1.0f);
        a.vUpdWorldMatrix();

        cssWorldTransform b;
        b.fTranslationSpeedMax = 9.0f;
        b.fTranslationAccelMax = 8.0f;
        b.fRotationSpeedMax = 7.0f;
        b.fRotationAccelMax = 6.0f;
        ASSERT_TRUE(roundTrip(flags, [&](cssStream& s) { a.vDump(s); }, [&](cssStream& s) { b.vLoad(s); }));
        // A tolerance of 0 makes the near checks demand equality in the compact form. Values
        // compared with EXPECT_EQ in both forms, such as 2.5 and 1.5, are exact in binary and
        // short in decimal, so the text form loses nothing.
        const float tol = flags ? 0.0f : 1e-5f;  // the text form keeps seven digits
        EXPECT_EQ(b.IsClip, 0);
        EXPECT_EQ(b.IsCollidable, 0);
        EXPECT_EQ(b.bIsAccelerated, 0);
        EXPECT_EQ(b.bIsBreaked, 0);
        EXPECT_EQ(b.fMass, 2.5f);
        EXPECT_VEC_NEAR(b.TranslationVector, 12.5f, -7.25f, 3.0f, tol);
        EXPECT_VEC_NEAR(b.rTranslationSpeed, 0.5f, 0.0f, -0.75f, tol);
        EXPECT_VEC_NEAR(b.rTranslationAccel, 0.0f, 0.125f, 0.0f, tol);
        EXPECT_VEC_NEAR(b.RotationVector, 0.5f, 1.25f, 6.0f, tol);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(b.RotationMatrix.m[r][c], a.RotationMatrix.m[r][c], tol);
        EXPECT_VEC_NEAR(b.rRotationSpeed, 0.0f, 0.0625f, 0.0f, tol);
        EXPECT_VEC_NEAR(b.ScaleVector, 2.0f, 3.0f, 4.0f, tol);
        EXPECT_VEC_NEAR(b.rScalingSpeed, 1.25f, 1.0f, 1.0f, tol);
        EXPECT_EQ(b.fScalingSpeedMax, 1.5f);  // the scaling limits are restored
        EXPECT_NEAR(b.fScalingAccelMax, 0.2f, tol);
        // The largest of the factors 2, 3 and 4.
        EXPECT_EQ(b.fRadiusMax, 4.0f);  // recomputed from the factors
        // dropped: the loading object's limits stay
        EXPECT_EQ(b.fTranslationSpeedMax, 9.0f);
        EXPECT_EQ(b.fTranslationAccelMax, 8.0f);
        EXPECT_EQ(b.fRotationSpeedMax, 7.0f);
        EXPECT_EQ(b.fRotationAccelMax, 6.0f);
        EXPECT_EQ(b.rDeltaAnglesMax, D3DVECTOR(-1.0f, -1.0f, -1.0f));
        if (flags) {
            EXPECT_EQ(b.TranslationVector, a.TranslationVector);  // compact: exact bits
            EXPECT_EQ(b.RotationMatrix, a.RotationMatrix);
        }
    }
}

// Feeds a base record whose radius fields (50 and 9) must be ignored while the mass and the flags
// are taken over.
TEST(WorldRecord, BaseRecordDropsRadiusAndSetsDestroyedFromAnyNonZero) {
    const char record[] =
        "1\n bIsAccelerated: 0 bIsBreaked: 1 fMass: 3. fRadiusMax: 50.\n rRadius:  ( 9. , 9. , 9. ) \n bDestroyed: 7\n";
    cssRotation r;  // no scaling part: keeps its own radius
    cssStream in;
    in.bOpenBuffer(0, record, sizeof(record) - 1, STREAM_SEPARATORS);
    // The qualified call skips virtual dispatch and reads the base record alone; the buffer holds
    // no rotation record for an override to read.
    r.cssTransform::vLoad(in);
    EXPECT_FALSE(in.bFailed());
    EXPECT_EQ(r.fRadiusMax, 1.0f);
    // Three components of 0.5773503 give a vector of length 1, matching fRadiusMax.
    EXPECT_EQ(r.rRadius.x, 0.5773503f);
    EXPECT_EQ(r.fMass, 3.0f);
    EXPECT_EQ(r.bIsAccelerated, 0);
    EXPECT_TRUE(r.bDestroyed);
}

// The loader has to report failure at each cut, and the saved vector must not reach the object: a
// holds (1, 2, 3), b starts with (7, 7, 7). The same b serves all cuts, so a change made by one
// would also show in those after it.
TEST(WorldRecord, TruncatedRecordFailsAndChangesNothingOfTheBrokenPart) {
    cssWorldTransform a;
    a.TranslationVector = D3DVECTOR(1, 2, 3);
    cssStream out;
    out.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
    a.vDump(out);
    cssWorldTransform b;
    b.TranslationVector = D3DVECTOR(7, 7, 7);
    for (int cut : {3, 40, 100, out.iGetLength() / 2}) {
        cssStream in;
        in.bOpenBuffer(STREAM_COMPACT, out.pcGetData(), static_cast<size_t>(cut), STREAM_SEPARATORS);
        b.vLoad(in);
        EXPECT_TRUE(in.bFailed()) << cut;
        EXPECT_EQ(b.TranslationVector, D3DVECTOR(7, 7, 7)) << cut;
    }
}

// The loading camera gets neither a target nor a setup call, so what the checks find in it comes
// from the record or from construction.
TEST(CameraRecord, RoundTripsInBothForms) {
    SceneConfigGuard guard;
    cssWorldTransform target;
    target.TranslationVector = D3DVECTOR(4, 5, 6);
    target.vUpdTranslationMatrix();
    for (int flags : {0, int(STREAM_COMPACT)}) {
        cssCamera a;
        a.vSetup(&target, CAMERA_MODE_PLAN, 1.5f);
        a.vSetFOV(1.25f);
        // Both steps run before the dump, since the checks compare b with the state they leave in
        // a.
        a.vUpdMotion(1.0f, nullptr);
        a.vUpdView();
        cssCamera b;
        ASSERT_TRUE(roundTrip(flags, [&](cssStream& s) { a.vDump(s); }, [&](cssStream& s) { b.vLoad(s); }));
        const float tol = flags ? 0.0f : 1e-5f;
        EXPECT_EQ(b.fFOV, 1.25f);
        EXPECT_EQ(b.iGetMode(), CAMERA_MODE_PLAN);
        EXPECT_NEAR(b.fViewDist, a.fViewDist, tol);
        EXPECT_VEC_NEAR(b.Pos, a.Pos.x, a.Pos.y, a.Pos.z, tol * 10);
        EXPECT_VEC_NEAR(b.TranslationVector, a.TranslationVector.x, a.TranslationVector.y, a.TranslationVector.z, tol);
        EXPECT_VEC_NEAR(b.RotationVector, a.RotationVector.x, a.RotationVector.y, a.RotationVector.z, tol);
        EXPECT_EQ(b.iRotationMode, 1);
    }
    cssStream s;
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    // Must come before the construction of c, because the angle is taken there and the header line
    // prints it.
    g_Settings.Scene.field_of_vision = 0.92677f;  // a new camera takes the setting's view angle
    cssCamera c;
    c.vDump(s);
    const std::string t = text(s);
    // A backward search from position 0 can match only at the start, so this is a prefix test; on
    // failure the first 120 characters are printed.
    EXPECT_EQ(t.rfind("1\n== Begin Camera:FOV 0.92677 1\n iMode: 0 fViewDist: 10. Pos:  ( 0. , 0. , 0. ) \n1\n", 0), 0u)
        << t.substr(0, 120);
    // The world record's end line must be followed directly by the camera's, so nothing may be
    // written between them.
    EXPECT_NE(t.find("========   End WorldTransform\n==   End Camera\n"), std::string::npos);
}

}  // namespace
