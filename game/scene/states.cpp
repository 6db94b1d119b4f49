/*
 * Keeps tables of render, light, texture-stage and transform states and sends the changed ones to
 * the device. A single state goes through vSetStaticState and the global cache, which records what
 * was last sent; a whole table goes through bSetStatesChanged, which compares it with another
 * table or with the device. Both end in States_vSend or TextureStageEntry::bApply, which call the
 * current state device. A slot whose iState is 0 is empty. Values are integers or pointers stored
 * as integers, so objects they point to must outlive their use. Memory pools for entries and sets
 * close the code.
 */
#include "game/scene/states.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "game/foundation/CMemPool.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/scene/material.h"
#include "game/scene/statesset.h"
#include "game/scene/motion/transform.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/statecache_hooks.h"

// Counts the live entries and tables. Constructors, copying included, add one and destructors take
// one off; assigning to an existing slot makes no object and leaves the count alone.
StateInstanceCounters StateCounters;

namespace {
constexpr int kProfileSetUIStates = 11;  // the profiler's "Set UI states" section
}

// ---------------------------------------------------------------------------
// Name tables
// ---------------------------------------------------------------------------
namespace {

// Returned for state 0, for the gap at 42, for numbers between the named ranges and for numbers
// out of range, so callers get a printable text rather than null.
const char* const kNoRenderState = "NONE_D3DRENDERSTATE";

// Index i holds the name of state i + 1, so state 7, ZENABLE, is at index 6. A name added or
// dropped in the middle would shift all that follow.
const char* const kRenderNames1to60[] = {
    "D3DRENDERSTATE_TEXTUREHANDLE",   "D3DRENDERSTATE_ANTIALIAS",        "D3DRENDERSTATE_TEXTUREADDRESS",
    "D3DRENDERSTATE_TEXTUREPERSPECTIVE", "D3DRENDERSTATE_WRAPU",         "D3DRENDERSTATE_WRAPV",
    "D3DRENDERSTATE_ZENABLE",         "D3DRENDERSTATE_FILLMODE",         "D3DRENDERSTATE_SHADEMODE",
    "D3DRENDERSTATE_LINEPATTERN",     "D3DRENDERSTATE_MONOENABLE",       "D3DRENDERSTATE_ROP2",
    "D3DRENDERSTATE_PLANEMASK",       "D3DRENDERSTATE_ZWRITEENABLE",     "D3DRENDERSTATE_ALPHATESTENABLE",
    "D3DRENDERSTATE_LASTPIXEL",       "D3DRENDERSTATE_TEXTUREMAG",       "D3DRENDERSTATE_TEXTUREMIN",
    "D3DRENDERSTATE_SRCBLEND",        "D3DRENDERSTATE_DESTBLEND",        "D3DRENDERSTATE_TEXTUREMAPBLEND",
    "D3DRENDERSTATE_CULLMODE",        "D3DRENDERSTATE_ZFUNC",            "D3DRENDERSTATE_ALPHAREF",
    "D3DRENDERSTATE_ALPHAFUNC",       "D3DRENDERSTATE_DITHERENABLE",     "D3DRENDERSTATE_ALPHABLENDENABLE",
    "D3DRENDERSTATE_FOGENABLE",       "D3DRENDERSTATE_SPECULARENABLE",   "D3DRENDERSTATE_ZVISIBLE",
    "D3DRENDERSTATE_SUBPIXEL",        "D3DRENDERSTATE_SUBPIXELX",        "D3DRENDERSTATE_STIPPLEDALPHA",
    "D3DRENDERSTATE_FOGCOLOR",        "D3DRENDERSTATE_FOGTABLEMODE",     "D3DRENDERSTATE_FOGTABLESTART",
    "D3DRENDERSTATE_FOGTABLEEND",     "D3DRENDERSTATE_FOGTABLEDENSITY",  "D3DRENDERSTATE_STIPPLEENABLE",
    "D3DRENDERSTATE_EDGEANTIALIAS",   "D3DRENDERSTATE_COLORKEYENABLE",   nullptr /* 42 */,
    "D3DRENDERSTATE_BORDERCOLOR",     "D3DRENDERSTATE_TEXTUREADDRESSU",  "D3DRENDERSTATE_TEXTUREADDRESSV",
    "D3DRENDERSTATE_MIPMAPLODBIAS",   "D3DRENDERSTATE_ZBIAS",            "D3DRENDERSTATE_RANGEFOGENABLE",
    "D3DRENDERSTATE_ANISOTROPY",      "D3DRENDERSTATE_FLUSHBATCH",       "D3DRENDERSTATE_TRANSLUCENTSORTINDEPENDENT",
    "D3DRENDERSTATE_STENCILENABLE",   "D3DRENDERSTATE_STENCILFAIL",      "D3DRENDERSTATE_STENCILZFAIL",
    "D3DRENDERSTATE_STENCILPASS",     "D3DRENDERSTATE_STENCILFUNC",      "D3DRENDERSTATE_STENCILREF",
    "D3DRENDERSTATE_STENCILMASK",     "D3DRENDERSTATE_STENCILWRITEMASK", "D3DRENDERSTATE_TEXTUREFACTOR",
};
// Catches a changed number of names at build time; the constructor below reads exactly 60.
static_assert(sizeof kRenderNames1to60 / sizeof kRenderNames1to60[0] == 60);

// Texts built once for the stipple patterns (64..95) and wraps (128..135).
struct RenderNameTable {
    // The generated names point into these strings, so the object has to stay where it was built.
    // A copy would still refer to the texts of the first.
    std::string text[kRenderStateCount];
    const char* name[kRenderStateCount];
    RenderNameTable() {
        // Each slot starts with the fallback name, so the loops below need to touch the known
        // numbers alone.
        for (int i = 0; i < kRenderStateCount; ++i) name[i] = kNoRenderState;
        for (int i = 1; i <= 60; ++i)
            if (kRenderNames1to60[i - 1]) name[i] = kRenderNames1to60[i - 1];
        char buf[48];
        for (int i = 64; i <= 95; ++i) {
            // State 64 becomes STIPPLEPATTERN00 and state 95 STIPPLEPATTERN31. The full text takes
            // 31 characters and a terminator, which fits the buffer.
            std::snprintf(buf, sizeof buf, "D3DRENDERSTATE_STIPPLEPATTERN%02d", i - 64);
            text[i] = buf;
            name[i] = text[i].c_str();
        }
        for (int i = 128; i <= 135; ++i) {
            std::snprintf(buf, sizeof buf, "D3DRENDERSTATE_WRAP%d", i - 128);
            text[i] = buf;
            name[i] = text[i].c_str();
        }
    }
};

// Entry constructors ask for names, and entries may be global objects built during start-up.
// Building the table on request makes it ready for them whatever the order of construction.
const RenderNameTable& renderNames() {
    static const RenderNameTable table;  // pure text, built on first use
    return table;
}

const char* const kLightNames[kLightStateCount] = {
    "NONE_D3DLIGHTSTATE",    "D3DLIGHTSTATE_MATERIAL", "D3DLIGHTSTATE_AMBIENT",
    "D3DLIGHTSTATE_COLORMODEL", "D3DLIGHTSTATE_FOGMODE", "D3DLIGHTSTATE_FOGSTART",
    "D3DLIGHTSTATE_FOGEND",  "D3DLIGHTSTATE_FOGDENSITY", "D3DLIGHTSTATE_COLORVERTEX",
};

// The index is the state number. The last three, 24 to 26, are not Direct3D states: they choose
// the texture of a stage by name, by id or by interface, and bApply turns them into texture calls.
const char* const kStageNames[27] = {
    "NONE_D3DTSS",           "D3DTSS_COLOROP",        "D3DTSS_COLORARG1",      "D3DTSS_COLORARG2",
    "D3DTSS_ALPHAOP",        "D3DTSS_ALPHAARG1",      "D3DTSS_ALPHAARG2",      "D3DTSS_BUMPENVMAT00",
    "D3DTSS_BUMPENVMAT01",   "D3DTSS_BUMPENVMAT10",   "D3DTSS_BUMPENVMAT11",   "D3DTSS_TEXCOORDINDEX",
    "D3DTSS_ADDRESS",        "D3DTSS_ADDRESSU",       "D3DTSS_ADDRESSV",       "D3DTSS_BORDERCOLOR",
    "D3DTSS_MAGFILTER",      "D3DTSS_MINFILTER",      "D3DTSS_MIPFILTER",      "D3DTSS_MIPMAPLODBIAS",
    "D3DTSS_MAXMIPLEVEL",    "D3DTSS_MAXANISOTROPY",  "D3DTSS_BUMPENVLSCALE",  "D3DTSS_BUMPENVLOFFSET",
    "D3DTSS_QELTEXTURENAME", "D3DTSS_QELTEXTUREID",   "D3DTSS_QELTEXTUREHANDLE",
};

const char* const kTransformNames[kTransformStateCount] = {
    "NONE_D3DTRANSFORMSTATE", "D3DTRANSFORMSTATE_WORLD", "D3DTRANSFORMSTATE_VIEW", "D3DTRANSFORMSTATE_PROJECTION"};

}  // namespace

