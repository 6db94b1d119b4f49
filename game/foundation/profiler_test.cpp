/*
 * Drives the section profiler with a hand-moved clock, so that cycle counts, times and shares come
 * out as fixed numbers. The fixture installs the clock and resets the profiler around each test. A
 * test then opens a period with Profiler_Start, runs sections while adding to the counter, closes
 * the period with Profiler_Stop and reads the results from the section table.
 */
#include "game/foundation/profiler.h"

#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A counter that moves by `step` at every reading, plus whatever the test adds.
class SteppingClock : public qel::time::Clock {
public:
    uint64_t ms = 1000;
    uint64_t counter = 0;
    uint64_t step = 10;
    uint64_t nowMs() override { return ms; }
    void sleepMs(uint32_t m) override { ms += m; }
    // Returns the value before the step, so two readings in a row differ by 10 even when the test
    // adds nothing.
    uint64_t cycles() override {
        const uint64_t v = counter;
        counter += step;
        return v;
    }
};

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qel::Installed<qel::time::Clock>::install(&clock);
        // The reset follows the install, so that the next Profiler_Start calibrates against this
        // clock.
        Profiler_vReset();
    }
    void TearDown() override {
        Profiler_vReset();
        // The clock is a member of the fixture, so the installed pointer must not outlive it.
        qel::Installed<qel::time::Clock>::install(nullptr);
    }
    SteppingClock clock;
};

TEST_F(ProfilerTest, TableHoldsEveryNamedSection) {
    // Ids -1 and 245 lie just outside the table, whose last valid id is 244.
    EXPECT_EQ(Profiler_pGetSection(-1), nullptr);
    EXPECT_EQ(Profiler_pGetSection(kProfilerSectionCount), nullptr);
    struct Case {
        int id;
        const char* name;
    };
    const Case cases[] = {{0, "Render 3D"},      {1, "  Draw Blasters"},   {15, "    Update Asteroids"},
                          {29, "       Generator"}, {44, "      NONE"},       {101, "..."},
                          {109, "    Accumulate"}, {242, "    UIItem"},      {244, "    DirectPlay"}};
    for (const Case& c : cases) {
        ProfilerSection* s = Profiler_pGetSection(c.id);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->iId, c.id);
        EXPECT_STREQ(s->acName, c.name);
    }
}

TEST_F(ProfilerTest, OverheadIsSubtractedAndShortSectionsOnlyCount) {
    Profiler_Start();
    EXPECT_EQ(Profiler_uOverhead(), 10u);  // three readings 10 apart: 20 per sample, sum / 200
    {
        ProfileSectionScope scope(5);  // two readings: 10 cycles, within the overhead
    }
    vStartProfileSection(7);
    clock.counter += 40000;
    vStopProfileSection(7);
    const ProfilerSection* quick = Profiler_pGetSection(5);
    EXPECT_EQ(quick->iCount, 1);
    EXPECT_EQ(quick->uCycles, 0u);
    EXPECT_EQ(quick->bActive, 0);
    const ProfilerSection* timed = Profiler_pGetSection(7);
    EXPECT_EQ(timed->uCycles, 40000u);  // 40010 measured minus the 10 of a reading
    clock.counter += 40000;
    Profiler_Stop();
    EXPECT_EQ(timed->iTime, 1);  // 40,000 cycles at the assumed 400 MHz
    // The period holds two stretches of 40,000 cycles plus some readings, so one stretch is a
    // little under half.
    EXPECT_GT(timed->iPercent, 40);
    EXPECT_LT(timed->iPercent, 50);

    Profiler_Start();
    EXPECT_EQ(timed->iCount, 0);
    EXPECT_EQ(timed->uCycles, 0u);
}

TEST_F(ProfilerTest, SwitchedOffNothingIsCounted) {
    Profiler_Start();
    bProfilerOn = 0;
    vStartProfileSection(3);
    // If counted, these cycles would give 25 units at 400 MHz.
    clock.counter += 1000000;
    vStopProfileSection(3);
    Profiler_Stop();
    const ProfilerSection* s = Profiler_pGetSection(3);
    EXPECT_EQ(s->iCount, 0);
    EXPECT_EQ(s->uCycles, 0u);
    EXPECT_EQ(s->iTime, 0);
    EXPECT_EQ(s->iPercent, 0);
}

TEST_F(ProfilerTest, TimesFollowTheMeasuredCounterRate) {
    Profiler_Start();
    // A quarter of a second or more of the millisecond clock: the rate is measured.
    clock.ms += 1000;
    clock.counter += 3000000000ull;  // a 3 GHz counter
    Profiler_Stop();
    EXPECT_NEAR(Profiler_dCounterFrequency(), 3.0e9, 1.0e6);
    Profiler_Start();
    vStartProfileSection(11);
    clock.counter += 600000;  // 0.2 ms
    vStopProfileSection(11);
    Profiler_Stop();
    // At 400 MHz these 600,000 cycles would give 15 units, so the measured rate is in use. At 3
    // GHz they come to about 2, and a value just below that is cut to 1, not rounded.
    EXPECT_EQ(Profiler_pGetSection(11)->iTime, 1);
}

TEST_F(ProfilerTest, OutOfRangeIdsAreIgnored) {
    Profiler_Start();
    vStartProfileSection(-1);
    vStopProfileSection(kProfilerSectionCount);
    { ProfileSectionScope scope(1000); }
    Profiler_Stop();
    SUCCEED();
}

}  // namespace
