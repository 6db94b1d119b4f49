// The model instance of a body as the body code sees it: the named nodes of
// the model with their alias type, and the lookups of components by alias
// tag and number.
//
// This is the small adapter the body code needs until the model instances of
// the model library carry mesh aliases: it is built from a loaded POD mesh
// set (its submesh names) or by hand in tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/models/effects.h"
#include "platform/math/d3dtypes.h"

class cssObjMesh;

// Alias types of a model node: MESHALIAS_* of the mesh effects.
const char* pcMeshAliasName(int type);

// The running state of a node's effects as the effect bodies drive them: the
// frame animation (state, frame window, direction, finished flag), the
// translucency (state, current value and its limits) and, for a billboard,
// the mesh offset and the scale of the body attached to its mesh.
struct BodyNodeEffect {
    int32_t iUVState = 0;
    int32_t iFrame = 0;
    int32_t iFrameStart = 0;
    int32_t iFrameEnd = 15;
    int32_t iDirection = 1;  // 1 forwards, -1 backwards
    int32_t bFinished = 1;
    int32_t iTransState = 0;
    float fValue = 1.0f;
    float fLow = 0.0f;
    float fHigh = 1.0f;
    int32_t iDisplayMask = 0;
    D3DVECTOR rMeshOffset{0, 0, 0};
    D3DVECTOR rBodyScale{1, 1, 1};
    float fUVScale = 1.0f;  // the texture coordinate along a beam, rewritten every frame
    int32_t bLight = 0;     // a light alias switched on
    float fLightRange = 0.0f;
};

struct BodyNode {
    std::string name;
    int32_t iAliasType = MESHALIAS_NONE;
    // A mesh with two effects is a holder: the types of the effects it holds,
    // in creation order. The component lookups look through it.
    std::vector<int32_t> aiHeldTypes;
    // A body is attached to the node's mesh (billboards, turret parts).
    int32_t bHasBody = 0;
    BodyNodeEffect fx;
    // True when the node is of the type or holds an effect of it.
    bool bHasAliasType(int type) const;
    int32_t iVertexCount = 0;
    D3DVECTOR rMin{0, 0, 0}, rMax{0, 0, 0};  // bounding box of the vertices
    float fGlow = 0.0f;                      // glow intensity (glow aliases)
    int32_t bEnabled = 1;
    uint32_t uDrawFlags = 1;                 // bit 0: drawn
    int32_t bDebris = 0;                     // a debris piece of the model
};

class cssBodyModel {
public:
    std::string name;
    float fRadius = 1.0f;
    std::vector<BodyNode> nodes;

    // The nodes of a loaded mesh set: one per submesh, alias type by its tag.
    static std::shared_ptr<cssBodyModel> FromPod(const cssObjMesh& mesh, const char* name);
    // The alias type a node name's tag gives.
    static int32_t iAliasTypeForName(const char* name);

    BodyNode* pFind(const std::string& nodeName);
    // The first node whose name begins with the prefix (case ignored).
    BodyNode* pFindPrefix(const char* prefix);
};

// "GUN01" .. "GUN09", "GUN10": the tag and the number.
std::string NumberedNodeName(const char* tag, int number);

// The component lookups. The model index is 0 (one level in this adapter).
struct cssBodyComponentLookup {
    // Numbered nodes of the tag and type, from number 1 on, until the first
    // missing number; without a tag every node of the type in order.
    static std::vector<BodyNode*> pprGetComponents(cssBodyModel* model, const char* tag, int type);
    // As above; nodes of another type leave a null entry and are reported.
    static std::vector<BodyNode*> ppvGetTypedAliases(cssBodyModel* model, const char* tag, int type);
    // Node number n + 1 (n >= 0), or the first existing one (n < 0).
    static BodyNode* pvGetComponent(cssBodyModel* model, const char* tag, int type, int n);
};
