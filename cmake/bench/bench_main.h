// The main of every benchmark program: Google Benchmark's run, with the
// command line of the game's other programs: --help prints the usage (exit
// 0), an argument the library does not know is named (exit 2) instead of
// being passed over or failing with 1.
#pragma once

#include "platform/base/usage.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

namespace qelbench {

inline int iMain(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    const char* program = slash ? slash + 1 : argv[0];
    for (int i = 1; i < argc; ++i)
        if (qel::usage::isHelp(argv[i])) {
            std::printf("usage: %s [--benchmark_filter=REGEX] [--benchmark_min_time=SECONDS] [OPTION]...\n"
                        "Runs the benchmarks of the program (scripts/bench.sh runs them all against their goals).\n"
                        "The options of the benchmark library:\n",
                        program);
            std::fflush(stdout);
            benchmark::PrintDefaultHelp();
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    // What the library took is gone from argv; anything left is wrong.
    if (argc > 1) return qel::usage::unknownArgument(program, argv[1]);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qelbench

#define QEL_BENCHMARK_MAIN() \
    int main(int argc, char** argv) { return qelbench::iMain(argc, argv); }
