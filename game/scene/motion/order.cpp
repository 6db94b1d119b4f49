/*
 * Runs the commands of one mission step in groups of equal priority, lowest first. bUpd updates
 * the group at the head of the list and, once the group is over, removes its commands so that the
 * next priority comes to the head; an emptied list ends the order. The order owns its commands,
 * and most changes to the list go through listrules, which depends on ascending priority. Saving
 * writes the order's fields and a count, then one entry per command; loading reads all of that
 * before it changes the order.
 */
#include "game/scene/motion/order.h"

#include <algorithm>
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
// The limit of the saved command list: a count beyond it is a broken record.
constexpr int32_t kMaxSavedCommands = 256;
// A pooled order keeps its emptied command list for its next life.
idleload::ListStash<cssCommand> g_CommandLists;

int32_t iSavedCommandCount(const cssOrder& o) { return static_cast<int32_t>(o.commands.size()); }

// The order's record (version 1): its own fields and the count of the
// command entries that follow it, each entry the command's type, name, id
// and priority and then the command's own record.
const qel::RecordDescription<cssOrder>& OrderRecord() {
    using O = cssOrder;
    using qel::field;
    constexpr unsigned E = qel::kRecordEndsLine;
    // The command count must stay the last field, because vLoad takes it from the end of the
    // values read.
    static const qel::RecordDescription<O> d =
        qel::RecordDescription<O>(1, {field<&O::iPriority>("  iPriority: ", E), field<&O::iOrderOp>("  iOrderOp: ", E),
                                      field<&O::iOrderFlow>("  iOrderFlow: ", E), field<&O::bFirstUpd>("  bFirstUpd ", E),
                                      qel::computed<&iSavedCommandCount, nullptr>(" nbCommand: ", E)})
            .lead(" ");
    return d;
}
}  // namespace

cssOrder::cssOrder(int32_t type, int32_t priority) : iPriority(priority) {
    ++g_BehaviourTallies.iOrdersMade;
    ++g_BehaviourTallies.iOrdersLive;
    // A type outside the table falls back to ORDER_FREE, so the name lookup below gets a valid
    // index; -1 ends up there, for example.
    iType = type < 0 || type >= ORDER_TYPE_COUNT ? ORDER_FREE : type;
    pcName = pcOrderName(iType);
    commands.raw() = g_CommandLists.Take(POOL_ORDER, 32);
}

cssOrder::~cssOrder() {
    if (iType == ORDER_JOINFORMATION) ++g_BehaviourTallies.iJoinFormationDestroyed;
    // The commands must go before the list is given back, since the stash hands the list to a
    // later order.
    listrules::vClear(commands.raw(), true);
    --g_BehaviourTallies.iOrdersLive;
    g_CommandLists.vGiveBack(POOL_ORDER, commands.raw());
}

void cssOrder::vSetType(int32_t type) {
    iType = type;
    pcName = pcOrderName(type);
}

void cssOrder::vSetFlow(int32_t mask, cssTransformAI*, int set) {
    // Only the bits in the mask change: a flow of 5 with mask 4 cleared becomes 1.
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
        // The list ascends, so the first other priority ends the active group; with priorities 1,
        // 1, 3 only the first two commands are looked at.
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
    // A null command is turned away even if the list holds an empty slot that would match it.
    if (c && at != l.end()) listrules::bRemoveAt(l, static_cast<int>(at - l.begin()), force);
}

cssCommand* cssOrder::prRemoveCommandAt(int index) {
    listrules::bRemoveAt(commands.raw(), index, false);
    // Returns what stands at the index after the removal, not the command removed: taking index 1
    // out of A, B, C gives C. If the removal is refused, the same command comes back.
    return commands.ptr(static_cast<size_t>(index < 0 ? commands.size() : index));
}

