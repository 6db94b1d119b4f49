// The door, interior and boarding recipes of the order factory, and the door
// component's view of the unit behaviour (the orders it gives and the
// colocate command that keeps its formations with the carrier).
#include "game/behaviour/doorrecipes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/commandocommands.h"
#include "game/behaviour/dockcommands.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/request.h"
#include "game/behaviour/theftcommands.h"
#include "game/behaviour/waitcommands.h"
#include "game/bodies/body.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/pathtable.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/behaviour/workcommands.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/tables/records.h"

namespace {

// Turns door, interior, boarding, hiding, artifact, building and parking orders into lists of
// commands. Behaviour_bCreateDockOrder picks a recipe by order type; the recipe looks up a door,
// path or formation, puts commands one after another with vRecipeNew, and uses vRecipeJoin to add
// commands at the priority of the last one. Points are mostly offsets in the target's frame,
// supplied by the DoorRecipe functions or by path tables. Building an order is not free of side
// effects: some recipes take a docking slot or reserve a silo straight away, and bExitInterior
// relies on a slot taken earlier. DockDoorCommands gives the door component access to the same
// orders.
constexpr float kBigFaceTolerance = 0.034906585f;  // 2 degrees

// Gives null for an object that is no cssBody, for a destroyed one and for one without a door
// component, so recipes need only this one test.
cssBodyDoor* pRecipeDoor(cssWorldTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b && !b->bDestroyed ? b->pDoor : nullptr;
}
bool bRecipeBodyTransform(const cssWorldTransform* w) {
    return w && w->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM && dynamic_cast<const cssBodyTransform*>(w);
}
// An object that is no body gives -1, which fails the comparisons with real unit types below
// without a separate null check.
int iRecipeUnitType(const cssWorldTransform* w) {
    const cssBodyTransform* b = pAsBody(w);
    return b ? b->iGetUnitType() : -1;
}
int iRecipeUnitClass(const cssWorldTransform* w) {
    const cssBodyTransform* b = pAsBody(w);
    return b ? b->iGetUnitClass() : -1;
}
// A body with a model: a capital ship or a cargo ship.
bool bRecipeBig(const cssWorldTransform* body) {
    // The cargo types are tested as a range, so CARGO1 to CARGO3 must stay consecutive in the enum
    // with nothing unrelated between them.
    if (!body || body->iTransformType < TRANSFORMTYPE_BODY) return false;
    const int t = iRecipeUnitType(body);
    return iRecipeUnitClass(body) == SHIP_CAPITAL || (t >= CARGO1 && t <= CARGO3);
}
// A vector shorter than 1e-8 comes back unchanged instead of being divided by a length near zero.
// That happens when a door node has no tip and both door points coincide.
D3DVECTOR rRecipeNormalised(const D3DVECTOR& v) {
    if (Magnitude(v) < 1e-8f) return v;
    D3DVECTOR n = v;
    fNormalize(n);
    return n;
}

void vRecipeNew(cssOrder& o, cssCommand* c) { o.iAddCommand(c); }
// Adds at the last priority instead of opening a new step, so what the command accompanies depends
// on the call made just before it. If the order refuses the command it is destroyed here; the
// caller must not use the pointer again.
void vRecipeJoin(cssOrder& o, cssCommand* c) {
    if (!o.bInsertMission(c, o.iGetLastPriority())) vDestroyEntry(c);
}
// Returns its argument so that calls can be nested. The result is only a cssCommand pointer, so
// fields of the derived class have to be set beforehand.
cssCommand* pRecipeOp2(cssCommand* c) {
    c->iCommandOp = 2;
    return c;
}

cssCommandMove* pRecipeMove(cssWorldTransform* t1, cssWorldTransform* t2, cssTransformAI* body) {
    return new cssCommandMove(COMMAND_REACH, t1, t2, nullptr, body);
}
cssCommandRequest* pRecipeRequest(int32_t type, cssWorldTransform* target, int32_t direction, int32_t special) {
    return new cssCommandRequest(type, target, direction, special);
}
// The door animation of door d of the carrier, opening (1) or closing (0).
cssCommandRequest* pRecipeDoorAnimation(cssWorldTransform* carrier, int d, int direction) {
    // The arguments are swapped compared with the occupancy and vacancy requests: the direction
    // field holds open or close and the special field holds the door index. The target stays null
    // and the carrier goes in as the last argument.
    return new cssCommandRequest(COMMAND_REQUEST_UVANIM, nullptr, direction, d, carrier);
}

// A follow command over a path relative to the carrier, walked upward (1)
// or downward (0): the markers move with the carrier, no avoidance, the up
// axis kept.
cssCommandFollow* pRecipeFollow(cssWorldTransform* carrier, const std::vector<D3DVECTOR>& points, int32_t dir,
                                cssTransformAI* body) {
    const stcFollow path(dir, 1, static_cast<int32_t>(points.size()), points.data());
    auto* f = new cssCommandFollow(COMMAND_FOLLOW, carrier, carrier, &path, body, g_SteeringTuning.bFastFollow);
    f->bIsMarkerRelative = 1;
    f->stcMove::bIsAvoiding = 0;
    f->stcFace::bForceRefUp = 1;
    return f;
}

// Against a body: a move to stand point A facing F (on the hull: the up
// axis kept).
void vRecipeStandMove(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, cssTransformAI* body,
                      const D3DVECTOR& A, const D3DVECTOR& F, bool hull) {
    cssCommandMove* to = pRecipeMove(t1, t2, body);
    to->stcMove::rRefMoveOffset = A;
    to->stcFace::rRefFaceOffset = F;
    to->stcFace::bForceRefUp = hull ? 1 : 0;
    vRecipeNew(o, to);
}
// A move that holds the unit at A facing F for ever (on the hull: the up
// axis kept, the stand snapped).
void vRecipeHold(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, cssTransformAI* body, const D3DVECTOR& A,
                 const D3DVECTOR& F, bool hull) {
    // Uses the same points as the stand move that the recipes put before it: that one brings the
    // unit there, this one never ends and keeps it there. Work joined behind it therefore goes on
    // at the hold's priority.
    cssCommandMove* hold = pRecipeMove(t1, t2, body);
    hold->stcMove::rRefMoveOffset = A;
    hold->stcFace::rRefFaceOffset = F;
    hold->stcFace::bForever = 1;
    hold->stcFace::bIsOffsetRelative = 1;
    if (hull) {
        hold->stcFace::bForceRefUp = 1;
        hold->stcMove::bIsSnapped = 1;
    }
    vRecipeNew(o, hold);
}

// The first sensor's range of a body's sensor component; 0 without one.
float fRecipeSensorRange(const cssWorldTransform* body) {
    // Callers replace a move's tolerance only when this is above 0, so a unit without a sensor
    // keeps the default tolerance rather than getting one of 0.
    const cssBodyTransform* b = pAsBody(body);
    return b && b->bHasSensor() ? b->fSensorRange() : 0.0f;
}

// --- The recipes ----------------------------------------------------------------------------------

bool bExitInterior(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, cssTransformAI* body) {
    // The way out in three steps: settle at the interior's stand point, fly the path outwards,
    // then close the door and give back the slot. The unit must already hold a docking slot, which
    // bUndockInterior takes for it.
    if (!bRecipeBodyTransform(t1) || !bRecipeBodyTransform(body)) return false;
    cssBodyDoor* door = pRecipeDoor(t1);
    auto* self = dynamic_cast<cssBody*>(body);
    // Without a door component d stays 0 and the points below are all defaults; the order is still
    // built. With one, a unit that holds no slot is an error and nothing is added.
    int d = 0;
    bool busy = false;
    if (door) {
        d = self ? door->iFindDocked(self) : -1;
        if (d < 0) {
            vBehaviourReport("cssOrder::bCreateOrder: ORDER_EXIT_INTERIOR: Cant find interior door");
            return false;
        }
        busy = door->bIsDoorBusy(d);
    }
    const DoorRecipePoints P = DoorRecipe_Points(door, d);
    // Only a report. The order is built all the same, without the follow command if the path comes
    // out empty.
    if (!P.pDoorNode && !busy) vBehaviourReport("cssOrder::bCreateOrder: ORDER_EXIT_INTERIOR: No exit way found");
    cssCommandMove* m = pRecipeMove(t1, t2, nullptr);
    m->bFaceBeforeMove = 0;
    m->stcMove::rRefMoveOffset = P.rStand;
    m->stcFace::rRefFaceOffset = P.rStandFace;
    m->stcMove::fTolerance = 0.1f;
    m->stcMove::fStopDistance = 4.0f;
    m->stcMove::bComputeStopDistance = 0;
    m->stcMove::bComputeToleranceToRadius = 1;
    m->stcMove::bIsAvoiding = 0;
    vRecipeNew(o, pRecipeOp2(m));
    // Power and occupancy are joined to the move to the stand point, so they belong to the first
    // step and come before the flight out.
    vRecipeJoin(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_POWER, body, 10, 0)));
    vRecipeJoin(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_OCCUPANCY, t1, d, -1)));
    std::vector<D3DVECTOR> path;
    // The path runs from inside to outside. With stand S, markers m0 and m1 and door points A and
    // B it is S, m0, m1, A, B, walked upward. If the door does not report busy, only A and B
    // remain.
    if (busy) {
        path.push_back(P.rStand);
        path.insert(path.end(), P.interiorPath.begin(), P.interiorPath.end());
    }
    if (P.pDoorNode) {
        path.push_back(P.rDoorA);
        path.push_back(P.rDoorB);
    }
    if (!path.empty()) {
        vRecipeNew(o, pRecipeOp2(pRecipeFollow(t1, path, 1, body)));
        if (P.pDoorNode) vRecipeJoin(o, pRecipeOp2(pRecipeDoorAnimation(t1, d, 1)));
    }
    // Opens a new step behind the flight. Closing the door, freeing the slot and the last power
    // request are joined to this one; joined to the follow instead, they would share its priority
    // while the unit is still in the doorway.
    vRecipeNew(o, prSharedFreeCommand());
    if (P.pDoorNode) vRecipeJoin(o, pRecipeOp2(pRecipeDoorAnimation(t1, d, 0)));
    vRecipeJoin(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_VACANCY, t1, d, -1)));
    vRecipeJoin(o, pRecipeRequest(COMMAND_REQUEST_POWER, body, 20, -1));
    return true;
}

