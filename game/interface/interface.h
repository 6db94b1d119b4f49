// Stand-in for the in-game interface and screens until they are built: the
// interface manager exists while a scene runs and owns only the chat line
// (opened and submitted by the "Chat" key, closed by the escape key), and the
// loading screen only writes its lines to the trace.
#pragma once

#include "game/interface/chatline.h"
#include "game/interface/uiaction.h"
#include "game/interface/uicamera.h"
#include "game/shell/audio/sound_world.h"

#include <cstdint>
#include <string>
#include <vector>

#include "game/foundation/reference.h"

class cssBodyTransform;
class cssScene;

// The tactical map (stand-in): its look at the world once per update.
class CUIMap {
public:
    void vUpdateWorld();
};

class CUIManager {
public:
    CUIManager();
    ~CUIManager();
    void vUpdate();
    bool bInput();
    void vCreateScenes();
    void vDestroyScenes();
    void vLayout();
    void vSetFullMap(bool bFull);
    // Per world frame: the blink value.
    void vWorldHook();
    // The 2D pass: the open screens over the 3D view, in game mode only.
    void vDraw();
    // The world's update tick: the nav points before the ticks of a frame,
    // the second world hook every tick (with whether it is the update's
    // last), the body markers every frame (stand-ins: nothing to do yet).
    void vUpdateNavPoints();
    void vWorldHook2(bool lastTick);
    void vUpdateBodyMarkers();
    // The frame's drawing around the player's 3D view: the 3D pass and the
    // fade over it, the secondary scene after the 2D pass, and the debug line
    // last (stand-ins: nothing to draw yet).
    void vDraw3D();
    void vDrawFade();
    void vRenderSecondaryScene();
    void vDrawDebugLine(int flag);
    // A screen fade or letterbox is active (none in the stand-in).
    bool bIsFadeActive() const;
    // The world stands still for an open escape menu, load and save screen or
    // settings screen, or a shown tutorial message that pauses.
    bool bSoftPause() const;

    CUICamera* m_pCamera = nullptr;
    // The main scene: the viewing player's 3D view (vCreateScenes makes none
    // yet).
    cssScene* m_pScene = nullptr;
    unsigned char m_bFullMap = 0;
    float m_fSavedCameraDistance = 0.0f;
    unsigned char m_bChatLineOpen = 0;
    unsigned char m_bMessageBoxOpen = 0;
    unsigned char m_bTutorialMsgOpen = 0;
    unsigned char m_bNameBodyOpen = 0;
    unsigned char m_bLoadScreenOpen = 0;
    unsigned char m_bEscapeMenuOpen = 0;
    unsigned char m_bSettingsOpen = 0;
    unsigned char m_bTutorialPause = 0;  // the shown tutorial message pauses the game
    // The matrix steps still due ("PAUSE ACTION (for %d frames)") and their
    // period (0: every frame is a step).
    int m_iMatrixFrames = 0;
    int m_iMatrixPeriod = 0;
    CUIMap m_Map;
    // The two waypoint display switches: nav points marked visible are drawn
    // while either is on (waypoint mode, or the waypoint markers shown).
    unsigned char m_bWaypointMode = 0;
    unsigned char m_bShowWaypoints = 1;
    float m_fBlinkPhase = 0.0f;  // 0..1 and back, 0.05 every 20 ms
    uint32_t m_uBlinkTick = 0;
    int m_iBlinkDirection = 1;
    CUIChatLine m_ChatLine;
    // The movie script's resets of the world around a script (stand-in until
    // the player camera and the selection are built: what was asked is
    // kept): the camera mode of the last camera reset that set one, how many
    // camera resets and interface-state clears there were.
    int m_iScriptCameraMode = 0;
    int m_iScriptCameraResets = 0;
    int m_iScriptStateClears = 0;
    void vResetCamera(int mode);
    void vClearState();
    // What the sound code hears through: the player camera's view, the full
    // map switch and the selection (none until the selection set exists),
    // refreshed every world frame and installed while the manager lives.
    SoundView m_SoundView;
    void vRefreshSoundView();

