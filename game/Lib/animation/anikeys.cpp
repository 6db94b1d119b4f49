/*
 * Stores animation keys in up to three tracks (rotation, translation with impulses, morphing) and
 * edits, copies and samples them. The kind of an object fixes which tracks it has. The pAdd calls
 * first try to insert in place; when the kind lacks the track, pUpgradeAndInsert builds an object
 * of a wider kind, copies everything through vCopyFromAny, inserts the key and gives back the
 * caller's hold on the old object. Callers must therefore go on with the returned pointer. The
 * inserts keep rotation, translation and morph keys sorted with one key per time, while impulses
 * keep their order of insertion.
 */
#include "game/Lib/animation/include/anikeys.h"

#include "game/foundation/output.h"

#include <algorithm>
#include <cstring>

namespace {

// Copy of n keys in a new array (null for none).
template <class K>
K* CopyKeys(const K* keys, int n) {
    // The copy is flat, so it does not suit MorphKey, whose pVertices would end up with two
    // owners.
    if (n <= 0 || !keys) return nullptr;
    K* out = new K[n];
    std::copy(keys, keys + n, out);
    return out;
}

MorphVertex* CopyVertices(const MorphVertex* v, int n) {
    if (n <= 0 || !v) return nullptr;
    MorphVertex* out = new MorphVertex[n];
    std::memcpy(out, v, sizeof(MorphVertex) * static_cast<size_t>(n));
    return out;
}

// A key owns its vertex array, so the vertices go before the key array. Null and zero are left
// behind, so the track can be filled again or destroyed.
void FreeMorphKeys(MorphKey*& keys, int& n) {
    for (int i = 0; i < n; ++i) delete[] keys[i].pVertices;
    delete[] keys;
    keys = nullptr;
    n = 0;
}

// Insert: an existing key at exactly this time is overwritten (set() does it);
// otherwise the array grows by one and the new key is moved to its place.
template <class K, class Set>
void InsertKey(K*& keys, int& n, float time, Set set) {
    for (int i = 0; i < n; ++i) {
        if (keys[i].fTime == time) {
            set(keys[i], true);
            return;
        }
    }
    // Inserting time 5 into 0, 10 first gives 0, 10, 5; one swap at the end makes it 0, 5, 10. The
    // false passed to set() says that the slot holds no earlier value to free.
    K* grown = new K[n + 1];
    if (n) std::copy(keys, keys + n, grown);
    delete[] keys;
    keys = grown;
    grown[n].fTime = time;
    set(grown[n], false);
    ++n;
    // The array was sorted before: walk the new key down to its place.
    for (int i = n - 1; i > 0 && CompareKeyTime(&keys[i - 1], &keys[i]) > 0; --i) std::swap(keys[i - 1], keys[i]);
}

template <class K, class Drop>
void DeleteKey(K*& keys, int& n, float time, Drop drop) {
    // n becomes the length of the shrunk array at once, which is why the loop below runs to r <= n
    // to cover the old one. Surviving keys are copied flat, so a morph key's vertices move to the
    // new array and only the dropped key's are freed.
    --n;
    if (n == 0) {
        if (keys[0].fTime != time)
            OutputFatalError("anikeys", __LINE__,
                             "Cannot delete the key frame, it is not present in the animation, only one element "
                             "was left at that moment");
        drop(keys[0]);
        delete[] keys;
        keys = nullptr;
        return;
    }
    K* fresh = new K[n];
    int w = 0;
    for (int r = 0; r <= n; ++r) {
        if (keys[r].fTime == time) {
            drop(keys[r]);
            continue;
        }
        // The new array has room for all keys but one, so being full with a key still to store
        // means that nothing matched. Removing 7 from times 0, 5, 10 stores 0 and 5, then stops
        // here at 10.
        if (w == n) {
            delete[] fresh;
            OutputFatalError("anikeys", __LINE__, "Cannot delete the key frame, it is not present in the animation");
        }
        fresh[w++] = keys[r];
    }
    // Several keys at the same time cannot exist; a count that shrank further
    // means keys were skipped, which the count already reflects.
    n = w;
    delete[] keys;
    keys = fresh;
}

// Rotation plus translation is bits 3 and kind 4, morphing alone is bits 4 and kind 3. Only these
// two change places, so both tables hold the same numbers.
constexpr int kKindOfBits[8] = {0, 1, 2, 4, 3, 5, 6, 7};  // bits R=1 T=2 M=4 -> kind
constexpr int kBitsOfKind[8] = {0, 1, 2, 4, 3, 5, 6, 7};  // kind -> bits

}  // namespace

