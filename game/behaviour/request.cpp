// The request command: each kind acts once on the tick it runs (the full
// repair runs for up to the repair wait, a leave waits for its body to be
// complete), and its saved block carries what the kind acts on.
#include "game/behaviour/request.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "game/behaviour/colocate.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/bodies/body.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/computer.h"
#include "game/bodies/doors.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/formation.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/shell/config/settings.h"

namespace {

using CR = cssCommandRequest;

// These kinds keep a counted handle in m_Target, and bReleaseDeadRefs ends them when that handle
// is empty. The second test is a range, so it relies on the order of the request constants: a kind
// placed between membership and exit interior would join this group.
bool bRequestHoldsWorldTarget(int32_t type) {
    return type == COMMAND_REQUEST_OCCUPANCY || type == COMMAND_REQUEST_VACANCY ||
           (type >= COMMAND_REQUEST_MEMBERSHIP && type <= COMMAND_REQUEST_EXIT_INTERIOR);
}
// For these kinds the object acted on is in m_Move, not m_Target, and prGetTarget and
// bReleaseDeadRefs choose the handle by this test. It too depends on the order of the constants.
bool bRequestActsOnSecond(int32_t type) {
    return type == COMMAND_REQUEST_ATTACH ||
           (type >= COMMAND_REQUEST_REPAIR_FULL && type <= COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES);
}
// These two kinds name another command by its id instead of holding an object, so their reference
// is dead when the id is negative.
bool bRequestSetsOffsets(int32_t type) {
    return type == COMMAND_REQUEST_INIT_COLOCATE || type == COMMAND_REQUEST_INIT_REACH_STAY;
}

// Gives null for a null carrier, an object that is not a body, a destroyed body and a body without
// doors, so callers need a single test.
cssBodyDoor* pRequestDoor(cssWorldTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b && !b->bDestroyed ? b->pDoor : nullptr;
}

// A hatch: a door whose mesh name begins with "DOO", in any case.
bool bRequestDoorIsHatch(const BodyNode& node) {
    // A node without a name of its own is judged by its part name.
    const std::string& name = node.name.empty() ? node.partName : node.name;
    // The loop below reads three characters, so a shorter name must be refused first.
    if (name.size() < 3) return false;
    // The cast to unsigned char matters: toupper is undefined for a negative char, which a
    // non-ASCII name could give.
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(name[i])) != "DOO"[i]) return false;
    return true;
}

// A body: an object of kind above the camera transform.
bool bRequestIsBody(const cssWorldTransform* w) { return w && w->iTransformType > 2; }

// The placement of the unit relative to a reference, in the reference's
// frame: its position and a point 100 ahead of it.
void vRequestRelativePlacement(const cssWorldTransform* unit, const cssWorldTransform* ref, D3DVECTOR* move,
                               D3DVECTOR* face) {
    // Both vectors start in world axes; the dot products with the reference's three rows then turn
    // them into its own frame. With the reference at (10, 0, 0) and unrotated, and the unit at
    // (15, 0, 0) facing along z, move becomes (5, 0, 0) and face (5, 0, 100).
    const D3DVECTOR d = unit->TranslationVector - ref->TranslationVector;
    const D3DVECTOR ahead = d + rMatrixRow(unit->RotationMatrix, 2) * 100.0f;
    const D3DMATRIX& r = ref->RotationMatrix;
    *move = D3DVECTOR(fDotProduct(d, rMatrixRow(r, 0)), fDotProduct(d, rMatrixRow(r, 1)), fDotProduct(d, rMatrixRow(r, 2)));
    *face = D3DVECTOR(fDotProduct(ahead, rMatrixRow(r, 0)), fDotProduct(ahead, rMatrixRow(r, 1)),
                      fDotProduct(ahead, rMatrixRow(r, 2)));
}

// Restocking: the silos are refilled and mines bought for the frame's stock
// from the owner's resources; an escape pod hands its hero back.
void vRequestRestock(cssBodyTransform* b) { cssBodySystems::vDeployMines(b); }

