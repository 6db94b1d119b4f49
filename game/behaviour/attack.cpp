/*
 * Runs the attack of a body or a formation, from choosing a target to breaking off and coming
 * round again. Each tick bUpd checks the target, re-chooses it by score at intervals, refreshes
 * lead and tolerance, and then runs one movement: the approach in prMove or its shadowing prelude,
 * the manoeuvre along prFollow's markers, or a hold at the anchor. The approach's bMovingDone flag
 * leads into the manoeuvre, and vBreakOff clears it for the next approach. A new target means a
 * new prMove, so pointers into the old one must not be kept. The last part saves and loads the
 * command and answers the targeting code.
 */
#include "game/behaviour/attack.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <span>

#include "game/behaviour/belong.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/weaponcommands.h"
#include "game/behaviour/steermath.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/rotation.h"
#include "game/scene/motion/transformai.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/movejournal.h"

// With bUseWA set, vFireFixedWeapons does nothing and bUpdWeapons hands the target to all members
// with a computer, not just to turret carriers. The two angles, in degrees, shape the path of
// vStartManeuver.
AttackSwitches g_AttackSwitches;

namespace {
using steer::Cross;
using steer::Dot;
using steer::Row;
using steer::Unit;

constexpr float kFixedCone = 0.2617994f;      // 15 degrees
constexpr float kFaceTolerance = 0.08726646f;  // 5 degrees
constexpr float kDegrees = 0.017453292f;

const BodiesSettings& Tuning() { return g_Settings.Bodies; }

// The ladder of large ships, from the largest down: the settings that scale
// an attacker's approach to one and its break-off from it.
struct LargeShipFactors {
    float BodiesSettings::*approach;
    float BodiesSettings::*breakOff;
};

// The rung of a unit type on the ladder; null for a type below it.
const LargeShipFactors* pLargeShipFactors(int type) {
    static constexpr LargeShipFactors kDreadnaught{&BodiesSettings::fDreadnaughtAproachFactor,
                                                   &BodiesSettings::fDreadnaughtBreakOffFactor};
    static constexpr LargeShipFactors kHeavyCruiser{&BodiesSettings::fHeavyCruiserAproachFactor,
                                                    &BodiesSettings::fHeavyCruiserBreakOffFactor};
    static constexpr LargeShipFactors kBattleCruiser{&BodiesSettings::fBattleCruiserAproachFactor,
                                                     &BodiesSettings::fBattleCruiserBreakOffFactor};
    static constexpr LargeShipFactors kDestroyer{&BodiesSettings::fDestroyerAproachFactor,
                                                 &BodiesSettings::fDestroyerBreakOffFactor};
    static constexpr LargeShipFactors kCarrier{&BodiesSettings::fCarrierAproachFactor,
                                               &BodiesSettings::fCarrierBreakOffFactor};
    // Tested from the top: a type numbered DREADNAUGHT or higher takes the first rung, and the
    // battle cruiser rung covers the whole number range up to FRIGATE. The rungs are static, so
    // the pointer stays valid and is not to be freed.
    if (type >= DREADNAUGHT) return &kDreadnaught;
    if (type == HEAVY_CRUISER) return &kHeavyCruiser;
    if (type >= BATTLE_CRUISER && type <= FRIGATE) return &kBattleCruiser;
    if (type == DESTROYER || type == DESTROYER2) return &kDestroyer;
    if (type == LIGHT_CARRIER || type == LIGHT_CARRIER2) return &kCarrier;
    return nullptr;
}

float fDistance(const cssWorldTransform* a, const cssWorldTransform* b) {
    return Magnitude(b->TranslationVector - a->TranslationVector);
}

// Divides axis by axis by a scaling vector (an axis of scale 0 stays).
D3DVECTOR rUnscale(const D3DVECTOR& v, const D3DVECTOR& s) {
    // Reference offsets are kept in a scaled frame; bUpd multiplies by ScaleVector to get the
    // world length back. With a scale of 2 on each axis, a world offset of 100 is stored as 50.
    return D3DVECTOR(s.x != 0.0f ? v.x / s.x : v.x, s.y != 0.0f ? v.y / s.y : v.y, s.z != 0.0f ? v.z / s.z : v.z);
}

cssFormation* pAsFormation(cssWorldTransform* w) {
    return w && w->iTransformType == TRANSFORMTYPE_FORMATION ? dynamic_cast<cssFormation*>(w) : nullptr;
}

// The reach of one weapon kind, from the weapon component or, for a
// formation without one, from its members.
bool bKindRange(const cssBodyTransform* q, int kind, float* lo, float* hi) {
    *lo = *hi = 0.0f;
    // The weapon component wins over the members. Both outputs start at zero, which the range code
    // in bUpdWeapons reads as no such weapon.
    if (q->pWeapon) return q->pWeapon->bGetRangeBand(kind, lo, hi);
    if (const auto* f = dynamic_cast<const cssFormation*>(q)) return f->bGetRangeBand(kind, lo, hi);
    return false;
}
// Each end is raised by itself: a base of 100 to 500 with a raiser of 200 to 400 becomes 200 to
// 500. A raiser for which no range is found is left out.
void vFamilyRange(const cssBodyTransform* q, int kind, std::initializer_list<int> raisers, float* lo, float* hi) {
    bKindRange(q, kind, lo, hi);
    for (int k : raisers) {
        float a = 0.0f, b = 0.0f;
        if (!bKindRange(q, k, &a, &b)) continue;
        *lo = std::max(*lo, a);
        *hi = std::max(*hi, b);
    }
}

bool bCarriesEnergySphere(const cssBodyTransform* q) {
    float lo = 0.0f, hi = 0.0f;
    return q && bKindRange(q, WEAPON_ENERGY_SPHERE, &lo, &hi);
}

// A body without a weapon counts as 0, so it never reaches the 1.0 that ends the shadowing in
// bUpd.
float fCharge(const cssBodyTransform* b) { return b && b->pWeapon ? b->pWeapon->fGetCharge(0) : 0.0f; }

// The first command of the first order of a body's first mission.
cssCommand* pFirstCommand(cssTransformAI* body) {
    if (!body || body->iMissionCount() == 0) return nullptr;
    cssMission* m = body->pGetMission(0);
    cssOrder* o = m ? m->orders.ptr(0) : nullptr;
    return o ? o->commands.ptr(0) : nullptr;
}

// The face offsets of the members' belong commands: v divided by the
// formation's scale, plus (flag) the formation's offset from the member.
void vSetMembersFaceOffset(cssFormation* f, const D3DVECTOR& v, int flag) {
    if (!f) return;
    for (cssBodyTransform* m : f->pGetMembers()) {
        if (!m) continue;
        auto* face = dynamic_cast<stcFace*>(f->pGetBelongCommand(m));
        if (!face) continue;
        D3DVECTOR o = rUnscale(v, f->ScaleVector);
        // In its approach bUpd passes target minus formation plus lead as v, so the sum becomes
        // target minus member plus lead, and each member faces the target from its own place. With
        // the formation at 100, a member at 110 and the target at 500, v is 400 and the term here
        // is -10, which leaves 390 before scaling.
        if (flag) o += rUnscale(f->TranslationVector - m->TranslationVector, f->ScaleVector);
        face->rRefFaceOffset = o;
    }
}

// A holding formation stays at its anchor: its position and old position
// become the anchor and its translation matrix follows.
void vHoldAtAnchor(cssFormation* f) {
    vSetPosition(*f, f->rAnchorPosition);
    f->rPositionOld = f->rAnchorPosition;
    f->vUpdTranslationMatrix();
}

// The move family offsets that a target switch carries over.
D3DVECTOR rFaceOffset(const cssCommandMove* m) { return m ? m->rRefFaceOffset : D3DVECTOR(0, 0, 0); }
D3DVECTOR rMoveOffset(const cssCommandMove* m) { return m ? m->rRefMoveOffset : D3DVECTOR(0, 0, 0); }
}  // namespace

// --- The attack command ----------------------------------------------------------------------------

cssCommandAttack::cssCommandAttack(int32_t type, cssBodyTransform* move, cssBodyTransform* face,
                                   const std::vector<cssBodyTransform*>* list, cssBodyTransform* body)
    : cssCommand(type), Target(kMaxTargets) {
    bFormationSplit = Tuning().formation_split ? 1 : 0;
    // A list is filtered against body first, and the first target kept becomes both move and face
    // target; with none kept the command starts without an approach and ends at its first bUpd.
    // Without a list the given move target forms a list of one.
    if (list) {
        vSetTargetList(list, false, body);
        if (cssBodyTransform* kept = prGetTarget(iTargetCurrent))
            move = face = kept;
        else
            move = nullptr;
    } else {
        std::vector<cssBodyTransform*> one;
        if (move) one.push_back(move);
        vSetTargetList(&one, false, body);
    }
    vNewFollow();
    if (move) {
        prMove = prBuildApproach(move, face, body);
        prMove->bDoCheckLevel = 0;
        // An energy-sphere attacker shadows its target until its weapon is charged.
        if (bCarriesEnergySphere(body)) prShadow = new cssCommandShadow(COMMAND_SHADOW, move, move, nullptr, 0, body);
        // prMove has to exist by now, since vSetAgressor works out ranges and approach only with
        // one. It also sets prAgressor, for which prChooseTarget below scores the targets.
        vSetAgressor(face, move, body);
    }
    // A formation sent to re-form takes up the fight as it stands.
    if (cssFormation* f = pAsFormation(prAgressor.get())) f->bReForm = 0;
    if (cssBodyTransform* chosen = prChooseTarget()) vSwitchTarget(chosen);
}

