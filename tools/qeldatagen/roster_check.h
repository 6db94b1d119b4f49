// Stage of the data generator that checks the sample roster: every sample
// unit's model is read from the generated "models\pod.res" the way the game
// reads it (the archive road with every per-model fix-up), built into a model
// with its mesh effects, and its components are counted by the body code's
// own model adapter and lookups (cssBodyModel, cssBodyComponentLookup):
// numbered nodes of a tag ("GUN01", "GUN02", ... until the first missing
// number) of one alias type, and the exhaust-cap mesh by name.
#pragma once

#include "game/models/pod.h"
#include "game/tables/tables.h"
#include "tools/qeldatagen/roster.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class cssBodyModel;
class cssModel;
class cssObject;
struct BigFileArchive;

// The game's model reader set up on a data folder for the time it lives: the
// folder's models archive open, its ".sfx" files read, the settings restored
// afterwards. Model instances are made as the game makes them (the archive
// road with every per-model fix-up, the merges, the companion file). The
// textures the models name are counted and not loaded, unless
// `deviceTextures` is set: then they go to the running device's texture
// table, found in the open archive, as the game loads them.
class ModelReader {
public:
    explicit ModelReader(const std::string& dataRoot, bool deviceTextures = false);
    ~ModelReader();
    ModelReader(const ModelReader&) = delete;
    ModelReader& operator=(const ModelReader&) = delete;
    // The instance of "name.pod", or null with the reason.
    std::unique_ptr<cssObject> pLoad(const std::string& file, std::string& why) const;
    std::string problem;  // set when the archive cannot be opened

private:
    struct NoTextures final : PodTextureRegistry {
        int iAddTexture(const char*, int) override { return 1; }  // no device here
    };
    NoTextures textures;
    PodTextureRegistry* savedRegistry = nullptr;
    struct Saved;
    std::unique_ptr<Saved> saved;
    BigFileArchive* archive = nullptr;
};

// The tables of "<dataRoot>/dbf/dbf.res", read as the start-up reads them
// (unpacked into a scratch folder that goes again); `problem` names the
// archive when it cannot be read.
struct SampleTables {
    cssGameTables tables;
    std::string problem;
    explicit SampleTables(const std::string& dataRoot);
    ~SampleTables();
    SampleTables(const SampleTables&) = delete;
    SampleTables& operator=(const SampleTables&) = delete;
};

// The components a model gives its body, as the body's components collect
// them from the model's adapter.
SampleComponents CountComponents(const cssModel& model);
SampleComponents CountComponents(cssBodyModel& model);
// Numbered nodes "TAG01", "TAG02"... of the alias type, until the first
// missing number (a mesh with two effects answers for each).
int iCountNodes(const cssModel& model, const char* tag, int type);

// One line per component the unit needs and its model lacks:
// "<unit> (<model>.pod): <count> <component> found, <needed> needed", and one
// when its loadout holds more weapons than the model has mounts.
std::vector<std::string> MissingComponents(const SampleUnit& unit, const SampleComponents& found);

// Checks every unit of the roster against "<dataRoot>/models/pod.res" and
// prints one line per unit with its counts to `report` (may be null). False,
// with the problems (a missing model or component, each naming the unit), when
// any unit falls short.
bool bCheckRoster(const std::string& dataRoot, const std::vector<SampleUnit>& units, std::vector<std::string>& problems,
                  FILE* report);
// Checks every effect model against its needs in the same way.
bool bCheckEffectModels(const std::string& dataRoot, const std::vector<SampleEffectModel>& models,
                        std::vector<std::string>& problems, FILE* report);
// Every unit of the sample roster (races 0 and 1).
std::vector<SampleUnit> SampleRosterUnits();
