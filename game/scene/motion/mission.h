// Missions, the top level of the mission model: what an object was told to
// do, planned into orders through the installed planner.
#pragma once

#include <cstdint>

#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_args.h"
#include "game/scene/motion/transformai_pools.h"

class cssStream;
class cssTransformAI;
class cssCommand;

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

protected:
    // Plans the orders of the mission's type (a failed plan leaves a
    // MISSION_NONE planned without targets). A class of its own plans once
    // its fields stand, as its constructor's first step.
    void vPlan(const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3, cssTransformAI* body);

private:
    // Reads one order entry (type, name, priority and the order's record)
    // without taking it; null (stream failed) when refused.
    cssOrder* prReadOrder(cssStream& s, int32_t& priority);
    // Takes a read order into the list at its saved priority (a priority
    // with no place destroys it).
    void vTakeOrder(cssOrder* o, int32_t priority);
};