bool bEnterInterior(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, const cssTargetArg& a3,
                    cssTransformAI* body) {
    // The way in: take the slot, reach the outer end of the door or berth line, follow the path
    // inwards to the stand point, then add the work to be done inside. Taking the plot itself is
    // left to bDockInterior.
    if (!bRecipeBodyTransform(t1) || !bRecipeBodyTransform(body)) return false;
    const int d = a3.iHigh16(), p = a3.iLow16();
    cssBodyDoor* door = pRecipeDoor(t1);
    auto* self = dynamic_cast<cssBody*>(body);
    // Read before the unit takes its slot on the next line, so the answer describes the door
    // without this unit.
    const bool busy = door && door->bIsDoorBusy(d);
    if (door && self) door->bSetDocked(self, d);
    // An index is valid if it names a door or a berth. With 2 doors and 3 berths, d = 2 passes; it
    // has no door node and is approached along the berth's markers alone.
    if (!door || d < 0 || d >= std::max(door->iDoorCount, door->iParkingLotCount)) {
        vBehaviourReport("cssOrder::bCreateOrder: ORDER_ENTER_INTERIOR: Cant find interior door");
        return false;
    }
    // False at an asteroid even for a big craft. That case gets its own stand near the end of the
    // recipe, which therefore asks bRecipeBig again instead of using this flag.
    const bool big = bRecipeBig(body) && t1->iTransformType != TRANSFORMTYPE_ASTEROID;
    const DoorRecipePoints P = DoorRecipe_Points(door, d);
    const D3DVECTOR place = DoorRecipe_PlacePoint(door, d, p);
    // Must be called after the face offset is set, because it flattens that offset: (4, 3, -20)
    // becomes (4, 0, -20). The move then returns only when the craft faces that way to within 2
    // degrees.
    auto bigFacing = [&](cssCommandMove* m) {
        if (!big) return;
        m->stcFace::fTolerance = kBigFaceTolerance;
        m->stcFace::iTypeOfFace = 2;
        m->stcFace::rRefFaceOffset.y = 0.0f;
        m->bReturnWhenFaced = 1;
    };
    if (P.pDoorNode) {
        // A tenth of the door size or half the body's radius, whichever is larger: size 40 with
        // radius 6 gives 4, with radius 12 it gives 6.
        const float tol = std::max(P.fDoorSize * 0.1f, body->fRadiusMax * 0.5f);
        vRecipeNew(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_OCCUPANCY, t1, d, -1)));
        vRecipeJoin(o, pRecipeOp2(pRecipeDoorAnimation(t1, d, 1)));
        // The approach goes to the door's outer end, facing its inner end. It is joined to the
        // occupancy request and the opening animation, so the door opens during the approach.
        cssCommandMove* approach = pRecipeMove(t1, t2, nullptr);
        approach->bFaceBeforeMove = 0;
        approach->stcMove::rRefMoveOffset = P.rDoorB;
        approach->stcFace::rRefFaceOffset = P.rDoorA;
        approach->stcMove::bComputeStopDistance = 0;
        approach->stcMove::fTolerance = tol;
        approach->stcMove::fStopDistance = 0.01f;
        // A unit vector pointing out of the door: A = (0, 0, 10) and B = (0, 0, 60) give (0, 0,
        // 1).
        approach->stcMove::rOffsetDir = rRecipeNormalised(P.rDoorB - P.rDoorA);
        approach->stcFace::bForceRefUp = 1;
        vRecipeJoin(o, approach);
        vRecipeNew(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_POWER, body, -10, -1)));
        // Goes to the same point as the approach, but as a step of its own after the power
        // request. Here a big craft also has to meet its strict facing before it may go in.
        cssCommandMove* align = pRecipeMove(t1, t2, nullptr);
        align->stcMove::rRefMoveOffset = P.rDoorB;
        align->stcFace::rRefFaceOffset = P.rDoorA;
        align->stcMove::fTolerance = tol;
        align->stcMove::bComputeStopDistance = 0;
        align->stcMove::fStopDistance = 0.01f;
        align->stcFace::bForceRefUp = 1;
        bigFacing(align);
        vRecipeNew(o, align);
        vRecipeJoin(o, pRecipeOp2(new cssCommandWait(COMMAND_WAITON_ALIAS, t1, d)));
    } else if (busy) {
        const std::vector<D3DVECTOR>& path = P.interiorPath;
        if (!path.empty()) {
            // Speed divided by 32 times the acceleration: a top speed of 64 and an acceleration of
            // 4 give a tolerance of 0.5. Without the test an acceleration of 0 would divide by
            // zero.
            const float accel = body->fTranslationAccelMax;
            // A body without thrust stops where it arrives.
            const float tol = accel > 0.0f ? body->fTranslationSpeedMax / (accel * 32.0f) : 1.0f;
            // Goes to the last marker, the outer end of the berth line, and faces the one before
            // it. A line of a single marker leaves only that marker to face. Avoidance is off for
            // this move.
            auto inner = [&]() {
                cssCommandMove* m = pRecipeMove(t1, t1, nullptr);
                m->bFaceBeforeMove = 0;
                m->stcMove::rRefMoveOffset = path.back();
                m->stcFace::rRefFaceOffset = path.size() > 1 ? path[path.size() - 2] : path.back();
                m->stcMove::bIsAvoiding = 0;
                m->stcFace::bForceRefUp = 1;
                m->stcMove::fTolerance = tol;
                return m;
            };
            vRecipeNew(o, inner());
            // A big craft makes the move twice: the first brings it to the point, the second holds
            // it to the strict facing before it follows the line.
            if (big) {
                cssCommandMove* second = inner();
                bigFacing(second);
                vRecipeNew(o, second);
            }
        }
        vRecipeJoin(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_OCCUPANCY, t1, d, -1)));
    }
    // Built from inside to outside as for the exit but walked downward: m0, m1, A, B is flown as
    // B, A, m1, m0. The stand point is missing because the next command goes there for every unit.
    if (busy) {
        std::vector<D3DVECTOR> path = P.interiorPath;
        if (P.pDoorNode) {
            path.push_back(P.rDoorA);
            path.push_back(P.rDoorB);
        }
        if (!path.empty()) {
            cssCommandFollow* in = pRecipeFollow(t1, path, 0, body);
            // A big craft faces away from its path, so it backs in.
            if (big) in->stcFace::bFaceAway = 1;
            vRecipeNew(o, pRecipeOp2(in));
        }
    }
    // A path of one point, the centre of the interior, with the unit facing its plot. This step is
    // added whether or not there was a path to follow.
    const std::vector<D3DVECTOR> stand{P.rStand};
    cssCommandFollow* last = pRecipeFollow(t1, stand, 0, body);
    last->stcFace::rRefFaceOffset = place;
    if (big) last->stcFace::bFaceAway = 1;
    vRecipeNew(o, pRecipeOp2(last));
    // At an asteroid a big craft is kept at the stand point by a colocate command while the joined
    // face command turns its back to the plot, to within 2 degrees.
    if (body->iTransformType >= TRANSFORMTYPE_BODY && t1->iTransformType == TRANSFORMTYPE_ASTEROID &&
        bRecipeBig(body)) {
        auto* k = new cssCommandColocate(COMMAND_COLOCATE, t1, t1, 1, body);
        k->rRefMoveOffset = P.rStand;
        k->bFaceSnap = 0;
        vRecipeNew(o, k);
        auto* face = new cssCommandFace(COMMAND_FACE, t1);
        face->rRefFaceOffset = place;
        face->bForceRefUp = 1;
        face->bFaceAway = 1;
        face->fTolerance = kBigFaceTolerance;
        vRecipeJoin(o, face);
    }
    const cssBodyTransform* carrier = pAsBody(t1);
    const cssBodyTransform* unit = pAsBody(body);
    // The work inside depends on the teams. A unit of the carrier's own team is repaired, except
    // at a mining plant; a troop transport of another team starts to steal the carrier; other
    // foreign units get neither.
    if (carrier && unit && carrier->iTeamId == unit->iTeamId && carrier->iGetUnitType() != MINING_PLANT) {
        vRecipeJoin(o, pRecipeOp2(new cssCommandRequest(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, t1)));
    } else if (carrier && unit && carrier->iTeamId != unit->iTeamId &&
               bIsTroopTransport(unit->iGetUnitType())) {
        vRecipeJoin(o, pRecipeOp2(new cssCommandSteal(COMMAND_STEAL, t1, -1)));
    }
    if (DoorRecipe_bCarriesArtifact(body))
        vRecipeJoin(o, new cssCommandDropOffArtifact(COMMAND_DROP_OFF_ARTIFACT, t1));
    return true;
}

