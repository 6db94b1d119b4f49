// Device state entries and state tables, and the device state cache.
//
// Every state that the 3D drawing sends is an entry of one of four kinds:
// render (0), light (1), texture stage (2) and transform (3). A cssStates
// table holds one slot per state of every kind, like an image of the device.
// StateCache is the table that mirrors what was last sent; a state reaches the
// device only when it differs from the mirrored value, by four roads:
//   - cssStates::vSetStaticState: one state through the cache;
//   - cssStates::bSetStates: one state, unconditionally;
//   - cssStates::bSetStatesChanged: a whole table (a preset) against the cache;
//   - cssStatesSet::vApply: a state set with its owners against the cache.
//
// Values are pointer-sized (StateValue): the material, transform, matrix,
// texture-name and texture-interface states carry pointers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/ddraw.h"
#include "platform/math/d3dtypes.h"

class cssMaterial;
class cssTransform;
class cssDeviceMaterial;

using StateValue = uintptr_t;

// Kinds.
constexpr int STATE_KIND_RENDER = 0;
constexpr int STATE_KIND_LIGHT = 1;
constexpr int STATE_KIND_TEXTURESTAGE = 2;
constexpr int STATE_KIND_TRANSFORM = 3;

// Texture-stage pseudo-states: they select a stage's texture and never reach
// the device as states.
constexpr int D3DTSS_QELTEXTURENAME = 24;    // value: const char* file name, or null
constexpr int D3DTSS_QELTEXTUREID = 25;      // value: 1-based texture-table handle; <= 0 none
constexpr int D3DTSS_QELTEXTUREHANDLE = 26;  // value: texture interface, passed unchanged

constexpr int kRenderStateCount = 136;
constexpr int kLightStateCount = 9;
constexpr int kTextureStageSlotCount = 209;  // stage * 26 + state, stages 0..7
constexpr int kTransformStateCount = 4;
constexpr int kTextureStageStride = 26;
constexpr int kTextureStageCount = 8;

// A value that no sent state carries: marks a texture slot of the cache as
// "unknown" so that the next texture of that stage is sent.
constexpr StateValue kStateValueUnknown = ~static_cast<StateValue>(0);

inline StateValue StateFloat(float f) {
    uint32_t u;
    static_assert(sizeof u == sizeof f);
    __builtin_memcpy(&u, &f, sizeof u);
    return u;
}
template <class T>
inline StateValue StatePtr(T* p) {
    return reinterpret_cast<StateValue>(p);
}

// Name tables, indexed by state id.
const char* pGetRenderStateName(int state);
const char* pGetLightStateName(int state);
const char* pGetTextureStageStateName(int state);
const char* pGetTransformStateName(int state);

// Instance counters (read by the internal tools).
struct StateInstanceCounters {
    int iRender = 0;
    int iLight = 0;
    int iTextureStage = 0;
    int iTransform = 0;
    int iTables = 0;
    int iSets = 0;
};
extern StateInstanceCounters StateCounters;

// Selects a stage's texture by file name: resolved to the texture table's
// handle (the texture is loaded when the table does not have it).
struct TextureNameRef {
    const char* pName;
};

struct RenderStateEntry {
    int32_t iState = 0;
    StateValue uValue = 0;
    const char* pName;

    RenderStateEntry();
    RenderStateEntry(int state, StateValue value);
    RenderStateEntry(const RenderStateEntry& o);
    RenderStateEntry& operator=(const RenderStateEntry& o) = default;
    ~RenderStateEntry();
    // The device's current value of the state; -1 for state 0.
    StateValue iGetDeviceValue() const;
};

struct LightStateEntry {
    int32_t iState = 0;
    StateValue uValue = 0;
    const char* pName;
    // The material that the holding state set made for this entry and releases
    // with it (0: none), whatever the entry's value is by then.
    StateValue uOwned = 0;

