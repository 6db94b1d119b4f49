// The effects' answers to the world's frame drawing, the render list and the
// bodies' requests, installed by the program.
#include "game/effects/effects.h"

#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/effectbodies.h"
#include "game/foundation/installed.h"
#include "game/scene/renderitem.h"
#include "game/scene/renderlist.h"
#include "game/world/world.h"
#include "game/world/worldrender.h"

namespace {
// The effects' steps of the world's update tick.
class EffectsTicks final : public WorldEffectTicks {
public:
    void vUpdBoosters() override { UpdBoosters(); }
    void vUpdMechEffects() override { UpdMechEffects(); }
    void vUpdMissileSparks() override { UpdMissileSparks(); }
    void vUpdFades() override { UpdFades(); }
    void vTickSmokeTrails() override { TickSmokeTrails(); }
};
class EffectsRenderPasses final : public WorldRenderPasses {
public:
    void vDrawEffectPasses(cssScene* scene, cssCamera* camera) override { Effects_vDrawPasses(scene, camera); }
    float fGetBodyFade(cssBody* body, int flag) override { return ::fGetBodyFade(body, flag); }
};
// The render list's special draws: planets and asteroids in their passes,
// bodies in a sun's shadow with the sun's light dimmed.
class EffectsListDraws final : public RenderListDrawHooks {
public:
    void vDrawScreenFade() override { DrawScreenFade(); }
    void vDrawPlanets() override { DrawPlanets(); }
    bool bDrawsOwnSphere(cssWorldTransform* owner) override {
        auto* body = dynamic_cast<cssBody*>(owner);
        return body && bBodyDrawsOwnSphere(body);
    }
    void vDrawFastAsteroids() override { DrawFastAsteroids(); }
    bool bDrawnInAsteroidBatch(cssWorldTransform* owner) override {
        auto* body = dynamic_cast<cssBody*>(owner);
        return body && bAsteroidDrawnInBatch(body);
    }
    bool bDrawSunOccluded(RenderItem* item, cssWorldTransform* owner, cssStates* cache) override {
        auto* body = dynamic_cast<cssBody*>(owner);
        float factor = 0.0f;
        cssBody* sun = body ? prGetFirstLiveSun(pWorldBodyList) : nullptr;
        if (!sun || !bGetSunOcclusion(body, &factor)) return false;
        vSetSunLightColor(sun, factor, factor, factor, /*save*/ true);
        item->vDraw(cache);
        vRestoreSunLightColor(sun);
        return true;
    }
};

// The bodies' requests to the effects. Until the effect objects, particle
// scripts and explosion definitions are loaded, no script, explosion, debris
// or fade is made and the effect tables hold no models.
class EffectsBodyRequests : public BodyEffects {};
}  // namespace

void Effects_vInstall() {
    static EffectsRenderPasses passes;
    static EffectsListDraws listDraws;
    static EffectsBodyRequests bodyRequests;
    static EffectsTicks ticks;
    qel::Installed<WorldEffectTicks>::install(&ticks);
    qel::Installed<WorldRenderPasses>::install(&passes);
    qel::Installed<RenderListDrawHooks>::install(&listDraws);
    qel::Installed<BodyEffects>::install(&bodyRequests);
}
