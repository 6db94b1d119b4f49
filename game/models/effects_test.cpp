// Mesh effects: the .sfx line of each kind read and written back, the mode
// filter and its families, the holder, the stepping of the intensity kinds and
// the saved form.
#include "game/models/effects.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/foundation/installed.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/array.h"
#include "game/foundation/quaternion.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/models/submask.h"
#include "game/models/vtx.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/material.h"
#include "game/shell/device/d3dlight.h"

namespace {

// A mesh with an own transform (held here, released before the mesh goes).
struct TestMesh {
    cssMesh mesh;
    // Declared after mesh, so it is destroyed first. The mesh only points at it, and the
    // destructor below has to break that link before either member goes.
    cssTransformAI own;
    // Without ownTransform the mesh gets no part transform from here, which is how the tests build
    // a part that has to take its place from the body alone.
    explicit TestMesh(uint32_t flags = 0, bool ownTransform = true) {
        mesh.uFlags = flags;
        std::strcpy(mesh.acName, "PART");
        // Many expectations are worked out from this pivot, such as 11 for a body at x = 10, and
        // the billboard test subtracts 1, 2 and 3 by hand. A change here has to be carried through
        // all of them.
        mesh.rPivot = D3DVECTOR{1, 2, 3};
        if (ownTransform) mesh.pOwnTransform = &own;
    }
    ~TestMesh() { mesh.pOwnTransform = nullptr; }
};

// Gives the first line an effect would write. uiRequest is the cursor that pGetCurrentLine moves
// from line to line, so it is put back to 0 to make repeated calls start alike. A null result
// becomes the text "<null>", because a std::string must not be built from a null pointer.
std::string Current(cssMeshAlias& a) {
    char line[cssMeshAlias::kLineSize];
    a.uiRequest = 0;
    return a.pGetCurrentLine(line) ? std::string(line) : std::string("<null>");
}

// One round trip: type picks the class that pCreate builds, so check may downcast the base
// reference to that class without a test.
struct LineCase {
    int type;
    const char* line;
    std::function<void(cssMeshAlias&)> check;
};

// Every line is parsed into a new effect, checked field by field and written out. The written text
// is then parsed by a second effect on another mesh and written once more. Both texts have to
// equal the input to the last digit and blank, so the lines are given in exactly the form the
// writer uses.
TEST(MeshEffectLines, EachKindReadsItsLineAndWritesItBackUnchanged) {
    const LineCase cases[] = {
        {MESHALIAS_GLOW,
         "D3DLIGHTSTATE_MATERIAL BLINK EMISSIVE MIN 0.100000 0.100000 0.100000 MAX 0.900000 0.900000 0.900000 "
         "INC 0.050000 0.050000 0.050000 PRO 1.000000 0.000000 0.000000 ",
         [](cssMeshAlias& a) {
             auto& g = static_cast<cssMeshAliasGlow&>(a);
             EXPECT_EQ(g.iMode, ALIASMODE_GLOW_BLINK);
             // Each of the triples MIN, MAX and INC holds three equal numbers in the line, and a
             // single float is checked for each.
             EXPECT_FLOAT_EQ(g.I.fIntensityMin, 0.1f);
             EXPECT_FLOAT_EQ(g.I.fIntensityMax, 0.9f);
             EXPECT_FLOAT_EQ(g.I.fIntensityInc, 0.05f);
             EXPECT_FLOAT_EQ(g.I.rEmissiveColor.x, 1.0f);
         }},
        {MESHALIAS_TRANSLUSCENT,
         "D3DLIGHTSTATE_MATERIAL SETINTENSITY EMISSIVE MIN 0.500000 0.500000 0.500000 MAX 1.000000 1.000000 1.000000 "
         "INC 0.010000 0.010000 0.010000 PRO 0.000000 1.000000 0.000000 ",
         [](cssMeshAlias& a) {
             auto& t = static_cast<cssMeshAliasTranslucent&>(a);
             EXPECT_EQ(t.iMode, ALIASMODE_TRANS_SETINTENSITY);
             EXPECT_FLOAT_EQ(t.pGetMaterial()->pEmissive->g, 1.0f);  // maximum times the colour
         }},
        {MESHALIAS_UV,
         "D3DTSS_QELTEXTURENAME AUTO BMP 0 FRAMES 8 ROWS 2 LOOP_FORWARD START 0 END 7 RATE 10.000000 ",
         [](cssMeshAlias& a) {
             auto& u = static_cast<cssMeshAliasUV&>(a);
             EXPECT_EQ(u.iMode, ALIASMODE_UV_AUTO);
             EXPECT_EQ(u.pHandler->total_frames, 8);
             // Derived from the line: 8 frames in 2 rows make 4 frames per row.
             EXPECT_EQ(u.pHandler->frames_per_row, 4);
             EXPECT_EQ(u.pHandler->iDir, 1);
             EXPECT_FLOAT_EQ(u.pHandler->current_frame, 0.0f);
             EXPECT_FLOAT_EQ(u.pHandler->frame_rate, 10.0f);
         }},
        {MESHALIAS_UV,
         "D3DTSS_QELTEXTURENAME EVENT BMP 0 FRAMES 8 ROWS 2 LOOP_BACKWARD START 0 END 7 RATE 10.000000 ",
         [](cssMeshAlias& a) {
             auto& u = static_cast<cssMeshAliasUV&>(a);
             EXPECT_EQ(u.iMode, ALIASMODE_UV_EVENT);
             EXPECT_EQ(u.pHandler->iDir, 0);
             // A backward loop starts one past its last frame: END is 7, so the current frame
             // begins at 8, where the forward case above begins at START, 0.
             EXPECT_FLOAT_EQ(u.pHandler->current_frame, 8.0f);
         }},
        {MESHALIAS_LIGHT,
         "QEL_LIGHT EVENT INTERIOR PARALLELPOINT COLOR 1.000000 1.000000 1.000000 ATTENUATION 1.000000 0.000000 "
         "0.000000 RANGE 5.000000 UMBRA 45.000000 PENMBRA 60.000004 OFFSET 0.000000 0.000000 0.000000 ",
         [](cssMeshAlias& a) {
             // The line says PENMBRA 60.000004 and not 60 because the angles are held in radians.
             // The way from degrees to a float in radians and back leaves that rounding, and the
             // written text must match exactly.
             auto& l = static_cast<cssMeshAliasLight&>(a);
             EXPECT_EQ(l.iMode, ALIASMODE_LIGHT_EVENT);
             EXPECT_EQ(l.iType, 4);  // not POINT, though the word holds it
             EXPECT_EQ(l.iLocation, 1);
             EXPECT_FLOAT_EQ(l.pLight->dlLight.dvRange, 5.0f);
         }},
        {MESHALIAS_BILLBOARD, "D3DTS_BILLBOARD XAUTO SIZEBORDER ",
         [](cssMeshAlias& a) {
             auto& b = static_cast<cssMeshAliasBillboard&>(a);
             EXPECT_EQ(b.iMode, ALIASMODE_BB_XAUTO);
             EXPECT_EQ(b.iType, 2);
             EXPECT_EQ(b.iSizeType, 1);
         }},
        {MESHALIAS_BILLBOARD, "D3DTS_BILLBOARD SCREENEVENT SIZENOT ",
         [](cssMeshAlias& a) {
             EXPECT_EQ(a.iMode, ALIASMODE_BB_SCREENEVENT);
             EXPECT_EQ(static_cast<cssMeshAliasBillboard&>(a).iType, 1);
         }},
        {MESHALIAS_TRANSFORM,
         "D3DTRANSFORMSTATE_WORLD AUTO ROT NOACC BREAK INC 0.000000 0.000000 0.000000 MIN 0.000000 0.000000 0.000000 "
         "MAX 0.000000 0.000000 0.000000 INIT 0.000000 0.000000 0.000000 ",
         [](cssMeshAlias& a) {
             auto& t = static_cast<cssMeshAliasTransform&>(a);
             EXPECT_EQ(t.iMode, ALIASMODE_TRANSFORM_AUTO);
             EXPECT_EQ(t.pGetMeshBody()->bIsAccelerated, 0);  // NOACC, though it holds ACC
             EXPECT_EQ(t.pGetMeshBody()->bIsBreaked, 1);
             // The components are bits: 1 is TRN, 2 is ROT and 4 is SCA. The line names ROT alone,
             // so the value is exactly 2.
             EXPECT_EQ(t.uiTransformFlags, 2u);
         }},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        TestMesh m;
        std::unique_ptr<cssMeshAlias> a(cssMeshAlias::pCreate(c.type, &m.mesh, 0, 0));
        // Starts the transform with no components, so that the flags checked afterwards come from
        // the line alone. A TRN bit left standing would also be written before ROT, and Current
        // returns just the first line.
        if (c.type == MESHALIAS_TRANSFORM) static_cast<cssMeshAliasTransform&>(*a).uiTransformFlags = 0;
        ASSERT_EQ(a->bParseLine(c.line), 1);
        c.check(*a);
        const std::string written = Current(*a);
        EXPECT_EQ(written, c.line);
        // What is written reads back to the same line.
        TestMesh m2;
        // A new effect on a new mesh, so the second reading cannot lean on values the first one
        // left in the effect or in the part's transform.
        std::unique_ptr<cssMeshAlias> b(cssMeshAlias::pCreate(c.type, &m2.mesh, 0, 0));
        if (c.type == MESHALIAS_TRANSFORM) static_cast<cssMeshAliasTransform&>(*b).uiTransformFlags = 0;
        ASSERT_EQ(b->bParseLine(written.c_str()), 1);
        EXPECT_EQ(Current(*b), written);
        // A line with a foreign keyword and a null line are both refused with 0; neither may crash
        // the parser.
        EXPECT_EQ(a->bParseLine("SOMETHING ELSE"), 0);
        EXPECT_EQ(a->bParseLine(nullptr), 0);
    }
}

// Pins down what the parser does with words that contain other words, with keys that are absent
// and with numbers out of range. Existing effect lines may depend on these results, so they count
// as behaviour to keep.
TEST(MeshEffectLines, SubstringTrapsAndMissingKeys) {
    TestMesh m;
    cssMeshAliasUV uv(&m.mesh, 0, 0);
    // Set to a mode the line does not name, so the change to LOOP can only come from the parsing.
    uv.iMode = ALIASMODE_UV_EXEC;
    ASSERT_EQ(uv.bParseLine("D3DTSS_QELTEXTURENAME FRAMES 4 ROWS 0 LOOP_FORWARD"), 1);
    EXPECT_EQ(uv.iMode, ALIASMODE_UV_LOOP);  // LOOP inside LOOP_FORWARD
    EXPECT_EQ(uv.pHandler->frames_per_row, 4);  // no rows: one row, no division by zero

    cssMeshAliasGlow glow(&m.mesh, 0, 0);
    // The two checks below differ on purpose: an absent mode word leaves the mode as it was, while
    // an absent MAX is read as 0 and does not keep the earlier maximum.
    glow.iMode = ALIASMODE_GLOW_PINGPONG;
    ASSERT_EQ(glow.bParseLine("D3DLIGHTSTATE_MATERIAL EMISSIVE"), 1);
    EXPECT_EQ(glow.iMode, ALIASMODE_GLOW_PINGPONG);
    EXPECT_EQ(glow.I.fIntensityMax, 0.0f);

    cssMeshAliasLight light(&m.mesh, 0, 0);
    // Neither angle is taken over. With UMBRA 200 and PENMBRA 30 the light ends up with 45 and 60
    // degrees, which are the 0.7853982 and 1.0471976 radians expected here.
    ASSERT_EQ(light.bParseLine("QEL_LIGHT SPOT UMBRA 200 PENMBRA 30"), 1);
    EXPECT_FLOAT_EQ(light.pLight->dlLight.dvTheta, 0.7853982f);
    EXPECT_FLOAT_EQ(light.pLight->dlLight.dvPhi, 1.0471976f);
    // Remembered because RANGE 0 in the next line must leave the range as it stands instead of
    // setting it to zero.
    const float range = light.pLight->dlLight.dvRange;
    ASSERT_EQ(light.bParseLine("QEL_LIGHT PARALLELPOINT COLOR 1 1 1 RANGE 0 OFFSET 1 0 0"), 1);
    EXPECT_EQ(light.pLight->dlLight.dvRange, range);
    // Read after the first OFFSET was applied. Parsing the same line again moves the light by
    // another 1 in x, so a light line with an offset cannot be parsed twice without effect on the
    // position.
    const float x = light.pLight->dlLight.dvPosition.x;
    ASSERT_EQ(light.bParseLine("QEL_LIGHT PARALLELPOINT COLOR 1 1 1 RANGE 0 OFFSET 1 0 0"), 1);
    EXPECT_FLOAT_EQ(light.pLight->dlLight.dvPosition.x, x + 1.0f);  // the offset adds up

    // The transform effect works on the mesh's own transform. Where there is none, the parse
    // reports 0 even though the line is well formed.
    TestMesh noOwn(SUBMASK_ANIM, false);
    cssMeshAliasTransform t(&noOwn.mesh, 0, 0);
    EXPECT_EQ(t.bParseLine("D3DTRANSFORMSTATE_WORLD AUTO ROT"), 0);
}

TEST(MeshEffectLines, TransformWritesOneLinePerComponentAndHolderOnePerChild) {
    TestMesh m(SUBMASK_ANIM);
    cssMeshAliasTransform t(&m.mesh, 0, 0);
    // Bits 1 and 4 are set and bit 2 is left out, so the writer has to give TRN, skip ROT and go
    // on to SCA.
    t.uiTransformFlags = 1 | 4;
    char line[cssMeshAlias::kLineSize];
    // The cursor is reset once and then left alone: each call writes the next chosen component and
    // moves on, and null marks the end.
    t.uiRequest = 0;
    ASSERT_TRUE(t.pGetCurrentLine(line));
    EXPECT_NE(std::strstr(line, " TRN "), nullptr);
    ASSERT_TRUE(t.pGetCurrentLine(line));
    EXPECT_NE(std::strstr(line, " SCA "), nullptr);
    EXPECT_EQ(t.pGetCurrentLine(line), nullptr);

    // vAdd hands the children over to the holder, so the test deletes the holder and not the glow
    // or the transform.
    auto* holder = new cssMeshAliasHolder(&m.mesh, 0, 0);
    holder->vAdd(new cssMeshAliasGlow(&m.mesh, 0, 0));
    holder->vAdd(new cssMeshAliasTransform(&m.mesh, 0, 0));
    // An upper bound on the requests and not the number of lines: up to 4 may be asked for, yet
    // these two children yield 2 lines. A caller therefore has to stop at null as well as at the
    // maximum, as the loop below does.
    EXPECT_EQ(holder->iRequestMax, 4);
    holder->uiRequest = 0;
    int lines = 0;
    for (int n = 0; n < holder->iRequestMax && holder->pGetCurrentLine(line); ++n) ++lines;
    EXPECT_EQ(lines, 2);
    delete holder;
}

// The mode in the update record acts as a filter. An effect runs when the record asks for its
// current mode, or when bForce is set and the mode belongs to its family; a mode from another
// family does nothing, forced or not.
TEST(MeshEffectUpdates, ModeFilterRunsOneFamily) {
    TestMesh m;
    cssMeshAliasGlow glow(&m.mesh, 0, 0);
    cssMeshAliasBillboard bb(&m.mesh, 0, 0);
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    // Without an update record nothing runs and the result is 0.
    EXPECT_EQ(glow.bUpdAlias(1.0f, nullptr), 0);
    glow.I.fIntensity = 0.5f;
    r.iMode = ALIASMODE_GLOW_BLINK;
    glow.bUpdAlias(1.0f, &r);
    EXPECT_EQ(glow.I.fIntensity, 0.5f);  // AUTO is not BLINK: skipped
    // Force makes the glow run the requested mode in place of its own, so the same call that was
    // skipped above now changes the intensity.
    r.bForce = 1;
    glow.bUpdAlias(1.0f, &r);
    EXPECT_EQ(glow.I.fIntensity, 0.0f);  // forced BLINK from neither end goes to the minimum
    EXPECT_EQ(bb.bUpdAlias(1.0f, &r), 0);  // a foreign mode is reported and skipped
    // One flag for each mode number, used directly as the index, so each number in
    // kPausedAliasModes has to stay below 44. The loop after it walks from the first transform
    // mode to the last UV mode and relies on the order of the enumeration.
    bool paused[44] = {};
    for (int mode : kPausedAliasModes) paused[mode] = true;
    for (int mode = ALIASMODE_TRANSFORM_NONE; mode <= ALIASMODE_UV_EXEC; ++mode) EXPECT_FALSE(paused[mode]) << mode;
}

// A light beside a moving part in the same holder has to follow that part. The holder puts the
// part's transform into the record for its children and takes it out again before it returns.
TEST(MeshEffectUpdates, HolderHandsItsMovingPartToItsLightOnly) {
    TestMesh m(SUBMASK_ANIM | SUBMASK_LIGHT);
    m.mesh.rDummyEnd = D3DVECTOR{0, 0, 1};
    auto* holder = new cssMeshAliasHolder(&m.mesh, 0, 0);
    holder->vAdd(new cssMeshAliasTransform(&m.mesh, 0, 0));
    auto* light = new cssMeshAliasLight(&m.mesh, 0, 0);
    holder->vAdd(light);
    // Written straight into the part's transform, since the filter below keeps the transform
    // effect itself from running. The light can then learn of the 10 only through the holder.
    m.own.TranslationVector = D3DVECTOR{10, 0, 0};
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    r.iMode = ALIASMODE_LIGHT_AUTO;  // the light alone runs
    holder->bUpdAlias(1.0f, &r);
    EXPECT_FLOAT_EQ(light->pLight->dlLight.dvPosition.x, 11.0f);  // pivot 1 moved by the part's 10
    // A transform left in the record would carry on to the next effect updated with it, which may
    // belong to another part.
    EXPECT_EQ(r.pTransform, nullptr);                    // the record goes back as it came
    delete holder;
}

// Follows the intensity step by step: the stop at the maximum, the packing of the texture factor,
// the wait of PINGPONG at its end and the zero step.
TEST(MeshEffectUpdates, GlowAndTranslucencySteps) {
    TestMesh m;
    cssMeshAliasGlow g(&m.mesh, 0, 0);
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    // One step of 0.01 would give 1.005, so the value is cut to the maximum of 1. Reaching the end
    // also turns AUTO into NONE.
    g.I.fIntensity = 0.995f;
    g.bUpdAlias(1.0f, &r);
    EXPECT_EQ(g.I.fIntensity, 1.0f);
    EXPECT_EQ(g.uTextureFactor, 0xFF000000u);
    EXPECT_EQ(g.iMode, ALIASMODE_GLOW_NONE);
    // In NONE the update writes another factor, so the one from the final step lasts for a single
    // update.
    g.bUpdAlias(1.0f, &r);
    EXPECT_EQ(g.uTextureFactor, 0xFFFFFF01u);

    g.I.fIntensityMin = 0.2f;
    g.I.rEmissiveColor = D3DVECTOR{1.0f, 0.5f, 0.0f};
    // The argument is a share of the span from minimum to maximum: 0.2 + 0.5 * (1 - 0.2) = 0.6.
    // That goes into the top byte as 0.6 * 255 = 153, or 0x99. The colour bytes are not scaled by
    // it: 1.0 gives FF, 0.5 gives 127.5 cut down to 7F, and 0 gives 00.
    g.vSetIntensity(0.5f);
    EXPECT_EQ(g.uTextureFactor, 0x99FF7F00u);

    cssMeshAliasGlow p(&m.mesh, 0, 0);
    // One step below the maximum, so the first update arrives at the end and starts the wait at 1.
    p.I.fIntensity = 0.99f;
    p.vSetMode(ALIASMODE_GLOW_PINGPONG);
    p.bUpdAlias(1.0f, &r);
    EXPECT_EQ(p.I.fWait, 1.0f);
    // Nineteen more updates bring the wait from 1 to 20. The next one clears it and turns the step
    // to -0.01 without moving the intensity, and the one after that takes the first step down,
    // from 1 to 0.99. Moving already on the turning update would give 0.98 there.
    for (int i = 0; i < 19; ++i) p.bUpdAlias(1.0f, &r);
    EXPECT_EQ(p.I.fWait, 20.0f);
    p.bUpdAlias(1.0f, &r);
    EXPECT_EQ(p.I.fWait, 0.0f);
    EXPECT_FLOAT_EQ(p.I.fIntensityInc, -0.01f);
    p.bUpdAlias(1.0f, &r);
    EXPECT_FLOAT_EQ(p.I.fIntensity, 0.99f);

    cssMeshAliasTranslucent t(&m.mesh, 0, 0);
    // The glow above leaves AUTO when it arrives at its maximum; an effect that does not move has
    // to stay in AUTO and go on reporting 1.
    t.I.fIntensityInc = 0.0f;
    EXPECT_EQ(t.bUpdAlias(1.0f, &r), 1);
    EXPECT_EQ(t.iMode, ALIASMODE_TRANS_AUTO);  // a zero step keeps AUTO
}

TEST(MeshEffectUpdates, TextureFramesDoneAndEvent) {
    TestMesh m;
    cssMeshAliasUV u(&m.mesh, 0, 0);
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    // EVENT does not play by itself: the update reports 0.
    u.iMode = ALIASMODE_UV_EVENT;
    EXPECT_EQ(u.bUpdAlias(1.0f, &r), 0);
    u.iMode = ALIASMODE_UV_EXEC;
    // Marks the EXEC run as finished by hand. The update then still reports 1, but the frame must
    // not move.
    u.bDone = 1;
    const float frame = u.pHandler->current_frame;
    EXPECT_EQ(u.bUpdAlias(1.0f, &r), 1);
    EXPECT_EQ(u.pHandler->current_frame, frame);
}

// fArcClamp takes the angle, the start and the end of an arc. An angle outside the arc goes to
// whichever end is nearer around the circle, also when the arc runs through zero.
TEST(MeshEffectUpdates, ArcClamp) {
    // One degree in radians, so that the cases can be written in degrees.
    const float d = 0.017453292f;
    // Folds a full turn back to about 0. The middle of an arc across zero may come out as 360
    // degrees, which is the same direction but would fail a plain comparison with 0. The limit
    // lies just under two pi to allow for rounding.
    auto wrap = [](float a) { return a >= 6.28318f ? a - 6.2831855f : a; };
    // The arc runs from 350 through 0 to 10. The angle 20 is 10 degrees from the end and 30 from
    // the start, so it goes to 10.
    EXPECT_FLOAT_EQ(cssMeshAliasTransform::fArcClamp(20 * d, 350 * d, 10 * d), 10 * d);
    // From 200 it is 150 degrees up to 350 but 170 down or up to 10 by the shorter way, so the
    // start wins.
    EXPECT_FLOAT_EQ(cssMeshAliasTransform::fArcClamp(200 * d, 350 * d, 10 * d), 350 * d);
    // Here 300 is 60 degrees away from 0 across the full turn and 150 from 90, so it goes to 0. A
    // plain comparison of the numbers would have chosen 90.
    EXPECT_FLOAT_EQ(cssMeshAliasTransform::fArcClamp(300 * d, 0, 90 * d), 0);
    EXPECT_FLOAT_EQ(cssMeshAliasTransform::fArcClamp(100 * d, 0, 90 * d), 90 * d);
    TestMesh m(SUBMASK_ANIM);
    cssMeshAliasTransform t(&m.mesh, 0, 0);
    // The middle of 350 to 10 has to be found across zero; the plain mean would be 180, on the
    // opposite side.
    ASSERT_EQ(t.bParseLine("D3DTRANSFORMSTATE_WORLD ROT MIN 350 0 0 MAX 10 0 0"), 1);
    EXPECT_NEAR(wrap(t.rAngleMid.x), 0.0f, 1e-5f);
    // A scale step that differs from 1 by about a millionth is stored as exactly 1, hence the
    // exact comparison.
    ASSERT_EQ(t.bParseLine("D3DTRANSFORMSTATE_WORLD SCA INC 1.000001 1 1"), 1);
    EXPECT_EQ(m.own.rScaleInc.x, 1.0f);
}

// Each kind's update is measured in its own profiler section, whether the
// mode filter lets it run or not; the holder leaves the measuring to its
// children.
TEST(MeshEffectProfile, EachKindUpdatesInsideItsOwnSection) {
    // The section numbers are written out because they do not run on evenly: Billboard has 49
    // while the others fill 39 to 43. The four blanks in front of each name are part of it and are
    // compared too.
    struct Case {
        int type;
        int section;
        const char* name;
    } const cases[] = {
        {MESHALIAS_GLOW, 39, "    Glow"},           {MESHALIAS_TRANSLUSCENT, 40, "    Translucent"},
        {MESHALIAS_UV, 41, "    UV"},               {MESHALIAS_LIGHT, 42, "    Light"},
        {MESHALIAS_TRANSFORM, 43, "    Transform"}, {MESHALIAS_BILLBOARD, 49, "    Billboard"},
    };
    // The switch is global to the program, so its value is kept and put back at the end for the
    // tests that follow.
    const unsigned char wasOn = bProfilerOn;
    bProfilerOn = 1;
    // Takes the counts of all six sections at once, so that an update counted in a wrong section
    // shows up as well as one not counted in its own.
    auto counts = [&cases] {
        std::vector<int> n;
        for (const Case& c : cases) n.push_back(Profiler_pGetSection(c.section)->iCount);
        return n;
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(Profiler_pGetSection(c.section)->acName, c.name);
        TestMesh m(SUBMASK_ANIM);
        std::unique_ptr<cssMeshAlias> a(cssMeshAlias::pCreate(c.type, &m.mesh, 0, 0));
        ASSERT_TRUE(a);
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, nullptr);
        for (int mode : {-1, 0}) {  // its own mode, then one no kind owns (filtered out)
            r.iMode = mode;
            const std::vector<int> before = counts();
            a->bUpdAlias(1.0f, &r);
            const std::vector<int> after = counts();
            for (size_t k = 0; k < std::size(cases); ++k)
                EXPECT_EQ(after[k] - before[k], k == i ? 1 : 0) << cases[k].name << " mode " << mode;
            // The section has to be closed on both ways out of the update, also when the filter
            // ends it early.
            EXPECT_FALSE(Profiler_pGetSection(c.section)->bActive);
        }
    }
    // A holder's update counts once in each child's section.
    TestMesh m(SUBMASK_GLOW | SUBMASK_LIGHT);
    // Stands after the mesh, so the holder and its children are destroyed while the mesh they
    // point to still exists.
    cssMeshAliasHolder holder(&m.mesh, 0, 0);
    holder.vAdd(new cssMeshAliasGlow(&m.mesh, 0, 0));
    holder.vAdd(new cssMeshAliasLight(&m.mesh, 0, 0));
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, nullptr);
    const std::vector<int> before = counts();
    holder.bUpdAlias(1.0f, &r);
    const std::vector<int> after = counts();
    // The indices are places in the table above, not section numbers: 0 is the glow and 3 is the
    // light.
    EXPECT_EQ(after[0] - before[0], 1);
    EXPECT_EQ(after[3] - before[3], 1);
    bProfilerOn = wasOn;
}

