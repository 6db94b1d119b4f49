/*
 * Runs the races stage against a throwaway folder and reads the result back with the archive
 * reader. The cases cover a partial set of files, an empty folder and a file without content. Each
 * starts from an empty races folder, so what is packed depends only on what that test writes.
 */
#include "tools/qeldatagen/gen_races.h"

#include "game/foundation/big_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace stdfs = std::filesystem;

class GenRaces : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests that run at the same time out of each other's
        // folders.
        root = stdfs::temp_directory_path() /
               ("qel_genraces_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        stdfs::remove_all(root);
        stdfs::create_directories(root / "races");
    }
    void TearDown() override {
        // Closed before the folder goes, since the first test leaves its archive open.
        BigFile_Close(nullptr);
        stdfs::remove_all(root);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // packing starts.
    void write(const std::string& name, const std::string& text) { std::ofstream(root / "races" / name) << text; }
    stdfs::path root;
};

TEST_F(GenRaces, PacksTheRaceFilesThatExistInListOrder) {
    write("restree.txt", "tree");
    write("World.ini", "[World]\n");  // found without regard to case
    write("ply0min.ini", "[spaceport]\n");
    write("notes.txt", "not a race file");
    ASSERT_TRUE(GenRacesArchive(root.string()));
    BigFileArchive* archive = BigFile_Open((root / "races" / "ini.res").c_str());
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->members.size(), 3u);
    EXPECT_STREQ(archive->members[0].acName, "world.ini");  // members carry the names the game asks for
    EXPECT_STREQ(archive->members[1].acName, "ply0min.ini");
    EXPECT_STREQ(archive->members[2].acName, "restree.txt");

    // The game's start-up unpacks it whole into its temporary folder.
    stdfs::create_directories(root / "tmp");
    ASSERT_TRUE(BigFile_bExtractAll((root / "races" / "ini.res").c_str(), (root / "tmp").c_str(), true));
    EXPECT_TRUE(stdfs::exists(root / "tmp" / "restree.txt"));
}

TEST_F(GenRaces, NothingToPackWritesNoArchive) {
    EXPECT_TRUE(GenRacesArchive(root.string()));
    EXPECT_FALSE(stdfs::exists(root / "races" / "ini.res"));
}

TEST_F(GenRaces, AnEmptyRaceFileFailsThePack) {
    write("spy.txt", "");
    EXPECT_FALSE(GenRacesArchive(root.string()));
}

}  // namespace
