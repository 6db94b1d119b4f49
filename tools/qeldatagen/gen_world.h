// Stage of the data generator that writes the world definition "world.ini":
// the scenery classes of the sample worlds (a generated sun, two planets,
// three moons, 73 asteroids, a star-field layer, the default ring mist), the
// planet textures and the colours of the forty named materials.
#pragma once

#include "game/world/worlddefinition.h"
#include "tools/qel-pod/samples.h"

#include <cstdio>
#include <string>
#include <vector>

// The models of the asteroid rows: one file per row, named as the asteroids
// know the row (AsteroidRowModelName), each the sample rock of the row's
// rock number.
std::vector<podw::SampleModel> AsteroidRowSampleModels();
// The models of the fog and dust classes: a see-through shell and a
// see-through ring of dust (its "DUST" part).
const std::vector<podw::SampleModel>& SceneryClassSampleModels();

// The sample definition. The materials carry the catalogue's own colours;
// every model and texture it names is in the sample model archive. The
// asteroid shapes repeat at different scales, one class per slot of the
// generator's asteroid index table.
WorldDefinition SampleWorldDefinition();

// Writes "<dataRoot>\races\world.ini" with the game's writer and reads it back
// with the game's reader: false, with a message, when it cannot be written or
// does not read back as written.
bool GenWorldDefinition(const std::string& dataRoot);

// Loads every model the written file names from the data folder's model
// archive as the game would; each one missing or empty is added to
// `problems`, and so is an asteroid table whose rows are not the 73 the
// asteroids know by name, or a table without what a new world's default
// scenery looks up: a fog class, the three dust classes (each with its
// see-through "DUST" part), a sun, two planets, the mist ring of the default
// field and a star-field layer. True when there is none.
bool bCheckWorldDefinition(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