// Every operation of a mesh effect writes its own trace line, under the
// source name "game/pod", at trace level 4 (or 10) only.
TEST(MeshEffectTrace, EachOperationWritesItsLineAtLevelFour) {
    // The trace goes to trace.txt under a relative name, so the test moves into a folder of its
    // own and goes back at the end.
    const std::filesystem::path old = std::filesystem::current_path();
    // mkdtemp writes the chosen name over the X letters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/qeltraceXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::filesystem::current_path(folder);
    // Declared before the scope that installs it, so the switches outlive their installation.
    DebugSwitches switches;
    qel::Installed<DebugSwitches>::Scope installed(&switches);
    // A file that does not exist gives an empty list, which is the expected result at the silent
    // levels.
    auto readLines = [] {
        std::vector<std::string> lines;
        std::ifstream in("trace.txt");
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    };
    // The operations of a glow effect, each once: the count of lines they write.
    auto runOperations = [] {
        TestMesh m, n;
        // Held on the heap so that reset below can run the destructor as a step of its own, while
        // the trace is still on.
        auto glow = std::make_unique<cssMeshAliasGlow>(&m.mesh, 0, 0);  // constructor
        cssMeshAliasGlow other(&n.mesh, 0, 0);                          // (before the count)
        char line[cssMeshAlias::kLineSize];
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, nullptr);
        // The buffer is filled by the two writing calls before it is parsed, so bParseLine gets a
        // line of the glow's own making.
        glow->pGetTemplateLine(line);
        glow->pGetCurrentLine(line);
        glow->bParseLine(line);
        glow->bCopy(&other);
        glow->bUpdAlias(1.0f, &r);
        D3DVECTOR v;
        glow->rGetWorldPosition(v, nullptr);
        glow->rGetPivotPosition(v, nullptr);
        glow->rGetAxis(v);
        cssStream s(1 << 12);
        s.bOpen(0, nullptr, STREAM_SEPARATORS);
        glow->vSave(s);
        glow->vSaveReferences(s);
        glow.reset();  // destructor
    };
    // The level is not a plain threshold: 3 and 1 must leave no line, and both 4 and 10 must
    // write.
    for (int level : {3, 1, 4, 10}) {
        SCOPED_TRACE(level);
        std::filesystem::remove("trace.txt");
        // Removing the file and resetting the tracer belong together: each level must start from
        // nothing, or the lines of an earlier one would be counted again.
        ResetTraceFiles();
        switches.trace_on = level;
        runOperations();
        switches.trace_on = 0;
        const std::vector<std::string> lines = readLines();
        if (level != 4 && level != 10) {
            // The message after the check is evaluated only when the check fails, so front is not
            // called on an empty list.
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        // Two constructors (base and kind) per effect, two effects; then one
        // line for each of the twelve operations; the destructors of both.
        ASSERT_GE(lines.size(), 17u);
        // Folds lines of equal text into one, so that a single message repeated many times cannot
        // pass for a trace of every operation.
        std::set<std::string> distinct;
        for (const std::string& l : lines) {
            // rfind with position 0 can match at the very start only, which makes this a prefix
            // test.
            EXPECT_EQ(l.rfind("game/pod [", 0), 0u) << l;
            distinct.insert(l);
        }
        EXPECT_GE(distinct.size(), 14u);  // the operations write lines of their own
    }
    // The working directory is left before the folder is removed, so that the process does not
    // stay in a deleted directory.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(folder);
}

