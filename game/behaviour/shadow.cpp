/*
 * Keeps a body at a chosen distance from a target, and sets up guards around an object. On each
 * tick the shadow command's bUpd picks the target, gets a distance from fRange, and then ends or
 * hands over to bCapitalStep or bShadowStep, which steer towards rRefMoveOffset or stand still
 * through vHold. A capital attack also keeps its own list of targets and works on the first. The
 * guard command does its work in the constructor, by giving missions to the body or to a
 * formation. Stay counts are left out of the saved block and have their own pair of functions.
 */
#include "game/behaviour/shadow.h"

#include <vector>

#include "game/behaviour/behaviourconfig.h"
#include "game/behaviour/steermath.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/body.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/record.h"
#include "game/scene/motion/movejournal.h"
#include "platform/math/detm.h"

using namespace steer;


namespace {

// The saved lists of targets are bounded: no selection holds more.
constexpr int32_t kMaxSavedTargets = 1024;

// May the body keep the entry on its list of targets?
bool bAcceptable(const cssWorldTransform* w, const cssTransformAI* body) {
    if (!w || w->bDestroyed) return false;
    // An object that is not a body has no computer or capture state to test, so being alive is
    // enough.
    const cssBodyTransform* t = pAsBody(w);
    if (!t) return true;
    const cssBodyTransform* b = pAsBody(body);
    const cssBodyComputer* c = t->pComputer.get();
    // A disabled target is dropped when its abBeCaptured entry for the body's owner is set. The
    // owner is checked against 0 to 7 first because it is the index.
    if (c && c->bIsDisabled && b && b->iOwner >= 0 && b->iOwner < 8 && c->abBeCaptured[b->iOwner]) return false;
    if (b && b->pComputer && !CanBeAttacked(b, t, true)) return false;
    return true;
}

// The first current command of a type among the current orders of the
// body's current missions.
cssCommand* prFindCurrentCommand(const cssTransformAI* body, int32_t type) {
    if (!body) return nullptr;
    const int32_t mp = body->iGetCurrentPriority();
    for (const cssMission& m : body->Missions()) {
        // Stops at the first mission of another priority, so the search counts on missions of the
        // current priority standing at the front of the list; the orders below are treated the
        // same way.
        if (m.iPriority != mp) break;
        const int32_t op = m.iGetCurrentPriority();
        for (const cssOrder& o : m.orders) {
            if (o.iPriority != op) break;
            for (const cssCommand& c : o.commands)
                if (c.iType == type) return const_cast<cssCommand*>(&c);
        }
    }
    return nullptr;
}

bool bIsLargeKiller(int unitType) { return unitType == DREADNAUGHT || unitType == BATTLE_CRUISER; }

}  // namespace

// --- The shadow command ---------------------------------------------------------------------------

cssCommandShadow::cssCommandShadow(int32_t type, cssWorldTransform* move, cssWorldTransform* face,
                                   cssWorldTransform* const* targets, int count, cssTransformAI* body)
    : cssCommandMove(type, move, face, nullptr, body) {
    bDoCheckLevel = 0;
    stcMove::bIsOffsetRelative = 1;
    // A capital attack works from its own target list; when none is given, the move object becomes
    // its single entry. vSetTargets may refuse every entry, and then the first bUpd ends the
    // command.
    if (type == COMMAND_CAPITAL_ATTACK) {
        if (targets && count > 0)
            vSetTargets(targets, count, body);
        else
            vSetTargets(&move, 1, body);
        iMoveInSync = 0;
        bComputeStopDistance = 0;
        bComputeMoveInSync = 0;
    }
}

cssCommandShadow::cssCommandShadow(int32_t type, int32_t id, int32_t priority) : cssCommandMove(type, id, priority) {}

cssCommandShadow::~cssCommandShadow() { vSetTargets(nullptr, 0, nullptr); }

// Replaces the list with the acceptable entries, in their given order. The first pass counts and
// the second fills, so both must apply the same test or the array would be overrun. An empty list,
// a null body or no acceptable entry leaves aprTargets null and the count 0.
void cssCommandShadow::vSetTargets(cssWorldTransform* const* list, int count, cssTransformAI* body) {
    delete[] aprTargets;
    aprTargets = nullptr;
    iTargetsNbr = 0;
    if (!list || count <= 0 || !body) return;
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (bAcceptable(list[i], body)) ++n;
    if (n == 0) return;
    aprTargets = new TargetRef[static_cast<size_t>(n)];
    for (int i = 0; i < count; ++i)
        if (bAcceptable(list[i], body)) aprTargets[iTargetsNbr++].vSet(list[i]);
}

