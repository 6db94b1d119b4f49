// The mission-queue base of every moving object: cameras and bodies derive
// from it. The queue holds missions in ascending priority; the missions that
// share the head's priority run together every tick. Each mission is planned
// into orders and each order into commands; the commands steer the object.
//
// The numbering and names of missions, orders and commands are the game's
// (saved games and scripts carry them). The unit behaviour library plans the
// missions it knows through the installed MissionPlanner; what nobody plans
// stays queued and does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/foundation/installed.h"
#include "game/scene/motion/worldtransform.h"

// Mission types 0..90.
enum MissionType : int32_t {
    MISSION_NONE = 0, MISSION_FREE, MISSION_FACE, MISSION_MOV, MISSION_EXPLODE, MISSION_CLOAK, MISSION_FOLLOW,
    MISSION_REACH, MISSION_GUARDING, MISSION_FOLLOW_CLOSE, MISSION_TOW_REACH, MISSION_MOVETO, MISSION_GOTO,
    MISSION_RAM, MISSION_KAMIKAZE, MISSION_FLYTHROUGH1, MISSION_FLYTHROUGH2, MISSION_EVADE, MISSION_REACHNAVPOINT,
    MISSION_JOINFORMATION, MISSION_TOWREACHNAVPOINT, MISSION_PATROL, MISSION_SHADOW, MISSION_GUARD, MISSION_AVOID,
    MISSION_ORBIT, MISSION_ORBIT_POSsnap_FACEno, MISSION_ORBIT_POSsnap_FACEsnap, MISSION_BELONG,
    MISSION_BELONG_POSsnap_FACEno, MISSION_BELONG_POSsnap_FACEsnap, MISSION_COLOCATE, MISSION_WAITON_ALIAS,
    MISSION_WAITON_FRAME, MISSION_WAITFOR_SECONDS, MISSION_WAITON_ENEMY, MISSION_WAITON_EXIT, MISSION_REQUEST_UVANIM,
    MISSION_REQUEST_POWER, MISSION_REQUEST_IMPULSE, MISSION_REQUEST_MEMBERSHIP, MISSION_REQUEST_UNDOCK,
    MISSION_REQUEST_DOCK, MISSION_CAMERA_MOVE, MISSION_CAMERA_SET, MISSION_ENTER_INTERIOR, MISSION_DOCK_INTERIOR,
    MISSION_DOCK, MISSION_DOCK_RESEARCH, MISSION_DOCK_INCORPORATE, MISSION_EXIT_INTERIOR, MISSION_UNDOCK,
    MISSION_DOCK_GARAGE, MISSION_UNDOCK_GARAGE, MISSION_DOCKINTERIOR_GARAGE, MISSION_UNDOCKINTERIOR_GARAGE,
    MISSION_REFIT, MISSION_AUTOSCAN, MISSION_RESCANDEBRIS, MISSION_SCANDEBRIS, MISSION_GOSCAN, MISSION_ATTACK,
    MISSION_CAPITAL_ATTACK, MISSION_WEAPONATTACK, MISSION_WEAPONRESET, MISSION_DEFEND, MISSION_ESCORT,
    MISSION_HARVEST, MISSION_ESCORT_HARVEST, MISSION_DEPLOYED, MISSION_DEPLOYING, MISSION_REATTACH,
    MISSION_DEPLOYMINES, MISSION_MINESWEEP, MISSION_DEPLOY_SATELLITE, MISSION_TOW, MISSION_REQUEST_TOW_RETIRE,
    MISSION_BOARD, MISSION_HIDE, MISSION_UNHIDE, MISSION_EXTRACT_ARTIFACT, MISSION_BUILD, MISSION_RETIRE,
    MISSION_JUMP, MISSION_SET_POSITION, MISSION_CAMERA_TRACK, MISSION_CAMERA_ORBIT, MISSION_FAST_DOCK,
    MISSION_FAST_UNDOCK, MISSION_PARK, MISSION_LAUNCH_MISSILE,
    MISSION_TYPE_COUNT
};

