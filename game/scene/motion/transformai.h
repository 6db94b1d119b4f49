// The mission-queue base of every moving object: cameras and bodies derive
// from it. The queue holds missions in ascending priority; the missions that
// share the head's priority run together every tick. Each mission is planned
// into orders and each order holds commands; the commands steer the object.
//
// The three levels (the queue's missions, a mission's orders, an order's
// commands) follow one set of list rules (transformai_lists.h). Commands,
// orders and missions are recycled through per-class pools
// (transformai_pools.h). The unit behaviour library plans the missions it
// knows through the installed MissionPlanner and registers its command
// classes with the load factory.
#pragma once

#include <cstdint>
#include <vector>

#include "game/foundation/installed.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/reference.h"
#include "game/scene/motion/transformai_args.h"
#include "game/scene/motion/transformai_names.h"
#include "game/scene/motion/transformai_pools.h"
#include "game/scene/motion/worldtransform.h"

class cssStream;

#define QEL_NAME_ENUM(n) n,
enum MissionType : int32_t { QEL_MISSION_TYPES(QEL_NAME_ENUM) MISSION_TYPE_COUNT };
enum OrderType : int32_t { QEL_ORDER_TYPES(QEL_NAME_ENUM) ORDER_TYPE_COUNT };
enum CommandType : int32_t { QEL_COMMAND_TYPES(QEL_NAME_ENUM) COMMAND_TYPE_COUNT };
#undef QEL_NAME_ENUM

// The names by type; null outside the table.
const char* pcMissionName(int type);
const char* pcOrderName(int type);
const char* pcCommandName(int type);
// The type of a name (first equal entry); the count of the table when none.
int iFindMissionName(const char* name);
int iFindOrderName(const char* name);
int iFindCommandName(const char* name);

// Flow bits of missions, orders and commands.
enum : int32_t { FLOW_HELD = 0x01, FLOW_PROTECTED = 0x04, FLOW_JOIN_HEAD = 0x20, FLOW_JOIN_TAIL = 0x40 };

class cssTransformAI;
class cssOrder;
class cssMission;

// Sets a value for the lifetime of the scope and puts the old one back.
template <class T>
class cssScopedValue {
public:
    cssScopedValue(T& target, T value) : m_rTarget(target), m_Old(target) { target = value; }
    ~cssScopedValue() { m_rTarget = m_Old; }
    cssScopedValue(const cssScopedValue&) = delete;
    cssScopedValue& operator=(const cssScopedValue&) = delete;

private:
    T& m_rTarget;
    T m_Old;
};

