// What the dialog functions ask of the framework and the settings: the owner
// window, the instance, the windowed flag, the tooltip switch and the product
// name. Tests and tools set their own answers with DlgHost_vSet.
#pragma once

#include "platform/base/win32types.h"

HWND DlgHost_hWindow();
HINSTANCE DlgHost_hInstance();
bool DlgHost_bWindowed();
int DlgHost_iEnable2000ToolTips();
const char* DlgHost_pcProductName();

// For tests and until the wiring: sets what the functions above answer.
void DlgHost_vSet(HWND window, HINSTANCE instance, bool windowed);
void DlgHost_vSetEnable2000ToolTips(int value);
