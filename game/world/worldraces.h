// The world's five race catalogues: made and filled when the world's objects
// are created, freed with them. Each player of a world points to the
// catalogue of its race.
#pragma once

#include <functional>

class cssStream;

#include <string>

#include "game/players/race.h"

// The model scale the world hands the loaders.
constexpr float kWorldModelScale = 1.0f;
// The model detail level of races 0 and 1 (0 min, 1 med, 2 max) by the
// "object_types" setting of "Object": 2 the min files, 1 the med files,
// any other value the max files.
int World_iModelDetail();

// The largest catalogue file the world reads.
constexpr size_t kWorldRaceFileMax = size_t(1) << 20;

// A race's name from the settings' five race names: race 0 "GreenPlanet",
// race 1 "BluePlanet", races 2 to 4 "Ancients", "Aliens", "Aliens2"; ""
// outside 0..4.
const char* World_pcRaceName(int race);

// Whether a race catalogue can be read: a file (not a folder) of at most
// kWorldRaceFileMax bytes, without a zero byte, holding at least one
// [section]. False with the reason otherwise.
bool World_bCheckRaceCatalogue(const char* path, std::string& why);

// Makes the five catalogues (freeing any made before) and fills each with
// every model of its race file in `folder` (races 0 and 1 at the detail
// level). A missing or damaged file is refused with a message naming it:
// that race has no models, the others load. A key naming no plain model
// file gets a placeholder (the race loader's rule). The number of races
// whose file was read.
// With a used-model list (a scenario's catalogue usage member, standing at
// the first race's title), each race loads only what its part names.
// `beforeRace`, when given, is called with each race's number before its
// catalogue is read (the loading screen's lines, an archive to open).
int World_iLoadRaceCatalogues(const char* folder, int detail, float scale, cssStream* usedModels = nullptr,
                              const std::function<void(int race)>& beforeRace = {});
// Frees the five catalogues and the world model tables.
void World_vFreeRaceCatalogues();
// The catalogue of a race; null outside 0..4 and while none is made.
stcRace* World_prRace(int race);
// Points every player of the table to the catalogue of its race.
void World_vLinkPlayerRaces();
