/*
 * Brings a body into a carrier's docking bays and out again, each as a command that advances
 * through numbered states, update by update. A docking body flies near the carrier, waits by a
 * door for a slot, approaches that slot and then glides in along a path of markers; an undocking
 * body takes a slot, glides out and may join the carrier's outside parking. The flight, the wait
 * and the glide are sub-commands held by pointer, which the destructors delete while also giving
 * back door slots, so a command can end in any state. Formations count those joining them, so each
 * join made here must be matched when it is dropped. Saved records keep the state together with
 * its sub-commands.
 */
#include "game/behaviour/fastdock.h"
#include "game/behaviour/resourcecommands.h"

#include "game/behaviour/doorrecipes.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "game/behaviour/commandocommands.h"
#include "game/behaviour/commandrecord.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/request.h"
#include "game/behaviour/theftcommands.h"
#include "game/bodies/body.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/subsystem.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
#include "game/tables/records.h"

namespace {

// One marker fewer than the path arrays hold. This is the limit given to iBuildDoorPath, and a
// caller that adds a point of its own behind the door path passes one less again.
constexpr int kFastMaxPath = cssCommandFastFollow::kMaxMarkers - 1;

// Null for an empty reference as well as for an object that is no body transform, so callers test
// once for both.
cssBodyTransform* pFastBody(const TargetRef& r) { return dynamic_cast<cssBodyTransform*>(r.get()); }

cssObjectRef FastReference(const TargetRef& r) { return BodyReference(pFastBody(r)); }

float fFastDistance(const D3DVECTOR& a, const D3DVECTOR& b) { return Magnitude(a - b); }

// Doors belong to cssBody, so a carrier of another class, or none, simply has no door.
cssBodyDoor* pFastDoor(cssWorldTransform* carrier) {
    auto* b = dynamic_cast<cssBody*>(carrier);
    return b ? b->pDoor : nullptr;
}

// Sets which body this one exchanges no collision damage with while it docks or undocks. The
// destructors of both commands clear it again.
void vFastSetNoColDamage(cssWorldTransform* body, cssWorldTransform* carrier) {
    if (auto* b = dynamic_cast<cssBodyTransform*>(body))
        b->prNoColDamage.vSet(dynamic_cast<cssBodyTransform*>(carrier));
}

// The computer player's order record of a body; null without one.
stcAIOrder* pFastAIOrder(cssBodyTransform* b) { return b && b->pComputer ? b->pComputer->pAIOrder.get() : nullptr; }

// A body that stops docking is no longer called in, nor counted among the
// carrier's bodies on their way in (by the support units it takes). Only a
// body the carrier called in was counted: one that docks of its own accord
// leaves the count alone (lowering it for such a body left the carrier
// waiting below zero, never to jump again), and the count never goes
// below 0. A body without an order record cannot say; it is taken as
// called.
void vFastForgetCalledIn(cssBodyTransform* body, cssBodyTransform* carrier) {
    if (!body) return;
    stcAIOrder* own = pFastAIOrder(body);
    // The flag is read before it is cleared, so a second call for the same body finds it 0 and
    // leaves the carrier's count alone.
    const bool counted = !own || own->bCalledToDock;
    if (own) own->bCalledToDock = 0;
    stcAIOrder* in = pFastAIOrder(carrier);
    if (!counted || !in) return;
    // With 3 support units on their way and a body that takes 5, the count becomes 0 rather than
    // -2. A body without a unit type lowers it by nothing.
    in->iToDock = std::max(0, in->iToDock - (body->pUnitType ? body->pUnitType->iSU : 0));
}

void vFastClearNoColDamage(cssWorldTransform* body) {
    if (auto* b = dynamic_cast<cssBodyTransform*>(body)) b->prNoColDamage.vSet(nullptr);
}

cssFormation* pFastJoinFormation(const cssCommandJoinFormation* join) {
    return join ? dynamic_cast<cssFormation*>(join->prGetTarget()) : nullptr;
}

// The formation is reached through the join, so its count must be lowered before the join is
// deleted. The pointer is set to null through the reference, and a second call does nothing.
void vFastDeleteJoin(cssCommandJoinFormation*& join) {
    if (!join) return;
    if (cssFormation* f = pFastJoinFormation(join); f && f->iJoiningCount > 0) --f->iJoiningCount;
    delete join;
    join = nullptr;
}

// A saved sub-command: its flag and a line end, then its own block. The
// flag's label is not checked on reading: the move's is written with a tab
// when present and a blank when absent.
template <class C>
void vFastSaveSub(cssStream& s, const char* label, const char* emptyLabel, const C* c) {
    // A present sub-command writes 1 and its own block, an absent one just 0. The reader decides
    // by that number whether a block follows.
    if (c) {
        s << label << int32_t{1} << "\n";
        c->vSave(s);
    } else {
        s << emptyLabel << int32_t{0} << "\n";
    }
}

bool bFastReadFlag(cssStream& s) {
    int32_t has = 0;
    s >> has;
    // A failed read also gives false, so a caller must look at the stream to tell it from a flag
    // of 0.
    return !s.bFailed() && has != 0;
}

// The sub-commands a record holds, each read into one of its own (false:
// the stream failed); the holder takes them only when its whole record was read.
bool bFastLoadSub(cssStream& s, std::unique_ptr<cssCommandMove>& out) {
    out = std::make_unique<cssCommandMove>(COMMAND_REACH, 0, 0);
    out->vLoad(s);
    return !s.bFailed();
}

bool bFastLoadSub(cssStream& s, std::unique_ptr<cssCommandFastFollow>& out) {
    // The glide reads itself from the stream in its constructor, unlike the other two, which are
    // made first and then loaded.
    out = std::make_unique<cssCommandFastFollow>(s);
    return !s.bFailed();
}

bool bFastLoadSub(cssStream& s, std::unique_ptr<cssCommandJoinFormation>& out) {
    out = std::make_unique<cssCommandJoinFormation>(COMMAND_JOINFORMATION, 0, 0);
    out->vLoad(s);
    return !s.bFailed();
}

// A loaded sub-command takes the place of the held one; a join is counted
// by its formation as joining from now on (and the one it replaces no longer).
template <class Sub>
void vFastTakeSub(Sub*& held, std::unique_ptr<Sub>& loaded) {
    // When the record held no sub-command, loaded is empty and release gives null, so the held one
    // is dropped and nothing takes its place.
    delete held;
    held = loaded.release();
}

void vFastTakeSub(cssCommandJoinFormation*& held, std::unique_ptr<cssCommandJoinFormation>& loaded) {
    // This overload exists for the count: the old join's formation goes down by one, and the new
    // one's goes up by one. If both name the same formation, its count ends where it began.
    vFastDeleteJoin(held);
    held = loaded.release();
    if (cssFormation* f = pFastJoinFormation(held)) ++f->iJoiningCount;
}

// The fields the dock and the undock share, their records' tails: a
// sub-command behind its flag, and the body references.
template <class C, class Sub, Sub* C::*P>
qel::RecordField<C> FastSubField(const char* label, const char* emptyLabel) {
    // Reading and taking are separate steps: the first lambda fills a temporary, and the second
    // moves it into the command. A record that fails half way therefore leaves the command's own
    // sub-command in place.
    qel::RecordField<C> f = qel::held<C, std::unique_ptr<Sub>>(
        nullptr,
        [](const C&, cssStream& s, int, std::unique_ptr<Sub>& out) {
            // A flag of 0 is a good read with nothing in out; only a failed stream makes the field
            // fail.
            if (!bFastReadFlag(s)) return !s.bFailed();
            return bFastLoadSub(s, out);
        },
        [](C& c, std::unique_ptr<Sub>& loaded) { vFastTakeSub(c.*P, loaded); });
    // The labels are captured as bare pointers, and the record lives as long as the program, so
    // they must be string literals or last as long.
    f.dumpBlock = [label, emptyLabel](const C& c, cssStream& s) { vFastSaveSub(s, label, emptyLabel, c.*P); };
    return f;
}

template <class C, TargetRef C::*P>
qel::RecordField<C> FastBodyField(const char* label) {
    // A body is saved as a reference and looked up again on loading, since a pointer would mean
    // nothing in another session.
    return qel::value<C, cssObjectRef>(
        label, [](const C& c) { return FastReference(c.*P); },
        [](C& c, const cssObjectRef& ref) { (c.*P).vSet(pFindBodyByReference(ref)); }, qel::kRecordEndsLine);
}

}  // namespace

