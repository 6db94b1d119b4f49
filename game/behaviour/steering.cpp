/*
 * Steers a body for one tick: flies it to a point or object, turns it to face a target, and bends
 * its thrust around obstacles. A move works out the goal, its stopping distance and the speed to
 * match, hands them to the body's iMoveTo, lets the avoidance turn the resulting thrust, and then
 * advances the position; that order matters, because avoidance works on thrust already set. A
 * facing step likewise sets up a turn and then advances the rotation. Snapped moves and turns
 * write position or rotation directly and skip the advance. All of them read the shared
 * g_SteeringTuning, and each keeps its state in a record description used for both saving and
 * loading.
 */
#include "game/behaviour/steering.h"

#include <limits>

#include "game/behaviour/colocate.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/steermath.h"

#include "game/bodies/body.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/doors.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/proximitygather.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/scene/motion/transformai.h"
#include "game/tables/records.h"
#include "game/scene/motion/movejournal.h"
#include "platform/math/detm.h"

// Shared by every steering step and mostly read live, so a change acts from the next step. The
// exceptions are bIsBodyAvoiding and bSizeRatioFlag, which a move also copies into itself when it
// is built.
SteeringTuning g_SteeringTuning;

int32_t Steering_iTick() { return g_iBodyUpdateTick; }

// An object below the body transform types is referenced like null, because pAsBody turns both
// into a null pointer. A move or facing aimed at such an object therefore does not keep it through
// a save.
cssObjectRef Steering_Reference(const cssWorldTransform* w) { return BodyReference(pAsBody(w)); }

// The version is checked only when the read worked; otherwise v would still be 0 and a broken
// stream would be reported as a wrong version.
void Steering_vReadVersion(cssStream& s) {
    int32_t v = 0;
    s >> v;
    if (!s.bFailed()) bCheckSaveVersion(v, 1);
}

// The static cast relies on the order of the type constants: every kind from
// TRANSFORMTYPE_BODYTRANSFORM upwards must derive from cssBodyTransform. Null and lower kinds give
// null.
cssBodyTransform* pAsBody(cssWorldTransform* w) {
    return w && w->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM ? static_cast<cssBodyTransform*>(w) : nullptr;
}
const cssBodyTransform* pAsBody(const cssWorldTransform* w) {
    return w && w->iTransformType >= TRANSFORMTYPE_BODYTRANSFORM ? static_cast<const cssBodyTransform*>(w) : nullptr;
}

namespace {

using namespace steer;

// Looks at the direct parent only. A parent that is not a formation gives null, and a formation
// within a formation yields the inner one.
cssWorldTransform* pFormationOf(cssWorldTransform* w) {
    const cssBodyTransform* b = pAsBody(w);
    cssBodyTransform* p = b ? b->pGetParent() : nullptr;
    return p && p->iTransformType == TRANSFORMTYPE_FORMATION ? p : nullptr;
}

// The active join command of the body's current missions (those sharing
// the head mission's priority), or null; `garage` tells whether one of them
// is a garage dock.
cssCommandJoinFormation* pCurrentJoin(const cssTransformAI* body, bool* garage = nullptr) {
    const cssOwnedList<cssMission>& missions = body->Missions();
    cssCommandJoinFormation* join = nullptr;
    if (missions.empty()) return nullptr;
    const int32_t head = missions.front().iPriority;
    // The scan stops at the first mission of another priority, so with priorities 5, 5, 3, 5 only
    // the first two are seen. The first join found wins, but the loop goes on because a later
    // mission may still be the garage dock.
    for (const cssMission& m : missions) {
        if (m.iPriority != head) break;
        if (!join)
            if (cssCommand* c = m.prFindActiveCommand(COMMAND_JOINFORMATION))
                join = static_cast<cssCommandJoinFormation*>(c);
        // The flag is only ever raised here, so the caller must start it at false.
        if (garage && (m.iType == MISSION_DOCKINTERIOR_GARAGE || m.iType == MISSION_DOCK_GARAGE)) *garage = true;
    }
    return join;
}

// A group bound into another group and flying to its place there. It
// steers around no group and no group's member: the groups it would go
// round may be held still, waiting for joiners of their own, and a place
// that lies in or behind one of them would never be reached. The members
// of the groups keep out of each other's way themselves.
bool bHomingGroup(cssTransformAI* body) {
    if (body->iTransformType != TRANSFORMTYPE_FORMATION) return false;
    const cssCommandJoinFormation* join = pCurrentJoin(body);
    return join && join->bReachingDone;
}

bool bGroupOrMember(cssWorldTransform* other) {
    return other->iTransformType == TRANSFORMTYPE_FORMATION || pFormationOf(other) != nullptr;
}

// Whether the other passes wide of the course d (of length dist): farther
// from its line than the avoidance reaches, or on it. Its obstacle term is
// then zero, whatever else holds of it.
inline bool bOffCourse(const cssTransformAI* body, const cssWorldTransform* other, const D3DVECTOR& d, float dist) {
    const float R = g_SteeringTuning.fAnyMinDistFactor * (body->fRadiusMax + other->fRadiusMax);
    // The cross product's length is the distance from the line times the course length, so
    // dividing its square by dist squared leaves the squared distance from the line. With the
    // other at (30, 0, 40) and a course of (0, 0, 100) that is 9000000 / 10000 = 900, or 30
    // squared; an R of 25 gives 625, so the other is off course. The caller must ensure dist is
    // not zero.
    const float x2 = Sq(Cross(other->TranslationVector - body->TranslationVector, d));
    return bNear(x2) || R * R < x2 / (dist * dist);
}


// The body's own speed and thrust limits, replaced for one step and put back.
class LimitsScope {
public:
    LimitsScope(cssTransformAI* b, const stcMoveMax& m)
        : body(b), speed(b->fTranslationSpeedMax), accel(b->fTranslationAccelMax) {
        // Zero means that the move sets no limit and the body's own stays, so a limit of zero
        // cannot be asked for.
        if (m.fMaxSpeed != 0.0f) b->fTranslationSpeedMax = m.fMaxSpeed;
        if (m.fMaxAccel != 0.0f) b->fTranslationAccelMax = m.fMaxAccel;
    }
    // Both values are put back whatever the step did, so a change to these limits made during the
    // step does not outlast it.
    ~LimitsScope() {
        body->fTranslationSpeedMax = speed;
        body->fTranslationAccelMax = accel;
    }
    LimitsScope(const LimitsScope&) = delete;
    LimitsScope& operator=(const LimitsScope&) = delete;

private:
    cssTransformAI* body;
    float speed, accel;
};

}  // namespace

// --- Obstacle avoidance ---------------------------------------------------------------------------

stcAvoidance::stcAvoidance(int32_t avoiding, int32_t)
    : bIsAvoiding(avoiding), bUseSizeRatio(g_SteeringTuning.bSizeRatioFlag) {}