cssCommandAttack::cssCommandAttack(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority), Target(kMaxTargets) {
    vNewFollow();
}

// Replaces the follow command with one that has no path, which bHasManoeuvrePath and
// vStartManeuver take to mean that no manoeuvre is running.
void cssCommandAttack::vNewFollow() {
    delete prFollow;
    prFollow = new cssCommandFollow(COMMAND_FOLLOW, nullptr, nullptr, nullptr, nullptr, 0);
    prFollow->bDoCheckLevel = 0;
}

bool cssCommandAttack::bHasManoeuvrePath() const { return prFollow && prFollow->pMarkers; }

// Ending gives the targets their attacker counts back and stands the
// weapons down; while the world is torn down nothing is left to tell.
cssCommandAttack::~cssCommandAttack() {
    // bEnd comes before the deletes because bUpdWeapons, which it calls, still reads prMove. If
    // the command has already ended, prAgressor is null and no count is taken back twice.
    if (!g_bDestroyingBodies) bEnd();
    delete prMove;
    delete prFollow;
    delete prShadow;
}

cssCommand* cssCommandAttack::MakeCommand(cssBodyTransform* move, cssBodyTransform* face, cssBodyTransform* body) {
    return new cssCommandAttack(move, face, body);
}

// Normally makes a ram move at the target. Only when the settings give the target's kind an
// approach factor of exactly 0 does it make a reach move instead, to a fixed point on the
// attacker's side of the target. The caller owns the result.
cssCommandMove* cssCommandAttack::prBuildApproach(cssBodyTransform* t, cssBodyTransform* f, cssBodyTransform* b) {
    const BodiesSettings& k = Tuning();
    bool reach = false;
    if (t && t->iTransformType >= TRANSFORMTYPE_BODY) {
        const int type = t->iGetUnitType();
        if (t->iTransformType == TRANSFORMTYPE_ASTEROID)
            reach = k.fBaseAproachFactor == 0.0f;
        else if (type == SPACEPORT || type == RESEARCH_BASE)
            reach = k.fSpaceportAproachFactor == 0.0f;
        else if (const LargeShipFactors* large = pLargeShipFactors(type))
            reach = k.*large->approach == 0.0f;
    }
    if (!reach) return new cssCommandMove(COMMAND_RAM, t, f, nullptr, b);
    // The shortest maximum reach of the listed mounts, then the target's radius.
    float r = 1000000.0f;
    auto shortest = [&r, t](const cssBodyWeapon* w) {
        for (int j = 0; j < w->iMountCount; ++j) {
            if (!w->pGetStats(j)) continue;
            float lo = 0.0f, hi = 0.0f;
            w->vGetMountRange(j, &lo, &hi);
            r = std::min(r, hi);
        }
        // For a lone attacker with mounts reaching 500 and 300 and a target radius of 100, r
        // becomes 300 + 100 = 400, and the point set below lies at 0.8 of that, 320 from the
        // target's centre.
        r += t->fRadiusMax;
    };
    bool armed = false;
    if (b && b->pWeapon) {
        armed = true;
        shortest(b->pWeapon.get());
    } else if (cssFormation* form = pAsFormation(b)) {
        armed = true;
        // Member by member in rank order: each further member compares against the radius already added.
        for (cssBodyTransform* m : form->ranked)
            if (m && m->pWeapon) shortest(m->pWeapon.get());
    }
    D3DVECTOR u(0, 0, 0);
    // An unarmed attacker keeps u at zero, so its point is the target's own position.
    if (armed && b) u = Unit(b->TranslationVector - t->TranslationVector);
    auto* m = new cssCommandMove(COMMAND_REACH, t, f, nullptr, b);
    m->rRefMoveOffset = rUnscale(u * (r * 0.8f), t->ScaleVector);
    m->stcMove::bIsOffsetRelative = 0;
    // bForever marks a standing point: vUpdApproach leaves the offset of such a move alone, where
    // it clears that of a ram move.
    m->stcMove::bForever = 1;
    return m;
}

bool cssCommandAttack::bRefersTo(const cssWorldTransform* object) const {
    if (!object) return false;
    if (prMove && prMove->bRefersTo(object)) return true;
    if (prFollow && (prFollow->stcFace::bRefersTo(object) || prFollow->bRefersTo(object))) return true;
    if (prShadow && prShadow->bRefersTo(object)) return true;
    if (prAgressor.get() == object) return true;
    for (const auto& t : Target)
        if (t.get() == object) return true;
    return false;
}

cssBodyTransform* cssCommandAttack::prGetMoveTarget() const {
    return prMove ? pAsBody(prMove->MovingObject()) : nullptr;
}
cssBodyTransform* cssCommandAttack::prGetFaceTarget() const {
    return prMove ? pAsBody(prMove->prRefFace()) : nullptr;
}

cssCommandAttack* cssCommandAttack::pFindActive(const cssTransformAI* body) {
    return body ? dynamic_cast<cssCommandAttack*>(body->prFindActiveCommand(COMMAND_ATTACK)) : nullptr;
}

bool cssCommandAttack::bHiddenFrom(const cssBodyTransform* t, const cssBodyTransform* a) {
    // Hidden: the target's cloak switch is on and its flag for the attacker's player is set.
    if (!t || !a || t->iTransformType < 3 || !t->pComputer || a->iOwner < 0 || a->iOwner >= 8) return false;
    // abHiddenFrom is indexed by the attacker's owner, so an owner outside 0 to 7 is turned away
    // above and the target counts as visible to it.
    return t->pComputer->bCloakSwitch && t->pComputer->abHiddenFrom[a->iOwner];
}

bool cssCommandAttack::bAttackable(const cssBodyTransform* a, const cssBodyTransform* t) {
    if (!t || t->bDestroyed) return false;
    // Types below 3 are accepted without asking. For the others, an attacker without a computer,
    // or no attacker at all, accepts whatever is not hidden.
    if (t->iTransformType < 3) return true;
    if (bHiddenFrom(t, a)) return false;
    return !a || !a->pComputer || CanBeAttacked(a, t, true);
}

// The count sits on the target, one for each attacking player. It needs prAgressor, so it has to
// run before that reference is cleared. vSwitchTarget adds one; bEnd and the re-choice in bUpd
// take it back.
void cssCommandAttack::vChangeAttackCount(cssBodyTransform* t, int delta) const {
    const cssBodyTransform* a = prAgressor.get();
    if (!t || !t->pComputer || !a || a->iOwner < 0 || a->iOwner >= 8) return;
    int32_t& n = t->pComputer->aiIsAttacked[a->iOwner];
    // A count never goes below 0.
    n = std::max(0, n + delta);
}

void cssCommandAttack::vSetTargetList(const std::vector<cssBodyTransform*>* list, bool retarget,
                                      cssBodyTransform* body) {
    // The slots are emptied before the checks, so a null list is a way to clear the targets, as
    // bEnd does.
    for (auto& slot : Target) slot.vSet(nullptr);
    iTargetsNbr = 0;
    iTargetCurrent = 0;
    if (!list || list->empty() || !body) return;
    for (cssBodyTransform* t : *list) {
        // A null entry ends the list, and whatever stands after it is not read.
        if (!t) break;
        if (iTargetsNbr >= kMaxTargets) break;
        if (bAttackable(body, t)) Target[static_cast<size_t>(iTargetsNbr++)].vSet(t);
    }
    if (retarget && iTargetsNbr > 0) vSetTargetAt(prGetTarget(iTargetCurrent), body);
}

// The command's own vSetTarget with a target as face and move target and
// the approach's two offsets.
void cssCommandAttack::vSetTargetAt(cssBodyTransform* t, cssBodyTransform* body) {
    // Copied by value first, because vSetTarget deletes prMove. A null target is allowed and
    // leaves the command without an approach.
    const D3DVECTOR f = rFaceOffset(prMove), m = rMoveOffset(prMove);
    vSetTarget(t, f.x, f.y, f.z, t, m.x, m.y, m.z, 0, body);
}

bool cssCommandAttack::bAddTarget(cssBodyTransform* t) {
    // iTargetsNbr counts slots, not living targets: one emptied by bRemoveTarget or prChooseTarget
    // stays counted and is not filled again here. Adding a target that is already listed is
    // refused.
    if (!t || iTargetsNbr >= kMaxTargets || !bAttackable(prAgressor.get(), t)) return false;
    for (int i = 0; i < iTargetsNbr; ++i)
        if (Target[static_cast<size_t>(i)].get() == t) return false;
    Target[static_cast<size_t>(iTargetsNbr++)].vSet(t);
    return true;
}

