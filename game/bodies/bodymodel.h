// The model instance of a body as the body code sees it: the named nodes of
// the model with their alias types, and the lookups of components by alias
// tag and number.
//
// A node stands for one mesh of the model. Its name is the mesh's name up to
// its token character ("GUN01" for the part "GUN01!S01"); its alias types are
// those of the mesh effects the model made for the mesh. A mesh with two or
// more effects is a holder: its node answers for each of its children's
// types, so the lookups of a tag find it whichever of those types they ask
// for (the beam's "BEAM01" is both a billboard and a see-through part).
//
// Bodies take the adapter of their model instance (FromObject); tests may
// also make nodes by hand, giving a name and alias types: the counts of a tag
// take such a node by its name alone, and the typed lookups then leave a gap
// where its type differs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/models/effects.h"
#include "platform/math/d3dtypes.h"

class cssObjMesh;
class cssModel;
class cssObject;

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
    std::string name;                        // the mesh name up to its token
    int32_t iAliasType = MESHALIAS_NONE;     // the mesh's effect entry: none, its kind, or MESHALIAS_HOLDER
    // A body is attached to the node's mesh (billboards, turret parts).
    int32_t bHasBody = 0;
    BodyNodeEffect fx;
    int32_t iVertexCount = 0;
    D3DVECTOR rMin{0, 0, 0}, rMax{0, 0, 0};  // bounding box of the vertices
    float fGlow = 0.0f;                      // glow intensity (glow aliases)
    // The colour of a translucency node (red, green, blue): white until the
    // body gives it one (bColourSet), which the drawn mesh's material then
    // shows (a portal's green, a zone's colour).
    D3DVECTOR rColour{1.0f, 1.0f, 1.0f};
    int32_t bColourSet = 0;
    int32_t bEnabled = 1;
    uint32_t uDrawFlags = 1;                 // bit 0: drawn (set by the body), bit 1: visible
    int32_t bDebris = 0;                     // a debris piece of the model
    // A mesh with two effects is a holder: the types of the effects it holds,
    // in creation order. The component lookups look through it.
    std::vector<int32_t> aiHeldTypes;
    std::string partName;   // the whole mesh name ("GUN01!S01"); empty for a node made by hand
    int32_t iParent = -1;   // index of the parent node, -1 for none
    D3DVECTOR rPivot{0, 0, 0};
    // The barrel of a mesh with dummy points (a weapon mount's firing line):
    // from its pivot point (the first dummy point, else the box centre) to
    // its tip (the second), in the frame of the vertices. bHasTip is 0 for a
    // mesh without a tip.
    D3DVECTOR rBarrelPivot{0, 0, 0};
    D3DVECTOR rTip{0, 0, 0};
    int32_t bHasTip = 0;
    // The vertex positions of a booster-cap mesh ("BCAP"), in order: the
    // exhaust points take them in groups. Empty for other meshes.
    std::vector<D3DVECTOR> points;
    // The texture coordinates of a logo mesh ("LOGO"), u and v per vertex:
    // each body keeps its own, so that ships of one model show their own logos.
    std::vector<float> uv;
    uint32_t uMeshFlags = 0;  // the mesh's flag word (SUBMASK_*)
    // The mesh's point list (a parking berth's approach line) and its first
    // triangle (bHasTriangle 0 for a mesh without one), in the frame of the
    // vertices.
    std::vector<D3DVECTOR> markers;
    int32_t bHasTriangle = 0;
    D3DVECTOR arTriangle[3] = {};
    // The rotation limits of the transform effect on the node's mesh (the
    // arcs of a turret's parts): set when it has one; minimum, maximum and
    // start angles in radians (the start angles are where a turret part rests).
    int32_t bHasArcs = 0;
    D3DVECTOR rAngleMin{0, 0, 0}, rAngleMax{0, 0, 0}, rAngleInit{0, 0, 0};
    // The middle of each arc: the base angles a turret part swings through
    // on its way back to rest.
    D3DVECTOR rAngleMid{0, 0, 0};
    // Drawing only: the distance from the viewing camera to the mesh's
    // surface, and the render state the level-of-detail step gave (2: to be
    // drawn this frame).
    float fCameraDistance = 0.0f;
    int32_t iRenderState = 0;
    // Drawing only: the mesh of the body's own model instance that the node
    // stands for, and that mesh's entry in the model's effect list (a holder
    // for a mesh of two effects). Null for the nodes of a shared model and
    // of a body that draws no instance; the body binds them.
    cssMesh* pMesh = nullptr;
    cssMeshAlias* pEffect = nullptr;

    // The glow effect of the node's mesh (also one inside a holder); null
    // without one.
    cssMeshAliasGlow* pGlowEffect() const;
    // The translucency effect of the node's mesh (also one inside a
    // holder); null without one.
    cssMeshAliasTranslucent* pTranslucentEffect() const;
    // The colour given to the node goes to its translucency effect's
    // material, when the node reaches one and was given a colour.
    void vShowColour() const;

    // True when the node is of the type or holds an effect of it.
    bool bHasAliasType(int type) const;
};