// An effect x runs for a while and is saved, y is loaded from that data, and both run on side by
// side. A field that the saved form leaves out may look right just after loading and part the two
// only in later steps, which is why updates follow the load.
TEST(MeshEffectSave, EveryKindContinuesIdenticallyAfterSaveAndLoadInBothForms) {
    for (int compact : {0, int(STREAM_COMPACT)}) {
        // Counts through the kinds by number, so it relies on them lying without a gap between
        // GLOW and BILLBOARD.
        for (int type = MESHALIAS_GLOW; type <= MESHALIAS_BILLBOARD; ++type) {
            SCOPED_TRACE(type);
            // Two meshes, because a transform effect changes its mesh's own transform; on a shared
            // one, x and y would move the same part and could not differ.
            TestMesh a(SUBMASK_ANIM), b(SUBMASK_ANIM);
            std::unique_ptr<cssMeshAlias> x(cssMeshAlias::pCreate(type, &a.mesh, 0, 0));
            std::unique_ptr<cssMeshAlias> y(cssMeshAlias::pCreate(type, &b.mesh, 0, 0));
            // The transform gets a line with steps in two components, so that there is movement to
            // save.
            if (type == MESHALIAS_TRANSFORM)
                x->bParseLine("D3DTRANSFORMSTATE_WORLD AUTO ROT TRN INC 0.1 0.2 0.3 MIN 0 0 0 MAX 0 0 2");
            if (type == MESHALIAS_GLOW || type == MESHALIAS_TRANSLUSCENT) x->vSetMode(type == MESHALIAS_GLOW ? 5 : 13);
            stcAliasUpdate r;
            cssMeshAlias::vInitCursor(r, nullptr);
            // Takes x away from its starting values. Otherwise a load that did nothing could leave
            // y equal to x.
            for (int i = 0; i < 7; ++i) x->bUpdAlias(1.0f, &r);
            cssStream s(1 << 16);
            s.bOpen(compact, nullptr, STREAM_SEPARATORS);
            x->vSave(s);
            // References are written after the effect's own data, and the loading below has to
            // keep the same order on the same stream.
            x->vSaveReferences(s);
            cssStream in(1 << 16);
            ASSERT_TRUE(in.bOpenBuffer(compact, s.pcGetData(), static_cast<size_t>(s.iGetLength()), STREAM_SEPARATORS));
            y->vLoad(in);
            y->vLoadReferences(in);
            ASSERT_FALSE(in.bFailed());
            for (int i = 0; i < 5; ++i) {
                x->bUpdAlias(1.0f, &r);
                y->bUpdAlias(1.0f, &r);
            }
            // The mode is compared in both forms. The rest is left to the compact form, since
            // rounding in the text could shift the values a little over the five steps.
            EXPECT_EQ(x->iMode, y->iMode);
            if (!compact) continue;  // the text form keeps seven digits of a float
            EXPECT_EQ(Current(*x), Current(*y));
            // Saving both again as text compares every saved field in one go, including those that
            // the effect line does not show.
            cssStream sx(1 << 16), sy(1 << 16);
            sx.bOpen(0, nullptr, STREAM_SEPARATORS);
            sy.bOpen(0, nullptr, STREAM_SEPARATORS);
            x->vSave(sx);
            y->vSave(sy);
            EXPECT_EQ(std::string(sx.pcGetData(), sx.iGetLength()), std::string(sy.pcGetData(), sy.iGetLength()));
        }
    }
}

}  // namespace

