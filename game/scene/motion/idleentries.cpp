#include "game/scene/motion/idleentries.h"

#include <optional>
#include <type_traits>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries_load.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"

using idleload::bIn;

namespace {
cssCommand* g_pSharedCommand = nullptr;
cssOrder* g_pSharedOrder = nullptr;
cssMission* g_pSharedMission = nullptr;
}  // namespace

cssCommand* prSharedFreeCommand() {
    if (!g_pSharedCommand) g_pSharedCommand = new cssCommandFree();
    return g_pSharedCommand;
}
cssOrder* prSharedFreeOrder() {
    if (!g_pSharedOrder) {
        g_pSharedOrder = new cssOrder(ORDER_FREE, 0);
        g_pSharedOrder->iAddCommand(prSharedFreeCommand());
    }
    return g_pSharedOrder;
}
cssMission* prSharedFreeMission() {
    if (!g_pSharedMission) g_pSharedMission = new cssMission(MISSION_FREE, nullptr, nullptr, nullptr, nullptr);
    return g_pSharedMission;
}

void vCreateSharedAIObjects() {
    vDestroySharedAIObjects();
    prSharedFreeMission();
}

namespace {
// Idle objects of scenes that ended: a queue that outlives its scene (a
// body kept by a static, say) may still hold them, so they stay in memory
// and are never destroyed by a list.
struct RetiredIdleObjects {
    std::vector<cssCommand*> commands;
    std::vector<cssOrder*> orders;
    std::vector<cssMission*> missions;
};
RetiredIdleObjects& Retired() {
    // Never destroyed: the objects stay reachable to the end of the program.
    static RetiredIdleObjects* r = new RetiredIdleObjects;
    return *r;
}
}  // namespace

void vDestroySharedAIObjects() {
    RetiredIdleObjects& r = Retired();
    if (g_pSharedMission) r.missions.push_back(g_pSharedMission);
    if (g_pSharedOrder) r.orders.push_back(g_pSharedOrder);
    if (g_pSharedCommand) r.commands.push_back(g_pSharedCommand);
    g_pSharedMission = nullptr;
    g_pSharedOrder = nullptr;
    g_pSharedCommand = nullptr;
}

namespace {
// While a queue is walked, the entries that leave it are destroyed only
// when the walk is over: a command may give its body a new mission from its
// own update, which clears the mission that is running it.
int g_iWalkDepth = 0;
struct DeadEntries {
    std::vector<cssCommand*> commands;
    std::vector<cssOrder*> orders;
    std::vector<cssMission*> missions;
};
DeadEntries& Dead() {
    static DeadEntries d;
    return d;
}
template <class T>
void vBury(std::vector<T*>& dead, T* e) {
    if (g_iWalkDepth > 0) {
        dead.push_back(e);
        return;
    }
    delete e;
}
}  // namespace

void vDestroyEntry(cssCommand* c) {
    if (c && c != g_pSharedCommand && !bIn(Retired().commands, c)) vBury(Dead().commands, c);
}
void vDestroyEntry(cssOrder* o) {
    if (o && o != g_pSharedOrder && !bIn(Retired().orders, o)) vBury(Dead().orders, o);
}
void vDestroyEntry(cssMission* m) {
    if (m && m != g_pSharedMission && !bIn(Retired().missions, m)) vBury(Dead().missions, m);
}

namespace idleload {

SharedIdleLoad* g_pSharedIdleLoad = nullptr;
SharedIdleLoad::Keeping::Keeping(SharedIdleLoad& load) : pOuter(g_pSharedIdleLoad) { g_pSharedIdleLoad = &load; }
SharedIdleLoad::Keeping::~Keeping() { g_pSharedIdleLoad = pOuter; }

namespace {
// The shape every idle queue relies on: the shared idle order holds the
// shared free command alone, the shared idle mission the shared idle order
// alone (the free command holds no list).
bool bSharedShapeHolds(const cssCommand&) { return true; }
bool bSharedShapeHolds(const cssOrder& o) {
    return o.commands.size() == 1 && o.commands.ptr(0) == prSharedFreeCommand();
}
bool bSharedShapeHolds(const cssMission& m) {
    return m.orders.size() == 1 && m.orders.ptr(0) == prSharedFreeOrder();
}

// The priority each shared idle entry had in the save, as its last saved
// entry read gave it (every saved entry of it carries the same one).
struct SavedSharedPriorities {
    std::optional<int32_t> command, order, mission;
    std::optional<int32_t>& rOf(cssCommand*) { return command; }
    std::optional<int32_t>& rOf(cssOrder*) { return order; }
    std::optional<int32_t>& rOf(cssMission*) { return mission; }
} g_SavedSharedPriorities;

template <class T>
T* prLoadSharedEntry(T* shared, cssStream& s) {
    if (g_pSharedIdleLoad) g_pSharedIdleLoad->vKeep(shared);
    shared->vLoad(s);
    if (!s.bFailed()) g_SavedSharedPriorities.rOf(shared) = shared->iPriority;
    if (!s.bFailed() && !bSharedShapeHolds(*shared)) {
        // A damaged or edited entry would change every idle queue at once:
        // the load is refused (the queue's load gives the shared objects back).
        vBehaviourReport("Saved %s: the shared idle entry does not hold the shared %s alone; the load is refused",
                         shared->pGetName(), std::is_same_v<T, cssMission> ? "ORDER_FREE" : "COMMAND_FREE");
        s.vSetFailed();
    }
    return shared;
}
}  // namespace

cssCommand* prLoadShared(cssCommand* shared, cssStream& s) { return prLoadSharedEntry(shared, s); }
cssOrder* prLoadShared(cssOrder* shared, cssStream& s) { return prLoadSharedEntry(shared, s); }
cssMission* prLoadShared(cssMission* shared, cssStream& s) { return prLoadSharedEntry(shared, s); }

}  // namespace idleload

void vSettleSharedLoad() {
    idleload::SavedSharedPriorities& saved = idleload::g_SavedSharedPriorities;
    if (saved.command) prSharedFreeCommand()->iPriority = *saved.command;
    if (saved.order) prSharedFreeOrder()->iPriority = *saved.order;
    if (saved.mission) prSharedFreeMission()->iPriority = *saved.mission;
    saved = {};
}

void vForgetSharedLoad() { idleload::g_SavedSharedPriorities = {}; }

cssQueueWalk::cssQueueWalk() { ++g_iWalkDepth; }

cssQueueWalk::~cssQueueWalk() {
    if (--g_iWalkDepth > 0) return;
    // Destroyed in the order they left; a destructor may send more.
    DeadEntries& d = Dead();
    while (!d.missions.empty() || !d.orders.empty() || !d.commands.empty()) {
        for (size_t i = 0; i < d.missions.size(); ++i) delete d.missions[i];
        d.missions.clear();
        for (size_t i = 0; i < d.orders.size(); ++i) delete d.orders[i];
        d.orders.clear();
        for (size_t i = 0; i < d.commands.size(); ++i) delete d.commands[i];
        d.commands.clear();
    }
}
