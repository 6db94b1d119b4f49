// What a body with a drawn model instance gives the frame: the model of its
// level of detail with model 0's booster and atmosphere meshes, the lights
// of model 0, the glow its boosters set on the drawn model, and the far
// meshes' distances; and the trail of a "ghost" body that follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/computer.h"
#include "game/bodies/lights.h"
#include "game/bodies/subsystem.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/submask.h"
#include "game/scene/camera.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"
#include "game/world/testing/worldharness.h"

namespace {

// One submesh of three vertices; its mask is its name's token's.
void Sub(cssObjMesh& set, const char* name, uint32_t extra = 0) {
    auto* s = new PodSubmesh;
    std::snprintf(s->acName, sizeof s->acName, "%s", name);
    std::snprintf(s->acTypeName, sizeof s->acTypeName, "%s", name);
    s->uMask = iGetSubMask(name) | extra;
    s->pOwner = &set;
    for (int i = 0; i < 3; ++i) {
        PodVertex v;
        v.x = float(i);
        v.y = float(i % 2);
        v.nz = -1.0f;
        s->vertices.push_back(v);
    }
    s->indices = {0, 1, 2};
    set.submeshes.push_back(s);
    set.iTotalVertices += 3;
    set.iTotalIndices += 3;
}

// A model instance of the mesh sets (model 0, 1, ...) built in code, with
// its own state object.
struct Instance {
    std::vector<std::unique_ptr<cssObjMesh>> sets;
    std::unique_ptr<cssObject> object = std::make_unique<cssObject>(static_cast<const cssObject*>(nullptr));

    explicit Instance(const std::vector<std::vector<std::string>>& models) {
        std::snprintf(object->acName, sizeof object->acName, "%s", "lodship");
        TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
        TransformStateEntry* transforms[] = {&world, nullptr};
        object->pStates = new cssStatesObject(nullptr, nullptr, nullptr, nullptr, transforms);
        object->models.clear();
        for (const auto& names : models) {
            sets.push_back(std::make_unique<cssObjMesh>());
            for (const std::string& n : names) Sub(*sets.back(), n.c_str());
            object->models.push_back(std::make_unique<cssModel>(sets.back().get(), D3DVECTOR{1, 1, 1}, object->pStates, false));
        }
        object->iModelCount = static_cast<int32_t>(models.size());
        object->models.emplace_back();
    }
};

std::vector<std::string> Drawn() {
    std::vector<std::string> out;
    for (int i = 0; i <= pRenderList->iLast; ++i) out.push_back(static_cast<cssMesh*>(pRenderList->ppData[i])->acName);
    std::sort(out.begin(), out.end());
    return out;
}

// A body of the instance's nodes with the instance bound.
cssBody* Drawable(WorldHarness& world, Instance& made, const D3DVECTOR& at = D3DVECTOR(0, 0, 100)) {
    std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*made.object);
    cssBody* body = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, at);
    body->model = *nodes;
    body->vSetModelInstance(std::move(made.object));
    return body;
}

struct RenderListScope {
    RenderListScope() {
        RenderList_vCreate();
        pRenderList->vClear();
    }
    ~RenderListScope() { RenderList_vDestroy(); }
};

}  // namespace

TEST(BodyDrawing, TheChosenLevelsModelIsDrawnWithModelZerosBoosterAndAtmosphereMeshes) {
    WorldHarness world(1);
    Instance made({{"HULL01_S01", "BOST01_S01", "ATMO01_S01", "WING01_S01"}, {"HULL02_S01"}});
    cssBody* body = Drawable(world, made);
    ASSERT_EQ(body->model.iModels(), 2);
    EXPECT_EQ(body->model.nodes[0].pMesh, body->pInstance->pGetMesh(0, 0, 0));
    const struct {
        int level;
        std::vector<std::string> drawn;
    } cases[] = {
        {0, {"ATMO01_S01", "BOST01_S01", "HULL01_S01", "WING01_S01"}},
        {1, {"ATMO01_S01", "BOST01_S01", "HULL02_S01"}},
    };
    for (const auto& c : cases) {
        RenderListScope list;
        body->iLevelOfDetail = c.level;
        body->bInView = 1;
        body->vAddToRenderList(nullptr, nullptr);
        EXPECT_EQ(Drawn(), c.drawn) << "level " << c.level;
    }
    // Out of view, or not displayed, nothing is drawn.
    RenderListScope list;
    body->bInView = 0;
    body->vAddToRenderList(nullptr, nullptr);
    EXPECT_TRUE(Drawn().empty());
    // A part the components hide is not drawn.
    body->bInView = 1;
    body->iLevelOfDetail = 0;
    body->model.nodes[3].uDrawFlags &= ~1u;
    body->vAddToRenderList(nullptr, nullptr);
    EXPECT_EQ(Drawn(), (std::vector<std::string>{"ATMO01_S01", "BOST01_S01", "HULL01_S01"}));
    world.vClear();
}

