/*
 * Collects raw pointers to a model's glow, beam and spot nodes at init, and the later updates and
 * power changes work on those. Nothing here deletes a node, so the model must outlive the
 * component's use of them. Each update derives a light's state from its draw flags and hides the
 * beam and spots again.
 */
#include "game/bodies/lights.h"

#include <strings.h>

#include "game/bodies/bodymodel.h"

namespace {

constexpr const char* kLightTags[] = {"CPIT", "LITE", "NOSE", "LGT"};

std::vector<BodyNode*> LightAliasesOf(cssBodyModel* model) {
    std::vector<BodyNode*> lights;
    for (const char* tag : kLightTags)
        for (BodyNode* n : cssBodyComponentLookup::pprGetComponents(model, tag, MESHALIAS_GLOW))
            if (n) lights.push_back(n);
    return lights;
}

}  // namespace

void cssBodyLite::vInitLights(cssBodyModel* model) {
    // Clearing first means a null model leaves the component empty rather than holding the former
    // model's nodes.
    vFreeLights();
    fLightLevel = 1.0f;
    if (!model) return;
    ppLights = LightAliasesOf(model);
    const std::vector<BodyNode*> beams = cssBodyComponentLookup::ppvGetMeshes(model, "BEAM", 0xFFFFFFFFu);
    pBeamMesh = beams.empty() ? nullptr : beams.front();
    const bool commando = strncasecmp(model->name.c_str(), "CMDO", 4) == 0;
    // The name test ignores case and sets 2 even without a beam mesh; otherwise 20 vertices give 4
    // beams.
    if (commando)
        iBeamCount = 2;
    else if (pBeamMesh)
        iBeamCount = pBeamMesh->iVertexCount / 5;
    if (pBeamMesh && !commando) pBeamMesh->uDrawFlags &= ~1u;
    ppSpotMeshes = cssBodyComponentLookup::ppvGetMeshes(model, "SPOT", 0xFFFFFFFFu);
    for (BodyNode* spot : ppSpotMeshes) spot->uDrawFlags &= ~1u;
}

void cssBodyLite::vCountLights(cssBodyModel* model, int* count) {
    if (count) *count = static_cast<int>(LightAliasesOf(model).size());
}

void cssBodyLite::vFreeLights() {
    ppLights.clear();
    ppSpotMeshes.clear();
    pBeamMesh = nullptr;
    iBeamCount = 0;
}

void cssBodyLite::vUpdate(float, cssBodyTransform*, cssBodyGenerator*) {
    for (BodyNode* light : ppLights) {
        // The bit of value 2 decides and the bit of value 1 follows: flags 2 become 3, flags 1
        // become 0.
        const bool shown = (light->uDrawFlags & 2u) != 0;
        light->bEnabled = shown ? 1 : 0;
        light->uDrawFlags = shown ? (light->uDrawFlags | 1u) : (light->uDrawFlags & ~1u);
    }
    if (pBeamMesh) pBeamMesh->uDrawFlags &= ~1u;
    for (BodyNode* spot : ppSpotMeshes) spot->uDrawFlags &= ~1u;
}

void cssBodyLite::vSetPowerRate(float rate) {
    for (BodyNode* light : ppLights) {
        cssMeshAliasGlow* glow = light->pGlowEffect();
        if (!glow) continue;  // nothing drawn: no glow to fade
        glow->I.fIntensityInc = rate;
        glow->vSetMode(ALIASMODE_GLOW_AUTO);
    }
}
