// The developer overlays of a game frame, with the program's values gathered
// from the subsystems.
#include "game/foundation/ticks.h"
#include "game/scripting/timers.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/devtools/infobar.h"
#include "game/shell/devtools/overlay.h"
#include "game/world/world.h"

void Overlay_vDrawStatus(IDirectDrawSurface4* surface) {
    StatusInputs in;
    in.iScreenWidth = g_pDXFramework ? g_pDXFramework->m_iScreenWidth : 640;
    in.fFrameRate = OverlayFrameRate;
    in.iFrameCount = SceneFrameCount;
    in.iUpdateCount = UpdateCounter;
    // The viewing player's camera and current body come with the players.
    in.bPaused = g_Settings.bPause != 0;
    in.bEditorPaused = g_Settings.bScenarioEditorPause != 0;
    in.uGameClockMs = GameClockMs;
    for (int i = 0; i < kScriptTimers; ++i)
        if (bShowTimer[i] && flag_start_timer[i]) in.timers.push_back(lTimer[i]);
    std::vector<OverlayText> texts;
    Overlay_vComposeStatus(in, texts);
    DebugText_bDraw(surface, texts);
}

void App_vDrawOverlays() {
    if (g_Settings.Debug.flag_fps) Overlay_vCountFrame();
    if (!g_pDXFramework || !g_pDXFramework->m_pddsBackBuffer) return;
    if (g_Settings.Debug.flag_infobar) Info_vDrawBar(g_pDXFramework->m_pddsBackBuffer);
    if (g_Settings.Debug.flag_fps) Overlay_vDrawStatus(g_pDXFramework->m_pddsBackBuffer);
}
