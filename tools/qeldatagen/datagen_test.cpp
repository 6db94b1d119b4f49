#include "tools/qeldatagen/datagen.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

TEST(DatagenStagingTest, LeftoversOfKilledRunsGoAndOnlyOneGeneratorWritesAFolder) {
    char tmpl[] = "/tmp/qel-datagen-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path out = tmpl;
    fs::create_directories(out / "qeldata.staging-12345" / "sounds");
    std::ofstream(out / "qeldata.staging-12345" / "sounds" / "half.wav") << "half";
    fs::create_directories(out / "keep" );
    std::ofstream(out / "keep" / "mine.txt") << "mine";
    fs::create_directory_symlink(out / "keep", out / "qeldata.staging-999");
    fs::create_directories(out / "qeldata");

    // Another generator holds the folder: this one stops.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    if (other == 0) {
        std::string e;
        char ok = datagen::bLockOutputFolder(out.string(), e) ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    std::string error;
    pid_t second = fork();
    if (second == 0) _exit(datagen::bLockOutputFolder(out.string(), error) ? 0 : 1);
    int status = 0;
    waitpid(second, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    ASSERT_TRUE(datagen::bLockOutputFolder(out.string(), error)) << error;
    EXPECT_EQ(datagen::iRemoveStagingLeftovers(out.string()), 2);
    EXPECT_FALSE(fs::exists(out / "qeldata.staging-12345"));
    EXPECT_FALSE(fs::exists(out / "qeldata.staging-999"));
    EXPECT_TRUE(fs::exists(out / "keep" / "mine.txt"));  // a link's target stays
    EXPECT_TRUE(fs::exists(out / "qeldata"));
    fs::remove_all(out);
}

// The new set replaces the old one as a whole: generated files are the new
// ones, the player's files come along, nothing else is mixed in, and the old
// set does not stay behind.
TEST(DatagenStagingTest, TheDataFolderIsSwappedWhole) {
    char tmpl[] = "/tmp/qel-datagen-swap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path out = tmpl;
    const auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    fs::create_directories(out / "qeldata" / "sounds");
    fs::create_directories(out / "qeldata" / "players");
    std::ofstream(out / "qeldata" / "sounds" / "waves.txt") << "old list";
    std::ofstream(out / "qeldata" / "players" / "me.plr") << "my profile";
    std::ofstream(out / "qeldata" / "mine.txt") << "my notes";
    fs::create_directories(out / "qeldata.staging-1" / "sounds");
    fs::create_directories(out / "qeldata.staging-1" / "dbf");
    std::ofstream(out / "qeldata.staging-1" / "sounds" / "waves.txt") << "new list";
    std::ofstream(out / "qeldata.staging-1" / "dbf" / "dbf.res") << "tables";

    std::string error;
    ASSERT_TRUE(datagen::bSwapDataFolder((out / "qeldata.staging-1").string(), (out / "qeldata").string(), error))
        << error;
    EXPECT_EQ(text(out / "qeldata" / "sounds" / "waves.txt"), "new list");
    EXPECT_EQ(text(out / "qeldata" / "dbf" / "dbf.res"), "tables");
    EXPECT_EQ(text(out / "qeldata" / "players" / "me.plr"), "my profile");
    EXPECT_EQ(text(out / "qeldata" / "mine.txt"), "my notes");
    EXPECT_FALSE(fs::exists(out / "qeldata.staging-1"));

    // A first run simply moves the set into place.
    fs::create_directories(out / "second" / "qeldata.staging-2");
    std::ofstream(out / "second" / "qeldata.staging-2" / "x.txt") << "x";
    ASSERT_TRUE(datagen::bSwapDataFolder((out / "second" / "qeldata.staging-2").string(),
                                         (out / "second" / "qeldata").string(), error));
    EXPECT_EQ(text(out / "second" / "qeldata" / "x.txt"), "x");
    fs::remove_all(out);
}

}  // namespace

