// The planning of the eight computer players of the lab's "ai-8" world (8
// players in 4 teams, 250 ships each, the three personalities the game
// ships), timed inside the world's own ticks: each player's planning
// (cssPlayer::bAIPlan, that is vAITick without the units' own behaviour)
// and the walk of the players' own updates (vUpdate), and nothing else of
// the tick. Goal: 2 ms per tick on average, 8 ms on a re-planning tick, no
// heap allocation per tick in the steady state (allocations are counted
// inside the same brackets).
//
// The world is ai-8's own set-up (LabMakeAIEight), ticked as the lab ticks
// it, after a few ticks into the steady state (every ship adopted, the
// walks' buffers at their size). ai-8's players do not build; the
// re-planning case lets them (bCanBuild) and forces the manpower
// re-planning and the formation regrouping into every timed tick.
//
// The machine is often loaded: beside the wall time each case reports the
// planning's CPU time (this thread's), "cpu ms" on average and "most cpu ms"
// on the worst tick. QEL_AI_BENCH_TICKS=N times N ticks instead of the
// usual count (a short run under callgrind: toggle the collection on
// cssPlayer::bAIPlan and Players_vRunUpdates).
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "cmake/bench/bench_smoke.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "platform/base/installed.h"
#include "tools/qel-lab/lab/aiscenarios.h"
#include "tools/qel-lab/lab/lab.h"

namespace {

double dThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Sums the time (wall and this thread's CPU) and the allocations inside the
// planning's brackets.
class PlanningClock : public PlanningWatch {
public:
    double dSeconds = 0.0;
    double dCpuSeconds = 0.0;
    int64_t iAllocations = 0;

    void vBegin() override {
        m_Start = std::chrono::steady_clock::now();
        m_CpuStart = dThreadSeconds();
        m_iAllocationsAtStart = qelalloc::t_iAllocations;
        m_bOuter = qelalloc::t_bCounting;
        qelalloc::t_bCounting = true;
    }
    void vEnd() override {
        dSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
        dCpuSeconds += dThreadSeconds() - m_CpuStart;
        iAllocations += qelalloc::t_iAllocations - m_iAllocationsAtStart;
        qelalloc::t_bCounting = m_bOuter;
    }

private:
    std::chrono::steady_clock::time_point m_Start;
    double m_CpuStart = 0.0;
    int64_t m_iAllocationsAtStart = 0;
    bool m_bOuter = false;
};

void vForEachPlayer(void (*f)(cssPlayer&)) {
    for (int i = 0; i < iNumPlayers; ++i)
        if (cssPlayer* p = aprPlayers[i]) f(*p);
}

void vRunAIEight(benchmark::State& state, bool replan) {
    LabSession session;
    std::unique_ptr<LabScenario> scenario = LabMakeAIEight();
    PlanningClock clock;
    qel::Installed<PlanningWatch>::Scope watch{&clock};
    if (replan) vForEachPlayer([](cssPlayer& p) { p.bCanBuild = 1; });
    auto tick = [&] {
        if (replan)
            vForEachPlayer([](cssPlayer& p) {
                if (!p.prAIState) return;
                p.prAIState->iEvaluateManpower = 0;
                p.prAIState->iEvaluateFormations = 0;
            });
        scenario->vTick();
        Lab_vEndTick();
    };
    for (int t = 0, n = qelbench::sized(20, 2); t < n; ++t) tick();
    double most = 0.0;
    double cpu = 0.0;
    double mostCpu = 0.0;
    int64_t allocations = 0;
    int64_t allocatingTicks = 0;
    for (auto _ : state) {
        clock.dSeconds = 0.0;
        clock.dCpuSeconds = 0.0;
        clock.iAllocations = 0;
        tick();
        state.SetIterationTime(clock.dSeconds);
        most = std::max(most, clock.dSeconds);
        cpu += clock.dCpuSeconds;
        mostCpu = std::max(mostCpu, clock.dCpuSeconds);
        allocations += clock.iAllocations;
        if (clock.iAllocations > 0) ++allocatingTicks;
    }
    const double ticks = static_cast<double>(state.iterations());
    state.counters["most ms"] = most * 1000.0;
    state.counters["cpu ms"] = cpu * 1000.0 / ticks;
    state.counters["most cpu ms"] = mostCpu * 1000.0;
    state.counters["bodies"] = static_cast<double>(cssBodyTransform::AllBodyTransforms().size());
    if (bCountsAllocations) {
        state.counters["allocations/tick"] = static_cast<double>(allocations) / ticks;
        // Ticks that allocated at all: a unit sent to a point makes a
        // navigation point body, which comes from the heap.
        state.counters["allocating ticks"] = static_cast<double>(allocatingTicks);
    }
}

void BM_AIEightPlanning(benchmark::State& state) { vRunAIEight(state, false); }
BENCHMARK(BM_AIEightPlanning)->UseManualTime()->Iterations(qelbench::ticks(300))->Unit(benchmark::kMillisecond);

void BM_AIEightReplanning(benchmark::State& state) { vRunAIEight(state, true); }
BENCHMARK(BM_AIEightReplanning)->UseManualTime()->Iterations(qelbench::ticks(100))->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