// --- Fast dock ----------------------------------------------------------------------------------

cssCommandFastDock::cssCommandFastDock(cssWorldTransform* src, cssWorldTransform* carrier, int32_t dockFlags,
                                       const FastDockLimits* limits)
    : cssCommand(COMMAND_FAST_DOCK), flags(dockFlags) {
    srcBody.vSet(src);
    dstBody.vSet(carrier);
    const cssDockManager* bays = pBaysOf(carrier);
    // Flags 1 and 2 work with the parking behind the door. Without parking they fall back to 0, so
    // the body flies to a door and docks there.
    if ((flags == 1 || flags == 2) && !(bays && bays->bHasParking())) flags = 0;
    // The limits are copied, so the caller's may go out of scope; FastDock_bPlanMission passes a
    // local one.
    if (limits) {
        moveMaxSpecified = 1;
        moveMax = *limits;
    }
    vFastSetNoColDamage(src, carrier);
}

cssCommandFastDock::cssCommandFastDock(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}

// Also runs when docking is broken off, so it undoes whatever a state may have left: the
// sub-commands, the carrier's count of bodies on their way, the door slots and the collision
// setting.
cssCommandFastDock::~cssCommandFastDock() {
    delete pCommandMove;
    delete pCommandFollow;
    vFastDeleteJoin(pCommandJoin);
    cssBodyTransform* body = pFastBody(srcBody);
    vFastForgetCalledIn(body, pFastBody(dstBody));
    // Slots are given back only when both a door and a slot were chosen. Both kinds are released,
    // since the command may end before or after one of them was.
    if (doorIndex >= 0 && doorSlotIndex >= 0)
        if (cssDockManager* bays = pBays()) {
            bays->vReleaseDoorSlots(body, 1);
            bays->vReleaseDoorSlots(body, 0);
        }
    doorIndex = doorSlotIndex = -1;
    vFastClearNoColDamage(body);
}

// Looked up afresh on each call rather than stored, so it follows whatever dstBody refers to now.
cssDockManager* cssCommandFastDock::pBays() const { return pBaysOf(dstBody.get()); }

