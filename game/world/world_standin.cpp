#include "game/world/world_standin.h"

#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/shell/framewrk.h"
#include "game/shell/di.h"
#include "game/shell/keys.h"
#include "game/shell/soundmgr.h"
#include "game/shell/standins.h"

#include <cstdio>
#include <cstring>

WorldSceneRecord* g_pWorldScene = nullptr;
int UpdateCounter = 0;
std::string CurrentTextureFolder;
WorldStandinLog g_WorldStandinLog;

void vCreateWorldScene() {
    if (!g_pWorldScene) g_pWorldScene = new WorldSceneRecord;
}

void vDestroyWorldScene() {
    delete g_pWorldScene;
    g_pWorldScene = nullptr;
}

void vCreateObjects(const char*) {}
void DestroyObjects() {}

bool bCreateWorld(const char* scenarioPath) {
    ++g_WorldStandinLog.iWorldsCreated;
    g_WorldStandinLog.lastScenario = scenarioPath ? scenarioPath : "";
    return true;
}

bool bDestroyWorld() {
    ++g_WorldStandinLog.iWorldsDestroyed;
    vFreeAllPooledNodes();
    return true;
}

void vWorldFrame() {
    ++g_WorldStandinLog.iFrames;
    if (!g_pDXFramework) return;
    if (g_pDXFramework->iBeginFrame() == 0) {
        if (g_pDXFramework->m_pvViewport) {
            D3DRECT rect{0, 0, static_cast<LONG>(g_pDXFramework->m_dwRenderWidth),
                         static_cast<LONG>(g_pDXFramework->m_dwRenderHeight)};
            g_pDXFramework->m_pvViewport->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000u, 1.0f, 0);
        }
        g_pDXFramework->iEndFrame();
    }
    Audio_vUpdate();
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
