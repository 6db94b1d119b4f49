/*
 * Keeps the holder counts, an intrusive circular list and the registry of interned names built on
 * both. GlobalNameManager is the head of the ring and carries no text; the other nodes are
 * entries, each owning one malloc'd string. pAddName walks the ring and adds a hold or appends an
 * entry, and vReleaseName gives a hold back; the last one deletes the entry, whose destructors
 * free the text and unlink the node.
 */
#include "game/Lib/animation/NameMgr.h"

#include "game/foundation/output.h"

#include <cstdlib>
#include <cstring>

Reference::Reference() : pPrev(this), pNext(this) {}
Reference::~Reference() = default;

void Reference::vRelease() {
    if (--iRefCount == 0) delete this;
}

DLinkedList::DLinkedList() : pPrev(this), pNext(this) {}

DLinkedList::~DLinkedList() { vUnlink(); }

void DLinkedList::vInsertBefore(DLinkedList* head) {
    vUnlink();
    pNext = head;
    pPrev = head->pPrev;
    head->pPrev->pNext = this;
    head->pPrev = this;
}

// Leaves the node pointing at itself, so a second call, such as the one in the destructor, changes
// nothing.
void DLinkedList::vUnlink() {
    pPrev->pNext = pNext;
    pNext->pPrev = pPrev;
    pPrev = pNext = this;
}

namespace {
// Folds only a-z, so "Arm" equals "arm" while bytes above 127 must match exactly.
int FoldedCompare(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}
}  // namespace

NameManager::~NameManager() {
    std::free(pText);
    if (this == &GlobalNameManager) {
        // At exit: entries still held are freed with the registry.
        while (pNext != this) delete static_cast<NameManager*>(pNext);
    }
}

NameManager* NameManager::pNewEntry(const char* text) {
    auto* entry = new NameManager;
    size_t n = std::strlen(text) + 1;
    entry->pText = static_cast<char*>(std::malloc(n));
    std::memcpy(entry->pText, text, n);
    entry->vInsertBefore(this);
    return entry;
}

const char* NameManager::pAddName(const char* text) {
    if (!text) return nullptr;
    for (DLinkedList* p = pNext; p != this; p = p->pNext) {
        auto* entry = static_cast<NameManager*>(p);
        if (FoldedCompare(entry->pText, text) == 0) {
            entry->vAddRef();
            return entry->pText;
        }
    }
    // A new entry starts with one hold, which is the caller's, so no vAddRef is needed.
    return pNewEntry(text)->pText;
}

void NameManager::vReleaseName(const char* shared) {
    if (!shared) return;
    for (DLinkedList* p = pNext; p != this; p = p->pNext) {
        auto* entry = static_cast<NameManager*>(p);
        // Compares the pointer, not the text: an equal string at another address is not found.
        if (entry->pText == shared) {
            entry->vRelease();
            return;
        }
    }
    OutputFatalError("NameMgr", __LINE__, "NameManager did not find name to release: %s", shared);
}

int NameManager::iHolds(const char* shared) const {
    for (const DLinkedList* p = pNext; p != this; p = p->pNext) {
        auto* entry = static_cast<const NameManager*>(p);
        if (entry->pText == shared) return entry->iRefCount;
    }
    return 0;
}

int NameManager::iCount() const {
    int n = 0;
    for (const DLinkedList* p = pNext; p != this; p = p->pNext) ++n;
    return n;
}

NameManager GlobalNameManager;
