// The players' per-tick update under load: 8 players on 4 teams, 250 ships
// each filed to its owner, some groups and pings, in a steady world. One
// iteration is one tick of the 8 player updates (support-unit balance, the
// dead-unit clock, groups, pings and the services' hooks, which do nothing
// here). Heap allocations are counted per tick (the goal is none).
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include "cmake/bench/bench_smoke.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/players/steadyplayers_test_support.h"

namespace {

void BM_PlayersUpdate8x250(benchmark::State& state) {
    SteadyPlayersWorld steady(8, 250);
    // Into the steady state: the walks' buffers at their size.
    for (int t = 0, n = qelbench::sized(10, 2); t < n; ++t) steady.vTick();
    int64_t allocations = 0;
    for (auto _ : state) {
        AllocationCount count;
        steady.vTick();
        allocations += count.iCount();
    }
    const double ticks = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * 8);
    state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
    state.counters["bodies"] = static_cast<double>(steady.ships.size());
    if (bCountsAllocations) state.counters["allocations/tick"] = static_cast<double>(allocations) / ticks;
}
BENCHMARK(BM_PlayersUpdate8x250)->Unit(benchmark::kMicrosecond);

}  // namespace

QEL_BENCHMARK_MAIN()