const char* pGetRenderStateName(int state) {
    return (state >= 0 && state < kRenderStateCount) ? renderNames().name[state] : kNoRenderState;
}
const char* pGetLightStateName(int state) {
    return (state >= 0 && state < kLightStateCount) ? kLightNames[state] : kLightNames[0];
}
const char* pGetTextureStageStateName(int state) {
    return (state >= 0 && state <= 26) ? kStageNames[state] : kStageNames[0];
}
const char* pGetTransformStateName(int state) {
    return (state >= 0 && state < kTransformStateCount) ? kTransformNames[state] : kTransformNames[0];
}

// ---------------------------------------------------------------------------
// Texture names
// ---------------------------------------------------------------------------
int iResolveTextureName(const char* name) {
    // A null name gives handle 0 without asking the device.
    if (!name) return 0;
    cssStateDevice* dev = StateDevice();
    int handle = dev->iFindTexture(name);
    // A result of 0 or less counts as not found. The texture is then added, so making an entry
    // from a name can have the side effect of adding a texture.
    if (handle > 0) return handle;
    return dev->iAddTexture(name, g_Settings.Video.bit_depth == 32 ? 12 : 8);
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------
RenderStateEntry::RenderStateEntry() : pName(pGetRenderStateName(0)) { ++StateCounters.iRender; }
RenderStateEntry::RenderStateEntry(int state, StateValue value)
    : iState(state), uValue(value), pName(pGetRenderStateName(state)) {
    ++StateCounters.iRender;
}
// The value is copied as stored, so when it is a pointer both entries refer to the same object.
RenderStateEntry::RenderStateEntry(const RenderStateEntry& o) : iState(o.iState), uValue(o.uValue), pName(o.pName) {
    ++StateCounters.iRender;
}
RenderStateEntry::~RenderStateEntry() { --StateCounters.iRender; }

LightStateEntry::LightStateEntry() : pName(pGetLightStateName(0)) { ++StateCounters.iLight; }
LightStateEntry::LightStateEntry(int state, StateValue value)
    : iState(state), uValue(value), pName(pGetLightStateName(state)) {
    ++StateCounters.iLight;
}
LightStateEntry::LightStateEntry(const LightStateEntry& o) : iState(o.iState), uValue(o.uValue), pName(o.pName) {
    ++StateCounters.iLight;
}
LightStateEntry::~LightStateEntry() { --StateCounters.iLight; }

TextureStageEntry::TextureStageEntry() : pName(pGetTextureStageStateName(0)) { ++StateCounters.iTextureStage; }
TextureStageEntry::TextureStageEntry(int stage, int state, StateValue value)
    : iState(state), uValue(value), iStage(stage), pName(pGetTextureStageStateName(state)) {
    ++StateCounters.iTextureStage;
}
// Resolves the name at once and keeps an id entry, so later comparisons and sends work with an
// integer and the text is no longer needed. The cast through intptr_t keeps the sign of a negative
// handle, and bApply reverses it.
TextureStageEntry::TextureStageEntry(int stage, TextureNameRef name)
    : iState(D3DTSS_QELTEXTUREID),
      uValue(static_cast<StateValue>(static_cast<intptr_t>(iResolveTextureName(name.pName)))),
      iStage(stage),
      pName(pGetTextureStageStateName(D3DTSS_QELTEXTUREID)) {
    ++StateCounters.iTextureStage;
}
TextureStageEntry::TextureStageEntry(const TextureStageEntry& o)
    : iState(o.iState), uValue(o.uValue), iStage(o.iStage), pName(o.pName) {
    ++StateCounters.iTextureStage;
}
// Lowers the count and nothing more: a texture that was found or added for a name is not released
// here.
TextureStageEntry::~TextureStageEntry() { --StateCounters.iTextureStage; }

// Refills an existing entry, so the counters stay as they are. The name is looked up again to keep
// it in step with the state.
void TextureStageEntry::vSet(int stage, int state, StateValue value) {
    iStage = stage;
    iState = state;
    uValue = value;
    pName = pGetTextureStageStateName(state);
}
void TextureStageEntry::vSet(int stage, TextureNameRef name) {
    vSet(stage, D3DTSS_QELTEXTUREID, static_cast<StateValue>(static_cast<intptr_t>(iResolveTextureName(name.pName))));
}

TransformStateEntry::TransformStateEntry() : pName(pGetTransformStateName(0)) { ++StateCounters.iTransform; }
TransformStateEntry::TransformStateEntry(int state, StateValue value)
    : iState(state), uValue(value), pName(pGetTransformStateName(state)) {
    ++StateCounters.iTransform;
}
TransformStateEntry::TransformStateEntry(const TransformStateEntry& o)
    : iState(o.iState), uValue(o.uValue), pName(o.pName) {
    ++StateCounters.iTransform;
}
TransformStateEntry::~TransformStateEntry() { --StateCounters.iTransform; }

// ---------------------------------------------------------------------------
// Device read-backs
// ---------------------------------------------------------------------------
namespace {
// One buffer serves all transform read-backs. The pointer returned by
// TransformStateEntry::iGetDeviceValue refers to it, so its contents must be used before the next
// read-back overwrites them.
D3DMATRIX s_readBackMatrix;

void vReportReadBack(HRESULT hr) {
    if (hr != 0) FatalError("states", __LINE__, ERR_DIRECTX, hr, "%s", "");
}
}  // namespace

// Asks the device and not a table. An empty entry and a failed read both give -1, but the failure
// is also reported.
StateValue RenderStateEntry::iGetDeviceValue() const {
    if (iState == 0) return static_cast<StateValue>(-1);
    DWORD v = static_cast<DWORD>(-1);
    HRESULT hr = StateDevice()->iGetRenderState(static_cast<DWORD>(iState), &v);
    vReportReadBack(hr);
    return hr == 0 ? v : static_cast<StateValue>(-1);
}

StateValue LightStateEntry::iGetDeviceValue() const {
    if (iState == 0) return static_cast<StateValue>(-1);
    DWORD v = static_cast<DWORD>(-1);
    HRESULT hr = StateDevice()->iGetLightState(static_cast<DWORD>(iState), &v);
    vReportReadBack(hr);
    return hr == 0 ? v : static_cast<StateValue>(-1);
}

// For a name or an id the result is the texture's interface pointer, not the name or id held in
// uValue, so the two cannot be compared directly. An interface entry returns its own value without
// asking the device, and ordinary states are read back.
StateValue TextureStageEntry::iGetDeviceValue() const {
    if (iState == 0) return static_cast<StateValue>(-1);
    cssStateDevice* dev = StateDevice();
    switch (iState) {
        case D3DTSS_QELTEXTURENAME:
            return StatePtr(dev->pGetTextureByName(reinterpret_cast<const char*>(uValue)));
        case D3DTSS_QELTEXTUREID:
            return StatePtr(dev->pGetTexture(static_cast<int>(static_cast<intptr_t>(uValue))));
        case D3DTSS_QELTEXTUREHANDLE:
            return uValue;
        default: {
            DWORD v = static_cast<DWORD>(-1);
            HRESULT hr = dev->iGetTextureStageState(static_cast<DWORD>(iStage), static_cast<DWORD>(iState), &v);
            vReportReadBack(hr);
            return hr == 0 ? v : static_cast<StateValue>(-1);
        }
    }
}

StateValue TransformStateEntry::iGetDeviceValue() const {
    if (iState == 0) return static_cast<StateValue>(-1);
    HRESULT hr = StateDevice()->iGetTransform(static_cast<DWORD>(iState), &s_readBackMatrix);
    vReportReadBack(hr);
    return hr == 0 ? StatePtr(&s_readBackMatrix) : static_cast<StateValue>(-1);
}

// ---------------------------------------------------------------------------
// Sending one state
// ---------------------------------------------------------------------------
namespace {

void vReportSend(HRESULT hr) { FatalError("states", 0, ERR_DIRECTX, hr, "%s", ""); }

// A world entry points to a cssTransform, which is asked for its matrix at each call; view and
// projection entries point to the D3DMATRIX itself. Storing the wrong kind of pointer would make
// the cast read a different type. Value 0 and kStateValueUnknown give null, meaning that there is
// no matrix.
D3DMATRIX* pTransformMatrix(int state, StateValue value) {
    if (value == 0 || value == kStateValueUnknown) return nullptr;
    if (state == D3DTRANSFORMSTATE_WORLD) return reinterpret_cast<cssTransform*>(value)->pGetMatrix();
    return reinterpret_cast<D3DMATRIX*>(value);
}

// The material light state stores a cssMaterial pointer, while the device wants a handle. It is
// looked up at the time of sending, so a device material made after the entry was stored is still
// found.
DWORD uMaterialHandleOf(StateValue value) {
    if (value == 0) return 0;
    auto* material = reinterpret_cast<cssMaterial*>(value);
    // A material without a device material sends handle 0.
    if (!material->pDeviceMaterial) return 0;
    return StateDevice()->uGetMaterialHandle(material->pDeviceMaterial);
}

}  // namespace

// Returns 1 in every case, whether the state was sent, skipped or refused by the device. With
// no_textures set, nothing of the stage goes out, ordinary stage states such as filters included.
int TextureStageEntry::bApply() const {
    if (g_Settings.States.no_textures) return 1;
    if (iState == 0) return 1;
    cssStateDevice* dev = StateDevice();
    auto stage = static_cast<DWORD>(iStage);
    HRESULT hr;
    switch (iState) {
        case D3DTSS_QELTEXTUREID:
            hr = dev->iSetTexture(stage, static_cast<int>(static_cast<intptr_t>(uValue)));
            // Setting by id or by interface reports negative results, while names and ordinary
            // states report any nonzero one. A result of 1 passes here but would be reported for a
            // name.
            if (hr < 0) vReportSend(hr);
            break;
        case D3DTSS_QELTEXTURENAME:
            hr = dev->iSetTextureByName(stage, reinterpret_cast<const char*>(uValue));
            if (hr != 0) vReportSend(hr);
            break;
        case D3DTSS_QELTEXTUREHANDLE:
            hr = dev->iSetTextureInterface(stage, reinterpret_cast<void*>(uValue));
            if (hr < 0) vReportSend(hr);
            break;
        default:
            hr = dev->iSetTextureStageState(stage, static_cast<DWORD>(iState), static_cast<DWORD>(uValue));
            if (hr != 0) vReportSend(hr);
            break;
    }
    return 1;
}

// Sends without consulting or changing a table, so callers that keep one record the value
// themselves. State 0 marks an empty slot and is skipped.
void States_vSend(int kind, int state, StateValue value, int stage) {
    if (state == 0) return;
    cssStateDevice* dev = StateDevice();
    HRESULT hr = 0;
    switch (kind) {
        case STATE_KIND_RENDER:
            hr = dev->iSetRenderState(static_cast<DWORD>(state), static_cast<DWORD>(value));
            break;
        case STATE_KIND_LIGHT:
            if (state == static_cast<int>(D3DLIGHTSTATE_MATERIAL))
                hr = dev->iSetLightState(D3DLIGHTSTATE_MATERIAL, uMaterialHandleOf(value));
            else
                hr = dev->iSetLightState(static_cast<DWORD>(state), static_cast<DWORD>(value));
            break;
        case STATE_KIND_TEXTURESTAGE: {
            // A temporary entry is used because bApply already tells textures from ordinary
            // states. It reports its own errors, hence the return before the check at the end.
            TextureStageEntry e;
            e.vSet(stage, state, value);
            e.bApply();
            return;
        }
        case STATE_KIND_TRANSFORM: {
            D3DMATRIX* m = pTransformMatrix(state, value);
            if (!m) return;  // nothing to send for a missing matrix
            hr = dev->iSetTransform(static_cast<DWORD>(state), m);
            break;
        }
        default:
            return;
    }
    if (hr != 0) vReportSend(hr);
}

// ---------------------------------------------------------------------------
// cssStates
// ---------------------------------------------------------------------------
cssStates::cssStates() {
    ++StateCounters.iTables;
    vReset();
}

// Starts from an empty table and fills in the given entries. Each array ends with a null pointer,
// and a null array counts as empty. Numbers out of range are ignored, and a later entry for the
// same slot replaces an earlier one. Texture names are not copied into m_names here, so their
// texts must stay valid while the table uses them.
cssStates::cssStates(RenderStateEntry* const* render, LightStateEntry* const* light, TextureStageEntry* const* stage,
                     TransformStateEntry* const* transform)
    : cssStates() {
    for (auto p = render; p && *p; ++p)
        if ((*p)->iState >= 0 && (*p)->iState < kRenderStateCount) RenderStates[(*p)->iState] = **p;
    for (auto p = light; p && *p; ++p)
        if ((*p)->iState >= 0 && (*p)->iState < kLightStateCount) LightStates[(*p)->iState] = **p;
    for (auto p = stage; p && *p; ++p) {
        int slot = iTextureSlot((*p)->iStage, (*p)->iState);
        if (slot >= 0 && slot < kTextureStageSlotCount) {
            TextureStageStates[slot] = **p;
            // A mark on the source entry must not stay on the table's copy; the same holds for the
            // transform and light entries below.
            TextureStageStates[slot].uOwned = 0;
        }
    }
    for (auto p = transform; p && *p; ++p)
        if ((*p)->iState >= 0 && (*p)->iState < kTransformStateCount) {
            TransformStates[(*p)->iState] = **p;
            TransformStates[(*p)->iState].uOwned = 0;
        }
    for (auto& e : LightStates) e.uOwned = 0;
}

cssStates::~cssStates() { --StateCounters.iTables; }

// Forgets values, names and remembered matrices alike. Used on the global cache, it makes
// vSetStaticState treat the device's states as unknown.
void cssStates::vReset() {
    m_usedValid = false;
    for (auto& e : RenderStates) e.iState = 0, e.uValue = 0;
    for (auto& e : LightStates) e.iState = 0, e.uValue = 0;
    for (int n = 0; n < kTextureStageSlotCount; ++n) {
        TextureStageStates[n].iState = 0;
        TextureStageStates[n].uValue = 0;
        // Slots 1 to kTextureStageStride belong to stage 0, the next run of that length to stage
        // 1, and so on. Slot 0 belongs to no run and is given stage 0.
        TextureStageStates[n].iStage = n == 0 ? 0 : (n - 1) / kTextureStageStride;
    }
    for (auto& e : TransformStates) e.iState = 0, e.uValue = 0;
    for (auto& s : m_names) s.clear();
    for (auto& m : LastMatrix) m = D3DMATRIX{};
}

// Empties the slots by clearing iState and leaves values, names and matrices in place, unlike
// vReset. That is enough for vListUsedSlots to pass them over; slot 0 is not listed and needs no
// clearing.
void cssStates::vClear() {
    m_usedValid = false;
    for (int i = 1; i < kRenderStateCount; ++i) RenderStates[i].iState = 0;
    for (int i = 1; i < kLightStateCount; ++i) LightStates[i].iState = 0;
    for (int i = 1; i < kTextureStageSlotCount; ++i) TextureStageStates[i].iState = 0;
    for (int i = 1; i < kTransformStateCount; ++i) TransformStates[i].iState = 0;
}

// Records a state in this table without sending it, so that bSetStatesChanged can send it later.
// Unknown kinds and numbers out of range are dropped without a report.
void cssStates::vSetEntry(int kind, int state, StateValue value, int stage) {
    m_usedValid = false;
    switch (kind) {
        case STATE_KIND_RENDER:
            if (state < 0 || state >= kRenderStateCount) return;
            RenderStates[state] = RenderStateEntry(state, value);
            break;
        case STATE_KIND_LIGHT:
            if (state < 0 || state >= kLightStateCount) return;
            LightStates[state].iState = state;
            LightStates[state].uValue = value;
            LightStates[state].pName = pGetLightStateName(state);
            break;
        case STATE_KIND_TEXTURESTAGE: {
            int slot = iTextureSlot(stage, state);
            // The upper bound of the stage is checked through the slot. This must happen before
            // vStoreTextureEntry, which uses the slot as an index unchecked.
            if (stage < 0 || state < 0 || state > 26 || slot >= kTextureStageSlotCount) return;
            TextureStageEntry e;
            e.vSet(stage, state, value);
            vStoreTextureEntry(e);
            break;
        }
        case STATE_KIND_TRANSFORM:
            if (state < 0 || state >= kTransformStateCount) return;
            TransformStates[state].iState = state;
            TransformStates[state].uValue = value;
            TransformStates[state].pName = pGetTransformStateName(state);
            break;
        default:
            break;
    }
}

void cssStates::vSetTextureNameEntry(int stage, TextureNameRef name) {
    int slot = iTextureSlot(stage, D3DTSS_QELTEXTUREID);
    if (stage < 0 || slot >= kTextureStageSlotCount) return;
    m_usedValid = false;
    // The name is resolved now, which may add the texture, and the slot then holds an id rather
    // than the text. Nothing is sent.
    TextureStageStates[slot].vSet(stage, name);
}

// The slot is not checked and must be a valid index. Null is returned for slots that hold another
// state or no usable text.
const char* cssStates::pGetSlotName(int slot) const {
    const TextureStageEntry& e = TextureStageStates[slot];
    if (e.iState != D3DTSS_QELTEXTURENAME || e.uValue == 0 || e.uValue == kStateValueUnknown) return nullptr;
    return reinterpret_cast<const char*>(e.uValue);
}

// Callers must have checked stage and state, since the slot goes straight into the array. Names
// get special care because entries from other tables or from callers may point to texts that do
// not last.
void cssStates::vStoreTextureEntry(const TextureStageEntry& e) {
    m_usedValid = false;
    int slot = iTextureSlot(e.iStage, e.iState);
    TextureStageEntry& s = TextureStageStates[slot];
    s.iStage = e.iStage;
    s.iState = e.iState;
    s.pName = e.pName;
    if (e.iState == D3DTSS_QELTEXTURENAME && e.uValue != 0 && e.uValue != kStateValueUnknown &&
        e.iStage >= 0 && e.iStage < kTextureStageCount) {
        // The table keeps its own copy: the sender's text may go away.
        std::string& copy = m_names[e.iStage];
        const char* text = reinterpret_cast<const char*>(e.uValue);
        // An entry that already points to this table's copy needs no assignment.
        if (text != copy.c_str()) copy.assign(text);
        // Assigning may move the string's buffer, so the pointer is taken afresh. There is one
        // copy per stage, and pointers to its former name are no longer valid.
        s.uValue = StatePtr(copy.c_str());
    } else {
        s.uValue = e.uValue;
    }
}

// Name, id and interface are three ways to set the one texture of a stage, so setting one makes
// the records of the others stale. Example: id 5 is set, then an interface, then id 5 again.
// Without this step the id slot would still hold 5 and the last call would be skipped, leaving the
// interface's texture in place.
void cssStates::vForgetOtherTextureSlots(int stage, int state) {
    for (int other : {D3DTSS_QELTEXTURENAME, D3DTSS_QELTEXTUREID, D3DTSS_QELTEXTUREHANDLE}) {
        if (other == state) continue;
        int slot = iTextureSlot(stage, other);
        if (slot >= kTextureStageSlotCount) continue;
        TextureStageStates[slot].uValue = kStateValueUnknown;
        if (other == D3DTSS_QELTEXTURENAME) m_names[stage].clear();
    }
}

namespace {

// Relies on the three numbers being consecutive, with the interface state as the last.
bool bIsTexturePseudo(int state) { return state >= D3DTSS_QELTEXTURENAME && state <= D3DTSS_QELTEXTUREHANDLE; }

// Equal texture-stage values: names by their texts, the rest as stored.
bool bSameTextureValue(int state, StateValue a, StateValue b) {
    if (a == b) return true;
    if (state != D3DTSS_QELTEXTURENAME) return false;
    // 0 and the unknown mark are not addresses of texts and must not reach strcmp.
    if (a == 0 || b == 0 || a == kStateValueUnknown || b == kStateValueUnknown) return false;
    return std::strcmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b)) == 0;
}

