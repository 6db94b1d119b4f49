// Clocks: the multimedia millisecond timer, the tick count, the run-time
// library's processor clock (here: elapsed wall time since start, which is what
// the game means by it), sleeping and the cycle counter. All of them read the
// installed clock (qel::Installed<qel::time::Clock>), the system's unless a
// test installs a fake one.
#pragma once

#include "platform/base/installed.h"
#include "platform/base/win32types.h"

#include <cstdint>

DWORD timeGetTime();
DWORD GetTickCount();
void Sleep(DWORD ms);

// The multimedia timer's resolution calls. Our clock always has millisecond
// resolution, so every period from 1 ms to 1000000 ms "works" and changes
// nothing.
typedef UINT MMRESULT;
constexpr MMRESULT TIMERR_NOERROR = 0;
constexpr MMRESULT TIMERR_NOCANDO = 97;
struct TIMECAPS {
    UINT wPeriodMin;
    UINT wPeriodMax;
};
MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);

namespace qel::time {

// Milliseconds since the process started on a monotonic clock (the meaning of
// the run-time library's clock() in the game: elapsed time, not CPU time).
int64_t processClockMs();
// Cycle counter for the profiler.
uint64_t queryCycles();
// Processor time in nanoseconds, from the kernel's accounting: of the calling
// thread, and of the whole process (every thread). Time spent waiting for a
// processor does not count, so the figures hold on a busy machine. These read
// the real clocks, never the injectable one.
uint64_t threadCpuNs();
uint64_t processCpuNs();

class Clock {
public:
    virtual ~Clock() = default;
    virtual uint64_t nowMs() = 0;          // monotonic milliseconds
    virtual void sleepMs(uint32_t ms) = 0;
    virtual uint64_t cycles() = 0;
    // The reading of nowMs() that counts as the start of the process (what
    // processClockMs() measures from). A fake clock starts at 0.
    virtual uint64_t originMs() { return 0; }
};

// The system's clock: milliseconds of the monotonic system clock (like the
// Windows counters, which count from boot), the cycle counter, real sleeps.
// What every function above reads when no other clock is installed.
class SystemClock final : public Clock {
public:
    SystemClock();
    uint64_t nowMs() override;
    void sleepMs(uint32_t ms) override;
    uint64_t cycles() override;
    uint64_t originMs() override;
};

// The clock every function above reads: the installed one (tests install a
// FakeClock through qel::Installed<Clock>; null puts the system's back).
Clock& clock();

// Boot step: fixes the start of the process clock now. Without it the start
// is the first reading of any function above.
void startProcessClock();

// Unsigned millisecond difference of two 32-bit counter readings, correct
// across the wrap at 2^32 (later - earlier).
inline DWORD elapsedMs(DWORD earlier, DWORD later) { return later - earlier; }

class FakeClock : public Clock {
public:
    uint64_t now = 0;
    uint32_t autoAdvance = 0;  // added after every reading
    uint64_t nowMs() override {
        uint64_t v = now;
        now += autoAdvance;
        return v;
    }
    void sleepMs(uint32_t ms) override { now += ms; }
    uint64_t cycles() override { return now * 1000000ull; }
    void advance(uint64_t ms) { now += ms; }
};

}  // namespace qel::time

template <>
struct qel::InstalledDefault<qel::time::Clock> {
    using type = qel::time::SystemClock;
};
