#include "game/world/world_standin.h"

#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/interface/interface_standin.h"
#include "game/shell/framewrk.h"
#include "game/shell/di.h"
#include "game/shell/keys.h"
#include "game/shell/soundmgr.h"
#include "game/shell/d3dtextr.h"
#include "game/shell/fonts.h"
#include "game/shell/logos.h"

#include <cstdio>
#include <cmath>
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
        if (g_pUIManager) {
            g_pUIManager->vWorldHook();
            g_pUIManager->vDraw();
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

// ---------------------------------------------------------------------------
// Services to the scene's drawing.
// ---------------------------------------------------------------------------
#include "game/bodies/body_standin.h"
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

void vChkBodiesVisibility(cssScene* scene, cssNode* bodies) {
    vResetVisibilityRecords();
    if (!scene) return;
    cssCamera& camera = scene->Camera;
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (!body || body->bDestroyed) continue;
        D3DVECTOR p = body->TranslationVector * camera.mView;
        float dx = body->TranslationVector.x - camera.rEye.x, dy = body->TranslationVector.y - camera.rEye.y,
              dz = body->TranslationVector.z - camera.rEye.z;
        float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        body->fClearance = dist - body->fRadiusMax;
        body->fDistanceFromCamera = dist;
        if (p.z + body->fRadiusMax <= 0.0f) {
            body->bInView = 0;
            continue;
        }
        VisibilityRecord* record = pAddVisibilityRecord(body, p.x, p.y, p.z);
        body->bInView = 1;
        if (record) record->fRadius = body->fRadiusMax / (p.z > 0.01f ? p.z : 0.01f) * scene->fFocalLength;
    }
}

cssBody* pGetFirstFogBody() { return nullptr; }
bool (*g_pfnCollisionTestPair)(cssWorldTransform*, cssWorldTransform*, bool) = nullptr;
bool bCollisionTestPair(cssWorldTransform* first, cssWorldTransform* second, bool forced) {
    return g_pfnCollisionTestPair ? g_pfnCollisionTestPair(first, second, forced) : false;
}
bool bPlayerCameraAttached() { return false; }
int iLocalPlayerIndex() { return 0; }
