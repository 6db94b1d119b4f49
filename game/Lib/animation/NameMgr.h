// Holder counts and the registry of shared part names of the animation
// library.
//
// Every library object counts its holders through Reference: it starts with
// the creator's hold and is destroyed at once when the last hold is given
// back. Part names are interned in GlobalNameManager: pAddName hands out the
// one stored copy of a name (letter case ignored), after which names compare
// by pointer.
#pragma once

class Reference {
public:
    Reference();
    virtual ~Reference();
    virtual void vHook() {}

    void vAddRef() { ++iRefCount; }
    // Gives one hold back; the object is destroyed when none is left.
    void vRelease();

    int iRefCount = 1;
    Reference* pPrev;
    Reference* pNext;

    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
};

// Releases a hold when p is not null.
inline void ReleaseRef(Reference* p) {
    if (p) p->vRelease();
}

// Node of an intrusive circular list; a lone node is an empty ring.
class DLinkedList : public virtual Reference {
public:
    DLinkedList();
    ~DLinkedList() override;
    // Links this node just before `head`, i.e. at the end of the head's ring.
    void vInsertBefore(DLinkedList* head);
    void vUnlink();

    DLinkedList* pPrev;
    DLinkedList* pNext;
};

class NameManager : public DLinkedList {
public:
    NameManager() = default;
    ~NameManager() override;

    // The shared copy of `text` (null gives null); one more hold on it.
    const char* pAddName(const char* text);
    // Gives back one hold of a pointer that pAddName returned. A pointer the
    // registry does not hold is a programming error and ends the process.
    void vReleaseName(const char* shared);
    // Number of holds of a shared name (0 when it is not registered).
    int iHolds(const char* shared) const;
    // Number of registered names.
    int iCount() const;

    char* pText = nullptr;

private:
    NameManager* pNewEntry(const char* text);
};

extern NameManager GlobalNameManager;
