/*
 * Steers a body towards or through a target, one update at a time, for commands that turn, move or
 * do both. bUpd drops dead references, lets the command type pick a stepping routine, and returns
 * true once the command is finished. Those routines run the facing step first, because later tests
 * read the angle it leaves, then set or scale the acceleration and add avoidance last. Commands
 * heading for a nav point also share a count per nav point, raised on construction or load and
 * lowered on destruction. Saving and loading go through record descriptions that nest the move and
 * face parts.
 */
#include "game/behaviour/movecommands.h"
#include "game/scene/motion/radiusceiling.h"

#include "game/bodies/navpoint.h"

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/steermath.h"

#include <algorithm>
#include <unordered_map>

#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/formation.h"
#include "game/bodies/satellite.h"
#include "game/bodies/servers.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/tables/records.h"

namespace {

using namespace steer;

// The heading counts of the nav points.
std::unordered_map<const cssWorldTransform*, int>& Heading() {
    // Keyed by plain pointer and holding no ownership. vChangeHeading erases an entry once its
    // count falls to 0, so a nav point that no command heads for leaves no key behind.
    static std::unordered_map<const cssWorldTransform*, int> counts;
    return counts;
}
void vChangeHeading(const cssWorldTransform* nav, int delta) {
    // The nav point's own use count follows the commands heading for it.
    if (auto* point = dynamic_cast<cssNavPoint*>(const_cast<cssWorldTransform*>(nav)))
        point->iUseCount = std::max(0, point->iUseCount + delta);
    // The use count above exists only on a real cssNavPoint and is clamped at 0, while this map
    // accepts whatever transform is passed in.
    auto& counts = Heading();
    // The index operator creates a missing entry with 0, so a -1 on an unknown nav point gives n =
    // -1 and the erase below removes the entry it has just made.
    const int n = counts[nav] + delta;
    if (n <= 0)
        counts.erase(nav);
    else
        counts[nav] = n;
}

// The contact test of ram and the second fly-through: with a current
// contact, one with the target of level 4 or more.
bool bContactAtLeast(const cssTransformAI* body, const cssWorldTransform* target, int level) {
    for (const stcContact* c = body->pContacts; c; c = c->pNext)
        if (c->prOther == target && c->iKind >= level) return true;
    return false;
}

// A guarded or closely followed body is not followed while its docking is
// under way: the current orders of its formation's head mission (else its
// own head mission) hold a fast dock past the door slot (state 3 on) or a
// fast undock not yet through the door (state 2 or below).
int iGuardedDockingState(const cssOrder& o, int32_t type) {
    // Gives -1 when the order holds no such command, so callers take 0 or more to mean that one
    // was found.
    const auto* c = dynamic_cast<const cssDockingState*>(o.prFindCommand(type));
    return c ? c->iGetDockingState() : -1;
}
bool bGuardedDockingBlocks(const cssBodyTransform* target) {
    if (target->Missions().empty()) return false;
    const cssBodyTransform* parent = target->pGetParent();
    // The parent's head mission decides when it has one. The body's own list is known to be
    // non-empty from the test above, so front() is valid in both branches.
    const cssMission& head =
        parent && !parent->Missions().empty() ? parent->Missions().front() : target->Missions().front();
    if (head.orders.empty()) return false;
    // Orders at the front of the list that share the first one's priority are the current ones.
    // Both loops stop at the first different priority, so later orders never block the follow.
    const int32_t current = head.orders.front().iPriority;
    for (const cssOrder& o : head.orders) {
        if (o.iPriority != current) break;
        const int state = iGuardedDockingState(o, COMMAND_FAST_DOCK);
        if (state >= 0) {
            if (state >= 3) return true;
            // The first dock found settles the docking question. One still below state 3 does not
            // block by itself, but the undock search below must still run.
            break;
        }
    }
    for (const cssOrder& o : head.orders) {
        if (o.iPriority != current) break;
        const int state = iGuardedDockingState(o, COMMAND_FAST_UNDOCK);
        // The first undock found gives the final answer: states 0 to 2 block the follow, 3 and
        // above let it go on.
        if (state >= 0) return state <= 2;
    }
    return false;
}

}  // namespace

