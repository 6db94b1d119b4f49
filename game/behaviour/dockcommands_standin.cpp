// Stand-in of the door and interior recipes, the request command and the
// exit wait: the least that takes a unit from a carrier's door onto its plot
// and out again. A unit flies straight to the door's inner point, joins the
// plot's parking formation (its docking slot freed once it holds the plot),
// waits there for its exit, leaves the plot into its slot and flies out
// beyond the door, freeing the slot. The full recipes (door animations,
// interior paths, power and repair requests, fast docking) replace this file.
#include "game/behaviour/dockcommands.h"

#include <algorithm>

#include "game/behaviour/colocate.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/doorcommands.h"
#include "game/bodies/formation.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"

namespace {

// Builds door and interior orders out of two kinds of command, straight moves in the carrier's
// frame and requests that change the carrier's docking slots and parkings.
// Behaviour_bCreateDockOrder fills an order, and the commands then finish on their own: their bUpd
// returns true when there is nothing left to do and false to be run again. What they share is the
// carrier's door component: a unit takes a slot on the way in, trades it for a plot, and takes a
// slot again before it flies out. StandinDoorCommands offers the same recipes to the door
// component, and Behaviour_vRegisterDockCommands must run before saved commands of these types can
// be created.
cssBodyDoor* pStandinDoor(cssWorldTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b && !b->bDestroyed ? b->pDoor : nullptr;
}

// The point a unit enters by (door d itself, else the last point of berth
// d's approach line) and the point it leaves for (the outer end of the
// door's barrel, else the first point of the line), in the carrier's frame.
bool bStandinDoorPoints(const cssBodyDoor& door, int d, D3DVECTOR* inside, D3DVECTOR* outside) {
    // Doors take precedence over berths with the same index. With 2 doors and 3 berths, d = 1
    // gives the door's points, d = 2 the ends of berth 2's line, and d = 3 or a negative d gives
    // false with both outputs untouched.
    if (d >= 0 && d < door.iDoorCount) {
        const BodyNode* n = door.ppDoors[static_cast<size_t>(d)];
        *inside = n->rPivot;
        *outside = n->rTip;
        return true;
    }
    if (d >= 0 && d < door.iParkingLotCount) {
        const BodyNode* berth = door.ppParkingLots[static_cast<size_t>(d)];
        if (berth->markers.empty()) return false;
        *inside = berth->markers.back();
        *outside = berth->markers.front();
        return true;
    }
    return false;
}

// The offset is in the carrier's frame, so the goal moves with the carrier. The tolerance is the
// body's radius but at least 2: a radius of 5 gives 5, a radius of 1 or no body gives 2. The stop
// distance is fixed at 4 because its computation is switched off, and avoidance is off because the
// goal lies at the carrier itself.
cssCommandMove* StandinMoveTo(cssWorldTransform* carrier, const D3DVECTOR& offset, cssTransformAI* body) {
    auto* m = new cssCommandMove(COMMAND_REACH, carrier, carrier, nullptr, body);
    m->stcMove::rRefMoveOffset = offset;
    m->stcMove::bComputeStopDistance = 0;
    m->stcMove::fStopDistance = 4.0f;
    m->stcMove::fTolerance = body ? std::max(2.0f, body->fRadiusMax) : 2.0f;
    m->stcMove::bIsAvoiding = 0;
    m->bFaceBeforeMove = 0;
    return m;
}

// Puts the command at the priority of the order's last command instead of behind it. The order
// takes ownership only when the insertion succeeds; otherwise the command is destroyed here, so
// callers must not touch it afterwards.
void vStandinJoin(cssOrder& o, cssCommand* c) {
    if (!o.bInsertMission(c, o.iGetLastPriority())) vDestroyEntry(c);
}

// The interior of a unit's plot at a carrier, -1 when it parks in none.
int iStandinParkedInterior(cssBodyDoor& door, cssTransformAI* body) {
    int interior = -1;
    door.pFindParking(dynamic_cast<cssBodyTransform*>(body), &interior);
    return interior;
}

// A stateless adapter: one static instance serves every carrier, so nothing about a particular
// unit may be kept in it.
class StandinDoorCommands : public DoorCommands {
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
    // The order comes back even when its recipe could not be built. The built flag is dropped
    // here, so a caller must be ready for an order without commands.
    cssOrder* pMakeOrder(int32_t type, cssWorldTransform* carrier, int32_t value, cssTransformAI* body) override {
        auto* o = new cssOrder(type, 0);
        bool built = false;
        Behaviour_bCreateDockOrder(*o, carrier, {}, cssTargetArg::Int(value), body, &built);
        return o;
    }
    void vAddVacancyRequest(cssOrder& o, cssWorldTransform* carrier, int interior, int32_t state,
                            cssTransformAI*) override {
        auto* r = new cssCommandRequest(COMMAND_REQUEST_VACANCY, carrier, interior, state);
        r->iCommandOp = 2;
        vStandinJoin(o, r);
    }
} s_StandinDoorCommands;

// Creates a command with the id and priority read from a record; its vLoad then fills in the rest.
// Any class registered through this needs the (type, id, priority) constructor.
template <class C>
cssCommand* MakeStandinLoaded(int32_t type, int32_t id, int32_t priority, const cssOrder&) {
    return new C(type, id, priority);
}

}  // namespace