// Equal transform values: the same object or matrix and the same contents as
// last sent, so that a matrix changed in place is sent again.
bool bSameTransform(const cssStates& cache, int state, StateValue slotValue, StateValue value) {
    if (slotValue != value) return false;
    D3DMATRIX* m = pTransformMatrix(state, value);
    // Equal values without a matrix behind them leave nothing to compare or send.
    if (!m) return true;
    return std::memcmp(m, &cache.LastMatrix[state], sizeof(D3DMATRIX)) == 0;
}

// Copies the matrix as it is at the time of sending, for bSameTransform to compare with later. A
// missing matrix leaves the former copy in place.
void vRememberMatrix(cssStates& cache, int state, StateValue value) {
    D3DMATRIX* m = pTransformMatrix(state, value);
    if (m) cache.LastMatrix[state] = *m;
}

}  // namespace

// Compares a single state with its slot in the global cache and, if it differs, records the new
// value and then sends it. Setting ZENABLE to 1 twice in a row thus sends it once. A failed send
// is reported and the slot keeps the new value. Numbers out of range are ignored.
void cssStates::vSetStaticState(int kind, int state, StateValue value, int stage) {
    ProfileSectionScope profile(kProfileSetUIStates);
    cssStates& cache = StateCache;
    switch (kind) {
        case STATE_KIND_RENDER: {
            if (state < 0 || state >= kRenderStateCount) return;
            RenderStateEntry& s = cache.RenderStates[state];
            // An empty slot does not count as equal. After vReset its value is 0, and without the
            // iState test a first setting of 0 would not reach the device.
            if (s.iState != 0 && s.uValue == value) return;
            s.iState = state;
            s.uValue = value;
            s.pName = pGetRenderStateName(state);
            States_vSend(kind, state, value, 0);
            return;
        }
        case STATE_KIND_LIGHT: {
            if (state < 0 || state >= kLightStateCount) return;
            LightStateEntry& s = cache.LightStates[state];
            if (s.iState != 0 && s.uValue == value) return;
            s.iState = state;
            s.uValue = value;
            s.pName = pGetLightStateName(state);
            States_vSend(kind, state, value, 0);
            return;
        }
        case STATE_KIND_TRANSFORM: {
            if (state < 0 || state >= kTransformStateCount) return;
            TransformStateEntry& s = cache.TransformStates[state];
            if (s.iState != 0 && bSameTransform(cache, state, s.uValue, value)) return;
            s.iState = state;
            s.uValue = value;
            s.pName = pGetTransformStateName(state);
            // The contents are kept beside the pointer: a transform that moves keeps its address,
            // and the next call must still notice the new matrix.
            vRememberMatrix(cache, state, value);
            States_vSend(kind, state, value, 0);
            return;
        }
        case STATE_KIND_TEXTURESTAGE: {
            if (stage < 0 || stage >= kTextureStageCount || state < 0 || state > 26) return;
            if (state == D3DTSS_QELTEXTURENAME) {
                // Names fold into handles so that the comparison is an integer one.
                const char* name = reinterpret_cast<const char*>(value);
                // Looks the name up without adding the texture, unlike iResolveTextureName. A null
                // name becomes id 0.
                value = name ? static_cast<StateValue>(static_cast<intptr_t>(StateDevice()->iFindTexture(name))) : 0;
                state = D3DTSS_QELTEXTUREID;
            }
            // The slot of the state being set is left alone, so the comparison below still sees
            // its last value.
            if (bIsTexturePseudo(state)) cache.vForgetOtherTextureSlots(stage, state);
            int slot = iTextureSlot(stage, state);
            TextureStageEntry& s = cache.TextureStageStates[slot];
            if (s.iState != 0 && s.uValue == value) return;
            TextureStageEntry e;
            e.vSet(stage, state, value);
            cache.vStoreTextureEntry(e);
            e.bApply();
            return;
        }
        default:
            return;
    }
}

