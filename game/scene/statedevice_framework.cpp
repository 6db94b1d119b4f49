// The states go to the device through the framework's thin state operations;
// texture handles and names through the texture table; device materials are
// the device layer's cssDeviceMaterial on the framework's Direct3D.
#include "game/scene/statedevice_framework.h"

#include "game/scene/material.h"
#include "game/shell/device/d3dlight.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/framewrk.h"

namespace {
// Read afresh at each call, because the framework may not exist yet or may be gone. Without it the
// setters do nothing and return 0, which callers take as success.
cssDXFramework* Fw() { return g_pDXFramework; }
}  // namespace

HRESULT cssFrameworkStateDevice::iSetRenderState(DWORD s, DWORD v) {
    return Fw() ? Fw()->iSetRenderState(static_cast<D3DRENDERSTATETYPE>(s), v) : 0;
}
HRESULT cssFrameworkStateDevice::iGetRenderState(DWORD s, DWORD* v) {
    D3DSTATEVALUE value = 0;
    // The framework writes a D3DSTATEVALUE, so the read goes through a local and is cut to a
    // DWORD. Without a framework the caller gets value 0 and result 0, which looks like a real
    // reading of 0.
    int r = Fw() ? Fw()->iGetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &value) : 0;
    *v = static_cast<DWORD>(value);
    return r;
}
HRESULT cssFrameworkStateDevice::iSetLightState(DWORD s, DWORD v) {
    return Fw() ? Fw()->iSetLightState(static_cast<D3DLIGHTSTATETYPE>(s), v) : 0;
}
HRESULT cssFrameworkStateDevice::iGetLightState(DWORD s, DWORD* v) {
    D3DSTATEVALUE value = 0;
    int r = Fw() ? Fw()->iGetLightState(static_cast<D3DLIGHTSTATETYPE>(s), &value) : 0;
    *v = static_cast<DWORD>(value);
    return r;
}
HRESULT cssFrameworkStateDevice::iSetTextureStageState(DWORD stage, DWORD s, DWORD v) {
    return Fw() ? Fw()->iSetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), v) : 0;
}
HRESULT cssFrameworkStateDevice::iGetTextureStageState(DWORD stage, DWORD s, DWORD* v) {
    D3DSTATEVALUE value = 0;
    int r = Fw() ? Fw()->iGetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), &value) : 0;
    *v = static_cast<DWORD>(value);
    return r;
}
HRESULT cssFrameworkStateDevice::iSetTexture(DWORD stage, int handle) {
    return Fw() ? Fw()->iSetTexture(stage, handle) : 0;
}
HRESULT cssFrameworkStateDevice::iSetTextureByName(DWORD stage, const char* name) {
    return Fw() ? Fw()->iSetTextureByName(stage, name) : 0;
}
HRESULT cssFrameworkStateDevice::iSetTextureInterface(DWORD stage, void* texture) {
    // The untyped pointer is taken as an LPDIRECT3DTEXTURE2 without a check, so the caller must
    // pass that interface and no other.
    return Fw() ? Fw()->iSetTextureInterface(stage, static_cast<LPDIRECT3DTEXTURE2>(texture)) : 0;
}
// Null means that there is no framework, or is what the framework itself returned.
void* cssFrameworkStateDevice::pGetTexture(int handle) { return Fw() ? Fw()->pGetTexture(handle) : nullptr; }
void* cssFrameworkStateDevice::pGetTextureByName(const char* name) {
    return Fw() ? Fw()->pGetTextureByName(name) : nullptr;
}
HRESULT cssFrameworkStateDevice::iSetTransform(DWORD type, D3DMATRIX* m) {
    return Fw() ? Fw()->iSetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), m) : 0;
}
HRESULT cssFrameworkStateDevice::iGetTransform(DWORD type, D3DMATRIX* m) {
    // Without a framework the matrix is left as the caller passed it, although the result is 0.
    return Fw() ? Fw()->iGetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), m) : 0;
}
// These three go straight to the texture table and do not depend on the framework.
int cssFrameworkStateDevice::iFindTexture(const char* name) { return Textr_iFindTexture(name); }
int cssFrameworkStateDevice::iAddTexture(const char* name, int flags) { return Textr_iAddTexture(name, flags); }
void cssFrameworkStateDevice::vReleaseTexture(int handle) { Textr_vReleaseTexture(handle); }

cssDeviceMaterial* cssFrameworkStateDevice::pCreateDeviceMaterial(const cssMaterial& m) {
    // Without Direct3D no device material can be made; the null result is accepted by the other
    // material methods here.
    if (!Fw() || !Fw()->m_pD3D) return nullptr;
    auto* dm = (new cssDeviceMaterial)->pInit(Fw()->m_pD3D, Fw()->m_pd3dDevice);
    // The new material is filled and applied at once. The caller owns it and gives it back through
    // vReleaseDeviceMaterial.
    vUpdateDeviceMaterial(dm, m);
    return dm;
}

void cssFrameworkStateDevice::vUpdateDeviceMaterial(cssDeviceMaterial* dm, const cssMaterial& m) {
    // All four colours are needed: if one is missing, the device material keeps its former values
    // rather than being half updated.
    if (!dm || !m.pDiffuse || !m.pAmbient || !m.pSpecular || !m.pEmissive) return;
    D3DMATERIAL& r = dm->dmMaterial;
    r.diffuse.r = m.pDiffuse->r;
    r.diffuse.g = m.pDiffuse->g;
    r.diffuse.b = m.pDiffuse->b;
    // The material's alpha goes into the diffuse colour alone; the alpha fields of the other three
    // colours are not written.
    r.diffuse.a = m.fAlpha;
    r.ambient.r = m.pAmbient->r;
    r.ambient.g = m.pAmbient->g;
    r.ambient.b = m.pAmbient->b;
    r.specular.r = m.pSpecular->r;
    r.specular.g = m.pSpecular->g;
    r.specular.b = m.pSpecular->b;
    r.emissive.r = m.pEmissive->r;
    r.emissive.g = m.pEmissive->g;
    r.emissive.b = m.pEmissive->b;
    r.power = m.fPower;
    r.dwRampSize = static_cast<DWORD>(m.iRampSize);
    // The change is marked before vApply runs, after all fields are in place.
    dm->iChanged = 1;
    dm->vApply();
}

// Pairs with the new in pCreateDeviceMaterial: the device side is released first, then the object
// is deleted, so dm must not be used afterwards.
void cssFrameworkStateDevice::vReleaseDeviceMaterial(cssDeviceMaterial* dm) {
    if (!dm) return;
    dm->vRelease();
    delete dm;
}

D3DMATERIALHANDLE cssFrameworkStateDevice::uGetMaterialHandle(cssDeviceMaterial* dm) { return dm ? dm->hMaterial : 0; }

cssStateDevice* FrameworkStateDevice() {
    // Built on the first call and kept by this function; callers share it and must not delete it.
    static cssFrameworkStateDevice device;
    return &device;
}