namespace {

// What the light and translucency effects change reaches the device: the
// material's Direct3D record (SetMaterial) and the light's (SetLight), and the
// lights of a model join a viewport through the frame's light list.
TEST(MeshEffectDevice, TranslucencyAndLightReachTheDevice) {
    // Declared first, so that the framework with its device outlives the material, the light and
    // the viewport made on it.
    modeltest::RecordingFramework rf(false);
    ASSERT_TRUE(rf.ok);
    cssMaterial material;
    material.vCreate();
    ASSERT_NE(material.pDeviceMaterial, nullptr);
    {
        // The inner block ends the mesh and its effects before the material they use is released.
        // The mesh has no own transform, so the light has to take its place from the owner's body.
        TestMesh m(SUBMASK_TRANSLUSCENT | SUBMASK_LIGHT, false);
        m.mesh.pMaterial = &material;
        m.mesh.rDummyEnd = D3DVECTOR{0, 0, 2};
        auto* holder = new cssMeshAliasHolder(&m.mesh, 0, 0);
        auto* t = new cssMeshAliasTranslucent(&m.mesh, 0, 0);
        auto* light = new cssMeshAliasLight(&m.mesh, 0, 0);
        holder->vAdd(t);
        holder->vAdd(light);
        ASSERT_EQ(t->bParseLine("D3DLIGHTSTATE_MATERIAL SETINTENSITY EMISSIVE MIN 0 0 0 MAX 1 1 1 INC 0 0 0 PRO 0 1 0.5"), 1);
        // Set after the parse, because parsing a SETINTENSITY line already applies the maximum,
        // here 1. With 0.5 and the colour (0, 1, 0.5) the device must receive 0.5 for green and
        // 0.25 for blue.
        t->I.fIntensity = 0.5f;
        cssTransformAI body;
        body.TranslationVector = D3DVECTOR{10, 0, 0};
        // The translation was written by hand, so the matrix has to be built from it before the
        // light is carried by the body.
        body.vUpdMatrix();
        struct Owner final : cssMeshOwner {
            cssWorldTransform* t;
            bool bMeshOwnerCloaked() const override { return false; }
            cssWorldTransform* pMeshOwnerTransform() override { return t; }
        } owner;
        owner.t = &body;
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, &owner);
        holder->bUpdAlias(1.0f, &r);

        // Read back from the Direct3D object and not from the effect, to show that the values were
        // really sent.
        D3DMATERIAL sent{};
        ASSERT_EQ(material.pDeviceMaterial->pMaterial->GetMaterial(&sent), D3D_OK);
        EXPECT_FLOAT_EQ(sent.emissive.g, 0.5f);  // intensity times the colour
        EXPECT_FLOAT_EQ(sent.emissive.b, 0.25f);
        // No change is left pending once the record has been sent.
        EXPECT_EQ(material.iChanged, 0);

        ASSERT_NE(light->pLight, nullptr);
        ASSERT_NE(light->pLight->pLight, nullptr);
        D3DLIGHT2 l{};
        ASSERT_EQ(light->pLight->pLight->GetLight(&l), D3D_OK);
        EXPECT_FLOAT_EQ(l.dvPosition.x, 11.0f);  // the pivot (1, 2, 3) carried by the body
        // The direction is the mesh's dummy end (0, 0, 2) as it stands: the pivot is not
        // subtracted and the length is not brought to 1.
        EXPECT_FLOAT_EQ(l.dvDirection.z, 2.0f);
        EXPECT_EQ(l.dltType, static_cast<DWORD>(D3DLIGHT_SPOT));

        // Attach and detach through a viewport; the model's lights are collected
        // (also from inside holders) for the frame.
        IDirect3DViewport3* viewport = nullptr;
        ASSERT_EQ(rf.fw->m_pD3D->CreateViewport(&viewport, nullptr), D3D_OK);
        r.pViewport = viewport;
        r.bForce = 1;  // run on the light whatever its own mode
        // Sent through the holder, so the translucency gets it as well and must pass it over as a
        // foreign mode.
        r.iMode = ALIASMODE_LIGHT_ATTACH;
        holder->bUpdAlias(1.0f, &r);
        // DeleteLight succeeds only for a light that is in the viewport, so its result serves as
        // the test. It also takes the light out, so it is added again before DETACH is tried.
        EXPECT_EQ(viewport->DeleteLight(light->pLight->pLight), D3D_OK);  // it was attached
        viewport->AddLight(light->pLight->pLight);
        r.iMode = ALIASMODE_LIGHT_DETACH;
        holder->bUpdAlias(1.0f, &r);
        EXPECT_NE(viewport->DeleteLight(light->pLight->pLight), D3D_OK);  // it was detached
        viewport->Release();

        // The list names the holder alone. The light has to be found inside it, and the
        // translucency beside it must not be counted.
        const std::vector<cssMeshAlias*> effects{holder};
        cssArray lights(4, false);
        EXPECT_EQ(iCollectAliasLights(effects, lights), 1);
        EXPECT_EQ(lights.ppData[0], light->pLight.get());
        delete holder;
    }
    material.vRelease();
}

}  // namespace

