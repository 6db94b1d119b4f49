#include "game/scene/motion/transformai.h"

#include "game/foundation/record.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/transformai_lists.h"

namespace {

#define QEL_NAME_TEXT(n) #n,
const char* const kMissionNames[MISSION_TYPE_COUNT + 1] = {QEL_MISSION_TYPES(QEL_NAME_TEXT) nullptr};
const char* const kOrderNames[ORDER_TYPE_COUNT + 1] = {QEL_ORDER_TYPES(QEL_NAME_TEXT) nullptr};
const char* const kCommandNames[COMMAND_TYPE_COUNT + 1] = {QEL_COMMAND_TYPES(QEL_NAME_TEXT) nullptr};
#undef QEL_NAME_TEXT

int iFindName(const char* const* table, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(table[i], name) == 0) return i;
    return count;
}

// Limits of the saved queue block: a count beyond these is a broken record.
constexpr int32_t kMaxSavedMissions = 256;
constexpr int32_t kMaxSavedOrders = 256;
constexpr int32_t kMaxSavedCommands = 256;

int g_iReports = 0;
char g_acLastReport[256] = "";

}  // namespace

const char* pcMissionName(int type) { return type >= 0 && type < MISSION_TYPE_COUNT ? kMissionNames[type] : nullptr; }
const char* pcOrderName(int type) { return type >= 0 && type < ORDER_TYPE_COUNT ? kOrderNames[type] : nullptr; }
const char* pcCommandName(int type) { return type >= 0 && type < COMMAND_TYPE_COUNT ? kCommandNames[type] : nullptr; }
int iFindMissionName(const char* name) { return iFindName(kMissionNames, MISSION_TYPE_COUNT, name); }
int iFindOrderName(const char* name) { return iFindName(kOrderNames, ORDER_TYPE_COUNT, name); }
int iFindCommandName(const char* name) { return iFindName(kCommandNames, COMMAND_TYPE_COUNT, name); }

void vBehaviourReport(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(g_acLastReport, sizeof g_acLastReport, fmt, args);
    va_end(args);
    ++g_iReports;
    DebugOut("%s", g_acLastReport);
}
int iBehaviourReportCount() { return g_iReports; }
const char* pcLastBehaviourReport() { return g_acLastReport; }

PlayAreaRecord g_PlayArea;
int32_t iLastAIIdentity = 1;
int32_t iNextCommandId = 0;
int32_t bDetachOnNewMission = 1;
BehaviourTallies g_BehaviourTallies;
void vResetAIIdentities() { iLastAIIdentity = 1; }

// --- Commands ---------------------------------------------------------------------------------------

cssCommand::cssCommand(int32_t type) : Command(iNextCommandId++), iType(type) {
    if (iType < 0 || iType >= COMMAND_TYPE_COUNT) iType = COMMAND_NONE;
    pcName = kCommandNames[iType];
}

cssCommand::cssCommand(int32_t type, int32_t id, int32_t priority) : Command(id), iType(type), iPriority(priority) {
    if (id >= iNextCommandId) iNextCommandId = id + 1;
    pcName = pcCommandName(type);
}

void cssCommand::vSetFlow(int32_t mask, cssTransformAI*, int set) {
    iCommandFlow = set ? (iCommandFlow | mask) : (iCommandFlow & ~mask);
}
bool cssCommand::bRefersTo(const cssWorldTransform*) const { return false; }
bool cssCommand::bReleaseDeadRefs() { return false; }
bool cssCommand::bCheckLevel(cssTransformAI*) { return false; }
void cssCommand::vSetTarget(cssWorldTransform*, float, float, float, cssWorldTransform*, float, float, float, int,
                            cssTransformAI*) {}
void cssCommand::vRestart(cssTransformAI*, int) {}

bool cssCommand::bUpd(float dt, cssTransformAI* body, int) {
    if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

void cssCommand::vSaveHeader(cssStream& s, int32_t version) { s << " " << version << "\n"; }

int32_t cssCommand::iLoadHeader(cssStream& s, int32_t version) {
    int32_t v = 0;
    s >> v;
    bCheckSaveVersion(v, version);
    return v;
}

void cssCommand::vSaveBase(cssStream& s) const {
    s << " " << int32_t{1} << "\n";
    s << "    Command: " << Command << "\n";
    s << "    iPriority: " << iPriority << "\n";
    s << "    iCommandOp: " << iCommandOp << "\n";
    s << "    iCommandFlow: " << iCommandFlow << "\n";
    s << "    bDoCheckLevel: " << bDoCheckLevel << "\n";
    s << "    bFirstUpd: " << bFirstUpd << "\n";
}

bool cssCommand::bReadBase(cssStream& s, BaseRecord& out) {
    int32_t v = 0;
    BaseRecord r;
    s >> v >> r.id >> r.priority >> r.op >> r.flow >> r.check >> r.first;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, 1);
    out = r;
    return true;
}

void cssCommand::vTakeBase(const BaseRecord& r) {
    Command = r.id;
    if (r.id >= iNextCommandId) iNextCommandId = r.id + 1;
    iPriority = r.priority;
    iCommandOp = r.op;
    iCommandFlow = r.flow;
    bDoCheckLevel = r.check;
    bFirstUpd = r.first;
}

void cssCommand::vLoadBase(cssStream& s) {
    BaseRecord r;
    if (bReadBase(s, r)) vTakeBase(r);
}

void cssCommand::vSave(cssStream& s) const {
    vSaveBase(s);
    s.vSaveEnd();
}

void cssCommand::vLoad(cssStream& s) {
    vLoadBase(s);
    s.vLoadEnd();
}

cssMission* cssCommand::prFindMissionAndOrder(const cssTransformAI* body, cssOrder** order) const {
    if (order) *order = nullptr;
    if (!body || body->iTransformType < 1) return nullptr;
    for (cssMission& m : body->Missions())
        for (cssOrder& o : m.orders)
            for (cssCommand& c : o.commands)
                if (&c == this) {
                    if (order) *order = &o;
                    return &m;
                }
    return nullptr;
}
cssMission* cssCommand::prFindMission(const cssTransformAI* body) const { return prFindMissionAndOrder(body, nullptr); }
cssOrder* cssCommand::prFindOrder(const cssTransformAI* body) const {
    cssOrder* o = nullptr;
    prFindMissionAndOrder(body, &o);
    return o;
}

