// How a lower layer calls a higher one at run time.
//
// The lower layer declares an interface of what it needs, every function with
// a default that does nothing (or answers "no"); the higher layer installs its
// implementation once at start-up, and tests install their own. Nothing
// installed: the defaults answer. This is the only way calls go upward, in the
// platform layer and in the game alike.
//
// The same holds a record of switches a higher layer owns (the lower one reads
// the installed record, or the record's own defaults when none is).
//
// Where the defaults need more than an empty function (a host over the input
// backend, say), the interface names the class that answers when nothing is
// installed by specialising InstalledDefault beside its declaration.
#pragma once

namespace qel {

template <class Interface>
struct InstalledDefault {
    using type = Interface;
};

template <class Interface>
class Installed {
public:
    static Interface& get() { return *slot(); }
    // Null puts the defaults back.
    static void install(Interface* impl) { slot() = impl ? impl : &fallback(); }
    static bool bInstalled() { return slot() != &fallback(); }

    // Installs for the lifetime of the scope and restores what was there before.
    class Scope {
    public:
        explicit Scope(Interface* impl) : m_pPrevious(slot()) { install(impl); }
        ~Scope() { slot() = m_pPrevious; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Interface* m_pPrevious;
    };

private:
    static Interface& fallback() {
        static typename InstalledDefault<Interface>::type defaults;
        return defaults;
    }
    static Interface*& slot() {
        static Interface* current = &fallback();
        return current;
    }
};

}  // namespace qel
