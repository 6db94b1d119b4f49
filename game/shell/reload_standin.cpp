// Stand-in for the display reload until textures, fonts and device objects
// can be restored: only the framework's own steps (take the mode's size,
// rebuild the display, reopen the scene when the reload came inside a frame).
#include "game/shell/framewrk.h"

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