// Order types 0..90.
enum OrderType : int32_t {
    ORDER_NONE = 0, ORDER_FREE, ORDER_FACE, ORDER_MOV, ORDER_EXPLODE, ORDER_CLOAK, ORDER_FOLLOW, ORDER_REACH,
    ORDER_GUARDING, ORDER_FOLLOW_CLOSE, ORDER_REACH_NAVPOINT, ORDER_TOW_REACH, ORDER_TOW_REACH_NAVPOINT,
    ORDER_JOINFORMATION, ORDER_MOVETO, ORDER_GOTO, ORDER_RAM, ORDER_KAMIKAZE, ORDER_FLYTHROUGH1, ORDER_FLYTHROUGH2,
    ORDER_PATROL, ORDER_SHADOW, ORDER_GUARD, ORDER_DEPLOYED, ORDER_EVADE, ORDER_ORBIT, ORDER_ORBIT_POSsnap_FACEno,
    ORDER_ORBIT_POSsnap_FACEsnap, ORDER_BELONG, ORDER_BELONG_POSsnap_FACEno, ORDER_BELONG_POSsnap_FACEsnap,
    ORDER_WAITON_ALIAS, ORDER_WAITON_FRAME, ORDER_WAITFOR_SECONDS, ORDER_WAITON_ENEMY, ORDER_WAITON_EXIT,
    ORDER_WAITON_HARVESTER, ORDER_REQUEST_UVANIM, ORDER_REQUEST_POWER, ORDER_REQUEST_IMPULSE,
    ORDER_REQUEST_MEMBERSHIP, ORDER_REQUEST_UNDOCK, ORDER_REQUEST_DOCK, ORDER_REQUEST_ENTER_INTERIOR,
    ORDER_REQUEST_EXIT_INTERIOR, ORDER_REQUEST_HARVEST_PICK_UP, ORDER_REQUEST_HARVEST_DROP_OFF,
    ORDER_REQUEST_DROP_OFF_RESOURCES, ORDER_REQUEST_HARVEST_DROP_OFF_RESOURCES, ORDER_PICK_UP_RESOURCES,
    ORDER_PICK_UP_DEBRIS_RESOURCES, ORDER_DROP_OFF_RESOURCES, ORDER_WAIT_ON_REPAIR, ORDER_COLOCATE,
    ORDER_CAMERA_MOVE, ORDER_CAMERA_SET, ORDER_EXIT_INTERIOR, ORDER_ENTER_INTERIOR, ORDER_UNDOCK_INTERIOR,
    ORDER_DOCK_INTERIOR, ORDER_GOSCAN, ORDER_ATTACK, ORDER_CAPITAL_ATTACK, ORDER_WEAPONATTACK, ORDER_WEAPONRESET,
    ORDER_DEFEND, ORDER_ESCORT, ORDER_DEPLOYING, ORDER_REATTACH, ORDER_DEPLOYMINES, ORDER_MINESWEEP,
    ORDER_DEPLOY_SATELLITE, ORDER_TOW, ORDER_REQUEST_TOW_RETIRE, ORDER_STEAL, ORDER_REPAIR, ORDER_HIDE,
    ORDER_UNHIDE, ORDER_EXTRACT_ARTIFACT, ORDER_DROP_OFF_ARTIFACT, ORDER_BUILD, ORDER_DISMANTLE,
    ORDER_DISMANTLE_RESEARCH, ORDER_INCORPORATE, ORDER_JUMP, ORDER_SET_POSITION, ORDER_CAMERA_TRACK,
    ORDER_CAMERA_ORBIT, ORDER_FAST_DOCK, ORDER_FAST_UNDOCK, ORDER_PARK,
    ORDER_TYPE_COUNT
};

