// The camera's frame on the recording device: pass order, group and texture
// order of the render list, and the state cache's sends as the device saw them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/shell/app/qel.h"
#include "game/bodies/body.h"
#include "game/bodies/formation.h"
#include "game/bodies/testing/demoscene.h"
#include "game/effects/effects.h"
#include "game/effects/weapondefs.h"
#include "game/foundation/list.h"
#include "game/models/mesh.h"
#include "game/world/worldrender.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/viewport.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/devtools/overlay.h"
#include "game/shell/config/settings.h"
#include "game/tools/tools.h"
#include "game/scripting/scriptview.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldplayers.h"
#include "game/world/worldtick.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

using Log = std::vector<std::string>;

namespace {

class RenderWorldTest : public ::testing::Test {
protected:
    // The effects' install also gives the world its shared objects and the
    // weapons their design hook: both go back to what they were after the test.
    qel::Installed<WorldSharedObjects>::Scope keepSharedObjects{&World_SharedObjects()};
    void (*savedDesignStats)(cssObject**) = g_pfnWeaponDesignStats;

    void SetUp() override {
        Effects_vInstall();
        World_vInstallCameraRenderer();
        Materials_vInstall();
        Tools_vInstall();
        qel::window::shutdown();
        qel::window::setHeadlessScreen(1280, 1040);
        qel::gfx::resetInjections();
        qel::Installed<qel::gfx::InventorySource>::install(nullptr);
        qel::gfx::setBackend(qel::gfx::BackendKind::Recording);
        qel::gfx::setRecording(true);
        FrameworkConfig_vRestoreDefaults();
        g_Settings.Video.screen_width = 320;
        g_Settings.Video.screen_height = 240;
        AppMode = 2;
        fw_ = std::make_unique<cssDXFramework>(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000)));
        g_pDXFramework = fw_.get();
        ASSERT_EQ(fw_->Initialize3DEnvironment(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000))), S_OK);
        StateCache_vReset();
        dev_ = std::make_unique<DemoTextureDevice>();
        for (int i = 0; i < 3; ++i) dev_->iMakeTexture(0xFF000000u | (0x40u << (8 * i)), 0xFFFFFFFFu);
        scene_ = std::make_unique<cssScene>(0, 0, 320, 240);
        g_EffectsStandinLog = EffectsStandinLog{};
    }
    void TearDown() override {
        g_pfnWeaponDesignStats = savedDesignStats;
        g_EffectsStandinLog = EffectsStandinLog{};
        vFreeDemoBodies(bodies_);
        scene_.reset();
        dev_.reset();
        RenderList_vDestroy();
        fw_->Cleanup3DEnvironment();
        fw_.reset();
        g_pDXFramework = nullptr;
        StateCache_vReset();
        g_Settings.States = saved_;
        qel::gfx::setBackend(qel::gfx::BackendKind::Automatic);
        FrameworkConfig_vRestoreDefaults();
    }

    // Mesh number k draws 3 * k indices, so the log names it.
    cssBody* body(int k, uint32_t flags, int texture, int cloak = 0) {
        cssBody* b = pMakeQuadBody(bodies_, TRANSFORMTYPE_BODY, Presets_pFind("StatesShip0"), 0.0f, 0.0f, 50.0f, 4.0f,
                                   0xFFFFFFFFu, texture, flags);
        b->iCloakLevel = cloak;
        cssMesh* m = b->meshes[0];
        m->indices.resize(static_cast<size_t>(3 * k), 0);
        return b;
    }

    // One frame; the device's log of it.
    Log frame() {
        qel::gfx::clearRecordedCalls();
        EXPECT_EQ(fw_->iBeginFrame(), S_OK);
        scene_->Camera.vRenderWorld(scene_.get(), bodies_);
        EXPECT_EQ(fw_->iEndFrame(), S_OK);
        return qel::gfx::recordedCalls();
    }

    static std::vector<int> drawnMeshes(const Log& log) {
        std::vector<int> out;
        for (const auto& l : log) {
            unsigned type, fvf, vertices, indices;
            if (std::sscanf(l.c_str(), "DrawIndexedPrimitive %u %x %u %u", &type, &fvf, &vertices, &indices) == 4)
                out.push_back(static_cast<int>(indices / 3));
        }
        return out;
    }
    static int count(const Log& log, const std::string& prefix) {
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    StatesSettings saved_ = g_Settings.States;
    std::unique_ptr<cssDXFramework> fw_;
    std::unique_ptr<DemoTextureDevice> dev_;
    std::unique_ptr<cssScene> scene_;
    cssNode* bodies_ = nullptr;
    // The effect passes the last world frame ran, by name.
    static Log passes() {
        const std::vector<const char*>& ran = g_EffectsStandinLog.passes;
        return Log(ran.begin(), ran.end());
    }
};

