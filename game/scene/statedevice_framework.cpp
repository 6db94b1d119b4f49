// The states go to the framework's IDirect3DDevice3 as the framework's thin
// state operations send them (the device's result is ignored except for the
// texture-stage and texture sends, which the caller reports). Texture handles
// and names are resolved by the texture table once it exists; until then a
// handle selects no texture. Device materials are Direct3D materials made on
// the framework's Direct3D.
#include "game/scene/statedevice_framework.h"

#include "game/scene/material.h"
#include "game/shell/framewrk.h"

namespace {

// The device material behind a cssDeviceMaterial pointer of this device.
struct FrameworkMaterial {
    IDirect3DMaterial3* material = nullptr;
    D3DMATERIALHANDLE handle = 0;
};

IDirect3DDevice3* Device() { return g_pDXFramework ? g_pDXFramework->m_pd3dDevice : nullptr; }

}  // namespace

HRESULT cssFrameworkStateDevice::iSetRenderState(DWORD s, DWORD v) {
    if (auto* d = Device()) d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), v);
    return 0;
}
HRESULT cssFrameworkStateDevice::iGetRenderState(DWORD s, DWORD* v) {
    D3DSTATEVALUE value = 0;
    if (auto* d = Device()) d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &value);
    *v = static_cast<DWORD>(value);
    return 0;
}
HRESULT cssFrameworkStateDevice::iSetLightState(DWORD s, DWORD v) {
    if (auto* d = Device()) d->SetLightState(static_cast<D3DLIGHTSTATETYPE>(s), v);
    return 0;
}
HRESULT cssFrameworkStateDevice::iGetLightState(DWORD s, DWORD* v) {
    D3DSTATEVALUE value = 0;
    if (auto* d = Device()) d->GetLightState(static_cast<D3DLIGHTSTATETYPE>(s), &value);
    *v = static_cast<DWORD>(value);
    return 0;
}
HRESULT cssFrameworkStateDevice::iSetTextureStageState(DWORD stage, DWORD s, DWORD v) {
    auto* d = Device();
    return d ? d->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), v) : 0;
}
HRESULT cssFrameworkStateDevice::iGetTextureStageState(DWORD stage, DWORD s, DWORD* v) {
    D3DSTATEVALUE value = 0;
    if (auto* d = Device()) d->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), &value);
    *v = static_cast<DWORD>(value);
    return 0;
}
HRESULT cssFrameworkStateDevice::iSetTexture(DWORD stage, int handle) {
    auto* d = Device();
    if (!d) return 0;
    return d->SetTexture(stage, handle > 0 ? static_cast<IDirect3DTexture2*>(pGetTexture(handle)) : nullptr);
}
HRESULT cssFrameworkStateDevice::iSetTextureByName(DWORD stage, const char* name) {
    auto* d = Device();
    if (!d) return 0;
    return d->SetTexture(stage, name ? static_cast<IDirect3DTexture2*>(pGetTextureByName(name)) : nullptr);
}
HRESULT cssFrameworkStateDevice::iSetTextureInterface(DWORD stage, void* texture) {
    if (auto* d = Device()) d->SetTexture(stage, static_cast<IDirect3DTexture2*>(texture));
    return 0;
}
void* cssFrameworkStateDevice::pGetTexture(int) { return nullptr; }
void* cssFrameworkStateDevice::pGetTextureByName(const char*) { return nullptr; }
HRESULT cssFrameworkStateDevice::iSetTransform(DWORD type, D3DMATRIX* m) {
    if (auto* d = Device()) d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), m);
    return 0;
}
HRESULT cssFrameworkStateDevice::iGetTransform(DWORD type, D3DMATRIX* m) {
    if (auto* d = Device()) d->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), m);
    return 0;
}
int cssFrameworkStateDevice::iFindTexture(const char*) { return -1; }
int cssFrameworkStateDevice::iAddTexture(const char*, int) { return 0; }
void cssFrameworkStateDevice::vReleaseTexture(int) {}

cssDeviceMaterial* cssFrameworkStateDevice::pCreateDeviceMaterial(const cssMaterial& m) {
    if (!g_pDXFramework || !g_pDXFramework->m_pD3D || !Device()) return nullptr;
    auto* fm = new FrameworkMaterial;
    if (g_pDXFramework->m_pD3D->CreateMaterial(&fm->material, nullptr) != 0 || !fm->material) {
        delete fm;
        return nullptr;
    }
    D3DMATERIAL record;
    record.dwSize = QEL_D3DMATERIAL_SIZE;
    record.diffuse = {m.pDiffuse->r, m.pDiffuse->g, m.pDiffuse->b, m.fAlpha};
    record.ambient = {m.pAmbient->r, m.pAmbient->g, m.pAmbient->b, 0.0f};
    record.specular = {m.pSpecular->r, m.pSpecular->g, m.pSpecular->b, 0.0f};
    record.emissive = {m.pEmissive->r, m.pEmissive->g, m.pEmissive->b, 0.0f};
    record.power = m.fPower;
    record.dwRampSize = static_cast<DWORD>(m.iRampSize);
    fm->material->SetMaterial(&record);
    fm->material->GetHandle(Device(), &fm->handle);
    return reinterpret_cast<cssDeviceMaterial*>(fm);
}

void cssFrameworkStateDevice::vReleaseDeviceMaterial(cssDeviceMaterial* dm) {
    auto* fm = reinterpret_cast<FrameworkMaterial*>(dm);
    if (!fm) return;
    if (fm->material) fm->material->Release();
    delete fm;
}

D3DMATERIALHANDLE cssFrameworkStateDevice::uGetMaterialHandle(cssDeviceMaterial* dm) {
    return dm ? reinterpret_cast<FrameworkMaterial*>(dm)->handle : 0;
}

cssStateDevice* FrameworkStateDevice() {
    static cssFrameworkStateDevice device;
    return &device;
}