// The reloadable mounts of a weapon component (its torpedo tubes, each
// with its loaded mark): every wait / n ticks of a repair the first empty
// one is loaded. True when all of them are loaded.
bool bRequestReloadTubes(cssBodyWeapon& w, int ticksLeft, int wait) {
    // A component without tubes counts as loaded, so it does not hold up the repair; this also
    // keeps n from being a zero divisor below.
    const int n = w.iTorpedoMounts;
    if (n <= 0) return true;
    // The tubes sit just before the mine mounts at the end of the list. With 10 mounts, 2 of them
    // for mines and 3 for torpedoes, first is 5 and the tubes are 5, 6 and 7.
    const int first = w.iMountCount - w.iMineMounts - n;
    // Counts that do not fit the mount list are treated as nothing to load, because the lambda
    // below indexes the list without a check.
    if (first < 0 || first + n > static_cast<int>(w.ppMounts.size())) return true;
    auto loaded = [&](int k) { return (w.ppMounts[static_cast<size_t>(first + k)]->uDrawFlags & 1u) != 0; };
    // A period shorter than a tick reloads every tick.
    const int period = std::max(1, wait / n);
    // With a wait of 300 and 3 empty tubes the period is 100, so one tube is loaded when 300, 200
    // and 100 ticks are left. The break keeps it to one tube per period.
    if (ticksLeft % period == 0)
        for (int k = 0; k < n; ++k)
            if (!loaded(k)) {
                w.ppMounts[static_cast<size_t>(first + k)]->uDrawFlags |= 1u;
                break;
            }
    // Checked after the loading step, so the tick that loads the last tube already reports
    // completion.
    for (int k = 0; k < n; ++k)
        if (!loaded(k)) return false;
    return true;
}

// The saved form, one description for both stream forms: the base block,
// the first parameter, then by kind what it acts on.
bool bIsDoorAnimation(const CR& c) { return c.iType == COMMAND_REQUEST_UVANIM; }
bool bIsAttach(const CR& c) { return c.iType == COMMAND_REQUEST_ATTACH; }
bool bIsOffsets(const CR& c) { return bRequestSetsOffsets(c.iType); }
// The range of bRequestActsOnSecond without the attach, which has its own layout with a bay
// number.
bool bIsResourceKind(const CR& c) {
    return c.iType >= COMMAND_REQUEST_REPAIR_FULL && c.iType <= COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES;
}
// Covers the kinds after the door animation up to exit interior, apart from the attach. These
// bounds decide which fields are in the saved block, so moving a constant changes what is written
// and read for it.
bool bIsTargetKind(const CR& c) {
    return c.iType > COMMAND_REQUEST_UVANIM && c.iType <= COMMAND_REQUEST_EXIT_INTERIOR &&
           c.iType != COMMAND_REQUEST_ATTACH;
}

// Takes the list by value, appends the group that qel::when returns and hands back the longer
// list. The order of the calls is therefore the order of the fields in the record.
template <class F>
std::vector<qel::RecordField<CR>> RequestFields(std::vector<qel::RecordField<CR>> a, F&& more) {
    for (auto& f : more) a.push_back(f);
    return a;
}

// The second object; a line ends after it in the door animation and the
// attach.
qel::RecordField<CR> SecondField(unsigned flags) {
    // The object travels as a reference instead of a pointer: SecondReference makes it on saving
    // and vTakeSecond looks the body up again on loading.
    return qel::value<CR, cssObjectRef>(
        " Move_id: ", [](const CR& c) { return c.SecondReference(); },
        [](CR& c, const cssObjectRef& ref) { c.vTakeSecond(ref); }, flags);
}

// Built once, on the first call, and then shared by vSave and vLoad, so both follow the same field
// order. The conditions test iType, so a request must have its kind before its kind-specific
// fields can be handled.
const qel::RecordDescription<CR>& RequestRecord() {
    static const qel::RecordDescription<CR> d = [] {
        // This one is present for every kind; what follows depends on the conditions.
        std::vector<qel::RecordField<CR>> fields = {
            qel::field<&CR::iDirection>(" iDirection: ", qel::kRecordEndsLine)};
        fields = RequestFields(fields, qel::when<CR>(&bIsDoorAnimation, {qel::field<&CR::iSpecial>(" iSpecial: "),
                                                                         SecondField(qel::kRecordEndsLine)}));
        // The bay is iDirection again under another label, so an attach record carries the same
        // member twice.
        fields = RequestFields(fields, qel::when<CR>(&bIsAttach, {qel::field<&CR::iDirection>(" iBay: "),
                                                                  SecondField(qel::kRecordEndsLine)}));
        // The command is saved by id, since prFindTargetCommand searches for it again when the
        // request runs.
        fields = RequestFields(
            fields, qel::when<CR>(&bIsOffsets, {qel::value<CR, int32_t>(
                                                   " Command_id: ", [](const CR& c) { return c.iTargetCommandId(); },
                                                   [](CR& c, const int32_t& id) { c.vSetCommandId(id); },
                                                   qel::kRecordEndsLine)}));
        // For a full repair iSpecial is the number of ticks left, so a repair saved halfway
        // carries on from its countdown.
        fields = RequestFields(fields, qel::when<CR>(&bIsResourceKind,
                                                     {SecondField(0), qel::field<&CR::iSpecial>(
                                                                          " iSpecial: ", qel::kRecordEndsLine, 2)}));
        // Loading goes through vTakeTarget, which sets the counting mode of the handle before it
        // fills it.
        fields = RequestFields(
            fields, qel::when<CR>(&bIsTargetKind,
                                  {qel::value<CR, cssObjectRef>(
                                       " id: ", [](const CR& c) { return c.TargetReference(); },
                                       [](CR& c, const cssObjectRef& ref) { c.vTakeTarget(ref); }),
                                   qel::field<&CR::iSpecial>(" iSpecial: ", qel::kRecordEndsLine)}));
        qel::RecordDescription<CR> r(CR::kVersion, CommandBaseParent<CR>(true), fields);
        r.lead(" ");
        return r;
    }();
    return d;
}

}  // namespace

