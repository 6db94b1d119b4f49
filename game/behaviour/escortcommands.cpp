// The escort, tow and tow-retire commands and their saved blocks.
#include "game/behaviour/escortcommands.h"

#include <vector>

#include "game/behaviour/behaviourconfig.h"
#include "game/behaviour/commandrecord.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/servers.h"
#include "game/bodies/towingformation.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/movejournal.h"
#include "game/scene/motion/order.h"
#include "game/tables/records.h"
#include "game/tables/tables.h"

namespace {

// Formation kinds (iFormationUsage) the commands tell apart.
constexpr int32_t kDockingFormation = 1;
// bSetUp joins a formation of this kind where it finds one, and takes its member 0 as the unit
// escorted, because that unit is the first one added when the formation is made.
constexpr int32_t kEscortFormation = 6;
// The computer player's AI order of a tug on its way to tow, and the one its
// towing formation takes.
constexpr int32_t kAIActionTowing = 17;
constexpr int32_t kAIActionTowed = 18;

// Gives null for a null body, for one without a parent and for one whose parent is no formation,
// so calls can be chained to look at the formation around a formation.
cssFormation* pFormationOf(const cssBodyTransform* b) {
    return b ? dynamic_cast<cssFormation*>(b->pGetParent()) : nullptr;
}

// Inside teardown and loading a command only lets go of what it holds.
bool bQuietEnd() { return g_bDestroyingBodies || Behaviour_World().bLoading(); }

// The leading missions of a queue that share the first one's priority.
cssMission* pHeadMissionOfType(const cssTransformAI* ai, int32_t type) {
    // A null AI is treated like an empty queue: both give null.
    const cssMission* first = ai ? ai->pGetMission(0) : nullptr;
    if (!first) return nullptr;
    for (int i = 0; i < ai->iMissionCount(); ++i) {
        cssMission* m = ai->pGetMission(i);
        // Relies on the queue being sorted by priority. With priorities 5, 5, 3 the search covers
        // the first two missions, and a match of priority 3 is not reported.
        if (m->iPriority != first->iPriority) break;
        if (m->iType == type) return m;
    }
    return nullptr;
}

// In scenario edit mode a formation's members stand on it at once.
void vSnapOntoFormation(cssFormation* f) {
    // Colocation stays switched on after the members have been moved.
    f->vSetColocate(1);
    for (cssBodyTransform* m : f->pGetMembers()) {
        if (!m) continue;
        vSetPosition(*m, f->TranslationVector);
        // The old position is moved as well, so the jump leaves no difference between the old and
        // the present position.
        m->rPositionOld = f->TranslationVector;
        m->vUpdTranslationMatrix();
    }
}

// The doctrine passed is the one the computer already holds, so its value does not change; the
// call is made for the formation and for the rejoin flag. The escort passes 1 right after making a
// formation, and 0 once a unit has been added or sent to join.
void vApplyFormationDoctrine(cssFormation* f, int rejoin) {
    if (f->pComputer) f->pComputer->vSetDoctrine(f, f->pComputer->iGetDoctrine(), rejoin);
}

// The formation turns as the body it is made about.
void vTakeAttitudeOf(cssFormation* f, const cssBodyTransform* about) {
    f->RotationVector = about->RotationVector;
    f->RotationMatrix = about->RotationMatrix;
    f->vUpdRotationMatrix();
}

// A new formation about the body, facing as it faces, of the owner's.
cssFormation* pNewFormationAbout(cssBodyTransform* about, int owner, int shape, int32_t kind) {
    const D3DVECTOR at = about->TranslationVector;
    // The formation is given its place and a point one matrix row ahead of it. A body at (10, 0,
    // 0) whose row 2 is (0, 0, 1) gives the point (10, 0, 1).
    const D3DVECTOR ahead = at + Row(about->RotationMatrix, 2);
    auto* f = new cssFormation(owner, shape, at, ahead, {}, 0);
    f->iFormationUsage = kind;
    vTakeAttitudeOf(f, about);
    // Kind and attitude are set before the formation is handed to the player units, so it is
    // complete when they receive it.
    Players_Units().vAddBodyTransform(f);
    return f;
}

// A new tow about the body, facing as it faces, of the owner's; a space
// port's tow leaves it at its goal and ends itself.
cssFormation* pNewTowAbout(cssBodyTransform* about, int owner) {
    const D3DVECTOR at = about->TranslationVector;
    auto* tow = new cssTowingFormation(owner, at, at + Row(about->RotationMatrix, 2), 0);
    vTakeAttitudeOf(tow, about);
    // Both tests must hold: a satellite of another unit type, or any other body, gives 0.
    tow->bIsSpacePortTow =
        about->iTransformType == TRANSFORMTYPE_SATELLITE && about->iGetUnitType() == SPACEPORT ? 1 : 0;
    Players_Units().vAddBodyTransform(tow);
    return tow;
}

// The destructors' common part: the unit leaves the formation, and a
// formation left with one member or none is removed by its owner.
void vLeaveFormation(cssFormation* f, cssWorldTransform* me) {
    // A command whose set-up made no formation comes here with null and has nothing to undo.
    if (!f) return;
    auto* unit = dynamic_cast<cssBodyTransform*>(me);
    // Membership is checked first, because the unit may still be on its way to join, or may have
    // left already.
    if (unit && f->iGetMemberIndex(unit) >= 0) f->bRemoveMember(unit);
    // The count is read after the unit has left. An escorted unit with one escort drops from 2 to
    // 1 and the formation goes; with two escorts it drops from 3 to 2 and stays. One already
    // destroyed is not removed again.
    if (!f->bDestroyed && f->iMemberCount() <= 1) Players_Units().vRemoveBody(f->iOwner, f, 1);
}

}  // namespace

