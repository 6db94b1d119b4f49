#include "tools/qeldatagen/gen_catalogues.h"

#include "game/foundation/array.h"
#include "game/shell/config/profilefile.h"
#include "platform/math/d3dtypes.h"
#include "tools/qel-pod/samples.h"
#include "tools/qeldatagen/roster.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace {

namespace stdfs = std::filesystem;

// A catalogue section as the world reads it: (model, scale) per key in order.
std::vector<std::pair<std::string, D3DVECTOR>> ReadSection(const stdfs::path& file, const char* section) {
    std::vector<std::pair<std::string, D3DVECTOR>> out;
    ProfileFile profile(file.c_str(), nullptr, 1);
    char** keys = profile.ppReadNumberedKeys(section);
    for (char** k = keys; k && *k; ++k) {
        std::string name = pGetKeyValueText(*k, "NAME_OBJ") ? pGetKeyValueText(*k, "NAME_OBJ") : "";
        name = name.substr(0, name.find(' '));
        out.emplace_back(name, rGetKeyVector<D3DVECTOR>(*k, "SCALE_OBJ"));
    }
    ProfileFile::vFreeList(keys);
    return out;
}

TEST(GenCatalogues, EveryUnitModelIsListedInItsRacesSectionAsTheWorldReadsIt) {
    const stdfs::path root = stdfs::temp_directory_path() / ("qel_gencat_" + std::to_string(::getpid()));
    stdfs::remove_all(root);
    stdfs::create_directories(root / "races");
    ASSERT_TRUE(GenRaceCatalogues(root.string()));
    std::set<std::string> shipped;
    for (const podw::SampleModel& m : podw::SampleModels()) shipped.insert(m.file);
    for (int race = 0; race < 2; ++race) {
        const stdfs::path file = root / "races" / kCatalogueFiles[race * 3];
        size_t listed = 0;
        for (const char* section : kCatalogueSections) {
            const auto models = ReadSection(file, section);
            listed += models.size();
            for (const auto& [name, scale] : models) {
                EXPECT_TRUE(shipped.count(name)) << name;
                // Spaceports and capital ships are halved on loading: the file holds twice the size.
                const bool halved = std::string(section) == "spaceport" || std::string(section) == "stellar";
                EXPECT_FLOAT_EQ(scale.x, halved ? 2.0f : 1.0f) << name;
                EXPECT_FLOAT_EQ(scale.z, scale.x) << name;
            }
        }
        EXPECT_EQ(listed, SampleRoster(race).size());
        EXPECT_EQ(ReadSection(file, "fighter").size(), 2u);
        EXPECT_EQ(ReadSection(file, "stellar")[0].first, race == 0 ? "dstr01.pod" : "edstr01.pod");
        EXPECT_EQ(ReadSection(file, "spaceport")[0].first, race == 0 ? "sprt01.pod" : "esprt01.pod");
        // The three detail levels name the same models.
        for (int level = 1; level < 3; ++level) {
            std::ifstream a(file, std::ios::binary), b(root / "races" / kCatalogueFiles[race * 3 + level], std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
        }
    }
    // The alien races have catalogues without models (never empty files: the archive refuses those).
    for (int i = 6; i < 9; ++i) {
        const stdfs::path file = root / "races" / kCatalogueFiles[i];
        EXPECT_GT(stdfs::file_size(file), 0u);
        for (const char* section : kCatalogueSections) EXPECT_TRUE(ReadSection(file, section).empty());
    }
    stdfs::remove_all(root);
}

}  // namespace
