/*
 * Keeps an object's queue of missions in order of priority and runs it. The missions that share
 * the front priority form the current group: vUpdMissions updates them, deals with those that are
 * done and drops the group once it has ended, so that the next priority moves up. An idle
 * MISSION_FREE fills a queue that ran empty and is taken out when another mission is added.
 * Loading reads a whole queue into a cssQueueRead and changes the object only after that read
 * succeeded.
 */
#include "game/scene/motion/transformai.h"

#include "game/foundation/record.h"

#include <algorithm>
#include <vector>

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/idleentries_load.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_lists.h"
#include "game/scene/motion/transformai_registry.h"
#include "game/scene/motion/movejournal.h"

namespace {
// The limit of the saved queue block: a count beyond it is a broken record.
constexpr int32_t kMaxSavedMissions = 256;
}  // namespace

// --- The queue ---------------------------------------------------------------------------------------------

cssTransformAI::cssTransformAI(int drawId, int) {
    iTransformType = 1;  // a plain transform-AI object (bodies and cameras set their own kind)
    if (drawId) iIdentity = ++iLastAIIdentity;
    missions.raw().reserve(4);
    // This already calls the installed QueueBodyServices, at a time when the classes derived from
    // this one are not yet constructed.
    prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

cssTransformAI::~cssTransformAI() {
    vClearMissions(true);
    StuffOut("TransformAI destroyed: ID = %d", iIdentity);
}

void cssTransformAI::vTakeOutFree() {
    // The idle mission leaves without being destroyed (another of its type is).
    auto& l = missions.raw();
    // The walk runs backwards so that an erase does not shift the entries still to be looked at.
    // The pointer leaves the list before the entry is handed to vDestroyEntry.
    for (size_t i = l.size(); i-- > 0;)
        if (l[i]->iType == MISSION_FREE) {
            cssMission* m = l[i];
            l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
            vDestroyEntry(m);
        }
}

void cssTransformAI::vRefill() {
    // With bReplace set, prGiveMission also calls vLeaveFormation, so an object that runs out of
    // missions leaves its formation. For kinds of 3 and above bCanTakeOrder is asked first, and a
    // refusal leaves the queue empty; vUpdMissions allows for that.
    if (missions.empty()) prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

int cssTransformAI::iAddMission(cssMission* m) {
    // The idle mission goes first, so it does not stand in front of real work. When `m` is itself
    // the idle mission, this also prevents a second entry of it.
    vTakeOutFree();
    return listrules::iAppend(missions.raw(), m);
}

void cssTransformAI::vInsertMission(cssMission* m, int32_t priority) {
    vTakeOutFree();
    // With the idle mission gone the queue may be empty, and a first mission starts at priority 0
    // whatever was asked for.
    if (missions.empty()) priority = 0;
    listrules::bInsertAt(missions.raw(), m, priority, listrules::Place::AtLeast, listrules::Shift::QueueRule);
}

void cssTransformAI::vInsertMissionNear(cssMission* m, int32_t priority, bool above) {
    // The two callbacks lead back to this class's own insert and append, so the idle mission is
    // taken out on these paths as well.
    listrules::vInsertNear(
        missions.raw(), m, priority, above, [this](cssMission* x, int32_t p) { vInsertMission(x, p); },
        [this](cssMission* x) { iAddMission(x); });
}

void cssTransformAI::vSetMissionPriority(cssMission* m, int32_t priority) {
    listrules::vSetPriority(missions.raw(), m, priority, [this](cssMission* x) { iAddMission(x); });
}

int cssTransformAI::iRemoveMissionAt(int index, bool force) {
    // A refused removal changes nothing, and the index comes back the same in both cases, so a
    // caller that must know compares the queue size, as vUpdMissions does.
    if (!listrules::bRemoveAt(missions.raw(), index, force)) return index;
    if (missions.empty()) {
        vRefill();
    } else if (missions.size() >= 2) {
        // Missions that join the head are moved to the lowest priority among the others, so they
        // stay in the current group when the one beside them leaves. With a defend at 0 and a
        // patrol at 1 left after an attack at 0 is removed, the lowest is 1 and the defend moves
        // to 1.
        int32_t lowest = 9999999;
        bool any = false;
        for (cssMission& q : missions) {
            if (q.iMissionFlow & FLOW_JOIN_HEAD)
                any = true;
            else
                lowest = std::min(lowest, q.iPriority);
        }
        if (any)
            for (cssMission& q : missions)
                if (q.iMissionFlow & FLOW_JOIN_HEAD) q.iPriority = lowest;
    }
    return index;
}

void cssTransformAI::vRemoveMission(cssMission* m, bool force) {
    for (int i = 0; i < iMissionCount(); ++i)
        if (missions.ptr(static_cast<size_t>(i)) == m) {
            iRemoveMissionAt(i, force);
            return;
        }
}

// Hands the mission over to the caller, who owns it from then on. Unlike iRemoveMissionAt it does
// not destroy the entry, ask about protection or move the missions that join the head.
cssMission* cssTransformAI::prTakeMissionAt(int index) {
    std::vector<cssMission*>& raw = missions.raw();
    if (index < 0 || static_cast<size_t>(index) >= raw.size()) return nullptr;
    cssMission* m = raw[static_cast<size_t>(index)];
    raw.erase(raw.begin() + index);
    if (raw.empty()) vRefill();
    return m;
}

cssMission* cssTransformAI::prRemoveMissionAt(int index) {
    iRemoveMissionAt(index, false);
    // After a removal the next mission has moved into this index, so the result is the successor;
    // after a refused removal it is the same mission again.
    return pGetMission(index);
}

void cssTransformAI::vRemoveMissionsOfPriority(int32_t priority) {
    for (size_t i = 0; i < missions.size();) {
        // Removing the last mission brings in the idle one, which may have the very priority asked
        // for. Without this stop it would be removed and refilled without end.
        if (missions.size() == 1 && missions.front().iType == MISSION_FREE) break;
        cssMission& m = missions[i];
        if (m.iPriority == priority && !(m.iMissionFlow & FLOW_PROTECTED)) {
            iRemoveMissionAt(static_cast<int>(i), false);
            // The index stays, because the next mission has moved into this place. Protected
            // missions are passed over above, since one that stayed in place would be met here
            // again and again.
            continue;
        }
        ++i;
    }
}

// Does not refill, so the queue can be empty afterwards; a caller that goes on using the object
// adds a mission itself, as vReplaceMissions and prGiveMission do.
void cssTransformAI::vClearMissions(bool all) {
    listrules::vClear(missions.raw(), all);
    if (iTransformType == TRANSFORMTYPE_ASTEROID) qel::Installed<QueueBodyServices>::get().vResetAsteroidState(*this);
}

void cssTransformAI::vReplaceMissions(cssMission* m) {
    vClearMissions(false);
    iAddMission(m);
}

void cssTransformAI::vRestart(int value1, int value2) {
    (void)value2;
    // The size is read again on each pass, because a mission receives this object in its restart
    // and may change the queue.
    for (size_t i = 0; i < missions.size(); ++i) missions[i].vRestart(this, value1);
}

int iCompareMissionPriority(const cssMission* a, const cssMission* b) {
    // Compared rather than subtracted, so priorities far apart cannot overflow.
    return a->iPriority > b->iPriority ? 1 : (a->iPriority < b->iPriority ? -1 : 0);
}

void cssTransformAI::vSortMissions() {
    // The sort is stable: missions of equal priority run as one group and keep the order they had
    // within it.
    std::stable_sort(missions.raw().begin(), missions.raw().end(),
                     [](const cssMission* a, const cssMission* b) { return iCompareMissionPriority(a, b) < 0; });
}

cssMission* cssTransformAI::prGiveMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                          const cssTargetArg& t3, int bReplace, int bCheck) {
    // A refusal is the one case that returns null, and it comes before anything is changed, so the
    // running missions go on.
    if (iTransformType >= 3 && bCheck && !bCanTakeOrder(type)) return nullptr;
    bool clear = true;
    // Without bReplace a busy object keeps its queue and the new mission goes behind it. A
    // MISSION_BELONG in the current group is cleared all the same, and so is a queue headed by the
    // idle mission.
    if (!bReplace && !missions.empty() && missions.front().iType != MISSION_FREE &&
        !prFindCurrentMission(MISSION_BELONG))
        clear = false;
    bool marking = false;
    if (clear) {
        QueueBodyServices& bodies = qel::Installed<QueueBodyServices>::get();
        bodies.vLeaveFormation(*this);
        // This looks at the front mission, so it has to come before the clear that may remove it.
        marking = !missions.empty() && missions.front().iMissionSource == 1 && bodies.bArmSourceMarking(*this);
        vClearMissions(false);
    }
    // A protected defend can survive the clear. If it is all that is left, a request for idle or
    // for another defend returns it, so the caller may get a mission of a type other than the one
    // asked for.
    if ((type == MISSION_FREE || type == MISSION_DEFEND) && missions.size() == 1 &&
        missions.front().iType == MISSION_DEFEND)
        return &missions.front();
    cssMission* m = nullptr;
    if (type == MISSION_FREE) {
        m = prSharedFreeMission();
    } else {
        // The changed type also counts for the marking below: MISSION_HARVEST is exempt there,
        // MISSION_ESCORT_HARVEST is not.
        if (type == MISSION_HARVEST && iTransformType == 4) type = MISSION_ESCORT_HARVEST;
        m = ::prNewMission(type, t1, t2, t3, this);
        // The attack and defend classes keep their type when planning failed.
        if (m->bFailed && (type == MISSION_ATTACK || type == MISSION_DEFEND)) m->iType = type;
        // Joining the head moves a defend on to the next group as others finish, and the
        // protection keeps it when a finished group is dropped.
        if (type == MISSION_DEFEND) m->vSetFlow(FLOW_JOIN_HEAD | FLOW_PROTECTED, this, 1);
    }
    iAddMission(m);
    if (marking && type != MISSION_FREE && type != MISSION_PATROL && type != MISSION_AUTOSCAN &&
        type != MISSION_RESCANDEBRIS && type != MISSION_SCANDEBRIS && type != MISSION_HARVEST)
        // The new mission is the head unless a protected one (a defend) stayed
        // in front of it: the mark goes to the given mission either way.
        m->iMissionSource = 2;
    return m;
}

// The lowest number is in front and runs first; -1 stands for an empty queue.
int32_t cssTransformAI::iGetCurrentPriority() const { return missions.empty() ? -1 : missions.front().iPriority; }
int32_t cssTransformAI::iGetLastPriority() const { return missions.empty() ? -1 : missions.back().iPriority; }

cssMission* cssTransformAI::pGetMission(int index) const {
    return index >= 0 ? missions.ptr(static_cast<size_t>(index)) : nullptr;
}

int cssTransformAI::iFindPriorityIndex(int32_t priority) const {
    return listrules::iFindPriorityIndex(missions.raw(), priority);
}

cssMission* cssTransformAI::prFindMission(int32_t type) const {
    for (cssMission& m : missions)
        if (m.iType == type) return &m;
    return nullptr;
}

cssMission* cssTransformAI::prFindCurrentMission(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (cssMission& m : missions) {
        // The queue is ordered by priority, so the current group is one run at the front and the
        // search can stop at the first other value. prFindMission searches the whole queue
        // instead.
        if (m.iPriority != p) break;
        if (m.iType == type) return &m;
    }
    return nullptr;
}

cssOrder* cssTransformAI::prFindOrder(int32_t type) const {
    for (cssMission& m : missions)
        if (cssOrder* o = m.prFindOrder(type)) return o;
    return nullptr;
}

cssOrder* cssTransformAI::prFindActiveOrder(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (cssMission& m : missions) {
        if (m.iPriority != p) break;
        if (cssOrder* o = m.prFindCurrentOrder(type)) return o;
    }
    return nullptr;
}

cssCommand* cssTransformAI::prFindCommand(int32_t type) const {
    for (cssMission& m : missions)
        if (cssCommand* c = m.prFindCommand(type)) return c;
    return nullptr;
}

cssCommand* cssTransformAI::prFindActiveCommand(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (cssMission& m : missions) {
        if (m.iPriority != p) break;
        if (cssCommand* c = m.prFindActiveCommand(type)) return c;
    }
    return nullptr;
}

cssCommand* cssTransformAI::pGetCurrentCommand() const {
    // The current command is the first command of the first order of the first mission; a gap at
    // any of these levels gives null.
    if (missions.empty() || missions[0].orders.empty() || missions[0].orders[0].commands.empty()) return nullptr;
    return &missions[0].orders[0].commands[0];
}

const char* cssTransformAI::pGetCurrentCommandName() const {
    const cssCommand* c = pGetCurrentCommand();
    return c ? c->pGetName() : nullptr;
}

const char* cssTransformAI::pGetCurrentOrderName() const {
    if (missions.empty() || missions[0].orders.empty()) return nullptr;
    return missions[0].orders[0].pGetName();
}

const char* cssTransformAI::pGetCurrentMissionName() const {
    return missions.empty() ? nullptr : missions[0].pGetName();
}

// False means that the mission was ended here and the queue already replaced. The caller must look
// `m` up again before it uses its index.
bool cssTransformAI::bPreUpdMission(cssMission* m) {
    // A ram whose target has gone, and a retire whose carrier has gone, end
    // (the build and board rows read bodies: cssBodyTransform adds them).
    if (m->iType != MISSION_RAM && m->iType != MISSION_KAMIKAZE && m->iType != MISSION_RETIRE) return true;
    const cssCommand* c = m->prGetCommand(0);
    bool ended = false;
    if (m->iType == MISSION_RAM || m->iType == MISSION_KAMIKAZE) {
        // A mission without a command is left to its own update. A kamikaze is ended here only
        // while its first command is COMMAND_FLYTHROUGH1; a ram with any command.
        if (c && (m->iType == MISSION_RAM || c->iType == COMMAND_FLYTHROUGH1)) {
            // A target that is destroyed, or already released, is gone.
            const cssWorldTransform* target = c->prGetTarget();
            ended = !target || target->bDestroyed;
        }
    } else if (m->iType == MISSION_RETIRE && c && c->iType == COMMAND_FAST_DOCK) {
        const cssWorldTransform* carrier = pCommandTarget(*c);
        // Unlike a ram without a target, a retire without a carrier goes on; it ends when the
        // carrier is there but destroyed.
        ended = carrier && carrier->bDestroyed;
    }
    if (ended) {
        prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
        return false;
    }
    return true;
}

void cssTransformAI::vUpd(float) {
    if (iTransformType >= 3) {
        QueueBodyServices& bodies = qel::Installed<QueueBodyServices>::get();
        if (cssTransformAI* formation = bodies.prUpdatingFormation(*this)) {
            DeveloperKeys& keys = qel::Installed<DeveloperKeys>::get();
            // In scenario edit mode the formation is updated through its first member only, so it
            // moves one step and not one for each member. Either way a member in an updating
            // formation does not get as far as the developer keys.
            if (!keys.bScenarioEditMode() || bodies.bIsFirstMember(*formation, this)) bodies.vUpdFormationAI(*formation);
            return;
        }
    }
    DeveloperKeys& keys = qel::Installed<DeveloperKeys>::get();
    if (!keys.bNetworkGame()) vApplyDeveloperKeys(keys);
}

namespace {
constexpr float kTwoPi = 6.2831855f;

// Brings an angle back into one turn by whole turns: 6.4 becomes about 0.117, and -0.1 becomes
// about 6.183.
float fWrapAngleKey(float a) {
    while (a >= kTwoPi) a -= kTwoPi;
    while (a < 0.0f) a += kTwoPi;
    return a;
}

// The matrices act on row vectors, so a row of the rotation matrix is one of the object's own axes
// seen from outside.
D3DVECTOR rAxisRow(const D3DMATRIX& m, int row) {
    if (row == 0) return D3DVECTOR(m._11, m._12, m._13);
    if (row == 1) return D3DVECTOR(m._21, m._22, m._23);
    return D3DVECTOR(m._31, m._32, m._33);
}

float& rComponent(D3DVECTOR& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
}  // namespace

// In scenario edit mode a key changes the position or angle at once and the matrix is rebuilt
// here. Otherwise it sets an acceleration, or a speed for an object without acceleration, and the
// motion update carries it out.
void cssTransformAI::vApplyDeveloperKeys(DeveloperKeys& keys) {
    const bool edit = keys.bScenarioEditMode();
    const bool shift = keys.bShiftDown();
    // The turns: yaw (angle Y) 53 minus, 54 plus; pitch (X) 55 plus, 56
    // minus; roll (Z) 57 plus, 58 minus.
    struct Turn {
        int command, axis;
        float sign;
    };
    static constexpr Turn kTurns[] = {{53, 1, -1.0f}, {54, 1, 1.0f}, {55, 0, 1.0f},
                                      {56, 0, -1.0f}, {57, 2, 1.0f}, {58, 2, -1.0f}};
    for (const Turn& t : kTurns) {
        if (!keys.bCommandPressed(t.command)) continue;
        const bool yaw = t.command == 53 || t.command == 54;
        if (yaw && shift) {
            // Shift with the yaw keys moves along X.
            if (edit) {
                rPositionOld = TranslationVector;
                D3DVECTOR moved = TranslationVector;
                moved.x += t.sign * rPositionInc.x;
                vSetPosition(*this, moved);
                vUpdMatrix();
            } else {
                // Outside edit mode the move follows the object's own axis, while the edit step
                // above follows the fixed X axis. The whole vector is replaced, so of several move
                // keys held together the last one handled wins.
                const D3DVECTOR axis = rAxisRow(RotationMatrix, 0);
                if (bIsAccelerated)
                    rTranslationAccel = axis * (t.sign * fTranslationAccelMax * fTrnInc);
                else
                    rTranslationSpeed = axis * (t.sign * fTranslationSpeedMax * fTrnInc);
            }
            continue;
        }
        if (edit) {
            float& angle = rComponent(RotationVector, t.axis);
            angle = fWrapAngleKey(angle + t.sign * rComponent(rAnglesInc, t.axis));
            vUpdMatrix();
            vUpdate(1.0f, nullptr);
        } else if (bIsAccelerated) {
            // Only one component is written, so turns about different axes can be held together,
            // unlike the moves.
            rComponent(rRotationAccel, t.axis) = t.sign * fRotInc * fRotationAccelMax;
        } else {
            rComponent(rRotationSpeed, t.axis) = t.sign * 10.0f * fRotationSpeedMax * fRotInc;
        }
    }
    // The moves along Y (61 plus, 62 minus) and Z (63 plus, 64 minus).
    struct Move {
        int command, axis;
        float sign;
    };
    static constexpr Move kMoves[] = {{61, 1, 1.0f}, {62, 1, -1.0f}, {63, 2, 1.0f}, {64, 2, -1.0f}};
    for (const Move& m : kMoves) {
        if (!keys.bCommandPressed(m.command)) continue;
        if (edit) {
            rPositionOld = TranslationVector;
            D3DVECTOR moved = TranslationVector;
            rComponent(moved, m.axis) += m.sign * rComponent(rPositionInc, m.axis);
            vSetPosition(*this, moved);
            vUpdMatrix();
        } else {
            const D3DVECTOR axis = rAxisRow(RotationMatrix, m.axis);
            if (bIsAccelerated)
                rTranslationAccel = axis * (m.sign * fTranslationAccelMax * fTrnInc);
            else
                rTranslationSpeed = axis * (m.sign * fTranslationSpeedMax * fTrnInc);
        }
    }
    if (keys.bCommandPressed(65)) {
        // Level: pitch and roll 0, the yaw stays.
        RotationVector.x = 0.0f;
        RotationVector.z = 0.0f;
        rAnglesOld = RotationVector;
        // The angles were changed directly, so the rotation matrix has to be built from them
        // again; in edit mode the complete matrix follows at once.
        vUpdRotationMatrixByMode();
        if (edit) vUpdMatrix();
    }
    if (keys.bCommandPressed(66)) {
        vSetPosition(*this, rPositionOld = D3DVECTOR(0.0f, 0.0f, 0.0f));
        RotationVector = rAnglesOld = D3DVECTOR(0.0f, 0.0f, 0.0f);
        rRotationSpeed = rRotationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
        rTranslationSpeed = rTranslationAccel = D3DVECTOR(0.0f, 0.0f, 0.0f);
        rScalingSpeed = D3DVECTOR(0.0f, 0.0f, 0.0f);
        ScaleVector = D3DVECTOR(1.0f, 1.0f, 1.0f);
        vUpdMatrix();
    }
}

void cssTransformAI::vUpdMissions(float dt, D3DMATRIX* frame) {
    if (bDestroyed) return;
    // -1 means that no pause runs. A pause of 3 counts 2, 1, 0 over three calls, and the third
    // puts the original rotation limits back and sets -1.
    if (iPause >= 0) {
        --iPause;
        if (iPause <= 0) {
            fRotationAccelMax = fRotAccOrg;
            fRotationSpeedMax = fRotSpdOrg;
            iPause = -1;
        }
    }
    auto& l = missions.raw();
    // The idle mission would otherwise stay in front and keep a following mission of operation 1
    // waiting, as only the front priority is run.
    if (l.size() > 1 && l[0]->iType == MISSION_FREE && l[1]->iMissionOp == 1) iRemoveMissionAt(0, false);
    int32_t current = iGetCurrentPriority();
    bool changed = false;
    int finishing = 0, holding = 0, handled = 0;
    int32_t lastType = -1;
    // Index walk: a mission may change the queue while it runs; what leaves
    // the queue meanwhile is destroyed when the walk is over.
    {
    const cssQueueWalk walk;
    // A repeating mission that is done goes behind every other one; alone, or
    // joining the last group, it lands where the walk goes on and would run
    // again and again: it has had its turn in this tick.
    std::vector<const cssMission*> restarted;
    for (size_t i = 0; i < l.size();) {
        cssMission* m = l[i];
        if (std::find(restarted.begin(), restarted.end(), m) != restarted.end()) {
            ++i;
            continue;
        }
        if (m->iPriority != current) {
            ++i;
            continue;
        }
        // A mission that joins the head and is the last of its group moves on to the next one. A
        // defend at 0 before an attack at 1 becomes 1 and so does `current`; the index stays, so
        // the defend is then updated in this same walk, and the attack after it.
        if ((m->iMissionFlow & FLOW_JOIN_HEAD) && i + 1 < l.size() && l[i + 1]->iPriority != current) {
            m->iPriority = l[i + 1]->iPriority;
            current = m->iPriority;
            changed = true;
            continue;
        }
        // A held mission keeps its place without being updated and is not counted as handled.
        if (m->iMissionFlow & FLOW_HELD) {
            if (i == 0 && l.size() == 1) {
                vUpdTranslationScaling(dt);
                cssWorldTransform::vUpdMotion(dt, nullptr);
            }
            ++i;
            continue;
        }
        bool done = true;
        if (bPreUpdMission(m)) {
            done = m->bUpd(dt, this, 0);
            // `m` can be read even if it left the queue during its update, because the walk delays
            // its destruction.
            lastType = m->iType;
            ++handled;
            // The update may have destroyed this object, so nothing more is done with it.
            if (bDestroyed) return;
            if (i >= l.size() || l[i] != m) {
                // The mission changed the queue while it ran: it goes on from
                // where it stands now, or, when it left, the walk goes on at this index.
                auto at = std::find(l.begin(), l.end(), m);
                if (at == l.end()) continue;
                i = static_cast<size_t>(at - l.begin());
            }
        } else {
            // Handled without its update: ended as if done, when still queued.
            auto at = std::find(l.begin(), l.end(), m);
            if (at == l.end()) continue;
            i = static_cast<size_t>(at - l.begin());
        }
        if (!done) {
            // An unfinished mission of operation 2 keeps its group from ending. One of operation 4
            // lets the group end although it is still running itself.
            if (m->iMissionOp == 2) ++holding;
            if (m->iMissionOp == 4) ++finishing;
            ++i;
            continue;
        }
        // The mission may have been given a later priority while it ran; the walk and the removal
        // below then follow it to that group.
        if (m->iPriority > current) {
            current = m->iPriority;
            changed = true;
        }
        switch (m->iMissionOp) {
            case 8:
                m->vRestart(this, 0);
                // Priority -1 sends the mission to the back. The index stays, because the next
                // mission has moved into its place.
                vSetMissionPriority(m, -1);
                restarted.push_back(m);
                break;
            case 2: {
                const size_t before = l.size();
                iRemoveMissionAt(static_cast<int>(i), false);
                // The size stays the same when the removal was refused or when the idle mission
                // was refilled at once. Stepping on avoids handling the same entry again and keeps
                // a fresh idle mission from running in this walk.
                if (l.size() >= before) ++i;
                break;
            }
            case 4: ++i; break;
            default:
                ++finishing;
                ++i;
                break;
        }
    }
    }
    // With no mission updated, the object would not move in this call, so the motion step is made
    // here.
    if (handled == 0) cssWorldTransform::vUpdMotion(dt, frame);
    if (finishing > 0 && holding == 0) {
        // If the walk moved to another group, that group is the one that ends; if not, the front
        // priority is read again, since removals may have changed it.
        const int32_t p = changed ? current : iGetCurrentPriority();
        for (size_t i = 0; i < l.size();) {
            // The idle mission that refills the queue must stay, or this loop would remove and
            // refill it for ever.
            if (l.size() == 1 && l[0]->iType == MISSION_FREE) break;
            if (l[i]->iPriority == p && !(l[i]->iMissionFlow & FLOW_PROTECTED)) {
                iRemoveMissionAt(static_cast<int>(i), false);
                continue;
            }
            ++i;
        }
        if (!l.empty()) vOnTaskDone(lastType);
    }
    if (l.empty()) return;
    vKeepInPlayArea();
    if (!qel::Installed<BehaviourWorld>::get().bLoading()) bUpdateBody();
}

void cssTransformAI::vKeepInPlayArea() {
    if (bDestroyed || !g_PlayArea.bActive) return;
    const int k = iTransformType;
    // Kinds outside these three ranges may leave the play area freely.
    const bool takesPart = (k >= 5 && k <= 9) || (k >= 22 && k <= 28) || (k >= 30 && k <= 39);
    if (!takesPart) return;
    const D3DVECTOR& p = TranslationVector;
    const D3DVECTOR& a = g_PlayArea.rMin;
    const D3DVECTOR& b = g_PlayArea.rMax;
    // A position exactly on the border counts as inside.
    if (p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z) return;
    const D3DVECTOR centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    const D3DVECTOR d = p - centre;
    const float len = Magnitude(d);
    // Guards the division by the length below, as the centre itself gives no direction to push in.
    if (len > -1e-8f && len < 1e-8f) return;
    // The speed is changed, not the position, by fPushIn towards the centre, and again on each
    // call while the object is outside. With the centre at 0, the object at x = 130 and fPushIn =
    // 2, the speed loses 130 * 2 / 130 = 2 along x.
    rTranslationSpeed = rTranslationSpeed - d * (g_PlayArea.fPushIn / len);
}

void cssTransformAI::vPushCommand(int32_t type, int32_t facing, cssWorldTransform* reference) {
    auto* m = new cssMission(MISSION_CAMERA_MOVE);
    auto* o = new cssOrder(ORDER_CAMERA_MOVE);
    // The class that runs the type (the orbit command once the behaviour
    // layer has installed its registry), numbered as a new command.
    cssCommand* c = nullptr;
    const CommandRow* row = pCommandRow(type);
    if (row && row->pMake) c = row->pMake(type, iNextCommandId, 0, *o);
    // Covers a type without a row, a row without a maker and a maker that gave nothing, so `c` is
    // set from here on.
    if (!c) c = new cssCommandStandin(type);
    c->vTakePushed(facing, reference, this);
    o->iAddCommand(c);
    m->iAddOrder(o);
    vTakeOutFree();
    // The others step back by one to leave priority 0 to the pushed mission alone: 0, 0, 1 becomes
    // 1, 1, 2. They wait unchanged until vPopMission takes it off.
    for (cssMission& q : missions) listrules::vStep(q.iPriority, 1);
    m->iPriority = 0;
    missions.raw().insert(missions.raw().begin(), m);
}

void cssTransformAI::vPopMission() {
    if (!missions.empty()) {
        cssMission* m = missions.ptr(0);
        // Erased directly, so a protected head leaves too. The priorities raised by vPushCommand
        // are not lowered again; the next mission is current because it is in front.
        missions.raw().erase(missions.raw().begin());
        vDestroyEntry(m);
    }
    vRefill();
}

// --- The saved blocks -----------------------------------------------------------------------------------------

namespace {
// The transform-AI block (version 2): name, clickable flag, identity, pause
// and the original rotation limits, then the world record.
const qel::RecordDescription<cssTransformAI>& AIRecord() {
    using A = cssTransformAI;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    static const qel::RecordDescription<A> d(
        2, qel::partParent<A, cssWorldTransform>(&cssWorldTransform::Record, false),
        {field<&A::acName>(" acName ", E), field<&A::bIsClickable>(" bIsClickable ", E),
         field<&A::iIdentity>(" iIdentity ", E), field<&A::iPause>(" iPause ", E, 2),
         field<&A::fRotAccOrg>(" fRotAccOrg ", E, 2), field<&A::fRotSpdOrg>(" fRotSpdOrg ", E, 2)});
    return d;
}
}  // namespace

void cssTransformAI::vSaveAI(cssStream& s) { AIRecord().vDump(*this, s); }

bool cssTransformAI::bLoadAI(cssStream& s) {
    qel::RecordRead read;
    // A failed read returns before the take, so the object keeps its present values.
    if (!bReadAI(s, read)) return false;
    vTakeAI(read);
    return true;
}

bool cssTransformAI::bReadAI(cssStream& s, qel::RecordRead& out) const {
    return AIRecord().bRead(const_cast<cssTransformAI&>(*this), s, out);
}

void cssTransformAI::vTakeAI(const qel::RecordRead& read) {
    AIRecord().vTake(*this, read);
    // New objects take the counter plus one, so it must not fall behind a loaded identity. With
    // the counter at 5 and a loaded 7 it becomes 8, and the next new object gets 9.
    if (iLastAIIdentity <= iIdentity) iLastAIIdentity = iIdentity + 1;
}

void cssTransformAI::vSaveMissions(cssStream& s) const {
    s << " \"v01\" ";
    s << " MissionNumber: " << static_cast<int32_t>(missions.size()) << " \n";
    for (const cssMission& m : missions) {
        // Both number and name are written: the load picks the class by the name and compares the
        // number to notice a save that is out of step.
        s << "  MissionID: " << m.iType << " ";
        s << "  MissionName: \"" << m.pGetName() << "\"" << "\n";
        m.vSave(s);
    }
}

cssQueueRead::cssQueueRead() = default;

cssQueueRead::~cssQueueRead() {
    // What is still held here was not taken, so it is destroyed, and the shared idle objects get
    // back the state they had before the read.
    for (cssMission* m : missions) vDestroyEntry(m);
    if (shared) shared->vPutBack();
}

bool cssTransformAI::bLoadMissions(cssStream& s, bool clear) {
    cssQueueRead read;
    if (!bReadMissions(s, read)) return false;
    vTakeMissions(read, clear);
    return true;
}

bool cssTransformAI::bReadMissions(cssStream& s, cssQueueRead& out) const {
    // Whatever `out` held before is dropped first.
    {
        // The old contents move into a temporary, whose destructor releases them at the end of
        // this block.
        cssQueueRead dropped;
        std::swap(dropped.missions, out.missions);
        std::swap(dropped.shared, out.shared);
    }
    char tag[8];
    int32_t count = 0;
    s >> tag >> count;
    if (s.bFailed()) return false;
    // Checked before anything is created, so a broken count cannot start a long run of reads. A
    // count of zero or less reads no mission, and the take then leaves the refill to supply the
    // idle one.
    if (count > kMaxSavedMissions) {
        vBehaviourReport("Saved queue of %s: %d missions; the load is refused", acName, count);
        return false;
    }
    // Everything is read into a list of its own: a refused entry leaves the
    // running queue as it was, and the shared idle objects, which their
    // saved entries load, as they were too (the read gives them back when
    // it is dropped).
    cssQueueRead read;
    read.shared = std::make_unique<idleload::SharedIdleLoad>();
    const idleload::SharedIdleLoad::Keeping keeping(*read.shared);
    std::vector<cssMission*>& loaded = read.missions;
    for (int32_t i = 0; i < count; ++i) {
        int32_t saved = 0;
        char name[64];
        s >> saved >> name;
        if (s.bFailed()) return false;
        int type = iFindMissionName(name);
        if (type != saved) vWarnSaveOutOfSync();
        // A name the table does not hold: read as a plain mission without a name.
        if (type >= MISSION_TYPE_COUNT) type = MISSION_NONE;
        const MissionRow& row = *pMissionRow(type);
        if (row.eRecord == SavedRecord::Shared) {
            // The entry loads into the shared idle object rather than a new one, so the list holds
            // the same pointer that other queues may hold.
            loaded.push_back(idleload::prLoadShared(prSharedFreeMission(), s));
            if (s.bFailed()) return false;
            continue;
        }
        cssMission* m = row.pMake ? row.pMake(type) : new cssMission(type);
        m->vLoad(s);
        // Stored before the stream is checked, so that on a failure the destructor of `read`
        // releases this mission with the rest.
        loaded.push_back(m);
        if (s.bFailed()) return false;
    }
    // `out` was emptied above, so after the swap `read` holds nothing and its destructor has
    // nothing to undo.
    std::swap(out.missions, read.missions);
    std::swap(out.shared, read.shared);
    return true;
}

void cssTransformAI::vTakeMissions(cssQueueRead& read, bool clear) {
    std::vector<cssMission*> loaded;
    // Moves the missions out of `read`, so its destructor no longer destroys them.
    std::swap(loaded, read.missions);
    // The loaded state of the shared idle objects is to stay, so they are let go before the reset;
    // otherwise the destructor of `read` would put the old state back.
    if (read.shared) read.shared->vLetGo();
    read.shared.reset();
    // Without `clear` the loaded missions are merged into the running queue.
    if (clear) vClearMissions(true);
    for (cssMission* m : loaded) {
        if (m == prSharedFreeMission()) {
            iAddMission(m);
            continue;
        }
        const int32_t priority = m->iPriority;
        vInsertMission(m, priority);
        // The insert may place a mission under another priority, so the saved one is written back.
        // A first mission saved with 3 enters an empty queue as 0 and then gets its 3 again.
        m->iPriority = priority;
    }
    // A saved queue without missions would leave the object with nothing to run.
    vRefill();
}
