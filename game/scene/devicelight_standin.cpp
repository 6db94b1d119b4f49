/*
 * Fills in the description of one parallel point light and creates the Direct3D light behind it
 * when the framework has a Direct3D object. iApply sends the description only while bChanged is
 * set and a light exists; otherwise it reports success. The caller owns the returned object.
 */
#include "game/scene/devicelight_standin.h"

#include "game/shell/framewrk.h"

SceneDeviceLight* SceneDeviceLight::pInitParallelPointLight(float r, float g, float b, const D3DVECTOR& position) {
    auto* l = new SceneDeviceLight;
    l->Light.dwSize = QEL_D3DLIGHT2_SIZE;
    l->Light.dltType = D3DLIGHT_PARALLELPOINT;
    l->Light.dcvColor = {r, g, b, 1.0f};
    l->Light.dvPosition = position;
    l->Light.dvDirection = {0.0f, 0.0f, 1.0f};
    l->Light.dvRange = 1.8446743e19f;
    l->Light.dvFalloff = 1.0f;
    l->Light.dvAttenuation0 = 1.0f;
    l->Light.dvTheta = 0.7853982f;
    l->Light.dvPhi = 1.0471976f;
    l->Light.dwFlags = D3DLIGHT_ACTIVE;
    if (g_pDXFramework && g_pDXFramework->m_pD3D) g_pDXFramework->m_pD3D->CreateLight(&l->pLight, nullptr);
    return l;
}

HRESULT SceneDeviceLight::iApply() {
    if (!bChanged || !pLight) return 0;
    bChanged = 0;
    return pLight->SetLight(&Light);
}

void SceneDeviceLight::vRelease() {
    if (pLight) pLight->Release();
    // Cleared so that the destructor, which calls vRelease again, does not release the light
    // twice.
    pLight = nullptr;
}
