// The effect models the pooled effect bodies look up, built in code the way
// the sample data carries them: parts with two effects are holders.
//   beam:      "BEAM01".."BEAM04" billboards with attached bodies; 01..03
//              also translucent, 03 and 04 also frame animations;
//   shield:    "DOME01" frame animation and translucency;
//   explosion: "RING01" frame animation, "EXPL01" frame animation and
//              billboard, "LAMP01" light;
//   impact:    "IMPA01" frame animation and billboard;
//   scanner:   "CYLN01" cylinder, "CTIP01" and "CTIP02" caps, "SCAN01" and
//              "SCAN02" rings, all turning parts;
//   sphere:    "BLAS01" frame animation and translucency;
//   portal:    "GATE01" translucency (the colour the portal sets).
//   mine:      "MINE01", a plain box (the "Mine" table's first object).
#pragma once

#include "game/bodies/bodymodel.h"

// A node of a model that holds the effects of the given types.
BodyNode MakeHolderNode(const char* name, std::initializer_list<int> types, const D3DVECTOR& min,
                        const D3DVECTOR& max);

struct EffectModels {
    cssBodyModel beam;
    cssBodyModel shield;
    cssBodyModel explosion;
    cssBodyModel impact;
    cssBodyModel scanner;
    cssBodyModel sphere;
    cssBodyModel portal;
    cssBodyModel mine;
    EffectModels();
    // The model of a table of the effect objects (null for the others); in
    // the "Scanner" table entry 5 is the energy sphere; the "Portal" table
    // has entry 0.
    const cssBodyModel* pGet(int table, int index = 0) const;
};
// One set for the harness and the scenarios.
const EffectModels& SharedEffectModels();
