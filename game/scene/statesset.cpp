/*
 * Builds a private copy of the caller's state lists and sends it to the device, skipping what the
 * cache shows is already there. Construction runs vCopyLists and then vResolveResources, which
 * replaces borrowed material and name pointers, and world values, with objects the set made. From
 * then on uValue is what gets sent and may be overwritten, while uOwned alone decides what is
 * released. Applying climbs pOwner first, so a set's own entries come last and win. The climb ends
 * at a cssStatesObject, which is its own owner and continues with its base table instead.
 */
#include "game/scene/statesset.h"

#include <cstring>
#include <new>

#include "game/scene/motion/transformai.h"
#include "game/scene/material.h"

namespace {

// Counts the entries before the null terminator. A null list counts as 0, so vCopyLists treats a
// missing list and an empty one alike.
template <class E>
size_t iCount(E* const* list) {
    size_t n = 0;
    while (list && list[n]) ++n;
    return n;
}

// The entries were built by placement new in pool blocks, so each is destroyed by hand and its
// block returned under the kind it was allocated with. The array is taken by reference and nulled,
// which makes a second call do nothing.
template <class E>
void vFreeArray(E**& array, int kind) {
    if (!array) return;
    for (E** p = array; *p; ++p) {
        (*p)->~E();
        States_vFreeBlock(kind, *p);
    }
    delete[] array;
    array = nullptr;
}

char* pCopyName(const char* name) {
    size_t n = std::strlen(name) + 1;
    char* copy = new char[n];
    std::memcpy(copy, name, n);
    return copy;
}

// The name copy of an entry and its texture-table reference.
void vReleaseName(TextureStageEntry& e) {
    // uOwned doubles as the string to look up, so the texture reference has to go before the
    // characters are deleted.
    if (!e.uOwned) return;
    auto* copy = reinterpret_cast<char*>(e.uOwned);
    cssStateDevice* dev = StateDevice();
    int handle = dev->iFindTexture(copy);
    if (handle > 0) dev->vReleaseTexture(handle);
    // Clears the value only while it still points at the copy about to be deleted; a value stored
    // later by someone else stays.
    if (e.uValue == e.uOwned) e.uValue = 0;
    delete[] copy;
    e.uOwned = 0;
}

// Copies the name before touching the entry, so it may be the string the entry already points at.
// It overwrites uOwned without releasing it: a caller with an older copy must save that first, as
// bSetEntry does.
void vTakeName(TextureStageEntry& e, const char* name) {
    char* copy = pCopyName(name);
    e.uValue = StatePtr(copy);
    e.uOwned = e.uValue;
    StateDevice()->iAddTexture(copy, 0);
}

// Both 0 and the unknown marker mean there is no pointer to follow. The apply loops use this for
// every transform state, not just the world, before they treat the value as an address.
bool bNoWorld(StateValue v) { return v == 0 || v == kStateValueUnknown; }

}  // namespace

// Derived classes inherit this operator, so the requested size can exceed a pool block; such a
// request goes to the global heap.
void* cssStatesSet::operator new(size_t size) {
    if (size > kStatesSetBlockSize) return ::operator new(size);
    return States_pAllocBlock(STATE_POOL_SET);
}

void cssStatesSet::operator delete(void* block, size_t size) {
    // The destructor is virtual: `size` is that of the class the block was
    // made for, so a class too large for the pool goes back to the heap it
    // came from.
    if (size > kStatesSetBlockSize) {
        ::operator delete(block);
        return;
    }
    States_vFreeBlock(STATE_POOL_SET, block);
}

cssStatesSet::cssStatesSet(cssStatesObject* owner, RenderStateEntry* const* render, LightStateEntry* const* light,
                           TextureStageEntry* const* stage, TransformStateEntry* const* transform)
    : pOwner(owner) {
    ++StateCounters.iSets;
    vCopyLists(render, light, stage, transform);
    vResolveResources();
}

// The copy keeps the same owner. vCopyLists first duplicates raw values, which still point at the
// other set's material and name, and vResolveResources then replaces them with copies, so the
// other set must stay alive until this returns.
cssStatesSet::cssStatesSet(const cssStatesSet& other) : pOwner(other.pOwner) {
    ++StateCounters.iSets;
    vCopyLists(other.ppRenderStates, other.ppLightStates, other.ppTextureStageStates, other.ppTransformStates);
    vResolveResources();
}

