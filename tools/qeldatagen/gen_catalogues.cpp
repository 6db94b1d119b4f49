/*
 * Builds the race catalogues, lists of model files keyed by slot within each section, writes them
 * to nine files and checks them by loading them back. One function assembles a race's catalogue in
 * memory; the writer saves it, and a second function flattens it into the model list a reader
 * should end up with. The check runs the game's loader on each file and compares its result with
 * that list, so writer and check must map file numbers to races identically.
 */
#include "tools/qeldatagen/gen_catalogues.h"

#include "game/models/object.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_players.h"
#include "tools/qeldatagen/roster.h"
#include "tools/qeldatagen/roster_check.h"

#include <cstdio>
#include <cstring>

namespace {

// Gives -1 for a name that matches no section; the catalogue builder then leaves that roster unit
// out.
int iSectionOf(const char* name) {
    for (int section = 0; section < kRaceSectionCount; ++section)
        if (std::strcmp(kRaceSectionNames[section], name) == 0) return section;
    return -1;
}

}  // namespace

stcRaceCatalogueText SampleRaceCatalogue(int race) {
    stcRaceCatalogueText catalogue;
    // Other races get a catalogue without entries, which is still written to their files.
    if (race != 0 && race != 1) return catalogue;
    auto add = [&catalogue](int section, const char* model, int key = -1) {
        // Without an explicit key an entry takes the list's current size, so keys run 0, 1, 2 in
        // the order of the calls. Reordering the calls below therefore moves models to other
        // slots.
        std::vector<stcRaceCatalogueKey>& keys = catalogue.aSections[section];
        const float scale = section == RACE_SPACEPORT || section == RACE_STELLAR ? 2.0f : 1.0f;
        keys.push_back({key < 0 ? int(keys.size()) : key, std::string(model) + ".pod", {scale, scale, scale}});
    };
    // The roster's units first, in table order, each in its section.
    for (const SampleUnit& u : SampleRoster(race))
        if (iSectionOf(u.section) >= 0) add(iSectionOf(u.section), u.model);
    // The sample set's other ship and station models fill the remaining
    // sections (both races share them).
    add(RACE_STELLAR, "sdckc5");
    add(RACE_TRANSPORT, "ttpt01");
    add(RACE_MINING, "basec1");
    add(RACE_PERSONNEL, "tpod01");
    add(RACE_SATELLITE, race == 0 ? "sprt01" : "esprt01");
    add(RACE_SPECIAL, "shpyrd1");
    add(RACE_SPECIAL, "sdckc3");
    // The models of what the computer players build beyond that.
    for (const auto& [section, model] : PlayerCatalogueModels(race)) add(section, model.c_str());
    // After a gap: never read.
    add(RACE_FIGHTER, race == 0 ? "elfgt01" : "lfgt01", int(catalogue.aSections[RACE_FIGHTER].size()) + 1);
    return catalogue;
}

// Lists sections in index order and stops each one at the first key that differs from its
// position. With four consecutive entries, keys 0 to 3, the extra fighter gets key 5 at position 4
// and is left out.
std::vector<std::string> SampleCatalogueModels(int race) {
    std::vector<std::string> models;
    const stcRaceCatalogueText catalogue = SampleRaceCatalogue(race);
    for (const std::vector<stcRaceCatalogueKey>& keys : catalogue.aSections)
        for (size_t i = 0; i < keys.size() && keys[i].iKey == int(i); ++i) models.push_back(keys[i].sModel);
    return models;
}

bool GenRaceCatalogues(const std::string& dataRoot) {
    const std::string races = qel::fs::join(dataRoot, "races");
    for (int i = 0; i < 9; ++i) {
        // Files 0 to 2 belong to race 0, 3 to 5 to race 1, and 6, 7 and 8 to races 2, 3 and 4.
        const int race = i < 3 ? 0 : (i < 6 ? 1 : 2 + (i - 6));
        const std::string path = qel::fs::join(races, kRaceCatalogueFiles[i]);
        std::string why;
        // The first failure ends the run; files written before it stay on disk.
        if (!bWriteRaceCatalogue(path.c_str(), SampleRaceCatalogue(race), why)) {
            std::fprintf(stderr, "races: cannot write %s: %s\n", path.c_str(), why.c_str());
            return false;
        }
    }
    return true;
}

bool bCheckRaceCatalogues(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    ModelReader reader(dataRoot);
    if (!reader.problem.empty()) {
        problems.push_back(reader.problem);
        return false;
    }
    // The caller's list may already hold problems, so success means that none were added here.
    const size_t before = problems.size();
    const std::string races = qel::fs::join(dataRoot, "races");
    for (int i = 0; i < 9; ++i) {
        const int index = i < 3 ? 0 : (i < 6 ? 1 : 2 + (i - 6));
        const std::string path = qel::fs::resolve(qel::fs::join(races, kRaceCatalogueFiles[i]));
        const std::string who = std::string(kRaceCatalogueFiles[i]) + ": ";
        // The game's own loader fills a catalogue and the world tables.
        stcRace race;
        race.iRace = index;
        race.vLoadModels(path.c_str(), 1.0f);
        std::vector<std::string> read;
        for (int section = 0; section < kRaceSectionCount; ++section)
            for (int slot = 0; slot <= race.prSection(section)->iLast; ++slot) {
                const cssObject* model = race.pGetModel(section, slot);
                const std::string name = std::string(model ? model->acName : "") + ".pod";
                read.push_back(name);
                const cssModel* m = model ? model->pGetModel(0) : nullptr;
                if (bIsPlaceholderModel(model))
                    problems.push_back(who + "slot " + std::to_string(slot) + " of [" + kRaceSectionNames[section] +
                                       "] names no plain model file");
                else if (!m || m->iLevelCount() == 0 || m->iTotalVertices == 0)
                    problems.push_back(who + name + ": the model is missing from the archive or holds nothing");
            }
        // The loader fills shared tables, so they are emptied before the next file; the names in
        // the list are copies and outlive them.
        vFreeModelTables();
        // Compares names and order as well as the count, so two swapped models fail even when both
        // numbers in the message agree.
        if (read != SampleCatalogueModels(index))
            problems.push_back(who + "the game reads " + std::to_string(read.size()) + " models, " +
                               std::to_string(SampleCatalogueModels(index).size()) + " written");
        if (report) std::fprintf(report, "races: %-14s %zu models\n", kRaceCatalogueFiles[i], read.size());
    }
    return problems.size() == before;
}