int NavPoint_iHeadingCount(const cssWorldTransform* navPoint) {
    // Looks the key up with find and not with the index operator, so that asking about an unknown
    // nav point adds no entry.
    auto it = Heading().find(navPoint);
    return it == Heading().end() ? 0 : it->second;
}

// --- COMMAND_FACE ---------------------------------------------------------------------------------

cssCommandFace::cssCommandFace(int32_t type, cssWorldTransform* face) : cssCommand(type), stcFace(face) {}
cssCommandFace::cssCommandFace(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

bool cssCommandFace::bRefersTo(const cssWorldTransform* object) const { return stcFace::bRefersTo(object); }
bool cssCommandFace::bReleaseDeadRefs() { return stcFace::bReleaseDeadRefs(); }
bool cssCommandFace::bCheckLevel(cssTransformAI* body) {
    return bDoCheckLevel ? stcFace::bCheckLevel(body) : false;
}
void cssCommandFace::vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform*, float,
                                float, float, int, cssTransformAI*) {
    stcFace::vSetTarget(face, fx, fy, fz);
}
bool cssCommandFace::bUpd(float dt, cssTransformAI* body, int value) {
    bFirstUpd = 0;
    return stcFace::bUpd(dt, body, value, bDoCheckLevel);
}
void cssCommandFace::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    stcFace::vSave(s);
}
void cssCommandFace::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    BaseRecord base;
    // Base and facing part are both read before either is taken, so a record that breaks off
    // halfway does not leave the command with a new base and an old facing target.
    if (!bReadBase(s, base)) return;
    qel::RecordRead face;
    if (!stcFace::bReadSaved(s, face)) return;
    vTakeBase(base);
    stcFace::vTakeSaved(face);
}

// --- COMMAND_MOV ----------------------------------------------------------------------------------

cssCommandMov::cssCommandMov(int32_t type, cssWorldTransform* move, const float* limits)
    : cssCommand(type), stcMove(move, limits) {}
cssCommandMov::cssCommandMov(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

bool cssCommandMov::bRefersTo(const cssWorldTransform* object) const { return stcMove::bRefersTo(object); }
bool cssCommandMov::bReleaseDeadRefs() { return stcMove::bReleaseDeadRefs(); }
bool cssCommandMov::bCheckLevel(cssTransformAI* body) {
    // A missing body is only reported. The result is false either way, so the level check never
    // ends a plain move.
    if (!body && bDoCheckLevel) vBehaviourReport("stcMove::bCheckLevel: No reference");
    return false;
}
void cssCommandMov::vSetTarget(cssWorldTransform*, float, float, float, cssWorldTransform* move, float mx, float my,
                               float mz, int, cssTransformAI*) {
    stcMove::vSetTarget(move, mx, my, mz);
}
bool cssCommandMov::bUpd(float dt, cssTransformAI* body, int value) {
    bFirstUpd = 0;
    return stcMove::bUpd(dt, body, value, bDoCheckLevel);
}
void cssCommandMov::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    stcMove::vSave(s);
}
void cssCommandMov::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    BaseRecord base;
    if (!bReadBase(s, base)) return;
    qel::RecordRead move;
    // Same order as in the face command: nothing is taken over until both parts have been read.
    if (!stcMove::bReadSaved(s, move)) return;
    vTakeBase(base);
    stcMove::vTakeSaved(move);
}

// --- The move family ------------------------------------------------------------------------------

cssCommandMove::cssCommandMove(int32_t type, cssWorldTransform* move, cssWorldTransform* face, const float* limits,
                               cssTransformAI* body)
    : cssCommand(type), stcMove(move, limits), stcFace(face) {
    rBodyRefId.vSet(body);
    // Move offsets start out in the target's own axes, so rOffsetGoal turns them with the target.
    // bRam switches this off for the move part because it works out a world-space offset.
    stcMove::bIsOffsetRelative = 1;
    stcFace::bIsOffsetRelative = 1;
}

