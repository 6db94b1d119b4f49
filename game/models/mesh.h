// Meshes: one drawable piece of a model, built from one submesh record of a
// mesh set. A mesh holds its geometry (a vertex buffer, shared with the
// instances that copy it unless they change vertices), the device states its
// flag word asks for (a state set whose owner is the model instance's state
// object), an own transform for pieces that move, a material for pieces whose
// colour changes, its pivot, dummy points and markers, its parent piece, the
// body that carries it, two draw switches and its render group.
//
// Meshes come from a pool of 16000 blocks (then the heap). A mesh is a
// RenderItem: the scene's render list holds it without knowing models.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/models/submask.h"  // the flag bits the render list groups by
#include "game/models/vtx.h"
#include "game/scene/renderitem.h"
#include "platform/gfx/ddraw.h"

class cssWorldTransform;
class cssTransformAI;
class cssRenderList;
class cssStates;
class cssStatesSet;
class cssStatesObject;
class cssMaterial;
class cssDeviceMaterial;
class cssMesh;
class PodSubmesh;

// What a mesh asks of the object that owns it (a body). Everything but the
// first two has a plain default (an opaque, glowing body with no shape mesh).
class cssMeshOwner {
public:
    virtual ~cssMeshOwner() = default;
    // A cloaked owner's meshes are drawn translucent.
    virtual bool bMeshOwnerCloaked() const = 0;
    virtual cssWorldTransform* pMeshOwnerTransform() = 0;
    // Cloak level 0..100 and the cloak flag.
    virtual int iMeshOwnerCloakLevel() const { return 0; }
    virtual bool bMeshOwnerCloakFlag() const { return false; }
    // Owned by the viewing player.
    virtual bool bMeshOwnerIsViewers() const { return false; }
    // The opacity of the body's type record when the viewing player sees the
    // body fully detected (detection state 3); false otherwise.
    virtual bool bMeshOwnerDetectedOpacity(float* opacity) const { return false; }
    // Sets the fade states of a partly faded body and returns true; false when
    // the body is not faded.
    virtual bool bMeshOwnerSetFadeStates() { return false; }
    // The body's glow switch.
    virtual bool bMeshOwnerGlowOn() const { return true; }
    // An asteroid's shared shape mesh (drawn by its "ASS" meshes in place of
    // their own geometry); null for every other body.
    virtual const cssMesh* pMeshOwnerShapeMesh() const { return nullptr; }
    // The material its meshes take while the player camera is attached to a
    // body (asteroids); null for no change.
    virtual cssMaterial* pMeshOwnerAttachedCameraMaterial() { return nullptr; }
    // The length of the acceleration the body's translation applied in its
    // last step over its largest acceleration (0 when that is 0): what
    // event-driven glows show.
    virtual float fMeshOwnerAccelRatio() const { return 0.0f; }
    // The body shows its first model (translucent meshes animate only then).
    virtual bool bMeshOwnerShowsFirstModel() const { return true; }
    // The body has a visibility record this frame (is in view).
    virtual bool bMeshOwnerInView() const { return true; }
};

// The opacity a body's meshes are drawn with (cloak, detection); false when
// there is none.
bool bMeshOwnerOpacity(const cssMeshOwner& owner, float* opacity);

constexpr int MESH_CLIP_HIDDEN = 0;
constexpr int MESH_CLIP_NOCLIP = 1;
constexpr int MESH_CLIP_CLIP = 2;
constexpr uint32_t D3DDP_DONOTUPDATEEXTENTS_FLAG = 8;
constexpr uint32_t D3DDP_DONOTCLIP_FLAG = 4;