// One group of a model's spot list: where a carrier puts the units it
// launches (kind 2 platforms, kind 3 spy satellites).
struct BodySpotGroup {
    int32_t iKind = 0;
    int32_t iCount = 0;  // as the model gives it; the points are what exists
    std::vector<D3DVECTOR> points;
};

class cssBodyModel {
public:
    std::string name;
    float fRadius = 1.0f;
    std::vector<BodyNode> nodes;
    std::vector<BodySpotGroup> spots;
    // The instance's other models (levels of detail 1, 2, ...), each with
    // its own nodes and radius; empty for an instance of one model.
    std::vector<cssBodyModel> otherModels;

    // How many models the instance has (at least 1).
    int iModels() const { return 1 + static_cast<int>(otherModels.size()); }
    // Model m of the instance (0: this one); null for a missing model.
    cssBodyModel* pGetModel(int m);
    // The box around every node's vertices; a cube of the radius for a model
    // without vertices.
    void vGetBox(D3DVECTOR& min, D3DVECTOR& max) const;

    // The nodes of a model instance as the game built it (model 0, after the
    // reader's fix-ups and the merges), with the types of its mesh effects.
    // Null for an instance without models. The radius is the reference
    // model's (else model 0's).
    static std::shared_ptr<cssBodyModel> FromObject(const cssObject& object);
    // The nodes of one model, every level in order.
    static std::shared_ptr<cssBodyModel> FromModel(const cssModel& model, const char* name);
    // The nodes of a mesh set as read, before any model is built from it:
    // one per submesh that is not a position, alias types from the effect
    // bits of its flag word as a model would make its effects.
    static std::shared_ptr<cssBodyModel> FromPod(const cssObjMesh& mesh, const char* name);
    // The alias type a node name gives: the effect of its token ("LITE01*S01"
    // glows, "HULL01_S01" has none); a name without a token (a node made by
    // hand) is guessed from its tag.
    static int32_t iAliasTypeForName(const char* name);

    // Binds the nodes of every model of this instance to the meshes and
    // effects of the same models of a drawn model instance (null: unbinds
    // them): node by node in the order FromModel made them, each only when
    // its part name is its mesh's. The number of nodes bound.
    int iBindInstance(const cssObject* instance);
    int iBindModel(cssModel* source);

    // The first node of the name (the name up to the token, or the whole part name).
    BodyNode* pFind(const std::string& nodeName);
    // The first node of the name that is of the alias type or holds it (any
    // node of the name for MESHALIAS_NONE).
    BodyNode* pFind(const std::string& nodeName, int type);
    // The first node whose part name begins with the prefix (case ignored).
    BodyNode* pFindPrefix(const char* prefix);
    int iIndexOf(const BodyNode* node) const;
    // The node of the model's first translucency effect (the first node that
    // is one or holds one); null without one.
    BodyNode* pFirstTranslucency();
    const BodyNode* pFirstTranslucency() const;
};

// "GUN01" .. "GUN09", "GUN10": the tag and the number.
std::string NumberedNodeName(const char* tag, int number);

// The component lookups, in model 0 of the instance or, with a model index,
// in that model (nothing for a missing model).
struct cssBodyComponentLookup {
    // Numbered nodes of the tag of the type (or holding it; a node made by
    // hand counts by its name), from number 1 on, until the first missing
    // number; without a tag every node of the type in order.
    static std::vector<BodyNode*> pprGetComponents(cssBodyModel* model, const char* tag, int type);
    // As above; nodes that do not carry the type leave a null entry and are
    // reported.
    static std::vector<BodyNode*> ppvGetTypedAliases(cssBodyModel* model, const char* tag, int type);
    // Node number n + 1 (n >= 0), or the first existing one (n < 0).
    static BodyNode* pvGetComponent(cssBodyModel* model, const char* tag, int type, int n);
    // Every node whose part name begins with the prefix (case ignored) and
    // whose flag word is 0 or shares a bit with the mask, in model order.
    static std::vector<BodyNode*> ppvGetMeshes(cssBodyModel* model, const char* prefix, uint32_t mask);

    static std::vector<BodyNode*> pprGetComponents(cssBodyModel* model, int index, const char* tag, int type) {
        return pprGetComponents(model ? model->pGetModel(index) : nullptr, tag, type);
    }
    static std::vector<BodyNode*> ppvGetTypedAliases(cssBodyModel* model, int index, const char* tag, int type) {
        return ppvGetTypedAliases(model ? model->pGetModel(index) : nullptr, tag, type);
    }
    static BodyNode* pvGetComponent(cssBodyModel* model, int index, const char* tag, int type, int n) {
        return pvGetComponent(model ? model->pGetModel(index) : nullptr, tag, type, n);
    }
    static std::vector<BodyNode*> ppvGetMeshes(cssBodyModel* model, int index, const char* prefix, uint32_t mask) {
        return ppvGetMeshes(model ? model->pGetModel(index) : nullptr, prefix, mask);
    }
};
