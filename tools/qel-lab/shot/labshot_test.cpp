// The lab picture's drawn hulls and framing, without a device.
#include "tools/qel-lab/shot/labshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/ship.h"
#include "game/effects/effects.h"
#include "game/effects/effectsinstall_test_support.h"
#include "game/foundation/vecmath.h"
#include "game/foundation/list.h"
#include "game/models/mesh.h"
#include "game/scene/camera.h"
#include "game/players/playertable.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldrender.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

float fLength(const D3DVECTOR& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The view that frames the ships: it looks at `target`, and not along an
// axis.
LabShotView FramedView(const std::vector<D3DVECTOR>& centres, const std::vector<float>& radii, float tanHalf,
                       const D3DVECTOR& target) {
    LabShotView view;
    EXPECT_TRUE(LabShot_bFrameDensest(centres, radii, tanHalf, &view));
    EXPECT_LT(fLength(view.target - target), 1.0f);
    const D3DVECTOR look = view.target - view.eye;
    for (float axis : {look.x, look.y, look.z}) EXPECT_GT(std::fabs(axis), fLength(look) * 0.2f);
    return view;
}

// Every index names a vertex, every vertex is opaque.
void vExpectWellFormed(const LabHullMesh& mesh) {
    ASSERT_FALSE(mesh.indices.empty());
    EXPECT_EQ(mesh.indices.size() % 3, 0u);
    for (uint16_t i : mesh.indices) ASSERT_LT(i, mesh.vertices.size());
    for (const LabHullMesh::Vertex& v : mesh.vertices) ASSERT_EQ(v.color >> 24, 0xFFu);
}

// The body each unit class and type is drawn as.
TEST(LabShot, EachKindOfShipGetsItsHull) {
    struct Case {
        int unitClass, unitType;
        LabHull hull;
    } const cases[] = {
        {SHIP_FIGHTER, LIGHT_FIGHTER, LabHull::Fighter},
        {SHIP_FIGHTER, HEAVY_FIGHTER, LabHull::HeavyFighter},
        {SHIP_CORVETTE, SHUTTLE, LabHull::HeavyFighter},
        {SHIP_CAPITAL, DESTROYER, LabHull::Destroyer},
        {SHIP_CAPITAL, BATTLE_CRUISER, LabHull::Destroyer},
        {SHIP_CAPITAL, CARRIER, LabHull::Carrier},
        {SHIP_CAPITAL, LIGHT_CARRIER, LabHull::Carrier},
        {STRUCTURE, SPACEPORT, LabHull::Station},
        {SHIP_SPECIAL, BASE1, LabHull::Station},
    };
    WorldHarness world;
    cssBodyModel model;
    model.name = "lab";
    model.fRadius = 6.0f;
    for (const Case& c : cases) {
        TestUnitType type(c.unitClass, c.unitType, 100.0f, 0.0f, 5.0f, 2.0f, 2.0f);
        cssShip* ship = world.pAddShip(&model, &type.type, 0, {0, 0, 0}, {0, 0, 1});
        EXPECT_EQ(LabShot_eHullFor(*ship), c.hull) << "class " << c.unitClass << " type " << c.unitType;
        world.vClear();
    }
    // A character is a figure, whatever its type.
    TestUnitType fighter(SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 5.0f, 2.0f, 2.0f);
    cssShip* figure = world.pAddShip(&model, &fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    figure->iTransformType = TRANSFORMTYPE_CHARACTER;
    EXPECT_EQ(LabShot_eHullFor(*figure), LabHull::Figure);
    // An asteroid is a rock, whatever its type.
    figure->iTransformType = TRANSFORMTYPE_ASTEROID;
    EXPECT_EQ(LabShot_eHullFor(*figure), LabHull::Rock);
    world.vClear();
}

// The drawn figure reads for both races, fills the sphere of the radius it
// is given (no corner beyond it, some on it) and is centred along its
// length; a portal and an energy sphere have their drawn gate and disc;
// every kind the sample set has a model of has no drawn hull.
TEST(LabShot, TheFigureFillsItsBodysSphere) {
    for (LabHull hull : {LabHull::Figure})
        for (int race : {0, 1})
            for (float radius : {1.0f, 8.0f, 200.0f}) {
                SCOPED_TRACE(testing::Message() << "hull " << int(hull) << " race " << race << " radius " << radius);
                std::string error;
                const LabHullMesh mesh =
                    LabShot_HullMesh(LabShot_sHullDescription(hull, race), radius, 0x70A0E0u, error);
                ASSERT_TRUE(error.empty()) << error;
                vExpectWellFormed(mesh);
                float reach = 0.0f, front = -1e30f, back = 1e30f;
                for (const LabHullMesh::Vertex& v : mesh.vertices) {
                    reach = std::max(reach, fLength(D3DVECTOR(v.x, v.y, v.z)));
                    front = std::max(front, v.z), back = std::min(back, v.z);
                }
                EXPECT_LE(reach, radius * 1.001f);
                EXPECT_GE(reach, radius * 0.99f);
                // Centred on its box along the ship's length.
                EXPECT_NEAR(front, -back, radius * 0.01f);
            }
    EXPECT_FALSE(LabShot_sHullDescription(LabHull::Gate, 0).empty());
    EXPECT_FALSE(LabShot_sHullDescription(LabHull::Sphere, 0).empty());
    for (LabHull hull : {LabHull::None, LabHull::Fighter, LabHull::Carrier, LabHull::Missile, LabHull::Planet})
        EXPECT_TRUE(LabShot_sHullDescription(hull, 0).empty());
}

// The scene's dressing is drawn: the star fields as shells of stars on the
// unit sphere (their world matrix scales them out), the dust across its box,
// the mist as a ring; a ship gets none from it, and nothing is given twice.
TEST(LabShot, TheScenesDressingGetsItsMeshes) {
    WorldHarness world;
    cssBodyModel dressing;
    dressing.name = "dressing";
    dressing.nodes = {BodyNode()};
    dressing.nodes[0].name = "DUST01";
    dressing.nodes[0].rMin = D3DVECTOR(-500, -5, -500);
    dressing.nodes[0].rMax = D3DVECTOR(500, 5, 500);
    struct Case {
        int kind;
        bool given;
    } const cases[] = {{TRANSFORMTYPE_STARFIELD, true}, {TRANSFORMTYPE_DUST, true}, {TRANSFORMTYPE_MIST, true},
                       {TRANSFORMTYPE_SHIP, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        cssBody* body = world.pAddMarker(c.kind, 10.0f, D3DVECTOR(0, 0, 0));
        body->model = dressing;
        EXPECT_EQ(LabShot_bGiveScenery(body), c.given);
        ASSERT_EQ(body->meshes.size(), c.given ? 1u : 0u);
        EXPECT_FALSE(LabShot_bGiveScenery(body));
        if (!c.given) continue;
        const cssMesh& m = *body->meshes[0];
        ASSERT_FALSE(m.indices.empty());
        for (uint16_t i : m.indices) ASSERT_LT(i, m.vertices.size());
        for (const D3DLVERTEX& v : m.vertices) {
            const float r = fLength(D3DVECTOR(v.x, v.y, v.z));
            if (c.kind == TRANSFORMTYPE_STARFIELD) {
                ASSERT_NEAR(r, 1.0f, 0.01f);
            }
            if (c.kind == TRANSFORMTYPE_DUST) {
                ASSERT_LE(std::fabs(v.x), 502.0f);
            }
            if (c.kind == TRANSFORMTYPE_MIST) {
                ASSERT_GE(r, 500.0f * 0.7f - 25.0f);
            }
        }
    }
    world.vClear();
}

// The picture's own star sky stands in only for a world without a star
// field: one live star field among the bodies shown takes it away, a
// destroyed one does not.
TEST(LabShot, OwnSkyOnlyWhereTheWorldHasNoStarField) {
    WorldHarness world;
    cssBody* ship = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, D3DVECTOR(0, 0, 0));
    cssBody* field = world.pAddMarker(TRANSFORMTYPE_STARFIELD, 10.0f, D3DVECTOR(0, 0, 0));
    cssBody* gone = world.pAddMarker(TRANSFORMTYPE_STARFIELD, 10.0f, D3DVECTOR(0, 0, 0));
    gone->bDestroyed = true;  // as a pass sees it before the next flush
    const struct {
        std::vector<cssBody*> shown;
        bool own;
    } cases[] = {{{}, true}, {{ship}, true}, {{ship, field}, false}, {{field, ship}, false}, {{ship, gone}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.size());
        EXPECT_EQ(LabShot_bDrawsOwnSky(c.shown), c.own);
    }
    gone->bDestroyed = false;  // the world's end destroys it as it does the others
    world.vClear();
}

TEST(LabShot, BadDescriptionsGiveNoMeshAndSayWhy) {
    for (const char* text : {"", "# only a comment\n", "submesh HULL01_S01\nshape nosuchshape size=1,1,1\n"}) {
        std::string error;
        const LabHullMesh mesh = LabShot_HullMesh(text, 5.0f, 0xFFFFFFu, error);
        EXPECT_TRUE(mesh.indices.empty()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// The default camera looks at the densest knot of ships, from aside (not
// along an axis), far enough back that the knot fits the picture.
TEST(LabShot, FramingLooksAtTheDensestKnot) {
    const float tanHalf = 0.4f;
    struct Case {
        const char* what;
        std::vector<D3DVECTOR> centres;
        std::vector<float> radii;
        D3DVECTOR target;  // where the picture must look
        float fits;        // how far from the target the ships it must show stand
    } const cases[] = {
        {"one ship", {{10, 20, 30}}, {5}, {10, 20, 30}, 5},
        {"a knot of five and three strays far off",
         {{0, 0, 0}, {20, 0, 0}, {0, 20, 0}, {0, 0, 20}, {20, 20, 0}, {3000, 0, 0}, {0, 3000, 0}, {-3000, 0, 0}},
         {5, 5, 5, 5, 5, 5, 5, 5},
         {8, 8, 4},
         24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LabShotView view = FramedView(c.centres, c.radii, tanHalf, c.target);
        const float distance = fLength(view.target - view.eye);
        // The ships it must show are inside the picture's height.
        EXPECT_LE(c.fits, distance * tanHalf);
        // And they are not lost in it.
        EXPECT_GE(c.fits * 4.0f, distance * tanHalf);
    }
    LabShotView view;
    EXPECT_FALSE(LabShot_bFrameDensest({}, {}, tanHalf, &view));
}

// A much larger body the group gathers at shows whole with the group: the
// picture looks at the middle of the sphere that holds them all, from the
// group's side (the large body does not hide it), and the eye stands off
// far enough that every ship and the large body are inside the picture's
// height, outside the large body's sphere, and not so far that they are lost.
TEST(LabShot, FramingShowsALargeBodyWholeWithItsGroup) {
    const float tanHalf = 0.4f;
    const float halfAngle = std::atan(tanHalf);
    struct Case {
        const char* what;
        std::vector<D3DVECTOR> centres;
        std::vector<float> radii;
        D3DVECTOR middle;  // of the sphere that holds the group and the large body
        float radius;      // of that sphere
    } const cases[] = {
        {"fighters leaving a carrier's doors",
         {{-120, 0, -62}, {-60, 0, -89}, {0, 0, -92}, {60, 0, -83}, {0, 80, 150}, {0, 0, 0}},
         {5, 5, 5, 5, 5, 200},
         {0, 0, 0},
         200},
        {"a knot at a station's edge, partly outside its sphere",
         {{0, 0, -290}, {20, 0, -300}, {-20, 0, -310}, {0, 20, -295}, {0, 0, 0}},
         {5, 5, 5, 5, 300},
         {0, 0.23f, -13.64f},
         313.64f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LabShotView view = FramedView(c.centres, c.radii, tanHalf, c.middle);
        D3DVECTOR look = view.target - view.eye;
        const float distance = fLength(look);
        fNormalize(look);
        // Every sphere inside the picture's height, the eye outside each.
        for (size_t i = 0; i < c.centres.size(); ++i) {
            D3DVECTOR to = c.centres[i] - view.eye;
            const float away = fLength(to);
            ASSERT_GT(away, c.radii[i]) << i;
            fNormalize(to);
            const float off = std::acos(std::min(1.0f, fDotProduct(to, look)));
            EXPECT_LE(off + std::asin(c.radii[i] / away), halfAngle) << i;
        }
        // Not lost: the sphere holding them fills most of the height.
        EXPECT_GE(std::asin(c.radius / distance), halfAngle * 0.85f);
        // Seen from the group's side of the large body.
        const D3DVECTOR large = c.centres.back();
        EXPECT_LT(fLength(view.eye - c.centres[0]), fLength(view.eye - large));
    }
}

// The picture's camera looks exactly along the way to its target, steep
// and level, ahead, across and behind, whatever the camera's order of
// turning, and its picture stands upright: neither tilted nor upside down.
TEST(LabShot, TheCameraLooksAlongTheWayAsked) {
    const D3DVECTOR eye(10, 20, 30);
    for (const D3DVECTOR& dir : {D3DVECTOR(0, 0, 1), D3DVECTOR(1, 0, 0), D3DVECTOR(0.445f, -0.764f, 0.466f),
                                 D3DVECTOR(-0.55f, -0.5f, 0.67f), D3DVECTOR(0.3f, 0.9f, -0.3f),
                                 D3DVECTOR(-0.7f, -0.1f, -0.7f), D3DVECTOR(0.05f, -0.99f, 0.1f),
                                 D3DVECTOR(0.82f, -0.55f, 0.13f), D3DVECTOR(-0.6f, -0.5f, -0.62f)}) {
        cssCamera camera;
        const D3DVECTOR angles = LabShot_rAnglesLookingAlong(camera, eye, dir);
        camera.vSetPosAngles(eye, angles);
        D3DVECTOR want = dir;
        fNormalize(want);
        EXPECT_GT(fDotProduct(rMatrixRow(camera.RotationMatrix, 2), want), 0.99999f)
            << dir.x << "," << dir.y << "," << dir.z;
        // The horizon stays level: the picture's right is level, its up up.
        EXPECT_NEAR(rMatrixRow(camera.RotationMatrix, 0).y, 0.0f, 1e-4f) << dir.x << "," << dir.y << "," << dir.z;
        EXPECT_GT(rMatrixRow(camera.RotationMatrix, 1).y, 0.0f) << dir.x << "," << dir.y << "," << dir.z;
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(angles[i], 0.0f);
            EXPECT_LT(angles[i], 6.2831854f);
        }
    }
}

// Two ships far apart: the eye rides behind one of them, close enough that
// it shows large, looking at the middle, and the other is in the picture.
TEST(LabShot, FramingRidesBehindAShipOfASpreadGroup) {
    const float tanHalf = 0.4f;
    const std::vector<D3DVECTOR> centres = {{0, 0, 0}, {300, 0, 1000}};
    LabShotView view;
    ASSERT_TRUE(LabShot_bFrameDensest(centres, {5, 5}, tanHalf, &view));
    EXPECT_LT(fLength(view.target - D3DVECTOR(150, 0, 500)), 1.0f);
    const float near = std::min(fLength(view.eye - centres[0]), fLength(view.eye - centres[1]));
    EXPECT_LT(near, 5.0f * 12.0f);
    EXPECT_GT(near, 5.0f * 3.0f);
    // Both ships within the picture's cone.
    D3DVECTOR look = view.target - view.eye;
    fNormalize(look);
    for (const D3DVECTOR& c : centres) {
        D3DVECTOR to = c - view.eye;
        fNormalize(to);
        EXPECT_GT(fDotProduct(to, look), std::cos(std::atan(tanHalf))) << c.x << "," << c.z;
    }
}

}  // namespace

namespace {

// A picture taken in the middle of a run changes nothing the run goes on
// with: every tick's digest after it is the one of the same run without the
// picture; the numbers the next bodies and players take, the body lists,
// the viewer and the settings the picture changes for itself are as before.
// The effects are installed as the program installs them for a picture, so
// the frame draws their passes too (the first of them makes the effects'
// canvas, whose body must take none of the world's numbers: eight players'
// new formations a tick after the picture took their ids one further on).
TEST(LabShot, APictureLeavesTheWorldAsItWas) {
    const EffectsInstallScope keepEffects;
    Effects_vInstall();
    World_vInstallCameraRenderer();
    const std::string file = ::testing::TempDir() + "labshot_midrun.png";
    struct Case {
        const char* scenario;
        int at, ticks;
    };
    for (const Case& c : {Case{"ai-8", 60, 62}, Case{"duel", 100, 120}, Case{"carrier", 200, 210}}) {
        SCOPED_TRACE(c.scenario);
        const LabScenarioInfo* info = pFindLabScenario(c.scenario);
        ASSERT_NE(info, nullptr);
        LabOptions plain;
        plain.iTicks = c.ticks;
        const LabResult without = RunLabScenario(*info, plain);
        LabOptions shot = plain;
        shot.iShotAt = c.at;
        int rc = -1;
        struct World {
            int32_t bodyId, transformId;
            int nextPlayer;
            std::vector<cssBody*> bodies;
            cssPlayer* viewer;
            cssNode* drawList;
            int fog, beam, shield, explosion;
            uint64_t digest;
            static World Now() {
                return {cssBody::iBodyIdCounter,           cssBodyTransform::iBodyTransformIdCounter,
                        iNextPlayerNumber,                 cssBody::AllBodies(),
                        prViewingPlayer,                   pWorldBodyList,
                        g_Settings.Interface.flag_fog_of_war, g_Settings.Bodies.flag_beam,
                        g_Settings.Bodies.flag_shield,     g_Settings.Bodies.flag_explosion,
                        LabDigest()};
            }
        };
        World before{}, after{};
        shot.shot = [&](LabScenario& sc) {
            before = World::Now();
            rc = LabShot_iShoot(file, sc);
            after = World::Now();
        };
        const LabResult with = RunLabScenario(*info, shot);
        if (rc == 77) GTEST_SKIP() << "no device";
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(after.bodyId, before.bodyId);
        EXPECT_EQ(after.transformId, before.transformId);
        EXPECT_EQ(after.nextPlayer, before.nextPlayer);
        EXPECT_EQ(after.bodies, before.bodies);
        EXPECT_EQ(after.viewer, before.viewer);
        EXPECT_EQ(after.drawList, before.drawList);
        EXPECT_EQ(after.fog, before.fog);
        EXPECT_EQ(after.beam, before.beam);
        EXPECT_EQ(after.shield, before.shield);
        EXPECT_EQ(after.explosion, before.explosion);
        EXPECT_EQ(after.digest, before.digest);
        EXPECT_EQ(with.digests, without.digests);
        EXPECT_EQ(with.uDigest, without.uDigest);
    }
    std::remove(file.c_str());
}

// A scenario's picture is as large as it asks, within what a device draws;
// the rest keep the usual size.
TEST(LabShot, APictureTakesTheSizeItsScenarioAsks) {
    const EffectsInstallScope keepEffects;
    Effects_vInstall();
    World_vInstallCameraRenderer();
    // The duel, asking for the size given (none: the usual one).
    class Sized : public LabScenario {
    public:
        Sized(std::unique_ptr<LabScenario> inner, int width, int height)
            : m_Inner(std::move(inner)), m_Width(width), m_Height(height) {}
        WorldHarness& World() override { return m_Inner->World(); }
        void vTick() override { m_Inner->vTick(); }
        std::string Check(int ticks) const override { return m_Inner->Check(ticks); }
        bool bFrameShot(LabShotFrame* frame) const override { return m_Inner->bFrameShot(frame); }
        void vShotSize(int* width, int* height) const override {
            if (m_Width) *width = m_Width, *height = m_Height;
        }

    private:
        std::unique_ptr<LabScenario> m_Inner;
        int m_Width, m_Height;
    };
    // The size a PNG file says it has (0 when it is no PNG).
    auto pngSize = [](const std::string& file) {
        std::pair<uint32_t, uint32_t> size{0, 0};
        FILE* f = std::fopen(file.c_str(), "rb");
        if (!f) return size;
        unsigned char head[24] = {};
        if (std::fread(head, 1, sizeof head, f) == sizeof head && head[1] == 'P' && head[12] == 'I') {
            auto word = [&](int at) {
                return (uint32_t{head[at]} << 24) | (uint32_t{head[at + 1]} << 16) | (uint32_t{head[at + 2]} << 8) |
                       uint32_t{head[at + 3]};
            };
            size = {word(16), word(20)};
        }
        std::fclose(f);
        return size;
    };
    const std::string file = ::testing::TempDir() + "labshot_sized.png";
    const LabScenarioInfo* info = pFindLabScenario("duel");
    ASSERT_NE(info, nullptr);
    struct Case {
        int width, height;
        uint32_t drawnWidth, drawnHeight;
    };
    for (const Case& c : {Case{0, 0, 800, 600}, Case{640, 320, 640, 320}, Case{9000, 8, 4096, 64}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        Sized scenario(info->Make(), c.width, c.height);
        const int rc = LabShot_iShoot(file, scenario);
        if (rc == 77) GTEST_SKIP() << "no device";
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(pngSize(file), std::make_pair(c.drawnWidth, c.drawnHeight));
    }
    std::remove(file.c_str());
}

}  // namespace
