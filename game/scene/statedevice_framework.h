// The state layer's device: the framework's 3D device. Tests and tools that
// need texture handles before the texture table exists derive from it.
#pragma once

#include "game/scene/states.h"

// Holds no data of its own and looks up the framework at each call, so an instance may be made
// before the framework exists. Until then setters report success without effect.
class cssFrameworkStateDevice : public cssStateDevice {
public:
    HRESULT iSetRenderState(DWORD state, DWORD value) override;
    HRESULT iGetRenderState(DWORD state, DWORD* value) override;
    HRESULT iSetLightState(DWORD state, DWORD value) override;
    HRESULT iGetLightState(DWORD state, DWORD* value) override;
    HRESULT iSetTextureStageState(DWORD stage, DWORD state, DWORD value) override;
    HRESULT iGetTextureStageState(DWORD stage, DWORD state, DWORD* value) override;
    HRESULT iSetTexture(DWORD stage, int handle) override;
    // The name is passed on as it is; it is not turned into a handle at this level.
    HRESULT iSetTextureByName(DWORD stage, const char* name) override;
    HRESULT iSetTextureInterface(DWORD stage, void* texture) override;
    void* pGetTexture(int handle) override;
    void* pGetTextureByName(const char* name) override;
    HRESULT iSetTransform(DWORD type, D3DMATRIX* matrix) override;
    HRESULT iGetTransform(DWORD type, D3DMATRIX* matrix) override;
    int iFindTexture(const char* name) override;
    // The handle can be given back with vReleaseTexture.
    int iAddTexture(const char* name, int loadFlags) override;
    void vReleaseTexture(int handle) override;
    // The caller owns the result, which is null while Direct3D is not available.
    cssDeviceMaterial* pCreateDeviceMaterial(const cssMaterial& material) override;
    void vReleaseDeviceMaterial(cssDeviceMaterial* deviceMaterial) override;
    D3DMATERIALHANDLE uGetMaterialHandle(cssDeviceMaterial* deviceMaterial) override;
    // Does nothing for a null device material or a material lacking one of its colours.
    void vUpdateDeviceMaterial(cssDeviceMaterial* deviceMaterial, const cssMaterial& material) override;
};
