// The table of players: allocation and freeing with a world, the viewing
// player and the key bodies.

#include "game/players/playertable.h"

#include <cstdio>

#include "game/bodies/body.h"
#include "game/bodies/bodytuning.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/list.h"
#include "game/players/playerservices.h"
#include "game/shell/config/settings.h"
#include "game/tables/research.h"
#include "platform/fs/fs.h"

cssPlayer* aprPlayers[kMaxPlayers] = {};
int iNumPlayers = 1;
int iViewingPlayer = 0;
cssPlayer* prViewingPlayer = nullptr;
int iNextPlayerNumber = 0;

namespace {

cssPlayer* pPlayerAt(int i) { return i >= 0 && i < kMaxPlayers ? aprPlayers[i] : nullptr; }

// The players every loop sees: 0..iNumPlayers-1.
int iLoopCount() { return iNumPlayers < 0 ? 0 : (iNumPlayers > kMaxPlayers ? kMaxPlayers : iNumPlayers); }

}  // namespace

bool bSetNumPlayers(int count, const char* source) {
    if (count < 1 || count > kMaxPlayers) {
        DataWarning(source ? source : "players", "%s: %d players; a world has 1 to %d players",
                    source ? source : "players", count, kMaxPlayers);
        return false;
    }
    iNumPlayers = count;
    return true;
}

void vAllocatePlayers(bool readTrees) {
    PlayerServices& services = Players_Services();
    services.vClearGlobalResearch();
    for (cssPlayer*& slot : aprPlayers) {  // a world not freed leaves nothing behind
        delete slot;
        slot = nullptr;
    }
    prViewingPlayer = nullptr;
    if (iNumPlayers < 1 || iNumPlayers > kMaxPlayers) bSetNumPlayers(iNumPlayers < 1 ? 1 : kMaxPlayers, nullptr);

    iNextPlayerNumber = 0;
    services.vMemoryStatus("Before alloc players");

    // Players 0 and 1 always exist; the others alternate races 0 and 1 and
    // join the team of player 0 or 1.
    for (int i = 0; i < 2; ++i) {
        aprPlayers[i] = new cssPlayer(i);
        aprPlayers[i]->vInitHeroes();
    }
    for (int i = 2; i < iNumPlayers; ++i) {
        const int model = i % 2;
        aprPlayers[i] = new cssPlayer(model);
        aprPlayers[i]->iTeamId = aprPlayers[model]->iTeamId;
        aprPlayers[i]->vInitHeroes();
    }

    if (services.bNetworkGame()) {
        iViewingPlayer = services.iNetLocalPlayer();
        const int inGame = services.iNetPlayerCount();
        for (int j = 0; j < iLoopCount(); ++j)
            if (aprPlayers[j]) aprPlayers[j]->bIsAI = (j >= inGame || services.bNetSlotIsComputer(j)) ? 1 : 0;
    }
    vSetViewingPlayer(iViewingPlayer);
    services.vMemoryStatus("Before alloc players");

    if (readTrees) {
        std::vector<cssPlayer*> players;
        for (int j = 0; j < iLoopCount(); ++j)
            if (aprPlayers[j]) players.push_back(aprPlayers[j]);
        services.vReadResearchTrees(players);
    }
    for (int j = 0; j < iLoopCount(); ++j) {
        cssPlayer* p = aprPlayers[j];
        if (!p) continue;
        for (cssNode* n = p->prResearchTree; n; n = n->pNext) {
            const auto* item = static_cast<const cssResearchNode*>(n->pData);
            if (item && item->COST_RESEARCH != 0.0f && item->bResearchable && !item->bResearched) ++p->iMaxResearch;
        }
        p->iLogo = p->iTeamId;
    }
}

