#include "game/scene/motion/transformai.h"

#include <algorithm>
#include <cstring>

#include "game/foundation/output.h"
#include "game/foundation/vecmath.h"

namespace {

const char* const kMissionNames[MISSION_TYPE_COUNT] = {
    "MISSION_NONE", "MISSION_FREE", "MISSION_FACE", "MISSION_MOV", "MISSION_EXPLODE", "MISSION_CLOAK",
    "MISSION_FOLLOW", "MISSION_REACH", "MISSION_GUARDING", "MISSION_FOLLOW_CLOSE", "MISSION_TOW_REACH",
    "MISSION_MOVETO", "MISSION_GOTO", "MISSION_RAM", "MISSION_KAMIKAZE", "MISSION_FLYTHROUGH1",
    "MISSION_FLYTHROUGH2", "MISSION_EVADE", "MISSION_REACHNAVPOINT", "MISSION_JOINFORMATION",
    "MISSION_TOWREACHNAVPOINT", "MISSION_PATROL", "MISSION_SHADOW", "MISSION_GUARD", "MISSION_AVOID",
    "MISSION_ORBIT", "MISSION_ORBIT_POSsnap_FACEno", "MISSION_ORBIT_POSsnap_FACEsnap", "MISSION_BELONG",
    "MISSION_BELONG_POSsnap_FACEno", "MISSION_BELONG_POSsnap_FACEsnap", "MISSION_COLOCATE",
    "MISSION_WAITON_ALIAS", "MISSION_WAITON_FRAME", "MISSION_WAITFOR_SECONDS", "MISSION_WAITON_ENEMY",
    "MISSION_WAITON_EXIT", "MISSION_REQUEST_UVANIM", "MISSION_REQUEST_POWER", "MISSION_REQUEST_IMPULSE",
    "MISSION_REQUEST_MEMBERSHIP", "MISSION_REQUEST_UNDOCK", "MISSION_REQUEST_DOCK", "MISSION_CAMERA_MOVE",
    "MISSION_CAMERA_SET", "MISSION_ENTER_INTERIOR", "MISSION_DOCK_INTERIOR", "MISSION_DOCK", "MISSION_DOCK_RESEARCH",
    "MISSION_DOCK_INCORPORATE", "MISSION_EXIT_INTERIOR", "MISSION_UNDOCK", "MISSION_DOCK_GARAGE",
    "MISSION_UNDOCK_GARAGE", "MISSION_DOCKINTERIOR_GARAGE", "MISSION_UNDOCKINTERIOR_GARAGE", "MISSION_REFIT",
    "MISSION_AUTOSCAN", "MISSION_RESCANDEBRIS", "MISSION_SCANDEBRIS", "MISSION_GOSCAN", "MISSION_ATTACK",
    "MISSION_CAPITAL_ATTACK", "MISSION_WEAPONATTACK", "MISSION_WEAPONRESET", "MISSION_DEFEND", "MISSION_ESCORT",
    "MISSION_HARVEST", "MISSION_ESCORT_HARVEST", "MISSION_DEPLOYED", "MISSION_DEPLOYING", "MISSION_REATTACH",
    "MISSION_DEPLOYMINES", "MISSION_MINESWEEP", "MISSION_DEPLOY_SATELLITE", "MISSION_TOW",
    "MISSION_REQUEST_TOW_RETIRE", "MISSION_BOARD", "MISSION_HIDE", "MISSION_UNHIDE", "MISSION_EXTRACT_ARTIFACT",
    "MISSION_BUILD", "MISSION_RETIRE", "MISSION_JUMP", "MISSION_SET_POSITION", "MISSION_CAMERA_TRACK",
    "MISSION_CAMERA_ORBIT", "MISSION_FAST_DOCK", "MISSION_FAST_UNDOCK", "MISSION_PARK", "MISSION_LAUNCH_MISSILE",
};

const char* const kOrderNames[ORDER_TYPE_COUNT] = {
    "ORDER_NONE", "ORDER_FREE", "ORDER_FACE", "ORDER_MOV", "ORDER_EXPLODE", "ORDER_CLOAK", "ORDER_FOLLOW",
    "ORDER_REACH", "ORDER_GUARDING", "ORDER_FOLLOW_CLOSE", "ORDER_REACH_NAVPOINT", "ORDER_TOW_REACH",
    "ORDER_TOW_REACH_NAVPOINT", "ORDER_JOINFORMATION", "ORDER_MOVETO", "ORDER_GOTO", "ORDER_RAM", "ORDER_KAMIKAZE",
    "ORDER_FLYTHROUGH1", "ORDER_FLYTHROUGH2", "ORDER_PATROL", "ORDER_SHADOW", "ORDER_GUARD", "ORDER_DEPLOYED",
    "ORDER_EVADE", "ORDER_ORBIT", "ORDER_ORBIT_POSsnap_FACEno", "ORDER_ORBIT_POSsnap_FACEsnap", "ORDER_BELONG",
    "ORDER_BELONG_POSsnap_FACEno", "ORDER_BELONG_POSsnap_FACEsnap", "ORDER_WAITON_ALIAS", "ORDER_WAITON_FRAME",
    "ORDER_WAITFOR_SECONDS", "ORDER_WAITON_ENEMY", "ORDER_WAITON_EXIT", "ORDER_WAITON_HARVESTER",
    "ORDER_REQUEST_UVANIM", "ORDER_REQUEST_POWER", "ORDER_REQUEST_IMPULSE", "ORDER_REQUEST_MEMBERSHIP",
    "ORDER_REQUEST_UNDOCK", "ORDER_REQUEST_DOCK", "ORDER_REQUEST_ENTER_INTERIOR", "ORDER_REQUEST_EXIT_INTERIOR",
    "ORDER_REQUEST_HARVEST_PICK_UP", "ORDER_REQUEST_HARVEST_DROP_OFF", "ORDER_REQUEST_DROP_OFF_RESOURCES",
    "ORDER_REQUEST_HARVEST_DROP_OFF_RESOURCES", "ORDER_PICK_UP_RESOURCES", "ORDER_PICK_UP_DEBRIS_RESOURCES",
    "ORDER_DROP_OFF_RESOURCES", "ORDER_WAIT_ON_REPAIR", "ORDER_COLOCATE", "ORDER_CAMERA_MOVE", "ORDER_CAMERA_SET",
    "ORDER_EXIT_INTERIOR", "ORDER_ENTER_INTERIOR", "ORDER_UNDOCK_INTERIOR", "ORDER_DOCK_INTERIOR", "ORDER_GOSCAN",
    "ORDER_ATTACK", "ORDER_CAPITAL_ATTACK", "ORDER_WEAPONATTACK", "ORDER_WEAPONRESET", "ORDER_DEFEND",
    "ORDER_ESCORT", "ORDER_DEPLOYING", "ORDER_REATTACH", "ORDER_DEPLOYMINES", "ORDER_MINESWEEP",
    "ORDER_DEPLOY_SATELLITE", "ORDER_TOW", "ORDER_REQUEST_TOW_RETIRE", "ORDER_STEAL", "ORDER_REPAIR", "ORDER_HIDE",
    "ORDER_UNHIDE", "ORDER_EXTRACT_ARTIFACT", "ORDER_DROP_OFF_ARTIFACT", "ORDER_BUILD", "ORDER_DISMANTLE",
    "ORDER_DISMANTLE_RESEARCH", "ORDER_INCORPORATE", "ORDER_JUMP", "ORDER_SET_POSITION", "ORDER_CAMERA_TRACK",
    "ORDER_CAMERA_ORBIT", "ORDER_FAST_DOCK", "ORDER_FAST_UNDOCK", "ORDER_PARK",
};

const char* const kCommandNames[COMMAND_TYPE_COUNT] = {
    "COMMAND_NONE", "COMMAND_FREE", "COMMAND_FACE", "COMMAND_MOV", "COMMAND_EXPLODE", "COMMAND_CLOAK",
    "COMMAND_FOLLOW", "COMMAND_REACH", "COMMAND_GUARDING", "COMMAND_FOLLOW_CLOSE", "COMMAND_REACH_NAVPOINT",
    "COMMAND_TOW_REACH", "COMMAND_JOINFORMATION", "COMMAND_MOVETO", "COMMAND_GOTO", "COMMAND_RAM",
    "COMMAND_FLYTHROUGH1", "COMMAND_FLYTHROUGH2", "COMMAND_EVADE", "COMMAND_SHADOW", "COMMAND_APPROACH",
    "COMMAND_GUARD", "COMMAND_DEPLOYED", "COMMAND_ORBIT", "COMMAND_ORBIT_POSsnap_FACEno",
    "COMMAND_ORBIT_POSsnap_FACEsnap", "COMMAND_WAITON_ALIAS", "COMMAND_WAITON_FRAME", "COMMAND_WAITFOR_SECONDS",
    "COMMAND_WAITON_ENEMY", "COMMAND_WAITON_EXIT", "COMMAND_WAITON_HARVESTER", "COMMAND_REQUEST_UVANIM",
    "COMMAND_REQUEST_POWER", "COMMAND_REQUEST_IMPULSE", "COMMAND_REQUEST_OCCUPANCY", "COMMAND_REQUEST_VACANCY",
    "COMMAND_REQUEST_ATTACH", "COMMAND_REQUEST_MEMBERSHIP", "COMMAND_REQUEST_UNDOCK", "COMMAND_REQUEST_DOCK",
    "COMMAND_REQUEST_ENTER_INTERIOR", "COMMAND_REQUEST_EXIT_INTERIOR", "COMMAND_REQUEST_INIT_COLOCATE",
    "COMMAND_REQUEST_INIT_REACH_STAY", "COMMAND_REQUEST_REPAIR_FULL", "COMMAND_REQUEST_DROP_OFF_RESOURCES",
    "COMMAND_REQUEST_HARVEST_PICK_UP", "COMMAND_REQUEST_HARVEST_DROP_OFF",
    "COMMAND_REQUEST_HARVEST_DROP_OFF_RESOURCES", "COMMAND_PICK_UP_RESOURCES", "COMMAND_DROP_OFF_RESOURCES",
    "COMMAND_COLOCATE", "COMMAND_CAMERA_MOVE", "COMMAND_CAMERA_SET", "COMMAND_ATTACK", "COMMAND_CAPITAL_ATTACK",
    "COMMAND_WEAPONATTACK", "COMMAND_WEAPONRESET", "COMMAND_DEFEND", "COMMAND_ESCORT", "COMMAND_DEPLOYING",
    "COMMAND_DEPLOYMINES", "COMMAND_MINESWEEP", "COMMAND_DEPLOY_COMMANDO", "COMMAND_DEPLOY_SATELLITE",
    "COMMAND_TOW", "COMMAND_REQUEST_TOW_RETIRE", "COMMAND_EXTRACT_ARTIFACT", "COMMAND_DROP_OFF_ARTIFACT",
    "COMMAND_BUILD", "COMMAND_REPAIR", "COMMAND_STEAL", "COMMAND_DISMANTLE", "COMMAND_DISMANTLE_RESEARCH",
    "COMMAND_INCORPORATE", "COMMAND_OPEN_PORTAL", "COMMAND_SCAN", "COMMAND_SET_POSITION", "COMMAND_CAMERA_TRACK",
    "COMMAND_CAMERA_ORBIT", "COMMAND_FAST_DOCK", "COMMAND_FAST_UNDOCK", "COMMAND_FAST_FOLLOW", "COMMAND_PARK",
};

// Limits of the saved transform-AI block: a count beyond these is a broken record.
constexpr int32_t kMaxSavedMissions = 256;
constexpr int32_t kMaxSavedOrders = 256;
constexpr int32_t kMaxSavedCommands = 256;

}  // namespace

