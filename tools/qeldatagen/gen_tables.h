// Stage of the data generator that makes the game data tables "dbf.res".
#pragma once

#include "game/tables/tables.h"

#include <string>

// The sample tables in memory: one of each component (a frame per unit
// class in use), a fighter and a space port for races 0 and 1 with their
// loadouts and levels of detail, the world objects (sun, planet, asteroids
// and a type for every other world model), no heroes. Races 2 to 4 are empty.
void BuildSampleTables(cssGameTables& tables);

// Writes every table of the set with the game's own table writers into a
// scratch folder, packs them into "<dataRoot>\dbf\dbf.res" (temporary name
// and rename) and reads the archive back as the game does at start-up. False,
// with a message on the standard error stream, when any step fails.
bool GenTablesArchive(const std::string& dataRoot);
