/*
 * Keeps the device viewport, its clip rectangle and the view-cone values in step with a screen
 * rectangle and a field of view, and brackets the drawing of a frame. iSetupRender makes the scene
 * current, adds its lights, sends the view and projection matrices and clears the rectangle;
 * iDrawRenderList then takes the lights off again, so the two must be called in pairs. Without a
 * device viewport the device calls on it are skipped and the arithmetic still runs. A fixed table
 * of visibility records is filled afresh after each reset.
 */
#include "game/scene/viewport.h"

#include <cmath>

#include "game/foundation/qelerror.h"
#include "game/scene/states.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/config/settings.h"

// ---------------------------------------------------------------------------
// Viewport
// ---------------------------------------------------------------------------
cssViewport::cssViewport() {
    vSetPlanes(g_Settings.Scene.front_clip, g_Settings.Scene.back_clip, g_Settings.Scene.field_of_vision);
    ViewportData = D3DVIEWPORT2{};
    // The size in bytes of D3DVIEWPORT2, eleven 4-byte fields, which Direct3D uses to check the
    // structure.
    ViewportData.dwSize = 44;
}

// Without a framework, Direct3D object or device, pViewport stays null and bSetViewport only
// computes the values.
cssViewport::cssViewport(int x, int y, int width, int height) : cssViewport() {
    if (g_pDXFramework && g_pDXFramework->m_pD3D && g_pDXFramework->m_pd3dDevice) {
        g_pDXFramework->m_pD3D->CreateViewport(&pViewport, nullptr);
        // The viewport has to be attached to the device before bSetViewport calls SetViewport2 on
        // it.
        if (pViewport) g_pDXFramework->m_pd3dDevice->AddViewport(pViewport);
    }
    bSetViewport(x, y, width, height);
}

cssViewport::~cssViewport() {
    if (pViewport) {
        // Detached from the device first, while our reference still keeps the viewport alive.
        if (g_pDXFramework && g_pDXFramework->m_pd3dDevice) g_pDXFramework->m_pd3dDevice->DeleteViewport(pViewport);
        pViewport->Release();
        pViewport = nullptr;
    }
}

// Width and height must not be 0, because the clip rectangle, inverses and thresholds divide by
// them.
int cssViewport::bSetViewport(int x, int y, int width, int height) {
    float w = static_cast<float>(width), h = static_cast<float>(height);
    ViewportData.dwSize = 44;
    ViewportData.dwX = static_cast<DWORD>(x);
    ViewportData.dwY = static_cast<DWORD>(y);
    ViewportData.dwWidth = static_cast<DWORD>(width);
    ViewportData.dwHeight = static_cast<DWORD>(height);
    // The clip rectangle is 2 units wide and centred on 0, with its height scaled by the aspect.
    // For 640x480 it starts at (-1, 0.75) and measures 2 by 1.5.
    ViewportData.dvClipX = -1.0f;
    ViewportData.dvClipY = h / w;
    ViewportData.dvClipWidth = 2.0f;
    ViewportData.dvClipHeight = 2.0f * h / w;
    ViewportData.dvMinZ = 0.0f;
    ViewportData.dvMaxZ = 1.0f;
    if (pViewport) {
        HRESULT hr = pViewport->SetViewport2(&ViewportData);
        if (hr != 0) FatalError("scene", 1720, ERR_DIRECTX, hr, "%s", "");
    }
    fHalfWidth = w * 0.5f;
    fHalfHeight = h * 0.5f;
    fInvWidth = 1.0f / w;
    fInvHeight = 1.0f / h;
    fResThresholdX = g_Settings.Scene.res_threshold_x / w;
    fResThresholdY = g_Settings.Scene.res_threshold_y / h;
    // Puts the field of view back to the default, so a value set earlier does not survive a
    // resize.
    iSetFOV(-1.0f);
    vUpdMatrix();
    // The cone depends on the size too: recompute it even when the field of
    // view stayed the same.
    vComputeCone();
    return 1;
}

