/*
 * Tests the timer calls, mostly on a fake clock whose time moves only when a test advances it,
 * sleeps on it or turns on autoAdvance. The real clock gets one test with a true 20 ms sleep, and
 * the period calls are checked for their range.
 */
#include "platform/time/time.h"

#include <gtest/gtest.h>

namespace {

using qel::time::FakeClock;

// Installs its own member by address, so the scope must outlive the clock calls of the test. The
// destructor puts the system's clock back for the tests that follow.
struct FakeClockScope {
    FakeClock fake;
    FakeClockScope() { qel::Installed<qel::time::Clock>::install(&fake); }
    ~FakeClockScope() { qel::Installed<qel::time::Clock>::install(nullptr); }
};

TEST(TimeWrap, CountersWrapAt32BitsAndDifferencesStayCorrect) {
    FakeClockScope s;
    s.fake.now = 0xFFFFFFFFull - 5;  // 6 ms before the wrap
    DWORD before = timeGetTime();
    EXPECT_EQ(before, 0xFFFFFFFAu);
    s.fake.advance(20);
    DWORD after = timeGetTime();
    // 0xFFFFFFFA + 20 is 2^32 + 14, of which the low 32 bits remain.
    EXPECT_EQ(after, 14u);  // wrapped
    EXPECT_EQ(qel::time::elapsedMs(before, after), 20u);
    EXPECT_EQ(after - before, 20u);  // the game's own unsigned arithmetic
    EXPECT_EQ(GetTickCount(), 14u);
}

TEST(TimeWrap, ElapsedTable) {
    struct Case {
        DWORD earlier, later, expected;
    } cases[] = {
        {0, 0, 0},
        {100, 250, 150},
        {0xFFFFFFFFu, 0, 1},
        {0xFFFFF000u, 0x00001000u, 0x2000u},
        {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu},
    };
    // In the last row the earlier reading is one ahead of the later, so the difference is -1
    // modulo 2^32, not a negative number.
    for (const Case& c : cases) EXPECT_EQ(qel::time::elapsedMs(c.earlier, c.later), c.expected);
}

TEST(FakeClock, SleepAdvancesAndProcessClockCountsFromZero) {
    FakeClockScope s;
    EXPECT_EQ(qel::time::processClockMs(), 0);
    Sleep(250);
    EXPECT_EQ(timeGetTime(), 250u);
    EXPECT_EQ(qel::time::processClockMs(), 250);
    Sleep(0);  // a yield costs nothing on the fake clock
    EXPECT_EQ(qel::time::processClockMs(), 250);
    EXPECT_EQ(qel::time::queryCycles(), 250u * 1000000u);
}

TEST(FakeClock, BusyWaitTerminatesWithAutoAdvance) {
    FakeClockScope s;
    s.fake.autoAdvance = 1;
    DWORD start = GetTickCount();
    int reads = 0;
    while (GetTickCount() - start < 42) ++reads;
    // The start reads 0 and the loop then reads 1, 2 and so on; 1 to 41 count, 42 ends it. With
    // autoAdvance at 0 the loop would spin forever.
    EXPECT_EQ(reads, 41);
}

TEST(RealClock, MonotonicAndSleepsAtLeastTheTime) {
    qel::Installed<qel::time::Clock>::install(nullptr);
    qel::time::startProcessClock();
    int64_t p0 = qel::time::processClockMs();
    EXPECT_GE(p0, 0);
    DWORD t0 = timeGetTime();
    uint64_t c0 = qel::time::queryCycles();
    Sleep(20);
    DWORD t1 = timeGetTime();
    EXPECT_GE(t1 - t0, 20u);
    // The upper bound is loose because a busy machine may wake the thread late.
    EXPECT_LT(t1 - t0, 5000u);
    EXPECT_GE(qel::time::processClockMs() - p0, 20);
    EXPECT_GT(qel::time::queryCycles(), c0);
}

TEST(TimerPeriod, CapsAndPeriods) {
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, caps.wPeriodMin);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMax), TIMERR_NOERROR);  // the largest period, as the profiler asks
    EXPECT_EQ(timeEndPeriod(caps.wPeriodMax), TIMERR_NOERROR);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
}

}  // namespace
