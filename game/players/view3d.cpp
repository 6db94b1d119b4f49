// The player's 3D view: the world's bodies drawn through the player's scene
// and its camera.
#include "game/players/player.h"
#include "game/players/playerservices.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"

#include "game/bodies/body.h"
#include "game/foundation/profiler.h"
#include "game/scene/viewport.h"

namespace {
constexpr int kProfileRender3D = 0;  // the profiler's "Render 3D"
// The view's alias passes, in the order they run.
constexpr int kViewAliasPasses[] = {32, 34, 40, 38, 36, 42};
}  // namespace

void cssPlayer::vRender3D(bool bAliasPass) {
    PlayerServices& services = Players_Services();
    cssScene* scene = services.pGetViewScene(*this);
    if (bAliasPass) {
        for (int pass : kViewAliasPasses)
            if (!services.bRunViewAliasPass(*this, scene, pass)) break;
        // A player without a view has no camera to draw through.
        if (scene) scene->Camera.vRenderWorld(scene, services.pGetDrawnBodies());
        return;
    }
    if (!scene) return;
    ProfileSectionScope section(kProfileRender3D);
    scene->Camera.vRenderWorld(scene, services.pGetDrawnBodies());
}

void Players_vRender3D(bool bAliasPass) {
    if (prViewingPlayer) prViewingPlayer->vRender3D(bAliasPass);
}
