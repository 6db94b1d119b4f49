// The state layer's device: the framework's 3D device.
//
// The states go to the framework's IDirect3DDevice3 as the framework's thin
// state operations would send them (the device's result is ignored except for
// the texture-stage and texture sends, which the caller reports). Texture
// handles and names are resolved by the texture table once it exists; until
// then a texture handle selects no texture. Device materials are Direct3D
// materials made on the framework's Direct3D.
#include <cstring>

#include "game/scene/material.h"
#include "game/scene/states.h"
#include "game/shell/framewrk.h"

namespace {

// The device material behind a cssDeviceMaterial pointer of this device.
struct FrameworkMaterial {
    IDirect3DMaterial3* material = nullptr;
    D3DMATERIALHANDLE handle = 0;
};

IDirect3DDevice3* Device() { return g_pDXFramework ? g_pDXFramework->m_pd3dDevice : nullptr; }

class cssFrameworkStateDevice final : public cssStateDevice {
public:
    HRESULT iSetRenderState(DWORD s, DWORD v) override {
        if (auto* d = Device()) d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s), v);
        return 0;
    }
    HRESULT iGetRenderState(DWORD s, DWORD* v) override {
        D3DSTATEVALUE value = 0;
        if (auto* d = Device()) d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &value);
        *v = static_cast<DWORD>(value);
        return 0;
    }
    HRESULT iSetLightState(DWORD s, DWORD v) override {
        if (auto* d = Device()) d->SetLightState(static_cast<D3DLIGHTSTATETYPE>(s), v);
        return 0;
    }
    HRESULT iGetLightState(DWORD s, DWORD* v) override {
        D3DSTATEVALUE value = 0;
        if (auto* d = Device()) d->GetLightState(static_cast<D3DLIGHTSTATETYPE>(s), &value);
        *v = static_cast<DWORD>(value);
        return 0;
    }
    HRESULT iSetTextureStageState(DWORD stage, DWORD s, DWORD v) override {
        auto* d = Device();
        return d ? d->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), v) : 0;
    }
    HRESULT iGetTextureStageState(DWORD stage, DWORD s, DWORD* v) override {
        D3DSTATEVALUE value = 0;
        if (auto* d = Device()) d->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), &value);
        *v = static_cast<DWORD>(value);
        return 0;
    }
    HRESULT iSetTexture(DWORD stage, int handle) override {
        auto* d = Device();
        if (!d) return 0;
        return d->SetTexture(stage, static_cast<IDirect3DTexture2*>(pGetTexture(handle)));
    }
    HRESULT iSetTextureByName(DWORD stage, const char* name) override {
        auto* d = Device();
        if (!d) return 0;
        return d->SetTexture(stage, name ? static_cast<IDirect3DTexture2*>(pGetTextureByName(name)) : nullptr);
    }
    HRESULT iSetTextureInterface(DWORD stage, void* texture) override {
        if (auto* d = Device()) d->SetTexture(stage, static_cast<IDirect3DTexture2*>(texture));
        return 0;
    }
    void* pGetTexture(int) override { return nullptr; }
    void* pGetTextureByName(const char*) override { return nullptr; }
    HRESULT iSetTransform(DWORD type, D3DMATRIX* m) override {
        if (auto* d = Device()) d->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), m);
        return 0;
    }
    HRESULT iGetTransform(DWORD type, D3DMATRIX* m) override {
        if (auto* d = Device()) d->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), m);
        return 0;
    }
    int iFindTexture(const char*) override { return -1; }
    int iAddTexture(const char*, int) override { return 0; }
    void vReleaseTexture(int) override {}

    cssDeviceMaterial* pCreateDeviceMaterial(const cssMaterial& m) override {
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
    void vReleaseDeviceMaterial(cssDeviceMaterial* dm) override {
        auto* fm = reinterpret_cast<FrameworkMaterial*>(dm);
        if (!fm) return;
        if (fm->material) fm->material->Release();
        delete fm;
    }
    D3DMATERIALHANDLE uGetMaterialHandle(cssDeviceMaterial* dm) override {
        return dm ? reinterpret_cast<FrameworkMaterial*>(dm)->handle : 0;
    }
};

}  // namespace

cssStateDevice* FrameworkStateDevice() {
    static cssFrameworkStateDevice device;
    return &device;
}
