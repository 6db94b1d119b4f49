// Stand-in for the front end until it is built: the menus are "built" at
// once, draw nothing, and the window procedure of the menu mode saves the
// user settings and quits when the window is destroyed.
#pragma once

#include "platform/base/win32types.h"

struct FrontEndLoopFlagsRecord {
    int bBackdropRuns = 0;      // the 3D backdrop scene of the menus runs
    int bDestroyWorld = 0;      // a world is to be destroyed on the next menu pass
    int bMenuSystemShutDown = 0;
    int bCreditsRolling = 0;
    int bQuitAfterMovie = 0;
    int bMenusBuilt = 0;
    int iCursorX = 0;           // software cursor, client pixels
    int iCursorY = 0;
};
extern FrontEndLoopFlagsRecord FrontEndLoopFlags;

void InitMenu(const char* menuName);
void FE_vMenuFrame();
LRESULT FE_MenuWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
int FE_iMainMenuHandler(void* control, UINT msg, WPARAM key, LPARAM arg);
int Credits_bUpdate();
void Campaign_vWriteDefaultCampaigns();
void Campaign_vLoadCampaigns();
void Campaign_vFreeCampaigns();
extern int bCampaignSystemOff;
void Anim2D_vUpdate();
// The local player's slot of the game setup (0 until the player takes
// another).
int FE_iGetLocalSlot();