// Behaviour reports (broken lists, missing references, refused saved data):
// logged and counted, never fatal; the caller goes on.
void vBehaviourReport(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int iBehaviourReportCount();
const char* pcLastBehaviourReport();

// A counted reference to a world object: the object stays in memory until
// released, a destroyed object counts as gone, and after a forced destroy and
// the deletion pass it reads null (the foundation's counted handle).
template <class T>
class CountedRef {
public:
    CountedRef() : h(cssHandle<T>::Counted) {}
    explicit CountedRef(T* t) : h(cssHandle<T>::Counted) { h.vSet(t); }
    void vSet(T* t) { h.vSet(t); }
    T* get() const { return h.pGet(); }
    // Null for a destroyed object.
    T* pLive() const {
        T* p = h.pGet();
        return p && !p->bDestroyed ? p : nullptr;
    }

private:
    cssHandle<T> h;
};
using TargetRef = CountedRef<cssWorldTransform>;

// An owned list of entries in ascending priority: a mission queue, an order
// list or a command list. Walking it gives the entries themselves; the
// pointers are reached through ptr() and raw().
template <class T>
class cssOwnedList {
public:
    using Raw = std::vector<T*>;
    class iterator {
    public:
        explicit iterator(typename Raw::const_iterator i) : m_It(i) {}
        T& operator*() const { return **m_It; }
        T* operator->() const { return *m_It; }
        iterator& operator++() {
            ++m_It;
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_It != o.m_It; }
        bool operator==(const iterator& o) const { return m_It == o.m_It; }

    private:
        typename Raw::const_iterator m_It;
    };

    size_t size() const { return m_Items.size(); }
    bool empty() const { return m_Items.empty(); }
    T& operator[](size_t i) const { return *m_Items[i]; }
    T& front() const { return *m_Items.front(); }
    T& back() const { return *m_Items.back(); }
    T* ptr(size_t i) const { return i < m_Items.size() ? m_Items[i] : nullptr; }
    iterator begin() const { return iterator(m_Items.begin()); }
    iterator end() const { return iterator(m_Items.end()); }
    Raw& raw() { return m_Items; }
    const Raw& raw() const { return m_Items; }

private:
    Raw m_Items;
};

// --- Commands ------------------------------------------------------------------------------------

// The id of the next command made: unique within a run, never reset.
extern int32_t iNextCommandId;

class cssCommand {
public:
    int32_t Command = 0;  // id
    int32_t iType = COMMAND_NONE;
    const char* pcName = nullptr;  // the name of the type given at construction
    int32_t iPriority = 0;
    int32_t iCommandOp = 1;
    int32_t iCommandFlow = 0;
    int32_t bDoCheckLevel = 1;
    int32_t bFirstUpd = 1;

    // Numbering constructor: the next id; a type outside 0..84 becomes COMMAND_NONE.
    explicit cssCommand(int32_t type);
    // Load constructor: the saved id (the numbering rises above it) and priority.
    cssCommand(int32_t type, int32_t id, int32_t priority);
    virtual ~cssCommand() = default;
    cssCommand(const cssCommand&) = delete;
    cssCommand& operator=(const cssCommand&) = delete;

    virtual void vSetFlow(int32_t mask, cssTransformAI* body, int set);
    virtual bool bRefersTo(const cssWorldTransform* object) const;
    // The object the command acts on (its move target for the move family),
    // destroyed or not; null when it has none or it was released.
    virtual cssWorldTransform* prGetTarget() const { return nullptr; }
    // Releases references to destroyed objects; true when one the command needs went.
    virtual bool bReleaseDeadRefs();
    // Keeps the body just after its reference in the update order; true
    // when the command has nothing to act on.
    virtual bool bCheckLevel(cssTransformAI* body);
    virtual void vSetTarget(cssWorldTransform* face, float fx, float fy, float fz, cssWorldTransform* move, float mx,
                            float my, float mz, int value, cssTransformAI* body);
    virtual void vRestart(cssTransformAI* body, int value);
    // The facing flag of the orbit commands as a camera reads it: 0 turns
    // the camera to its target before its missions run. Other commands: 1.
    virtual int32_t iGetFacingFlag() const { return 1; }
    // A command put at the head of a queue by hand (cssTransformAI::vPushCommand)
    // takes its facing flag and the object it works about (none: it has none).
    virtual void vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI* body) {}
    // One tick; true when done. The base moves the body one motion step.
    virtual bool bUpd(float dt, cssTransformAI* body, int value);
    // The command's block (header, base block, own fields). A load that
    // fails leaves the stream failed.
    virtual void vSave(cssStream& s) const;
    virtual void vLoad(cssStream& s);

    void vSetType(int32_t type) { iType = type; }
    const char* pGetName() const { return pcCommandName(iType); }

    cssMission* prFindMission(const cssTransformAI* body) const;
    cssOrder* prFindOrder(const cssTransformAI* body) const;
    cssMission* prFindMissionAndOrder(const cssTransformAI* body, cssOrder** order) const;

protected:
    // The version line of a class (" 1\n") and the base block.
    static void vSaveHeader(cssStream& s, int32_t version);
    static int32_t iLoadHeader(cssStream& s, int32_t version);
    void vSaveBase(cssStream& s) const;
    void vLoadBase(cssStream& s);
    // The base block read on its own, taken later: a command reads its whole
    // record before it changes anything.
    struct BaseRecord {
        int32_t id = 0, priority = 0, op = 0, flow = 0, check = 0, first = 0;
    };
    static bool bReadBase(cssStream& s, BaseRecord& out);
    void vTakeBase(const BaseRecord& r);
};