const char* pcMissionName(int type) { return type >= 0 && type < MISSION_TYPE_COUNT ? kMissionNames[type] : nullptr; }
const char* pcOrderName(int type) { return type >= 0 && type < ORDER_TYPE_COUNT ? kOrderNames[type] : nullptr; }
const char* pcCommandName(int type) { return type >= 0 && type < COMMAND_TYPE_COUNT ? kCommandNames[type] : nullptr; }

PlayAreaRecord g_PlayArea;
int32_t iLastAIIdentity = 1;
int32_t iNextCommandId = 0;
void vResetAIIdentities() { iLastAIIdentity = 1; }

// --- Commands, orders, missions -------------------------------------------------------

cssCommand::cssCommand(int32_t type) : Command(iNextCommandId++), iType(type) {
    if (iType < 0 || iType >= COMMAND_TYPE_COUNT) iType = COMMAND_NONE;
}

bool cssCommand::bUpd(float dt, cssTransformAI* object) {
    switch (iType) {
        case COMMAND_FREE:
            // Idle: brake and move.
            object->vUpdTranslationScaling(dt);
            object->cssWorldTransform::vUpdMotion(dt, nullptr);
            return false;
        default: {
            const bool done = qel::Installed<MissionPlanner>::get().bRunCommand(*this, dt, object);
            bFirstUpd = 0;
            return done;
        }
    }
}

