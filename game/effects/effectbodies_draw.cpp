// The pooled effect bodies drawn for the owned-effects pass (see effects.h).
#include "game/effects/effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/blaster.h"
#include "game/bodies/body.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/foundation/vecmath.h"
#include "game/scene/camera.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"

// --- The effect bodies: a minimal draw --------------------------------------------------------
//
// Beams, blaster bolts, shield flashes, explosions and impacts as glowing additive shapes in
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
    // The shapes' own colours, whatever texture the mesh before left bound.
    TextureStageEntry colour{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1}, colourArg{0, D3DTSS_COLORARG1, D3DTA_CURRENT};
    // The list of all bodies is made first, so that it outlives the canvas
    // body at exit.
    EffectCanvas() { (void)cssBodyTransform::AllBodyTransforms(); }
    ~EffectCanvas() { delete body; }
    cssMesh* pMesh() {
        if (mesh) return mesh;
        body = new cssBody(TRANSFORMTYPE_BODY, Presets_pFind("StatesShip0"));
        body->vUpdMatrix();
        mesh = body->pAddMesh(0, -1);
        RenderStateEntry* render[] = {&blend, &src, &dst, &zwrite, &cull, nullptr};
        delete mesh->pStates;
        TextureStageEntry* stages[] = {&colour, &colourArg, nullptr};
        mesh->pStates = new cssStatesSet(body->pModelStates, render, nullptr, stages, nullptr);
        return mesh;
    }
};