    LightStateEntry();
    LightStateEntry(int state, StateValue value);
    LightStateEntry(const LightStateEntry& o);
    LightStateEntry& operator=(const LightStateEntry& o) = default;
    ~LightStateEntry();
    StateValue iGetDeviceValue() const;
};

struct TextureStageEntry {
    int32_t iState = 0;
    StateValue uValue = 0;
    int32_t iStage = 0;
    const char* pName;
    // The name copy (holding a texture reference) that the holding state set
    // made for this entry and releases with it (0: none).
    StateValue uOwned = 0;

    TextureStageEntry();
    // A plain value: never read as a pointer, whatever its size.
    TextureStageEntry(int stage, int state, StateValue value);
    // D3DTSS_QELTEXTUREID with the handle of a texture file name.
    TextureStageEntry(int stage, TextureNameRef name);
    TextureStageEntry(const TextureStageEntry& o);
    TextureStageEntry& operator=(const TextureStageEntry& o) = default;
    ~TextureStageEntry();

    // Sets stage, state and value in place (not counted).
    void vSet(int stage, int state, StateValue value);
    void vSet(int stage, TextureNameRef name);
    StateValue iGetDeviceValue() const;
    // Sends the entry (unless "no_textures" is on); always 1.
    int bApply() const;
};

struct TransformStateEntry {
    int32_t iState = 0;
    StateValue uValue = 0;
    const char* pName;
    // The transform object that the holding state set made for this entry and
    // destroys with it (0: none).
    StateValue uOwned = 0;

    TransformStateEntry();
    TransformStateEntry(int state, StateValue value);
    TransformStateEntry(const TransformStateEntry& o);
    TransformStateEntry& operator=(const TransformStateEntry& o) = default;
    ~TransformStateEntry();
    // The matrix the device holds for the state (one shared buffer); -1 for state 0.
    StateValue iGetDeviceValue() const;
};

// The handle of the texture table for a file name, loading it when needed
// (load flags 12 with a 32-bit display, else 8). 0 for a null name.
int iResolveTextureName(const char* name);

// ---------------------------------------------------------------------------
// The seam between the state layer and the device layer: the framework's thin
// state operations, the texture table and the device materials. The default
// forwards to the framework; tests install their own.
// ---------------------------------------------------------------------------
class cssStateDevice {
public:
    virtual ~cssStateDevice() = default;
    virtual HRESULT iSetRenderState(DWORD state, DWORD value) = 0;
    virtual HRESULT iGetRenderState(DWORD state, DWORD* value) = 0;
    virtual HRESULT iSetLightState(DWORD state, DWORD value) = 0;
    virtual HRESULT iGetLightState(DWORD state, DWORD* value) = 0;
    virtual HRESULT iSetTextureStageState(DWORD stage, DWORD state, DWORD value) = 0;
    virtual HRESULT iGetTextureStageState(DWORD stage, DWORD state, DWORD* value) = 0;
    virtual HRESULT iSetTexture(DWORD stage, int handle) = 0;
    virtual HRESULT iSetTextureByName(DWORD stage, const char* name) = 0;
    virtual HRESULT iSetTextureInterface(DWORD stage, void* texture) = 0;
    virtual void* pGetTexture(int handle) = 0;
    virtual void* pGetTextureByName(const char* name) = 0;
    virtual HRESULT iSetTransform(DWORD type, D3DMATRIX* matrix) = 0;
    virtual HRESULT iGetTransform(DWORD type, D3DMATRIX* matrix) = 0;
    // Texture table.
    virtual int iFindTexture(const char* name) = 0;
    virtual int iAddTexture(const char* name, int loadFlags) = 0;
    virtual void vReleaseTexture(int handle) = 0;
    // Device materials: null when the device cannot make one.
    virtual cssDeviceMaterial* pCreateDeviceMaterial(const cssMaterial& material) = 0;
    virtual void vReleaseDeviceMaterial(cssDeviceMaterial* deviceMaterial) = 0;
    virtual D3DMATERIALHANDLE uGetMaterialHandle(cssDeviceMaterial* deviceMaterial) = 0;
    // Sends the material's colours, alpha, power and ramp size to its device
    // material (what mesh effects that colour a material use); devices
    // without materials do nothing.
    virtual void vUpdateDeviceMaterial(cssDeviceMaterial* deviceMaterial, const cssMaterial& material) {}
};
// The device every send goes to (never null: without an installed one the
// framework's device).
cssStateDevice* StateDevice();
// Installs a device (tests, tools); null restores the framework's.
void StateDevice_vInstall(cssStateDevice* device);
cssStateDevice* FrameworkStateDevice();

