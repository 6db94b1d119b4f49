// STAND-IN: see dialogs_host_standin.h.
#include "game/shell/dialogs_host_standin.h"

namespace {
// Until DlgHost_vSet runs, the window and instance answers are null and the mode reads as
// windowed.
HWND g_window = nullptr;
HINSTANCE g_instance = nullptr;
bool g_windowed = true;
int g_enable2000ToolTips = 0;
}  // namespace

HWND DlgHost_hWindow() { return g_window; }
HINSTANCE DlgHost_hInstance() { return g_instance; }
bool DlgHost_bWindowed() { return g_windowed; }
int DlgHost_iEnable2000ToolTips() { return g_enable2000ToolTips; }
const char* DlgHost_pcProductName() { return "QEL"; }

// Replaces all three answers together; the tooltip value is separate and keeps what its own setter
// last stored.
void DlgHost_vSet(HWND window, HINSTANCE instance, bool windowed) {
    g_window = window;
    g_instance = instance;
    g_windowed = windowed;
}
void DlgHost_vSetEnable2000ToolTips(int value) { g_enable2000ToolTips = value; }
