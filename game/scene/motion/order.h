// Orders, the middle level of the mission model: a mission's step, holding
// the commands that run together.
#pragma once

#include <cstdint>

#include "game/scene/motion/command.h"
#include "game/scene/motion/missionlist.h"
#include "game/scene/motion/missiontypes.h"
#include "game/scene/motion/transformai_pools.h"

class cssStream;
class cssTransformAI;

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
