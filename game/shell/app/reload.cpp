// The display reload: releases everything that lives on the 3D device,
// rebuilds the display for a mode and loads it all again under a loading
// screen. Texture handles, font settings and the descriptions of device lights
// and materials survive; the state cache is emptied so every state is sent
// again.
#include "game/foundation/big_file.h"
#include "game/shell/app/qel.h"
#include "game/interface/interface.h"
#include "game/shell/device/d3dlight.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/statecache_hooks.h"
#include "game/world/world.h"
#include "platform/base/strings.h"
#include "platform/window/window.h"

bool App_bReloadVideo(DDSURFACEDESC2* pMode) {
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || !pMode) return false;
    // 1-4: release what lives on the device.
    fw->iSetTextureInterface(0, nullptr);
    fw->iSetTextureInterface(1, nullptr);
    fw->iSetLightState(D3DLIGHTSTATE_MATERIAL, 0);
    Font_vFreeFonts();
    Textr_vReleaseAllSurfaces();
    if (g_pUIManager) g_pUIManager->vDestroyScenes();
    DeviceMaterials_vReleaseAll();
    DeviceLights_vReleaseAll();

    // 5-6: the new size.
    const int w = static_cast<int>(pMode->dwWidth);
    const int h = static_cast<int>(pMode->dwHeight);
    fw->m_iScreenWidth = w;
    fw->m_iScreenHeight = h;
    fw->m_rcClientRect = RECT{0, 0, w, h};
    g_Settings.Video.screen_width = w;
    g_Settings.Video.screen_height = h;
    g_Settings.Video.flag_fullscreen = fw->m_bWindowed ? 0 : 1;
    if (g_pWorldScene) g_pWorldScene->CurrentDisplayMode = *pMode;
    fw->m_rcWindowRect = RECT{0, 0, w, h};
    fw->m_rcScreenRect = RECT{0, 0, w, h};
    fw->m_rcViewportRect = RECT{0, 0, w, h};
    if (fw->m_bFramed && fw->m_hWnd) {
        RECT outer{}, client{};
        GetWindowRect(fw->m_hWnd, &outer);
        GetClientRect(fw->m_hWnd, &client);
        fw->m_rcWindowRect.right += (outer.right - outer.left) - (client.right - client.left);
        fw->m_rcWindowRect.bottom += (outer.bottom - outer.top) - (client.bottom - client.top);
    }

    // 7: the display.
    fw->iChangeDisplayMode();

    // 8-14: load everything again.
    vBeginLoadingScreen(0, 0);
    vAddLoadingMessage("Reloading video", 1);
    DeviceState_vResetCache();
    Textr_vReloadAll();
    CurrentTextureFolder = qel::format("%s\\%s\\", g_Settings.data_directory, g_Settings.ui_art);
    App_pOpenInterfaceArchive();
    Font_iLoadFonts();
    BigFile_Close(nullptr);
    if (g_pUIManager) {
        g_pUIManager->vLayout();
        g_pUIManager->vCreateScenes();
        g_pUIManager->vSetFullMap(g_pUIManager->m_bFullMap != 0);
    }
    DeviceMaterials_vRecreateAll();
    DeviceLights_vRecreateAll();
    vUpdateLoadingScreen(1);

    // 15: a reload inside a frame opens the scene again.
    if (fw->m_bInScene) return fw->iBeginFrame() == S_OK;
    return false;
}
