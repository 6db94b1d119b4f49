// The recycling pools of commands, orders and missions. Destroying an
// object of a pooled class gives its memory back to the class's pool, and
// making one takes the most recently given-back block first; an idle pool
// is trimmed back once per period. The pools are made when a scene starts,
// trimmed in every update tick, emptied when the world's bodies are
// destroyed and deleted when the scene ends. A missing or disabled pool
// leaves allocation to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The 45 pools in creation order.
enum PoolIndex : int {
    POOL_COMMAND_COLOCATE, POOL_STC_FACE, POOL_COMMAND_FACE, POOL_STC_MOVE, POOL_COMMAND_MOV, POOL_COMMAND_MOVE,
    POOL_COMMAND_FOLLOW, POOL_COMMAND_MOVE_NAVPOINT, POOL_COMMAND_SHADOW, POOL_COMMAND_JOINFORMATION,
    POOL_COMMAND_DEPLOYED, POOL_COMMAND_ORBIT, POOL_COMMAND_ATTACK, POOL_COMMAND_WEAPONRESET,
    POOL_COMMAND_WEAPONATTACK, POOL_COMMAND_EXPLODE, POOL_COMMAND_PICKUP_RESOURCES, POOL_COMMAND_DROPOFF_RESOURCES,
    POOL_COMMAND_WAIT, POOL_COMMAND_REQUEST, POOL_COMMAND_OPEN_PORTAL, POOL_COMMAND_SCAN, POOL_COMMAND_SET_POSITION,
    POOL_COMMAND_FAST_UNDOCK, POOL_COMMAND_FAST_DOCK, POOL_COMMAND_FAST_FOLLOW, POOL_CAMERA_SET, POOL_CAMERA_TRACK,
    POOL_CAMERA_ORBIT,
    POOL_ORDER, POOL_ORDER_MOVETO, POOL_ORDER_JOINFORMATION, POOL_ORDER_FAST_DOCK, POOL_ORDER_FAST_UNDOCK,
    POOL_MISSION, POOL_MISSION_ATTACK, POOL_MISSION_DEFEND, POOL_MISSION_BOARD, POOL_MISSION_HIDE,
    POOL_MISSION_UNHIDE, POOL_MISSION_AUTOSCAN, POOL_MISSION_JUMP, POOL_MISSION_HARVEST, POOL_MISSION_FAST_DOCK,
    POOL_MISSION_FAST_UNDOCK,
    POOL_COUNT
};

class cssItemServer {
public:
    const char* pcName;
    int32_t iCount = 0;
    int32_t iMax;
    int32_t iTrimTo;
    int32_t iTick = 1000;
    int32_t iPeriod;
    int32_t bReleasing = 0;
    int32_t bFresh = 1;
    int32_t bEnabled;
    // Counters of the developer overlay: blocks taken from and given back to the pool.
    int64_t iTaken = 0, iGivenBack = 0;

    cssItemServer(const char* name, int32_t max, int32_t trimTo, int32_t period, int32_t enabled);
    virtual ~cssItemServer();
    cssItemServer(const cssItemServer&) = delete;
    cssItemServer& operator=(const cssItemServer&) = delete;

    // Really frees one held block (its object was destroyed when it came back).
    virtual void vDelete(void* block);
    // The most recently given-back block, or null.
    void* pTake();
    // Keeps the block (true), or frees it when the pool is full or releasing.
    bool bGiveBack(void* block);
    // The block size of the pool's class (fixed by the first allocation).
    size_t uBlockSize = 0;

private:
    std::vector<void*> m_Free;  // most recent last; capacity iMax
};

// The pool variables (null before creation and after destruction).
extern cssItemServer* apItemServers[POOL_COUNT + 1];
extern int bPoolCommands, bPoolOrders, bPoolMissions;

void vCreateItemServers();
void vTrimItemServers();
void vEmptyItemServers();
void vDestroyItemServers();

// Allocation and release of a pooled class's object (its own pool and, for
// order and mission subclasses, the base pool).
void* pPoolAllocate(int pool, size_t size);
void vPoolRelease(int pool, void* block, size_t size);
// True when the pool exists, is enabled and is not releasing.
bool bPoolKeeps(int pool);

// Gives a class the allocation and release of its pool.
template <int Pool>
class cssPooled {
public:
    static void* operator new(size_t size) { return pPoolAllocate(Pool, size); }
    static void operator delete(void* block, size_t size) { vPoolRelease(Pool, block, size); }
};