cssBodyTransform* cssCommandAttack::prGetTarget(int index) const {
    // A negative index means the current target. The result can be null for an index within the
    // count, since slots are emptied in place.
    if (index < 0) index = iTargetCurrent;
    if (index >= iTargetsNbr || index >= kMaxTargets) return nullptr;
    return Target[static_cast<size_t>(index)].get();
}

// Works in two passes. The first drops for good the targets that are destroyed, not attackable, of
// the attacker's own team or not fully detected; the second takes the best score and makes that
// target the current one. So asking for a target changes the list. When it returns null,
// iTargetCurrent stays as it was.
cssBodyTransform* cssCommandAttack::prChooseTarget() {
    if (iTargetCurrent >= iTargetsNbr) return nullptr;
    cssBodyTransform* a = prAgressor.get();
    const int team = a ? a->iTeamId : -1;
    for (int i = 0; i < iTargetsNbr; ++i) {
        BodyRef<cssBodyTransform>& slot = Target[static_cast<size_t>(i)];
        cssBodyTransform* t = slot.get();
        if (!t) continue;
        // iFogowar packs two bits per team: team 3 owns bits 6 and 7, and only the value 3, both
        // bits set, keeps the target. Sixteen teams take up 32 bits, hence the limit on team.
        bool keep = !t->bDestroyed && bAttackable(a, t) && !(a && t->iTeamId == team);
        // Without fog of war every body counts as fully detected.
        if (keep && g_BodyTuning.bFogOfWar && team >= 0 && team < 16) keep = ((t->iFogowar >> (team * 2)) & 3u) == 3u;
        if (!keep) slot.vSet(nullptr);
    }
    int winner = -1;
    float best = -1000000.0f;
    for (int i = 0; i < iTargetsNbr; ++i) {
        cssBodyTransform* t = Target[static_cast<size_t>(i)].get();
        if (!t) continue;
        // With no attacker, or one without a computer, nothing is scored and the first remaining
        // target is taken.
        if (!a || !a->pComputer) {
            winner = i;
            break;
        }
        // The first of equal scores wins: a later one must score strictly more.
        const float v = fGetEngagementValue(a, t, -1);
        if (v > best) {
            best = v;
            winner = i;
        }
    }
    if (winner < 0) return nullptr;
    iTargetCurrent = winner;
    return Target[static_cast<size_t>(winner)].get();
}

bool cssCommandAttack::bRemoveTarget(cssBodyTransform* t) {
    if (!t) return false;
    for (int i = 0; i < iTargetsNbr; ++i) {
        if (Target[static_cast<size_t>(i)].get() != t) continue;
        Target[static_cast<size_t>(i)].vSet(nullptr);
        // The slot stays empty, so the other targets keep their indices. Losing the current target
        // moves the attack to the best one left; with none left prMove goes, and the next bUpd
        // ends the command.
        if (i == iTargetCurrent) vSetTargetAt(prChooseTarget(), prAgressor.get());
        return true;
    }
    return false;
}

void cssCommandAttack::vClearTargets() {
    for (auto& slot : Target) slot.vSet(nullptr);
    iTargetsNbr = 0;
    iTargetCurrent = 0;
}

void cssCommandAttack::vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move,
                                  float mx, float my, float mz, int value, cssTransformAI* body) {
    // The new approach is built from scratch, and the offsets passed in go to the shadow command
    // only. If move is no body the command is left without an approach, which bUpd takes as its
    // end.
    if (prMove) {
        delete prMove;
        prMove = nullptr;
        if (prShadow) prShadow->vSetTarget(face, fx, fy, fz, move, mx, my, mz, value, body);
    }
    cssBodyTransform* m = pAsBody(move);
    if (!m) {
        iFrameCounter = 0;
        return;
    }
    cssBodyTransform* f = pAsBody(face);
    cssBodyTransform* b = pAsBody(body);
    prMove = prBuildApproach(m, f, b);
    prMove->bDoCheckLevel = 0;
    vSetAgressor(f, m, b);
    iFrameCounter = 0;
}

void cssCommandAttack::vSetFlow(int32_t mask, cssTransformAI* body, int set) {
    cssCommand::vSetFlow(mask, body, set);
    cssBodyTransform* b = pAsBody(body);
    if (!b || !b->pWeapon) return;
    // Holding the command stands the mounts down (their beams end); going on engages them.
    b->pWeapon->iSetAllMountsActive(set ? 0 : 1);
}

void cssCommandAttack::vSetAgressor(cssBodyTransform* face, cssBodyTransform*, cssBodyTransform* body) {
    iFrameCounter = 0;
    prFormationAgressor.vSet(nullptr);
    // Both references are set before the calls below, because bUpdWeapons works from them. It in
    // turn runs before vUpdApproach, which takes its stop distance from fMinRange.
    prAgressor.vSet(body);
    cssFormation* f = pAsFormation(body);
    // Only a formation with a usage above 2 is entered here. Any other attacker leaves the
    // reference null, and the split, hold and joining code in bUpd passes it by.
    if (f && f->iFormationUsage > 2) prFormationAgressor.vSet(f);
    // When the last target in the list carries no weapons, the formation stays together for it.
    // The switch is only ever cleared here, so a later target does not turn splitting on again.
    if (prFormationAgressor.pGet() && bFormationSplit && iTargetCurrent == iTargetsNbr - 1) {
        const cssBodyTransform* last = prGetTarget(iTargetCurrent);
        if (last && (!last->pWeapon || last->pWeapon->iMountCount == 0)) bFormationSplit = 0;
    }
    if (prMove) {
        bUpdWeapons(prAgressor.get(), face, false);
        vUpdApproach(prAgressor.get());
    }
}

// Carries the progress of the old approach over to the new target: vSetTarget builds a fresh
// prMove, so a body in mid-manoeuvre would otherwise start again with an approach. The shadow
// command stays the same object but is re-aimed, so its offset and flag are put back too. The old
// target's attacker count is left to the caller.
void cssCommandAttack::vSwitchTarget(cssBodyTransform* t) {
    const int32_t done = prMove ? prMove->stcMove::bMovingDone : 0;
    cssCommandShadow* shadow = prShadow;
    const D3DVECTOR shadowOffset = shadow ? shadow->rRefMoveOffset : D3DVECTOR(0, 0, 0);
    const int32_t shadowDone = shadow ? shadow->stcMove::bMovingDone : 0;
    vSetTargetAt(t, prAgressor.get());
    vChangeAttackCount(t, +1);
    if (prMove) prMove->stcMove::bMovingDone = done;
    if (shadow) {
        shadow->rRefMoveOffset = shadowOffset;
        shadow->stcMove::bMovingDone = shadowDone;
    }
}

// True means that a target was set or handed out. False means that the present target is still
// good or that none is left; bUpd asks when a target is lost, and false then ends the attack. A
// split formation takes the second half: its living members get attacks of their own on the
// target.
bool cssCommandAttack::bRetarget() {
    cssBodyTransform* a = prAgressor.get();
    cssBodyTransform* p = prGetFaceTarget();
    auto* f = dynamic_cast<cssFormation*>(prFormationAgressor.pGet());
    if (!f || !bFormationSplit) {
        if (p && !p->bDestroyed) {
            if (p->iTransformType < 3) return false;
            if (!bHiddenFrom(p, a) && (!a || !a->pComputer || CanBeAttacked(a, p, true))) return false;
        }
        cssBodyTransform* t = prChooseTarget();
        if (!t) return false;
        vSetTargetAt(t, a);
        return true;
    }
    if (f->iMemberCount() == 0) return false;
    if (!p || p->bDestroyed ||
        (p->iTransformType >= 3 && (bHiddenFrom(p, f) || (f->pComputer && !CanBeAttacked(f, p, true))))) {
        p = prChooseTarget();
        if (!p) return false;
    }
    if (p->iTransformType != TRANSFORMTYPE_FORMATION) vSetTargetAt(p, f);
    const D3DVECTOR fo = rFaceOffset(prMove), mo = rMoveOffset(prMove);
    // A snapshot: inserting attacks changes no member list, but keep the walk safe.
    const std::vector<cssBodyTransform*> members = f->pGetMembers();
    for (cssBodyTransform* m : members) {
        if (!m || m->bDestroyed) continue;
        cssCommand* first = pFirstCommand(m);
        if (auto* own = dynamic_cast<cssCommandAttack*>(first)) {
            // A member already facing the same target keeps its attack, as re-aiming would rebuild
            // its approach and reset its frame counter.
            if (!(own->prMove && prMove && own->prMove->prRefFace() == prMove->prRefFace()))
                own->vSetTarget(p, fo.x, fo.y, fo.z, p, mo.x, mo.y, mo.z, 0, m);
            continue;
        }
        cssMission* mission = m->iMissionCount() > 0 ? m->pGetMission(0) : nullptr;
        cssOrder* order = mission ? mission->orders.ptr(0) : nullptr;
        if (!order) continue;
        auto* c = new cssCommandAttack(COMMAND_ATTACK, p, p, nullptr, m);
        // The order has the command once it is inserted; a refused one is still ours to delete.
        if (!order->bInsertMission(c, -1)) delete c;
    }
    return true;
}