// Closes the gaps in place and keeps the order. With A, a destroyed B and C, A stays in slot 0, C
// moves to slot 1, slot 2 is emptied and the count becomes 2. w never passes i, so no entry is
// overwritten before it is read. The array keeps its size and is freed when nothing is left.
void cssCommandShadow::vPruneTargets(cssTransformAI* body) {
    int w = 0;
    for (int i = 0; i < iTargetsNbr; ++i) {
        cssWorldTransform* t = aprTargets[i].get();
        if (!t || !bAcceptable(t, body)) {
            aprTargets[i].vSet(nullptr);
            continue;
        }
        if (w != i) {
            aprTargets[w].vSet(t);
            aprTargets[i].vSet(nullptr);
        }
        ++w;
    }
    iTargetsNbr = w;
    if (w == 0) {
        delete[] aprTargets;
        aprTargets = nullptr;
    }
}

cssWorldTransform* cssCommandShadow::prTargetAt(int i) const {
    return aprTargets && i >= 0 && i < iTargetsNbr ? aprTargets[i].get() : nullptr;
}

bool cssCommandShadow::bRefersTo(const cssWorldTransform* object) const {
    if (cssCommandMove::bRefersTo(object)) return true;
    for (int i = 0; object && i < iTargetsNbr; ++i)
        if (aprTargets[i].get() == object) return true;
    return false;
}

// Gives the distance that the steps measure against; a negative result tells bUpd to end the
// command. A capital attack lowers it to the shortest far limit among the weapon mounts: with an
// enemy target of radius 50, a second sensor range of 600 and mounts reaching 500 and 400, r goes
// from 650 to 400 and the result is 450.
float cssCommandShadow::fRange(cssTransformAI* body, cssWorldTransform* target) const {
    const float tr = target ? target->fRadiusMax : 0.0f;
    const cssBodyTransform* b = pAsBody(body);
    float r = 0.0f;
    if (b && (body->iTransformType == TRANSFORMTYPE_FORMATION || b->pSensor)) {
        if (iType == COMMAND_APPROACH) {
            r = fAISensorRange(b);
        } else {
            const cssBodyTransform* t = pAsBody(target);
            const bool sameTeam = t && t->iTeamId == b->iTeamId;
            r = sameTeam ? fAISensorRange(b) * 0.5f : fAISensor2Range(b);
        }
        r += tr;
    }
    if (iType == COMMAND_CAPITAL_ATTACK) {
        const cssBodyWeapon* w = b ? b->pWeapon.get() : nullptr;
        if (!w || !w->bHasWeapons) return -1.0f;  // no weapons: no attack run
        for (int i = 0; i < w->iWeaponCount(); ++i) {
            float lo = 0.0f, hi = 0.0f;
            w->vGetMountRange(i, &lo, &hi);
            if (hi < r) r = hi;
        }
    }
    return r + tr;
}

bool cssCommandShadow::bUpd(float dt, cssTransformAI* body, int) {
    cssWorldTransform* target = nullptr;
    if (iType == COMMAND_CAPITAL_ATTACK) {
        if (!aprTargets || iTargetsNbr == 0 || !aprTargets[0].get()) return true;
        // The list is pruned when its first entry is destroyed; a later entry that dies stays
        // until then. Pruning may empty the list, hence the second test.
        if (aprTargets[0].get()->bDestroyed) vPruneTargets(body);
        if (!aprTargets || iTargetsNbr == 0) return true;
        target = aprTargets[0].get();
        stcFace::vSetTarget(target, 0.0f, 0.0f, 0.0f);
        // The target is set again with the present offset, so a change of target keeps the attack
        // point that bCapitalStep has chosen.
        stcMove::vSetTarget(target, rRefMoveOffset.x, rRefMoveOffset.y, rRefMoveOffset.z);
    } else {
        if (cssCommandMove::bReleaseDeadRefs()) return true;
        target = MovingObject();
    }
    bFirstUpd = 0;
    if (!body || !target) return false;
    const float r = fRange(body, target);
    if (r < 0.0f) return true;
    const float d = Len(body->TranslationVector - target->TranslationVector);
    if (iType == COMMAND_APPROACH && d < r) return true;
    if (iType == COMMAND_CAPITAL_ATTACK) return bCapitalStep(dt, body, target, r, d);
    return bShadowStep(dt, body, target, r, d);
}