TEST_F(RenderWorldTest, FrameDrawsGroupsInOrderWithTexturesTogetherThenThePasses) {
    // Bodies are linked at the head of the list: the list runs from the last made.
    body(9, SUBMASK_TRANSLUSCENT, 2);                    // group 4
    body(8, 0, 1, /*cloak*/ 50);                         // cloaking: group 4
    body(7, SUBMASK_TEXTSTRING, -1);                     // group 3
    body(6, SUBMASK_SPRITE, 3);                          // group 2
    body(5, SUBMASK_DAMAGE, -1);                         // group 1
    body(4, 0, 3);                                       // group 0
    body(3, SUBMASK_SORTFIRST | SUBMASK_TRANSLUSCENT, 1);  // group 6
    body(2, 0, 1);                                       // group 0
    body(1, SUBMASK_SORTFIRST, 2);                       // group 5
    body(10, 0, 3);                                      // group 0
    Log log = frame();
    EXPECT_EQ(drawnMeshes(log), (std::vector<int>{1, 3, 2, 10, 4, 5, 6, 7, 8, 9}));
    // One texture send per run of equal textures; meshes without a texture
    // entry keep the stage's texture: 2 | 1 | 1, 3, 3 | - | 3 | - | 1, 2.
    EXPECT_EQ(count(log, "SetTexture 0"), 5);
    Log expectedPasses = {"DrawEnvironmentMapPass", "DrawPlayerFlagPass", "DrawMechEffects", "vDrawHighlightRings",
                          "DrawBoosters", "DrawBodyQuadPass", "DrawOwnedEffectsA", "DrawBatchedPass",
                          "DrawFastLightBeams", "DrawFastBoosterCaps", "DrawFastSpotLights",
                          "DrawFastSpotLightsPart2", "DrawFastMuzzleFlashes", "DrawFastLogos",
                          "DrawPlayerRecordPass", "cssRepair::vDraw", "cssShock::vDrawAll", "DrawOwnedEffectsC",
                          "DrawBodyParticles", "DrawParticleSystems", "DrawOwnedEffectsB", "DrawBodyEffectSlots",
                          "DrawPortalSlots", "DrawParticleTrails", "DrawSmokeTrails", "vDrawLensFlares"};
    EXPECT_EQ(passes(), expectedPasses);
    EXPECT_EQ(expectedPasses.size(), 26u);
    // The frame cleared its viewport and sent view and projection before drawing.
    auto first = [&](const std::string& prefix) {
        return std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) - log.begin();
    };
    EXPECT_LT(first("Clear2"), first("DrawIndexedPrimitive"));
    EXPECT_LT(first("SetTransform 2"), first("DrawIndexedPrimitive"));
    EXPECT_LT(first("SetTransform 3"), first("DrawIndexedPrimitive"));
}

TEST_F(RenderWorldTest, SecondFrameSendsOnlyWhatChanged) {
    body(1, 0, 1);
    body(2, 0, 2);
    Log first = frame();
    EXPECT_GT(count(first, "SetRenderState"), 0);
    EXPECT_GT(count(first, "SetLightState"), 0);
    Log second = frame();
    EXPECT_EQ(count(second, "SetRenderState"), 0);
    EXPECT_EQ(count(second, "SetLightState"), 0);
    EXPECT_EQ(count(second, "SetTextureStageState"), 0);
    EXPECT_EQ(count(second, "SetTransform 2"), 1);  // the view and projection go every frame
    EXPECT_EQ(count(second, "SetTransform 3"), 1);
    EXPECT_EQ(count(second, "DrawIndexedPrimitive"), 2);
    // After a display rebuild everything goes again.
    StateCache_vReset();
    Log third = frame();
    EXPECT_EQ(count(third, "SetRenderState"), count(first, "SetRenderState"));
}