cssCommandMove::cssCommandMove(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

// A guard group whose guarding ends is an ordinary group again: its doctrine
// applies anew and each member gives up one guard mission.
cssCommandMove::~cssCommandMove() {
    // (Not while the world is torn down: the group goes with it.)
    if (iType != COMMAND_GUARDING || g_bDestroyingBodies) return;
    auto* formation = dynamic_cast<cssFormation*>(rBodyRefId.pGet());
    if (!formation || formation->bDestroyed) return;
    formation->iFormationUsage = 3;
    // Setting the doctrine the computer already has looks redundant, but the call is what applies
    // it again now that the usage has changed.
    if (cssBodyComputer* computer = formation->pComputer.get())
        computer->vSetDoctrine(formation, computer->iGetDoctrine(), 0);
    for (int i = 0; cssBodyTransform* member = formation->pGetMember(i); ++i) {
        // A dying member is skipped without ending the loop; only a null member ends it.
        if (member->bDestroyed) continue;
        if (cssMission* guard = member->prFindMission(MISSION_GUARD)) member->vRemoveMission(guard, false);
    }
}

namespace {
// A missile's aim point is reached once the missile touches a body (a
// detailed contact with a living body of kind 9 to 23).
bool bTouchesAtMissilePoint(const cssTransformAI* body, const cssWorldTransform* target) {
    // A body without contacts touches nothing: asked first, it spares the
    // cast of every body flying to a nav point in every tick.
    if (!body || body->bDestroyed || !body->pContacts) return false;
    const auto* point = dynamic_cast<const cssNavPoint*>(target);
    if (!point || !point->bIsMissilePoint) return false;
    for (const stcContact* c = body->pContacts; c; c = c->pNext) {
        const auto* other = dynamic_cast<const cssBodyTransform*>(c->prOther);
        if (c->iKind >= 7 && other && !other->bDestroyed && other->iTransformType >= 9 && other->iTransformType <= 23)
            return true;
    }
    return false;
}
}  // namespace

namespace {
// A tow that has brought its load: a satellite in front of a towing
// formation now stands in place.
void vMarkTowedInPlace(cssTransformAI* body) {
    const auto* tow = dynamic_cast<const cssFormation*>(body);
    if (!tow || tow->iFormationUsage != 4) return;
    // The cast of a null member yields null, so a formation without members, or one led by
    // something other than a satellite, is left alone.
    if (auto* satellite = dynamic_cast<cssSatellite*>(tow->pGetMember(0)))
        satellite->bIsInPlace = 1;
}
}  // namespace

bool cssCommandMove::bRefersTo(const cssWorldTransform* object) const {
    return stcFace::bRefersTo(object) || stcMove::bRefersTo(object);
}

bool cssCommandMove::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) {
    // Without this test a null from would match an unset face or move target and attach the
    // command to the new object.
    if (!from) return false;
    bool changed = false;
    if (prRefFace() == from) {
        stcFace::vSetTarget(to, rRefFaceOffset.x, rRefFaceOffset.y, rRefFaceOffset.z);
        changed = true;
    }
    if (MovingObject() == from) {
        // The face and move targets are tested separately, so one call can change both. The new
        // point replaces only the move offset; without one the old offset is carried over to the
        // new target.
        const D3DVECTOR at = movePoint ? *movePoint : rRefMoveOffset;
        stcMove::vSetTarget(to, at.x, at.y, at.z);
        changed = true;
    }
    return changed;
}

bool cssCommandMove::bReleaseDeadRefs() {
    // Stops at the first dead reference found. That is enough for bUpd, which ends the command as
    // soon as either part reports one.
    if (stcFace::bReleaseDeadRefs()) return true;
    return stcMove::bReleaseDeadRefs();
}

