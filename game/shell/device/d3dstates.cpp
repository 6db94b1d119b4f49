// The framework's thin state members: the rest of the program reaches the
// device's states, transforms, textures and viewports only through these.
#include "game/foundation/qelerror.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/statecache_hooks.h"

namespace {
// Passed to FatalError with the line number to tell where a report came from.
const char* const kSource = "framewrk";
}


// Sets one state by kind and number. An installed cache is asked first, and when it returns true
// nothing more is done; otherwise the call goes to the matching framework member. Without a
// framework, for state 0 or for an unknown kind nothing happens.
void DeviceState_vSetStatic(int kind, DWORD state, D3DSTATEVALUE value, DWORD stage) {
    if (qel::Installed<DeviceStateCache>::get().bSetStatic(kind, state, value, stage)) return;
    cssDXFramework* fw = g_pDXFramework;
    if (!fw || state == 0) return;
    switch (kind) {
        case STATEKIND_RENDER:
            fw->iSetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
            break;
        case STATEKIND_LIGHT:
            fw->iSetLightState(static_cast<D3DLIGHTSTATETYPE>(state), value);
            break;
        case STATEKIND_TEXTURESTAGE:
            // Three numbers stand for the texture of the stage and not for a real stage state.
            // They tell how to read value: as a table handle, as a pointer to a name or as a
            // texture interface. Any other number goes to the device as an ordinary stage state.
            if (state == QEL_TSS_TEXTUREID)
                fw->iSetTexture(stage, static_cast<int>(static_cast<intptr_t>(value)));
            else if (state == QEL_TSS_TEXTURENAME)
                fw->iSetTextureByName(stage, reinterpret_cast<const char*>(value));
            else if (state == QEL_TSS_TEXTUREHANDLE)
                fw->iSetTextureInterface(stage, reinterpret_cast<LPDIRECT3DTEXTURE2>(value));
            else
                fw->iSetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value);
            break;
        case STATEKIND_TRANSFORM:
            // Here value carries the address of a matrix, so the matrix must stay valid during the
            // call.
            fw->iSetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), reinterpret_cast<D3DMATRIX*>(value));
            break;
        default:
            break;
    }
}

void DeviceState_vResetCache() {
    qel::Installed<DeviceStateCache>::get().vReset();
}

// Returns 0 whether or not the device call worked. Without a device *value is not written, so
// callers should set it beforehand. The light state, stage state and transform getters behave the
// same way.
int cssDXFramework::iGetRenderState(D3DRENDERSTATETYPE state, D3DSTATEVALUE* value) {
    if (m_pd3dDevice) m_pd3dDevice->GetRenderState(state, value);
    return 0;
}

// Goes straight to the device; the cache is consulted only in DeviceState_vSetStatic. A failure is
// not reported.
int cssDXFramework::iSetRenderState(D3DRENDERSTATETYPE state, D3DSTATEVALUE value) {
    if (m_pd3dDevice) m_pd3dDevice->SetRenderState(state, value);
    return 0;
}

int cssDXFramework::iGetLightState(D3DLIGHTSTATETYPE state, D3DSTATEVALUE* value) {
    if (m_pd3dDevice) m_pd3dDevice->GetLightState(state, value);
    return 0;
}

int cssDXFramework::iSetLightState(D3DLIGHTSTATETYPE state, D3DSTATEVALUE value) {
    if (m_pd3dDevice) m_pd3dDevice->SetLightState(state, value);
    return 0;
}

int cssDXFramework::iGetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, D3DSTATEVALUE* value) {
    if (m_pd3dDevice) m_pd3dDevice->GetTextureStageState(stage, state, value);
    return 0;
}

// Unlike the render and light state setters, this one returns the device's result and reports a
// failure. A missing device is returned as an error without a report.
HRESULT cssDXFramework::iSetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state, D3DSTATEVALUE value) {
    if (!m_pd3dDevice) return D3DFWERR_NOTINITIALIZED;
    HRESULT hr = m_pd3dDevice->SetTextureStageState(stage, state, value);
    if (FAILED(hr)) FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
    return hr;
}