void cssOrder::vRemoveCommandsOfType(int32_t type) {
    auto& l = commands.raw();
    for (size_t i = 0; i < l.size();) {
        // A removal moves the next command into slot i, so the index advances only when nothing
        // was removed; a refused removal is stepped over.
        if (l[i]->iType == type && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
        ++i;
    }
}

int cssOrder::iRequeueCommand(cssCommand* c) {
    auto& l = commands.raw();
    auto at = std::find(l.begin(), l.end(), c);
    // Erases the pointer only; the command lives on and is appended again at the tail.
    if (at != l.end()) l.erase(at);
    return listrules::iAppend(l, c);
}

bool cssOrder::bUpd(float dt, cssTransformAI* body, int value) {
    auto& l = commands.raw();
    if (l.empty()) return true;
    // An empty first slot gives -1, and the loop below then does not run.
    int32_t cur = l.front() ? l.front()->iPriority : -1;
    // One finished command is enough to end the group, but a single holding one prevents it.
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
        // Such a command moves up to the next group instead of running alone: with A at 1 and B at
        // 3, A becomes 3, is visited again under the new priority, and both run in this update.
        if ((c->iCommandFlow & FLOW_JOIN_HEAD) && i + 1 < l.size() && l[i + 1] && l[i + 1]->iPriority > cur) {
            c->iPriority = l[i + 1]->iPriority;
            cur = c->iPriority;
            changed = true;
            continue;
        }
        // A held command is not updated and counts neither as finished nor as holding, so it
        // cannot keep its group alive.
        if (c->iCommandFlow & FLOW_HELD) {
            ++i;
            continue;
        }
        const bool done = c->bUpd(dt, body, 0);
        if (c->iPriority > cur) {
            cur = c->iPriority;
            changed = true;
            // The command raised its own priority while it was updated, so its place is looked up
            // again; if it has left the list, the walk ends.
            auto at = std::find(l.begin(), l.end(), c);
            i = static_cast<size_t>(at - l.begin());
            if (i >= l.size()) break;
        }
        // While still running, op 2 keeps the group alive and op 4 lets it end; a running command
        // with another op does not count either way.
        if (!done) {
            if (c->iCommandOp == 2) ++holding;
            if (c->iCommandOp == 4) ++finished;
            ++i;
            continue;
        }
        switch (c->iCommandOp) {
            case 8:
                // When this reports true the command is not repeated: it loses its protection and
                // counts as finished. Otherwise it restarts at the tail, and i stays because the
                // next command has moved into its slot.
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
                // A finished op 2 command leaves at once, without waiting for the group, unless it
                // is protected.
                if (c->iCommandFlow & FLOW_PROTECTED)
                    ++i;
                else
                    listrules::bRemoveAt(l, static_cast<int>(i), false);
                break;
            case 4: ++i; break;
            // Any other op ends the group when done, along with members still running. If an op 2
            // command is still holding, the done one stays listed and is updated again next time.
            default:
                ++finished;
                ++i;
                break;
        }
    }
    if (finished > 0 && holding == 0) {
        // If a command raised the priority during the walk, the raised group is the one to clear,
        // which need not be the one at the head.
        const int32_t p = changed ? cur : listrules::iHead(l);
        for (size_t i = 0; i < l.size();) {
            if (l[i]->iPriority == p && listrules::bRemoveAt(l, static_cast<int>(i), false)) continue;
            ++i;
        }
    }
    return l.empty() || !l.front();
}

void cssOrder::vSave(cssStream& s) const {
    OrderRecord().vDump(*this, s);
    for (const cssCommand& c : commands) {
        // Type, name, id and priority must keep this order, as prLoadCommand reads them back in
        // the same sequence.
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
    // The name decides which class is built; the saved number is only compared with it, and a
    // mismatch warns without stopping the load.
    if (type != saved) vWarnSaveOutOfSync();
    const CommandRow& row = *pCommandRow(type);
    if (row.eRecord == SavedRecord::Shared) return idleload::prLoadShared(prSharedFreeCommand(), s);
    const CommandLoadConstructor make = row.pMake;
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
    int32_t version = 0;
    s >> version;
    bCheckSaveVersion(version, 1);
    // A version no writer produced reads as the current one.
    if (version < 1) version = OrderRecord().iVersion();
    std::vector<qel::RecordValue> values;
    // The values are only collected here and stored further down, after every command has been
    // read.
    if (!OrderRecord().bReadValues(s, version, values, this)) return;
    const int32_t n = std::get<int32_t>(values.back());
    if (n < 0 || n > kMaxSavedCommands) {
        vBehaviourReport("Saved order %s: %d commands; the load is refused", pGetName(), n);
        s.vSetFailed();
        return;
    }
    // The commands are read into a list of their own: a refused entry leaves
    // the order, its fields and its commands as they were.
    std::vector<cssCommand*> loaded;
    loaded.reserve(static_cast<size_t>(n));
    // The list holds plain pointers, so commands already read have to be destroyed by hand when
    // the load is given up.
    auto refuse = [&loaded]() {
        for (cssCommand* c : loaded) vDestroyEntry(c);
    };
    for (int32_t k = 0; k < n; ++k) {
        cssCommand* c = prLoadCommand(s);
        // prLoadCommand can return a command whose own record failed, so it is listed before the
        // stream is tested; refuse then destroys it too.
        if (c) loaded.push_back(c);
        if (!c || s.bFailed()) return refuse();
    }
    // From here on nothing can refuse the load, so the old fields and commands may be replaced.
    OrderRecord().vStoreValues(*this, version, values);
    vClearCommands(true);
    for (cssCommand* c : loaded) {
        const int32_t priority = c->iPriority;
        if (bInsertMission(c, priority)) {
            // Writes the saved priority back, so that the entry ends with the recorded number
            // whatever the insertion did to it.
            c->iPriority = priority;
        } else {
            // A command that found no place was not taken by the order, so it is destroyed here.
            vDestroyEntry(c);
        }
    }
    s.vLoadEnd();
}
