// Stage of the data generator that checks the sample roster: every sample
// unit's model is read from the generated "models\pod.res" the way the game
// reads it (the archive road with every per-model fix-up), built into a model
// with its mesh effects, and its components are counted as the body code
// looks them up: numbered nodes of a tag ("GUN01", "GUN02", ... until the
// first missing number) of one alias type, and the exhaust-cap mesh by name.
#pragma once

#include "tools/qeldatagen/roster.h"

#include <string>
#include <vector>

class cssObjMesh;

// The components a loaded mesh set gives its body.
SampleComponents CountComponents(cssObjMesh& meshSet);

// One line per component the unit needs and its model lacks:
// "<unit> (<model>.pod): <count> <component> found, <needed> needed".
std::vector<std::string> MissingComponents(const SampleUnit& unit, const SampleComponents& found);

// Checks every unit of the roster against "<dataRoot>/models/pod.res" and
// prints one line per unit with its counts to `report` (may be null). False,
// with the problems (a missing model or component, each naming the unit), when
// any unit falls short.
bool bCheckRoster(const std::string& dataRoot, const std::vector<SampleUnit>& units, std::vector<std::string>& problems,
                  FILE* report);
// Every unit of the sample roster (races 0 and 1).
std::vector<SampleUnit> SampleRosterUnits();
