// What the render list holds: an item that can be drawn through the state
// cache (the meshes of the models). The list groups items by vSetGroup,
// sorts them by texture and draws them; what it draws differently for their
// owners (planets drawn as spheres, asteroids in batches, bodies in a sun's
// shadow) it asks of RenderListDrawHooks.
#pragma once

#include <cstdint>

class cssStates;
class cssWorldTransform;

class RenderItem {
public:
    virtual ~RenderItem() = default;

    // The draw group (0 to 6) after vSetGroup, the texture id while sorting.
    int32_t iSortKey = 0;

    virtual void vSetGroup() = 0;
    virtual int iGetTextureId() const = 0;
    virtual void vDraw(cssStates* cache) = 0;
    // The transform of the owning object; null without an owner.
    virtual cssWorldTransform* pGetOwnerTransform() const = 0;
    // Translucent and not among the draw-first items: the first such item of a
    // frame is where the planets are drawn.
    virtual bool bTranslucentAfterFirst() const = 0;
};

// What the render list's drawing asks of the subsystems above the scene.
// Installed at start-up; the defaults draw every item plainly.
class RenderListDrawHooks {
public:
    virtual ~RenderListDrawHooks() = default;
    // Before the first item: the screen fade.
    virtual void vDrawScreenFade() {}
    // "fast_planets": all planets at once, and whether an owner's meshes are
    // left to that pass.
    virtual void vDrawPlanets() {}
    virtual bool bDrawsOwnSphere(cssWorldTransform* owner) { return false; }
    // "fast_asteroids_draw": all asteroids at once, and whether an owner's
    // meshes are left to that batch.
    virtual void vDrawFastAsteroids() {}
    virtual bool bDrawnInAsteroidBatch(cssWorldTransform* owner) { return false; }
    // "unlight": draws the item with the sun's light dimmed by the owner's
    // occlusion and returns true; false when the owner is not occluded (the
    // item is then drawn plainly).
    virtual bool bDrawSunOccluded(RenderItem* item, cssWorldTransform* owner, cssStates* cache) { return false; }
};
