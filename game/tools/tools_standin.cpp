/*
 * Hooks dialog refreshing into the world renderer: once Tools_vInstall has run, the installed
 * inspector forwards its after-render call to Tools_vRefreshAfterRender. That function refreshes
 * the list and stats dialogs unconditionally and asks the other four whether they exist first. The
 * dialog functions here are empty and the queries answer false, so a refresh changes nothing.
 */
#include "game/tools/tools.h"

#include "game/foundation/installed.h"
#include "game/world/worldrender.h"
void* NumericDialogBuffer = nullptr;
void vShipPropertiesTool() {}
INT_PTR SettingsBoxDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void vFreeNumericDialogBuffer() {}
void vWriteDeviceCaps(void*, void*, HWND, int, int, int, int) {}

void vRefreshRenderListDlg() {}
void vRefreshRenderStatsDlg() {}
void vRefreshRenderStatesDlg() {}
void vRefreshRenderDlg() {}
void vRefreshUpdateDlg() {}
void vRefreshAliasDlg() {}
bool bRenderStatesDlgExists() { return false; }
bool bRenderDlgExists() { return false; }
bool bUpdateDlgExists() { return false; }
bool bAliasDlgExists() { return false; }

void Tools_vRefreshAfterRender() {
    vRefreshRenderListDlg();
    vRefreshRenderStatsDlg();
    if (bRenderStatesDlgExists()) vRefreshRenderStatesDlg();
    if (bRenderDlgExists()) vRefreshRenderDlg();
    if (bUpdateDlgExists()) vRefreshUpdateDlg();
    if (bAliasDlgExists()) vRefreshAliasDlg();
}

namespace {
class ToolsInspectors final : public WorldRenderInspectors {
public:
    void vRefreshAfterRender() override { Tools_vRefreshAfterRender(); }
};
}  // namespace

void Tools_vInstall() {
    // Static, so the address handed to the registry stays valid after this call returns.
    static ToolsInspectors inspectors;
    qel::Installed<WorldRenderInspectors>::install(&inspectors);
}