int CompareKeyTime(const void* a, const void* b) {
    // Reads the first float of whatever key it is given, so fTime must stay the first member of
    // every key type passed here.
    float ta = *static_cast<const float*>(a), tb = *static_cast<const float*>(b);
    if (ta > tb) return 1;
    if (ta == tb) return 0;
    return -1;
}

AnimationRotation::~AnimationRotation() { delete[] pKeys; }

void AnimationRotation::vAssign(const AnimationRotation& other) {
    // The old array goes before other is read, so other must be a different object.
    delete[] pKeys;
    pKeys = CopyKeys(other.pKeys, other.nKeys);
    nKeys = pKeys ? other.nKeys : 0;
}

AnimationTranslation::~AnimationTranslation() {
    delete[] pKeys;
    delete[] pImpulses;
}

AnimationMorphing::~AnimationMorphing() { FreeMorphKeys(pKeys, nKeys); }

AnimationKeys::~AnimationKeys() { GlobalNameManager.vReleaseName(pName); }

int AnimationKeys::bIsEmpty() {
    // Only rotation and translation keys count; morph keys and impulses do not affect the result.
    const AnimationRotation* r = pRotationData();
    const AnimationTranslation* t = pTranslationData();
    return (!r || r->nKeys == 0) && (!t || t->nKeys == 0) ? 1 : 0;
}

void AnimationKeys::vGetRotationKeys(int& n, RotationKey*& keys) {
    AnimationRotation* r = pRotationData();
    // Hands out the track's own array, not a copy. It stays the object's property, and inserting
    // at a new time or deleting a key replaces it, so the pointer must not be kept across edits.
    n = r ? r->nKeys : 0;
    keys = r ? r->pKeys : nullptr;
}

void AnimationKeys::vGetTranslationKeys(int& n, TranslationKey*& keys) {
    AnimationTranslation* t = pTranslationData();
    n = t ? t->nKeys : 0;
    keys = t ? t->pKeys : nullptr;
}

void AnimationKeys::vGetMorphingKeys(int& n, MorphKey*& keys) {
    AnimationMorphing* m = pMorphingData();
    n = m ? m->nKeys : 0;
    keys = m ? m->pKeys : nullptr;
}

void AnimationKeys::vMakeTranslationRelative() {
    AnimationTranslation* t = pTranslationData();
    if (!t) return;
    if (t->nKeys == 0) {
        t->rLoopTranslation = D3DVECTOR(0.0f, 0.0f, 0.0f);
        return;
    }
    // Taken by value because the loop turns key 0 into zero first; a reference would leave the
    // later keys unshifted. With x values 3, 5, 9 the keys become 0, 2, 6 and the loop translation
    // gets 3. A second call would overwrite that 3 with 0.
    const TranslationKey first = t->pKeys[0];
    t->rLoopTranslation = D3DVECTOR(first.x, first.y, first.z);
    for (int i = 0; i < t->nKeys; ++i) {
        t->pKeys[i].x -= first.x;
        t->pKeys[i].y -= first.y;
        t->pKeys[i].z -= first.z;
    }
}

D3DVECTOR* AnimationKeys::rGetLoopTranslation(D3DVECTOR* out) {
    const AnimationTranslation* t = pTranslationData();
    *out = t ? t->rLoopTranslation : D3DVECTOR(0.0f, 0.0f, 0.0f);
    return out;
}

// Without a translation track a zero vector is accepted, as it is what rGetLoopTranslation reports
// for such an object; any other value is fatal.
void AnimationKeys::vSetLoopTranslation(float x, float y, float z) {
    AnimationTranslation* t = pTranslationData();
    if (t) {
        t->rLoopTranslation = D3DVECTOR(x, y, z);
    } else if (x != 0.0f || y != 0.0f || z != 0.0f) {
        OutputFatalError("anikeys", __LINE__, "Could not set loopTranslat");
    }
}