bool cssCommandNone::bUpd(float, cssTransformAI*, int) { return true; }
void cssCommandNone::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    cssCommand::vSave(s);
}
void cssCommandNone::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    cssCommand::vLoad(s);
}

bool cssCommandFree::bCheckLevel(cssTransformAI* body) {
    if (!body) {
        vBehaviourReport("cssCommandFree::bCheckLevel: No reference");
        return false;
    }
    BehaviourWorld& world = qel::Installed<BehaviourWorld>::get();
    if (bDoCheckLevel && world.iLevel(body) != -1) world.vMove(body, -1);
    return false;
}

bool cssCommandFree::bUpd(float dt, cssTransformAI* body, int) {
    if (bCheckLevel(body)) return true;
    if (!body) return false;
    body->vUpdTranslationScaling(dt);
    body->cssWorldTransform::vUpdMotion(dt, nullptr);
    return iCommandOp == 2 || iCommandOp == 4;
}
void cssCommandFree::vSave(cssStream& s) const {
    vSaveHeader(s, 1);
    cssCommand::vSave(s);
}
void cssCommandFree::vLoad(cssStream& s) {
    iLoadHeader(s, 1);
    cssCommand::vLoad(s);
}

cssCommandStandin::~cssCommandStandin() { delete pState; }

bool cssCommandStandin::bRefersTo(const cssWorldTransform* object) const {
    return object && prTarget.get() == object;
}

void cssCommandStandin::vTakePushed(int32_t facing, cssWorldTransform* reference, cssTransformAI*) {
    iFacing = facing;
    prTarget.vSet(reference);
}

bool cssCommandStandin::bUpd(float dt, cssTransformAI* body, int) {
    const bool done = qel::Installed<MissionPlanner>::get().bRunCommand(*this, dt, body);
    bFirstUpd = 0;
    return done;
}

// Version 2 adds the target (version 1 streams load without one).
constexpr int32_t kStandinVersion = 2;

void cssCommandStandin::vSave(cssStream& s) const {
    vSaveHeader(s, kStandinVersion);
    vSaveBase(s);
    s << "  iFacing : " << iFacing << "\n";
    s << "  rPoint : " << rPoint << "\n";
    s << "  fRadius : " << fRadius << "\n";
    s << "  target_id : " << qel::Installed<BehaviourWorld>::get().Reference(prTarget.get()) << "\n";
    s.vSaveEnd();
}

void cssCommandStandin::vLoad(cssStream& s) {
    const int32_t version = iLoadHeader(s, kStandinVersion);
    vLoadBase(s);
    s >> iFacing >> rPoint >> fRadius;
    if (version >= 2) {
        cssObjectRef target;
        s >> target;
        if (!s.bFailed()) prTarget.vSet(qel::Installed<BehaviourWorld>::get().pFindByReference(target));
    }
    s.vLoadEnd();
}

cssWorldTransform* pCommandTarget(const cssCommand& c) { return c.prGetTarget(); }

// --- The load factory -----------------------------------------------------------------------------------

namespace {
template <class C>
cssCommand* MakeLoaded(int32_t type, int32_t id, int32_t priority, const cssOrder&) {
    return new C(type, id, priority);
}

CommandLoadConstructor* Registry() {
    static CommandLoadConstructor table[COMMAND_TYPE_COUNT] = {};
    static bool filled = false;
    if (!filled) {
        filled = true;
        table[COMMAND_NONE] = &MakeLoaded<cssCommandNone>;
        // A pushed free command gets its own object (a saved one is the
        // shared command, cssOrder::prLoadCommand).
        table[COMMAND_FREE] = &MakeLoaded<cssCommandFree>;
        // The commands that the stand-in runs until their classes come.
        for (int t : {COMMAND_MOV, COMMAND_REACH, COMMAND_REACH_NAVPOINT, COMMAND_RAM, COMMAND_DEPLOYED,
                      COMMAND_ORBIT, COMMAND_ORBIT_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEsnap, COMMAND_DEFEND})
            table[t] = &MakeLoaded<cssCommandStandin>;
    }
    return table;
}
}  // namespace

void vRegisterCommandClass(int32_t type, CommandLoadConstructor make) {
    // The camera-move and park commands have no class: no order builds them.
    if (type < 0 || type >= COMMAND_TYPE_COUNT || type == COMMAND_CAMERA_MOVE || type == COMMAND_PARK) return;
    Registry()[type] = make;
}

CommandLoadConstructor pGetCommandClass(int32_t type) {
    return type >= 0 && type < COMMAND_TYPE_COUNT ? Registry()[type] : nullptr;
}

// --- Shared idle objects ------------------------------------------------------------------------------