void vDestroyPlayers() {
    if (g_BodyTuning.bDumpResearchTrees) {
        // The trees of players 0 and 1, then their texts, into the temporary
        // folder; each file is written whole or not at all.
        const cssNode* trees[2] = {aprPlayers[0] ? aprPlayers[0]->prResearchTree : nullptr,
                                   aprPlayers[1] ? aprPlayers[1]->prResearchTree : nullptr};
        char path[512];
        std::snprintf(path, sizeof path, "%s", qel::fs::join(g_Settings.tmp_directory, "default.rst").c_str());
        if (!bSaveResearchTreeFile(path, 0, trees, 2)) DataWarning(path, "%s: the research trees were not written", path);
        std::snprintf(path, sizeof path, "%s", qel::fs::join(g_Settings.tmp_directory, "restree.txt").c_str());
        if (!bWriteResearchTreeText(path, trees[0], trees[1]))
            DataWarning(path, "%s: the research texts were not written", path);
    }
    for (cssPlayer* p : aprPlayers) {
        if (!p) continue;
        vFreeResearchList(p->prResearchTree);
        p->prCurrentResearch = nullptr;
    }
    prViewingPlayer = nullptr;
    for (cssPlayer*& slot : aprPlayers) {
        delete slot;
        slot = nullptr;
    }
}

void vSetViewingPlayer(int player) {
    PlayerServices& services = Players_Services();
    if (prViewingPlayer) {
        if (prViewingPlayer->prCameraShot) services.vFreeCameraShot(prViewingPlayer->prCameraShot);
        prViewingPlayer->prCameraShot = services.pCaptureCameraShot();
    }
    int index = player;
    if (services.bNetworkGame())
        index = services.iNetLocalPlayer();
    else if (services.iSetupLocalSlot() >= 0)
        index = services.iSetupLocalSlot();
    cssPlayer* viewed = pPlayerAt(index);
    if (!viewed) return;  // no such player: the view stays where it was
    iViewingPlayer = index;
    prViewingPlayer = viewed;

    services.vMusicForViewingPlayer(viewed->iRaceId);
    if (viewed->prCameraShot)
        services.vRestoreCameraShot(viewed->prCameraShot, index);
    else
        services.vSelectBody(viewed->prGetCurrentBody());
    services.vUpdateEditorMenu();
}

void vCycleViewingPlayer() {
    int next = iViewingPlayer + 1;
    if (next >= iNumPlayers) next = 0;
    vSetViewingPlayer(next);
}

void cssPlayer::vTakeOutKeyBody() {
    cssBodyTransform* key = prKeyBody.pGet();
    if (key) {
        prSatellites.bRemove(key);
        bRemoveFromBodyTransforms(key);
    }
    vCompactBodyTransforms();
    prKeyBody.vReset();
}

void vAssignKeyBodies() {
    const int count = iLoopCount();
    for (int j = 0; j < count; ++j)
        if (aprPlayers[j] && aprPlayers[j]->prKeyBody.bWasSet()) aprPlayers[j]->vTakeOutKeyBody();

    // The last matching satellite of the list wins. The earlier matches are
    // passed over rather than filed and taken out again: a satellite the
    // player already holds as its own would otherwise leave its body list
    // and stay in its satellites. One already among its satellites is not
    // pushed a second time.
    std::vector<cssBodyTransform*> satellites;
    Players_Services().vGetWorldSatellites(satellites);
    cssBodyTransform* chosen[kMaxPlayers] = {};
    for (cssBodyTransform* satellite : satellites) {
        if (!satellite || satellite->bDestroyed || satellite->iGetUnitType() != kKeyBodyUnitType) continue;
        for (int j = 0; j < count; ++j) {
            const cssPlayer* p = aprPlayers[j];
            if (p && satellite->iRaceId == p->iRaceId && satellite->iTeamId == p->iTeamId) chosen[j] = satellite;
        }
    }
    for (int j = 0; j < count; ++j) {
        cssPlayer* p = aprPlayers[j];
        cssBodyTransform* key = chosen[j];
        if (!p || !key) continue;
        p->prKeyBody.vSet(key);
        p->vAddToBodyTransforms(key);
        if (!p->prSatellites.bContains(key)) p->prSatellites.vPush(key);
    }
}