// COMMAND_NONE: does nothing and is done at once.
class cssCommandNone : public cssCommand {
public:
    using cssCommand::cssCommand;
    cssCommandNone() : cssCommand(COMMAND_NONE) {}
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// COMMAND_FREE: the unit has nothing to do and drifts to a stop. One shared
// instance stands in every idle queue.
class cssCommandFree : public cssCommand {
public:
    using cssCommand::cssCommand;
    cssCommandFree() : cssCommand(COMMAND_FREE) {}
    bool bCheckLevel(cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// The commands whose classes come with the steering parts: until then one
// stand-in keeps their target, point and radius, and the installed planner
// runs them (straight steering, the attack commands' own fields, the
// cameras' orbit and move). Its block: the header, the base block, then
// "  iFacing : ", the point and the radius.
class cssCommandState {
public:
    virtual ~cssCommandState() = default;
};

class cssCommandStandin : public cssCommand {
public:
    int32_t iFacing = 1;  // orbit commands: 0 turns the camera to its target first
    TargetRef prTarget;
    D3DVECTOR rPoint{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    cssCommandState* pState = nullptr;  // owned: the class's own fields, or null

    explicit cssCommandStandin(int32_t type) : cssCommand(type) {}
    cssCommandStandin(int32_t type, int32_t id, int32_t priority) : cssCommand(type, id, priority) {}
    ~cssCommandStandin() override;
    bool bRefersTo(const cssWorldTransform* object) const override;
    cssWorldTransform* prGetTarget() const override { return prTarget.get(); }
    int32_t iGetFacingFlag() const override { return iFacing; }
    void vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI* body) override;
    bool bUpd(float dt, cssTransformAI* body, int value) override;
    void vSave(cssStream& s) const override;
    void vLoad(cssStream& s) override;
};

// The target of a command (cssCommand::prGetTarget).
cssWorldTransform* pCommandTarget(const cssCommand& c);

// The load factory: the class of each command type, by its load constructor.
// Types without a class (COMMAND_CAMERA_MOVE, COMMAND_PARK, and those whose
// classes are not registered) are refused by the loader.
using CommandLoadConstructor = cssCommand* (*)(int32_t type, int32_t id, int32_t priority, const cssOrder& order);
void vRegisterCommandClass(int32_t type, CommandLoadConstructor make);
CommandLoadConstructor pGetCommandClass(int32_t type);
// The order classes of the loader: a type without one loads as a plain cssOrder.
using OrderLoadConstructor = cssOrder* (*)(int32_t type, int32_t priority);
void vRegisterOrderClass(int32_t type, OrderLoadConstructor make);

// --- Orders --------------------------------------------------------------------------------------

class cssOrder : public cssPooled<POOL_ORDER> {
public:
    int32_t iType = ORDER_FREE;
    const char* pcName = nullptr;
    int32_t iPriority = 0;
    int32_t iOrderOp = 1;
    int32_t iOrderFlow = 0;
    int32_t bFirstUpd = 1;
    int32_t bFailed = 0;
    cssOwnedList<cssCommand> commands;  // ascending priority

    // (type, priority): the load constructor; the planner adds the commands.
    explicit cssOrder(int32_t type, int32_t priority = 0);
    virtual ~cssOrder();
    cssOrder(const cssOrder&) = delete;
    cssOrder& operator=(const cssOrder&) = delete;

    virtual void vSetFlow(int32_t mask, cssTransformAI* body, int set);
    virtual void vRestart(cssTransformAI* body, int value);
    // One tick of the current group; true when the command list is empty.
    virtual bool bUpd(float dt, cssTransformAI* body, int value);
    virtual void vLoad(cssStream& s);
    virtual void vSave(cssStream& s) const;

    void vSetType(int32_t type);
    const char* pGetName() const { return pcOrderName(iType); }
    int32_t iGetOrderFlow() const { return iOrderFlow; }
    int32_t iGetCurrentPriority() const;
    int32_t iGetLastPriority() const;
    cssCommand* prGetCommand(int i) const { return commands.ptr(static_cast<size_t>(i < 0 ? commands.size() : i)); }
    cssCommand* prFindCommand(int32_t type) const;
    cssCommand* prFindActiveCommand(int32_t type) const;
    int iAddCommand(cssCommand* c);
    // False (with a report) when no place exists; the command is then not taken.
    bool bInsertMission(cssCommand* c, int32_t priority);
    void vInsertCommandNear(cssCommand* c, int32_t priority, bool after);
    int iFindPriorityIndex(int32_t priority) const;
    void vClearCommands(bool all);
    void vRemoveCommandAt(int index, bool force);
    void vRemoveCommand(cssCommand* c, bool force);
    cssCommand* prRemoveCommandAt(int index);
    void vRemoveCommandsOfType(int32_t type);
    int iRequeueCommand(cssCommand* c);
    // Reads one command entry; null (stream failed, with a report) for an
    // unknown name or a type that has no class.
    cssCommand* prLoadCommand(cssStream& s);
};

// --- Missions ------------------------------------------------------------------------------------

class cssMission : public cssPooled<POOL_MISSION> {
public:
    int32_t iType = MISSION_FREE;
    const char* pcName = nullptr;
    int32_t iPriority = 0;
    int32_t iMissionOp = 1;
    int32_t iMissionFlow = 0;
    int32_t bFirstUpd = 1;
    int32_t bFailed = 0;
    int32_t iMissionSource = 0;
    // Set when no planner knows the type yet: the mission stays queued and
    // the object drifts. Not saved: the planner answers it again on loading.
    int32_t bUnplanned = 0;
    cssOwnedList<cssOrder> orders;  // ascending priority

    // (type, targets, body): plans at once through the installed planner; a
    // failed plan leaves a MISSION_NONE planned without targets.
    cssMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
               cssTransformAI* body);
    // An empty mission of a type (the loader's).
    explicit cssMission(int32_t type);
    virtual ~cssMission();
    cssMission(const cssMission&) = delete;
    cssMission& operator=(const cssMission&) = delete;

    virtual void vSetFlow(int32_t mask, cssTransformAI* body, int set);
    virtual void vRestart(cssTransformAI* body, int value);
    virtual bool bUpd(float dt, cssTransformAI* body, int value);
    virtual void vLoad(cssStream& s);
    virtual void vSave(cssStream& s) const;

    void vSetFlow(int32_t mask, bool set) { vSetFlow(mask, nullptr, set ? 1 : 0); }
    void vSetType(int32_t type);
    const char* pGetName() const { return pcMissionName(iType); }
    int32_t iGetCurrentPriority() const;
    int32_t iGetLastPriority() const;
    int iFindOrderWithPriority(int32_t priority) const;
    cssCommand* prGetCommand(int i) const;
    cssOrder* prFindOrder(int32_t type) const;
    cssOrder* prFindCurrentOrder(int32_t type) const;
    cssCommand* prFindCommand(int32_t type) const;
    cssCommand* prFindActiveCommand(int32_t type) const;
    int iAddOrder(cssOrder* o);
    // False (with the report) when no order has the priority; the order is then not taken.
    bool bInsertMission(cssOrder* o, int32_t priority);
    void vInsertOrderNear(cssOrder* o, int32_t priority, bool above);
    void vSetOrderPriority(cssOrder* o, int32_t priority);
    void vRemoveOrderAt(int index, bool force);
    void vRemoveOrder(cssOrder* o, bool force);
    cssOrder* prRemoveOrderAt(int index);
    void vRemoveOrdersOfPriority(int32_t priority);
    void vClearOrders(bool all);
    // Reads one order entry into the list; false (stream failed) when refused.
    bool bLoadOrder(cssStream& s);

private:
    void vPlan(const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3, cssTransformAI* body);
};

// The shared default objects of every idle queue: made on first use (or by
// vCreateSharedAIObjects when a scene starts) and retired when the scene
// ends (kept in memory for queues that outlive their scene, never destroyed
// by a list).
cssCommand* prSharedFreeCommand();
cssOrder* prSharedFreeOrder();
cssMission* prSharedFreeMission();
void vCreateSharedAIObjects();
void vDestroySharedAIObjects();
// Destroys an entry unless it is the shared one.
void vDestroyEntry(cssCommand* c);
void vDestroyEntry(cssOrder* o);
void vDestroyEntry(cssMission* m);

// While one lives, entries that leave their lists are destroyed only when
// the outermost one ends (the per-tick walk of a queue holds one: a command
// may clear the mission that runs it).
class cssQueueWalk {
public:
    cssQueueWalk();
    ~cssQueueWalk();
    cssQueueWalk(const cssQueueWalk&) = delete;
    cssQueueWalk& operator=(const cssQueueWalk&) = delete;
};

// The tallies of the developer overlay.
struct BehaviourTallies {
    int32_t iOrdersMade = 0, iOrdersLive = 0;
    int32_t iMissionsMade = 0, iMissionsLive = 0;
    int32_t iMissionUpdates = 0;  // since the start of the tick
    int32_t iAutoScanDestroyed = 0;
    int32_t iJoinFormationDestroyed = 0;
};
extern BehaviourTallies g_BehaviourTallies;

// Plans a new mission into orders and commands, and runs the stand-in
// commands. The unit behaviour installs its planner; the default knows
// MISSION_FREE and MISSION_NONE only.
class MissionPlanner {
public:
    virtual ~MissionPlanner() = default;
    // False when planning failed (the mission becomes MISSION_NONE).
    virtual bool bPlan(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                       cssTransformAI* object);
    // True when the planner makes no orders for the type yet (such a
    // mission stays queued and does nothing).
    virtual bool bIsUnplanned(int32_t missionType) const;
    // One tick of a stand-in command; true when done.
    virtual bool bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object);
};

// The world's body list as the level checks see it (the world sets it; the
// default keeps no levels).
class BehaviourWorld {
public:
    virtual ~BehaviourWorld() = default;
    virtual int iLevel(const cssTransformAI* body) const { return -1; }
    virtual void vMove(cssTransformAI* body, int level) {}
    virtual void vAttach(cssTransformAI* body, cssWorldTransform* reference) {}
    // True while a saved game or scenario loads (no systems update then).
    virtual bool bLoading() const { return false; }
    // The saved reference of a world object ({-1, -1} for none), and the
    // object a saved reference names after loading, destroyed ones included
    // (null when none).
    virtual cssObjectRef Reference(const cssWorldTransform* object) const { return {-1, -1}; }
    virtual cssWorldTransform* pFindByReference(const cssObjectRef& ref) const { return nullptr; }
};

// The developer keys that turn and move a transform by hand (key commands
// 53 to 58 and 61 to 66 of the binding table). The shell installs the
// keyboard; by default no key is pressed. A network game never asks.
class DeveloperKeys {
public:
    virtual ~DeveloperKeys() = default;
    // The key binding of the command was just pressed.
    virtual bool bCommandPressed(int command) { return false; }
    virtual bool bShiftDown() { return false; }
    // A network game runs (its peers must see the same world: no keys then).
    virtual bool bNetworkGame() { return false; }
    // The scenario editor runs.
    virtual bool bScenarioEditMode() { return false; }
};

// The playable box that keeps bodies in play (the world sets it).
struct PlayAreaRecord {
    bool bActive = false;
    D3DVECTOR rMin{0.0f, 0.0f, 0.0f};
    D3DVECTOR rMax{0.0f, 0.0f, 0.0f};
    float fPushIn = 0.3f;
};
extern PlayAreaRecord g_PlayArea;

// The last identity given (1 at start: the first numbered object gets 2).
extern int32_t iLastAIIdentity;
void vResetAIIdentities();
// While set, a new mission takes a body out of its formation first.
extern int32_t bDetachOnNewMission;

// --- The queue -----------------------------------------------------------------------------------

class cssTransformAI : public cssWorldTransform {
public:
    int32_t iIdentity = 0;
    char acName[80] = "";
    int32_t bIsClickable = 0;
    int32_t iPause = -1;
    float fRotAccOrg = 0.0f;
    float fRotSpdOrg = 0.0f;

