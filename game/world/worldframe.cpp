// The world frame and the visibility of the bodies for the viewing camera.
#include "game/world/world.h"

#include <cmath>

#include "game/bodies/body.h"
#include "game/foundation/installed.h"
#include "game/scene/camera.h"
#include "game/scene/viewport.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/device/framewrk.h"

void vWorldFrame() {
    ++g_WorldStandinLog.iFrames;
    if (!g_pDXFramework) return;
    if (g_pDXFramework->iBeginFrame() == 0) {
        if (g_pDXFramework->m_pvViewport) {
            D3DRECT rect{0, 0, static_cast<LONG>(g_pDXFramework->m_dwRenderWidth),
                         static_cast<LONG>(g_pDXFramework->m_dwRenderHeight)};
            g_pDXFramework->m_pvViewport->Clear2(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00000000u, 1.0f, 0);
        }
        WorldFrameHooks& hooks = qel::Installed<WorldFrameHooks>::get();
        hooks.vInterfaceWorldHook();
        hooks.vDrawInterface();
        g_pDXFramework->iEndFrame();
    }
    // The hum and the chatter follow the bodies as they are now.
    Bodies_vFeedSound();
    Audio_vUpdate();
}

void vChkBodiesVisibility(cssScene* scene, cssNode* bodies) {
    vResetVisibilityRecords();
    for (cssNode* n = bodies; n; n = n->pNext) {
        auto* body = static_cast<cssBody*>(n->pData);
        if (!body) continue;
        // The records are this check's alone: a body that gets none this time
        // must not keep the one it had, which now describes another body.
        body->pVisibility = nullptr;
        if (body->bDestroyed || !scene) continue;
        const cssCamera& camera = scene->Camera;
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
        body->pVisibility = record;  // null once the table is full
        body->bInView = 1;
        if (record) record->fRadius = body->fRadiusMax / (p.z > 0.01f ? p.z : 0.01f) * scene->fFocalLength;
    }
}

