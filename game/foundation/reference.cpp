/*
 * Carries an object from its destroy request through the deferred list to deletion. A destroy or a
 * later last release queues it, and the flush cuts its handles and deletes it. Handles see this
 * through one shared link, which can outlive the object.
 */
#include "game/foundation/reference.h"

#include "game/foundation/handlecuts.h"
#include "game/foundation/qelerror.h"

cssNode* DeferredDeleteList = nullptr;
// Rises once per object cut off, however many handles shared its link.
uint64_t uHandleCuts = 0;
bool bScenarioLoading = false;

cssReference::~cssReference() { vDetachHandles(); }

void cssReference::vDetachHandles() {
    if (!pLink) return;
    ++uHandleCuts;
    pLink->pObject = nullptr;
    pLink = nullptr;
}

cssReferenceLink* cssReferenceLink::pAttach(cssReference* object) {
    if (!object->pLink) {
        object->pLink = new cssReferenceLink;
        object->pLink->pObject = object;
    }
    ++object->pLink->iHandles;
    return object->pLink;
}

void cssReferenceLink::vDetach() {
    if (--iHandles > 0) return;
    // The object outlives its handles here, so it must forget the link or the next pAttach would
    // reuse freed memory.
    if (pObject) pObject->pLink = nullptr;
    delete this;
}

void cssReference::vOnDestroy() {}

void cssReference::vAddRef() { ++iRefCount; }

void cssReference::vReleaseRefDebug() {
    --iRefCount;
    if (iRefCount == 0) {
        if (bDestroyed && !bScenarioLoading) bQueueForDeletion(this);
    } else if (iRefCount < 0) {
        FatalError("list", 108, ERR_MESSAGE, 0, "cssReference::vReleaseRefDebug: Reference error");
    }
}

bool cssReference::bDestroy(bool force) {
    if (bDestroyed) return false;
    vOnDestroy();
    bDestroyed = true;
    // False here still leaves the object marked, so the release that reaches zero can queue it.
    if (!force && iRefCount != 0) return false;
    // A forced destroy of a referenced object queues it now; the queued mark
    // keeps a later release to zero from queueing it a second time.
    bQueueForDeletion(this);
    return true;
}

bool bQueueForDeletion(cssReference* object) {
    if (!object || object->bQueued) return false;
    object->bQueued = true;
    pAddNodeData(object, DeferredDeleteList);
    return true;
}

int iFlushDeferredDeletes() {
    int deleted = 0;
    while (DeferredDeleteList) {
        cssNode* node = DeferredDeleteList;
        // Unlinked before the delete, because destructors may push new heads, which the loop then
        // picks up.
        node->vUnlink(DeferredDeleteList);
        cssReference* object = static_cast<cssReference*>(node->pData);
        object->vDetachHandles();  // handles read null before any destructor runs
        delete object;
        delete node;
        ++deleted;
    }
    return deleted;
}