int cssCommandAttack::iGetRetargetPeriod(const cssBodyTransform* b, const cssBodyTransform* formation) const {
    const BodiesSettings& k = Tuning();
    auto heavy = [](const cssBodyTransform* x) { return bIsHeavyFighter(x->iGetUnitType()); };
    int period = k.same_target_nbr_frames;
    if (b && b->iTransformType >= TRANSFORMTYPE_BODY && heavy(b)) period = k.capital_stay_on_target;
    if (const auto* f = dynamic_cast<const cssFormation*>(formation)) {
        // One lighter member or a null entry makes the formation fall back to the period found for
        // b alone, and so does a formation without members.
        bool all = f->iMemberCount() > 0;
        for (const cssBodyTransform* m : f->pGetMembers())
            if (!m || !heavy(m)) all = false;
        if (all) return k.capital_stay_on_target;
    }
    return period;
}

bool cssCommandAttack::bEnd() {
    auto* f = dynamic_cast<cssFormation*>(prFormationAgressor.pGet());
    if (f && !bFormationSplit) vSetMembersFaceOffset(f, D3DVECTOR(0, 0, 0), 0);
    if (cssBodyTransform* a = prAgressor.get()) {
        // The order matters: the count needs prAgressor and the current slot, and bUpdWeapons
        // needs prAgressor and prMove, so the references and the list are cleared last. Passing a
        // as both attacker and face target tells bUpdWeapons to take the turrets' targets away. A
        // second call finds prAgressor null and skips all this.
        vChangeAttackCount(prGetTarget(iTargetCurrent), -1);
        bUpdWeapons(a, a, true);
        prAgressor.vSet(nullptr);
        prFormationAgressor.vSet(nullptr);
    }
    vSetTargetList(nullptr, true, nullptr);
    return true;
}

bool cssCommandAttack::bUpdWeapons(cssBodyTransform* a, cssBodyTransform* w, bool releasing) {
    cssBodyTransform* q = prAgressor.get();
    if (!q || q->bDestroyed) return false;
    cssFormation* qf = pAsFormation(q);
    if (!q->pWeapon && !qf) return false;
    bKindRange(q, WEAPON_PARTICLE, &fMinBlasterRange, &fMaxBlasterRange);
    vFamilyRange(q, WEAPON_BEAM, {WEAPON_LIGHTNING, WEAPON_BUBBLE_BEAM, WEAPON_TRACKING_BEAM}, &fMinBeamRange,
                 &fMaxBeamRange);
    vFamilyRange(q, WEAPON_MISSILE, {WEAPON_MISSILE_SPHERE}, &fMinMissileRange, &fMaxMissileRange);
    bKindRange(q, WEAPON_TORPEDO, &fMinTorpedoRange, &fMaxTorpedoRange);
    // Guns decide the ranges: with blasters from 50 to 400 and beams from 100 to 300 the range is
    // 100 to 400, whatever the missiles reach. Missiles and torpedoes count only where the gun
    // value is 0.
    fMinRange = std::max(fMinBlasterRange, fMinBeamRange);
    if (fMinRange == 0.0f) fMinRange = std::max(fMinMissileRange, fMinTorpedoRange);
    fMaxRange = std::max(fMaxBlasterRange, fMaxBeamRange);
    if (fMaxRange == 0.0f) fMaxRange = std::max(fMaxMissileRange, fMaxTorpedoRange);
    rPosOffset = D3DVECTOR(0, 0, 0);
    auto* f = dynamic_cast<cssFormation*>(prFormationAgressor.pGet());
    cssBodyTransform* t = prGetMoveTarget();
    const bool split = f && bFormationSplit;
    if (split) {
        // Members of a splitting formation face along their belong orbit
        // only while they are being released.
        for (cssBodyTransform* m : f->pGetMembers()) {
            cssCommand* belong = m ? f->pGetBelongCommand(m) : nullptr;
            if (auto* orbit = dynamic_cast<cssCommandOrbit*>(belong)) orbit->bFace = releasing ? 1 : 0;
            if (auto* face = dynamic_cast<stcFace*>(belong)) {
                // The old offset is read first and handed back, so that re-aiming the member does
                // not change it.
                const D3DVECTOR o = face->rRefFaceOffset;
                face->vSetTarget(w, o.x, o.y, o.z);
            }
        }
    } else {
        if (f && releasing)
            for (cssBodyTransform* m : f->pGetMembers()) {
                cssCommand* first = pFirstCommand(m);
                if (!first || first->iType != COMMAND_ATTACK) continue;
                if (auto* face = dynamic_cast<stcFace*>(f->pGetBelongCommand(m))) face->rRefFaceOffset = D3DVECTOR(0, 0, 0);
            }
        // The turrets: the move target, or none when the attack ends.
        if (q->pComputer) {
            // bEnd passes the same body twice; a call for a live attack must not, or the mounts
            // would be handed no target.
            cssBodyTransform* handed = a == w ? nullptr : t;
            auto onTurret = [](cssBodyTransform* b) {
                return b && b->pWeapon && b->pWeapon->iMountCount > 0 && b->pWeapon->bIsNonGunMount(b, 0);
            };
            // With the switch on, each member with a computer is handed the target. Otherwise only
            // bodies whose mount 0 is a non-gun mount are, and in a formation the members 0 and 1
            // are passed over.
            if (g_AttackSwitches.bUseWA) {
                if (qf)
                    for (cssBodyTransform* m : qf->pGetMembers()) {
                        if (m && m->pComputer) m->pComputer->bSetAllMountTargets(m, handed);
                    }
                else
                    q->pComputer->bSetAllMountTargets(q, handed);
            } else if (qf) {
                for (int i = 2; i < qf->iMemberCount(); ++i) {
                    cssBodyTransform* m = qf->pGetMember(i);
                    if (onTurret(m) && m->pComputer) m->pComputer->bSetAllMountTargets(m, handed);
                }
            } else if (onTurret(q)) {
                q->pComputer->bSetAllMountTargets(q, handed);
            }
        }
    }
    if (prMove) {
        if (!split) {
            // Radii of 50 and 30 with fMinRange 100 give 80 * 2.8 + 100 = 324. The value holds
            // until bUpd next calls vUpdApproachTolerance, which sets its own.
            if (t) prMove->stcMove::fTolerance = (t->fRadiusMax + (a ? a->fRadiusMax : 0.0f)) * 2.8f + fMinRange;
        } else if (cssBodyTransform* first = f->pGetMember(0)) {
            if (cssCommand* c = pFirstCommand(first)) {
                if (c->iType != COMMAND_ATTACK)
                    prMove->stcMove::fTolerance = 2.0f * fMaxRange;
                else if (t)
                    prMove->stcMove::fTolerance = t->fRadiusMax + (a ? a->fRadiusMax : 0.0f) + fMinRange;
            }
        }
    }
    return true;
}

// Offers each shooter's mounts the shot and leaves the range to bFireIfInRange. The first mount
// with stats decides how the whole body is treated: an energy sphere needs no aim test, a non-gun
// mount leaves the body out, and the rest must pass one. bIsMoving still holds the value of an
// earlier tick, because bUpd sets it after this call.
void cssCommandAttack::vFireFixedWeapons() {
    const ProfileSectionScope section(21);  // "    Update Command Weapon Attack"
    if (g_AttackSwitches.bUseWA || !prMove) return;
    cssBodyTransform* t = prGetMoveTarget();
    cssBodyTransform* agg = prAgressor.get();
    if (!t || !agg || t->bDestroyed) return;
    // A formation's members fire from a copy of its list (a shot may change
    // it); a lone attacker needs no list, and this runs for every attacker
    // every tick.
    std::vector<cssBodyTransform*> members;
    cssBodyTransform* const alone[1] = {agg};
    std::span<cssBodyTransform* const> shooters(alone);
    if (cssFormation* f = pAsFormation(prFormationAgressor.pGet())) {
        members = f->pGetMembers();
        shooters = members;
    }
    const float k = Tuning().targeting_radius_factor;
    for (cssBodyTransform* s : shooters) {
        if (!s || s->bDestroyed || !s->pWeapon) continue;
        cssBodyWeapon* w = s->pWeapon.get();
        const int n = std::min(w->iMountCount, 80);
        int first = -1;
        for (int j = 0; j < n && first < 0; ++j)
            if (w->pGetStats(j)) first = j;
        if (first < 0) continue;
        const float d = fDistance(s, t);
        if (w->iGetMountKind(first) == WEAPON_ENERGY_SPHERE) {
            for (int j = 0; j < w->iMountCount; ++j)
                if (w->pGetStats(j)) w->bFireIfInRange(j, s, t, d);
            continue;
        }
        if (w->bIsNonGunMount(s, first)) continue;
        // When the attack is not moving, or either side has a transform type below 3, each shooter
        // is tested by its own line of fire. In an approach the angle error of the shared prMove
        // comes first and can hold back all members at once.
        if (!bIsMoving || agg->iTransformType < 3 || t->iTransformType < 3) {
            if (!s->pComputer || !bIsInLineOfFire(s, t, k)) continue;
            for (int j = 0; j < w->iMountCount; ++j)
                if (w->pGetStats(j)) w->bFireIfInRange(j, s, t, d);
            continue;
        }
        const float e = std::max(std::fabs(prMove->rDeltaAng.x), std::fabs(prMove->rDeltaAng.y));
        if (e >= kFixedCone) continue;
        // A missile of energy 200 with a factor of 0.5 counts 100, so it is held back from a
        // target with 80 hull, and the break below also skips the shooter's later mounts for this
        // tick. A target without frame stats counts as hull 0.
        const float hull = t->frameStats.empty() ? 0.0f : t->frameStats[0].Hull;
        for (int j = 0; j < w->iMountCount; ++j) {
            const cssWeaponStats* stats = w->pGetStats(j);
            if (!stats) continue;
            // Missile restraint: no missile at a target that is nearly done.
            if (stats->iType == WEAPON_MISSILE && stats->fEnergy * Tuning().fMissilePowerFactor > hull) break;
            if (prMove->bFacingDone || (s->pComputer && bIsInLineOfFire(s, t, k))) w->bFireIfInRange(j, s, t, d);
        }
    }
}