// --- Construction -------------------------------------------------------------------------------------

cssCommandRequest::cssCommandRequest(int32_t type, cssWorldTransform* target, int32_t direction, int32_t special,
                                     cssWorldTransform* second)
    : cssCommand(type), iSpecial(special), iDirection(direction) {
    // The counting mode has to be settled before m_Target.vSet below, so that the handle is filled
    // under the right mode.
    m_Target.bCounted = bHoldsTarget();
    // The attach is left out of the swap: it takes its carrier from the second parameter and keeps
    // the special value it was given.
    if (bRequestActsOnSecond(iType) && iType != COMMAND_REQUEST_ATTACH) {
        // The repair and resource requests act on their target as the second
        // object and wait up to the repair wait.
        second = target;
        target = nullptr;
        // Replaces whatever special value was passed. bUpdRepairFull counts it down, one per tick.
        iSpecial = g_Settings.Bodies.repair_wait;
    }
    // Set only after the swap above, so a repair or resource request leaves m_Target empty and
    // holds its object in m_Move.
    m_Target.vSet(target);
    m_Move.vSet(second);
}

// Used where the request acts on another command. Its id is kept, not its address, so the command
// may move or vanish before the request runs; a null command gives -1, which bReleaseDeadRefs
// treats as dead.
cssCommandRequest::cssCommandRequest(int32_t type, const cssCommand* target, int32_t direction, int32_t special)
    : cssCommand(type), iSpecial(special), iDirection(direction) {
    m_iCommandId = target ? target->Command : -1;
}

