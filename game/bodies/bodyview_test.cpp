// What a body shows the viewer: its in-view state against the camera's
// frustum and the fog of war, the level of detail it chooses, the pick test,
// the alias queries of its model, lookups in its coarser models, the muzzle
// of a weapon mount with a barrel and the exhaust points of a booster cap.
#include <gtest/gtest.h>

#include "game/bodies/weapons.h"
#include "game/scene/camera.h"
#include "game/world/testing/worldharness.h"

namespace {

using L = cssBodyComponentLookup;

BodyNode Node(const char* name, int type, const D3DVECTOR& lo = D3DVECTOR(-1, -1, -1),
              const D3DVECTOR& hi = D3DVECTOR(1, 1, 1)) {
    BodyNode n;
    n.name = name;
    n.iAliasType = type;
    n.rMin = lo;
    n.rMax = hi;
    n.iVertexCount = 8;
    return n;
}

// A body with a box of half size 1 around its centre, at a place.
cssBody* Boxed(WorldHarness& world, int kind, const D3DVECTOR& at) {
    cssBody* body = world.pAddMarker(kind, 1.0f, at);
    body->model.nodes = {Node("HULL01", MESHALIAS_NONE)};
    body->vUpdWorldMatrix();
    return body;
}

// A viewer of one player (the drawing's fog of war).
class Viewer : public PlayerView {
public:
    int iViewer = -1;
    int iViewingPlayer() override { return iViewer; }
};

struct TuningScope {
    BodyTuning saved = g_BodyTuning;
    ~TuningScope() { g_BodyTuning = saved; }
};

}  // namespace

TEST(BodyView, TheFrustumGivesWhollyPartlyOrNotInView) {
    // The camera at the origin looking along +z: the default field of view
    // has slopes of tan(0.463) = 0.5, the near plane 1.
    const struct {
        D3DVECTOR at;
        int clip;
        int expected;
    } cases[] = {
        {D3DVECTOR(0, 0, 100), 1, 1},     // ahead: wholly inside
        {D3DVECTOR(0, 0, -100), 1, 0},    // behind the eye
        {D3DVECTOR(50, 0, 100), 1, 2},    // across the right edge (49 in, 51 out at z 100)
        {D3DVECTOR(200, 0, 100), 1, 0},   // right of the view
        {D3DVECTOR(0, 0, 0.5f), 1, 2},    // across the near plane
        {D3DVECTOR(0, 0, -100), 0, 2},    // not clipped: always partly in view
    };
    for (const auto& c : cases) {
        WorldHarness world(1);
        cssCamera camera;
        cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, c.at);
        body->IsClip = c.clip;
        EXPECT_EQ(body->bIsInView(&camera, nullptr), c.expected) << c.at.x << " " << c.at.z;
        EXPECT_EQ(body->bInView, c.expected);
    }
    // Ahead at 100 the box's half width 1 is 1 / (100 x 0.5) of the half screen.
    WorldHarness world(1);
    cssCamera camera;
    cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 100));
    body->bIsInView(&camera, nullptr);
    EXPECT_NEAR(body->fProjectedWidth, 0.02f, 1e-4f);
    EXPECT_NEAR(body->fProjectedSize, 0.0004f, 1e-5f);
    EXPECT_NEAR(body->fSurfaceDistance, 99.0f, 1e-3f);
}

TEST(BodyView, FogOfWarHidesWhatTheViewersTeamHasNotDetected) {
    TuningScope tuning;
    g_BodyTuning.bFogOfWar = 1;
    WorldHarness world(2);
    Viewer viewer;
    viewer.iViewer = 1;
    qel::Installed<PlayerView>::Scope scope(&viewer);
    cssCamera camera;
    const int team = Players_Table().iTeam(1);
    ASSERT_GE(team, 0);
    cssBody* ship = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 100));
    cssBody* rock = Boxed(world, TRANSFORMTYPE_ASTEROID, D3DVECTOR(0, 0, 100));
    ship->iFogowar = rock->iFogowar = 0;
    EXPECT_EQ(ship->bIsInView(&camera, nullptr), 0);
    EXPECT_EQ(rock->bIsInView(&camera, nullptr), 1);  // asteroids are always seen
    ship->iFogowar = 1u << (team * 2);
    EXPECT_EQ(ship->bIsInView(&camera, nullptr), 1);
    // Without fog of war everything is seen.
    ship->iFogowar = 0;
    g_BodyTuning.bFogOfWar = 0;
    EXPECT_EQ(ship->bIsInView(&camera, nullptr), 1);
}

TEST(BodyView, SmallBodiesAreCulledBelowTheMinimumScreenSize) {
    TuningScope tuning;
    WorldHarness world(1);
    cssCamera camera;
    cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 100));
    g_BodyTuning.bCullSmallBodies = 1;
    g_BodyTuning.fMinScreenX = g_BodyTuning.fMinScreenY = 0.05f;  // larger than 0.02
    EXPECT_EQ(body->bIsInView(&camera, nullptr), 0);
    g_BodyTuning.fMinScreenX = g_BodyTuning.fMinScreenY = 0.01f;
    EXPECT_EQ(body->bIsInView(&camera, nullptr), 1);
    g_BodyTuning.bCullSmallBodies = 0;
    g_BodyTuning.fMinScreenX = g_BodyTuning.fMinScreenY = 0.05f;
    EXPECT_EQ(body->bIsInView(&camera, nullptr), 1);
}

