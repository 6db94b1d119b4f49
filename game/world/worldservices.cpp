// What the world answers the AI reactions of the bodies: the owner's nearest
// base, the navigation points with their rally and retreat flags, and the
// owners' AI mode and ramming share; and the installer of the world's
// services.
#include "game/world/worldservices.h"

#include <vector>

#include "game/bodies/navpoint.h"
#include "game/foundation/installed.h"
#include "game/foundation/ticks.h"
#include "game/players/nearestbase.h"
#include "game/players/players.h"
#include "game/scripting/scriptworld.h"
#include "game/world/texturemodes.h"
#include "game/world/worldinfobar.h"
#include "game/world/worldmovie.h"
#include "game/world/worldplayers.h"

namespace {
const cssNavPoint* pAsNavPoint(const cssBodyTransform* body) {
    return body && body->iTransformType == TRANSFORMTYPE_NAVPOINT ? dynamic_cast<const cssNavPoint*>(body) : nullptr;
}
// Script time counts the world's update ticks; the bodies move through
// vSetPosition.
class WorldScriptServices : public ScriptWorldServices {
public:
    int iUpdateTick() override { return UpdateCounter; }
    bool bMovesJournalled() override { return true; }
};
}  // namespace

cssBodyTransform* WorldReactionServices::prFindNearestBase(cssBodyTransform* body, bool refit) {
    return Players_prFindNearestBase(body, refit);
}

int WorldReactionServices::iNavPointCount() { return static_cast<int>(cssNavPoint::NavPoints().size()); }

cssBodyTransform* WorldReactionServices::pNavPointAt(int index) {
    const std::vector<cssNavPoint*>& all = cssNavPoint::NavPoints();
    return index >= 0 && static_cast<size_t>(index) < all.size() ? all[static_cast<size_t>(index)] : nullptr;
}

bool WorldReactionServices::bIsRallyPoint(const cssBodyTransform* nav) {
    const cssNavPoint* n = pAsNavPoint(nav);
    return n && n->bIsRallyPoint != 0;
}

bool WorldReactionServices::bIsRetreatable(const cssBodyTransform* nav) {
    const cssNavPoint* n = pAsNavPoint(nav);
    return n && n->bRetreatable != 0;
}

int WorldReactionServices::iShipAutonomy(int player) { return Players_iShipAutonomy(player); }

float WorldReactionServices::fKamikazeFactor(int player) { return Players_fKamikazeFactor(player); }

void World_vInstallServices() {
    static WorldReactionServices reactions;
    static WorldScriptServices scripts;
    static WorldRunnerServices runner;
    static WorldScenarioFlowServices flow;
    static WorldCampaignFleetServices fleet;
    qel::Installed<BehaviourWorld>::install(&World_rBodyList());
    qel::Installed<AIReactionServices>::install(&reactions);
    qel::Installed<PlayerServices>::install(&World_rPlayerServices());
    qel::Installed<ScriptWorldServices>::install(&scripts);
    qel::Installed<RunnerServices>::install(&runner);
    qel::Installed<ScenarioFlowServices>::install(&flow);
    qel::Installed<CampaignFleetServices>::install(&fleet);
    World_vInstallTextureFolderModes();
    World_vInstallDefinitionHooks();
    World_vInstallInfoBarSource();
    World_vInstallMovieWorld();
}