bool bUndockInterior(cssOrder& o, cssWorldTransform* t1, cssTransformAI* body) {
    // Ends the parking and takes the interior's docking slot. Without a door component F is null
    // and the interior is 0, and the two requests are still added.
    if (!bRecipeBodyTransform(t1) || !bRecipeBodyTransform(body)) return false;
    cssBodyDoor* door = pRecipeDoor(t1);
    cssFormation* F = nullptr;
    int i = 0;
    if (door) {
        F = cssBodyDoor::pGetDockFormation(pAsBody(body));
        // A unit already bound for the carrier's own formation (its way out
        // joins it) has that formation as its parent, but is still a member
        // of its parking until it leaves it here.
        if (!F) F = door->pFindParking(pAsBody(body), nullptr);
        i = door->iGetInteriorOf(F);
        if (i < 0) {
            vBehaviourReport("cssOrder::bCreateOrder: ORDER_UNDOCK_INTERIOR: Cant find parking place to exit from");
            return false;
        }
    }
    vRecipeNew(o, pRecipeRequest(COMMAND_REQUEST_MEMBERSHIP, F, 0, -1));
    vRecipeJoin(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_OCCUPANCY, t1, i, -1)));
    // The slot is also taken right here, not just by the request above: bExitInterior finds its
    // door through iFindDocked and fails if the unit holds no slot when that order is built.
    if (auto* self = dynamic_cast<cssBody*>(body); door && self) door->bSetDocked(self, i);
    return true;
}

