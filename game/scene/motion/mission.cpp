/*
 * Runs a mission as a list of orders in ascending priority, where the orders sharing the head's
 * priority form the group at work. The constructor with targets has the installed planner fill the
 * list; the loader's leaves it empty for vLoad. bUpd runs the current group, drops it when it has
 * finished and returns true once no order is left. Adding and removing orders goes through the
 * shared listrules functions. Saving writes the mission's record and then its orders, and loading
 * reads both aside before it replaces anything.
 */
#include "game/scene/motion/mission.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/foundation/record.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/idleentries_load.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/transformai_lists.h"
#include "game/scene/motion/transformai_registry.h"

namespace {
// The limit of the saved order list: a count beyond it is a broken record.
constexpr int32_t kMaxSavedOrders = 256;
// A pooled mission keeps its emptied order list for its next life.
idleload::ListStash<cssOrder> g_OrderLists;

// Only the getter of a computed field: the record has no setter for it, so on loading vLoad takes
// the count from the values read.
int32_t iSavedOrderCount(const cssMission& m) { return static_cast<int32_t>(m.orders.size()); }

// The mission's record (version 1): its own fields with the count of the
// order entries that follow it, each entry the order's type, name and
// priority and then the order's own record.
const qel::RecordDescription<cssMission>& MissionRecord() {
    using M = cssMission;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    // The sequence here is the saved layout. Counting from 0, nbOrders is value 4, which
    // kSavedOrderCountField must match if a field is added or moved.
    static const qel::RecordDescription<M> d(
        1, {field<&M::iPriority>(" iPriority: ", E), field<&M::iMissionOp>("  iMissionOp: ", E),
            field<&M::iMissionFlow>("  iMissionFlow: ", E), field<&M::bFirstUpd>(" bFirstUpd: ", E),
            qel::computed<&iSavedOrderCount, nullptr>("  nbOrders: ", E),
            field<&M::iMissionSource>(" iMissionSource: ", E)});
    return d;
}
// Where the count of order entries stands among the record's values.
constexpr size_t kSavedOrderCountField = 4;
}  // namespace

cssMission::cssMission(int32_t type) {
    ++g_BehaviourTallies.iMissionsMade;
    ++g_BehaviourTallies.iMissionsLive;
    // A type outside the table, such as -1 or MISSION_TYPE_COUNT itself, becomes MISSION_FREE.
    iType = type < 0 || type >= MISSION_TYPE_COUNT ? MISSION_FREE : type;
    pcName = pcMissionName(iType);
    orders.raw() = g_OrderLists.Take(POOL_MISSION, 4);
}

cssMission::cssMission(int32_t type, const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3,
                       cssTransformAI* body)
    : cssMission(type) {
    // The delegated constructor has already set the type and taken a list, so the planner receives
    // an empty but complete mission.
    vPlan(t1, t2, t3, body);
}

void cssMission::vPlan(const cssTargetArg& t1, const cssTargetArg& t2, const cssTargetArg& t3, cssTransformAI* body) {
    MissionPlanner& planner = qel::Installed<MissionPlanner>::get();
    // The planner reads the type from the mission itself, so iType has to change before the second
    // call. Orders left by the first attempt are cleared so that they don't mix with the new plan,
    // and bFailed stays set to tell the two outcomes apart.
    if (!planner.bPlan(*this, t1, t2, t3, body)) {
        bFailed = 1;
        vClearOrders(true);
        bUnplanned = 0;
        iType = MISSION_NONE;
        planner.bPlan(*this, {}, {}, {}, body);
    }
    pcName = pcMissionName(iType);
}

cssMission::~cssMission() {
    if (iType == MISSION_AUTOSCAN) ++g_BehaviourTallies.iAutoScanDestroyed;
    // The orders have to go before the list is given back: the stash only drops the pointers it
    // finds and destroys nothing.
    listrules::vClear(orders.raw(), true);
    --g_BehaviourTallies.iMissionsLive;
    g_OrderLists.vGiveBack(POOL_MISSION, orders.raw());
}

// Changes the type and its name only; orders planned for the former type stay in the list.
void cssMission::vSetType(int32_t type) {
    iType = type;
    pcName = pcMissionName(type);
}