void cssViewport::vSetViewFOV(float fov) {
    // iSetFOV returns nonzero only on a change, so repeating the same angle each frame costs no
    // trigonometry.
    if (iSetFOV(fov)) vComputeCone();
}

void cssViewport::vComputeCone() {
    // Until bSetViewport has stored a size there is nothing to divide by, so the cone keeps its
    // earlier values.
    if (fHalfWidth <= 0.0f || fHalfHeight <= 0.0f) return;
    float width = fHalfWidth * 2.0f, height = fHalfHeight * 2.0f;
    // With 640x480 and tan(fov / 2) = 0.5, fTanHalfFovY is 0.375, the horizontal half angle is
    // atan(0.5), which is fov / 2 again, the vertical one is atan(0.375), and the focal length is
    // 240 / 0.375 = 640 pixels.
    fTanHalfFov = std::tan(fFOV * 0.5f);
    fTanHalfFovY = fTanHalfFov * height / width;
    fHalfAngleH = std::atan(fTanHalfFovY * fHalfWidth / fHalfHeight);
    fCosHalfAngleH = std::cos(fHalfAngleH);
    fHalfAngleV = std::atan(fTanHalfFov * fHalfHeight / fHalfWidth);
    fCosHalfAngleV = std::cos(fHalfAngleV);
    // The horizontal half angle reduces to fov / 2, so this cosine can stand in for
    // fCosHalfAngleH.
    float cosFov = std::cos(fFOV * 0.5f);
    fConeFactorH = (1.0f - cosFov) / cosFov;
    fConeFactorV = (1.0f - fCosHalfAngleV) / fCosHalfAngleV;
    fFocalLength = fHalfHeight / std::tan(fHalfAngleV);
}

// ---------------------------------------------------------------------------
// Scene
// ---------------------------------------------------------------------------
cssScene::cssScene() { vInitScene(); }
cssScene::cssScene(int x, int y, int width, int height) : cssViewport(x, y, width, height) { vInitScene(); }

// Creates a white light high above the origin, switched off until bDefaultLight is set.
void cssScene::vInitScene() {
    D3DCOLORVALUE white;
    white.r = white.g = white.b = white.a = 1.0f;
    pDefaultLight = (new cssDeviceLight)->pInitParallelPointLight(g_pDXFramework ? g_pDXFramework->m_pD3D : nullptr,
                                                                 white, D3DVECTOR(0.0f, 20000.0f, 0.0f));
    bDefaultLight = 0;
}

cssScene* pCurrentScene = nullptr;

cssScene::~cssScene() {
    // Cleared first, so the global does not point at a destroyed scene.
    if (pCurrentScene == this) pCurrentScene = nullptr;
    delete pDefaultLight;
    // The scene owns these lights. Those in FrameLights are aliases belonging to the models and
    // are not deleted here. The base destructor runs later, so the device viewport still exists at
    // this point.
    for (auto& l : Lights) {
        delete l;
        l = nullptr;
    }
    for (auto& m : Materials) {
        delete m;  // releases its device material and owned colours
        m = nullptr;
    }
}

void cssScene::vSetCurrentViewport() {
    if (!g_pDXFramework || !g_pDXFramework->m_pd3dDevice || !pViewport) return;
    HRESULT hr = g_pDXFramework->m_pd3dDevice->SetCurrentViewport(pViewport);
    if (hr != 0) FatalError("scene", 1784, ERR_DIRECTX, hr, "%s", "");
}

namespace {
// Refresh, add, send; false when the step must stop.
bool bAddLight(IDirect3DViewport3* viewport, cssDeviceLight* light) {
    // A missing light counts as success, so an empty entry does not end the caller's loop.
    if (!light || !light->pLight) return true;
    if (viewport && viewport->AddLight(light->pLight) != 0) return false;
    light->vApply();
    // iChanged still set after vApply means the light's data did not go through.
    return light->iChanged == 0;
}
}  // namespace

