// The orbit motion: its setters, the fit to a body, the per-step turn count
// and its saved record in both stream forms.
#include <gtest/gtest.h>

#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/orbit.h"

namespace {

D3DVECTOR row3(const D3DMATRIX& m) { return D3DVECTOR(m._31, m._32, m._33); }

// The angles and the mode must be set before vUpdRotationMatrix, which builds the matrix from
// them.
void place(cssWorldTransform& w, const D3DVECTOR& p, const D3DVECTOR& angles = D3DVECTOR(0, 0, 0)) {
    vSetWorldPosition(w, p);
    w.RotationVector = angles;
    w.iRotationMode = 2;
    w.vUpdRotationMatrix();
}

void expectNear(const D3DVECTOR& a, const D3DVECTOR& b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(Orbit, FreshOrbitAndItsSetters) {
    cssOrbit o(1, 0, 3.0f);
    EXPECT_EQ(o.fGetDistance(), 2000.0f);
    EXPECT_EQ(o.rPositionOld.z, 2000.0f);
    EXPECT_EQ(o.iRotationMode, 1);
    EXPECT_EQ(o.bIsBreaked, 0);
    EXPECT_EQ(o.fTurnToDo, 3.0f);
    EXPECT_EQ(Magnitude(o.rRotationSpeed), 0.0f);

    // Each angle is wrapped once only.
    o.vSetAngles(-1.0f, 7.0f, 13.0f);
    D3DVECTOR a;
    o.vGetAngles(&a);
    // The three inputs cover the cases: -1 gains a turn, 7 loses one, and 13 loses one yet stays
    // above 2 pi.
    EXPECT_EQ(a.x, 5.2831855f);
    EXPECT_EQ(a.y, 0.7168145f);
    EXPECT_EQ(a.z, 6.7168145f);

    o.vSetDistance(350.0f);
    EXPECT_EQ(o.TranslationVector.z, 350.0f);
    EXPECT_EQ(o.rPositionOld.z, 350.0f);
    // The matrix must follow the radius at once, without a step in between.
    EXPECT_EQ(o.TranslationMatrix._43, 350.0f);
}

TEST(Orbit, EachAdvanceCountsOneTurnIncrementWhateverTheTimeStep) {
    cssOrbit o(1, 0, -1.0f);
    o.vSetAngularSpeed(0.0f, -0.0005f, 0.0f);
    // The speed was given as negative, yet the increment is expected positive, since only the size
    // of the component counts.
    const float inc = 0.0005f / 6.2831855f;
    EXPECT_EQ(o.fTurnInc, inc);
    // Summed in the same order and type as vAdvance does it, so the exact comparison below holds;
    // the plain product 100 * inc rounds differently and needs a tolerance.
    float expected = 0.0f;
    D3DVECTOR out;
    for (int i = 0; i < 100; ++i) {
        // Mixes short and long steps: 34 of the 100 use 0.5 and 66 use 2.0, so a count scaled by
        // time would come out different.
        o.vAdvance(&out, i % 3 == 0 ? 0.5f : 2.0f);
        expected += inc;
    }
    EXPECT_EQ(o.fTurnDone, expected);
    EXPECT_NEAR(o.fTurnDone, 100.0f * inc, 1e-7f);
    EXPECT_FALSE(o.bTurnsDone());  // never done with a negative count
    // The turn ran: the offset keeps the radius and left +z.
    EXPECT_NEAR(Magnitude(out), 2000.0f, 0.05f);
    // A hundred steps of 0.0005 make 0.05 radians, and 2000 * sin(0.05) is about 99.96. The size
    // alone is compared, so the direction of turning is left open.
    EXPECT_NEAR(out.x < 0.0f ? -out.x : out.x, 2000.0f * 0.05f, 1.0f);
}

TEST(Orbit, FitMeasuresTheRadiusOnlyWithoutAPosition) {
    cssWorldTransform ref, body;
    place(ref, D3DVECTOR(10, 20, 30));
    // The body stands 300 from the reference along z, a distance clearly apart from the template's
    // 777.
    place(body, D3DVECTOR(10, 20, 330));
    for (int hasPos : {0, 1}) {
        cssOrbit tmpl(hasPos, 0, -1.0f);
        tmpl.vSetDistance(777.0f);
        cssOrbit o;
        o.vInitOrbit(&tmpl, &body, &ref);
        EXPECT_EQ(o.fGetDistance(), hasPos ? 777.0f : 300.0f) << hasPos;
        // A finished fit leaves mode 0, whatever mode was used to build the frame.
        EXPECT_EQ(o.iRotationMode, 0);
    }
}

TEST(Orbit, FitFollowsTheBodysPositionAndTheAdvanceGivesItsOffset) {
    cssWorldTransform ref, body;
    // The reference is tilted on purpose: a fit to the body's position works in world axes, so the
    // tilt must not show in the offset.
    place(ref, D3DVECTOR(-100, 50, 7), D3DVECTOR(0.3f, 1.1f, 0.0f));
    place(body, D3DVECTOR(200, -250, 407), D3DVECTOR(0.2f, 0.4f, 0.1f));
    cssOrbit tmpl(0, 0, -1.0f);
    cssOrbit o;
    o.vInitOrbit(&tmpl, &body, &ref);
    D3DVECTOR out;
    // No turning rate was set, so the step leaves the frame where the fit put it and the offset
    // must lead back to the body.
    o.vAdvance(&out, 1.0f);
    expectNear(ref.TranslationVector + out, body.TranslationVector, 0.05f);
    EXPECT_NEAR(Magnitude(out), o.fGetDistance(), 1e-3f);
    // The frame is orthonormal.
    EXPECT_NEAR(Magnitude(row3(o.RotationMatrix)), 1.0f, 1e-5f);
}

TEST(Orbit, CreatedPositionIsTurnedByTheReferenceOnlyWhenRelative) {
    for (int relative : {0, 1}) {
        cssWorldTransform ref, body;
        place(ref, D3DVECTOR(1000, 0, 0), D3DVECTOR(0.0f, 1.5707964f, 0.0f));
        place(body, D3DVECTOR(0, 0, 0));
        // The position flag is set, so the radius stays 500 although the body starts 1000 away
        // from the reference.
        cssOrbit tmpl(1, 0, -1.0f);
        tmpl.vSetDistance(500.0f);
        tmpl.bCreatePos = 1;
        tmpl.bCreateRefPos = 1;
        tmpl.bCreateRefRelativePos = relative;
        cssOrbit o;
        o.vInitOrbit(&tmpl, &body, &ref);
        // The plane angles and angles are zero: the offset is +z, turned a
        // quarter about Y by the reference when relative.
        const D3DVECTOR want = relative ? D3DVECTOR(1500, 0, 0) : D3DVECTOR(1000, 0, 500);
        expectNear(body.TranslationVector, want, 0.01f);
        // The old position has to move with the body, so that being placed does not look like
        // motion.
        expectNear(body.rPositionOld, want, 0.01f);
    }
}

TEST(Orbit, AnAsteroidKeepsTheTemplatesRotationMode) {
    cssWorldTransform ref, body;
    place(ref, D3DVECTOR(0, 0, 0));
    place(body, D3DVECTOR(0, 0, 100));
    cssOrbit tmpl(1, 0, -1.0f);
    // The frame must come from the angles here; a frame fitted to the body's position would not
    // use the template's angles at all.
    tmpl.bCreatePos = 1;
    // Keeps the body where it is, so both fits start from the same situation and differ by the
    // transform type alone.
    tmpl.bCreateRefPos = 0;
    // Two angles other than zero are needed, because a turn about a single axis gives the same
    // frame in either order.
    tmpl.vSetAngles(0.5f, 0.7f, 0.0f);
    // Mode 1 turns Y before X, mode 2 X before Y: the frames differ.
    cssOrbit asteroid, ship;
    body.iTransformType = TRANSFORMTYPE_ASTEROID;
    asteroid.vInitOrbit(&tmpl, &body, &ref);
    body.iTransformType = TRANSFORMTYPE_BODY;
    ship.vInitOrbit(&tmpl, &body, &ref);
    EXPECT_GT(Magnitude(row3(asteroid.RotationMatrix) - row3(ship.RotationMatrix)), 0.01f);
}

TEST(Orbit, WithoutAReferenceOnlyTheTurningStops) {
    cssWorldTransform body;
    cssOrbit o;
    o.vSetAngularSpeed(0.1f, 0.0f, 0.0f);
    o.vSetDistance(42.0f);
    // The orbit is its own template here, and the missing reference makes vInitOrbit return before
    // any fitting, so the radius and mode 1 survive.
    o.vInitOrbit(&o, &body, nullptr);
    EXPECT_EQ(Magnitude(o.rRotationSpeed), 0.0f);
    EXPECT_EQ(o.fGetDistance(), 42.0f);
    EXPECT_EQ(o.iRotationMode, 1);
}

TEST(OrbitRecord, RoundTripsInBothForms) {
    for (int flags : {0, int(STREAM_COMPACT)}) {
        // The flags and values are chosen to differ from a fresh orbit's, so a field that the
        // record skipped would show after loading.
        cssOrbit a(0, 1, 4.5f);
        a.vSetDistance(1234.5f);
        a.vSetAngles(0.25f, 1.5f, 0.0f);
        a.vSetAngularSpeed(0.0f, 0.002f, 0.0f);
        a.fPlaneAngX = 0.125f;
        a.fPlaneAngY = -0.5f;
        a.bCreatePos = 1;
        a.bCreateRefPos = 0;
        a.bCreateRefRelativePos = 0;
        D3DVECTOR out;
        // One step makes fTurnDone other than zero: 0.002 / 2 pi is about 0.00032, above the text
        // form's tolerance of 0.0001.
        a.vAdvance(&out, 1.0f);
        cssStream w;
        w.bOpen(flags, nullptr, STREAM_SEPARATORS);
        a.vDump(w);
        if (!flags) {
            const std::string t(w.pcGetData(), static_cast<size_t>(w.iGetLength()));
            // Searching backwards from position 0 can match only at the start, so this checks how
            // the text begins, including where its lines end.
            EXPECT_EQ(t.rfind(" 1\nOrbit bHasPos: 0 bFace: 1 bCreatePos: 1 bCreateRefPos: 0\n"
                              " bCreateRefRelativePos: 0\n fPlaneAngX: ",
                              0),
                      0u)
                << t;
        }
        cssStream r;
        // The reader is opened with the same form and separators as the writer.
        r.bOpenBuffer(flags, w.pcGetData(), static_cast<size_t>(w.iGetLength()), STREAM_SEPARATORS);
        cssOrbit b;
        b.vLoad(r);
        ASSERT_FALSE(r.bFailed());
        // The compact form must give back the exact values, while the text form may round them.
        const float tol = flags ? 0.0f : 1e-4f;
        EXPECT_EQ(b.bHasPos, 0);
        EXPECT_EQ(b.bFace, 1);
        EXPECT_EQ(b.bCreatePos, 1);
        EXPECT_EQ(b.bCreateRefPos, 0);
        EXPECT_EQ(b.bCreateRefRelativePos, 0);
        EXPECT_NEAR(b.fPlaneAngX, 0.125f, tol);
        EXPECT_NEAR(b.fPlaneAngY, -0.5f, tol);
        EXPECT_NEAR(b.fTurnToDo, 4.5f, tol);
        EXPECT_NEAR(b.fTurnDone, a.fTurnDone, tol);
        EXPECT_NEAR(b.fTurnInc, a.fTurnInc, tol);
        EXPECT_NEAR(b.fGetDistance(), 1234.5f, 1e-2f);
        expectNear(b.RotationVector, a.RotationVector, tol);
        expectNear(b.rRotationSpeed, a.rRotationSpeed, tol);
    }
}

}  // namespace
