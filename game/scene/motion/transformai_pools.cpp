/*
 * Recycles raw memory blocks through one free list per pool number, so that repeated allocations
 * of the same class can skip the heap. pPoolAllocate takes a block from the pool's list or falls
 * back to operator new, and vPoolRelease puts it back or frees it. No constructor or destructor
 * runs here; blocks are plain memory. The pools work between vCreateItemServers and
 * vDestroyItemServers; outside that span the table holds null and requests go to the heap.
 * vTrimItemServers shrinks overfull lists as it is called repeatedly.
 */
#include "game/scene/motion/transformai_pools.h"

#include <new>

// The extra last slot stays null and ends the table; the loops below also stop at the first null,
// so they do nothing before creation.
cssItemServer* apItemServers[POOL_COUNT + 1] = {};
// Read only when the servers are created; a later change does not reach existing pools.
int bPoolCommands = 1, bPoolOrders = 1, bPoolMissions = 1;

namespace {

struct PoolRow {
    const char* name;
    int base;  // the base pool of an order or mission subclass, or -1
};

// Indexed by pool number, so the rows must keep the order of the pool constants. Names are not
// unique: CommandMove stands twice.
constexpr PoolRow kPools[POOL_COUNT] = {
    {"CommandColocate", -1}, {"StcFace", -1}, {"CommandFace", -1}, {"StcMove", -1}, {"CommandMove", -1},
    {"CommandMove", -1}, {"CommandFollow", -1}, {"CommandMoveNavPoint", -1}, {"CommandShadow", -1},
    {"CommandJoinFormation", -1}, {"CommandDeployed", -1}, {"CommandOrbit", -1}, {"CommandAttack", -1},
    {"CommandWeaponReset", -1}, {"CommandWeaponAttack", -1}, {"CommandExplode", -1},
    {"CommandPickUpResources", -1}, {"CommandDropOffResources", -1}, {"CommandWait", -1}, {"CommandRequest", -1},
    {"CommandOpenPortal", -1}, {"CommandScan", -1}, {"CommandSetPosition", -1}, {"CommandFastUndock", -1},
    {"CommandFastDock", -1}, {"CommandFastFollow", -1}, {"CameraSet", -1}, {"CameraTrack", -1},
    {"CameraOrbit", -1},
    {"Order", -1}, {"OrderMoveTo", POOL_ORDER}, {"OrderJoinFormation", POOL_ORDER}, {"OrderFastDock", POOL_ORDER},
    {"OrderFastUndock", POOL_ORDER},
    {"Mission", -1}, {"MissionAttack", POOL_MISSION}, {"MissionDefend", POOL_MISSION},
    {"MissionBoard", POOL_MISSION}, {"MissionHide", POOL_MISSION}, {"MissionUnHide", POOL_MISSION},
    {"MissionAutoScan", POOL_MISSION}, {"MissionJump", POOL_MISSION}, {"MissionHarvest", POOL_MISSION},
    {"MissionFastDock", POOL_MISSION}, {"MissionFastUndock", POOL_MISSION},
};

bool bUsable(int pool) {
    if (pool < 0 || pool >= POOL_COUNT) return false;
    const cssItemServer* s = apItemServers[pool];
    return s && s->bEnabled;
}

}  // namespace

cssItemServer::cssItemServer(const char* name, int32_t max, int32_t trimTo, int32_t period, int32_t enabled)
    : pcName(name), iMax(max), iTrimTo(trimTo), iPeriod(period), bEnabled(enabled) {
    // bGiveBack stores no block beyond iMax, so with this reserve the list need not grow later.
    m_Free.reserve(static_cast<size_t>(max > 0 ? max : 0));
}

cssItemServer::~cssItemServer() {
    bReleasing = 1;
    while (void* block = pTake()) vDelete(block);
    bReleasing = 0;
}

void cssItemServer::vDelete(void* block) { ::operator delete(block); }

// Hands out the block given back last. Trimming and emptying also come through here, so iTaken
// counts their blocks too.
void* cssItemServer::pTake() {
    if (m_Free.empty()) return nullptr;
    void* block = m_Free.back();
    m_Free.pop_back();
    --iCount;
    ++iTaken;
    return block;
}

