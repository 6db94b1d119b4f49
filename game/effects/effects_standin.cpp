#include "game/effects/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>
#include <utility>

#include "game/bodies/beam.h"
#include "game/bodies/body.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/foundation/installed.h"
#include "game/foundation/vecmath.h"
#include "game/scene/camera.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/renderitem.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worldrender.h"

cssCamera* g_pEffectCamera = nullptr;
ParticleSystemServer* pParticleSystemServer = nullptr;

namespace {
void vTrace(const char* name) {
    qel::Installed<EffectPassTrace>::get().vPass(name);
}
}  // namespace

void vFadeStub() {}
void ResetBodyEffectSlots() {}
void ResetPortalSlots() {}

void DrawEnvironmentMapPass() { vTrace("DrawEnvironmentMapPass"); }
void DrawPlayerFlagPass() { vTrace("DrawPlayerFlagPass"); }
void DrawMechEffects() { vTrace("DrawMechEffects"); }
void DrawBoosters() { vTrace("DrawBoosters"); }
void DrawBodyQuadPass() { vTrace("DrawBodyQuadPass"); }
void DrawOwnedEffectsA() {
    vTrace("DrawOwnedEffectsA");
    DrawEffectBodies(g_pEffectCamera);
}
void DrawBatchedPass() { vTrace("DrawBatchedPass"); }
void DrawFastLightBeams() { vTrace("DrawFastLightBeams"); }
void DrawFastBoosterCaps() { vTrace("DrawFastBoosterCaps"); }
void DrawFastSpotLights() { vTrace("DrawFastSpotLights"); }
void DrawFastSpotLightsPart2() { vTrace("DrawFastSpotLightsPart2"); }
void DrawFastMuzzleFlashes() { vTrace("DrawFastMuzzleFlashes"); }
void DrawFastLogos() { vTrace("DrawFastLogos"); }
void DrawPlayerRecordPass() { vTrace("DrawPlayerRecordPass"); }
void cssRepair::vDraw() { vTrace("cssRepair::vDraw"); }
void cssShock::vDrawAll() { vTrace("cssShock::vDrawAll"); }
void DrawOwnedEffectsC() { vTrace("DrawOwnedEffectsC"); }
void DrawBodyParticles() { vTrace("DrawBodyParticles"); }
void DrawParticleSystems(ParticleSystemServer*, cssScene*, cssCamera*) { vTrace("DrawParticleSystems"); }
void DrawOwnedEffectsB() { vTrace("DrawOwnedEffectsB"); }
void DrawBodyEffectSlots() { vTrace("DrawBodyEffectSlots"); }
void DrawPortalSlots() { vTrace("DrawPortalSlots"); }
void DrawParticleTrails() { vTrace("DrawParticleTrails"); }
void DrawSmokeTrails() { vTrace("DrawSmokeTrails"); }

void DrawFastAsteroids() { vTrace("DrawFastAsteroids"); }
void DrawPlanets() { vTrace("DrawPlanets"); }
void DrawScreenFade() {}
float fGetBodyFade(cssBody*, int) { return 1.0f; }
void vDrawHighlightRings() { vTrace("vDrawHighlightRings"); }
void vDrawLensFlares() { vTrace("vDrawLensFlares"); }

void Effects_vDrawPasses(cssScene* scene, cssCamera* camera) {
    g_pEffectCamera = camera;
    DrawEnvironmentMapPass();
    DrawPlayerFlagPass();
    DrawMechEffects();
    vDrawHighlightRings();
    DrawBoosters();
    DrawBodyQuadPass();
    DrawOwnedEffectsA();
    DrawBatchedPass();
    DrawFastLightBeams();
    DrawFastBoosterCaps();
    DrawFastSpotLights();
    DrawFastSpotLightsPart2();
    DrawFastMuzzleFlashes();
    DrawFastLogos();
    DrawPlayerRecordPass();
    cssRepair::vDraw();
    cssShock::vDrawAll();
    DrawOwnedEffectsC();
    DrawBodyParticles();
    DrawParticleSystems(pParticleSystemServer, scene, camera);
    DrawOwnedEffectsB();
    DrawBodyEffectSlots();
    DrawPortalSlots();
    DrawParticleTrails();
    DrawSmokeTrails();
    vDrawLensFlares();
}

namespace {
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
    qel::Installed<WorldRenderPasses>::install(&passes);
    qel::Installed<RenderListDrawHooks>::install(&listDraws);
    qel::Installed<BodyEffects>::install(&bodyRequests);
}
