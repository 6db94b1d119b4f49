/*
 * Writes the field presets into a fresh temporary folder before each test and reads them back. One
 * test compares loaded values with the presets directly, besides running the generator's own
 * check; the other damages two of the files and looks for the matching messages. Reading an older
 * block can set the global bSaveOutOfSyncWarned, so the fixture clears it afterwards to keep tests
 * independent.
 */
#include "tools/qeldatagen/gen_fields.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"

namespace {

namespace stdfs = std::filesystem;

class GenFields : public ::testing::Test {
protected:
    stdfs::path root = stdfs::temp_directory_path() / ("qel_genfields_" + std::to_string(::getpid()));
    void SetUp() override {
        // Clears leftovers of an earlier run that happened to have the same process id.
        stdfs::remove_all(root);
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // rely on the files being there.
        ASSERT_TRUE(GenFieldPresets(root.string()));
    }
    void TearDown() override {
        stdfs::remove_all(root);
        bSaveOutOfSyncWarned = false;
    }
    std::string sRead(const std::string& file) const {
        std::ifstream f(root / file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

// One preset of every block version, each the version it says it is (its
// first line), read back by the game's reader with its values and debris;
// the self-check passes on them.
TEST_F(GenFields, APresetOfEveryBlockVersionLoadsThroughTheGamesReader) {
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckFieldPresets(root.string(), problems, nullptr));
    EXPECT_TRUE(problems.empty()) << problems.front();
    const std::vector<SampleFieldPreset>& presets = SampleFieldPresets();
    ASSERT_EQ(presets.size(), 3u);
    for (int v = 1; v <= 3; ++v) {
        // The presets are stored in order of version, so version 1 is at index 0.
        const SampleFieldPreset& preset = presets[static_cast<size_t>(v - 1)];
        SCOPED_TRACE(preset.file);
        EXPECT_EQ(preset.iVersion, v);
        const std::string bytes = sRead(preset.file);
        ASSERT_FALSE(bytes.empty());
        // stoi stops at the first character that is not part of the number, so this reads just the
        // version at the start of the text.
        EXPECT_EQ(std::stoi(bytes), v);
        cssStream s(16);
        s.bOpenBuffer(0, bytes.data(), bytes.size(), STREAM_SEPARATORS);
        OrbitParams p;
        std::vector<DebrisTypeEntry> debris;
        ASSERT_TRUE(OrbitParams_bLoadBlock(s, p, debris));
        EXPECT_EQ(p.num_asteroid, preset.params.num_asteroid);
        EXPECT_EQ(p.iStringMode, preset.params.iStringMode);
        EXPECT_EQ(p.ast_orbit, preset.params.ast_orbit);
        // What an older block lacks reads at 1.
        EXPECT_EQ(p.iSmoothRandom, v >= 3 ? preset.params.iSmoothRandom : 1);
        // The box in version 2 must give its own 0 here, while the version 1 preset gives 1
        // because its block has no such value.
        EXPECT_EQ(p.iRandomize, v >= 2 ? preset.params.iRandomize : 1);
        ASSERT_EQ(debris.size(), preset.debris.size());
        EXPECT_STREQ(debris[0].items[0].acModel, preset.debris[0].items[0].acModel);
    }
}

// A damaged preset or a debris model that is no asteroid row is found.
TEST_F(GenFields, TheCheckFindsADamagedPresetAndAStrangeDebrisModel) {
    const std::vector<SampleFieldPreset>& presets = SampleFieldPresets();
    {
        const std::string bytes = sRead(presets[0].file);
        // Keeps only the first third of the block, so the reader runs out of data. The temporary
        // stream closes at the end of the statement, which puts the bytes on disk before the check
        // reads them.
        std::ofstream(root / presets[0].file, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 3);
    }
    {
        std::string bytes = sRead(presets[2].file);
        const std::string name = presets[2].debris[0].items[0].acModel;
        const size_t at = bytes.find(name);
        ASSERT_NE(at, std::string::npos);
        // Only the name changes, so the block still loads and even writes again to the same bytes.
        // What catches it is the lookup among the asteroid rows.
        bytes.replace(at, name.size(), "NOSUCHROCK");
        std::ofstream(root / presets[2].file, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::vector<std::string> problems;
    EXPECT_FALSE(bCheckFieldPresets(root.string(), problems, nullptr));
    // Joined into one text so that each search is independent of the order of the problems, and a
    // failure prints them all.
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_NE(all.find(presets[0].file + ": the game's reader refuses"), std::string::npos) << all;
    EXPECT_NE(all.find("NOSUCHROCK is no asteroid row"), std::string::npos) << all;
    // The refused first preset is not counted as read, so its version is reported as having no
    // preset too.
    EXPECT_NE(all.find("no field preset of block version 1"), std::string::npos) << all;
}

}  // namespace
