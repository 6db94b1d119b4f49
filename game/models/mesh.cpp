/*
 * Builds, copies and draws the pieces of a model. bCreate turns a submesh record into a scaled
 * vertex buffer and, working through the bits of its mask, into temporary entry lists that become
 * the mesh's state set. The copying constructor makes another mesh from a finished one, sharing
 * the buffer or deep-copying it. pOwnTransform and pMaterial are looked up in the state set, so
 * they are taken again whenever a new set is made. For drawing, vSetGroup derives the sort key
 * from the flags bCreate recorded, and vDraw applies the state set first, then the owner's
 * overrides, then issues the triangles.
 */
#include "game/models/mesh.h"

#include <cstring>

#include "game/foundation/CMemPool.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/models/pod.h"
#include "game/models/pools.h"
#include "game/scene/material.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"

namespace {
constexpr const char* kSource = "game/models/mesh.cpp";
constexpr int kProfileMeshStates = 12;

// A string shorter than the prefix fails, because its terminator differs from the prefix character
// at that place.
bool bBegins(const char* s, const char* prefix, bool ignoreCase) {
    const size_t n = std::strlen(prefix);
    return ignoreCase ? strncasecmp(s, prefix, n) == 0 : std::strncmp(s, prefix, n) == 0;
}

// The four temporary entry lists a mesh gathers from its mask.
struct EntryLists {
    std::vector<RenderStateEntry> render;
    std::vector<LightStateEntry> light;
    std::vector<TextureStageEntry> stage;
    std::vector<TransformStateEntry> transform;

