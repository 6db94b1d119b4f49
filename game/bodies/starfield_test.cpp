#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/bodies/bodyworld.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/starfield.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/testing/skymodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/mission.h"
#include "game/scene/viewport.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"

namespace {
using Sky = SkyStarTypes;
cssBodyModel StarModel() { return StarFieldModel(); }
}  // namespace

TEST(StarField, NestedFieldsTakeTheirFogFactorsAndOnlyTheNewestPlaysLightning) {
    WorldHarness world(1);
    Sky sky;
    const cssBodyModel model = StarModel();
    cssStarField3D::iStarFieldCounter = 0;
    cssStarField3D* fields[3];
    for (cssStarField3D*& f : fields) f = new cssStarField3D(&model, nullptr, 22, 500);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(fields[k]->iClassSerial, k);
        EXPECT_EQ(FogFactors().afFactor[k + 1], static_cast<float>(k) + 2.5f);
        EXPECT_EQ(fields[k]->iTransformType, TRANSFORMTYPE_STARFIELD);
        EXPECT_EQ(fields[k]->iLightningCount, 2);
    }
    EXPECT_TRUE(fields[2]->bIsNewest());
    EXPECT_FALSE(fields[1]->bIsNewest());
    for (cssStarField3D* f : fields) f->vUpdate(1.0f, nullptr);
    // The newest shows its flashes, each a quad of four corners; the others keep theirs as they were.
    for (BodyNode* part : fields[2]->aprLightning) {
        EXPECT_EQ(part->uDrawFlags & 1u, 0u);  // drawn at the start: the first flash toggles it
        (void)part;
    }
    for (BodyNode* part : fields[0]->aprLightning) EXPECT_EQ(part->uDrawFlags & 1u, 1u);
    fields[2]->aprLightning[0]->uDrawFlags &= ~1u;
    fields[2]->aprLightning[0]->fx.iFrame = 0;
    fields[2]->vPlayLightning();
    const BodyNode& shown = *fields[2]->aprLightning[0];
    EXPECT_EQ(shown.uDrawFlags & 1u, 1u);
    ASSERT_EQ(shown.points.size(), 4u);
    ASSERT_EQ(shown.uv.size(), 8u);
    // Unit distance, half-size cos 45 x size x 0.01; the first sheet cell (16 frames in rows of 4).
    const D3DVECTOR centre = (shown.points[0] + shown.points[3]) * 0.5f;
    EXPECT_NEAR(Magnitude(centre), 1.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(shown.points[0] - centre), 0.5f, 1e-4f);
    for (float uv : shown.uv) EXPECT_TRUE(uv == 0.0f || uv == 0.25f) << uv;
}

TEST(StarField, LightningDrawsFromTheLocalStreamOnly) {
    WorldHarness world(1, 11);
    Sky sky;
    const cssBodyModel model = StarModel();
    // Construction turns the field with three draws of the game stream; the
    // loader's form draws none.
    int before = iGetRandomCallCount();
    auto* field = new cssStarField3D(&model, nullptr, 22, 500);
    EXPECT_EQ(iGetRandomCallCount() - before, 3);
    before = iGetRandomCallCount();
    new cssStarField3D(&model, nullptr, -1);
    EXPECT_EQ(iGetRandomCallCount(), before);
    // The newest plays lightning for 200 ticks, with the switch on and off: the game stream stands still.
    auto* newest = static_cast<cssStarField3D*>(cssStarField3D::StarFieldList().front());
    (void)field;
    const int32_t seed = iGetRandomSeed();
    int32_t localBefore = LocalRandomState;
    before = iGetRandomCallCount();
    for (int on : {1, 0}) {
        g_Settings.Bodies.flag_starfield3d = on;
        for (int t = 0; t < 200; ++t) {
            newest->vUpdate(1.0f, nullptr);
            newest->vUpdAliases(1.0f);
        }
    }
    g_Settings.Bodies.flag_starfield3d = 1;
    EXPECT_EQ(iGetRandomCallCount(), before);
    EXPECT_EQ(iGetRandomSeed(), seed);
    EXPECT_NE(LocalRandomState, localBefore);
}