// Sets no object; the counting mode is fixed from the kind, and vLoad can then fill in the rest.
cssCommandRequest::cssCommandRequest(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {
    m_Target.bCounted = bHoldsTarget();
}

// An attach gives its bay up here however it ended, whether or not bUpd ran. For other kinds the
// call does nothing.
cssCommandRequest::~cssCommandRequest() { vFreeSilo(); }

bool cssCommandRequest::bHoldsTarget() const { return bRequestHoldsWorldTarget(iType); }

// Finds the carrier through m_Move, so it must run before that handle is reset. Without a carrier
// that has detachable parts there is nothing to free.
void cssCommandRequest::vFreeSilo() {
    if (iType != COMMAND_REQUEST_ATTACH) return;
    auto* carrier = dynamic_cast<cssBody*>(m_Move.pGet());
    if (carrier && carrier->pSubSystem && carrier->pSubSystem->pDetachable)
        carrier->pSubSystem->pDetachable->vFreeSilo(iDirection);
}

// --- Queries ------------------------------------------------------------------------------------------

cssWorldTransform* cssCommandRequest::prGetTarget() const {
    // Mirrors where the constructors and vSetTarget put the object, so callers need not know which
    // handle a kind uses.
    if (iType == COMMAND_REQUEST_UVANIM || bRequestActsOnSecond(iType)) return m_Move.pGet();
    return m_Target.pGet();
}

// The node of the door leaf numbered iSpecial. It is null for other kinds, for a carrier that is
// gone and for a number outside 0 to iDoorCount - 1.
BodyNode* cssCommandRequest::pGetAlias() const {
    if (iType != COMMAND_REQUEST_UVANIM) return nullptr;
    cssBodyDoor* door = pRequestDoor(m_Move.pGet());
    if (!door || iSpecial < 0 || iSpecial >= door->iDoorCount) return nullptr;
    return door->ppDoors[static_cast<size_t>(iSpecial)];
}

// Searches the order that holds this request first and then the missions of the unit in turn. If
// an id occurs twice, the command beside the request wins over one elsewhere in the queue.
cssCommand* cssCommandRequest::prFindTargetCommand(const cssTransformAI* body) const {
    if (!bRequestSetsOffsets(iType) || m_iCommandId < 0 || !body) return nullptr;
    cssOrder* own = prFindOrder(body);
    if (own)
        for (cssCommand& c : own->commands)
            if (c.Command == m_iCommandId) return &c;
    for (const cssMission& m : body->Missions())
        for (const cssOrder& o : m.orders)
            for (cssCommand& c : o.commands)
                if (c.Command == m_iCommandId) return &c;
    return nullptr;
}

// Only the door animation reports its object here; the other kinds answer false even when they
// hold the object asked about.
bool cssCommandRequest::bRefersTo(const cssWorldTransform* object) const {
    return object && iType == COMMAND_REQUEST_UVANIM && m_Move.pGet() == object;
}

// True means there is nothing left to act on, and bUpd then skips the work of the kind. A dead
// handle is emptied on the way for the kinds that go through the helper or the attach branch.
bool cssCommandRequest::bReleaseDeadRefs() {
    auto gone = [](cssHandle<cssWorldTransform>& h) {
        cssWorldTransform* t = h.pGet();
        // Two signs of loss: the object is marked destroyed, or the handle was set once and now
        // reads null. A handle that was never set does not count as lost here.
        if ((t && t->bDestroyed) || (!t && h.bWasSet())) {
            h.vReset();
            return true;
        }
        return false;
    };
    if (iType == COMMAND_REQUEST_UVANIM) return gone(m_Move);
    // These kinds cannot work without a target, so a handle that was never set ends them as well.
    if (bHoldsTarget()) return gone(m_Target) || !m_Target.pGet();
    if (iType == COMMAND_REQUEST_ATTACH) {
        cssWorldTransform* t = m_Move.pGet();
        if ((t && t->bDestroyed) || (!t && m_Move.bWasSet())) {
            // The bay has to be freed before the reset, because vFreeSilo reads the carrier from
            // m_Move.
            vFreeSilo();
            m_Move.vReset();
            return true;
        }
        return false;
    }
    if (bRequestActsOnSecond(iType)) return gone(m_Move);
    if (bRequestSetsOffsets(iType)) return m_iCommandId < 0;
    // The power requests hold no reference: a target deleted by force reads null.
    cssWorldTransform* t = m_Target.pGet();
    return !t || t->bDestroyed;
}

// True means that the request cannot run. bUpd calls it only after bReleaseDeadRefs has answered
// false.
bool cssCommandRequest::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("cssCommandRequest::bCheckLevel: No reference");
        return true;
    }
    if (iType == COMMAND_REQUEST_UVANIM) {
        auto* carrier = dynamic_cast<cssTransformAI*>(m_Move.pGet());
        if (bDoCheckLevel && carrier) {
            BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
            const int level = world.iLevel(carrier);
            // The unit should be one level below the carrier of the door: with the carrier at
            // level 1 and the unit also at 1, the unit is attached to it to reach 2. A negative
            // carrier level leaves the unit where it is.
            if (level >= 0 && world.iLevel(body) != level + 1) world.vAttach(body, carrier);
        }
        return false;
    }
    if ((iType >= COMMAND_REQUEST_POWER && iType <= COMMAND_REQUEST_VACANCY) ||
        (iType >= COMMAND_REQUEST_MEMBERSHIP && iType <= COMMAND_REQUEST_EXIT_INTERIOR))
        return m_Target.pGet() == nullptr;
    return false;
}

void cssCommandRequest::vSetTarget(cssWorldTransform*, float fx, float, float, cssWorldTransform* move, float, float,
                                   float, int, cssTransformAI*) {
    // The ninth value of the common form is the object, the second the parameter.
    if (iType >= COMMAND_REQUEST_UVANIM && iType <= COMMAND_REQUEST_IMPULSE) {
        // A null object leaves the door and power kinds with their old target and parameter,
        // unlike the branch below.
        if (!move) return;
        if (iType == COMMAND_REQUEST_UVANIM)
            m_Move.vSet(move);
        else
            m_Target.vSet(move);
        // The parameter arrives as a float and loses its fraction: 2.9 becomes 2.
        iDirection = static_cast<int32_t>(fx);
    } else if (bHoldsTarget()) {
        // Cleared before the null test, so passing no object really empties the target, and the
        // next update finds a dead reference.
        m_Target.vReset();
        if (!move) return;
        m_Target.vSet(move);
        iDirection = static_cast<int32_t>(fx);
    }
}

