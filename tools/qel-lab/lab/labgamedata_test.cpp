// The lab's game data: written alike every time (the runs that write their
// own and the build's folder load the same world), taken only when its stamp
// says it is finished, and its shared objects load from it.
#include "tools/qel-lab/lab/labgamedata.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "game/world/worlddefinition.h"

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

}  // namespace
