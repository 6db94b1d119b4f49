#include "game/models/object.h"

#include <cstring>
#include <string>

#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/models/effects.h"
#include "game/models/pod.h"
#include "game/models/reduce.h"
#include "game/models/sfx.h"
#include "game/models/submask.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/motion/worldtransform.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"

namespace {
constexpr const char* kSource = "game/models/object.cpp";
constexpr int kProfileMeshStates = 12;
constexpr int kObjectSaveVersion = 1;
constexpr size_t kPathLimit = 127;

// The preloaded-object list.
struct ObjList {
    std::vector<std::unique_ptr<cssObjMesh>> sets;
    int iRunning = 0;
};
ObjList& List() {
    static ObjList list;
    return list;
}

// The name without the models folder path and the backslash after it.
const char* pcWithoutModelsFolder(const char* name) {
    const char* folder = pcModelsFolder();
    const size_t n = std::strlen(folder);
    if (n && strncasecmp(name, folder, n) == 0 && name[n] == '\\') return name + n + 1;
    return name;
}

std::string sModelPath(const char* name) {
    std::string path = std::string(pcModelsFolder()) + "\\" + name;
    if (path.size() > kPathLimit) path.resize(kPathLimit);
    return path;
}

void vCopyName(char (&out)[32], const char* name) { std::snprintf(out, sizeof out, "%.31s", name ? name : ""); }
}  // namespace

ForcedLevelOfDetail g_ForcedLevelOfDetail;
int32_t cssObject::s_iLiveCount = 0;

const char* pcModelsFolder() {
    return g_Settings.models_directory[0] ? g_Settings.models_directory : "qeldata\\models";
}

// --- preloaded-object list ---------------------------------------------------

bool AddObjToList(cssObjMesh* set) {
    ObjList& l = List();
    StuffOut("AddObjToList() IN :: Name:%s", set->acName);
    for (const auto& s : l.sets)
        if (strcasecmp(s->acName, set->acName) == 0) {
            StuffOut("%d AddObjToList()    [%d][%s]Error Found existing obj, aborting...", static_cast<int>(l.sets.size()),
                     l.iRunning, set->acName);
            l.iRunning += 2;
            return false;
        }
    l.sets.emplace_back(set);
    return true;
}

void FreeObjList() {
    ObjList& l = List();
    int node = 0;
    const int count = static_cast<int>(l.sets.size());
    for (auto& s : l.sets) {
        StuffOut("Idx[%d][%d] FreeObjList()    [%d][%s]Deleting existing obj, aborting...", node++, count, l.iRunning,
                 s->acName);
        ++l.iRunning;
        s.reset();
    }
    l.sets.clear();
    l.iRunning = 0;
}