cssStatesSet::~cssStatesSet() {
    --StateCounters.iSets;
    // Resources go before the arrays, because the uOwned fields that record them live in the
    // entries vFreeArrays destroys.
    if (bOwnsResources) vReleaseResources();
    vFreeArrays();
}

void cssStatesSet::vFreeArrays() {
    vFreeArray(ppRenderStates, STATE_KIND_RENDER);
    vFreeArray(ppLightStates, STATE_KIND_LIGHT);
    vFreeArray(ppTextureStageStates, STATE_KIND_TEXTURESTAGE);
    vFreeArray(ppTransformStates, STATE_KIND_TRANSFORM);
}

void cssStatesSet::vCopyLists(RenderStateEntry* const* render, LightStateEntry* const* light,
                              TextureStageEntry* const* stage, TransformStateEntry* const* transform) {
    if (bOwnsResources) vReleaseResources();
    vFreeArrays();
    // An empty list leaves the array pointer null rather than allocating a lone terminator, which
    // is why the loops over these arrays test the pointer first. Three entries give an array of
    // four pointers, the last one null.
    if (size_t n = iCount(render)) {
        ppRenderStates = new RenderStateEntry*[n + 1];
        for (size_t i = 0; i < n; ++i)
            ppRenderStates[i] =
                new (States_pAllocBlock(STATE_KIND_RENDER)) RenderStateEntry(render[i]->iState, render[i]->uValue);
        ppRenderStates[n] = nullptr;
    }
    if (size_t n = iCount(light)) {
        ppLightStates = new LightStateEntry*[n + 1];
        for (size_t i = 0; i < n; ++i)
            ppLightStates[i] =
                new (States_pAllocBlock(STATE_KIND_LIGHT)) LightStateEntry(light[i]->iState, light[i]->uValue);
        ppLightStates[n] = nullptr;
    }
    if (size_t n = iCount(stage)) {
        ppTextureStageStates = new TextureStageEntry*[n + 1];
        // Only stage, state and value are passed on, not uOwned, so the source's ownership never
        // travels with its values.
        for (size_t i = 0; i < n; ++i)
            ppTextureStageStates[i] = new (States_pAllocBlock(STATE_KIND_TEXTURESTAGE))
                TextureStageEntry(stage[i]->iStage, stage[i]->iState, stage[i]->uValue);
        ppTextureStageStates[n] = nullptr;
    }
    if (size_t n = iCount(transform)) {
        ppTransformStates = new TransformStateEntry*[n + 1];
        for (size_t i = 0; i < n; ++i)
            ppTransformStates[i] = new (States_pAllocBlock(STATE_KIND_TRANSFORM))
                TransformStateEntry(transform[i]->iState, transform[i]->uValue);
        ppTransformStates[n] = nullptr;
    }
}

// Meant to run once on freshly copied entries. A second run would overwrite uOwned and lose track
// of the objects made by the first.
void cssStatesSet::vResolveResources() {
    for (LightStateEntry** p = ppLightStates; p && *p; ++p) {
        LightStateEntry& e = **p;
        if (e.iState != static_cast<int>(D3DLIGHTSTATE_MATERIAL)) continue;
        auto* source = reinterpret_cast<cssMaterial*>(e.uValue);
        auto* copy = source ? new cssMaterial(*source) : new cssMaterial();
        e.uValue = StatePtr(copy);
        e.uOwned = e.uValue;
        copy->vCreate();
    }
    for (TextureStageEntry** p = ppTextureStageStates; p && *p; ++p) {
        TextureStageEntry& e = **p;
        if (e.iState != D3DTSS_QELTEXTURENAME || e.uValue == 0) continue;
        vTakeName(e, reinterpret_cast<const char*>(e.uValue));
    }
    for (TransformStateEntry** p = ppTransformStates; p && *p; ++p) {
        TransformStateEntry& e = **p;
        if (e.iState != static_cast<int>(D3DTRANSFORMSTATE_WORLD)) continue;
        // The marker stays in the entry, so applying skips it and pGetWorldMatrix moves on to the
        // owner. Any other value, even a pointer, is replaced by a new transform; the source's
        // matrix is not carried over.
        if (e.uValue == kStateValueUnknown) {
            bOwnsWorldTransform = 0;
            continue;
        }
        auto* transform = new cssTransformAI(0, 1);
        transform->vUpdMatrix();
        // Converted to the base pointer first, because readers cast the stored value straight back
        // to cssTransform*, and the two addresses need not be equal for a derived class.
        e.uValue = StatePtr(static_cast<cssTransform*>(transform));
        e.uOwned = e.uValue;
    }
}

