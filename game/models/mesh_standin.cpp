/*
 * Sorts a mesh into a render group by its flag word, puts it on the render list and draws it
 * through the state cache. The owning body supplies the cloaked state and the transform. The sort
 * key holds whatever the last vSetGroup call stored, so a change of flags or cloaking needs
 * another call before it shows.
 */
#include "game/models/mesh.h"

#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"

// The last bound not above the key wins, which needs the bounds in rising order: 0x180000 passes
// 0, 0x80000 and 0x100000 but not 0x200000, so it gives group 2.
int iRenderGroupOfKey(uint32_t key) {
    static constexpr uint32_t kBounds[7] = {0, 0x80000, 0x100000, 0x200000, 0x400000, 0x1000000, 0x1400000};
    int group = 0;
    for (int g = 0; g < 7; ++g)
        if (key >= kBounds[g]) group = g;
    return group;
}

cssMesh::~cssMesh() { delete pStates; }

void cssMesh::vSetGroup() {
    uint32_t key = uFlags;
    if (pOwner && pOwner->bMeshOwnerCloaked()) key += SUBMASK_TRANSLUFIXED;
    iSortKey = iRenderGroupOfKey(key);
}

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

void cssMesh::vDraw(cssStates* cache) {
    if (pStates) pStates->vApply(cache);
    // Applied after the mesh's own states, so the user's come last.
    if (g_Settings.States.flag_force_user && StatesUser) StatesUser->bSetStatesChanged(cache);
    if (!g_pDXFramework || !g_pDXFramework->m_pd3dDevice || vertices.empty() || indices.empty()) return;
    g_pDXFramework->m_pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, dwVertexFormat, vertices.data(),
                                                       static_cast<DWORD>(vertices.size()), indices.data(),
                                                       static_cast<DWORD>(indices.size()), 0);
}
