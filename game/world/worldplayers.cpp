// What the world answers the players.
#include "game/world/worldplayers.h"
#include "game/world/worldscenery.h"

#include <algorithm>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/servers.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/ticks.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "game/shell/config/game_options.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/worldtick.h"

namespace {

// Answers the players' questions by passing them on: to the list of bodies, the world record, the
// shared events object and the installed game state and frame hooks. The free functions below it
// hold the logic the methods lean on, such as detection per team, which both goes through
// iDetectingTeam. Others prepare a new world by resetting the counters, seating the players and
// rebuilding their designs. The flag here is plain state: World_vSetRunning writes it,
// World_bRunning reads it, and nothing else in the file depends on it.
bool s_bWorldRunning = false;

// The team whose detection bits on the body answer for the player; -1 when
// none do.
int iDetectingTeam(const cssBodyTransform* body, int player) {
    // The range test comes before aprPlayers is indexed. A result of 0 or more also promises the
    // callers that pBodyOrNull() is not null.
    if (!body || !body->pBodyOrNull() || player < 0 || player >= kMaxPlayers || !aprPlayers[player]) return -1;
    const int team = aprPlayers[player]->iTeamId;
    // The team is bounded as well because it becomes a shift count in World_vSetDetectedBy.
    return team >= 0 && team < kMaxPlayers ? team : -1;
}

// The bodies of the world's list of one kind, in list order.
void vBodiesOfKind(int kind, std::vector<cssBodyTransform*>& out) {
    out.clear();
    // Null entries are skipped here, while vGetWorldBodies copies the list as it stands.
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body && body->iTransformType == kind) out.push_back(body);
}

}  // namespace

int WorldPlayerServices::iUpdateTick() { return UpdateCounter; }

void WorldPlayerServices::vGetWorldBodies(std::vector<cssBodyTransform*>& out) {
    const std::vector<cssBodyTransform*>& all = cssBodyTransform::AllBodyTransforms();
    // The callers keep their buffers from tick to tick: grown by halves, a
    // world that gains a body now and then does not move them every time.
    out.clear();
    // With room for 100 and 101 bodies this reserves 150, so the next 49 bodies move nothing. A
    // jump to 400 reserves 400 at once.
    if (out.capacity() < all.size()) out.reserve(std::max(all.size(), out.capacity() * 3 / 2));
    out.insert(out.end(), all.begin(), all.end());
}

void WorldPlayerServices::vGetWorldSatellites(std::vector<cssBodyTransform*>& out) {
    vBodiesOfKind(TRANSFORMTYPE_SATELLITE, out);
}

void WorldPlayerServices::vGetWorldPlanets(std::vector<cssBodyTransform*>& out) {
    vBodiesOfKind(TRANSFORMTYPE_PLANET, out);
}

void WorldPlayerServices::vMemoryStatus(const char* text) { vStuffoutMemoryStatus(text); }

void WorldPlayerServices::vGetWorldBox(D3DVECTOR& min, D3DVECTOR& max) {
    const WorldPlayBox& box = World_rWorld().PlayBox;
    min = D3DVECTOR(box.fMinX, box.fMinY, box.fMinZ);
    max = D3DVECTOR(box.fMaxX, box.fMaxY, box.fMaxZ);
}

int WorldPlayerServices::iScenarioGameType() {
    const ScenarioHeader* header = World_rWorld().pScenarioHeader.get();
    // Without a scenario header the answer is 0, a type for which World_vStartScenarioDesigns does
    // nothing.
    return header ? header->iGameType : 0;
}

bool WorldPlayerServices::bDetectedBy(cssBodyTransform* body, int player) { return World_bDetectedBy(body, player); }

void WorldPlayerServices::vSetDetectedBy(cssBodyTransform* body, int player) { World_vSetDetectedBy(body, player); }

// The player is not used: each call runs the expiry of the one events object that all players
// share.
void WorldPlayerServices::vTickEvents(cssPlayer&) { Players_rGameEvents().vExpireEvents(); }

void WorldPlayerServices::vPostEvent(int event, int player, int value) {
    // The three nulls only fill the places before value; no body is attached to the event.
    Players_rGameEvents().iPostEvent(event, player, nullptr, nullptr, nullptr, value);
}

void WorldPlayerServices::vPostBodyEvent(int event, int player, cssBodyTransform* body) {
    Players_rGameEvents().iPostEvent(event, player, body);
}

// The leading :: in the call picks the free function. Without it the name would mean this method,
// which would call itself without end.
void WorldPlayerServices::vRemoveBodyFromPlayer(cssBodyTransform* body, int flag) {
    ::vRemoveBodyFromPlayer(body, flag);
}

cssBodyTransform* WorldPlayerServices::prCreatePingPoint(int player, const D3DVECTOR& at) {
    return NavPoint_pCreate(player, at);
}

