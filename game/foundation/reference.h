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

class cssReference {
public:
    cssReference() = default;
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
    // Set while the object stands in DeferredDeleteList.
    bool bQueued = false;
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
