// The camera and view actions: CENTER VIEW, the three glides and their
// reset, FADE, LOOK AT BODY, WIDESCREEN, CAMERA MODE, HOLOGRAPHIC MODE, SET
// NEAR CLIP, START CAMERA ROTATION and the particle scripts' start and end.
// They stage scenes on this computer's screen only: the ones marked for the
// viewing player act only when the trigger's owner flag of the player at this
// computer is set, and none of them changes what the peers of a network game
// share (the interface keeps every view state, ScriptViewServices).
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/matrix.h"
#include "game/foundation/profiler.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/scene/camera.h"
#include "game/scene/motion/transform.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"

// The view kept for CENTER GLIDE VIEW RESET; null when none is kept. Owned here and freed through
// Script_vFreeSavedGlideShot.
stcViewShot* pSavedGlideShot = nullptr;
// Written by SET NEAR CLIP; 0 until that action has run.
float fNearClipOverride = 0.0f;

void Script_vFreeSavedGlideShot() {
    // Works with nothing saved too, since deleting null does nothing. The pointer is then nulled
    // because the reset action tests it.
    delete pSavedGlideShot;
    pSavedGlideShot = nullptr;
}

// True once at most `time` frames are left before endFrame, and still true after it has passed.
// Times 0 and 1 count as 2. With endFrame 100 and time 5 it is false at frame 94 and true from 95;
// with time 0 it is true from 98. A negative time never holds.
bool Script_bScriptTimeHolds(int endFrame, int currentFrame, int time) {
    if (time < 0) return false;
    // Subtracted in 64 bits, because the difference of two ints can overflow an int.
    const long long left = static_cast<long long>(endFrame) - currentFrame;
    return left <= (time < 2 ? 2 : time);
}

namespace {

// Profiler section numbers, one per action that opens a ProfileSectionScope.
enum : int {
    kSectionCenterView = 159,
    kSectionGlideView = 160,
    kSectionGlideViewPosition = 161,
    kSectionGlideReset = 162,
    kSectionFade = 167,
    kSectionLookAtBody = 181,
    kSectionScriptEnd = 197,
    kSectionScriptStart = 198,
    kSectionWidescreen = 231,
    kSectionCameraMode = 232,
    kSectionHolographic = 233,
    kSectionCameraRotate = 241,
};

// CENTER GLIDE VIEW's distance 1 asks for this many of the unit's radius.
constexpr float kGlideRadiusFactor = 2.2f;

// The viewing-player rule of the screen and camera actions.
bool bViewerOwns(const int* Player) {
    // False without a flag array or when the viewing player's index lies outside it, so the array
    // is never read out of range.
    return Player && iViewingPlayer >= 0 && iViewingPlayer < kTriggerPlayers && Player[iViewingPlayer] != 0;
}

// The first body of the list the specifier names; an empty text names none.
cssBodyTransform* pFirstNamed(const std::vector<cssBodyTransform*>& bodies, const char* text,
                              const stcUnitSpecifier& parsed) {
    // Checked before the loop, so an action with no unit filled in does not reach the matcher at
    // all.
    if (!text[0]) return nullptr;
    // The list order decides between several matches, and null entries are skipped.
    for (cssBodyTransform* b : bodies)
        if (b && bMatchUnitSpecifier(b, text, parsed)) return b;
    return nullptr;
}

// The glide's unit: the viewing player's ships, satellites and bases first,
// then the list of all bodies.
cssBodyTransform* pGlideUnit(const char* text, const stcUnitSpecifier& parsed) {
    if (!text[0]) return nullptr;
    // Searching the viewing player's own lists first means a specifier that fits several units
    // picks one of the player's. Within those lists ships come before satellites and satellites
    // before bases.
    if (prViewingPlayer)
        for (const PlayerBodyList* list : {&prViewingPlayer->prShips, &prViewingPlayer->prSatellites,
                                           &prViewingPlayer->prBases})
            if (cssBodyTransform* b = pFirstNamed(Script_vLiving(*list), text, parsed)) return b;
    // Reached when there is no viewing player or none of the player's living units match.
    return pFirstNamed(Script_WorldBodies(), text, parsed);
}

// Keeps the player camera's view now for CENTER GLIDE VIEW RESET, in place
// of any view kept before.
void vKeepViewForReset() {
    // The old view is dropped before the capture, so if the capture fails nothing is kept and a
    // later reset leaves the camera alone.
    Script_vFreeSavedGlideShot();
    stcViewShot view;
    if (Script_View().bCaptureView(view)) pSavedGlideShot = new stcViewShot(std::move(view));
}

std::string sQuotedText(const char* text) { return Script_sQuoted(std::string(text)); }
std::string sQuotedVector(const D3DVECTOR& v) { return Script_sQuoted(Script_sVector(v.x, v.y, v.z)); }
std::string sQuotedYesNo(int value) { return Script_sQuoted(std::string(Script_pcYesNo(value))); }

}  // namespace