bool cssCommandMove::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("cssCommandMove::bCheckLevel: No reference");
        if (bDoCheckLevel) vBehaviourReport("stcMove::bCheckLevel: No reference");
    }
    return false;
}

void cssCommandMove::vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move,
                                float mx, float my, float mz, int, cssTransformAI*) {
    stcFace::vSetTarget(face, fx, fy, fz);
    stcMove::vSetTarget(move, mx, my, mz);
}

bool cssCommandMove::bUpd(float dt, cssTransformAI* body, int) {
    const ProfileSectionScope section(19);  // "    Update Command Move"
    // Dead references are dropped before anything below reads a target. A null body passes this
    // line and returns false further down, so the command stays in its queue.
    if (bReleaseDeadRefs() || bCheckLevel(body)) return true;
    bFirstUpd = 0;
    if (!body) return false;
    bool done = false;
    switch (iType) {
        case COMMAND_REACH:
        case COMMAND_MOVETO: done = bFaceAndMove(dt, body, 0, 1); break;
        case COMMAND_GUARDING:
        case COMMAND_FOLLOW_CLOSE: {
            // A target that is docked (or whose docking is under way) is not followed in.
            const cssBodyTransform* target = pAsBody(MovingObject());
            if (target && (target->bIsDocked() || bGuardedDockingBlocks(target))) {
                body->vUpdTranslationScaling(dt);
                // Leaves done false, so the command waits and takes up the follow again once the
                // target is no longer docked or blocked.
                break;
            }
            stcMove::fTolerance = 500.0f;
            done = bFaceAndMove(dt, body, 0, 1);
            break;
        }
        case COMMAND_REACH_NAVPOINT:
            done = bFaceAndMove(dt, body, 0, 1);
            // The step has already been made by now, so touching a body ends the command without
            // skipping this update's movement.
            done = bTouchesAtMissilePoint(body, MovingObject()) || done;
            break;
        case COMMAND_TOW_REACH:
            done = bFaceAndMove(dt, body, 0, 1);
            if (done) vMarkTowedInPlace(body);
            break;
        case COMMAND_GOTO: done = bGoto(dt, body); break;
        case COMMAND_RAM: done = bRam(dt, body); break;
        case COMMAND_FLYTHROUGH1:
            vClearCaptureMark(body);
            done = bFlyThrough1(dt, body);
            // The fly-through routines set the acceleration but do not move the body. The
            // translation step is made here, also on the update that finishes the run.
            body->cssTranslation::vUpdTranslation(dt, nullptr);
            break;
        case COMMAND_FLYTHROUGH2:
            done = bFlyThrough2(dt, body);
            body->cssTranslation::vUpdTranslation(dt, nullptr);
            break;
        default: break;  // COMMAND_EVADE and any other: no step, never done by itself
    }
    body->cssScaling::vUpdScaling();
    return done;
}

void cssCommandMove::vClearCaptureMark(const cssTransformAI* body) const {
    // A unit that flies through its target no longer means to capture it.
    auto* target = dynamic_cast<cssBodyTransform*>(MovingObject());
    const cssBodyTransform* self = pAsBody(body);
    if (!target || !self || body->iTransformType == TRANSFORMTYPE_MISSILE) return;
    cssBodyComputer* computer = target->pComputer.get();
    // The owner indexes an array of marks, one per player, so values outside 0 to 7 have been
    // ruled out first.
    if (computer && self->iOwner >= 0 && self->iOwner < 8) computer->abBeCaptured[self->iOwner] = 0;
}