bool cssCommandFastDock::bRefersTo(const cssWorldTransform* object) const {
    return object && (srcBody.get() == object || dstBody.get() == object);
}

// The answer follows the sub-command at work: the move's target, the waiting formation, the start
// of the glide, and otherwise the carrier itself. Without a carrier, out is left untouched.
cssWorldTransform* cssCommandFastDock::prGetDestination(D3DVECTOR* out) const {
    cssWorldTransform* carrier = dstBody.get();
    if (!carrier) return nullptr;
    if (pCommandMove)
        *out = Glide_rToWorld(*carrier, pCommandMove->stcMove::rRefMoveOffset);
    else if (cssFormation* f = pFastJoinFormation(pCommandJoin))
        *out = f->TranslationVector;
    else if (pCommandFollow)
        *out = pCommandFollow->rStartWorld();
    else
        *out = carrier->TranslationVector;
    return carrier;
}

void cssCommandFastDock::vDropJoin() { vFastDeleteJoin(pCommandJoin); }

// Starts state 3. doorIndex and doorSlotIndex must be set before the call, because the target is
// worked out from them; bDockFormationMember does this from outside for a member's command.
void cssCommandFastDock::vEnterFinalApproach(cssBodyTransform* body) {
    cssDockManager* bays = pBays();
    cssWorldTransform* carrier = dstBody.get();
    D3DVECTOR entry, offset, a, b;
    bays->bGetDoorSlotPoints(doorIndex, doorSlotIndex, &entry, &offset);
    // Without door points the slot's entry point serves instead. An entry of (2, 0, 0) and an
    // offset of (0, 1, 0) give the target (2, 1, 0).
    if (!bays->bGetDoorPoints(doorIndex, &a, &b)) b = entry;
    const D3DVECTOR target = offset + b;
    auto* move = new cssCommandMove(COMMAND_REACH, carrier, carrier, nullptr, body);
    // Move and facing share one target, and both are marked relative to the carrier. Were one left
    // as a world point, the body would steer for a place the carrier may have left.
    move->stcMove::rRefMoveOffset = target;
    move->stcMove::bIsOffsetRelative = 1;
    move->stcFace::rRefFaceOffset = target;
    move->stcFace::bIsOffsetRelative = 1;
    move->stcMove::bComputeStopDistance = 1;
    move->stcMove::fMaxSpeed = 50.0f;
    move->stcMove::fMaxAccel = 0.3f;
    // The slot point lies by the hull: the approach neither keeps off the
    // carrier's body nor stops at its radius.
    move->stcMove::bIsAvoiding = 0;
    // The tolerance grows with the body but does not fall below 2: a radius of 1.2 gives 2, and a
    // radius of 6 gives 6.
    move->stcMove::fTolerance = std::max(2.0f, body->fRadiusMax);
    // It slides sideways to its slot as it turns, rather than stopping to turn first.
    move->bFaceBeforeMove = 0;
    pCommandMove = move;
    // A formation docking whole keeps its members on their places from here in.
    if (auto* f = dynamic_cast<cssFormation*>(body)) f->vSetColocate(1);
    vDropJoin();
    // Out of every docking formation that holds it through a belong
    // mission (found first: leaving takes the mission away).
    std::vector<cssFormation*> holding;
    // A formation may turn up through several commands, so each is noted once. Those of a usage
    // other than 1 keep the body as a member.
    for (const cssMission& m : body->Missions()) {
        if (m.iType != MISSION_BELONG) continue;
        for (const cssOrder& o : m.orders)
            for (const cssCommand& c : o.commands) {
                auto* f = dynamic_cast<cssFormation*>(c.prGetTarget());
                if (f && f->iFormationUsage == 1 && std::find(holding.begin(), holding.end(), f) == holding.end())
                    holding.push_back(f);
            }
    }
    // Membership is tested again at this point, since a mission can name a formation the body is
    // not in.
    for (cssFormation* f : holding)
        if (f->iGetMemberIndex(body) >= 0) f->bRemoveMember(body);
    state = 3;
}

// Builds the last leg in the carrier's frame and starts state 4. The markers depend on whether the
// carrier has parking, on the flags and on whether the body is already docked.
void cssCommandFastDock::vEnterGlide(cssBodyTransform* body) {
    cssDockManager* bays = pBays();
    cssWorldTransform* carrier = dstBody.get();
    D3DVECTOR path[cssCommandFastFollow::kMaxMarkers];
    int n = 0;
    if (!bays->bHasParking()) {
        n = bays->iBuildDoorPath(doorIndex, doorSlotIndex, true, path, kFastMaxPath);
    } else if (flags == 1 && bays->bIsDocked(body)) {
        // A body already inside gives up its place and glides to the door point alone, without a
        // path through the door.
        bays->vRemoveBody(body);
        path[n++] = bays->rDoorPoint;
    } else if (flags == 1) {
        // The limit is one lower here, which keeps room in the array for the door point added
        // behind the path.
        n = bays->iBuildDoorPath(doorIndex, doorSlotIndex, true, path, kFastMaxPath - 1);
        path[n++] = bays->rDoorPoint;
    } else {
        if (flags == 2) {
            // With flag 2 the body is set on the door point at once, and its path is just the
            // parking place.
            Glide_vPlace(*body, Glide_rToWorld(*carrier, bays->rDoorPoint));
        } else {
            // The last door marker gives way to the parking place: a door path of 4 points is cut
            // to 3, and the parking point becomes the fourth. A path of a single point is kept
            // whole.
            n = bays->iBuildDoorPath(doorIndex, doorSlotIndex, true, path, kFastMaxPath - 1);
            if (n > 1) --n;
        }
        int area = -1, place = -1;
        bays->vReserveParkingPlace(body, &area, &place);
        // At a full base the point of place -1 of area -1 (just before the
        // first area's sector): the body docks there, in no place.
        path[n++] = bays->rGetParkingPlacePoint(area, place);
    }
    pCommandFollow = new cssCommandFastFollow(body, carrier, n, path, 25.0f);
    state = 4;
}