// Records the state in this table and sends it without comparing, so the device gets it even when
// it is unchanged. vSetStaticState is the road that skips repeats. The result is 1 for every
// input, ignored ones included.
int cssStates::bSetStates(int kind, int state, StateValue value, int stage) {
    m_usedValid = false;
    switch (kind) {
        case STATE_KIND_RENDER:
        case STATE_KIND_LIGHT:
        case STATE_KIND_TRANSFORM:
            vSetEntry(kind, state, value, stage);
            // vSetEntry stores the pointer alone. The contents are remembered here because this is
            // the moment they are sent.
            if (kind == STATE_KIND_TRANSFORM && state >= 0 && state < kTransformStateCount)
                vRememberMatrix(*this, state, value);
            States_vSend(kind, state, value, stage);
            return 1;
        case STATE_KIND_TEXTURESTAGE: {
            if (stage < 0 || stage >= kTextureStageCount || state < 0 || state > 26) return 1;
            TextureStageEntry e;
            e.vSet(stage, state, value);
            if (bIsTexturePseudo(state)) vForgetOtherTextureSlots(stage, state);
            vStoreTextureEntry(e);
            e.bApply();
            return 1;
        }
        default:
            return 1;
    }
}

// Lists the filled slots so that bSetStatesChanged need not walk the whole table each time. Lists
// 0 to 3 hold render, light, texture-stage and transform slots. Slot 0 is left out because state 0
// is not sent. The lists are reused until m_usedValid is cleared.
void cssStates::vListUsedSlots() {
    for (auto& u : m_used) u.clear();
    for (int i = 1; i < kRenderStateCount; ++i)
        if (RenderStates[i].iState != 0) m_used[0].push_back(static_cast<uint16_t>(i));
    for (int i = 1; i < kLightStateCount; ++i)
        if (LightStates[i].iState != 0) m_used[1].push_back(static_cast<uint16_t>(i));
    for (int i = 1; i < kTextureStageSlotCount; ++i)
        if (TextureStageStates[i].iState != 0) m_used[2].push_back(static_cast<uint16_t>(i));
    for (int i = 1; i < kTransformStateCount; ++i)
        if (TransformStates[i].iState != 0) m_used[3].push_back(static_cast<uint16_t>(i));
    m_usedValid = true;
}