// --- The kinds ----------------------------------------------------------------------------------------

bool cssCommandRequest::bUpdDoorAnimation(cssTransformAI* body) {
    // A carrier without this leaf ends the request with nothing played.
    BodyNode* node = pGetAlias();
    if (!node) return true;
    vBlowForcedDoor(body, node);
    // The door plays opening (1) or closing (0) from its first frame.
    vStartNodeFrames(node, iDirection > 0 ? 1 : -1);
    // pGetAlias has already refused a negative iSpecial, so only the upper bound of the play list
    // needs a test; that list may differ in length from iDoorCount.
    cssBodyDoor* door = pRequestDoor(m_Move.pGet());
    if (door && iSpecial < static_cast<int>(door->aiDoorPlay.size()))
        door->aiDoorPlay[static_cast<size_t>(iSpecial)] = iDirection > 0 ? 1 : 0;
    return true;
}

void cssCommandRequest::vBlowForcedDoor(cssTransformAI* body, const BodyNode* node) const {
    // An enemy that opens a hatch ("DOO" doors) blows it: a bare body of the
    // unit's owner, a third of the door's size, goes up at the door.
    const cssBodyTransform* unit = pAsBody(body);
    // Both must be real bodies of different teams; a unit opening a door of its own side causes no
    // blast.
    cssBodyTransform* carrier = pAsBody(m_Move.pGet());
    if (!unit || !carrier || !bRequestIsBody(unit) || !bRequestIsBody(carrier) || unit->iTeamId == carrier->iTeamId)
        return;
    if (!bRequestDoorIsHatch(*node)) return;
    // A leaf without an entry in the size list blows with size 0. The blast is placed at the
    // middle of the node's box, (rMin + rMax) / 2, turned from the carrier's frame into world
    // space.
    const cssBodyDoor* door = pRequestDoor(carrier);
    const float size = door && iSpecial >= 0 && iSpecial < static_cast<int>(door->pfDoorSize.size())
                           ? door->pfDoorSize[static_cast<size_t>(iSpecial)]
                           : 0.0f;
    // Invincibility spares it: it leaves all the same.
    Body_vBlowCharge(unit->iOwner, Glide_rToWorld(*carrier, (node->rMin + node->rMax) * 0.5f), size, false);
}

bool cssCommandRequest::bUpdPower(cssTransformAI*) {
    cssBodyTransform* b = pAsBody(m_Target.pGet());
    // A divisor of 0 gives no level.
    if (!b || iDirection == 0) return true;
    // The parameter is a divisor: 4 gives a rate of 0.25, and -2 gives -0.5.
    const float rate = 1.0f / static_cast<float>(iDirection);
    // An impulse goes to the target alone; the power level below is also passed on to the members
    // of a formation.
    if (iType == COMMAND_REQUEST_IMPULSE) {
        b->bSetPower(b, rate, 1);
        return true;
    }
    b->bSetPowerLevel(b, rate, iSpecial);
    // The members get the same rate but a fixed last argument of 1, while the formation itself
    // gets iSpecial.
    if (b->iTransformType == TRANSFORMTYPE_FORMATION)
        for (cssBodyTransform* m : cssBodyDoor::LiveMembers(dynamic_cast<cssFormation*>(b)))
            if (m) m->bSetPowerLevel(m, rate, 1);
    return true;
}

// False is returned in one case, a leave by a unit still being built, which makes the request try
// again on the next tick. A target that is no formation ends it at once.
bool cssCommandRequest::bUpdMembership(cssTransformAI* body) {
    auto* f = dynamic_cast<cssFormation*>(m_Target.pGet());
    cssBodyTransform* unit = pAsBody(body);
    if (!f || f->iTransformType != TRANSFORMTYPE_FORMATION || !unit) return true;
    // Zero means leave; any other value means join.
    if (iDirection == 0) {
        // Leaving: a unit under construction waits until it is complete.
        if (unit->pComputer && unit->pComputer->fUpgradeProgress < 1.0f) return false;
        f->bRemoveMember(unit);
        return true;
    }
    // A character boards instead of joining: its linked craft is marked as
    // holding it again and called back, and the character leaves the world.
    if (unit->iTransformType == TRANSFORMTYPE_CHARACTER) {
        // The recall needs a living craft, but the character is destroyed below with or without
        // one.
        cssBodyTransform* craft = unit->prGetLinkedBody();
        if (craft && !craft->bDestroyed) {
            if (craft->pUnitDyn) craft->pUnitDyn->fSpecial[0] = 1.0f;
            craft->prGiveMission(MISSION_REATTACH, {}, {}, {}, 1, 1);
        }
        unit->bDestroy(false);
        return true;
    }
    f->bAddMember(unit, -1);
    return true;
}

