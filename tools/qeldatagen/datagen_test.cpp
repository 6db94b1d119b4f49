/*
 * Tests the locks, the leftover removal and the folder swap on real folders under /tmp, each test
 * in a fresh one that it deletes at its end. Rival generators are played by forked processes,
 * because bLockOutputFolder keeps its lock for the life of a process. The running game is played
 * by the test itself, which holds qellock.lock while the built qeldatagen program is started
 * against the folder.
 */
#include "tools/qeldatagen/datagen.h"

#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The order matters: both children are forked while this process has not yet taken the lock. A
// child forked later would inherit the held descriptor in the static variable and get true at
// once.
TEST(DatagenStagingTest, LeftoversOfKilledRunsGoAndOnlyOneGeneratorWritesAFolder) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/qel-datagen-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path out = tmpl;
    fs::create_directories(out / "qeldata.staging-12345" / "sounds");
    std::ofstream(out / "qeldata.staging-12345" / "sounds" / "half.wav") << "half";
    fs::create_directories(out / "keep" );
    std::ofstream(out / "keep" / "mine.txt") << "mine";
    // A link with a staging name has to be removed without emptying the folder it points to.
    fs::create_directory_symlink(out / "keep", out / "qeldata.staging-999");
    fs::create_directories(out / "qeldata");

    // Another generator holds the folder: this one stops.
    int ready[2];
    // The pipe carries one byte that tells when the child has tried the lock; without it the
    // second child could get there first.
    ASSERT_EQ(pipe(ready), 0);
    pid_t other = fork();
    if (other == 0) {
        std::string e;
        char ok = datagen::bLockOutputFolder(out.string(), e) ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        // Keeps the child alive, and with it the lock, until it is killed. _exit leaves without
        // running the test program's own exit handlers.
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    std::string error;
    pid_t second = fork();
    // Turns the result into an exit code: 1 means the lock was refused, as expected here.
    if (second == 0) _exit(datagen::bLockOutputFolder(out.string(), error) ? 0 : 1);
    int status = 0;
    waitpid(second, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // SIGKILL gives the holder no chance to clean up. Waiting for it makes sure its descriptors
    // are closed, and the lock gone, before the next attempt.
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);

    ASSERT_TRUE(datagen::bLockOutputFolder(out.string(), error)) << error;
    // Two are counted: the folder of 12345 and the link of 999. "keep" and "qeldata" lack the
    // prefix.
    EXPECT_EQ(datagen::iRemoveStagingLeftovers(out.string()), 2);
    EXPECT_FALSE(fs::exists(out / "qeldata.staging-12345"));
    EXPECT_FALSE(fs::exists(out / "qeldata.staging-999"));
    EXPECT_TRUE(fs::exists(out / "keep" / "mine.txt"));  // a link's target stays
    EXPECT_TRUE(fs::exists(out / "qeldata"));
    fs::remove_all(out);
}

// A game running in the folder keeps its data: the generator names it,
// fails and changes nothing there.
TEST(DatagenStagingTest, AGameRunningInTheFolderIsNamedAndItsDataLeftAlone) {
    char tmpl[] = "/tmp/qel-datagen-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The log lies beside the game folder, not in it, so it cannot disturb the checks of what the
    // generator left there.
    const fs::path root = tmpl, out = root / "game", log = root / "output.txt";
    fs::create_directories(out / "qeldata" / "players");
    std::ofstream(out / "qeldata" / "players" / "mine.txt") << "mine";
    // Holding this descriptor stands for the running game.
    int game = -1;
    std::string why;
    ASSERT_EQ(qel::fs::lockFileIn(out.string(), "qellock.lock", game, why), qel::fs::LockResult::Taken) << why;

    std::error_code ec;
    // Goes up two levels from the test binary: "build/tests/t" leads to "build/bin/qeldatagen".
    // The program has to be built before this test runs.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "bin" / "qeldatagen";
    ASSERT_TRUE(fs::exists(program)) << program;
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Both output streams go to the log. The codes 126 and 127 differ from the expected 1, so
        // a failed redirect or start is not taken for a refusal.
        if (fd < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) _exit(126);
        execl(program.c_str(), "qeldatagen", "--out", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::stringstream said;
    said << std::ifstream(log).rdbuf();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said.str();
    EXPECT_NE(said.str().find("QEL is running in " + out.string()), std::string::npos) << said.str();
    EXPECT_NE(said.str().find("quit the game"), std::string::npos) << said.str();
    // Only mine.txt was put there, so a count of 1 shows that no generated file was added.
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out / "qeldata"))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 1) << "the running game's data changed";
    for (const auto& e : fs::directory_iterator(out))
        EXPECT_EQ(e.path().filename().string().rfind("qeldata.staging-", 0), std::string::npos) << e.path();
    EXPECT_FALSE(fs::exists(out / "QEL.INI"));

    std::string error;
    datagen::GameFolderLock lock;
    // The lock has to conflict even between two descriptors of the same process, since this
    // process also holds the game's.
    EXPECT_FALSE(lock.bTake(out.string(), error));
    EXPECT_NE(error.find("QEL is running"), std::string::npos) << error;
    close(game);  // the game ends: the folder is free, and its lock file stays
    EXPECT_TRUE(lock.bTake(out.string(), error)) << error;
    // The file was there before bTake, so the release leaves it.
    lock.vRelease();
    EXPECT_TRUE(fs::exists(out / "qellock.lock"));

    // Where no game has run, the generator leaves no lock file of the game's.
    const fs::path fresh = root / "fresh";
    fs::create_directories(fresh);
    EXPECT_TRUE(lock.bTake(fresh.string(), error)) << error;
    EXPECT_TRUE(lock.bHeld());
    lock.vRelease();
    EXPECT_FALSE(fs::exists(fresh / "qellock.lock"));
    fs::remove_all(root);
}

// The new set replaces the old one as a whole: generated files are the new
// ones, the player's files come along, nothing else is mixed in, and the old
// set does not stay behind.
TEST(DatagenStagingTest, TheDataFolderIsSwappedWhole) {
    char tmpl[] = "/tmp/qel-datagen-swap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path out = tmpl;
    // A file that cannot be opened reads as an empty string, so a missing file fails the
    // comparisons below.
    const auto text = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // waves.txt exists in both sets and must come out new. The players folder and mine.txt exist
    // only in the old one, so a folder and a top-level file both have to be carried over.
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
    // After the exchange the old set bears this name, so its absence shows that the old set was
    // deleted.
    EXPECT_FALSE(fs::exists(out / "qeldata.staging-1"));

    // A first run simply moves the set into place.
    fs::create_directories(out / "second" / "qeldata.staging-2");
    // There is no "qeldata" beside it, so this takes the plain rename with nothing to carry over.
    std::ofstream(out / "second" / "qeldata.staging-2" / "x.txt") << "x";
    ASSERT_TRUE(datagen::bSwapDataFolder((out / "second" / "qeldata.staging-2").string(),
                                         (out / "second" / "qeldata").string(), error));
    EXPECT_EQ(text(out / "second" / "qeldata" / "x.txt"), "x");
    fs::remove_all(out);
}

}  // namespace

