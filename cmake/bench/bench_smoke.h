// The one short run CTest gives every benchmark (QEL_BENCH_SMOKE=1, see
// qel_benchmark in cmake/QelModule.cmake): each case once at its smallest
// size, no timing compared, so a benchmark that crashes fails the tests.
// Cases with a fixed repetition count or size ask for it through these.
#pragma once

#include <cstdlib>

namespace qelbench {

inline bool smoke() {
    const char* v = std::getenv("QEL_BENCH_SMOKE");
    return v && *v && *v != '0';
}

// `full` when measuring, `small` in the smoke run.
template <typename T>
inline T sized(T full, T small) {
    return smoke() ? small : full;
}

// Repetitions of a case with a fixed count: one in the smoke run.
inline long iterations(long full) { return sized(full, 1L); }

// The timed ticks of a world's case: `full` (one in the smoke run), or
// QEL_AI_BENCH_TICKS when set (a short run under callgrind).
inline long ticks(long full) {
    const char* v = std::getenv("QEL_AI_BENCH_TICKS");
    const long n = v ? std::strtol(v, nullptr, 10) : 0;
    return n > 0 ? n : iterations(full);
}

}  // namespace qelbench
