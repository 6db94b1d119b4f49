// The parts of the shared idle entries that the mission model's own loaders
// and lists use: the emptied lists kept for pooled orders and missions, and
// what a queue's load changes in the shared idle entries until it stands.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_pools.h"

class cssStream;

namespace idleload {

template <class T>
bool bIn(const std::vector<T*>& list, const T* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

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

// The three shared idle objects while a queue loads. What the load changes
// is kept from the time a Keeping scope over the load's reading first
// touches an object until vPutBack or vLetGo; several loads may be kept at
// once (a body's turret levels read every queue before taking any), and
// those that are refused are put back in the reverse order of their reads.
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

    // While one lives, the shared entries that load keep their state in
    // this load (the scopes nest: the innermost keeps).
    class Keeping {
    public:
        explicit Keeping(SharedIdleLoad& load);
        ~Keeping();
        Keeping(const Keeping&) = delete;
        Keeping& operator=(const Keeping&) = delete;

    private:
        SharedIdleLoad* pOuter;
    };

    SharedIdleLoad() = default;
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

// A saved entry of a shared idle object is that object again, as it was when
// saved: every list that held it shares its state (its priority moves with
// each list it joins), and its record, the same in every entry, gives that
// state back to a world loaded in any program. The load of one is refused
// when the entry does not keep the shape every idle queue relies on.
cssCommand* prLoadShared(cssCommand* shared, cssStream& s);
cssOrder* prLoadShared(cssOrder* shared, cssStream& s);
cssMission* prLoadShared(cssMission* shared, cssStream& s);

}  // namespace idleload