TEST(BodyView, TheLevelOfDetailFollowsTheThresholdsWithinTheLimits) {
    TuningScope tuning;
    g_BodyTuning.bFixedLOD = 0;
    const float table[9] = {0.5f, 0.1f, 0.0f};
    std::copy(std::begin(table), std::end(table), g_BodyTuning.afLOD);
    g_BodyTuning.iMinLOD = 0;
    g_BodyTuning.iMaxLOD = 3;
    const struct {
        float size;
        int models;
        int minimum, maximum;
        int level;
    } cases[] = {
        {0.2f, 4, 0, 3, 1},   // the first threshold at or below the size
        {0.05f, 4, 0, 3, 2},  // none: the count of thresholds
        {0.05f, 2, 0, 3, 1},  // lowered to the last model
        {0.9f, 4, 0, 3, 0},
        {0.9f, 4, 1, 3, 1},   // raised to the minimum
        {0.05f, 4, 0, 1, 1},  // lowered to the maximum
    };
    for (const auto& c : cases) {
        WorldHarness world(1);
        cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 100));
        for (int m = 1; m < c.models; ++m) {
            cssBodyModel coarse;
            coarse.nodes = {Node("HULL01", MESHALIAS_NONE)};
            body->model.otherModels.push_back(coarse);
        }
        g_BodyTuning.iMinLOD = c.minimum;
        g_BodyTuning.iMaxLOD = c.maximum;
        body->fProjectedSize = c.size;
        EXPECT_EQ(body->vSelectLOD(nullptr), c.models);
        EXPECT_EQ(body->iLevelOfDetail, c.level) << c.size << " " << c.models;
        // The meshes of the chosen model are marked to be drawn.
        EXPECT_EQ(body->iPrepareLODMeshes(7), 7);
        EXPECT_EQ(body->model.pGetModel(c.level)->nodes[0].iRenderState, 2);
    }
    // A fixed level is taken when the instance has it.
    WorldHarness world(1);
    cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 100));
    body->model.otherModels.resize(2);
    g_BodyTuning.bFixedLOD = 1;
    g_BodyTuning.iFixedLOD = 2;
    body->vSelectLOD(nullptr);
    EXPECT_EQ(body->iLevelOfDetail, 2);
    g_BodyTuning.iFixedLOD = 5;  // beyond the models: the level stays
    body->vSelectLOD(nullptr);
    EXPECT_EQ(body->iLevelOfDetail, 2);
}

TEST(BodyView, ThePickTestAnswersTheFrontDepthOfTheBox) {
    WorldHarness world(1);
    cssCamera camera;
    cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 100));
    ASSERT_EQ(body->bIsInView(&camera, nullptr), 1);
    EXPECT_NEAR(body->fHitTest(0, 0, 0.0f, 0.0f, &camera, nullptr), 99.0f, 1e-3f);
    EXPECT_EQ(body->fHitTest(0, 0, 0.5f, 0.0f, &camera, nullptr), -1.0f);  // beside the box
    body->iDisplayFlag = 0;
    EXPECT_EQ(body->fHitTest(0, 0, 0.0f, 0.0f, &camera, nullptr), -1.0f);
    body->iDisplayFlag = 1;
    body->bInView = 0;
    EXPECT_EQ(body->fHitTest(0, 0, 0.0f, 0.0f, &camera, nullptr), -1.0f);
}

TEST(BodyAliases, QueriesFindTheUVBillboardAndLightAliasesOfModelZero) {
    WorldHarness world(1);
    cssBody* body = Boxed(world, TRANSFORMTYPE_BODY, D3DVECTOR(0, 0, 0));
    BodyNode uv = Node("UVAN01", MESHALIAS_UV);
    uv.fx.iFrame = 9;
    uv.fx.iFrameStart = 2;
    uv.fx.bFinished = 1;
    BodyNode board = Node("BILL01", MESHALIAS_BILLBOARD);
    board.bHasBody = 1;
    BodyNode bare = Node("BILL02", MESHALIAS_BILLBOARD);
    BodyNode light = Node("LAMP02", MESHALIAS_LIGHT);
    light.fx.bLight = 1;
    body->model.nodes.push_back(uv);
    body->model.nodes.push_back(board);
    body->model.nodes.push_back(bare);
    body->model.nodes.push_back(light);

    BodyNode* started = body->pStartUVAlias(0, "UVAN");
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->fx.iUVState, 27);
    EXPECT_EQ(started->fx.iFrame, 2);
    EXPECT_EQ(started->fx.bFinished, 0);
    EXPECT_EQ(body->pStartUVAlias(1, "UVAN"), nullptr);

    EXPECT_EQ(body->pGetBillboardAlias(0, "BILL"), body);
    EXPECT_EQ(body->pGetBillboardAlias(1, "BILL"), nullptr);  // its mesh carries no body

    EXPECT_EQ(body->iGetLightAliasValue(-1, "LAMP"), 1);  // the first that exists: LAMP02
    EXPECT_EQ(body->iGetLightAliasValue(0, "LAMP"), 0);   // no LAMP01
}