// Puts the move offset on the line from the target to the body, at r times factor: with r 1000,
// factor 0.9 and a scale of 1, that is 900 out. The offset is kept while that line has turned by
// less than about 18 degrees (cosine 0.95) and r is unchanged, so it does not shift on each tick.
// The direction comes from the two positions and not from the target's own axes, so the offset is
// marked as not relative.
void cssCommandShadow::vRenewOffset(cssTransformAI* body, cssWorldTransform* target, float r, float factor,
                                    bool face) {
    const D3DVECTOR u = Unit(body->TranslationVector - target->TranslationVector);
    if (Dot(u, rOldVec) >= 0.95f && fOldRange == r) return;
    fOldRange = r;
    rOldVec = u;
    stcMove::bIsOffsetRelative = 0;
    rRefMoveOffset = DivAxes(u * (r * factor), target->ScaleVector);
    if (face) rRefFaceOffset = rRefMoveOffset;
}

// The counterpart of bFaceAndMove for a body that stands: it heads for no offset, but rotation,
// scaling and translation still get their update. With turn set the facing part steers the
// rotation; otherwise the rotation runs on as it is.
void cssCommandShadow::vHold(float dt, cssTransformAI* body, bool turn) {
    body->vUpdTranslationScaling(dt);
    if (turn)
        stcFace::bUpd(dt, body, 0, 0);
    else
        body->cssRotation::vUpdRotation();
    body->cssScaling::vUpdScaling();
    body->cssTranslation::vUpdTranslation(dt, nullptr);
}

bool cssCommandShadow::bShadowStep(float dt, cssTransformAI* body, cssWorldTransform* target, float r, float d) {
    // The target docks with the body (or is docked in it): the body holds still for it.
    bool partner = false;
    if (const auto* t = dynamic_cast<const cssTransformAI*>(target)) {
        if (const cssCommand* dock = prFindCurrentCommand(t, COMMAND_FAST_DOCK)) partner = pCommandTarget(*dock) == body;
    }
    if (const auto* t = dynamic_cast<const cssBody*>(target); t && t->bIsDocked() && t->pDockedIn.pGet() == body)
        partner = true;
    // vRenewOffset copies its offset into the facing part as well, so both parts must read it as
    // not relative.
    stcFace::bIsOffsetRelative = 0;
    // With r 1000 the body holds from 900 up to just under 1000. Nearer or farther it steers for
    // the point 900 out, so it backs away from a target that comes too close. The command goes on
    // in either case.
    const bool inBand = d >= 0.9f * r && d < r;
    if (!partner && !inBand) {
        vRenewOffset(body, target, r, 0.9f, true);
        bFaceAndMove(dt, body, 0, 1);
        body->cssScaling::vUpdScaling();
        return false;
    }
    vHold(dt, body, !partner);
    return false;
}

// Picks a point around the target, not too steeply above or below it, for the next attack
// position. With r 900 the random vector is scaled by 600, and its length must lie between 270 and
// 585. When the draws run out, the last one is flattened and set to 427.5, the middle of that
// band.
D3DVECTOR cssCommandShadow::rDrawAttackPoint(float r, float span) {
    const float lo = 0.3f * r, hi = 0.65f * r;
    D3DVECTOR o = kZero;
    auto steep = [&](const D3DVECTOR& v) {
        const float l = Len(v);
        // A zero vector counts as steep, so it is drawn again and the division below is not
        // reached with 0.
        if (l == 0.0f) return true;
        const float ay = v.y < 0.0f ? -v.y : v.y;
        return detm::sinf(ay / l) > span;
    };
    // Drawn again while too steep, then while not inside 0.65 r, then while
    // not beyond 0.3 r; each outer test repeats the inner ones. A span of 0
    // (or a range of 0) would never be met: the draws are bounded.
    int draws = 0;
    bool ok = false;
    while (draws < kMaxAttackPointDraws && !ok) {
        do {
            do {
                o = rGetRandomD3DVECTOR<D3DVECTOR>(-1.0f, 1.0f) * (r - r / 3.0f);
                ++draws;
            } while (steep(o) && draws < kMaxAttackPointDraws);
        } while (!(Len(o) < hi) && draws < kMaxAttackPointDraws);
        ok = !steep(o) && Len(o) < hi && Len(o) > lo;
    }
    if (ok) return o;
    // Brought into the band: in the target's horizontal plane, half way in.
    o.y = 0.0f;
    const float l = Len(o);
    const D3DVECTOR dir = bNear(l) ? D3DVECTOR(1.0f, 0.0f, 0.0f) : o / l;
    return dir * ((lo + hi) * 0.5f);
}

