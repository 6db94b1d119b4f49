// What the body code asks of the world above it: the world's models (and a
// loaded world's unit types) by name, the collision manager's pair test, the
// centring of the play area being loaded and the values the fog and the sky
// are placed by. The world installs them all; without it no model is found,
// no pair is tested, nothing is re-centred and the scenery takes the
// defaults, so a body works alone.
#pragma once

#include "game/foundation/installed.h"
#include "platform/math/d3dtypes.h"

class cssBodyModel;
class cssWorldTransform;
class cssUnitType;

// The world's model table searched by name, without regard to case (a
// whole model before any of its sub-objects); null when none is named so.
class BodyModelNames {
public:
    virtual ~BodyModelNames() = default;
    virtual const cssBodyModel* pFindModelByName(const char* name) { return nullptr; }
    // The unit type of that name and category among those of the world
    // being loaded (a saved world's own catalogue); null leaves the search
    // to the game data tables.
    virtual cssUnitType* pFindUnitTypeByName(const char* name, int category) { return nullptr; }
};
inline BodyModelNames& Body_ModelNames() { return qel::Installed<BodyModelNames>::get(); }

// The collision manager tests one pair at once, whatever the pass would
// skip (the force flag): what it finds goes into both bodies' contact and
// proximity lists. True when the first body then holds a contact with the
// second.
class BodyPairTests {
public:
    virtual ~BodyPairTests() = default;
    virtual bool bTestPair(cssWorldTransform* first, cssWorldTransform* second) { return false; }
};
inline BodyPairTests& Body_PairTests() { return qel::Installed<BodyPairTests>::get(); }

// The point of the scenario being loaded that was moved to the origin when
// its play area was centred on loading (zero when it was not). A mine
// field's box read from its record is taken less it.
class BodyLoadPlacement {
public:
    virtual ~BodyLoadPlacement() = default;
    virtual D3DVECTOR rPlayAreaOffset() { return D3DVECTOR(0.0f, 0.0f, 0.0f); }
};
inline BodyLoadPlacement& Body_LoadPlacement() { return qel::Installed<BodyLoadPlacement>::get(); }

// The world's fog density (0 or less: no fog; a density above 1 is set back
// to 1 in the world as it is read) and its world size factor, by which the
// view-attached fog and the star fields are placed, and its mist distance,
// at which a mist ring glows fully.
class BodySceneryValues {
public:
    virtual ~BodySceneryValues() = default;
    virtual float fFogDensity() { return 1.0f; }
    virtual float fWorldSizeFactor() { return 2.3f; }
    virtual float fMistDistance() { return 180000.0f; }
};
inline BodySceneryValues& Body_SceneryValues() { return qel::Installed<BodySceneryValues>::get(); }
