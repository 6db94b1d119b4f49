// Models and model levels: one model is built from one mesh set; its
// submeshes become meshes gathered into levels. The model keeps bounds over
// all its geometry, two draw switches, totals, and a state set that links the
// model instance's states to its meshes'.
//
// The state chain is: the instance's state object, the model's set, the
// level's set, the mesh's set. The model's and the levels' sets carry no
// entries, so a mesh's set names the instance's state object as its owner:
// applying a mesh's set sends exactly what the whole chain would.
//
// Mesh effects (glow, translucency, texture frames, transforms, billboards,
// lights) are made from each mesh's effect flags when the model is built; a
// copy takes its effects' settings from the source's.
#pragma once

#include <cstdint>
#include <vector>

#include "game/models/mesh.h"
#include "game/models/vtx.h"

class cssObjMesh;
class cssMeshAlias;
class cssStatesObject;
class cssStatesSet;
class cssStates;
class cssStream;
struct stcAliasUpdate;

class cssModelLevel : public cssSize {
public:
    char acName[32] = "";
    int32_t iDrawFlag = 1;
    int32_t iDrawSwitch = 2;
    std::vector<cssMesh*> meshes;  // owned
    cssStatesSet* pStates = nullptr;  // owned; no entries of its own
    int32_t iTotalVertices = 0;
    int32_t iTotalIndices = 0;

    cssModelLevel() = default;
    ~cssModelLevel();
    cssModelLevel(const cssModelLevel&) = delete;
    cssModelLevel& operator=(const cssModelLevel&) = delete;

    int iMeshCount() const { return static_cast<int>(meshes.size()); }
    cssMesh* pGetMesh(int index) const;
    void vApplyStates(cssStates* cache);
    // Bounds and radius over the meshes' buffers; totals.
    void vComputeBoundsAndTotals();
};

class cssModel : public cssSize {
public:
    char acName[32] = "";
    int32_t iDrawFlag = 1;
    int32_t iDrawSwitch = 2;
    std::vector<cssModelLevel*> levels;  // owned
    cssStatesSet* pStates = nullptr;     // owned; no entries of its own
    std::vector<cssMeshAlias*> effects;  // owned, creation order
    int32_t iTotalVertices = 0;
    int32_t iTotalIndices = 0;
    cssStatesObject* pStateObject = nullptr;  // the instance's (not owned)

    // Builds the model from the mesh set at the scale; `grouping` splits the
    // submeshes into levels by type name (after sorting them by name).
    cssModel(cssObjMesh* meshSet, const D3DVECTOR& scale, cssStatesObject* owner, bool grouping);
    // A copy for another model instance whose state object is `owner`.
    cssModel(const cssModel& source, cssStatesObject* owner);
    virtual ~cssModel();
    cssModel(const cssModel&) = delete;
    cssModel& operator=(const cssModel&) = delete;

    int iLevelCount() const { return static_cast<int>(levels.size()); }
    cssModelLevel* pGetLevel(int index) const;
    cssMesh* pGetMeshAt(int level, int mesh) const;
    // The n-th mesh (from 0, levels then meshes in order) whose flag word is 0
    // or shares a bit with the mask and whose name begins with the prefix
    // (case ignored; null or empty: any).
    cssMesh* pFindMesh(const char* prefix, uint32_t mask, int n) const;
    cssMeshAlias* pFindAlias(int type, const cssMesh* mesh) const;
    cssMeshAlias* pFindAliasByName(int type, const char* prefix, int n) const;
    // Runs every effect; the AND of their results (1 with none).
    int bUpdAliases(stcAliasUpdate* record, float timeStep);
    // Takes the settings of the source's effects, entry by entry.
    void vCopyEffects(const cssModel& source);
    // Nearest distance from the origin to a triangle and farthest vertex distance.
    void vScanTriangles(float* nearest, float* farthest) const;
    // The radius: the farthest vertex from the model's centre.
    void vComputeRadius();
    void vApplyModelStates(cssStates* cache);
    void vApplyStatesWithOwner(cssStates* cache);

    // The saved form: the model's effects in list order.
    virtual void vLoad(cssStream& s);
    virtual void vSave(cssStream& s);
    virtual void vLoadReferences(cssStream& s);
    virtual void vSaveReferences(cssStream& s);

    static int32_t s_iLiveCount;

private:
    void vHierarchyPass();
    void vCreateEffects();
    void vDeleteEffects();
    void vComputeTotalsAndBounds();
};
