// Reference-counted world objects with deferred deletion.
//
// Destroying an object never deletes it on the spot: it is marked, told
// through vOnDestroy, and queued on DeferredDeleteList (at once when nothing
// holds it or when forced, else on the release of its last reference). The
// world drains the list at the start of every update tick, so pointers to a
// destroyed object stay valid until then. Every object is queued, and
// deleted, at most once.
#pragma once

#include "game/foundation/list.h"

#include <utility>

class cssReferenceLink;

class cssReference {
public:
    cssReference() = default;
    // Copies carry the count and flags but never the handles of the original.
    cssReference(const cssReference& o) : iRefCount(o.iRefCount), bDestroyed(o.bDestroyed), bQueued(o.bQueued) {}
    cssReference& operator=(const cssReference& o) {
        iRefCount = o.iRefCount;
        bDestroyed = o.bDestroyed;
        bQueued = o.bQueued;
        return *this;
    }
    virtual ~cssReference();

    virtual void vOnDestroy();
    virtual void vAddRef();
    virtual void vReleaseRefDebug();
    // Marks the object destroyed (once) and queues it when it is unreferenced
    // or when forced; true when it was queued by this call.
    virtual bool bDestroy(bool force);

    bool bIsQueuedForDeletion() const { return bQueued; }

    int iRefCount = 0;
    bool bDestroyed = false;

private:
    friend bool bQueueForDeletion(cssReference* object);
    friend int iFlushDeferredDeletes();
    friend class cssReferenceLink;
    // Set while the object stands in DeferredDeleteList.
    bool bQueued = false;
    // The shared link of the handles that point here (null without handles).
    cssReferenceLink* pLink = nullptr;
    // Cuts every handle off this object (they read null from now on).
    void vDetachHandles();
};

// The untyped part of cssHandle: a link shared by every handle of one object,
// cut when the object is deleted and freed with its last handle.
class cssReferenceLink {
public:
    static cssReferenceLink* pAttach(cssReference* object);
    void vDetach();
    cssReference* pObject = nullptr;

private:
    friend class cssReference;
    int iHandles = 0;
};

// The one way to hold an object that can be destroyed by force (bodies, their
// transforms, anything on DeferredDeleteList): a handle that reads null once
// the object has been deleted, never freed memory. A counted handle also
// holds a reference while the object exists, so a plain destroy waits for
// it; after a forced destroy and the deletion pass it reads null and is
// dropped without a release. A weak handle holds no reference.
template <class T>
class cssHandle {
public:
    enum Kind { Weak, Counted };
    explicit cssHandle(Kind kind = Weak) : bCounted(kind == Counted) {}
    cssHandle(const cssHandle& o) : bCounted(o.bCounted) { vSet(o.pGet()); }
    cssHandle& operator=(const cssHandle& o) {
        if (this != &o) vSet(o.pGet());
        return *this;
    }
    ~cssHandle() { vReset(); }

    // Points the handle at `object` (null: at nothing).
    void vSet(T* object) {
        if (object == pGet()) return;
        cssReferenceLink* link = object ? cssReferenceLink::pAttach(object) : nullptr;
        if (object && bCounted) object->vAddRef();
        vReset();
        pLink = link;
        pTarget = object;
    }
    // Lets go: releases a counted reference while the object still exists.
    void vReset() {
        cssReferenceLink* link = std::exchange(pLink, nullptr);
        T* target = std::exchange(pTarget, nullptr);
        if (!link) return;
        const bool alive = link->pObject != nullptr;
        link->vDetach();
        if (alive && bCounted) target->vReleaseRefDebug();
    }
    // The object, or null once it has been deleted (or when never set).
    T* pGet() const { return pLink && pLink->pObject ? pTarget : nullptr; }
    T* operator->() const { return pGet(); }
    explicit operator bool() const { return pGet() != nullptr; }
    // True while the handle was set and not let go, also after the object's
    // deletion (the holder has yet to notice it).
    bool bWasSet() const { return pLink != nullptr; }
    bool bCounted;

private:
    cssReferenceLink* pLink = nullptr;
    T* pTarget = nullptr;  // kept typed: T may derive from cssReference virtually
};

// Objects waiting for deletion, newest first.
extern cssNode* DeferredDeleteList;

// World flag: set while the scenario loader reads a scenario or saved game;
// a release to zero then does not queue. Owned by the world; defined here
// until the world module exists.
extern bool bScenarioLoading;

// Pushes the object at the head of DeferredDeleteList unless it already
// stands there; true when it was pushed. The scenario loader uses it for the
// destroyed, unreferenced bodies once loading has finished.
bool bQueueForDeletion(cssReference* object);

// The drain: until the list is empty, unlink its head, delete its object and
// give the node back. Objects queued by destructors during the drain are
// deleted in it. Returns the number of objects deleted.
int iFlushDeferredDeletes();
