// Device lights and materials: one Direct3D light or material with the plain
// description it takes. Every wrapper is listed in a global registry while it
// lives, so that a display reload can release all Direct3D objects at once and
// create them again; the descriptions survive, material handles change.
#pragma once

#include "platform/gfx/ddraw.h"

#include <vector>

class cssStream;

class cssDeviceLight {
public:
    D3DLIGHT2 dlLight;
    LPDIRECT3DLIGHT pLight = nullptr;
    int iChanged = 0;

    cssDeviceLight() = default;
    // Leaves the registry and releases the Direct3D light.
    ~cssDeviceLight();
    cssDeviceLight(const cssDeviceLight&) = delete;
    cssDeviceLight& operator=(const cssDeviceLight&) = delete;

    // Defaults, a new Direct3D light, and a place in the registry.
    void vInit(LPDIRECT3D3 d3d);
    void vInitTyped(LPDIRECT3D3 d3d, D3DLIGHTTYPE type, const D3DCOLORVALUE& color);
    cssDeviceLight* pInitPointLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color, const D3DVECTOR& position);
    cssDeviceLight* pInitSpotLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color, const D3DVECTOR& position,
                                   const D3DVECTOR& direction, float theta, float phi);
    cssDeviceLight* pInitDirectionalLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color, const D3DVECTOR& direction);
    cssDeviceLight* pInitParallelPointLight(LPDIRECT3D3 d3d, const D3DCOLORVALUE& color, const D3DVECTOR& position);
    // Hands a changed description to the Direct3D light.
    void vApply();
    void vRelease();
    void vSave(cssStream& s);
    void vLoad(cssStream& s);

    bool bRegistered() const;
};

class cssDeviceMaterial {
public:
    D3DMATERIAL dmMaterial;
    D3DMATERIALHANDLE hMaterial = 0;
    LPDIRECT3DMATERIAL3 pMaterial = nullptr;
    int iChanged = 0;

    cssDeviceMaterial() = default;
    ~cssDeviceMaterial();
    cssDeviceMaterial(const cssDeviceMaterial&) = delete;
    cssDeviceMaterial& operator=(const cssDeviceMaterial&) = delete;

    // Defaults, a new Direct3D material with its handle for the device, and a
    // place in the registry.
    cssDeviceMaterial* pInit(LPDIRECT3D3 d3d, LPDIRECT3DDEVICE3 device);
    void vApply();
    void vRelease();
    void vSave(cssStream& s);
    void vLoad(cssStream& s);

    bool bRegistered() const;
};

// The registries, in creation order (growable: every live wrapper is listed).
const std::vector<cssDeviceLight*>& DeviceLights_List();
const std::vector<cssDeviceMaterial*>& DeviceMaterials_List();

void DeviceLights_vReleaseAll();
// New Direct3D lights through the framework's Direct3D, marked changed.
void DeviceLights_vRecreateAll();
void DeviceMaterials_vReleaseAll();
void DeviceMaterials_vRecreateAll();
