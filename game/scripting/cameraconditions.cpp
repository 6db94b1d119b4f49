// The camera conditions: CAMERA DETACHED, CAMERA ROTATE, CAMERA ZOOM, LOOK
// AT SHIP, SELECTED SHIPS, TOGGLEVIEW, WAYPOINT MODE and SCRIPT TIME. Each
// tests the view of the player at this computer (ScriptViewServices) or the
// movie script it plays, whoever owns the trigger.
//
// What one computer's view shows is its own: in a network game each peer
// would decide these differently and the triggers behind them would change
// the shared world on some peers only. There they never hold (said once in
// the log), so every peer runs the same triggers.
#include <string>
#include <vector>

#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptbodies.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"

namespace {

// Each evaluator hands its number to a ProfileSectionScope before its first test, so an evaluation
// that returns early still runs inside its scope.
enum : int {
    kSectionScriptTime = 138,
    kSectionNavOn = 144,
    kSectionToggleView = 145,
    kSectionSelectedShips = 146,
    kSectionLookAtShip = 147,
    kSectionCamDetached = 149,
    kSectionCamZoom = 150,
    kSectionCamRot = 151,
};

// Rotation thresholds are held in radians and compared as they are; only the description converts
// them, so a threshold of about 1.5708 is shown as 90.
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979f;

// Lets a turn to either side count the same: -0.6 and 0.6 both give 0.6.
float fAbsolute(float v) { return v < 0.0f ? -v : v; }

}  // namespace

// Gate that every evaluator below passes before it asks the view anything. The network question is
// put again on each call, so the answer follows the current game. It stands outside the unnamed
// namespace, so other files can link to it.
bool Script_bLocalViewReadable() {
    if (!Runner_Services().bNetworkGame()) return true;
    static bool noted = false;
    // The flag lasts as long as the process, so a second network game in the same run does not log
    // the line again.
    if (!noted) {
        noted = true;
        StuffOut("Conditions on this computer's view and interface never hold in a network game: each peer's are its own");
    }
    return false;
}

// --- CAMERA DETACHED -----------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCameraDetachedCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCamDetached);
    // The order matters: in a network game the && stops at the gate and the view is never asked.
    return Script_bLocalViewReadable() && !Script_View().bFollowsSelection();
}

// --- CAMERA ROTATE -------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCameraRotationCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCamRot);
    if (!Script_bLocalViewReadable()) return false;
    const auto& c = static_cast<const cssCameraRotationCondition&>(*this);
    ScriptViewServices& view = Script_View();
    // Both axes must reach their thresholds, sign ignored. With thresholds 0.5 and 0, a view
    // turned to -0.6 and 0.1 holds, and one at -0.4 and 0.1 does not. A threshold of 0 therefore
    // leaves its axis free.
    return fAbsolute(view.fRotatedX()) >= c.fXRot && fAbsolute(view.fRotatedY()) >= c.fYRot;
}

template <>
const char* cssTableCondition<cssCameraRotationCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCameraRotationCondition&>(*this);
    return Script_pcDescribed("   -Camera XRotates " + Script_sQuoted(Script_sFloat(c.fXRot * kRadiansToDegrees)) +
                              " YRotates " + Script_sQuoted(Script_sFloat(c.fYRot * kRadiansToDegrees)));
}

// --- CAMERA ZOOM ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssCameraZoomCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionCamZoom);
    if (!Script_bLocalViewReadable()) return false;
    const auto& c = static_cast<const cssCameraZoomCondition&>(*this);
    ScriptViewServices& view = Script_View();
    // Half the world's radius parts close from far, and the boundary itself counts as far. With a
    // radius of 1000, a distance of 499 is close and 500 is far, so the two settings never hold
    // together.
    const float half = 0.5f * view.fWorldRadius();
    if (c.iView == 0) return view.fCameraDistance() < half;
    if (c.iView == 1) return view.fCameraDistance() >= half;
    // An iView other than 0 or 1 matches no distance.
    return false;
}

template <>
const char* cssTableCondition<cssCameraZoomCondition>::pcDescribe() {
    const auto& c = static_cast<const cssCameraZoomCondition&>(*this);
    // The first piece must be a std::string, since + cannot join two plain character pointers.
    return Script_pcDescribed(std::string("   -View is in Zoom \"") + (c.iView ? "Far\"" : "Close\""));
}