namespace {
template <class T>
int32_t iAddPriority(const std::vector<T>& list, int32_t flow) {
    if (flow & FLOW_JOIN_HEAD) return list.empty() ? -1 : list.front().iPriority;
    if (flow & FLOW_JOIN_TAIL) return list.empty() ? -1 : list.back().iPriority;
    return list.empty() ? 0 : list.back().iPriority + 1;
}
}  // namespace

void cssOrder::vAddCommand(const cssCommand& c) {
    cssCommand copy = c;
    copy.iPriority = iAddPriority(commands, c.iCommandFlow);
    commands.push_back(copy);
}

namespace {
// One update of the current group of an order's commands or a mission's
// orders: the items of the head priority run; an item's operation decides
// how its report counts (1 ends the group, 2 holds it and leaves alone, 4
// counts as finishing while it runs, 8 repeats at the end); a finished group
// leaves except its protected items. True when the list is empty.
template <class Item, class Op, class Flow, class Run>
bool bUpdateGroup(std::vector<Item>& list, Op op, Flow flow, Run run) {
    if (list.empty()) return true;
    const int32_t current = list.front().iPriority;
    int finishing = 0, holding = 0;
    for (size_t i = 0; i < list.size();) {
        Item& item = list[i];
        if (item.iPriority != current || (flow(item) & FLOW_HELD)) {
            ++i;
            continue;
        }
        const bool done = run(item);
        const int32_t operation = op(list[i]);
        if (!done) {
            if (operation == 2) ++holding;
            if (operation == 4) ++finishing;
            ++i;
            continue;
        }
        if (operation == 2) {
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if (operation == 8) {
            Item again = list[i];
            again.bFirstUpd = 1;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            again.iPriority = list.empty() ? 0 : list.back().iPriority + 1;
            list.push_back(again);
            continue;
        }
        if (operation != 4) ++finishing;
        ++i;
    }
    if (finishing > 0 && holding == 0) {
        std::vector<Item> kept;
        for (Item& item : list)
            if (item.iPriority != current || (flow(item) & FLOW_PROTECTED)) kept.push_back(item);
        list.swap(kept);
    }
    return list.empty();
}
}  // namespace

bool cssOrder::bUpd(float dt, cssTransformAI* object) {
    return bUpdateGroup(
        commands, [](const cssCommand& c) { return c.iCommandOp; }, [](const cssCommand& c) { return c.iCommandFlow; },
        [&](cssCommand& c) { return c.bUpd(dt, object); });
}

void cssMission::vAddOrder(const cssOrder& o) {
    cssOrder copy = o;
    copy.iPriority = iAddPriority(orders, o.iOrderFlow);
    orders.push_back(copy);
}

bool cssMission::bUpd(float dt, cssTransformAI* object) {
    if (bUnplanned) {
        // Nobody plans this mission yet: it stays and the object drifts.
        object->cssWorldTransform::vUpdMotion(dt, nullptr);
        return false;
    }
    const bool empty = bUpdateGroup(
        orders, [](const cssOrder& o) { return o.iOrderOp; }, [](const cssOrder& o) { return o.iOrderFlow; },
        [&](cssOrder& o) { return o.bUpd(dt, object); });
    bFirstUpd = 0;
    return empty;
}

bool MissionPlanner::bPlan(cssMission& m, cssWorldTransform*, cssWorldTransform*, cssWorldTransform*,
                           cssTransformAI*) {
    if (m.iType == MISSION_FREE) {
        cssOrder o(ORDER_FREE);
        o.vAddCommand(cssCommand(COMMAND_FREE));
        m.vAddOrder(o);
        return true;
    }
    m.bUnplanned = 1;
    return true;
}

bool MissionPlanner::bRunCommand(cssCommand&, float dt, cssTransformAI* object) {
    // A command nobody runs yet: the object moves on.
    object->cssWorldTransform::vUpdMotion(dt, nullptr);
    return false;
}

std::shared_ptr<cssMission> prSharedFreeMission() {
    static const std::shared_ptr<cssMission> shared = [] {
        auto m = std::make_shared<cssMission>(MISSION_FREE);
        cssOrder o(ORDER_FREE);
        o.vAddCommand(cssCommand(COMMAND_FREE));
        m->vAddOrder(o);
        return m;
    }();
    return shared;
}

// --- The queue ---------------------------------------------------------------------------

cssTransformAI::cssTransformAI(int drawId, int) {
    iTransformType = 1;  // TRANSFORMTYPE_TRANSFORMAI
    if (drawId) iIdentity = ++iLastAIIdentity;
    prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

cssTransformAI::~cssTransformAI() { missions.clear(); }

cssTransformAI::Queue cssTransformAI::CloneQueue(const Queue& q) {
    Queue out;
    out.reserve(q.size());
    for (const auto& m : q) out.push_back(m == prSharedFreeMission() ? m : std::make_shared<cssMission>(*m));
    return out;
}

void cssTransformAI::vTakeOutFree() {
    const auto shared = prSharedFreeMission();
    missions.erase(std::remove_if(missions.begin(), missions.end(),
                                  [](const std::shared_ptr<cssMission>& m) { return m->iType == MISSION_FREE; }),
                   missions.end());
    (void)shared;
}

void cssTransformAI::vRefillFree() {
    if (missions.empty()) prGiveMission(MISSION_FREE, nullptr, nullptr, nullptr, 1, 1);
}

int cssTransformAI::iAddMission(std::shared_ptr<cssMission> m) {
    vTakeOutFree();
    if (m->iMissionFlow & FLOW_JOIN_HEAD)
        m->iPriority = missions.empty() ? -1 : missions.front()->iPriority;
    else if (m->iMissionFlow & FLOW_JOIN_TAIL)
        m->iPriority = missions.empty() ? -1 : missions.back()->iPriority;
    else
        m->iPriority = missions.empty() ? 0 : missions.back()->iPriority + 1;
    missions.push_back(std::move(m));
    return static_cast<int>(missions.size()) - 1;
}

void cssTransformAI::vInsertMission(std::shared_ptr<cssMission> m, int32_t priority) {
    vTakeOutFree();
    if (missions.empty()) priority = 0;
    if (m->iMissionFlow & FLOW_JOIN_HEAD) priority = missions.empty() ? -1 : missions.front()->iPriority;
    if (m->iMissionFlow & FLOW_JOIN_TAIL) priority = missions.empty() ? -1 : missions.back()->iPriority;
    const int32_t last = iGetLastPriority();
    if (last >= 0 && priority < last) {
        priority = std::max(priority, iGetCurrentPriority());
        m->iPriority = priority;
        size_t index = 0;
        while (index < missions.size() && missions[index]->iPriority < priority) ++index;
        if (priority == iGetCurrentPriority()) {
            for (size_t k = index; k < missions.size(); ++k)
                if (!(missions[k]->iMissionFlow & FLOW_JOIN_HEAD)) missions[k]->iPriority += 1;
            while (index < missions.size() && (missions[index]->iMissionFlow & FLOW_JOIN_HEAD)) ++index;
        } else {
            for (size_t k = index; k < missions.size(); ++k) missions[k]->iPriority += 1;
        }
        missions.insert(missions.begin() + static_cast<std::ptrdiff_t>(index), std::move(m));
        return;
    }
    cssMission* raw = m.get();
    iAddMission(std::move(m));
    if (priority <= last + 1) raw->iPriority = priority;
}

int cssTransformAI::iRemoveMissionAt(int index, bool force) {
    if (index < 0 || index >= iMissionCount() || !missions[static_cast<size_t>(index)]) return index;
    const auto& m = missions[static_cast<size_t>(index)];
    if ((m->iMissionFlow & FLOW_PROTECTED) && !force) return index;
    missions.erase(missions.begin() + index);
    if (missions.empty()) {
        vRefillFree();
    } else if (missions.size() >= 2) {
        int32_t lowest = 9999999;
        bool any = false;
        for (const auto& q : missions) {
            if (q->iMissionFlow & FLOW_JOIN_HEAD)
                any = true;
            else
                lowest = std::min(lowest, q->iPriority);
        }
        if (any)
            for (const auto& q : missions)
                if (q->iMissionFlow & FLOW_JOIN_HEAD) q->iPriority = lowest;
    }
    return index;
}

void cssTransformAI::vRemoveMission(cssMission* m, bool force) {
    for (int i = 0; i < iMissionCount(); ++i)
        if (missions[static_cast<size_t>(i)].get() == m) {
            iRemoveMissionAt(i, force);
            return;
        }
}

void cssTransformAI::vClearMissions(bool all) {
    if (all) {
        missions.clear();
        return;
    }
    for (size_t i = missions.size(); i-- > 0;)
        if (!(missions[i]->iMissionFlow & FLOW_PROTECTED)) missions.erase(missions.begin() + static_cast<std::ptrdiff_t>(i));
    if (!missions.empty()) {
        const int32_t head = missions.front()->iPriority;
        if (head != 0)
            for (const auto& m : missions) m->iPriority -= head;
    }
}

cssMission* cssTransformAI::prGiveMission(int32_t type, cssWorldTransform* t1, cssWorldTransform* t2,
                                          cssWorldTransform* t3, int bReplace, int bCheck) {
    if (iTransformType >= 3 && bCheck && !bCanTakeOrder(type)) return nullptr;
    bool clear = true;
    if (!bReplace && !missions.empty() && missions.front()->iType != MISSION_FREE &&
        !prFindCurrentMission(MISSION_BELONG))
        clear = false;
    bool marking = false;
    if (clear) {
        // Leaving a formation belongs to the formation code (not built yet).
        marking = !missions.empty() && missions.front()->iMissionSource == 1;
        vClearMissions(false);
    }
    if ((type == MISSION_FREE || type == MISSION_DEFEND) && missions.size() == 1 &&
        missions.front()->iType == MISSION_DEFEND)
        return missions.front().get();
    std::shared_ptr<cssMission> m;
    if (type == MISSION_FREE) {
        m = prSharedFreeMission();
    } else {
        if (type == MISSION_HARVEST && iTransformType == 4) type = MISSION_ESCORT_HARVEST;
        m = std::make_shared<cssMission>(type);
        MissionPlanner& planner = qel::Installed<MissionPlanner>::get();
        if (!planner.bPlan(*m, t1, t2, t3, this)) {
            const int32_t requested = m->iType;
            *m = cssMission(MISSION_NONE);
            m->bFailed = 1;
            planner.bPlan(*m, nullptr, nullptr, nullptr, this);
            if (requested == MISSION_ATTACK || requested == MISSION_DEFEND) m->iType = requested;
        }
        if (type == MISSION_DEFEND) m->vSetFlow(FLOW_JOIN_HEAD | FLOW_PROTECTED, true);
    }
    cssMission* raw = m.get();
    iAddMission(std::move(m));
    if (marking && type != MISSION_FREE && type != MISSION_PATROL && type != MISSION_AUTOSCAN &&
        type != MISSION_RESCANDEBRIS && type != MISSION_SCANDEBRIS && type != MISSION_HARVEST)
        missions.front()->iMissionSource = 2;
    return raw;
}

cssMission* cssTransformAI::pGetMission(int index) const {
    return index >= 0 && index < iMissionCount() ? missions[static_cast<size_t>(index)].get() : nullptr;
}

cssMission* cssTransformAI::prFindMission(int32_t type) const {
    for (const auto& m : missions)
        if (m->iType == type) return m.get();
    return nullptr;
}

cssMission* cssTransformAI::prFindCurrentMission(int32_t type) const {
    const int32_t p = iGetCurrentPriority();
    for (const auto& m : missions) {
        if (m->iPriority != p) break;
        if (m->iType == type) return m.get();
    }
    return nullptr;
}

cssOrder* cssTransformAI::prFindOrder(int32_t type) const {
    for (const auto& m : missions)
        for (cssOrder& o : m->orders)
            if (o.iType == type) return &o;
    return nullptr;
}

namespace {
// The first non-null answer of f over the current orders of the current missions.
template <class F>
auto pFirstOfActiveOrders(const cssTransformAI::Queue& missions, F f) -> decltype(f(std::declval<cssOrder&>())) {
    if (missions.empty()) return nullptr;
    const int32_t p = missions.front()->iPriority;
    for (const auto& m : missions) {
        if (m->iPriority != p) break;
        if (m->orders.empty()) continue;
        const int32_t op = m->orders.front().iPriority;
        for (cssOrder& o : m->orders) {
            if (o.iPriority != op) break;
            if (auto* found = f(o)) return found;
        }
    }
    return nullptr;
}
}  // namespace

cssOrder* cssTransformAI::prFindActiveOrder(int32_t type) const {
    return pFirstOfActiveOrders(missions, [type](cssOrder& o) { return o.iType == type ? &o : nullptr; });
}

cssCommand* cssTransformAI::prFindCommand(int32_t type) const {
    for (const auto& m : missions)
        for (cssOrder& o : m->orders)
            for (cssCommand& c : o.commands)
                if (c.iType == type) return &c;
    return nullptr;
}

cssCommand* cssTransformAI::prFindActiveCommand(int32_t type) const {
    return pFirstOfActiveOrders(missions, [type](cssOrder& o) -> cssCommand* {
        if (o.commands.empty()) return nullptr;
        const int32_t cp = o.commands.front().iPriority;
        for (cssCommand& c : o.commands) {
            if (c.iPriority != cp) break;
            if (c.iType == type) return &c;
        }
        return nullptr;
    });
}

cssCommand* cssTransformAI::pGetCurrentCommand() {
    if (missions.empty() || missions[0]->orders.empty() || missions[0]->orders[0].commands.empty()) return nullptr;
    return &missions[0]->orders[0].commands[0];
}

const char* cssTransformAI::pGetCurrentCommandName() {
    const cssCommand* c = pGetCurrentCommand();
    return c ? c->pGetName() : nullptr;
}

const char* cssTransformAI::pGetCurrentOrderName() {
    if (missions.empty() || missions[0]->orders.empty()) return nullptr;
    return missions[0]->orders[0].pGetName();
}

const char* cssTransformAI::pGetCurrentMissionName() { return missions.empty() ? nullptr : missions[0]->pGetName(); }

void cssTransformAI::vUpd(float dt) { vUpdMissions(dt, nullptr); }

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
    if (missions.size() > 1 && missions[0]->iType == MISSION_FREE && missions[1]->iMissionOp == 1)
        iRemoveMissionAt(0, false);
    int32_t current = iGetCurrentPriority();
    bool changed = false;
    int finishing = 0, holding = 0, handled = 0;
    int32_t lastType = -1;
    // Walk a snapshot: a mission may change the queue while it runs.
    for (size_t i = 0; i < missions.size();) {
        std::shared_ptr<cssMission> m = missions[i];
        if (m->iPriority != current) {
            ++i;
            continue;
        }
        if ((m->iMissionFlow & FLOW_JOIN_HEAD) && i + 1 < missions.size() && missions[i + 1]->iPriority != current) {
            m->iPriority = missions[i + 1]->iPriority;
            current = m->iPriority;
            changed = true;
            continue;
        }
        if (m->iMissionFlow & FLOW_HELD) {
            if (i == 0 && missions.size() == 1) {
                vUpdTranslationScaling(dt);
                cssWorldTransform::vUpdMotion(dt, nullptr);
            }
            ++i;
            continue;
        }
        const bool done = m->bUpd(dt, this);
        lastType = m->iType;
        ++handled;
        if (bDestroyed) return;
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
        if (m->iMissionOp == 8) {
            for (auto it = missions.begin(); it != missions.end(); ++it)
                if (it->get() == m.get()) {
                    missions.erase(it);
                    break;
                }
            m->iPriority = missions.empty() ? 0 : missions.back()->iPriority + 1;
            missions.push_back(m);
            continue;
        }
        if (m->iMissionOp == 2) {
            const size_t before = missions.size();
            iRemoveMissionAt(static_cast<int>(i), false);
            if (missions.size() >= before) ++i;
            continue;
        }
        if (m->iMissionOp != 4) ++finishing;
        ++i;
    }
    if (handled == 0) cssWorldTransform::vUpdMotion(dt, frame);
    if (finishing > 0 && holding == 0) {
        const int32_t p = changed ? current : iGetCurrentPriority();
        for (size_t i = 0; i < missions.size();) {
            if (missions.size() == 1 && missions[0]->iType == MISSION_FREE) break;
            if (missions[i]->iPriority == p && !(missions[i]->iMissionFlow & FLOW_PROTECTED)) {
                iRemoveMissionAt(static_cast<int>(i), false);
                continue;
            }
            ++i;
        }
        if (!missions.empty()) vOnTaskDone(lastType);
    }
    if (missions.empty()) return;
    vKeepInPlayArea();
    bUpdateBody();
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

void cssTransformAI::vPushCommand(int32_t type, int32_t facing) {
    auto m = std::make_shared<cssMission>(MISSION_CAMERA_MOVE);
    cssOrder o(ORDER_CAMERA_MOVE);
    cssCommand c(type);
    c.iFacing = facing;
    o.vAddCommand(c);
    m->vAddOrder(o);
    vTakeOutFree();
    for (const auto& q : missions) q->iPriority += 1;
    m->iPriority = 0;
    missions.insert(missions.begin(), std::move(m));
}

void cssTransformAI::vPopMission() {
    if (!missions.empty()) missions.erase(missions.begin());
    vRefillFree();
}

// --- The saved blocks -----------------------------------------------------------------------

namespace {
constexpr int32_t kAIBlockVersion = 2;
constexpr int32_t kMissionVersion = 1;

int iFindName(const char* const* table, int count, const char* name) {
    for (int i = 0; i < count; ++i)
        if (std::strcmp(table[i], name) == 0) return i;
    return count;
}

// A saved type: its number and its name. The name decides; a number that
// disagrees warns that the save is out of step, an unknown name gives none (0).
int iReadTypeByName(cssStream& s, const char* const* table, int count) {
    int32_t type = 0;
    char name[64];
    s >> type >> name;
    const int found = iFindName(table, count, name);
    if (found != type) vWarnSaveOutOfSync();
    return found < count ? found : 0;
}

// The order record: its operation, flow and first-update flag, then its
// commands (type by name, priority, operation, flow, id, steering point).
void vSaveOrder(cssStream& s, const cssOrder& o) {
    s << " iOrderOp: " << o.iOrderOp << " iOrderFlow: " << o.iOrderFlow << " bFirstUpd: " << o.bFirstUpd << "\n";
    s << " nbCommands: " << static_cast<int32_t>(o.commands.size()) << "\n";
    for (const cssCommand& c : o.commands) {
        s << " iCommand: " << c.iType << "  CommandName: \"" << c.pGetName() << "\"\n";
        s << " Command: " << c.Command << " iPriority: " << c.iPriority << " iCommandOp: " << c.iCommandOp
          << " iCommandFlow: " << c.iCommandFlow << " bDoCheckLevel: " << c.bDoCheckLevel
          << " bFirstUpd: " << c.bFirstUpd << " iFacing: " << c.iFacing << " rPoint: " << c.rPoint
          << " fRadius: " << c.fRadius << "\n";
    }
}

bool bLoadOrder(cssStream& s, cssOrder& o) {
    int32_t n = 0;
    s >> o.iOrderOp >> o.iOrderFlow >> o.bFirstUpd >> n;
    if (s.bFailed() || n < 0 || n > kMaxSavedCommands) return false;
    for (int32_t k = 0; k < n; ++k) {
        cssCommand c(iReadTypeByName(s, kCommandNames, COMMAND_TYPE_COUNT));
        --iNextCommandId;  // the saved id replaces the one drawn
        s >> c.Command >> c.iPriority >> c.iCommandOp >> c.iCommandFlow >> c.bDoCheckLevel >> c.bFirstUpd >>
            c.iFacing >> c.rPoint >> c.fRadius;
        if (s.bFailed()) return false;
        if (c.Command >= iNextCommandId) iNextCommandId = c.Command + 1;
        o.commands.push_back(c);
    }
    return true;
}
}  // namespace

void cssTransformAI::vSaveAI(cssStream& s) {
    s << kAIBlockVersion << "\n";
    s << " acName " << "\"" << acName << "\"" << "\n";
    s << " bIsClickable " << bIsClickable << "\n";
    s << " iIdentity " << iIdentity << "\n";
    s << " iPause " << iPause << "\n";
    s << " fRotAccOrg " << fRotAccOrg << "\n";
    s << " fRotSpdOrg " << fRotSpdOrg << "\n";
    cssWorldTransform::vDump(s);
}

bool cssTransformAI::bLoadAI(cssStream& s) {
    int32_t v = 0, clickable = 0, identity = 0, pause = iPause;
    float acc = fRotAccOrg, spd = fRotSpdOrg;
    char name[sizeof acName];
    s >> v;
    if (s.bFailed()) return false;
    bCheckSaveVersion(v, kAIBlockVersion);
    s >> name >> clickable >> identity;
    if (v >= 2) s >> pause >> acc >> spd;
    if (s.bFailed()) return false;
    std::memcpy(acName, name, sizeof acName);
    bIsClickable = clickable;
    iIdentity = identity;
    if (iLastAIIdentity <= identity) iLastAIIdentity = identity + 1;
    iPause = pause;
    fRotAccOrg = acc;
    fRotSpdOrg = spd;
    cssWorldTransform::vLoad(s);
    return !s.bFailed();
}

void cssTransformAI::vSaveMissions(cssStream& s) const {
    s << " \"v01\" ";
    s << " MissionNumber: " << static_cast<int32_t>(missions.size()) << " \n";
    for (const auto& m : missions) {
        s << "  MissionID: " << m->iType << " ";
        s << "  MissionName: \"" << m->pGetName() << "\"" << "\n";
        s << kMissionVersion << "\n";
        s << " iPriority: " << m->iPriority << "\n ";
        s << " iMissionOp: " << m->iMissionOp << "\n ";
        s << " iMissionFlow: " << m->iMissionFlow << "\n";
        s << " bFirstUpd: " << m->bFirstUpd << "\n ";
        s << " nbOrders: " << static_cast<int32_t>(m->orders.size()) << "\n";
        s << " iMissionSource: " << m->iMissionSource << "\n";
        s << " bUnplanned: " << m->bUnplanned << "\n";
        for (const cssOrder& o : m->orders) {
            s << " iOrder: " << o.iType << "  OrderName: \"" << o.pGetName() << "\"" << "\n";
            s << " iPriority: " << o.iPriority << " ";
            vSaveOrder(s, o);
        }
    }
}

bool cssTransformAI::bLoadMissions(cssStream& s, bool clear) {
    char tag[8];
    int32_t count = 0;
    s >> tag >> count;
    if (s.bFailed() || count > kMaxSavedMissions) return false;
    Queue loaded;
    for (int32_t i = 0; i < count; ++i) {
        int32_t version = 0, orders = 0;
        auto m = std::make_shared<cssMission>(iReadTypeByName(s, kMissionNames, MISSION_TYPE_COUNT));
        s >> version;
        bCheckSaveVersion(version, kMissionVersion);
        s >> m->iPriority >> m->iMissionOp >> m->iMissionFlow >> m->bFirstUpd >> orders >> m->iMissionSource >>
            m->bUnplanned;
        if (s.bFailed() || orders < 0 || orders > kMaxSavedOrders) return false;
        for (int32_t j = 0; j < orders; ++j) {
            cssOrder o(iReadTypeByName(s, kOrderNames, ORDER_TYPE_COUNT));
            s >> o.iPriority;
            if (!bLoadOrder(s, o)) return false;
            m->orders.push_back(std::move(o));
        }
        const bool shared = m->iType == MISSION_FREE && m->orders.size() == 1 && !m->bUnplanned;
        loaded.push_back(shared ? prSharedFreeMission() : std::move(m));
    }
    if (s.bFailed()) return false;
    if (clear) vClearMissions(true);
    for (auto& m : loaded) {
        if (m == prSharedFreeMission()) {
            iAddMission(m);
            continue;
        }
        const int32_t priority = m->iPriority;
        cssMission* raw = m.get();
        vInsertMission(std::move(m), priority);
        raw->iPriority = priority;
    }
    vRefillFree();
    return true;
}