void AnimationKeys::vGetImpulses(int& n, ImpulseKey*& keys) {
    AnimationTranslation* t = pTranslationData();
    n = t ? t->nImpulses : 0;
    keys = t ? t->pImpulses : nullptr;
}

// Takes over the array, which must come from new[] because the track later frees it with delete[].
// Without a translation track the array is not taken.
void AnimationKeys::vSetImpulses(int n, ImpulseKey* keys) {
    AnimationTranslation* t = pTranslationData();
    if (!t) {
        if (n != 0) OutputFatalError("anikeys", __LINE__, "could not set impulse");
        return;
    }
    if (t->nImpulses > 0) delete[] t->pImpulses;
    t->pImpulses = keys;
    t->nImpulses = n;
}

void AnimationKeys::vCopyImpulses(int n, const ImpulseKey* keys) {
    // Checked before copying, since vSetImpulses would not take the copy without a track and
    // nobody would free it.
    if (!pTranslationData()) {
        if (n != 0) OutputFatalError("anikeys", __LINE__, "could not set impulse");
        return;
    }
    vSetImpulses(n, CopyKeys(keys, n));
}

// Samples the morph track at time t, treating the animation as a loop of iFrameCount frames. The
// result is a new[] array that the caller must free; it has as many vertices as the key before t.
// With no morph keys it is null and n is 0.
void AnimationKeys::vGetMorphingAt(float t, int& n, MorphVertex*& vertices) {
    n = 0;
    vertices = nullptr;
    const AnimationMorphing* m = pMorphingData();
    if (!m || m->nKeys == 0) return;
    const float F = static_cast<float>(iFrameCount);
    const MorphKey* keys = m->pKeys;
    int e = -1, d = -1, latest = 0, earliest = 0;
    for (int i = 0; i < m->nKeys; ++i) {
        // e becomes the nearest key at or before t, d the nearest at or after it. The scan
        // compares every key and does not rely on their order.
        if (keys[i].fTime <= t && (e < 0 || keys[i].fTime > keys[e].fTime)) e = i;
        if (keys[i].fTime >= t && (d < 0 || keys[i].fTime < keys[d].fTime)) d = i;
        if (keys[i].fTime > keys[latest].fTime) latest = i;
        if (keys[i].fTime < keys[earliest].fTime) earliest = i;
    }
    // With no key on one side of t, the neighbour is found across the loop end: the latest key
    // comes before the start, the earliest one after the end.
    if (e < 0) e = latest;
    if (d < 0) d = earliest;
    const MorphKey& ke = keys[e];
    const MorphKey& kd = keys[d];
    n = ke.nVertices;
    // Either t hits a key exactly or there is just one key, so there is nothing to blend and the
    // span would be useless.
    if (e == d) {
        vertices = CopyVertices(ke.pVertices, n);
        return;
    }
    const float te = ke.fTime, td = kd.fTime;
    float span, u;
    if (te < td) {
        span = td - te;
        u = t - te;
    } else {
        // The stretch from e to d passes the loop end. With 30 frames and keys at 10 and 25 the
        // span is 10 + (30 - 25) = 15. At t = 28, u is 3 and s is 0.2; at t = 5, u is 5 + 5 = 10
        // and s is about 0.67.
        span = td + (F - te);
        u = t > te ? t - te : t + (F - te);
    }
    const float s = u / span;
    vertices = CopyVertices(ke.pVertices, n);
    // Keys with fewer vertices than e blend only the vertices both have.
    const int both = std::min(ke.nVertices, kd.nVertices);
    for (int i = 0; i < both; ++i) {
        const float* a = &ke.pVertices[i].x;
        const float* b = &kd.pVertices[i].x;
        float* o = &vertices[i].x;
        // Walks six floats from x on, so the vertex layout must keep them adjacent and in the same
        // order.
        for (int c = 0; c < 6; ++c) o[c] = a[c] * (1.0f - s) + b[c] * s;
    }
}

