// STAND-IN for the model resources: a minimal mesh with the fields the render
// list reads (flag word, state set, owner body, sort key, the two draw flags)
// and a draw that applies its states through the state cache and issues one
// indexed draw. The real model module replaces this file whole.
#pragma once

#include <cstdint>
#include <vector>

#include "game/models/submask.h"  // the flag bits the render list groups by
#include "platform/gfx/ddraw.h"

class cssBody;
class cssRenderList;
class cssStates;
class cssStatesSet;

class cssMesh {
public:
    uint32_t uFlags = 0;
    cssStatesSet* pStates = nullptr;  // owned by the mesh
    cssBody* pOwner = nullptr;
    int32_t iSortKey = 0;
    int32_t bDrawEnabled = 1;  // both draw flags must be set to join the list
    int32_t bDrawVisible = 1;
    // Geometry: untransformed vertices (D3DFVF_VERTEX or D3DFVF_LVERTEX) and
    // a triangle list of 16-bit indices.
    DWORD dwVertexFormat = D3DFVF_LVERTEX;
    std::vector<D3DLVERTEX> vertices;
    std::vector<WORD> indices;

    cssMesh() = default;
    ~cssMesh();
    cssMesh(const cssMesh&) = delete;
    cssMesh& operator=(const cssMesh&) = delete;

    // The render group (0..6) from the flag word, with SUBMASK_TRANSLUFIXED
    // added for a cloaking owner, stored in the sort key.
    void vSetGroup();
    // The stage-0 D3DTSS_QELTEXTUREID of the state set, or -1.
    int iGetTextureId() const;
    // Appends the mesh when both draw flags are set.
    void vAddToRenderList(cssRenderList* list);
    // Applies the states (then StatesUser when "flag_force_user" is on) and
    // draws the triangles.
    void vDraw(cssStates* cache);
};

// The group of a group key (unsigned bounds 0x80000, 0x100000, 0x200000,
// 0x400000, 0x1000000, 0x1400000).
int iRenderGroupOfKey(uint32_t key);