TEST_F(RenderWorldTest, NoTexturesKeepsTextureStagesAwayFromTheDevice) {
    g_Settings.States.no_textures = 1;
    body(1, 0, 1);
    body(2, SUBMASK_TRANSLUSCENT, 2);
    Log log = frame();
    EXPECT_EQ(count(log, "SetTexture"), 0);  // SetTexture and SetTextureStageState
    EXPECT_EQ(count(log, "DrawIndexedPrimitive"), 2);
}

TEST_F(RenderWorldTest, FogAfterDefaultReachesTheDeviceAsItsSixDifferences) {
    StatesDefault->bSetStatesChanged(&StateCache);
    qel::gfx::clearRecordedCalls();
    StatesFog->bSetStatesChanged(&StateCache);
    Log log = qel::gfx::recordedCalls();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "SetRenderState 7 0");
    EXPECT_EQ(log[1], "SetRenderState 22 1");
    EXPECT_EQ(log[2], "SetRenderState 34 ffffff");
    EXPECT_EQ(log[3].rfind("SetLightState 1 ", 0), 0u);
    EXPECT_NE(log[3], "SetLightState 1 0");  // the fog material's handle
    EXPECT_EQ(log[4], "SetLightState 2 0");
    EXPECT_EQ(log[5], "SetTextureStageState 0 1 4");
}

TEST_F(RenderWorldTest, FogOfWarHidesUndetectedShipsForOneFrameOnly) {
    auto saved = g_Settings.Interface.flag_fog_of_war;
    g_Settings.Interface.flag_fog_of_war = 1;
    cssBody* ship = body(1, 0, 1);
    cssBody* rock = pMakeQuadBody(bodies_, TRANSFORMTYPE_ASTEROID, StatesDefault, 0, 0, 50, 2, 0xFFFFFFFFu, 1, 0);
    rock->meshes[0]->indices.resize(6);
    ship->uDetection = 0;
    rock->uDetection = 0;
    Log log = frame();
    EXPECT_EQ(drawnMeshes(log), (std::vector<int>{2}));
    EXPECT_EQ(ship->iDisplayFlag, 1);
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    EXPECT_EQ(drawnMeshes(frame()).size(), 2u);
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_Settings.Interface.flag_fog_of_war = saved;
}

TEST_F(RenderWorldTest, RenderFrameOfNoBodyLeavesTheListAlone) {
    cssBody* b = body(1, 0, 1);
    frame();
    int last = pRenderList->iLast;
    scene_->Camera.vRenderFrame(scene_.get(), nullptr);
    EXPECT_EQ(pRenderList->iLast, last);
    g_EffectsStandinLog.passes.clear();
    qel::gfx::clearRecordedCalls();
    fw_->iBeginFrame();
    scene_->Camera.vRenderFrame(scene_.get(), b);
    fw_->iEndFrame();
    EXPECT_EQ(drawnMeshes(qel::gfx::recordedCalls()), (std::vector<int>{1}));
    EXPECT_TRUE(passes().empty());
}

}  // namespace

