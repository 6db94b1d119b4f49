// The steal and repair commands and their saved blocks.
#include "game/behaviour/theftcommands.h"

#include <algorithm>
#include <vector>

#include "game/behaviour/commandrecord.h"
#include "game/behaviour/workcommands.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/character.h"
#include "game/bodies/characteranimation.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/ship.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/mission.h"
#include "game/tables/records.h"

namespace {

// The animation sequences and particle scripts of boarding.
constexpr int kSeqBoarding = SEQ_BOARDING;
constexpr int kSeqSabotage = SEQ_ENTERING;
constexpr int kScriptSabotage = 0;
constexpr int kScriptBoarding = 1;
// A sabotage blows its charge this much above the centre point.
constexpr float kSabotageRise = 1.2f;

// The test is a closed range, so it relies on the commando types having consecutive values; a type
// numbered between them would count as a commando too.
bool bIsCommando(int type) { return type >= COMMANDO && type <= COMMANDO5; }

// A body that is no character, or has no animation control, is passed over silently, so callers
// need not check what kind of body the commando is.
void vSetSequence(cssBodyTransform* b, int sequence) {
    auto* character = dynamic_cast<cssCharacter*>(b);
    if (character && character->pControl) character->pControl->bSetSequence(sequence);
}

// A transport's launched pods are forgotten (its pods are spent on the capture).
void vForgetPods(cssBodyTransform* transport) {
    // A transport without a subsystem or without detachables has no pods to forget.
    cssBodyDetachable* silos = transport->pSubSystem ? transport->pSubSystem->pDetachable.get() : nullptr;
    if (silos) silos->vClearDeploys();
}

// A unit type's repair tool (a weapon record of the repair-beam kind); null for none.
const cssWeaponStats* pRepairTool(const cssUnitType* type) {
    // The weapon slots are searched first, then the tractor, then the special weapon, and the
    // first repair beam found wins. The null check lets vMakeBeam pass a builder's type without
    // testing it.
    if (!type) return nullptr;
    for (const cssWeaponSlot& slot : type->aWeaponSlots)
        if (slot.pWeapon && slot.pWeapon->iType == WEAPON_REPAIR_BEAM) return slot.pWeapon;
    for (const cssWeaponStats* w : {type->pTractor, type->pSpecialWeapon})
        if (w && w->iType == WEAPON_REPAIR_BEAM) return w;
    return nullptr;
}

}  // namespace

// --- Steal -------------------------------------------------------------------------------------------

cssCommandSteal::cssCommandSteal(int32_t type, cssWorldTransform* victim, int32_t marker)
    : cssCommand(type), iMarkerRef(marker) {
    m_Steal.vSet(victim);
}

cssCommandSteal::cssCommandSteal(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

// The null check matters once the victim was dropped: the empty handle yields null, which would
// otherwise match a null object.
bool cssCommandSteal::bRefersTo(const cssWorldTransform* object) const { return object && m_Steal.pGet() == object; }

// Only the present victim can be replaced. A null `to` empties the handle, and the next bUpd then
// ends the command.
bool cssCommandSteal::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR*) {
    if (!from || m_Steal.pGet() != from) return false;
    m_Steal.vSet(to);
    return true;
}

// Runs once the capture amount is used up. The owner stays as it was; the victim suffers system
// hits and a charge, and the commando is moved over to it.
void cssCommandSteal::vSabotage(cssBodyTransform* commando, cssBodyTransform* victim) {
    Body_iMarkSystemsHit(victim, 2);
    D3DVECTOR centre(0, 0, 0);
    float size = 0.0f;
    // Without a centre point the charge is left out, but the script, the change of parent and the
    // capture mark still follow. The rise multiplies the centre's height: a centre of (0, 1, 5)
    // puts the charge at the victim's position plus (0, 1.2, 5).
    if (Body_bCentrePoint(victim, &centre, &size)) {
        const D3DVECTOR at = victim->TranslationVector + D3DVECTOR(centre.x, centre.y * kSabotageRise, centre.z);
        Body_vBlowCharge(victim->iOwner, at, size, true);
    }
    if (auto* shown = dynamic_cast<cssBody*>(victim))
        Body_Effects().bCreateParticleScript(kScriptSabotage, shown, false, 1.0f);
    vSetSequence(commando, kSeqSabotage);
    // The commando stays with the ship it took: its carrier lets go of it.
    if (auto* character = dynamic_cast<cssCharacter*>(commando)) {
        // The old parent has to be read before prParent is overwritten below. The carrier's
        // reference is cleared only if it names this commando, so one to another body survives.
        if (auto* carrier = dynamic_cast<cssShip*>(character->prParent.get());
            carrier && carrier->prSpecialRef.get() == commando)
            carrier->prSpecialRef.vSet(nullptr);
        character->prParent.vSet(victim);
    }
    // bBoard has already turned away victims without a computer, so the pointer holds here.
    victim->pComputer->fCaptureAmount = -1.0f;
}