// Splits one member off a formation and sends it in through this command's door. State 2 calls it
// once per update, so a formation docks member by member. False means that no living member was
// left or no slot was free.
bool cssCommandFastDock::bDockFormationMember(cssFormation& f) {
    const std::vector<cssBodyTransform*> members = cssDockManager::Members(&f);
    cssBodyTransform* member = nullptr;
    // Counts down with an unsigned index: the test comes before the decrement, so 3 members are
    // looked at as 2, 1, 0 and the index does not wrap inside the loop. The last living member is
    // taken.
    for (size_t i = members.size(); i-- > 0;)
        if (members[i] && !members[i]->bDestroyed) {
            member = members[i];
            break;
        }
    if (!member) return false;
    cssDockManager* bays = pBays();
    // The slot is reserved before anything is changed, so a member that gets none stays in the
    // formation and can be tried again on the next update.
    const int slot = bays->iReserveDoorSlot(member, doorIndex, 1);
    if (slot < 0) return false;
    cssWorldTransform* carrier = dstBody.get();
    member->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
    f.bRemoveMember(member);
    cssMission* m = nullptr;
    // The member carries on with what the formation was doing. Retiring is looked for before
    // refitting, and a plain fast dock is the fallback.
    if (f.prFindMission(MISSION_RETIRE))
        m = member->prGiveMission(MISSION_RETIRE, carrier, carrier, member, 0, 1);
    else if (f.prFindMission(MISSION_REFIT))
        m = member->prGiveMission(MISSION_REFIT, carrier, carrier, member, 0, 1);
    else
        m = member->prGiveMission(MISSION_FAST_DOCK, carrier, {}, {}, 0, 1);
    auto* dock = m ? dynamic_cast<cssCommandFastDock*>(member->prFindCommand(COMMAND_FAST_DOCK)) : nullptr;
    if (!dock) {
        // A member whose new mission docks otherwise (a capital ship's
        // retire) gives its slot back and is passed over.
        bays->vReleaseDoorSlots(member, 1);
        bays->vReleaseDoorSlots(member, 0);
        return true;
    }
    // The member skips flight and waiting: it takes over this command's door and its own reserved
    // slot and starts in state 3. With both indices set, its destructor is also the one that gives
    // the slot back.
    dock->doorIndex = doorIndex;
    dock->doorSlotIndex = slot;
    dock->vEnterFinalApproach(member);
    return true;
}