bool cssCommandMove::bFaceAndMove(float dt, cssTransformAI* body, int value, int wait) {
    const SteeringTuning& t = g_SteeringTuning;
    // Must come before the tests below, which read both its result and the rDeltaAng it leaves.
    const bool faced = stcFace::bUpd(dt, body, value, 0);
    if (bFaceBeforeMove) {
        const cssBodyTransform* b = pAsBody(body);
        // Setting 1 applies the wait to all bodies, setting 2 to capital ships alone; other values
        // switch it off. The command's own bFaceBeforeMove must be set as well.
        const bool applies = t.iFaceBeforeMove == 1 ||
                             (t.iFaceBeforeMove == 2 && body->iTransformType == TRANSFORMTYPE_SHIP && b &&
                              b->iGetUnitClass() == SHIP_CAPITAL);
        // Holds the body back while the remaining turn is at least fTurnFaceAngle. It returns
        // false without running the move step, so the command cannot finish by arriving during the
        // turn.
        if (applies && wait && !faced && Magnitude(rDeltaAng) >= t.fTurnFaceAngle) {
            body->vUpdTranslationScaling(dt);
            body->cssTranslation::vUpdTranslation(dt, nullptr);
            return false;
        }
        // A formation still waiting for members that join it stays where it
        // is, turning, until they are in (unless the developer switch lets it go).
        if (!t.bUserDefined4 && body->iTransformType == TRANSFORMTYPE_FORMATION)
            if (const auto* f = dynamic_cast<const cssFormation*>(body); f && f->iJoiningCount >= 1) {
                body->vUpdTranslationScaling(dt);
                body->cssTranslation::vUpdTranslation(dt, nullptr);
                return false;
            }
    }
    const bool moved = stcMove::bUpd(dt, body, value, bDoCheckLevel);
    // Arriving is not enough when bReturnWhenFaced is set: the body must also have finished its
    // turn in the same update.
    return moved && (faced || !bReturnWhenFaced);
}

D3DVECTOR cssCommandMove::rOffsetGoal(const cssWorldTransform& target) const {
    if (bZero(rRefMoveOffset)) return target.TranslationVector;
    // The offset is scaled first and then turned. An offset of (0, 0, 10) on a target scaled by 2
    // gives a goal 20 units from its centre along the target's own z axis.
    D3DVECTOR o = rRefMoveOffset * target.ScaleVector;
    if (stcMove::bIsOffsetRelative) o = rTurned(o, target.RotationMatrix);
    return target.TranslationVector + o;
}

bool cssCommandMove::bImpact(cssTransformAI* body, cssWorldTransform* target) const {
    if (!body->pStrongestContact) return false;
    // The strongest contact is a quick answer for the common case. When it belongs to another
    // body, the target may still be further down the list, so the full walk follows.
    if (body->prStrongestOther == target && body->usStrongestKind >= 4) return true;
    return bContactAtLeast(body, target, 4);
}

bool cssCommandMove::bGoto(float dt, cssTransformAI* body) {
    const bool faced = stcFace::bUpd(dt, body, 0, 0);
    cssWorldTransform* target = MovingObject();
    {
        // Avoidance is switched off only inside this scope and gets its old value back at the
        // brace. It is added further down instead, after the thrust has been scaled, so that a
        // turning body keeps its full avoidance.
        const cssScopedValue<int32_t> quiet(bIsAvoiding, 0);
        bMoveToObject(dt, body, 0);
    }
    if (target) {
        const D3DVECTOR goal = target->TranslationVector + rTurned(rRefMoveOffset, target->RotationMatrix);
        const D3DVECTOR forward(body->RotationMatrix._31, body->RotationMatrix._32, body->RotationMatrix._33);
        // The cosine between the body's nose and the direction to the goal: 1 is straight ahead,
        // -1 straight behind.
        const float u = fDotProduct(Unit(goal - body->TranslationVector), forward);
        // A target behind the body leaves almost no thrust while it turns.
        const float factor = u > 0.9f ? u : (u + 1.0f) * 0.1f / 1.9f;
        body->rTranslationAccel = body->rTranslationAccel * factor;
        if (g_SteeringTuning.bIsBodyAvoiding && bIsAvoiding) vAddAvoidance(body, rPositionNew, target, rRefMoveOffset);
    }
    body->cssTranslation::vUpdTranslation(dt, nullptr);
    return bMovingDone && (faced || !bReturnWhenFaced);
}

