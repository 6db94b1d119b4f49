// What one camera draws into one rectangle of the screen: the projection, the
// device viewport with its clip rectangle and view-cone values (cssViewport),
// and the camera and lights (cssScene). Also the per-frame table of body
// visibility records.
#pragma once

#include <cstdint>

#include "game/foundation/array.h"
#include "game/scene/camera.h"
#include "game/scene/material.h"
#include "game/shell/device/d3dlight.h"
#include "game/scene/projection.h"

class cssWorldTransform;

class cssViewport : public cssProjection {
public:
    IDirect3DViewport3* pViewport = nullptr;
    D3DVIEWPORT2 ViewportData;
    int32_t iClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    float fHalfWidth = 0.0f;
    float fHalfHeight = 0.0f;
    float fInvWidth = 0.0f;
    float fInvHeight = 0.0f;
    // View cone, recomputed when the field of view changes.
    float fTanHalfFov = 0.0f;     // t1 = tan(fov / 2)
    float fTanHalfFovY = 0.0f;    // t2 = t1 * height / width
    float fHalfAngleH = 0.0f;
    float fCosHalfAngleH = 0.0f;
    float fHalfAngleV = 0.0f;
    float fCosHalfAngleV = 0.0f;
    float fConeFactorH = 0.0f;    // (1 - cos h) / cos h
    float fConeFactorV = 0.0f;    // (1 - cos v) / cos v
    float fFocalLength = 0.0f;    // half height / tan(vertical half angle), pixels
    float fResThresholdX = 0.0f;
    float fResThresholdY = 0.0f;

    cssViewport();
    cssViewport(int x, int y, int width, int height);
    ~cssViewport() override;

    int bSetViewport(int x, int y, int width, int height);
    // Sets the field of view (-1: the default); recomputes the cone on a change.
    void vSetViewFOV(float fov);
    void vComputeCone();
};

class cssScene : public cssViewport {
public:
    cssCamera Camera;
    cssArray FrameLights{16, false};  // light aliases of this frame's models (cssDeviceLight*)
    int32_t bDefaultLight = 0;
    cssDeviceLight* pDefaultLight = nullptr;
    cssDeviceLight* Lights[16] = {};
    cssMaterial* Materials[16] = {};  // owned: released and deleted with the scene

    cssScene();
    cssScene(int x, int y, int width, int height);
    ~cssScene() override;

    void vSetCurrentViewport();
    // Viewport, field of view, lights, view and projection, clear; 1.
    int iSetupRender(cssCamera* camera);
    // Removes this frame's lights from the device viewport; 0 when a removal failed.
    int iDrawRenderList();
    int bDrawRenderList() {
        iDrawRenderList();
        return 1;
    }

private:
    void vInitScene();
};

// The scene last prepared for drawing (its projection is the current one);
// null when none or when it was destroyed.
extern cssScene* pCurrentScene;

// Per-frame visibility records.
struct VisibilityRecord {
    cssWorldTransform* pBody = nullptr;
    float x = 0.0f, y = 0.0f, z = 0.0f;  // camera frame; z along the line of sight
    float fScreenX = 0.0f, fScreenY = 0.0f;
    float fDepth = 0.0f;     // depth-buffer value of the nearest point
    float fInvDepth = 0.0f;  // 1 / d
    float fRadius = 0.0f;    // projected radius, pixels
    int32_t iMarkerMode = 0; // 0 none; 1 marker instead of the model; 2 model and marker
    int32_t iMarkerIcon = -1;
};
constexpr int kVisibilityRecordCount = 4096;
extern VisibilityRecord VisibilityRecords[kVisibilityRecordCount];
extern int VisibilityRecordCount;
void vResetVisibilityRecords();
// Null when the table is full.
// The caller links the record to the body (cssBody::pVisibility).
VisibilityRecord* pAddVisibilityRecord(cssWorldTransform* body, float x, float y, float z);