// Brings the device to the states of this table. If another table is given, it stands for what the
// device holds: a differing value is written into it and sent, so 1 here against 0 there sends 1
// and a repeated call sends nothing. If none is given, render, light and transform states are
// compared with a read-back. Slots empty in this table are left as they are on the device, not set
// to a default. The result is 1 in every case.
int cssStates::bSetStatesChanged(cssStates* other) {
    if (!m_usedValid) vListUsedSlots();
    // Slots may be filled in the other table below, so its own list has to be built again before
    // use.
    if (other) other->m_usedValid = false;
    for (int i : m_used[0]) {
        const RenderStateEntry& e = RenderStates[i];
        if (e.iState == 0) continue;
        if (other) {
            RenderStateEntry& o = other->RenderStates[i];
            if (o.uValue == e.uValue) continue;
            o.iState = e.iState;
            o.uValue = e.uValue;
            o.pName = e.pName;
        } else if (e.iGetDeviceValue() == static_cast<DWORD>(e.uValue)) {
            continue;
        }
        States_vSend(STATE_KIND_RENDER, e.iState, e.uValue, 0);
    }
    for (int i : m_used[1]) {
        const LightStateEntry& e = LightStates[i];
        if (e.iState == 0) continue;
        if (other) {
            LightStateEntry& o = other->LightStates[i];
            if (o.uValue == e.uValue) continue;
            o.iState = e.iState;
            o.uValue = e.uValue;
            o.pName = e.pName;
        } else {
            // The entry holds a cssMaterial pointer but the device returns a handle, so the
            // pointer is converted before comparing. Other values are cut to the 32 bits a
            // read-back delivers.
            StateValue mine = e.iState == static_cast<int>(D3DLIGHTSTATE_MATERIAL) ? uMaterialHandleOf(e.uValue)
                                                                                  : static_cast<DWORD>(e.uValue);
            if (e.iGetDeviceValue() == mine) continue;
        }
        States_vSend(STATE_KIND_LIGHT, e.iState, e.uValue, 0);
    }
    for (int i : m_used[2]) {
        const TextureStageEntry& e = TextureStageStates[i];
        if (e.iState == 0) continue;
        if (other) {
            const TextureStageEntry& o = other->TextureStageStates[i];
            // Tables keep their own copies of names, so equal names can have different addresses
            // and are compared by text.
            if (bSameTextureValue(e.iState, o.uValue, e.uValue)) continue;
            // The other two records of this stage's texture are dropped before the new one is
            // stored. The slot of this state is spared, so a name about to be stored is not
            // cleared.
            if (bIsTexturePseudo(e.iState)) other->vForgetOtherTextureSlots(e.iStage, e.iState);
            other->vStoreTextureEntry(e);
        }
        // Without another table, texture-stage entries go out unconditionally; the read-back of a
        // name or an id is a pointer that could not be compared with the stored value.
        e.bApply();
    }
    for (int i : m_used[3]) {
        const TransformStateEntry& e = TransformStates[i];
        if (e.iState == 0) continue;
        if (other) {
            TransformStateEntry& o = other->TransformStates[i];
            // For transforms the slot index is the state number. The comparison includes the
            // contents last remembered in the other table, so a matrix changed in place goes out
            // although the pointers match.
            if (bSameTransform(*other, i, o.uValue, e.uValue)) continue;
            o.iState = e.iState;
            o.uValue = e.uValue;
            o.pName = e.pName;
            vRememberMatrix(*other, i, e.uValue);
        } else {
            D3DMATRIX* m = pTransformMatrix(e.iState, e.uValue);
            auto dev = reinterpret_cast<D3DMATRIX*>(e.iGetDeviceValue());
            // A failed read-back gives -1, which must not be followed as a pointer, and the matrix
            // is then sent. A missing matrix also falls through, but States_vSend sends nothing
            // for it.
            if (m && dev != reinterpret_cast<D3DMATRIX*>(-1) && std::memcmp(m, dev, sizeof *m) == 0) continue;
        }
        States_vSend(STATE_KIND_TRANSFORM, e.iState, e.uValue, 0);
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The cache, the inspector's table, the device seam
// ---------------------------------------------------------------------------
namespace {
std::unique_ptr<cssStates> s_cache;
std::unique_ptr<cssStates> s_inspector;
// A borrowed pointer: whoever installs a device keeps it alive while it is in use. Null selects
// the framework's device.
cssStateDevice* s_device = nullptr;
}  // namespace

// Built on first use. vReset empties the table in place, so a reference taken earlier still refers
// to the cache afterwards.
cssStates& StateCacheRef() {
    if (!s_cache) s_cache = std::make_unique<cssStates>();
    return *s_cache;
}

void StateCache_vReset() { StateCacheRef().vReset(); }

// A table apart from the cache, so changing its entries does not disturb the record of what was
// sent.
cssStates& RenderStatesInspectorTable() {
    if (!s_inspector) s_inspector = std::make_unique<cssStates>();
    return *s_inspector;
}

cssStateDevice* StateDevice() { return s_device ? s_device : FrameworkStateDevice(); }
// Leaves the cache untouched. If the new device may hold other states, StateCache_vReset is needed
// too, or values equal to the recorded ones are not sent.
void StateDevice_vInstall(cssStateDevice* device) { s_device = device; }

// ---------------------------------------------------------------------------
// Pools
// ---------------------------------------------------------------------------
namespace {
std::unique_ptr<CMemPool> s_pools[5];
// Indexed by kind like the pools, so the counts follow the numbering of the kinds and not the
// order of creation in States_vCreatePools.
constexpr int kPoolBlocks[5] = {32000, 4096, 64000, 32000, 32000};
}  // namespace

// Any kind other than the four states, a number out of range included, gets the size of a set
// block.
size_t States_iBlockSize(int kind) {
    switch (kind) {
        case STATE_KIND_RENDER: return sizeof(RenderStateEntry);
        case STATE_KIND_LIGHT: return sizeof(LightStateEntry);
        case STATE_KIND_TEXTURESTAGE: return sizeof(TextureStageEntry);
        case STATE_KIND_TRANSFORM: return sizeof(TransformStateEntry);
        default: return kStatesSetBlockSize;
    }
}

namespace {
// The device layer's single-state road and its cache reset, through the cache.
class SceneStateCache final : public DeviceStateCache {
public:
    // Returns true even when the cache finds the value unchanged and sends nothing.
    bool bSetStatic(int kind, DWORD state, D3DSTATEVALUE value, DWORD stage) override {
        cssStates::vSetStaticState(kind, static_cast<int>(state), value, static_cast<int>(stage));
        return true;
    }
    void vReset() override { StateCache_vReset(); }
};
}  // namespace

void States_vCreatePools() {
    // The device layer's single-state road and its cache reset go through
    // the cache from the first build on (installed once).
    static SceneStateCache cache;
    // A hook that is already installed stays in place. The installed address is kept beyond this
    // call, so the object must be static.
    if (!qel::Installed<DeviceStateCache>::bInstalled()) qel::Installed<DeviceStateCache>::install(&cache);
    // Order of creation: render, light, transform, texture stage, sets.
    for (int kind : {STATE_KIND_RENDER, STATE_KIND_LIGHT, STATE_KIND_TRANSFORM, STATE_KIND_TEXTURESTAGE, STATE_POOL_SET})
        if (!s_pools[kind]) s_pools[kind] = std::make_unique<CMemPool>(kPoolBlocks[kind], States_iBlockSize(kind));
    // Builds the cache now rather than at the first state that is set. Calling the function again
    // changes nothing, as existing pools and the cache are kept.
    StateCacheRef();
}

// Releases in the reverse order of creation. Pool blocks should be given back before this, because
// afterwards States_vFreeBlock passes every block to the heap.
void States_vFreePools() {
    for (int kind : {STATE_POOL_SET, STATE_KIND_TEXTURESTAGE, STATE_KIND_TRANSFORM, STATE_KIND_LIGHT, STATE_KIND_RENDER})
        s_pools[kind].reset();
}

// Returns raw memory: the caller constructs the object in it. A kind out of range gives null,
// while an exhausted heap throws.
void* States_pAllocBlock(int kind) {
    if (kind < 0 || kind > STATE_POOL_SET) return nullptr;
    if (s_pools[kind]) return s_pools[kind]->pAlloc();
    // Without pools every block comes from the heap, as a dry pool's do.
    size_t size = (States_iBlockSize(kind) + 15) / 16 * 16;
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 40 bytes
    // become 48.
    void* p = std::aligned_alloc(16, size);
    if (!p) throw std::bad_alloc();
    return p;
}

// Takes the memory back without running a destructor, so the object must be destroyed first. The
// kind must be the one used for allocation, since it selects the pool. Null is ignored.
void States_vFreeBlock(int kind, void* block) {
    if (!block) return;
    if (kind >= 0 && kind <= STATE_POOL_SET && s_pools[kind])
        s_pools[kind]->vFree(block);
    else
        std::free(block);
}