// --- Escort ------------------------------------------------------------------------------------------

cssCommandEscort::cssCommandEscort(int32_t type, cssWorldTransform* escorted, cssWorldTransform* escorting)
    : cssCommand(type) {
    // Only the two units are noted here. The formation waits for the first bUpd, which sees from
    // the unset m_Form that the set-up is still to be done.
    m_Escort.vSet(escorted);
    m_Me.vSet(escorting);
}

// Leaves the three handles unset; vLoad fills them from the record.
cssCommandEscort::cssCommandEscort(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

cssCommandEscort::~cssCommandEscort() {
    if (!bQuietEnd()) vLeaveFormation(pGetFormation(), m_Me.pGet());
}

cssFormation* cssCommandEscort::pGetFormation() const { return dynamic_cast<cssFormation*>(m_Form.pGet()); }

bool cssCommandEscort::bRefersTo(const cssWorldTransform*) const { return false; }

// Returns true when the command has nothing more to do: a unit is missing or unsuitable, or a
// group has been split up. False means either that m_Form is now set, or that a group still waits
// for its joiners and bUpd must call again.
bool cssCommandEscort::bSetUp() {
    auto* me = dynamic_cast<cssBodyTransform*>(m_Me.pGet());
    auto* escorted = dynamic_cast<cssBodyTransform*>(m_Escort.pGet());
    if (!me || !escorted || me->iTransformType < 3 || escorted->iTransformType < 3) return true;
    if (auto* group = dynamic_cast<cssFormation*>(me)) {
        // A formation escorts as single escorts once its joiners are in.
        if (group->iJoiningCount != 0) return false;
        // Member 0 is taken each time, since the removal brings the next one to the front. If a
        // removal is refused the loop has to stop, or it would meet the same member for ever.
        while (cssBodyTransform* member = group->pGetMember(0)) {
            if (!group->bRemoveMember(member)) break;
            // Each former member gets an escort mission of its own for the same unit, so the
            // set-up runs again for it alone.
            member->prGiveMission(MISSION_ESCORT, escorted, escorted, {}, 1, 1);
        }
        // m_Form is still unset here, so the destructor finds no formation to leave.
        return true;
    }
    // The unit escorted: the one an escort formation is about, or the whole
    // formation it flies in.
    cssBodyTransform* t = escorted;
    // Picks the body the escort forms about. A unit in an escort formation gives that formation's
    // member 0, and one in a formation of usage 2 gives the whole formation. One in a docking
    // formation (1), or in none, stands for itself.
    if (cssFormation* p = pFormationOf(escorted)) {
        if (p->iFormationUsage == kEscortFormation && p->pGetMember(0))
            t = p->pGetMember(0);
        else if (p->iFormationUsage >= 2)
            t = p;
    }
    // The unit leaves its present formation before it is sent to another, so it does not belong to
    // two.
    if (cssFormation* own = pFormationOf(me)) own->bRemoveMember(me);

    cssFormation* f = nullptr;
    // An escort formation directly around the body, or one level further out, is shared with the
    // escorts already there. A docking formation is left instead, and with any other parent f
    // stays null, so a new formation is made below.
    if (cssFormation* p = pFormationOf(t)) {
        if (p->iFormationUsage == kEscortFormation) {
            f = p;
        } else if (p->iFormationUsage == kDockingFormation) {
            p->bRemoveMember(t);
        } else if (cssFormation* outer = pFormationOf(p); outer && outer->iFormationUsage == kEscortFormation) {
            f = outer;
        }
    }
    if (!f) {
        // The owner is the escorting unit's, which may differ from the escorted body's. The body
        // is added before any escort, which makes it the member 0 that later escorts look for.
        f = pNewFormationAbout(t, me->iOwner, FORMATION_ESCORT, kEscortFormation);
        t->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        f->bAddMember(t, -1);
        vApplyFormationDoctrine(f, 1);
    }
    // From here on bUpd takes the set-up as done and does not call it again.
    m_Form.vSet(f);
    cssMission* escort = pHeadMissionOfType(me, MISSION_ESCORT);
    // The flag raised here is cleared by vWatch once the join mission has left the queue.
    if (escort) escort->vSetFlow(0x4, me, 1);
    // In edit mode there is no flight to the formation: the unit becomes a member at once, and its
    // escort mission is raised one priority, from 2 to 3 for example.
    if (g_BehaviourConfig.flag_scenario_edit_mode) {
        f->bAddMember(me, -1);
        vSnapOntoFormation(f);
        if (escort) me->vSetMissionPriority(escort, escort->iPriority + 1);
    } else {
        const cssMission* head = me->pGetMission(0);
        // The join mission takes the head's priority, so it stands in the same leading group as
        // the escort mission. An empty queue gives -1.
        const int32_t priority = head ? head->iPriority : -1;
        auto* join = new cssMission(MISSION_JOINFORMATION, f, f, cssTargetArg::Int(1), me);
        me->vInsertMission(join, priority);
    }
    vApplyFormationDoctrine(f, 0);
    return false;
}

void cssCommandEscort::vWatch() {
    auto* me = dynamic_cast<cssBodyTransform*>(m_Me.pGet());
    // While the join mission is still in the queue the unit is under way, and nothing is adjusted.
    if (!me || me->bDestroyed || me->prFindMission(MISSION_JOINFORMATION)) return;
    cssMission* escort = pHeadMissionOfType(me, MISSION_ESCORT);
    if (!escort) return;
    // Once in the formation the escort runs beside the membership.
    escort->vSetFlow(0x4, me, 0);
    // The escort mission follows the priority of the membership: belong at 3 and escort at 2 makes
    // both 3. The priority is written straight into the mission, so the queue must be sorted
    // again, as pHeadMissionOfType depends on its order.
    if (const cssMission* belong = me->prFindMission(MISSION_BELONG); belong && belong->iPriority != escort->iPriority) {
        escort->iPriority = belong->iPriority;
        me->vSortMissions();
    }
}

bool cssCommandEscort::bUpd(float, cssTransformAI*, int) {
    bFirstUpd = 0;
    // bWasSet tells a formation never made from one that was made and is now gone. Without that
    // test, losing the formation would start the set-up afresh instead of ending the command.
    if (!m_Form.pGet() && !m_Form.bWasSet()) {
        if (bSetUp()) return true;
        // A formation told to escort waits here for its joiners.
        if (!m_Form.pGet()) return false;
    }
    vWatch();
    cssWorldTransform* f = m_Form.pGet();
    // True ends the command: first when the formation is gone, then when the escorted unit is. The
    // destructor then takes the unit out.
    if (!f || f->bDestroyed) return true;
    cssWorldTransform* escorted = m_Escort.pGet();
    if (!escorted || escorted->bDestroyed) {
        m_Escort.vReset();
        return true;
    }
    return false;
}

const qel::RecordDescription<cssCommandEscort>& cssCommandEscort::EscortRecord() {
    using C = cssCommandEscort;
    // Built once, on first use, and shared by saving and loading. The fields are written and read
    // in this order, so changing it changes the saved form.
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(1, CommandBaseParent<C>(true),
                                    {HandleReference<C, &C::m_Escort>("  EscortObject : "), HandleReference<C, &C::m_Me>("  MeObject : "),
                                     HandleReference<C, &C::m_Form>("  Form_id : ")});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandEscort::vSave(cssStream& s) const { EscortRecord().vDump(*this, s); }

void cssCommandEscort::vLoad(cssStream& s) {
    // A record that cannot be read marks the stream as failed, which is how the caller learns of
    // it, since vLoad returns nothing.
    if (!EscortRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Tow ---------------------------------------------------------------------------------------------

cssCommandTow::cssCommandTow(int32_t type, cssWorldTransform* towed, cssWorldTransform* tug, int joinNow)
    : cssCommand(type) {
    // With no living object the handles stay unset, and the first bUpd ends the command because
    // there is no formation.
    if (!towed || towed->bDestroyed) return;
    m_Tow.vSet(towed);
    if (tug) m_Me.vSet(tug);
    auto* o = dynamic_cast<cssBodyTransform*>(towed);
    auto* u = dynamic_cast<cssBodyTransform*>(tug);
    // Unlike the escort, the tow is set up at once in the constructor. If either body is missing
    // or its transform type is 2 or less, m_Form stays unset and the first bUpd ends the command.
    if (o && u && o->iTransformType > 2 && u->iTransformType > 2) vSetUp(o, u, joinNow);
}

cssCommandTow::cssCommandTow(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

void cssCommandTow::vSetUp(cssBodyTransform* o, cssBodyTransform* u, int joinNow) {
    const cssWeaponStats* tractor = u->pUnitType ? u->pUnitType->pTractor : nullptr;
    // A tug without a tractor of its own uses beam index 0.
    const int index = tractor ? tractor->iBlasterType : 0;
    m_Tractor.vSet(Body_Effects().prCreateTractor(index, u->iOwner, u, o));
    if (cssFormation* own = pFormationOf(u)) own->bRemoveMember(u);

    cssFormation* f = pFormationOf(o);
    // A tow already around the object is kept, so a second tug joins the first one's formation.
    // Any other formation loses the object, and a new tow is made.
    if (f && f->iFormationUsage != kTowingFormationUsage) {
        f->bRemoveMember(o);
        f = nullptr;
    }
    if (!f) {
        f = pNewTowAbout(o, u->iOwner);
        const cssBodyComputer* uc = u->pComputer.get();
        // The computer player's order is passed on only when the tug itself is under the towing
        // order. The tow then gets a fresh record, replacing any it had.
        if (f->pComputer && uc && uc->pAIOrder && uc->pAIOrder->iAction == kAIActionTowing) {
            f->pComputer->pAIOrder.reset(new stcAIOrder());
            f->pComputer->pAIOrder->iAction = kAIActionTowed;
        }
        f->bAddMember(o, -1);
    }
    // With joinNow the tug is a member at once; otherwise it gets a mission to fly there. In a new
    // tow the object has been added before it either way.
    if (joinNow)
        f->bAddMember(u, -1);
    else
        u->prGiveMission(MISSION_JOINFORMATION, f, f, cssTargetArg::Int(1), 1, 1);
    if (g_BehaviourConfig.flag_scenario_edit_mode) vSnapOntoFormation(f);
    vApplyFormationDoctrine(f, 0);
    m_Form.vSet(f);
    // The tug's head mission goes behind the others. Alone in the queue it
    // stays where it is: taking it out would refill the queue with the free
    // mission, which takes the tug out of the formation it just joined.
    if (u->iMissionCount() > 1)
        if (cssMission* head = u->prTakeMissionAt(0)) u->iAddMission(head);
}

cssCommandTow::~cssCommandTow() {
    if (bQuietEnd()) return;
    // The tug leaves first, which may remove the whole formation; after that the beam is
    // destroyed, unless it already has been.
    vLeaveFormation(pGetFormation(), m_Me.pGet());
    if (cssWorldTransform* beam = m_Tractor.pGet(); beam && !beam->bDestroyed) {
        m_Tractor.vReset();
        if (auto* ref = dynamic_cast<cssReference*>(beam)) ref->bDestroy(false);
    }
}

cssFormation* cssCommandTow::pGetFormation() const { return dynamic_cast<cssFormation*>(m_Form.pGet()); }

bool cssCommandTow::bRefersTo(const cssWorldTransform*) const { return false; }

bool cssCommandTow::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    cssWorldTransform* f = m_Form.pGet();
    if (!f || f->bDestroyed) return true;
    cssWorldTransform* towed = m_Tow.pGet();
    if (towed && !towed->bDestroyed) {
        // The qualified name calls the base class's motion update directly and passes by any
        // override in the body's own class.
        if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
        return false;
    }
    m_Tow.vReset();
    return true;
}

const qel::RecordDescription<cssCommandTow>& cssCommandTow::TowRecord() {
    using C = cssCommandTow;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(1, CommandBaseParent<C>(true),
                                    {HandleReference<C, &C::m_Tow>("  TowObject : "), HandleReference<C, &C::m_Me>("  MeObject : "),
                                     HandleReference<C, &C::m_Tractor>("  tractor_id : "), HandleReference<C, &C::m_Form>("  Form_id : ")});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandTow::vSave(cssStream& s) const { TowRecord().vDump(*this, s); }

void cssCommandTow::vLoad(cssStream& s) {
    if (!TowRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Tow-retire request --------------------------------------------------------------------------

cssCommandRequestTowRetire::cssCommandRequestTowRetire(int32_t type, cssWorldTransform* towed) : cssCommand(type) {
    // Left unset when no object is given, so that bUpd can tell a request without an object from
    // one whose object is gone.
    if (towed) m_Tow.vSet(towed);
}

cssCommandRequestTowRetire::cssCommandRequestTowRetire(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

bool cssCommandRequestTowRetire::bRefersTo(const cssWorldTransform*) const { return false; }

namespace {

// The first unit type of the race with the unit type id.
cssUnitType* pRaceUnitType(int race, int id) {
    // Entries without data or without a frame are skipped, and null is returned when the race has
    // no such type.
    for (cssNode* n = pGetUnitTypeList(race); n; n = n->pNext) {
        auto* type = static_cast<cssUnitType*>(n->pData);
        if (type && type->pFrame && type->pFrame->iSpecType == id) return type;
    }
    return nullptr;
}

// A platform asks for a tug: one is launched from where the platform was
// sent, and told to reach the platform and take it in tow.
void vSendTug(cssBodyTransform* platform) {
    // Without a reach mission that holds an order with a command, there is no place to launch
    // from, and no tug is sent.
    const cssMission* reach = platform->prFindMission(MISSION_REACH);
    const cssCommand* move = reach && reach->orders.size() && reach->orders.front().commands.size()
                                 ? &reach->orders.front().commands.front()
                                 : nullptr;
    auto* from = move ? dynamic_cast<cssBodyTransform*>(move->prGetTarget()) : nullptr;
    cssUnitType* tug = move ? pRaceUnitType(platform->iRaceId, TUG_SHIP) : nullptr;
    cssBodyTransform* launched = tug ? Players_Units().prLaunchUnit(platform->iOwner, tug, from) : nullptr;
    if (!launched) return;
    // The tug first flies to the platform and then runs the same request itself. Being a tug, it
    // takes the other branch of bUpd there.
    launched->iAddMission(new cssMission(MISSION_REACH, platform, platform, {}, launched));
    launched->iAddMission(new cssMission(MISSION_REQUEST_TOW_RETIRE, platform, platform, {}, launched));
}

}  // namespace

bool cssCommandRequestTowRetire::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    auto* b = dynamic_cast<cssBodyTransform*>(body);
    cssWorldTransform* towed = m_Tow.pGet();
    // An object that was given and is now gone ends the request, but one never given does not: a
    // platform may ask without naming any.
    if (!b || b->iTransformType < 9 || b->bDestroyed || (m_Tow.bWasSet() && (!towed || towed->bDestroyed)))
        return true;
    const int type = b->iGetUnitType();
    // The range test relies on the platform types standing next to each other in the enumeration.
    if (type >= GUN_PLATFORM && type <= MISSILE_PLATFORM) {
        vSendTug(b);
    } else if (type == TUG_SHIP) {
        if (auto* object = dynamic_cast<cssBodyTransform*>(towed)) {
            object->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
            b->iAddMission(new cssMission(MISSION_TOW, object, object, cssTargetArg::Int(1), b));
        }
        // The tug's parent is read after the tow mission has been added, so a formation it has
        // entered by then is the one sent to retire. With no parent formation nothing is sent.
        if (cssFormation* f = pFormationOf(b)) f->prGiveMission(MISSION_RETIRE, {}, {}, {}, 1, 1);
    }
    return true;
}

const qel::RecordDescription<cssCommandRequestTowRetire>& cssCommandRequestTowRetire::RetireRecord() {
    using C = cssCommandRequestTowRetire;
    static const qel::RecordDescription<C> d = [] {
        qel::RecordDescription<C> r(
            1, CommandBaseParent<C>(true),
            {HandleReference<C, &C::m_Tow>("  TowObject : ")});
        r.lead(" ");
        return r;
    }();
    return d;
}

void cssCommandRequestTowRetire::vSave(cssStream& s) const { RetireRecord().vDump(*this, s); }

void cssCommandRequestTowRetire::vLoad(cssStream& s) {
    if (!RetireRecord().bLoad(*this, s)) s.vSetFailed();
}
