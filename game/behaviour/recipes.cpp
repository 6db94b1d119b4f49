/*
 * Turns missions into orders and orders into commands. Behaviour_bPlanMission empties a mission,
 * has bPlanOrders append the orders for its type, and then posts the owner's acknowledgement
 * event; Behaviour_bCreateOrder fills an order with the commands its type calls for. Garages,
 * scans and harvests have plans of their own, resources and mines recipes of their own. Within an
 * order vNew opens a new group and vJoin adds to the last one, so the sequence of these calls
 * decides what runs together and what waits. As a rule the first target is where to go, the second
 * what to face, and the third carries extra values.
 */
#include "game/behaviour/recipes.h"

#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/belong.h"
#include "game/behaviour/colocate.h"
#include "game/behaviour/commandocommands.h"
#include "game/behaviour/commandsabove.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/follow.h"
#include "game/behaviour/defendcommands.h"
#include "game/behaviour/escortcommands.h"
#include "game/behaviour/dockcommands.h"
#include "game/behaviour/fastdock.h"
#include "game/behaviour/portalcommand.h"
#include "game/behaviour/scancommand.h"
#include "game/behaviour/satellitecommand.h"
#include "game/behaviour/setposition.h"
#include "game/behaviour/minecommands.h"
#include "game/behaviour/missionclasses.h"
#include "game/behaviour/scansearch.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/request.h"
#include "game/behaviour/resourcecommands.h"
#include "game/behaviour/shadow.h"
#include "game/behaviour/theftcommands.h"
#include "game/behaviour/waitcommands.h"
#include "game/behaviour/workcommands.h"
#include "game/bodies/asteroidcluster.h"
#include "game/bodies/body.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playertable.h"
#include "game/bodies/bodysystems.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/mine.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_registry.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"

// --- Pending commands -----------------------------------------------------------------------------

cssCommandPending::cssCommandPending(const char* className, int32_t type, cssWorldTransform* t1,
                                     cssWorldTransform* t2, cssWorldTransform* t3)
    : cssCommand(type), pcClass(className) {
    prTarget1.vSet(t1);
    prTarget2.vSet(t2);
    prTarget3.vSet(t3);
}

namespace {
// A type without a table row, or with a row that names no class, falls back to the command's own
// name, so the report in vSave still has something to print.
const char* pcPendingClass(int32_t type) {
    const CommandRow* row = pCommandRow(type);
    return row && row->pcClass ? row->pcClass : pcCommandName(type);
}
}  // namespace

cssCommandPending::cssCommandPending(int32_t type, cssWorldTransform* t1, cssWorldTransform* t2,
                                     cssWorldTransform* t3)
    : cssCommandPending(pcPendingClass(type), type, t1, t2, t3) {}

// Null is refused first, because an empty target slot would otherwise match it.
bool cssCommandPending::bRefersTo(const cssWorldTransform* object) const {
    return object && (prTarget1.get() == object || prTarget2.get() == object || prTarget3.get() == object);
}

cssWorldTransform* cssCommandPending::prGetTarget() const {
    // A fast dock reports its second target; the other types report their first.
    return iType == COMMAND_FAST_DOCK ? prTarget2.get() : prTarget1.get();
}

bool cssCommandPending::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR*) {
    // Only the first target can be exchanged. An object that sits in the second or third slot
    // gives false and changes nothing, and the new point is ignored.
    if (!from || prTarget1.get() != from) return false;
    prTarget1.vSet(to);
    return true;
}

