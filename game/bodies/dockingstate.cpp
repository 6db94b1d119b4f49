// Whether a body is docked, and whether a visitor is docking at a carrier:
// docking and parking groups are formations of kind 1, and their state says
// which group they are (1 external parkings, 2 a door's docking formation,
// 3 and 4 the parking formations of the outer and inner interiors).
#include "game/bodies/body.h"

#include "game/bodies/bodytuning.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/subsystem.h"

namespace {

bool bDockGroupInState(const cssBodyTransform* f, int lowState, int highState) {
    if (!f || f->iGetFormationUsage() != 1) return false;
    const int32_t state = f->iGetFormationUsageType();
    return state >= lowState && state <= highState;
}

// The first formation above the body of kind 1 in a state of the range.
cssBodyTransform* pDockGroupAbove(cssBodyTransform* body, int lowState, int highState) {
    // Parent chains are short; the bound only guards a broken one.
    constexpr int kMaxDepth = 64;
    cssBodyTransform* p = body->prGetParent(0);
    for (int depth = 0; p && depth < kMaxDepth; ++depth, p = p->prGetParent(0))
        if (bDockGroupInState(p, lowState, highState)) return p;
    return nullptr;
}

}  // namespace

bool cssBodyTransform::bIsDocked(cssBodyTransform** formation) const {
    if (formation) *formation = nullptr;
    if (g_BodySettings.bFastDock) {
        if (iTransformType < TRANSFORMTYPE_BODY) return false;
        return static_cast<const cssBody*>(this)->pDockedIn != nullptr;
    }
    cssBodyTransform* f = pDockGroupAbove(const_cast<cssBodyTransform*>(this), 3, 4);
    if (formation) *formation = f;
    return f != nullptr;
}

bool cssBodyTransform::bIsDockingAt(cssBodyTransform* visitor) {
    if (!visitor || iTransformType < TRANSFORMTYPE_BODY) return false;
    cssBodyDoor* door = static_cast<cssBody*>(this)->pDoor;
    if (!door || door->iInteriorCount() < 1) return false;
    if (pDockGroupAbove(visitor, 2, 4)) return true;
    if (visitor->iTransformType >= TRANSFORMTYPE_BODY && door->iFindDocked(static_cast<cssBody*>(visitor)) >= 0)
        return true;
    const cssBodySubSystem* sub = pSubSystem.get();
    const bool parkings = sub && !sub->ppExternalParkings.empty();
    if (parkings && pDockGroupAbove(visitor, 1, 1)) return true;
    // The visitor's current command joins one of this carrier's groups: a
    // door's docking formation, the parking formation of a plot or one of
    // its external parkings.
    cssCommand* current = visitor->pGetCurrentCommand();
    if (!current || current->iType != COMMAND_JOINFORMATION) return false;
    cssWorldTransform* joined = current->prGetTarget();
    if (!joined || joined->iTransformType != TRANSFORMTYPE_FORMATION) return false;
    const auto* group = static_cast<const cssBodyTransform*>(joined);
    if (group->iGetFormationUsage() != 1) return false;
    for (int i = 0; i < door->iDockFormationCount(); ++i)
        if (door->pGetDockFormation(i) == joined) return true;
    for (int i = 0; i < door->iInteriorCount(); ++i)
        for (int j = 0; j < door->iPlotCount(i); ++j)
            if (static_cast<cssWorldTransform*>(door->pGetPlotFormation(i, j)) == joined) return true;
    if (parkings)
        for (const auto& parking : sub->ppExternalParkings)
            if (static_cast<cssWorldTransform*>(parking.get()) == joined) return true;
    return false;
}