    // (1: take the next identity number, 1: this constructor builds the virtual base)
    cssTransformAI(int drawId = 0, int buildBase = 1);
    ~cssTransformAI() override;
    cssTransformAI(const cssTransformAI&) = delete;
    cssTransformAI& operator=(const cssTransformAI&) = delete;

    virtual void vNotifyLinks() {}
    virtual void vUpdAliases() {}
    // The order acceptance of bodies; the base takes every mission.
    virtual bool bCanTakeOrder(int32_t missionType) { return true; }
    // The per-tick systems operation that ends the mission update.
    virtual bool bUpdateBody() { return false; }
    // The task-done alert of a body (given the last mission type handled).
    virtual void vOnTaskDone(int32_t lastType) {}
    // The body's side of giving a mission: leaving its formation and the
    // computer's marking (bodies override); the base does nothing.
    virtual void vLeaveFormation() {}
    // The computer's side of the source marking of a new mission: clears
    // what the computer keeps of the automatic task and answers whether the
    // marking stays armed (bodies: only without a computer player as owner).
    virtual bool bArmSourceMarking() { return true; }
    // The asteroid's state value that a clearing of the queue sets back to 0
    // (asteroids override).
    virtual void vResetAsteroidState() {}
    // The formation that takes over this body's AI update: one of formation
    // kind 3 or more that the body belongs to (formations answer once they
    // exist), else null; its AI update, and whether a member is its first.
    virtual cssTransformAI* prUpdatingFormation() { return nullptr; }
    virtual void vUpdFormationAI() {}
    virtual bool bIsFirstMember(const cssTransformAI* member) const { return false; }
    // The mission-specific checks before a mission's update; true: update it now.
    virtual bool bPreUpdMission(cssMission* m);