    // --- The selection's changes from the game (the selection itself is
    // m_Selection, below): the game takes bodies out of it, as a group
    // attack does with the members it splits off. True when it held the body.
    bool bRemoveFromSelection(const cssBodyTransform* body);
    // The body the view follows in place of the one it followed (a
    // character launched from its pod), held weakly; the stand-in keeps it
    // for the camera to come.
    cssHandle<cssBodyTransform> m_Followed;
    void vFollowReplacedBody2(cssBodyTransform* body);

    // --- Tutorial messages, screens and head-up display items ---------------------------------
    // The tutorial message box (the screens are stand-ins, tutorial_standin.cpp):
    // a new message closes the shown one; the "Next" button closes it once the
    // "Next" flag is set (and never with TUTORIAL_BOX_NO_NEXT); with an
    // auto-close count it closes by itself that many game updates later.
    // Closing fires interface event 3.
    void vShowTutorialText(const char* text, int placement, int width, int picture, int flags, int autoClose);
    // Sets the "Next" flag; the change to set plays the "good" sound.
    void vSetTutorialNext(int flag);
    // The player presses the box's "Next" button: false when it is not
    // offered (no box, no flag, or the button is hidden).
    bool bPressTutorialNext();
    // One game update of the shown box: the auto-close count runs down.
    void vTickTutorialMsg();
    // Code 3 stops the speech and a running scripted screen fade and leaves
    // the event pending for the scripts' UI EVENT.
    int iFireUIEvent(int code);
    // The head-up display's sixteen items: enabled (all at first) and
    // flashing (none at first); an item outside 0..15 is never either.
    void vSetItemEnabled(int item, bool on);
    void vSetItemFlashing(int item, bool on);
    bool bIsItemEnabled(int item) const;
    bool bIsItemFlashing(int item) const;
    // The build, research, fleet and manpower screens (1..4 as scripts name
    // them); the minimap panel 0 closed, 1 opening, 2 open, 3 closing.
    bool bScreenOpen(int screen) const;
    void vOpenScreen(int screen);
    void vCloseScreen(int screen);