// The labels and their order are the saved form, so changing either changes what old saves read
// as. The last computed avoidance and the size ratio flag are not part of it: the flag comes from
// the tuning at construction.
const qel::RecordDescription<stcAvoidance>& stcAvoidance::Record() {
    using A = stcAvoidance;
    using qel::field;
    static const qel::RecordDescription<A> d = [] {
        qel::RecordDescription<A> r(1, {field<&A::bIsAvoiding>(" bIsAvoiding: "),
                                        field<&A::bUseOffsetDir>(" bUseOffsetDir: "),
                                        field<&A::rOffsetDir>(" rOffsetDir: ", qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void stcAvoidance::vSaveBlock(cssStream& s) const { Record().vDump(*this, s); }

void stcAvoidance::vLoadBlock(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

void stcAvoidance::vSave(cssStream& s) const { vSaveBlock(s); }
void stcAvoidance::vLoad(cssStream& s) { vLoadBlock(s); }

// Avoidance changes the direction of the thrust, not its size: thrust (0, 0, 10) with avoidance
// (10, 0, 0) becomes about (7.07, 0, 7.07), still of length 10. It must run after the move has set
// the thrust and before the translation is advanced.
void stcAvoidance::vAddAvoidance(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target,
                                 const D3DVECTOR& offset) {
    const ProfileSectionScope section(26);  // "  vAddAvoidance"
    if (!body || body->IsCollidable == 0) return;
    const SteeringTuning& t = g_SteeringTuning;
    D3DVECTOR a;
    // Fast avoidance spreads the cost over five ticks: the body with identity 12 recomputes at
    // ticks 2, 7 and 12 and reuses its last result in between. A body steering by an offset
    // direction recomputes every tick.
    if (t.bFastAvoidance && body->iTransformType >= 1 && bUseOffsetDir == 0 &&
        body->iIdentity % 5 != Steering_iTick() % 5) {
        a = rLastAvoidance;
    } else {
        a = rComputeAvoidance(body, goal, target, offset);
        rLastAvoidance = a;
    }
    // Done before the early return, so that an avoidance of zero also clears the bank forces left
    // from an earlier tick.
    if (t.bBankingAv) vSetAvoidanceBanking(body, a);
    if (bNear(a)) return;
    D3DVECTOR& thrust = body->rTranslationAccel;
    // Without thrust there is no size to keep, and scaling by it would cancel the avoidance, so
    // the body gets a thrust of length one.
    if (bZero(thrust)) {
        thrust = Unit(a);
    } else {
        const float size = Magnitude(thrust);
        thrust = Unit(a + thrust) * size;
    }
}

void stcAvoidance::vSetAvoidanceBanking(cssTransformAI* body, const D3DVECTOR& a) const {
    auto bank = [&a](cssShip* ship, const D3DMATRIX& r, bool capital) {
        // The avoidance is in world axes, and the third matrix row is the forward axis. The
        // sideways force changes sign when the body looks towards negative z, the vertical one
        // when it looks downwards: avoidance x of 4 with forward (0, 0, -1) gives -4.
        float x = r._33 < 0.0f ? -a.x : a.x;
        float y = r._32 < 0.0f ? -a.y : a.y;
        if (capital) {
            // Capital ships bank less by this divisor. A divisor of zero means no bank at all
            // instead of a division by zero.
            const float f = g_SteeringTuning.fCapReduceFac;
            x = f != 0.0f ? x / f : 0.0f;
            y = f != 0.0f ? y / f : 0.0f;
        }
        ship->fXForce = x;
        ship->fYForce = y;
    };
    if (body->iTransformType == TRANSFORMTYPE_SHIP) {
        auto* ship = static_cast<cssShip*>(static_cast<cssBodyTransform*>(body));
        bank(ship, body->RotationMatrix, ship->iGetUnitClass() == SHIP_CAPITAL);
    } else if (body->iTransformType == TRANSFORMTYPE_FORMATION) {
        // Member ships bank by the formation's rotation, not their own, and without the capital
        // reduction. Only direct members are reached; the list ends at the first null.
        auto* formation = static_cast<cssBodyTransform*>(body);
        for (int i = 0; cssBodyTransform* m = formation->pGetMemberAt(i); ++i)
            if (m->iTransformType == TRANSFORMTYPE_SHIP) bank(static_cast<cssShip*>(m), body->RotationMatrix, false);
    }
}

// Chooses by the distance to the goal, not to any obstacle: short courses, or all of them under
// bAvoidNearOnly, use the body's proximity list, while longer ones walk every body and allow for
// its drift.
D3DVECTOR stcAvoidance::rComputeAvoidance(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target,
                                          const D3DVECTOR& offset) {
    const SteeringTuning& t = g_SteeringTuning;
    const D3DVECTOR d = goal - body->TranslationVector;
    const float dist2 = Sq(d);
    // A goal within 0.01 gives no usable course direction. Returning here also keeps dist away
    // from zero for the divisions in both forms.
    if (dist2 < 0.0001f) return kZero;
    if (t.bAvoidNearOnly || dist2 <= t.fCollisionRange * t.fCollisionRange)
        return rAvoidNearBodies(body, goal, target, offset);
    // The far form: every collidable body of this tick.
    D3DVECTOR off = offset;
    // May replace both the target and the offset, which is why the offset is copied first. The
    // goal stays as it was, and the replacement lasts for this call only.
    cssWorldTransform* ignored = prFindIgnoredBody(body, target, off);
    const float dist = detm::sqrtf(dist2);
    const D3DVECTOR dir = bNear(dist) ? d : d / dist;
    D3DVECTOR sum = kZero;
    const bool homing = bHomingGroup(body);
    for (cssBodyTransform* other : cssBodyTransform::AllBodyTransforms()) {
        const int32_t kind = other->iTransformType;
        // The kind tests are ranges over the type constants, so a new type inserted between them
        // changes what is steered around.
        if (other->bDestroyed || other->IsCollidable == 0 || kind >= TRANSFORMTYPE_BEAM ||
            (kind >= TRANSFORMTYPE_BLASTER && kind <= TRANSFORMTYPE_SCRIPT) || other == body || other == ignored)
            continue;
        if (other == target) {
            // With a zero offset the body wants to reach the target itself, so the target is no
            // obstacle. With an offset it has to get round the target to its place beside it.
            if (kind == TRANSFORMTYPE_FORMATION || bZero(off)) continue;
            sum += rAvoidTarget(body, goal, target);
            continue;
        }
        if (homing && bGroupOrMember(other)) continue;
        if (bSkipByFormation(body, other)) continue;
        // A body already in contact counts at once, without the closest approach test.
        if (body->pFindContactByBody(other)) {
            sum += rAvoidObstacle(body, other, d, dist, dir);
            continue;
        }
        const float reach = (body->fRadiusMax + other->fRadiusMax) * t.fAnyMinDistFactor;
        const float speedMax = body->fTranslationSpeedMax;
        // The drift is how far the other moves while the body flies the whole course at full
        // speed: 1000 of course at speed 50 takes 20, so a speed of 3 gives a drift of 60. A body
        // with no top speed sees the others as standing still.
        const D3DVECTOR drift = speedMax > 0.0f ? other->rTranslationSpeed * (dist / speedMax) : kZero;
        if (fGetClosestApproach(body->TranslationVector, d, other->TranslationVector, drift) <= reach * reach)
            sum += rAvoidObstacle(body, other, d, dist, dir);
    }
    return sum;
}

// Both must be body transforms, since membership and docking are asked through that type; any
// other pair is never skipped.
bool stcAvoidance::bSkipByFormation(cssTransformAI* body, cssWorldTransform* other) const {
    if (other->iTransformType < TRANSFORMTYPE_BODYTRANSFORM || body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM)
        return false;
    auto* carrier = static_cast<cssBodyTransform*>(other);
    // A formation steers around everything but its own members (and theirs)
    // and the carriers its members are docking at.
    if (body->iTransformType == TRANSFORMTYPE_FORMATION) {
        auto* formation = static_cast<cssBodyTransform*>(static_cast<cssWorldTransform*>(body));
        for (int i = 0; cssBodyTransform* m = formation->pGetMemberAt(i); ++i) {
            if (m == other) return true;
            // Goes one level down only: members of a formation inside the formation are found,
            // deeper ones are not. The docking test below asks direct members only.
            if (m->iTransformType == TRANSFORMTYPE_FORMATION)
                for (int j = 0; cssBodyTransform* n = m->pGetMemberAt(j); ++j)
                    if (n == other) return true;
            if (carrier->bIsDockingAt(m)) return true;
        }
    }
    // A body does not steer around the carrier it is docking at.
    return carrier->bIsDockingAt(static_cast<cssBodyTransform*>(static_cast<cssWorldTransform*>(body)));
}

// Sums the avoidance over the body's proximity records. Unlike the far form it ignores drift,
// widens the target to an enemy target's formation, and scales the push of the body's own
// formation. The cheap rejections come first, and their order affects cost rather than result.
D3DVECTOR stcAvoidance::rAvoidNearBodies(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target,
                                         const D3DVECTOR& offset) {
    if (!body->bHasProximities()) return kZero;
    const SteeringTuning& t = g_SteeringTuning;
    const D3DVECTOR d = goal - body->TranslationVector;
    const float dist2 = Sq(d);
    const float dist = detm::sqrtf(dist2);
    const D3DVECTOR dir = bNear(dist) ? d : d / dist;
    D3DVECTOR off = offset;
    cssWorldTransform* ignored = prFindIgnoredBody(body, target, off);
    const bool bodyIsFormation = body->iTransformType == TRANSFORMTYPE_FORMATION;
    const bool homing = bHomingGroup(body);
    cssWorldTransform* ownFormation = pFormationOf(body);
    const cssBodyTransform* self = pAsBody(body);
    const bool probe = self && self->iGetUnitType() == DESTRUCTION_PROBE;
    cssWorldTransform* targetFormation = target ? pFormationOf(target) : nullptr;
    const cssBodyTransform* targetBody = pAsBody(target);
    const int32_t ownTeam = self ? self->iTeamId : -1;
    // The thrust scaling of obstacles in the body's own formation (or none).
    const float accelMax = body->fTranslationAccelMax;
    // The push of fellows follows how hard the body is thrusting: at 2 of a possible 10 the factor
    // is 1, at full thrust 5, and at no thrust 0, so a coasting body is not pushed about by its
    // neighbours.
    const float ownScale = accelMax > 0.0f ? Len(body->rTranslationAccel) / accelMax * 5.0f : 0.0f;
    // Within a tick, a record farther than the body's reach with the tick's
    // largest radius (the radius ceiling), and farther than that reach beyond
    // the goal, is passed over on its own distance, its body unread: the
    // distance test below passes it over whatever its body. A target counts
    // at any distance: while targets count (an offset to steer by) the
    // target itself is always read, and every record when the target's
    // formation makes its members targets too.
    const bool targetsCount = target && !bZero(off);
    const float ceiling = Transform_fRadiusCeiling();
    // A negative ceiling switches the shortcut off, and the infinite bounds below then keep every
    // record.
    const bool passFar = ceiling >= 0.0f && !(targetsCount && targetBody && targetFormation);
    // Nothing is far while far records count.
    float farReach2 = std::numeric_limits<float>::infinity(), farBeyondGoal2 = farReach2;
    if (passFar) {
        // The absolute radius keeps the reach an upper bound of any summed radius met in the loop
        // even when the body's own is negative; a smaller bound would drop records that the exact
        // test keeps.
        const float reach = (body->fRadiusMax < 0.0f ? -body->fRadiusMax : body->fRadiusMax) + ceiling;
        farReach2 = reach * reach;
        farBeyondGoal2 = farReach2 + dist2;
    }
    D3DVECTOR sum = kZero;
    // The walk waits on memory, not arithmetic: the list is read a batch at a
    // time (the pass's records from the body's side-by-side copy) and the
    // neighbours' kinds and radii asked for ahead.
    constexpr int kBatch = 64;
    stcProximityItem batch[kBatch];
    ProximityWalk walk(*body);
    const stcProximityItem* run = nullptr;
    for (int n; (n = walk.iNextRun(run, batch, kBatch)) > 0;) {
        // The records that count are gathered first (by distance alone when
        // far ones are passed over), their bodies asked for ahead.
        int keep[kBatch];
        // The kept entries are positions within this run, not within the whole list, so they must
        // be used up before the walk moves on.
        const int kept = Proximity_iGatherNear(run, n, farReach2, farBeyondGoal2, target, keep);
        for (int i = 0; i < kept; ++i) {
            const cssWorldTransform* w = run[keep[i]].prOther;
            // Only a hint to the processor; it has no effect on the result.
            __builtin_prefetch(&w->iTransformType);
            __builtin_prefetch(&w->fRadiusMax);
        }
        for (int i = 0; i < kept; ++i) {
            const stcProximityItem* p = &run[keep[i]];
            cssWorldTransform* other = p->prOther;
            const int32_t kind = other->iTransformType;
            if (kind == TRANSFORMTYPE_FORMATION && t.bCapitalPush && !bodyIsFormation) continue;
            if (kind >= TRANSFORMTYPE_BLASTER && kind <= TRANSFORMTYPE_SCRIPT) continue;
            // Small debris is flown through: at this kind or below, only a radius of 25 or more
            // counts as an obstacle.
            if (kind <= TRANSFORMTYPE_PARTICLE_DEBRIS && other->fRadiusMax < 25.0f) continue;
            if (other == ignored || kind >= TRANSFORMTYPE_BEAM || other->bDestroyed) continue;
            const cssBodyTransform* ob = pAsBody(other);
            if (target) {
                bool isTarget = other == target;
                if (!isTarget && ob && targetBody) {
                    // When the target belongs to a formation of another team, that formation and
                    // its members count as the target too. With no offset they are then passed
                    // over, so a body closing on one of them is not turned away by the rest.
                    const int32_t team = ob->iTeamId;
                    if (other == targetFormation && team != ownTeam) isTarget = true;
                    else if (targetFormation && pFormationOf(other) == targetFormation && team != ownTeam) isTarget = true;
                }
                if (isTarget) {
                    if (kind == TRANSFORMTYPE_FORMATION || bZero(off)) continue;
                    // The term is always worked out from the target itself, even when the record
                    // is one of its fellows.
                    sum += rAvoidTarget(body, goal, target);
                    continue;
                }
            }
            const float rs = body->fRadiusMax + other->fRadiusMax;
            const float rr = rs * rs;
            const float q = p->fDist2;
            // An overlapping body always counts. Otherwise it is dropped once its squared distance
            // reaches the summed radius squared plus the course squared: with radii of 50 and a
            // goal 100 away the limit is 2500 + 10000, a distance of about 112, which lies beyond
            // the goal.
            if (q > rr && q >= rr + dist2) continue;
            if (homing && bGroupOrMember(other)) continue;
            // A probe passes over bodies of other teams, while its own team's bodies and anything
            // that is not a body transform still count.
            if (probe && ob && ob->iTeamId != ownTeam) continue;
            // Every test here only reads: the cheap one of the course first
            // (few obstacles lie on it), the formations' after it.
            if (bOffCourse(body, other, d, dist)) continue;
            if (bSkipByFormation(body, other)) continue;
            D3DVECTOR term = rAvoidObstacleOnCourse(body, other, d, dist, dir);
            if (bZero(term)) continue;
            // A body without a formation has null here, which matches every other body without
            // one, so the scaling applies between those as well.
            if (!t.bUserDefined2 && pFormationOf(other) == ownFormation) term = term * ownScale;
            sum += term;
        }
    }
    return sum;
}

// Makes the course test for callers that have not. The near loop makes it itself, to have it done
// before the dearer formation test, and calls the second half directly.
D3DVECTOR stcAvoidance::rAvoidObstacle(cssTransformAI* body, cssWorldTransform* other, const D3DVECTOR& d,
                                       float dist, const D3DVECTOR& dir) const {
    if (bOffCourse(body, other, d, dist)) return kZero;
    return rAvoidObstacleOnCourse(body, other, d, dist, dir);
}

// Pushes at right angles to the course, away from the obstacle: (p x d) x dir points opposite to
// the part of p that lies across the course. With dir along z and the obstacle off to +x, the push
// is along -x. The strength grows with the obstacle's share of the size, its nearness and how
// straight ahead it is. The caller must already have ruled out bOffCourse.
D3DVECTOR stcAvoidance::rAvoidObstacleOnCourse(cssTransformAI* body, cssWorldTransform* other, const D3DVECTOR& d,
                                               float dist, const D3DVECTOR& dir) const {
    const SteeringTuning& t = g_SteeringTuning;
    const float rb = body->fRadiusMax, ro = other->fRadiusMax;
    // A body much larger than the obstacle leaves the evading to it, but only if the obstacle has
    // an engine with boosters; one without is still steered around.
    if (bUseSizeRatio && ro != 0.0f && rb / ro > t.fSizeRatio) {
        const cssBodyTransform* ob = pAsBody(other);
        if (ob && ob->pEngine && ob->pEngine->iBoosterCount() > 0) return kZero;
    }
    const float R = t.fAnyMinDistFactor * (rb + ro);
    const D3DVECTOR p = other->TranslationVector - body->TranslationVector;
    const D3DVECTOR X = Cross(p, d);
    const float pl = Len(p);
    const D3DVECTOR ph = bNear(pl) ? p : p / pl;
    const float gap = pl - (rb + ro);
    // The gap between the hulls is held at 0.1 or more so that it can be divided by. Radii of 10
    // and 20 at a distance of 28 give a gap of -2, which becomes 0.1. The exact comparison below
    // works because g was assigned that same constant.
    const float g = gap < 0.1f ? 0.1f : gap;
    const bool touching = g == 0.1f;
    // s is the cosine of a cone about the course that opens as the obstacle gets larger or nearer:
    // radius 20 at a gap of 100 gives 0.2, so s is 0.8, about 37 degrees. The limit caps the
    // widening.
    const float ratio = ro / g;
    const float a = ratio < t.fAnyLimit ? ratio : t.fAnyLimit;
    float s = 1.0f - a;
    // Keeps 1 - s from being zero in the division further down.
    if (s == 1.0f) s = 0.99f;
    const float e = Dot(dir, ph);
    // An obstacle well behind is dropped even when touching. The next test keeps those inside the
    // cone with a gap shorter than the course, and any that touch.
    if (e < -s) return kZero;
    if (!((e >= s && g < dist) || touching)) return kZero;
    const float prod = pl * dist;
    const D3DVECTOR Xh = bNear(prod) ? X : X / prod;
    const D3DVECTOR S = Cross(Xh, dir);
    const float sl = Len(S);
    if (bNear(sl)) return kZero;
    // Runs from 0 at the edge of the cone to 1 straight ahead: e of 0.9 with s of 0.8 gives 0.5.
    // For a touching obstacle outside the cone the value is negative, and the sign is turned so
    // that the push still leads away from it.
    float k = (e - s) / (1.0f - s);
    if (touching && e < s) k = -k;
    return (S / sl) * (ro / (rb + ro)) * k * (R / g);
}

// Steers the body round its own target to a goal beside it. D runs from the goal to the target and
// M from the body to the target; when they agree the goal lies on the near side and nothing is
// needed. The more they oppose, the harder the body is pushed sideways towards the goal's side.
D3DVECTOR stcAvoidance::rAvoidTarget(cssTransformAI* body, const D3DVECTOR& goal, cssWorldTransform* target) const {
    const SteeringTuning& t = g_SteeringTuning;
    const float ct = t.fTargetLimitCos;
    const D3DVECTOR G = target->TranslationVector - goal;
    const float gl = Len(G);
    D3DVECTOR D, M;
    if (bUseOffsetDir) {
        // Here D is the stored direction turned with the target, and the approach is measured to
        // the goal instead of the target.
        D = rTurned(rOffsetDir, target->RotationMatrix);
        M = goal - body->TranslationVector;
    } else {
        M = target->TranslationVector - body->TranslationVector;
        D = bNear(gl) ? G : G / gl;
    }
    const float ml = Len(M);
    if (bNear(ml)) return kZero;
    const D3DVECTOR mh = M / ml;
    const float dot = Dot(mh, D);
    if (dot > ct) return kZero;
    const D3DVECTOR u1 = Unit(Cross(mh, D));
    const D3DVECTOR u2 = Unit(Cross(u1, D));
    // qh lies across the flight direction in the plane of mh and D. Its sense flips with the sign
    // of dot, which is why the two returns below use opposite differences: both end up pushing
    // against the sideways part of D.
    const D3DVECTOR qh = Unit(u2 - mh * Dot(u2, mh));
    const float rb = body->fRadiusMax;
    // The factor is 0 at the limit and 1 in size when dot is -1. With a limit of 0.5, a dot of 0.2
    // gives 0.3 / 1.5 = 0.2. Only the length that sets the strength differs: the goal's distance
    // from the target here, the target's radius below.
    if (dot >= 0.0f)
        return qh * ((dot - ct) / (ct + 1.0f)) * body->fTranslationAccelMax * ((gl + rb) * t.fTargetMinDistFactor / ml);
    return qh * ((ct - dot) / (ct + 1.0f)) * body->fTranslationAccelMax *
           ((rb + target->fRadiusMax) * t.fTargetMinDistFactor / ml);
}

namespace {

// The current command of a docking group (its colocate command), or null.
cssCommand* pGroupCommand(cssWorldTransform* group) {
    return group && group->iTransformType >= TRANSFORMTYPE_TRANSFORMAI
               ? static_cast<cssTransformAI*>(group)->pGetCurrentCommand()
               : nullptr;
}

cssWorldTransform* prGroupTarget(cssWorldTransform* group) {
    cssCommand* c = pGroupCommand(group);
    return c ? c->prGetTarget() : nullptr;
}

// Usage 1 is what this code takes for a docking formation. A negative state accepts any state.
bool bIsDockingGroup(const cssWorldTransform* w, int state = -1) {
    const cssBodyTransform* b = pAsBody(w);
    return b && b->iTransformType == TRANSFORMTYPE_FORMATION && b->iGetFormationUsage() == 1 &&
           (state < 0 || b->iGetFormationUsageType() == state);
}

// A body that others dock at: one whose door component has doors or
// parking berths.
bool bHasDockingPlaces(const cssWorldTransform* w) {
    // The door component belongs to cssBody, so the type must reach TRANSFORMTYPE_BODY; a body
    // transform below that has none to read.
    if (!w || w->iTransformType < TRANSFORMTYPE_BODY) return false;
    const cssBodyDoor* door = static_cast<const cssBody*>(pAsBody(w))->pDoor;
    return door && (door->iDoorCount > 0 || door->iParkingLotCount > 0);
}

}  // namespace

// Finds the body that a docking body must be allowed to approach, so that avoidance does not push
// it off. A body inside a formation is judged by that formation, a single one by the group it is
// joining; only the latter can have its target and offset redirected.
cssWorldTransform* stcAvoidance::prFindIgnoredBody(cssTransformAI* body, cssWorldTransform*& target,
                                                   D3DVECTOR& offset) {
    if (body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return nullptr;
    bool garage = false;
    cssCommandJoinFormation* join = pCurrentJoin(body, &garage);
    cssWorldTransform* joined = join ? join->MovingObject() : nullptr;
    cssWorldTransform* group = pFormationOf(body);
    if (group) {
        const auto* formation = static_cast<const cssBodyTransform*>(group);
        if (formation->iGetFormationUsage() == 1) {
            const int32_t state = formation->iGetFormationUsageType();
            // In states 3 and 4 the group's target is always passed over; in state 2 only once
            // this body's own join has its bReachingDone set, so a late joiner still steers around
            // it.
            if (state == 3 || state == 4 || (state == 2 && join && join->bReachingDone)) return prGroupTarget(group);
            return nullptr;
        }
        if (formation->iGetFormationUsage() == 6 && bIsDockingGroup(joined, 2)) return prGroupTarget(joined);
        return nullptr;
    }
    if (!join) {
        // pCurrentJoin reports the garage even without a join. The flag stays set, since nothing
        // here clears it, and from then on rAvoidTarget works from the offset direction.
        if (garage) bUseOffsetDir = 1;
        return nullptr;
    }
    if (!bIsDockingGroup(joined)) return nullptr;
    const int32_t state = static_cast<const cssBodyTransform*>(joined)->iGetFormationUsageType();
    if (state == 3 || state == 4) return prGroupTarget(joined);
    if (state == 2) {
        // Steer around the docking formation's goal instead. A group without
        // its colocate command redirects nothing.
        cssCommand* c = pGroupCommand(joined);
        if (c && c->iType == COMMAND_COLOCATE) {
            auto* colocate = static_cast<cssCommandColocate*>(c);
            target = colocate->prGetMoveRef();
            offset = colocate->rRefMoveOffset;
        }
    }
    return nullptr;
}

// --- Move steering --------------------------------------------------------------------------------

stcMove::stcMove(cssWorldTransform* object, const float* limits) : stcAvoidance(g_SteeringTuning.bIsBodyAvoiding) {
    // The optional limits are a pair, top speed and then top thrust. Either may be zero to keep
    // the body's own.
    m_Moving.vSet(object);
    if (limits) {
        fMaxSpeed = limits[0];
        fMaxAccel = limits[1];
    }
}

stcMove::~stcMove() { m_Moving.vSet(nullptr); }

bool stcMove::bRefersTo(const cssWorldTransform* object) const { return object && object == m_Moving.get(); }

// True only in the call that drops a destroyed object. The caller must then end the move: a
// further update would have no object and would take the offset for a point in the world.
bool stcMove::bReleaseDeadRefs() {
    cssWorldTransform* w = m_Moving.get();
    if (w && w->bDestroyed) {
        m_Moving.vSet(nullptr);
        return true;
    }
    return false;
}

// Never ends the move: unlike its facing counterpart it only reports a missing body.
bool stcMove::bCheckLevel(cssTransformAI* body) {
    if (!body) vBehaviourReport("stcMove::bCheckLevel: No reference");
    return false;
}

// Setting the same object and offset again changes nothing, so this may be called every tick
// without restarting a finished move. Any real change clears bMovingDone.
void stcMove::vSetTarget(cssWorldTransform* object, float x, float y, float z) {
    const D3DVECTOR p(x, y, z);
    const bool moved = !bZero(p - rRefMoveOffset);
    if (object == m_Moving.get()) {
        if (!moved) return;
        rRefMoveOffset = p;
        bMovingDone = 0;
        return;
    }
    if (moved) rRefMoveOffset = p;
    m_Moving.vSet(object);
    bMovingDone = 0;
}

bool stcMove::bUpd(float dt, cssTransformAI* body, int plainPoint, int checkLevel) {
    if (bReleaseDeadRefs()) return true;
    if (checkLevel && bCheckLevel(body)) return true;
    if (!body) return false;
    // The limits must last until the return, because advancing the translation has to work under
    // them as well as choosing the thrust.
    const LimitsScope limits(body, *this);
    int r;
    if (m_Moving.get()) {
        // A snapped move has already placed the body, so it returns before the translation is
        // advanced, which would move it again. Without an object the flag has no effect and the
        // point form is used.
        if (bIsSnapped) {
            bMovingDone = bMoveSnapped(dt, body, plainPoint) ? 1 : 0;
            return bMovingDone != 0;
        }
        r = bMoveToObject(dt, body, plainPoint) ? 1 : 0;
    } else {
        r = bMoveToPoint(dt, body, plainPoint) ? 1 : 0;
    }
    bMovingDone = r;
    if (r) body->vUpdTranslationScaling(dt);
    body->cssTranslation::vUpdTranslation(dt, nullptr);
    return bMovingDone != 0;
}

// With no object, rRefMoveOffset is itself the goal in world coordinates, and the body is to
// arrive with zero speed. On arrival it returns before avoidance, so nothing pushes it off the
// point.
bool stcMove::bMoveToPoint(float dt, cssTransformAI* body, int) {
    rPositionNew = rRefMoveOffset;
    bMovingDone = 0;
    iMoveInSync = 0;
    if (bComputeStopDistance) fStopDistance = 0.1f;
    if (bComputeMoveDistance) fMoveDistance = -1.0f;
    const int r = body->iMoveTo(rPositionNew, fStopDistance, kZero, fTolerance, &fMoveDistance);
    bMovingDone = r;
    if (r == 1 && !bForever) return true;
    if (g_SteeringTuning.bIsBodyAvoiding && bIsAvoiding) vAddAvoidance(body, rPositionNew, m_Moving.get(), rRefMoveOffset);
    (void)dt;
    return false;
}

// Finds the place to reach (the object, or an offset from it) and the speed V to match there,
// passes both to iMoveTo and then adds avoidance. Without an object it falls back to the point
// form.
bool stcMove::bMoveToObject(float dt, cssTransformAI* body, int plainPoint) {
    const SteeringTuning& t = g_SteeringTuning;
    cssWorldTransform* object = m_Moving.get();
    if (!object) return bMoveToPoint(dt, body, plainPoint);
    bMovingDone = 0;
    if (bComputeToleranceToRadius) fTolerance = body->fRadiusMax;
    const D3DVECTOR scaled = rRefMoveOffset * object->ScaleVector;
    const D3DVECTOR vb = UnitOrZero(body->rTranslationSpeed);
    const D3DVECTOR vt = UnitOrZero(object->rTranslationSpeed);
    // When this is off, iMoveInSync keeps whatever was set from outside. Mode 2 can only come
    // about that way, since the choice below gives 0, 1, 3 or 4.
    if (bComputeMoveInSync) {
        if (t.bUserDefined1) {
            iMoveInSync = Dot(body->rTranslationSpeed, object->rTranslationSpeed) > -0.70710677f ? 1 : 0;
        } else {
            D3DVECTOR G = object->TranslationVector;
            if (!bNear(rRefMoveOffset) && bIsOffsetRelative) G += rTurned(scaled, object->RotationMatrix);
            const D3DVECTOR g = UnitOrZero(G - body->TranslationVector);
            // A compares the two headings, B the body's heading with the way to the goal; 0.7071
            // is the cosine of 45 degrees. A of 0.9 with B of 0.5 gives mode 1, the full speed of
            // the object; 0.5 and 0.5 give mode 3, half of it; 0.5 and -0.3 give mode 4, a third.
            // With A at zero or less nothing is matched.
            const float A = Dot(vt, vb), B = Dot(g, vb);
            if (A > 0.70710677f && B > 0.70710677f) iMoveInSync = 1;
            else if (A > 0.85f && B > 0.0f) iMoveInSync = 1;
            else if (A > 0.0f) iMoveInSync = B > 0.0f ? 3 : (B > -0.70710677f ? 4 : 0);
            else iMoveInSync = 0;
        }
    }
    D3DVECTOR V = kZero;
    switch (iMoveInSync) {
        case 1: V = object->rTranslationSpeed; break;
        case 3: V = object->rTranslationSpeed * 0.5f; break;
        case 4: V = object->rTranslationSpeed / 3.0f; break;
        case 2: {
            const D3DVECTOR h = UnitOrZero(object->TranslationVector - body->TranslationVector);
            // The speed is matched only while the body both flies along with the object and heads
            // towards it; otherwise V stays zero.
            if (Dot(vt, vb) > t.fCombatMoveInSync && Dot(h, vb) > t.fCombatMoveInSync) V = object->rTranslationSpeed;
            break;
        }
        default: break;
    }
    rPositionNew = object->TranslationVector;
    if (bComputeMoveDistance) fMoveDistance = -1.0f;
    if (bZero(rRefMoveOffset)) {
        // Aimed at the object itself, the body stops clear of it: radii of 10 and 40 give 140.
        // With an offset the place itself is the goal, so 0.1 is enough.
        if (bComputeStopDistance) fStopDistance = (object->fRadiusMax + body->fRadiusMax) * 2.8f;
    } else if (!bIsOffsetRelative) {
        // The offset is scaled but not turned, so the place keeps its world direction when the
        // object rotates.
        rPositionNew += scaled;
        if (bComputeStopDistance) fStopDistance = 0.1f;
    } else {
        const D3DVECTOR W = rTurned(scaled, object->RotationMatrix);
        rPositionNew += W;
        // A turning object swings the place about it, so the place's own motion since the last
        // update is added to the speed. If it went from (100, 0, 0) to (99.5, 0, 10), V gains
        // (-0.5, 0, 10).
        if (iMoveInSync == 1) V += W - rOffsetOld;
        // Stored in every mode, not just in mode 1; otherwise the first tick in sync would add the
        // swing of many ticks at once.
        rOffsetOld = W;
        if (bComputeStopDistance) fStopDistance = 0.1f;
    }
    const int r = body->iMoveTo(rPositionNew, fStopDistance, V, fTolerance, &fMoveDistance);
    bMovingDone = r;
    // A plain point passes a zero offset, which makes the avoidance pass over the object instead
    // of steering round it, unless a docking group redirects the target.
    if (t.bIsBodyAvoiding && bIsAvoiding) vAddAvoidance(body, rPositionNew, object, plainPoint ? kZero : rRefMoveOffset);
    if (r == 1) {
        if (!bForever) return true;
        // bUpd does this for a move that returns true. A lasting move returns false on arrival, so
        // it has to be done here.
        body->vUpdTranslationScaling(dt);
    }
    return false;
}

// Moves the body straight along the line to the goal, by one step of speed per call; dt is not
// used. Thrust, speed and position are all written here, and obstacles are not considered.
bool stcMove::bMoveSnapped(float, cssTransformAI* body, int) {
    cssWorldTransform* object = m_Moving.get();
    if (!object) return true;
    bMovingDone = 0;
    iMoveInSync = Dot(body->rTranslationSpeed, object->rTranslationSpeed) > 0.0f ? 1 : 0;
    rPositionNew = object->TranslationVector;
    float k;
    if (bZero(rRefMoveOffset)) {
        k = (object->fRadiusMax + body->fRadiusMax) * 2.8f;
    } else {
        D3DVECTOR o = rRefMoveOffset * object->ScaleVector;
        if (bIsOffsetRelative) o = rTurned(o, object->RotationMatrix);
        rPositionNew += o;
        k = body->fRadiusMax / 10.0f;
    }
    const D3DVECTOR D = rPositionNew - body->TranslationVector;
    const float d = Magnitude(D);
    fMoveDistance = d;
    // Arrival is tested before anything moves, so the body stays where it is, up to half its
    // radius short, and keeps its speed.
    if (d <= body->fRadiusMax / 2.0f) {
        bMovingDone = 1;
        return true;
    }
    const float s = Magnitude(body->rTranslationSpeed);
    const float a = body->fTranslationAccelMax;
    // A body without thrust has no braking distance (and no division by zero).
    const float braking = a > 0.0f ? (s - (s / a) * a * 0.5f) * (s / a) : 0.0f;
    const float signedA = d - k <= braking ? -a : a;
    float s2 = s + signedA;
    // Braking down to nothing counts as arrival. A body at rest without thrust ends here at once
    // instead of waiting for ever.
    if (s2 <= 0.0f) {
        bMovingDone = 1;
        return true;
    }
    if (s2 > body->fTranslationSpeedMax) s2 = body->fTranslationSpeedMax;
    const D3DVECTOR dh = bNear(d) ? D : D / d;
    body->rTranslationAccel = dh * signedA;
    body->rTranslationSpeed = dh * s2;
    const D3DVECTOR p = body->TranslationVector + body->rTranslationSpeed;
    // From here rPositionNew is where the body now stands rather than the goal, which the next
    // call works out afresh.
    rPositionNew = p;
    body->rPositionOld = p;
    vSetPosition(*body, p);
    body->vUpdTranslationMatrix();
    return false;
}

// The avoidance record comes first, then the move's own fields. The object is stored as a
// reference and looked up again on loading, so its body must be findable by then.
const qel::RecordDescription<stcMove>& stcMove::Record() {
    using M = stcMove;
    using qel::field;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    static const qel::RecordDescription<M> d = [] {
        qel::RecordDescription<M> r(
            1, {qel::part<M, stcAvoidance>(&stcAvoidance::Record, [](M& m) -> stcAvoidance& { return m; }),
                qel::value<M, cssObjectRef>(
                    " MovingObject: ", [](const M& m) { return Steering_Reference(m.m_Moving.get()); },
                    [](M& m, const cssObjectRef& ref) { m.m_Moving.vSet(pFindBodyByReference(ref)); }),
                field<&M::rRefMoveOffset>(" rRefMoveOffset: "), field<&M::bIsOffsetRelative>(" bIsOffsetRelative: "),
                field<&M::iMoveInSync>(" iMoveInSync: ", kEnds), field<&M::rPositionNew>(" rPositionNew: "),
                field<&M::rOffsetOld>(" rOffsetOld: "), field<&M::fStopDistance>(" fStopDistance: "),
                field<&M::fTolerance>(" fTolerance: "), field<&M::fMoveDistance>(" fMoveDistance: ", kEnds),
                field<&M::bIsSnapped>(" bIsSnapped: "), field<&M::bForever>(" bForever: "),
                field<&M::bMovingDone>(" bMovingDone: "), field<&M::bComputeStopDistance>(" bComputeStopDistance: "),
                field<&M::bComputeMoveDistance>(" bComputeMoveDistance: "),
                field<&M::bComputeToleranceToRadius>(" bComputeToleranceToRadius: "),
                field<&M::bComputeMoveInSync>(" bComputeMoveInSync: ", kEnds),
                field<&stcMoveMax::fMaxSpeed, M>(" fMaxSpeed: ", kEnds),
                field<&stcMoveMax::fMaxAccel, M>(" fMaxAccel: ", kEnds)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void stcMove::vSave(cssStream& s) const { Record().vDump(*this, s); }

// Loading in two steps: this reads the record into `read`, and vTakeSaved then puts it into the
// move. Unlike vLoad it does not mark the stream failed, so the caller must heed a false.
bool stcMove::bReadSaved(cssStream& s, qel::RecordRead& read) { return Record().bRead(*this, s, read); }

void stcMove::vTakeSaved(const qel::RecordRead& read) { Record().vTake(*this, read); }

void stcMove::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}

// --- Facing steering ------------------------------------------------------------------------------

stcFace::stcFace(cssWorldTransform* target) { m_Face.vSet(target); }

stcFace::~stcFace() { m_Face.vSet(nullptr); }

bool stcFace::bRefersTo(const cssWorldTransform* object) const { return object && object == m_Face.get(); }

// Having no target also ends the facing, unlike a move, which can still fly to a bare point.
bool stcFace::bReleaseDeadRefs() {
    cssWorldTransform* f = m_Face.get();
    if (!f) return true;
    if (f->bDestroyed) {
        m_Face.vSet(nullptr);
        return true;
    }
    return false;
}

// Keeps the body exactly one level below what it faces. A target at level 2 wants the body at 3; a
// target that is no cssTransformAI counts as -1, so the body belongs at 0. Any other level
// attaches it anew.
bool stcFace::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("stcFace::bCheckLevel: No reference");
        return false;
    }
    cssWorldTransform* f = m_Face.get();
    if (!f) return true;
    BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
    auto* ref = dynamic_cast<cssTransformAI*>(f);
    const int refLevel = ref ? world.iLevel(ref) : -1;
    if (world.iLevel(body) != refLevel + 1) world.vAttach(body, f);
    return false;
}

// As with a move, repeating the same target and offset leaves a finished facing finished.
void stcFace::vSetTarget(cssWorldTransform* object, float x, float y, float z) {
    const D3DVECTOR p(x, y, z);
    const bool moved = !bZero(p - rRefFaceOffset);
    if (object == m_Face.get()) {
        if (!moved) return;
        rRefFaceOffset = p;
        bFacingDone = 0;
        return;
    }
    if (moved) rRefFaceOffset = p;
    m_Face.vSet(object);
    bFacingDone = 0;
}

D3DVECTOR stcFace::rOffsetFrom(const cssWorldTransform& f) const {
    // The scale applies along the target's own axes, so it has to come before the turn; afterwards
    // it would stretch along the world's axes.
    const D3DVECTOR o = rRefFaceOffset * f.ScaleVector;
    return bIsOffsetRelative ? rTurned(o, f.RotationMatrix) : o;
}

bool stcFace::bUpd(float dt, cssTransformAI* body, int value, int checkLevel) {
    if (bReleaseDeadRefs()) return true;
    if (checkLevel && bCheckLevel(body)) return true;
    if (!body) return false;
    // The snapped form writes the rotation itself, so it returns before the rotation is advanced.
    if (bIsSnapped) return bFaceSnapped(dt, body, value);
    const bool r = iTypeOfFace == 0 ? bFaceTarget(dt, body, value) : bFaceAxis(dt, body, value);
    body->cssRotation::vUpdRotation();
    return r;
}

// Expresses every case as two points for iFaceTarget, looking from `own` to `target`, plus an
// optional body whose up axis is to be matched.
bool stcFace::bFaceTarget(float, cssTransformAI* body, int) {
    cssWorldTransform* f = m_Face.get();
    if (!f || !body) return true;
    // The up reference: a carrier with docking places that is larger than
    // the body, or a docking formation, close enough.
    const cssRotation* up = nullptr;
    // bForceNoUp wins over bForceRefUp. With neither, the choice depends on size and distance.
    if (!bForceNoUp) {
        if (bForceRefUp) {
            up = f;
        } else {
            const bool group = bIsDockingGroup(f);
            float rf = f->fRadiusMax;
            // A docking group in its last state is measured by the body it
            // is docked at (kept at its own size without a current command).
            if (group && pAsBody(f)->iGetFormationUsageType() == 5)
                if (const cssWorldTransform* at = prGroupTarget(f)) rf = at->fRadiusMax;
            // The up axis is matched within 50 times the summed radii, at most 25000: 400 and 20
            // give 21000, while 600 and 20 would give 31000 and are cut. fFaceDistance is still
            // the value of the last turn, since iFaceTarget renews it only below.
            float g = (rf + body->fRadiusMax) * 50.0f;
            if (g > 25000.0f) g = 25000.0f;
            if (fFaceDistance < g && ((bHasDockingPlaces(f) && body->fRadiusMax < rf) || group)) up = f;
        }
    }
    const bool offsetZero = bZero(rRefFaceOffset);
    D3DVECTOR target, own, offset = kZero;
    if (bFaceRefFacing) {
        // To take over the target's heading, its forward axis serves as the point looked at from
        // the origin, so positions play no part.
        const D3DVECTOR a = Row(f->RotationMatrix, 2);
        target = bFaceAway ? -a : a;
        own = kZero;
        if (!offsetZero) offset = rOffsetFrom(*f);
    } else if (!bFaceAway) {
        target = f->TranslationVector;
        own = body->TranslationVector;
        if (!offsetZero) offset = rOffsetFrom(*f);
    } else {
        // Facing away swaps the two points, which reverses the direction, so the offset must
        // change sign with them.
        target = body->TranslationVector;
        own = f->TranslationVector;
        if (!offsetZero) offset = -rOffsetFrom(*f);
    }
    bFacingDone = body->iFaceTarget(&target, &own, &fFaceDistance, &rDeltaAng, &offset, fTolerance, up);
    // A lasting facing goes on after it is aligned; bFacingDone still tells whether it is.
    return bForever ? false : bFacingDone != 0;
}

// Builds a direction rather than a point and turns the body towards it with one of two calls:
// iTurnTowardsB for type 2, iTurnTowardsA for any other nonzero type.
bool stcFace::bFaceAxis(float, cssTransformAI* body, int) {
    cssWorldTransform* f = m_Face.get();
    if (!f || !body) return true;
    const bool offsetZero = bZero(rRefFaceOffset);
    D3DVECTOR dir;
    if (bFaceRefFacing) {
        const D3DVECTOR a = Row(f->RotationMatrix, 2);
        dir = offsetZero ? a : a + rOffsetFrom(*f);
        if (bFaceAway) dir = -dir;
    } else if (!offsetZero) {
        // With an offset, the offset alone is the direction; the target's position is not used.
        dir = rOffsetFrom(*f);
        if (bFaceAway) dir = -dir;
    } else {
        // The direction to the target in the frame the body's rotation is expressed in.
        const D3DMATRIX& w = body->WorldMatrix;
        const D3DVECTOR v = f->TranslationVector - Row(w, 3);
        // The dot products with the world matrix's axis rows express the way to the target in the
        // body's own axes, and the body's rotation then turns it into the frame that rotation is
        // given in.
        const D3DVECTOR l(Dot(v, Row(w, 0)), Dot(v, Row(w, 1)), Dot(v, Row(w, 2)));
        if (cssWorldTransform* ref = prRefBody.pGet()) {
            dir = rTurned(l / body->ScaleVector, body->RotationMatrix) / ref->ScaleVector;
        } else {
            // The axis rows carry the scale, so only the direction of l is kept and the true
            // distance put back. At scale 2, v of (0, 0, 10) gives l of (0, 0, 20), which is
            // brought back to length 10.
            dir = rTurned(Unit(l) * Magnitude(v), body->RotationMatrix);
        }
        if (bFaceAway) dir = -dir;
    }
    // Levelling is switched off for this turn only, and the scope gives the body its setting back
    // afterwards.
    const cssScopedValue<int32_t> levelScope(body->bKeepLevel, 0);
    const D3DVECTOR own = kZero;
    bFacingDone = iTypeOfFace == 2 ? body->iTurnTowardsB(&dir, &own, &fFaceDistance, &rDeltaAng, nullptr, fTolerance)
                                   : body->iTurnTowardsA(&dir, &own, &fFaceDistance, &rDeltaAng, nullptr, fTolerance);
    return bForever ? false : bFacingDone != 0;
}

// Sets the rotation in one step and returns true whatever the case, so bForever has no effect
// here. The angle change is left as the rotation speed.
bool stcFace::bFaceSnapped(float, cssTransformAI* body, int) {
    cssWorldTransform* f = m_Face.get();
    if (!f || !body) return true;
    rDeltaAng = kZero;
    const D3DVECTOR p0 = body->RotationVector;
    const bool offsetZero = bZero(rRefFaceOffset);
    if (bFaceRefFacing && offsetZero) {
        // Without an offset the target's whole rotation is taken over, roll included, and turned
        // half round its y axis to face away.
        body->cssRotation::vCopy(*f);
        if (bFaceAway) body->vRotateY(3.14159265f);
    } else {
        D3DVECTOR point = f->TranslationVector;
        if (!offsetZero) point += rOffsetFrom(*f);
        const D3DVECTOR D = point - body->TranslationVector;
        const float l = Magnitude(D);
        fFaceDistance = l;
        // At the target's own place there is no direction to face, so the body keeps its rotation
        // and stops turning.
        if (bNear(l)) {
            body->rRotationSpeed = kZero;
            return true;
        }
        D3DVECTOR forward = D / l;
        if (bFaceAway) forward = -forward;
        D3DVECTOR right, up;
        // Chooses the axis that fixes the roll: the world's y axis if the scene asks for it and
        // the target is simply looked at, otherwise the body's own up axis, which keeps its
        // present roll. With forward (0, 0, 1) and the world axis, right is (1, 0, 0) and up is
        // (0, 1, 0).
        if (!bFaceRefFacing && offsetZero && SceneConfig_iUpSwitch(g_SteeringTuning.bBodyYBehaviour))
            right = Unit(Cross(D3DVECTOR(0.0f, 1.0f, 0.0f), forward));
        else
            right = Unit(Cross(Row(body->RotationMatrix, 1), forward));
        up = Unit(Cross(forward, right));
        D3DMATRIX& m = body->RotationMatrix;
        m._11 = right.x, m._12 = right.y, m._13 = right.z;
        m._21 = up.x, m._22 = up.y, m._23 = up.z;
        m._31 = forward.x, m._32 = forward.y, m._33 = forward.z;
        // The angles are taken from the new matrix, and the old angles set to match, so that the
        // three agree before the speed is worked out.
        EulerFromMatrix(&body->RotationVector, &m, EULER_XYZ_R);
        body->rAnglesOld = body->RotationVector;
    }
    body->rRotationSpeed = body->RotationVector - p0;
    return true;
}

// Includes fFaceDistance because the next bFaceTarget reads it before renewing it, to choose the
// up reference; left out, a loaded facing could choose differently on its first tick.
const qel::RecordDescription<stcFace>& stcFace::Record() {
    using F = stcFace;
    using qel::field;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    static const qel::RecordDescription<F> d = [] {
        qel::RecordDescription<F> r(
            1, {qel::value<F, cssObjectRef>(
                    " prRefFace: ", [](const F& f) { return Steering_Reference(f.m_Face.get()); },
                    [](F& f, const cssObjectRef& ref) { f.m_Face.vSet(pFindBodyByReference(ref)); }),
                // The frame body is saved only for the one-axis modes (a
                // null reference otherwise, which reads back as none).
                qel::value<F, cssObjectRef>(
                    " prRefBody: ",
                    [](const F& f) { return Steering_Reference(f.iTypeOfFace != 0 ? f.prRefBody.pGet() : nullptr); },
                    [](F& f, const cssObjectRef& ref) { f.prRefBody.vSet(pFindBodyByReference(ref)); }),
                field<&F::rRefFaceOffset>(" rRefFaceOffset: "), field<&F::bIsOffsetRelative>(" bIsOffsetRelative: "),
                field<&F::iTypeOfFace>(" iTypeOfFace: ", kEnds), field<&F::fTolerance>(" fTolerance: "),
                field<&F::bIsSnapped>(" bIsSnapped: "), field<&F::bFacingDone>(" bFacingDone: "),
                field<&F::bFaceRefFacing>(" bFaceRefFacing: "), field<&F::bFaceAway>(" bFaceAway: "),
                field<&F::bForever>(" bForever: "), qel::text<F>(" \n"), field<&F::rDeltaAng>(" rDeltaAng: "),
                field<&F::fFaceDistance>(" fFaceDistance: "), qel::text<F>(" \n"),
                field<&F::bForceRefUp>(" bForceRefUp: ", kEnds), field<&F::bForceNoUp>(" bForceNoUp: ", kEnds)});
        r.lead(" ");
        return r;
    }();
    return d;
}

void stcFace::vSave(cssStream& s) const { Record().vDump(*this, s); }

bool stcFace::bReadSaved(cssStream& s, qel::RecordRead& read) { return Record().bRead(*this, s, read); }

void stcFace::vTakeSaved(const qel::RecordRead& read) { Record().vTake(*this, read); }

void stcFace::vLoad(cssStream& s) {
    if (!Record().bLoad(*this, s)) s.vSetFailed();
}
