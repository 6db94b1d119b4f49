// Stage of the data generator that makes the game data tables "dbf.res".
#pragma once

#include "game/tables/tables.h"

#include <string>

// The sample tables in memory: the components of the roster (a frame per
// unit type in use, small and large engines, plants, shields and sensors; a
// blaster, a beam, a missile and a torpedo), the units of the sample roster
// for races 0 and 1 (fighter, space port, heavy fighter, destroyer) with their
// loadouts in mount order and levels of detail, then for race 0 the
// carriers (two carriers, a base, a shipyard, a troop transport and its
// pod), then for both races the rest of what the computer players build
// (gen_players.h), with the hero row of each race's hero design; the world
// objects (sun, planet, asteroids and a type for every other world model).
// Races 2 to 4 are empty.
void BuildSampleTables(cssGameTables& tables);

// Writes every table of the set with the game's own table writers into a
// scratch folder, packs them into "<dataRoot>\dbf\dbf.res" (temporary name
// and rename) and reads the archive back as the game does at start-up. False,
// with a message on the standard error stream, when any step fails.
bool GenTablesArchive(const std::string& dataRoot);
// The same for tables built elsewhere (the tests' broken sets).
bool bWriteTablesArchive(const cssGameTables& tables, const std::string& dataRoot);
