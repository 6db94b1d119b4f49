#include "game/shell/devtools/dialogs_host.h"

#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"

namespace {
bool g_overridden = false;
HWND g_window = nullptr;
HINSTANCE g_instance = nullptr;
bool g_windowed = true;
bool g_tooltipsOverridden = false;
int g_enable2000ToolTips = 0;
}  // namespace

HWND DlgHost_hWindow() {
    if (g_overridden) return g_window;
    return g_pDXFramework ? g_pDXFramework->m_hWnd : nullptr;
}

HINSTANCE DlgHost_hInstance() {
    if (g_overridden) return g_instance;
    return g_pDXFramework ? g_pDXFramework->m_hInstance : nullptr;
}

bool DlgHost_bWindowed() {
    if (g_overridden) return g_windowed;
    return g_pDXFramework == nullptr || g_pDXFramework->m_bWindowed != 0;
}

int DlgHost_iEnable2000ToolTips() {
    return g_tooltipsOverridden ? g_enable2000ToolTips : g_Settings.Scenario.enable_2000_tooltips;
}

const char* DlgHost_pcProductName() { return "QEL"; }

void DlgHost_vSet(HWND window, HINSTANCE instance, bool windowed) {
    g_overridden = true;
    g_window = window;
    g_instance = instance;
    g_windowed = windowed;
}

void DlgHost_vSetEnable2000ToolTips(int value) {
    g_tooltipsOverridden = true;
    g_enable2000ToolTips = value;
}
