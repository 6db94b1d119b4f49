// STAND-IN until the framework (cssDXFramework) and the settings record are
// merged: what the dialog functions ask of them. The lead wires these to the
// framework's window, instance and windowed flag, to the "Scenario" key
// "enable_2000_tooltips" and to the product name, then deletes this file and
// dialogs_host_standin.cpp.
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
