// Fast docking and undocking: a body flies to its carrier, joins the
// docking formation of the door the bays chose, waits for a door slot, makes
// its final approach to the slot, glides through the door and is taken into
// the carrier's bays; leaving, it waits for a slot, is let out of the bays
// and glides out along the reverse path (and may join its carrier's escort).
// Each command is wrapped by an order and a mission of its own class.
#pragma once

#include "game/behaviour/commanddecl.h"
#include "game/behaviour/glide.h"
#include "game/bodies/dockmanager.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"

class cssCommandMove;
class cssCommandJoinFormation;
class cssFormation;

// The optional speed limits of a fast dock's first approach.
struct FastDockLimits {
    float fMaxSpeed = 0.0f;
    float fMaxAccel = 0.0f;
};

// COMMAND_FAST_DOCK.
class cssCommandFastDock : public cssCommand, public cssDockingState, public cssPooled<POOL_COMMAND_FAST_DOCK> {
public:
    static constexpr int32_t kVersion = 2;

    TargetRef srcBody;  // the body (or formation) that docks
    TargetRef dstBody;  // the carrier
    // 0 through a door into the carrier; 1 through a door to the bays' door
    // point; 2 appear at the door point and glide to a parking place (1 and 2
    // become 0 at a carrier without parking).
    int32_t flags = 0;
    int32_t state = 0;  // 0 to 5
    int32_t doorIndex = -1;
    int32_t doorSlotIndex = -1;
    int32_t moveMaxSpecified = 0;
    FastDockLimits moveMax;
    cssCommandMove* pCommandMove = nullptr;            // states 1 and 3
    cssCommandFastFollow* pCommandFollow = nullptr;    // state 4
    cssCommandJoinFormation* pCommandJoin = nullptr;   // state 2

    cssCommandFastDock(cssWorldTransform* src, cssWorldTransform* carrier, int32_t flags,
                       const FastDockLimits* limits);
    cssCommandFastDock(int32_t type, int32_t id, int32_t priority);
    ~cssCommandFastDock() override;

    QEL_COMMAND_STEP_OVERRIDES;
    cssWorldTransform* prGetTarget() const override { return dstBody.get(); }
    int32_t iGetDockingState() const override { return state; }

    // The point the body heads for, in world coordinates (for order lines);
    // returns the carrier.
    cssWorldTransform* prGetDestination(D3DVECTOR* out) const;

    // The base block, read on its own and taken with the rest of the record.
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    cssDockManager* pBays() const;
    void vEnterFinalApproach(cssBodyTransform* body);
    void vEnterGlide(cssBodyTransform* body);
    void vAddFollowUps(cssTransformAI* self);
    void vDropJoin();
    bool bDockFormationMember(cssFormation& f);
};

// COMMAND_FAST_UNDOCK.
class cssCommandFastUndock : public cssCommand, public cssDockingState, public cssPooled<POOL_COMMAND_FAST_UNDOCK> {
public:
    static constexpr int32_t kVersion = 1;

    TargetRef carrierBody;
    TargetRef undockBody;
    // 0x1: afterwards join the carrier's escort formation unless a reach is
    // queued; 0x2: at a carrier with parking, start at the bays' door point.
    int32_t flags = 0;
    int32_t state = 0;  // 0 to 4
    int32_t doorIndex = -1;
    int32_t doorSlotIndex = -1;
    cssCommandFastFollow* pCommandFollow = nullptr;
    cssCommandJoinFormation* pCommandJoin = nullptr;

    cssCommandFastUndock(cssWorldTransform* carrier, cssWorldTransform* body, int32_t flags);
    cssCommandFastUndock(int32_t type, int32_t id, int32_t priority);
    ~cssCommandFastUndock() override;

    QEL_COMMAND_STEP_OVERRIDES;
    cssWorldTransform* prGetTarget() const override { return carrierBody.get(); }
    bool bRetarget(const cssWorldTransform* from, cssWorldTransform* to, const D3DVECTOR* movePoint) override;
    int32_t iGetDockingState() const override { return state; }
    cssWorldTransform* prGetDestination(D3DVECTOR* out) const;

    // The base block, read on its own and taken with the rest of the record.
    using BaseBlock = BaseRecord;
    void vSaveBaseBlock(cssStream& s) const { vSaveBase(s); }
    static bool bReadBaseBlock(cssStream& s, BaseBlock& r) { return bReadBase(s, r); }
    void vTakeBaseBlock(const BaseBlock& r) { vTakeBase(r); }

private:
    cssDockManager* pBays() const;
};

// ORDER_FAST_DOCK and ORDER_FAST_UNDOCK: one fast command each.
class cssOrderFastDock : public cssOrder {
public:
    cssOrderFastDock(cssWorldTransform* src, cssWorldTransform* carrier, int32_t flags, const FastDockLimits* limits);
    explicit cssOrderFastDock(int32_t type, int32_t priority = 0) : cssOrder(type, priority) {}
    static void* operator new(size_t size) { return pPoolAllocate(POOL_ORDER_FAST_DOCK, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_ORDER_FAST_DOCK, block, size); }
};

class cssOrderFastUndock : public cssOrder {
public:
    cssOrderFastUndock(cssWorldTransform* carrier, cssWorldTransform* body, int32_t flags);
    explicit cssOrderFastUndock(int32_t type, int32_t priority = 0) : cssOrder(type, priority) {}
    static void* operator new(size_t size) { return pPoolAllocate(POOL_ORDER_FAST_UNDOCK, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_ORDER_FAST_UNDOCK, block, size); }
};

// MISSION_FAST_DOCK and MISSION_FAST_UNDOCK: one order each.
class cssMissionFastDock : public cssMission {
public:
    cssMissionFastDock(cssTransformAI* src, cssWorldTransform* carrier, int32_t flags, const FastDockLimits* limits);
    cssMissionFastDock() : cssMission(MISSION_FAST_DOCK) {}
    static void* operator new(size_t size) { return pPoolAllocate(POOL_MISSION_FAST_DOCK, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_MISSION_FAST_DOCK, block, size); }
    bool bIsCancellable() const;
};

class cssMissionFastUndock : public cssMission {
public:
    cssMissionFastUndock(cssWorldTransform* carrier, cssTransformAI* body, int32_t flags);
    cssMissionFastUndock() : cssMission(MISSION_FAST_UNDOCK) {}
    static void* operator new(size_t size) { return pPoolAllocate(POOL_MISSION_FAST_UNDOCK, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(POOL_MISSION_FAST_UNDOCK, block, size); }
    bool bIsLaunched() const;
};

// The same answers for any mission of the two types (the queue makes plain
// missions of them and loads them as such).
bool FastDock_bIsCancellable(const cssMission& m);
bool FastDock_bIsLaunched(const cssMission& m);

// The planner's rows: a fast dock or undock mission given through the queue
// gets its order (target 1 the carrier; the dock's target 3 the speed
// limits, the undock's its flag word). False for other types.
bool FastDock_bPlanMission(cssMission& m, const cssTargetArg& t1, const cssTargetArg& t3, cssTransformAI* body);