void cssCommandAttack::vUpdApproach(cssBodyTransform* a) {
    cssBodyTransform* t = prGetMoveTarget();
    if (!prMove || !a || !t) return;
    // A ram move heads for the target itself and gets the larger of fMinRange and 2.8 times the
    // two radii as its stop distance. The standing point of a reach move is kept, and only the
    // lead is refreshed.
    if (t->iTransformType < TRANSFORMTYPE_BODY || !prMove->stcMove::bForever) {
        prMove->rRefMoveOffset = D3DVECTOR(0, 0, 0);
        prMove->stcMove::bIsOffsetRelative = 0;
        prMove->bComputeStopDistance = 0;
        prMove->fStopDistance = std::max(fMinRange, 2.8f * (t->fRadiusMax + a->fRadiusMax));
    }
    vUpdLead();
}

void cssCommandAttack::vUpdLead() {
    cssBodyTransform* r = prGetFaceTarget();
    cssBodyTransform* a = prAgressor.get();
    if (!r || !a) return;
    prMove->stcFace::bIsOffsetRelative = 0;
    // The lead is the relative speed multiplied by a flight time. 40 is the first guess; 1 is for
    // an attacker with neither blaster nor missile range, for which no intercept is worked out
    // below.
    float t = 40.0f;
    if (fMinBlasterRange == fMaxBlasterRange && fMaxBlasterRange <= 0.0f && fMinMissileRange == fMaxMissileRange &&
        fMaxMissileRange <= 0.0f)
        t = 1.0f;
    const D3DVECTOR dv = r->rTranslationSpeed - a->rTranslationSpeed;
    prMove->rRefFaceOffset = rUnscale(dv * t, r->ScaleVector);
    if (fMinRange == 0.0f) {
        prMove->stcFace::fTolerance = kFaceTolerance;
    } else {
        // Inside the least range the aim may be off by a share of the 5 degrees: at a distance of
        // 50 and a range of 200 that is 0.75 * 5 = 3.75 degrees. At the range or beyond it the
        // tolerance is 0.
        const float w = fDistance(a, r) / fMinRange;
        prMove->stcFace::fTolerance = w <= 1.0f ? kFaceTolerance * (1.0f - w) : 0.0f;
    }
    if (t == 1.0f) return;
    float v = 0.0f;
    // Every blaster sets the speed, so the last member with blasters has the
    // say; a body's missiles count only while nothing has set it yet.
    auto speeds = [&v](const cssBodyTransform* b) {
        const cssBodyWeapon* w = b ? b->pWeapon.get() : nullptr;
        if (!w) return;
        for (int pass = 0; pass < 2 && (pass == 0 || v == 0.0f); ++pass)
            for (int j = 0; j < w->iMountCount; ++j) {
                const int kind = w->iGetMountKind(j);
                const bool match = pass == 0 ? kind == WEAPON_PARTICLE : (kind >= 2 && kind <= 4);
                if (match)
                    if (const cssWeaponDynamicStats* d = w->pGetDynStats(j)) v = d->fMaxSpeed;
            }
    };
    auto* f = dynamic_cast<cssFormation*>(prFormationAgressor.pGet());
    if (a->iTransformType < TRANSFORMTYPE_BODY && f) {
        for (cssBodyTransform* m : f->pGetMembers()) speeds(m);
    } else {
        speeds(a);
    }
    if (a->pComputer) {
        // The shot moves at its own speed along the attacker's z axis plus the attacker's motion.
        // A negative intercept time is not used, and the offset from the first guess of 40 stays.
        const D3DVECTOR extra = Row(a->RotationMatrix, 2) * v + a->rTranslationSpeed;
        t = fGetInterceptTime(a, r, extra.x, extra.y, extra.z);
    }
    if (t >= 0.0f) prMove->rRefFaceOffset = rUnscale(dv * t, r->ScaleVector);
}

void cssCommandAttack::vUpdApproachTolerance(cssBodyTransform* b, float a) {
    cssBodyTransform* t = prGetMoveTarget();
    if (!t || !prMove) return;
    const BodiesSettings& k = Tuning();
    const float r = t->fRadiusMax;
    // bUpd passes the sum of the radii as a, so this is 5.3 times that sum plus fMinRange: radii
    // of 80 in all and a range of 100 give 224 + 200 + 100 = 524.
    float tol = (r + b->fRadiusMax) * 2.8f + a * 2.5f + fMinRange;
    if (b->iGetUnitType() >= HEAVY_FIGHTER) tol += b->fRadiusMax * 5.0f;
    // A formation led by a heavy fighter gets a smaller tolerance: three members with a leader of
    // radius 20 take off 2 * 20 * 7 = 280.
    if (cssFormation* f = pAsFormation(b))
        if (cssBodyTransform* m = f->pGetMember(0); m && bIsHeavyFighter(m->iGetUnitType()))
            tol -= static_cast<float>(f->iMemberCount() - 1) * m->fRadiusMax * 7.0f;
    prMove->stcMove::fTolerance = tol;
    prMove->bComputeStopDistance = 0;
    prMove->fStopDistance = fMinRange;
    const int type = t->iGetUnitType();
    const bool satellite = t->iTransformType == TRANSFORMTYPE_SATELLITE && (type == SPACEPORT || type == RESEARCH_BASE);
    const bool asteroid = t->iTransformType == TRANSFORMTYPE_ASTEROID;
    const bool ship = t->iTransformType == TRANSFORMTYPE_SHIP &&
                      (t->iGetUnitClass() == SHIP_CAPITAL || type == CARGO1 || type == CARGO2 || type == CONTAINER);
    if (!satellite && !asteroid && !ship) return;
    const D3DVECTOR u = Unit(t->TranslationVector - b->TranslationVector);
    float q = k.fLargeSupportApproachFactor;
    // zeroable is cleared for a ship that is not on the ladder, so a factor of 0 there still gives
    // the usual tolerance. For the other targets 0 goes with the reach move of prBuildApproach,
    // whose point is then approached with tolerance 0 and keeps its offset.
    bool zeroable = true;
    if (satellite)
        q = k.fSpaceportAproachFactor;
    else if (asteroid)
        q = k.fBaseAproachFactor;
    else if (const LargeShipFactors* large = pLargeShipFactors(type))
        q = k.*large->approach;
    else
        zeroable = false;
    if (q == 0.0f && zeroable) {
        prMove->stcMove::fTolerance = 0.0f;
        return;
    }
    // u is a unit vector, so this is (11.2 + q) times the target's radius: 1320 for a radius of
    // 100 and q = 2. The attacker's size and fMinRange no longer count.
    tol = Magnitude(u * (11.2f * r)) + r * q;
    prMove->rRefMoveOffset = D3DVECTOR(0, 0, 0);
    const D3DVECTOR& tv = t->rTranslationSpeed;
    const D3DVECTOR& bv = b->rTranslationSpeed;
    // The product is the cosine between the two courses; below -0.7071 they are more than 135
    // degrees apart, so the bodies fly in nearly opposite directions. Bodies almost at rest have
    // no usable course and are left out.
    if (!steer::bNear(tv) && !steer::bNear(bv) && Dot(Unit(tv), Unit(bv)) < -0.70710677f)
        tol += q * r * k.same_direction_approach;
    prMove->stcMove::fTolerance = tol;
}