TEST(StarField, ALightningPartTakesItsTypeByTheDigitAfterItsTag) {
    Sky sky;
    BodyNode part;
    struct Case {
        const char* name;
        int animated;
        int type;
    } cases[] = {{"LTNG01|S01", 6, 6}, {"LTNG0", 9, 9}, {"LTNG32|S01", 6, kFallbackLightningType},
                 {"LTNGx1", 6, 6}, {"LTNG01|S01", -1, kFallbackLightningType}};
    for (const Case& c : cases) {
        for (StarType& t : cssStarField3D::StarTypes()) t.bLightning = 0;
        if (c.animated >= 0) cssStarField3D::StarTypes()[c.animated].bLightning = 1;
        part.partName = c.name;
        EXPECT_EQ(cssStarField3D::iLightningType(part), c.type) << c.name;
    }
}

TEST(StarField, TheRecordRoundTripsAndTheFirstFieldCarriesTheSkysSettingsCut) {
    WorldHarness world(1);
    const cssBodyModel model = StarModel();
    cssStarField3D::iStarFieldCounter = 0;
    auto* first = new cssStarField3D(&model, nullptr, 22, 20000);
    auto* second = new cssStarField3D(&model, nullptr, 22, 700);
    second->iRand = 1234;
    const int savedFields = g_Settings.Bodies.iStarFieldNum, savedStars = g_Settings.Bodies.iStarNum,
              savedCheck = g_Settings.Bodies.star_rand_check;
    g_Settings.Bodies.iStarFieldNum = 40;
    g_Settings.Bodies.star_rand_check = 77;
    for (bool compact : {false, true}) {
        cssStream out(1 << 12);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        second->vDump(out);
        second->vSaveReferences(out);
        first->vDump(out);
        first->vSaveReferences(out);
        const std::string data = sStreamWritten(out);
        if (!compact) {
            EXPECT_EQ(data.rfind("2\niStarTypeNum: 22 iStarNum: 700 iRand: 1234\n", 0), 0u) << data;
            EXPECT_NE(data.find("rSettings.iStarFieldNum: 40\n"), std::string::npos) << data;
        }
        // Read back into fields of serials 1 and 0 (made in that order here).
        cssStarField3D::iStarFieldCounter = 1;
        auto* inner = new cssStarField3D(&model, nullptr, -1);
        cssStarField3D::iStarFieldCounter = 0;
        auto* outer = new cssStarField3D(&model, nullptr, -1);
        g_Settings.Bodies.iStarFieldNum = 1;
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        inner->vLoad(in);
        inner->vLoadReferences(in);
        outer->vLoad(in);
        outer->vLoadReferences(in);
        ASSERT_FALSE(in.bFailed());
        EXPECT_EQ(inner->iRand, 1234);
        EXPECT_EQ(inner->iStarNum, 700);
        EXPECT_EQ(inner->BodyId, second->BodyId);
        EXPECT_EQ(inner->iIdentity, second->iIdentity);
        // The first field: 40 fields and 20000 stars are cut to 32 and 10000.
        EXPECT_EQ(outer->iStarNum, kMaxStars);
        EXPECT_EQ(g_Settings.Bodies.iStarNum, kMaxStars);
        EXPECT_EQ(g_Settings.Bodies.iStarFieldNum, kMaxStarFields);
        EXPECT_EQ(g_Settings.Bodies.star_rand_check, 77);
        EXPECT_EQ(outer->BodyId, first->BodyId);
        EXPECT_GT(cssBodyTransform::iBodyTransformIdCounter, first->iBodyTransformId);
        EXPECT_GT(iLastAIIdentity, outer->iIdentity);
        g_Settings.Bodies.iStarFieldNum = 40;
    }
    g_Settings.Bodies.iStarFieldNum = savedFields;
    g_Settings.Bodies.iStarNum = savedStars;
    g_Settings.Bodies.star_rand_check = savedCheck;
}