// Command types 0..84.
enum CommandType : int32_t {
    COMMAND_NONE = 0, COMMAND_FREE, COMMAND_FACE, COMMAND_MOV, COMMAND_EXPLODE, COMMAND_CLOAK, COMMAND_FOLLOW,
    COMMAND_REACH, COMMAND_GUARDING, COMMAND_FOLLOW_CLOSE, COMMAND_REACH_NAVPOINT, COMMAND_TOW_REACH,
    COMMAND_JOINFORMATION, COMMAND_MOVETO, COMMAND_GOTO, COMMAND_RAM, COMMAND_FLYTHROUGH1, COMMAND_FLYTHROUGH2,
    COMMAND_EVADE, COMMAND_SHADOW, COMMAND_APPROACH, COMMAND_GUARD, COMMAND_DEPLOYED, COMMAND_ORBIT,
    COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEsnap, COMMAND_WAITON_ALIAS, COMMAND_WAITON_FRAME,
    COMMAND_WAITFOR_SECONDS, COMMAND_WAITON_ENEMY, COMMAND_WAITON_EXIT, COMMAND_WAITON_HARVESTER,
    COMMAND_REQUEST_UVANIM, COMMAND_REQUEST_POWER, COMMAND_REQUEST_IMPULSE, COMMAND_REQUEST_OCCUPANCY,
    COMMAND_REQUEST_VACANCY, COMMAND_REQUEST_ATTACH, COMMAND_REQUEST_MEMBERSHIP, COMMAND_REQUEST_UNDOCK,
    COMMAND_REQUEST_DOCK, COMMAND_REQUEST_ENTER_INTERIOR, COMMAND_REQUEST_EXIT_INTERIOR,
    COMMAND_REQUEST_INIT_COLOCATE, COMMAND_REQUEST_INIT_REACH_STAY, COMMAND_REQUEST_REPAIR_FULL,
    COMMAND_REQUEST_DROP_OFF_RESOURCES, COMMAND_REQUEST_HARVEST_PICK_UP, COMMAND_REQUEST_HARVEST_DROP_OFF,
    COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES, COMMAND_PICK_UP_RESOURCES, COMMAND_DROP_OFF_RESOURCES,
    COMMAND_COLOCATE, COMMAND_CAMERA_MOVE, COMMAND_CAMERA_SET, COMMAND_ATTACK, COMMAND_CAPITAL_ATTACK,
    COMMAND_WEAPONATTACK, COMMAND_WEAPONRESET, COMMAND_DEFEND, COMMAND_ESCORT, COMMAND_DEPLOYING,
    COMMAND_DEPLOYMINES, COMMAND_MINESWEEP, COMMAND_DEPLOY_COMMANDO, COMMAND_DEPLOY_SATELLITE, COMMAND_TOW,
    COMMAND_REQUEST_TOW_RETIRE, COMMAND_EXTRACT_ARTIFACT, COMMAND_DROP_OFF_ARTIFACT, COMMAND_BUILD,
    COMMAND_REPAIR, COMMAND_STEAL, COMMAND_DISMANTLE, COMMAND_DISMANTLE_RESEARCH, COMMAND_INCORPORATE,
    COMMAND_OPEN_PORTAL, COMMAND_SCAN, COMMAND_SET_POSITION, COMMAND_CAMERA_TRACK, COMMAND_CAMERA_ORBIT,
    COMMAND_FAST_DOCK, COMMAND_FAST_UNDOCK, COMMAND_FAST_FOLLOW, COMMAND_PARK,
    COMMAND_TYPE_COUNT
};

// The names by type; null outside the table.
const char* pcMissionName(int type);
const char* pcOrderName(int type);
const char* pcCommandName(int type);

// Flow bits of missions, orders and commands.
enum : int32_t { FLOW_HELD = 0x01, FLOW_PROTECTED = 0x04, FLOW_JOIN_HEAD = 0x20, FLOW_JOIN_TAIL = 0x40 };

