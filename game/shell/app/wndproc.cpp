// The window procedures of the render window.
#include "game/editor/editor.h"
#include "game/frontend/frontend.h"
#include "game/interface/interface.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/input/di.h"
#include "game/shell/input/keys.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/devtools/dialogs.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/logos.h"
#include "game/tools/tools.h"
#include "platform/window/window.h"

// The window keeps one procedure for its whole life, and AppMode decides for each message whether
// the menu or the game handles it.
LRESULT App_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (AppMode == 1) return FE_MenuWndProc(hwnd, msg, wParam, lParam);
    return App_GameWndProc(hwnd, msg, wParam, lParam);
}

// Cases that break out of the switch still go on to DefWindowProcA; those that return keep the
// message from it.
LRESULT App_GameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The editor, or a test run started from it, sees each message first, and one it handles goes
    // no further.
    if (g_Settings.Scenario.flag_scenario_edit_mode || EditorState.bTestRun) {
        if (ScenarioEditDlgProc(hwnd, msg, wParam, lParam)) return 1;
    }
    // Can be null, since messages may arrive while no framework exists, so each case tests it
    // before use.
    cssDXFramework* fw = g_pDXFramework;
    switch (msg) {
    case WM_DESTROY:
        g_Settings.bWriteUserSettings(g_Settings.ini_path);
        PostQuitMessage(0);
        break;
    case WM_MOVE:
        // Full-screen moves must not overwrite the remembered window rectangle.
        if (fw && fw->m_bActive && fw->m_bReady && fw->m_bWindowed) {
            GetWindowRect(hwnd, &fw->m_rcWindowRect);
            fw->vMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        }
        break;
    case WM_ACTIVATEAPP:
        if (fw) fw->m_bActive = static_cast<int>(wParam);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        Keys_vOnKeyDown(wParam);
        // Escape is recorded as a key but kept from the default handling.
        if (wParam == 27) return 1;
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        Keys_vOnKeyUp(wParam);
        break;
    case WM_CHAR:
        if (g_pUIManager) UI_bOnChar(static_cast<unsigned int>(wParam));
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case 40001:
            PostQuitMessage(0);
            break;
        case 40002:
            // Brings the GDI surface to the front, as a dialog drawn by GDI would otherwise stay
            // hidden behind the flipped page.
            if (fw) fw->iFlipToGDISurface(0);
            Dlg_iOpenDialog("SettingsBox", SettingsBoxDlgProc, 0);
            break;
        case 40011:
            if (fw && fw->m_bActive && fw->m_bReady) {
                // While this is 0, a WM_MOVE sent during the switch is ignored, and so is a second
                // switch command.
                fw->m_bReady = 0;
                // Must come before the flag is flipped: only now does the window still have its
                // windowed position.
                if (fw->m_bWindowed) GetWindowRect(hwnd, &fw->m_rcWindowRect);
                fw->m_bWindowed = !fw->m_bWindowed;
                // The whole display reload: a bare display change would leave
                // every texture, the font and the device objects released.
                DDSURFACEDESC2 fallback;
                App_bReloadVideo(fw->pCurrentDisplayMode(fallback));
                fw->m_bReady = 1;
            }
            return 0;
        case 61808:
            return 1;
        default:
            break;
        }
        break;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked off before
        // comparing. Returning 0 keeps the screen saver and monitor power-off from starting.
        if ((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) return 0;
        break;
    case WM_INITMENU:
    case WM_MENUSELECT:
        // A menu swallows the mouse messages. Clearing current and previous buttons together
        // leaves no difference that would look like a press or release.
        g_Input.MouseState.dx = g_Input.MouseState.dy = 0;
        g_Input.MouseState.iButtons = g_Input.MouseState.iPrevButtons = 0;
        break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        FrontEndLoopFlags.iCursorX = LOWORD(static_cast<uintptr_t>(lParam));
        FrontEndLoopFlags.iCursorY = HIWORD(static_cast<uintptr_t>(lParam));
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