bool cssCommandFastDock::bUpd(float, cssTransformAI* self, int) {
    bFirstUpd = 0;
    cssBodyTransform* body = pFastBody(srcBody);
    cssBodyTransform* carrier = pFastBody(dstBody);
    // Losing either body ends the command from any state; the destructor does the tidying up.
    if (!body || body->bDestroyed || !carrier || carrier->bDestroyed) return true;
    cssDockManager* bays = pBays();
    if (!bays) {
        vBehaviourReport("cssCommandFastDock: %s has no docking bays", carrier->acName);
        return true;
    }
    const float radii = carrier->fRadiusMax + body->fRadiusMax;
    switch (state) {
        case 0:
            // Such a body is already at the base, so the flight, the wait and the slot are passed
            // over.
            if (flags == 2 || (flags == 1 && bays->bIsDocked(body))) {
                vEnterGlide(body);
            } else {
                // The pair is read as speed first, then acceleration, and is passed on only when
                // limits were given.
                const float limits[2] = {moveMax.fMaxSpeed, moveMax.fMaxAccel};
                pCommandMove = new cssCommandMove(COMMAND_REACH, carrier, carrier, moveMaxSpecified ? limits : nullptr,
                                                  body);
                pCommandMove->bFaceBeforeMove = 0;
                state = 1;
            }
            return false;
        case 1: {
            // A missing move counts as arrived, so a command loaded without one still goes on. The
            // sub-commands are stepped with a fixed 1.0, not with the time given to bUpd.
            const bool done = !pCommandMove || pCommandMove->bUpd(1.0f, body, 0);
            // The flight ends well before the carrier is reached. Radii of 10 and 2 sum to 12, so
            // the body moves on to the door from 48 away.
            if (!done && fFastDistance(body->TranslationVector, carrier->TranslationVector) > 4.0f * radii)
                return false;
            delete pCommandMove;
            pCommandMove = nullptr;
            doorIndex = bays->iChooseDoor(body);
            // It waits for its door slot in the door's docking formation.
            if (cssBodyDoor* door = pFastDoor(carrier))
                if (cssFormation* f = door->pGetDockFormation(doorIndex); f && !f->bDestroyed) {
                    pCommandJoin = new cssCommandJoinFormation(COMMAND_JOINFORMATION, f, f, 0, body);
                    // The count is raised by hand for the new join; vFastDeleteJoin is its
                    // counterpart.
                    ++f->iJoiningCount;
                }
            state = 2;
            return false;
        }
        case 2: {
            // A body still joining may already ask for a slot once it is nearer than 1.5 times the
            // summed radii, 18 for a sum of 12. Until then, or while the formation is missing, the
            // state just waits.
            if (pCommandJoin) {
                cssFormation* f = pFastJoinFormation(pCommandJoin);
                if (pCommandJoin->bUpd(1.0f, body, 0)) {
                    vDropJoin();
                    // The belong mission runs with the docking mission: it
                    // takes the head's priority in place. (Setting it through
                    // the queue would push the docking mission one behind,
                    // and the body would sit on its slot for good.)
                    if (cssMission* belong = body->prFindMission(MISSION_BELONG)) {
                        bool others = false;
                        int32_t lowest = 0;
                        for (const cssMission& m : body->Missions())
                            if (&m != belong) {
                                // The first other mission sets the value and later ones can lower
                                // it: priorities 4, 2 and 3 give 2. A belong mission alone in the
                                // queue keeps its own priority.
                                lowest = others ? std::min(lowest, m.iPriority) : m.iPriority;
                                others = true;
                            }
                        if (others) belong->iPriority = lowest;
                        body->vSortMissions();
                    }
                } else if (!f || fFastDistance(body->TranslationVector, f->TranslationVector) >= 1.5f * radii) {
                    return false;
                }
            }
            auto* formation = dynamic_cast<cssFormation*>(body);
            // A formation of usage 4 docks whole and takes a slot like a single body. Any other
            // stays in state 2 and gives off its members one at a time.
            if (formation && formation->iFormationUsage != 4) {
                bDockFormationMember(*formation);
                return false;
            }
            // A negative result means no slot is free. The state does not change, so the request
            // is made again on the next update.
            doorSlotIndex = bays->iReserveDoorSlot(body, doorIndex, 1);
            if (doorSlotIndex >= 0) vEnterFinalApproach(body);
            return false;
        }
        case 3: {
            const bool done = !pCommandMove || pCommandMove->bUpd(1.0f, body, 0);
            // Without a move the point is the carrier's own origin, but done is true in that case
            // and the distance no longer decides.
            const D3DVECTOR t =
                Glide_rToWorld(*carrier, pCommandMove ? pCommandMove->stcMove::rRefMoveOffset : D3DVECTOR(0, 0, 0));
            const int cls = body->iGetUnitClass();
            // How near the body must come before the glide takes over, measured in its own radii.
            // A radius of 2 gives 80 as a rule, 6 for a capital or mining ship, and 40 at the
            // carrier singled out below.
            float limit = 40.0f * body->fRadiusMax;
            if (cls == SHIP_CAPITAL || cls == SHIP_MINING)
                limit = 3.0f * body->fRadiusMax;
            else if (carrier->iGetUnitType() == BATTLE_CRUISER && carrier->iRaceId == 1)
                limit = 20.0f * body->fRadiusMax;
            if (!done && fFastDistance(body->TranslationVector, t) > limit) return false;
            delete pCommandMove;
            pCommandMove = nullptr;
            vEnterGlide(body);
            return false;
        }
        case 4: {
            // A command loaded in state 4 without its glide builds a new one and goes on from
            // there.
            if (!pCommandFollow) vEnterGlide(body);
            // From half way the first kind of slot is given back, so another body can be let in
            // while this one is still gliding. The second kind is held until the body is inside.
            if (pCommandFollow->progress >= 0.5f) bays->vReleaseDoorSlots(body, 1);
            if (pCommandFollow->bUpd(1.0f, body, 0)) {
                delete pCommandFollow;
                pCommandFollow = nullptr;
                // The follow-ups are added on the next update, when state 5 reaches the default
                // case; by then the body is in the bay.
                state = 5;
                bays->vInsertBody(body);
                if (auto* f = dynamic_cast<cssFormation*>(body)) f->vSetColocate(0);
                bays->vReleaseDoorSlots(body, 0);
            }
            return false;
        }
        default:
            vAddFollowUps(self);
            return true;
    }
}