float cssCommandAttack::fGetBreakOffDistance(float a) const {
    const float p = Tuning().fBreakOffPadding;
    // -1 stands for no gun found yet. With a padding of 1.2, radii of 80, blasters to 400 and
    // beams to 300, the distances are 576 and 456, and the smaller one counts.
    float best = -1.0f;
    if (fMaxBlasterRange > 0.0f) best = p * (a + fMaxBlasterRange);
    if (fMaxBeamRange > 0.0f) {
        const float c = p * (a + fMaxBeamRange);
        best = best < 0.0f ? c : std::min(best, c);
    }
    if (best >= 0.0f) return best;
    // Without guns the distance comes from the path: marker count times scale times mean leg.
    // prFollow has to exist for this; vStartManeuver, which bUpd calls first, sees to that.
    const cssBodyTransform* t = prGetMoveTarget();
    const float sx = t ? t->ScaleVector.x : 1.0f;
    return 0.75f * sx * static_cast<float>(prFollow->iMarkersNbr) * prFollow->rMarkersScale.x *
           prFollow->rMarkersMeanDist;
}

void cssCommandAttack::vStartManeuver() {
    if (!prFollow) vNewFollow();
    // bUpd calls this on each tick of a manoeuvre, so a path that is still there is flown on;
    // vBreakOff frees it and thereby allows a new one.
    if (prFollow->pMarkers) return;
    if (prFormationAgressor.pGet() && bFormationSplit) return;
    cssBodyTransform* a = prAgressor.get();
    cssBodyTransform* t = prGetMoveTarget();
    if (!a || !t) return;
    const BodiesSettings& k = Tuning();
    bIsMoving = 0;
    // A body that cannot accelerate has no stopping length.
    const float s = a->fTranslationAccelMax != 0.0f ? a->fTranslationSpeedMax / a->fTranslationAccelMax : 0.0f;
    const float radii = a->fRadiusMax + t->fRadiusMax;
    const float dx = a->TranslationVector.x - t->TranslationVector.x;
    const float dz = a->TranslationVector.z - t->TranslationVector.z;
    float g = g_AttackSwitches.fManeuverBreakAngle;
    // The break angle is mirrored within 90 degrees when the attacker is on the negative x side.
    // For an angle of 30, b is -30 with dx above 0 and -60 with dx below 0; where dz is above 0,
    // the code further down makes these 120 and 150.
    if (dx < 0.0f) g = 90.0f - g;
    float b = -g * kDegrees;
    const float spread = g_AttackSwitches.fManeuverSpreadAngle;
    float q;
    if (iOldAngle == 0)
        q = fGetRandomFloat(-spread, spread, "cssCommandAttack::vStartManeuver", __LINE__);
    else if (iOldAngle < 0)
        q = fGetRandomFloat(-spread * 0.5f, spread, "cssCommandAttack::vStartManeuver", __LINE__);
    else
        q = fGetRandomFloat(-spread, spread * 0.5f, "cssCommandAttack::vStartManeuver", __LINE__);
    // iOldAngle remembers which way the last draw leaned. With a spread of 40, a draw of 30 stores
    // -1, and the next one comes from -20 to 40 unless the sign is flipped below. A draw within 20
    // either way stores 0 and leaves the full range.
    iOldAngle = q > spread * 0.5f ? -1 : (q < -spread * 0.5f ? 1 : 0);
    q *= kDegrees;
    if (dz > 0.0f && dx != 0.0f) {
        b = (g + 90.0f) * kDegrees;
        iOldAngle = -iOldAngle;
    }
    const cssRotation turn(D3DVECTOR(q, b, 0.0f));
    const D3DMATRIX& ar = a->RotationMatrix;
    D3DVECTOR markers[2];
    int n = 0;
    for (const D3DVECTOR& m0 : {D3DVECTOR(0.707f, 0.0f, 0.707f), D3DVECTOR(1.507f, 0.0f, 1.307f)}) {
        const D3DVECTOR m1 = rTurned(m0, turn.RotationMatrix);
        // The turned marker is measured along the attacker's own axes, so the points are still in
        // a local frame; the loop at the end lays them out towards the target.
        markers[n++] = D3DVECTOR(Dot(m1, Row(ar, 0)), Dot(m1, Row(ar, 1)), Dot(m1, Row(ar, 2)));
    }
    // The template path: the two markers, walked forward, in world space.
    stcFollow path(1, 0, 2, markers);
    const float kScale = (s + fMinRange + radii) * 1.7320508f;
    path.rMarkersScale = D3DVECTOR(kScale, kScale, kScale);
    prFollow->vSetTargetPath(t, D3DVECTOR(0, 0, 0), nullptr, D3DVECTOR(0, 0, 0), &path, a);
    prFollow->iCurrentMarker = prFollow->bMarkersDir == 0 ? prFollow->iMarkersNbr - 1 : 0;
    // The path is laid from where the attacker is now, not from the target.
    prFollow->rMarkersOffset = a->TranslationVector;
    const int type = t->iGetUnitType();
    float factor = -1.0f;
    if (t->iTransformType == TRANSFORMTYPE_SATELLITE && (type == SPACEPORT || type == RESEARCH_BASE))
        factor = k.fSpaceportBreakOffFactor;
    else if (t->iTransformType == TRANSFORMTYPE_ASTEROID)
        factor = k.fBaseBreakOffFactor;
    else if (const LargeShipFactors* large = pLargeShipFactors(type); large && t->iTransformType == TRANSFORMTYPE_SHIP)
        factor = k.*large->breakOff;
    // -1 means that the target has no factor of its own. With one, 0 included, the path's scale is
    // multiplied; without one it is replaced by the longest gun range. A gunless attacker uses at
    // least 2500, and that floor is written back to fMaxRange.
    if (factor >= 0.0f) {
        prFollow->rMarkersScale = prFollow->rMarkersScale * factor;
    } else {
        float scale = std::max(fMaxBlasterRange, fMaxBeamRange);
        if (scale <= 0.0f) {
            if (fMaxRange < 2500.0f) fMaxRange = 2500.0f;
            scale = fMaxRange;
        }
        prFollow->rMarkersScale = D3DVECTOR(scale, scale, scale);
    }
    const auto* fa = dynamic_cast<cssFormation*>(prFormationAgressor.pGet());
    const cssBodyTransform* lead = fa ? fa->pGetMember(0) : nullptr;
    if (a->iRaceId == 4 || (lead && lead->iRaceId == 4)) prFollow->rMarkersScale = prFollow->rMarkersScale * 3.0f;
    // The markers turned into the frame whose z axis points at the target.
    D3DVECTOR z = t->TranslationVector - a->TranslationVector;
    z = steer::bNear(Magnitude(z)) ? D3DVECTOR(0, 0, 1) : z / Magnitude(z);
    const D3DVECTOR up = Row(ar, 1);
    D3DVECTOR x = Cross(up, z), y;
    // When up is nearly parallel to z, their cross product has no usable direction. Shuffling up's
    // components gives another vector to start from: up (0, 1, 0) becomes (0, 0, 1), and the axes
    // are built from that.
    if (Magnitude(x) < 0.0001f) {
        const D3DVECTOR w = Unit(D3DVECTOR(up.z, up.x, up.y));
        y = Cross(z, w);
        x = Unit(Cross(y, z));
    } else {
        x = Unit(x);
        y = Cross(z, x);
    }
    for (int i = 0; prFollow->pMarkers && i < prFollow->iMarkersNbr; ++i) {
        D3DVECTOR& m = prFollow->pMarkers[i];
        m = x * m.x + y * m.y + z * m.z;
    }
}

void cssCommandAttack::vBreakOff() {
    // The path's lists go; its count, scale and mean leg stay (the break-off
    // distance of a missile attacker reads them).
    if (prFollow) prFollow->vFreeMarkers();
    bIsMoving = 1;
    if (prMove) {
        prMove->stcMove::bMovingDone = 0;
        // Half a turn lies outside the 15 degree cone, so the cone test in vFireFixedWeapons holds
        // fire until the angle is written again.
        prMove->rDeltaAng.y = 3.1415927f;
    }
    // An energy-sphere attacker goes back to shadowing as well, to charge before its next
    // approach.
    if (prShadow) prShadow->stcMove::bMovingDone = 0;
}

// The target attacks this attacker back: its own attack (or its
// formation's) heads for the attacker or one of its members.
bool cssCommandAttack::bTargetAttacksBack(cssBodyTransform* t) const {
    const cssBodyTransform* a = prAgressor.get();
    auto heads = [a](const cssCommandAttack* c) {
        const cssBodyTransform* m = c ? c->prGetMoveTarget() : nullptr;
        if (!m || !a) return false;
        if (m == a) return true;
        const auto* f = dynamic_cast<const cssFormation*>(a);
        return f && f->iGetMemberIndex(m) >= 0;
    };
    const cssCommandAttack* c = pFindActive(t);
    // The target's own attack is asked first, and that of its parent formation only when the first
    // heads elsewhere.
    if (!heads(c)) c = pFindActive(pAsFormation(t->prGetParent(0)));
    return heads(c) ? true : false;
}