namespace {

// The whole chain on the GL device (EGL, no display): coloured and textured
// quads reach the pixels, and the status overlay lands on top.
TEST(RenderPixelsTest, QuadsAndTheStatusOverlayReachThePixelsOnEgl) {
    if (!qel::gfx::eglAvailable()) GTEST_SKIP() << "EGL surfaceless not available";
    World_vInstallCameraRenderer();
    qel::window::shutdown();
    qel::window::setHeadlessScreen(1280, 1040);
    qel::gfx::resetInjections();
    qel::gfx::setBackend(qel::gfx::BackendKind::Egl);
    FrameworkConfig_vRestoreDefaults();
    g_Settings.Video.screen_width = 320;
    g_Settings.Video.screen_height = 240;
    AppMode = 2;
    auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
    auto fw = std::make_unique<cssDXFramework>(instance);
    g_pDXFramework = fw.get();
    ASSERT_EQ(fw->Initialize3DEnvironment(instance), S_OK);
    StateCache_vReset();
    auto savedFps = g_Settings.Debug.flag_fps;
    g_Settings.Debug.flag_fps = 1;
    std::vector<uint32_t> pixels;
    int pitch = 0;
    {
        DemoTextureDevice dev;
        int checker = dev.iMakeTexture(0xFFFFD040u, 0xFF4060E0u);
        cssNode* bodies = nullptr;
        cssStates* ship = Presets_pFind("StatesShip0");
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, -3.0f, 0.0f, 10.0f, 4.0f, 0xFFFF0000u, 0, 0);
        pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, ship, 3.0f, 0.0f, 10.0f, 4.0f, 0xFFFFFFFFu, checker, 0);
        cssScene scene(0, 0, 320, 240);
        scene.Camera.vSetPosAngles(D3DVECTOR(0.0f, 0.0f, -10.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
        ASSERT_EQ(fw->iBeginFrame(), S_OK);
        scene.Camera.vRenderWorld(&scene, bodies);
        ASSERT_EQ(fw->iEndFrame(), S_OK);
        App_vDrawOverlays();
        DDSURFACEDESC2 d;
        d.dwSize = sizeof d;
        ASSERT_EQ(fw->m_pddsRenderTarget->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        pitch = static_cast<int>(d.lPitch / 4);
        pixels.assign(static_cast<uint32_t*>(d.lpSurface), static_cast<uint32_t*>(d.lpSurface) + pitch * 240);
        fw->m_pddsRenderTarget->Unlock(nullptr);
        vFreeDemoBodies(bodies);
        RenderList_vDestroy();
    }
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * pitch + x)] & 0xFFFFFFu; };
    // Quad centres: x = 160 +- 3 / 20 * focal length (160 / tan(fov / 2)).
    int dx = static_cast<int>(3.0f / 20.0f * 160.0f / std::tan(g_Settings.Scene.field_of_vision * 0.5f));
    EXPECT_EQ(at(160 - dx, 120), 0xFF0000u);
    uint32_t textured = at(160 + dx + 2, 122);
    EXPECT_TRUE(textured == 0xFFD040u || textured == 0x4060E0u) << std::hex << textured;
    EXPECT_EQ(at(160, 120), 0u);  // cleared background between them
    // The "FPS" line of the status block: white glyph pixels right of x = 240.
    int white = 0;
    for (int y = 16; y < 23; ++y)
        for (int x = 240; x < 300; ++x) white += at(x, y) == 0xFFFFFFu;
    EXPECT_GT(white, 20);
    g_Settings.Debug.flag_fps = savedFps;
    fw->Cleanup3DEnvironment();
    fw.reset();
    g_pDXFramework = nullptr;
    StateCache_vReset();
    qel::gfx::setBackend(qel::gfx::BackendKind::Automatic);
    FrameworkConfig_vRestoreDefaults();
}

}  // namespace

