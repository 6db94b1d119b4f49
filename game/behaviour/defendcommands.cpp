/*
 * Implements a standing defend command, which keeps handing targets to a body's weapon mounts, and
 * two commands, explode and cloak, that act on their target in a single update. A defend update
 * passes through several gates in order: drifting, weapon and computer checks, freedom to fight,
 * then a retarget counter; only past the last does it select targets. Explode and cloak first drop
 * a destroyed target, then expand what is left into a list of bodies. Each class has one record
 * description that both its save and its load go through, so the two sides agree on labels and
 * field order.
 */
#include "game/behaviour/defendcommands.h"

#include "game/behaviour/commandrecord.h"

#include "game/behaviour/weaponcommands.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/targeting.h"
#include "game/bodies/weapons.h"
#include "game/foundation/installed.h"
#include "game/foundation/record.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai.h"

namespace {
constexpr int kMountEngaged = 18, kMountFree = 17;
constexpr int kMaxFormationMembers = 512;

// Null for a null object, for one that is no body, and for a body whose transform type is 2 or
// lower, so callers need a single test.
cssBodyTransform* pBodyOf(cssTransformAI* o) {
    auto* b = dynamic_cast<cssBodyTransform*>(o);
    return b && b->iTransformType > 2 ? b : nullptr;
}

// The accepted states run from lowState to 4. State 2 therefore counts for a caller passing 2 (the
// target of a join mission) but not for one passing 3 (the formation the body already belongs to).
bool bIsDockingFormation(const cssBodyTransform* f, int lowState) {
    if (!f || f->iGetFormationUsage() != 1) return false;
    const int s = f->iGetFormationUsageType();
    return s >= lowState && s <= 4;
}

// The body that a join-formation mission's first command moves towards.
const cssBodyTransform* pJoinTarget(const cssMission& m) {
    if (m.orders.empty() || m.orders.front().commands.empty()) return nullptr;
    return dynamic_cast<const cssBodyTransform*>(pCommandTarget(m.orders.front().commands.front()));
}

}  // namespace

// --- Defend -------------------------------------------------------------------------------------

cssCommandDefend::cssCommandDefend(int32_t type, cssBodyTransform* defender) : cssCommand(type) {
    prDefender.vSet(defender);
    // Starting with a full counter lets the first update that reaches it select targets at once
    // instead of waiting a period.
    iRetarget = iPeriod();
}