bool bDockInterior(cssOrder& o, cssWorldTransform* t1, const cssTargetArg& a3, cssTransformAI* body) {
    if (!bRecipeBodyTransform(t1) || !bRecipeBodyTransform(body)) return false;
    cssBodyDoor* door = pRecipeDoor(t1);
    const int d = a3.iHigh16(), p = a3.iLow16();
    // No door, or a pair of interior and plot that names no formation, means that nothing is
    // built; the order is left as it was.
    cssFixedFormation* F = door ? door->pGetPlotFormation(d, p) : nullptr;
    if (!F) return false;
    auto* join = new cssCommandJoinFormation(COMMAND_JOINFORMATION, F, F, 0, body);
    if (bRecipeBig(body)) join->stcFace::bFaceAway = 1;
    vRecipeNew(o, pRecipeOp2(join));
    // Joined to the formation join, so giving up the docking slot belongs to the same step as
    // taking the plot.
    vRecipeJoin(o, pRecipeOp2(pRecipeRequest(COMMAND_REQUEST_VACANCY, t1, d, -1)));
    return true;
}

bool bReattach(cssOrder& o, cssTransformAI* body) {
    const cssBodyTransform* self = pAsBody(body);
    const int type = iRecipeUnitType(body);
    cssBodyTransform* carrier = nullptr;
    // Only troop pods look for a carrier. A TROOP_TRANSPORT wins over a TROOP_TRANSPORT2 even when
    // the latter is nearer, since the second search runs only if the first finds nothing.
    if (self && bIsTroopPod(type)) {
        PlayerSearches& searches = Players_Searches();
        carrier = searches.prFindNearestBody(self, TRANSFORMTYPE_SHIP, TROOP_TRANSPORT, true);
        if (!carrier) carrier = searches.prFindNearestBody(self, TRANSFORMTYPE_SHIP, TROOP_TRANSPORT2, true);
    }
    if (!carrier) {
        // The order gets an idle command, yet the result is false, so the caller still learns that
        // there was nothing to attach to.
        vRecipeNew(o, new cssCommandNone(COMMAND_NONE));
        return false;
    }
    auto* withSilos = dynamic_cast<cssBody*>(carrier);
    cssBodyDetachable* silos =
        withSilos && withSilos->pSubSystem ? withSilos->pSubSystem->pDetachable.get() : nullptr;
    const int s = silos ? silos->iGetNearestFreeSilo(carrier, const_cast<cssBodyTransform*>(self)) : -1;
    // The order of the tests matters: without a silo component s is -1, and the first test returns
    // before the null pointer is used.
    if (s < 0 || s >= silos->iSlots()) return false;
    // Reserved while the order is built, not on arrival, so the silo is marked as requested during
    // the whole flight.
    silos->bIsRequested[static_cast<size_t>(s)] = 1;
    const BodyNode* silo = silos->ppPods[static_cast<size_t>(s)];
    // The silo's line as the silo component reads it: from the barrel's pivot
    // out to its tip (a node without a tip is a point).
    const D3DVECTOR A = silo->bHasTip ? silo->rBarrelPivot : silo->rPivot, B = silo->bHasTip ? silo->rTip : A;
    // First to the silo's tip B, facing a point as far beyond it as the silo is long: A = (0, 10,
    // 0) and B = (0, 30, 0) give (0, 50, 0). The second move keeps this face point while going
    // down to A, so the pod backs in.
    cssCommandMove* over = pRecipeMove(carrier, carrier, nullptr);
    over->stcMove::rRefMoveOffset = B;
    over->stcFace::rRefFaceOffset = B * 2.0f - A;
    over->stcFace::bForceRefUp = 1;
    vRecipeNew(o, over);
    cssCommandMove* in = pRecipeMove(carrier, carrier, nullptr);
    in->stcMove::rRefMoveOffset = A;
    in->stcFace::rRefFaceOffset = B * 2.0f - A;
    // The pod has to go into the carrier's hull here, so avoidance is off for this last stretch
    // only; the move to the tip keeps it.
    in->stcMove::bIsAvoiding = 0;
    in->stcFace::bForceRefUp = 1;
    vRecipeNew(o, in);
    if (DoorRecipe_bCarriesArtifact(body))
        vRecipeNew(o, new cssCommandDropOffArtifact(COMMAND_DROP_OFF_ARTIFACT, carrier));
    vRecipeNew(o, new cssCommandRequest(COMMAND_REQUEST_ATTACH, nullptr, s, 0, carrier));
    return true;
}

// The stand offset of a commando craft by direction number (none for others).
bool bRecipeCommandoOffset(int direction, D3DVECTOR* v) {
    // The entries are not unit vectors. Direction 0 has length 1.12 and the diagonal direction 1
    // has 1.5, so at the same scale the diagonal stands are farther out.
    static const D3DVECTOR kDirs[8] = {{0, 0.5f, -1}, {1, 0.5f, -1}, {-1, 0.5f, -1}, {-1, 0.5f, 0},
                                       {1, 0.5f, 0},  {0, 0.5f, 1},  {1, 0.5f, 1},  {-1, 0.5f, 1}};
    if (direction < 0 || direction > 7) return false;
    *v = kDirs[direction];
    return true;
}