namespace {

// The carrier's hull for the collision manager's test of the eye: a box of
// the given half size round the carrier's centre.
void vGiveHull(cssBody* carrier, float half) {
    BodyNode hull;
    hull.name = "HULL01";
    hull.rMin = D3DVECTOR(-half, -half, -half);
    hull.rMax = D3DVECTOR(half, half, half);
    carrier->model.nodes = {hull};
}

// A carrier's interiors without doors: per interior one berth, one interior
// mesh and one plot (the door component builds a parking formation for it).
cssBodyModel InteriorModel(int count) {
    cssBodyModel m;
    m.name = "carrier";
    for (int i = 1; i <= count; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        BodyNode park, interior, plot;
        park.name = "PARK" + n;
        park.iAliasType = MESHALIAS_GLOW;
        interior.name = "INTR" + n;
        interior.partName = interior.name + "#S" + n;
        interior.iAliasType = MESHALIAS_TRANSLUSCENT;
        plot.name = "PLOT" + n;
        plot.partName = plot.name + "#S" + n;
        plot.iAliasType = MESHALIAS_TRANSLUSCENT;
        m.nodes.push_back(park);
        m.nodes.push_back(interior);
        m.nodes.push_back(plot);
    }
    return m;
}

TEST_F(RenderWorldTest, InsideACarrierOnlyTheCarrierAndItsOccupantsDraw) {
    auto saved = g_Settings.Scene.cam_interior;
    cssBody* outside = body(1, 0, 1);
    cssBody* planet = pMakeQuadBody(bodies_, TRANSFORMTYPE_PLANET, StatesDefault, 0, 0, 50, 2, 0xFFFFFFFFu, 1, 0);
    planet->meshes[0]->indices.resize(6);
    cssBody* occupant = body(3, 0, 1);
    cssBody* carrier = body(4, 0, 2);
    cssBodyModel interiors = InteriorModel(1);
    cssBodyDoor door(&interiors, 0, "carrier");
    door.pGetPlotFormation(0, 0)->bAddMember(occupant);
    carrier->pDoor = &door;
    carrier->fRadiusMax = 100.0f;
    carrier->fClearance = -10.0f;  // the eye is within its radius
    // The eye (at the origin) 50 from the carrier's centre: within its
    // sphere, but outside a hull of half size 40. The collision manager's
    // test finds no detailed contact; everything draws.
    vGiveHull(carrier, 40.0f);
    carrier->sDetailFlags = 0;  // the eye's test turns the box test on for its length only
    g_Settings.Scene.cam_interior = 1;
    EXPECT_EQ(drawnMeshes(frame()).size(), 4u);
    EXPECT_EQ(scene_->Camera.bInInterior, 0);
    EXPECT_EQ(door.iDoorState, 0);
    EXPECT_EQ(carrier->sDetailFlags, 0);
    // A hull of half size 60 holds the eye.
    vGiveHull(carrier, 60.0f);
    g_Settings.Scene.cam_interior = 0;
    EXPECT_EQ(drawnMeshes(frame()).size(), 4u);
    EXPECT_EQ(scene_->Camera.bInInterior, 0);
    EXPECT_EQ(door.iDoorState, 0);
    g_Settings.Scene.cam_interior = 1;
    scene_->bDefaultLight = 0;
    Log log = frame();
    std::vector<int> drawn = drawnMeshes(log);
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{3, 4}));
    EXPECT_EQ(scene_->Camera.bInInterior, 1);
    EXPECT_EQ(door.iDoorState, 1);
    EXPECT_EQ(outside->bInView, 0);
    EXPECT_EQ(scene_->bDefaultLight, 0);  // kept: no displayed sun inside
    EXPECT_EQ(InteriorList, nullptr);      // freed with the frame
    carrier->pDoor = nullptr;
    g_Settings.Scene.cam_interior = saved;
}

TEST_F(RenderWorldTest, ADisplayedSunSwitchesTheDefaultLightOff) {
    body(1, 0, 1);
    EXPECT_EQ(drawnMeshes(frame()).size(), 1u);
    EXPECT_EQ(scene_->bDefaultLight, 1);
    cssBody* sun = pMakeQuadBody(bodies_, TRANSFORMTYPE_SUN, StatesDefault, 0, 0, 80, 2, 0xFFFFFFFFu, 1, 0);
    frame();
    EXPECT_EQ(scene_->bDefaultLight, 0);
    sun->iDisplayFlag = 0;
    frame();
    EXPECT_EQ(scene_->bDefaultLight, 1);
}

}  // namespace