// --- The request -------------------------------------------------------------------------------------

cssCommandRequest::cssCommandRequest(int32_t type, cssWorldTransform* target, int32_t direction, int32_t special)
    : cssCommand(type), iDirection(direction), iSpecial(special) {
    m_Target.vSet(target);
}

cssCommandRequest::cssCommandRequest(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

// The null test matters: without it a request with no target would claim to refer to a null
// object.
bool cssCommandRequest::bRefersTo(const cssWorldTransform* object) const {
    return object && m_Target.pGet() == object;
}

// A target counts as dead in two cases: it still exists but is marked destroyed, or the handle was
// once set and now yields nothing. A request that never had a target is not dead and returns
// false.
bool cssCommandRequest::bReleaseDeadRefs() {
    cssWorldTransform* t = m_Target.pGet();
    if ((t && t->bDestroyed) || (!t && m_Target.bWasSet())) {
        m_Target.vReset();
        return true;
    }
    return false;
}

// A lost target, a missing body or a carrier without a usable door ends the request as done, so it
// cannot block the order for good. Only the vacancy case can return false and wait.
bool cssCommandRequest::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs() || !body) return true;
    cssBodyDoor* door = pStandinDoor(m_Target.pGet());
    auto* self = dynamic_cast<cssBody*>(body);
    if (!door || !self) return true;
    switch (iType) {
        case COMMAND_REQUEST_OCCUPANCY: door->bSetDocked(self, iDirection); return true;
        case COMMAND_REQUEST_VACANCY:
            // The slot is given up once the unit holds its plot (or went elsewhere).
            if (door->pGetDocked(iDirection) != self) return true;
            // With iSpecial 0 the unit keeps its slot until it is parked in some interior of this
            // carrier, and the request is tried again on the next update. A nonzero iSpecial, as
            // the exit recipe passes, frees the slot at once.
            if (iStandinParkedInterior(*door, body) < 0 && iSpecial == 0) return false;
            door->pTakeDocked(iDirection);
            return true;
        case COMMAND_REQUEST_UNDOCK: {
            // Off the plot and into the interior's docking slot.
            int interior = -1;
            // The interior must be looked up before the unit is removed from its plot, since the
            // lookup goes by the parking that holds the unit. A unit parked nowhere leaves the
            // interior at -1 and takes no slot.
            cssFormation* plot = door->pFindParking(self, &interior);
            if (plot) plot->bRemoveMember(self);
            if (interior >= 0) door->bSetDocked(self, interior);
            return true;
        }
        default: return true;
    }
}

// vLoad expects exactly these labels in this order and the same header number, so the two methods
// must be changed together.
void cssCommandRequest::vSave(cssStream& s) const {
    vSaveHeader(s, 2);
    vSaveBase(s);
    s << " iDirection: " << iDirection << "\n";
    s << " id: " << BodyReference(dynamic_cast<cssBodyTransform*>(m_Target.pGet())) << " iSpecial: " << iSpecial
      << "\n";
    s.vSaveEnd();
}

