// The camera: a moving world object with a mission queue (the transform AI
// layer), seven camera modes, a target body, the view distance and the eye
// point, turned into a look-at view every frame; cssCamera adds the field of
// view.
#pragma once

#include <cstdint>

#include "game/scene/motion/transformai.h"

class cssBody;
class cssScene;
struct cssNode;

enum CameraMode : int32_t {
    CAMERA_MODE_FREE = 0,
    CAMERA_MODE_FREE_REL = 1,
    CAMERA_MODE_TRACK = 2,
    CAMERA_MODE_PLAN = 3,
    CAMERA_MODE_WORLD = 4,
    CAMERA_MODE_FLYBY = 5,
    CAMERA_MODE_FLYBY_YUP = 6,
};

// The look-at view part.
class cssVisualization {
public:
    D3DVECTOR rEye{0.0f, 0.0f, 0.0f};
    D3DMATRIX mView = D3DMatrixIdentity();
    int32_t bDefaultView = 1;
    D3DVECTOR rLookAt{0.0f, 0.0f, 1.0f};
    D3DVECTOR rUp{0.0f, 1.0f, 0.0f};
    D3DVECTOR rDir{0.0f, 0.0f, 1.0f};

    cssVisualization() = default;
    cssVisualization(const D3DVECTOR& eye, const D3DVECTOR& lookAt, const D3DVECTOR& up);
    virtual ~cssVisualization() = default;

    // mView from rDir, rEye and rUp with roll 0 (rLookAt does not enter it).
    void vUpdViewMatrix();
    D3DMATRIX* pGetViewMatrix() { return &mView; }
};

class cssCameraTransform : public cssTransformAI, public cssVisualization {
public:
    int32_t iMode = CAMERA_MODE_FREE;
    float fViewDist = 10.0f;
    D3DVECTOR Pos{0.0f, 0.0f, 0.0f};

    explicit cssCameraTransform(cssWorldTransform* target = nullptr, int mostDerived = 1);
    ~cssCameraTransform() override;

    // The camera holds its target through a counted handle. Once the target
    // is destroyed (or deleted by the deletion pass after a forced destroy)
    // the camera reads it as null: it keeps its current view in
    // CAMERA_MODE_FREE and lets go of the handle.
    cssWorldTransform* prGetTarget();

    virtual void vUpdAI();
    virtual void vSetup(cssWorldTransform* target, int mode, float distFactor);
    virtual const char* pGetModeName() const { return pGetModeName(iMode); }
    static const char* pGetModeName(int mode);
    virtual int iGetMode() const { return iMode; }
    virtual void vSetMode(int mode);
    virtual void vLocalToWorld(D3DVECTOR* p);
    virtual D3DVECTOR rLocalToWorld(const D3DVECTOR& p);
    virtual void vWorldToLocal(D3DVECTOR* p);
    virtual D3DVECTOR rWorldToLocal(const D3DVECTOR& p);

    // A command at the head of the camera's queue, about its target: an
    // orbit command circles the target with the camera (with the facing
    // flag 0 the camera turns to the target before its missions run).
    void vPushCommand(int32_t type, int32_t facing) { cssTransformAI::vPushCommand(type, facing, prGetTarget()); }

    // The per-frame motion step and view step.
    void vUpdMotion(float dt, D3DMATRIX* frame);
    void vUpdView();

    D3DMATRIX* pGetMatrix() override { return &WorldMatrix; }
    void vUpdate(float dt, D3DMATRIX* frame) override { vUpdMotion(dt, frame); }
    void vUpdMatrix() override { vUpdView(); }

    // The camera transform record: iMode, fViewDist, Pos, then the world record.
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;

protected:
    void vSetLocalPosition(const D3DVECTOR& p);
    void vCopyFrom(const cssCameraTransform& other);

private:
    cssHandle<cssWorldTransform> prTarget{cssHandle<cssWorldTransform>::Counted};  // see prGetTarget

    void vHoldTarget(cssWorldTransform* target);
    void vLoseTarget();
    void vSwitchMode(int n, cssWorldTransform* target);
    void vPlace(cssWorldTransform* target);
    void vClampViewDist();
    void vRebuildRotation();
    D3DVECTOR rOrbitEye(const cssWorldTransform& target) const;
};

class cssCamera : public cssCameraTransform {
public:
    float fFOV;
    int32_t bInInterior = 0;
    // The distance the fog and the star fields are measured from (not the
    // projection's near plane, which the bodies pull in every frame).
    float fFrontClip = 1000.0f;

    cssCamera();

    void vUpdate(float dt, D3DMATRIX* frame) override {
        vUpdMotion(dt, frame);
        vUpdView();
    }

    virtual void vSetPosAngles(const D3DVECTOR& position, const D3DVECTOR& angles);
    virtual void vCopy(const cssCamera& other);
    virtual void vSetFOV(float fov);
    virtual void vChangeFOV(float degrees);
    // One frame of the scene through this camera: the bodies of the list fill
    // the render list, which is sorted and drawn, then the effect passes draw
    // on top and the tools refresh.
    virtual void vRenderWorld(cssScene* scene, cssNode* bodies);
    // One body through the render list, without the effect passes (nothing
    // for a null body).
    virtual void vRenderFrame(cssScene* scene, cssBody* body);
    // The carrier-interior test of the frame: sets bInInterior, and inside a
    // carrier clears the in-view flag of every body that does not belong to
    // it. Returns the same list.
    cssNode* pCollectDrawBodies(cssScene* scene, cssNode* bodies);

    // "== Begin Camera:FOV " fFOV, the camera transform record, "==   End Camera".
    void vDump(cssStream& s) override;
    void vLoad(cssStream& s) override;
};

// The drawing of a camera's frame walks bodies, which live above the scene:
// the world installs it (qel::Installed). Nothing installed: a frame draws
// nothing and the eye is never inside a carrier.
class CameraRenderer {
public:
    virtual ~CameraRenderer() = default;
    virtual void vRenderWorld(cssCamera& camera, cssScene* scene, cssNode* bodies) {}
    virtual void vRenderFrame(cssCamera& camera, cssScene* scene, cssBody* body) {}
    virtual cssNode* pCollectDrawBodies(cssCamera& camera, cssScene* scene, cssNode* bodies) {
        camera.bInInterior = 0;
        return bodies;
    }
};