namespace {

// More bodies in view than there are visibility records: the second check
// walks the bodies the other way round, so the bodies that held records in
// the first check get none in the second. Every record of the second check
// is then made a screen marker (the body's model stays out of the frame).
TEST_F(RenderWorldTest, ABodyPastTheLastVisibilityRecordReadsNoOldRecord) {
    constexpr int kBodies = kVisibilityRecordCount + 104;
    std::vector<cssBody*> made;
    for (int i = 0; i < kBodies; ++i) {
        cssBody* b = body(1, 0, 1);
        b->fRadiusMax = 0.5f;
        made.push_back(b);
    }
    vChkBodiesVisibility(scene_.get(), bodies_);
    cssNode* reversed = nullptr;
    for (cssNode* n = bodies_; n; n = n->pNext) pAddNodeData(n->pData, reversed);
    vChkBodiesVisibility(scene_.get(), reversed);
    int without = 0;
    for (cssBody* b : made) {
        EXPECT_EQ(b->bInView, 1);
        if (!b->pVisibility) {
            ++without;
            continue;
        }
        EXPECT_EQ(b->pVisibility->pBody, static_cast<cssWorldTransform*>(b));
    }
    EXPECT_EQ(without, kBodies - kVisibilityRecordCount);
    // The first bodies of the world's list were the last of the second check.
    EXPECT_EQ(static_cast<cssBody*>(bodies_->pData)->pVisibility, nullptr);

    for (int i = 0; i < VisibilityRecordCount; ++i) VisibilityRecords[i].iMarkerMode = 1;
    EXPECT_EQ(static_cast<int>(drawnMeshes(frame()).size()), kBodies - kVisibilityRecordCount);
    iDeleteNodeList(reversed);
}

// Inside a carrier the formations of its interiors enter as their members:
// the plots' parking formations, and an occupant that is a formation. A
// formation's members that are formations enter as theirs.
class TestFormation final : public cssBody {
public:
    TestFormation() : cssBody(TRANSFORMTYPE_FORMATION, nullptr) {}
    std::vector<cssBodyTransform*> members;
    cssBodyTransform* pGetMemberAt(int i) override {
        return i >= 0 && i < static_cast<int>(members.size()) ? members[static_cast<size_t>(i)] : nullptr;
    }
};

TEST_F(RenderWorldTest, InsideACarrierFormationsEnterAsTheirMembers) {
    auto saved = g_Settings.Scene.cam_interior;
    g_Settings.Scene.cam_interior = 1;
    cssBody* outside = body(1, 0, 1);
    cssBody* parked = body(2, 0, 1);     // member of a formation parked in interior 0
    cssBody* wingA = body(5, 0, 1);      // members of the formation linked to interior 1
    cssBody* wingB = body(6, 0, 1);
    cssBody* nested = body(7, 0, 1);     // member of a formation inside the linked one
    cssBody* carrier = body(4, 0, 2);
    TestFormation parking, wing, inner;
    parking.members = {parked};
    inner.members = {nested};
    wing.members = {wingA, &inner, wingB};
    cssBodyModel interiors = InteriorModel(2);
    cssBodyDoor door(&interiors, 0, "carrier");
    door.pGetPlotFormation(0, 0)->bAddMember(&parking);
    door.pGetPlotFormation(1, 0)->bAddMember(&wing);
    carrier->pDoor = &door;
    carrier->fRadiusMax = 100.0f;
    carrier->fClearance = -10.0f;
    vGiveHull(carrier, 60.0f);  // holds the eye
    std::vector<int> drawn = drawnMeshes(frame());
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<int>{2, 4, 5, 6, 7}));
    EXPECT_EQ(outside->bInView, 0);
    EXPECT_EQ(scene_->Camera.bInInterior, 1);
    carrier->pDoor = nullptr;
    g_Settings.Scene.cam_interior = saved;
}

}  // namespace

namespace {

// The visibility step runs each body's own view test: a body behind the eye
// is out of view, the ones ahead take records, and the near plane comes in
// to the nearest surface in view, never farther out than "max_near_clip".
TEST_F(RenderWorldTest, TheVisibilityStepRunsEachBodysViewTestAndPullsTheNearPlaneIn) {
    auto at = [&](float z) {
        cssBody* b = body(1, 0, 1);
        vSetWorldPosition(*b, D3DVECTOR(0.0f, 0.0f, z));
        b->vUpdMatrix();
        return b;
    };
    cssBody* behind = at(-50.0f);
    vChkBodiesVisibility(scene_.get(), bodies_);
    EXPECT_EQ(behind->bInView, 0);
    EXPECT_EQ(behind->pVisibility, nullptr);
    EXPECT_FLOAT_EQ(scene_->fGetNearPlane(), g_Settings.Scene.max_near_clip);  // nothing in view
    cssBody* far = at(5000.0f);
    vChkBodiesVisibility(scene_.get(), bodies_);
    EXPECT_NE(far->bInView, 0);
    ASSERT_NE(far->pVisibility, nullptr);
    EXPECT_FLOAT_EQ(scene_->fGetNearPlane(), g_Settings.Scene.max_near_clip);
    cssBody* ahead = at(50.0f);
    vChkBodiesVisibility(scene_.get(), bodies_);
    EXPECT_NE(ahead->bInView, 0);
    ASSERT_NE(ahead->pVisibility, nullptr);
    EXPECT_GT(ahead->pVisibility->fRadius, far->pVisibility->fRadius);
    EXPECT_GT(scene_->fGetNearPlane(), 45.0f);
    EXPECT_LT(scene_->fGetNearPlane(), 50.0f);  // its surface, not its centre
    EXPECT_FLOAT_EQ(ahead->fClearance, 50.0f - ahead->fRadiusMax);
}

// A script's forced near clip takes the place of the nearest surface while a
// letterboxed scene runs, and goes with the first frame without one; one
// beyond the far plane is not taken.
TEST_F(RenderWorldTest, AForcedNearClipHoldsThroughALetterboxedScene) {
    class Letterbox : public WorldFrameHooks {
    public:
        bool bOn = true, bFade = false;
        bool bIsLetterboxActive() override { return bOn; }
        bool bIsFadeActive() override { return bOn || bFade; }
    } letterbox;
    qel::Installed<WorldFrameHooks>::Scope scope{&letterbox};
    cssBody* b = body(1, 0, 1);
    vSetWorldPosition(*b, D3DVECTOR(0.0f, 0.0f, 50.0f));
    b->vUpdMatrix();
    fNearClipOverride = 3.5f;
    vChkBodiesVisibility(scene_.get(), bodies_);
    EXPECT_FLOAT_EQ(scene_->fGetNearPlane(), 3.5f);
    fNearClipOverride = 2.0f * scene_->fGetFarPlane();
    vChkBodiesVisibility(scene_.get(), bodies_);  // no fatal error: not taken
    EXPECT_GT(scene_->fGetNearPlane(), 45.0f);
    // A screen fade without the bars does not keep it; the scenario editor does.
    fNearClipOverride = 3.5f;
    letterbox.bOn = false;
    letterbox.bFade = true;
    const int keptEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    vChkBodiesVisibility(scene_.get(), bodies_);
    EXPECT_FLOAT_EQ(scene_->fGetNearPlane(), 3.5f);
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    vChkBodiesVisibility(scene_.get(), bodies_);
    g_Settings.Scenario.flag_scenario_edit_mode = keptEditMode;
    EXPECT_EQ(fNearClipOverride, 0.0f);
    EXPECT_GT(scene_->fGetNearPlane(), 45.0f);
}

}  // namespace

