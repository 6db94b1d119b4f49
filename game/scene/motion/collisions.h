// The per-update collision findings of one object, filled by the collision
// manager of the world: proximity and contact lists and the strongest contact.
// Contact records derive their distance, time and point on demand and cache
// each behind a flag bit until the record is made again.
#pragma once

#include <cstdint>

#include "platform/math/d3dtypes.h"

class cssWorldTransform;
class cssCollisions;

struct stcContact {
    enum : uint32_t {
        FLAG_DIST = 1u << 0,
        FLAG_MINDIST = 1u << 1,
        FLAG_TIME = 1u << 2,
        FLAG_POINT = 1u << 3,
        FLAG_DETAILED = 1u << 4,
    };
    uint32_t dwFlags = 0;
    float fDist = 0.0f;
    float fMinDist = 0.0f;
    float fTime = 0.0f;
    D3DVECTOR rPoint{0.0f, 0.0f, 0.0f};
    int32_t iKind = 0;  // 4 sphere contact, 7 detailed contact
    cssWorldTransform* prOther = nullptr;
    stcContact* pNext = nullptr;
    float fDotPV = 0.0f;
    float fGap2 = 0.0f;
    float fTimeClosest = 0.0f;
    float fRelSpeed2 = 1.0f;
    float fDist2 = 0.0f;
};

struct stcProximity {
    stcContact* pContact = nullptr;
    float fDist2 = 0.0f;
    // The store's round the record was written in (the manager counts a round
    // each time it hands its records out again from the first).
    uint32_t uRound = 0;
    cssWorldTransform* prOther = nullptr;
    stcProximity* pNext = nullptr;
};

// One proximity record as a body's side-by-side copy holds it.
struct stcProximityItem {
    cssWorldTransform* prOther;
    float fDist2;
    // The other's kind (`iTransformType`, which never changes once the
    // object is made): the walks sort the neighbours by it without reading
    // the neighbour itself. -1 without another.
    int32_t iKind;
};

// What writes out the proximity records a pass left in a body's copy alone:
// the body's list is made from the copy when something first reads it
// through its links. The copies stay in place through the maker's round.
class cssProximityMaker {
public:
    uint32_t uMakerRound = 0;
    // Writes the body's records (its copy, in order, then its list from
    // before the pass) and makes them its list.
    virtual void vMakeList(const cssCollisions& c) = 0;

protected:
    ~cssProximityMaker() = default;
};

class cssCollisions {
public:
    int32_t iContactCount = -1;
    int32_t iReserved0 = 0;
    stcContact* pStrongestContact = nullptr;
    stcContact* pContacts = nullptr;
    uint16_t usTestLevel = 3;
    uint16_t usStrongestKind = 0;
    cssWorldTransform* prStrongestOther = nullptr;
    float fStrongestDist2 = 0.0f;
    uint32_t dwExtra[3] = {0, 0, 0};
    int32_t iFlagWord = 0;
    int16_t sDetailFlags = 1;
    // The records the last collision pass gave the object, copied side by side
    // in list order: the list reaches them at pPassHead (written in round
    // uPassRound) and goes on at pPassTail after them. Nothing else reads the
    // copy than ProximityWalk, which takes it only where the list leads to it.
    // While pPassMaker is set the pass's records are in the copy alone (the
    // list is made from it when first read through its links); a copy of a
    // round that has ended is gone, and the list with it.
    mutable const stcProximity* pPassHead = nullptr;
    mutable const stcProximity* pPassTail = nullptr;
    mutable const stcProximityItem* pPassItems = nullptr;
    mutable int32_t iPassItems = 0;
    mutable uint32_t uPassRound = 0;
    mutable cssProximityMaker* pPassMaker = nullptr;
    // The maker whose records the written list holds, and the round it wrote
    // them in (null: the list holds none of a maker's records). Once that
    // round has ended the maker hands the records out again: the list reads
    // empty, however it is read.
    mutable cssProximityMaker* pListMaker = nullptr;
    mutable uint32_t uListRound = 0;

