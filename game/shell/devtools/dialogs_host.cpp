/*
 * Answers from the global framework and settings by default, while the free functions forward to
 * whichever host is installed at the time of the call; the product name alone is a constant that
 * no host can change.
 */
#include "game/shell/devtools/dialogs_host.h"

#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"

HWND DialogHost::hWindow() { return g_pDXFramework ? g_pDXFramework->m_hWnd : nullptr; }

HINSTANCE DialogHost::hInstance() { return g_pDXFramework ? g_pDXFramework->m_hInstance : nullptr; }

// Having no framework counts as windowed, unlike the null answers above.
bool DialogHost::bWindowed() { return g_pDXFramework == nullptr || g_pDXFramework->m_bWindowed != 0; }

int DialogHost::iEnable2000ToolTips() { return g_Settings.Scenario.enable_2000_tooltips; }

HWND DlgHost_hWindow() { return qel::Installed<DialogHost>::get().hWindow(); }

HINSTANCE DlgHost_hInstance() { return qel::Installed<DialogHost>::get().hInstance(); }

bool DlgHost_bWindowed() { return qel::Installed<DialogHost>::get().bWindowed(); }

int DlgHost_iEnable2000ToolTips() { return qel::Installed<DialogHost>::get().iEnable2000ToolTips(); }

const char* DlgHost_pcProductName() { return "QEL"; }