    void R(int state, StateValue value) { render.emplace_back(state, value); }
    void T(int stage, int state, StateValue value) { this->stage.emplace_back(stage, state, value); }
    // A stage texture by file name: the typed id form or the name form.
    void Texture(int st, const char* name, bool byId) {
        if (byId)
            stage.emplace_back(st, TextureNameRef{name});
        else
            stage.emplace_back(st, D3DTSS_QELTEXTURENAME, StatePtr(name));
    }
    // The glow entries: texture modulated by the diffuse colour on stage 0,
    // the glow map added on stage 1.
    void Glow(const PodSubmesh& r) {
        Texture(0, r.acTexture, true);
        T(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        T(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        T(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        T(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        Texture(1, r.acTexture2, true);
        T(1, D3DTSS_COLOROP, D3DTOP_ADD);
        T(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        T(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        T(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        T(1, D3DTSS_MAGFILTER, 2);
        T(1, D3DTSS_MINFILTER, 2);
    }

    // Blending by the source alpha.
    void AlphaBlend() {
        R(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        R(D3DRENDERSTATE_SRCBLEND, 5);
        R(D3DRENDERSTATE_DESTBLEND, 6);
    }
    // Added to what is drawn, without depth writes, with a material of its own.
    void Additive(const char* texture, bool byId) {
        R(D3DRENDERSTATE_ZWRITEENABLE, 0);
        R(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        R(D3DRENDERSTATE_SRCBLEND, 2);
        R(D3DRENDERSTATE_DESTBLEND, 2);
        // This is the entry vTakeSetResources later looks up to fill pMaterial.
        light.emplace_back(D3DLIGHTSTATE_MATERIAL, 0);
        Texture(0, texture, byId);
    }

    // Makes a null-terminated array of addresses into v. The vector must not grow afterwards, as
    // that could move its entries, and it must outlive the array. An empty list gives an array
    // holding just the terminator, so a size of 1 means no entries.
    template <class E>
    static std::vector<E*> Pointers(std::vector<E>& v) {
        std::vector<E*> p;
        for (E& e : v) p.push_back(&e);
        p.push_back(nullptr);
        return p;
    }
};
}  // namespace

// Raised by each constructor and lowered by the destructor, so it counts the meshes now alive.
int32_t cssMesh::s_iLiveCount = 0;

// The bounds ascend, so the last one not above the key decides the group. Key 0x180000 passes 0,
// 0x80000 and 0x100000 but not 0x200000, which gives group 2. The highest bits of the key
// therefore outweigh the lower ones.
int iRenderGroupOfKey(uint32_t key) {
    static constexpr uint32_t kBounds[7] = {0, 0x80000, 0x100000, 0x200000, 0x400000, 0x1000000, 0x1400000};
    int group = 0;
    for (int g = 0; g < 7; ++g)
        if (key >= kBounds[g]) group = g;
    return group;
}

bool bMeshOwnerOpacity(const cssMeshOwner& owner, float* opacity) {
    const int level = owner.iMeshOwnerCloakLevel();
    const bool cloak = owner.bMeshOwnerCloakFlag();
    if (level != 0) {
        float x = 1.0f - static_cast<float>(level) / 100.0f;
        if (cloak) x = 1.0f - x;
        // Squeezes 0..1 into 0.2..1, so the viewing player's own body does not fade out
        // completely. The flag without a level gives the same 0.2 below, whoever owns the body.
        if (owner.bMeshOwnerIsViewers()) x = 0.8f * x + 0.2f;
        *opacity = x;
        return true;
    }
    if (cloak) {
        *opacity = 0.2f;
        return true;
    }
    return owner.bMeshOwnerDetectedOpacity(opacity);
}

// Every block comes from the pool (the pool itself falls back to the heap
// when it is empty, and gives such blocks back to the heap).
void* cssMesh::operator new(size_t) { return MeshPool().pAlloc(); }

// Must return the block to the same pool operator new took it from. The class is final, so no
// derived mesh can ask for a larger block.
void cssMesh::operator delete(void* block) { MeshPool().vFree(block); }

cssMesh::cssMesh() { ++s_iLiveCount; }

cssMesh::cssMesh(PodSubmesh* record, const D3DVECTOR& scale, cssStatesObject* parent) {
    ++s_iLiveCount;
    // The name has to be in place before bCreate, which tests its prefix and may rewrite it. Names
    // longer than 31 characters are cut.
    if (record) std::snprintf(acName, sizeof acName, "%s", record->acName);
    bCreate(record, scale, parent);
}

// Copies the plain fields one by one; pParentMesh is not among them and stays null. When ownStates
// is 0 the copy has no state set at all, and so no own transform or material.
cssMesh::cssMesh(const cssMesh& s, bool ownVTX, bool ownStates, cssStatesObject* parent) {
    ++s_iLiveCount;
    bOwnsStates = 0;
    bOwnsVTX = 0;
    std::memcpy(acName, s.acName, sizeof acName);
    uFlags = s.uFlags;
    iEffectCount = s.iEffectCount;
    bDrawEnabled = s.bDrawEnabled;
    bDrawVisible = s.bDrawVisible;
    iParent = s.iParent;
    rPivot = s.rPivot;
    rDummyStart = s.rDummyStart;
    rDummyEnd = s.rDummyEnd;
    markers = s.markers;
    pOwner = s.pOwner;
    iGroup = s.iGroup;
    iSortKey = s.iSortKey;
    dwVertexFormat = s.dwVertexFormat;
    vertices = s.vertices;
    indices = s.indices;
    // A shared buffer lives until the last mesh holding it lets go. Changing vertices through one
    // mesh changes them for all sharers, so a mesh that alters its geometry needs ownVTX.
    if (ownVTX) {
        pVTX = cssVTX::pDeepCopy(s.pVTX);
        bOwnsVTX = 1;
    } else {
        pVTX = s.pVTX;
    }
    if (ownStates && s.pStates) {
        pStates = new cssStatesSet(*s.pStates);
        pStates->pOwner = parent ? parent : s.pStates->pOwner;
        bOwnsStates = 1;
        // Looked up in the new set instead of copied from the source, whose pointers come from the
        // source's own set.
        vTakeSetResources();
    }
}

cssMesh::~cssMesh() {
    --s_iLiveCount;
    vFreeHeld();
}

// Resetting pVTX gives up just this mesh's share of the buffer. The state set is deleted only when
// owned, while the transform and material are merely forgotten, since the mesh took them from the
// set's entries.
void cssMesh::vFreeHeld() {
    pVTX.reset();
    if (bOwnsStates && pStates) delete pStates;
    pStates = nullptr;
    pOwnTransform = nullptr;
    pMaterial = nullptr;
    markers.clear();
}

void cssMesh::vTakeSetResources() {
    pOwnTransform = nullptr;
    pMaterial = nullptr;
    if (!pStates) return;
    if (StateValue* v = pStates->pFindEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, 0)) {
        // A zero or unknown value holds no pointer and must not be cast. The dynamic_cast leaves
        // pOwnTransform null when the world entry holds some other kind of transform.
        if (*v && *v != kStateValueUnknown)
            pOwnTransform = dynamic_cast<cssTransformAI*>(reinterpret_cast<cssTransform*>(*v));
    }
    if (StateValue* v = pStates->pFindEntry(STATE_KIND_LIGHT, D3DLIGHTSTATE_MATERIAL, 0))
        pMaterial = reinterpret_cast<cssMaterial*>(*v);
}

// Rebuilds the mesh from the record and returns 1 on every path. A null record leaves it without
// buffer and states. The record is not read-only here: its mask may be rewritten below.
int cssMesh::bCreate(PodSubmesh* record, const D3DVECTOR& scale, cssStatesObject* parent) {
    TraceOut(kSource, __LINE__, 1);
    // Comes before the ownership flags are set, because vFreeHeld must judge the old state set by
    // the old bOwnsStates.
    vFreeHeld();
    bOwnsStates = 1;
    bOwnsVTX = 1;
    if (!record) return 1;
    // Geometry.
    pVTX = std::make_shared<cssVTX>(VTX_TRIANGLELIST, record->vertices.data(), record->iVertexCount(),
                                    record->indices.data(), record->iIndexCount(), scale);
    iParent = record->iParent;

    // Glowing parts of most models glow through a fixed glow map.
    if (record->pOwner && !std::strstr(record->pOwner->acName, "CMDO") && (record->uMask & SUBMASK_GLOW) &&
        !bBegins(acName, "INTR", true) && !bBegins(acName, "GUN", true) && !bIsBodyGlowAlias(acName)) {
        // The change goes into the record itself, so a later build from the same record already
        // finds SUBMASK_GLWFIXED and skips this block.
        record->uMask = (record->uMask & ~SUBMASK_GLOW) | SUBMASK_GLWFIXED;
        const char* owner = record->pOwner->acName;
        // The search for 'X' is case-sensitive and covers the whole owner name, while the two
        // prefixes match in either case. Owners caught by these tests keep the piece name, apart
        // from its first '*' becoming '-'.
        if (!std::strchr(owner, 'X') && !bBegins(owner, "SPRT", true) && !bBegins(owner, "ESPRT", true)) {
            std::snprintf(acName, sizeof acName, "%s", "GLWF01");
        } else if (char* star = std::strchr(acName, '*')) {
            *star = '-';
        }
    }
    // Read after the glow rewrite above, so everything below sees the fixed glow bit in place of
    // the plain one.
    const uint32_t mask = record->uMask;
    const bool billboard = (mask & SUBMASK_BILLBOARD) != 0;
    // Billboard wins when both bits are set. Each of the two branches below adds a world entry and
    // shifts the vertices by the pivot, so running both would do this twice.
    const bool anim = (mask & SUBMASK_ANIM) && !billboard;

    // Counts the bits that each bring a stage 0 texture. Animation counts only without glow,
    // matching its branch below, which then adds no texture. More than one gives a warning, and
    // the build goes on.
    int textures = 0;
    for (uint32_t bit : {SUBMASK_DEFAULT, SUBMASK_SPRITE, SUBMASK_GLWFIXED, SUBMASK_GLOW, SUBMASK_TRANSLUFIXED,
                         SUBMASK_TRANSLUSCENT})
        if (mask & bit) ++textures;
    if ((mask & SUBMASK_ANIM) && !billboard && !(mask & SUBMASK_GLOW)) ++textures;
    if (textures > 1)
        WarningMessage(kSource, __LINE__, ERR_MESSAGE, 0, "Trying to allocate %d textures for submesh [%s]!", textures,
                       record->acName);

    // One for each effect bit: glow, UV animation and animation together give 3. A glow rewritten
    // to the fixed form is not counted, nor is animation on a billboard.
    iEffectCount = 0;
    for (uint32_t bit : {SUBMASK_GLOW, SUBMASK_TRANSLUSCENT, SUBMASK_BILLBOARD, SUBMASK_UVANIM, SUBMASK_LIGHT})
        if (mask & bit) ++iEffectCount;
    if (anim) ++iEffectCount;

    // Points take the same per-axis scale as the vertex buffer, which keeps them in place relative
    // to the geometry.
    auto scaled = [&scale](const D3DVECTOR& v) { return D3DVECTOR{v.x * scale.x, v.y * scale.y, v.z * scale.z}; };
    rPivot = scaled(record->rAttach);
    rDummyStart = scaled(record->rDummyStart);
    rDummyEnd = scaled(record->rDummyEnd);
    markers.clear();
    // Markers past kPodMaxMarkers are dropped, whatever count the record gives.
    for (int i = 0; i < record->iMarkerCount && i < kPodMaxMarkers; ++i) markers.push_back(scaled(record->arMarkers[i]));

    // State entries, bit by bit in this order.
    const bool byId = g_Settings.States.use_texture_id != 0;
    EntryLists e;
    uFlags = 0;
    // Tests a bit and also records it in uFlags. uFlags therefore holds the bits handled here and
    // not a plain copy of the mask; animation on a billboard, for example, is missing from it.
    auto has = [&](uint32_t bit) {
        if (!(mask & bit)) return false;
        uFlags |= bit;
        return true;
    };
    if (has(SUBMASK_DEFAULT)) e.Texture(0, record->acTexture, byId);
    if (has(SUBMASK_CULLNONE)) {
        e.R(D3DRENDERSTATE_CULLMODE, 1);
        DebugOut("********* cssMesh::bCreate() - CULLNONE : MESH[%s]", acName);
    }
    if (has(SUBMASK_ZBUFFEROFF)) {
        e.R(D3DRENDERSTATE_ZENABLE, 0);
        DebugOut("********* cssMesh::bCreate() - ZBUFFEROFF : MESH[%s]", acName);
    }
    if (has(SUBMASK_ZWRITEOFF)) {
        e.R(D3DRENDERSTATE_ZWRITEENABLE, 0);
        DebugOut("********* cssMesh::bCreate() - ZWRITEOFF : MESH[%s]", acName);
    }
    if (has(SUBMASK_ZFUNC)) {
        e.R(D3DRENDERSTATE_ZFUNC, 4);
        DebugOut("********* cssMesh::bCreate() - ZFUNC : MESH[%s]", acName);
    }
    if (has(SUBMASK_SPRITE)) {
        e.R(D3DRENDERSTATE_CULLMODE, 1);
        e.R(D3DRENDERSTATE_ZWRITEENABLE, 1);
        e.AlphaBlend();
        e.Texture(0, record->acTexture, byId);
        e.T(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        e.T(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        e.T(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        e.T(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        DebugOut("********* cssMesh::bCreate() - SPRITE : MESH[%s]", acName);
    }
    if (has(SUBMASK_DAMAGE)) {
        e.R(D3DRENDERSTATE_CULLMODE, 1);
        e.AlphaBlend();
        // The texture id is read once, at build time, so a later change of g_iPodDamageTexture
        // does not reach meshes already built.
        e.T(0, D3DTSS_QELTEXTUREID, static_cast<StateValue>(static_cast<intptr_t>(g_iPodDamageTexture)));
    }
    if (has(SUBMASK_TRANSLUFIXED)) {
        e.Additive(record->acTexture, byId);
        DebugOut("********* cssMesh::bCreate() - TRANSLUFIXED : MESH[%s]", acName);
    }
    if (has(SUBMASK_GLWFIXED)) {
        // The id form gets the full two-stage glow setup; the name form adds only the two
        // textures, without stage operations.
        if (byId) {
            e.Glow(*record);
        } else {
            e.Texture(0, record->acTexture, false);
            e.Texture(1, record->acTexture2, false);
        }
        DebugOut("********* cssMesh::bCreate() - GLWFIXED : MESH[%s]", acName);
    }
    if (has(SUBMASK_GLOW)) {
        // Unlike the fixed form, this glow uses texture ids whatever use_texture_id says.
        e.R(D3DRENDERSTATE_TEXTUREFACTOR, 0);
        e.Glow(*record);
        DebugOut("********* cssMesh::bCreate() - GLOW : MESH[%s]", acName);
    }
    if (has(SUBMASK_TRANSLUSCENT)) {
        e.Additive(record->acTexture, byId);
        DebugOut("********* cssMesh::bCreate() - TRANSLUCENT : MESH[%s]", acName);
    }
    if (has(SUBMASK_BILLBOARD)) {
        e.transform.emplace_back(D3DTRANSFORMSTATE_WORLD, 0);
        // Shifts the vertices in place. That touches no other mesh, as the buffer was made above
        // for this one, and rPivot must already be scaled.
        pVTX->vTranslate(rPivot);
        DebugOut("********* cssMesh::bCreate() - BILLBOARD : MESH[%s]", acName);
    }
    if (anim) {
        uFlags |= SUBMASK_ANIM;
        e.transform.emplace_back(D3DTRANSFORMSTATE_WORLD, 0);
        if (!(mask & SUBMASK_GLOW)) e.Texture(0, record->acTexture, byId);
        pVTX->vTranslate(rPivot);
        DebugOut("********* cssMesh::bCreate() - ANIMATION : MESH[%s]", acName);
    }
    if (has(SUBMASK_UVANIM)) DebugOut("********* cssMesh::bCreate() - UVANIM : MESH[%s]", acName);
    if (has(SUBMASK_LIGHT)) DebugOut("********* cssMesh::bCreate() - LIGHT : MESH[%s]", acName);
    // These bits add no state entries. has is called just to carry them into uFlags, where later
    // code such as bTranslucentAfterFirst reads them.
    for (uint32_t bit : {SUBMASK_SORTFIRST, SUBMASK_SORTLAST, SUBMASK_DONTLIGHT, SUBMASK_DONTOPTIMIZE, SUBMASK_HIDDEN,
                         SUBMASK_PIVOT, SUBMASK_DUMMYSTART, SUBMASK_DUMMYEND, SUBMASK_MARKER})
        has(bit);

    // Addresses are taken only now that the lists are complete, since adding an entry could move
    // the others.
    auto render = EntryLists::Pointers(e.render);
    auto light = EntryLists::Pointers(e.light);
    auto stage = EntryLists::Pointers(e.stage);
    auto transform = EntryLists::Pointers(e.transform);
    // A size of 1 is the terminator alone, so null is passed for a kind without entries. The lists
    // end with this call, so the set must take what it needs from them while it is constructed.
    pStates = new cssStatesSet(parent, render.size() > 1 ? render.data() : nullptr,
                               light.size() > 1 ? light.data() : nullptr, stage.size() > 1 ? stage.data() : nullptr,
                               transform.size() > 1 ? transform.data() : nullptr);
    vTakeSetResources();
    DebugOut("********* cssMesh::bCreate(): MESH[%s]", acName);
    return 1;
}

// Both ways of applying the states are timed under the same profiler section, and both do nothing
// without a state set.
void cssMesh::vApplyStates(cssStates* cache) {
    ProfileSectionScope section(kProfileMeshStates);
    if (pStates) pStates->vSetStatesCached(cache);
}

void cssMesh::vApplyStatesObject(cssStates* cache) {
    ProfileSectionScope section(kProfileMeshStates);
    if (pStates) pStates->vApply(cache);
}

void cssMesh::vSetGroup() {
    // Works on a copy, so uFlags keeps no trace of the cloak. The group follows a cloak change
    // only when this is called again.
    uint32_t key = uFlags;
    if (pOwner && pOwner->bMeshOwnerCloaked()) key += SUBMASK_TRANSLUFIXED;
    iGroup = iRenderGroupOfKey(key);
    iSortKey = iGroup;
}

// Only an entry keyed by texture id counts. A stage 0 entry keyed D3DTSS_QELTEXTURENAME is passed
// over, and -1 is also the answer without a state set.
int cssMesh::iGetTextureId() const {
    if (!pStates) return -1;
    for (auto p = pStates->ppTextureStageStates; p && *p; ++p)
        if ((*p)->iStage == 0 && (*p)->iState == D3DTSS_QELTEXTUREID)
            return static_cast<int>(static_cast<intptr_t>((*p)->uValue));
    return -1;
}

cssWorldTransform* cssMesh::pGetOwnerTransform() const { return pOwner ? pOwner->pMeshOwnerTransform() : nullptr; }

bool cssMesh::bTranslucentAfterFirst() const {
    return (uFlags & SUBMASK_TRANSLUSCENT) && !(uFlags & SUBMASK_SORTFIRST);
}

void cssMesh::vAddToRenderList(cssRenderList* list) {
    if (list && bDrawEnabled && bDrawVisible) list->iAdd(this);
}

cssDeviceMaterial* cssMesh::pGetFirstLink() const { return pMaterial ? pMaterial->pDeviceMaterial : nullptr; }

void cssMesh::vDraw(cssStates* cache) {
    // A hidden mesh returns before touching any device state.
    if (!bDrawEnabled || !bDrawVisible) return;
    const uint32_t flags = uDrawFlags();
    // The set's states go first so that the user states and the owner's overrides below can
    // replace them. With flag_render off the states are still applied, but nothing is drawn.
    vApplyStatesObject(cache);
    if (g_Settings.States.flag_force_user && StatesUser) StatesUser->bSetStatesChanged(cache);
    if (!g_Settings.Debug.flag_render) return;
    const cssVTX* buffer = pVTX.get();
    if (pOwner) {
        // A shape mesh ends the draw here in either case, so the fade, glow and material overrides
        // below are for owners without one. The shared shape is drawn with this mesh's states and
        // clip flags.
        if (const cssMesh* shape = pOwner->pMeshOwnerShapeMesh()) {
            // An asteroid draws its shared shape through its "ASS" meshes only.
            if (!bBegins(acName, "ASS", false) || !shape->pVTX) return;
            shape->pVTX->iDraw(flags);
            return;
        }
        float x = 1.0f;
        // When the owner sets fade states itself, the opacity is not even asked for. At full
        // opacity the mesh keeps the blending of its own state set.
        if (!pOwner->bMeshOwnerSetFadeStates() && bMeshOwnerOpacity(*pOwner, &x) && x < 1.0f &&
            !bBegins(acName, "ASS", false)) {
            cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_ZWRITEENABLE, 1, 0);
            cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 0);
            cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_SRCBLEND, 5, 0);
            cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_DESTBLEND, 6, 0);
            cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 0);
            cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_ALPHAARG1, 3, 0);
            // The opacity goes into the top byte, the alpha of the texture factor: 0.44 * 255 =
            // 112.2, cut to 112 or 0x70, gives 0x70000060.
            const uint32_t factor = (static_cast<uint32_t>(static_cast<int>(x * 255.0f)) << 24) | 0x60u;
            cssStates::vSetStaticState(STATE_KIND_RENDER, D3DRENDERSTATE_TEXTUREFACTOR, factor, 0);
        }
        // Stage 1 is where the glow map is added, so disabling it leaves the stage 0 texture drawn
        // without the glow.
        if (!pOwner->bMeshOwnerGlowOn())
            cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_COLOROP, D3DTOP_DISABLE, 1);
        if (cssMaterial* m = pOwner->pMeshOwnerAttachedCameraMaterial())
            cssStates::vSetStaticState(STATE_KIND_LIGHT, D3DLIGHTSTATE_MATERIAL, StatePtr(m), 0);
    }
    // A vertex buffer takes precedence; vertices and indices are used only without one.
    if (buffer) {
        buffer->iDraw(flags);
        return;
    }
    // Geometry given by code.
    if (!g_pDXFramework || !g_pDXFramework->m_pd3dDevice || vertices.empty() || indices.empty()) return;
    // Each three indices make one triangle. dwVertexFormat must describe the D3DLVERTEX layout of
    // the vertices, as its default does.
    g_pDXFramework->m_pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, dwVertexFormat, vertices.data(),
                                                       static_cast<DWORD>(vertices.size()), indices.data(),
                                                       static_cast<DWORD>(indices.size()), flags);
}
