// The player camera's glides and rotation sums, the scripted screen fade and
// the letterbox bars: their timing in world updates.
#include "game/interface/uicamera.h"

#include "game/bodies/body.h"
#include "game/foundation/matrix.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/transform.h"
#include "game/shell/config/settings.h"

// Times the scripted screen fade, the letterbox bars and the camera's glides by counting steps,
// and derives alphas and camera positions from the counts. Each effect is armed by a start call
// and advanced by its step method; the alpha queries change nothing and may be asked any number of
// times between steps. Fade and letterbox share the ramp below, which runs from 0 to 255 and
// rounds down: 20 of 40 updates give 127, and a duration of 0 or less is complete at once. Glides
// run from vStartGlide through bStepGlide and vApplyGlide to vPlace, which sets the camera.
int UI_iFadeLevel(int elapsed, int duration) {
    if (duration <= 0 || elapsed >= duration) return 255;
    if (elapsed <= 0) return 0;
    return static_cast<int>(static_cast<long long>(elapsed) * 255 / duration);
}

// --- The screen fade -----------------------------------------------------------------------------

void stcScreenFade::vStart(int dir, int mode, int duration, int delay) {
    bRunning = 1;
    iDir = dir;
    iMode = mode;
    iDuration = duration;
    // A negative delay counts as none, so the count minus the delay is never negative once the
    // fade shows.
    iDelay = delay < 0 ? 0 : delay;
    iCount = 0;
}

void stcScreenFade::vStep() {
    if (!bRunning) return;
    // Counted before the test for the end: direction 1 with delay 10 and duration 50 stops in the
    // 60th step.
    ++iCount;
    // Direction 0 keeps the screen covered; the others end with their level at 255.
    if (iDir != 0 && iCount >= iDelay && UI_iFadeLevel(iCount - iDelay, iDuration) >= 255) bRunning = 0;
}

// -1 means no cover at all, as opposed to 0, a cover that is fully transparent. Direction 0 rises
// to 255, direction 2 rises and falls again, the others fall from 255.
int stcScreenFade::iCoverAlpha() const {
    if (!bRunning || iCount < iDelay) return -1;
    const int level = UI_iFadeLevel(iCount - iDelay, iDuration);
    if (iDir == 0) return level;
    // Doubling the level puts the peak in the middle: 127 gives 254, 128 gives 255, and 255 is
    // back down to 1.
    if (iDir == 2) return 2 * level <= 254 ? 2 * level : 511 - 2 * level;
    return 255 - level;
}

float stcScreenFade::fDoorFraction() const {
    const int alpha = iCoverAlpha();
    // No cover has to be caught first, or -1 would give a slightly negative fraction.
    return alpha < 0 ? 0.0f : fEaseInOut(static_cast<float>(alpha) / 255.0f);
}

// --- The letterbox -------------------------------------------------------------------------------

void stcLetterbox::vOn(int mode, int duration) {
    iMode = mode;
    iDuration = duration;
    iCount = 0;
    // Mode 0 has no covering phase: the bars fade in straight away. The other modes first cover
    // the picture over the duration and bring the bars in behind it.
    iState = mode == 0 ? LETTERBOX_ON : LETTERBOX_COMING_ON;
}

void stcLetterbox::vOff(int mode, int duration) {
    iMode = mode;
    iDuration = duration;
    iCount = 0;
    // Mode 0 fades the bars out directly; the others cover the picture again before the bars go.
    iState = mode == 0 ? LETTERBOX_LEAVING : LETTERBOX_GOING_OFF;
}

void stcLetterbox::vStep() {
    if (iState == LETTERBOX_NONE) return;
    // The count belongs to the current phase, so each change of state below sets it back to 0.
    // With the bars on it runs on, and the ramp simply stays at 255.
    ++iCount;
    switch (iState) {
        case LETTERBOX_COMING_ON:
            if (UI_iFadeLevel(iCount, iDuration) >= 255) {
                iState = LETTERBOX_ON;
                iCount = 0;
            }
            break;
        case LETTERBOX_GOING_OFF:
            if (UI_iFadeLevel(iCount, iDuration) >= 255) {
                iState = LETTERBOX_LEAVING;
                iCount = 0;
            }
            break;
        case LETTERBOX_LEAVING:
            if (iCount >= kLetterboxSettleUpdates) {
                iState = LETTERBOX_NONE;
                iCount = 0;
            }
            break;
        default:
            break;  // on: the bars stay
    }
}