// Adds what a docked body does next to the order that holds this command. Without such an order,
// or without either body, there is nothing to add to.
void cssCommandFastDock::vAddFollowUps(cssTransformAI* self) {
    cssOrder* order = self ? prFindOrder(self) : nullptr;
    cssBodyTransform* body = pFastBody(srcBody);
    cssBodyTransform* carrier = pFastBody(dstBody);
    if (!order || !body || !carrier) return;
    // Every follow-up goes in at the order's last priority. One the order refuses has no holder,
    // so it is destroyed here.
    auto add = [order](cssCommand* c) {
        c->iCommandOp = 2;
        if (!order->bInsertMission(c, order->iGetLastPriority())) vDestroyEntry(c);
    };
    if (carrier->iTeamId == body->iTeamId) {
        // A full repair at a friendly carrier (a mining plant repairs nothing).
        // It runs for up to the repair wait, as any repair request does.
        if (carrier->iGetUnitType() != MINING_PLANT && !order->prFindCommand(COMMAND_REQUEST_REPAIR_FULL))
            add(new cssCommandRequest(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, body));
    } else {
        // Troops taken into an enemy carrier take it.
        const int type = body->iGetUnitType();
        // The range relies on the troop types standing together in the enumeration. An order that
        // already has a steal command gets no second one.
        if (type >= TROOP_TRANSPORT && type <= TROOP_TRANSPORT2_POD && !order->prFindCommand(COMMAND_STEAL))
            add(new cssCommandSteal(COMMAND_STEAL, carrier, -1));
    }
    // An artifact it carries is left in the carrier (the second and third
    // special values hold it; the first is a pod's commando flag).
    if (DoorRecipe_bCarriesArtifact(body))
        add(new cssCommandDropOffArtifact(COMMAND_DROP_OFF_ARTIFACT, carrier));
    // A cargo ship pays what it holds to its owner.
    const int cargo = body->iGetUnitType();
    // A cargo ship that holds nothing gets no such command.
    if (cargo >= CARGO1 && cargo <= CARGO3 && Resource_fOnBoard(body) > 0.0f)
        add(new cssCommandDropOffResources(COMMAND_DROP_OFF_RESOURCES));
}

namespace {
using FD = cssCommandFastDock;

const qel::RecordDescription<FD>& FastDockRecord() {
    using qel::field;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    // The allowed range 0 to 5 matches the states of bUpd, with 5 handled by its default case; a
    // new state needs it widened. The order of the fields is the order in the saved record.
    static const qel::RecordDescription<FD> d(
        FD::kVersion, CommandBaseParent<FD>(true),
        {FastBodyField<FD, &FD::srcBody>("  srcBody             : "),
         FastBodyField<FD, &FD::dstBody>("  dstBody             : "),
         field<&FD::flags>("  flags               : ", kEnds, 2),
         qel::ranged(field<&FD::state>("  state\t\t         : ", kEnds), 0, 5),
         field<&FD::doorIndex>("  doorIndex           : ", kEnds),
         field<&FD::doorSlotIndex>("  doorSlotIndex       : ", kEnds),
         qel::value<FD, int32_t>(
             "  moveMaxSpecified    : ", [](const FD& c) { return c.moveMaxSpecified ? 1 : 0; },
             [](FD& c, const int32_t& v) { c.moveMaxSpecified = static_cast<char>(v) ? 1 : 0; }, kEnds),
         qel::value<FD, float>(
             "  moveMax.fMaxAccel   : ", [](const FD& c) { return c.moveMax.fMaxAccel; },
             [](FD& c, const float& v) { c.moveMax.fMaxAccel = v; }, kEnds),
         qel::value<FD, float>(
             "  moveMax.fMaxSpeed   : ", [](const FD& c) { return c.moveMax.fMaxSpeed; },
             [](FD& c, const float& v) { c.moveMax.fMaxSpeed = v; }, kEnds),
         FastSubField<FD, cssCommandMove, &FD::pCommandMove>("  hasCommandMove\t: ", "  hasCommandMove : "),
         FastSubField<FD, cssCommandFastFollow, &FD::pCommandFollow>("  hasCommandFollow : ", "  hasCommandFollow : "),
         FastSubField<FD, cssCommandJoinFormation, &FD::pCommandJoin>("  hasCommandJoin : ", "  hasCommandJoin : ")});
    return d;
}
}  // namespace

void cssCommandFastDock::vSave(cssStream& s) const { FastDockRecord().vDump(*this, s); }