// Keeps the body moving but never finishes, so a group holding this command stays open until the
// command is taken away from outside.
bool cssCommandPending::bUpd(float dt, cssTransformAI* body, int) {
    bFirstUpd = 0;
    if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

// Writes no block at all; the failed stream tells the caller that the save is not complete.
void cssCommandPending::vSave(cssStream& s) const {
    vBehaviourReport("%s (%s) cannot be saved yet: its class is not built", pcClass, pGetName());
    s.vSetFailed();
}

namespace {
// The mount whose turret body (the body on the mount's part) runs an
// order; the first mount when the carrier itself runs it.
int iRecipeMountOf(const cssBodyTransform* carrier, const cssTransformAI* body) {
    // A missing carrier, a carrier without weapons and a body on none of the mounts all come out
    // negative and become mount 0. That index need not exist, which is why the weapon recipes
    // check the mount count before they call this.
    const int m = carrier && carrier->pWeapon ? carrier->pWeapon->iGetMountOfTransform(body) : -1;
    return m < 0 ? 0 : m;
}


const cssBodyTransform* pBody(const cssWorldTransform* w) { return pAsBody(w); }
bool bIsKind(const cssWorldTransform* w, int kind) { return w && w->iTransformType == kind; }
bool bIsNavPoint(const cssWorldTransform* w) { return bIsKind(w, TRANSFORMTYPE_NAVPOINT); }
// Anything that is not a body gives -1, so callers can compare the result with unit types without
// testing the object first.
int iUnitType(const cssWorldTransform* w) {
    const cssBodyTransform* b = pBody(w);
    return b ? b->iGetUnitType() : -1;
}

// A command whose class a layer above brings; none while nothing is installed.
void vNewFromAbove(cssOrder& o, const cssTargetArg& a1, const cssTargetArg& a2, const cssTargetArg& a3,
                   cssTransformAI* body) {
    // When the layer above returns no command, the order simply stays empty and its recipe still
    // counts as built.
    if (cssCommand* c = Behaviour_CommandClassesAbove().prMakeOrderCommand(o.iType, a1, a2, a3, body)) o.iAddCommand(c);
}
// The move family takes the speed limits (fMaxSpeed, fMaxAccel) that a
// recipe's third target may carry.
cssCommandMove* Move(int32_t type, cssWorldTransform* move, cssWorldTransform* face, cssTransformAI* body,
                     const float* limits = nullptr) {
    // The pair holds the speed limit first and the acceleration limit second; a zero leaves the
    // body's own limit in force.
    return new cssCommandMove(type, move, face, limits, body);
}
// Returned as the plain move type, so a recipe can choose between the two kinds and then treat the
// result alike.
cssCommandMove* NavMove(int32_t type, cssWorldTransform* nav, cssWorldTransform* face, cssTransformAI* body,
                        const float* limits = nullptr) {
    return new cssCommandMoveNavPoint(type, nav, face, limits, body);
}
// A reach: to a nav point with the nav point command, to anything else with the plain one.
cssCommandMove* Reach(cssWorldTransform* move, cssWorldTransform* face, cssTransformAI* body,
                      const float* limits = nullptr) {
    return bIsNavPoint(move) ? NavMove(COMMAND_REACH_NAVPOINT, move, face, body, limits)
                             : Move(COMMAND_REACH, move, face, body, limits);
}
// Marks the command in place and hands the same pointer back, so that a recipe can make, mark and
// add it in one expression.
cssCommand* Op(cssCommand* c, int32_t op) {
    c->iCommandOp = op;
    return c;
}
// A new group after everything built before.
void vNew(cssOrder& o, cssCommand* c) { o.iAddCommand(c); }
// Joins the last group.
void vJoin(cssOrder& o, cssCommand* c) {
    // The last priority stands for the last group. If the order refuses the command it has not
    // taken ownership, so the command is destroyed here. A caller must therefore finish setting a
    // command up before joining it, and not touch it afterwards.
    if (!o.bInsertMission(c, o.iGetLastPriority())) vDestroyEntry(c);
}

// The resource recipe: reach-and-stay request alone, then the move, the
// wait, the pick-up or drop-off, the colocate request and the colocate.
void vResourceRecipe(cssOrder& o, cssWorldTransform* t1, cssTransformAI* body) {
    const BodiesSettings& bodies = g_Settings.Bodies;
    // The callers pass three order types; the one that is neither pick-up nor drop-off is the wait
    // for a repair, which gets the repair wait and no transfer command below.
    const int wait = o.iType == ORDER_PICK_UP_RESOURCES   ? bodies.harvest_pickup_wait
                     : o.iType == ORDER_DROP_OFF_RESOURCES ? bodies.harvest_drop_wait
                                                           : bodies.repair_wait;
    // Made before the request because the request takes a pointer to it, yet added after it: the
    // request has a group of its own and runs ahead of the move.
    cssCommandMove* m = Move(COMMAND_REACH, t1, t1, nullptr);
    vNew(o, new cssCommandRequest(COMMAND_REQUEST_INIT_REACH_STAY, m, 1, -1));
    vNew(o, m);
    // From here on the commands join the group that the move opened, so none of them opens a
    // further step of the order.
    vJoin(o, new cssCommandWait(COMMAND_WAITON_FRAME, wait));
    if (o.iType == ORDER_PICK_UP_RESOURCES)
        vJoin(o, Op(new cssCommandPickUpResources(COMMAND_PICK_UP_RESOURCES, pAsBody(t1)), 2));
    else if (o.iType == ORDER_DROP_OFF_RESOURCES)
        vJoin(o, Op(new cssCommandDropOffResources(COMMAND_DROP_OFF_RESOURCES), 2));
    // The same pattern as with the move: the colocate has to exist before the request that refers
    // to it, while the request goes into the order first.
    auto* k = new cssCommandColocate(COMMAND_COLOCATE, t1, t1, 1, body);
    vJoin(o, Op(new cssCommandRequest(COMMAND_REQUEST_INIT_COLOCATE, k, 1, -1), 2));
    vJoin(o, k);
}

// The mine recipe: the approach, the deploy or sweep command, and the orbit
// about the mine field with it. Laying: the field the deploy command finds
// or makes at target1 (its half edge the first word of target3). Sweeping:
// target1 when it is a field, else the field riding on it, else target1.
void vMineRecipe(cssOrder& o, cssWorldTransform* t1, cssWorldTransform* t2, const cssTargetArg& a3,
                 cssTransformAI* body) {
    cssWorldTransform* target;
    cssCommandMove* approach;
    cssCommand* d;
    if (o.iType == ORDER_DEPLOYMINES) {
        const float* radius = a3.pFloats();
        // The deploy command is made before the approach because its constructor settles which
        // field is used; the approach and the orbit then head for the target it reports. Without
        // numbers in the third target the size passed is 0.
        d = new cssCommandDeployMines(COMMAND_DEPLOYMINES, radius ? radius[0] : 0.0f, t1, body);
        target = d->prGetTarget();
        // The kind of move follows the place that was given, t1, although the destination is the
        // field itself.
        approach = bIsNavPoint(t1) ? NavMove(COMMAND_REACH_NAVPOINT, target, target, body)
                                   : Move(COMMAND_REACH, target, target, body);
    } else {
        target = t1;
        if (!bIsKind(t1, TRANSFORMTYPE_MINEGROUP))
            if (cssMineGroup* riding = cssMineGroup::pGroupOn(t1)) target = riding;
        approach = Move(COMMAND_REACH, target, t2, body, a3.pFloats());
        d = new cssCommandMinesweep(COMMAND_MINESWEEP, target, body);
    }
    // Both branches leave an approach and a main command, in whichever order they had to be made;
    // the order receives the approach first, so the mine work waits for it.
    vNew(o, approach);
    vNew(o, d);
    // The orbit about the field, at one and a half of its radius, runs with
    // the deploy or sweep command: laying mines circles one way, sweeping
    // the other.
    cssOrbit circle(1, 0, -1.0f);
    // A field with a radius of 200 is circled at 300; without a target the distance is 0.
    circle.vSetDistance(1.5f * (target ? target->fRadiusMax : 0.0f));
    circle.vSetAngularSpeed(0.0f, o.iType == ORDER_DEPLOYMINES ? 0.0005f : -0.0005f, 0.0f);
    auto* orbit = new cssCommandOrbit(COMMAND_ORBIT, target, target, &circle, body);
    orbit->bFaceAlongOrbit = 1;
    vJoin(o, orbit);
    // The tolerance is wider than the orbit: for a radius of 200 it is 500 against 300, so the
    // approach can end before the body has crossed the circle. The order owns the approach by now,
    // but the pointer still reaches it.
    if (target) approach->stcMove::fTolerance = 2.5f * target->fRadiusMax;
}

}  // namespace

// Replaces the order's commands with those for its type. False means that no recipe applied. True
// does not promise a command: an attack whose target is not a body, for instance, can leave the
// order empty and still count as built.
bool Behaviour_bCreateOrder(cssOrder& o, const cssTargetArg& a1, const cssTargetArg& a2, const cssTargetArg& a3,
                            cssTransformAI* body) {
    cssWorldTransform* t1 = a1.pObject();
    cssWorldTransform* t2 = a2.pObject();
    cssWorldTransform* t3 = a3.pObject();
    const float* lim = a3.pFloats();
    // Cleared before anything is built, so calling this on a filled order replaces its commands
    // and does not append to them.
    o.vClearCommands(true);
    const SteeringTuning& tune = g_SteeringTuning;
    bool built = true;
    // The door, interior and boarding recipes.
    if (Behaviour_bCreateDockOrder(o, a1, a2, a3, body, &built)) {
        // The dock recipes are asked first. When they claim the type, they have also set the
        // result, and the switch below is skipped; the type is set here just as on the normal way
        // out.
        o.vSetType(o.iType);
        return built;
    }
    switch (o.iType) {
        case ORDER_NONE: vNew(o, new cssCommandNone(COMMAND_NONE)); break;
        // A shared command, not one made for this order: changing its fields here would change it
        // for every order that holds it.
        case ORDER_FREE: vNew(o, prSharedFreeCommand()); break;
        // Facing and the plain mov read the second target; the first plays no part in them.
        case ORDER_FACE: vNew(o, new cssCommandFace(COMMAND_FACE, t2)); break;
        case ORDER_MOV: vNew(o, new cssCommandMov(COMMAND_MOV, t2, lim)); break;
        case ORDER_EXPLODE: vNew(o, new cssCommandExplode(COMMAND_EXPLODE, dynamic_cast<cssBodyTransform*>(body))); break;
        case ORDER_CLOAK:
            vNew(o, new cssCommandCloak(COMMAND_CLOAK, a3.iValue(), dynamic_cast<cssBodyTransform*>(body)));
            break;
        case ORDER_FOLLOW: vNew(o, new cssCommandFollow(COMMAND_FOLLOW, t1, t2, a3.pPath(), body, 0)); break;
        case ORDER_REACH: vNew(o, Move(COMMAND_REACH, t1, t2, body, lim)); break;
        case ORDER_GUARDING: vNew(o, Move(COMMAND_GUARDING, t1, t2, body, lim)); break;
        case ORDER_FOLLOW_CLOSE: vNew(o, Move(COMMAND_FOLLOW_CLOSE, t1, t2, body, lim)); break;
        case ORDER_REACH_NAVPOINT: vNew(o, NavMove(COMMAND_REACH_NAVPOINT, t1, t2, body, lim)); break;
        case ORDER_TOW_REACH: vNew(o, Move(COMMAND_TOW_REACH, t1, t2, body, lim)); break;
        case ORDER_TOW_REACH_NAVPOINT: vNew(o, NavMove(COMMAND_TOW_REACH, t1, t2, body, lim)); break;
        case ORDER_JOINFORMATION:
            vNew(o, new cssCommandJoinFormation(COMMAND_JOINFORMATION, t1, t2, a3.iValue(0), body));
            break;
        case ORDER_MOVETO:
        case ORDER_GOTO:
            // Two groups, so the orbit takes over when the move has finished. The third target is
            // read as speed limits for the move and as an orbit for the second command.
            vNew(o, Move(o.iType == ORDER_MOVETO ? COMMAND_MOVETO : COMMAND_GOTO, t1, t2, body, lim));
            vNew(o, new cssCommandOrbit(COMMAND_ORBIT, t1, t2, a3.pOrbit(), body));
            break;
        case ORDER_RAM: vNew(o, Move(COMMAND_FLYTHROUGH1, t1, t2, body)); break;
        case ORDER_KAMIKAZE:
            // The same move as for a ram, without speed limits, and the explosion as a group of
            // its own behind it.
            vNew(o, Move(COMMAND_FLYTHROUGH1, t1, t2, body));
            vNew(o, new cssCommandExplode(COMMAND_EXPLODE, dynamic_cast<cssBodyTransform*>(body)));
            break;
        case ORDER_FLYTHROUGH1: vNew(o, Move(COMMAND_FLYTHROUGH1, t1, t2, body, lim)); break;
        case ORDER_FLYTHROUGH2: vNew(o, Move(COMMAND_FLYTHROUGH2, t1, t2, body, lim)); break;
        // Null entries are left out, and an empty list gives an order without commands. A point is
        // both flown to and faced.
        case ORDER_PATROL:
            // One repeating reach per point, each a group of its own.
            for (int i = 0; i < a1.iObjectCount(); ++i)
                if (cssWorldTransform* e = a1.pObjectAt(i)) vNew(o, Op(Reach(e, e, body, lim), 8));
            break;
        case ORDER_SHADOW: vNew(o, new cssCommandShadow(COMMAND_SHADOW, t1, t2, nullptr, 0, body)); break;
        case ORDER_GUARD: vNew(o, new cssCommandGuard(COMMAND_GUARD, t1, a2, body)); break;
        case ORDER_DEPLOYED: vNew(o, new cssCommandDeployed(COMMAND_DEPLOYED, t1, t2, a3.iValue(0), body)); break;
        case ORDER_EVADE: vNew(o, Move(COMMAND_EVADE, t1, t2, body, lim)); break;
        // Belonging and orbiting build the same command here. They differ in the snapped forms
        // below, where belonging puts a reach in front of the orbit and orbiting does not.
        case ORDER_ORBIT:
        case ORDER_BELONG: vNew(o, new cssCommandOrbit(COMMAND_ORBIT, t1, t2, a3.pOrbit(), body)); break;
        case ORDER_ORBIT_POSsnap_FACEno:
            vNew(o, new cssCommandOrbit(COMMAND_ORBIT_POSsnap_FACEno, t1, t2, a3.pOrbit(), body));
            break;
        case ORDER_ORBIT_POSsnap_FACEsnap:
            vNew(o, new cssCommandOrbit(COMMAND_ORBIT_POSsnap_FACEsnap, t1, t2, a3.pOrbit(), body));
            break;
        case ORDER_BELONG_POSsnap_FACEno:
        case ORDER_BELONG_POSsnap_FACEsnap:
            vNew(o, Move(COMMAND_REACH, t1, t2, body, lim));
            vNew(o, new cssCommandOrbit(o.iType == ORDER_BELONG_POSsnap_FACEno ? COMMAND_ORBIT_POSsnap_FACEno
                                                                              : COMMAND_ORBIT_POSsnap_FACEsnap,
                                        t1, t2, a3.pOrbit(), body));
            break;
        // The awaited alias is a door of a body: the body first, the door's number third.
        case ORDER_WAITON_ALIAS: vNew(o, new cssCommandWait(COMMAND_WAITON_ALIAS, t1, a3.iValue(-1))); break;
        case ORDER_WAITON_FRAME: vNew(o, new cssCommandWait(COMMAND_WAITON_FRAME, a3.iValue(0))); break;
        case ORDER_WAITFOR_SECONDS: vNew(o, new cssCommandWait(COMMAND_WAITFOR_SECONDS, a3.iValue(0))); break;
        case ORDER_WAITON_ENEMY: vNew(o, new cssCommandWait(COMMAND_WAITON_ENEMY, nullptr, -1)); break;
        case ORDER_WAITON_EXIT: vNew(o, new cssCommandWait(COMMAND_WAITON_EXIT, t1, a3.iValue(-1))); break;
        case ORDER_WAITON_HARVESTER:
            // The wait joins the group of the reach instead of following it, so it does not have
            // to wait for an arrival first.
            vNew(o, Move(COMMAND_REACH, t1, t2, body));
            vJoin(o, Op(new cssCommandWait(COMMAND_WAITON_HARVESTER, t1, a3.iValue(-1)), 2));
            break;
        // Two numbers packed in one: the low 16 bits are the door, the high 16 the direction. A
        // value of 0x00010003 gives door 3 and direction 1.
        case ORDER_REQUEST_UVANIM:
            // A door animation of a carrier given as the first target (door and direction in the third).
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_UVANIM, nullptr, a3.iLow16(), a3.iHigh16(), t1));
            break;
        case ORDER_REQUEST_POWER:
            // The first target is read twice, as a number with 1 as the fallback and as an object;
            // the request's own target is the third.
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_POWER, t3, a1.iValue(1), 1, t1));
            break;
        case ORDER_REQUEST_IMPULSE:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_IMPULSE, t3, 1, -1, t1));
            break;
        case ORDER_REQUEST_MEMBERSHIP:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_MEMBERSHIP, t1, a3.iValue(0), -1));
            break;
        case ORDER_REQUEST_UNDOCK:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_UNDOCK, t1, a3.iValue(0), -1));
            break;
        case ORDER_REQUEST_DOCK: vNew(o, new cssCommandRequest(COMMAND_REQUEST_DOCK, t1, a3.iValue(0), -1)); break;
        case ORDER_REQUEST_ENTER_INTERIOR:
            // With fast docking on, a body that is not a character gets one command for the whole
            // docking. Characters, and bodies while the setting is off, send a request instead.
            if (tune.bFastDocking && !bIsKind(body, TRANSFORMTYPE_CHARACTER))
                vNew(o, new cssCommandFastDock(body, t1, 0, nullptr));
            else
                vNew(o, new cssCommandRequest(COMMAND_REQUEST_ENTER_INTERIOR, t1, a3.iValue(0), -1));
            break;
        case ORDER_REQUEST_EXIT_INTERIOR: {
            const int carrier = iUnitType(t1);
            // Stricter than the way in: the first target must also exist, be at least of type
            // TRANSFORMTYPE_BODY and not be one of the three shipyards. If one condition fails,
            // the plain exit request is used.
            if (tune.bFastDocking && !bIsKind(body, TRANSFORMTYPE_CHARACTER) && t1 &&
                t1->iTransformType >= TRANSFORMTYPE_BODY && carrier != SHIPYARD && carrier != SHIPYARD2 &&
                carrier != SHIPYARD3)
                vNew(o, new cssCommandFastUndock(t1, body, 0));
            else
                vNew(o, new cssCommandRequest(COMMAND_REQUEST_EXIT_INTERIOR, t1, a3.iValue(0), -1));
            break;
        }
        case ORDER_REQUEST_HARVEST_PICK_UP:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_HARVEST_PICK_UP, t1, 1, -1));
            break;
        case ORDER_REQUEST_HARVEST_DROP_OFF:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_HARVEST_DROP_OFF, t1, 1, -1));
            break;
        case ORDER_REQUEST_DROP_OFF_RESOURCES:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_DROP_OFF_RESOURCES, t1, 1, -1));
            break;
        case ORDER_REQUEST_HARVEST_DROP_OFF_RESOURCES:
            vNew(o, new cssCommandRequest(COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES, t1, 1, -1));
            break;
        case ORDER_PICK_UP_RESOURCES:
        case ORDER_DROP_OFF_RESOURCES:
        case ORDER_WAIT_ON_REPAIR: vResourceRecipe(o, t1, body); break;
        case ORDER_PICK_UP_DEBRIS_RESOURCES: {
            // Unlike vResourceRecipe there is no wait and no colocate; the pick-up joins the reach
            // directly.
            cssCommandMove* m = Move(COMMAND_REACH, t1, t1, nullptr);
            m->stcFace::bForever = 1;
            vNew(o, m);
            vJoin(o, Op(new cssCommandPickUpResources(COMMAND_PICK_UP_RESOURCES, pAsBody(t1)), 2));
            break;
        }
        case ORDER_COLOCATE: vNew(o, new cssCommandColocate(COMMAND_COLOCATE, t1, t2, 1, body)); break;
        case ORDER_CAMERA_SET: vNewFromAbove(o, a1, a2, a3, body); break;
        case ORDER_GOSCAN:
            // Two approaches of the same kind are queued as groups, one behind the other, and the
            // scan joins the second. The first approach therefore has to finish before the scan
            // can begin.
            for (int i = 0; i < 2; ++i) {
                const int ut = iUnitType(body);
                if (ut == SCIENCE_VESSEL || ut == ADVANCED_SCIENCE_VESSEL)
                    vNew(o, new cssCommandShadow(COMMAND_APPROACH, t1, t2, nullptr, 0, body));
                else
                    vNew(o, Move(COMMAND_REACH, t1, t2, body, lim));
            }
            vJoin(o, Op(new cssCommandScan(COMMAND_SCAN, t1), 2));
            break;
        case ORDER_ATTACK: {
            // The casts turn anything that is not a body into null. Without a body on both sides
            // no attack command is made, and at most the reach to an asteroid remains in the
            // order.
            auto* self = dynamic_cast<cssBodyTransform*>(body);
            auto* move = dynamic_cast<cssBodyTransform*>(t1);
            // Added as a group before the attack, so an asteroid is first flown to and then
            // attacked.
            if (bIsKind(t1, TRANSFORMTYPE_ASTEROID)) vNew(o, Move(COMMAND_REACH, t1, t2, body));
            // Without a face target the attacker faces what it attacks.
            auto* face = dynamic_cast<cssBodyTransform*>(t2);
            if (self && move) {
                // The third target may list the bodies to attack (the first
                // attackable one is attacked first).
                std::vector<cssBodyTransform*> list;
                for (int i = 0; i < a3.iObjectCount(); ++i)
                    if (auto* e = dynamic_cast<cssBodyTransform*>(a3.pObjectAt(i))) list.push_back(e);
                // Null entries and objects that are not bodies were dropped while collecting, so a
                // list with nothing usable in it is treated like no list: the first target alone
                // is attacked.
                if (list.empty())
                    vNew(o, cssCommandAttack::MakeCommand(move, face ? face : move, self));
                else
                    vNew(o, new cssCommandAttack(COMMAND_ATTACK, move, face ? face : move, &list, self));
            }
            break;
        }
        case ORDER_CAPITAL_ATTACK: {
            // The third target may list the ships to attack in turn.
            std::vector<cssWorldTransform*> list;
            // An empty list passes a count of 0 and leaves the first target to attack. The vector
            // ends with this case, so the command may keep its entries but not the pointer to
            // them.
            for (int i = 0; i < a3.iObjectCount(); ++i) list.push_back(a3.pObjectAt(i));
            vNew(o, new cssCommandShadow(COMMAND_CAPITAL_ATTACK, t1, t2, list.data(), static_cast<int>(list.size()),
                                         body));
            break;
        }
        case ORDER_WEAPONATTACK: {
            // (target, target, the weapon-carrying body): the mount whose turret
            // body runs the order, or the body's own first mount.
            auto* carrier = dynamic_cast<cssBodyTransform*>(t3 ? t3 : body);
            // The second target comes before the first here, the reverse of the usual preference
            // for the place to go.
            auto* target = dynamic_cast<cssBodyTransform*>(t2 ? t2 : t1);
            // A carrier without weapons or with no mounts gets no command, but the order still
            // counts as built.
            if (carrier && carrier->pWeapon && carrier->pWeapon->iMountCount > 0)
                vNew(o, cssCommandWeaponAttack::MakeCommand(target, carrier, iRecipeMountOf(carrier, body)));
            break;
        }
        case ORDER_WEAPONRESET: {
            // (nothing, the weapon-carrying body, base flag): as above.
            auto* carrier = dynamic_cast<cssBodyTransform*>(t2 ? t2 : body);
            if (carrier && carrier->pWeapon && carrier->pWeapon->iMountCount > 0)
                vNew(o, cssCommandWeaponReset::MakeCommand(carrier, iRecipeMountOf(carrier, body), a3.iValue()));
            break;
        }
        case ORDER_DEFEND: vNew(o, new cssCommandDefend(COMMAND_DEFEND, dynamic_cast<cssBodyTransform*>(body))); break;
        case ORDER_ESCORT: vNew(o, new cssCommandEscort(COMMAND_ESCORT, t1, body)); break;
        case ORDER_DEPLOYING: vNew(o, new cssCommandDeploy(COMMAND_DEPLOYING, a3.iValue(-1))); break;
        case ORDER_DEPLOYMINES:
        case ORDER_MINESWEEP: vMineRecipe(o, t1, t2, a3, body); break;
        case ORDER_DEPLOY_SATELLITE:
            vNew(o, bIsNavPoint(t1) ? NavMove(COMMAND_REACH_NAVPOINT, t1, t2, body, lim)
                                    : Move(COMMAND_REACH, t1, t2, body, lim));
            // A nav point is just a place to fly to, so the deploy command receives null for it;
            // any other first target is passed on.
            vNew(o, new cssCommandDeploySatellite(COMMAND_DEPLOY_SATELLITE, t1 && !bIsNavPoint(t1) ? t1 : nullptr));
            break;
        case ORDER_TOW: vNew(o, new cssCommandTow(COMMAND_TOW, t1, body, a3.iValue(0))); break;
        case ORDER_REQUEST_TOW_RETIRE: vNew(o, new cssCommandRequestTowRetire(COMMAND_REQUEST_TOW_RETIRE, t1)); break;
        case ORDER_REPAIR:
            // Queued twice as in the scan order, with the repair joined to the second reach, so
            // the first has to finish before the repair can begin.
            vNew(o, Move(COMMAND_REACH, t1, t2, nullptr));
            vNew(o, Move(COMMAND_REACH, t1, t2, nullptr));
            vJoin(o, Op(new cssCommandRepair(COMMAND_REPAIR, t1), 2));
            break;
        case ORDER_UNHIDE:
            // The same command as the plain follow order, which passes 0 where this one passes the
            // bFastFollow setting.
            vNew(o, new cssCommandFollow(COMMAND_FOLLOW, t1, t2, a3.pPath(), body, tune.bFastFollow));
            break;
        case ORDER_DROP_OFF_ARTIFACT:
            vNew(o, new cssCommandDropOffArtifact(COMMAND_DROP_OFF_ARTIFACT, t1));
            break;
        case ORDER_DISMANTLE: vNew(o, new cssCommandDismantle(COMMAND_DISMANTLE)); break;
        case ORDER_DISMANTLE_RESEARCH: vNew(o, new cssCommandDismantle(COMMAND_DISMANTLE_RESEARCH)); break;
        case ORDER_INCORPORATE: vNew(o, new cssCommandIncorporate(COMMAND_INCORPORATE)); break;
        case ORDER_JUMP: vNew(o, new cssCommandOpenPortal(COMMAND_OPEN_PORTAL, t1)); break;
        case ORDER_SET_POSITION:
            // The place is the third target's point; without one nothing is built.
            if (const D3DVECTOR* at = a3.pPoint())
                vNew(o, new cssCommandSetPosition(COMMAND_SET_POSITION, *at, body));
            else
                built = false;
            break;
        case ORDER_CAMERA_TRACK:
        case ORDER_CAMERA_ORBIT: vNewFromAbove(o, a1, a2, a3, body); break;
        // Reached only when the dock recipes above did not claim the type. There is no recipe
        // here, and the caller gets false; the retire plan, for one, makes its docking order
        // directly as a cssOrderFastDock.
        case ORDER_CAMERA_MOVE:
        case ORDER_FAST_DOCK:
        case ORDER_FAST_UNDOCK: built = false; break;
        default:
            // The door, interior and body-to-body recipes come with the docking.
            built = false;
            break;
    }
    o.vSetType(o.iType);
    return built;
}