bool cssCommandRequest::bUpdInsertOrder(cssTransformAI* body, int value) {
    cssWorldTransform* carrier = m_Target.pGet();
    // Without a carrier or a real body an undock is finished, while an exit stays in the queue,
    // the same rule as at the top of bUpd.
    if (!carrier || !bRequestIsBody(body)) return iType == COMMAND_REQUEST_UNDOCK;
    // The order holding this request is needed for its priority, which decides where the new order
    // goes.
    cssOrder* own = nullptr;
    cssMission* m = prFindMissionAndOrder(body, &own);
    if (!m || !own) return true;
    const bool undock = iType == COMMAND_REQUEST_UNDOCK;
    // Both orders are made towards the carrier, but only the exit also passes it as an argument;
    // the undock passes an empty one.
    cssOrder* o = Behaviour_prMakeOrder(undock ? ORDER_UNDOCK_INTERIOR : ORDER_EXIT_INTERIOR, carrier,
                                        undock ? cssTargetArg() : cssTargetArg(carrier), cssTargetArg::Int(value), body);
    // Before the first order of a later group: it runs right after this one.
    m->vInsertOrderNear(o, own->iPriority, true);
    return true;
}

// Makes a single attempt: a refused docking or a lack of room also finishes the request, with no
// retry.
bool cssCommandRequest::bUpdDock(cssTransformAI* body) {
    auto* carrier = pAsBody(m_Target.pGet());
    cssBodyTransform* unit = pAsBody(body);
    cssBodyDoor* door = pRequestDoor(carrier);
    if (!door || !unit || !cssBodyDoor::bCanDock(unit, carrier, true)) return true;
    // Starts at -1, so if the search fills in no interior, the unit is not sent to a door.
    int interior = -1, plot = -1;
    cssBodyDoor::bGetWhereToDock(carrier, unit, &interior, &plot);
    if (interior >= 0) door->bSendToDoor(unit, interior);
    return true;
}

// Copies where the unit stands now, relative to the other command's reference object, into that
// command. It must therefore run before the command uses its offsets. Past the search body is not
// null, since prFindTargetCommand finds nothing for a null one.
bool cssCommandRequest::bUpdInitOffsets(cssTransformAI* body) {
    cssCommand* c = prFindTargetCommand(body);
    if (!c) {
        vBehaviourReport("cssCommandRequest: the command %d that %s sets is not in the unit's queue", m_iCommandId,
                         pGetName());
        return true;
    }
    if (iType == COMMAND_REQUEST_INIT_COLOCATE) {
        auto* k = dynamic_cast<cssCommandColocate*>(c);
        cssWorldTransform* ref = k ? k->prGetMoveRef() : nullptr;
        // A command of another type, or one without a reference object, is left unchanged and the
        // request is done.
        if (!ref) return true;
        vRequestRelativePlacement(body, ref, &k->rRefMoveOffset, &k->rRefFaceOffset);
        return true;
    }
    auto* m = dynamic_cast<cssCommandMove*>(c);
    cssWorldTransform* ref = m ? m->MovingObject() : nullptr;
    if (!ref) return true;
    vRequestRelativePlacement(body, ref, &m->stcMove::rRefMoveOffset, &m->stcFace::rRefFaceOffset);
    m->stcMove::bForever = 1;
    return true;
}