// --- CENTER VIEW -------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssCenterViewAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionCenterView);
    // The actions in these functions return true also when they do nothing, here for another
    // player's trigger or when no unit matches.
    if (!bViewerOwns(Player)) return true;
    auto& a = static_cast<cssCenterViewAction&>(*this);
    if (cssBodyTransform* unit = pFirstNamed(Script_WorldBodies(), a.TargetUnit, a.TargetUnitParsed))
        Script_View().bSelectBody(unit, true, false);
    return true;
}

template <>
const char* cssTableAction<cssCenterViewAction>::pcDescribe() {
    const auto& a = static_cast<const cssCenterViewAction&>(*this);
    return Script_pcDescribed("   -Center View AnyUnit " + sQuotedText(a.TargetUnit));
}

// --- CENTER GLIDE VIEW ---------------------------------------------------------------------------------

template <>
bool cssTableAction<cssGlideViewAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionGlideView);
    if (!bViewerOwns(Player)) return true;
    auto& a = static_cast<cssGlideViewAction&>(*this);
    // Must happen before the glide starts, or the view to return to would already be moving. It
    // also comes before the unit lookup, so the kept view is replaced even when no unit is found.
    if (a.bSaveOld) vKeepViewForReset();
    cssBodyTransform* unit = pGlideUnit(a.TargetUnit, a.TargetUnitParsed);
    if (!unit) return true;
    stcBodyGlide glide;
    glide.prBody = unit;
    // Distance 1 is a code for a distance fitted to the unit: a radius of 50 gives 110. Other
    // values are used as they are, so 500 means 500.
    glide.fDistance = a.iDistance == 1 ? kGlideRadiusFactor * unit->fRadiusMax : static_cast<float>(a.iDistance);
    glide.iFrames = a.iNumFrames;
    glide.fHDist = a.HDist;
    glide.fVDist = a.VDist;
    glide.iSelect = a.iSelect;
    glide.rFaceOffset = a.rFaceOffset;
    Script_View().vGlideToBody(glide);
    return true;
}

template <>
const char* cssTableAction<cssGlideViewAction>::pcDescribe() {
    const auto& a = static_cast<const cssGlideViewAction&>(*this);
    return Script_pcDescribed("   -Glide view to AnyUnit " + sQuotedText(a.TargetUnit) + " Distance " +
                              Script_sQuoted(a.iDistance) + " in Number " + Script_sQuoted(a.iNumFrames) +
                              " Frames, HDist " + Script_sQuoted(Script_sFloat(a.HDist)) + " VDist " +
                              Script_sQuoted(Script_sFloat(a.VDist)) + " Save Settings " + sQuotedYesNo(a.bSaveOld) +
                              " Select Target " + sQuotedYesNo(a.iSelect) + " FaceOffset " +
                              sQuotedVector(a.rFaceOffset));
}

// --- CENTER GLIDE VIEW ON POSITION -----------------------------------------------------------------------

// The camera's angles (rotation order 21) looking from `from` toward `to`, up being +y.
D3DVECTOR Script_rLookAngles(const D3DVECTOR& from, const D3DVECTOR& to) {
    // Builds a look-at matrix from the direction between the two points and reads the angles back
    // from it, so they follow the same rotation order as the camera. The points must differ, or
    // there is no direction to look in.
    D3DMATRIX look = D3DMatrixIdentity();
    pBuildLookAtMatrix(&look, D3DVECTOR(to.x - from.x, to.y - from.y, to.z - from.z), D3DVECTOR(0.0f, 1.0f, 0.0f));
    D3DVECTOR angles(0.0f, 0.0f, 0.0f);
    EulerFromMatrix(&angles, &look, EULER_XYZ_R);
    return angles;
}

