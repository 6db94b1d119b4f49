#include "game/frontend/frontend.h"

#include "game/shell/config/settings.h"
#include "platform/window/window.h"

FrontEndLoopFlagsRecord FrontEndLoopFlags;

void InitMenu(const char*) { FrontEndLoopFlags.bMenusBuilt = 1; }
void FE_vMenuFrame() {}

LRESULT FE_MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_DESTROY) {
        g_Settings.bWriteUserSettings(g_Settings.ini_path);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int FE_iMainMenuHandler(void*, UINT, WPARAM, LPARAM) { return 0; }
int Credits_bUpdate() { return 0; }
void Campaign_vWriteDefaultCampaigns() {}
void Campaign_vLoadCampaigns() {}
void Campaign_vFreeCampaigns() {}
void Anim2D_vUpdate() {}