namespace {

// The rows of the rotation part are the turned axes of the object. Any r other than 0 and 1 gives
// the third row.
D3DVECTOR Row(const D3DMATRIX& m, int r) {
    return r == 0 ? D3DVECTOR{m._11, m._12, m._13} : r == 1 ? D3DVECTOR{m._21, m._22, m._23} : D3DVECTOR{m._31, m._32, m._33};
}
float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Checks that each row has length 1 and that the three different pairs of rows stand at right
// angles. The inner loop starts at i + 1 so that no pair is taken twice.
void ExpectOrthonormal(const D3DMATRIX& m) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Dot(Row(m, i), Row(m, i)), 1.0f, 1e-4f) << i;
        for (int j = i + 1; j < 3; ++j) EXPECT_NEAR(Dot(Row(m, i), Row(m, j)), 0.0f, 1e-4f) << i << j;
    }
}

struct BodyOwner final : cssMeshOwner {
    cssTransformAI t;
    bool bMeshOwnerCloaked() const override { return false; }
    cssWorldTransform* pMeshOwnerTransform() override { return &t; }
};

// Each billboard kind places the part at its pivot on the body and turns it
// as its kind says; the rows stay orthonormal, also where the first cross
// product vanishes.
TEST(MeshEffectBillboard, KindsTurnThePartAsTheySay) {
    // check receives the part's rotation and toEye, the vector from the pivot to the eye.
    struct Case {
        const char* line;
        D3DVECTOR eye;
        std::function<void(const D3DMATRIX&, const D3DVECTOR& toEye)> check;
    };
    const Case cases[] = {
        {"D3DTS_BILLBOARD AUTO", D3DVECTOR{1, 2, -20},
         [](const D3DMATRIX& r, const D3DVECTOR& toEye) {
             // The third row points from the eye to the part.
             const float l = std::sqrt(Dot(toEye, toEye));
             // With the eye at (1, 2, -20) and the pivot at (1, 2, 3), toEye is (0, 0, -23).
             // Divided by its length 23 and multiplied with a third row of (0, 0, 1) it gives -1,
             // which means exactly opposite.
             EXPECT_NEAR(Dot(Row(r, 2), toEye) / l, -1.0f, 1e-4f);
         }},
        {"D3DTS_BILLBOARD AUTO", D3DVECTOR{1, 30, 3},  // straight above along the camera's up vector
         [](const D3DMATRIX& r, const D3DVECTOR&) { EXPECT_NEAR(std::fabs(Row(r, 2).y), 1.0f, 1e-4f); }},
        {"D3DTS_BILLBOARD YAUTO", D3DVECTOR{8, 2, 3},
         [](const D3DMATRIX& r, const D3DVECTOR& toEye) {
             EXPECT_NEAR(Row(r, 2).z, 1.0f, 1e-5f);  // about the body's third axis
             // The eye at (8, 2, 3) makes toEye (7, 0, 0), so the first row may have no x
             // component.
             EXPECT_NEAR(Dot(Row(r, 0), toEye), 0.0f, 1e-4f);
         }},
        {"D3DTS_BILLBOARD ZAUTO", D3DVECTOR{8, 2, 3},
         [](const D3DMATRIX& r, const D3DVECTOR& toEye) { EXPECT_NEAR(Dot(Row(r, 0), toEye), 0.0f, 1e-4f); }},
        {"D3DTS_BILLBOARD VAUTO", D3DVECTOR{8, 2, 3},
         [](const D3DMATRIX& r, const D3DVECTOR& toEye) {
             EXPECT_NEAR(Dot(Row(r, 0), toEye), 0.0f, 1e-4f);
             // In this case toEye (7, 0, 0) runs along the part's axis (2, 0, 0), so their cross
             // product is zero and the rows need another way to be found. The sign is left open.
             EXPECT_NEAR(std::fabs(Row(r, 2).x), 1.0f, 1e-4f);  // along the part's axis (dummy end - pivot)
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TestMesh m(SUBMASK_BILLBOARD);
        m.mesh.rDummyEnd = D3DVECTOR{3, 2, 3};  // the axis (2, 0, 0)
        BodyOwner owner;
        cssMeshAliasBillboard b(&m.mesh, 0, 0);
        ASSERT_EQ(b.bParseLine(c.line), 1);
        cssTransformAI camera;
        camera.TranslationVector = c.eye;
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, &owner);
        r.prCamera = &camera;
        // The result is 0 although the part was placed and turned, so a caller cannot read it as a
        // failure.
        EXPECT_EQ(b.bUpdAlias(1.0f, &r), 0);
        EXPECT_FLOAT_EQ(m.own.WorldMatrix._41, 1.0f);  // at the pivot (1, 2, 3)
        EXPECT_FLOAT_EQ(m.own.WorldMatrix._43, 3.0f);
        ExpectOrthonormal(m.own.RotationMatrix);
        // Subtracts the pivot set in TestMesh from the eye.
        c.check(m.own.RotationMatrix, D3DVECTOR{c.eye.x - 1, c.eye.y - 2, c.eye.z - 3});
    }
    // X does nothing; a mode of another kind than the effect's does nothing.
    for (const char* line : {"D3DTS_BILLBOARD XAUTO", "D3DTS_BILLBOARD AUTO"}) {
        TestMesh m(SUBMASK_BILLBOARD);
        BodyOwner owner;
        cssMeshAliasBillboard b(&m.mesh, 0, 0);
        b.bParseLine(line);
        // Changes the type but not the mode, so that the two no longer belong together. Without
        // this the AUTO line would turn the part as in the cases above.
        if (b.iType == 0) b.iType = 3;
        cssTransformAI camera;
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, &owner);
        r.prCamera = &camera;
        // A marker: an update that placed the part would overwrite it with the pivot's x, 1.
        m.own.WorldMatrix._41 = 42.0f;
        b.bUpdAlias(1.0f, &r);
        EXPECT_EQ(m.own.WorldMatrix._41, 42.0f) << line;
    }
}