class cssTransformAI;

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

// The own fields of a command class beyond those of every command (the
// attack and weapon-attack commands keep their targets and sub-steps here).
// Copies of a command share them: a command is copied into its order and
// its queue is copied whole only by cameras. The fields end with the last
// copy, which is when the command ends.
class cssCommandState {
public:
    virtual ~cssCommandState() = default;
};

class cssCommand {
public:
    int32_t Command = 0;  // id, unique within a run
    int32_t iType = COMMAND_FREE;
    int32_t iPriority = 0;
    int32_t iCommandOp = 1;
    int32_t iCommandFlow = 0;
    int32_t bDoCheckLevel = 1;
    int32_t bFirstUpd = 1;
    int32_t iFacing = 1;  // orbit commands: 0 turns the camera to its target first
    TargetRef prTarget;
    D3DVECTOR rPoint{0.0f, 0.0f, 0.0f};
    float fRadius = 0.0f;
    std::shared_ptr<cssCommandState> pState;  // the class's own fields, or null

    explicit cssCommand(int32_t type = COMMAND_FREE);
    const char* pGetName() const { return pcCommandName(iType); }
    // One tick on the object; true when done.
    bool bUpd(float dt, cssTransformAI* object);
};

class cssOrder {
public:
    int32_t iType = ORDER_FREE;
    int32_t iPriority = 0;
    int32_t iOrderOp = 1;
    int32_t iOrderFlow = 0;
    int32_t bFirstUpd = 1;
    int32_t bFailed = 0;
    std::vector<cssCommand> commands;  // ascending priority

    explicit cssOrder(int32_t type = ORDER_FREE) : iType(type < 0 || type >= ORDER_TYPE_COUNT ? ORDER_FREE : type) {}
    const char* pGetName() const { return pcOrderName(iType); }
    void vAddCommand(const cssCommand& c);
    // Runs the current group of commands; true when the order is finished.
    bool bUpd(float dt, cssTransformAI* object);
};

class cssMission {
public:
    int32_t iType = MISSION_FREE;
    int32_t iPriority = 0;
    int32_t iMissionOp = 1;
    int32_t iMissionFlow = 0;
    int32_t bFirstUpd = 1;
    int32_t bFailed = 0;
    int32_t iMissionSource = 0;
    // Set when no planner knows the type: the mission stays queued and does nothing.
    int32_t bUnplanned = 0;
    std::vector<cssOrder> orders;  // ascending priority

    explicit cssMission(int32_t type = MISSION_FREE)
        : iType(type < 0 || type >= MISSION_TYPE_COUNT ? MISSION_FREE : type) {}
    const char* pGetName() const { return pcMissionName(iType); }
    void vAddOrder(const cssOrder& o);
    void vSetFlow(int32_t mask, bool set) { iMissionFlow = set ? (iMissionFlow | mask) : (iMissionFlow & ~mask); }
    // Runs the current group of orders; true when the order list is empty.
    bool bUpd(float dt, cssTransformAI* object);
};

// Plans a new mission into orders and commands. The unit behaviour installs
// its planner; the default knows MISSION_FREE only.
class MissionPlanner {
public:
    virtual ~MissionPlanner() = default;
    // False when planning failed (the mission enters as MISSION_NONE).
    virtual bool bPlan(cssMission& m, cssWorldTransform* t1, cssWorldTransform* t2, cssWorldTransform* t3,
                       cssTransformAI* object);
    // One tick of a command the motion layer does not run itself; true when done.
    virtual bool bRunCommand(cssCommand& c, float dt, cssTransformAI* object);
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
extern int32_t iNextCommandId;

class cssTransformAI : public cssWorldTransform {
public:
    using Queue = std::vector<std::shared_ptr<cssMission>>;

