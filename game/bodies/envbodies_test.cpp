/*
 * Checks how fog, dust, mist and special bodies are built, how they follow their surroundings and
 * how they come back from a saved record. Each test starts a WorldHarness, builds bodies with new
 * from small hand-made models, then calls their methods directly or ticks the world. The record
 * tests write a body with sBodyRecord, load the text into a second body and compare the two. The
 * fog and dust counters, the fog factor table and the settings are shared state, so the first fog
 * test and the dust layer test set what they need before building.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/bodies/bodyworld.h"
#include "game/bodies/envbodies.h"
#include "game/bodies/fogfactors.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/playerview.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/testing/skymodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {
// One plain mesh followed by two translucent ones. The order matters: the tests expect the
// far-drawn flag on node 0 and not on node 1, and the second corner set to match HAZE02, whose box
// gives the 30 checked after a refused load.
cssBodyModel FogModel() {
    cssBodyModel m;
    m.name = "FOG01";
    m.fRadius = 50.0f;
    m.nodes = {MakeHolderNode("FOG01", {MESHALIAS_NONE}, {-50, -50, -50}, {50, 50, 50}),
               MakeHolderNode("HAZE01", {MESHALIAS_TRANSLUSCENT}, {-40, -40, 0}, {40, 40, 1}),
               MakeHolderNode("HAZE02", {MESHALIAS_TRANSLUSCENT}, {-30, -30, 0}, {30, 30, 2})};
    m.nodes[0].partName = "FOG01_S01";
    return m;
}

// The numbers keep the measures apart: the model radius is 100, the box is 5 - (-3) = 8 high, and
// from the box centre the three points lie about 40, 70 and 45 away, so picking the wrong one
// shows.
cssBodyModel DustModel() {
    cssBodyModel m;
    m.name = "DUST01";
    m.fRadius = 100.0f;
    m.nodes = {MakeHolderNode("DUST01", {MESHALIAS_TRANSLUSCENT}, {-90, -3, -80}, {70, 5, 100})};
    m.nodes[0].points = {{30, 0, 10}, {60, 0, 10}, {10, 0, -30}};
    return m;
}

}  // namespace

TEST(Fog, IsSceneryMarksItsFogMeshesAndTakesTheViewFactor) {
    WorldHarness world(1);
    // Names end in the counter's value, so it starts at 0 to give the _0 and _1 checked below.
    cssFog::iFogCounter = 0;
    const cssBodyModel model = FogModel();
    // A value other than the default 1 shows which constructor touches the table: the placed fog
    // leaves the 3, the view-attached one puts factor 0 back to 1.
    FogFactors().bSetFactor(0, 3.0f);
    auto* plain = new cssFog(&model, nullptr, D3DVECTOR(1, 2, 3), D3DVECTOR(0.5f, 0, 0), 0);
    EXPECT_EQ(FogFactors().afFactor[0], 3.0f);
    auto* attached = new cssFog(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 1);
    EXPECT_EQ(FogFactors().afFactor[0], 1.0f);
    EXPECT_EQ(plain->iTransformType, TRANSFORMTYPE_FOG);
    EXPECT_EQ(plain->IsCollidable, 0);
    EXPECT_EQ(plain->bIsClickable, 0);
    EXPECT_EQ(plain->IsClip, 0);
    EXPECT_EQ(plain->fDepthRatio, -1.0f);
    EXPECT_NE(attached->fDepthRatio, -1.0f);
    EXPECT_EQ(plain->RotationVector.x, 0.5f);
    EXPECT_EQ(plain->name.substr(plain->name.size() - 2), "_0");
    EXPECT_EQ(attached->name.substr(attached->name.size() - 2), "_1");
    EXPECT_NE(plain->model.nodes[0].uMeshFlags & kMeshFarDrawn, 0u);
    EXPECT_EQ(plain->model.nodes[1].uMeshFlags & kMeshFarDrawn, 0u);
    ASSERT_EQ(cssFog::FogList().size(), 2u);
    // The list runs from the newest fog to the oldest.
    EXPECT_EQ(cssFog::FogList().front(), attached);
}

// A fog set to be clipped tests each mesh against the view cone: partly
// inside when any mesh is, wholly when some is and none partly, else outside.
TEST(Fog, AClippedFogIsInViewByItsMeshes) {
    WorldHarness world(1);
    cssBodyModel model;
    model.name = "FOG01";
    CentreView eye;
    const D3DVECTOR aheadLo(-1, -1, 99), aheadHi(1, 1, 101), behindLo(-1, -1, -101), behindHi(1, 1, -99);
    // With a horizontal slope of 1 this box's centre (100, 0, 100) lies exactly on one side of the
    // cone, so its reach of 10 + 5 = 15 crosses that side.
    const D3DVECTOR edgeLo(90, -1, 95), edgeHi(110, 1, 105);
    // The second case mixes a mesh behind the eye with one ahead and still expects 1: a mesh
    // wholly outside does not make the fog partly visible.
    struct Case {
        std::vector<std::pair<D3DVECTOR, D3DVECTOR>> boxes;
        int result;
    } cases[] = {{{{behindLo, behindHi}}, 0},
                 {{{behindLo, behindHi}, {aheadLo, aheadHi}}, 1},
                 {{{aheadLo, aheadHi}, {edgeLo, edgeHi}}, 2}};
    for (const Case& c : cases) {
        model.nodes.clear();
        for (const auto& [lo, hi] : c.boxes) model.nodes.push_back(MakeHolderNode("FOG01", {MESHALIAS_NONE}, lo, hi));
        auto* fog = new cssFog(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 0);
        // A new fog has IsClip 0, as the first test checks, so the flag is set here to get the
        // answer mesh by mesh.
        fog->IsClip = 1;
        EXPECT_EQ(fog->bIsInView(&eye.camera, &eye.view), c.result) << c.boxes.size();
    }
}

// A fog attached to the view is drawn around the camera: a frame seen from
// wherever the eye stands moves and sizes it, and the world's checksum
// stays as it was (a peer that draws and one that does not agree). A fog
// placed in the world is hashed with its place.
TEST(Fog, AFrameThatMovesAViewAttachedFogLeavesTheWorldsChecksum) {
    WorldHarness world(1);
    const cssBodyModel model = FogModel();
    auto* attached = new cssFog(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), 1);
    auto* placed = new cssFog(&model, nullptr, D3DVECTOR(1, 2, 3), D3DVECTOR(0, 0, 0), 0);
    // Both fogs exist before this first checksum, so a later difference can come only from the
    // frame or from moving the placed fog.
    const uint64_t before = WorldHarness::ComputeChecksum();
    CentreView eye;
    eye.camera.TranslationVector = D3DVECTOR(4000, -250, 9000);
    attached->bIsInView(&eye.camera, &eye.view);
    // Without this check the equal checksum below would also pass if the frame had moved nothing.
    ASSERT_GT(Magnitude(attached->TranslationVector), 1000.0f);  // the frame moved it to the eye
    EXPECT_EQ(WorldHarness::ComputeChecksum(), before);
    // The counterpart: the checksum does read a placed fog's position, so the equality above does
    // not come from fogs being left out altogether.
    placed->TranslationVector = D3DVECTOR(4, 5, 6);
    EXPECT_NE(WorldHarness::ComputeChecksum(), before);
    world.vClear();
}

TEST(Fog, TheRecordKeepsThePartsCornersAndRefusesABadFlag) {
    WorldHarness world(1);
    const cssBodyModel model = FogModel();
    auto* fog = new cssFog(&model, nullptr, D3DVECTOR(1, 2, 3), D3DVECTOR(0, 0, 0), 0);
    ASSERT_EQ(fog->aCorners[0].bHas, 1);
    ASSERT_EQ(fog->aCorners[1].bHas, 1);
    // Differs from what the model gives, so a loaded fog that shows 8 can have it only from the
    // record.
    fog->aCorners[1].ar[2] = D3DVECTOR(7, 8, 9);
    for (bool compact : {false, true}) {
        const std::string data = sBodyRecord(fog, compact);
        auto* loaded = new cssFog(&model, nullptr, -1, 0);
        ASSERT_TRUE(bLoadBodyRecord(loaded, data, compact)) << data;
        EXPECT_EQ(loaded->aCorners[1].ar[2].y, 8.0f);
        EXPECT_EQ(loaded->TranslationVector.z, 3.0f);
        // Writing the loaded fog again must give the same text, which also covers the saved fields
        // not compared one by one.
        EXPECT_EQ(sBodyRecord(loaded, compact), data);
    }
    std::string data = sBodyRecord(fog, false);
    // rfind with start 0 matches only at the very beginning: the record opens with a line holding
    // 2.
    ASSERT_EQ(data.rfind("2\n", 0), 0u);
    // The second part's flag: the last line " 1".
    const size_t at = data.rfind("\n 1\n");
    ASSERT_NE(at, std::string::npos);
    // Swaps the four characters of the flag line for an equally long one with flag 5. The rest of
    // the record stays as it loaded above, so the refusal can only be due to the flag.
    data.replace(at, 4, "\n 5\n");
    auto* bad = new cssFog(&model, nullptr, -1, 0);
    EXPECT_FALSE(bLoadBodyRecord(bad, data, false));
    // A refused record leaves the fog as it was built: y is HAZE02's own 30, not the 8 held in the
    // data.
    EXPECT_EQ(bad->aCorners[1].ar[2].y, 30.0f);
}

TEST(Dust, LayersFollowTheirSwitchesAndTheDustMeshGivesTheMeasures) {
    WorldHarness world(1);
    // The four layers are built with the same arguments and differ only through this counter, so
    // it must start at 0 for the array index to tell which layer is which.
    cssDust::iDustCounter = 0;
    BodiesSettings& s = g_Settings.Bodies;
    // The switches are global, so their values are kept here and put back at the end for the tests
    // that follow.
    const int saved[3] = {s.flag_dust, s.flag_dust1, s.flag_dust2};
    s.flag_dust = 1, s.flag_dust1 = 1, s.flag_dust2 = 0;
    const cssBodyModel model = DustModel();
    cssDust* layers[4];
    for (cssDust*& d : layers)
        d = new cssDust(&model, nullptr, -1, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    EXPECT_EQ(layers[0]->pDustNode, nullptr);
    EXPECT_EQ(layers[3]->pDustNode, nullptr);
    ASSERT_NE(layers[1]->pDustNode, nullptr);
    EXPECT_EQ(layers[2]->iDisplayFlag, 0);  // "flag_dust2"
    EXPECT_EQ(layers[3]->iDisplayFlag, 1);  // shown at construction...
    // Switched off after building, so that the display flag and the switch come apart: layer 3 was
    // built shown but now answers 0, while layer 0 does not depend on this flag and stays at 1.
    s.flag_dust1 = 0;
    EXPECT_EQ(layers[3]->iLayerSwitch(), 0);  // ...its updates follow "flag_dust1"
    EXPECT_EQ(layers[2]->iLayerSwitch(), 0);
    EXPECT_EQ(layers[0]->iLayerSwitch(), 1);
    // The radius is the model's own 100, not half the box's width (80) or depth (90).
    EXPECT_EQ(layers[1]->fDustRadius, 100.0f);
    EXPECT_EQ(layers[1]->fDustThickness, 8.0f);
    // The box centre is (-10, 1, 10): the nearest point lies 40 away.
    EXPECT_NEAR(layers[1]->fDustInnerRadius, std::sqrt(40.0f * 40.0f + 1.0f), 1e-3f);
    // Layer 0 has no dust node to measure, so its radius stays 0.
    EXPECT_EQ(layers[0]->fDustRadius, 0.0f);
    s.flag_dust = saved[0], s.flag_dust1 = saved[1], s.flag_dust2 = saved[2];
}

TEST(Dust, OrbitsTheSunAndItsRecordKeepsWhatItOrbits) {
    WorldHarness world(1);
    // The sun has to be in the world before the dust is built: the orbit mission is looked for
    // straight after construction, with no tick between.
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 500.0f, D3DVECTOR(1000, 0, 0));
    const cssBodyModel model = DustModel();
    auto* dust = new cssDust(&model, nullptr, 0, 0.1f, 0.2f, 0.3f, 9.0f, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_GT(dust->iMissionCount(), 0);
    EXPECT_EQ(dust->pGetMission(0)->iType, MISSION_ORBIT_POSsnap_FACEsnap);
    (void)sun;
    // Without a sun: no mission.
    auto* lone = new cssDust(&model, nullptr, 3, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // An empty queue passes and so does another first mission; only the orbit is ruled out.
    EXPECT_TRUE(lone->iMissionCount() == 0 || lone->pGetMission(0)->iType != MISSION_ORBIT_POSsnap_FACEsnap);
    for (bool compact : {false, true}) {
        const std::string data = sBodyRecord(lone, compact);
        if (!compact) {
            EXPECT_NE(data.find(" iOrbiting: 3"), std::string::npos) << data;
        }
        // Built with -1, so the 3 below must come from the record. It is kept although no planet
        // answers to it.
        auto* loaded = new cssDust(&model, nullptr, -1);
        ASSERT_TRUE(bLoadBodyRecord(loaded, data, compact)) << data;
        EXPECT_EQ(loaded->iOrbiting, 3);
    }
}

TEST(Dust, CirclesThePlanetOfItsKeyAndNothingWithoutOne) {
    WorldHarness world(1);
    cssBodyModel planetModel;
    planetModel.name = "PLAN01";
    planetModel.fRadius = 1000.0f;
    const D3DVECTOR at(20000, 0, 5000);
    // Added before the dust, which looks for its planet by key when it is built. The key here is
    // 1.
    new cssPlanet(&planetModel, nullptr, 1, at, at + D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    const cssBodyModel model = DustModel();
    // Orbit value n names the planet of key n - 1.
    auto* dust = new cssDust(&model, nullptr, 2, 0.1f, 0.2f, 0.3f, 0.0f, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_GT(dust->iMissionCount(), 0);
    EXPECT_EQ(dust->pGetMission(0)->iType, MISSION_ORBIT_POSsnap_FACEsnap);
    // The mission moves the layer only as the world ticks: made at the origin, it must stand
    // within 1 of the planet on x and z after three ticks.
    for (int i = 0; i < 3; ++i) world.vTick();
    EXPECT_NEAR(dust->TranslationVector.x, at.x, 1.0f);
    EXPECT_NEAR(dust->TranslationVector.z, at.z, 1.0f);
    // No planet of key 4: the layer stays where it was made.
    auto* lone = new cssDust(&model, nullptr, 5, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    EXPECT_TRUE(lone->iMissionCount() == 0 || lone->pGetMission(0)->iType != MISSION_ORBIT_POSsnap_FACEsnap);
}

TEST(Mist, FollowsItsFieldsCentreInTheFieldsPlaneAndEndsWithoutIt) {
    WorldHarness world(1);
    cssBody* centre = world.pAddMarker(TRANSFORMTYPE_PLANET, 300.0f, D3DVECTOR(100, 50, 0));
    cssBodyModel model;
    model.name = "ARNG01";
    model.nodes = {MakeHolderNode("ARNG01", {MESHALIAS_TRANSLUSCENT}, {-10, -10, 0}, {10, 10, 0})};
    auto* mist = new cssMist(&model, nullptr, 0, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    EXPECT_EQ(mist->iTransformType, TRANSFORMTYPE_MIST);
    EXPECT_NE(mist->pMistNode, nullptr);
    EXPECT_EQ(mist->name.substr(mist->name.size() - 2), "_0");
    // The field is put together by hand with just a centre and a mist. A change to it reaches the
    // mist on the next tick, hence the ticks between the checks.
    auto* g = new OrbitGroup();
    g->Params = std::make_unique<OrbitParams>();
    g->prCentre.vSet(centre);
    g->prMist.vSet(mist);
    world.vTick();
    EXPECT_EQ(mist->TranslationVector.x, 100.0f);
    EXPECT_EQ(mist->TranslationVector.y, 50.0f);
    // Unturned field: the ring's plane is turned a quarter about X.
    EXPECT_NEAR(std::fabs(mist->RotationMatrix._32), 1.0f, 1e-5f);
    // The field's spin leaves the ring's plane alone; its plane angle tilts it.
    g->Params->ast_rot_x = 0.7f;
    world.vTick();
    EXPECT_NEAR(std::fabs(mist->RotationMatrix._32), 1.0f, 1e-5f);
    // A tilt of 0.3 leaves cos(0.3), about 0.955, of the ring's normal along Y. The checks use
    // fabs, so either sense of the quarter turn passes.
    g->Params->ast_plane_angleX = 0.3f;
    world.vTick();
    EXPECT_NEAR(std::fabs(mist->RotationMatrix._32), std::cos(0.3f), 1e-4f);
    // The mist has nothing to follow once the centre is gone, and the next tick marks it
    // destroyed.
    g->prCentre.vSet(nullptr);
    world.vTick();
    EXPECT_TRUE(mist->bDestroyed);
    g->vClear();
    delete g;
    // The glow by the viewer's distance from the ring's plane.
    EXPECT_EQ(fMistGlow(D3DVECTOR(0, 90000, 5), D3DVECTOR(0, 1, 0), 180000.0f, 0.0f, 1.0f), 0.5f);
    // 900000 / 180000 is 5, which is held at the upper bound 1.
    EXPECT_EQ(fMistGlow(D3DVECTOR(0, 900000, 5), D3DVECTOR(0, 1, 0), 180000.0f, 0.0f, 1.0f), 1.0f);
    // On the plane itself the lower bound 0.2 remains; the 5 along z runs within the plane and
    // does not count.
    EXPECT_EQ(fMistGlow(D3DVECTOR(0, 0, 5), D3DVECTOR(0, 1, 0), 180000.0f, 0.2f, 1.0f), 0.2f);
}

// A ring glows by the viewer's distance from its plane over the world's mist distance.
TEST(Mist, GlowsByTheViewersDistanceOverTheWorldsMistDistance) {
    WorldHarness world(1);
    cssBodyModel model;
    model.name = "ARNG01";
    model.nodes = {MakeHolderNode("ARNG01", {MESHALIAS_TRANSLUSCENT}, {-10, -10, 0}, {10, 10, 0})};
    auto* mist = new cssMist(&model, nullptr, 0, 0, 0, 0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // With bounds 0 and 1 the glow equals the plain ratio of the two distances.
    mist->pMistNode->fx.fLow = 0.0f;
    mist->pMistNode->fx.fHigh = 1.0f;
    struct Eye : PlayerView {
        bool bGetViewerEye(D3DVECTOR* eye) override {
            *eye = D3DVECTOR(0.0f, 0.0f, 45000.0f);
            return true;
        }
    } viewer;
    struct Scenery : BodySceneryValues {
        float fDistance = 180000.0f;
        float fMistDistance() override { return fDistance; }
    } scenery;
    // The scopes put both objects in place for the rest of the test. Declared after the objects
    // they point to, they end before them.
    const qel::Installed<PlayerView>::Scope viewScope{&viewer};
    const qel::Installed<BodySceneryValues>::Scope sceneryScope{&scenery};
    // The ring lies in the plane z = 0 (its matrix's third row is its normal).
    mist->vUpdWorldMatrix();
    // No tick runs in this test, so the matrix was brought up to date by hand. Checking the normal
    // first keeps a wrong plane from showing up as a wrong glow.
    ASSERT_NEAR(std::fabs(mist->WorldMatrix._33), 1.0f, 1e-5f);
    // 45000 / 180000 = 0.25, then 45000 / 90000 = 0.5: changing the distance between calls shows
    // that it is read anew each time.
    for (float distance : {180000.0f, 90000.0f}) {
        scenery.fDistance = distance;
        mist->vUpdAliases(1.0f);
        EXPECT_NEAR(mist->fGlow, 45000.0f / distance, 1e-5f) << distance;
    }
}

TEST(Special, IsPlainSceneryWithTheBodysRecord) {
    WorldHarness world(1);
    cssBodyModel model;
    model.name = "SPEC01";
    auto* special = new cssSpecial(&model, nullptr, D3DVECTOR(4, 5, 6), D3DVECTOR(4, 5, 7));
    EXPECT_EQ(special->iTransformType, TRANSFORMTYPE_SPECIAL);
    EXPECT_EQ(special->IsCollidable, 0);
    for (bool compact : {false, true}) {
        const std::string data = sBodyRecord(special, compact);
        // Built without a place, so the position and the id compared below must come from the
        // record.
        auto* loaded = new cssSpecial(&model, nullptr, -1);
        ASSERT_TRUE(bLoadBodyRecord(loaded, data, compact));
        EXPECT_EQ(loaded->TranslationVector.y, 5.0f);
        EXPECT_EQ(loaded->BodyId, special->BodyId);
    }
}