// Chooses between closing in and standing, with 0.65 r as the dividing distance, and always
// returns false, so the attack is ended by bUpd. A zero rRefMoveOffset means that no attack point
// is being flown to; the target's own capital attack is read the same way to see whether it is
// moving. Against a capital ship, a body that is not a large killer alternates between flying to a
// point and staying; other pairings close in and then hold.
bool cssCommandShadow::bCapitalStep(float dt, cssTransformAI* body, cssWorldTransform* target, float r, float d) {
    const auto* tai = dynamic_cast<const cssTransformAI*>(target);
    const auto* tc = dynamic_cast<const cssCommandShadow*>(prFindCurrentCommand(tai, COMMAND_CAPITAL_ATTACK));
    const bool tcMoving = tc && !bZero(tc->rRefMoveOffset);
    const cssBodyTransform* t = pAsBody(target);
    const cssBodyTransform* b = pAsBody(body);
    const int targetType = t ? t->iGetUnitType() : -1;
    const int ownType = b ? b->iGetUnitType() : -1;
    const bool large = t && t->iGetUnitClass() == SHIP_CAPITAL && !bIsLargeKiller(ownType);
    if (large) {
        // With r 1000 and no offset, a body 700 away closes in with a stop distance of 650. A body
        // with an offset keeps flying even inside 650, unless the target is itself moving and is
        // not a large killer; then it stays.
        const bool approach = (d >= 0.65f * r || !bZero(rRefMoveOffset)) &&
                              !(tcMoving && !bIsLargeKiller(targetType) && d < 0.65f * r);
        if (approach) {
            iStayCount = 0;
            if (bZero(rRefMoveOffset)) fStopDistance = 0.65f * r;
            if (bFaceAndMove(dt, body, 0, 1)) rRefMoveOffset = kZero;
            body->cssScaling::vUpdScaling();
            return false;
        }
        ++iStayCount;
        // After more than the configured number of staying ticks a new point is drawn. Its offset
        // is not zero, so the next tick normally takes the approach branch, which sets the count
        // back to 0.
        if (iStayCount > g_BehaviourConfig.capital_stay_on_target && !(tcMoving && !bIsLargeKiller(targetType))) {
            rRefMoveOffset = rDrawAttackPoint(r, g_BehaviourConfig.fCapitalAttackSpan);
            stcMove::bIsOffsetRelative = 0;
            iStayCount = 0;
        }
        vHold(dt, body, ownType != BATTLE_CRUISER);
        return false;
    }
    if (d > 0.65f * r && !tcMoving) {
        const bool fixed = targetType == 45 || targetType == 71 || targetType == 72 || targetType == 73 ||
                           targetType == 74;
        // For the listed unit types the offset is left as it stands, and the body moves with
        // whatever offset it already has.
        if (!fixed) vRenewOffset(body, target, r, 0.65f, false);
        bFaceAndMove(dt, body, 0, 1);
        body->cssScaling::vUpdScaling();
        if (bZero(body->rTranslationSpeed)) rRefMoveOffset = kZero;
        return false;
    }
    vHold(dt, body, g_BehaviourConfig.bCapitalFaceSmall != 0);
    return false;
}

namespace {

// The body's capital attack runs in queue order.
std::vector<cssCommandShadow*> CapitalAttackRuns(const cssTransformAI& body) {
    // The order of missions, orders and commands fixes each run's index, which is what ties a
    // count to its run in the two functions below.
    std::vector<cssCommandShadow*> runs;
    for (const cssMission& m : body.Missions())
        for (const cssOrder& o : m.orders)
            for (const cssCommand& c : o.commands)
                if (c.iType == COMMAND_CAPITAL_ATTACK)
                    if (auto* run = dynamic_cast<cssCommandShadow*>(const_cast<cssCommand*>(&c))) runs.push_back(run);
    return runs;
}

}  // namespace

std::vector<int32_t> Shadow_StayCounts(const cssTransformAI& body) {
    std::vector<int32_t> counts;
    for (const cssCommandShadow* run : CapitalAttackRuns(body)) counts.push_back(run->iStayCount);
    return counts;
}