bool cssCommandRequest::bUpdRepairFull(cssTransformAI* body) {
    auto* u = pAsBody(body);
    // Kinds up to the script type have no repair of their own. A formation has its members
    // restocked once, without any hull or missile repair, and the request ends on this tick.
    if (!u || u->iTransformType <= TRANSFORMTYPE_SCRIPT) {
        if (auto* f = dynamic_cast<cssFormation*>(u))
            for (cssBodyTransform* m : cssBodyDoor::LiveMembers(f))
                if (m && m->iTransformType > TRANSFORMTYPE_SCRIPT) vRequestRestock(m);
        return true;
    }
    // Runs on every tick of the repair, not just the first.
    vRequestRestock(u);
    bool full = true;
    // Read afresh each tick, while iSpecial kept the value from construction. A change of the
    // setting during a repair alters the speed but not the ticks left.
    const int wait = g_Settings.Bodies.repair_wait;
    const cssFrameStats* F = u->pFrameRecord;
    if (F && !u->frameStats.empty() && wait > 0) {
        cssFrameDynamicStats& D = u->frameStats[0];
        // An equal share per tick: with a wait of 200 and a full hull of 1000 it gains 5, so a
        // hull at 800 is full after 40 ticks. The clamp stops the last share from going over.
        D.Hull += F->Hull / static_cast<float>(wait);
        if (D.Hull >= F->Hull)
            D.Hull = F->Hull;
        else
            full = false;
        const int m = F->iNumberOfMissiles;
        if (m > 0) {
            // A period shorter than a tick reloads every tick.
            const int period = std::max(1, wait / m);
            // With 4 missiles and a wait of 200 the period is 50, so a missile is added when 200,
            // 150, 100 and 50 ticks are left.
            if (iSpecial % period == 0 && D.iNumberOfMissiles < m) ++D.iNumberOfMissiles;
            if (D.iNumberOfMissiles < m) full = false;
        }
    }
    // The tubes are paced by the same countdown, so this must come before the decrement below.
    if (u->pWeapon && wait > 0 && !bRequestReloadTubes(*u->pWeapon, iSpecial, wait)) full = false;
    --iSpecial;
    // Done when everything is full or the countdown has run out, whichever comes first. Starting
    // at 200, the 200th tick brings iSpecial to 0 and ends a repair that is still incomplete; a
    // wait of 0 ends on the first tick.
    return !(iSpecial > 0 && !full);
}

bool cssCommandRequest::bUpdResourceRun(cssTransformAI* body, int value) {
    cssWorldTransform* second = m_Move.pGet();
    auto* owner = dynamic_cast<cssTransformAI*>(second);
    if (iType == COMMAND_REQUEST_HARVEST_PICK_UP || iType == COMMAND_REQUEST_HARVEST_DROP_OFF) {
        auto* escort = dynamic_cast<cssFormation*>(body);
        // These two kinds work on a formation of usage 6, and the orders go to the first mission
        // of its first member, not to the formation itself.
        if (!escort || escort->iFormationUsage != 6 || !second) return true;
        cssBodyTransform* e = escort->pGetMember(0);
        cssMission* m = e ? e->pGetMission(0) : nullptr;
        if (!m) return true;
        const int32_t work = iType == COMMAND_REQUEST_HARVEST_PICK_UP ? ORDER_PICK_UP_RESOURCES : ORDER_DROP_OFF_RESOURCES;
        for (int32_t type : {static_cast<int32_t>(ORDER_REQUEST_ENTER_INTERIOR), work,
                             static_cast<int32_t>(ORDER_REQUEST_EXIT_INTERIOR)})
            m->iAddOrder(Behaviour_prMakeOrder(type, second, second, cssTargetArg::Int(value), e));
        // The member's belong order towards the escort (the order that holds
        // its belong command) goes behind them.
        const cssCommand* belong = escort->pGetBelongCommand(e);
        for (size_t i = 0; belong && i < m->orders.size(); ++i) {
            cssOrder* o = m->orders.ptr(i);
            for (const cssCommand& c : o->commands)
                if (&c == belong) {
                    m->vSetOrderPriority(o, -1);
                    return true;
                }
        }
        return true;
    }
    // The orders are added to the first mission of the second object, while body is the unit they
    // are made for.
    cssMission* m = owner ? owner->pGetMission(0) : nullptr;
    // The owner's nearest base; a drop-off asks for one with room.
    cssBodyTransform* base = Behaviour_prFindNearestBase(second, iType == COMMAND_REQUEST_DROP_OFF_RESOURCES ? 1 : 0);
    // With no mission or no base found the request ends without adding anything, and it does not
    // ask again.
    if (!m || !base) return true;
    if (iType == COMMAND_REQUEST_DROP_OFF_RESOURCES) {
        // The unit takes no collision damage from the base it docks at.
        auto* unit = pAsBody(body);
        if (unit) unit->prNoColDamage.vSet(base);
        if (auto* f = dynamic_cast<cssFormation*>(unit))
            for (cssBodyTransform* member : cssBodyDoor::LiveMembers(f))
                if (member) member->prNoColDamage.vSet(base);
        std::vector<int32_t> orders;
        // With fast docking the separate approach is dropped and the run starts with the request
        // to enter.
        if (!g_SteeringTuning.bFastDocking) orders.push_back(ORDER_REACH);
        orders.insert(orders.end(), {ORDER_REQUEST_ENTER_INTERIOR, ORDER_DROP_OFF_RESOURCES, ORDER_REQUEST_EXIT_INTERIOR});
        for (int32_t type : orders) m->iAddOrder(Behaviour_prMakeOrder(type, base, base, cssTargetArg::Int(value), body));
        return true;
    }
    // The remaining kind meets a harvester at the base: approach, ask for the drop-off, then wait.
    // Nothing here enters the base.
    for (int32_t type : {ORDER_REACH, ORDER_REQUEST_HARVEST_DROP_OFF, ORDER_WAITON_HARVESTER})
        m->iAddOrder(Behaviour_prMakeOrder(type, base, base, cssTargetArg::Int(value), body));
    return true;
}