uint32_t uColor(float r, float g, float b, float k) {
    auto c = [k](float v) { return static_cast<uint32_t>(std::clamp(v * k, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return 0xFF000000u | (c(r) << 16) | (c(g) << 8) | c(b);
}

struct Rgb {
    float r, g, b;
};

Rgb mix(const Rgb& a, const Rgb& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// A colour ramp: stops at rising positions 0..1, linear between them.
struct Ramp {
    std::vector<std::pair<float, Rgb>> stops;
    Rgb at(float t) const {
        const std::pair<float, Rgb>* prev = nullptr;
        for (const auto& s : stops) {
            if (t <= s.first) {
                if (!prev) return s.second;
                const float span = std::max(1e-6f, s.first - prev->first);
                return mix(prev->second, s.second, (t - prev->first) / span);
            }
            prev = &s;
        }
        return prev ? prev->second : Rgb{0, 0, 0};
    }
};

uint32_t uColor(const Rgb& c, float k) { return uColor(c.r, c.g, c.b, k); }

// A glow of the camera's plane, drawn additively: rings from the centre
// outwards, each ring's colour from the ramp at its distance (0 centre, 1
// edge) times k. `lumps` makes the edge irregular (0: round), the same every
// frame for one `seed`.
void vGlow(cssMesh* m, const D3DVECTOR& centre, const D3DVECTOR& right, const D3DVECTOR& up, float radius,
           const Ramp& ramp, float k, float lumps = 0.0f, float seed = 0.0f, float inner = 0.0f) {
    constexpr int kSegments = 40, kRings = 10;
    const auto base = static_cast<WORD>(m->vertices.size());
    D3DLVERTEX c;
    c.x = centre.x, c.y = centre.y, c.z = centre.z;
    c.color = uColor(ramp.at(inner), inner > 0.0f ? 0.0f : k);
    m->vertices.push_back(c);
    for (int ring = 1; ring <= kRings; ++ring) {
        const float t = inner + (1.0f - inner) * static_cast<float>(ring) / kRings;
        const float fade = inner > 0.0f && ring == 1 ? 0.0f : 1.0f;
        for (int i = 0; i < kSegments; ++i) {
            const float a = 6.2831853f * static_cast<float>(i) / kSegments;
            const float wobble = 1.0f + lumps * t * (0.6f * std::sin(3.0f * a + seed) + 0.4f * std::sin(7.0f * a + 2.3f * seed));
            const float rr = radius * t * wobble;
            const D3DVECTOR p = centre + right * (std::cos(a) * rr) + up * (std::sin(a) * rr);
            D3DLVERTEX v;
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.color = uColor(ramp.at(t), k * fade);
            m->vertices.push_back(v);
        }
    }
    for (int i = 0; i < kSegments; ++i) {
        const int j = (i + 1) % kSegments;
        if (inner <= 0.0f)
            for (int k2 : {0, 1 + i, 1 + j}) m->indices.push_back(static_cast<WORD>(base + k2));
        for (int ring = 1; ring < kRings; ++ring) {
            const int i0 = 1 + (ring - 1) * kSegments + i, i1 = 1 + (ring - 1) * kSegments + j;
            const int o0 = i0 + kSegments, o1 = i1 + kSegments;
            for (int k2 : {i0, o0, o1, i0, o1, i1}) m->indices.push_back(static_cast<WORD>(base + k2));
        }
    }
}

// A ribbon facing the eye from `a` to `b`: across it the ramp from its core
// (0) to its edges (1), `width` from edge to edge; along it `pulses` waves of
// brightness travel with `phase`.
void vRibbon(cssMesh* m, const D3DVECTOR& a, const D3DVECTOR& b, const D3DVECTOR& eye, float width, const Ramp& ramp,
             float k, float pulses, float phase) {
    constexpr int kAlong = 24;
    const float across[] = {-1.0f, -0.55f, -0.2f, 0.0f, 0.2f, 0.55f, 1.0f};
    constexpr int kAcross = sizeof across / sizeof across[0];
    const D3DVECTOR along = b - a;
    D3DVECTOR side;
    rCrossProduct(side, along, (a + b) * 0.5f - eye);
    const float sl = Magnitude(side);
    if (sl < 1e-6f) return;
    side = side * (0.5f * width / sl);
    const auto base = static_cast<WORD>(m->vertices.size());
    for (int i = 0; i <= kAlong; ++i) {
        const float t = static_cast<float>(i) / kAlong;
        const float wave = 0.8f + 0.2f * std::sin(6.2831853f * (pulses * t - phase));
        for (float x : across) {
            const D3DVECTOR p = a + along * t + side * x;
            D3DLVERTEX v;
            v.x = p.x, v.y = p.y, v.z = p.z;
            v.color = uColor(ramp.at(std::fabs(x)), k * wave);
            m->vertices.push_back(v);
        }
    }
    for (int i = 0; i < kAlong; ++i)
        for (int j = 0; j + 1 < kAcross; ++j) {
            const int p0 = i * kAcross + j, p1 = p0 + 1, q0 = p0 + kAcross, q1 = q0 + 1;
            for (int k2 : {p0, q0, q1, p0, q1, p1}) m->indices.push_back(static_cast<WORD>(base + k2));
        }
}

// A thin spike of light from the centre, for flashes.
void vSpike(cssMesh* m, const D3DVECTOR& centre, const D3DVECTOR& dir, const D3DVECTOR& side, float length,
            float width, const Rgb& c, float k) {
    const auto base = static_cast<WORD>(m->vertices.size());
    const D3DVECTOR pts[4] = {centre + side * width, centre + dir * length, centre - side * width, centre - dir * length};
    D3DLVERTEX v;
    v.x = centre.x, v.y = centre.y, v.z = centre.z;
    v.color = uColor(c, k);
    m->vertices.push_back(v);
    for (const D3DVECTOR& p : pts) {
        D3DLVERTEX e;
        e.x = p.x, e.y = p.y, e.z = p.z;
        e.color = uColor(c, 0.0f);
        m->vertices.push_back(e);
    }
    for (int i = 0; i < 4; ++i)
        for (int k2 : {0, 1 + i, 1 + (i + 1) % 4}) m->indices.push_back(static_cast<WORD>(base + k2));
}

// The colours of the effects.
const Ramp kFireball{{{0.0f, {1.0f, 0.97f, 0.85f}},
                      {0.18f, {1.0f, 0.85f, 0.45f}},
                      {0.42f, {1.0f, 0.55f, 0.12f}},
                      {0.7f, {0.75f, 0.25f, 0.05f}},
                      {0.88f, {0.3f, 0.1f, 0.04f}},
                      {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kSmoke{{{0.0f, {0.3f, 0.25f, 0.2f}}, {0.55f, {0.24f, 0.21f, 0.19f}}, {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kShockRing{{{0.0f, {0.0f, 0.0f, 0.0f}}, {0.5f, {1.0f, 0.7f, 0.35f}}, {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kBeam{{{0.0f, {0.95f, 1.0f, 1.0f}},
                  {0.2f, {0.55f, 0.9f, 1.0f}},
                  {0.55f, {0.15f, 0.45f, 0.9f}},
                  {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kBolt{{{0.0f, {1.0f, 1.0f, 0.85f}},
                  {0.25f, {1.0f, 0.75f, 0.3f}},
                  {0.6f, {0.85f, 0.3f, 0.08f}},
                  {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kMuzzle{{{0.0f, {1.0f, 1.0f, 1.0f}}, {0.3f, {0.55f, 0.85f, 1.0f}}, {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kShield{{{0.0f, {0.12f, 0.08f, 0.35f}},
                    {0.75f, {0.3f, 0.2f, 0.8f}},
                    {0.92f, {0.6f, 0.45f, 1.0f}},
                    {1.0f, {0.0f, 0.0f, 0.0f}}}};
const Ramp kImpact{{{0.0f, {1.0f, 1.0f, 0.9f}},
                    {0.25f, {1.0f, 0.85f, 0.45f}},
                    {0.6f, {0.9f, 0.45f, 0.1f}},
                    {1.0f, {0.0f, 0.0f, 0.0f}}}};

// How far a node's frame animation has run, 0 to 1 (0 without a node).
float fFrameProgress(const BodyNode* node) {
    if (!node) return 0.0f;
    const BodyNodeEffect& e = node->fx;
    const int span = std::max(1, e.iFrameEnd - e.iFrameStart + 1);
    return std::clamp(static_cast<float>(e.iFrame - e.iFrameStart) / static_cast<float>(span), 0.0f, 1.0f);
}

float fFrameFade(const BodyNode* node) { return 1.0f - 0.7f * fFrameProgress(node); }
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
    // The canvas's indices are 16 bits wide: a full canvas is drawn and
    // emptied after an effect body (one adds at most some 1,600 corners), so
    // that a crowded fight loses none of them.
    auto vDone = [&]() {
        ++drawn;
        if (m->vertices.size() < 63000) return;
        m->vDraw(&StateCache);
        m->vertices.clear();
        m->indices.clear();
    };
    const D3DVECTOR eye = camera->rEye;
    // The width of one pixel at a distance, near enough: beams and flashes stay
    // several pixels wide however far away they are.
    auto pixel = [&](const D3DVECTOR& at) { return Magnitude(at - eye) * 0.0025f; };
    if (show.flag_beam)
        for (cssBodyTransform* t : BeamList()) {
            auto* beam = static_cast<cssBeam*>(t);
            if (beam->bDestroyed) continue;
            const D3DVECTOR start = beam->TranslationVector, forward = rMatrixRow(beam->RotationMatrix, 2);
            const float length = 2.0f * beam->fBeamRadius * beam->fBeamBBScale;
            const D3DVECTOR end = start + forward * length;
            const float width = std::max(beam->ScaleVector.x * 2.0f, pixel(start + forward * (length * 0.5f)) * 9.0f);
            const float phase = static_cast<float>(std::abs(beam->BodyId) % 97) * 0.1f;
            vRibbon(m, start, end, eye, width, kBeam, 1.0f, length / (width * 6.0f), phase);
            vGlow(m, start, right, up, width * 1.6f, kMuzzle, 1.0f);  // the muzzle flare
            if (beam->iGlowHalf()) vGlow(m, end, right, up, width * 2.2f, kMuzzle, 0.9f);
            vDone();
        }
    // A bolt: a short hot streak behind its head along the way it flew from
    // its mount, never longer than that way, and a glow at its head.
    if (show.flag_blaster)
        for (cssBodyTransform* t : BlasterList()) {
            auto* bolt = static_cast<cssBlaster*>(t);
            if (bolt->bDestroyed) continue;
            const D3DVECTOR head = bolt->TranslationVector;
            D3DVECTOR way = head - bolt->rStartPosition;
            const float flown = Magnitude(way);
            if (flown < 1e-4f) continue;
            way = way * (1.0f / flown);
            const float width = std::max(bolt->ScaleVector.x * 0.15f, pixel(head) * 2.0f);
            const float length = std::min(flown, width * 7.0f);
            vRibbon(m, head - way * length, head, eye, width, kBolt, 1.0f, 1.0f, 0.0f);
            vGlow(m, head, right, up, width * 1.2f, kBolt, 0.8f);
            vDone();
        }
    if (show.flag_shield)
        for (cssBodyTransform* t : ShieldList()) {
            auto* flash = static_cast<cssShield*>(t);
            if (flash->bDestroyed) continue;
            const cssBodyTransform* parent = flash->prParent.get();
            const float radius = parent ? parent->fRadiusMax * 1.5f : 5.0f;
            const D3DVECTOR centre = parent ? parent->TranslationVector : flash->TranslationVector;
            // In front of the body, towards the eye, so the hull does not hide it.
            const D3DVECTOR front = centre - toward * radius;
            const float k = 0.6f + 0.4f * fFrameFade(flash->pDome);
            vGlow(m, front, right, up, radius * 1.1f, kShield, k);
            // Where the shot struck: a small bright spot on the dome.
            vGlow(m, flash->TranslationVector - toward * radius, right, up, radius * 0.45f, kShield, k);
            vDone();
        }
    if (show.flag_explosion)
        for (cssBodyTransform* t : ExplosionList()) {
            auto* e = static_cast<cssExplosion*>(t);
            if (e->bDestroyed) continue;
            const float radius = std::max(std::max(1.0f, e->ScaleVector.x), pixel(e->TranslationVector) * 6.0f);
            const float age = fFrameProgress(e->pRing);
            const float seed = static_cast<float>(std::abs(e->BodyId) % 61);
            // Smoke grows and stays; the fire cools from white through orange
            // while it spreads; a thin shock ring runs ahead of it.
            vGlow(m, e->TranslationVector, right, up, radius * (1.5f + 0.8f * age), kSmoke, 0.5f + 0.5f * age, 0.25f,
                  seed + 1.0f);
            vGlow(m, e->TranslationVector, right, up, radius * (1.0f + 0.3f * age), kFireball, 1.0f - 0.55f * age, 0.18f,
                  seed);
            vGlow(m, e->TranslationVector, right, up, radius * (0.35f + 0.15f * age), kImpact, 1.0f - 0.6f * age);
            vGlow(m, e->TranslationVector, right, up, radius * (1.3f + 1.2f * age), kShockRing, 0.8f * (1.0f - age), 0.0f,
                  0.0f, 0.85f);
            vDone();
        }
    for (cssBodyTransform* t : ImpactList()) {
        auto* i = static_cast<cssImpact*>(t);
        if (i->bDestroyed || !i->iDisplayFlag) continue;
        const float radius = std::max(std::max(1.0f, i->ScaleVector.x), pixel(i->TranslationVector) * 5.0f);
        const float k = fFrameFade(i->pFlash);
        vGlow(m, i->TranslationVector, right, up, radius, kImpact, k);
        vSpike(m, i->TranslationVector, right, up, radius * 2.2f, radius * 0.12f, {1.0f, 0.9f, 0.6f}, k);
        vSpike(m, i->TranslationVector, up, right, radius * 1.6f, radius * 0.12f, {1.0f, 0.9f, 0.6f}, k);
        vDone();
    }
    if (!m->indices.empty()) m->vDraw(&StateCache);
    return drawn;
}