bool cssItemServer::bGiveBack(void* block) {
    // During a release the block goes straight to the heap, so a list being drained cannot refill.
    if (bReleasing) {
        ::operator delete(block);
        return true;
    }
    if (iCount >= iMax) {
        vDelete(block);
        return false;
    }
    m_Free.push_back(block);
    ++iCount;
    ++iGivenBack;
    return true;
}

void vCreateItemServers() {
    apItemServers[0] = nullptr;
    for (int i = 0; i < POOL_COUNT; ++i) {
        delete apItemServers[i];
        if (i < POOL_ORDER)
            apItemServers[i] = new cssItemServer(kPools[i].name, 100, 60, 500, bPoolCommands);
        else if (i < POOL_MISSION)
            apItemServers[i] = new cssItemServer(kPools[i].name, 50, 20, 1000, bPoolOrders);
        else
            apItemServers[i] = new cssItemServer(kPools[i].name, 40, 15, 1500, bPoolMissions);
    }
    apItemServers[POOL_COUNT] = nullptr;
}

void vTrimItemServers() {
    for (int i = 0; i < POOL_COUNT && apItemServers[i]; ++i) {
        cssItemServer* s = apItemServers[i];
        // With a period of 500 and a tick of 0, 500 calls only count and the next one trims. A
        // command pool holding 100 blocks then frees 40 and keeps 60.
        if (s->iTick < s->iPeriod) {
            ++s->iTick;
            continue;
        }
        s->iTick = 0;
        if (s->iCount <= s->iTrimTo) continue;
        s->bReleasing = 1;
        for (int n = s->iCount - s->iTrimTo; n > 0; --n)
            if (void* block = s->pTake()) s->vDelete(block);
        s->bReleasing = 0;
    }
}

// Frees the stored blocks but keeps the servers and their block size, so the pools go on working.
void vEmptyItemServers() {
    for (int i = 0; i < POOL_COUNT && apItemServers[i]; ++i) {
        cssItemServer* s = apItemServers[i];
        s->bReleasing = 1;
        while (void* block = s->pTake()) s->vDelete(block);
        s->bReleasing = 0;
    }
}

void vDestroyItemServers() {
    for (int i = 0; i < POOL_COUNT && apItemServers[i]; ++i) {
        delete apItemServers[i];
        apItemServers[i] = nullptr;
    }
}

bool bPoolKeeps(int pool) { return bUsable(pool) && !apItemServers[pool]->bReleasing; }

void* pPoolAllocate(int pool, size_t size) {
    const int base = pool >= 0 && pool < POOL_COUNT ? kPools[pool].base : -1;
    // A subclass pool needs its base pool enabled as well, though blocks are taken only from its
    // own list.
    const bool usable = bUsable(pool) && (base < 0 || bUsable(base));
    cssItemServer* own = pool >= 0 && pool < POOL_COUNT ? apItemServers[pool] : nullptr;
    cssItemServer* baseServer = base >= 0 ? apItemServers[base] : nullptr;
    // The first usable request fixes the pool's block size; requests of another size go to the
    // heap.
    if (usable && (own->uBlockSize == 0 || own->uBlockSize == size)) {
        own->uBlockSize = size;
        own->bFresh = 0;
        if (baseServer) baseServer->bFresh = 0;
        if (void* block = own->pTake()) return block;
    }
    if (own) {
        // Fresh marks that the latest request was met by the heap; the base pool mirrors it for
        // its subclasses.
        own->bFresh = 1;
        if (baseServer) baseServer->bFresh = 1;
    }
    return ::operator new(size);
}

void vPoolRelease(int pool, void* block, size_t size) {
    if (!block) return;
    const int base = pool >= 0 && pool < POOL_COUNT ? kPools[pool].base : -1;
    // Blocks of another size are freed here, which keeps every stored block interchangeable. Both
    // paths are valid because pool blocks also began as operator new memory. The range test in
    // bUsable must come first, before the table is indexed.
    if (!bUsable(pool) || (base >= 0 && !bUsable(base)) || apItemServers[pool]->uBlockSize != size) {
        ::operator delete(block);
        return;
    }
    apItemServers[pool]->bGiveBack(block);
}
