#include "game/tools/tools_standin.h"
void* NumericDialogBuffer = nullptr;
void vShipPropertiesTool() {}
INT_PTR SettingsBoxDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
void vFreeNumericDialogBuffer() {}
void vWriteDeviceCaps(void*, void*, HWND, int, int, int, int) {}