// The target's path table (its hull ways); null for an object without one.
const PathTable* pRecipePaths(const cssWorldTransform* target) {
    const cssBodyTransform* b = pAsBody(target);
    return b ? &b->pathTable : nullptr;
}
// Points first..last of a path, in path order.
std::vector<D3DVECTOR> RecipePathPoints(const BodyPath& path, int first, int last) {
    std::vector<D3DVECTOR> points;
    // Both ends are clamped: asking for -2 to 9 on a path whose last index is 3 gives points 0 to
    // 3. If first lies beyond last, the result is empty.
    for (int k = std::max(first, 0); k <= last && k <= path.iLastIndex(); ++k) points.push_back(path.rPoint(k));
    return points;
}
// A boarder of race 0 stands off the hull: each coordinate pushed away from
// zero (a zero counts as positive) by 1.5 on x and 1.0 on y and z.
D3DVECTOR rRecipePushedOffHull(D3DVECTOR v) {
    // For example (0, -2, 3) becomes (1.5, -3, 4).
    v.x += v.x >= 0.0f ? 1.5f : -1.5f;
    v.y += v.y >= 0.0f ? 1.0f : -1.0f;
    v.z += v.z >= 0.0f ? 1.0f : -1.0f;
    return v;
}
// A quarter turn of v about x (y towards z) or, negative, back.
D3DVECTOR rRecipeQuarterTurnX(const D3DVECTOR& v, bool negative) {
    // (0, 1, 0) turns into (0, 0, 1), or with negative set into (0, 0, -1).
    return negative ? D3DVECTOR(v.x, v.z, -v.y) : D3DVECTOR(v.x, -v.z, v.y);
}
// A quarter turn of v about z (x towards y) or, negative, back.
D3DVECTOR rRecipeQuarterTurnZ(const D3DVECTOR& v, bool negative) {
    // (1, 0, 0) turns into (0, 1, 0), or with negative set into (0, -1, 0).
    return negative ? D3DVECTOR(v.y, -v.x, v.z) : D3DVECTOR(-v.y, v.x, v.z);
}

// The stand offsets of a boarder against a hull, by its race (0 and others),
// and how far a character's face point sinks below its stand.
constexpr float kStealStandY[2] = {1.15783f, 0.62783f};
constexpr float kStealStandZ = -1.5875f;
// Factors on the height of the stand, not distances: in race 0 a stand at height 1.15783 gives a
// face point at about 1.088.
constexpr float kStealCharacterFaceY[2] = {0.94f, 0.96f};

// Three outcomes: fly near the target and deploy a commando, enter the target's interior, or stand
// against its hull and steal. Only characters and units of type 61 or 63 can reach the hull part;
// any other unit is dealt with by one of the first two branches.
bool bSteal(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, const cssTargetArg& a3, cssTransformAI* body) {
    const bool character = body && body->iTransformType == TRANSFORMTYPE_CHARACTER;
    const int victimType = iRecipeUnitType(t1), victimClass = iRecipeUnitClass(t1), own = iRecipeUnitType(body);
    const cssBodyTransform* victim = pAsBody(t1);
    const int victimRace = victim ? victim->iRaceId : -1;
    const bool commando = own == 61 || own == 63;
    const int dir = a3.iValue(0);
    if (!character && (victimType < 92 || victimRace > 1) &&
        (!commando || (victimClass != 4 && !(victimType >= 57 && victimType <= 59)))) {
        cssCommandMove* m = pRecipeMove(t1, t2, body);
        if ((own == 60 || own == 62) && fRecipeSensorRange(body) > 0.0f) m->stcMove::fTolerance = fRecipeSensorRange(body);
        D3DVECTOR v;
        if (commando && bRecipeCommandoOffset(dir, &v)) {
            m->stcFace::bForceRefUp = 1;
            // One and a half radii, but at least 100: a target radius of 40 gives 100, a radius of
            // 200 gives 300, which puts direction 0 at (0, 150, -300).
            m->stcMove::rRefMoveOffset = v * std::max(1.5f * (t1 ? t1->fRadiusMax : 0.0f), 100.0f);
        }
        vRecipeNew(o, m);
        vRecipeNew(o, new cssCommandDeployCommando(COMMAND_DEPLOY_COMMANDO, t1, dir));
        return true;
    }
    if ((victimType > 91 && victimRace < 2) || (commando && (victimType == 88 || victimType == 89) && victimRace <= 1)) {
        // A global tuning switch replaces the move and the request to enter by one fast docking
        // command.
        if (g_SteeringTuning.bFastDocking) {
            vRecipeNew(o, new cssCommandFastDock(body, t1, 0, nullptr));
        } else {
            vRecipeNew(o, pRecipeMove(t1, t2, body));
            vRecipeNew(o, pRecipeRequest(COMMAND_REQUEST_ENTER_INTERIOR, t1, 0, -1));
        }
        return true;
    }
    // Against the hull. A character faces its target's centre point (the
    // origin when the target has none).
    const cssBodyTransform* self = pAsBody(body);
    const int race = self ? self->iRaceId : 0;
    const int raceRow = race == 0 ? 0 : 1;
    D3DVECTOR F(0, 0, 0);
    if (character) Body_bCentrePoint(victim, &F);
    const D3DVECTOR S(0, kStealStandY[raceRow], kStealStandZ);
    // A negative direction names no place on the hull, so the stand is the hover point above the
    // target. Otherwise it is the centre point plus the race's offset; a way along the hull may
    // still replace it below.
    D3DVECTOR A = dir < 0 ? DoorRecipe_HoverPoint(t1, body) : F + S;
    // Has to follow the line above, which uses the original height of F to work out A.
    if (character) F.y = A.y * kStealCharacterFaceY[raceRow];
    if (!character && race == 0) A = rRecipePushedOffHull(A);
    // The way along the hull: path `dir` of the victim's path table.
    const PathTable* table = pRecipePaths(t1);
    const BodyPath* way = table ? table->pGet(dir) : nullptr;
    const int n = way ? way->iLastIndex() : -1;
    bool walked = false;
    // A character can use a way of a single point. The others need two, because their facing is
    // worked out from path[0] and path[1].
    if (way && (character ? n >= 0 : n > 0)) {
        std::vector<D3DVECTOR> path = RecipePathPoints(*way, 0, n);
        for (D3DVECTOR& p : path) {
            if (character && dir == 0) p = A;
            else if (!character && race == 0) p = rRecipePushedOffHull(p);
        }
        // A commando walking from its carrier starts from the carrier's first door.
        if (own == COMMANDO && t1) {
            cssBodyTransform* carrier = self ? self->prGetLinkedBody() : nullptr;
            const DoorRecipePoints door = DoorRecipe_Points(pRecipeDoor(carrier), 0);
            // Path points are in the target's frame, so the door point goes through world space to
            // get there. The follow walks from the last point to the first, so appending it makes
            // it the start.
            if (carrier && door.pDoorNode) path.push_back(Glide_rToLocal(*t1, Glide_rToWorld(*carrier, door.rDoorB)));
        }
        if (!character) {
            // A point far ahead along the last step of the way. With path[1] = (0, 0, 12) and
            // path[0] = (0, 0, 10) it is (0, 0, -8).
            F = path[1] + (path[0] - path[1]) * 10.0f;
            if (race == 0) {
                // The larger of the x and z parts is turned onto the negative y axis, whichever
                // sign it had: (0, 0, -8) becomes (0, -8, 0), and (8, 0, 0) does too.
                if (std::fabs(F.z) >= std::fabs(F.x))
                    F = rRecipeQuarterTurnX(F, F.z < 0.0f);
                else
                    F = rRecipeQuarterTurnZ(F, F.x > 0.0f);
            }
            A = path[0];
        }
        // Goes straight to the start of the way, its last point, and then follows it down to
        // path[0], where the hold below takes over.
        cssCommandMove* to = pRecipeMove(t1, t2, body);
        to->stcMove::rRefMoveOffset = path.back();
        vRecipeNew(o, to);
        vRecipeNew(o, pRecipeFollow(t1, path, 0, body));
        walked = true;
    }
    if (!walked) vRecipeStandMove(o, t1, t2, body, A, F, true);
    vRecipeHold(o, t1, t2, body, A, F, true);
    // Joined to the hold, which never ends: the boarder stays in place while it steals. As a step
    // of its own it would wait behind the hold for good.
    vRecipeJoin(o, pRecipeOp2(new cssCommandSteal(COMMAND_STEAL, t1, dir)));
    return true;
}

