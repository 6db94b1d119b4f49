#include "game/foundation/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>

namespace {

struct Vec {
    float x, y, z;
};

// Finds the state whose next draw is `draw` (the low 16 bits of the state do
// not matter for the draw, so a state with the wanted bits 16..30 works).
int32_t stateBefore(int draw) {
    // Inverse of s' = s * 214013 + 2531011 (mod 2^32): 214013 is odd.
    uint32_t inv = 1;
    for (int i = 0; i < 5; ++i) inv *= 2 - 214013u * inv;
    uint32_t next = static_cast<uint32_t>(draw) << 16;
    return static_cast<int32_t>((next - 2531011u) * inv);
}

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = GameRandomState;
        switches.rand_trace_on = 0;
        qel::Installed<RandomSwitches>::install(&switches);
        vRandomNewFrame();
    }
    void TearDown() override {
        qel::Installed<RandomSwitches>::install(nullptr);
        GameRandomState = saved;
    }
    // The switches as plain values the tests set.
    struct TestSwitches : RandomSwitches {
        int net_global_random_seed = 0;
        int rand_trace_on = 1;
        int iNetGlobalRandomSeed() override { return net_global_random_seed; }
        bool bTraceOn() override { return rand_trace_on != 0; }
    } switches;
    int32_t saved = 0;
};

TEST_F(RandomTest, GeneratorFromKnownSeeds) {
    vSetRandomSeed(0);
    const int fromZero[] = {38, 7719, 21238, 2437, 8855};
    EXPECT_EQ(iRandom(), fromZero[0]);
    EXPECT_EQ(iGetRandomSeed(), 2531011);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(iRandom(), fromZero[i]);
    EXPECT_EQ(iGetRandomSeed(), -1567142793);
    EXPECT_EQ(iGetRandomCallCount(), 5);

    vSetRandomSeed(12345);
    const int from12345[] = {7584, 19164, 25795, 22125};
    for (int v : from12345) EXPECT_EQ(iRandom(), v);

    // The local stream runs the same generator on its own state, uncounted.
    vRandomNewFrame();
    EXPECT_EQ(iSeedLocalRandom(12345), 12345);
    for (int v : from12345) EXPECT_EQ(iLocalRandom(), v);
    EXPECT_EQ(iGetRandomCallCount(), 0);
}

TEST_F(RandomTest, IntegerRangesIncludingWideOnes) {
    struct Case {
        int draw, a, b, expected;
    } cases[] = {
        {0, 5, 5, 5},         {32767, 5, 5, 5},          {29490, 0, 9, 8},         {29491, 0, 9, 9},
        {32767, 0, 9, 9},     {0, 0, 9, 0},              {7584, 0, 1000000, 231452}, {32767, -1000000000, 1000000000, 1000000000},
        {7584, -100000, 100000, -53710},
    };
    for (const Case& c : cases) {
        vSetRandomSeed(stateBefore(c.draw));
        vRandomNewFrame();
        EXPECT_EQ(iGetRandomInt(c.a, c.b), c.expected) << c.draw << " in " << c.a << ".." << c.b;
        EXPECT_EQ(iGetRandomCallCount(), 1);
        iSeedLocalRandom(stateBefore(c.draw));
        EXPECT_EQ(iGetLocalRandomInt(c.a, c.b), c.expected);
    }
}

TEST_F(RandomTest, FloatsAndVectorsDrawInTheirOrder) {
    vSetRandomSeed(0);
    EXPECT_EQ(fGetRandomFloat(0.0f, 32767.0f), 38.0f);
    vSetRandomSeed(0);
    vRandomNewFrame();
    Vec v = rGetRandomD3DVECTOR<Vec>(Vec{0, 0, 0}, Vec{32767.0f, 32767.0f, 32767.0f});
    EXPECT_EQ(v.z, 38.0f);  // z from the first draw
    EXPECT_EQ(v.y, 7719.0f);
    EXPECT_EQ(v.x, 21238.0f);
    EXPECT_EQ(iGetRandomCallCount(), 3);
    Vec s = rGetRandomD3DVECTOR<Vec>(0.0f, 32767.0f);
    EXPECT_EQ(s.z, 2437.0f);
    EXPECT_EQ(s.y, 8855.0f);
    EXPECT_EQ(s.x, 11797.0f);
    EXPECT_EQ(iGetRandomCallCount(), 6);
    rGetRandomSpericalD3DVECTOR<Vec>(1.0f, 2.0f);
    EXPECT_EQ(iGetRandomCallCount(), 10);

    iSeedLocalRandom(0);
    Vec l = rGetLocalRandomScalarVector<Vec>(0.0f, 32767.0f);
    EXPECT_EQ(l.x, 21238.0f);  // only the third draw is used
    EXPECT_EQ(l.y, 21238.0f);
    EXPECT_EQ(l.z, 21238.0f);
}