    unsigned char m_bTutorialNext = 0;  // saved as "ui.tutorialNextButtonEnabled"
    unsigned char m_abItemEnabled[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    unsigned char m_abItemFlashing[16] = {};
    unsigned char m_abScreenOpen[5] = {};  // [1..4]: build, research, fleet, manpower
    int m_iMiniMapState = 0;
    // The shown tutorial message: its text, placement, width, picture, flags
    // and the game updates until it closes by itself (0 never).
    std::string m_sTutorialText;
    int m_iTutorialPlacement = 0;
    int m_iTutorialWidth = 0;
    int m_iTutorialPicture = -1;
    int m_iTutorialFlags = 0;
    int m_iTutorialAutoClose = 0;

    // --- The player's view as the scripts stage it (uicamera_standin.cpp) --------------------
    // The player camera; whether it still follows the selection; the world's
    // radius its zoom is measured against; the selection and the candidate
    // set and the body the camera looks at (weak: a view never keeps a body
    // alive); the scripted screen fade and the letterbox bars. All of it is
    // this computer's own and steps once per world update.
    CUICamera m_Camera;
    unsigned char m_bFollowsSelection = 0;
    float m_fWorldRadius = 1000000.0f;  // the playable sphere's radius until a mission sets it
    std::vector<cssHandle<cssBodyTransform>> m_Selection;
    std::vector<cssHandle<cssBodyTransform>> m_Candidates;
    // The focus set: the bodies the camera centres on (weak), and the centre
    // it looks at while it follows them.
    std::vector<cssHandle<cssBodyTransform>> m_FocusSet;
    D3DVECTOR m_rFocusCentre{0.0f, 0.0f, 0.0f};
    stcScreenFade m_ScreenFade;
    stcLetterbox m_Letterbox;
    // One world update of the view: the screen fade, the letterbox, the glide
    // and the camera's look at its focus.
    void vStepView();
    // The body becomes the candidate set (null: nothing); with `commit` the
    // selection too, and the camera centres on it and follows it.
    bool bSelectBody(cssBodyTransform* body, bool commit, bool apply);
    // The focus set becomes the body alone (null: empty); the first living
    // body of the focus set.
    void vSetFocusBody(cssBodyTransform* body);
    cssBodyTransform* prGetFocusBody() const;
    // The focus set becomes the living bodies of the list, and the focus
    // centre their centre; its living bodies, in order.
    void vSetFocusSet(const std::vector<cssBodyTransform*>& bodies);
    std::vector<cssBodyTransform*> FocusSet() const;
    // The bounds of the focus set: the mean of its bodies' positions, and the
    // largest distance from it plus a body's radius. False, with nothing
    // written, when the set holds no living body.
    bool bGetFocusBounds(D3DVECTOR& centre, float& radius) const;
    // The selection becomes the living bodies of the list.
    void vSetSelection(const std::vector<cssBodyTransform*>& bodies);
    // Puts a kept view back: the camera's place and turn, the focus set of
    // the recorded bodies that still exist, the follow flag, the centre.
    void vRestoreCameraShot(const CUICameraShot& shot);
    void vStartScreenFade(int dir, int mode, int duration, int delay);
    // Whether a transition ran; it is stopped.
    bool bEndScreenFade();
    void vLetterboxOn(int mode, int duration);
    void vLetterboxOff(int mode, int duration);
    // The living bodies of the selection and the candidate set, in order.
    std::vector<cssBodyTransform*> Selection() const;
    std::vector<cssBodyTransform*> Candidates() const;
    // Whether either set holds the body.
    bool bSelectionHolds(const cssBodyTransform* body) const;

    // The status letter of an asteroid for a player (-1 the viewing
    // player): 'E' empty, 'A' artifact, 'R' resources, 'M' mining colony,
    // 'B' base, 0 when the player knows nothing of it (asteroidstatus.cpp).
    static int iGetAsteroidStatus(const cssBodyTransform* asteroid, int player = -1);
};
// The letter for an asteroid state (0 plain .. 4 base) and a player's scan
// flags of it (bit 0 scanned, bits 1 and 2 what the scan found): `open`
// when the player sees it as it is (same team, editing, fog of war off).
int UI_iAsteroidStatusLetter(int state, int scanFlags, bool open);
extern CUIManager* g_pUIManager;

// What the stand-in screens were asked to do, in order, for tests: the
// overlay texts shown, the screens opened and closed, the speech stops, the
// fades ended and the events fired ("funky: <text>", "open 1", "close 2",
// "speech stop", "end fade", "event 3").
struct InterfaceScreensStandinLogRecord {
    std::vector<std::string> calls;
};
extern InterfaceScreensStandinLogRecord InterfaceScreensStandinLog;

// The interface's answers to the scripts' interface actions and conditions
// and to the chat line's test commands (scriptcalls.cpp), and their
// installer.
class ScriptInterfaceServices;
class ChatCommandServices;
ScriptInterfaceServices& UI_rScriptCalls();
ChatCommandServices& UI_rChatCalls();
void UI_vInstallScriptCalls();


// The interface's answers to the scripts' view services (installed by UI_vInstall).
ScriptViewServices& UI_ScriptView();
// What the view stand-in kept of the effects' calls it cannot make yet: the
// holographic fade operations, the particle scripts started (script index,
// body, identity) and the identities ended, in order. Tests and the lab read
// and clear it.
struct ViewStandinLog {
    struct Started {
        int iIndex, iBodyId, iIdentity;
    };
    std::vector<int> holographic;
    std::vector<Started> started;
    std::vector<int> ended;
};
extern ViewStandinLog g_ViewStandinLog;

// Typed characters for the open text screens; false: not taken.
bool UI_bOnChar(unsigned int ch);

void vLoadNetColors();

void vBeginLoadingScreen(int a, int b);
void vAddLoadingMessage(const char* text, int redraw);
void vUpdateLoadingScreen(int redraw);
void vInitFunkyText();
void vFreeFunkyText();
// The animated overlay text of the frame.
void vDrawFunkyText();
void vLoadUITextures();
// The selection's highlight rings turn once per update tick.
void vAnimateHighlightRings();

// The simple framed panel of the screens, from (x0, y0) to (x1, y1). Stand-in
// until the interface textures are drawn: a dark translucent fill in a thin
// frame.
void vDrawPanelBoxf(float x0, float y0, float x1, float y1);

// Installs the interface's answers to the world frame (its hook and drawing),
// the keyboard (open text entries) and the fonts (the caret's blink).
void UI_vInstall();