// The scenario editor hides a body at once: powered down (a formation's
// members too) and put in its place; but when another body already hides in
// the target, that one is set free instead and this one stays where it is.
void vRecipeHideAtOnce(cssWorldTransform* t1, cssTransformAI* body, const D3DVECTOR& A) {
    // The same level and flag as the power request that bHide adds outside the editor, applied
    // directly because the editor does not wait for commands to run.
    auto powerDown = [](cssBodyTransform* b) {
        if (b) b->bSetPowerLevel(b, -20.0f, 1);
    };
    cssBodyTransform* self = pAsBody(body);
    powerDown(self);
    if (auto* f = dynamic_cast<cssFormation*>(self))
        for (cssBodyTransform* m : cssBodyDoor::LiveMembers(f)) powerDown(m);
    // A snapshot: giving a mission may change the list.
    const std::vector<cssBodyTransform*> all = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* other : all) {
        if (!other || other == self || other->bDestroyed) continue;
        for (int i = 0; i < other->iMissionCount(); ++i) {
            const cssMission* m = other->pGetMission(i);
            // A body counts as hiding here if the first command of one of its hide missions
            // targets t1. In the editor bHide adds only the stay command, so that is the one
            // found.
            const cssCommand* first = m && m->iType == MISSION_HIDE ? m->prGetCommand(0) : nullptr;
            if (!first || first->prGetTarget() != t1) continue;
            other->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
            return;
        }
    }
    if (t1 && body) Glide_vPlace(*body, Glide_rToWorld(*t1, A));
}

bool bHide(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, cssTransformAI* body) {
    const bool edit = qel::Installed<DeveloperKeys>::get().bScenarioEditMode();
    // If the target is no suitable body, A and B stay at its origin and the stay command holds the
    // unit there.
    D3DVECTOR A(0, 0, 0), B(0, 0, 0);
    if (t1 && t1->iTransformType >= TRANSFORMTYPE_BODY && bRecipeBodyTransform(body)) {
        // The nearest free hiding place of the target's path table.
        const int slot = cssBodyTransform::iFindParkingSlot(pAsBody(body), pAsBody(t1), 0, 1, -1);
        const PathTable* table = pRecipePaths(t1);
        const BodyPath* way = table ? table->pGet(slot) : nullptr;
        if (!way || way->points.empty()) {
            // No free place or an empty way: the unit hides at one and a half times the hover
            // height, facing the same point.
            A = B = DoorRecipe_HoverPoint(t1, body) * 1.5f;
            if (!edit) {
                cssCommandMove* m = pRecipeMove(t1, t2, body);
                m->stcMove::rRefMoveOffset = A;
                m->stcFace::bForceRefUp = 1;
                vRecipeNew(o, m);
            }
        } else {
            // The unit stops at the first point of the way far enough from
            // its end (P0) to hold it, and follows the way from its start
            // (the last point) to there.
            const int n = way->iLastIndex();
            const D3DVECTOR P0 = way->rPoint(0);
            A = B = P0;
            // The number of points to follow, counted from the far end. If no point is far enough
            // from P0, the unit follows the last three and the stay command takes it on to P0.
            int m = 3;
            const D3DVECTOR& scale = t1->ScaleVector;
            for (int k = 1; k < n - 2; ++k) {
                const D3DVECTOR d = way->rPoint(k) - P0;
                // Path points are unscaled, so the distance is scaled by the target before it is
                // compared with the unit's diameter. With radius 5 and scale 2, a point 4 away
                // counts as 8 and is too near; one 6 away counts as 12 and will do.
                if (Magnitude(D3DVECTOR(d.x * scale.x, d.y * scale.y, d.z * scale.z)) > 2.0f * body->fRadiusMax) {
                    A = B = way->rPoint(k);
                    // Makes the part that is followed begin at point k: with n = 6 and k = 2, m is
                    // 5, and n - m + 1 gives 2 again, so points 2 to 6 are used.
                    m = n - k + 1;
                    break;
                }
            }
            if (!edit) {
                cssCommandMove* to = pRecipeMove(t1, t2, body);
                to->stcMove::rRefMoveOffset = way->rPoint(n);
                to->stcFace::rRefFaceOffset = way->rPoint(n - 1);
                to->stcMove::fStopDistance = body->fRadiusMax;
                to->stcMove::fTolerance = body->fRadiusMax;
                to->stcMove::bComputeStopDistance = 0;
                vRecipeNew(o, to);
                const std::vector<D3DVECTOR> last = RecipePathPoints(*way, n - m + 1, n);
                vRecipeNew(o, pRecipeFollow(t1, last, 0, body));
                // The follow ends at last[0]; facing last[1] makes the unit look back along the
                // way it came.
                if (last.size() > 1) B = last[1];
            }
        }
    }
    // A step of its own behind the moves, so the unit powers down after it has arrived.
    if (!edit) vRecipeNew(o, pRecipeRequest(COMMAND_REQUEST_POWER, body, -20, 1));
    // Holds the unit at A facing B for good. It is added in the editor as well, where it is the
    // order's only command.
    cssCommandMove* stay = pRecipeMove(t1, t2, body);
    stay->stcMove::rRefMoveOffset = A;
    stay->stcFace::rRefFaceOffset = B;
    stay->stcFace::bForceRefUp = 1;
    stay->bFaceBeforeMove = 0;
    stay->stcMove::bForever = 1;
    vRecipeNew(o, stay);
    if (edit) vRecipeHideAtOnce(t1, body, A);
    return true;
}