void cssMission::vSetFlow(int32_t mask, cssTransformAI*, int set) {
    // With flow 5 and mask 4, clearing gives 1 and setting again gives 5.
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

// Searches the head's group only: with priorities 0, 0, 1 it stops at the third order. On an empty
// list the loop doesn't run, whatever the head priority reads as.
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

// Returns the order standing at the index after the removal, not the removed one: taking index 1
// out of A, B, C gives C.
cssOrder* cssMission::prRemoveOrderAt(int index) {
    listrules::bRemoveAt(orders.raw(), index, true);
    return orders.ptr(static_cast<size_t>(index < 0 ? orders.size() : index));
}

void cssMission::vRemoveOrdersOfPriority(int32_t priority) {
    auto& l = orders.raw();
    for (size_t i = 0; i < l.size();) {
        // A removal moves the next order into slot i, so i stays. A refused removal must step on,
        // or the loop would never end.
        if (l[i]->iPriority == priority && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
        ++i;
    }
}

void cssMission::vClearOrders(bool all) { listrules::vClear(orders.raw(), all); }

bool cssMission::bUpd(float dt, cssTransformAI* body, int) {
    // Done ahead of the early return, so even the update of an unplanned mission clears the shared
    // free mission's source.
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
        // An order may raise its own priority while it updates. The loop then follows it to its
        // new place and goes on with that group: from 0 to 1, cur becomes 1. If the order is no
        // longer in the list, the pass ends.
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
                // The order may change place here, so i stays and the slot is looked at again. The
                // restarted list keeps the order from running twice in one update, and the loop
                // from spinning on it if it did not move.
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
    // One finished order of the default kind ends the whole group, even beside unfinished ones,
    // unless an order with op 2 is still running. A done and B unfinished, both op 1, are both
    // dropped; with an unfinished op 2 order beside them the group stays.
    if (finishing > 0 && holding == 0) {
        const int32_t p = changed ? cur : listrules::iHead(l);
        for (size_t i = 0; i < l.size();) {
            if (l[i]->iPriority == p && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
            ++i;
        }
    }
    // A planned mission without orders is therefore over at its first update.
    return l.empty() || !l.front();
}

void cssMission::vSave(cssStream& s) const {
    MissionRecord().vDump(*this, s);
    for (const cssOrder& o : orders) {
        s << " iOrder: " << o.iType << "  OrderName: \"" << o.pGetName() << "\"\n";
        s << " iPriority: " << o.iPriority << " ";
        o.vSave(s);
    }
}

cssOrder* cssMission::prReadOrder(cssStream& s, int32_t& priority) {
    int32_t saved = 0;
    char name[64];
    s >> saved >> name >> priority;
    if (s.bFailed()) return nullptr;
    int type = iFindOrderName(name);
    // The name decides the type and the saved number is only compared with it, so a save still
    // loads after the type numbers have shifted.
    if (type != saved) vWarnSaveOutOfSync();
    if (type >= ORDER_TYPE_COUNT) {
        vBehaviourReport("Saved mission %s: unknown order \"%s\"; the load is refused", pGetName(), name);
        s.vSetFailed();
        return nullptr;
    }
    cssOrder* o = nullptr;
    const OrderRow& row = *pOrderRow(type);
    // A shared row stands for the one shared free order, which is loaded in place instead of
    // making a new one.
    if (row.eRecord == SavedRecord::Shared) {
        o = idleload::prLoadShared(prSharedFreeOrder(), s);
    } else {
        o = row.pMake ? row.pMake(type, priority) : new cssOrder(type, priority);
        o->vLoad(s);
    }
    if (s.bFailed()) {
        vDestroyEntry(o);
        return nullptr;
    }
    return o;
}

void cssMission::vTakeOrder(cssOrder* o, int32_t priority) {
    // A refused insert leaves the order with the caller, so it is destroyed here.
    if (!bInsertMission(o, priority)) {
        vDestroyEntry(o);
        return;
    }
    // Set after the insert, so that the saved priority stands whatever the insert assigned.
    o->iPriority = priority;
}

bool cssMission::bLoadOrder(cssStream& s) {
    int32_t priority = 0;
    cssOrder* o = prReadOrder(s, priority);
    if (!o) return false;
    vTakeOrder(o, priority);
    return true;
}

// The record doesn't hold the type, so the mission must already have its saved type when this is
// called.
void cssMission::vLoad(cssStream& s) {
    int32_t version = 0;
    s >> version;
    bCheckSaveVersion(version, 1);
    // A version no writer produced reads as the current one.
    if (version < 1) version = MissionRecord().iVersion();
    std::vector<qel::RecordValue> values;
    if (!MissionRecord().bReadValues(s, version, values, this)) return;
    const int32_t n = std::get<int32_t>(values[kSavedOrderCountField]);
    // Checked before the reserve, where a negative count would turn into a huge size. 256 orders
    // load, 257 are refused.
    if (n < 0 || n > kMaxSavedOrders) {
        vBehaviourReport("Saved mission %s: %d orders; the load is refused", pGetName(), n);
        s.vSetFailed();
        return;
    }
    // The orders are read into a list of their own: a refused entry leaves
    // the mission, its fields and its orders as they were.
    std::vector<std::pair<cssOrder*, int32_t>> loaded;
    loaded.reserve(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        int32_t priority = 0;
        cssOrder* o = prReadOrder(s, priority);
        if (!o) {
            for (const auto& [entry, p] : loaded) vDestroyEntry(entry);
            return;
        }
        loaded.emplace_back(o, priority);
    }
    // From here on nothing can refuse the load: the fields are stored, the old orders go, and the
    // new ones enter in their saved sequence.
    MissionRecord().vStoreValues(*this, version, values);
    vClearOrders(true);
    for (const auto& [o, priority] : loaded) vTakeOrder(o, priority);
    // An empty list alone would end the mission at its next update; the flag, which the record
    // doesn't hold, keeps a type without a planner queued.
    bUnplanned = n == 0 && qel::Installed<MissionPlanner>::get().bIsUnplanned(iType) ? 1 : 0;
}
