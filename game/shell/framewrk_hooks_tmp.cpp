// TEMPORARY: stand-ins so that the framework library and its tests link
// before the program entry, the materials, the texture table, the error
// reports and the clock are merged. Delete this file at merge time.
#include "game/foundation/qelerror.h"
#include "game/shell/framewrk.h"
#include "platform/base/strings.h"
#include "platform/time/time.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <thread>

// ---- Program entry (stand-ins) ----
int AppMode = 2;

int App_OnetimeSceneInit() { return 0; }

LRESULT App_WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// The display reload's framework steps: take the mode's size, switch the
// display, and reopen the scene when the reload happened inside a frame.
bool App_bReloadVideo(DDSURFACEDESC2* pMode) {
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !pMode) return false;
    const int w = static_cast<int>(pMode->dwWidth);
    const int h = static_cast<int>(pMode->dwHeight);
    fw->m_iScreenWidth = w;
    fw->m_iScreenHeight = h;
    fw->m_rcClientRect = RECT{0, 0, w, h};
    g_FrameworkConfig.screen_width = w;
    g_FrameworkConfig.screen_height = h;
    g_FrameworkConfig.flag_fullscreen = fw->m_bWindowed ? 0 : 1;
    fw->m_rcWindowRect = RECT{0, 0, w, h};
    fw->m_rcScreenRect = RECT{0, 0, w, h};
    fw->m_rcViewportRect = RECT{0, 0, w, h};
    fw->iChangeDisplayMode();
    if (fw->m_bInScene) return fw->iBeginFrame() == 0;
    return false;
}

// ---- Materials and textures (stand-ins) ----
int CreateMaterials() { return 1; }
void FreeMaterials() {}
void Textr_vReleaseAllSurfaces() {}

// ---- Error reports (stand-ins of what the framework calls) ----
DebugSwitches* g_pDebugSwitches = nullptr;
PfnDXErrorText g_pfnDXErrorText = nullptr;
PfnFatalShutdown g_pfnFatalShutdown = nullptr;

namespace {
bool g_bStuffWritten = false;
}

void ResetTraceFiles() { g_bStuffWritten = false; }

void StuffOut(const char* fmt, ...) {
    if (!g_pDebugSwitches || !g_pDebugSwitches->stuffout_on) return;
    char line[1024];
    va_list args;
    va_start(args, fmt);
    qel::formatTextV(line, sizeof line, fmt, args);
    va_end(args);
    FILE* f = std::fopen("stuff.txt", g_bStuffWritten ? "a" : "w");
    if (!f) return;
    g_bStuffWritten = true;
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
}

void FatalError(const char* source, int line, int kind, HRESULT hr, const char* fmt, ...) {
    char message[300];
    va_list args;
    va_start(args, fmt);
    qel::formatTextV(message, sizeof message, fmt, args);
    va_end(args);
    char report[700];
    if (kind == ERR_DIRECTX && g_pfnDXErrorText)
        qel::formatText(report, sizeof report, "[%s][%d] FATAL ERROR:\n\n%s\n%s", source, line, g_pfnDXErrorText(hr),
                        message);
    else
        qel::formatText(report, sizeof report, "[%s][%d] FATAL ERROR:\n\n%s", source, line, message);
    StuffOut("%s", report);
}

// ---- Clock (stand-in) ----
void Sleep(DWORD ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