bool cssCommandMove::bRam(float dt, cssTransformAI* body) {
    stcFace::bUpd(dt, body, 0, 0);
    iMoveInSync = 2;
    bComputeMoveInSync = 0;
    bMovingDone = 0;
    cssWorldTransform* target = MovingObject();
    if (!target) return true;
    if (bImpact(body, target)) bMovingDone = 1;
    // With bForever set the hit is noted but the body goes on ramming.
    if (bMovingDone && !stcMove::bForever) return true;
    // The goal lies beyond the target on the line of approach.
    rRefMoveOffset = Unit(target->TranslationVector - body->TranslationVector) * (11.2f * target->fRadiusMax);
    // The offset is a direction between two world positions, so turning it with the target would
    // swing the goal off the line of approach.
    stcMove::bIsOffsetRelative = 0;
    if (stcMove::bUpd(dt, body, 1, bDoCheckLevel)) return true;
    bIsAvoiding = 1;
    if (g_SteeringTuning.bIsBodyAvoiding) vAddAvoidance(body, rPositionNew, target, kZero);
    return false;
}

bool cssCommandMove::bFlyThrough1(float dt, cssTransformAI* body) {
    stcFace::bUpd(dt, body, 0, 0);
    const float error = Magnitude(rDeltaAng);
    // The lock closes when the nose comes within 20 degrees of the target (0.349 radians) and
    // breaks when it swings beyond 80 (1.396). The gap between the two keeps small wobbles from
    // toggling it, and a broken lock stays at -1 here.
    if (iRamLocked == 1 && error > 1.3962634f)
        iRamLocked = -1;
    else if (iRamLocked == 0 && error < 0.34906584f)
        iRamLocked = 1;
    bMovingDone = 0;
    cssWorldTransform* target = MovingObject();
    if (!target) return true;
    D3DVECTOR goal = rOffsetGoal(*target);
    // Lead: chasing a target from behind aims two radii ahead of its nose.
    const D3DVECTOR b = UnitOrZero(body->rTranslationSpeed);
    const D3DVECTOR t = UnitOrZero(target->rTranslationSpeed);
    const D3DVECTOR d = Unit(target->TranslationVector - body->TranslationVector);
    // The target must move in roughly the same direction and lie within about 41 degrees of the
    // body's course. If either stands still, UnitOrZero gives a zero vector, the first product is
    // 0 and the ordinary goal stays.
    if (fDotProduct(t, b) > 0.0f && fDotProduct(d, b) > 0.75f)
        goal = target->TranslationVector +
               rTurned(D3DVECTOR(0.0f, 0.0f, 2.0f * target->fRadiusMax) * target->ScaleVector, target->RotationMatrix);
    rPositionNew = goal;
    body->rTranslationAccel = Unit(goal - body->TranslationVector) * body->fTranslationAccelMax;
    if (iTolerence == 0) {
        // If either body has sDetailFlags 1, only contacts of kind 7 or more count as a hit;
        // otherwise a contact of any kind does.
        const bool anyLevel = target->sDetailFlags != 1 && body->sDetailFlags != 1;
        for (const stcContact* c = body->pContacts; c; c = c->pNext)
            if (c->prOther == target && (c->iKind >= 7 || anyLevel)) bMovingDone = 1;
    } else if (Magnitude(goal - body->TranslationVector) < static_cast<float>(iTolerence) + body->fRadiusMax) {
        // With a tolerance the distance to the goal decides and contacts are not looked at. A
        // tolerance of 100 and a body radius of 20 end the run below 120 units.
        bMovingDone = 1;
    }
    if (bMovingDone && !stcMove::bForever) return true;
    if (g_SteeringTuning.bIsBodyAvoiding && bIsAvoiding && body->iTransformType != TRANSFORMTYPE_MISSILE)
        vAddAvoidance(body, goal, target, rRefMoveOffset);
    return false;
}

