// Stand-in for the internal game tools until they are built.
#pragma once

#include <string>
#include <vector>

#include "platform/base/win32types.h"

void vShipPropertiesTool();
INT_PTR SettingsBoxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
extern void* NumericDialogBuffer;
void vFreeNumericDialogBuffer();
// Writes the device capabilities report "devspecs.txt" (not yet: no-op).
void vWriteDeviceCaps(void* device, void* framework, HWND hwnd, int a, int b, int c, int d);

// Live-refresh hooks of the inspectors; each returns at once while its dialog
// is closed (always, in the stand-in).
void vRefreshRenderListDlg();
void vRefreshRenderStatsDlg();
void vRefreshRenderStatesDlg();
void vRefreshRenderDlg();
void vRefreshUpdateDlg();
void vRefreshAliasDlg();
// Whether the tool windows of the last four hooks exist.
bool bRenderStatesDlgExists();
bool bRenderDlgExists();
bool bUpdateDlgExists();
bool bAliasDlgExists();

// The inspectors' refresh at the end of a world frame.
void Tools_vRefreshAfterRender();
// Installs the tools' answers to the world's frame drawing.
void Tools_vInstall();