    // Gives a mission (see the queue rules); null when refused. Each target
    // slot says what it holds (an object converts by itself).
    cssMission* prGiveMission(int32_t type, const cssTargetArg& t1 = {}, const cssTargetArg& t2 = {},
                              const cssTargetArg& t3 = {}, int bReplace = 1, int bCheck = 1);
    void vReplaceMissions(cssMission* m);
    int iAddMission(cssMission* m);
    void vInsertMission(cssMission* m, int32_t priority);
    void vInsertMissionNear(cssMission* m, int32_t priority, bool above);
    void vSetMissionPriority(cssMission* m, int32_t priority);
    // Puts the queue back in order of priority after a mission's priority
    // was changed in place (equal priorities keep their order).
    void vSortMissions();
    int iRemoveMissionAt(int index, bool force);
    void vRemoveMission(cssMission* m, bool force);
    cssMission* prRemoveMissionAt(int index);
    void vRemoveMissionsOfPriority(int32_t priority);
    void vClearMissions(bool all);
    void vRestart(int value1, int value2);

    int iMissionCount() const { return static_cast<int>(missions.size()); }
    cssMission* pGetMission(int index) const;
    int32_t iGetCurrentPriority() const { return missions.empty() ? -1 : missions.front().iPriority; }
    int32_t iGetLastPriority() const { return missions.empty() ? -1 : missions.back().iPriority; }
    int iFindPriorityIndex(int32_t priority) const;
    cssMission* prFindMission(int32_t type) const;
    cssMission* prFindCurrentMission(int32_t type) const;
    cssOrder* prFindOrder(int32_t type) const;
    cssOrder* prFindActiveOrder(int32_t type) const;
    cssCommand* prFindCommand(int32_t type) const;
    cssCommand* prFindActiveCommand(int32_t type) const;
    cssCommand* pGetCurrentCommand() const;
    const char* pGetCurrentCommandName() const;
    const char* pGetCurrentOrderName() const;
    const char* pGetCurrentMissionName() const;
    const cssOwnedList<cssMission>& Missions() const { return missions; }

