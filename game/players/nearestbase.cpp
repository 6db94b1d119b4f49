#include "game/players/nearestbase.h"

#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/subsystem.h"

namespace {

constexpr float kNoneNearer = 1e30f;

float fSearchDistance2(const cssBodyTransform* a, const cssBodyTransform* b) {
    const D3DVECTOR d = a->TranslationVector - b->TranslationVector;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Finished: no computer, or its construction complete.
bool bSearchFinished(const cssBodyTransform* b) { return !b->pComputer || b->pComputer->fUpgradeProgress >= 1.0f; }

bool bSearchHasInterior(const cssBodyTransform* b) {
    const auto* body = dynamic_cast<const cssBody*>(b);
    return body && body->pDoor && body->pDoor->iInteriorCount() > 0;
}

// A troop transport's silos: one must be free for the reference.
bool bSearchHasFreeSilo(cssBodyTransform* b, const cssBodyTransform* reference) {
    if (!b->pSubSystem || !b->pSubSystem->pDetachable) return true;
    return b->pSubSystem->pDetachable->iGetNearestFreeSilo(b, const_cast<cssBodyTransform*>(reference)) != -1;
}

// Keeps the candidate when it is strictly nearer and in the play area.
void vSearchConsider(cssBodyTransform* body, cssBodyTransform* candidate, cssBodyTransform** best, float* bestD2) {
    if (!candidate) return;
    const float d2 = fSearchDistance2(body, candidate);
    if (d2 >= *bestD2 || !AIServices().bIsInPlayArea(candidate->TranslationVector)) return;
    *best = candidate;
    *bestD2 = d2;
}

}  // namespace

cssBodyTransform* Players_prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType, bool restrict) {
    if (!reference) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || b->bDestroyed || b->iTransformType != kind) continue;
        if (restrict && b->iOwner != reference->iOwner && !(unitType == SHIPYARD && b->iTeamId == reference->iTeamId))
            continue;
        if (unitType != -1) {
            if (b->iGetUnitType() != unitType) continue;
            if (bIsTroopTransport(unitType) && !bSearchHasFreeSilo(b, reference)) continue;
        }
        const float d2 = fSearchDistance2(reference, b);
        if (d2 >= bestD2) continue;
        best = b;
        bestD2 = d2;
    }
    return best;
}

cssBodyTransform* Players_prFindNearestBase(cssBodyTransform* body, bool dockCheck) {
    if (!body) return nullptr;
    cssBodyTransform* best = nullptr;
    float bestD2 = kNoneNearer;
    if (body->iGetUnitClass() == SHIP_CAPITAL) {
        cssBodyTransform* builder = nullptr;
        for (int type : {SHIPYARD, SHIPYARD2, SHIPYARD3})
            if (!builder) builder = Players_prFindNearestBody(body, TRANSFORMTYPE_SHIP, type, true);
        if (builder && bSearchFinished(builder)) vSearchConsider(body, builder, &best, &bestD2);
    }
    // A walk over a snapshot: the dock check may not change the list, but the
    // search is read by code that can.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* ship : all) {
        if (!ship || ship == body || ship->bDestroyed || ship->iOwner != body->iOwner ||
            ship->iTransformType != TRANSFORMTYPE_SHIP)
            continue;
        if (!bSearchHasInterior(ship) || !bSearchFinished(ship)) continue;
        if (!cssBodyDoor::bCanDock(body, ship, dockCheck)) continue;
        vSearchConsider(body, ship, &best, &bestD2);
    }
    return best;
}