bool Shadow_bRestoreStayCounts(cssTransformAI& body, const std::vector<int32_t>& counts) {
    // Everything is checked before anything is written, so a refused list changes no run. Two
    // counts for a body with one run are refused, as is a negative count.
    const std::vector<cssCommandShadow*> runs = CapitalAttackRuns(body);
    if (runs.size() != counts.size()) return false;
    for (int32_t n : counts)
        if (n < 0) return false;
    for (size_t i = 0; i < runs.size(); ++i) runs[i]->iStayCount = counts[i];
    return true;
}

// The saved block: the version, the whole move command, then the old
// direction and range and the list of targets.
namespace {

void vDumpTargets(const cssCommandShadow& c, cssStream& s) {
    s << "      iTargetsNbr: " << c.iTargetsNbr;
    for (int i = 0; i < c.iTargetsNbr; ++i) s << "  Target: " << Steering_Reference(c.aprTargets[i].get());
    s << "\n";
}

// The saved targets, read whole before the command takes them.
bool bReadTargets(const cssCommandShadow&, cssStream& s, int, std::vector<cssObjectRef>& targets) {
    int32_t n = 0;
    if (!qel::bReadRecordLabel(s, "      iTargetsNbr: ")) return false;
    s >> n;
    // The count is checked before it sizes the vector, so a damaged record cannot ask for a huge
    // or negative length.
    if (s.bFailed() || n < 0 || n > kMaxSavedTargets) return false;
    targets.assign(static_cast<size_t>(n), cssObjectRef());
    for (cssObjectRef& ref : targets) {
        if (!qel::bReadRecordLabel(s, "  Target: ")) return false;
        s >> ref;
        if (s.bFailed()) return false;
    }
    return true;
}

// Swaps in the loaded list. The new array is filled before the old one is freed, and the entries
// are not tested with bAcceptable here; vPruneTargets does that later.
void vTakeTargets(cssCommandShadow& c, std::vector<cssObjectRef>& targets) {
    const auto n = static_cast<int32_t>(targets.size());
    TargetRef* list = n > 0 ? new TargetRef[static_cast<size_t>(n)] : nullptr;
    for (int32_t i = 0; i < n; ++i) list[i].vSet(pFindBodyByReference(targets[static_cast<size_t>(i)]));
    delete[] c.aprTargets;
    c.aprTargets = list;
    c.iTargetsNbr = n;
}

const qel::RecordDescription<cssCommandShadow>& ShadowRecord() {
    using C = cssCommandShadow;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, qel::partParent<C, cssCommandMove>(&cssCommandMove::MoveRecord),
            {qel::field<&C::rOldVec>(" rOldVec: "), qel::field<&C::fOldRange>(" fOldRange: "),
             qel::held<C, std::vector<cssObjectRef>>(&vDumpTargets, &bReadTargets, &vTakeTargets)});
        r.lead(" ");
        return r;
    }();
    return d;
}

}  // namespace

void cssCommandShadow::vSave(cssStream& s) const { ShadowRecord().vDump(*this, s); }