template <>
bool cssTableAction<cssGlideViewPositionAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionGlideViewPosition);
    if (!bViewerOwns(Player)) return true;
    auto& a = static_cast<cssGlideViewPositionAction&>(*this);
    // Kept first, so the view stored for the reset is the one from before this glide.
    if (a.bSaveOld) vKeepViewForReset();
    cssBodyTransform* unit = pFirstNamed(Script_WorldBodies(), a.TargetUnit, a.TargetUnitParsed);
    stcViewShot view;
    // The current view serves as a base: mode, position, bodies, follow flag, look-at point and
    // angles are replaced below, and the remaining fields carry over.
    Script_View().bCaptureView(view);
    view.iMode = CAMERA_MODE_WORLD;
    view.rPosition = a.rPos;
    // Bodies of the captured view must go, or the camera would stay tied to them next to the new
    // target.
    view.aiBodies.clear();
    if (unit) {
        // The body is stored by id, not by pointer. Together with bFollow this makes the look-at
        // point belong to the unit, starting from its present position.
        view.aiBodies.push_back(unit->iBodyTransformId);
        view.bFollow = 1;
        view.rLookAt = unit->TranslationVector;
    } else {
        // With no matching unit, also when a name is given but nothing fits it, the fixed point of
        // the action is used.
        view.bFollow = 0;
        view.rLookAt = a.rLookat;
    }
    // The camera turns toward the point of the record, also when a unit is looked at.
    view.rAngles = Script_rLookAngles(a.rPos, a.rLookat);
    Script_View().vGlideToView(view, a.iNumFrames);
    return true;
}

template <>
const char* cssTableAction<cssGlideViewPositionAction>::pcDescribe() {
    const auto& a = static_cast<const cssGlideViewPositionAction&>(*this);
    std::string text = "   -Glide view to Position " + sQuotedVector(a.rPos) + " Lookat \"";
    // Whichever target is unused is printed as a placeholder word: "lookat" when a unit is named,
    // "unit" when the coordinates apply.
    if (a.TargetUnit[0])
        text += std::string("lookat\" or AnyUnit \"") + a.TargetUnit;
    else
        text += Script_sVector(a.rLookat.x, a.rLookat.y, a.rLookat.z) + "\" or AnyUnit \"unit";
    text += "\" in Number " + Script_sQuoted(a.iNumFrames) + " Frames, Track Target " + sQuotedYesNo(a.bTrack) +
            " Save Settings " + sQuotedYesNo(a.bSaveOld);
    return Script_pcDescribed(text);
}

void vAfterGlidePositionLoad(cssGlideViewPositionAction& a) {
    // Both points must be moved by the same offset, or the direction between them would change.
    Script_vTakeLoadOffset(a.rPos);
    Script_vTakeLoadOffset(a.rLookat);
}

// --- CENTER GLIDE VIEW RESET -------------------------------------------------------------------------------

template <>
bool cssTableAction<cssGlideResetAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionGlideReset);
    // With no view kept there is nothing to go back to, so a second reset in a row has no effect.
    if (!bViewerOwns(Player) || !pSavedGlideShot) return true;
    const auto& a = static_cast<const cssGlideResetAction&>(*this);
    // 0 frames leaves the camera where it is, but the kept view is still dropped below.
    if (a.iNumFrames != 0) Script_View().vGlideToView(*pSavedGlideShot, a.iNumFrames);
    Script_vFreeSavedGlideShot();
    return true;
}

template <>
const char* cssTableAction<cssGlideResetAction>::pcDescribe() {
    const auto& a = static_cast<const cssGlideResetAction&>(*this);
    return Script_pcDescribed("   -Reset Glide view Number " + Script_sQuoted(a.iNumFrames) +
                              " Frames (0 to Leave Camera)");
}