    int32_t iIdentity = 0;
    char acName[80] = "";
    int32_t bIsClickable = 0;
    int32_t iPause = -1;
    float fRotAccOrg = 0.0f;
    float fRotSpdOrg = 0.0f;

    // (1: take the next identity number, 1: this constructor builds the virtual base)
    cssTransformAI(int drawId = 0, int buildBase = 1);
    ~cssTransformAI() override;

    virtual void vNotifyLinks() {}
    virtual void vUpdAliases() {}
    // The order acceptance of bodies; the base takes every mission.
    virtual bool bCanTakeOrder(int32_t missionType) { return true; }
    // The per-tick systems operation that ends the mission update.
    virtual bool bUpdateBody() { return false; }
    // The task-done alert of a body (given the last mission type handled).
    virtual void vOnTaskDone(int32_t lastType) {}

    // Gives a mission (see the queue rules); null when refused.
    cssMission* prGiveMission(int32_t type, cssWorldTransform* t1 = nullptr, cssWorldTransform* t2 = nullptr,
                              cssWorldTransform* t3 = nullptr, int bReplace = 1, int bCheck = 1);
    int iAddMission(std::shared_ptr<cssMission> m);
    void vInsertMission(std::shared_ptr<cssMission> m, int32_t priority);
    int iRemoveMissionAt(int index, bool force);
    void vRemoveMission(cssMission* m, bool force);
    void vClearMissions(bool all);

    int iMissionCount() const { return static_cast<int>(missions.size()); }
    cssMission* pGetMission(int index) const;
    int32_t iGetCurrentPriority() const { return missions.empty() ? -1 : missions.front()->iPriority; }
    int32_t iGetLastPriority() const { return missions.empty() ? -1 : missions.back()->iPriority; }
    cssMission* prFindMission(int32_t type) const;
    cssMission* prFindCurrentMission(int32_t type) const;
    cssOrder* prFindOrder(int32_t type) const;
    cssOrder* prFindActiveOrder(int32_t type) const;
    cssCommand* prFindCommand(int32_t type) const;
    cssCommand* prFindActiveCommand(int32_t type) const;
    cssCommand* pGetCurrentCommand();
    const char* pGetCurrentCommandName();
    const char* pGetCurrentOrderName();
    const char* pGetCurrentMissionName();

    // Per-tick update: the AI slot (runs the missions).
    virtual void vUpd(float dt);
    // The per-tick processing of the mission queue including the motion step.
    virtual void vUpdMissions(float dt, D3DMATRIX* frame);
    void vKeepInPlayArea();

    // Control for tests and scripts: put one command at the head / drop the
    // head mission (MISSION_FREE comes back when the queue empties).
    void vPushCommand(int32_t type, int32_t facing);
    void vPopMission();

    // The AI block (version 2: name, clickable, identity, pause values, then
    // the world-transform record), written inside the object's own record.
    void vSaveAI(cssStream& s);
    bool bLoadAI(cssStream& s);
    // The mission queue block of the saved game's missions section: every
    // mission with its orders and commands. False on a bad count or a short
    // stream; the queue is then unchanged. With clear the queue is replaced.
    void vSaveMissions(cssStream& s) const;
    bool bLoadMissions(cssStream& s, bool clear);

    // Deep copies of the queue (cameras copy one another).
    static Queue CloneQueue(const Queue& q);

protected:
    // Missions: shared_ptr so that copies of a queue are clones (see CloneQueue).
    struct MissionList : Queue {
        using Queue::Queue;
        MissionList() = default;
        MissionList(const MissionList& o) : Queue(CloneQueue(o)) {}
        MissionList& operator=(const MissionList& o) {
            if (this != &o) Queue::operator=(CloneQueue(o));
            return *this;
        }
    };
    MissionList missions;

private:
    void vRefillFree();
    void vTakeOutFree();
};

// The shared MISSION_FREE mission of every empty queue.
std::shared_ptr<cssMission> prSharedFreeMission();