// A loaded game builds its sky anew once the whole load is read: the saved
// fields go and one field is made, the first saved field's ids and seed on it.
// The new field's idle queue leaves the shared idle mission the priority the
// saved world gave it, which every idle queue reads.
TEST(StarField, ALoadBuildsTheSkyAnewWithOneFieldCarryingTheFirstSavedIds) {
    const int savedFields = g_Settings.Bodies.iStarFieldNum, savedStars = g_Settings.Bodies.iStarNum;
    const cssBodyModel model = StarModel();
    SavedWorldCatalogue catalogue;
    catalogue.models = {&model};
    for (bool compact : {false, true}) {
        std::string data;
        int32_t firstId = 0, firstTransformId = 0;
        {
            WorldHarness world(1);
            cssStarField3D::iStarFieldCounter = 0;
            g_Settings.Bodies.iStarFieldNum = 3;
            cssStarField3D* fields[3];
            for (cssStarField3D*& f : fields) f = new cssStarField3D(&model, nullptr, kSceneStarTypes, 600);
            fields[0]->iRand = 4321;
            fields[1]->iRand = 99;
            // An idle queue appended behind missions of priority 3 left it at 4.
            prSharedFreeMission()->iPriority = 4;
            firstId = fields[0]->BodyId;
            firstTransformId = fields[0]->iBodyTransformId;
            data = SaveWorld(catalogue, compact);
            world.vClear();
        }
        WorldHarness world(1);
        cssStarField3D::iStarFieldCounter = 0;
        g_Settings.Bodies.iStarFieldNum = 1;
        ASSERT_TRUE(bLoadWorld(data, catalogue, compact)) << compact;
        std::vector<cssStarField3D*> live;
        for (cssStarField3D* f : cssStarField3D::StarFieldList())
            if (!f->bDestroyed) live.push_back(f);
        ASSERT_EQ(live.size(), 1u) << compact;
        const cssStarField3D& sky = *live[0];
        EXPECT_EQ(sky.iClassSerial, 0);
        EXPECT_TRUE(sky.bIsNewest());
        EXPECT_EQ(sky.BodyId, firstId);
        EXPECT_EQ(sky.iBodyTransformId, firstTransformId);
        EXPECT_EQ(sky.iRand, 4321);
        EXPECT_EQ(sky.iStarTypeNum, kSceneStarTypes);
        EXPECT_EQ(sky.iStarNum, 600);
        EXPECT_EQ(sky.iLightningCount, 2);
        EXPECT_EQ(prSharedFreeMission()->iPriority, 4) << compact;
        prSharedFreeMission()->iPriority = 0;
        // The settings are the saved sky's; the next load starts clean.
        EXPECT_EQ(g_Settings.Bodies.iStarFieldNum, 3);
        EXPECT_EQ(g_Settings.Bodies.iStarNum, 600);
        cssStarField3D::vSettleLoadedSky();
        EXPECT_EQ(cssStarField3D::iStarFieldCounter, 1);
        world.vClear();
    }
    g_Settings.Bodies.iStarFieldNum = savedFields;
    g_Settings.Bodies.iStarNum = savedStars;
}

// The sky is placed by the world's fog density and world size factor and by
// the camera's front clip distance and the view's slopes.
TEST(StarField, ItSitsByTheWorldsFogAndTheCamerasView) {
    WorldHarness world(1);
    Sky sky;
    const cssBodyModel model = StarModel();
    cssStarField3D::iStarFieldCounter = 0;
    auto* field = new cssStarField3D(&model, nullptr, kSceneStarTypes, 500);  // serial 0: factor 2.5
    struct Scenery : BodySceneryValues {
        float fDensity = 1.0f, fSize = 2.3f;
        float fFogDensity() override { return fDensity; }
        float fWorldSizeFactor() override { return fSize; }
    } scenery;
    const qel::Installed<BodySceneryValues>::Scope scope{&scenery};
    cssCamera camera;
    camera.TranslationVector = D3DVECTOR(5000000.0f, 0.0f, 0.0f);
    camera.fFrontClip = 500.0f;
    cssScene view(0, 0, 320, 240);
    view.fTanHalfFov = 2.0f;
    view.fTanHalfFovY = 1.0f;
    const float base = 500.0f * std::sqrt(17.0f * 17.0f + 1.0f + 4.0f);
    struct Case {
        float fDensity, fSize;
        float fOffsetX, fScale;
    } cases[] = {
        // No fog: at the camera, at the farthest times the factor.
        {0.0f, 2.3f, 0.0f, 2.5f * FogFactorTable::kFarthest},
        // A world of size factor 1 ends at 2500000: the camera beyond it
        // takes the full offset towards the centre.
        {1.0f, 1.0f, -0.999f * 500.0f * 16.0f, 2.5f * base},
        // Half the density: twice as far; the camera inside a world of
        // size factor 4 takes half the offset.
        {0.5f, 4.0f, -0.5f * 0.999f * 500.0f * 16.0f, 2.5f * base * 2.0f},
    };
    for (const Case& c : cases) {
        scenery.fDensity = c.fDensity;
        scenery.fSize = c.fSize;
        EXPECT_EQ(field->bIsInView(&camera, &view), 2);
        EXPECT_NEAR(field->TranslationVector.x - camera.TranslationVector.x, c.fOffsetX, 0.05f) << c.fDensity;
        EXPECT_EQ(field->TranslationVector.y, 0.0f);
        EXPECT_NEAR(field->ScaleVector.x, c.fScale, c.fScale * 1e-5f) << c.fDensity;
    }
}

