// Test support for the script classes: a new action or condition of a type
// as its own class, and a unit text set and parsed as reading a record does.
#pragma once

#include <cstdio>
#include <memory>

#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"

template <class T>
std::unique_ptr<T> Action(int type) {
    return std::unique_ptr<T>(static_cast<T*>(pNewAction(type)));
}
template <class T>
std::unique_ptr<T> Condition(int type) {
    return std::unique_ptr<T>(static_cast<T*>(pNewCondition(type)));
}

// Sets `object.member` to `text` (cut to the field) and parses it into
// `object.member##Parsed`.
#define SET_UNIT(object, member, text)                                       \
    do {                                                                     \
        std::snprintf((object).member, sizeof (object).member, "%s", text);  \
        vParseUnitSpecifier((object).member, (object).member##Parsed);       \
    } while (0)

// --- The pieces a tutorial's script is built of (new objects, not registered) ---------------

// A message box placed at the middle bottom, 480 wide, with the text; its
// "Next" button shown or not, closing by itself after `autoClose` updates
// (0 never).
inline cssTutorialTextAction* pTutorialBox(const char* text, int visibleNext, int autoClose) {
    auto* a = static_cast<cssTutorialTextAction*>(pNewAction(ACTION_SET_TUTORIAL_TEXT));
    a->iHorizontal = 2;
    a->iVertical = 32;
    a->iWidth = 480;
    a->bVisibleNext = visibleNext;
    a->iAutoClose = autoClose;
    a->acText.text = text;
    return a;
}

// Switch `slot` stands at `level`; it is set to `level`.
inline cssSwitchCondition* pSwitchAt(int slot, int level) {
    auto* c = static_cast<cssSwitchCondition*>(pNewCondition(CONDITION_SWITCH));
    c->Switch = slot;
    c->iSwitchLevel = level;
    c->bCond = 1;
    return c;
}
inline cssSetSwitchAction* pSetSwitch(int slot, int level) {
    auto* a = static_cast<cssSetSwitchAction*>(pNewAction(ACTION_SET_SWITCH));
    a->Switch = slot;
    a->iSwitchLevel = level;
    return a;
}

// The message box was closed (interface event 0, "NEXT EVENT").
inline cssUIEventCondition* pBoxClosed() {
    auto* c = static_cast<cssUIEventCondition*>(pNewCondition(CONDITION_UI_EVENT));
    c->iEvent = 0;
    return c;
}

// An item of the head-up display enabled (kind 0) or flashing (kind 1), on or off.
inline cssUIItemAction* pInterfaceItem(int kind, int item, int state) {
    auto* a = static_cast<cssUIItemAction*>(pNewAction(ACTION_UIEVENT));
    a->iHorizontal = kind;
    a->iVertical = item;
    a->iState = state;
    return a;
}
