#include "game/effects/effects.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/beam.h"
#include "game/bodies/body.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/foundation/installed.h"
#include "game/scene/camera.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/renderitem.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"
#include "game/world/world.h"
#include "game/world/worldrender.h"

std::vector<std::string>* g_pEffectPassTrace = nullptr;
cssCamera* g_pEffectCamera = nullptr;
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

// --- The effect bodies: a minimal draw --------------------------------------------------------
//
// Beams, shield flashes, explosions and impacts as glowing additive shapes in
// world space, gathered every frame into the one mesh of a drawing-only
// canvas body (identity transform). The visual effects replace it with the
// models' own billboards and frame sheets.

namespace {
struct EffectCanvas {
    cssBody* body = nullptr;
    cssMesh* mesh = nullptr;
    RenderStateEntry blend{D3DRENDERSTATE_ALPHABLENDENABLE, 1}, src{D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
        dst{D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}, zwrite{D3DRENDERSTATE_ZWRITEENABLE, 0},
        cull{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE};
    ~EffectCanvas() { delete body; }
    cssMesh* pMesh() {
        if (mesh) return mesh;
        body = new cssBody(TRANSFORMTYPE_BODY, Presets_pFind("StatesShip0"));
        body->vUpdMatrix();
        mesh = body->pAddMesh(0, -1);
        RenderStateEntry* render[] = {&blend, &src, &dst, &zwrite, &cull, nullptr};
        delete mesh->pStates;
        mesh->pStates = new cssStatesSet(body->pModelStates, render, nullptr, nullptr, nullptr);
        return mesh;
    }
};

uint32_t uColor(float r, float g, float b, float k) {
    auto c = [k](float v) { return static_cast<uint32_t>(std::clamp(v * k, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

void vQuad(cssMesh* m, const D3DVECTOR& centre, const D3DVECTOR& a, const D3DVECTOR& b, uint32_t color) {
    const auto base = static_cast<WORD>(m->vertices.size());
    const D3DVECTOR corners[4] = {centre - a - b, centre + a - b, centre + a + b, centre - a + b};
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        D3DLVERTEX v;
        v.x = corners[i].x, v.y = corners[i].y, v.z = corners[i].z;
        v.color = color;
        v.tu = uv[i][0], v.tv = uv[i][1];
        m->vertices.push_back(v);
    }
    for (WORD k : {0, 1, 2, 0, 2, 3}) m->indices.push_back(static_cast<WORD>(base + k));
}

// A disc of the camera's plane: a fan of rings fading outwards.
void vDisc(cssMesh* m, const D3DVECTOR& centre, const D3DVECTOR& right, const D3DVECTOR& up, float radius,
           float inner, float r, float g, float b, float k) {
    constexpr int kSegments = 24;
    const auto base = static_cast<WORD>(m->vertices.size());
    for (int ring = 0; ring < 2; ++ring) {
        const float rr = ring == 0 ? radius * inner : radius;
        const float bright = ring == 0 ? (inner > 0.0f ? 1.0f : 0.9f) : 0.0f;
        for (int i = 0; i < kSegments; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / kSegments;
            const D3DVECTOR p = centre + right * (std::cos(a) * rr) + up * (std::sin(a) * rr);
            D3DLVERTEX v;
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.color = uColor(r, g, b, k * bright);
            m->vertices.push_back(v);
        }
    }
    // A centre for a filled disc, a hole for a ring.
    const auto centreIndex = static_cast<WORD>(m->vertices.size());
    D3DLVERTEX c;
    c.x = centre.x, c.y = centre.y, c.z = centre.z;
    c.color = uColor(r, g, b, inner > 0.0f ? 0.0f : k);
    m->vertices.push_back(c);
    for (int i = 0; i < kSegments; ++i) {
        const auto i0 = static_cast<WORD>(base + i), i1 = static_cast<WORD>(base + (i + 1) % kSegments);
        const auto o0 = static_cast<WORD>(i0 + kSegments), o1 = static_cast<WORD>(i1 + kSegments);
        for (WORD k2 : {i0, o0, o1, i0, o1, i1}) m->indices.push_back(k2);
        for (WORD k2 : {centreIndex, i0, i1}) m->indices.push_back(k2);
    }
}

D3DVECTOR rRow(const D3DMATRIX& m, int row) {
    return row == 0 ? D3DVECTOR(m._11, m._12, m._13) : row == 1 ? D3DVECTOR(m._21, m._22, m._23)
                                                     : D3DVECTOR(m._31, m._32, m._33);
}

float fFrameFade(const BodyNode* node) {
    if (!node) return 1.0f;
    const BodyNodeEffect& e = node->fx;
    const int span = std::max(1, e.iFrameEnd - e.iFrameStart + 1);
    return 1.0f - 0.7f * static_cast<float>(e.iFrame - e.iFrameStart) / static_cast<float>(span);
}
}  // namespace

int DrawEffectBodies(cssCamera* camera) {
    static EffectCanvas canvas;
    if (!camera) return 0;
    cssMesh* m = canvas.pMesh();
    m->vertices.clear();
    m->indices.clear();
    // The camera's axes from its view matrix (its columns).
    const D3DMATRIX& V = camera->mView;
    const D3DVECTOR right(V._11, V._21, V._31), up(V._12, V._22, V._32), toward(V._13, V._23, V._33);
    const BodiesSettings& show = g_Settings.Bodies;
    int drawn = 0;
    if (show.flag_beam)
        for (cssBodyTransform* t : BeamList()) {
            auto* beam = static_cast<cssBeam*>(t);
            if (beam->bDestroyed) continue;
            const D3DVECTOR start = beam->TranslationVector, forward = rRow(beam->RotationMatrix, 2);
            const float length = 2.0f * beam->fBeamRadius * beam->fBeamBBScale;
            const D3DVECTOR mid = start + forward * (length * 0.5f);
            const float width = std::max(0.5f, beam->ScaleVector.x);
            const D3DVECTOR along = forward * (length * 0.5f);
            for (int row : {0, 1}) {
                const D3DVECTOR side = rRow(beam->RotationMatrix, row);
                vQuad(m, mid, side * (width * 2.5f), along, uColor(0.1f, 0.35f, 0.6f, 1.0f));
                vQuad(m, mid, side * width, along, uColor(0.5f, 0.9f, 1.0f, 1.0f));
            }
            vDisc(m, start, right, up, width * 4.0f, 0.0f, 0.6f, 0.9f, 1.0f, 1.0f);  // the muzzle flare
            if (beam->iGlowHalf()) vDisc(m, start + forward * length, right, up, width * 6.0f, 0.0f, 0.7f, 0.95f, 1.0f, 1.0f);
            ++drawn;
        }
    if (show.flag_shield)
        for (cssBodyTransform* t : ShieldList()) {
            auto* flash = static_cast<cssShield*>(t);
            if (flash->bDestroyed) continue;
            const cssBodyTransform* parent = flash->prParent.get();
            const float radius = parent ? parent->fRadiusMax * 2.0f : 5.0f;
            const D3DVECTOR centre = parent ? parent->TranslationVector : flash->TranslationVector;
            // In front of the body, towards the eye, so the hull does not hide it.
            const D3DVECTOR front = centre - toward * radius;
            const float k = 0.6f + 0.4f * fFrameFade(flash->pDome);
            vDisc(m, front, right, up, radius, 0.0f, 0.3f, 0.2f, 0.8f, k);
            vDisc(m, front, right, up, radius * 1.1f, 0.8f, 0.6f, 0.45f, 1.0f, k);
            vDisc(m, flash->TranslationVector - toward * radius, right, up, radius * 0.5f, 0.0f, 0.6f, 0.5f, 1.0f, k);
            ++drawn;
        }
    if (show.flag_explosion)
        for (cssBodyTransform* t : ExplosionList()) {
            auto* e = static_cast<cssExplosion*>(t);
            if (e->bDestroyed) continue;
            const float radius = std::max(1.0f, e->ScaleVector.x);
            vDisc(m, e->TranslationVector, right, up, radius, 0.0f, 1.0f, 0.75f, 0.3f, 1.0f);
            vDisc(m, e->TranslationVector, right, up, radius * 1.6f, 0.7f, 1.0f, 0.45f, 0.1f, fFrameFade(e->pRing));
            ++drawn;
        }
    for (cssBodyTransform* t : ImpactList()) {
        auto* i = static_cast<cssImpact*>(t);
        if (i->bDestroyed || !i->iDisplayFlag) continue;
        vDisc(m, i->TranslationVector, right, up, std::max(1.0f, i->ScaleVector.x), 0.0f, 1.0f, 0.85f, 0.4f,
              fFrameFade(i->pFlash));
        ++drawn;
    }
    if (!m->indices.empty()) m->vDraw(&StateCache);
    return drawn;
}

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
}  // namespace

void Effects_vInstall() {
    static EffectsRenderPasses passes;
    static EffectsListDraws listDraws;
    qel::Installed<WorldRenderPasses>::install(&passes);
    qel::Installed<RenderListDrawHooks>::install(&listDraws);
}