// ANIM follows the pose of the character's part; once the character is gone
// the part keeps its place. A destroyed transform effect leaves its part the
// free mission.
TEST(MeshEffectTransform, PoseSourceAndTheFreeMissionAtTheEnd) {
    // Stands in for the character: it returns a fixed pose and remembers which key it was asked
    // for.
    struct Pose final : cssAliasPoseSource {
        int32_t asked = -1;
        void vGetPartPose(int32_t key, cssQuaternion& q, D3DVECTOR& p) override {
            asked = key;
            // The real part comes first. A turn by 90 degrees uses half the angle, so the cosine
            // and sine of 45 degrees, both about 0.7071, stand in the first and third place.
            q = cssQuaternion(0.70710677f, 0.0f, 0.70710677f, 0.0f);  // a quarter turn about y
            p = D3DVECTOR{1, 2, 3};
        }
    };
    TestMesh m(SUBMASK_ANIM);
    BodyOwner owner;
    {
        cssMeshAliasTransform t(&m.mesh, 0, 0);
        auto pose = std::make_shared<Pose>();
        // Setting the pose also switches the effect to ANIM; no line or mode call is needed.
        t.vSetPose(pose, 7);
        EXPECT_EQ(t.iMode, ALIASMODE_TRANSFORM_ANIM);
        stcAliasUpdate r;
        cssMeshAlias::vInitCursor(r, &owner);
        t.bUpdAlias(1.0f, &r);
        EXPECT_EQ(pose->asked, 7);
        EXPECT_FLOAT_EQ(m.own.TranslationVector.x, 1.0f + 1.0f);  // plus the rest position (1, 2, 3)
        EXPECT_FLOAT_EQ(m.own.TranslationVector.z, 3.0f + 3.0f);
        EXPECT_NEAR(m.own.RotationMatrix._13, 1.0f, 1e-5f);  // the quaternion's matrix
        EXPECT_NEAR(m.own.WorldMatrix._41, 2.0f, 1e-5f);
        const D3DVECTOR kept = m.own.TranslationVector;
        pose.reset();
        t.bUpdAlias(1.0f, &r);
        EXPECT_EQ(m.own.TranslationVector.x, kept.x);
        // Removes every mission, the free one included, so that the one found after the block can
        // only come from the effect's destructor.
        m.own.vClearMissions(true);
        EXPECT_EQ(m.own.prFindMission(MISSION_FREE), nullptr);
    }
    EXPECT_NE(m.own.prFindMission(MISSION_FREE), nullptr);
}