void cssStatesSet::vReleaseResources() {
    for (LightStateEntry** p = ppLightStates; p && *p; ++p) {
        LightStateEntry& e = **p;
        // The test is on uOwned, not on the state, so a material the user put in uValue is left
        // alone while the one the set made is still destroyed.
        if (!e.uOwned) continue;
        auto* material = reinterpret_cast<cssMaterial*>(e.uOwned);
        material->vRelease();
        delete material;
        if (e.uValue == e.uOwned) e.uValue = 0;
        e.uOwned = 0;
    }
    for (TextureStageEntry** p = ppTextureStageStates; p && *p; ++p) vReleaseName(**p);
    for (TransformStateEntry** p = ppTransformStates; p && *p; ++p) {
        TransformStateEntry& e = **p;
        if (!e.uOwned) continue;
        delete reinterpret_cast<cssTransform*>(e.uOwned);
        if (e.uValue == e.uOwned) e.uValue = 0;
        e.uOwned = 0;
    }
}

// Returns the first match, so later duplicates can't be reached here. The address points into the
// entry and lasts only until the set's arrays are freed. Writing a texture name through it
// bypasses the copying done by bSetEntry.
StateValue* cssStatesSet::pFindEntry(int kind, int state, int stage) {
    switch (kind) {
        case STATE_KIND_RENDER:
            for (auto p = ppRenderStates; p && *p; ++p)
                if ((*p)->iState == state) return &(*p)->uValue;
            return nullptr;
        case STATE_KIND_LIGHT:
            for (auto p = ppLightStates; p && *p; ++p)
                if ((*p)->iState == state) return &(*p)->uValue;
            return nullptr;
        case STATE_KIND_TEXTURESTAGE:
            for (auto p = ppTextureStageStates; p && *p; ++p)
                if ((*p)->iState == state && (*p)->iStage == stage) return &(*p)->uValue;
            return nullptr;
        case STATE_KIND_TRANSFORM:
            for (auto p = ppTransformStates; p && *p; ++p)
                if ((*p)->iState == state) return &(*p)->uValue;
            return nullptr;
        default:
            return nullptr;
    }
}

bool cssStatesSet::bSetEntry(int kind, int state, StateValue value, int stage) {
    if (kind == STATE_KIND_TEXTURESTAGE && state == D3DTSS_QELTEXTURENAME) {
        for (auto p = ppTextureStageStates; p && *p; ++p) {
            TextureStageEntry& e = **p;
            if (e.iState != state || e.iStage != stage) continue;
            const char* name = reinterpret_cast<const char*>(value);
            // Take the new reference before the old one goes: the same name
            // keeps its texture loaded.
            StateValue old = e.uOwned;
            // The old copy is parked in a local and later released through a temporary entry.
            // Setting the same name again takes its reference count from 1 to 2 and back to 1,
            // never through 0.
            e.uOwned = 0;
            if (name) {
                vTakeName(e, name);
            } else {
                e.uValue = 0;
            }
            if (old) {
                TextureStageEntry previous;
                previous.uOwned = old;
                vReleaseName(previous);
            }
            return true;
        }
        return false;
    }
    // Other kinds store the raw value and leave uOwned as it was, so the caller keeps ownership of
    // a material or transform passed in here.
    StateValue* slot = pFindEntry(kind, state, stage);
    if (!slot) return false;
    *slot = value;
    return true;
}

void cssStatesSet::vSetTextureId(int handle) {
    for (cssStatesSet* set = this; set;) {
        for (auto p = set->ppTextureStageStates; p && *p; ++p)
            if ((*p)->iState == D3DTSS_QELTEXTUREID) (*p)->uValue = static_cast<StateValue>(static_cast<intptr_t>(handle));
        cssStatesSet* owner = set->pOwner;
        // A state object is its own owner; without this check the walk would never end.
        if (owner == set) break;
        set = owner;
    }
}

