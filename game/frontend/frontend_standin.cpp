// Stand-in for the front end: its menu loop, its campaigns and the campaign
// system's switch, until the front end defines them.
#include "game/frontend/frontend.h"

#include "game/frontend/campaign_progress.h"
#include "game/shell/config/settings.h"
#include "platform/window/window.h"

FrontEndLoopFlagsRecord FrontEndLoopFlags;
int bCampaignSystemOff = 1;
CampaignProgress TutorialProgress = {};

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
int FE_iGetLocalSlot() { return 0; }