// True tells the caller that the request is done, false keeps it for another tick. Lost references
// are released before any handler looks at its handles.
bool cssCommandRequest::bUpd(float, cssTransformAI* body, int value) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs() || bCheckLevel(body)) {
        // An exit whose carrier is gone, or asked of no body, waits.
        return iType != COMMAND_REQUEST_EXIT_INTERIOR;
    }
    // Null when the unit is no body, so the cases that use it test it first.
    auto* self = dynamic_cast<cssBody*>(body);
    switch (iType) {
        case COMMAND_REQUEST_UVANIM: return bUpdDoorAnimation(body);
        case COMMAND_REQUEST_POWER:
        case COMMAND_REQUEST_IMPULSE: return bUpdPower(body);
        case COMMAND_REQUEST_OCCUPANCY:
            // For occupancy and vacancy iDirection is the docking place.
            if (cssBodyDoor* door = pRequestDoor(m_Target.pGet()); door && self) door->bSetDocked(self, iDirection);
            return true;
        case COMMAND_REQUEST_VACANCY:
            // The place is cleared only if this unit still holds it, so a late vacancy does not
            // throw out a unit that has docked there since.
            if (cssBodyDoor* door = pRequestDoor(m_Target.pGet()); door && self && door->pGetDocked(iDirection) == self)
                door->pTakeDocked(iDirection);
            return true;
        case COMMAND_REQUEST_ATTACH: {
            auto* carrier = dynamic_cast<cssBody*>(m_Move.pGet());
            if (carrier && carrier->pSubSystem && carrier->pSubSystem->pDetachable && self)
                carrier->pSubSystem->pDetachable->vUseSilo(iDirection, self);
            return true;
        }
        case COMMAND_REQUEST_MEMBERSHIP: return bUpdMembership(body);
        case COMMAND_REQUEST_UNDOCK:
        case COMMAND_REQUEST_EXIT_INTERIOR: return bUpdInsertOrder(body, value);
        case COMMAND_REQUEST_DOCK:
        case COMMAND_REQUEST_ENTER_INTERIOR: return bUpdDock(body);
        case COMMAND_REQUEST_INIT_COLOCATE:
        case COMMAND_REQUEST_INIT_REACH_STAY: return bUpdInitOffsets(body);
        case COMMAND_REQUEST_REPAIR_FULL: return bUpdRepairFull(body);
        case COMMAND_REQUEST_DROP_OFF_RESOURCES:
        case COMMAND_REQUEST_HARVEST_PICK_UP:
        case COMMAND_REQUEST_HARVEST_DROP_OFF:
        case COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES: return bUpdResourceRun(body, value);
        default: return false;  // not a request kind: never done
    }
}

// --- The saved form -----------------------------------------------------------------------------------

cssObjectRef cssCommandRequest::TargetReference() const { return BodyReference(pAsBody(m_Target.pGet())); }

cssObjectRef cssCommandRequest::SecondReference() const { return BodyReference(pAsBody(m_Move.pGet())); }

// Used on loading, where the mode must match the kind before the handle is filled, as in the
// constructor.
void cssCommandRequest::vTakeTarget(const cssObjectRef& ref) {
    // The power requests look their target up without a reference.
    m_Target.bCounted = bHoldsTarget();
    m_Target.vSet(pFindBodyByReference(ref));
}

void cssCommandRequest::vTakeSecond(const cssObjectRef& ref) { m_Move.vSet(pFindBodyByReference(ref)); }

void cssCommandRequest::vSave(cssStream& s) const { RequestRecord().vDump(*this, s); }

// A block that does not fit the description marks the stream as failed, which is how the caller
// learns of it.
void cssCommandRequest::vLoad(cssStream& s) {
    if (!RequestRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Helpers ------------------------------------------------------------------------------------------

cssBodyTransform* Behaviour_prFindNearestBase(cssWorldTransform* body, int kind) {
    // An object that is not a body has no nearest base, so the result is null; callers must also
    // expect null when the search finds none.
    cssBodyTransform* from = pAsBody(body);
    return from ? Players_Searches().prFindNearestBase(from, kind != 0) : nullptr;
}
