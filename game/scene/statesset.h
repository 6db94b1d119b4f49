// State sets: the list form of device states carried by meshes, models and
// interface elements. A mesh's set names its model's state object as owner;
// the state object refers to a base table (a preset). Applying a mesh's set
// sends what the preset changes, then what the model changes, then what the
// mesh changes, each against the state cache.
//
// A set owns its arrays, the entry blocks in them, and what it made for its
// entries: a copy of each material, a copy of each texture name (holding one
// reference of the texture table) and the transform object of a world entry.
// Each entry records what the set made for it; destruction releases exactly
// that, never a value a user stored in the entry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/scene/states.h"

class cssStatesObject;

class cssStatesSet {
public:
    cssStatesObject* pOwner = nullptr;
    int32_t bOwnsResources = 1;
    int32_t bOwnsWorldTransform = 1;
    RenderStateEntry** ppRenderStates = nullptr;
    LightStateEntry** ppLightStates = nullptr;
    TextureStageEntry** ppTextureStageStates = nullptr;
    TransformStateEntry** ppTransformStates = nullptr;

    // Lists are null-terminated arrays of entry pointers, or null.
    cssStatesSet(cssStatesObject* owner, RenderStateEntry* const* render, LightStateEntry* const* light,
                 TextureStageEntry* const* stage, TransformStateEntry* const* transform);
    cssStatesSet(const cssStatesSet& other);
    cssStatesSet& operator=(const cssStatesSet&) = delete;
    virtual ~cssStatesSet();

    // The owner's states (when there is an owner), then this set's, against the cache.
    virtual void vApply(cssStates* cache);
    // The world matrix of the first world entry's transform (when it is a
    // cssTransformAI); without a world entry the owner's; else null.
    virtual D3DMATRIX* pGetWorldMatrix();

    // The address of the value of the first entry of that kind and state (and
    // stage for kind 2); null when there is none.
    StateValue* pFindEntry(int kind, int state, int stage);
    // Stores the value in that entry; a texture name is copied (and referenced
    // in the texture table). False when there is no such entry.
    bool bSetEntry(int kind, int state, StateValue value, int stage);
    // Every D3DTSS_QELTEXTUREID entry of this set and of its owners := handle.
    void vSetTextureId(int handle);
    // The entries that differ from the cache are sent and copied into it; with
    // no cache they are compared with the device.
    void vSetStatesCached(cssStates* cache);

    // Blocks come from the state-set pool.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

protected:
    void vCopyLists(RenderStateEntry* const* render, LightStateEntry* const* light, TextureStageEntry* const* stage,
                    TransformStateEntry* const* transform);
    void vResolveResources();
    void vReleaseResources();
    void vFreeArrays();
    D3DMATRIX* pOwnWorldMatrix(bool* hasEntry);
};

class cssStatesObject : public cssStatesSet {
public:
    cssStates* pBase = nullptr;  // not owned; usually a preset

    cssStatesObject(cssStates* base, RenderStateEntry* const* render, LightStateEntry* const* light,
                    TextureStageEntry* const* stage, TransformStateEntry* const* transform);
    cssStatesObject(const cssStatesObject& other);
    ~cssStatesObject() override = default;

    // The base table against the cache, then the own entries.
    void vApply(cssStates* cache) override;
    D3DMATRIX* pGetWorldMatrix() override;
};

constexpr size_t kStatesSetBlockSize =
    sizeof(cssStatesObject) > sizeof(cssStatesSet) ? sizeof(cssStatesObject) : sizeof(cssStatesSet);