// Returns true when the attack is over, through bEnd, and false while it goes on. The order is
// fixed: validity of the target, re-choice, lead and tolerance, then movement. Retargeting
// replaces prMove and may change the target, so both are read again after such a step, and a
// pointer taken earlier must not be used across it.
bool cssCommandAttack::bUpd(float dt, cssTransformAI* object, int x) {
    const ProfileSectionScope section(20);  // "    Update Command Attack"
    auto* b = pAsBody(object);
    if (!b || !prMove) return bEnd();
    // The target check.
    cssBodyTransform* t = prGetMoveTarget();
    cssBodyTransform* p = prGetFaceTarget();
    bool lost = !t || t->bDestroyed || !p || p->bDestroyed;
    // Hidden or forbidden targets count as lost, except a cloaked one of body type or above: the
    // attack stays on it.
    if (!lost && t->iTransformType >= 3 && (bHiddenFrom(t, b) || (b->pComputer && !CanBeAttacked(b, t, true))))
        lost = !(t->iTransformType >= TRANSFORMTYPE_BODY && t->bCloaked);
    if (lost && !bRetarget()) return bEnd();
    auto* f = dynamic_cast<cssFormation*>(prFormationAgressor.pGet());
    t = prGetMoveTarget();
    if (!t) return bEnd();
    if (f) {
        // A formation without members is not finished while some are still joining. Against an
        // asteroid it waits for them and only has its translation scaling updated.
        if (f->iMemberCount() == 0 && f->iJoiningCount == 0) return bEnd();
        if (f->iJoiningCount > 0 && t->iTransformType == TRANSFORMTYPE_ASTEROID) {
            b->vUpdTranslationScaling(dt);
            return false;
        }
    }
    b->bDoesStopJiggle = 1;
    b->bDoesBreakFast = 1;
    if (cssFormation* bf = pAsFormation(b))
        for (cssBodyTransform* m : bf->pGetMembers())
            if (m) {
                m->bDoesStopJiggle = 1;
                m->bDoesBreakFast = 1;
            }
    // The re-choice rhythm.
    if (iFrameCounter++ >= iGetRetargetPeriod(b, f)) {
        iFrameCounter = 0;
        cssBodyTransform* current = prGetMoveTarget();
        // The attack takes its own count off the current target while prChooseTarget works, then
        // puts it back. A change of target thus ends with one less on the old target and, through
        // vSwitchTarget, one more on the new.
        vChangeAttackCount(current, -1);
        cssBodyTransform* chosen = prChooseTarget();
        if (!chosen) return bEnd();
        vChangeAttackCount(current, +1);
        if (chosen != current) {
            vChangeAttackCount(current, -1);
            vSwitchTarget(chosen);
        }
    }
    cssBodyTransform* a = prAgressor.get();
    if (!a || !prMove) return bEnd();
    vUpdApproach(a);
    t = prGetMoveTarget();
    if (!t) return bEnd();
    // The offset is stored divided by the target's scale, hence the product. A lead longer than
    // the distance to the target is turned round: 600 at a distance of 500 becomes -600.
    if (Magnitude(prMove->rRefFaceOffset * t->ScaleVector) > fDistance(t, a))
        prMove->rRefFaceOffset = prMove->rRefFaceOffset * -1.0f;
    if (f && !bFormationSplit && f->iJoiningCount > 0) bUpdWeapons(a, t, false);
    const float radii = t->fRadiusMax + a->fRadiusMax;
    vUpdApproachTolerance(b, radii);
    if (f && t->iTransformType == TRANSFORMTYPE_FORMATION && bFormationSplit) {
        // Hold: the formation turns to its target and stays at its anchor.
        prMove->stcFace::bUpd(dt, b, x, 0);
        vHoldAtAnchor(f);
    } else if (prMove->stcMove::bMovingDone && Tuning().body_UseCombatManeuvers) {
        // The approach is done, so the body flies the marker path until vBreakOff sends it into a
        // new approach.
        if (f && !bFormationSplit) vSetMembersFaceOffset(f, D3DVECTOR(0, 0, 0), 0);
        vStartManeuver();
        if (!prFollow->stcFace::prRefFace()) prMove->stcFace::bUpd(dt, a, x, 0);
        if (f && bFormationSplit) {
            vHoldAtAnchor(f);
        } else {
            const float breakOff = fGetBreakOffDistance(radii);
            const float d = fDistance(b, t);
            const bool finished = prFollow->bUpd(dt, a, x);
            // Besides the target's destruction, three things end the manoeuvre: the target is
            // farther off than the break-off distance, the path is finished, or a target that
            // fights back has left its own manoeuvre. For the last, bCheckEnemyMove notes that the
            // enemy was seen with its approach done, so one that never got that far does not
            // trigger it.
            bool brk = breakOff < d;
            if (!brk && !prShadow && bTargetAttacksBack(t)) {
                const cssCommandAttack* back = pFindActive(t);
                if (!back || !back->prMove) back = pFindActive(pAsFormation(t->prGetParent(0)));
                if (back && back->prMove && back->prMove->stcMove::bMovingDone)
                    bCheckEnemyMove = 1;
                else if (bCheckEnemyMove)
                    brk = true;
            }
            if (brk || finished || t->bDestroyed) vBreakOff();
        }
    } else {
        cssCommandShadow* shadow = prShadow;
        if (f && !bFormationSplit) {
            if (shadow && !shadow->stcMove::bMovingDone)
                vSetMembersFaceOffset(f, D3DVECTOR(0, 0, 0), 0);
            else
                vSetMembersFaceOffset(f, t->TranslationVector - f->TranslationVector + prMove->rRefFaceOffset, 1);
        }
        vFireFixedWeapons();
        if (shadow && !shadow->stcMove::bMovingDone) {
            bIsMoving = 0;
            prShadow->bUpd(dt, a, x);
            // One charged member is enough to end the shadowing for the whole formation; prMove
            // takes over from the next tick.
            bool charged = false;
            if (cssFormation* af = pAsFormation(a)) {
                for (cssBodyTransform* m : af->pGetMembers())
                    if (fCharge(m) >= 1.0f) {
                        charged = true;
                        break;
                    }
            } else {
                charged = fCharge(a) >= 1.0f;
            }
            if (charged) shadow->stcMove::bMovingDone = 1;
        } else {
            bIsMoving = 1;
            const bool done = prMove->bUpd(dt, a, x);
            // An attacker without a charged sphere has nothing left for this run. Marking the
            // approach as done lets the next tick start the manoeuvre, if the settings allow
            // manoeuvres, and vBreakOff then brings the shadowing back.
            if (!done && bCarriesEnergySphere(a)) {
                if (cssFormation* af = pAsFormation(a)) {
                    bool any = false;
                    for (cssBodyTransform* m : af->pGetMembers())
                        if (m && m->pWeapon && fCharge(m) >= 1.0f) any = true;
                    if (!any) prMove->stcMove::bMovingDone = 1;
                } else if (fCharge(a) < 1.0f) {
                    prMove->stcMove::bMovingDone = 1;
                }
            }
        }
        bCheckEnemyMove = 0;
    }
    // Once its approach is done, a split formation hands the fight to its members. This runs on
    // each such tick, so a member whose first command is no longer an attack is given a new one.
    if (prMove && prMove->stcMove::bMovingDone && f && bFormationSplit) bRetarget();
    return false;
}

// --- The saved form ------------------------------------------------------------------------------

