#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/bodies/testing/scenario.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kShips = 250;
constexpr int kTicks = 2000;

std::vector<uint64_t> RunOnce() {
    CrowdScenario scenario(kPlayers, kShips, 12345);
    return scenario.Run(kTicks);
}

// The same run in a child process: the checksums come back through a pipe.
std::vector<uint64_t> RunInChild() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::vector<uint64_t> sums = RunOnce();
        const char* p = reinterpret_cast<const char*>(sums.data());
        size_t left = sums.size() * sizeof(uint64_t);
        while (left > 0) {
            const ssize_t n = write(fds[1], p, left);
            if (n <= 0) _exit(1);
            p += n;
            left -= static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::vector<uint64_t> sums(kTicks);
    char* p = reinterpret_cast<char*>(sums.data());
    size_t left = sums.size() * sizeof(uint64_t);
    while (left > 0) {
        const ssize_t n = read(fds[0], p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (left != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return sums;
}

TEST(Determinism, EightPlayersOf250ShipsGiveTheSameChecksumsEveryTick) {
    const std::vector<uint64_t> first = RunOnce();
    const std::vector<uint64_t> second = RunOnce();
    ASSERT_EQ(first.size(), static_cast<size_t>(kTicks));
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
    const std::vector<uint64_t> child = RunInChild();
    ASSERT_EQ(child.size(), first.size());
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], child[t]) << "tick " << t;
    // The world changes: the checksum is not a constant.
    EXPECT_NE(first.front(), first.back());
    // Every build (optimised or not, sanitized or not) must reach the same
    // world: compare the last checksum across builds.
    std::printf("final checksum %016llx\n", static_cast<unsigned long long>(first.back()));
    RecordProperty("final_checksum", std::to_string(first.back()));
    // The world every build reached (RelWithDebInfo -O2 and the sanitized -O0
    // build agree). A deliberate change of the simulation changes it: update
    // it then, from a run of both builds.
    EXPECT_EQ(first.back(), 0xf16ec001fd78fc74ull);
}

}  // namespace