// If the preset sets SRCBLEND to 2 and this set to 5, the device ends at 5. The next apply sends 2
// and then 5 again, because the cache holds 5 when the preset is compared.
void cssStatesSet::vApply(cssStates* cache) {
    if (pOwner) pOwner->vApply(cache);
    vSetStatesCached(cache);
}

void cssStatesSet::vSetStatesCached(cssStates* cache) {
    if (!cache) {
        for (auto p = ppRenderStates; p && *p; ++p)
            if ((*p)->iState != 0 && (*p)->iGetDeviceValue() != static_cast<DWORD>((*p)->uValue))
                States_vSend(STATE_KIND_RENDER, (*p)->iState, (*p)->uValue, 0);
        for (auto p = ppLightStates; p && *p; ++p) {
            const LightStateEntry& e = **p;
            if (e.iState == 0) continue;
            StateValue mine = e.uValue;
            if (e.iState == static_cast<int>(D3DLIGHTSTATE_MATERIAL)) {
                auto* m = reinterpret_cast<cssMaterial*>(e.uValue);
                // The device reports a material as a handle while the entry holds a pointer, so
                // the handle is looked up for the comparison. The send still passes the entry's
                // pointer.
                mine = (m && m->pDeviceMaterial) ? StateDevice()->uGetMaterialHandle(m->pDeviceMaterial) : 0;
            }
            if (e.iGetDeviceValue() != static_cast<DWORD>(mine)) States_vSend(STATE_KIND_LIGHT, e.iState, e.uValue, 0);
        }
        // Stage entries, and transforms that have a value, are applied here without any
        // comparison.
        for (auto p = ppTextureStageStates; p && *p; ++p) (*p)->bApply();
        for (auto p = ppTransformStates; p && *p; ++p)
            if ((*p)->iState != 0 && !bNoWorld((*p)->uValue))
                States_vSend(STATE_KIND_TRANSFORM, (*p)->iState, (*p)->uValue, 0);
        return;
    }
    for (auto p = ppRenderStates; p && *p; ++p) {
        const RenderStateEntry& e = **p;
        // The state number indexes the cache table, so numbers outside it are skipped. State 0
        // passes and is recorded, but is never sent.
        if (e.iState < 0 || e.iState >= kRenderStateCount) continue;
        RenderStateEntry& s = cache->RenderStates[e.iState];
        if (s.uValue == e.uValue) continue;
        s.iState = e.iState;
        s.uValue = e.uValue;
        s.pName = e.pName;
        if (e.iState != 0) States_vSend(STATE_KIND_RENDER, e.iState, e.uValue, 0);
    }
    for (auto p = ppLightStates; p && *p; ++p) {
        const LightStateEntry& e = **p;
        if (e.iState < 0 || e.iState >= kLightStateCount) continue;
        LightStateEntry& s = cache->LightStates[e.iState];
        if (s.uValue == e.uValue) continue;
        s.iState = e.iState;
        s.uValue = e.uValue;
        s.pName = e.pName;
        if (e.iState != 0) States_vSend(STATE_KIND_LIGHT, e.iState, e.uValue, 0);
    }
    for (auto p = ppTextureStageStates; p && *p; ++p) {
        const TextureStageEntry& e = **p;
        if (e.iStage < 0 || e.iStage >= kTextureStageCount || e.iState < 0 || e.iState > 26) continue;
        int slot = cssStates::iTextureSlot(e.iStage, e.iState);
        const TextureStageEntry& s = cache->TextureStageStates[slot];
        bool same;
        if (e.iState == D3DTSS_QELTEXTURENAME && e.uValue != 0) {
            // Each set holds its own copy of a name, so equal names have different addresses;
            // comparing the text avoids sending the same texture again for another set.
            const char* cached = cache->pGetSlotName(slot);
            same = cached && std::strcmp(cached, reinterpret_cast<const char*>(e.uValue)) == 0;
        } else {
            same = s.uValue == e.uValue;
        }
        if (same) continue;
        // Name and id entries of one stage select the same texture through different slots.
        // Applying an id, then a name, then the same id must send three times; if the id's slot
        // were kept, the third would look unchanged.
        if (e.iState >= D3DTSS_QELTEXTURENAME) cache->vForgetOtherTextureSlots(e.iStage, e.iState);
        cache->vStoreTextureEntry(e);
        e.bApply();
    }
    for (auto p = ppTransformStates; p && *p; ++p) {
        const TransformStateEntry& e = **p;
        if (e.iState < 0 || e.iState >= kTransformStateCount) continue;
        // A world entry without a transform of its own leaves the device's.
        if (bNoWorld(e.uValue)) continue;
        TransformStateEntry& s = cache->TransformStates[e.iState];
        D3DMATRIX* m = e.iState == static_cast<int>(D3DTRANSFORMSTATE_WORLD)
                           ? reinterpret_cast<cssTransform*>(e.uValue)->pGetMatrix()
                           : reinterpret_cast<D3DMATRIX*>(e.uValue);
        // The pointer alone isn't enough, since a transform can change its matrix in place. The
        // entry is skipped only when both the pointer and the matrix last sent are the same.
        if (s.uValue == e.uValue && m && std::memcmp(m, &cache->LastMatrix[e.iState], sizeof *m) == 0) continue;
        s.iState = e.iState;
        s.uValue = e.uValue;
        s.pName = e.pName;
        if (m) cache->LastMatrix[e.iState] = *m;
        if (e.iState != 0) States_vSend(STATE_KIND_TRANSFORM, e.iState, e.uValue, 0);
    }
}