cssOrder* Behaviour_prMakeOrder(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                const cssTargetArg& t3, cssTransformAI* body) {
    return Behaviour_prNewOrder(type, t1, t2, t3, body);
}

// Chooses the event that answers a new mission, or -1 for silence. The voices of a kind follow its
// base event in a row, so the variant is simply added: voice 2 acknowledges an attack with
// EVENT_ATTACK_ACKNOWLEDGED + 2.
int Behaviour_iAcknowledgement(int32_t type, const cssTransformAI* body) {
    const cssBodyTransform* b = pAsBody(body);
    if (!b || type == MISSION_FREE) return -1;
    const int unitType = b->iGetUnitType();
    const int variant = iShipVoice(b->iGetUnitClass(), unitType);
    switch (type) {
        case MISSION_ATTACK:
        case MISSION_CAPITAL_ATTACK: return EVENT_ATTACK_ACKNOWLEDGED + variant;
        case MISSION_REACHNAVPOINT:
            // The probe has one launch event without voices, so no variant is added to it.
            return unitType == DESTRUCTION_PROBE ? EVENT_PROBE_LAUNCHED : EVENT_MOVE_ACKNOWLEDGED + variant;
        case MISSION_BELONG:
        case MISSION_EXIT_INTERIOR:
        case MISSION_UNDOCK:
        case MISSION_DEPLOYED: return -1;
        default: return EVENT_ORDER_ACKNOWLEDGED + variant;
    }
}