// Replaces this object by one whose kind also has the track of addBit (1 rotation, 2 translation,
// 4 morphing). For addBit 2, n equal to 1 selects an impulse instead of a translation key. Reached
// only after the plain insert has returned 0, so finding the track already there is a fatal error.
AnimationKeys* AnimationKeys::pUpgradeAndInsert(int addBit, float time, const void* value, int n,
                                                MorphVertex* vertices) {
    const int kind = iGetKind();
    if (kind == ANIMKEYS_FULL) OutputFatalError("anikeys", __LINE__, "Should have been handled");
    const int bits = kBitsOfKind[kind];
    if (bits & addBit) OutputFatalError("anikeys", __LINE__, "should not be here");
    // For example kind 1 with addBit 2 gives bits 1 | 2 = 3, which is kind 4. The new object's
    // first hold passes to the caller.
    AnimationKeys* fresh = CreateAnimationKeys(kKindOfBits[bits | addBit], iFrameCount);
    // The casts trust iGetKind to name the real class of this object.
    switch (kind) {
    case 0: fresh->vCopyFromKeys(*this); break;
    case 1: fresh->vCopyFromRotation(static_cast<const AnimationRotationKeys&>(*this)); break;
    case 2: fresh->vCopyFromTranslation(static_cast<const AnimationTranslationKeys&>(*this)); break;
    case 3: fresh->vCopyFromMorphing(static_cast<const AnimationMorphingKeys&>(*this)); break;
    case 4: fresh->vCopyFromRotationTranslation(static_cast<const AnimationRotationTranslationKeys&>(*this)); break;
    case 5: fresh->vCopyFromRotationMorphing(static_cast<const AnimationRotationMorphingKeys&>(*this)); break;
    case 6:
        fresh->vCopyFromTranslationMorphing(static_cast<const AnimationTranslationMorphingKeys&>(*this));
        break;
    }
    int ok = 0;
    if (addBit == 1) ok = fresh->bInsertRotationKey(time, static_cast<const cssQuaternion*>(value));
    else if (addBit == 4) ok = fresh->bInsertMorphingKey(time, n, vertices);
    else if (value && n == 1) ok = fresh->bInsertImpulse(time, static_cast<const D3DVECTOR*>(value));
    else ok = fresh->bInsertTranslationKey(time, static_cast<const D3DVECTOR*>(value));
    if (!ok) OutputFatalError("anikeys", __LINE__, "Should have worked");
    // May destroy this object, so it must come after the copy and the insert, and no member may be
    // used afterwards. Other holders keep the old object, without the new key.
    vRelease();
    return fresh;
}

AnimationKeys* AnimationKeys::pAddRotationKey(float time, const cssQuaternion* q) {
    if (bInsertRotationKey(time, q)) return this;
    return pUpgradeAndInsert(1, time, q, 0, nullptr);
}

AnimationKeys* AnimationKeys::pAddTranslationKey(float time, const D3DVECTOR* v) {
    if (bInsertTranslationKey(time, v)) return this;
    return pUpgradeAndInsert(2, time, v, 0, nullptr);
}

AnimationKeys* AnimationKeys::pAddMorphingKey(float time, int n, MorphVertex* vertices) {
    if (bInsertMorphingKey(time, n, vertices)) return this;
    return pUpgradeAndInsert(4, time, nullptr, n, vertices);
}

AnimationKeys* AnimationKeys::pAddImpulse(float time, const D3DVECTOR* v) {
    if (bInsertImpulse(time, v)) return this;
    // Impulses live in the translation track, hence bit 2; the 1 marks the value as an impulse.
    return pUpgradeAndInsert(2, time, v, 1, nullptr);
}

AnimationKeys* AnimationKeys::pRemoveRotationKey(float time) {
    // The insert and delete calls return 0 only for a kind without the track. A time that is not
    // present is already fatal inside DeleteKey. Removing the last key leaves the kind as it is.
    if (!bDeleteRotationKey(time))
        OutputFatalError("anikeys", __LINE__, "Animation doesn't support rotation keys, cannot remove");
    return this;
}