// hasEntry separates two kinds of null: no usable world entry, where the caller looks further up,
// and an entry whose transform is not a cssTransformAI, where the search stops with null.
D3DMATRIX* cssStatesSet::pOwnWorldMatrix(bool* hasEntry) {
    *hasEntry = false;
    for (auto p = ppTransformStates; p && *p; ++p) {
        if ((*p)->iState != static_cast<int>(D3DTRANSFORMSTATE_WORLD) || bNoWorld((*p)->uValue)) continue;
        *hasEntry = true;
        auto* ai = dynamic_cast<cssTransformAI*>(reinterpret_cast<cssTransform*>((*p)->uValue));
        return ai ? &ai->WorldMatrix : nullptr;
    }
    return nullptr;
}

D3DMATRIX* cssStatesSet::pGetWorldMatrix() {
    bool has;
    D3DMATRIX* m = pOwnWorldMatrix(&has);
    if (has) return m;
    return pOwner ? pOwner->pGetWorldMatrix() : nullptr;
}

cssStatesObject::cssStatesObject(cssStates* base, RenderStateEntry* const* render, LightStateEntry* const* light,
                                 TextureStageEntry* const* stage, TransformStateEntry* const* transform)
    : cssStatesSet(nullptr, render, light, stage, transform), pBase(base) {
    // Set in the body, after the base constructor was given null. It marks the top of the owner
    // chain.
    pOwner = this;
}

cssStatesObject::cssStatesObject(const cssStatesObject& other) : cssStatesSet(other), pBase(other.pBase) {
    // The base copy constructor took over the other object's pOwner, which would chain this copy
    // to its source.
    pOwner = this;
}

// Must not go through pOwner as the base version does: pOwner is this object, so the call would
// recurse forever.
void cssStatesObject::vApply(cssStates* cache) {
    if (pBase) pBase->bSetStatesChanged(cache);
    vSetStatesCached(cache);
}

D3DMATRIX* cssStatesObject::pGetWorldMatrix() {
    bool has;
    D3DMATRIX* m = pOwnWorldMatrix(&has);
    if (has) return m;
    if (!pBase) return nullptr;
    const TransformStateEntry& e = pBase->TransformStates[D3DTRANSFORMSTATE_WORLD];
    // A slot with state 0 counts as unset. The remaining checks mirror pOwnWorldMatrix, with the
    // base table standing in for an owner.
    if (e.iState == 0 || bNoWorld(e.uValue)) return nullptr;
    auto* ai = dynamic_cast<cssTransformAI*>(reinterpret_cast<cssTransform*>(e.uValue));
    return ai ? &ai->WorldMatrix : nullptr;
}