bool cssCommandMove::bFlyThrough2(float dt, cssTransformAI* body) {
    stcFace::bUpd(dt, body, 0, 0);
    const float error = Magnitude(rDeltaAng);
    // Unlike the first fly-through, losing the lock ends the command at once, before a new
    // acceleration is set and even when bForever is on.
    if (iRamLocked == 1 && error > 1.3962634f) return true;  // the run has passed its target
    if (iRamLocked == 0 && error < 0.34906584f) iRamLocked = 1;
    bMovingDone = 0;
    cssWorldTransform* target = MovingObject();
    if (!target) return true;
    const D3DVECTOR goal = rOffsetGoal(*target);
    rPositionNew = goal;
    const D3DVECTOR toGoal = goal - body->TranslationVector;
    fMoveDistance = Magnitude(toGoal);
    const float accelMax = body->fTranslationAccelMax;
    body->rTranslationAccel = Unit(toGoal) * accelMax;
    const D3DVECTOR toTarget = target->TranslationVector - body->TranslationVector;
    const float dist = Magnitude(toTarget);
    float closing = 0.0f;
    // A distance near zero is left out because it would be divided by; closing then stays 0 and
    // stop is just the two radii.
    if (!bNear(dist)) {
        const D3DVECTOR n = toTarget / dist;
        closing = fDotProduct(body->rTranslationSpeed, n) - fDotProduct(target->rTranslationSpeed, n);
    }
    const float radii = body->fRadiusMax + target->fRadiusMax;
    float stop = radii;
    // With a closing speed of 100, a maximum acceleration of 50 and radii adding up to 30, stop is
    // 10000 / 500 + 30 = 50. A target that is drawing away leaves only the radii.
    if (closing > 0.0f && accelMax > 0.0f) stop = closing * closing / (10.0f * accelMax) + radii;
    if (iTolerence == 0) {
        const float speed2 = SquareMagnitude(body->rTranslationSpeed);
        // The distance needed to brake from the body's own speed, v² / 2a. At speed 100 and
        // acceleration 50 that is 100, so together with a stop of 50 the run ends 150 units from
        // the target.
        float braking = accelMax > 0.0f ? speed2 / (2.0f * accelMax) : 0.0f;
        const cssBodyTransform* b = pAsBody(body);
        if (target->iTransformType == TRANSFORMTYPE_ZONE || (b && b->iGetUnitType() == DESTRUCTION_PROBE)) {
            // For a zone or a probe the run goes on to the target's centre region: its radius no
            // longer counts and no braking distance is added.
            stop -= target->fRadiusMax;
            braking = 0.0f;
        }
        if (braking + stop >= dist || bImpact(body, target)) bMovingDone = 1;
    } else if (fMoveDistance < static_cast<float>(iTolerence) + body->fRadiusMax) {
        bMovingDone = 1;
    }
    if (bMovingDone && !stcMove::bForever) return true;
    if (g_SteeringTuning.bIsBodyAvoiding && bIsAvoiding) vAddAvoidance(body, goal, target, rRefMoveOffset);
    return false;
}