namespace {

// The world frame's drawing on the recording device, with an interface, a
// game and a viewing player of the test's own.
class WorldDrawFrameTest : public RenderWorldTest {
protected:
    struct Interface : WorldFrameHooks {
        cssScene* pScene = nullptr;
        bool bMap = false;
        std::vector<std::string>* pTrace = nullptr;
        std::vector<cssBody*> seen;  // the drawn bodies as the 3D pass saw them
        bool bListWasDrawn = false;  // what the passes read was that list
        cssScene* pMainScene() override { return pScene; }
        bool bFullMap() override { return bMap; }
        void vDraw3D() override {
            seen.clear();
            for (cssNode* n = World_pDrawnBodies(); n; n = n->pNext) seen.push_back(static_cast<cssBody*>(n->pData));
            bListWasDrawn = World_pDrawnBodies() == pWorldBodyList;
        }
    };
    struct Game : WorldGameState {
        bool bNetwork = false;
        bool bNetworkGame() override { return bNetwork; }
    };
    Interface ui;
    Game game;
    std::vector<std::string> trace;
    qel::Installed<WorldFrameHooks>::Scope uiScope{&ui};
    qel::Installed<WorldGameState>::Scope gameScope{&game};
    qel::Installed<PlayerServices>::Scope servicesScope{&World_rPlayerServices()};
    cssNode* savedList = pWorldBodyList;
    cssPlayer* savedViewer = prViewingPlayer;
    int savedNextPlayer = iNextPlayerNumber;
    int savedTrajectory = g_Settings.Bodies.flag_show_trajectory;
    std::unique_ptr<cssPlayer> viewer;