void cssCommandRequest::vLoad(cssStream& s) {
    iLoadHeader(s, 2);
    vLoadBase(s);
    // The reference is read into a local and resolved only after every field has been read without
    // failure. A missing label returns early, with the target unset and the end of the record not
    // consumed.
    cssObjectRef target;
    if (!qel::bReadRecordLabel(s, " iDirection: ")) return;
    s >> iDirection;
    if (!qel::bReadRecordLabel(s, " id: ")) return;
    s >> target;
    if (!qel::bReadRecordLabel(s, " iSpecial: ")) return;
    s >> iSpecial;
    if (s.bFailed()) return;
    m_Target.vSet(pFindBodyByReference(target));
    s.vLoadEnd();
}

// --- The exit wait -----------------------------------------------------------------------------------

cssCommandWait::cssCommandWait(int32_t type, cssWorldTransform* move, int32_t doorId)
    : cssCommand(type), iDoorId(doorId) {
    m_Move.vSet(move);
}

cssCommandWait::cssCommandWait(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

bool cssCommandWait::bRefersTo(const cssWorldTransform* object) const { return object && m_Move.pGet() == object; }

bool cssCommandWait::bReleaseDeadRefs() {
    cssWorldTransform* t = m_Move.pGet();
    if ((t && t->bDestroyed) || (!t && m_Move.bWasSet())) {
        m_Move.vReset();
        return true;
    }
    return false;
}

// A lost target or a missing body ends the wait. An exit wait at a live carrier with a door ends
// when the unit counts as parked in an interior there; every other combination keeps waiting.
bool cssCommandWait::bUpd(float, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (bReleaseDeadRefs() || !body) return true;
    auto* carrier = dynamic_cast<cssBodyTransform*>(m_Move.pGet());
    auto* self = dynamic_cast<cssBodyTransform*>(body);
    if (iType == COMMAND_WAITON_EXIT && carrier && self && carrier->iTransformType > 2 &&
        self->iTransformType > 2 && pStandinDoor(carrier))
        return cssBodyDoor::bIsParkedInInterior(carrier, self);
    return false;
}

void cssCommandWait::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    vSaveBase(s);
    s << " iDoorId: " << iDoorId << "\n";
    s << " Move_id: " << BodyReference(dynamic_cast<cssBodyTransform*>(m_Move.pGet())) << "\n";
    s.vSaveEnd();
}

void cssCommandWait::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    vLoadBase(s);
    cssObjectRef move;
    if (!qel::bReadRecordLabel(s, " iDoorId: ")) return;
    s >> iDoorId;
    if (!qel::bReadRecordLabel(s, " Move_id: ")) return;
    s >> move;
    if (s.bFailed()) return;
    m_Move.vSet(pFindBodyByReference(move));
    s.vLoadEnd();
}

// --- The recipes -------------------------------------------------------------------------------------

