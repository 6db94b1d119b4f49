// Stand-in for the visual effects: the effect passes of the frame are named
// no-ops but for the pooled effect bodies, and the last frame's passes are
// noted by name.
#include "game/effects/effects.h"

#include <vector>

cssCamera* g_pEffectCamera = nullptr;
ParticleSystemServer* pParticleSystemServer = nullptr;
EffectsStandinLog g_EffectsStandinLog;

namespace {
void vTrace(const char* name) { g_EffectsStandinLog.passes.push_back(name); }
}  // namespace

void vFadeStub() {}
void UpdBoosters() {}
void UpdMechEffects() {}
void UpdMissileSparks() {}
void UpdFades() {}
bool bIsFadeActive() { return false; }
int UpdScreenStatic() { return 0; }
void TickSmokeTrails() {}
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

// The render list's own passes: not effect passes of the frame.
void DrawFastAsteroids() {}
void DrawPlanets() {}
void DrawScreenFade() {}
float fGetBodyFade(cssBody*, int) { return 1.0f; }
void vDrawHighlightRings() { vTrace("vDrawHighlightRings"); }
void vDrawLensFlares() { vTrace("vDrawLensFlares"); }

void Effects_vDrawPasses(cssScene* scene, cssCamera* camera) {
    g_pEffectCamera = camera;
    g_EffectsStandinLog.passes.clear();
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
