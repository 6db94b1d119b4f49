#include "tools/qeldatagen/gen_world.h"

#include "game/world/worlddefinition.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_sfx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

class GenWorld : public ::testing::Test {
protected:
    stdfs::path root = stdfs::temp_directory_path() / ("qel_genworld_" + std::to_string(::getpid()));
    void SetUp() override {
        stdfs::remove_all(root);
        stdfs::create_directories(root / "races");
        ASSERT_TRUE(GenWorldDefinition(root.string()));
    }
    void TearDown() override { stdfs::remove_all(root); }
};

// The file carries every section the game looks up, read back by the game's
// reader: the materials, a generated sun, planets, moons, the 73 asteroid
// classes, the planet and cloud textures, the star-field layers and the mist.
TEST_F(GenWorld, TheSampleWorldIniCarriesEverySectionTheGameReads) {
    WorldDefinition def;
    std::string error;
    ASSERT_TRUE(WorldDef_bReadFile((root / "races" / "WORLD.INI").c_str(), def, error)) << error;
    for (int i = 0; i < kWorldMaterialCount; ++i) EXPECT_TRUE(def.aMaterials[i].bPresent) << WorldDef_pcMaterialKey(i);
    ASSERT_EQ(def.aClasses[WORLD_SUN].size(), 1u);
    EXPECT_TRUE(def.aClasses[WORLD_SUN][0].bGenerated());
    EXPECT_EQ(def.aClasses[WORLD_PLANET].size(), 2u);
    EXPECT_EQ(def.aClasses[WORLD_MOON].size(), 3u);
    EXPECT_EQ(def.aClasses[WORLD_ASTEROID].size(), 73u);
    ASSERT_EQ(def.aClasses[WORLD_MIST].size(), 1u);
    EXPECT_EQ(def.aClasses[WORLD_MIST][0].sTexture, "ring1.bmp");
    for (int i = 0; i <= 10; ++i) EXPECT_FALSE(def.asPlanetTextures[i].empty()) << i;
    // The sky's layers: four kinds of small stars, a nebula and a lightning.
    ASSERT_EQ(def.aStarfields.size(), 6u);
    EXPECT_EQ(def.aStarfields[0].sTexture, "STAR0.BMP");
    EXPECT_GT(def.aStarfields[0].fDistance, 0.0f);
    EXPECT_EQ(def.aStarfields[4].sTexture, "NEBULA.BMP");
    EXPECT_EQ(def.aStarfields[4].iFrames, 16);
    EXPECT_EQ(def.aStarfields[5].iLightning, 1);
    // Two runs write the same bytes.
    EXPECT_EQ(WorldDef_sWriteText(def), WorldDef_sWriteText(SampleWorldDefinition()));
}

// The self-check loads every model the file names from the model archive; a
// file naming one the archive lacks fails it, naming the model.
TEST_F(GenWorld, TheSelfCheckLoadsEveryNamedModelAndNamesAMissingOne) {
    stdfs::create_directories(root / "models");
    stdfs::create_directories(root / "modelsfx");
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckWorldDefinition(root.string(), problems, nullptr));
    for (const std::string& p : problems) ADD_FAILURE() << p;

    WorldDefinition broken = SampleWorldDefinition();
    broken.aClasses[WORLD_MOON][1].sModel = "nosuch01.pod";
    std::string error;
    ASSERT_TRUE(WorldDef_bWriteFile((root / "races" / "world.ini").c_str(), broken, error)) << error;
    problems.clear();
    EXPECT_FALSE(bCheckWorldDefinition(root.string(), problems, nullptr));
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_NE(all.find("world.ini: nosuch01.pod: the model is missing"), std::string::npos) << all;
}

// Asteroids address their models by row and name: the sample rows name a
// file of their own each, and a table whose rows are out of place, or that
// lacks its sun, fails the self-check.
TEST_F(GenWorld, TheSelfCheckHoldsTheAsteroidRowsToTheirNames) {
    const WorldDefinition def = SampleWorldDefinition();
    ASSERT_EQ(def.aClasses[WORLD_ASTEROID].size(), 73u);
    EXPECT_EQ(def.aClasses[WORLD_ASTEROID][0].sModel, "AST00.pod");
    EXPECT_EQ(def.aClasses[WORLD_ASTEROID][22].sModel, "AST22.pod");
    EXPECT_EQ(AsteroidRowSampleModels().size(), 73u);
    stdfs::create_directories(root / "models");
    stdfs::create_directories(root / "modelsfx");
    ASSERT_TRUE(GenModelArchive(root.string()));
    ASSERT_TRUE(GenSfxFiles(root.string()));
    struct Case {
        const char* what;
        void (*breakIt)(WorldDefinition&);
        const char* expected;
    } cases[] = {
        {"swapped rows", [](WorldDefinition& d) { std::swap(d.aClasses[WORLD_ASTEROID][4], d.aClasses[WORLD_ASTEROID][5]); },
         "asteroid row 4 is AST05.pod, not AST04.pod"},
        {"a row short", [](WorldDefinition& d) { d.aClasses[WORLD_ASTEROID].pop_back(); }, "72 asteroid rows, not 73"},
        {"no sun", [](WorldDefinition& d) { d.aClasses[WORLD_SUN].clear(); }, "world.ini: 0 sun classes"},
        {"two dust layers", [](WorldDefinition& d) { d.aClasses[WORLD_DUST].pop_back(); }, "world.ini: 2 dust classes"},
        {"no star field", [](WorldDefinition& d) { d.aStarfields.clear(); }, "world.ini: no star-field layer"},
        {"no small stars", [](WorldDefinition& d) { d.aStarfields[0].fDistance = 0.0f; },
         "world.ini: the first star-field layer makes no small stars"},
        {"a star texture missing", [](WorldDefinition& d) { d.aStarfields[4].sTexture = "nosuch.bmp"; },
         "world.ini: star-field layer 4 names the texture nosuch.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WorldDefinition broken = SampleWorldDefinition();
        c.breakIt(broken);
        std::string error;
        ASSERT_TRUE(WorldDef_bWriteFile((root / "races" / "world.ini").c_str(), broken, error)) << error;
        std::vector<std::string> problems;
        EXPECT_FALSE(bCheckWorldDefinition(root.string(), problems, nullptr));
        std::string all;
        for (const std::string& p : problems) all += p + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
    }
}

}  // namespace
