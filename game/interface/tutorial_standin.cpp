// STAND-IN for the tutorial message screen, the build, research, fleet and
// manpower screens and the minimap panel until the screens are built: the
// manager keeps their state in its own fields and records what it was asked
// in InterfaceScreensStandinLog.
#include <cstdio>

#include "game/interface/interface.h"
#include "game/scripting/interfaceservices.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/audio/music.h"
#include "game/shell/audio/soundmgr.h"

// Runs the tutorial box, the event its closing fires, and the open and flashing switches of
// screens and display items. A box closes by its button or by its count running out; both clear
// the open and pause flags first and then go through iFireUIEvent. The log is only appended to
// here, so its entries keep the order of the calls.
InterfaceScreensStandinLogRecord InterfaceScreensStandinLog;

namespace {
void vNoteScreenCall(const char* what, int value) {
    char line[64];
    std::snprintf(line, sizeof line, "%s %d", what, value);
    InterfaceScreensStandinLog.calls.emplace_back(line);
}
}  // namespace

// Leaves m_bTutorialNext alone, so a flag set before the message already applies to it.
void CUIManager::vShowTutorialText(const char* text, int placement, int width, int picture, int flags,
                                   int autoClose) {
    // A new message takes the place of the shown one without closing it by
    // the button: no event.
    m_sTutorialText = text ? text : "";
    m_iTutorialPlacement = placement;
    m_iTutorialWidth = width;
    m_iTutorialPicture = picture;
    m_iTutorialFlags = flags;
    // Zero or a negative count is stored as 0, which vTickTutorialMsg takes as no auto-close.
    m_iTutorialAutoClose = autoClose > 0 ? autoClose : 0;
    m_bTutorialMsgOpen = 1;
    m_bTutorialPause = (flags & TUTORIAL_BOX_PAUSE) ? 1 : 0;
}

void CUIManager::vSetTutorialNext(int flag) {
    // Reduced to 0 or 1 first, so that 5 after 1 counts as no change and plays no sound.
    const unsigned char value = flag ? 1 : 0;
    if (value == m_bTutorialNext) return;
    m_bTutorialNext = value;
    if (value) Sound_vPlayUISound(UISOUND_GOOD);
}

bool CUIManager::bPressTutorialNext() {
    if (!m_bTutorialMsgOpen || !m_bTutorialNext || (m_iTutorialFlags & TUTORIAL_BOX_NO_NEXT)) return false;
    m_bTutorialMsgOpen = 0;
    m_bTutorialPause = 0;
    m_iTutorialAutoClose = 0;
    iFireUIEvent(3);
    return true;
}

void CUIManager::vTickTutorialMsg() {
    if (!m_bTutorialMsgOpen || m_iTutorialAutoClose <= 0) return;
    // A count of 3 goes to 2, then 1, and the third update reaches 0 and closes the box.
    if (--m_iTutorialAutoClose > 0) return;
    m_bTutorialMsgOpen = 0;
    m_bTutorialPause = 0;
    iFireUIEvent(3);
}

int CUIManager::iFireUIEvent(int code) {
    vNoteScreenCall("event", code);
    if (code == 3) {
        Speech_iStop();
        InterfaceScreensStandinLog.calls.emplace_back("speech stop");
        // Logged only when a transition was really running, so "end fade" may be missing after
        // "speech stop".
        if (bEndScreenFade()) InterfaceScreensStandinLog.calls.emplace_back("end fade");
        bUIEventPending = 1;
    }
    return 0;
}

void CUIManager::vSetItemEnabled(int item, bool on) {
    if (item >= 0 && item < kInterfaceItems) m_abItemEnabled[item] = on ? 1 : 0;
}
void CUIManager::vSetItemFlashing(int item, bool on) {
    if (item >= 0 && item < kInterfaceItems) m_abItemFlashing[item] = on ? 1 : 0;
}
bool CUIManager::bIsItemEnabled(int item) const {
    // The range test must come before the array read; an outside item answers false.
    return item >= 0 && item < kInterfaceItems && m_abItemEnabled[item] != 0;
}
bool CUIManager::bIsItemFlashing(int item) const {
    return item >= 0 && item < kInterfaceItems && m_abItemFlashing[item] != 0;
}

bool CUIManager::bScreenOpen(int screen) const { return screen >= 1 && screen <= 4 && m_abScreenOpen[screen] != 0; }
void CUIManager::vOpenScreen(int screen) {
    if (screen < 1 || screen > 4) return;
    m_abScreenOpen[screen] = 1;
    vNoteScreenCall("open", screen);
}
void CUIManager::vCloseScreen(int screen) {
    if (screen < 1 || screen > 4) return;
    m_abScreenOpen[screen] = 0;
    // Noted even when the screen was already closed.
    vNoteScreenCall("close", screen);
}
