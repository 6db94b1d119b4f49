#include "game/effects/effects_standin.h"

std::vector<std::string>* g_pEffectPassTrace = nullptr;
ParticleSystemServer* pParticleSystemServer = nullptr;

namespace {
void vTrace(const char* name) {
    if (g_pEffectPassTrace) g_pEffectPassTrace->emplace_back(name);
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
void DrawOwnedEffectsA() { vTrace("DrawOwnedEffectsA"); }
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
