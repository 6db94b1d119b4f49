// What the camera and view scripts ask of the player's view on this computer:
// the interface's player camera, its glides, selection and focus, the screen
// fades and the letterbox bars, the camera's rotation sums and zoom, and the
// effects' holographic fade module and particle scripts. The interface
// installs its answers (qel::Installed<ScriptViewServices>); nothing
// installed, the defaults answer "none", so the scripts work alone in tests,
// which install their own.
//
// Everything behind this interface is local to one computer: it never changes
// what the peers of a network game share, and none of it draws from the game
// random stream.
#pragma once

#include <cstdint>
#include <vector>

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;
class cssCameraTransform;

// A view of the player camera as a glide's destination or a kept view: its
// camera mode, position, angles (rotation order 21), the point looked at,
// whether it follows the selection, and the selected bodies (their
// iBodyTransformId).
struct stcViewShot {
    int32_t iMode = 4;
    D3DVECTOR rPosition{0.0f, 0.0f, 0.0f};
    D3DVECTOR rAngles{0.0f, 0.0f, 0.0f};
    D3DVECTOR rLookAt{0.0f, 0.0f, 0.0f};
    int32_t bFollow = 0;
    std::vector<int32_t> aiBodies;
};

// A glide of the player camera toward a body (CENTER GLIDE VIEW): the end
// `fDistance` from the body (already 2.2 times its radius where the script
// asked for 1), over `iFrames` updates, bent sideways and up by the two
// offsets; with a non-zero face offset the end stands there in the body's
// own frame. With the select flag the candidate set becomes the selection
// when the glide ends.
struct stcBodyGlide {
    cssBodyTransform* prBody = nullptr;
    float fDistance = 0.0f;
    int32_t iFrames = 0;
    float fHDist = 0.0f;
    float fVDist = 0.0f;
    int32_t iSelect = 0;
    D3DVECTOR rFaceOffset{0.0f, 0.0f, 0.0f};
};

class ScriptViewServices {
public:
    virtual ~ScriptViewServices() = default;

    // --- Selection and focus -----------------------------------------------------------------
    // Selects the body (null: nothing) through the candidate set; with
    // `commit` it becomes the selection and the camera centres on it and
    // follows it; with `apply` clear the body's own recorded view is not
    // applied. False when nothing was selected.
    virtual bool bSelectBody(cssBodyTransform* body, bool commit, bool apply) { return false; }
    // The camera looks at the body (null or a dead body: the focus is cleared).
    virtual void vSetFocusBody(cssBodyTransform* body) {}
    // The selection and the candidate set, in order.
    virtual void vGetSelection(std::vector<cssBodyTransform*>& out) { out.clear(); }
    virtual void vGetCandidates(std::vector<cssBodyTransform*>& out) { out.clear(); }

    // --- The player camera -------------------------------------------------------------------
    // The player camera (the real camera of the scene); null: none.
    virtual cssCameraTransform* pViewCamera() { return nullptr; }
    // The player camera's view now with the selection; false: no camera.
    virtual bool bCaptureView(stcViewShot& out) { return false; }
    // The glides: toward a body, or to a view over `frames` updates. A new
    // glide replaces a running one.
    virtual void vGlideToBody(const stcBodyGlide& glide) {}
    virtual void vGlideToView(const stcViewShot& view, int frames) {}
    // Radians of mouse rotation added up since the last reset; the reset.
    virtual float fRotatedX() { return 0.0f; }
    virtual float fRotatedY() { return 0.0f; }
    virtual void vResetRotation() {}
    // The camera still follows the selection.
    virtual bool bFollowsSelection() { return false; }
    // The camera's distance from the point it looks at, and the world's
    // radius that zoom is measured against.
    virtual float fCameraDistance() { return 0.0f; }
    virtual float fWorldRadius() { return 0.0f; }
    // The tactical map fills the screen; waypoint mode is on.
    virtual bool bFullMap() { return false; }
    virtual bool bWaypointMode() { return false; }

    // --- Screen fades and the letterbox ------------------------------------------------------
    virtual void vStartScreenFade(int dir, int mode, int duration, int delay) {}
    virtual void vLetterboxOn(int mode, int duration) {}
    virtual void vLetterboxOff(int mode, int duration) {}
    // A scripted screen fade runs or the letterbox is coming on, on or going off.
    virtual bool bIsFadeActive() { return false; }

    // --- Effects: the holographic fade module and particle scripts -------------------------
    // One operation of the module: -1 reset the fade table, 0 begin the
    // holographic fade, 1 clear the screen fade, 2 and 3 clear layer A or B,
    // 4 and 5 set the fade flag to 1 or 0.
    virtual void vHolographic(int operation) {}
    // Starts particle script `index` on the body under the identity; false
    // when the index names no script.
    virtual bool bStartParticleScript(int index, cssBodyTransform* body, int identity) { return false; }
    // Stops and releases every running particle script of the identity.
    virtual void vEndParticleScripts(int identity) {}
};

inline ScriptViewServices& Script_View() { return qel::Installed<ScriptViewServices>::get(); }

// The view a glide with "save settings" kept for CENTER GLIDE VIEW RESET;
// null when none. Owned here: replaced by every such glide, used up by the
// reset, dropped when a world ends.
extern stcViewShot* pSavedGlideShot;
void Script_vFreeSavedGlideShot();

// The near clipping distance SET NEAR CLIP forces; 0: none. The world's
// near-clip computation reads it.
extern float fNearClipOverride;

// The frames SCRIPT TIME sees remaining of a playing movie script, settled
// so that every value can hold: the triggers run before the script steps,
// and the step that brings the frame to the end frame minus one ends the
// playback, so the last pass in which the triggers see the script playing
// has the frame at the end frame minus two. SCRIPT TIME `time` (0 or more)
// holds while end - frame <= max(time, 2): from 2 on as the end frame minus
// the frame, and 0 and 1 in that last pass. A negative time never holds.
bool Script_bScriptTimeHolds(int endFrame, int currentFrame, int time);
// Whether the conditions on this computer's own view and interface (the
// camera, the selection, the screens, the tutorial's event, the speech queue,
// the movie script) may be read: false in a network game, where a trigger
// reading them would decide differently on each peer (noted once per run).
bool Script_bLocalViewReadable();