int cssDXFramework::iGetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    if (m_pd3dDevice) m_pd3dDevice->GetTransform(type, matrix);
    return 0;
}

int cssDXFramework::iSetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    if (m_pd3dDevice) m_pd3dDevice->SetTransform(type, matrix);
    return 0;
}

// Takes the interface itself, without the texture table; null clears the stage.
int cssDXFramework::iSetTextureInterface(DWORD stage, LPDIRECT3DTEXTURE2 texture) {
    if (m_pd3dDevice) m_pd3dDevice->SetTexture(stage, texture);
    return 0;
}

// Looks the handle up in the texture table and sets what it finds. A handle whose slot has no
// texture also clears the stage.
HRESULT cssDXFramework::iSetTexture(DWORD stage, int handle) {
    if (!m_pd3dDevice) return D3DFWERR_NOTINITIALIZED;
    // A handle of 0 or below clears the stage without a report; a handle
    // outside the table does too (the table would give its first slot).
    LPDIRECT3DTEXTURE2 texture = handle > 0 ? Textr_pGetSurface(handle) : nullptr;
    HRESULT hr = m_pd3dDevice->SetTexture(stage, texture);
    if (FAILED(hr)) FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
    return hr;
}

HRESULT cssDXFramework::iSetTextureByName(DWORD stage, const char* name) {
    if (!m_pd3dDevice) return D3DFWERR_NOTINITIALIZED;
    // A null name and a name that is not in the table both end as a null texture, which clears the
    // stage without a report.
    LPDIRECT3DTEXTURE2 texture = name ? Textr_pGetSurfaceByName(name) : nullptr;
    HRESULT hr = m_pd3dDevice->SetTexture(stage, texture);
    if (FAILED(hr)) FatalError(kSource, __LINE__, ERR_DIRECTX, hr, "%s", "");
    return hr;
}

// Reports a texture that is not there, where iSetTexture would quietly clear the stage. The table
// keeps its reference: the pointer is not given an extra one, so the caller must not release it.
LPDIRECT3DTEXTURE2 cssDXFramework::pGetTexture(int handle) {
    LPDIRECT3DTEXTURE2 texture = Textr_pGetSurface(handle);
    if (!texture) FatalError(kSource, __LINE__, ERR_DIRECTX, DDERR_NOTFOUND, "%s", "");
    return texture;
}

LPDIRECT3DTEXTURE2 cssDXFramework::pGetTextureByName(const char* name) {
    // The null test comes first, so a missing name ends in the same report as an unknown one.
    LPDIRECT3DTEXTURE2 texture = name ? Textr_pGetSurfaceByName(name) : nullptr;
    if (!texture) FatalError(kSource, __LINE__, ERR_DIRECTX, DDERR_NOTFOUND, "%s", "");
    return texture;
}

// Direct3D accepts only a viewport that was added to the device, so iAddViewport has to come
// before this.
int cssDXFramework::iSetCurrentViewport(LPDIRECT3DVIEWPORT3 viewport) {
    if (m_pd3dDevice) m_pd3dDevice->SetCurrentViewport(viewport);
    return 0;
}

// Viewports are made by the Direct3D object, not by the device, so this works before a device
// exists. The caller owns the new reference. Without Direct3D *viewport is not written.
int cssDXFramework::iCreateViewport(LPDIRECT3DVIEWPORT3* viewport) {
    if (m_pD3D) m_pD3D->CreateViewport(viewport, nullptr);
    return 0;
}

int cssDXFramework::iAddViewport(LPDIRECT3DVIEWPORT3 viewport) {
    if (m_pd3dDevice) m_pd3dDevice->AddViewport(viewport);
    return 0;
}

// Detaches the viewport from the device; the caller's own reference still has to be released.
int cssDXFramework::iDeleteViewport(LPDIRECT3DVIEWPORT3 viewport) {
    if (m_pd3dDevice) m_pd3dDevice->DeleteViewport(viewport);
    return 0;
}

void cssDXFramework::vNoOp() {}
