/*
 * Writes the nine race catalogues into a temporary folder and reads them back with the game's
 * reader, to prove that what the generator writes is what the world gets. The fixture gives each
 * test a fresh set of files, so a test may overwrite one of them. The first test compares keys,
 * scales and raw text with the sample lists of races 0 and 1 and looks for empty sections in the
 * alien files. The second runs the generator's own check on a complete data folder, then on one
 * with a spoiled catalogue.
 */
#include "tools/qeldatagen/gen_catalogues.h"

#include "game/players/race.h"
#include "tools/qel-pod/samples.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/gen_players.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_sfx.h"
#include "tools/qeldatagen/roster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace stdfs = std::filesystem;

// Reads the bytes unchanged, so two files compare equal only when their line ends match too. A
// file that cannot be opened gives an empty string.
std::string FileText(const stdfs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GenCatalogues : public ::testing::Test {
protected:
    // The process number keeps test runs that go on at the same time out of each other's folder.
    stdfs::path root = stdfs::temp_directory_path() / ("qel_gencat_" + std::to_string(::getpid()));
    void SetUp() override {
        stdfs::remove_all(root);
        stdfs::create_directories(root / "races");
        // A fatal failure here skips the test body, while TearDown still runs and removes the
        // folder.
        ASSERT_TRUE(GenRaceCatalogues(root.string()));
    }
    void TearDown() override { stdfs::remove_all(root); }
};

TEST_F(GenCatalogues, EveryUnitModelIsListedInItsRacesSectionAsTheWorldReadsIt) {
    // A catalogue may name a model from any of these three sets, so they are merged before the
    // lookup.
    std::set<std::string> shipped;
    for (const podw::SampleModel& m : podw::SampleModels()) shipped.insert(m.file);
    for (const podw::SampleModel& m : CarrierSampleModels()) shipped.insert(m.file);
    for (const podw::SampleModel& m : PlayerRosterModels()) shipped.insert(m.file);
    for (int race = 0; race < 2; ++race) {
        SCOPED_TRACE(race);
        // The file table holds three detail levels per race: race 0 has entries 0 to 2, race 1 has
        // 3 to 5, and the alien races have 6 to 8.
        const stdfs::path file = root / "races" / kRaceCatalogueFiles[race * 3];
        std::vector<std::string> read;
        for (int section = 0; section < kRaceSectionCount; ++section) {
            const auto keys = ReadRaceSectionKeys(file.c_str(), kRaceSectionNames[section]);
            EXPECT_FALSE(keys.empty()) << kRaceSectionNames[section];
            for (const stcRaceModelKey& key : keys) {
                read.push_back(key.sModel);
                EXPECT_TRUE(shipped.count(key.sModel)) << key.sModel;
                // Spaceports and capital ships are halved on loading: the file holds twice the size.
                const float written = section == RACE_SPACEPORT || section == RACE_STELLAR ? 2.0f : 1.0f;
                EXPECT_FLOAT_EQ(key.rScale.x, written) << key.sModel;
                EXPECT_FLOAT_EQ(key.rScale.z, key.rScale.x) << key.sModel;
            }
        }
        // The comparison covers order and duplicates as well, since `read` was filled section by
        // section in key order.
        EXPECT_EQ(read, SampleCatalogueModels(race));
        // Every roster unit is in its section.
        for (const SampleUnit& u : SampleRoster(race))
            EXPECT_NE(std::find(read.begin(), read.end(), std::string(u.model) + ".pod"), read.end()) << u.model;
        const auto fighters = ReadRaceSectionKeys(file.c_str(), "fighter");
        // Fatal on a wrong count, because the next line indexes the list. Two keys means that
        // reading stopped at the gap, before fighter3.
        ASSERT_EQ(fighters.size(), 2u);
        EXPECT_EQ(fighters[0].sModel, race == 0 ? "lfgt01.pod" : "elfgt01.pod");
        EXPECT_EQ(ReadRaceSectionKeys(file.c_str(), "stellar")[0].sModel, race == 0 ? "dstr01.pod" : "edstr01.pod");
        EXPECT_EQ(ReadRaceSectionKeys(file.c_str(), "spaceport")[0].sModel, race == 0 ? "sprt01.pod" : "esprt01.pod");
        // The key after the gap is in the file but never read.
        EXPECT_NE(FileText(file).find("fighter3=NAME_OBJ"), std::string::npos);
        // A docking station among the specials takes the spaceport's state set.
        const auto specials = ReadRaceSectionKeys(file.c_str(), "special");
        bool dock = false;
        for (const stcRaceModelKey& key : specials) dock = dock || key.sModel.find("sdck") != std::string::npos;
        EXPECT_TRUE(dock);
        // The three detail levels name the same models.
        for (int level = 1; level < 3; ++level)
            EXPECT_EQ(FileText(file), FileText(root / "races" / kRaceCatalogueFiles[race * 3 + level]));
    }
    // The alien races have every section and no model.
    for (int i = 6; i < 9; ++i) {
        const stdfs::path file = root / "races" / kRaceCatalogueFiles[i];
        const std::string text = FileText(file);
        for (const char* section : kRaceSectionNames) {
            // The raw text is searched for the header because an empty key list alone does not
            // show that the section is in the file.
            EXPECT_NE(text.find(std::string("[") + section + "]"), std::string::npos) << section;
            EXPECT_TRUE(ReadRaceSectionKeys(file.c_str(), section).empty());
        }
    }
}

// The self-check loads every model the catalogues give from the model
// archive; a catalogue that names a model the archive lacks fails it.
TEST_F(GenCatalogues, TheSelfCheckLoadsEveryListedModelAndNamesAMissingOne) {
    // The fixture makes just the races folder; these two are made before the model and effect
    // generators run.
    stdfs::create_directories(root / "models");
    stdfs::create_directories(root / "modelsfx");
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckRaceCatalogues(root.string(), problems, nullptr));
    for (const std::string& p : problems) ADD_FAILURE() << p;

    // The spoiled catalogue goes through the game's writer, so it stays well formed and differs in
    // one model name. One detail level of race 1 is replaced, and the message must name that very
    // file.
    stcRaceCatalogueText broken = SampleRaceCatalogue(1);
    broken.aSections[RACE_MINING][0].sModel = "nosuch01.pod";
    std::string why;
    ASSERT_TRUE(bWriteRaceCatalogue((root / "races" / "ply1med.ini").c_str(), broken, why)) << why;
    // The check appends to the list, so it is emptied before the second run.
    problems.clear();
    EXPECT_FALSE(bCheckRaceCatalogues(root.string(), problems, nullptr));
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_NE(all.find("ply1med.ini: nosuch01.pod: the model is missing"), std::string::npos) << all;
}

}  // namespace