void cssCommandShadow::vLoad(cssStream& s) {
    if (!ShadowRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The count is not part of the record, so Shadow_bRestoreStayCounts has to run after the load
    // or its values are lost.
    iStayCount = 0;
}

// --- The guard command ----------------------------------------------------------------------------

namespace {

// The holding settings of a guarding post: it holds for good.
void vHoldPost(cssTransformAI* body) {
    // Changes the first guarding command found in the body's missions and stops there, so the
    // guarding mission must be given before this is called.
    for (const cssMission& m : body->Missions())
        for (const cssOrder& o : m.orders)
            for (const cssCommand& c : o.commands)
                if (c.iType == COMMAND_GUARDING) {
                    auto* move = dynamic_cast<cssCommandMove*>(const_cast<cssCommand*>(&c));
                    if (!move) return;
                    move->stcMove::bForever = 1;
                    move->iMoveInSync = 0;
                    move->bComputeMoveInSync = 0;
                    return;
                }
}

// The owner's guard formation around the object that may take one more member.
cssFormation* prFindGuardFormation(const cssBodyTransform* b, const cssWorldTransform* guarded) {
    // Returns the first match. A guard formation is known by its first mission being a guarding
    // one whose first command targets the object, so a formation that has taken up another mission
    // first is passed over.
    for (cssFormation* f : cssFormation::AllFormations()) {
        if (!f || f->bDestroyed || f->iOwner != b->iOwner) continue;
        const cssMission* head = f->pGetMission(0);
        if (!head || head->iType != MISSION_GUARDING || head->orders.empty()) continue;
        const cssOrder& first = head->orders.front();
        if (first.commands.empty() || pCommandTarget(first.commands.front()) != guarded) continue;
        // The combat settings' formation size switch and maximum.
        if (g_BehaviourConfig.use_good_formations && f->iMemberCount() >= g_BehaviourConfig.MaxFormationSize) continue;
        return f;
    }
    return nullptr;
}

}  // namespace

// Sets up the guard while the command is being built, in one of three ways: a capital ship takes
// the post, a formation is split up, and any other body joins a guard formation, which is made if
// none has room. If either object is not a body, nothing is set up.
cssCommandGuard::cssCommandGuard(int32_t type, cssWorldTransform* guarded, const cssTargetArg& point,
                                 cssTransformAI* body)
    : cssCommand(type) {
    cssBodyTransform* o = pAsBody(guarded);
    cssBodyTransform* b = pAsBody(body);
    if (!o || !b) return;
    if (b->iGetUnitClass() == SHIP_CAPITAL) {
        // A capital ship takes the post itself.
        auto* m = new cssMission(MISSION_GUARDING, o, o, {}, b);
        b->iAddMission(m);
        vHoldPost(b);
        return;
    }
    if (auto* formation = dynamic_cast<cssFormation*>(b)) {
        // A formation breaks up: every member guards on its own.
        while (cssBodyTransform* member = formation->pGetMember(0)) {
            // Member 0 is asked for each time because the removal shortens the list. If a removal
            // is refused the loop must stop, or it would meet the same member for ever.
            if (!formation->bRemoveMember(member)) break;
            member->prGiveMission(MISSION_GUARD, o, point, {}, 1, 1);
        }
        return;
    }
    cssFormation* f = prFindGuardFormation(b, o);
    if (!f) {
        const D3DVECTOR at = b->TranslationVector;
        const D3DVECTOR ahead = at + Row(b->RotationMatrix, 2);
        f = new cssFormation(b->iOwner, FORMATION_FLAT_OCTOGON_CENTERED, at, ahead, {}, 0);
        const cssBodyComputer* bc = b->pComputer.get();
        if (bc && bc->pAIOrder && bc->pAIOrder->iAction == 19 && f->pComputer) {
            // The formation gets an order object of its own with the same action and target, since
            // each computer frees the one it holds.
            f->pComputer->pAIOrder.reset(new stcAIOrder());
            f->pComputer->pAIOrder->iAction = 19;
            f->pComputer->pAIOrder->prTarget.vSet(bc->pAIOrder->prTarget.get());
        }
        f->iFormationUsage = 5;
        // Replaces the heading the formation was built with by that of the guarded object.
        f->RotationVector = o->RotationVector;
        f->RotationMatrix = o->RotationMatrix;
        if (bc && f->pComputer) f->pComputer->vSetDoctrine(f, bc->iGetDoctrine(), 0);
        // This mission is also what prFindGuardFormation looks for, so the owner's next guard of
        // the same object can join this formation. It must come before vHoldPost, which searches
        // the missions.
        f->prGiveMission(MISSION_GUARDING, o, o, {}, 1, 1);
        vHoldPost(f);
    }
    if (g_BehaviourConfig.flag_scenario_edit_mode) {
        f->bAddMember(b);
        // In edit mode the body becomes a member at once, and the members are put on the
        // formation's own position, old position included; otherwise the body gets a mission to
        // join.
        for (cssBodyTransform* m : f->pGetMembers()) {
            vSetPosition(*m, f->TranslationVector);
            m->rPositionOld = f->TranslationVector;
            m->vUpdTranslationMatrix();
        }
    } else {
        b->prGiveMission(MISSION_JOINFORMATION, f, f, cssTargetArg::Int(1), 1, 1);
    }
    cssBodyComputer* bc = b->pComputer.get();
    cssBodyComputer* fc = f->pComputer.get();
    if (bc && fc) {
        // Both sides end with the lower doctrine: a body with 2 joining a formation with 1 leaves
        // both at 1. The value is worked out before either is set, and a joining body can lower a
        // formation's doctrine but not raise it.
        const int low = bc->iGetDoctrine() < fc->iGetDoctrine() ? bc->iGetDoctrine() : fc->iGetDoctrine();
        bc->vSetDoctrine(b, low, 0);
        fc->vSetDoctrine(f, low, 0);
    }
}

bool cssCommandGuard::bUpd(float, cssTransformAI* body, int) {
    // A formation was split up by the constructor, so its command is over at once; for any other
    // body this keeps returning false.
    return body && body->iTransformType == TRANSFORMTYPE_FORMATION;
}