    // The proximity list (the newest record first).
    stcProximity* pGetProximities() const {
        if (pPassMaker || bListEnded()) vMakeProximities();
        return m_pProximities;
    }
    // Whether the list holds a record (read without making it).
    bool bHasProximities() const {
        if (!pPassMaker) return m_pProximities != nullptr && !bListEnded();
        if (uPassRound != pPassMaker->uMakerRound) return false;
        return iPassItems > 0 || pPassTail != nullptr;
    }
    // The head a maker puts records of its present round ahead of: the list
    // is that round's from then on.
    stcProximity*& rProximityHead(cssProximityMaker& writer) {
        if (pPassMaker || bListEnded()) vMakeProximities();
        pListMaker = &writer;
        uListRound = writer.uMakerRound;
        return m_pProximities;
    }
    // The list as given (whatever the copy held is dropped): records of the
    // caller's own, which no round ends.
    void vSetProximities(stcProximity* head) const {
        m_pProximities = head;
        pPassMaker = nullptr;
        pListMaker = nullptr;
    }
    // The list as a maker wrote it, of its present round.
    void vSetProximities(stcProximity* head, cssProximityMaker& maker) const {
        vSetProximities(head);
        pListMaker = &maker;
        uListRound = maker.uMakerRound;
    }
    void vClearProximities() { vSetProximities(nullptr); }

    virtual ~cssCollisions() = default;

    // Starts the object's collisions afresh: the contact list emptied, the
    // strongest contact and the count cleared (the proximity list stays).
    void vResetContacts() {
        iContactCount = -1;
        pContacts = nullptr;
        pStrongestContact = nullptr;
        prStrongestOther = nullptr;
        usStrongestKind = 0;
        fStrongestDist2 = 0.0f;
    }

    // Derived values of a contact record (computed once, then cached).
    static float fGetContactTime(stcContact* c);
    static float fGetContactDistance(stcContact* c);
    static const D3DVECTOR& rGetContactPoint(stcContact* c);
    static void vGetContactOffset(stcContact* c, const cssWorldTransform& object, D3DVECTOR* out);

    // Time to the strongest contact and the object's point then (out untouched, 0, without one).
    float fGetContactValue(D3DVECTOR* out, const cssWorldTransform& object) const;
    void vGetContactPoint(D3DVECTOR* out, const cssWorldTransform& object) const;
    stcContact* pFindContactRecord(const cssWorldTransform* other) const;
    stcProximity* pFindContactByBody(const cssWorldTransform* other) const;

private:
    // Whether the written list is of a round that has ended.
    bool bListEnded() const { return pListMaker && uListRound != pListMaker->uMakerRound; }
    // The list made from the copy, or emptied when its round has ended.
    void vMakeProximities() const;
    mutable stcProximity* m_pProximities = nullptr;
};

// Walks an object's proximity list in its order (the newest record first),
// reading the records the last pass wrote from the object's side-by-side copy
// instead of following the list through the store.
class ProximityWalk {
public:
    explicit ProximityWalk(const cssCollisions& c);
    // Up to `room` further records into `out`; how many (0: the end).
    int iNext(stcProximityItem* out, int room);
    // The same without copying what the object's copy holds: `run` points at
    // up to `room` further records, in the copy where they stand there, else
    // in `out`. How many (0: the end). The records stay valid to the end of
    // the walk.
    int iNextRun(const stcProximityItem*& run, stcProximityItem* out, int room);

private:
    const stcProximity* m_pNext;
    const stcProximity* m_pHead;
    const stcProximity* m_pTail;
    const stcProximityItem* m_pItems;
    const stcProximityItem* m_pItem = nullptr;
    const stcProximityItem* m_pItemEnd = nullptr;
    int32_t m_iItems;
    uint32_t m_uRound;
};