// Pods and transports hand the victim to their owner; a commando goes to vSabotage instead. Only a
// pod receives new missions afterwards.
void cssCommandSteal::vTake(cssBodyTransform* b, cssBodyTransform* victim) {
    const int type = b->iGetUnitType();
    const bool pod = bIsTroopPod(type), transport = bIsTroopTransport(type);
    if (pod && b->pUnitDyn) b->pUnitDyn->fSpecial[0] = 0.0f;
    if (transport) vForgetPods(b);
    if (pod || transport)
        Players_Units().vCaptureBody(b->iOwner, victim);
    else
        vSabotage(b, victim);
    if (pod) {
        // For a light carrier of race 0 or 1 the pod waits on the exit before it reattaches, so
        // the wait is given first. With race 2, or another type of victim, it gets the reattach
        // mission alone.
        const int victimType = victim->iGetUnitType();
        if ((victimType == LIGHT_CARRIER || victimType == LIGHT_CARRIER2) && victim->iRaceId <= 1)
            b->prGiveMission(MISSION_WAITON_EXIT, victim, victim, {}, 1, 1);
        b->iAddMission(new cssMission(MISSION_REATTACH, {}, {}, {}, b));
    }
    if (transport) vForgetPods(b);
}

// Returning false means the boarder needs another update, true ends the whole command. The checks
// run from the boarder to the victim, and the amounts are touched only after all of them have
// passed.
bool cssCommandSteal::bBoard(cssBodyTransform* b, cssBodyTransform* victim) {
    b->rTranslationSpeed = D3DVECTOR(0, 0, 0);
    const int type = b->iGetUnitType();
    // Bodies outside this span of types are held still but do no boarding, and they do not end the
    // command.
    if (!b->pUnitType || type < TROOP_TRANSPORT || type > COMMANDO5) return false;
    const bool commando = bIsCommando(type);
    // The flag belongs to the command, not to the boarder. A transport has nothing to start and
    // leaves it set.
    if (m_bFirst) {
        if (commando) {
            vSetSequence(b, kSeqBoarding);
            m_bFirst = 0;
        } else if (bIsTroopPod(type)) {
            if (auto* shown = dynamic_cast<cssBody*>(b))
                Body_Effects().bCreateParticleScript(kScriptBoarding, shown, true, 1.0f);
            m_bFirst = 0;
        }
    }
    if (!Behaviour_bValidOwner(b->iOwner)) return true;
    // Troops do not board their own side, nor an enemy still fighting:
    // they are spent; a commando stays in play.
    if (b->iTeamId == victim->iTeamId) {
        if (!commando) b->bDestroy(false);
        return true;
    }
    // A victim without a computer cannot be worn down; the boarder keeps waiting and is not used
    // up.
    cssBodyComputer* computer = victim->pComputer.get();
    if (!computer) return false;
    if (!computer->bIsDisabled) {
        if (!commando) b->bDestroy(false);
        return true;
    }
    // Missing frame stats count as rates of zero, so such a boarder makes no progress.
    const cssFrameDynamicStats* rates = b->frameStats.empty() ? nullptr : &b->frameStats[0];
    // With a capture amount of 10 and a rate of 4 the updates leave 6, 2 and -2, so the third one
    // takes the victim. Only the energy is held at zero; the capture amount may fall below it.
    computer->fCaptureAmount -= rates ? rates->fCaptureRate : 0.0f;
    computer->fDisabledAmount = std::max(0.0f, computer->fDisabledAmount - (rates ? rates->fDisableRate : 0.0f));
    if (computer->fCaptureAmount > 0.0f) return false;
    vTake(b, victim);
    return true;
}

// A missing or destroyed victim ends the command. Otherwise the members take their turns in order,
// and the first one that is done ends it for the group, so the members after it get no turn in
// that update.
bool cssCommandSteal::bUpd(float, cssTransformAI* body, int) {
    cssWorldTransform* target = m_Steal.pGet();
    if (!target || target->bDestroyed) {
        m_Steal.vReset();
        bFirstUpd = m_bFirst;
        return true;
    }
    auto* victim = dynamic_cast<cssBodyTransform*>(target);
    bool done = false;
    if (victim)
        for (cssBodyTransform* b : Behaviour_ActingBodies(body))
            if (b && !b->bDestroyed && bBoard(b, victim)) {
                done = true;
                break;
            }
    // The base block carries the flag into a saved game.
    bFirstUpd = m_bFirst;
    return done;
}

