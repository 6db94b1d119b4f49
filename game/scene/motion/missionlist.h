// The containers of the mission model: an owned list of entries in
// ascending priority, a counted reference to a world object and a value set
// for the lifetime of a scope.
#pragma once

#include <cstddef>
#include <vector>

#include "game/foundation/reference.h"
#include "game/scene/motion/worldtransform.h"

// Sets a value for the lifetime of the scope and puts the old one back.
template <class T>
class cssScopedValue {
public:
    cssScopedValue(T& target, T value) : m_rTarget(target), m_Old(target) { target = value; }
    ~cssScopedValue() { m_rTarget = m_Old; }
    cssScopedValue(const cssScopedValue&) = delete;
    cssScopedValue& operator=(const cssScopedValue&) = delete;

private:
    T& m_rTarget;
    T m_Old;
};

// A counted reference to a world object: the object stays in memory until
// released, a destroyed object counts as gone, and after a forced destroy and
// the deletion pass it reads null (the foundation's counted handle).
template <class T>
class CountedRef {
public:
    CountedRef() : h(cssHandle<T>::Counted) {}
    explicit CountedRef(T* t) : h(cssHandle<T>::Counted) { h.vSet(t); }
    void vSet(T* t) { h.vSet(t); }
    T* get() const { return h.pGet(); }
    // Null for a destroyed object.
    T* pLive() const {
        T* p = h.pGet();
        return p && !p->bDestroyed ? p : nullptr;
    }

private:
    cssHandle<T> h;
};
using TargetRef = CountedRef<cssWorldTransform>;

// An owned list of entries in ascending priority: a mission queue, an order
// list or a command list. Walking it gives the entries themselves; the
// pointers are reached through ptr() and raw().
template <class T>
class cssOwnedList {
public:
    using Raw = std::vector<T*>;
    class iterator {
    public:
        explicit iterator(typename Raw::const_iterator i) : m_It(i) {}
        T& operator*() const { return **m_It; }
        T* operator->() const { return *m_It; }
        iterator& operator++() {
            ++m_It;
            return *this;
        }
        bool operator!=(const iterator& o) const { return m_It != o.m_It; }
        bool operator==(const iterator& o) const { return m_It == o.m_It; }

    private:
        typename Raw::const_iterator m_It;
    };

    size_t size() const { return m_Items.size(); }
    bool empty() const { return m_Items.empty(); }
    T& operator[](size_t i) const { return *m_Items[i]; }
    T& front() const { return *m_Items.front(); }
    T& back() const { return *m_Items.back(); }
    T* ptr(size_t i) const { return i < m_Items.size() ? m_Items[i] : nullptr; }
    iterator begin() const { return iterator(m_Items.begin()); }
    iterator end() const { return iterator(m_Items.end()); }
    Raw& raw() { return m_Items; }
    const Raw& raw() const { return m_Items; }

private:
    Raw m_Items;
};
