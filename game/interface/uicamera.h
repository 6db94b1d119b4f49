// The player camera of the interface and the view states the scripts stage
// on it: the camera's glides toward a body or to a kept view, its rotation
// sums, the scripted screen fade and the letterbox bars of the widescreen
// view. All of it belongs to this computer's screen: none of it is shared
// with the peers of a network game, and none of it draws from the game
// random stream. Every step counts world update ticks.
#pragma once

#include <cstdint>

#include "game/foundation/reference.h"
#include "game/scene/camera.h"
#include "game/scripting/scriptview.h"

class cssBodyTransform;

// The letterbox bars are 48/1024 of the screen width high; their own fades
// take 30 updates.
inline constexpr float kLetterboxBarFraction = 48.0f / 1024.0f;
inline constexpr int kLetterboxSettleUpdates = 30;

// A fade level: elapsed x 255 / duration, 255 once the duration has passed
// (at once for a duration of 0 or less).
int UI_iFadeLevel(int elapsed, int duration);

// A scripted screen transition: it starts `iDelay` updates after it was
// asked for and lasts `iDuration`. Direction 0 covers the screen and keeps it
// covered; 2 covers it half way through and uncovers it by the end; any other
// uncovers a covered screen. Mode 2 draws two closing doors, 1 a noise layer,
// any other a black layer.
struct stcScreenFade {
    int32_t bRunning = 0;
    int32_t iDir = 0, iMode = 0, iDuration = 0, iDelay = 0;
    int32_t iCount = 0;  // updates since it was asked for

    void vStart(int dir, int mode, int duration, int delay);
    // One update: false once the transition is over.
    void vStep();
    // The cover's opacity now (0..255), or -1 while nothing is drawn (not
    // running, or still waiting for its start).
    int iCoverAlpha() const;
    // Mode 2: the width of each door as a fraction of half the screen.
    float fDoorFraction() const;
};

// The letterbox: 0 none, 1 coming on, 2 on, 3 going off, 4 leaving. Mode 0
// simply fades the bars in or out over 30 updates; mode 1 passes through a
// black screen and mode 2 through a noise layer lasting `iDuration` updates,
// after which the bars settle over 30.
enum LetterboxState : int32_t {
    LETTERBOX_NONE = 0,
    LETTERBOX_COMING_ON = 1,
    LETTERBOX_ON = 2,
    LETTERBOX_GOING_OFF = 3,
    LETTERBOX_LEAVING = 4,
};
struct stcLetterbox {
    int32_t iState = LETTERBOX_NONE;
    int32_t iMode = 0, iDuration = 0;
    int32_t iCount = 0;  // updates in the current state

    void vOn(int mode, int duration);
    void vOff(int mode, int duration);
    void vStep();
    // The bars' opacity (0..255; 0 without bars), and the opacity of the
    // black or noise cover over the picture (0..255; -1 none), whether that
    // cover is noise, and whether it lies between the bars only.
    int iBarAlpha() const;
    int iCoverAlpha() const;
    bool bNoisyCover() const { return iMode == 2; }
    bool bCoverBetweenBars() const { return iState == LETTERBOX_ON || iState == LETTERBOX_GOING_OFF; }
    // Coming on, on or going off (what keeps the system triggers waiting).
    bool bActive() const { return iState >= LETTERBOX_COMING_ON && iState <= LETTERBOX_GOING_OFF; }
};

// A glide of the player camera: from its start to its end (through a control
// point when it bends), turning from the point it looked at to the one it
// ends looking at; counted in whole updates. Toward a body, the point looked
// at follows the body (held weakly: a glide never keeps a body alive).
struct stcCameraGlide {
    int32_t bGliding = 0;
    int32_t bSpline = 0;
    int32_t iSelect = 0;
    int32_t iFrames = 1, iTurnFrames = 1, iDone = 0;
    float fProgress = 0.0f, fTurn = 0.0f;
    D3DVECTOR rStart{0.0f, 0.0f, 0.0f}, rControl{0.0f, 0.0f, 0.0f}, rEnd{0.0f, 0.0f, 0.0f};
    D3DVECTOR rStartLook{0.0f, 0.0f, 0.0f}, rEndLook{0.0f, 0.0f, 0.0f};
    cssHandle<cssBodyTransform> prBody;
};

// The player camera: the camera of piece one with what the interface adds,
// its eye and the point it looks at as the player sees them, the mouse
// rotation sums, and the glide that moves it.
class CUICamera : public cssCamera {
public:
    // Radians of horizontal and vertical mouse rotation since the last reset.
    float fRotatedX = 0.0f;
    float fRotatedY = 0.0f;
    // The eye and the point looked at.
    D3DVECTOR rViewEye{0.0f, 0.0f, -1000.0f};
    D3DVECTOR rViewLook{0.0f, 0.0f, 0.0f};

    // One mouse rotation step of (dx, dy) pixels on a screen of that size.
    void vAddMouseRotation(int dx, int dy, int screenWidth, int screenHeight, bool inverted);
    float fGetDistance() const;
    // Places the eye and the point looked at (the camera turns to look there).
    void vPlace(const D3DVECTOR& eye, const D3DVECTOR& look);

    // The glides; a new one replaces a running one. A glide of 0 frames or
    // less ends at once.
    void vGlideToBody(const stcBodyGlide& glide);
    void vGlideToView(const stcViewShot& view, int frames, bool quickTurn);
    // One update of a running glide (the world's pause word 0 or 4 lets it
    // advance): true in the update it ends.
    bool bStepGlide();
    bool bGliding() const { return Glide.bGliding != 0; }
    const D3DVECTOR& rGlideEnd() const { return Glide.rEnd; }
    int iGlideSelect() const { return Glide.iSelect; }
    float fGlideProgress() const { return Glide.fProgress; }

    stcCameraGlide Glide;

    // --- What the script camera commands drive (cameracommands.h) ------------------------------
    // The point the camera follows and its radius, the least distance it
    // keeps from it, and whether it turns toward a followed ship's heading.
    D3DVECTOR rTarget{0.0f, 0.0f, 0.0f};
    float fTargetRadius = 0.0f;
    float fMinDist = 0.0f;
    int32_t bAutoTurn = 0;
    void vSetTarget(const D3DVECTOR& point, float radius);
    void vSetMinDistance(float distance) { fMinDist = distance; }
    // The forward axis (the third row of the rotation matrix).
    D3DVECTOR rForward() const;
    // Places the eye: its position, the translation and the eye of the view.
    void vSetEye(const D3DVECTOR& eye);
    // Turns the camera to the rotation (rows right, up, forward); the angles follow.
    void vSetRotation(const D3DMATRIX& rotation);
    // The point looked at (the camera's look-at body).
    void vSetLookPoint(const D3DVECTOR& look) {
        rViewLook = look;
        rLookAt = look;
    }
    // A script camera command drives the camera: its current mission is not the free one.
    bool bScripted() const;

private:
    void vStartGlide(int frames, bool quickTurn);
    void vApplyGlide(float shaped, float turn);
};
