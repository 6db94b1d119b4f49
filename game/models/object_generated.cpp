// Model instances of generated models: effect cards and the star field.
#include <cstring>

#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/models/effects.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/reduce.h"
#include "game/models/sfx.h"

namespace {
constexpr const char* kSource = "game/models/object_generated.cpp";
}

bool cssObject::bBuildFromMeshSet(cssObjMesh& set, const D3DVECTOR& scale, cssStates* presets, bool grouping) {
    iModelCount = 1;
    models.clear();
    models.resize(2);  // model 0 and the closing null entry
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

namespace {
// The big star-type record that made a frame-animated star: its kind
// (lightning or star) and the number in its name, which counts the big types
// of that kind that made stars (the generator raises its name counter only
// after a type's last star, so a type of no stars takes no number).
const StarType* pStarTypeOf(const StarFieldDescription& d, bool lightning, int number) {
    for (int t = kFirstBigStarType; t < kStarTypeCount; ++t) {
        const StarType& st = d.types[t];
        if ((st.bLightning != 0) != lightning || static_cast<int>(st.fWeight) < 1) continue;
        if (number-- == 0) return &st;
    }
    return nullptr;
}
}  // namespace

// The texture frames of the big stars, from their star-type records: the
// sheet, a random first frame when the type asks for one, the frame rate;
// lightning flickers on and off (drawn or not, a rate from one of two ranges)
// and loops, stars play back and forth for ever. Draws come from the game
// stream, in effect order.
void cssObject::vStartStarFrames(const StarFieldDescription& d) {
    cssModel* m = pGetModel(0);
    if (!m) return;
    for (int n = 0; cssMeshAlias* a = m->pFindAliasByName(MESHALIAS_UV, nullptr, n); ++n) {
        auto* uv = static_cast<cssMeshAliasUV*>(a);
        cssMesh* mesh = uv->pMesh;
        if (!mesh || !uv->pHandler) continue;
        const char c = std::strlen(mesh->acName) > 4 ? mesh->acName[4] : 0;
        if (c < '0' || c > '9') continue;
        const bool lightning = mesh->acName[0] == 'L';
        const StarType* st = pStarTypeOf(d, lightning, c - '0');
        if (!st) continue;
        cssUVHandler& h = *uv->pHandler;
        const int frames = st->iFrames < 1 ? 1 : st->iFrames;
        const int rows = st->iRows < 1 ? 1 : st->iRows;
        h.total_frames = frames;
        h.end_frame = frames;
        h.total_rows = rows;
        h.frames_per_row = frames / rows < 1 ? 1 : frames / rows;
        h.current_frame = st->bRandomStart ? fGetRandomFloat(0.0f, static_cast<float>(frames)) : 0.0f;
        h.frame_rate = st->fFrameRate;
        if (lightning) {
            const int on = iGetRandomInt(0, 1);
            const float* range = st->fRateRange[on == 1 ? 0 : 1];
            h.frame_rate = fGetRandomFloat(range[0], range[1]);
            mesh->bDrawEnabled = on;
            uv->vSetMode(ALIASMODE_UV_LOOP);
        } else {
            uv->vSetMode(ALIASMODE_UV_FOREVER);
        }
        h.vUpdUV();
    }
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
    vObjectCompanionSteps(*this);
    vStartStarFrames(description);
    vReadRefAndBoxModels(*this);
}