// The defender stays unset here; vLoad fills it from the saved reference.
cssCommandDefend::cssCommandDefend(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {
    iRetarget = iPeriod();
}

cssCommandDefend::~cssCommandDefend() {
    // While the world is torn down, or a saved game loads over the queue,
    // there is nothing to stand down.
    if (g_bDestroyingBodies || qel::Installed<BehaviourWorld>::get().bLoading()) return;
    cssBodyTransform* d = prDefender.pGet();
    if (d && !d->bDestroyed && d->iTransformType > 2) vStandDown(d);
}

int cssCommandDefend::iPeriod() { return g_CombatSettings.iSameTargetFrames; }

// The formation test comes first because a formation clears its mounts through its own method,
// while other bodies go through their computer and are left alone without one.
void cssCommandDefend::vStandDown(cssBodyTransform* b) {
    if (auto* f = dynamic_cast<cssFormation*>(b)) {
        f->bSetAllMountTargets(nullptr);
    } else if (b->pComputer) {
        b->pComputer->bSetAllMountTargets(b, nullptr);
    }
}

bool cssCommandDefend::bIsFreeToFight(const cssBodyTransform* b) {
    const cssBodyComputer* c = b ? b->pComputer.get() : nullptr;
    if (!c || c->iCapture == 1 || c->iCapture == 2 || !b->bIsPoweredup) return false;
    if (bIsDockingFormation(b->pGetParent(), 3)) return false;
    const int32_t head = b->iGetCurrentPriority();
    for (const cssMission& m : b->Missions()) {
        // Only the leading run of missions that share the current priority matters: with a current
        // priority of 5 and missions at 5, 5, 3, the third ends the scan and cannot block
        // fighting.
        if (m.iPriority != head) break;
        if (m.iType == MISSION_WAITON_EXIT) return false;
        if (m.iType >= MISSION_ENTER_INTERIOR && m.iType <= MISSION_UNDOCKINTERIOR_GARAGE) return false;
        if (m.iType == MISSION_JOINFORMATION && bIsDockingFormation(pJoinTarget(m), 2)) return false;
    }
    return true;
}

void cssCommandDefend::vSetFlow(int32_t mask, cssTransformAI* object, int set) {
    // With flow 6 and mask 2, clearing gives 4 and setting again gives 6. The mounts below switch
    // on set alone, whichever bits the mask holds.
    iCommandFlow = set ? (iCommandFlow | mask) : (iCommandFlow & ~mask);
    // Clearing the bits engages the mounts, setting them releases them.
    cssBodyTransform* b = pBodyOf(object);
    if (!b || !b->pWeapon) return;
    for (int i = 0; i < b->pWeapon->iMountCount; ++i) b->pWeapon->vSetMountMode(i, set ? kMountFree : kMountEngaged);
}

// Returns true when there is nothing to defend with (no object, weapon, mounts or computer), and
// false while the defend goes on, including when it is merely held back.
bool cssCommandDefend::bUpd(float dt, cssTransformAI* object, int) {
    if (!object) return true;
    // Alone in the queue the defend lets the body drift on.
    if (object->iMissionCount() == 1) {
        object->vUpdTranslationScaling(dt);
        // The qualified call runs the base class's motion update directly, bypassing any override
        // in the object's own class.
        object->cssWorldTransform::vUpdMotion(dt, nullptr);
    }
    cssBodyTransform* b = pBodyOf(object);
    if (!b || !b->pWeapon || b->pWeapon->iMountCount == 0 || !b->pComputer) return true;
    if (!bIsFreeToFight(b)) {
        vStandDown(b);
        // Refilling the counter makes the body pick targets on the first update after it is free
        // again.
        iRetarget = iPeriod();
        return false;
    }
    // With a period of 30, a selection leaves 0, the next 30 updates count up to 30 and return,
    // and the 31st selects again. The period is read anew each time, so a changed setting applies
    // to a running count.
    if (iRetarget < iPeriod()) {
        ++iRetarget;
        return false;
    }
    iRetarget = 0;
    cssBodyWeapon* w = b->pWeapon.get();
    auto* formation = dynamic_cast<cssFormation*>(b);
    for (int i = 0; i < w->iMountCount; ++i) {
        if (!w->bIsMountReady(i) && !w->bIsMountAimedAt(i, b)) continue;
        cssBodyTransform* t = pSelectTarget(b, i, nullptr);
        // A mount for which no target is found is skipped, not cleared, so this pass leaves its
        // earlier assignment alone.
        if (!t) continue;
        if (formation)
            formation->bSetMountTarget(i, t);
        else
            b->pComputer->bSetMountTarget(b, i, t);
    }
    return false;
}

namespace {
using CD = cssCommandDefend;
using CE = cssCommandExplode;
using CC = cssCommandCloak;

constexpr const char* kDefender = "  Defender : ";
constexpr const char* kTargetObject = "  TargetObject : ";

// Built on first use and then shared by every defend. The defender is written as a body reference
// and looked up again on loading, since a pointer means nothing in a later session.
const qel::RecordDescription<CD>& DefendRecord() {
    static const qel::RecordDescription<CD> d = [] {
        qel::RecordDescription<CD> r(
            CD::kVersion, CommandBaseParent<CD>(true),
            {qel::value<CD, cssObjectRef>(
                kDefender, [](const CD& c) { return BodyReference(c.prDefender.pGet()); },
                [](CD& c, const cssObjectRef& ref) { c.prDefender.vSet(pFindBodyByReference(ref)); },
                qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}

template <class C>
qel::RecordField<C> TargetObjectField() {
    return bodyReference<&C::TargetObject, C>(kTargetObject, qel::kRecordEndsLine);
}

const qel::RecordDescription<CE>& ExplodeRecord() {
    static const qel::RecordDescription<CE> d = [] {
        qel::RecordDescription<CE> r(CE::kVersion, CommandBaseParent<CE>(true), {TargetObjectField<CE>()});
        r.lead(" ");
        return r;
    }();
    return d;
}

const qel::RecordDescription<CC>& CloakRecord() {
    static const qel::RecordDescription<CC> d = [] {
        // The order of this list is the order in the record: target first, then the cloak value.
        qel::RecordDescription<CC> r(CC::kVersion, CommandBaseParent<CC>(true),
                                     {TargetObjectField<CC>(), qel::field<&CC::iCloak>("  iCloak : ", qel::kRecordEndsLine)});
        r.lead(" ");
        return r;
    }();
    return d;
}

}  // namespace

void cssCommandDefend::vSave(cssStream& s) const { DefendRecord().vDump(*this, s); }

void cssCommandDefend::vLoad(cssStream& s) {
    if (!DefendRecord().bLoad(*this, s)) {
        s.vSetFailed();
        return;
    }
    // The counter is not saved: a loaded defend retargets after a whole period.
    iRetarget = iPeriod();
}

// --- Explode and cloak --------------------------------------------------------------------------

bool cssCommandTargeted::bRefersTo(const cssWorldTransform* object) const {
    // The null test keeps a null argument from matching a command whose target is empty.
    return object && TargetObject.get() == object;
}

// True only when a destroyed target was let go. An empty target gives false, and the update then
// finds no bodies in Targets.
bool cssCommandTargeted::bReleaseDeadRefs() {
    cssBodyTransform* t = TargetObject.get();
    if (!t || !t->bDestroyed) return false;
    TargetObject.vSet(nullptr);
    return true;
}

// Gives the bodies to act on: a formation is replaced by its members, any other body stands for
// itself. The list is empty if the command's type is not ownType or the target is unusable.
std::vector<cssBodyTransform*> cssCommandTargeted::Targets(int32_t ownType) {
    std::vector<cssBodyTransform*> out;
    if (iType != ownType) return out;
    cssBodyTransform* t = TargetObject.get();
    if (!t || t->bDestroyed || t->iTransformType <= 2) return out;
    if (auto* f = dynamic_cast<cssFormation*>(t)) {
        cssBodyTransform* members[kMaxFormationMembers] = {};
        const int n = f->iGetAllMembers(members, kMaxFormationMembers, 0);
        // The array starts zeroed, so a null entry ends the walk even if the count is larger.
        for (int i = 0; i < n && members[i]; ++i) out.push_back(members[i]);
    } else {
        out.push_back(t);
    }
    return out;
}

cssCommandExplode::cssCommandExplode(int32_t type, cssBodyTransform* target) : cssCommandTargeted(type) {
    TargetObject.vSet(target);
}

bool cssCommandExplode::bUpd(float, cssTransformAI* object, int) {
    if (bReleaseDeadRefs() || bCheckLevel(object)) return true;
    // A walk over a snapshot: each destruction may change the members.
    const std::vector<cssBodyTransform*> targets = Targets(COMMAND_EXPLODE);
    std::vector<BodyRef<cssBodyTransform>> held(targets.begin(), targets.end());
    const D3DVECTOR zero(0, 0, 0);
    // Each body is checked again just before its turn, because destroying an earlier one may
    // already have destroyed it.
    for (const BodyRef<cssBodyTransform>& h : held)
        if (cssBodyTransform* b = h.get(); b && !b->bDestroyed) cssBodySystems::iDestroyed(b, &zero, 0.0f, nullptr);
    return true;
}

void cssCommandExplode::vSave(cssStream& s) const { ExplodeRecord().vDump(*this, s); }
void cssCommandExplode::vLoad(cssStream& s) {
    if (!ExplodeRecord().bLoad(*this, s)) s.vSetFailed();
}

cssCommandCloak::cssCommandCloak(int32_t type, int32_t cloak, cssBodyTransform* target)
    : cssCommandTargeted(type), iCloak(cloak) {
    TargetObject.vSet(target);
}

void cssCommandCloak::vSetCloak(cssBodyTransform* b, bool on) { cssBodySubSystem::vSetCloak(b, on); }

bool cssCommandCloak::bUpd(float, cssTransformAI* object, int) {
    if (bReleaseDeadRefs() || bCheckLevel(object)) return true;
    // Any nonzero iCloak switches cloaking on and 0 switches it off, for every member when the
    // target is a formation.
    for (cssBodyTransform* b : Targets(COMMAND_CLOAK)) vSetCloak(b, iCloak != 0);
    return true;
}

void cssCommandCloak::vSave(cssStream& s) const { CloakRecord().vDump(*this, s); }
void cssCommandCloak::vLoad(cssStream& s) {
    if (!CloakRecord().bLoad(*this, s)) s.vSetFailed();
}