TEST(BodyDrawing, ModelZerosLightsJoinTheFrameAndBoosterGlowReachesTheDrawnModel) {
    WorldHarness world(1);
    // "~" makes a light, "*" a glow.
    Instance made({{"HULL01_S01", "LITE01~S01", "BOOS01*S01"}});
    cssBody* body = Drawable(world, made);
    cssScene scene(0, 0, 320, 240);
    {
        RenderListScope list;
        body->bInView = 0;  // lights shine even when the body is out of view
        body->vAddToRenderList(&scene, nullptr);
        EXPECT_EQ(scene.FrameLights.iLast, 0);
        scene.FrameLights.vClear();
    }
    BodyNode* booster = body->model.pFind("BOOS01", MESHALIAS_GLOW);
    ASSERT_NE(booster, nullptr);
    cssMeshAliasGlow* glow = booster->pGlowEffect();
    ASSERT_NE(glow, nullptr);
    cssBodyBooster boosters;
    boosters.vCollectBoosters(&body->model);
    ASSERT_EQ(boosters.iBoosterCount(), 1);
    boosters.vSetBoosterGlow(0, 1.7f);
    EXPECT_FLOAT_EQ(glow->I.fIntensity, 1.0f);
    boosters.vSetBoosterGlow(0, 0.25f);
    EXPECT_FLOAT_EQ(glow->I.fIntensity, 0.25f);
    EXPECT_FLOAT_EQ(booster->fGlow, 0.25f);
    // The alias step of the body runs the drawn model's effects: a glow on
    // its own fade brightens by its step each update.
    glow->I.fIntensityInc = 0.125f;
    glow->vSetMode(ALIASMODE_GLOW_AUTO);
    body->vUpdAliases(1.0f);
    EXPECT_FLOAT_EQ(glow->I.fIntensity, 0.375f);
    world.vClear();
}

TEST(BodyDrawing, PoweringUpOrDownFadesTheLightsGlowByThePowerRate) {
    WorldHarness world(1);
    Instance made({{"HULL01_S01", "LITE01*S01", "NOSE01*S01"}});
    cssBody* body = Drawable(world, made);
    body->pSubSystem = std::make_unique<cssBodySubSystem>();
    body->pSubSystem->pLite = std::make_unique<cssBodyLite>(&body->model);
    const cssBodyLite& lights = *body->pSubSystem->pLite;
    ASSERT_EQ(lights.iLightCount(), 2);
    cssMeshAliasGlow* lite = lights.ppLights[0]->pGlowEffect();
    cssMeshAliasGlow* nose = lights.ppLights[1]->pGlowEffect();
    ASSERT_NE(lite, nullptr);
    ASSERT_NE(nose, nullptr);
    lite->I.fIntensity = nose->I.fIntensity = 0.5f;
    lite->vSetMode(ALIASMODE_GLOW_NONE);
    nose->vSetMode(ALIASMODE_GLOW_NONE);

    // Without the power steps (event flag -1) the lights keep what they do.
    body->bSetPowerLevel(body, 0.05f, -1);
    body->vUpdAliases(1.0f);
    EXPECT_FLOAT_EQ(lite->I.fIntensity, 0.5f);

    body->bSetPowerLevel(body, 0.25f, 0);
    EXPECT_EQ(lite->iMode, ALIASMODE_GLOW_AUTO);
    EXPECT_FLOAT_EQ(nose->I.fIntensityInc, 0.25f);
    body->vUpdAliases(1.0f);
    EXPECT_FLOAT_EQ(lite->I.fIntensity, 0.75f);
    EXPECT_FLOAT_EQ(nose->I.fIntensity, 0.75f);

    // Powering down at once dims them to their least and stops there.
    body->bSetPower(body, -20.0f, 0);
    body->vUpdAliases(1.0f);
    EXPECT_FLOAT_EQ(lite->I.fIntensity, lite->I.fIntensityMin);
    EXPECT_EQ(lite->iMode, ALIASMODE_GLOW_NONE);
    world.vClear();
}

