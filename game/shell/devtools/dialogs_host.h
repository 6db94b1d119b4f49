// What the dialog functions ask of the framework and the settings: the owner
// window, the instance, the windowed flag, the tooltip switch and the product
// name. The answers come from the installed host (qel::Installed<DialogHost>);
// the default host answers from the framework and the settings, and tests and
// tools install their own.
#pragma once

#include "game/foundation/installed.h"
#include "platform/base/win32types.h"

class DialogHost {
public:
    virtual ~DialogHost() = default;
    // The framework's window and instance (null without a framework).
    virtual HWND hWindow();
    virtual HINSTANCE hInstance();
    // True without a framework or when it runs in a window.
    virtual bool bWindowed();
    // The "enable_2000_tooltips" setting.
    virtual int iEnable2000ToolTips();
};

// The installed host's answers.
HWND DlgHost_hWindow();
HINSTANCE DlgHost_hInstance();
bool DlgHost_bWindowed();
int DlgHost_iEnable2000ToolTips();
const char* DlgHost_pcProductName();