TEST(BodyLookups, ReachTheCoarserModelsOfTheInstance) {
    cssBodyModel m;
    m.nodes = {Node("GUN01", MESHALIAS_TRANSFORM), Node("GUN02", MESHALIAS_TRANSFORM)};
    cssBodyModel coarse;
    coarse.nodes = {Node("GUN01", MESHALIAS_TRANSFORM)};
    m.otherModels.push_back(coarse);
    EXPECT_EQ(m.iModels(), 2);
    EXPECT_EQ(L::pprGetComponents(&m, 0, "GUN", MESHALIAS_TRANSFORM).size(), 2u);
    const std::vector<BodyNode*> one = L::pprGetComponents(&m, 1, "GUN", MESHALIAS_TRANSFORM);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], &m.otherModels[0].nodes[0]);
    EXPECT_EQ(L::pvGetComponent(&m, 1, "GUN", MESHALIAS_TRANSFORM, 0), &m.otherModels[0].nodes[0]);
    EXPECT_TRUE(L::pprGetComponents(&m, 2, "GUN", MESHALIAS_TRANSFORM).empty());  // no such model
    EXPECT_EQ(L::pvGetComponent(&m, -1, "GUN", MESHALIAS_TRANSFORM, 0), nullptr);
}

TEST(WeaponMuzzle, AMountWithABarrelFiresFromItsPivotAlongTheBarrel) {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f);
    cssBodyModel model;
    model.name = "ship";
    model.fRadius = 5.0f;
    // Facing +x: the body's +z turns to +x.
    cssShip* ship = world.pAddShip(&model, &type.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(20, 0, 0));
    BodyNode mount = Node("GUN01", MESHALIAS_TRANSFORM, D3DVECTOR(3, 0, -1), D3DVECTOR(5, 0, 1));
    mount.bHasTip = 1;
    mount.rBarrelPivot = D3DVECTOR(0, 0, 1);
    mount.rTip = D3DVECTOR(0, 0, 3);
    D3DVECTOR pivot, barrel;
    cssBodyWeapon::vGetMountFrame(ship, &mount, &pivot, &barrel);
    EXPECT_NEAR(pivot.x, 11.0f, 1e-4f);
    EXPECT_NEAR(pivot.y, 0.0f, 1e-4f);
    EXPECT_NEAR(pivot.z, 0.0f, 1e-4f);
    EXPECT_NEAR(barrel.x, 2.0f, 1e-4f);  // not normalised
    EXPECT_NEAR(barrel.z, 0.0f, 1e-4f);
    // Without a tip: the box centre and the hull's forward axis.
    mount.bHasTip = 0;
    cssBodyWeapon::vGetMountFrame(ship, &mount, &pivot, &barrel);
    EXPECT_NEAR(pivot.x, 10.0f, 1e-4f);
    EXPECT_NEAR(pivot.z, -4.0f, 1e-4f);
    EXPECT_NEAR(barrel.x, 1.0f, 1e-4f);
}

TEST(Exhausts, EveryGroupOfCapVerticesGivesItsOwnPoint) {
    cssBodyModel m;
    m.name = "ship";
    BodyNode cap = Node("BCAP01", MESHALIAS_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(6, 3, 0));
    cap.iVertexCount = 10;  // two groups of four; the last two vertices make no point
    cap.points = {D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0), D3DVECTOR(0, 2, 0), D3DVECTOR(1, 2, 0),
                  D3DVECTOR(4, 0, 0), D3DVECTOR(6, 0, 0), D3DVECTOR(4, 3, 0), D3DVECTOR(6, 3, 0),
                  D3DVECTOR(9, 9, 9), D3DVECTOR(9, 9, 9)};
    m.nodes = {cap};
    cssBodyEngine engine;
    engine.vInitExhaust(&m, 10.0f);
    ASSERT_EQ(engine.iExhaustPoints, 2);
    EXPECT_FLOAT_EQ(engine.pExhaustPoints[0].rCentre.x, 0.5f);
    EXPECT_FLOAT_EQ(engine.pExhaustPoints[0].rCentre.y, 1.0f);
    EXPECT_FLOAT_EQ(engine.pExhaustPoints[0].rCentre.z, 0.5f);  // raised by 0.05 x the radius
    EXPECT_FLOAT_EQ(engine.pExhaustPoints[0].fSize, 1.0f);
    EXPECT_FLOAT_EQ(engine.pExhaustPoints[1].rCentre.x, 5.0f);
    EXPECT_FLOAT_EQ(engine.pExhaustPoints[1].fSize, 2.0f);
    // The cap itself is not drawn.
    EXPECT_EQ(m.nodes[0].uDrawFlags & 1u, 0u);
}
