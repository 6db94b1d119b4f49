#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qel-lock-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        setenv("QEL_LOCK_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QEL_LOCK_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Runs acquireInstanceLock in a fresh child; its exit code: 0 taken, 1 refused.
    static int tryInChild(const char* name) {
        pid_t pid = fork();
        if (pid == 0) _exit(qel::window::acquireInstanceLock(name) ? 0 : (GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 2));
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string dir_;
};

TEST_F(InstanceLockTest, SecondProcessIsRefusedUntilTheFirstDies) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t first = fork();
    if (first == 0) {
        // The first copy: takes the lock, reports, and waits to be killed.
        char ok = qel::window::acquireInstanceLock("qellock") ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(3);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 'y');
    EXPECT_TRUE(fs::exists(fs::path(dir_) / "qellock.lock"));

    EXPECT_EQ(tryInChild("qellock"), 1);  // refused while the first runs
    EXPECT_EQ(tryInChild("otherlock"), 0);  // another name is free

    // The first copy crashes: the kernel drops its lock.
    kill(first, SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    EXPECT_EQ(tryInChild("qellock"), 0);
}

TEST_F(InstanceLockTest, HolderAsksAgainAndBadNamesAreRefused) {
    EXPECT_EQ(tryInChild("twice"), 0);
    pid_t pid = fork();
    if (pid == 0) {
        bool a = qel::window::acquireInstanceLock("twice");
        bool b = qel::window::acquireInstanceLock("twice");  // the same process: still its own
        _exit(a && b ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    for (const char* bad : {"", "..", "../escape", "a/b"}) {
        EXPECT_FALSE(qel::window::acquireInstanceLock(bad)) << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(fs::exists(fs::path(dir_).parent_path() / "escape.lock"));
}

TEST_F(InstanceLockTest, MissingFolderIsAnErrorNotAnotherInstance) {
    setenv("QEL_LOCK_DIR", (dir_ + "/does/not/exist").c_str(), 1);
    EXPECT_EQ(tryInChild("qellock"), 2);
}

}  // namespace
