// Stage of the data generator that writes the race catalogues: the unit
// models of each race by catalogue section, as the world loads them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "game/players/race.h"

// The catalogue of race `race` (the same at every detail level): every
// section names models of the sample set. The "spaceport" and "stellar"
// scales are written doubled (the world halves them when it loads them); the
// "special" section holds a docking-station model (its name holds "sdck"),
// and the "fighter" section has a key after a gap, which the game never
// reads. The alien races get every section without a key.
stcRaceCatalogueText SampleRaceCatalogue(int race);

// The models the catalogues of races 0 and 1 name that the game reads (the
// keys before the first gap of each section).
std::vector<std::string> SampleCatalogueModels(int race);

// Writes the nine catalogues into "<dataRoot>\races" with the game's writer
// (temporary name and rename each). False, with a message, when one cannot
// be written.
bool GenRaceCatalogues(const std::string& dataRoot);

// Reads the nine written catalogues back with the game's reader and loads
// every model they give from the data folder's model archive as the game
// would: each problem (a key the reader refuses, a model missing from the
// archive, a catalogue that lists other models than written) is added to
// `problems`. True when there is none.
bool bCheckRaceCatalogues(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
