// The light component of a body: the glowing light nodes of its model
// (cockpit, running and nose lights) kept in step with their meshes, and its
// light-beam and spot meshes kept hidden.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/component.h"

class cssBodyModel;
class cssBodyTransform;
class cssBodyGenerator;
struct BodyNode;

class cssBodyLite : public virtual cssBodyComponent {
public:
    std::vector<BodyNode*> ppLights;      // glow aliases of "CPIT", "LITE", "NOSE", "LGT", in that order of tags
    BodyNode* pBeamMesh = nullptr;        // the first "BEAM" mesh
    int32_t iBeamCount = 0;
    std::vector<BodyNode*> ppSpotMeshes;  // every "SPOT" mesh, in model order
    float fLightLevel = 1.0f;

    cssBodyLite() = default;
    explicit cssBodyLite(cssBodyModel* model) { vInitLights(model); }
    ~cssBodyLite() override { vFreeLights(); }
    float fGetWeight() const override { return 0.0f; }

    int iLightCount() const { return static_cast<int>(ppLights.size()); }
    int iSpotCount() const { return static_cast<int>(ppSpotMeshes.size()); }
    bool bHasContent() const { return !ppLights.empty() || pBeamMesh || !ppSpotMeshes.empty(); }

    void vInitLights(cssBodyModel* model);
    static void vCountLights(cssBodyModel* model, int* count);
    void vFreeLights();
    void vUpdate(float dt, cssBodyTransform* body, cssBodyGenerator* generator);
    // Powering up or down: every light's drawn glow fades on its own by the
    // power rate each update, until it reaches its brightest or dimmest.
    void vSetPowerRate(float rate);
};
