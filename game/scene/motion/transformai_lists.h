// The list rules shared by the three levels of behaviour: a queue of
// missions, a mission's orders and an order's commands. Each list stands in
// ascending priority; the entries that share the first entry's priority are
// the current group. Flow 0x20 joins the head group, 0x40 the last one,
// 0x04 protects an entry from clearings; otherwise an added entry opens a
// new group behind the last. The levels differ only where their insertion
// finds its place and which entries it shifts (the Place and Shift rules
// below), and in what their owners do around a removal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"

namespace listrules {

// Priorities come from saved games too, where any value can stand: a step
// wraps around like the machine's own arithmetic instead of overflowing.
inline void vStep(int32_t& priority, int32_t by) {
    priority = static_cast<int32_t>(static_cast<uint32_t>(priority) + static_cast<uint32_t>(by));
}

inline int32_t Flow(const cssCommand& c) { return c.iCommandFlow; }
inline int32_t Flow(const cssOrder& o) { return o.iOrderFlow; }
inline int32_t Flow(const cssMission& m) { return m.iMissionFlow; }

template <class T>
int32_t iHead(const std::vector<T*>& list) {
    return list.empty() || !list.front() ? -1 : list.front()->iPriority;
}
template <class T>
int32_t iLast(const std::vector<T*>& list) {
    return list.empty() || !list.back() ? -1 : list.back()->iPriority;
}

// The priority an entry of the given flow gets when it is added.
template <class T>
int32_t iAddPriority(const std::vector<T*>& list, int32_t flow) {
    if (flow & FLOW_JOIN_HEAD) return iHead(list);
    if (flow & FLOW_JOIN_TAIL) return iLast(list);
    if (list.empty()) return 0;
    int32_t priority = iLast(list);
    vStep(priority, 1);
    return priority;
}

template <class T>
int iAppend(std::vector<T*>& list, T* e) {
    e->iPriority = iAddPriority(list, Flow(*e));
    list.push_back(e);
    return static_cast<int>(list.size()) - 1;
}

// Where an insertion below the last priority goes: before the first entry
// of at least that priority (the queue, the commands), or only before an
// entry of exactly that priority (the orders, which refuse otherwise).
enum class Place { AtLeast, Exactly };
// Which entries from the insertion point on move one priority later: all
// of them, except at the head's priority, where the 0x20 entries stay and
// are passed over (the queue); or every entry without 0x20 (orders, commands).
enum class Shift { QueueRule, AllButHeadJoiners };

// Inserts at a priority; false when no place exists (the entry is not taken).
template <class T>
bool bInsertAt(std::vector<T*>& list, T* e, int32_t p, Place place, Shift shift) {
    if (Flow(*e) & FLOW_JOIN_HEAD) p = iHead(list);
    if (Flow(*e) & FLOW_JOIN_TAIL) p = iLast(list);
    const int32_t last = iLast(list);
    if (last >= 0 && p < last) {
        const int32_t head = iHead(list);
        p = std::max(p, head);
        e->iPriority = p;
        size_t index = 0;
        if (place == Place::Exactly) {
            while (index < list.size() && list[index]->iPriority != p) ++index;
        } else {
            while (index < list.size() && list[index]->iPriority < p) ++index;
        }
        if (index >= list.size()) return false;
        if (shift == Shift::QueueRule && p == head) {
            for (size_t k = index; k < list.size(); ++k)
                if (!(Flow(*list[k]) & FLOW_JOIN_HEAD)) vStep(list[k]->iPriority, 1);
            while (index < list.size() && (Flow(*list[index]) & FLOW_JOIN_HEAD)) ++index;
        } else if (shift == Shift::QueueRule) {
            for (size_t k = index; k < list.size(); ++k) vStep(list[k]->iPriority, 1);
        } else {
            for (size_t k = index; k < list.size(); ++k)
                if (!(Flow(*list[k]) & FLOW_JOIN_HEAD)) vStep(list[k]->iPriority, 1);
        }
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), e);
        return true;
    }
    iAppend(list, e);
    if (static_cast<int64_t>(p) <= static_cast<int64_t>(last) + 1) e->iPriority = p;
    return true;
}

// Inserts in front of the first entry above (or at least at) a priority,
// taking its priority and moving it and all behind it one later; appends
// when there is none. False when the entry went nowhere.
template <class T, class Insert, class Append>
void vInsertNear(std::vector<T*>& list, T* e, int32_t p, bool above, Insert insert, Append append) {
    if (Flow(*e) & (FLOW_JOIN_HEAD | FLOW_JOIN_TAIL)) {
        insert(e, p);
        return;
    }
    size_t index = 0;
    while (index < list.size() && (above ? list[index]->iPriority <= p : list[index]->iPriority < p)) ++index;
    if (index >= list.size()) {
        append(e);
        return;
    }
    e->iPriority = list[index]->iPriority;
    for (size_t k = index; k < list.size(); ++k) vStep(list[k]->iPriority, 1);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), e);
}

// A queued entry gets a priority; every other entry of at least that
// priority and without 0x20 moves one later, and the entry moves in front
// of the first of them that stood before it. With -1 it is taken out and
// appended again (by the given append).
template <class T, class Append>
void vSetPriority(std::vector<T*>& list, T* e, int32_t p, Append append) {
    auto at = std::find(list.begin(), list.end(), e);
    if (at == list.end()) return;
    if (p == -1) {
        list.erase(at);
        append(e);
        return;
    }
    e->iPriority = p;
    size_t firstRaised = list.size();
    const size_t self = static_cast<size_t>(at - list.begin());
    for (size_t k = 0; k < list.size(); ++k) {
        T* o = list[k];
        if (o == e || o->iPriority < p || (Flow(*o) & FLOW_JOIN_HEAD)) continue;
        vStep(o->iPriority, 1);
        if (k < self && firstRaised == list.size()) firstRaised = k;
    }
    if (firstRaised < self) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(self));
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(firstRaised), e);
    }
}

template <class T>
int iFindPriorityIndex(const std::vector<T*>& list, int32_t p) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->iPriority == p) return static_cast<int>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->iPriority > p) return static_cast<int>(i);
    return -1;
}

// Takes the entry at an index out and destroys it (the shared idle entries
// survive); a protected one only with force. True when it left.
template <class T>
bool bRemoveAt(std::vector<T*>& list, int index, bool force) {
    if (index < 0 || static_cast<size_t>(index) >= list.size() || !list[static_cast<size_t>(index)]) return false;
    T* e = list[static_cast<size_t>(index)];
    if ((Flow(*e) & FLOW_PROTECTED) && !force) return false;
    list.erase(list.begin() + index);
    vDestroyEntry(e);
    return true;
}

// With all, every entry from the last to the first; else the unprotected
// ones, and the rest renumbered so that the head has priority 0.
template <class T>
void vClear(std::vector<T*>& list, bool all) {
    for (size_t i = list.size(); i-- > 0;) {
        T* e = list[i];
        if (!all && e && (Flow(*e) & FLOW_PROTECTED)) continue;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        if (e) vDestroyEntry(e);
    }
    if (all || list.empty()) return;
    const int32_t head = list.front()->iPriority;
    if (head != 0)
        for (T* e : list) vStep(e->iPriority, static_cast<int32_t>(0u - static_cast<uint32_t>(head)));
}

}  // namespace listrules
