/*
 * Reads the system's monotonic clock and puts the Windows-style timer calls on top of it. The tick
 * counts, Sleep, processClockMs and queryCycles go through clock(), so an installed replacement
 * governs them together, while the CPU-time functions ask the kernel directly. The start of the
 * process is a static that the first call to reach it fixes, which is why the SystemClock
 * constructor and startProcessClock read it and drop the result.
 */
#include "platform/time/time.h"

#include <sched.h>
#include <time.h>

#include <cerrno>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace qel::time {
namespace {

uint64_t monotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The start of the process on the system's clock: its first reading.
uint64_t systemOrigin() {
    static const uint64_t origin = monotonicMs();
    return origin;
}

}  // namespace

SystemClock::SystemClock() { (void)systemOrigin(); }

uint64_t SystemClock::nowMs() { return monotonicMs(); }

void SystemClock::sleepMs(uint32_t ms) {
    if (ms == 0) {
        sched_yield();  // Sleep(0): give up the rest of the time slice
        return;
    }
    // nanosleep rejects a nanosecond field of a full second or more, hence the split: 2500 ms
    // becomes 2 s and 500000000 ns. A signal cuts the call short with EINTR, and the loop goes on
    // with the remainder.
    timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

uint64_t SystemClock::cycles() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    // No cycle counter: nanoseconds scaled to the 400 MHz the profiler assumes.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ns = static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
    // 400 MHz is 2/5 of a cycle per nanosecond: 1000 ns give 400.
    return ns * 2 / 5;
#endif
}

uint64_t SystemClock::originMs() { return systemOrigin(); }

Clock& clock() { return qel::Installed<Clock>::get(); }

void startProcessClock() { (void)systemOrigin(); }

int64_t processClockMs() {
    Clock& c = clock();
    return static_cast<int64_t>(c.nowMs() - c.originMs());
}

uint64_t queryCycles() { return clock().cycles(); }

namespace {
uint64_t cpuNs(clockid_t id) {
    timespec t{};
    if (clock_gettime(id, &t) != 0) return 0;
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}
}  // namespace

uint64_t threadCpuNs() { return cpuNs(CLOCK_THREAD_CPUTIME_ID); }
uint64_t processCpuNs() { return cpuNs(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace qel::time

// The cast keeps the low 32 bits, so the count wraps after 2^32 ms, about 49.7 days.
DWORD timeGetTime() { return static_cast<DWORD>(qel::time::clock().nowMs()); }
DWORD GetTickCount() { return static_cast<DWORD>(qel::time::clock().nowMs()); }
void Sleep(DWORD ms) { qel::time::clock().sleepMs(ms); }

namespace {
constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;
}  // namespace

MMRESULT timeGetDevCaps(TIMECAPS* caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    return period >= kPeriodMin && period <= kPeriodMax ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

// Nothing was changed by timeBeginPeriod, so only the range is checked again.
MMRESULT timeEndPeriod(UINT period) { return timeBeginPeriod(period); }
