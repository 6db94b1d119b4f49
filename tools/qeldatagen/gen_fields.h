// Stage of the data generator that writes the asteroid field presets: one
// parameter block of each version the game reads ("scenarios/fields/
// orbitparams1.txt" .. "orbitparams3.txt", text form): a string field in
// version 1, a box field in version 2 and a ring about a planet in
// version 3, each with a debris type of two asteroid rows.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/orbitgroup.h"

// A preset as the sample set holds it: its file, the version its block is
// written in, and the block.
struct SampleFieldPreset {
    std::string file;  // under the data folder
    int iVersion = kOrbitParamsVersion;
    OrbitParams params;
    std::vector<DebrisTypeEntry> debris;
};
const std::vector<SampleFieldPreset>& SampleFieldPresets();

// Writes every preset with the game's writer; false, with a message, when
// one cannot be written.
bool GenFieldPresets(const std::string& dataRoot);

// Reads every preset file back through the game's block reader: one that is
// refused, that does not write again to the same bytes in its version,
// whose values differ from the preset's (an older block's later values read
// at their defaults) or whose debris names a model that is no asteroid row
// of the world is added to `problems`. True when there is none.
bool bCheckFieldPresets(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