    void SetUp() override {
        RenderWorldTest::SetUp();
        viewer = std::make_unique<cssPlayer>(0);
        prViewingPlayer = viewer.get();
        ui.pScene = scene_.get();
        g_pWorldTickTrace = &trace;
    }
    void TearDown() override {
        g_pWorldTickTrace = nullptr;
        prViewingPlayer = savedViewer;
        viewer.reset();
        iNextPlayerNumber = savedNextPlayer;
        pWorldBodyList = savedList;
        g_Settings.Bodies.flag_show_trajectory = savedTrajectory;
        RenderWorldTest::TearDown();
    }
    // The steps after the view's: from the device's begin of frame.
    std::vector<std::string> drawingSteps() const {
        auto begin = std::find(trace.begin(), trace.end(), "iBeginFrame");
        return std::vector<std::string>(begin, trace.end());
    }
};

// The drawing steps in their order for the kinds of frame: the 3D view and
// the interface's passes around it, the full-screen map with only the 2D
// layer, the trajectories, a network game's end of frame; the bodies reach
// the device only through the viewing player's view.
TEST_F(WorldDrawFrameTest, TheFrameDrawsThePlayersViewBetweenTheDevicesBeginAndEnd) {
    body(1, 0, 1);
    body(2, 0, 2);
    pWorldBodyList = bodies_;
    using Steps = std::vector<std::string>;
    const Steps view = {"vRender3D", "vDraw3D", "vDrawFade", "vDraw"};
    const Steps after = {"vRenderSecondaryScene", "vDrawFunkyText", "UpdScreenStatic", "vDrawDebugLine"};
    auto steps = [&](const Steps& middle, const Steps& tail) {
        Steps s = {"iBeginFrame"};
        s.insert(s.end(), middle.begin(), middle.end());
        s.insert(s.end(), after.begin(), after.end());
        s.insert(s.end(), tail.begin(), tail.end());
        return s;
    };
    struct Case {
        const char* name;
        bool map, network, trajectory, viewer, scene;
        Steps expected;
        int drawn;
    };
    const Case cases[] = {
        {"3D view", false, false, false, true, true, steps(view, {"vDrawManeuverLines", "iEndFrame"}), 2},
        {"full-screen map", true, false, true, true, true, steps({"vDraw"}, {"vDrawManeuverLines", "iEndFrame"}), 0},
        {"trajectories", false, false, true, true, true,
         steps(view, {"vDrawTrajectories", "vDrawManeuverLines", "iEndFrame"}), 2},
        {"network game", false, true, false, true, true,
         steps(view, {"vDrawManeuverLines", "iEndFrame", "vNetEndFrame"}), 2},
        {"no viewing player", false, false, false, false, true, steps(view, {"vDrawManeuverLines", "iEndFrame"}), 0},
        {"no main scene", false, false, false, true, false, steps(view, {"vDrawManeuverLines", "iEndFrame"}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.bMap = c.map;
        ui.pScene = c.scene ? scene_.get() : nullptr;
        game.bNetwork = c.network;
        g_Settings.Bodies.flag_show_trajectory = c.trajectory;
        prViewingPlayer = c.viewer ? viewer.get() : nullptr;
        trace.clear();
        qel::gfx::clearRecordedCalls();
        vWorldDrawFrame();
        EXPECT_EQ(trace[0], "vChkBodiesVisibility");
        EXPECT_EQ(drawingSteps(), c.expected);
        EXPECT_EQ(drawnMeshes(qel::gfx::recordedCalls()).size(), static_cast<size_t>(c.drawn));
    }
}

// With the world body list the frame draws a snapshot of its live bodies, in
// the list's order: a body taken out of the list or destroyed is not drawn;
// the list the passes read is the snapshot only while the frame draws.
TEST_F(WorldDrawFrameTest, TheFrameDrawsTheLiveBodiesOfTheWorldBodyList) {
    World_vCreateBodyList();
    cssBody* kept = body(1, 0, 1);
    cssBody* removed = body(2, 0, 1);
    cssBody* destroyed = body(3, 0, 1);
    cssBody* last = body(4, 0, 1);
    for (cssBody* b : {kept, removed, destroyed, last}) g_pBodyList->iAdd(b);  // drawing bodies join no list
    g_pBodyList->iRemove(removed);
    destroyed->bDestroyed = 1;
    std::vector<cssBody*> listed;
    for (cssNode* n = g_pBodyList->pStart(); n; n = n->pNext)
        if (n->pData && n->pData != cssBodyList::kRemovedEntry && n->pData != destroyed)
            listed.push_back(static_cast<cssBody*>(static_cast<cssBodyTransform*>(n->pData)));
    std::vector<cssBody*> live = {kept, last};
    EXPECT_TRUE(std::is_permutation(listed.begin(), listed.end(), live.begin(), live.end()));
    pWorldBodyList = nullptr;
    qel::gfx::clearRecordedCalls();
    vWorldDrawFrame();
    EXPECT_EQ(ui.seen, listed);
    EXPECT_TRUE(ui.bListWasDrawn);
    EXPECT_EQ(drawnMeshes(qel::gfx::recordedCalls()).size(), 2u);
    EXPECT_EQ(pWorldBodyList, nullptr);
    EXPECT_EQ(World_pDrawnBodies(), nullptr);
    destroyed->bDestroyed = 0;
    World_vDestroyBodyList();
}

}  // namespace
