#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "game/bodies/checksum_test_support.h"
#include "game/bodies/testing/scenario.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kShips = 250;
constexpr int kTicks = 2000;

std::vector<uint64_t> RunOnce() {
    CrowdScenario scenario(kPlayers, kShips, 12345);
    return scenario.Run(kTicks);
}

TEST(Determinism, EightPlayersOf250ShipsGiveTheSameChecksumsEveryTick) {
    const std::vector<uint64_t> first = RunOnce();
    const std::vector<uint64_t> second = RunOnce();
    ASSERT_EQ(first.size(), static_cast<size_t>(kTicks));
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
    const std::vector<uint64_t> child = RunInChild(kTicks, RunOnce);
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
    EXPECT_EQ(first.back(), 0x6fc92265f13e3a17ull);
}

}  // namespace