// While the cover is still coming on the bars are not drawn; they appear only with LETTERBOX_ON.
int stcLetterbox::iBarAlpha() const {
    const int settle = UI_iFadeLevel(iCount, kLetterboxSettleUpdates);
    switch (iState) {
        case LETTERBOX_ON:
            // Mode 1 stands the bars at once while the picture comes back.
            return iMode == 1 ? 255 : settle;
        case LETTERBOX_GOING_OFF:
            // The bars stand in full until the cover hides them.
            return 255;
        case LETTERBOX_LEAVING:
            // Outside mode 0 the bars can vanish at once, since the cover starts this phase at
            // 255.
            return iMode == 0 ? 255 - settle : 0;
        default:
            return 0;
    }
}

int stcLetterbox::iCoverAlpha() const {
    const int settle = UI_iFadeLevel(iCount, kLetterboxSettleUpdates);
    switch (iState) {
        case LETTERBOX_COMING_ON:
        case LETTERBOX_GOING_OFF:
            // This ramp ends at 255 and the next phase starts at 255 - 0, so the cover does not
            // jump when the state changes.
            return UI_iFadeLevel(iCount, iDuration);
        case LETTERBOX_ON:
        case LETTERBOX_LEAVING:
            // Mode 0 never covers the picture, and once the settling is over the cover is reported
            // as absent, not as 0.
            if (iMode == 0 || settle >= 255) return -1;
            return 255 - settle;
        default:
            return -1;
    }
}

// --- The camera ------------------------------------------------------------------------------------