void cssCommandFastDock::vLoad(cssStream& s) {
    // The whole record (its sub-commands into objects of their own) is read
    // before the command takes any of it.
    if (!FastDockRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Fast undock --------------------------------------------------------------------------------

cssCommandFastUndock::cssCommandFastUndock(cssWorldTransform* carrier, cssWorldTransform* body, int32_t undockFlags)
    : cssCommand(COMMAND_FAST_UNDOCK), flags(undockFlags) {
    carrierBody.vSet(carrier);
    undockBody.vSet(body);
    // The collision setting goes on the body that leaves, not on the carrier.
    vFastSetNoColDamage(body, carrier);
}

cssCommandFastUndock::cssCommandFastUndock(int32_t type, int32_t id, int32_t priority)
    : cssCommand(type, id, priority) {}

cssCommandFastUndock::~cssCommandFastUndock() {
    delete pCommandFollow;
    vFastDeleteJoin(pCommandJoin);
    cssBodyTransform* body = pFastBody(undockBody);
    // A command that never got a slot still has a negative slot index and gives none back.
    if (doorIndex >= 0 && doorSlotIndex >= 0)
        if (cssDockManager* bays = pBays()) {
            bays->vReleaseDoorSlots(body, 1);
            bays->vReleaseDoorSlots(body, 0);
        }
    // The carrier's docking slots do not hold the body any more (as many as it has).
    if (cssBodyDoor* door = pFastDoor(carrierBody.get()); door && body)
        for (int i = door->iFindDocked(dynamic_cast<cssBody*>(body)); i >= 0;
             i = door->iFindDocked(dynamic_cast<cssBody*>(body)))
            door->pTakeDocked(i);
    vFastClearNoColDamage(body);
}

cssDockManager* cssCommandFastUndock::pBays() const { return pBaysOf(carrierBody.get()); }

// Both references are checked, since each may name the object on its own. A null from is turned
// away at once, or it would match a reference that is empty.
bool cssCommandFastUndock::bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR*) {
    if (!from) return false;
    bool changed = false;
    if (carrierBody.get() == from) carrierBody.vSet(to), changed = true;
    if (undockBody.get() == from) undockBody.vSet(to), changed = true;
    return changed;
}

bool cssCommandFastUndock::bRefersTo(const cssWorldTransform* object) const {
    return object && (carrierBody.get() == object || undockBody.get() == object);
}

// While the body joins the outside parking the answer is that formation's place, during the glide
// it is the start of the path, and otherwise the carrier's position.
cssWorldTransform* cssCommandFastUndock::prGetDestination(D3DVECTOR* out) const {
    cssWorldTransform* carrier = carrierBody.get();
    if (!carrier) return nullptr;
    if (cssFormation* f = pFastJoinFormation(pCommandJoin))
        *out = f->TranslationVector;
    else if (pCommandFollow)
        *out = pCommandFollow->rStartWorld();
    else
        *out = carrier->TranslationVector;
    return carrier;
}

bool cssCommandFastUndock::bUpd(float, cssTransformAI*, int) {
    bFirstUpd = 0;
    cssBodyTransform* body = pFastBody(undockBody);
    cssBodyTransform* carrier = pFastBody(carrierBody);
    if (!body || body->bDestroyed || !carrier || carrier->bDestroyed) return true;
    cssDockManager* bays = pBays();
    if (!bays) {
        vBehaviourReport("cssCommandFastUndock: %s has no docking bays", carrier->acName);
        return true;
    }
    switch (state) {
        // The first update just moves on; the door is looked for on the next one.
        case 0: state = 1; return false;
        case 1: {
            // The door is chosen anew on each try, so a body that finds no slot at one door may be
            // sent to another on a later update.
            doorIndex = bays->iChooseDoor(body);
            doorSlotIndex = bays->iReserveDoorSlot(body, doorIndex, 0);
            if (doorSlotIndex < 0) return false;
            // The body leaves its place inside only once it holds a slot; until then it stays
            // docked.
            bays->vRemoveBody(body);
            D3DVECTOR path[cssCommandFastFollow::kMaxMarkers];
            int n = 0;
            // Bit 0x2 asks for a start at the door point, which applies only where the carrier has
            // parking.
            const bool fromDoorPoint = bays->bHasParking() && (flags & 0x2);
            if (fromDoorPoint) path[n++] = bays->rDoorPoint;
            // The door path is written behind the door point if there is one: n is then 1, so the
            // builder starts at index 1 with a limit one lower.
            n += bays->iBuildDoorPath(doorIndex, doorSlotIndex, false, path + n, kFastMaxPath - n);
            // The body is set on the first marker when there is no parking or when it starts at
            // the door point. Otherwise it glides from the place where it was parked.
            if (n > 0 && (!bays->bHasParking() || fromDoorPoint)) Glide_vPlace(*body, Glide_rToWorld(*carrier, path[0]));
            // The last argument grows with the carrier: a radius of 400 gives 2.5, where docking
            // passes a fixed 25.
            pCommandFollow = new cssCommandFastFollow(body, carrier, n, path, carrier->fRadiusMax * 0.00625f);
            // A formation is kept together during the glide; state 2 switches this off again at
            // the end.
            if (auto* f = dynamic_cast<cssFormation*>(body)) f->vSetColocate(1);
            state = 2;
            return false;
        }
        case 2: {
            // Without a glide, as after loading a record that had none, the body counts as out and
            // the command finishes.
            if (!pCommandFollow) {
                state = 4;
                return false;
            }
            // The point of the glide at which the first slot is given back: half way for a
            // fighter, 0.7 for other classes. The other slot is kept until the glide is done.
            const float half = body->iGetUnitClass() == SHIP_FIGHTER ? 0.5f : 0.7f;
            if (pCommandFollow->progress >= half) bays->vReleaseDoorSlots(body, 0);
            if (!pCommandFollow->bUpd(1.0f, body, 0)) return false;
            delete pCommandFollow;
            pCommandFollow = nullptr;
            if (auto* f = dynamic_cast<cssFormation*>(body)) f->vSetColocate(0);
            bays->vReleaseDoorSlots(body, 1);
            // Out: into the carrier's escort, the outside parking its
            // sub-system keeps for such a body, unless it has a place to reach.
            cssFormation* escort = nullptr;
            // Three things are needed: bit 0x1, no reach mission waiting, and a sub-system on the
            // carrier. If one is missing, escort stays null and the command goes straight to its
            // last state.
            if ((flags & 0x1) && !body->prFindMission(MISSION_REACH) && carrier->pSubSystem)
                escort = carrier->pSubSystem->pGetExternalParking(body);
            if (escort && !escort->bDestroyed) {
                pCommandJoin = new cssCommandJoinFormation(COMMAND_JOINFORMATION, escort, escort, 0, body);
                // Matches the count that vFastDeleteJoin takes off, whether the join is completed
                // in state 3 or dropped by the destructor.
                ++escort->iJoiningCount;
                state = 3;
            } else {
                state = 4;
            }
            return false;
        }
        case 3:
            // A join that is missing counts as completed, so a loaded command does not wait for
            // ever in this state.
            if (!pCommandJoin || pCommandJoin->bUpd(1.0f, body, 0)) {
                vFastDeleteJoin(pCommandJoin);
                state = 4;
            }
            return false;
        default: return true;
    }
}

namespace {
using FU = cssCommandFastUndock;

// Works as the dock's record does, with states 0 to 4 allowed; the last is the one in which bUpd
// returns true.
const qel::RecordDescription<FU>& FastUndockRecord() {
    using qel::field;
    constexpr unsigned kEnds = qel::kRecordEndsLine;
    // A line end after each sub-command's flag, as the dock writes it: in the
    // text form a present glide's or join's version would otherwise run on
    // into the flag.
    static const qel::RecordDescription<FU> d(
        FU::kVersion, CommandBaseParent<FU>(true),
        {FastBodyField<FU, &FU::carrierBody>("  carrierBody       : "),
         FastBodyField<FU, &FU::undockBody>("  undockBody        : "), field<&FU::flags>("  flags  : ", kEnds),
         qel::ranged(field<&FU::state>("  state\t\t       : ", kEnds), 0, 4),
         field<&FU::doorIndex>("  doorIndex         : ", kEnds),
         field<&FU::doorSlotIndex>("  doorSlotIndex     : ", kEnds),
         FastSubField<FU, cssCommandFastFollow, &FU::pCommandFollow>("  hasCommandFollow : ", "  hasCommandFollow : "),
         FastSubField<FU, cssCommandJoinFormation, &FU::pCommandJoin>("  hasCommandJoin : ", "  hasCommandJoin : ")});
    return d;
}
}  // namespace

void cssCommandFastUndock::vSave(cssStream& s) const { FastUndockRecord().vDump(*this, s); }

void cssCommandFastUndock::vLoad(cssStream& s) {
    // As the dock's: read whole, then taken.
    if (!FastUndockRecord().bLoad(*this, s)) s.vSetFailed();
}

// --- Orders and missions ------------------------------------------------------------------------

cssOrderFastDock::cssOrderFastDock(cssWorldTransform* src, cssWorldTransform* carrier, int32_t flags,
                                   const FastDockLimits* limits)
    : cssOrder(ORDER_FAST_DOCK) {
    iAddCommand(new cssCommandFastDock(src, carrier, flags, limits));
}

cssOrderFastUndock::cssOrderFastUndock(cssWorldTransform* carrier, cssWorldTransform* body, int32_t flags)
    : cssOrder(ORDER_FAST_UNDOCK) {
    iAddCommand(new cssCommandFastUndock(carrier, body, flags));
}

cssMissionFastDock::cssMissionFastDock(cssTransformAI* src, cssWorldTransform* carrier, int32_t flags,
                                       const FastDockLimits* limits)
    : cssMission(MISSION_FAST_DOCK, {}, {}, {}, src) {
    // The base gets no targets; the carrier goes into the order instead, together with the flags
    // and limits.
    iAddOrder(new cssOrderFastDock(src, carrier, flags, limits));
}

cssMissionFastUndock::cssMissionFastUndock(cssWorldTransform* carrier, cssTransformAI* body, int32_t flags)
    : cssMission(MISSION_FAST_UNDOCK, {}, {}, {}, body) {
    iAddOrder(new cssOrderFastUndock(carrier, body, flags));
}

// Only the glide into the bay, state 4, must not be broken off. A mission whose first command is
// no fast dock counts as cancellable.
bool FastDock_bIsCancellable(const cssMission& m) {
    const auto* c = dynamic_cast<const cssCommandFastDock*>(m.prGetCommand(0));
    return !(c && c->state == 4);
}

// True from state 3 on, once the glide out is over: the body is joining the outside parking or has
// finished.
bool FastDock_bIsLaunched(const cssMission& m) {
    const auto* c = dynamic_cast<const cssCommandFastUndock*>(m.prGetCommand(0));
    return c && c->state > 2;
}

bool cssMissionFastDock::bIsCancellable() const { return FastDock_bIsCancellable(*this); }
bool cssMissionFastUndock::bIsLaunched() const { return FastDock_bIsLaunched(*this); }

// The result says whether the mission type is one handled here, not whether an order was added:
// without a carrier or a body it is still true, and the mission gets no order.
bool FastDock_bPlanMission(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t3, cssTransformAI* body) {
    cssWorldTransform* carrier = t1.pObject();
    if (m.iType == MISSION_FAST_DOCK) {
        if (carrier && body) {
            FastDockLimits limits;
            const float* pair = t3.pFloats();
            // For docking t3 holds the speed and acceleration limits, and none means no limits.
            // The flags are 0 on this path.
            if (pair) limits = FastDockLimits{pair[0], pair[1]};
            m.iAddOrder(new cssOrderFastDock(body, carrier, 0, pair ? &limits : nullptr));
        }
        return true;
    }
    if (m.iType == MISSION_FAST_UNDOCK) {
        // For undocking the same argument carries the flags, whose bits 0x1 and 0x2 the command
        // tests.
        if (carrier && body) m.iAddOrder(new cssOrderFastUndock(carrier, body, t3.iValue(0)));
        return true;
    }
    return false;
}