// ---------------------------------------------------------------------------
// State table
// ---------------------------------------------------------------------------
class cssStates {
public:
    RenderStateEntry RenderStates[kRenderStateCount];
    LightStateEntry LightStates[kLightStateCount];
    TextureStageEntry TextureStageStates[kTextureStageSlotCount];
    TransformStateEntry TransformStates[kTransformStateCount];

    cssStates();
    // Null-terminated lists of entry pointers (a null list is skipped); later
    // entries of the same slot win.
    cssStates(RenderStateEntry* const* render, LightStateEntry* const* light, TextureStageEntry* const* stage,
              TransformStateEntry* const* transform);
    ~cssStates();
    cssStates(const cssStates&) = delete;
    cssStates& operator=(const cssStates&) = delete;

    static int iTextureSlot(int stage, int state) { return stage * kTextureStageStride + state; }

    // Every state id and value 0, every texture-stage slot its fixed stage.
    void vReset();
    // State id 0 in every slot except slot 0 of each kind.
    void vClear();
    // Writes one slot without touching the device.
    void vSetEntry(int kind, int state, StateValue value, int stage);
    void vSetTextureNameEntry(int stage, TextureNameRef name);

    // One state through StateCache.
    static void vSetStaticState(int kind, int state, StateValue value, int stage);
    // One state into this table and to the device, unconditionally; 1.
    int bSetStates(int kind, int state, StateValue value, int stage);
    // The states of this table that differ from `other` are sent and copied
    // into it; with no other table, compared with the device. 1.
    int bSetStatesChanged(cssStates* other);

    // The cache road's write into a slot (owning copies of names).
    void vStoreTextureEntry(const TextureStageEntry& e);
    // The text of a name slot (null when the slot holds no name).
    const char* pGetSlotName(int slot) const;
    // The other texture slots of the stage: value unknown, so that a texture
    // set by another road is sent again.
    void vForgetOtherTextureSlots(int stage, int state);
    // The last matrix sent for a transform slot (the cache compares contents).
    D3DMATRIX LastMatrix[kTransformStateCount];

    // bSetStatesChanged walks only the slots that held a state when it last
    // listed them. Every operation of this class keeps the list current; code
    // that fills a slot by writing the arrays directly calls this.
    void vInvalidateUsedSlots() { m_usedValid = false; }

private:
    std::array<std::string, kTextureStageCount> m_names;  // copies held by name slots
    std::vector<uint16_t> m_used[4];
    bool m_usedValid = false;
    void vListUsedSlots();
};

// Sends one state to the device (no cache); the shared step of every road.
void States_vSend(int kind, int state, StateValue value, int stage);

// The device state cache.
cssStates& StateCacheRef();
#define StateCache (StateCacheRef())
// Empties the cache so that every state is sent again: the display reload
// calls this after it rebuilt the device.
void StateCache_vReset();

// The render-state inspector's table (emptied by the camera's frame).
cssStates& RenderStatesInspectorTable();

// Entry pools and the state cache: an explicit boot step (idempotent); the
// pools are freed by States_vFreePools once nothing holds a set any more.
void States_vCreatePools();
void States_vFreePools();
void* States_pAllocBlock(int kind);  // kind 0..3 entries, 4 a state set
void States_vFreeBlock(int kind, void* block);
constexpr int STATE_POOL_SET = 4;
size_t States_iBlockSize(int kind);