    // The AI slot of the tick: a member of a formation hands its update to
    // the formation; otherwise the developer keys (never in a network game).
    virtual void vUpd(float dt);
    void vApplyDeveloperKeys(DeveloperKeys& keys);
    // The per-tick processing of the mission queue including the motion step.
    virtual void vUpdMissions(float dt, D3DMATRIX* frame);
    void vKeepInPlayArea();

    // Control for tests, scripts and cameras: put one command of the type at
    // the head, of the class the load factory has for it (a stand-in for a
    // type without one), with its facing flag and the object it works about /
    // drop the head mission (MISSION_FREE comes back when the queue empties).
    void vPushCommand(int32_t type, int32_t facing, cssWorldTransform* reference = nullptr);
    void vPopMission();

    // The AI block (version 2: name, clickable, identity, pause values, then
    // the world-transform record), written inside the object's own record.
    void vSaveAI(cssStream& s);
    bool bLoadAI(cssStream& s);
    // The mission queue block of the saved game's missions section: every
    // mission with its orders and commands. False (with a report) on a bad
    // count, an unknown or forbidden command, or a short stream; the queue is
    // then unchanged. With clear the queue is replaced.
    void vSaveMissions(cssStream& s) const;
    bool bLoadMissions(cssStream& s, bool clear);

protected:
    cssOwnedList<cssMission> missions;

private:
    void vTakeOutFree();
    void vRefill();
};

// Orders two missions by priority (1: a after b, -1: before, 0: equal).
int iCompareMissionPriority(const cssMission* a, const cssMission* b);
