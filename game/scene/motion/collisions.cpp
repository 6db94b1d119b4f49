#include "game/scene/motion/collisions.h"

#include "game/scene/motion/worldtransform.h"
#include "platform/math/detm.h"

float cssCollisions::fGetContactTime(stcContact* c) {
    if (!(c->dwFlags & stcContact::FLAG_TIME)) {
        c->fTime = c->fGap2 != 0.0f ? c->fTimeClosest - detm::sqrtf(c->fGap2 / c->fRelSpeed2) : c->fTimeClosest;
        c->dwFlags |= stcContact::FLAG_TIME;
    }
    return c->fTime;
}

float cssCollisions::fGetContactDistance(stcContact* c) {
    if (!(c->dwFlags & stcContact::FLAG_DIST)) {
        if (c->fDist2 >= 0.0f) c->fDist = detm::sqrtf(c->fDist2);
        c->dwFlags |= stcContact::FLAG_DIST;
    }
    return c->fDist;
}

const D3DVECTOR& cssCollisions::rGetContactPoint(stcContact* c) {
    if (!(c->dwFlags & stcContact::FLAG_POINT)) {
        const float t = fGetContactTime(c);
        if (c->prOther) c->rPoint = c->prOther->TranslationVector + c->prOther->rTranslationSpeed * t;
        c->dwFlags |= stcContact::FLAG_POINT;
    }
    return c->rPoint;
}

void cssCollisions::vGetContactOffset(stcContact* c, const cssWorldTransform& o, D3DVECTOR* out) {
    const float t = fGetContactTime(c);
    const cssWorldTransform* other = c->prOther;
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
    for (stcProximity* p = pProximities; p; p = p->pNext)
        if (p->prOther == other) return p;
    return nullptr;
}
