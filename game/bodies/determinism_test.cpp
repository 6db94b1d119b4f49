#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/bodies/bodyhash.h"
#include "game/bodies/checksum_test_support.h"
#include "game/world/testing/scenario.h"

namespace {

constexpr int kPlayers = 8;
constexpr int kShips = 250;
constexpr int kTicks = 2000;

std::vector<uint64_t> RunOnce() {
    CrowdScenario scenario(kPlayers, kShips, 12345);
    return scenario.Run(kTicks);
}

// The checksum's hash takes the 64-bit FNV-1a step (xor a byte, multiply by
// the prime) over the bytes of each value, in memory order, from its own
// starting value (the pinned checksums rest on it); a value of 0 takes a
// shortcut that must give the same hash.
TEST(BodyHash, IsFnv1aOverTheBytesOfEachValueZerosIncluded) {
    BodyHash text;
    EXPECT_EQ(text.h, 1469598103934665603ull);
    text.vBytes("a", 1);
    EXPECT_EQ(text.h, (1469598103934665603ull ^ 0x61u) * 1099511628211ull);
    EXPECT_EQ(text.h, 4953267810257967366ull);
    const uint32_t words[] = {0u,          1u,          0xffffffffu, 0x80000000u, 0x3f800000u, 0x00000100u, 0u,
                              0u,          0xffu,       0x1234u,     0xff00u,     0x00ab0000u, 0x01000000u, 0x00fffffeu,
                              0x7fffffffu, 0xbf800000u, 0x00010000u};
    BodyHash byWord, byByte;
    for (uint32_t u : words) {
        byWord.vWord(u);
        unsigned char bytes[4];
        std::memcpy(bytes, &u, sizeof bytes);
        byByte.vBytes(bytes, sizeof bytes);
        ASSERT_EQ(byWord.h, byByte.h) << "after " << u;
    }
    BodyHash ints, floats, bytes;
    const int32_t zero = 0, minusOne = -1;
    const float negativeZero = -0.0f, one = 1.0f;
    ints.vInt(zero);
    ints.vInt(minusOne);
    floats.vFloat(negativeZero);
    floats.vFloat(one);
    bytes.vBytes(&zero, 4);
    bytes.vBytes(&minusOne, 4);
    EXPECT_EQ(ints.h, bytes.h);
    bytes = BodyHash{};
    bytes.vBytes(&negativeZero, 4);
    bytes.vBytes(&one, 4);
    EXPECT_EQ(floats.h, bytes.h);
}

// Twice here, one run after the other, and once in a child process that runs
// beside them.
TEST(Determinism, EightPlayersOf250ShipsGiveTheSameChecksumsEveryTick) {
    ChildRun other(RunOnce);
    const std::vector<uint64_t> first = RunOnce();
    const std::vector<uint64_t> second = RunOnce();
    ASSERT_EQ(first.size(), static_cast<size_t>(kTicks));
    for (size_t t = 0; t < first.size(); ++t) ASSERT_EQ(first[t], second[t]) << "tick " << t;
    const std::vector<uint64_t> child = other.Collect(kTicks);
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
    EXPECT_EQ(first.back(), 0xf061b428c7123467ull);
}

}  // namespace
