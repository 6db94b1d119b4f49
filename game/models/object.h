// Model instances: what a body, an effect or a weapon definition draws. An
// instance holds the models built from one model name (the "ref" and "box"
// models taken out of the list), its state object (whose world entry the body
// binds), oriented boxes, navigation markers and the debris pieces made from
// damage pieces, and the preloaded-object list through which instances share
// the mesh sets they were built from.
//
// A copy shares its source's debris pieces, oriented boxes and navigation
// data through counted ownership, so either may be destroyed first.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/models/generate.h"
#include "game/models/model.h"
#include "game/models/orientedbox.h"
#include "platform/math/d3dtypes.h"

class cssObjMesh;
class cssRenderList;
class cssStates;
class cssStatesObject;
class cssStream;
struct stcAliasUpdate;

// The forced level-of-detail switch of the internal tools: with the flag on
// and a negative index, instances draw their box model.
struct ForcedLevelOfDetail {
    int32_t bOn = 0;
    int32_t iIndex = 0;
};
extern ForcedLevelOfDetail g_ForcedLevelOfDetail;


// Navigation marker chains of an instance.
struct cssNavigationData {
    std::vector<std::vector<D3DVECTOR>> chains;
    std::vector<int32_t> types;
    std::vector<int32_t> lengths;
    int32_t iAddedMarkers = -1;
};

// What a star field instance is built from.
struct StarFieldDescription {
    int32_t iType = GENERATED_STARFIELD;
    char acName[32] = "STARFIELD";
    StarType types[kStarTypeCount];
    int32_t iStars = kDefaultStarCount;
    D3DVECTOR rScale{1.0f, 1.0f, 1.0f};
    cssStates* pPresets = nullptr;
    uint32_t uFlags = 0;
};

class cssObject {
public:
    // The instance this one was copied from; kept for the record only (it may
    // be gone: nothing reads through it).
    const cssObject* pSource = nullptr;
    char acName[32] = "";
    char acOldName[32] = "";
    D3DVECTOR rScale{1.0f, 1.0f, 1.0f};
    int32_t iModelCount = 0;
    std::vector<std::unique_ptr<cssModel>> models;  // iModelCount entries, packed; the rest null
    int32_t bHasRefModel = 0;
    std::unique_ptr<cssModel> pRefModel;
    int32_t bHasBoxModel = 0;
    std::unique_ptr<cssModel> pBoxModel;
    cssStatesObject* pStates = nullptr;  // owned
    int32_t iDrawFlag = 1;
    int32_t iRenderFlag = 2;
    int32_t bOwnsChildren = 1;
    std::shared_ptr<std::vector<std::unique_ptr<cssObject>>> pChildren;
    int32_t bOwnsChildren2 = 1;
    std::shared_ptr<std::vector<std::unique_ptr<cssObject>>> pChildren2;
    int32_t bOwnsBoxes = 1;
    std::shared_ptr<std::vector<stcOrientedBox>> pBoxes;
    int32_t iCopiedWord = 0;
    int32_t bOwnsMarkers = 1;
    std::shared_ptr<cssNavigationData> pNavigation;

    // From a model name: loads the model's mesh sets (through the
    // preloaded-object list when "flag_optimize_loading" is set), reduces them
    // and builds the models; `presets` is the base table of the state object.
    cssObject(const char* modelName, const D3DVECTOR& scale, cssStates* presets);
    // A copy of another instance (null: an instance with nothing).
    explicit cssObject(const cssObject* source);
    // A generated model of type 0 to 7 (effect and weapon cards, scenery);
    // any other type gives an instance without models.
    cssObject(int type, const char* name, const char* texture, uint32_t flags, int frames, int rows,
              const D3DVECTOR& scale, cssStates* presets, const GeneratedSheets* sheets = nullptr);
    // The star field (type 8); the directions drawn for the last star of each
    // big type are written back into the description.
    explicit cssObject(StarFieldDescription& description);
    // One debris piece of a child mesh set.
    cssObject(const cssObjMesh& child, const D3DVECTOR& scale, const cssStatesObject* parentStates);
    virtual ~cssObject();
    cssObject(const cssObject&) = delete;
    cssObject& operator=(const cssObject&) = delete;

    int iModels() const;  // the models up to the first null entry
    cssModel* pGetModel(int index) const;
    cssModel* pGetRefModel() const;
    cssModel* pGetBoxModel() const;
    cssModelLevel* pGetLevel(int model, int level) const;
    cssMesh* pGetMesh(int model, int level, int mesh) const;

    void vApplyStates(cssStates* cache);
    // Adds the drawable meshes of one model; the number of meshes added.
    int iAddToRenderList(cssRenderList* list, int model);
    // Runs the mesh effects of model 0; the AND of their results (1 with none).
    int bUpdAliases(stcAliasUpdate* record, float timeStep);
    // Moves every vertex and bound of the model by minus the offset.
    void vMoveModel(cssModel* model, const D3DVECTOR& offset);
    void vRetokenMeshNames();

    virtual void vLoad(cssStream& s);
    virtual void vSave(cssStream& s);
    virtual void vLoadReferences(cssStream& s);
    virtual void vSaveReferences(cssStream& s);

    // The loader with sharing: a listed mesh set (owned by the list), or a
    // new one that the caller owns unless *listed is set. *fresh (when asked)
    // tells a set read from its file now from one found in the list.
    static cssObjMesh* pLoadMeshSet(const char* modelFile, bool* listed, bool* fresh = nullptr);

    static int32_t s_iLiveCount;

private:
    void vDefaults();
    void vMakeStateObject(cssStates* base, const cssStatesObject* from);
    bool bLoadModels(const char* name, const D3DVECTOR& scale, cssStates* presets);
    bool bBuildFromMeshSet(cssObjMesh& set, const D3DVECTOR& scale, cssStates* presets, bool grouping);
    void vFinish();
    void vStartStarFrames(const StarFieldDescription& description);
    void vSaveFrame(cssStream& s, bool references);
    void vLoadFrame(cssStream& s, bool references);

    // The body position that the relative parts' own transforms carry since
    // the last effect pass (see bUpdAliases); none while they are unplaced.
    D3DVECTOR rPartsOffset{0.0f, 0.0f, 0.0f};
};

// The preloaded-object list: mesh sets loaded once per world and shared by
// every instance of the same model name. The list owns what it holds.
// False (and the set stays with the caller) when a set of that name is listed.
bool AddObjToList(cssObjMesh* meshSet);
void FreeObjList();
// The listed set of the model file "<models folder>\<name>.pod"; null when none.
cssObjMesh* pFindObjInList(const char* path);
bool bIsObjListed(const cssObjMesh* meshSet);
int iObjListCount();

