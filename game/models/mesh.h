// STAND-IN for the model resources: a minimal mesh with the fields the render
// list reads (flag word, state set, owner body, sort key, the two draw flags)
// and a draw that applies its states through the state cache and issues one
// indexed draw. The real model module replaces this file whole.
#pragma once

#include <cstdint>
#include <vector>

#include "game/models/submask.h"  // the flag bits the render list groups by
#include "game/scene/renderitem.h"
#include "platform/gfx/ddraw.h"

class cssWorldTransform;
class cssRenderList;
class cssStates;
class cssStatesSet;

// What a mesh asks of the object that owns it (a body).
class cssMeshOwner {
public:
    virtual ~cssMeshOwner() = default;
    // A cloaked owner's meshes are drawn translucent.
    virtual bool bMeshOwnerCloaked() const = 0;
    virtual cssWorldTransform* pMeshOwnerTransform() = 0;
};

class cssMesh : public RenderItem {
public:
    uint32_t uFlags = 0;
    cssStatesSet* pStates = nullptr;  // owned by the mesh
    cssMeshOwner* pOwner = nullptr;
    int32_t bDrawEnabled = 1;  // both draw flags must be set to join the list
    int32_t bDrawVisible = 1;
    // Geometry: untransformed vertices (D3DFVF_VERTEX or D3DFVF_LVERTEX) and
    // a triangle list of 16-bit indices.
    DWORD dwVertexFormat = D3DFVF_LVERTEX;
    std::vector<D3DLVERTEX> vertices;
    std::vector<WORD> indices;

    cssMesh() = default;
    ~cssMesh() override;
    cssMesh(const cssMesh&) = delete;
    cssMesh& operator=(const cssMesh&) = delete;

    // The render group (0..6) from the flag word, with SUBMASK_TRANSLUFIXED
    // added for a cloaking owner, stored in the sort key.
    void vSetGroup() override;
    // The stage-0 D3DTSS_QELTEXTUREID of the state set, or -1.
    int iGetTextureId() const override;
    cssWorldTransform* pGetOwnerTransform() const override;
    // Translucent and not drawn first.
    bool bTranslucentAfterFirst() const override;
    // Appends the mesh when both draw flags are set.
    void vAddToRenderList(cssRenderList* list);
    // Applies the states (then StatesUser when "flag_force_user" is on) and
    // draws the triangles.
    void vDraw(cssStates* cache) override;
};

// The group of a group key (unsigned bounds 0x80000, 0x100000, 0x200000,
// 0x400000, 0x1000000, 0x1400000).
int iRenderGroupOfKey(uint32_t key);