// --- FADE --------------------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssFadeAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionFade);
    if (!bViewerOwns(Player)) return true;
    const auto& a = static_cast<const cssFadeAction&>(*this);
    // The values are passed on as read; their meaning for the text is spelled out in pcDescribe.
    Script_View().vStartScreenFade(a.iDir, a.iMode, a.iTime, a.iDelay);
    return true;
}

template <>
const char* cssTableAction<cssFadeAction>::pcDescribe() {
    const auto& a = static_cast<const cssFadeAction&>(*this);
    // Values outside the named ones fall to the last label: a mode other than 0 or 1 reads DOORS,
    // a direction other than 1 or 2 reads Fade In.
    const char* look = a.iMode == 0 ? "REGULAR" : (a.iMode == 1 ? "noISE" : "DOORS");
    const char* way = a.iDir == 2 ? "Toggle" : (a.iDir == 1 ? "Fade Out" : "Fade In");
    return Script_pcDescribed("   -Toggle Fade FadeMode " + Script_sQuoted(std::string(look)) + " Time " +
                              Script_sQuoted(a.iTime) + " FadeInMode " + Script_sQuoted(std::string(way)) +
                              " in Delay " + Script_sQuoted(a.iDelay));
}

// --- LOOK AT BODY --------------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssLookAtAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionLookAtBody);
    auto& a = static_cast<cssLookAtAction&>(*this);
    // Runs for every trigger, without the viewing-player test. An empty name or one that matches
    // nothing passes null as the focus body.
    Script_View().vSetFocusBody(pFirstNamed(Script_WorldBodies(), a.Unit, a.UnitParsed));
    return true;
}

template <>
const char* cssTableAction<cssLookAtAction>::pcDescribe() {
    const auto& a = static_cast<const cssLookAtAction&>(*this);
    return Script_pcDescribed("   -Look At AnyUnit " + sQuotedText(a.Unit));
}

// --- WIDESCREEN ----------------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssWidescreenAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionWidescreen);
    if (!bViewerOwns(Player)) return true;
    const auto& a = static_cast<const cssWidescreenAction&>(*this);
    ScriptViewServices& view = Script_View();
    // Direction 1 switches on and -1 toggles, using bIsFadeActive as the present state: on when no
    // fade is active, off when one is. Any other direction, such as 0, switches off.
    if (a.iDir == 1 || (a.iDir == -1 && !view.bIsFadeActive()))
        view.vLetterboxOn(a.iMode, a.iTime);
    else
        view.vLetterboxOff(a.iMode, a.iTime);
    return true;
}

template <>
const char* cssTableAction<cssWidescreenAction>::pcDescribe() {
    const auto& a = static_cast<const cssWidescreenAction&>(*this);
    // As with the fade, the last label also covers values that have no name of their own: modes
    // beyond 0 and 1 read noISE, directions other than -1 and 0 read On.
    const char* look = a.iMode == 0 ? "SIMPLE" : (a.iMode == 1 ? "FADE" : "noISE");
    const char* way = a.iDir == -1 ? "Toggle" : (a.iDir == 0 ? "Off" : "On");
    return Script_pcDescribed("   -Toggle Wide Screen WideScreenMode " + Script_sQuoted(std::string(look)) +
                              " Time " + Script_sQuoted(a.iTime) + " Direction " + Script_sQuoted(std::string(way)));
}

// --- CAMERA MODE ---------------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssCameraModeAction>::bExecute(const int* Player) {
    const ProfileSectionScope section(kSectionCameraMode);
    if (!bViewerOwns(Player)) return true;
    const auto& a = static_cast<const cssCameraModeAction&>(*this);
    // There may be no view camera, in which case the mode is dropped and not remembered for later.
    if (cssCameraTransform* camera = Script_View().pViewCamera()) camera->vSetMode(a.iMode);
    return true;
}

