// The world's race catalogues: the five races made when the world's objects
// are, each filled from its race file, and freed with them.
#include "game/world/worldraces.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "game/foundation/datawarning.h"
#include "game/players/playertable.h"
#include "game/shell/config/settings.h"
#include "platform/fs/fs.h"
#include "platform/profile/profile.h"

namespace {

// Owns one catalogue record per race and lends it out as a raw pointer. Loading frees the old set,
// checks each race file, fills a record from it and stores the record even when the file is
// refused. The players' prRace points into this array, so World_vLinkPlayerRaces has to run after
// each load, and freeing clears those pointers first.
std::unique_ptr<stcRace> s_apRaces[kRaceCount];

}  // namespace

const char* World_pcRaceName(int race) {
    const ScenarioSettings& names = g_Settings.Scenario;
    switch (race) {
        case 0: return names.GreenPlanet;
        case 1: return names.BluePlanet;
        case 2: return names.Ancients;
        case 3: return names.Aliens;
        case 4: return names.Aliens2;
        default: return "";
    }
}

int World_iModelDetail() {
    // The scale is turned round: setting 2 gives detail 0, 1 gives 1, and 0 or any other value
    // gives 2.
    switch (g_Settings.Object.object_types) {
        case 2: return 0;
        case 1: return 1;
        default: return 2;
    }
}

bool World_bCheckRaceCatalogue(const char* path, std::string& why) {
    why.clear();
    if (!path || !*path || !qel::fs::exists(path)) {
        why = "the file is missing";
        return false;
    }
    // A folder also passes the exists test, so it is told apart here to give a clearer reason.
    if (qel::fs::isDirectory(path)) {
        why = "it is a folder, not a file";
        return false;
    }
    std::vector<unsigned char> bytes;
    if (!qel::fs::readFile(path, bytes, kWorldRaceFileMax)) {
        why = "it cannot be read or is larger than " + std::to_string(kWorldRaceFileMax / 1024) + " KB";
        return false;
    }
    if (std::find(bytes.begin(), bytes.end(), static_cast<unsigned char>(0)) != bytes.end()) {
        why = "it holds a zero byte: it is damaged";
        return false;
    }
    // Four bytes are enough, since only a result of zero matters: names that do not fit are cut
    // short and still give a count above zero.
    char names[4];
    if (bytes.empty() || GetPrivateProfileSectionNamesA(names, sizeof names, path) == 0) {
        why = "it holds no [section]: it is damaged";
        return false;
    }
    return true;
}

int World_iLoadRaceCatalogues(const char* folder, int detail, float scale, cssStream* usedModels,
                              const std::function<void(int race)>& beforeRace) {
    // This also clears every player's prRace, so the players have no race until they are linked
    // again.
    World_vFreeRaceCatalogues();
    int loaded = 0;
    for (int race = 0; race < kRaceCount; ++race) {
        if (beforeRace) beforeRace(race);
        // Filled aside and stored last: until then World_prRace gives null for this race.
        auto catalogue = std::make_unique<stcRace>();
        catalogue->iRace = race;
        std::snprintf(catalogue->acRaceName, sizeof catalogue->acRaceName, "%s", World_pcRaceName(race));
        char path[512];
        std::snprintf(path, sizeof path, "%s\\%s", folder ? folder : ".", pcRaceCatalogueFile(race, detail));
        std::string why;
        if (World_bCheckRaceCatalogue(path, why)) {
            // Without a stream, or when its title cannot be skipped, the race is loaded from its
            // file alone by vLoadModels.
            if (usedModels && bSkipUsedModelsTitle(*usedModels))
                catalogue->vLoadCatalogue(*usedModels, path, scale);
            else
                catalogue->vLoadModels(path, scale);
            ++loaded;
        } else {
            // A refused race keeps its number, name and scale and is stored as well, so
            // World_prRace still finds it. It is not counted: one refusal among five races returns
            // 4.
            catalogue->fModelScale = scale;
            DataWarning(path, "%s: the race catalogue of %s is refused (%s): the race has no models", path,
                        catalogue->acRaceName, why.c_str());
        }
        s_apRaces[race] = std::move(catalogue);
    }
    return loaded;
}

void World_vFreeRaceCatalogues() {
    // The pointers are cleared before the records go, so that no player is left with a freed race.
    for (cssPlayer* p : aprPlayers)
        if (p) p->prRace = nullptr;
    for (auto& race : s_apRaces) race.reset();
    vFreeModelTables();
}

// Null for a number out of range, and also before loading and after freeing.
stcRace* World_prRace(int race) { return race >= 0 && race < kRaceCount ? s_apRaces[race].get() : nullptr; }

void World_vLinkPlayerRaces() {
    for (cssPlayer* p : aprPlayers)
        if (p) p->prRace = World_prRace(p->iRaceId);
}