const qel::RecordDescription<cssCommandSteal>& cssCommandSteal::StealRecord() {
    using C = cssCommandSteal;
    // Built at the first call and shared by vSave and vLoad, which keeps the labels and their
    // order the same in both directions.
    static const qel::RecordDescription<C> d = BlankSeparatedRecord<C>(
        1, {HandleReference<C, &C::m_Steal>("  StealObject : "), qel::field<&C::iMarkerRef>("  iMarkerRef : ")});
    return d;
}

void cssCommandSteal::vSave(cssStream& s) const { StealRecord().vDump(*this, s); }

void cssCommandSteal::vLoad(cssStream& s) {
    // A block that does not match marks the stream as failed, which is how the caller learns of
    // it.
    if (!StealRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Repair ------------------------------------------------------------------------------------------

cssCommandRepair::cssCommandRepair(int32_t type, cssWorldTransform* target) : cssCommand(type) {
    m_Repair.vSet(target);
}

cssCommandRepair::cssCommandRepair(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

cssCommandRepair::~cssCommandRepair() {
    // The beam may have been destroyed before the command, so only a living one is told to end.
    if (auto* beam = dynamic_cast<cssBodyTransform*>(m_Beam.pGet()); beam && !beam->bDestroyed)
        Body_Effects().vEndRepairBeam(beam);
    m_Beam.vReset();
    m_Repair.vReset();
}

bool cssCommandRepair::bRefersTo(const cssWorldTransform* object) const {
    return object && (m_Repair.pGet() == object || m_Beam.pGet() == object);
}

// Without a repair tool no beam is made and the handle stays empty; the repair itself goes on. The
// beam starts from the middle of the first nozzle node's box: corners (1, 2, 3) and (3, 4, 5) give
// (2, 3, 4). A builder without such a node uses (0, 0, 0).
void cssCommandRepair::vMakeBeam(cssBodyTransform* builder, cssBodyTransform* target) {
    if (!pRepairTool(builder->pUnitType)) return;
    D3DVECTOR nozzle(0, 0, 0);
    if (auto* shown = dynamic_cast<cssBody*>(builder)) {
        const std::vector<BodyNode*> nozzles =
            cssBodyComponentLookup::ppvGetTypedAliases(&shown->model, "NOZL", MESHALIAS_TRANSFORM);
        if (!nozzles.empty() && nozzles.front()) nozzle = (nozzles.front()->rMin + nozzles.front()->rMax) * 0.5f;
    }
    m_Beam.vSet(Body_Effects().prCreateRepairBeam(builder->iOwner, builder, nozzle, target));
}

// True ends the command, either because the target or builder does not qualify or because the hull
// is full. Both are checked again at each update, so a target that can no longer be attacked stops
// the repair midway.
bool cssCommandRepair::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    cssWorldTransform* object = m_Repair.pGet();
    if (!object || object->bDestroyed) {
        m_Repair.vReset();
        return true;
    }
    auto* target = dynamic_cast<cssBodyTransform*>(object);
    if (!target || !target->pComputer || !CanBeAttacked(nullptr, target, false)) return true;
    auto* builder = dynamic_cast<cssBodyTransform*>(body);
    if (!builder || builder->iGetUnitType() != BUILDER) return true;
    // Asked at each update, so a beam is made whenever the handle is empty.
    if (!m_Beam.pGet()) vMakeBeam(builder, target);
    const int owner = Behaviour_bValidOwner(target->iOwner) ? target->iOwner : builder->iOwner;
    Players_Units().vAddRepairAmount(owner, target, builder);
    // The hull is compared after this update's repair, so the body is re-enabled in the same
    // update that fills it.
    if (target->fHull() < target->fMaxHull()) return false;
    target->bSetDisabled(0, 1);
    return true;
}

const qel::RecordDescription<cssCommandRepair>& cssCommandRepair::RepairRecord() {
    using C = cssCommandRepair;
    // The beam's handle is saved beside the target's, so a loaded command can still refer to its
    // beam.
    static const qel::RecordDescription<C> d = BlankSeparatedRecord<C>(
        1, {HandleReference<C, &C::m_Repair>("  RepairObject : "), HandleReference<C, &C::m_Beam>("  RepairBeam : ")});
    return d;
}

void cssCommandRepair::vSave(cssStream& s) const { RepairRecord().vDump(*this, s); }

void cssCommandRepair::vLoad(cssStream& s) {
    if (!RepairRecord().bLoad(*this, s)) s.vSetFailed();
}