AnimationKeys* AnimationKeys::pRemoveTranslationKey(float time) {
    if (!bDeleteTranslationKey(time))
        OutputFatalError("anikeys", __LINE__, "Animation doesn't support translation keys, cannot remove");
    return this;
}

AnimationKeys* AnimationKeys::pRemoveMorphingKey(float time) {
    if (!bDeleteMorphingKey(time))
        OutputFatalError("anikeys", __LINE__, "Animation doesn't support morphing keys, cannot remove");
    return this;
}

// Makes this object a deep copy of src, which must be another object. The target may have more
// tracks than the source, and those end up empty; fewer is fatal, because keys would be lost.
void AnimationKeys::vCopyFromAny(const AnimationKeys& src) {
    const AnimationRotation* sr = src.pRotationData();
    const AnimationTranslation* st = src.pTranslationData();
    const AnimationMorphing* sm = src.pMorphingData();
    AnimationRotation* r = pRotationData();
    AnimationTranslation* t = pTranslationData();
    AnimationMorphing* m = pMorphingData();
    if ((sr && !r) || (st && !t) || (sm && !m)) OutputFatalError("anikeys", __LINE__, "Illegal operation");
    // The text is not duplicated: both objects share the pointer, and the extra hold is the one
    // this object's destructor gives back.
    const char* name = GlobalNameManager.pAddName(src.pName);
    GlobalNameManager.vReleaseName(pName);
    pName = name;
    iFrameCount = src.iFrameCount;
    if (r) {
        // Emptied even when the source has no rotation track, so that no old keys survive the
        // copy.
        delete[] r->pKeys;
        r->pKeys = nullptr;
        r->nKeys = 0;
        if (sr) r->vAssign(*sr);
    }
    if (t) {
        // Both arrays have to be freed before the track is reset, as the reset drops the pointers
        // to them.
        delete[] t->pKeys;
        delete[] t->pImpulses;
        *t = AnimationTranslation();
        if (st) {
            t->pKeys = CopyKeys(st->pKeys, st->nKeys);
            t->nKeys = t->pKeys ? st->nKeys : 0;
            t->rLoopTranslation = st->rLoopTranslation;
            t->pImpulses = CopyKeys(st->pImpulses, st->nImpulses);
            t->nImpulses = t->pImpulses ? st->nImpulses : 0;
        }
    }
    if (m) {
        FreeMorphKeys(m->pKeys, m->nKeys);
        if (sm && sm->nKeys > 0) {
            m->pKeys = new MorphKey[sm->nKeys];
            for (int i = 0; i < sm->nKeys; ++i) {
                // This also copies the source's vertex pointer; the next line replaces it with an
                // own copy, otherwise both objects would free the same array.
                m->pKeys[i] = sm->pKeys[i];
                m->pKeys[i].pVertices = CopyVertices(sm->pKeys[i].pVertices, sm->pKeys[i].nVertices);
            }
            m->nKeys = sm->nKeys;
        }
    }
}