// The stand of a character that extracts an artifact rises above the path's
// first point, by race (0 and others); the face point of race 0 sinks a little.
constexpr float kExtractRise[2] = {0.31f, 0.11f};
constexpr float kExtractFaceSink0 = 0.96f;

bool bExtractArtifact(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, const cssTargetArg& a3,
                      cssTransformAI* body) {
    const int own = iRecipeUnitType(body);
    const int dir = a3.iValue(0);
    if (!body || body->iTransformType != TRANSFORMTYPE_CHARACTER) {
        // Anything but a character does not extract by itself: it flies to the target and deploys
        // a commando, and the direction is passed on to that command.
        cssCommandMove* m = pRecipeMove(t1, t2, body);
        if ((own == 60 || own == 62) && fRecipeSensorRange(body) > 0.0f) m->stcMove::fTolerance = fRecipeSensorRange(body);
        if ((own == 61 || own == 63) && t1) {
            const float r = t1->fRadiusMax;
            // One radius along row 1 of the target's rotation matrix and dir + 1.5 radii back
            // along row 2: r = 40 and dir = 1 give 40 and -100. A higher direction number stands
            // farther back.
            m->stcMove::rRefMoveOffset = rMatrixRow(t1->RotationMatrix, 1) * r -
                                         rMatrixRow(t1->RotationMatrix, 2) * (r * (static_cast<float>(dir) + 1.5f));
        }
        vRecipeNew(o, m);
        vRecipeNew(o, new cssCommandDeployCommando(COMMAND_DEPLOY_COMMANDO, t1, dir));
        return true;
    }
    // A character faces far ahead (or its target's centre point) and stands
    // at the hover point or just above the first point of its way.
    const cssBodyTransform* self = pAsBody(body);
    const int raceRow = self && self->iRaceId == 0 ? 0 : 1;
    D3DVECTOR B(0, 0, 1000.0f);
    Body_bCentrePoint(pAsBody(t1), &B);
    D3DVECTOR A = DoorRecipe_HoverPoint(t1, body);
    const PathTable* table = pRecipePaths(t1);
    const BodyPath* way = dir >= 0 && table ? table->pGet(dir) : nullptr;
    if (dir >= 0) {
        // A direction without a way falls back to the target's origin. The rise is then added by
        // race: a first point at height 2 gives a stand at 2.31 for race 0 and 2.11 for others,
        // with the face point at about 2.22 and 2.11.
        A = way ? way->rPoint(0) : D3DVECTOR(0, 0, 0);
        A.y += kExtractRise[raceRow];
        B.y = raceRow == 0 ? A.y * kExtractFaceSink0 : A.y;
    }
    const int n = way ? way->iLastIndex() : -1;
    // A way of a single point has nothing to follow; the stand move below goes there directly.
    if (way && n > 0) {
        vRecipeNew(o, pRecipeMove(t1, t2, body));
        vRecipeNew(o, pRecipeFollow(t1, RecipePathPoints(*way, 0, n), 0, body));
    }
    vRecipeStandMove(o, t1, t2, body, A, B, false);
    vRecipeHold(o, t1, t2, body, A, B, false);
    // Joined to the endless hold, so the character keeps its stand while it extracts.
    vRecipeJoin(o, pRecipeOp2(new cssCommandExtractArtifact(COMMAND_EXTRACT_ARTIFACT, t1)));
    return true;
}

bool bBuild(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, cssTransformAI* body) {
    if (bRecipeBodyTransform(t1) && bRecipeBodyTransform(body)) {
        // The nearest build place of the builder (paths marked 4), walked in
        // along the builder's build path of that place.
        const cssBodyTransform* builder = pAsBody(t1);
        // The slot found among the paths marked 4 is then used as an index into the builder's
        // separate table of build paths, so the two tables must keep the same numbering.
        const int slot = cssBodyTransform::iFindParkingSlot(pAsBody(body), builder, 4, 1, -1);
        const BodyPath* way = slot >= 0 ? builder->buildPaths.pGet(slot) : nullptr;
        if (!way || way->points.empty()) {
            cssCommandMove* m = pRecipeMove(t1, t2, body);
            m->stcMove::rRefMoveOffset = DoorRecipe_HoverPoint(t1, body) * 1.5f;
            vRecipeNew(o, m);
        } else if (!qel::Installed<DeveloperKeys>::get().bScenarioEditMode()) {
            // The move covers the last point and the follow the rest: with n = 3 the unit flies to
            // point 3 and then follows 2, 1, 0. In the scenario editor both are left out and only
            // the build command is added.
            const int n = way->iLastIndex();
            cssCommandMove* m = pRecipeMove(t1, t2, body);
            m->stcMove::rRefMoveOffset = way->rPoint(n);
            vRecipeNew(o, m);
            if (n > 0) vRecipeNew(o, pRecipeFollow(t1, RecipePathPoints(*way, 0, n - 1), 0, body));
        }
    }
    vRecipeNew(o, new cssCommandBuild(COMMAND_BUILD, t1));
    return true;
}

// A visitor joins the external parking that the carrier's sub-system part
// gives for it.
bool bPark(cssOrder& o, cssWorldTransform* t1, const cssTargetArg& a3, cssTransformAI* body) {
    // A carrier without a sub-system part, or one that offers this visitor no parking, gives false
    // and leaves the order unchanged.
    const cssBodyTransform* carrier = pAsBody(t1);
    cssFormation* F = carrier && carrier->pSubSystem ? carrier->pSubSystem->pGetExternalParking(pAsBody(body)) : nullptr;
    if (!F) return false;
    vRecipeNew(o, new cssCommandJoinFormation(COMMAND_JOINFORMATION, F, F, a3.iValue(0), body));
    return true;
}

}  // namespace

// --- Geometry -------------------------------------------------------------------------------------