// The sky is culled by its mesh groups against the view cone: the stars
// behind the camera and the flashes that are not shown are not drawn.
TEST(StarField, ItsMeshGroupsAreCulledAgainstTheViewCone) {
    WorldHarness world(1);
    Sky sky;
    cssBodyModel model;
    model.name = "STAR";
    model.fRadius = 1.0f;
    struct Part {
        const char* name;
        D3DVECTOR lo, hi;
        uint32_t drawn;
        int state;
    } parts[] = {
        {"S000", {-0.01f, -0.01f, 0.99f}, {0.01f, 0.01f, 1.01f}, 1, 1},     // ahead, wholly inside
        {"S001", {-0.01f, -0.01f, -1.01f}, {0.01f, 0.01f, -0.99f}, 1, 0},   // behind the camera
        {"S002", {0.5f, -0.1f, 0.5f}, {1.5f, 0.1f, 1.5f}, 1, 2},             // across the cone's side
        {"LTNG01", {-0.01f, -0.01f, 0.99f}, {0.01f, 0.01f, 1.01f}, 1, 1},   // a flash shown ahead
        {"LTNG02", {-0.01f, -0.01f, 0.99f}, {0.01f, 0.01f, 1.01f}, 0, 0},   // a flash not shown
        {"LTNG03", {-0.01f, 0.99f, -0.01f}, {0.01f, 1.01f, 0.01f}, 1, 0},   // a flash overhead
    };
    for (const Part& p : parts) model.nodes.push_back(MakeHolderNode(p.name, {MESHALIAS_UV}, p.lo, p.hi));
    cssStarField3D::iStarFieldCounter = 0;
    auto* field = new cssStarField3D(&model, nullptr, kSceneStarTypes, 500);
    for (size_t i = 0; i < std::size(parts); ++i) field->model.nodes[i].uDrawFlags = parts[i].drawn;
    // Unturned, seen from the world's centre along z.
    field->RotationVector = D3DVECTOR(0.0f, 0.0f, 0.0f);
    field->vUpdRotationMatrix();
    CentreView eye;
    EXPECT_EQ(field->bIsInView(&eye.camera, &eye.view), 2);
    for (size_t i = 0; i < std::size(parts); ++i)
        EXPECT_EQ(field->model.nodes[i].iRenderState, parts[i].state) << parts[i].name;
    // The cone test alone: outside, wholly inside and across each side.
    struct Case {
        D3DVECTOR centre, half;
        int result;
    } cases[] = {{{0, 0, 10}, {1, 1, 1}, 1}, {{0, 0, -10}, {1, 1, 1}, 0}, {{20, 0, 10}, {1, 1, 1}, 0},
                 {{10, 0, 10}, {1, 1, 1}, 2}, {{0, -7.5f, 10}, {1, 1, 1}, 2}, {{0, 12, 10}, {1, 1, 1}, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(iViewConeTest(c.centre, c.half, 1.0f, 0.75f), c.result) << c.centre.x << " " << c.centre.y;
}
