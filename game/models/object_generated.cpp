// Model instances of generated models: effect cards and the star field.
#include <cstring>

#include "game/foundation/qelerror.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/reduce.h"

namespace {
constexpr const char* kSource = "game/models/object_generated.cpp";
}

bool cssObject::bBuildFromMeshSet(cssObjMesh& set, const D3DVECTOR& scale, cssStates* presets, bool grouping) {
    iModelCount = 1;
    models.clear();
    models.resize(1);
    vMakeStateObject(presets, nullptr);
    std::unique_ptr<cssObjMesh> r = MergeBySubname(set);
    models[0] = std::make_unique<cssModel>(r.get(), scale, pStates, grouping);
    return true;
}

cssObject::cssObject(int type, const char* name, const char* texture, uint32_t flags, int frames, int rows,
                     const D3DVECTOR& scale, cssStates* presets, const GeneratedSheets* sheets) {
    TraceOut(kSource, __LINE__, 1);
    vDefaults();
    rScale = scale;
    // The ".sfx" file of the name is held open here by the companion-file code.
    cssObjMesh set;
    if (!bGenerateMeshSet(set, name ? name : "", texture ? texture : "", type, flags, frames, rows, sheets)) {
        FatalError(kSource, __LINE__, ERR_MESSAGE, 0, "Generated model [%s]: unknown type %d", name ? name : "", type);
        vMakeStateObject(presets, nullptr);
        return;
    }
    std::snprintf(acName, sizeof acName, "%.31s", name ? name : "");
    bBuildFromMeshSet(set, scale, presets, false);
    vFinish();
}

cssObject::cssObject(StarFieldDescription& description) {
    TraceOut(kSource, __LINE__, 1);
    vDefaults();
    rScale = description.rScale;
    if (description.iType != GENERATED_STARFIELD) {
        vMakeStateObject(description.pPresets, nullptr);
        return;
    }
    cssObjMesh set;
    vGenerateStarField(set, description.acName, description.types, description.iStars, description.uFlags);
    std::snprintf(acName, sizeof acName, "%.31s", description.acName);
    bBuildFromMeshSet(set, description.rScale, description.pPresets, true);
    // Centred on model 0 (the radius is computed by the move).
    const D3DVECTOR centre = models[0]->rCentre();
    if (centre.x != 0.0f || centre.y != 0.0f || centre.z != 0.0f)
        for (int i = 0; i < iModels(); ++i) vMoveModel(models[static_cast<size_t>(i)].get(), centre);
    vRetokenMeshNames();
    // The frame animations of the big stars (their texture-frame effects) are
    // started here by the effect code from the star types; without effects
    // there are none.
}
