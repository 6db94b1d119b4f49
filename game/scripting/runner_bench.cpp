// The attacked-unit notice under load: 8 players on 4 teams, 250 ships each
// (2000 bodies), a few attack watches; one iteration is 5,000 notices, as
// many hits as a heavy battle lands in one tick.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <cstdio>

#include "cmake/bench/bench_smoke.h"
#include "game/foundation/array.h"
#include "game/players/steadyplayers_test_support.h"
#include "game/scripting/triggerrunner.h"

namespace {

void BM_AttackNotices5000(benchmark::State& state) {
    SteadyPlayersWorld steady(8, 250);
    const char* watched[] = {"all", "Cruiser", "Raider"};
    for (int i = 0; i < 3; ++i) {
        auto* watch = new stcAttackWatch;
        std::snprintf(watch->acUnit, sizeof watch->acUnit, "%s", watched[i]);
        watch->iCount = 1;
        watch->iPlayer = i;
        pAttackWatches()->iAdd(watch);
    }
    const size_t n = steady.ships.size();
    for (auto _ : state) {
        for (int k = 0; k < 5000; ++k) vNotifyUnitAttacked(steady.ships[(static_cast<size_t>(k) * 7919u) % n]);
    }
    state.SetItemsProcessed(state.iterations() * 5000);
    state.counters["bodies"] = static_cast<double>(n);
    Runner_vEndWorld();
}
BENCHMARK(BM_AttackNotices5000)->Unit(benchmark::kMicrosecond);

}  // namespace

QEL_BENCHMARK_MAIN()
