// The player's 3D view: the world's bodies drawn through the player's scene,
// the view's alias passes first when asked.
#include <gtest/gtest.h>

#include <vector>

#include "game/foundation/installed.h"
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"

namespace {

// What the view asks of the world: its scene, its bodies, the alias passes
// (false once `iAliasPasses` have run: the world's list ends).
struct ViewWorld : PlayerServices {
    cssScene* pScene = nullptr;
    cssNode* pBodies = nullptr;
    int iAliasPasses = 0;
    std::vector<int> passes;
    cssScene* pGetViewScene(cssPlayer&) override { return pScene; }
    cssNode* pGetDrawnBodies() override { return pBodies; }
    bool bRunViewAliasPass(cssPlayer&, cssScene* scene, int pass) override {
        if (static_cast<int>(passes.size()) >= iAliasPasses) return false;
        EXPECT_EQ(scene, pScene);
        passes.push_back(pass);
        return true;
    }
};

struct Drawings : CameraRenderer {
    std::vector<std::pair<cssScene*, cssNode*>> frames;
    void vRenderWorld(cssCamera& camera, cssScene* scene, cssNode* bodies) override {
        EXPECT_EQ(&camera, &scene->Camera);  // the scene's own camera draws it
        frames.push_back({scene, bodies});
    }
};

TEST(PlayerView, DrawsTheWorldsBodiesThroughItsSceneAfterTheAliasPasses) {
    ViewWorld world;
    Drawings drawings;
    qel::Installed<PlayerServices>::Scope services{&world};
    qel::Installed<CameraRenderer>::Scope renderer{&drawings};
    const int savedNext = iNextPlayerNumber;
    cssPlayer* const savedViewer = prViewingPlayer;
    cssPlayer player(0);
    cssScene scene(0, 0, 64, 48);
    cssNode* bodies = reinterpret_cast<cssNode*>(&scene);  // only passed along
    world.pBodies = bodies;
    struct Case {
        const char* name;
        bool scene, aliasPass;
        int aliasPasses;  // the world's list ends after these
        std::vector<int> passes;
        size_t frames;
    };
    const std::vector<int> all = {32, 34, 40, 38, 36, 42};
    const Case cases[] = {
        {"plain", true, false, 6, {}, 1},
        {"no view", false, false, 6, {}, 0},
        {"alias passes", true, true, 6, all, 1},
        {"no alias list", true, true, 0, {}, 1},
        {"alias passes without a view", false, true, 6, all, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.pScene = c.scene ? &scene : nullptr;
        world.iAliasPasses = c.aliasPasses;
        world.passes.clear();
        drawings.frames.clear();
        player.vRender3D(c.aliasPass);
        EXPECT_EQ(world.passes, c.passes);
        ASSERT_EQ(drawings.frames.size(), c.frames);
        if (c.frames) {
            EXPECT_EQ(drawings.frames[0], std::make_pair(&scene, bodies));
        }
    }
    // The frame's call draws the viewing player's view, and nothing between
    // worlds.
    world.pScene = &scene;
    drawings.frames.clear();
    prViewingPlayer = nullptr;
    Players_vRender3D(false);
    EXPECT_TRUE(drawings.frames.empty());
    prViewingPlayer = &player;
    Players_vRender3D(false);
    EXPECT_EQ(drawings.frames.size(), 1u);
    prViewingPlayer = savedViewer;
    iNextPlayerNumber = savedNext;
}

}  // namespace