// The pivot's world position: on the body (scale, rotation, position) for a
// mesh without own transform, the own transform's place for a moving part.
TEST(MeshEffectPositions, PivotOnTheBodyOrTheMovingPart) {
    BodyOwner owner;
    owner.t.ScaleVector = D3DVECTOR{2, 2, 2};
    owner.t.TranslationVector = D3DVECTOR{10, 0, 0};
    // The pivot (1, 2, 3) is scaled to (2, 4, 6), turned to (-4, 2, 6) and moved by 10 in x to (6,
    // 2, 6). Scaling and turning have to come before the move.
    owner.t.RotationMatrix._11 = 0, owner.t.RotationMatrix._12 = 1;  // x turns to y
    owner.t.RotationMatrix._21 = -1, owner.t.RotationMatrix._22 = 0;
    TestMesh still(SUBMASK_GLOW, false);
    cssMeshAliasGlow g(&still.mesh, 0, 0);
    D3DVECTOR p;
    g.rGetWorldPosition(p, &owner);
    EXPECT_FLOAT_EQ(p.x, 10.0f - 4.0f);  // (2, 4, 6) turned: x = -y
    EXPECT_FLOAT_EQ(p.y, 2.0f);
    EXPECT_FLOAT_EQ(p.z, 6.0f);
    g.rGetPivotPosition(p, &owner);
    EXPECT_FLOAT_EQ(p.x, 6.0f);
    TestMesh moving(SUBMASK_ANIM);
    cssMeshAliasTransform t(&moving.mesh, 0, 0);
    // For a moving part the place is read from the own transform's matrix, so a value set there
    // directly has to come back unchanged, whatever the body's scale and position.
    moving.own.WorldMatrix._41 = 5.0f;
    t.rGetWorldPosition(p, &owner);
    EXPECT_FLOAT_EQ(p.x, 5.0f);
}

}  // namespace

