// One game frame: render through the framework, draw the developer overlays,
// present.
#include "game/bodies/bodies.h"
#include "game/foundation/qelerror.h"
#include "game/frontend/frontend.h"
#include "game/players/players.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/devtools/overlay.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "platform/base/strings.h"
#include "platform/time/time.h"

float TimeFactor = 1.0f;
float MeasuredFrameRate = 24.0f;
int LastGameSaveIndex = 1;
int LastGameSaveClock = 0;

namespace {
DWORD s_previousFrameTime = 0;
}

HRESULT App_vFrame() {
    if (!g_pDXFramework) return E_FAIL;
    if (g_pDXFramework->m_pDD && FAILED(g_pDXFramework->m_pDD->TestCooperativeLevel())) return 0;
    if (App_Render(nullptr, nullptr, nullptr) < 0) {
        StuffOut("App_Render failed");
        return E_FAIL;
    }
    pGetViewingPlayer();
    App_vDrawOverlays();

    if (!FrontEndLoopFlags.bBackdropRuns && AppMode != 1) {
        HRESULT hr = g_pDXFramework->iShowFrame();
        if (hr == DDERR_SURFACELOST) {
            g_pDXFramework->iRestoreSurfaces();
            g_pDXFramework->iRestoreAppSurfaces();
        }
    }
    return 0;
}

int App_Render(void*, void*, RECT*) {
    if (!App_vSceneFrame()) {
        StuffOut("Scene screwed up!");
        return -1;
    }
    return 0;
}

int App_vSceneFrame() {
    // 1. timing
    DWORD now = timeGetTime();
    int target = g_Settings.Bodies.frame_rate_locked;
    if (SceneFrameCount == 0) {
        s_previousFrameTime = now;
    } else if (target != 0) {
        DWORD elapsed = now - s_previousFrameTime;
        MeasuredFrameRate = elapsed == 0 ? static_cast<float>(target) : 1000.0f / static_cast<float>(elapsed);
        TimeFactor = static_cast<float>(target) / MeasuredFrameRate;
        s_previousFrameTime = now;
    }
    // 2. culling counters
    CullingCounters.vReset();
    // 3. periodic last-game save
    if (g_Settings.flag_save_interval != 0) {
        if (LastGameSaveClock == 0) LastGameSaveClock = static_cast<int>(qel::time::processClockMs());
        int seconds = (static_cast<int>(qel::time::processClockMs()) - LastGameSaveClock) / 1000;
        if (seconds > g_Settings.flag_save_interval * 60) {
            std::string name = qel::format("%s\\lastgame%d_save.bin", g_Settings.last_game_directory, LastGameSaveIndex);
            ++LastGameSaveIndex;
            bSaveGame(name.c_str(), 1, 1);
            LastGameSaveClock = static_cast<int>(qel::time::processClockMs());
        }
    }
    // 4. the world frame
    vWorldFrame();
    Anim2D_vUpdate();
    vCollisionStub();
    // 5.
    ++SceneFrameCount;
    return 1;
}