namespace {
constexpr float kMouseTurnScale = 0.6f;
constexpr float kGlideTurnShare = 0.6f;
constexpr float kVerticalTurnDegrees = 85.0f;
constexpr float kPi = 3.14159265358979f;

D3DVECTOR rCrossOf(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DVECTOR(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
D3DVECTOR rUnitOf(D3DVECTOR v) {
    fNormalize(v);
    return v;
}
D3DVECTOR rLerp(const D3DVECTOR& a, const D3DVECTOR& b, float t) {
    return D3DVECTOR(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}
// An exact test: only a vector with no length at all is caught, not one that is merely very short.
bool bZero(const D3DVECTOR& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

void CUICamera::vAddMouseRotation(int dx, int dy, int screenWidth, int screenHeight, bool inverted) {
    // The sizes are divisors below.
    if (screenWidth <= 0 || screenHeight <= 0) return;
    // A drag across the full width adds 2 x pi x 0.6, about 3.77 radians or 216 degrees.
    const float x = static_cast<float>(dx) * 2.0f * kPi / static_cast<float>(screenWidth) * kMouseTurnScale;
    // A drag over the full height adds 2 x 85 x 0.6 = 102 degrees, in radians.
    const float y = static_cast<float>(dy) * 2.0f * (kVerticalTurnDegrees * kPi / 180.0f) /
                    static_cast<float>(screenHeight) * kMouseTurnScale;
    fRotatedX += inverted ? -x : x;
    fRotatedY += inverted ? -y : y;
}

float CUICamera::fGetDistance() const {
    return Magnitude(D3DVECTOR(rViewLook.x - rViewEye.x, rViewLook.y - rViewEye.y, rViewLook.z - rViewEye.z));
}

// Each glide position ends here, so that the view pair, the position and angles and the scene
// camera's eye and look point change together.
void CUICamera::vPlace(const D3DVECTOR& eye, const D3DVECTOR& look) {
    rViewEye = eye;
    rViewLook = look;
    D3DVECTOR dir(look.x - eye.x, look.y - eye.y, look.z - eye.z);
    // Eye and look point in the same place give no direction, so the camera then faces along +z.
    if (bZero(dir)) dir = D3DVECTOR(0.0f, 0.0f, 1.0f);
    D3DMATRIX frame = D3DMatrixIdentity();
    pBuildLookAtMatrix(&frame, dir, D3DVECTOR(0.0f, 1.0f, 0.0f));
    D3DVECTOR angles(0.0f, 0.0f, 0.0f);
    EulerFromMatrix(&angles, &frame, EULER_XYZ_R);
    vSetPosAngles(eye, angles);
    rEye = eye;
    rLookAt = look;
}

// Chooses the end of the glide in this order: a curve if either side distance is set, else the
// face offset, else straight toward the body. A null or destroyed body changes nothing, so a
// running glide goes on.
void CUICamera::vGlideToBody(const stcBodyGlide& glide) {
    cssBodyTransform* body = glide.prBody;
    if (!body || body->bDestroyed) return;
    Glide.prBody.vSet(body);
    Glide.iSelect = glide.iSelect;
    // Starting from the present view lets a new glide take over from one still under way without a
    // jump.
    Glide.rStart = rViewEye;
    Glide.rStartLook = rViewLook;
    const D3DVECTOR at = body->TranslationVector;
    Glide.rEndLook = at;
    const D3DVECTOR toBody(at.x - Glide.rStart.x, at.y - Glide.rStart.y, at.z - Glide.rStart.z);
    Glide.bSpline = glide.fHDist != 0.0f || glide.fVDist != 0.0f;
    if (Glide.bSpline) {
        // Beside and above the middle of the way, then the distance short of the body on the line from there.
        const D3DVECTOR side = rUnitOf(rCrossOf(toBody, D3DVECTOR(0.0f, 1.0f, 0.0f)));
        // With the body 10 ahead on z, side is (-1, 0, 0) and up is (0, 1, 0); distances 2 and 3
        // put the control point at (-2, 3, 5) from the start.
        const D3DVECTOR up = rUnitOf(rCrossOf(toBody, D3DVECTOR(1.0f, 0.0f, 0.0f)));
        const D3DVECTOR mid = rLerp(Glide.rStart, at, 0.5f);
        Glide.rControl = D3DVECTOR(mid.x + glide.fHDist * side.x + glide.fVDist * up.x,
                               mid.y + glide.fHDist * side.y + glide.fVDist * up.y,
                               mid.z + glide.fHDist * side.z + glide.fVDist * up.z);
        const D3DVECTOR back = rUnitOf(D3DVECTOR(Glide.rControl.x - at.x, Glide.rControl.y - at.y, Glide.rControl.z - at.z));
        Glide.rEnd = D3DVECTOR(at.x + back.x * glide.fDistance, at.y + back.y * glide.fDistance,
                           at.z + back.z * glide.fDistance);
    } else if (!bZero(glide.rFaceOffset)) {
        // The face offset placed in the body's own frame.
        rTransformCoord(Glide.rEnd, glide.rFaceOffset, body->WorldMatrix);
    } else {
        D3DVECTOR back(Glide.rStart.x - at.x, Glide.rStart.y - at.y, Glide.rStart.z - at.z);
        // An eye exactly on the body has no way back, so -z is taken.
        if (bZero(back)) back = D3DVECTOR(0.0f, 0.0f, -1.0f);
        back = rUnitOf(back);
        Glide.rEnd = D3DVECTOR(at.x + back.x * glide.fDistance, at.y + back.y * glide.fDistance,
                           at.z + back.z * glide.fDistance);
    }
    vStartGlide(glide.iFrames, false);
}

void CUICamera::vGlideToView(const stcViewShot& view, int frames, bool quickTurn) {
    // The body is released, or bStepGlide would keep replacing the view's look point with the
    // body's position. The curve flag is cleared too, since an earlier glide may have set it.
    Glide.prBody.vSet(nullptr);
    Glide.iSelect = 0;
    Glide.bSpline = 0;
    Glide.rStart = rViewEye;
    Glide.rStartLook = rViewLook;
    Glide.rEnd = view.rPosition;
    Glide.rEndLook = view.rLookAt;
    vStartGlide(frames, quickTurn);
}

// Start and end must be filled in before this call, because with no frames the camera is placed at
// the end at once. bStepGlide does not report such a glide as finished.
void CUICamera::vStartGlide(int frames, bool quickTurn) {
    Glide.fProgress = 0.0f;
    Glide.fTurn = 0.0f;
    Glide.iDone = 0;
    Glide.bGliding = 1;
    if (frames <= 0) {
        Glide.fProgress = Glide.fTurn = 1.0f;
        vApplyGlide(1.0f, 1.0f);
        Glide.bGliding = 0;
        return;
    }
    Glide.iFrames = frames;
    // The turn takes ceil(0.6 x frames) updates (all of them toward a view already selected).
    const float turnShare = kGlideTurnShare * static_cast<float>(frames);
    // Rounds up by hand: 7 frames give 4.2 and so 5 turning updates.
    int turnFrames = static_cast<int>(turnShare);
    if (static_cast<float>(turnFrames) < turnShare) ++turnFrames;
    Glide.iTurnFrames = quickTurn || turnFrames < 1 ? frames : turnFrames;
}

// True only in the update that ends the glide. Pause values other than 0 and 4 hold it without
// using up an update.
bool CUICamera::bStepGlide() {
    if (!Glide.bGliding) return false;
    const int pause = g_Settings.bPause;
    if (pause != 0 && pause != 4) return false;
    cssBodyTransform* body = Glide.prBody.pGet();
    // The look point follows a moving body, while the eye's end stays where the start put it. If
    // the body is destroyed its last position is kept.
    if (body && !body->bDestroyed) Glide.rEndLook = body->TranslationVector;
    // Counted in whole updates, so that a glide of n updates ends in its n-th.
    ++Glide.iDone;
    // The last update is set to exactly 1 instead of trusting a division, because the test for the
    // end below compares with 1.
    Glide.fProgress = Glide.iDone >= Glide.iFrames ? 1.0f : static_cast<float>(Glide.iDone) / static_cast<float>(Glide.iFrames);
    Glide.fTurn = Glide.iDone >= Glide.iTurnFrames ? 1.0f : static_cast<float>(Glide.iDone) / static_cast<float>(Glide.iTurnFrames);
    vApplyGlide(fEaseInOut(Glide.fProgress), fEaseInOut(Glide.fTurn));
    if (Glide.fProgress < 1.0f) return false;
    Glide.bGliding = 0;
    return true;
}

void CUICamera::vApplyGlide(float shaped, float turn) {
    // At full progress the stored end is used as it is, free of interpolation rounding.
    D3DVECTOR eye = Glide.rEnd;
    if (shaped < 1.0f) {
        if (Glide.bSpline) {
            const D3DVECTOR path[3] = {Glide.rStart, Glide.rControl, Glide.rEnd};
            bSplineInterpolate(3, path, shaped, eye);
        } else {
            // The straight path runs ahead of the eased progress and slows toward the end: 0.5
            // becomes 0.75.
            const float w = 1.0f - (1.0f - shaped) * (1.0f - shaped);
            eye = rLerp(Glide.rStart, Glide.rEnd, w);
        }
    }
    vPlace(eye, rLerp(Glide.rStartLook, Glide.rEndLook, turn));
}

// --- What the script camera commands drive ----------------------------------------------------------

void CUICamera::vSetTarget(const D3DVECTOR& point, float radius) {
    rTarget = point;
    fTargetRadius = radius;
}

// The third row of the rotation is the camera's own z axis in the world, its viewing direction.
D3DVECTOR CUICamera::rForward() const { return D3DVECTOR(RotationMatrix._31, RotationMatrix._32, RotationMatrix._33); }

// Moves the eye without turning the camera. The look points are not moved along, so fGetDistance
// changes with it.
void CUICamera::vSetEye(const D3DVECTOR& eye) {
    Pos = eye;
    rViewEye = eye;
    rEye = eye;
    vSetWorldPosition(*this, eye);
}

void CUICamera::vSetRotation(const D3DMATRIX& rotation) {
    RotationMatrix = rotation;
    // Only the turn is kept: any translation or projection part of the given matrix is cleared,
    // and the camera's position stays as it was.
    RotationMatrix._41 = RotationMatrix._42 = RotationMatrix._43 = 0.0f;
    RotationMatrix._14 = RotationMatrix._24 = RotationMatrix._34 = 0.0f;
    RotationMatrix._44 = 1.0f;
    D3DVECTOR angles(0.0f, 0.0f, 0.0f);
    EulerFromMatrix(&angles, &RotationMatrix, EULER_XYZ_R);
    RotationVector = angles;
    // Old and new angles are set alike, so a comparison of the two shows no turn.
    rAnglesOld = angles;
}

bool CUICamera::bScripted() const {
    // Only the first mission decides; a camera without missions counts as not scripted.
    const cssMission* head = pGetMission(0);
    return head && head->iType != MISSION_FREE;
}