void AnimationKeys::vCopyFromFull(const AnimationFullKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromTranslationMorphing(const AnimationTranslationMorphingKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromRotationMorphing(const AnimationRotationMorphingKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromRotationTranslation(const AnimationRotationTranslationKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromMorphing(const AnimationMorphingKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromTranslation(const AnimationTranslationKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromRotation(const AnimationRotationKeys& src) { vCopyFromAny(src); }
void AnimationKeys::vCopyFromKeys(const AnimationKeys& src) { vCopyFromAny(src); }

// --- The kinds ------------------------------------------------------------------

template <int Kind>
int AnimationKeysOf<Kind>::bInsertRotationKey(float time, const cssQuaternion* q) {
    // Returning 0 is what makes pAddRotationKey upgrade the object. As a discarded branch of if
    // constexpr is not instantiated, the code below need not compile for kinds without the track.
    if constexpr (!KindHasRotation(Kind)) {
        return 0;
    } else {
        InsertKey(AnimationRotation::pKeys, AnimationRotation::nKeys, time,
                  [&](RotationKey& k, bool) { k.qRotation = *q; });
        return 1;
    }
}

template <int Kind>
int AnimationKeysOf<Kind>::bInsertTranslationKey(float time, const D3DVECTOR* v) {
    if constexpr (!KindHasTranslation(Kind)) {
        return 0;
    } else {
        // The qualified names are needed because the tracks use the same member names, pKeys and
        // nKeys.
        InsertKey(AnimationTranslation::pKeys, AnimationTranslation::nKeys, time, [&](TranslationKey& k, bool) {
            k.x = v->x;
            k.y = v->y;
            k.z = v->z;
        });
        return 1;
    }
}

template <int Kind>
int AnimationKeysOf<Kind>::bInsertMorphingKey(float time, int n, MorphVertex* vertices) {
    if constexpr (!KindHasMorphing(Kind)) {
        return 0;
    } else {
        // The key takes over the vertices array without copying it, so it must come from new[] and
        // the caller must not free it. When the time already has a key, that key's old vertices
        // are freed first.
        InsertKey(AnimationMorphing::pKeys, AnimationMorphing::nKeys, time, [&](MorphKey& k, bool existing) {
            if (existing) delete[] k.pVertices;
            k.nVertices = n;
            k.pVertices = vertices;
        });
        return 1;
    }
}

template <int Kind>
int AnimationKeysOf<Kind>::bInsertImpulse(float time, const D3DVECTOR* v) {
    if constexpr (!KindHasTranslation(Kind)) {
        return 0;
    } else {
        // Appends without sorting or looking for an equal time, so two impulses at the same time
        // both stay.
        ImpulseKey* grown = new ImpulseKey[nImpulses + 1];
        if (nImpulses) std::copy(pImpulses, pImpulses + nImpulses, grown);
        delete[] pImpulses;
        pImpulses = grown;
        pImpulses[nImpulses++] = ImpulseKey{time, v->x, v->y, v->z};
        return 1;
    }
}

template <int Kind>
int AnimationKeysOf<Kind>::bDeleteRotationKey(float time) {
    if constexpr (!KindHasRotation(Kind)) {
        return 0;
    } else {
        DeleteKey(AnimationRotation::pKeys, AnimationRotation::nKeys, time, [](RotationKey&) {});
        return 1;
    }
}

template <int Kind>
int AnimationKeysOf<Kind>::bDeleteTranslationKey(float time) {
    if constexpr (!KindHasTranslation(Kind)) {
        return 0;
    } else {
        DeleteKey(AnimationTranslation::pKeys, AnimationTranslation::nKeys, time, [](TranslationKey&) {});
        return 1;
    }
}

template <int Kind>
int AnimationKeysOf<Kind>::bDeleteMorphingKey(float time) {
    if constexpr (!KindHasMorphing(Kind)) {
        return 0;
    } else {
        // Frees the vertices of the removed key, which deleting the key array alone would not do.
        DeleteKey(AnimationMorphing::pKeys, AnimationMorphing::nKeys, time, [](MorphKey& k) {
            delete[] k.pVertices;
            k.pVertices = nullptr;
        });
        return 1;
    }
}

// The member templates are defined in this source file, so every kind has to be instantiated here
// for other files to link. Kind 0 is the plain AnimationKeys and needs none.
template class AnimationKeysOf<1>;
template class AnimationKeysOf<2>;
template class AnimationKeysOf<3>;
template class AnimationKeysOf<4>;
template class AnimationKeysOf<5>;
template class AnimationKeysOf<6>;
template class AnimationKeysOf<7>;

// The numbers must agree with kKindOfBits, whose result pUpgradeAndInsert passes in. Kind 0 and
// any unknown number give a plain AnimationKeys without tracks. The caller owns the first hold.
AnimationKeys* CreateAnimationKeys(int kind, int frameCount) {
    switch (kind) {
    case 1: return new AnimationRotationKeys(frameCount);
    case 2: return new AnimationTranslationKeys(frameCount);
    case 3: return new AnimationMorphingKeys(frameCount);
    case 4: return new AnimationRotationTranslationKeys(frameCount);
    case 5: return new AnimationRotationMorphingKeys(frameCount);
    case 6: return new AnimationTranslationMorphingKeys(frameCount);
    case 7: return new AnimationFullKeys(frameCount);
    default: return new AnimationKeys(frameCount);
    }
}