cssObjMesh* pFindObjInList(const char* path) {
    std::string name = pcWithoutModelsFolder(path);
    if (size_t dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    if (size_t slash = name.find('\\'); slash != std::string::npos) name = name.substr(slash + 1);
    for (const auto& s : List().sets) {
        if (strcasecmp(s->acName, name.c_str()) != 0) continue;
        const char* n = s->acName;
        switch (s->iKind) {
            case POD_KIND_PLAIN: PrintObjects("!  REF  [%s]        ", n); break;
            case POD_KIND_BOX: PrintObjects("!  BOX  [%s]", n); break;
            case POD_KIND_DAMAGE: PrintObjects("!DAMAGE [%s]", n); break;
            case POD_KIND_LOD: {
                const size_t len = std::strlen(n);
                const char c = len && n[len - 1] >= '0' && n[len - 1] <= '9' ? n[len - 1] : ' ';
                PrintObjects("! LOD %c [%s]", c, n);
                break;
            }
            default: break;
        }
        StuffOut("Found [%s], using preloaded object!", n);
        return s.get();
    }
    StuffOut("Not Found [%s] Loading from disk", name.c_str());
    return nullptr;
}

bool bIsObjListed(const cssObjMesh* set) {
    for (const auto& s : List().sets)
        if (s.get() == set) return true;
    return false;
}

int iObjListCount() { return static_cast<int>(List().sets.size()); }

cssObjMesh* cssObject::pLoadMeshSet(const char* modelFile, bool* listed, bool* fresh) {
    TraceOut(kSource, __LINE__, 1);
    *listed = false;
    if (fresh) *fresh = false;
    const char* name = pcWithoutModelsFolder(modelFile);
    if (strncasecmp(name, "DUST", 4) == 0) name = "dummy.pod";
    const std::string path = sModelPath(name);
    const bool optimise = g_Settings.Object.flag_optimize_loading != 0;
    if (optimise) {
        if (cssObjMesh* found = pFindObjInList(path.c_str())) {
            *listed = true;
            return found;
        }
    }
    auto* set = new cssObjMesh;
    set->Mesh_LoadPOD(path.c_str());
    if (optimise) *listed = AddObjToList(set);
    // The navigation markers of the ".adi" file and the decals placed by them
    // belong to the instance that asked: it reads them for a set loaded here
    // (bLoadModels), never for one shared from the list.
    if (fresh) *fresh = true;
    return set;
}

// --- construction ------------------------------------------------------------

void cssObject::vDefaults() {
    ++s_iLiveCount;
    pChildren = std::make_shared<std::vector<std::unique_ptr<cssObject>>>();
    pChildren2 = std::make_shared<std::vector<std::unique_ptr<cssObject>>>();
    pBoxes = std::make_shared<std::vector<stcOrientedBox>>();
    pNavigation = std::make_shared<cssNavigationData>();
}

void cssObject::vMakeStateObject(cssStates* base, const cssStatesObject* from) {
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
    TransformStateEntry* transforms[] = {&world, nullptr};
    RenderStateEntry* const* render = from ? from->ppRenderStates : nullptr;
    pStates = new cssStatesObject(from ? from->pBase : base, render, nullptr, nullptr, transforms);
}

cssObject::cssObject(const char* modelName, const D3DVECTOR& scale, cssStates* presets) {
    TraceOut(kSource, __LINE__, 1);
    CompanionLookupScope companions;
    vDefaults();
    rScale = scale;
    bLoadModels(modelName ? modelName : "", scale, presets);
    vFinish();
}

// The steps after the models are built: mesh names retokened, the effect
// sections of the ".sfx" file, every model's radius (the ref and box models
// among them), then "RefModelIndex" and "BoxModelIndex" with the oriented
// boxes (without a file there is no ref or box model).
void cssObject::vFinish() {
    vRetokenMeshNames();
    vObjectCompanionSteps(*this);
    for (int i = 0; i < iModels(); ++i) models[static_cast<size_t>(i)]->vComputeRadius();
    vReadRefAndBoxModels(*this);
}

bool cssObject::bLoadModels(const char* modelName, const D3DVECTOR& scale, cssStates* presets) {
    TraceOut(kSource, __LINE__, 1);
    vMakeStateObject(presets, nullptr);
    const char* name = pcWithoutModelsFolder(modelName);
    std::string base = name;
    if (size_t dot = base.find('.'); dot != std::string::npos) base.resize(dot);
    vCopyName(acName, base.c_str());
    // Each model line of the ".sfx" file is one model (its own mesh set and
    // reductions); without lines the model is the instance's own file.
    const bool optimise = g_Settings.Object.flag_optimize_loading != 0;
    // With "flag_optimize_loading" every set read from its file (not one
    // shared from the preloaded-object list) gives the instance its ".adi"
    // markers (the first file read wins) and has its decals placed by them.
    // Without it nothing reads the markers of ordinary instances.
    auto loadSet = [&](const char* file, bool shared, std::unique_ptr<cssObjMesh>& owned) {
        bool listed = false, fresh = !shared;
        cssObjMesh* set;
        if (optimise && shared) {
            set = pLoadMeshSet(file, &listed, &fresh);
        } else {
            set = new cssObjMesh;
            set->Mesh_LoadPOD(sModelPath(pcWithoutModelsFolder(file)).c_str());
        }
        if (optimise && fresh) {
            vReadADI(*this);
            vPlaceDamageDecals(*this, *set);
        }
        if (!listed) owned.reset(set);
        return set;
    };
    models.clear();
    const std::vector<std::string> lines = ReadInstanceModelLines(acName);
    if (lines.empty()) {
        std::unique_ptr<cssObjMesh> owned;
        cssObjMesh* set = loadSet(name, true, owned);
        std::unique_ptr<cssObjMesh> bySubname = MergeBySubname(*set);
        std::unique_ptr<cssObjMesh> byTexture = MergeByTexture(*bySubname);
        iModelCount = 1;
        models.push_back(std::make_unique<cssModel>(byTexture.get(), scale, pStates, false));
        models.emplace_back();  // the closing null entry
        return true;
    }
    // One entry per line and the closing null one; the models built stay
    // packed at the front, while the count keeps every line, also those that
    // load nothing.
    iModelCount = static_cast<int32_t>(lines.size());
    models.resize(lines.size() + 1);
    size_t built = 0;
    for (const std::string& text : lines) {
        const SfxModelLine line = ParseModelLine(text.c_str());
        if (!line.bLoad && !line.bOriginal) continue;
        // Stripping renames the set's submeshes: it works on a set of its own,
        // never on one shared through the preloaded-object list.
        std::unique_ptr<cssObjMesh> owned;
        cssObjMesh* set = loadSet(line.bLoad ? line.file.c_str() : name, !line.bStrip, owned);
        if (!line.bLoad && line.bOriginal && &text == &lines.front()) vMakeDebrisPieces(*this, *set);
        std::unique_ptr<cssObjMesh> step;
        cssObjMesh* at = set;
        if (line.bStrip && !(step = StripModel(*set))) continue;
        if (step) at = step.get();
        if (line.bSubname) {
            std::unique_ptr<cssObjMesh> next = MergeBySubname(*at);
            if (!next) continue;
            step = std::move(next);
            at = step.get();
        }
        if (line.bTexture) {
            std::unique_ptr<cssObjMesh> next = MergeByTexture(*at);
            if (!next) continue;
            step = std::move(next);
            at = step.get();
        }
        models[built++] = std::make_unique<cssModel>(at, scale, pStates, false);
    }
    return true;
}


cssObject::cssObject(const cssObject* source) {
    TraceOut(kSource, __LINE__, 1);
    vDefaults();
    if (!source) return;
    iModelCount = source->iModelCount;
    models.resize(static_cast<size_t>(iModelCount) + 1);
    std::memcpy(acName, source->acName, sizeof acName);
    std::memcpy(acOldName, source->acOldName, sizeof acOldName);
    rScale = source->rScale;
    iDrawFlag = source->iDrawFlag;
    iRenderFlag = source->iRenderFlag;
    pSource = source;
    pStates = new cssStatesObject(*source->pStates);
    for (int i = 0; i < source->iModels(); ++i)
        models[static_cast<size_t>(i)] = std::make_unique<cssModel>(*source->models[static_cast<size_t>(i)], pStates);
    bHasRefModel = source->bHasRefModel;
    if (source->pRefModel) pRefModel = std::make_unique<cssModel>(*source->pRefModel, pStates);
    bHasBoxModel = source->bHasBoxModel;
    if (source->pBoxModel) pBoxModel = std::make_unique<cssModel>(*source->pBoxModel, pStates);
    // Shared with the source; counted, so either may go first.
    pChildren = source->pChildren;
    pChildren2 = source->pChildren2;
    pBoxes = source->pBoxes;
    pNavigation = source->pNavigation;
    iCopiedWord = source->iCopiedWord;
    bOwnsChildren = bOwnsChildren2 = bOwnsBoxes = bOwnsMarkers = 0;
    for (int i = 0; i < iModels() && i < source->iModels(); ++i)
        models[static_cast<size_t>(i)]->vCopyEffects(*source->models[static_cast<size_t>(i)]);
}

cssObject::cssObject(const cssObjMesh& child, const D3DVECTOR& scale, const cssStatesObject* parentStates) {
    TraceOut(kSource, __LINE__, 1);
    vDefaults();
    rScale = scale;
    vMakeStateObject(nullptr, parentStates);
    vCopyName(acName, child.acName);
    vCopyName(acOldName, child.acOldName);
    iModelCount = 1;
    models.resize(2);
    std::unique_ptr<cssObjMesh> r = MergeBySubname(child);
    std::unique_ptr<cssObjMesh> t = MergeByTexture(*r);
    if (!t->submeshes.empty()) {
        PodSubmesh* first = t->submeshes[0];
        const int at = iGetBaseNameLength(first->acName);
        if (at > 0 && at < kPodNameSize) first->acName[at] = '_';
        char name[96];
        std::snprintf(name, sizeof name, "%sX_%s", t->acName, first->acName);
        PrintDebris("ren %s.adi %s.adi", acOldName, name);
        vCopyName(acName, name);
    }
    models[0] = std::make_unique<cssModel>(t.get(), scale, pStates, false);
    vFinish();
}

cssObject::~cssObject() {
    --s_iLiveCount;
    pChildren.reset();
    pChildren2.reset();
    models.clear();
    iModelCount = 0;
    pRefModel.reset();
    pBoxModel.reset();
    delete pStates;
    pStates = nullptr;
    pNavigation.reset();
    pBoxes.reset();
    StuffOut("*************************** cssObject::vFree(): OBJECT[%s]", acName);
}

// --- access ------------------------------------------------------------------

int cssObject::iModels() const {
    int n = 0;
    while (n < static_cast<int>(models.size()) && models[static_cast<size_t>(n)]) ++n;
    return n;
}

cssModel* cssObject::pGetModel(int index) const {
    if (index >= 0) return index < iModelCount && index < static_cast<int>(models.size()) ? models[static_cast<size_t>(index)].get() : nullptr;
    if (pBoxModel) return pBoxModel.get();
    if (pRefModel) return pRefModel.get();
    return models.empty() ? nullptr : models[0].get();
}

cssModel* cssObject::pGetRefModel() const { return pRefModel ? pRefModel.get() : pGetModel(0); }

cssModel* cssObject::pGetBoxModel() const {
    if (pBoxModel) return pBoxModel.get();
    return pGetRefModel();
}

cssModelLevel* cssObject::pGetLevel(int model, int level) const {
    if (model < 0) return nullptr;
    const cssModel* m = pGetModel(model);
    return m ? m->pGetLevel(level) : nullptr;
}

cssMesh* cssObject::pGetMesh(int model, int level, int mesh) const {
    const cssModelLevel* l = pGetLevel(model, level);
    return l ? l->pGetMesh(mesh) : nullptr;
}

void cssObject::vApplyStates(cssStates* cache) {
    ProfileSectionScope section(kProfileMeshStates);
    if (pStates) pStates->vApply(cache);
}

int cssObject::iAddToRenderList(cssRenderList* list, int index) {
    if (!iDrawFlag || !iRenderFlag || !list) return 0;
    const cssModel* model;
    if (g_ForcedLevelOfDetail.bOn && index < 0 && pBoxModel)
        model = pBoxModel.get();
    else if (index >= iModelCount)
        return 0;
    else
        model = pGetModel(index);
    if (!model || !model->iDrawFlag || !model->iDrawSwitch) return 0;
    int added = 0;
    for (const cssModelLevel* level : model->levels) {
        if (!level->iDrawFlag || !level->iDrawSwitch) continue;
        for (cssMesh* mesh : level->meshes)
            if (mesh->bDrawEnabled && mesh->bDrawVisible && list->iAdd(mesh) >= 0) ++added;
    }
    return added;
}

namespace {
// A part that must not be optimised, moving on its own under a parent: it is
// composed relative to the body's position (kept small, so that float
// precision far from the origin does not shake it) and placed afterwards.
bool bRelativePart(const cssMesh* m) {
    return m && (m->uFlags & SUBMASK_DONTOPTIMIZE) && m->pOwnTransform && m->pParentMesh;
}
}  // namespace

int cssObject::bUpdAliases(stcAliasUpdate* record, float timeStep) {
    cssModel* m = pGetModel(0);
    if (!m || m->effects.empty()) return 1;
    cssWorldTransform* body = record && record->prBody ? record->prBody->pMeshOwnerTransform() : nullptr;
    const D3DVECTOR t = body ? D3DVECTOR{body->WorldMatrix._41, body->WorldMatrix._42, body->WorldMatrix._43}
                             : D3DVECTOR{0, 0, 0};
    auto setBodyTranslation = [body](const D3DVECTOR& v) {
        body->WorldMatrix._41 = v.x;
        body->WorldMatrix._42 = v.y;
        body->WorldMatrix._43 = v.z;
    };
    auto moveParts = [m](const D3DVECTOR& by, float sign) {
        for (cssMeshAlias* a : m->effects) {
            if (!bRelativePart(a->pMesh)) continue;
            D3DMATRIX& own = a->pMesh->pOwnTransform->WorldMatrix;
            own._41 += sign * by.x;
            own._42 += sign * by.y;
            own._43 += sign * by.z;
        }
    };
    // Every relative part goes back to the body's frame first: a pass that
    // filters an effect out leaves its part as the last pass placed it, and
    // only then is the body's position added to all of them, once.
    moveParts(rPartsOffset, -1.0f);
    int result = 1;
    for (cssMeshAlias* a : m->effects) {
        const bool relative = body && a->pMesh && a->pMesh->iParent < 1 && bRelativePart(a->pMesh);
        if (relative) setBodyTranslation(D3DVECTOR{0, 0, 0});
        result &= a->bUpdAlias(timeStep, record) ? 1 : 0;
        if (relative) setBodyTranslation(t);
    }
    moveParts(t, 1.0f);
    rPartsOffset = t;
    return result;
}

void cssObject::vMoveModel(cssModel* model, const D3DVECTOR& o) {
    if (!model || (o.x == 0.0f && o.y == 0.0f && o.z == 0.0f)) return;
    auto moveBounds = [&o](cssSize& s) {
        if (!s.pSize) return;
        for (D3DVECTOR* v : {&s.pSize->rCentre, &s.pSize->rMin, &s.pSize->rMax}) {
            v->x -= o.x;
            v->y -= o.y;
            v->z -= o.z;
        }
    };
    for (cssModelLevel* level : model->levels) {
        for (cssMesh* mesh : level->meshes) {
            if (!mesh->pVTX) continue;
            mesh->pVTX->vTranslate(o);
            moveBounds(*mesh->pVTX);
            mesh->pVTX->fComputeRadius();
        }
        moveBounds(*level);
    }
    moveBounds(*model);
    model->vComputeRadius();
}

// The effects of the meshes carry the names that the ".sfx" sections use as
// keys; a model without effects has none to retoken.
// The effect sections of the ".sfx" file name meshes by their base name and
// the token of the highest effect-relevant bit of their flag word.
void cssObject::vRetokenMeshNames() {
    for (int i = 0; i < iModels(); ++i)
        for (cssMeshAlias* a : models[static_cast<size_t>(i)]->effects) {
            cssMesh* m = a->pMesh;
            if (!m || m->uFlags == 0 || !m->acName[0]) continue;
            uint32_t b = 2;
            for (uint32_t bit = 0x1000000; bit; bit >>= 1)
                if (m->uFlags & bit) {
                    b = bit;
                    break;
                }
            // The token's place; a name without a token has its first
            // character replaced.
            const int at = iGetBaseNameLength(m->acName);
            if (at >= 0 && at < static_cast<int>(sizeof m->acName) - 1)
                m->acName[at] = kSubmaskTokens[iMaskToTokenIndex(b)];
        }
}

// --- saved form ----------------------------------------------------------------

void cssObject::vSaveFrame(cssStream& s, bool references) {
    s << " " << static_cast<int32_t>(kObjectSaveVersion) << "\n";
    if (cssModel* m = pGetModel(0)) {
        if (references)
            m->vSaveReferences(s);
        else
            m->vSave(s);
    } else {
        // An instance without models writes an empty model record so that
        // its reader stays in step.
        s << " " << static_cast<int32_t>(1) << "\n";
    }
    s << "\"EOJ\"\n";
}

void cssObject::vLoadFrame(cssStream& s, bool references) {
    int32_t version = 0;
    s >> version;
    bCheckSaveVersion(version, kObjectSaveVersion);
    if (g_Settings.Scenario.flag_load_objects) {
        if (cssModel* m = pGetModel(0)) {
            if (references)
                m->vLoadReferences(s);
            else
                m->vLoad(s);
        } else {
            int32_t modelVersion = 0;
            s >> modelVersion;
        }
        char mark[8];
        s >> mark;
    } else {
        s.iFind("EOJ", STREAM_FIND_MOVE);
    }
}

void cssObject::vSave(cssStream& s) { vSaveFrame(s, false); }
void cssObject::vLoad(cssStream& s) { vLoadFrame(s, false); }
void cssObject::vSaveReferences(cssStream& s) { vSaveFrame(s, true); }
void cssObject::vLoadReferences(cssStream& s) { vLoadFrame(s, true); }
