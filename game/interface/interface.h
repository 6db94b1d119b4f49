// Stand-in for the in-game interface and screens until they are built: the
// interface manager exists while a scene runs and owns only the chat line
// (opened and submitted by the "Chat" key, closed by the escape key), and the
// loading screen only writes its lines to the trace.
#pragma once

#include "game/interface/chatline.h"
#include "game/shell/audio/sound_world.h"

#include <cstdint>
#include <vector>

#include "game/foundation/reference.h"

class CUICamera;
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

    // --- The selection (stand-in until the selection set is built): the
    // selected bodies in order, held weakly. The game takes bodies out of
    // it, as a group attack does with the members it splits off.
    std::vector<cssHandle<cssBodyTransform>> m_Selection;
    // Takes the body out of the selection; true when the selection held it.
    bool bRemoveFromSelection(const cssBodyTransform* body);
    // The body the view follows in place of the one it followed (a
    // character launched from its pod), held weakly; the stand-in keeps it
    // for the camera to come.
    cssHandle<cssBodyTransform> m_Followed;
    void vFollowReplacedBody2(cssBodyTransform* body);
};
extern CUIManager* g_pUIManager;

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
