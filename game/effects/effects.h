// Stand-in for the visual effects until they are built. The effect passes of
// the camera's frame are named no-ops; the stand-in notes the names of the
// passes of the last world frame in their order (tests check the order).
#pragma once

#include <string>
#include <vector>

class cssBody;
class cssCamera;
class cssScene;

void vFadeStub();
void ResetBodyEffectSlots();
void ResetPortalSlots();

// The camera of the frame the effect passes draw.
extern cssCamera* g_pEffectCamera;
// The pooled effect bodies (beams, blaster bolts, shield flashes, explosions,
// impacts) as additive shapes, drawn in the owned-effects pass; the number
// drawn.
int DrawEffectBodies(cssCamera* camera);

// What the stand-in records: the effect passes of the last world frame, each
// by its name, in the order they ran (emptied as a world frame's passes begin).
struct EffectsStandinLog {
    std::vector<const char*> passes;
};
extern EffectsStandinLog g_EffectsStandinLog;

void DrawEnvironmentMapPass();
void DrawPlayerFlagPass();
void DrawMechEffects();
void DrawBoosters();
// The effects' steps of every update tick, in the tick's order: engine
// boosters, mech effects, missile sparks, fades, smoke trails.
void UpdBoosters();
void UpdMechEffects();
void UpdMissileSparks();
void UpdFades();
void TickSmokeTrails();
void DrawBodyQuadPass();
void DrawOwnedEffectsA();
void DrawBatchedPass();
void DrawFastLightBeams();
void DrawFastBoosterCaps();
void DrawFastSpotLights();
void DrawFastSpotLightsPart2();
void DrawFastMuzzleFlashes();
void DrawFastLogos();
void DrawPlayerRecordPass();
class cssRepair {
public:
    static void vDraw();
};
class cssShock {
public:
    static void vDrawAll();
};
void DrawOwnedEffectsC();
void DrawBodyParticles();
struct ParticleSystemServer;
extern ParticleSystemServer* pParticleSystemServer;
void DrawParticleSystems(ParticleSystemServer* server, cssScene* scene, cssCamera* camera);
void DrawOwnedEffectsB();
void DrawBodyEffectSlots();
void DrawPortalSlots();
void DrawParticleTrails();
void DrawSmokeTrails();

// The render list's batched passes and the screen fade.
void DrawFastAsteroids();
void DrawPlanets();
void DrawScreenFade();
// The fade alpha of a body (1.0 fully shown).
float fGetBodyFade(cssBody* body, int flag);
// A holographic fade runs (no fade yet); the screen static of the frame in
// the 2D layer (none yet: 0).
bool bIsFadeActive();
int UpdScreenStatic();

// Two passes of the in-game screens that the camera's frame runs among the
// effect passes (here until the screens exist).
void vDrawHighlightRings();
void vDrawLensFlares();

// The effect passes of a world frame, in their fixed order.
void Effects_vDrawPasses(cssScene* scene, cssCamera* camera);
// Installs the effects' answers to the world's frame drawing.
void Effects_vInstall();