cssScene* WorldPlayerServices::pGetViewScene(cssPlayer& player) {
    // Players are compared by address, and the frame hooks are asked only for the viewing player.
    return &player == prViewingPlayer ? qel::Installed<WorldFrameHooks>::get().pMainScene() : nullptr;
}

cssNode* WorldPlayerServices::pGetDrawnBodies() { return World_pDrawnBodies(); }

bool WorldPlayerServices::bRunViewAliasPass(cssPlayer& player, cssScene* scene, int pass) {
    cssBodyList* list = g_pBodyList;
    if (!list) return false;
    // The context is built anew for each pass, so it holds the player's view at the time of the
    // call; the kind and the scene are then filled in.
    cssAliasContext context = World_AliasContextOf(&player);
    context.iKind = pass;
    context.pScene = scene;
    list->vForEachUpdAliases(&context);
    // True means that the list was walked, even if no body had an alias to update.
    return true;
}

bool WorldPlayerServices::bNetworkGame() { return qel::Installed<WorldGameState>::get().bNetworkGame(); }

int WorldPlayerServices::iNetLocalPlayer() { return qel::Installed<WorldGameState>::get().iNetLocalPlayer(); }

int WorldPlayerServices::iNetPlayerCount() { return qel::Installed<WorldGameState>::get().iNetPlayerCount(); }

bool WorldPlayerServices::bNetSlotIsComputer(int slot) {
    return qel::Installed<WorldGameState>::get().bNetSlotIsComputer(slot);
}

int WorldPlayerServices::iSetupLocalSlot() {
    // -1 means that no front end seat applies. With the flag off, slot 3 gives -1; with it on,
    // slot 3 gives 3 and slot -1 gives 0.
    if (!g_pGameOptions || !g_pGameOptions->bFrontEndGame) return -1;
    const int slot = qel::Installed<WorldGameState>::get().iSetupLocalSlot();
    return slot >= 0 ? slot : 0;
}

bool WorldPlayerServices::bIsFadeActive() { return qel::Installed<WorldFrameHooks>::get().bIsFadeActive(); }

bool WorldPlayerServices::bRemoveFromSelection(cssBodyTransform* body) {
    return World_InterfaceCalls().bRemoveFromSelection(body);
}

void WorldPlayerServices::vFollowReplacedBody2(cssBodyTransform* body) {
    World_InterfaceCalls().vFollowReplacedBody2(body);
}

WorldPlayerServices& World_rPlayerServices() {
    // Made on the first call and kept until the program ends, so a pointer to it can stay
    // installed from world to world.
    static WorldPlayerServices services;
    return services;
}

bool World_bDetectedBy(const cssBodyTransform* body, int player) {
    const int team = iDetectingTeam(body, player);
    return team >= 0 && body->pBodyOrNull()->iGetDetection(team) != 0;
}

void World_vSetDetectedBy(cssBodyTransform* body, int player) {
    const int team = iDetectingTeam(body, player);
    // Each team owns two neighbouring bits: team 2 sets 3u << 4, which is 0x30. The OR leaves the
    // other teams' bits as they were.
    if (team >= 0) body->pBodyOrNull()->iFogowar |= 3u << (team * 2);
}

bool World_bRunning() { return s_bWorldRunning; }

void World_vSetRunning(bool running) { s_bWorldRunning = running; }

void World_vSeatPlayers(bool startingSatellites) {
    if (g_Settings.Scenario.flag_scenario_edit_mode) return;
    // Null does not leave the player without a default body: it makes the player look up its
    // race's planet in the world's list, so the planets must exist by now.
    for (cssPlayer* p : aprPlayers)
        if (p) p->vSetDefaultBody(nullptr);
    // Placed before vAssignKeyBodies, so that the satellites already exist when key bodies are
    // given out.
    if (startingSatellites) vPlaceStartingSatellites(true, true);
    vAssignKeyBodies();
    // A player without a key body keeps the current body it had.
    for (cssPlayer* p : aprPlayers)
        if (p && p->prGetKeyBody()) p->vSetCurrentBody(p->prGetKeyBody());
}

void World_vResetCounters() {
    // Both counters advance together with each counted tick, so they are reset together.
    UpdateCounter = 0;
    g_iBodyUpdateTick = 0;
}

void World_vStartScenarioDesigns(int gameType) {
    if (g_Settings.Scenario.flag_scenario_edit_mode || gameType < 1 || gameType > 3) return;
    // iNumPlayers is a separate global, so the table size bounds the index too; empty seats are
    // passed over.
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p)
        if (aprPlayers[p]) aprPlayers[p]->vInitDesigns(0);
}

void World_vPrintPersonalities() {
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        if (!aprPlayers[p]) continue;
        aprPlayers[p]->vPrintResearchSettings();
        aprPlayers[p]->vPrintBuildSettings();
    }
}