DoorRecipePoints DoorRecipe_Points(const cssBodyDoor* door, int d) {
    DoorRecipePoints P;
    // Each list is checked on its own below, since an index may have a berth or an interior
    // without a door. Whatever is missing keeps its default, so callers must test pDoorNode and
    // the path for emptiness.
    if (!door || d < 0) return P;
    if (d < door->iDoorCount) {
        P.pDoorNode = door->ppDoors[static_cast<size_t>(d)];
        P.rDoorA = P.pDoorNode->rPivot;
        P.rDoorB = P.pDoorNode->bHasTip ? P.pDoorNode->rTip : P.pDoorNode->rPivot;
        if (d < static_cast<int>(door->pfDoorSize.size())) P.fDoorSize = door->pfDoorSize[static_cast<size_t>(d)];
    }
    if (d < door->iParkingLotCount) P.interiorPath = door->ppParkingLots[static_cast<size_t>(d)]->markers;
    if (d < door->iInteriorCount()) {
        const BodyNode* interior = door->ppInteriors[static_cast<size_t>(d)];
        // The middle of the interior's box: corners (-10, 0, 0) and (10, 8, 40) give (0, 4, 20).
        P.rStand = (interior->rMin + interior->rMax) * 0.5f;
    }
    // In order of preference: the first interior marker, the door's inner point, or a point one
    // unit along z from the stand, so that there is still a direction to face.
    P.rStandFace = !P.interiorPath.empty() ? P.interiorPath.front() : P.pDoorNode ? P.rDoorA : P.rStand + D3DVECTOR(0, 0, 1);
    return P;
}

// An index out of range gives the origin, which a caller cannot tell from a plot that really lies
// there.
D3DVECTOR DoorRecipe_PlacePoint(const cssBodyDoor* door, int d, int p) {
    if (!door || d < 0 || d >= static_cast<int>(door->pppPlots.size())) return D3DVECTOR(0, 0, 0);
    const auto& plots = door->pppPlots[static_cast<size_t>(d)];
    if (p < 0 || p >= static_cast<int>(plots.size())) return D3DVECTOR(0, 0, 0);
    return plots[static_cast<size_t>(p)]->rPivot;
}

// An offset straight up from the target's origin: the scaled height of the first model node's box
// plus the body's radius. Height 20, scale 2 and radius 5 give 45; a target without a model leaves
// only the radius.
D3DVECTOR DoorRecipe_HoverPoint(const cssWorldTransform* target, const cssWorldTransform* body) {
    const auto* b = dynamic_cast<const cssBody*>(target);
    float height = 0.0f;
    if (b && !b->model.nodes.empty()) height = b->model.nodes.front().rMax.y - b->model.nodes.front().rMin.y;
    const float scale = target ? target->ScaleVector.y : 1.0f;
    return D3DVECTOR(0, scale * height + (body ? body->fRadiusMax : 0.0f), 0);
}

// Both special values must differ from -1 for the unit to count as carrying; a body without
// dynamic unit data never does.
bool DoorRecipe_bCarriesArtifact(const cssWorldTransform* body) {
    const cssBodyTransform* b = pAsBody(body);
    return b && b->pUnitDyn && b->pUnitDyn->fSpecial[1] != -1.0f && b->pUnitDyn->fSpecial[2] != -1.0f;
}

// --- The factory's entry --------------------------------------------------------------------------

bool Behaviour_bCreateDockOrder(cssOrder& o, const cssTargetArg& a1, const cssTargetArg& a2, const cssTargetArg& a3,
                                cssTransformAI* body, bool* built) {
    cssWorldTransform* t1 = a1.pObject();
    cssWorldTransform* t2 = a2.pObject();
    // The return value says only whether the type is handled here, and *built whether its recipe
    // succeeded. For other types *built is not written, so the caller must not read it then.
    switch (o.iType) {
        case ORDER_EXIT_INTERIOR: *built = bExitInterior(o, t1, t2, body); return true;
        case ORDER_ENTER_INTERIOR: *built = bEnterInterior(o, t1, t2, a3, body); return true;
        case ORDER_UNDOCK_INTERIOR: *built = bUndockInterior(o, t1, body); return true;
        case ORDER_DOCK_INTERIOR: *built = bDockInterior(o, t1, a3, body); return true;
        case ORDER_REATTACH: *built = bReattach(o, body); return true;
        case ORDER_STEAL: *built = bSteal(o, t1, t2, a3, body); return true;
        case ORDER_HIDE: *built = bHide(o, t1, t2, body); return true;
        case ORDER_EXTRACT_ARTIFACT: *built = bExtractArtifact(o, t1, t2, a3, body); return true;
        case ORDER_BUILD: *built = bBuild(o, t1, t2, body); return true;
        case ORDER_PARK: *built = bPark(o, t1, a3, body); return true;
        default: return false;
    }
}

// --- The door component's view ----------------------------------------------------------------------

namespace {

class DockDoorCommands : public DoorCommands {
public:
    void vSetColocatePath(cssCommand& c, const D3DVECTOR& start, const D3DVECTOR& end, int32_t flag,
                          const D3DVECTOR& up) override {
        auto* colocate = dynamic_cast<cssCommandColocate*>(&c);
        if (!colocate) return;
        colocate->rRefMoveOffset = start;
        colocate->rRefFaceOffset = end;
        colocate->bRefFaceUp = flag;
        colocate->rRefFaceUp = up;
    }
    // The carrier serves as both the first and the second target. The value becomes the third
    // argument, which the enter and dock recipes split into door and plot.
    cssOrder* pMakeOrder(int32_t type, cssWorldTransform* carrier, int32_t value, cssTransformAI* body) override {
        return Behaviour_prMakeOrder(type, carrier, carrier, cssTargetArg::Int(value), body);
    }
    void vAddVacancyRequest(cssOrder& o, cssWorldTransform* carrier, int interior, int32_t state,
                            cssTransformAI*) override {
        vRecipeJoin(o, pRecipeOp2(new cssCommandRequest(COMMAND_REQUEST_VACANCY, carrier, interior, state)));
    }
    // Gives -1 for anything but a vacancy request at this very carrier. A null carrier is refused
    // first, as it would otherwise match a request that has no target.
    int iSlotToVacate(const cssCommand& c, const cssWorldTransform* carrier) override {
        const auto* r = c.iType == COMMAND_REQUEST_VACANCY ? dynamic_cast<const cssCommandRequest*>(&c) : nullptr;
        return r && carrier && r->prGetTarget() == carrier ? r->iDirection : -1;
    }
    void vSetOrbit(cssCommand& c, const cssOrbit& tmpl, cssTransformAI* body) override {
        auto* orbit = dynamic_cast<cssCommandOrbit*>(&c);
        if (!orbit || !body) return;
        orbit->vInitOrbit(&tmpl, body, orbit->MovingObj.get());
        // Cleared after vInitOrbit, so it holds whatever that call has set.
        orbit->bIsRefRelative = 0;
    }
} s_DockDoorCommands;

}  // namespace

DoorCommands& Behaviour_rDoorCommands() { return s_DockDoorCommands; }
