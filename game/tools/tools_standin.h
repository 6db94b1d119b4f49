// Stand-in for the internal game tools until they are built.
#pragma once

#include "platform/base/win32types.h"

void vShipPropertiesTool();
INT_PTR SettingsBoxDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
extern void* NumericDialogBuffer;
void vFreeNumericDialogBuffer();
// Writes the device capabilities report "devspecs.txt" (not yet: no-op).
void vWriteDeviceCaps(void* device, void* framework, HWND hwnd, int a, int b, int c, int d);