bool Behaviour_bCreateDockOrder(cssOrder& o, const cssTargetArg& a1, const cssTargetArg&, const cssTargetArg& a3,
                                cssTransformAI* body, bool* built) {
    cssWorldTransform* carrier = a1.pObject();
    *built = false;
    // The type is checked before anything is changed. For other types the caller gets false and
    // the order keeps the commands it had.
    switch (o.iType) {
        case ORDER_ENTER_INTERIOR:
        case ORDER_DOCK_INTERIOR:
        case ORDER_EXIT_INTERIOR:
        case ORDER_UNDOCK_INTERIOR:
        case ORDER_WAITON_EXIT:
        case ORDER_REQUEST_UNDOCK:
        case ORDER_REQUEST_EXIT_INTERIOR: break;
        default: return false;
    }
    cssBodyDoor* door = pStandinDoor(carrier);
    // The waits and requests at anything but a carrier keep the factory's own recipes.
    const bool request =
        o.iType == ORDER_WAITON_EXIT || o.iType == ORDER_REQUEST_UNDOCK || o.iType == ORDER_REQUEST_EXIT_INTERIOR;
    if (request && !door) return false;
    // Existing commands are cleared only from here on, once it is settled that this function
    // handles the order. The early return above leaves them in place for the factory's own recipe.
    o.vClearCommands(true);
    auto* self = dynamic_cast<cssBody*>(body);
    // Handled ahead of the body check below because the wait needs only the carrier. A missing
    // door id becomes -1.
    if (o.iType == ORDER_WAITON_EXIT) {
        o.iAddCommand(new cssCommandWait(COMMAND_WAITON_EXIT, carrier, a3.iValue(-1)));
        *built = true;
        return true;
    }
    // True with *built still false means that the type belongs here but no commands could be made.
    if (!door || !self) return true;
    // One packed value holds the interior or door index in its high half and the plot in its low
    // half: 0x00020001 means d = 2, p = 1. Entering uses only d.
    const int d = a3.iHigh16(), p = a3.iLow16();
    D3DVECTOR inside, outside;
    switch (o.iType) {
        case ORDER_ENTER_INTERIOR:
            // Into docking slot d before anything runs, then to the door's inner point.
            door->bSetDocked(self, d);
            if (!bStandinDoorPoints(*door, d, &inside, &outside)) {
                FatalError("trfmAI", __LINE__, ERR_MESSAGE, 0,
                           "cssOrder::bCreateOrder: ORDER_ENTER_INTERIOR: Cant find interior door");
                return true;
            }
            // The outer point comes first, so the unit lines up outside and passes through the
            // opening. The exit recipe uses the same two points in reverse.
            o.iAddCommand(StandinMoveTo(carrier, outside, body));
            o.iAddCommand(StandinMoveTo(carrier, inside, body));
            break;
        case ORDER_DOCK_INTERIOR: {
            cssFixedFormation* f = door->pGetPlotFormation(d, p);
            if (!f) return true;
            o.iAddCommand(new cssCommandJoinFormation(COMMAND_JOINFORMATION, f, f, 0, body));
            // Joined at the priority of the formation join, with iSpecial 0: the request keeps
            // returning false until the unit holds its plot, so the slot is not freed too early.
            auto* vacancy = new cssCommandRequest(COMMAND_REQUEST_VACANCY, carrier, d, 0);
            vacancy->iCommandOp = 2;
            vStandinJoin(o, vacancy);
            break;
        }
        case ORDER_UNDOCK_INTERIOR:
        case ORDER_REQUEST_UNDOCK:
            o.iAddCommand(new cssCommandRequest(COMMAND_REQUEST_UNDOCK, carrier, iStandinParkedInterior(*door, body), 0));
            break;
        case ORDER_EXIT_INTERIOR:
        case ORDER_REQUEST_EXIT_INTERIOR: {
            // A unit that has already undocked is found by its docking slot. One still on its plot
            // has no slot, so the interior it parks in supplies the index.
            int slot = door->iFindDocked(self);
            if (slot < 0) slot = iStandinParkedInterior(*door, body);
            if (!bStandinDoorPoints(*door, slot, &inside, &outside)) {
                FatalError("trfmAI", __LINE__, ERR_MESSAGE, 0,
                           "cssOrder::bCreateOrder: ORDER_EXIT_INTERIOR: Cant find interior door");
                return true;
            }
            o.iAddCommand(StandinMoveTo(carrier, inside, body));
            o.iAddCommand(StandinMoveTo(carrier, outside, body));
            // iSpecial 1 skips the parked test in bUpd. A departing unit holds no plot, so with 0
            // the request would never finish and the slot would stay taken.
            o.iAddCommand(new cssCommandRequest(COMMAND_REQUEST_VACANCY, carrier, slot, 1));
            break;
        }
        default: break;
    }
    *built = true;
    return true;
}

void Behaviour_vRegisterDockCommands() {
    // All three request types share one class; the type handed to the constructor later selects
    // the branch in bUpd.
    for (int32_t type : {COMMAND_REQUEST_OCCUPANCY, COMMAND_REQUEST_VACANCY, COMMAND_REQUEST_UNDOCK})
        vRegisterCommandClass(type, &MakeStandinLoaded<cssCommandRequest>);
    vRegisterCommandClass(COMMAND_WAITON_EXIT, &MakeStandinLoaded<cssCommandWait>);
    qel::Installed<DoorCommands>::install(&s_StandinDoorCommands);
}