template <>
const char* cssTableAction<cssCameraModeAction>::pcDescribe() {
    static const char* const kLabels[] = {"Free", "Track", "Plan", "Look", "World"};
    const auto& a = static_cast<const cssCameraModeAction&>(*this);
    // The range test guards the table read; a mode outside 0 to 4 is shown as an empty label.
    const char* label = a.iMode >= 0 && a.iMode < 5 ? kLabels[a.iMode] : "";
    return Script_pcDescribed("   -Set Camera to CamMode " + Script_sQuoted(std::string(label)));
}

// --- HOLOGRAPHIC MODE ----------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssHolographicModeAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionHolographic);
    const auto& a = static_cast<const cssHolographicModeAction&>(*this);
    // Modes from -1 to 5 are passed on; others are ignored and the action still returns true.
    if (a.iMode >= -1 && a.iMode <= 5) Script_View().vHolographic(a.iMode);
    return true;
}

template <>
const char* cssTableAction<cssHolographicModeAction>::pcDescribe() {
    const auto& a = static_cast<const cssHolographicModeAction&>(*this);
    return Script_pcDescribed("   -Set Holographic Mode Number " + Script_sQuoted(a.iMode));
}

// --- SET NEAR CLIP ---------------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssSetNearClipAction>::bExecute(const int*) {
    // Only stores the distance, without a range check or the viewing-player test. The value stays
    // until the action runs again.
    fNearClipOverride = static_cast<const cssSetNearClipAction&>(*this).fClip;
    return true;
}

template <>
const char* cssTableAction<cssSetNearClipAction>::pcDescribe() {
    const float clip = static_cast<const cssSetNearClipAction&>(*this).fClip;
    // Truncated toward zero; a distance beyond the integers (or no number) shows as their end.
    int shown = 0;
    // The limits are tested first because converting a float outside the int range is undefined.
    // As a float, 2147483647 rounds up to 2147483648, so every value below it fits. A NaN fails
    // all the comparisons and leaves 0; -3.7 is shown as -3.
    if (clip >= 2147483647.0f)
        shown = 2147483647;
    else if (clip <= -2147483648.0f)
        shown = -2147483647 - 1;
    else if (clip == clip)
        shown = static_cast<int>(clip);
    return Script_pcDescribed("   -Set near clip " + Script_sQuoted(shown));
}

// --- START CAMERA ROTATION -------------------------------------------------------------------------------------

template <>
bool cssTableAction<cssStartCameraRotateAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionCameraRotate);
    // The action has no parameters to read and applies whoever owns the trigger.
    Script_View().vResetRotation();
    return true;
}

// --- SCRIPT START and SCRIPT END --------------------------------------------------------------------------------

template <>
bool cssTableAction<cssScriptStartAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionScriptStart);
    auto& a = static_cast<cssScriptStartAction&>(*this);
    // An empty specifier names no unit, so the walk over all bodies is skipped.
    if (!a.acUnit[0]) return true;
    // A unit the index names no script for gets none (the others still do).
    for (cssBodyTransform* b : Script_WorldBodies())
        if (b && bMatchUnitSpecifier(b, a.acUnit, a.acUnitParsed))
            Script_View().bStartParticleScript(a.iId, b, a.iIdentity);
    return true;
}

template <>
const char* cssTableAction<cssScriptStartAction>::pcDescribe() {
    const auto& a = static_cast<const cssScriptStartAction&>(*this);
    // The first number is the identity that SCRIPT END refers to; the last one is the script to
    // run.
    return Script_pcDescribed("   -Create Script " + Script_sQuoted(a.iIdentity) + " attached to AnyUnit " +
                              sQuotedText(a.acUnit) + " with ScriptId " + Script_sQuoted(a.iId));
}

template <>
bool cssTableAction<cssScriptEndAction>::bExecute(const int*) {
    const ProfileSectionScope section(kSectionScriptEnd);
    // Ends by identity, not by unit. SCRIPT START gives every matching body the same identity, so
    // one end action addresses all of them together.
    Script_View().vEndParticleScripts(static_cast<const cssScriptEndAction&>(*this).iIdentity);
    return true;
}

template <>
const char* cssTableAction<cssScriptEndAction>::pcDescribe() {
    const auto& a = static_cast<const cssScriptEndAction&>(*this);
    return Script_pcDescribed("   -Kill Script " + Script_sQuoted(a.iIdentity));
}
