/*
 * Builds small effect models as plain data, with node names, effect types and bounding boxes but
 * no meshes. The constructor fills one model per effect through MakeHolderNode, and pGet maps a
 * table number and an index to one of them. The pointers it returns lead into the EffectModels
 * object, so that object must outlive their use. SharedEffectModels offers one constant set for
 * callers that need no copy of their own.
 */
#include "game/bodies/testing/effectmodels.h"

#include "game/bodies/bodyservices.h"

BodyNode MakeHolderNode(const char* name, std::initializer_list<int> types, const D3DVECTOR& min,
                        const D3DVECTOR& max) {
    BodyNode n;
    n.name = name;
    n.aiHeldTypes.assign(types.begin(), types.end());
    // A single type becomes the node's own alias: {MESHALIAS_LIGHT} gives a light node with an
    // empty held list. Two types, as for "BEAM01", give a MESHALIAS_HOLDER node that keeps both in
    // aiHeldTypes.
    n.iAliasType = n.aiHeldTypes.size() == 1 ? n.aiHeldTypes[0] : MESHALIAS_HOLDER;
    // Cleared only after the alias was taken from entry 0.
    if (n.aiHeldTypes.size() == 1) n.aiHeldTypes.clear();
    n.rMin = min;
    n.rMax = max;
    return n;
}

EffectModels::EffectModels() {
    beam.name = "BEAM01";
    beam.fRadius = 1.0f;
    beam.nodes = {MakeHolderNode("BEAM01", {MESHALIAS_BILLBOARD, MESHALIAS_TRANSLUSCENT}, {-0.15f, -0.01f, -5.0f},
                                 {0.15f, 0.01f, 5.0f}),
                  MakeHolderNode("BEAM02", {MESHALIAS_BILLBOARD, MESHALIAS_TRANSLUSCENT}, {-0.6f, -0.6f, 0.0f},
                                 {0.6f, 0.6f, 0.0f}),
                  MakeHolderNode("BEAM03", {MESHALIAS_BILLBOARD, MESHALIAS_TRANSLUSCENT, MESHALIAS_UV},
                                 {-0.75f, -0.75f, 0.0f}, {0.75f, 0.75f, 0.0f}),
                  MakeHolderNode("BEAM04", {MESHALIAS_BILLBOARD, MESHALIAS_UV}, {-0.5f, -0.5f, 0.0f},
                                 {0.5f, 0.5f, 0.0f})};
    // Set after the list is assigned, since the assignment replaces all nodes and MakeHolderNode
    // has no argument for this flag.
    for (BodyNode& n : beam.nodes) n.bHasBody = 1;
    shield.name = "SHLD01";
    shield.nodes = {MakeHolderNode("DOME01", {MESHALIAS_UV, MESHALIAS_TRANSLUSCENT}, {-1, -1, 0}, {1, 1, 0.5f})};
    explosion.name = "EXPL01";
    explosion.nodes = {MakeHolderNode("RING01", {MESHALIAS_UV}, {-1, -1, -0.15f}, {1, 1, 0.15f}),
                       MakeHolderNode("EXPL01", {MESHALIAS_UV, MESHALIAS_BILLBOARD}, {-1, -1, 0}, {1, 1, 0}),
                       MakeHolderNode("LAMP01", {MESHALIAS_LIGHT}, {}, {})};
    impact.name = "IMPA01";
    impact.nodes = {MakeHolderNode("IMPA01", {MESHALIAS_UV, MESHALIAS_BILLBOARD}, {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0})};
    scanner.name = "SCAN01";
    // The boxes fit together along z: the cylinder runs from -10 to 10, the caps cover its last
    // half unit at either end, and the rings reach 1.1 across where the cylinder reaches 1, so
    // they stand slightly outside it.
    scanner.nodes = {MakeHolderNode("CYLN01", {MESHALIAS_TRANSFORM}, {-1, -1, -10}, {1, 1, 10}),
                     MakeHolderNode("CTIP01", {MESHALIAS_TRANSFORM}, {-1, -1, 9.5f}, {1, 1, 10}),
                     MakeHolderNode("CTIP02", {MESHALIAS_TRANSFORM}, {-1, -1, -10}, {1, 1, -9.5f}),
                     MakeHolderNode("SCAN01", {MESHALIAS_TRANSFORM}, {-1.1f, -1.1f, -0.1f}, {1.1f, 1.1f, 0.1f}),
                     MakeHolderNode("SCAN02", {MESHALIAS_TRANSFORM}, {-1.1f, -1.1f, -0.1f}, {1.1f, 1.1f, 0.1f})};
    for (BodyNode& n : scanner.nodes) n.bHasBody = 1;
    sphere.name = "SPHR01";
    sphere.nodes = {MakeHolderNode("BLAS01", {MESHALIAS_UV, MESHALIAS_TRANSLUSCENT}, {-1, -1, 0}, {1, 1, 0})};
    portal.name = "PORT01";
    portal.fRadius = 1.0f;
    portal.nodes = {MakeHolderNode("GATE01", {MESHALIAS_TRANSLUSCENT}, {-1, -1, -0.05f}, {1, 1, 0.05f})};
    mine.name = "MINE01";
    mine.fRadius = 10.0f;
    mine.nodes = {MakeHolderNode("MINE01", {MESHALIAS_NONE}, {-8, -8, -8}, {8, 8, 8})};
}

// The index matters only for the scanner, portal and mine tables. In the scanner table 0 and 1
// give the scanner, 5 the sphere, and 2 to 4 null; the shield, impact, explosion and beam tables
// give their one model for any index.
const cssBodyModel* EffectModels::pGet(int table, int index) const {
    switch (table) {
        case BodyEffects::MODEL_SCANNER: return index == 5 ? &sphere : (index <= 1 ? &scanner : nullptr);
        case BodyEffects::MODEL_SHIELD: return &shield;
        case BodyEffects::MODEL_IMPACT: return &impact;
        case BodyEffects::MODEL_EXPLOSION: return &explosion;
        case BodyEffects::MODEL_BEAM: return &beam;
        case BodyEffects::MODEL_PORTAL: return index == 0 ? &portal : nullptr;
        case BodyEffects::MODEL_MINE: return index == 0 ? &mine : nullptr;
        default: return nullptr;
    }
}

const EffectModels& SharedEffectModels() {
    // Built on the first call and kept until the program ends, so pointers from pGet stay good
    // between tests.
    static const EffectModels models;
    return models;
}
