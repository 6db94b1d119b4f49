#include "game/players/players_standin.h"
bool bCreateAIPersonalities() { return true; }
void vDestroyAIPersonalities() {}
void cssSpyReports::vLoad() {}
void cssSpyReports::vFree() {}

PlayersStandinLogRecord PlayersStandinLog;

bool bRunChatCheat(const char* text) {
    PlayersStandinLog.cheats.emplace_back(text ? text : "");
    return false;
}

int cssGameEvents::iPostMessage(int type, const char* text, int player, int value) {
    PlayersStandinLog.posts.push_back({type, text ? text : "", player, value});
    return Players_rGameEvents().iPostText(type, text, player, value);
}

#include <algorithm>

#include "game/bodies/ship.h"
#include "game/players/eventsounds.h"
#include "game/players/groupattack.h"
#include "game/players/launch.h"
#include "game/players/nearestbase.h"

int PlayersStandin::iDefaultDoctrine(int p, int which) {
    if (!bHasPlayer(p) || which < 0 || which > 2) return -1;
    return players[static_cast<size_t>(p)].aiDefaultDoctrine[which];
}

void PlayersStandin::vPostEvent(int event, int player, cssBodyTransform* body) {
    Players_vEventSound(event, body);
    const auto* b = dynamic_cast<cssBody*>(body);
    events.push_back({event, player, body, b ? b->BodyId : -1});
}

int PlayersStandin::iSubDoctrine(int p, int doctrine) {
    if (!bHasPlayer(p) || doctrine < 0 || doctrine >= kDoctrineCount) return -1;
    return players[static_cast<size_t>(p)].aiSubDoctrine[doctrine];
}

void PlayersStandin::vRemoveBody(int player, cssBodyTransform* body, int destroy) {
    if (bHasPlayer(player)) {
        auto& list = players[static_cast<size_t>(player)].bodies;
        list.erase(std::remove(list.begin(), list.end(), body), list.end());
    }
    if (destroy && body) body->bDestroy(false);
}

void PlayersStandin::vCountKill(int player, int what) {
    if (bHasPlayer(player) && what >= 0 && what < 3) ++players[static_cast<size_t>(player)].aiKills[what];
}

void PlayersStandin::vCountShipBuilt(int player, int fleetCandidate) {
    if (!bHasPlayer(player)) return;
    PlayerRecord& r = players[static_cast<size_t>(player)];
    ++r.iShipsBuilt;
    if (r.iLargestFleet < fleetCandidate) r.iLargestFleet = fleetCandidate;
}

void PlayersStandin::vCountPodLaunched(int player) {
    if (!bHasPlayer(player)) return;
    PlayerRecord& r = players[static_cast<size_t>(player)];
    --r.iShipsBuilt;
    --r.iShipsDestroyed;
}

int PlayersStandin::iShipCount(int player) {
    if (!bHasPlayer(player)) return 0;
    int n = 0;
    for (cssBodyTransform* b : players[static_cast<size_t>(player)].bodies)
        if (b->iTransformType == TRANSFORMTYPE_SHIP) ++n;
    return n;
}

void PlayersStandin::vAddBody(cssBodyTransform* body) {
    if (body && bHasPlayer(body->iOwner)) {
        auto& list = players[static_cast<size_t>(body->iOwner)].bodies;
        list.insert(list.begin(), body);
    }
}

cssBodyTransform* PlayersStandin::prCreateBody(int player, cssUnitType* unitType) {
    if (!bHasPlayer(player) || !unitType) return nullptr;
    cssBodyModel model;
    model.name = unitType->acModelName;
    auto* ship = new cssShip(&model, unitType, player, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 1, 1);
    vAddBody(ship);
    return ship;
}

void PlayersStandin::vAddBodyTransform(cssBodyTransform* body) {
    if (!body || !bHasPlayer(body->iOwner)) return;
    const auto& list = players[static_cast<size_t>(body->iOwner)].bodies;
    if (std::find(list.begin(), list.end(), body) == list.end()) vAddBody(body);
}

std::vector<int> PlayersStandin::EventsOf(int player) const {
    std::vector<int> out;
    for (const PostedEvent& e : events)
        if (e.iPlayer == player) out.push_back(e.iEvent);
    return out;
}

bool PlayersStandin::bBelowUnitLimit(int p) {
    return bHasPlayer(p) && static_cast<int>(players[static_cast<size_t>(p)].bodies.size()) <
                                players[static_cast<size_t>(p)].iUnitLimit;
}

int PlayersStandin::iGetLogo(int p) {
    if (!bHasPlayer(p)) return -1;
    const int logo = players[static_cast<size_t>(p)].iLogo;
    return logo == -2 ? p : logo;
}

cssBodyTransform* PlayersStandin::prLaunchUnit(int player, cssUnitType* unitType, cssBodyTransform* builder) {
    cssBodyTransform* unit = prCreateBody(player, unitType);
    if (!unit || !builder) return unit;
    Players_vPlaceLaunchedUnit(*unit, *builder);
    return unit;
}

void PlayersStandin::vDistributeGroupAttack(int player, const std::vector<cssBodyTransform*>& attackers,
                                            const std::vector<cssBodyTransform*>& targets, int missionFlag) {
    static const PlayerRecord kDefaults;
    const PlayerRecord& r = bHasPlayer(player) ? players[static_cast<size_t>(player)] : kDefaults;
    ::vDistributeGroupAttack(attackers, targets, missionFlag, r.afGroupAttackValue);
}

cssBodyTransform* PlayersStandin::prFindNearestBase(cssBodyTransform* body, bool dockCheck) {
    return Players_prFindNearestBase(body, dockCheck);
}

cssBodyTransform* PlayersStandin::prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType,
                                                    bool restrict) {
    return Players_prFindNearestBody(reference, kind, unitType, restrict);
}