// --- LOOK AT SHIP --------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssLookAtShipCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionLookAtShip);
    if (!Script_bLocalViewReadable()) return false;
    const auto& c = static_cast<const cssLookAtShipCondition&>(*this);
    std::vector<cssBodyTransform*> selection;
    Script_View().vGetSelection(selection);
    // One matching ship is enough, whatever else is selected. An empty selection skips the loop
    // and the condition fails; null entries are passed over.
    for (cssBodyTransform* b : selection)
        if (b && bMatchUnitSpecifier(b, c.acUnit, c.acUnitParsed)) return true;
    return false;
}

template <>
const char* cssTableCondition<cssLookAtShipCondition>::pcDescribe() {
    const auto& c = static_cast<const cssLookAtShipCondition&>(*this);
    // Shows the specifier as its text in acUnit; the evaluator hands the matcher both that text
    // and acUnitParsed.
    return Script_pcDescribed("   -Look at AnyUnit " + Script_sQuoted(std::string(c.acUnit)));
}

// --- SELECTED SHIPS ------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssSelectedShipsCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionSelectedShips);
    if (!Script_bLocalViewReadable()) return false;
    const auto& c = static_cast<const cssSelectedShipsCondition&>(*this);
    std::vector<cssBodyTransform*> candidates;
    // Asks for the view's candidates, not the selection that LOOK AT SHIP reads, so the two
    // conditions need not agree about a ship.
    Script_View().vGetCandidates(candidates);
    // Rejects a list that is too short before any unit is matched. The cast keeps the comparison
    // signed: with iShips at -1 and two candidates, an unsigned comparison would turn -1 into a
    // huge number and reject the list.
    if (static_cast<long long>(candidates.size()) < c.iShips) return false;
    // At least one match is always needed.
    const int needed = c.iShips < 1 ? 1 : c.iShips;
    int matched = 0;
    // The && chain raises matched only for a non-null body that fits, and the loop stops once the
    // number is reached. With 2 needed and the list null, fitting, other, fitting, matched goes to
    // 1 at the second entry and 2 at the fourth, which returns true. Further matches do no harm:
    // the number is a minimum.
    for (cssBodyTransform* b : candidates)
        if (b && bMatchUnitSpecifier(b, c.acUnit, c.acUnitParsed) && ++matched >= needed) return true;
    return false;
}

template <>
const char* cssTableCondition<cssSelectedShipsCondition>::pcDescribe() {
    const auto& c = static_cast<const cssSelectedShipsCondition&>(*this);
    return Script_pcDescribed("   -Select Number " + Script_sQuoted(c.iShips) + " of AnyUnit " +
                              Script_sQuoted(std::string(c.acUnit)));
}

// --- TOGGLEVIEW ----------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssToggleViewCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionToggleView);
    if (!Script_bLocalViewReadable()) return false;
    const auto& c = static_cast<const cssToggleViewCondition&>(*this);
    const bool map = Script_View().bFullMap();
    // Setting 0 wants the 3D view and 1 the full map; with another value neither half can be true.
    return (c.iView == 0 && !map) || (c.iView == 1 && map);
}

template <>
const char* cssTableCondition<cssToggleViewCondition>::pcDescribe() {
    const auto& c = static_cast<const cssToggleViewCondition&>(*this);
    return Script_pcDescribed(std::string("   -View is in Mode \"") + (c.iView ? "Map\"" : "3D\""));
}

// --- WAYPOINT MODE -------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssNavOnCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionNavOn);
    return Script_bLocalViewReadable() && Script_View().bWaypointMode();
}

// --- SCRIPT TIME ---------------------------------------------------------------------------------------

template <>
bool cssTableCondition<cssScriptTimeCondition>::bEvaluate(const int*) {
    const ProfileSectionScope section(kSectionScriptTime);
    if (!Script_bLocalViewReadable()) return false;
    // The global is read once into a local, so the null test, the state test and the frame numbers
    // all concern the same script.
    const cssMovieScript* script = g_pMovieScript;
    // The null test has to come first, as the state is read through the pointer. A script in a
    // state other than playing never holds, whatever its frames say.
    if (!script || script->iState != kMovieScriptPlaying) return false;
    // The comparison itself lies in Script_bScriptTimeHolds, which gets the end frame before the
    // current one; swapping them would change the meaning without a compile error.
    return Script_bScriptTimeHolds(script->iEndFrame, script->iCurrentFrame,
                                   static_cast<const cssScriptTimeCondition&>(*this).iTime);
}

template <>
const char* cssTableCondition<cssScriptTimeCondition>::pcDescribe() {
    const auto& c = static_cast<const cssScriptTimeCondition&>(*this);
    return Script_pcDescribed("   - Script Playing has Time " + Script_sQuoted(c.iTime) + " remaining");
}
