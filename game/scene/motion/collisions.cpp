/*
 * Answers questions about one object's contacts and neighbours from records that a collision pass
 * left behind. Contact time, distance and point are worked out on first request and cached behind
 * flag bits. The proximity records may exist as a linked list, as a side-by-side copy, or both;
 * reading the list through pGetProximities makes it from the copy when needed, while ProximityWalk
 * reads the copy directly. Round numbers tell whether records still belong to the object, because
 * a maker reuses their places in its next round.
 */
#include "game/scene/motion/collisions.h"

#include <algorithm>
#include <cstddef>

#include "game/scene/motion/worldtransform.h"
#include "platform/math/detm.h"

float cssCollisions::fGetContactTime(stcContact* c) {
    if (!(c->dwFlags & stcContact::FLAG_TIME)) {
        // Steps back from the moment of closest approach to the first touch. With fTimeClosest 5,
        // fGap2 16 and fRelSpeed2 4 it gives 5 - sqrt(4) = 3; a zero gap leaves the closest time
        // itself.
        c->fTime = c->fGap2 != 0.0f ? c->fTimeClosest - detm::sqrtf(c->fGap2 / c->fRelSpeed2) : c->fTimeClosest;
        c->dwFlags |= stcContact::FLAG_TIME;
    }
    return c->fTime;
}

float cssCollisions::fGetContactDistance(stcContact* c) {
    if (!(c->dwFlags & stcContact::FLAG_DIST)) {
        // A negative square leaves fDist at its earlier value, and the flag still marks it as
        // final.
        if (c->fDist2 >= 0.0f) c->fDist = detm::sqrtf(c->fDist2);
        c->dwFlags |= stcContact::FLAG_DIST;
    }
    return c->fDist;
}

const D3DVECTOR& cssCollisions::rGetContactPoint(stcContact* c) {
    if (!(c->dwFlags & stcContact::FLAG_POINT)) {
        const float t = fGetContactTime(c);
        // Uses the other's position and speed at the first request; later movement does not change
        // the cached point.
        if (c->prOther) c->rPoint = c->prOther->TranslationVector + c->prOther->rTranslationSpeed * t;
        c->dwFlags |= stcContact::FLAG_POINT;
    }
    return c->rPoint;
}

void cssCollisions::vGetContactOffset(stcContact* c, const cssWorldTransform& o, D3DVECTOR* out) {
    const float t = fGetContactTime(c);
    const cssWorldTransform* other = c->prOther;
    // Without another body only the object's own travel until the contact is given, not its
    // position.
    if (!other) {
        *out = o.rTranslationSpeed * t;
        return;
    }
    *out = (o.TranslationVector - other->TranslationVector) + (o.rTranslationSpeed - other->rTranslationSpeed) * t;
}

float cssCollisions::fGetContactValue(D3DVECTOR* out, const cssWorldTransform& o) const {
    if (!pStrongestContact) return 0.0f;
    const float t = fGetContactTime(pStrongestContact);
    *out = o.TranslationVector + o.rTranslationSpeed * t;
    return t;
}

void cssCollisions::vGetContactPoint(D3DVECTOR* out, const cssWorldTransform& o) const {
    if (!pStrongestContact) {
        *out = D3DVECTOR(0.0f, 0.0f, 0.0f);
        return;
    }
    fGetContactValue(out, o);
}

stcContact* cssCollisions::pFindContactRecord(const cssWorldTransform* other) const {
    for (stcContact* c = pContacts; c; c = c->pNext)
        if (c->prOther == other) return c;
    return nullptr;
}

stcProximity* cssCollisions::pFindContactByBody(const cssWorldTransform* other) const {
    // Goes through the links, so this makes the list from the copy if that has not happened yet.
    for (stcProximity* p = pGetProximities(); p; p = p->pNext)
        if (p->prOther == other) return p;
    return nullptr;
}

void cssCollisions::vMakeProximities() const {
    if (cssProximityMaker* maker = pPassMaker) {
        // Cleared first: while it is set, pGetProximities would enter this method again.
        pPassMaker = nullptr;
        if (uPassRound == maker->uMakerRound) {
            maker->vMakeList(*this);
            // Set after vMakeList, since storing a list through vSetProximities may clear or
            // replace the maker.
            pListMaker = maker;
            uListRound = uPassRound;
            return;
        }
    }
    // The round of the copy, or of the written list, has ended: its records'
    // places are handed out again.
    m_pProximities = nullptr;
    pListMaker = nullptr;
    pPassHead = pPassTail = nullptr;
    pPassItems = nullptr;
    iPassItems = 0;
}

ProximityWalk::ProximityWalk(const cssCollisions& c) {
    // Walking this way leaves the linked list unmade, which saves writing its records.
    if (c.pPassMaker && c.uPassRound == c.pPassMaker->uMakerRound) {
        // The pass's records are in the copy alone: the copy, then the list
        // from before the pass.
        m_pNext = c.pPassTail;
        m_pHead = nullptr;
        m_pTail = nullptr;
        m_pItems = nullptr;
        m_iItems = 0;
        m_uRound = 0;
        m_pItem = c.pPassItems;
        m_pItemEnd = c.pPassItems + c.iPassItems;
        return;
    }
    // Must come before the copy's fields are read, because it may find the round ended and clear
    // them.
    m_pNext = c.pGetProximities();
    m_pHead = c.pPassHead;
    m_pTail = c.pPassTail;
    m_pItems = c.pPassItems;
    m_iItems = c.iPassItems;
    m_uRound = c.uPassRound;
}

int ProximityWalk::iNext(stcProximityItem* out, int room) {
    int n = 0;
    for (int k; n < room; n += k) {
        const stcProximityItem* run;
        // A result of 0 means the end only if room is at least 1.
        if ((k = iNextRun(run, out + n, room - n)) == 0) break;
        if (run != out + n) std::copy(run, run + k, out + n);
    }
    return n;
}

int ProximityWalk::iNextRun(const stcProximityItem*& run, stcProximityItem* out, int room) {
    int n = 0;
    run = out;
    while (n < room) {
        if (m_pItem != m_pItemEnd) {
            // The copy's records are handed out where they stand; records of
            // the list before them go first, on their own.
            if (n > 0) break;
            // A copy of 20 records read with room 8 comes out as runs of 8, 8 and 4.
            const int take = static_cast<int>(std::min<std::ptrdiff_t>(room, m_pItemEnd - m_pItem));
            run = m_pItem;
            m_pItem += take;
            return take;
        }
        if (!m_pNext) break;
        // The address alone is not enough, as a reused place may hold a record of another round.
        // Clearing m_pHead below lets the copy be taken only once.
        if (m_pNext == m_pHead && m_pNext->uRound == m_uRound && m_pItems) {
            // The pass's records of this object, as they stand in the list.
            m_pItem = m_pItems;
            m_pItemEnd = m_pItems + m_iItems;
            m_pNext = m_pTail;
            m_pHead = nullptr;
            continue;
        }
        const cssWorldTransform* other = m_pNext->prOther;
        out[n++] = stcProximityItem{m_pNext->prOther, m_pNext->fDist2, other ? other->iTransformType : -1};
        m_pNext = m_pNext->pNext;
    }
    return n;
}