namespace {

// UPD runs the part's missions until only the free mission is left, then
// falls back to COPY (NONE under a moving parent) with the part's speeds
// cleared. A translucency on a body out of view stands still.
TEST(MeshEffectTransform, UpdFallsBackWhenOnlyTheFreeMissionIsLeft) {
    TestMesh m(SUBMASK_ANIM);
    BodyOwner owner;
    cssMeshAliasTransform t(&m.mesh, 0, 0);
    // The free mission is the only one, which is the state in which UPD has to give up. The count
    // is asserted so that the fallback below cannot have another cause.
    m.own.prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
    ASSERT_EQ(m.own.iMissionCount(), 1);
    t.vSetMode(ALIASMODE_TRANSFORM_UPD);
    // Set to something other than zero, so that the clearing can be seen.
    m.own.rRotationSpeed = D3DVECTOR{1, 1, 1};
    stcAliasUpdate r;
    cssMeshAlias::vInitCursor(r, &owner);
    t.bUpdAlias(1.0f, &r);
    EXPECT_EQ(t.iMode, ALIASMODE_TRANSFORM_COPY);
    EXPECT_EQ(m.own.rRotationSpeed.y, 0.0f);
    // For scaling, cleared means 1 and not 0, because a scale speed of 0 would not leave the size
    // as it is.
    EXPECT_EQ(m.own.rScalingSpeed.x, 1.0f);

    struct Hidden final : cssMeshOwner {
        bool bMeshOwnerCloaked() const override { return false; }
        cssWorldTransform* pMeshOwnerTransform() override { return nullptr; }
        bool bMeshOwnerInView() const override { return false; }
    } hidden;
    TestMesh g(SUBMASK_TRANSLUSCENT, false);
    // Hung on the mesh itself, while the update record still carries the other owner. The
    // translucency has to ask the mesh's owner whether it is in view.
    g.mesh.pOwner = &hidden;
    cssMeshAliasTranslucent tr(&g.mesh, 0, 0);
    const float before = tr.I.fIntensity;
    EXPECT_EQ(tr.bUpdAlias(1.0f, &r), 0);
    EXPECT_EQ(tr.I.fIntensity, before);
    // The owner belongs to the test, so the mesh lets go of it before it is destroyed.
    g.mesh.pOwner = nullptr;
}

}  // namespace

namespace {

// Weapon mounts aim along the middle of their arc, turned by the arcs of the
// animated parts they sit on.
TEST(MeshEffectTransform, WorldDirectionTurnsThroughTheAncestorsArcs) {
    cssObjMesh set;
    std::snprintf(set.acName, sizeof set.acName, "%s", "MOUNT");
    // Builds a chain of three: the turret sits on the hull and the gun on the turret. The last
    // argument names the part below by its place in the order of adding, 0 for the hull and 1 for
    // the turret.
    modeltest::Add(set, "HULL01_S01");
    modeltest::Add(set, "TURR01!S01", "HULL.BMP", 3, 0);
    modeltest::Add(set, "GUNS01!S01", "HULL.BMP", 3, 1);
    cssModel model(&set, D3DVECTOR{1, 1, 1}, nullptr, false);
    const cssMeshAlias* turret = model.pFindAliasByName(MESHALIAS_TRANSFORM, "TURR01", 0);
    const cssMeshAlias* gun = model.pFindAliasByName(MESHALIAS_TRANSFORM, "GUNS01", 0);
    ASSERT_TRUE(turret && gun);
    // The search returns pointers to const, but the model itself is not const, so casting it away
    // to set the arc is allowed.
    ASSERT_EQ(const_cast<cssMeshAlias*>(turret)->bParseLine("D3DTRANSFORMSTATE_WORLD ROT MIN 0 80 0 MAX 0 100 0"), 1);
    ASSERT_EQ(const_cast<cssMeshAlias*>(gun)->bParseLine("D3DTRANSFORMSTATE_WORLD ROT MIN 0 350 0 MAX 0 10 0"), 1);
    D3DVECTOR d;
    // The turret's arc from 80 to 100 has its middle at 90, and the gun's from 350 to 10 at 0.
    // Together they turn the direction by 90 degrees, which puts it on the x axis and leaves z at
    // 0.
    gun->vGetWorldDirection(d, model);
    EXPECT_NEAR(std::fabs(d.x), 1.0f, 1e-4f);  // the gun's middle (0) turned by the turret's (90 degrees)
    EXPECT_NEAR(d.z, 0.0f, 1e-4f);
    turret->vGetWorldDirection(d, model);  // the turret sits on the hull: its own middle only
    EXPECT_NEAR(std::fabs(d.x), 1.0f, 1e-4f);
}

}  // namespace