TEST_F(RandomTest, SphericalVectorHasTheDrawnLength) {
    vSetRandomSeed(777);
    for (int i = 0; i < 200; ++i) {
        Vec v = rGetRandomSpericalD3DVECTOR<Vec>(5.0f, 10.0f);
        float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_GE(len, 4.999f);
        EXPECT_LE(len, 10.001f);
    }
    // From this state the three direction draws are 16389, 16380 and 16390:
    // f² + g² + h² is below 1e-6 and the vector lies on x.
    vSetRandomSeed(static_cast<int32_t>(1773407686u));
    Vec v = rGetRandomSpericalD3DVECTOR<Vec>(3.0f, 3.0f);
    EXPECT_EQ(v.x, 3.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
}

TEST_F(RandomTest, LocalSeedPrefersTheSetting) {
    struct FixedClock : RandomClock {
        int64_t iSeconds() override { return seconds; }
        int64_t seconds = 1700000000;
    } clock;
    qel::Installed<RandomClock>::Scope installed(&clock);
    vSeedLocalRandom(0);
    EXPECT_EQ(LocalRandomState, 1700000000);
    vSeedLocalRandom(55);
    EXPECT_EQ(LocalRandomState, 55);
    switches.net_global_random_seed = 99;
    vSeedLocalRandom(0);
    EXPECT_EQ(LocalRandomState, 99);
    vSeedLocalRandom(55);
    EXPECT_EQ(LocalRandomState, 99);
    EXPECT_EQ(iSeedLocalRandom(55), 99);
    switches.net_global_random_seed = 0;
    EXPECT_EQ(iSeedLocalRandom(55), 55);
    clock.seconds = 0;
    vSeedLocalRandom(0);
    EXPECT_EQ(LocalRandomState, 0);
}

TEST_F(RandomTest, TraceGoesToRandTxtInTheCurrentFolder) {
    char tmpl[] = "/tmp/qelrandXXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string old = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.c_str()), 0);
    {
        std::ofstream(dir + "/rand.txt") << "old run\n";
    }
    switches.rand_trace_on = 1;
    vResetRandomTrace();
    vSetRandomSeed(0);
    iRandom("ai.cpp", 12);
    iGetRandomInt(1, 2, "fight.cpp", 7);
    iRandom();  // no caller: not traced
    std::ifstream in(dir + "/rand.txt");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "RAND: random: ai.cpp 12 : 38\nRAND: iGetRandomInt: fight.cpp 7\n");
    ASSERT_EQ(chdir(old.c_str()), 0);
    vResetRandomTrace();
    std::filesystem::remove_all(dir);
}

TEST_F(RandomTest, NamesFollowTheSyllableRules) {
    vSetRandomSeed(4242);
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        std::string name = GenerateRandomName();
        ASSERT_FALSE(name.empty());
        EXPECT_TRUE(name[0] >= 'A' && name[0] <= 'Z') << name;
        size_t sep = name.find_first_of("-'");
        if (sep != std::string::npos) {
            ASSERT_LT(sep + 1, name.size());
            EXPECT_TRUE(name[sep + 1] >= 'A' && name[sep + 1] <= 'Z') << name;
            // A separator stands only after the third syllable: at least 3 letters before it.
            EXPECT_GE(sep, 3u) << name;
        }
        EXPECT_LE(name.size(), 19u);
        EXPECT_GE(name.size(), 3u);
        // No group that may end a name ends in b, f, g, j, w or u; every group
        // that may not end one and ends in such a letter is b, f, g, j, w, ou or u.
        EXPECT_EQ(std::string("bfgjwu").find(name.back()), std::string::npos) << name;
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 400u);
    // The same seed gives the same names on every peer.
    vSetRandomSeed(4242);
    std::string first = GenerateRandomName();
    vSetRandomSeed(4242);
    EXPECT_EQ(first, GenerateRandomName());
}

}  // namespace
