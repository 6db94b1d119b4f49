// What the world answers the AI reactions of the bodies: the owner's nearest
// base, the navigation points with their rally and retreat flags, and the
// owners' AI mode and ramming share; and the installer of the world's
// services.
#include "game/world/worldservices.h"

#include <memory>
#include <utility>
#include <vector>

#include "game/bodies/bodymodel.h"

#include "game/bodies/navpoint.h"
#include "game/foundation/installed.h"
#include "game/foundation/ticks.h"
#include "game/models/object.h"
#include "game/players/nearestbase.h"
#include "game/players/players.h"
#include "game/players/race.h"
#include "game/scripting/scriptworld.h"
#include "game/world/texturemodes.h"
#include "game/world/worldcollisions.h"
#include "game/world/worldcreate.h"
#include "game/world/worldinfobar.h"
#include "game/world/worldmovie.h"
#include "game/world/worldplayers.h"
#include "platform/base/strings.h"

namespace {
// The type tag is checked before the cast, so a null body or one of another kind gives null, and
// the flag look-ups below can answer false without a test of their own.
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

// The index is a position in the list as it stands at the call, so a caller should not keep it
// across a change of the list. With three points 0 to 2 are valid; -1 and 3 give null.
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

cssBodyTransform* WorldReactionServices::prCreateNavPoint(int owner, const D3DVECTOR& at) {
    return NavPoint_pCreate(owner, at);
}

int WorldReactionServices::iShipAutonomy(int player) { return Players_iShipAutonomy(player); }

float WorldReactionServices::fKamikazeFactor(int player) { return Players_fKamikazeFactor(player); }

// Looks the name up in the model table first and only then among the adapters already made, so a
// model that is no longer in the table is not found even if an adapter for it exists. The caller
// gets a plain pointer and does not own it; the static list keeps the model alive.
const cssBodyModel* WorldBodyModelNames::pFindModelByName(const char* name) {
    // The adapters made so far, each with the model it came from; one whose
    // model left the table is let go of.
    static std::vector<std::pair<const cssObject*, std::shared_ptr<cssBodyModel>>> made;
    if (!name || !*name) return nullptr;
    const stcModelTable& table = g_ModelTables.aprModels;
    const cssObject* found = nullptr;
    // Case is ignored and the search stops at the first match, so of two objects with the same
    // name the one with the lower index wins. Empty slots are passed over.
    for (int i = 0; i < table.iCount && !found; ++i)
        if (const cssObject* m = table.pGet(i); m && qel::stricmp(m->acName, name) == 0) found = m;
    if (!found) return nullptr;
    // Both the object's address and the name must match, so an object found at a known address but
    // under another name gets an adapter of its own.
    for (const auto& [object, model] : made)
        if (object == found && model && qel::stricmp(model->name.c_str(), name) == 0) return model.get();
    std::shared_ptr<cssBodyModel> model = cssBodyModel::FromObject(*found);
    // A failed conversion is not remembered, so the next request for the name tries again.
    if (!model) return nullptr;
    // The list may move its entries as it grows, but the models themselves stay where they are, so
    // pointers handed out earlier remain valid.
    made.emplace_back(found, model);
    return model.get();
}

float WorldSceneryValues::fFogDensity() {
    // Taken by reference, so the cap is written back to the world: a density of 1.5 becomes 1.0
    // for every later reader too. There is no lower limit here.
    float& density = World_rWorld().fFogDensity;
    if (density > 1.0f) density = 1.0f;
    return density;
}

float WorldSceneryValues::fWorldSizeFactor() { return World_rWorld().fWorldSizeFactor; }

float WorldSceneryValues::fMistDistance() { return World_rWorld().fMistDistance; }

// The collision test's outcome is read from the contact record the first body holds of the second,
// so the test has to run before the look-up. A missing body counts as no contact.
bool WorldBodyPairTests::bTestPair(cssWorldTransform* first, cssWorldTransform* second) {
    if (!first || !second) return false;
    World_rCollisions().bTestPair(first, second, true);
    return first->pFindContactRecord(second) != nullptr;
}

// Callers and the installer share this one object, made on first use.
WorldBodyPairTests& World_rBodyPairTests() {
    static WorldBodyPairTests tests;
    return tests;
}

// The installed pointers refer to static objects, which outlive this call; ordinary locals would
// leave them dangling. A second call installs the same objects again and makes no new ones. The
// body list, the player services and the pair tests come from their accessors, so that code using
// those directly and code going through the installed services reach the same object.
void World_vInstallServices() {
    static WorldReactionServices reactions;
    static WorldScriptServices scripts;
    static WorldRunnerServices runner;
    static WorldScenarioFlowServices flow;
    static WorldCampaignFleetServices fleet;
    static WorldBodyModelNames modelNames;
    static WorldLoadPlacement placement;
    static WorldSceneryValues scenery;
    qel::Installed<BehaviourWorld>::install(&World_rBodyList());
    qel::Installed<AIReactionServices>::install(&reactions);
    qel::Installed<PlayerServices>::install(&World_rPlayerServices());
    qel::Installed<ScriptWorldServices>::install(&scripts);
    qel::Installed<RunnerServices>::install(&runner);
    qel::Installed<ScenarioFlowServices>::install(&flow);
    qel::Installed<CampaignFleetServices>::install(&fleet);
    qel::Installed<BodyModelNames>::install(&modelNames);
    qel::Installed<BodyPairTests>::install(&World_rBodyPairTests());
    qel::Installed<BodyLoadPlacement>::install(&placement);
    qel::Installed<BodySceneryValues>::install(&scenery);
    World_vInstallTextureFolderModes();
    World_vInstallDefinitionHooks();
    World_vInstallInfoBarSource();
    World_vInstallMovieWorld();
}
