// What the foundation services ask of the program above them: whether the
// game runs in a window, whether a movie script plays, the save warning's
// message box, the DirectX result texts, the orderly shut-down around a fatal
// report and the profiler window's refresh. The program installs its answers
// (qel::Installed<FoundationHost>); nothing installed: full screen, no movie,
// no boxes, no shut-down, no profiler window.
#pragma once

#include "game/foundation/installed.h"
#include "platform/base/win32types.h"

class FoundationHost {
public:
    virtual ~FoundationHost() = default;
    virtual bool bWindowed() { return false; }
    virtual bool bMovieScriptPlaying() { return false; }
    // The movie scripter's state: 0 idle, 1 recording, 2 playing.
    virtual int iMovieScriptState() { return bMovieScriptPlaying() ? 2 : 0; }
    // MessageBox(no owner, text, title, OK) with the cursor shown.
    virtual void vWarningBox(const char* text, const char* title) {}
    // The text of a DirectX result; null when unknown.
    virtual const char* pDXErrorText(HRESULT hr) { return nullptr; }
    // Called before the fatal report is shown (beforeReport) and after it.
    virtual void vFatalShutdown(const char* report, bool beforeReport) {}
    virtual void vRefreshProfiler() {}
};

inline FoundationHost& foundationHost() { return qel::Installed<FoundationHost>::get(); }
