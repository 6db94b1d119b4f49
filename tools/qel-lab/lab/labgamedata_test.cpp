// The lab's game data: written alike every time (the runs that write their
// own and the build's folder load the same world), taken only when its stamp
// says it is finished, and its shared objects load from it.
#include "tools/qel-lab/lab/labgamedata.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/effects/effectdefs.h"
#include "game/effects/weapondefs.h"
#include "game/models/object.h"
#include "game/world/worlddefinition.h"
#include "game/world/testing/worldharness.h"

namespace {

namespace stdfs = std::filesystem;

// A folder of the test's own, removed when it goes.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (stdfs::temp_directory_path() / "qel-labdata-test-XXXXXX").string();
        if (::mkdtemp(pattern.data())) m_Path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!m_Path.empty()) stdfs::remove_all(m_Path, ec);
    }
    const stdfs::path& path() const { return m_Path; }

private:
    stdfs::path m_Path;
};

// Every file under the folder with its bytes.
std::map<std::string, std::string> Files(const stdfs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        out[stdfs::relative(e.path(), root).string()] =
            std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return out;
}

// QEL_LAB_DATA pointed at a folder while the scope lives.
class DataVariable {
public:
    explicit DataVariable(const std::string& value) {
        if (const char* old = std::getenv("QEL_LAB_DATA")) m_Old = old, m_bHad = true;
        ::setenv("QEL_LAB_DATA", value.c_str(), 1);
    }
    ~DataVariable() {
        if (m_bHad)
            ::setenv("QEL_LAB_DATA", m_Old.c_str(), 1);
        else
            ::unsetenv("QEL_LAB_DATA");
    }

private:
    std::string m_Old;
    bool m_bHad = false;
};

TEST(LabGameData, TheDataIsWrittenAlikeEveryTime) {
    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    std::string problem;
    ASSERT_TRUE(Lab_bWriteGameData((tmp.path() / "a").string(), problem)) << problem;
    ASSERT_TRUE(Lab_bWriteGameData((tmp.path() / "b").string(), problem)) << problem;
    const auto a = Files(tmp.path() / "a");
    EXPECT_EQ(a, Files(tmp.path() / "b"));
    // The world definition, the effect and weapon definitions, the race
    // catalogues, the model archive and the tables are all there.
    for (const char* f : {"races/world.ini", "races/effects.ini", "races/weapons.ini", "races/ply0max.ini",
                          "dbf/dbf.res"})
        EXPECT_TRUE(a.count(f)) << f;
}

TEST(LabGameData, OnlyAFinishedFolderIsTaken) {
    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    const stdfs::path folder = tmp.path() / "labdata";
    std::string problem;
    // Written but not stamped (a build killed while writing): not taken.
    ASSERT_TRUE(Lab_bWriteGameData(folder.string(), problem)) << problem;
    {
        DataVariable v(folder.string());
        EXPECT_EQ(Lab_sPreparedGameData(), "");
    }
    // Prepared in one step: taken, with nothing left beside it.
    ASSERT_TRUE(Lab_bPrepareGameDataFolder(folder.string(), problem)) << problem;
    {
        DataVariable v(folder.string());
        EXPECT_EQ(Lab_sPreparedGameData(), folder.string());
    }
    int entries = 0;
    for (const auto& e : stdfs::directory_iterator(tmp.path())) {
        ++entries;
        EXPECT_EQ(e.path(), folder);
    }
    EXPECT_EQ(entries, 1);
    // Prepared again over it: replaced, still whole.
    ASSERT_TRUE(Lab_bPrepareGameDataFolder(folder.string(), problem)) << problem;
    DataVariable v(folder.string());
    EXPECT_EQ(Lab_sPreparedGameData(), folder.string());
}

TEST(LabGameData, TheSharedObjectsLoadFromThePreparedFolderAndGoAgain) {
    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    const stdfs::path folder = tmp.path() / "labdata";
    std::string problem;
    ASSERT_TRUE(Lab_bPrepareGameDataFolder(folder.string(), problem)) << problem;
    const auto before = Files(folder);
    DataVariable v(folder.string());
    {
        LabGameObjects objects(7);
        EXPECT_EQ(objects.sProblem(), "");
        EXPECT_EQ(objects.sRoot(), folder.string());
        EXPECT_NE(g_WorldObjectClasses.pStar, nullptr) << "the sky's star object was not built";
    }
    EXPECT_EQ(g_WorldObjectClasses.pStar, nullptr);
    // Loading leaves the shared folder as it was: runs read it side by side.
    EXPECT_EQ(Files(folder), before);
}

// A scenario's world stands on the loaded definitions: its effect bodies
// take the models of the effect and weapon tables, every one of them listed
// for the saved worlds to find theirs in. A bare test world keeps the models
// built in code.
TEST(LabGameData, AScenarioWorldsEffectBodiesTakeTheLoadedDefinitionsModels) {
    TempFolder tmp;
    ASSERT_FALSE(tmp.path().empty());
    const stdfs::path folder = tmp.path() / "labdata";
    std::string problem;
    ASSERT_TRUE(Lab_bPrepareGameDataFolder(folder.string(), problem)) << problem;
    DataVariable v(folder.string());
    const EffectModels& built = SharedEffectModels();
    {
        LabGameObjects objects(7);
        ASSERT_EQ(objects.sProblem(), "");
        WorldHarness world(2, 7, WorldHarness::ScenarioWorld{});
        ASSERT_NE(world.effects.pGame, nullptr);
        BodyEffects& effects = Body_Effects();
        struct Case {
            const char* what;
            int table, index;
            cssObject* definition;
        };
        const Case cases[] = {
            {"shield 0", BodyEffects::MODEL_SHIELD, 0, ShieldObjects[0]},
            {"impact 0", BodyEffects::MODEL_IMPACT, 0, ImpactObjects[0]},
            {"explosion 39", BodyEffects::MODEL_EXPLOSION, 39, ExplosionObjects[39]},
            {"beam 0", BodyEffects::MODEL_BEAM, 0, BeamObjects[0]},
            {"missile 0", BodyEffects::MODEL_MISSILE, 0, MissileObjects[0]},
            {"torpedo 0", BodyEffects::MODEL_TORPEDO, 0, TorpedoObjects[0]},
            {"scanner 1", BodyEffects::MODEL_SCANNER, 1, ScannerObjects[1]},
            {"mine 0", BodyEffects::MODEL_MINE, 0, MineObjects[0]},
        };
        const std::vector<const cssBodyModel*> listed = world.effects.GameModels();
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NE(c.definition, nullptr) << "the sample data defines it";
            const cssBodyModel* model = effects.pGetModel(c.table, c.index);
            ASSERT_NE(model, nullptr);
            EXPECT_NE(model, built.pGet(c.table, c.index));
            EXPECT_EQ(model->name, std::string(c.definition->acName));
            EXPECT_NE(std::find(listed.begin(), listed.end(), model), listed.end());
        }
    }
    WorldHarness bare(2, 7);
    EXPECT_EQ(bare.effects.pGame, nullptr);
    EXPECT_EQ(Body_Effects().pGetModel(BodyEffects::MODEL_SHIELD, 0), &built.shield);
}

}  // namespace