const qel::RecordDescription<cssCommandMove>& cssCommandMove::MoveRecord() {
    using C = cssCommandMove;
    using qel::field;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, CommandBaseParent<C>(true),
            {qel::part<C, stcMove>(&stcMove::Record, [](C& c) -> stcMove& { return c; }),
             qel::part<C, stcFace>(&stcFace::Record, [](C& c) -> stcFace& { return c; }),
             qel::value<C, cssObjectRef>(
                 " rBodyRefId: ", [](const C& c) { return Steering_Reference(c.rBodyRefId.pGet()); },
                 [](C& c, const cssObjectRef& ref) { c.rBodyRefId.vSet(pFindBodyByReference(ref)); }),
             field<&C::iTolerence>(" iTolerence: "), field<&C::bReturnWhenFaced>(" bReturnWhenFaced: "),
             field<&C::bFaceBeforeMove>(" bFaceBeforeMove: "),
             field<&C::iRamLocked>(" iRamLocked: ", qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandMove::vSaveMove(cssStream& s) const { MoveRecord().vDump(*this, s); }

bool cssCommandMove::bReadMove(cssStream& s, qel::RecordRead& r) { return MoveRecord().bRead(*this, s, r); }

void cssCommandMove::vTakeMove(const qel::RecordRead& r) { MoveRecord().vTake(*this, r); }

void cssCommandMove::vLoadMove(cssStream& s) {
    if (!MoveRecord().bLoad(*this, s)) s.vSetFailed();
}

void cssCommandMove::vSave(cssStream& s) const { vSaveMove(s); }
void cssCommandMove::vLoad(cssStream& s) { vLoadMove(s); }

// --- Nav point moves ------------------------------------------------------------------------------

cssCommandMoveNavPoint::cssCommandMoveNavPoint(int32_t type, cssWorldTransform* navPoint, cssWorldTransform* face,
                                               const float* limits, cssTransformAI* body)
    : cssCommandMove(type, navPoint, face, limits, body) {
    prNavpoint.vSet(navPoint);
    if (navPoint && navPoint->iTransformType == TRANSFORMTYPE_NAVPOINT) {
        vChangeHeading(navPoint, 1);
        // The nav point grows by the radius of every body heading for it
        // (each distinct body of a formation, inside its member formations too).
        if (const auto* formation = body && body->iTransformType == TRANSFORMTYPE_FORMATION
                                        ? dynamic_cast<const cssFormation*>(body)
                                        : nullptr) {
            constexpr int kMaxHeadingBodies = 256;
            cssBodyTransform* bodies[kMaxHeadingBodies];
            const int n = formation->iGetUniqueBodies(bodies, kMaxHeadingBodies);
            for (int i = 0; i < n; ++i) Transform_vSetRadius(*navPoint, navPoint->fRadiusMax + bodies[i]->fRadiusMax);
        } else if (body) {
            Transform_vSetRadius(*navPoint, navPoint->fRadiusMax + body->fRadiusMax);
        }
    }
}

cssCommandMoveNavPoint::cssCommandMoveNavPoint(int32_t type, int32_t id, int32_t priority)
    : cssCommandMove(type, id, priority) {}

cssCommandMoveNavPoint::~cssCommandMoveNavPoint() {
    cssWorldTransform* nav = prNavpoint.pGet();
    if (nav && nav->iTransformType == TRANSFORMTYPE_NAVPOINT) vChangeHeading(nav, -1);
}

namespace {
using NP = cssCommandMoveNavPoint;

// The nav point a loaded command heads for: it counts this command again
// (its radius is not raised again), and the one the command headed for
// before no longer does.
void vTakeSavedNavPoint(NP& c, const cssObjectRef& ref) {
    cssWorldTransform* held = c.prNavpoint.pGet();
    if (held && held->iTransformType == TRANSFORMTYPE_NAVPOINT) vChangeHeading(held, -1);
    cssWorldTransform* found = pFindBodyByReference(ref);
    c.prNavpoint.vSet(found);
    if (found && found->iTransformType == TRANSFORMTYPE_NAVPOINT) vChangeHeading(found, 1);
}

const qel::RecordDescription<NP>& NavPointRecord() {
    static const qel::RecordDescription<NP> d = [] {
        qel::RecordDescription<NP> r(
            1, {qel::part<NP, cssCommandMove>(&cssCommandMove::MoveRecord, [](NP& c) -> cssCommandMove& { return c; }),
                qel::value<NP, cssObjectRef>(
                    "  prNavpoint: ", [](const NP& c) { return Steering_Reference(c.prNavpoint.pGet()); },
                    &vTakeSavedNavPoint, qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}
}  // namespace

void cssCommandMoveNavPoint::vSave(cssStream& s) const { NavPointRecord().vDump(*this, s); }

void cssCommandMoveNavPoint::vLoad(cssStream& s) {
    if (!NavPointRecord().bLoad(*this, s)) s.vSetFailed();
}