namespace {
using AC = cssCommandAttack;

// The target list: its count, the current entry, then each target. Up to
// kMaxTargets are kept; a negative count, one beyond any list or a
// negative current entry is a broken file.
struct SavedAttackTargets {
    int32_t n = 0, current = 0;
    std::vector<cssObjectRef> targets;
};

void vDumpAttackTargets(const AC& c, cssStream& s) {
    s << "      iTargetsNbr: " << c.iTargetsNbr << "\n";
    s << "      iTargetCurrent: " << c.iTargetCurrent << "\n";
    // One line is written for each slot, empty ones included, because the reader goes by the count
    // written above.
    for (int i = 0; i < c.iTargetsNbr; ++i) s << "  Target: " << Steering_Reference(c.prGetTarget(i)) << "\n";
}

bool bReadAttackTargets(const AC&, cssStream& s, int, SavedAttackTargets& out) {
    if (!qel::bReadRecordLabel(s, "      iTargetsNbr: ")) return false;
    s >> out.n;
    if (!qel::bReadRecordLabel(s, "      iTargetCurrent: ")) return false;
    s >> out.current;
    if (s.bFailed()) return false;
    if (out.n < 0 || out.n > 65536 || out.current < 0) {
        vBehaviourReport("cssCommandAttack::vLoad: bad target count %d", out.n);
        return false;
    }
    // Entries beyond kMaxTargets are read as well, so that the stream stands at the next field
    // afterwards; the surplus is dropped.
    for (int32_t i = 0; i < out.n; ++i) {
        cssObjectRef ref;
        if (!qel::bReadRecordLabel(s, "  Target: ")) return false;
        s >> ref;
        if (s.bFailed()) return false;
        if (i < AC::kMaxTargets) out.targets.push_back(ref);
    }
    return true;
}

void vTakeAttackTargets(AC& c, SavedAttackTargets& read) {
    // The index is taken as it was read; prGetTarget gives null for one beyond the count.
    c.iTargetCurrent = read.current;
    for (auto& slot : c.Target) slot.vSet(nullptr);
    c.iTargetsNbr = std::min(read.n, static_cast<int32_t>(AC::kMaxTargets));
    for (size_t i = 0; i < read.targets.size(); ++i) c.Target[i].vSet(pAsBody(pFindBodyByReference(read.targets[i])));
}

// A sub-command block: its present flag (from version 3 on; the shadow's
// always), its type, then its own record.
void vDumpAttackSub(cssStream& s, const char* label, const cssCommand* c) {
    if (!c) {
        s << label << int32_t{0} << "\n";
        return;
    }
    s << label << int32_t{1} << " Command: " << c->iType << "\n";
    c->vSave(s);
}

template <class Sub>
bool bReadAttackSub(cssStream& s, bool flagged, std::unique_ptr<Sub>& out) {
    int32_t flag = 1, type = 0;
    // Without a flag in the file the block is taken to be present. The new object is held by out,
    // so a failed read frees it and leaves the command's own sub-command untouched.
    if (flagged) s >> flag;
    if (s.bFailed()) return false;
    if (!flag) return true;
    s >> type;
    if (s.bFailed()) return false;
    out.reset(new Sub(type, 0, 0));
    out->vLoad(s);
    return !s.bFailed();
}

template <class Sub, Sub* AC::*P, bool kAlwaysFlagged>
qel::RecordField<AC> AttackSubField(const char* label) {
    qel::RecordField<AC> f = qel::held<AC, std::unique_ptr<Sub>>(
        nullptr,
        [](const AC&, cssStream& s, int version, std::unique_ptr<Sub>& out) {
            return bReadAttackSub(s, kAlwaysFlagged || version >= 3, out);
        },
        [](AC& c, std::unique_ptr<Sub>& loaded) {
            // The command owns its sub-commands, so the old one is deleted before the new one is
            // taken, and release keeps the holder from deleting it too. An empty holder sets the
            // pointer to null.
            delete (c.*P);
            c.*P = loaded.release();
        });
    // Only the pointer to the label is captured, so the text has to outlive the record
    // description, as a literal does.
    f.dumpBlock = [label](const AC& c, cssStream& s) { vDumpAttackSub(s, label, c.*P); };
    return f;
}

// The first version kept a second follow block, of no use now: read and dropped.
bool bReadFirstVersionFollow(const AC&, cssStream& s, int, std::unique_ptr<cssCommandFollow>& old) {
    return bReadAttackSub(s, true, old);
}
void vDropFirstVersionFollow(AC&, std::unique_ptr<cssCommandFollow>&) {}

const qel::RecordDescription<AC>& AttackRecord() {
    using qel::field;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    // Built on first use and then shared, so saving and loading go by one list of fields.
    static const qel::RecordDescription<AC> d = [] {
        qel::RecordDescription<AC> r(
            AC::kVersion, CommandBaseParent<AC>(false),
            {field<&AC::rPosOffset>("      rPosOffset: ", kEnds),
             qel::value<AC, cssObjectRef>(
                 "  prAgressor: ", [](const AC& c) { return Steering_Reference(c.prAgressor.get()); },
                 [](AC& c, const cssObjectRef& ref) { c.prAgressor.vSet(pAsBody(pFindBodyByReference(ref))); }, kEnds),
             qel::value<AC, cssObjectRef>(
                 "  prFormationAgressor: ",
                 [](const AC& c) { return Steering_Reference(c.prFormationAgressor.pGet()); },
                 [](AC& c, const cssObjectRef& ref) {
                     c.prFormationAgressor.vSet(pAsBody(pFindBodyByReference(ref)));
                 },
                 kEnds),
             field<&AC::bIsMoving>("      bIsMoving: ", kEnds),
             field<&AC::bCheckEnemyMove>("      bCheckEnemyMove: ", kEnds),
             field<&AC::bFormationSplit>("      bFormationSplit: ", kEnds),
             qel::held<AC, SavedAttackTargets>(&vDumpAttackTargets, &bReadAttackTargets, &vTakeAttackTargets),
             AttackSubField<cssCommandFollow, &AC::prFollow, false>(" prFollow: "),
             AttackSubField<cssCommandMove, &AC::prMove, false>(" prMove: "),
             qel::held<AC, std::unique_ptr<cssCommandFollow>>(nullptr, &bReadFirstVersionFollow,
                                                               &vDropFirstVersionFollow, 1, 2),
             AttackSubField<cssCommandShadow, &AC::prShadow, true>(" prShadow: "),
             field<&AC::fMaxRange>("      fMaxRange: ", kEnds), field<&AC::fMinRange>("      fMinRange: ", kEnds),
             field<&AC::fMinBlasterRange>("      fMinBlasterRange: ", kEnds),
             field<&AC::fMaxBlasterRange>("      fMaxBlasterRange: ", kEnds),
             field<&AC::fMinBeamRange>("      fMinBeamRange: ", kEnds),
             field<&AC::fMaxBeamRange>("      fMaxBeamRange: ", kEnds),
             field<&AC::fMinMissileRange>("      fMinMissileRange: ", kEnds),
             field<&AC::fMaxMissileRange>("      fMaxMissileRange: ", kEnds),
             field<&AC::fMinTorpedoRange>("      fMinTorpedoRange: ", kEnds),
             field<&AC::fMaxTorpedoRange>("      fMaxTorpedoRange: ", kEnds),
             field<&AC::iFrameCounter>("      iFrameCounter: ", kEnds),
             field<&AC::iOldAngle>("      iOldAngle: ", kEnds, 4)});
        r.lead(" ");
        return r;
    }();
    return d;
}
}  // namespace

void cssCommandAttack::vSave(cssStream& s) const { AttackRecord().vDump(*this, s); }

void cssCommandAttack::vLoad(cssStream& s) {
    // The whole record is read first (sub-commands into objects of their
    // own), and the command takes it only when all of it was read: a refused
    // record leaves the command as it was, its manoeuvre and approach too.
    if (!AttackRecord().bLoad(*this, s)) {
        // vLoad returns nothing, so the failed stream is how the caller learns of the refusal.
        s.vSetFailed();
        return;
    }
    // An attack saved without its manoeuvre gets an empty one.
    if (!prFollow) vNewFollow();
}

// The capital attack's preferred targets as the targeting reads them: the
// listed targets of an attack command, or the one target of another command.
namespace {
// Answers the targeting code's questions about a command by casting it to the classes known here;
// a command of another class gets a neutral answer.
class AttackTargeting : public TargetingCommands {
public:
    void vCapitalTargets(const cssCommand& c, std::vector<cssBodyTransform*>& out) override {
        if (const auto* attack = dynamic_cast<const cssCommandAttack*>(&c)) {
            for (int i = 0; i < attack->iTargetsNbr; ++i)
                if (cssBodyTransform* t = attack->prGetTarget(i); t && !t->bDestroyed) out.push_back(t);
            return;
        }
        if (cssBodyTransform* t = pAsBody(c.prGetTarget()); t && !t->bDestroyed) out.push_back(t);
    }
    bool bAddAttackTarget(cssCommand& c, cssBodyTransform* target) override {
        auto* attack = dynamic_cast<cssCommandAttack*>(&c);
        return attack && attack->bAddTarget(target);
    }
    bool bTakesAttackTargets(const cssCommand& c) override {
        const auto* attack = dynamic_cast<const cssCommandAttack*>(&c);
        // The limit is the one bAddTarget uses, with emptied slots counted in, but bAddTarget can
        // still refuse a particular target.
        return attack && attack->iTargetsNbr < cssCommandAttack::kMaxTargets;
    }
    int iWeaponAttackAims(const cssCommand& c, const cssBodyTransform* target) override {
        const auto* w = dynamic_cast<const cssCommandWeaponAttack*>(&c);
        // There are three answers: -1 for a command that is no weapon attack, 1 when it aims at
        // the target and 0 when it does not.
        if (!w) return -1;
        return w->bAim(target, nullptr) ? 1 : 0;
    }
    bool bReachTarget(const cssCommand& c, const cssWorldTransform** target, D3DVECTOR* point) override {
        const auto* move = c.iType == COMMAND_REACH ? dynamic_cast<const cssCommandMove*>(&c) : nullptr;
        // On false both outputs are left as they were. The point handed out is the move's raw
        // offset, which prBuildApproach has divided by the target's scale.
        if (!move || !move->MovingObject()) return false;
        *target = move->MovingObject();
        *point = move->rRefMoveOffset;
        return true;
    }
};
}  // namespace

TargetingCommands& Behaviour_rTargetingCommands() {
    static AttackTargeting targeting;
    return targeting;
}
