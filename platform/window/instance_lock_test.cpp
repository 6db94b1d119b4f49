#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 1;    // "daemon" on Debian
constexpr uid_t kThirdUser = 65534;  // "nobody"

// Exit codes of a child that tries the lock: 0 taken, 1 another copy runs,
// 2 another failure.
int lockCode(const char* name, const char* folder) {
    if (qel::window::acquireInstanceLock(name, folder)) return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2;
}

int runChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that runs `setup`, takes the lock and keeps it until killed.
pid_t holdInChild(const std::function<bool()>& take) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        char ok = take() ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    const bool got = read(ready[0], &ok, 1) == 1 && ok == 'y';
    close(ready[0]);
    if (!got) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

void stop(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool becomeUser(uid_t uid) { return setgid(uid) == 0 && setuid(uid) == 0; }

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qel-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string dir_;
};

TEST_F(InstanceLockTest, SecondProcessIsRefusedUntilTheFirstDies) {
    const std::string d = dir_;
    pid_t first = holdInChild([&] { return qel::window::acquireInstanceLock("qellock", d.c_str()); });
    ASSERT_GT(first, 0);
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "qellock.lock"));

    EXPECT_EQ(runChild([&] { return lockCode("qellock", d.c_str()); }), 1);    // refused while the first runs
    EXPECT_EQ(runChild([&] { return lockCode("otherlock", d.c_str()); }), 0);  // another name is free
    fs::create_directory(dir_ + "/elsewhere");
    EXPECT_EQ(runChild([&] { return lockCode("qellock", (d + "/elsewhere").c_str()); }), 0);  // another folder too

    stop(first);  // the first copy crashes: the kernel drops its lock
    EXPECT_EQ(runChild([&] { return lockCode("qellock", d.c_str()); }), 0);
}

TEST_F(InstanceLockTest, CopiesInOneFolderExcludeEachOtherWhateverTheirEnvironment) {
    // Each copy runs in the folder with its own runtime and temporary folders.
    auto startIn = [&](const std::string& env) {
        fs::create_directories(dir_ + "/" + env);
        setenv("XDG_RUNTIME_DIR", (dir_ + "/" + env).c_str(), 1);
        setenv("TMPDIR", (dir_ + "/" + env).c_str(), 1);
        setenv("QEL_LOCK_DIR", (dir_ + "/" + env).c_str(), 1);
        return chdir(dir_.c_str()) == 0;
    };
    pid_t first = holdInChild([&] { return startIn("env1") && qel::window::acquireInstanceLock("qellock"); });
    ASSERT_GT(first, 0);
    EXPECT_EQ(runChild([&] { return startIn("env2") ? lockCode("qellock", nullptr) : 9; }), 1);
    EXPECT_EQ(runChild([&] {
                  unsetenv("XDG_RUNTIME_DIR");
                  return chdir(dir_.c_str()) == 0 ? lockCode("qellock", nullptr) : 9;
              }),
              1);
    // The same folder reached through a link is the same folder.
    fs::create_directory_symlink(dir_, dir_ + "-link");
    EXPECT_EQ(runChild([&] { return lockCode("qellock", (dir_ + "-link").c_str()); }), 1);
    fs::remove(dir_ + "-link");
    stop(first);
}

TEST_F(InstanceLockTest, HolderAsksAgainAndBadNamesAreRefused) {
    const std::string d = dir_;
    EXPECT_EQ(runChild([&] {
                  bool a = qel::window::acquireInstanceLock("twice", d.c_str());
                  bool b = qel::window::acquireInstanceLock("twice", d.c_str());  // the same process: still its own
                  return a && b ? 0 : 1;
              }),
              0);
    for (const char* bad : {"", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(qel::window::acquireInstanceLock(bad, d.c_str())) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "escape.lock"));
}

TEST_F(InstanceLockTest, OtherFailuresAreReportedAsWhatTheyAre) {
    // A missing folder is an error, not another instance.
    const std::string missing = dir_ + "/does/not/exist";
    EXPECT_EQ(runChild([&] { return lockCode("qellock", missing.c_str()); }), 2);

    // A link planted at the lock file's name is refused and its target stays untouched.
    const std::string victim = dir_ + "/victim.txt";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, dir_ + "/qellock.lock");
    EXPECT_EQ(runChild([&] {
                  const int code = lockCode("qellock", dir_.c_str());
                  return code == 2 && qel::window::instanceLockFailure().find("link") != std::string::npos ? 2 : 7;
              }),
              2);
    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
}

// The cases with two users need root to play them.
class InstanceLockUsersTest : public InstanceLockTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
        InstanceLockTest::SetUp();
        chmod(dir_.c_str(), 0777);  // a folder both users write into
    }
};

TEST_F(InstanceLockUsersTest, StaleLockOfAnotherUserDoesNotBlockAStart) {
    const std::string lock = dir_ + "/qellock.lock";
    std::ofstream(lock) << "12345\n";
    ASSERT_EQ(chown(lock.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(lock.c_str(), 0600), 0);
    // The third user can neither read that file nor lock it, yet starts.
    EXPECT_EQ(runChild([&] { return becomeUser(kThirdUser) ? lockCode("qellock", dir_.c_str()) : 9; }), 0);
    struct stat st;
    ASSERT_EQ(stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kThirdUser);  // the lock file is now the starting user's
}

TEST_F(InstanceLockUsersTest, LiveLockOfAnotherUserStillExcludes) {
    pid_t first = holdInChild([&] { return becomeUser(kOtherUser) && qel::window::acquireInstanceLock("qellock", dir_.c_str()); });
    ASSERT_GT(first, 0);
    EXPECT_EQ(runChild([&] { return becomeUser(kThirdUser) ? lockCode("qellock", dir_.c_str()) : 9; }), 1);
    stop(first);
    EXPECT_EQ(runChild([&] { return becomeUser(kThirdUser) ? lockCode("qellock", dir_.c_str()) : 9; }), 0);
}

}  // namespace