int cssScene::iSetupRender(cssCamera* camera) {
    pCurrentScene = this;
    vSetCurrentViewport();
    // The field of view comes before vUpdMatrix, so the projection matrix sent below is built from
    // this camera's angle.
    vSetViewFOV(camera->fFOV);
    vUpdMatrix();
    // The first failure stops the adding of further lights, but the matrices are still sent, the
    // rectangle is still cleared and the method still returns 1.
    bool ok = true;
    if (bDefaultLight && pDefaultLight) {
        pDefaultLight->vApply();
        ok = pDefaultLight->iChanged == 0 &&
             (!pViewport || !pDefaultLight->pLight || pViewport->AddLight(pDefaultLight->pLight) == 0);
    }
    for (int i = 0; ok && i < 16; ++i)
        if (Lights[i]) ok = bAddLight(pViewport, Lights[i]);
    // iLast is the index of the last entry, so the bound is inclusive.
    for (int i = 0; ok && i <= FrameLights.iLast; ++i)
        ok = bAddLight(pViewport, static_cast<cssDeviceLight*>(FrameLights.ppData[i]));
    // The view matrix must be current before its address is handed to the state cache.
    camera->vUpdMatrix();
    StateCache.bSetStates(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_VIEW, StatePtr(camera->pGetViewMatrix()), 0);
    StateCache.bSetStates(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_PROJECTION, StatePtr(&ProjectionMatrix), 0);
    if (pViewport) {
        // D3DRECT holds corners, not a size: x 100 with width 640 gives a right edge of 740.
        D3DRECT rect{static_cast<LONG>(ViewportData.dwX), static_cast<LONG>(ViewportData.dwY),
                     static_cast<LONG>(ViewportData.dwX + ViewportData.dwWidth),
                     static_cast<LONG>(ViewportData.dwY + ViewportData.dwHeight)};
        pViewport->Clear2(1, &rect, static_cast<DWORD>(iClearFlags), 0, 1.0f, 0);
    }
    return 1;
}

int cssScene::iDrawRenderList() {
    int result = 1;
    for (int i = 0; i <= FrameLights.iLast; ++i) {
        auto* l = static_cast<cssDeviceLight*>(FrameLights.ppData[i]);
        // The first failed removal ends this loop and makes the result 0; the steps after it still
        // run.
        if (pViewport && l && l->pLight && pViewport->DeleteLight(l->pLight) != 0) {
            result = 0;
            break;
        }
    }
    // Emptied even after a failure, so the next frame does not start with this frame's aliases.
    FrameLights.vClear();
    for (auto* l : Lights)
        if (pViewport && l && l->pLight) pViewport->DeleteLight(l->pLight);
    if (bDefaultLight && pViewport && pDefaultLight && pDefaultLight->pLight) pViewport->DeleteLight(pDefaultLight->pLight);
    return result;
}

// ---------------------------------------------------------------------------
// Visibility records
// ---------------------------------------------------------------------------
VisibilityRecord VisibilityRecords[kVisibilityRecordCount];
int VisibilityRecordCount = 0;

// Only the count goes back to 0. Old records stay in the table until their slot is handed out
// again, so pointers to them must not be used past this call.
void vResetVisibilityRecords() { VisibilityRecordCount = 0; }

VisibilityRecord* pAddVisibilityRecord(cssWorldTransform* body, float x, float y, float z) {
    if (VisibilityRecordCount >= kVisibilityRecordCount) return nullptr;
    VisibilityRecord& r = VisibilityRecords[VisibilityRecordCount++];
    // Clears what an earlier frame left in the slot, including fields the caller may not fill in.
    r = VisibilityRecord{};
    r.pBody = body;
    r.x = x;
    r.y = y;
    r.z = z;
    return &r;
}
