// STAND-IN for the device light wrapper of the device layer (cssDeviceLight)
// until it exists: one Direct3D light with its description and changed flag.
// The scene uses only what is here; replace by cssDeviceLight when it lands.
#pragma once

#include "platform/gfx/ddraw.h"

class SceneDeviceLight {
public:
    D3DLIGHT2 Light;
    IDirect3DLight* pLight = nullptr;
    int bChanged = 1;

    // A parallel point light of that colour at that position, made on the
    // framework's Direct3D (no Direct3D light without a framework).
    static SceneDeviceLight* pInitParallelPointLight(float r, float g, float b, const D3DVECTOR& position);
    // Sends the description when it changed (clearing the flag); 0 or the failure.
    HRESULT iApply();
    void vRelease();
    ~SceneDeviceLight() { vRelease(); }
};
