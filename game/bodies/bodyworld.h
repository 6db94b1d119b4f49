// What the body code asks of the world above it: the world's models (and a
// loaded world's unit types) by name and the collision manager's pair test.
// The world installs both; without it no model is found and no pair is
// tested, so a body works alone.
#pragma once

#include "game/foundation/installed.h"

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
