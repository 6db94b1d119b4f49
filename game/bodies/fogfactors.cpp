/*
 * Works out how far away and at what offset fog and star fields are drawn, and tests boxes against
 * the view cone. FogViewOf gathers the world's and the camera's values into a FogView, which the
 * table's two queries then read together with the stored factors. Both queries take the density
 * through fDensity, so they agree on what counts as no fog. The cone tests are separate and need
 * only slopes, which vGetViewSlopes supplies.
 */
#include "game/bodies/fogfactors.h"

#include <algorithm>
#include <cmath>

#include "game/bodies/body.h"
#include "game/bodies/bodyworld.h"
#include "game/scene/viewport.h"
#include "platform/math/detm.h"

// Only the factors go back; fLastBase keeps its last value.
void FogFactorTable::vReset() {
    for (float& f : afFactor) f = 1.0f;
}

int FogFactorTable::bSetFactor(int index, float value) {
    // The comparison is negated so that NaN, which fails every comparison, is refused too.
    if (index < 0 || index >= kFactors || !(value >= 1.0f)) return 0;
    afFactor[index] = value;
    return 1;
}

namespace {
// The density as the table uses it: above 1 counts as 1 (the setting itself
// is left alone: a drawing query changes nothing of the world).
float fDensity(const FogView& view) { return std::min(view.fFogDensity, 1.0f); }
}  // namespace

float FogFactorTable::fGetFogDistance(int index, float ratio, const FogView& view) {
    const float factor = index >= 0 && index < kFactors ? afFactor[index] : 1.0f;
    const float density = fDensity(view);
    // Guards the divisions below. Returning here leaves fLastBase at its earlier value.
    if (!(density > 0.0f) || !(view.fDepthScale > 0.0f)) return factor * kFarthest;
    const float c = view.fFrontClip;
    const float a = c / view.fDepthScale * 17.0f, b = c * view.fSlopeY, d = c * view.fSlopeX;
    // Stored before the ratio is checked, so a ratio of 0 still updates it.
    fLastBase = detm::sqrtf(a * a + b * b + d * d);
    if (!(ratio > 0.0f)) return factor * kFarthest;
    // The cap comes before the factor, so a factor of 3.5 can give 3.5 * 2500000 = 8750000.
    return factor * std::min(fLastBase / ratio / density, kFarthest);
}

D3DVECTOR FogFactorTable::vGetFogVector(const FogView& view) const {
    if (!(fDensity(view) > 0.0f) || !(view.fDepthScale > 0.0f)) return D3DVECTOR(0.0f, 0.0f, 0.0f);
    const float w = view.fWorldSizeFactor * kFarthest;
    const float f = view.fFrontClip / view.fDepthScale * 16.0f;
    const D3DVECTOR& p = view.rCamera;
    const float length = detm::sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
    // Beyond w the offset has its full length 0.999 f; within, it shrinks in proportion, to half
    // at w / 2.
    const float m = length > w ? length : w;
    if (!(m > 0.0f)) return D3DVECTOR(0.0f, 0.0f, 0.0f);
    const float k = -f * 0.999f / m;
    return D3DVECTOR(p.x * k, p.y * k, p.z * k);
}

// Built on the first call and kept until the program ends, so factors outlive a world unless
// vReset is called.
FogFactorTable& FogFactors() {
    static FogFactorTable table;
    return table;
}

void vGetViewSlopes(const cssScene* view, float* sx, float* sy) {
    float tx = view ? view->fTanHalfFov : 0.0f;
    float ty = view ? view->fTanHalfFovY : 0.0f;
    // fFOV is the full angle, hence the half. Without a scene the slope is tan(0.463), about 0.5.
    if (tx <= 0.0f) tx = std::tan((view ? view->fFOV : 0.92677f) * 0.5f);
    if (ty <= 0.0f) ty = tx;
    *sx = tx;
    *sy = ty;
}

FogView FogViewOf(const cssCamera* camera, const cssScene* view) {
    FogView v;
    v.fFogDensity = Body_SceneryValues().fFogDensity();
    v.fWorldSizeFactor = Body_SceneryValues().fWorldSizeFactor();
    // Without a camera the FogView defaults stay: front clip 1000 and a position at the origin.
    if (camera) {
        v.fFrontClip = camera->fFrontClip;
        v.rCamera = camera->TranslationVector;
    }
    vGetViewSlopes(view, &v.fSlopeX, &v.fSlopeY);
    return v;
}

int iViewConeTest(const D3DVECTOR& centre, const D3DVECTOR& half, float sx, float sy) {
    // The four sides of the cone, as x + sx z >= 0 and the like: a box whose
    // reach along a side's normal is r lies beyond it when its centre is
    // further than r outside, across it when within r.
    const D3DVECTOR normals[4] = {{1.0f, 0.0f, sx}, {-1.0f, 0.0f, sx}, {0.0f, 1.0f, sy}, {0.0f, -1.0f, sy}};
    int result = 1;
    for (const D3DVECTOR& n : normals) {
        const float d = n.x * centre.x + n.y * centre.y + n.z * centre.z;
        // The normals need no unit length, since d and r scale alike. With slope 1, a box at (0,
        // 0, -100) of half size 1 gives d = -100 and r = 2: outside.
        const float r = std::fabs(n.x) * half.x + std::fabs(n.y) * half.y + std::fabs(n.z) * half.z;
        if (d < -r) return 0;
        if (d < r) result = 2;
    }
    return result;
}

int iBodyBoxInViewCone(const cssBody& body, const D3DVECTOR& lo, const D3DVECTOR& hi, const cssCamera& camera,
                       float sx, float sy) {
    // The box is in the model's frame, so the world matrix must come before the view matrix.
    const D3DVECTOR centre = (((lo + hi) * 0.5f) * body.WorldMatrix) * camera.mView;
    const D3DVECTOR h = (hi - lo) * 0.5f;
    const D3DVECTOR& s = body.ScaleVector;
    return iViewConeTest(centre, D3DVECTOR(h.x * s.x, h.y * s.y, h.z * s.z), sx, sy);
}
