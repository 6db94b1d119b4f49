// The state layer's device: the framework's thin state operations.
#include "game/scene/states.h"

namespace {

// Until the framework carries the state operations every send goes nowhere.
class cssFrameworkStateDevice final : public cssStateDevice {
public:
    HRESULT iSetRenderState(DWORD, DWORD) override { return 0; }
    HRESULT iGetRenderState(DWORD, DWORD* v) override { return (*v = 0), 0; }
    HRESULT iSetLightState(DWORD, DWORD) override { return 0; }
    HRESULT iGetLightState(DWORD, DWORD* v) override { return (*v = 0), 0; }
    HRESULT iSetTextureStageState(DWORD, DWORD, DWORD) override { return 0; }
    HRESULT iGetTextureStageState(DWORD, DWORD, DWORD* v) override { return (*v = 0), 0; }
    HRESULT iSetTexture(DWORD, int) override { return 0; }
    HRESULT iSetTextureByName(DWORD, const char*) override { return 0; }
    HRESULT iSetTextureInterface(DWORD, void*) override { return 0; }
    void* pGetTexture(int) override { return nullptr; }
    void* pGetTextureByName(const char*) override { return nullptr; }
    HRESULT iSetTransform(DWORD, D3DMATRIX*) override { return 0; }
    HRESULT iGetTransform(DWORD, D3DMATRIX* m) override { return (*m = D3DMATRIX{}), 0; }
    int iFindTexture(const char*) override { return -1; }
    int iAddTexture(const char*, int) override { return 0; }
    void vReleaseTexture(int) override {}
    cssDeviceMaterial* pCreateDeviceMaterial(const cssMaterial&) override { return nullptr; }
    void vReleaseDeviceMaterial(cssDeviceMaterial*) override {}
    D3DMATERIALHANDLE uGetMaterialHandle(cssDeviceMaterial*) override { return 0; }
};

}  // namespace

cssStateDevice* FrameworkStateDevice() {
    static cssFrameworkStateDevice device;
    return &device;
}