namespace {

// Appends an order of the type built with the given targets.
void vAdd(cssMission& m, int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
          cssTransformAI* body) {
    m.iAddOrder(Behaviour_prMakeOrder(type, t1, t2, t3, body));
}

// The garages of a carrier are its inner interiors, each behind one of its
// outer interiors: with N docking slots of which G are garages, slot i + N - G
// is the garage behind slot i.
struct GarageDoorway {
    // Filled by bGarageParkedIn. The door stays null when the carrier is missing or destroyed, so
    // a door that is set also proves a usable carrier; without a door the interior is -1.
    cssBody* carrier = nullptr;
    cssBodyDoor* door = nullptr;
    int interior = -1;  // the interior of the parking formation that holds the body
};

// A body parked in a carrier's interior: its parent is a parking formation
// (kind 1) in the state, whose current colocate command names the carrier.
bool bGarageParkedIn(cssTransformAI* body, int state, GarageDoorway* out) {
    // True says only that the body sits in such a formation. If the formation has no active
    // colocate command, or the carrier is gone, the door is still null, so callers have to test
    // the door as well.
    cssBodyTransform* b = pAsBody(body);
    auto* f = b ? dynamic_cast<cssFormation*>(b->prGetParent(0)) : nullptr;
    if (!f || !f->bIsKind(1, state)) return false;
    const cssCommand* colocate = f->prFindActiveCommand(COMMAND_COLOCATE);
    out->carrier = colocate ? dynamic_cast<cssBody*>(pCommandTarget(*colocate)) : nullptr;
    out->door = out->carrier && !out->carrier->bDestroyed ? out->carrier->pDoor : nullptr;
    out->interior = out->door ? out->door->iGetInteriorOf(f) : -1;
    return true;
}

// A request on the garage carrier that must finish, joining the last group of the order.
void vAddGarageRequest(cssOrder& o, int32_t type, cssWorldTransform* carrier, int32_t value) {
    vJoin(o, Op(new cssCommandRequest(type, carrier, value, -1), 2));
}

// Leaving a garage (a body in a parking formation of state 4): out of the
// interior, then out through the carrier's door, freeing the garage's slot.
bool bPlanGarageExit(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                     cssTransformAI* body) {
    GarageDoorway g;
    // The refusals here and below come before the first order is added, so a false result leaves
    // no half-built plan in the mission.
    if (!bGarageParkedIn(body, 4, &g) || !g.door) return false;
    const int slots = g.door->iParkingLotCount, garages = g.door->iInnerDoorCount;
    // With 8 slots of which 3 are garages, the garages are interiors 5 to 7. A body in interior 4
    // is refused; one in interior 6 is in garage 6 - 5 = 1, the number the occupancy request
    // carries.
    if (garages == 0 || g.interior < slots - garages) return false;
    vAdd(m, ORDER_UNDOCK_INTERIOR, g.carrier, {}, t3, body);
    // Made by hand and not through vAdd, because the occupancy request has to join its last group
    // before the order goes into the mission.
    cssOrder* exit = Behaviour_prMakeOrder(ORDER_REQUEST_EXIT_INTERIOR, t1, t2, t3, body);
    vAddGarageRequest(*exit, COMMAND_REQUEST_OCCUPANCY, g.carrier, g.interior - (slots - garages));
    m.iAddOrder(exit);
    // The last order depends on how far out the body is to go: either a further exit request, or
    // docking in the interior with the number 1 as the second target.
    if (m.iType == MISSION_UNDOCK_GARAGE)
        vAdd(m, ORDER_REQUEST_EXIT_INTERIOR, t1, t2, t3, body);
    else
        vAdd(m, ORDER_DOCK_INTERIOR, t1, cssTargetArg::Int(1), t3, body);
    return true;
}

// Going into a garage: from a parking formation of state 3 the body first
// undocks from its outer interior and heads for the garage behind it;
// otherwise the garage carrier is the first target and the garage's slot the
// high half of the third. The body joins the docking formation the carrier
// keeps for that slot, asking for the slot to be freed as it goes.
bool bPlanGarageEntry(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t3, cssTransformAI* body) {
    if (!pAsBody(body)) return false;
    GarageDoorway g;
    // The slot picks the docking formation to join, and the value goes out with the vacancy
    // request. The two differ for a parked body, where the value is the outer interior and the
    // slot the garage behind it.
    int slot = -1, value = -1;
    const bool parked = bGarageParkedIn(body, 3, &g);
    if (parked) {
        if (!g.door || g.door->iInnerDoorCount == 0 || g.interior < 0) return false;
        // With 8 slots and 3 garages, a body in interior 1 heads for slot 8 + 1 - 3 = 6, while its
        // value stays 1.
        slot = g.door->iParkingLotCount + g.interior - g.door->iInnerDoorCount;
        value = g.interior;
    } else {
        g.carrier = dynamic_cast<cssBody*>(t1.pObject());
        g.door = g.carrier && !g.carrier->bDestroyed ? g.carrier->pDoor : nullptr;
        if (!g.door || g.door->iInnerDoorCount == 0) return false;
        // A body coming from elsewhere is given the garage's slot directly, so both numbers are
        // the same.
        slot = value = t3.iHigh16();
    }
    // The range is checked before the lookup, so a slot number from the third target that is
    // negative or too large ends as a refusal.
    cssFormation* marker = slot >= 0 && slot < g.door->iDockFormationCount() ? g.door->pGetDockFormation(slot) : nullptr;
    if (!marker) return false;
    // The last refusal is behind us, so orders may now be added. A body that was not parked has
    // nothing to undock from and starts with the joining order.
    if (parked) vAdd(m, ORDER_REQUEST_UNDOCK, g.carrier, {}, {}, body);
    cssOrder* join = Behaviour_prMakeOrder(ORDER_JOINFORMATION, marker, marker, t3, body);
    // With avoidance on, the steering could turn the body away from the very carrier it has to
    // enter. If the first command has no avoidance part, the cast gives null and nothing changes.
    if (auto* steering = dynamic_cast<stcAvoidance*>(join->prGetCommand(0))) steering->bIsAvoiding = 0;
    vAddGarageRequest(*join, COMMAND_REQUEST_VACANCY, g.carrier, value);
    m.iAddOrder(join);
    return true;
}

// The scan missions' plans. An autoscan searches for the nearest asteroid
// or debris of another team around its centre, doubling the radius up to
// four searches, then once without a limit. A debris scan walks the
// asteroid clusters, remembering those it visited.
bool bPlanScan(cssMission& m, const cssTargetArg& a1, const cssTargetArg& a2, const cssTargetArg& a3,
               cssTransformAI* body) {
    cssBodyTransform* self = pAsBody(body);
    if (!self || self->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return false;
    // The mission being planned stores the search state, and the one in the third target supplies
    // the state to go on from. Either may be null; its part is then skipped.
    auto* scan = dynamic_cast<cssMissionAutoScan*>(&m);
    auto* previous = dynamic_cast<cssMissionAutoScan*>(a3.pMission());
    cssWorldTransform* t1 = a1.pObject();
    cssWorldTransform* t2 = a2.pObject();
    if (m.iType == MISSION_AUTOSCAN) {
        float radius = cssMissionAutoScan::kFirstRadius;
        D3DVECTOR centre(0.0f, 0.0f, 0.0f);
        if (previous) {
            radius = previous->fRadius;
            centre = previous->rCenter;
        }
        // A centre at exactly 0, 0, 0 stands for no centre chosen yet. The searches then get
        // false, as the last unlimited search below does. It is a function because the centre can
        // change further down.
        const auto origin = [&] { return centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f; };
        PlayerSearches& searches = Players_Searches();
        // From a first radius R the tries use R, 2R, 4R and 8R. After four failures the radius
        // stands at 16R, and that is what gets stored, even though the search that follows has no
        // limit. A first target that was given skips the search.
        for (int k = 0; !t1 && k < 4; ++k) {
            t1 = searches.prFindNearestForeignAsteroid(self, !origin(), radius, centre);
            if (!t1) radius *= 2.0f;
        }
        if (!t1) t1 = searches.prFindNearestForeignAsteroid(self, false, radius, centre);
        if (!t1) return false;
        // A target found by searching is also the one to face; a second target counts only when
        // the first was given too.
        if (!a1.pObject()) t2 = t1;
        // The first find becomes the centre, so missions that continue from this one search around
        // it.
        if (origin()) centre = t1->TranslationVector;
        if (scan) {
            scan->fRadius = radius;
            scan->rCenter = centre;
            scan->prCluster.vSet(nullptr);
            scan->prCheckedClusters.clear();
        }
        vAdd(m, ORDER_GOSCAN, t1, t2, {}, body);
        return true;
    }
    // Starts the debris walk with empty state; what is to be remembered comes from the previous
    // mission or from the target given.
    if (scan) {
        scan->prCluster.vSet(nullptr);
        scan->prCheckedClusters.clear();
    }
    // Only MISSION_SCANDEBRIS calls Scan_vForgetCluster on the clusters it takes up; a rescan goes
    // through them without doing so.
    const bool marking = m.iType == MISSION_SCANDEBRIS;
    cssBodyTransform* found = pAsBody(t1);
    if (previous) {
        // The record of visited clusters moves on to the new mission. The clear after it leaves
        // the old list empty in both cases, whether it was moved from or there was no mission to
        // take it.
        if (scan) scan->prCheckedClusters = std::move(previous->prCheckedClusters);
        previous->prCheckedClusters.clear();
        // The previous mission's cluster is asked for its next target first. If it has none left,
        // found is null and the walk below goes on to another cluster.
        if (cssBodyTransform* cluster = previous->prCluster.get())
            found = Scan_pNextTarget(dynamic_cast<cssAsteroidCluster*>(cluster), self);
    } else if (found) {
        cssAsteroidCluster* holder = cssAsteroidCluster::pHolderOf(found);
        // A target given by hand starts the walk in the cluster that holds it, and that cluster
        // counts as visited from now on.
        if (holder && scan) {
            scan->prCluster.vSet(holder);
            scan->prCheckedClusters.emplace_back();
            scan->prCheckedClusters.back().vSet(holder);
            if (marking) Scan_vForgetCluster(*holder, self->iOwner);
        }
    }
    if (!found) {
        for (cssAsteroidCluster* cluster : cssAsteroidCluster::ClusterList()) {
            // The test for a missing scan has to stand before the visited test, which uses it.
            // Without a scan mission there is nowhere to record visits, so no cluster is taken up.
            if (cluster->bDestroyed || !scan || Scan_bVisited(*scan, cluster) || !Scan_bWithinReach(self, *cluster))
                continue;
            // Recorded as visited before it is asked for a target, so a cluster that has nothing
            // to offer is also passed over by the missions that continue this one.
            scan->prCluster.vSet(cluster);
            scan->prCheckedClusters.emplace_back();
            scan->prCheckedClusters.back().vSet(cluster);
            if (marking) Scan_vForgetCluster(*cluster, self->iOwner);
            found = Scan_pNextTarget(cluster, self);
            if (found) break;
        }
    }
    // No target in reach: the mission gets no order, and the caller learns that it was not
    // planned.
    if (!found) return false;
    vAdd(m, ORDER_GOSCAN, found, t2 ? t2 : found, {}, body);
    return true;
}

// The harvest plans: fly to the resource and take from it when there is
// room in the hold, then home to pay. The resource is the one given, else
// the one the owner chooses; a resource that holds nothing is not used.
bool bPlanHarvest(cssMission& m, const cssTargetArg& a1, const cssTargetArg& a3, cssTransformAI* body) {
    const bool escort = m.iType == MISSION_ESCORT_HARVEST;
    cssBodyTransform* hauler = Resource_pHauler(body);
    if (!escort) {
        const int ut = iUnitType(body);
        // A range test, so the cargo types have to keep consecutive numbers. The escort harvest is
        // open to other unit types.
        if (ut < CARGO1 || ut > CARGO3) return false;
    }
    cssBodyTransform* resource = pAsBody(a1.pObject());
    // The owner is asked to choose only when no resource was given and the body can haul.
    if (!resource && hauler) {
        resource = Players_Searches().prFindHarvestTarget(hauler, -1);
        // The source the owner chose becomes the harvester's host: its
        // collisions no longer harm the harvester (every member of a group).
        if (!escort) Mission_vLinkNoColDamage(body, resource);
    }
    const float capacity = Resource_fCargoCapacity(hauler);
    // Strictly greater: with 100 of 100 on board there is no room, and the escort's trip as well
    // as the visit to a resource's interior are then left out.
    const bool room = capacity > Resource_fOnBoard(hauler);
    if (escort) {
        if (!resource) return false;
        if (room) {
            vAdd(m, ORDER_FLYTHROUGH2, resource, resource, a3, body);
            vAdd(m, ORDER_REQUEST_HARVEST_PICK_UP, resource, resource, a3, body);
            vAdd(m, ORDER_WAITON_HARVESTER, resource, resource, a3, body);
        }
        // Added with or without a trip before it, so an escort with a full hold is planned
        // straight to its drop-off.
        vAdd(m, ORDER_REQUEST_HARVEST_DROP_OFF_RESOURCES, body, {}, {}, body);
        return true;
    }
    const bool debris = Resource_bIsDebris(resource);
    // It holds something by its resource amount, or, particle debris, by
    // its debris amount (a debris cloud is judged by its resource amount).
    const float amount = resource && !resource->frameStats.empty() ? resource->frameStats[0].fFrameResources : 0.0f;
    const bool holds = resource && (amount > 0.0f || (resource->iTransformType == TRANSFORMTYPE_PARTICLE_DEBRIS &&
                                                      resource->fDebrisStrength > 0.0f));
    // A resource the owner chose that holds nothing is not used.
    if (!holds && !a1.pObject()) resource = nullptr;
    if (resource && debris) {
        // A debris target that was given is kept even when it holds nothing. With a strength of 0
        // it adds no orders, and just the drop-off at the end remains.
        if (resource->fDebrisStrength > 0.0f) {
            vAdd(m, ORDER_REACH, resource, resource, a3, body);
            vAdd(m, ORDER_PICK_UP_DEBRIS_RESOURCES, resource, resource, a3, body);
        }
    } else if (resource && room) {
        // Fast docking brings the body in by itself, so the separate flight to the resource is
        // needed only without it.
        if (!g_SteeringTuning.bFastDocking) vAdd(m, ORDER_FLYTHROUGH2, resource, resource, a3, body);
        vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, resource, resource, a3, body);
        vAdd(m, ORDER_PICK_UP_RESOURCES, resource, resource, a3, body);
        vAdd(m, ORDER_REQUEST_EXIT_INTERIOR, resource, resource, a3, body);
    } else if (!resource && !(Resource_fOnBoard(hauler) > 0.0f)) {
        // Nothing to fetch and nothing on board, so there is no plan. With cargo on board but no
        // resource, the drop-off below becomes the whole plan.
        return false;
    }
    vAdd(m, ORDER_REQUEST_DROP_OFF_RESOURCES, body, {}, {}, body);
    return true;
}

// Appends the orders for the mission's type to a mission that the caller has emptied. False means
// that the type has no plan or that something it needs, such as a target or a base, is missing.
bool bPlanOrders(cssMission& m, const cssTargetArg& a1, const cssTargetArg& a2, const cssTargetArg& a3,
                 cssTransformAI* body) {
    // Most plans hand the mission's targets on as they came.
    const cssTargetArg &t1 = a1, &t2 = a2, &t3 = a3;
    const SteeringTuning& tune = g_SteeringTuning;
    const bool fast = tune.bFastDocking != 0;
    switch (m.iType) {
        case MISSION_NONE: vAdd(m, ORDER_NONE, t1, t2, t3, body); return true;
        // The shared order goes in, not a new one, so it must not be altered through this mission.
        case MISSION_FREE: m.iAddOrder(prSharedFreeOrder()); return true;
        case MISSION_FACE: vAdd(m, ORDER_FACE, t1, t2, t3, body); return true;
        case MISSION_MOV: vAdd(m, ORDER_MOV, t1, t2, t3, body); return true;
        case MISSION_EXPLODE: vAdd(m, ORDER_EXPLODE, t1, t2, t3, body); return true;
        case MISSION_CLOAK: vAdd(m, ORDER_CLOAK, t1, t2, t3, body); return true;
        case MISSION_FOLLOW: vAdd(m, ORDER_FOLLOW, t1, t2, t3, body); return true;
        case MISSION_REACH:
        case MISSION_AVOID: vAdd(m, ORDER_REACH, t1, t2, t3, body); return true;
        case MISSION_GUARDING: vAdd(m, ORDER_GUARDING, t1, t2, t3, body); return true;
        case MISSION_FOLLOW_CLOSE: vAdd(m, ORDER_FOLLOW_CLOSE, t1, t2, t3, body); return true;
        case MISSION_TOW_REACH: vAdd(m, ORDER_TOW_REACH, t1, t2, t3, body); return true;
        case MISSION_MOVETO: vAdd(m, ORDER_MOVETO, t1, t2, t3, body); return true;
        case MISSION_GOTO: vAdd(m, ORDER_GOTO, t1, t2, t3, body); return true;
        case MISSION_RAM: vAdd(m, ORDER_RAM, t1, t2, t3, body); return true;
        case MISSION_KAMIKAZE: vAdd(m, ORDER_KAMIKAZE, t1, t2, t3, body); return true;
        case MISSION_FLYTHROUGH1: vAdd(m, ORDER_FLYTHROUGH1, t1, t2, t3, body); return true;
        case MISSION_FLYTHROUGH2: vAdd(m, ORDER_FLYTHROUGH2, t1, t2, t3, body); return true;
        case MISSION_EVADE: vAdd(m, ORDER_EVADE, t1, t2, t3, body); return true;
        case MISSION_REACHNAVPOINT: vAdd(m, ORDER_REACH_NAVPOINT, t1, t2, t3, body); return true;
        case MISSION_JOINFORMATION: vAdd(m, ORDER_JOINFORMATION, t1, t2, t3, body); return true;
        case MISSION_TOWREACHNAVPOINT: vAdd(m, ORDER_TOW_REACH_NAVPOINT, t1, t2, t3, body); return true;
        case MISSION_PATROL: vAdd(m, ORDER_PATROL, t1, t2, t3, body); return true;
        case MISSION_SHADOW: vAdd(m, ORDER_SHADOW, t1, t2, t3, body); return true;
        case MISSION_GUARD: vAdd(m, ORDER_GUARD, t1, t2, t3, body); return true;
        case MISSION_ORBIT: vAdd(m, ORDER_ORBIT, t1, t2, t3, body); return true;
        case MISSION_ORBIT_POSsnap_FACEno: vAdd(m, ORDER_ORBIT_POSsnap_FACEno, t1, t2, t3, body); return true;
        case MISSION_ORBIT_POSsnap_FACEsnap: vAdd(m, ORDER_ORBIT_POSsnap_FACEsnap, t1, t2, t3, body); return true;
        case MISSION_BELONG: vAdd(m, ORDER_BELONG, t1, t2, t3, body); return true;
        case MISSION_BELONG_POSsnap_FACEno: vAdd(m, ORDER_BELONG_POSsnap_FACEno, t1, t2, t3, body); return true;
        case MISSION_BELONG_POSsnap_FACEsnap: vAdd(m, ORDER_BELONG_POSsnap_FACEsnap, t1, t2, t3, body); return true;
        case MISSION_COLOCATE: vAdd(m, ORDER_COLOCATE, t1, t2, t3, body); return true;
        case MISSION_WAITON_ALIAS: vAdd(m, ORDER_WAITON_ALIAS, t1, t2, t3, body); return true;
        case MISSION_WAITON_FRAME: vAdd(m, ORDER_WAITON_FRAME, t1, t2, t3, body); return true;
        case MISSION_WAITFOR_SECONDS: vAdd(m, ORDER_WAITFOR_SECONDS, t1, t2, t3, body); return true;
        case MISSION_WAITON_ENEMY: vAdd(m, ORDER_WAITON_ENEMY, t1, t2, t3, body); return true;
        case MISSION_WAITON_EXIT: vAdd(m, ORDER_WAITON_EXIT, t1, t2, t3, body); return true;
        case MISSION_REQUEST_UVANIM: vAdd(m, ORDER_REQUEST_UVANIM, t1, t2, t3, body); return true;
        case MISSION_REQUEST_POWER: vAdd(m, ORDER_REQUEST_POWER, t1, t2, t3, body); return true;
        case MISSION_REQUEST_IMPULSE: vAdd(m, ORDER_REQUEST_IMPULSE, t1, t2, t3, body); return true;
        case MISSION_REQUEST_MEMBERSHIP: vAdd(m, ORDER_REQUEST_MEMBERSHIP, t1, t2, t3, body); return true;
        case MISSION_REQUEST_UNDOCK: vAdd(m, ORDER_REQUEST_UNDOCK, t1, t2, t3, body); return true;
        case MISSION_REQUEST_DOCK: vAdd(m, ORDER_REQUEST_DOCK, t1, t2, t3, body); return true;
        case MISSION_CAMERA_MOVE: return false;
        case MISSION_CAMERA_SET: vAdd(m, ORDER_CAMERA_SET, t1, t2, t3, body); return true;
        case MISSION_ENTER_INTERIOR: vAdd(m, ORDER_ENTER_INTERIOR, t1, t2, t3, body); return true;
        case MISSION_DOCK_INTERIOR:
            // The second order's second target is the number 1.
            vAdd(m, ORDER_ENTER_INTERIOR, t1, t2, t3, body);
            vAdd(m, ORDER_DOCK_INTERIOR, t1, cssTargetArg::Int(1), t3, body);
            return true;
        case MISSION_DOCK:
            vAdd(m, ORDER_REACH, t1, t2, t3, body);
            vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, t1, t2, t3, body);
            return true;
        case MISSION_DOCK_RESEARCH:
            if (!fast) {
                // The mission waits in the free order until the carrier
                // takes the body in and finds it as the body's purpose
                // (the research is the carrier's to give); ending with its
                // request, it was gone before, and the body only parked.
                vAdd(m, ORDER_REACH, t1, t2, t3, body);
                vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, t1, t2, t3, body);
                m.iAddOrder(prSharedFreeOrder());
            } else {
                // Here the body's own dismantling order follows the docking at once, so the plan
                // needs neither a reach nor a free order to wait in.
                vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, t1, t2, t3, body);
                vAdd(m, ORDER_DISMANTLE_RESEARCH, t1, t2, t3, body);
            }
            return true;
        case MISSION_DOCK_INCORPORATE:
            // Without a first target there is nowhere to dock, and the body is incorporated where
            // it is.
            if (a1.pObject()) {
                if (!fast) vAdd(m, ORDER_REACH, t1, t2, t3, body);
                vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, t1, t2, t3, body);
            }
            vAdd(m, ORDER_INCORPORATE, t1, t2, t3, body);
            return true;
        case MISSION_EXIT_INTERIOR: vAdd(m, ORDER_EXIT_INTERIOR, t1, t2, t3, body); return true;
        case MISSION_UNDOCK:
            // The undock recipe reads the first target and the number in the third, so nothing is
            // lost by passing null for the second.
            vAdd(m, ORDER_REQUEST_UNDOCK, t1, nullptr, t3, body);
            vAdd(m, ORDER_REQUEST_EXIT_INTERIOR, t1, t2, t3, body);
            return true;
        case MISSION_DOCK_GARAGE:
            vAdd(m, ORDER_REACH, t1, t2, t3, body);
            vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, t1, t2, t3, body);
            // The free order at the end keeps the mission in the queue after the entry request has
            // finished, as in the research docking above.
            m.iAddOrder(prSharedFreeOrder());
            return true;
        case MISSION_UNDOCK_GARAGE:
        case MISSION_UNDOCKINTERIOR_GARAGE: return bPlanGarageExit(m, t1, t2, t3, body);
        case MISSION_DOCKINTERIOR_GARAGE: return bPlanGarageEntry(m, t1, t3, body);
        case MISSION_REFIT: {
            vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, t1, t2, t3, body);
            // Made by hand because the flag has to be set on the command inside it. When the
            // recipe chose a plain exit request instead of the fast undock, the cast gives null
            // and the order goes in unchanged.
            cssOrder* exit = Behaviour_prMakeOrder(ORDER_REQUEST_EXIT_INTERIOR, t1, t2, t3, body);
            // After a refit the unit rejoins its carrier's escort.
            if (auto* undock = dynamic_cast<cssCommandFastUndock*>(exit->prFindCommand(COMMAND_FAST_UNDOCK)))
                undock->flags |= 0x1;
            m.iAddOrder(exit);
            return true;
        }
        case MISSION_AUTOSCAN:
        case MISSION_RESCANDEBRIS:
        case MISSION_SCANDEBRIS: return bPlanScan(m, a1, a2, a3, body);
        case MISSION_GOSCAN: vAdd(m, ORDER_GOSCAN, t1, t2, t3, body); return true;
        case MISSION_ATTACK: {
            // An attack needs a body to attack with and one to attack.
            if (!dynamic_cast<cssBodyTransform*>(body) || !dynamic_cast<cssBodyTransform*>(a1.pObject())) return false;
            vAdd(m, ORDER_ATTACK, t1, t2, t3, body);
            return true;
        }
        case MISSION_CAPITAL_ATTACK: vAdd(m, ORDER_CAPITAL_ATTACK, t1, t2, t3, body); return true;
        case MISSION_WEAPONATTACK: vAdd(m, ORDER_WEAPONATTACK, t1, t2, t3, body); return true;
        case MISSION_WEAPONRESET: vAdd(m, ORDER_WEAPONRESET, t1, t2, t3, body); return true;
        case MISSION_DEFEND: vAdd(m, ORDER_DEFEND, t1, t2, t3, body); return true;
        case MISSION_ESCORT: vAdd(m, ORDER_ESCORT, t1, t2, t3, body); return true;
        case MISSION_HARVEST:
        case MISSION_ESCORT_HARVEST: return bPlanHarvest(m, a1, a3, body);
        case MISSION_DEPLOYED: vAdd(m, ORDER_DEPLOYED, t1, t2, t3, body); return true;
        case MISSION_DEPLOYING: vAdd(m, ORDER_DEPLOYING, t1, t2, t3, body); return true;
        case MISSION_REATTACH: vAdd(m, ORDER_REATTACH, t1, t2, t3, body); return true;
        case MISSION_DEPLOYMINES: vAdd(m, ORDER_DEPLOYMINES, t1, t2, t3, body); return true;
        case MISSION_MINESWEEP: vAdd(m, ORDER_MINESWEEP, t1, t2, t3, body); return true;
        case MISSION_DEPLOY_SATELLITE: vAdd(m, ORDER_DEPLOY_SATELLITE, t1, t2, t3, body); return true;
        case MISSION_TOW: vAdd(m, ORDER_TOW, t1, t2, t3, body); return true;
        case MISSION_REQUEST_TOW_RETIRE: vAdd(m, ORDER_REQUEST_TOW_RETIRE, t1, t2, t3, body); return true;
        case MISSION_BOARD: {
            const cssBodyTransform* a = pAsBody(a1.pObject());
            const cssBodyTransform* b = pAsBody(body);
            // Boarding the own team repairs and boarding another steals. If either side is not a
            // body the teams count as different, which also leads to stealing.
            const bool sameTeam = a && b && a->iTeamId == b->iTeamId;
            vAdd(m, sameTeam ? ORDER_REPAIR : ORDER_STEAL, t1, t2, t3, body);
            return true;
        }
        case MISSION_HIDE: vAdd(m, ORDER_HIDE, t1, t2, t3, body); return true;
        case MISSION_UNHIDE: vAdd(m, ORDER_UNHIDE, t1, t2, t3, body); return true;
        case MISSION_EXTRACT_ARTIFACT: vAdd(m, ORDER_EXTRACT_ARTIFACT, t1, t2, t3, body); return true;
        case MISSION_BUILD: vAdd(m, ORDER_BUILD, t1, t2, t3, body); return true;
        case MISSION_RETIRE: {
            // Anything that is not at least a body transform is accepted with an empty plan, not
            // refused.
            if (!body || body->iTransformType < TRANSFORMTYPE_BODYTRANSFORM) return true;
            const cssBodyTransform* b = pAsBody(body);
            // The given base is ignored for a capital ship: the key body of its owner takes the
            // place of the first target in both orders.
            if (b->iGetUnitClass() == SHIP_CAPITAL) {
                // A capital ship parks at its owner's key body and is taken apart there.
                cssBodyTransform* key = Players_Table().prGetKeyBody(b->iOwner);
                vAdd(m, ORDER_PARK, key, t2, t3, body);
                vAdd(m, ORDER_DISMANTLE, key, t2, t3, body);
                return true;
            }
            // The given base, else the owner's nearest one.
            cssWorldTransform* base = a1.pObject();
            if (!base) base = Behaviour_prFindNearestBase(body, 0);
            if (!base) return false;
            if (fast && body->iTransformType != TRANSFORMTYPE_CHARACTER) {
                // Docked through a door to the bays' door point (the glide
                // parks it at a carrier with parking); the third target may
                // carry the approach's speed limits.
                const float* pair = a3.pFloats();
                // The default limits only give the variable a value; without a pair the order
                // receives null and not these.
                const FastDockLimits limits = pair ? FastDockLimits{pair[0], pair[1]} : FastDockLimits{};
                m.iAddOrder(new cssOrderFastDock(body, base, 1, pair ? &limits : nullptr));
            } else {
                // A character, or a body while fast docking is off, flies up to the base and asks
                // to be let in.
                vAdd(m, ORDER_REACH, base, base, t3, body);
                vAdd(m, ORDER_REQUEST_ENTER_INTERIOR, base, base, t3, body);
            }
            // Receives the mission's own targets and not the base found above, which makes no
            // difference to the dismantle recipe, as it reads none of them.
            vAdd(m, ORDER_DISMANTLE, t1, t2, t3, body);
            m.iAddOrder(prSharedFreeOrder());
            return true;
        }
        case MISSION_JUMP: vAdd(m, ORDER_JUMP, t1, t2, t3, body); return true;
        case MISSION_SET_POSITION: vAdd(m, ORDER_SET_POSITION, t1, t2, t3, body); return true;
        case MISSION_CAMERA_TRACK: vAdd(m, ORDER_CAMERA_TRACK, t1, t2, t3, body); return true;
        case MISSION_CAMERA_ORBIT: vAdd(m, ORDER_CAMERA_ORBIT, t1, t2, t3, body); return true;
        case MISSION_FAST_DOCK:
        case MISSION_FAST_UNDOCK: return FastDock_bPlanMission(m, a1, a3, body);
        case MISSION_PARK: vAdd(m, ORDER_PARK, t1, t2, t3, body); return true;
        case MISSION_LAUNCH_MISSILE:
            vAdd(m, ORDER_REACH_NAVPOINT, t1, t2, t3, body);
            // The explosion is an order of its own, so it waits until the nav point is reached. It
            // needs the body alone, hence the empty targets.
            vAdd(m, ORDER_EXPLODE, {}, {}, {}, body);
            return true;
        default: return false;
    }
}

}  // namespace

bool Behaviour_bPlanMission(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                            cssTransformAI* body) {
    // Only the free mission can be planned without a body. The test stands before the clearing, so
    // a call refused here leaves the old orders in place.
    if (!body && m.iType != MISSION_FREE) return false;
    m.vClearOrders(true);
    // A plan that fails here has already lost its old orders. Returning before the event is posted
    // keeps a refused mission silent.
    if (!bPlanOrders(m, t1, t2, t3, body)) return false;
    m.vSetType(m.iType);
    const int event = Behaviour_iAcknowledgement(m.iType, body);
    if (event >= 0) {
        // The unchecked cast holds because Behaviour_iAcknowledgement returns -1 unless the object
        // is a body. A change that lets it answer for other objects would break this line.
        auto* b = static_cast<cssBodyTransform*>(body);
        Players_Events().vPostEvent(event, b->iOwner, b);
    }
    return true;
}
