#include "game/world/world.h"

#include "game/bodies/body.h"
#include "game/bodies/servers.h"
#include "game/bodies/simulation.h"
#include "game/foundation/big_file.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/players/playertable.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/input/di.h"
#include "game/shell/input/keys.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/logos.h"
#include "game/shell/config/settings.h"
#include "game/world/worldplayers.h"
#include "game/world/worldraces.h"

#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

WorldSceneRecord* g_pWorldScene = nullptr;
WorldStandinLog g_WorldStandinLog;

void vCreateWorldScene() {
    if (!g_pWorldScene) g_pWorldScene = new WorldSceneRecord;
}

void vDestroyWorldScene() {
    delete g_pWorldScene;
    g_pWorldScene = nullptr;
}

// The world's objects: the five race catalogues, read from the race files
// the start-up unpacked into the temporary folder; their models come from
// the model archive, open while they load.
void vCreateObjects(const char*) {
    const std::string archive = std::string(g_Settings.models_directory) + "\\pod.res";
    BigFileArchive* models = BigFile_Open(archive.c_str());
    if (!models) BigFile_vNameUnopened(archive.c_str(), "model archive", "the races' models stay empty");
    World_iLoadRaceCatalogues(g_Settings.tmp_directory, kWorldModelDetail, kWorldModelScale);
    if (models) BigFile_Close(models);
}

void DestroyObjects() { World_vFreeRaceCatalogues(); }

bool bCreateWorld(const char* scenarioPath) {
    ++g_WorldStandinLog.iWorldsCreated;
    // A new world's bodies are numbered from 0 in their classes, whatever
    // worlds came before it.
    vResetBodyClassCounters();
    // The simulation inputs: the local settings, or the network profile in
    // a network game.
    Simulation_vBeginWorld();
    // The scripts' timers, switches and runner state start over.
    Scripting_vBeginWorld();
    g_WorldStandinLog.lastScenario = scenarioPath ? scenarioPath : "";
    // The players of the new world (iNumPlayers as the game set it).
    vAllocatePlayers(true);
    World_vLinkPlayerRaces();
    World_vSeatPlayers();
    World_vResetCounters();
    World_vSetRunning(true);
    Runner_vInstallBodyHooks();
    vCreateSystemTriggers();
    return true;
}

bool bDestroyWorld() {
    ++g_WorldStandinLog.iWorldsDestroyed;
    World_vSetRunning(false);
    // The triggers, registries and attack watches go with the world.
    Scripting_vEndWorld();
    // The players go before the bodies: they let go of the bodies they hold.
    vDestroyPlayers();
    World_vPurgeBodyServers();
    vFreeAllPooledNodes();
    return true;
}

bool bSaveGame(const char* fileName, int, int) {
    ++g_WorldStandinLog.iSaveCalls;
    g_WorldStandinLog.lastSaveName = fileName ? fileName : "";
    return false;
}

void vCollisionStub() {}

void vStuffoutMemoryStatus(const char* caption) {
    StuffOut("******************************************");
    StuffOut("%s", caption ? caption : "");
    long rssKb = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::strncmp(line, "VmRSS:", 6) == 0) std::sscanf(line + 6, "%ld", &rssKb);
        std::fclose(f);
    }
    StuffOut("Resident memory: %ld KB", rssKb);
    StuffOut("******************************************");
}

// ---------------------------------------------------------------------------
// Services to the scene's drawing.
// ---------------------------------------------------------------------------
#include "game/bodies/body.h"
#include "game/foundation/list.h"
#include "game/scene/viewport.h"

cssNode* pWorldBodyList = nullptr;

cssBody* prGetFirstLiveSun(cssNode* bodies) {
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (body && body->iTransformType == TRANSFORMTYPE_SUN && !body->bDestroyed) return body;
    }
    return nullptr;
}

bool bGetSunOcclusion(cssBody*, float*) { return false; }
void vSetSunLightColor(cssBody*, float, float, float, bool) {}
void vRestoreSunLightColor(cssBody*) {}

cssBody* pGetFirstFogBody() { return nullptr; }
WorldStandinContacts g_WorldStandinContacts;

bool bCollisionTestPair(cssWorldTransform* first, cssWorldTransform* second, bool) {
    for (stcContact& contact : g_WorldStandinContacts.contacts) {
        if (contact.prOther != second) continue;
        contact.pNext = nullptr;
        first->pContacts = &contact;
        return true;
    }
    return false;
}
bool bPlayerCameraAttached() { return false; }
int iLocalPlayerIndex() { return 0; }