namespace {
cssCommand* g_pSharedCommand = nullptr;
cssOrder* g_pSharedOrder = nullptr;
cssMission* g_pSharedMission = nullptr;

// A pooled order or mission keeps its emptied list for its next life: the
// lists wait here while their objects wait in the pool.
template <class T>
struct ListStash {
    std::vector<std::vector<T*>> lists;
    std::vector<T*> Take(int pool, size_t capacity) {
        if (bPoolKeeps(pool) && !lists.empty()) {
            std::vector<T*> l = std::move(lists.back());
            lists.pop_back();
            return l;
        }
        std::vector<T*> l;
        l.reserve(capacity);
        return l;
    }
    void vGiveBack(int pool, std::vector<T*>& l) {
        const cssItemServer* s = apItemServers[pool];
        if (!bPoolKeeps(pool) || static_cast<int32_t>(lists.size()) >= s->iMax) return;
        if (lists.capacity() == 0) lists.reserve(static_cast<size_t>(s->iMax));
        l.clear();
        lists.push_back(std::move(l));
    }
};
ListStash<cssCommand> g_CommandLists;
ListStash<cssOrder> g_OrderLists;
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
template <class T>
bool bIn(const std::vector<T*>& list, const T* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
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

namespace {
// What a queue's load changes in one shared idle object, kept from the first
// saved entry of it that loads until the load is over: its own fields and the
// list it held (those entries wait here instead of being destroyed). A
// refused load gives the object back its fields and that list; a load that
// stands lets the replaced entries go.
template <class T, class Entry, size_t N>
struct SharedKept {
    std::array<int32_t T::*, N> members;
    std::vector<Entry*>* (*listOf)(T&);
    T* object = nullptr;
    std::array<int32_t, N> values{};
    std::vector<Entry*> entries;

    SharedKept(const std::array<int32_t T::*, N>& m, std::vector<Entry*>* (*l)(T&)) : members(m), listOf(l) {}
    void vKeep(T* o) {
        if (object) return;
        object = o;
        for (size_t i = 0; i < N; ++i) values[i] = o->*members[i];
        if (std::vector<Entry*>* l = listOf(*o)) {
            entries = std::move(*l);
            l->clear();
        }
    }
    void vPutBack() {
        if (!object) return;
        for (size_t i = 0; i < N; ++i) object->*members[i] = values[i];
        if (std::vector<Entry*>* l = listOf(*object)) {
            std::vector<Entry*> loaded = std::move(*l);
            *l = std::move(entries);
            for (Entry* e : loaded)
                if (!bIn(*l, e)) vDestroyEntry(e);
        }
        entries.clear();
        object = nullptr;
    }
    void vLetGo() {
        if (!object) return;
        if (std::vector<Entry*>* l = listOf(*object))
            for (Entry* e : entries)
                if (!bIn(*l, e)) vDestroyEntry(e);
        entries.clear();
        object = nullptr;
    }
};

// The three shared idle objects while a queue loads.
struct SharedIdleLoad {
    SharedKept<cssCommand, cssCommand, 6> command{
        {&cssCommand::Command, &cssCommand::iPriority, &cssCommand::iCommandOp, &cssCommand::iCommandFlow,
         &cssCommand::bDoCheckLevel, &cssCommand::bFirstUpd},
        [](cssCommand&) -> std::vector<cssCommand*>* { return nullptr; }};
    SharedKept<cssOrder, cssCommand, 4> order{
        {&cssOrder::iPriority, &cssOrder::iOrderOp, &cssOrder::iOrderFlow, &cssOrder::bFirstUpd},
        [](cssOrder& o) { return &o.commands.raw(); }};
    SharedKept<cssMission, cssOrder, 6> mission{
        {&cssMission::iPriority, &cssMission::iMissionOp, &cssMission::iMissionFlow, &cssMission::bFirstUpd,
         &cssMission::iMissionSource, &cssMission::bUnplanned},
        [](cssMission& m) { return &m.orders.raw(); }};
    SharedIdleLoad* pOuter;

    SharedIdleLoad();
    ~SharedIdleLoad();
    SharedIdleLoad(const SharedIdleLoad&) = delete;
    SharedIdleLoad& operator=(const SharedIdleLoad&) = delete;
    void vKeep(cssCommand* c) { command.vKeep(c); }
    void vKeep(cssOrder* o) { order.vKeep(o); }
    void vKeep(cssMission* m) { mission.vKeep(m); }
    void vPutBack() {
        mission.vPutBack();
        order.vPutBack();
        command.vPutBack();
    }
    void vLetGo() {
        mission.vLetGo();
        order.vLetGo();
        command.vLetGo();
    }
};
SharedIdleLoad* g_pSharedIdleLoad = nullptr;
SharedIdleLoad::SharedIdleLoad() : pOuter(g_pSharedIdleLoad) { g_pSharedIdleLoad = this; }
SharedIdleLoad::~SharedIdleLoad() { g_pSharedIdleLoad = pOuter; }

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

// A saved entry of a shared idle object is that object again, as it was when
// saved: every list that held it shares its state (its priority moves with
// each list it joins), and its record, the same in every entry, gives that
// state back to a world loaded in any program.
template <class T>
T* prLoadShared(T* shared, cssStream& s) {
    if (g_pSharedIdleLoad) g_pSharedIdleLoad->vKeep(shared);
    shared->vLoad(s);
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

// --- Orders -------------------------------------------------------------------------------------------

cssOrder::cssOrder(int32_t type, int32_t priority) : iPriority(priority) {
    ++g_BehaviourTallies.iOrdersMade;
    ++g_BehaviourTallies.iOrdersLive;
    iType = type < 0 || type >= ORDER_TYPE_COUNT ? ORDER_FREE : type;
    pcName = kOrderNames[iType];
    commands.raw() = g_CommandLists.Take(POOL_ORDER, 32);
}

cssOrder::~cssOrder() {
    if (iType == ORDER_JOINFORMATION) ++g_BehaviourTallies.iJoinFormationDestroyed;
    listrules::vClear(commands.raw(), true);
    --g_BehaviourTallies.iOrdersLive;
    g_CommandLists.vGiveBack(POOL_ORDER, commands.raw());
}

void cssOrder::vSetType(int32_t type) {
    iType = type;
    pcName = pcOrderName(type);
}

void cssOrder::vSetFlow(int32_t mask, cssTransformAI*, int set) {
    iOrderFlow = set ? (iOrderFlow | mask) : (iOrderFlow & ~mask);
}

void cssOrder::vRestart(cssTransformAI* body, int value) {
    for (size_t i = 0; i < commands.size(); ++i) commands[i].vRestart(body, value);
}

int32_t cssOrder::iGetCurrentPriority() const { return listrules::iHead(commands.raw()); }
int32_t cssOrder::iGetLastPriority() const { return listrules::iLast(commands.raw()); }

cssCommand* cssOrder::prFindCommand(int32_t type) const {
    for (cssCommand& c : commands)
        if (c.iType == type) return &c;
    return nullptr;
}

cssCommand* cssOrder::prFindActiveCommand(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (cssCommand& c : commands) {
        if (c.iPriority != p) break;
        if (c.iType == type) return &c;
    }
    return nullptr;
}

int cssOrder::iAddCommand(cssCommand* c) { return listrules::iAppend(commands.raw(), c); }

bool cssOrder::bInsertMission(cssCommand* c, int32_t priority) {
    if (listrules::bInsertAt(commands.raw(), c, priority, listrules::Place::AtLeast,
                             listrules::Shift::AllButHeadJoiners))
        return true;
    vBehaviourReport("cssOrder::vInsertMission: Impossible index");
    return false;
}

void cssOrder::vInsertCommandNear(cssCommand* c, int32_t priority, bool after) {
    listrules::vInsertNear(
        commands.raw(), c, priority, after, [this](cssCommand* x, int32_t p) { bInsertMission(x, p); },
        [this](cssCommand* x) { iAddCommand(x); });
}

int cssOrder::iFindPriorityIndex(int32_t priority) const {
    return listrules::iFindPriorityIndex(commands.raw(), priority);
}

void cssOrder::vClearCommands(bool all) { listrules::vClear(commands.raw(), all); }

void cssOrder::vRemoveCommandAt(int index, bool force) { listrules::bRemoveAt(commands.raw(), index, force); }

void cssOrder::vRemoveCommand(cssCommand* c, bool force) {
    auto& l = commands.raw();
    auto at = std::find(l.begin(), l.end(), c);
    if (c && at != l.end()) listrules::bRemoveAt(l, static_cast<int>(at - l.begin()), force);
}

cssCommand* cssOrder::prRemoveCommandAt(int index) {
    listrules::bRemoveAt(commands.raw(), index, false);
    return commands.ptr(static_cast<size_t>(index < 0 ? commands.size() : index));
}

void cssOrder::vRemoveCommandsOfType(int32_t type) {
    auto& l = commands.raw();
    for (size_t i = 0; i < l.size();) {
        if (l[i]->iType == type && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
        ++i;
    }
}

int cssOrder::iRequeueCommand(cssCommand* c) {
    auto& l = commands.raw();
    auto at = std::find(l.begin(), l.end(), c);
    if (at != l.end()) l.erase(at);
    return listrules::iAppend(l, c);
}

bool cssOrder::bUpd(float dt, cssTransformAI* body, int value) {
    auto& l = commands.raw();
    if (l.empty()) return true;
    int32_t cur = l.front() ? l.front()->iPriority : -1;
    int finished = 0, holding = 0;
    bool changed = false;
    // A repeating command goes behind the others once done; when that puts it
    // back at the index being visited it has had its turn in this update.
    std::vector<const cssCommand*> restarted;
    for (size_t i = 0; i < l.size() && l[i] && l[i]->iPriority == cur;) {
        cssCommand* c = l[i];
        if (std::find(restarted.begin(), restarted.end(), c) != restarted.end()) {
            ++i;
            continue;
        }
        if ((c->iCommandFlow & FLOW_JOIN_HEAD) && i + 1 < l.size() && l[i + 1] && l[i + 1]->iPriority > cur) {
            c->iPriority = l[i + 1]->iPriority;
            cur = c->iPriority;
            changed = true;
            continue;
        }
        if (c->iCommandFlow & FLOW_HELD) {
            ++i;
            continue;
        }
        const bool done = c->bUpd(dt, body, 0);
        if (c->iPriority > cur) {
            cur = c->iPriority;
            changed = true;
            auto at = std::find(l.begin(), l.end(), c);
            i = static_cast<size_t>(at - l.begin());
            if (i >= l.size()) break;
        }
        if (!done) {
            if (c->iCommandOp == 2) ++holding;
            if (c->iCommandOp == 4) ++finished;
            ++i;
            continue;
        }
        switch (c->iCommandOp) {
            case 8:
                if (c->bReleaseDeadRefs()) {
                    c->vSetFlow(FLOW_PROTECTED, body, 0);
                    ++finished;
                    ++i;
                } else {
                    c->vRestart(body, value);
                    iRequeueCommand(c);
                    restarted.push_back(c);
                }
                break;
            case 2:
                if (c->iCommandFlow & FLOW_PROTECTED)
                    ++i;
                else
                    listrules::bRemoveAt(l, static_cast<int>(i), false);
                break;
            case 4: ++i; break;
            default:
                ++finished;
                ++i;
                break;
        }
    }
    if (finished > 0 && holding == 0) {
        const int32_t p = changed ? cur : listrules::iHead(l);
        for (size_t i = 0; i < l.size();) {
            if (l[i]->iPriority == p && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
            ++i;
        }
    }
    return l.empty() || !l.front();
}

void cssOrder::vSave(cssStream& s) const {
    s << " " << int32_t{1} << "\n";
    s << "  iPriority: " << iPriority << "\n";
    s << "  iOrderOp: " << iOrderOp << "\n";
    s << "  iOrderFlow: " << iOrderFlow << "\n";
    s << "  bFirstUpd " << bFirstUpd << "\n";
    s << " nbCommand: " << static_cast<int32_t>(commands.size()) << "\n";
    for (const cssCommand& c : commands) {
        s << " iCommand: " << c.iType << "  CommandName: \"" << c.pGetName() << "\"\n";
        s << " iId: " << c.Command << " iPriority: " << c.iPriority << " ";
        c.vSave(s);
    }
    s.vSaveEnd();
}

cssCommand* cssOrder::prLoadCommand(cssStream& s) {
    int32_t saved = 0, id = 0, priority = 0;
    char name[64];
    s >> saved >> name >> id >> priority;
    if (s.bFailed()) return nullptr;
    const int type = iFindCommandName(name);
    if (type >= COMMAND_TYPE_COUNT) {
        vBehaviourReport("Saved order %s: unknown command \"%s\"; the load is refused", pGetName(), name);
        s.vSetFailed();
        return nullptr;
    }
    if (type != saved) vWarnSaveOutOfSync();
    if (type == COMMAND_FREE) return prLoadShared(prSharedFreeCommand(), s);
    const CommandLoadConstructor make = pGetCommandClass(type);
    if (!make) {
        vBehaviourReport("Saved order %s: %s has no command class; the load is refused", pGetName(), name);
        s.vSetFailed();
        return nullptr;
    }
    cssCommand* c = make(type, id, priority, *this);
    c->vLoad(s);
    return c;
}

void cssOrder::vLoad(cssStream& s) {
    int32_t version = 0, n = 0;
    s >> version;
    bCheckSaveVersion(version, 1);
    s >> iPriority >> iOrderOp >> iOrderFlow >> bFirstUpd >> n;
    if (s.bFailed()) return;
    if (n < 0 || n > kMaxSavedCommands) {
        vBehaviourReport("Saved order %s: %d commands; the load is refused", pGetName(), n);
        s.vSetFailed();
        return;
    }
    vClearCommands(true);
    for (int32_t k = 0; k < n; ++k) {
        cssCommand* c = prLoadCommand(s);
        if (!c) return;
        if (s.bFailed()) {
            vDestroyEntry(c);
            return;
        }
        const int32_t priority = c->iPriority;
        if (bInsertMission(c, priority)) {
            c->iPriority = priority;
        } else {
            vDestroyEntry(c);
        }
    }
    s.vLoadEnd();
}

// --- Missions -------------------------------------------------------------------------------------------

cssMission::cssMission(int32_t type) {
    ++g_BehaviourTallies.iMissionsMade;
    ++g_BehaviourTallies.iMissionsLive;
    iType = type < 0 || type >= MISSION_TYPE_COUNT ? MISSION_FREE : type;
    pcName = kMissionNames[iType];
    orders.raw() = g_OrderLists.Take(POOL_MISSION, 4);
}

cssMission::cssMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                       cssTransformAI* body)
    : cssMission(type) {
    vPlan(t1, t2, t3, body);
}

void cssMission::vPlan(const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3, cssTransformAI* body) {
    MissionPlanner& planner = qel::Installed<MissionPlanner>::get();
    if (!planner.bPlan(*this, t1, t2, t3, body)) {
        bFailed = 1;
        vClearOrders(true);
        bUnplanned = 0;
        iType = MISSION_NONE;
        planner.bPlan(*this, {}, {}, {}, body);
    }
    pcName = kMissionNames[iType];
}

cssMission::~cssMission() {
    if (iType == MISSION_AUTOSCAN) ++g_BehaviourTallies.iAutoScanDestroyed;
    listrules::vClear(orders.raw(), true);
    --g_BehaviourTallies.iMissionsLive;
    g_OrderLists.vGiveBack(POOL_MISSION, orders.raw());
}

void cssMission::vSetType(int32_t type) {
    iType = type;
    pcName = pcMissionName(type);
}

void cssMission::vSetFlow(int32_t mask, cssTransformAI*, int set) {
    iMissionFlow = set ? (iMissionFlow | mask) : (iMissionFlow & ~mask);
}

void cssMission::vRestart(cssTransformAI* body, int value) {
    for (size_t i = 0; i < orders.size(); ++i) orders[i].vRestart(body, value);
}

int32_t cssMission::iGetCurrentPriority() const { return listrules::iHead(orders.raw()); }
int32_t cssMission::iGetLastPriority() const { return listrules::iLast(orders.raw()); }

int cssMission::iFindOrderWithPriority(int32_t priority) const {
    for (size_t i = 0; i < orders.size(); ++i)
        if (orders[i].iPriority == priority) return static_cast<int>(i);
    return -1;
}

cssCommand* cssMission::prGetCommand(int i) const { return orders.empty() ? nullptr : orders.front().prGetCommand(i); }

cssOrder* cssMission::prFindOrder(int32_t type) const {
    for (cssOrder& o : orders)
        if (o.iType == type) return &o;
    return nullptr;
}

cssOrder* cssMission::prFindCurrentOrder(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (cssOrder& o : orders) {
        if (o.iPriority != p) break;
        if (o.iType == type) return &o;
    }
    return nullptr;
}

cssCommand* cssMission::prFindCommand(int32_t type) const {
    for (cssOrder& o : orders)
        if (cssCommand* c = o.prFindCommand(type)) return c;
    return nullptr;
}

cssCommand* cssMission::prFindActiveCommand(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (cssOrder& o : orders) {
        if (o.iPriority != p) break;
        if (cssCommand* c = o.prFindActiveCommand(type)) return c;
    }
    return nullptr;
}

int cssMission::iAddOrder(cssOrder* o) { return listrules::iAppend(orders.raw(), o); }

bool cssMission::bInsertMission(cssOrder* o, int32_t priority) {
    if (listrules::bInsertAt(orders.raw(), o, priority, listrules::Place::Exactly,
                             listrules::Shift::AllButHeadJoiners))
        return true;
    vBehaviourReport("cssMission::vInsertMission: Impossible index");
    return false;
}

void cssMission::vInsertOrderNear(cssOrder* o, int32_t priority, bool above) {
    listrules::vInsertNear(
        orders.raw(), o, priority, above, [this](cssOrder* x, int32_t p) { bInsertMission(x, p); },
        [this](cssOrder* x) { iAddOrder(x); });
}

void cssMission::vSetOrderPriority(cssOrder* o, int32_t priority) {
    listrules::vSetPriority(orders.raw(), o, priority, [this](cssOrder* x) { iAddOrder(x); });
}

void cssMission::vRemoveOrderAt(int index, bool force) { listrules::bRemoveAt(orders.raw(), index, force); }

void cssMission::vRemoveOrder(cssOrder* o, bool force) {
    auto& l = orders.raw();
    auto at = std::find(l.begin(), l.end(), o);
    if (o && at != l.end()) listrules::bRemoveAt(l, static_cast<int>(at - l.begin()), force);
}

cssOrder* cssMission::prRemoveOrderAt(int index) {
    listrules::bRemoveAt(orders.raw(), index, true);
    return orders.ptr(static_cast<size_t>(index < 0 ? orders.size() : index));
}

void cssMission::vRemoveOrdersOfPriority(int32_t priority) {
    auto& l = orders.raw();
    for (size_t i = 0; i < l.size();) {
        if (l[i]->iPriority == priority && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
        ++i;
    }
}

void cssMission::vClearOrders(bool all) { listrules::vClear(orders.raw(), all); }

bool cssMission::bUpd(float dt, cssTransformAI* body, int) {
    prSharedFreeMission()->iMissionSource = 0;
    ++g_BehaviourTallies.iMissionUpdates;
    if (bUnplanned) {
        // Nobody plans this mission yet: it stays and the object drifts.
        if (body) body->cssWorldTransform::vUpdMotion(dt, nullptr);
        return false;
    }
    auto& l = orders.raw();
    int32_t cur = listrules::iHead(l);
    int finishing = 0, holding = 0;
    bool changed = false;
    std::vector<const cssOrder*> restarted;  // as for the commands of an order
    for (size_t i = 0; i < l.size() && l[i] && l[i]->iPriority == cur;) {
        cssOrder* o = l[i];
        if (std::find(restarted.begin(), restarted.end(), o) != restarted.end()) {
            ++i;
            continue;
        }
        const bool done = o->bUpd(dt, body, 0);
        if (o->iPriority > cur) {
            cur = o->iPriority;
            changed = true;
            auto at = std::find(l.begin(), l.end(), o);
            i = static_cast<size_t>(at - l.begin());
            if (i >= l.size()) break;
        }
        if (!done) {
            if (o->iOrderOp == 2) ++holding;
            if (o->iOrderOp == 4) ++finishing;
            ++i;
            continue;
        }
        switch (o->iOrderOp) {
            case 8:
                o->vRestart(body, 0);
                vSetOrderPriority(o, -1);
                restarted.push_back(o);
                break;
            case 2: listrules::bRemoveAt(l, static_cast<int>(i), true); break;
            case 4: ++i; break;
            default:
                ++finishing;
                ++i;
                break;
        }
    }
    if (finishing > 0 && holding == 0) {
        const int32_t p = changed ? cur : listrules::iHead(l);
        for (size_t i = 0; i < l.size();) {
            if (l[i]->iPriority == p && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
            ++i;
        }
    }
    return l.empty() || !l.front();
}

void cssMission::vSave(cssStream& s) const {
    s << int32_t{1} << "\n";
    s << " iPriority: " << iPriority << "\n ";
    s << " iMissionOp: " << iMissionOp << "\n ";
    s << " iMissionFlow: " << iMissionFlow << "\n";
    s << " bFirstUpd: " << bFirstUpd << "\n ";
    s << " nbOrders: " << static_cast<int32_t>(orders.size()) << "\n";
    s << " iMissionSource: " << iMissionSource << "\n";
    for (const cssOrder& o : orders) {
        s << " iOrder: " << o.iType << "  OrderName: \"" << o.pGetName() << "\"\n";
        s << " iPriority: " << o.iPriority << " ";
        o.vSave(s);
    }
}

namespace {
OrderLoadConstructor* OrderClasses() {
    static OrderLoadConstructor table[ORDER_TYPE_COUNT] = {};
    return table;
}
}  // namespace

void vRegisterOrderClass(int32_t type, OrderLoadConstructor make) {
    if (type >= 0 && type < ORDER_TYPE_COUNT) OrderClasses()[type] = make;
}

bool cssMission::bLoadOrder(cssStream& s) {
    int32_t saved = 0, priority = 0;
    char name[64];
    s >> saved >> name >> priority;
    if (s.bFailed()) return false;
    int type = iFindOrderName(name);
    if (type != saved) vWarnSaveOutOfSync();
    if (type >= ORDER_TYPE_COUNT) {
        vBehaviourReport("Saved mission %s: unknown order \"%s\"; the load is refused", pGetName(), name);
        s.vSetFailed();
        return false;
    }
    cssOrder* o = nullptr;
    if (type == ORDER_FREE) {
        o = prLoadShared(prSharedFreeOrder(), s);
    } else {
        const OrderLoadConstructor make = OrderClasses()[type];
        o = make ? make(type, priority) : new cssOrder(type, priority);
        o->vLoad(s);
    }
    if (s.bFailed()) {
        vDestroyEntry(o);
        return false;
    }
    if (!bInsertMission(o, priority)) {
        vDestroyEntry(o);
        return true;
    }
    o->iPriority = priority;
    return true;
}

void cssMission::vLoad(cssStream& s) {
    int32_t version = 0, n = 0;
    s >> version;
    bCheckSaveVersion(version, 1);
    s >> iPriority >> iMissionOp >> iMissionFlow >> bFirstUpd >> n >> iMissionSource;
    if (s.bFailed()) return;
    if (n < 0 || n > kMaxSavedOrders) {
        vBehaviourReport("Saved mission %s: %d orders; the load is refused", pGetName(), n);
        s.vSetFailed();
        return;
    }
    vClearOrders(true);
    for (int32_t k = 0; k < n; ++k)
        if (!bLoadOrder(s)) return;
    bUnplanned = n == 0 && qel::Installed<MissionPlanner>::get().bIsUnplanned(iType) ? 1 : 0;
}

// --- The default planner -----------------------------------------------------------------------------------

bool MissionPlanner::bPlan(cssMission& m, const cssTargetArg&, const cssTargetArg&, const cssTargetArg&,
                           cssTransformAI*) {
    if (m.iType == MISSION_FREE) {
        m.iAddOrder(prSharedFreeOrder());
        return true;
    }
    m.bUnplanned = bIsUnplanned(m.iType) ? 1 : 0;
    return true;
}

bool MissionPlanner::bIsUnplanned(int32_t missionType) const {
    return missionType != MISSION_NONE && missionType != MISSION_FREE;
}

bool MissionPlanner::bRunCommand(cssCommandStandin& c, float dt, cssTransformAI* object) {
    if (!object) return false;
    if (c.iType == COMMAND_DEFEND) {
        // The defend runs beside the unit's other missions and moves nothing
        // itself; alone in the queue it lets the unit drift on, as the free
        // mission would.
        if (object->iMissionCount() == 1) {
            object->vUpdTranslationScaling(dt);
            object->cssWorldTransform::vUpdMotion(dt, nullptr);
        }
        return false;
    }
    // A command nobody runs yet: the object moves on.
    object->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

// --- The queue ---------------------------------------------------------------------------------------------

cssTransformAI::cssTransformAI(int drawId, int) {
    iTransformType = 1;  // a plain transform-AI object (bodies and cameras set their own kind)
    if (drawId) iIdentity = ++iLastAIIdentity;
    missions.raw().reserve(4);
    prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

cssTransformAI::~cssTransformAI() {
    vClearMissions(true);
    StuffOut("TransformAI destroyed: ID = %d", iIdentity);
}

void cssTransformAI::vTakeOutFree() {
    // The idle mission leaves without being destroyed (another of its type is).
    auto& l = missions.raw();
    for (size_t i = l.size(); i-- > 0;)
        if (l[i]->iType == MISSION_FREE) {
            cssMission* m = l[i];
            l.erase(l.begin() + static_cast<std::ptrdiff_t>(i));
            vDestroyEntry(m);
        }
}

void cssTransformAI::vRefill() {
    if (missions.empty()) prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

int cssTransformAI::iAddMission(cssMission* m) {
    vTakeOutFree();
    return listrules::iAppend(missions.raw(), m);
}

void cssTransformAI::vInsertMission(cssMission* m, int32_t priority) {
    vTakeOutFree();
    if (missions.empty()) priority = 0;
    listrules::bInsertAt(missions.raw(), m, priority, listrules::Place::AtLeast, listrules::Shift::QueueRule);
}

void cssTransformAI::vInsertMissionNear(cssMission* m, int32_t priority, bool above) {
    listrules::vInsertNear(
        missions.raw(), m, priority, above, [this](cssMission* x, int32_t p) { vInsertMission(x, p); },
        [this](cssMission* x) { iAddMission(x); });
}

void cssTransformAI::vSetMissionPriority(cssMission* m, int32_t priority) {
    listrules::vSetPriority(missions.raw(), m, priority, [this](cssMission* x) { iAddMission(x); });
}

int cssTransformAI::iRemoveMissionAt(int index, bool force) {
    if (!listrules::bRemoveAt(missions.raw(), index, force)) return index;
    if (missions.empty()) {
        vRefill();
    } else if (missions.size() >= 2) {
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

cssMission* cssTransformAI::prRemoveMissionAt(int index) {
    iRemoveMissionAt(index, false);
    return pGetMission(index);
}

void cssTransformAI::vRemoveMissionsOfPriority(int32_t priority) {
    for (size_t i = 0; i < missions.size();) {
        if (missions.size() == 1 && missions.front().iType == MISSION_FREE) break;
        cssMission& m = missions[i];
        if (m.iPriority == priority && !(m.iMissionFlow & FLOW_PROTECTED)) {
            iRemoveMissionAt(static_cast<int>(i), false);
            continue;
        }
        ++i;
    }
}

void cssTransformAI::vClearMissions(bool all) {
    listrules::vClear(missions.raw(), all);
    if (iTransformType == TRANSFORMTYPE_ASTEROID) vResetAsteroidState();
}

void cssTransformAI::vReplaceMissions(cssMission* m) {
    vClearMissions(false);
    iAddMission(m);
}

void cssTransformAI::vRestart(int value1, int value2) {
    (void)value2;
    for (size_t i = 0; i < missions.size(); ++i) missions[i].vRestart(this, value1);
}

int iCompareMissionPriority(const cssMission* a, const cssMission* b) {
    return a->iPriority > b->iPriority ? 1 : (a->iPriority < b->iPriority ? -1 : 0);
}

void cssTransformAI::vSortMissions() {
    std::stable_sort(missions.raw().begin(), missions.raw().end(),
                     [](const cssMission* a, const cssMission* b) { return iCompareMissionPriority(a, b) < 0; });
}

cssMission* cssTransformAI::prGiveMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2,
                                          const cssTargetArg& t3, int bReplace, int bCheck) {
    if (iTransformType >= 3 && bCheck && !bCanTakeOrder(type)) return nullptr;
    bool clear = true;
    if (!bReplace && !missions.empty() && missions.front().iType != MISSION_FREE &&
        !prFindCurrentMission(MISSION_BELONG))
        clear = false;
    bool marking = false;
    if (clear) {
        if (bDetachOnNewMission) vLeaveFormation();
        marking = !missions.empty() && missions.front().iMissionSource == 1 && bArmSourceMarking();
        vClearMissions(false);
    }
    if ((type == MISSION_FREE || type == MISSION_DEFEND) && missions.size() == 1 &&
        missions.front().iType == MISSION_DEFEND)
        return &missions.front();
    cssMission* m = nullptr;
    if (type == MISSION_FREE) {
        m = prSharedFreeMission();
    } else {
        if (type == MISSION_HARVEST && iTransformType == 4) type = MISSION_ESCORT_HARVEST;
        m = new cssMission(type, t1, t2, t3, this);
        // The attack and defend classes keep their type when planning failed.
        if (m->bFailed && (type == MISSION_ATTACK || type == MISSION_DEFEND)) m->iType = type;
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

bool cssTransformAI::bPreUpdMission(cssMission* m) {
    // A ram whose target has gone, and a retire whose carrier has gone, end
    // (the build and board rows read bodies: cssBodyTransform adds them).
    if (m->iType != MISSION_RAM && m->iType != MISSION_KAMIKAZE && m->iType != MISSION_RETIRE) return true;
    const cssCommand* c = m->prGetCommand(0);
    bool ended = false;
    if (m->iType == MISSION_RAM || m->iType == MISSION_KAMIKAZE) {
        if (c && (m->iType == MISSION_RAM || c->iType == COMMAND_FLYTHROUGH1)) {
            // A target that is destroyed, or already released, is gone.
            const cssWorldTransform* target = c->prGetTarget();
            ended = !target || target->bDestroyed;
        }
    } else if (m->iType == MISSION_RETIRE && c && c->iType == COMMAND_FAST_DOCK) {
        const cssWorldTransform* carrier = pCommandTarget(*c);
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
        if (cssTransformAI* formation = prUpdatingFormation()) {
            DeveloperKeys& keys = qel::Installed<DeveloperKeys>::get();
            if (!keys.bScenarioEditMode() || formation->bIsFirstMember(this)) formation->vUpdFormationAI();
            return;
        }
    }
    DeveloperKeys& keys = qel::Installed<DeveloperKeys>::get();
    if (!keys.bNetworkGame()) vApplyDeveloperKeys(keys);
}

namespace {
constexpr float kTwoPi = 6.2831855f;

float fWrapAngleKey(float a) {
    while (a >= kTwoPi) a -= kTwoPi;
    while (a < 0.0f) a += kTwoPi;
    return a;
}

D3DVECTOR rAxisRow(const D3DMATRIX& m, int row) {
    if (row == 0) return D3DVECTOR(m._11, m._12, m._13);
    if (row == 1) return D3DVECTOR(m._21, m._22, m._23);
    return D3DVECTOR(m._31, m._32, m._33);
}

float& rComponent(D3DVECTOR& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
}  // namespace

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
                TranslationVector.x += t.sign * rPositionInc.x;
                vUpdMatrix();
            } else {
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
            rComponent(TranslationVector, m.axis) += m.sign * rComponent(rPositionInc, m.axis);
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
        vUpdRotationMatrixByMode();
        if (edit) vUpdMatrix();
    }
    if (keys.bCommandPressed(66)) {
        TranslationVector = rPositionOld = D3DVECTOR(0.0f, 0.0f, 0.0f);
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
    if (iPause >= 0) {
        --iPause;
        if (iPause <= 0) {
            fRotationAccelMax = fRotAccOrg;
            fRotationSpeedMax = fRotSpdOrg;
            iPause = -1;
        }
    }
    auto& l = missions.raw();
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
        if ((m->iMissionFlow & FLOW_JOIN_HEAD) && i + 1 < l.size() && l[i + 1]->iPriority != current) {
            m->iPriority = l[i + 1]->iPriority;
            current = m->iPriority;
            changed = true;
            continue;
        }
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
            lastType = m->iType;
            ++handled;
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
            if (m->iMissionOp == 2) ++holding;
            if (m->iMissionOp == 4) ++finishing;
            ++i;
            continue;
        }
        if (m->iPriority > current) {
            current = m->iPriority;
            changed = true;
        }
        switch (m->iMissionOp) {
            case 8:
                m->vRestart(this, 0);
                vSetMissionPriority(m, -1);
                restarted.push_back(m);
                break;
            case 2: {
                const size_t before = l.size();
                iRemoveMissionAt(static_cast<int>(i), false);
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
    if (handled == 0) cssWorldTransform::vUpdMotion(dt, frame);
    if (finishing > 0 && holding == 0) {
        const int32_t p = changed ? current : iGetCurrentPriority();
        for (size_t i = 0; i < l.size();) {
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
    const bool takesPart = (k >= 5 && k <= 9) || (k >= 22 && k <= 28) || (k >= 30 && k <= 39);
    if (!takesPart) return;
    const D3DVECTOR& p = TranslationVector;
    const D3DVECTOR& a = g_PlayArea.rMin;
    const D3DVECTOR& b = g_PlayArea.rMax;
    if (p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y && p.z >= a.z && p.z <= b.z) return;
    const D3DVECTOR centre((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f);
    const D3DVECTOR d = p - centre;
    const float len = Magnitude(d);
    if (len > -1e-8f && len < 1e-8f) return;
    rTranslationSpeed = rTranslationSpeed - d * (g_PlayArea.fPushIn / len);
}

void cssTransformAI::vPushCommand(int32_t type, int32_t facing, cssWorldTransform* reference) {
    auto* m = new cssMission(MISSION_CAMERA_MOVE);
    auto* o = new cssOrder(ORDER_CAMERA_MOVE);
    // The class that runs the type (the orbit command once the behaviour
    // layer has registered it), numbered as a new command.
    cssCommand* c = nullptr;
    if (const CommandLoadConstructor make = pGetCommandClass(type)) c = make(type, iNextCommandId, 0, *o);
    if (!c) c = new cssCommandStandin(type);
    c->vTakePushed(facing, reference, this);
    o->iAddCommand(c);
    m->iAddOrder(o);
    vTakeOutFree();
    for (cssMission& q : missions) listrules::vStep(q.iPriority, 1);
    m->iPriority = 0;
    missions.raw().insert(missions.raw().begin(), m);
}

void cssTransformAI::vPopMission() {
    if (!missions.empty()) {
        cssMission* m = missions.ptr(0);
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
        2, qel::baseRecord<A, cssWorldTransform>(false),
        {field<&A::acName>(" acName ", E), field<&A::bIsClickable>(" bIsClickable ", E),
         field<&A::iIdentity>(" iIdentity ", E), field<&A::iPause>(" iPause ", E, 2),
         field<&A::fRotAccOrg>(" fRotAccOrg ", E, 2), field<&A::fRotSpdOrg>(" fRotSpdOrg ", E, 2)});
    return d;
}
}  // namespace

void cssTransformAI::vSaveAI(cssStream& s) { AIRecord().vDump(*this, s); }

bool cssTransformAI::bLoadAI(cssStream& s) {
    if (!AIRecord().bLoad(*this, s)) return false;
    if (iLastAIIdentity <= iIdentity) iLastAIIdentity = iIdentity + 1;
    return true;
}

void cssTransformAI::vSaveMissions(cssStream& s) const {
    s << " \"v01\" ";
    s << " MissionNumber: " << static_cast<int32_t>(missions.size()) << " \n";
    for (const cssMission& m : missions) {
        s << "  MissionID: " << m.iType << " ";
        s << "  MissionName: \"" << m.pGetName() << "\"" << "\n";
        m.vSave(s);
    }
}

bool cssTransformAI::bLoadMissions(cssStream& s, bool clear) {
    char tag[8];
    int32_t count = 0;
    s >> tag >> count;
    if (s.bFailed()) return false;
    if (count > kMaxSavedMissions) {
        vBehaviourReport("Saved queue of %s: %d missions; the load is refused", acName, count);
        return false;
    }
    // Everything is read into a list of its own first: a refused entry
    // leaves the running queue as it was, and the shared idle objects, which
    // their saved entries load, as they were too.
    std::vector<cssMission*> loaded;
    SharedIdleLoad shared;
    auto refuse = [&loaded, &shared]() {
        for (cssMission* m : loaded) vDestroyEntry(m);
        shared.vPutBack();
        return false;
    };
    for (int32_t i = 0; i < count; ++i) {
        int32_t saved = 0;
        char name[64];
        s >> saved >> name;
        if (s.bFailed()) return refuse();
        int type = iFindMissionName(name);
        if (type != saved) vWarnSaveOutOfSync();
        // A name the table does not hold: read as a plain mission without a name.
        if (type >= MISSION_TYPE_COUNT) type = MISSION_NONE;
        if (type == MISSION_FREE) {
            loaded.push_back(prLoadShared(prSharedFreeMission(), s));
            if (s.bFailed()) return refuse();
            continue;
        }
        auto* m = new cssMission(type);
        m->vLoad(s);
        loaded.push_back(m);
        if (s.bFailed()) return refuse();
    }
    shared.vLetGo();
    if (clear) vClearMissions(true);
    for (cssMission* m : loaded) {
        if (m == prSharedFreeMission()) {
            iAddMission(m);
            continue;
        }
        const int32_t priority = m->iPriority;
        vInsertMission(m, priority);
        m->iPriority = priority;
    }
    vRefill();
    return true;
}
