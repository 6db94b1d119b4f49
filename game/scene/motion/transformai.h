// The mission-queue base of every moving object: cameras and bodies derive
// from it. The queue holds missions in ascending priority; the missions that
// share the head's priority run together every tick. Each mission is planned
// into orders and each order holds commands; the commands steer the object.
//
// The mission model around the queue: the type numbers and names
// (missiontypes.h), the list and reference templates (missionlist.h), the
// three levels (command.h, order.h, mission.h) with their shared list rules
// (transformai_lists.h), the shared idle entries (idleentries.h) and what
// the model asks of the layers above it (missionservices.h). Commands,
// orders and missions are recycled through per-class pools
// (transformai_pools.h). The unit behaviour library plans the missions it
// knows through the installed MissionPlanner and installs the registry rows
// of its classes (transformai_registry.h), which the loader reads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/transformai_args.h"
#include "game/scene/motion/worldtransform.h"

class cssStream;
class cssCommand;
class cssOrder;
class cssMission;
class DeveloperKeys;
namespace idleload {
struct SharedIdleLoad;
}

// A saved mission queue read whole and not taken yet: its missions, and
// what the read changed in the shared idle entries. Dropped untaken (a
// record refused after the queue), it destroys its missions and gives the
// shared idle entries back; several dropped together go newest first.
class cssQueueRead {
public:
    cssQueueRead();
    ~cssQueueRead();
    cssQueueRead(const cssQueueRead&) = delete;
    cssQueueRead& operator=(const cssQueueRead&) = delete;

    int iMissionCount() const { return static_cast<int>(missions.size()); }

private:
    friend class cssTransformAI;
    std::vector<cssMission*> missions;
    std::unique_ptr<idleload::SharedIdleLoad> shared;
};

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

    // The order acceptance of bodies; the base takes every mission.
    virtual bool bCanTakeOrder(int32_t missionType) { return true; }
    // The per-tick systems operation that ends the mission update.
    virtual bool bUpdateBody() { return false; }
    // The task-done alert of a body (given the last mission type handled).
    virtual void vOnTaskDone(int32_t lastType) {}
    // What the bodies do around the queue (leaving a formation, the
    // computer's marking, the formation's hand-off of the AI update, the
    // asteroid state) is asked of the installed QueueBodyServices.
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
    // Takes the mission out of the queue without ending it: the caller owns
    // it (to give it to another body). An emptied queue gets the free
    // mission. Null for an index outside the queue.
    cssMission* prTakeMissionAt(int index);
    void vRemoveMissionsOfPriority(int32_t priority);
    void vClearMissions(bool all);
    void vRestart(int value1, int value2);

    int iMissionCount() const { return static_cast<int>(missions.size()); }
    cssMission* pGetMission(int index) const;
    int32_t iGetCurrentPriority() const;
    int32_t iGetLastPriority() const;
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
    // the head, of the class its registry row makes (a stand-in for a
    // type without one), with its facing flag and the object it works about /
    // drop the head mission (MISSION_FREE comes back when the queue empties).
    void vPushCommand(int32_t type, int32_t facing, cssWorldTransform* reference = nullptr);
    void vPopMission();

    // The AI block (version 2: name, clickable, identity, pause values, then
    // the world-transform record), written inside the object's own record.
    void vSaveAI(cssStream& s);
    bool bLoadAI(cssStream& s);
    // The same load in two steps, for a record that holds the block among
    // others: the read fills `out` and changes nothing (false when the stream
    // failed); the take stores what was read.
    bool bReadAI(cssStream& s, qel::RecordRead& out) const;
    void vTakeAI(const qel::RecordRead& read);
    // The mission queue block of the saved game's missions section: every
    // mission with its orders and commands. False (with a report) on a bad
    // count, an unknown or forbidden command, or a short stream; the queue is
    // then unchanged. With clear the queue is replaced.
    void vSaveMissions(cssStream& s) const;
    bool bLoadMissions(cssStream& s, bool clear);
    // The same load in two steps, for a record that holds the block among
    // other fields: the read fills `out` and leaves the queue as it is
    // (false as above, `out` then holds nothing); the take puts what was
    // read in the queue (replacing it with clear) and empties `out`.
    bool bReadMissions(cssStream& s, cssQueueRead& out) const;
    void vTakeMissions(cssQueueRead& read, bool clear);

protected:
    cssOwnedList<cssMission> missions;

private:
    void vTakeOutFree();
    void vRefill();
};

// Orders two missions by priority (1: a after b, -1: before, 0: equal).
int iCompareMissionPriority(const cssMission* a, const cssMission* b);
