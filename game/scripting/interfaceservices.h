// What the interface, message and tutorial actions and the interface
// conditions ask of the in-game interface, which lies above the scripts:
// the overlay text, the tutorial message box and its "Next" flag, the
// head-up display's item bytes, the tactical map and minimap, and the
// screens a script opens and closes. The interface installs its answers;
// the defaults do nothing and answer "closed", so the script classes work
// alone in tests, which install their own.
//
// TutorialMode (the scenario header keeps it): while it is non-zero the
// system triggers do not run.
#pragma once

#include "game/foundation/installed.h"

extern int TutorialMode;

// The screens an interface element names (ENABLE UI ELEMENT, UI ELEMENT).
enum eScriptScreen : int {
    SCRIPT_SCREEN_MAP = 0,
    SCRIPT_SCREEN_BUILD = 1,
    SCRIPT_SCREEN_RESEARCH = 2,
    SCRIPT_SCREEN_FLEET = 3,
    SCRIPT_SCREEN_MANPOWER = 4,
};

// The tutorial message box's flags: the game pauses while it is shown, the
// "Next" button has a highlight frame, the box is not drawn, the "Next"
// button is not shown.
enum : int {
    TUTORIAL_BOX_PAUSE = 1,
    TUTORIAL_BOX_FUNKY_NEXT = 2,
    TUTORIAL_BOX_HIDDEN = 4,
    TUTORIAL_BOX_NO_NEXT = 8,
};

// The head-up display's items a script enables or makes flash.
inline constexpr int kInterfaceItems = 16;
inline constexpr int kInterfaceItemResearch = 5;

class ScriptInterfaceServices {
public:
    virtual ~ScriptInterfaceServices() = default;

    // The animated overlay text (a new one replaces a running one); with
    // `always` it shows whatever the switch for such texts says.
    virtual void vShowFunkyText(const char* text, int x, int y, int size, int color, int style, int seconds,
                                int always) {}
    // The tutorial message box: the text, its placement (horizontal | vertical
    // bits), width, picture (-1 none), TUTORIAL_BOX_* flags and the game
    // updates after which it closes by itself (0 never).
    virtual void vShowTutorialText(const char* text, int placement, int width, int picture, int flags,
                                   int autoClose) {}
    virtual void vSetTutorialNext(int flag) {}
    virtual void vSetItemEnabled(int item, bool on) {}
    virtual void vSetItemFlashing(int item, bool on) {}
    // The tactical map in place of the 3D view.
    virtual void vSetFullMap(bool on) {}
    virtual bool bFullMap() { return false; }
    // The minimap panel: 0 closed, 1 opening, 2 open, 3 closing.
    virtual int iMiniMapState() { return 0; }
    // The build, research, fleet and manpower screens (SCRIPT_SCREEN_*).
    virtual bool bScreenOpen(int screen) { return false; }
    virtual void vOpenScreen(int screen) {}
    virtual void vCloseScreen(int screen) {}
};

inline ScriptInterfaceServices& Script_Interface() { return qel::Installed<ScriptInterfaceServices>::get(); }
