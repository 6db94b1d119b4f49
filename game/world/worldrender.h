// The frame render sequence of the 3D view (cssCamera::vRenderWorld,
// vRenderFrame and pCollectDrawBodies, which the world installs) and its
// per-frame statistics.
#pragma once

#include <cstdint>

// Six counters the passes and tools increment and show; zeroed at the start
// of every vRenderWorld. And the frame's render time in milliseconds.
extern int RenderStats[6];
extern uint32_t RenderTimeMs;
// The nodes of the bodies that stay visible while the eye is inside a carrier
// (only during one frame).
struct cssNode;
extern cssNode* InteriorList;

class cssBody;
class cssCamera;
class cssScene;

// Installs the world's drawing of a camera's frame (CameraRenderer) behind
// the camera's render operations.
void World_vInstallCameraRenderer();

// What the world's frame drawing asks of the visual effects: the effect
// passes in their fixed order after the render list, and a body's fade.
// The effects install it at start-up.
class WorldRenderPasses {
public:
    virtual ~WorldRenderPasses() = default;
    virtual void vDrawEffectPasses(cssScene* scene, cssCamera* camera) {}
    virtual float fGetBodyFade(cssBody* body, int flag) { return 0.0f; }
    // The frame's own steps of the effects: whether a holographic fade runs
    // (the batched asteroid drawing waits for its end), and the screen static
    // of the frame in the 2D layer, whose answer the interface's debug line
    // takes.
    virtual bool bHoloFadeActive() { return false; }
    virtual int iUpdScreenStatic() { return 0; }
};

// The live inspectors' refresh at the end of a world frame (the internal
// tools install it).
class WorldRenderInspectors {
public:
    virtual ~WorldRenderInspectors() = default;
    virtual void vRefreshAfterRender() {}
};