TEST(BodyDrawing, AFarMeshIsAMillionUnitsFartherAndNeverPullsTheNearPlaneIn) {
    WorldHarness world(1);
    cssBody* body = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(0, 0, 100));
    BodyNode hull, far;
    hull.name = "HULL01";
    far.name = "SKY01";
    far.uMeshFlags = SUBMASK_SORTFIRST;
    hull.rMin = far.rMin = D3DVECTOR(-1, -1, -1);
    hull.rMax = far.rMax = D3DVECTOR(1, 1, 1);
    body->model.nodes = {hull, far};
    body->vUpdWorldMatrix();
    cssCamera camera;
    cssScene scene(0, 0, 320, 240);
    scene.vSetNearPlane(1000.0f);
    body->vUpdMeshDistances(&camera, &scene, D3DVECTOR(0, 0, 100));
    EXPECT_NEAR(body->model.nodes[1].fCameraDistance - body->model.nodes[0].fCameraDistance, 1000000.0f, 1.0f);
    EXPECT_LT(scene.fGetNearPlane(), 100.0f);  // pulled in by the hull alone
    world.vClear();
}

TEST(BodyDrawing, AGhostBodysTrailFollowsItEveryFrame) {
    struct Trails : BodyEffects {
        std::vector<cssBody*> built;
        void vBuildTrail(cssBody* body) override { built.push_back(body); }
    } trails;
    WorldHarness world(1);
    qel::Installed<BodyEffects>::Scope scope(&trails);
    cssBody* plain = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(0, 0, 0));
    cssBody* ghost = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(10, 0, 0));
    ghost->prSpermy = std::make_unique<cssParticleTrail>();
    ghost->prSpermy->vInit(ghost);
    plain->vUpd(1.0f, nullptr);
    ghost->vUpd(1.0f, nullptr);
    ghost->vUpd(1.0f, nullptr);
    EXPECT_EQ(trails.built, (std::vector<cssBody*>{ghost, ghost}));
    world.vClear();
}

namespace {
// A mine the viewer does not know as one shows only its rock: of the chosen
// level the "ASS" meshes; shown as itself it draws whole, and its meshes
// keep their clip modes.
TEST(BodyDrawing, ADisguisedAsteroidDrawsOnlyItsRock) {
    WorldHarness world(1);
    Instance made({{"ASS01_S01", "MINE01_S01", "ass02_S01"}});
    std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*made.object);
    nodes->name = "AST14";
    auto* rock = new cssAsteroid(nodes.get(), nullptr, D3DVECTOR(0, 0, 100), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    rock->vSetModelInstance(std::move(made.object));
    rock->bInView = 1;
    rock->iLevelOfDetail = 0;
    cssBodyModel rich;
    rich.name = "AST71";
    for (const cssBodyModel* disguise : {static_cast<const cssBodyModel*>(&rich), static_cast<const cssBodyModel*>(nullptr)}) {
        RenderListScope list;
        rock->pDisguiseLevel = disguise;
        rock->vAddToRenderList(nullptr, nullptr);
        const std::vector<std::string> rockOnly = {"ASS01_S01", "ass02_S01"};
        const std::vector<std::string> whole = {"ASS01_S01", "MINE01_S01", "ass02_S01"};
        EXPECT_EQ(Drawn(), disguise ? rockOnly : whole);
        EXPECT_EQ(rock->pInstance->pGetMesh(0, 0, 1)->bDrawVisible, 2);
    }
    world.vClear();
}
}  // namespace

namespace {
// A body made only to be drawn (the effects' canvas, made by the first frame
// that draws them) takes none of the world's numbers: the world's next body
// gets the BodyId and body transform id it gets without it, so a peer that
// draws and one that does not go on naming their bodies alike.
TEST(BodyDrawing, ADrawingOnlyBodyTakesNoneOfTheWorldsNumbers) {
    WorldHarness world(1);
    const int32_t nextBody = cssBody::iBodyIdCounter, nextTransform = cssBodyTransform::iBodyTransformIdCounter;
    const size_t listed = cssBodyTransform::AllBodyTransforms().size(), bodies = cssBody::AllBodies().size();
    {
        cssBody canvas(TRANSFORMTYPE_BODY, nullptr);
        EXPECT_EQ(canvas.BodyId, -1);
        EXPECT_EQ(canvas.iBodyTransformId, -1);
        EXPECT_EQ(cssBodyTransform::AllBodyTransforms().size(), listed);
        EXPECT_EQ(cssBody::AllBodies().size(), bodies);
    }
    const cssBody* next = world.pAddMarker(TRANSFORMTYPE_BODY, 1.0f, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(next->BodyId, nextBody);
    EXPECT_EQ(next->iBodyTransformId, nextTransform);
    world.vClear();
}
}  // namespace