class cssMesh final : public RenderItem {
public:
    int32_t bOwnsStates = 1;
    int32_t bOwnsVTX = 1;
    char acName[32] = "";
    uint32_t uFlags = 0;  // the flag word
    int32_t iEffectCount = 0;
    int32_t bDrawEnabled = 1;  // the draw flag: 0 hides the mesh
    int32_t bDrawVisible = 2;  // the clip mode: 2 clipped, 1 not clipped, 0 hidden
    std::shared_ptr<cssVTX> pVTX;
    cssStatesSet* pStates = nullptr;
    cssTransformAI* pOwnTransform = nullptr;  // of the set's world entry
    cssMaterial* pMaterial = nullptr;         // of the set's material entry
    int32_t iParent = -2;
    cssMesh* pParentMesh = nullptr;
    D3DVECTOR rPivot{0, 0, 0};
    D3DVECTOR rDummyStart{0, 0, 0};
    D3DVECTOR rDummyEnd{0, 0, 0};
    std::vector<D3DVECTOR> markers;
    cssMeshOwner* pOwner = nullptr;  // the body; null for meshes of shared models
    int32_t iGroup = 0;

    // Geometry given directly by code (demo quads, tests) for a mesh made
    // without a submesh record: drawn when the mesh has no vertex buffer.
    DWORD dwVertexFormat = D3DFVF_LVERTEX;
    std::vector<D3DLVERTEX> vertices;
    std::vector<WORD> indices;

    // An empty mesh (states and geometry given by its maker).
    cssMesh();
    // From a submesh record: the geometry scaled, the states of its mask with
    // `parent` (the instance's state object) as owner.
    cssMesh(PodSubmesh* record, const D3DVECTOR& scale, cssStatesObject* parent);
    // A copy for another model instance: its own state set (owned by
    // `parent`); its own deep copy of the vertex buffer when ownVTX is set,
    // else the source's buffer shared.
    cssMesh(const cssMesh& source, bool ownVTX, bool ownStates, cssStatesObject* parent);
    ~cssMesh() override;
    cssMesh(const cssMesh&) = delete;
    cssMesh& operator=(const cssMesh&) = delete;

    int bCreate(PodSubmesh* record, const D3DVECTOR& scale, cssStatesObject* parent);

    void vApplyStates(cssStates* cache);
    void vApplyStatesObject(cssStates* cache);
    // The render group (0..6) from the flag word, with SUBMASK_TRANSLUFIXED
    // added for a cloaking owner, stored in the mesh and in the sort key.
    void vSetGroup() override;
    // The stage-0 D3DTSS_QELTEXTUREID of the state set, or -1.
    int iGetTextureId() const override;
    cssWorldTransform* pGetOwnerTransform() const override;
    // Translucent and not drawn first.
    bool bTranslucentAfterFirst() const override;
    // Appends the mesh when the draw flag and the clip mode are both set.
    void vAddToRenderList(cssRenderList* list);
    // Applies the states (then StatesUser when "flag_force_user" is on) and
    // draws the triangles with the owner's cloak and shape-mesh rules.
    void vDraw(cssStates* cache) override;
    // The device draw flags of the clip mode: 8 clipped, 12 not clipped.
    uint32_t uDrawFlags() const {
        return bDrawVisible == MESH_CLIP_CLIP ? D3DDP_DONOTUPDATEEXTENTS_FLAG
                                              : (D3DDP_DONOTUPDATEEXTENTS_FLAG | D3DDP_DONOTCLIP_FLAG);
    }
    // The own transform (null when none).
    cssTransformAI* pGetBody() const { return pOwnTransform; }
    cssDeviceMaterial* pGetFirstLink() const;

    int iVertexCount() const { return pVTX ? pVTX->iVertexCount() : static_cast<int>(vertices.size()); }
    int iIndexCount() const { return pVTX ? pVTX->iIndexCount() : static_cast<int>(indices.size()); }

    static void* operator new(size_t size);
    static void operator delete(void* block);

    static int32_t s_iLiveCount;

private:
    void vFreeHeld();
    void vTakeSetResources();
};

// The group of a group key (unsigned bounds 0x80000, 0x100000, 0x200000,
// 0x400000, 0x1000000, 0x1400000).
int iRenderGroupOfKey(uint32_t key);
