// The behaviour core under load: a steady idle world of 2,000 ships (every
// queue holding the idle mission), the behaviour step of one tick (each
// ship's mission update, which ends with its systems update) and the whole
// world tick, with the heap allocations counted per tick (the goal is none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tools/qel-lab/lab/lab.h"

namespace {
std::atomic<int64_t> g_iAllocations{0};
}  // namespace

// The replaced allocation functions pair malloc with free themselves; the
// compiler sees only the free behind operator delete and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    g_iAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

struct IdleWorld {
    LabSession session;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2, 5};
    std::vector<cssShip*> ships;
    IdleWorld() {
        model.name = "idle";
        model.fRadius = 6.0f;
        world.bFeedSound = false;
        for (int i = 0; i < 2000; ++i) {
            const D3DVECTOR at(static_cast<float>(i % 50) * 40.0f, 0.0f, static_cast<float>(i / 50) * 40.0f);
            ships.push_back(world.pAddShip(&model, &fighter.type, i % 2, at, at + D3DVECTOR(0, 0, 1)));
        }
        // Into the steady state: pools, lists and contact records at their size.
        for (int t = 0; t < 50; ++t) vTick();
    }
    ~IdleWorld() { world.vClear(); }
    void vTick() {
        world.vTick();
        Lab_vEndTick();
    }
};

void BM_IdleBehaviourStep2000(benchmark::State& state) {
    IdleWorld idle;
    int64_t allocations = 0, ticks = 0;
    for (auto _ : state) {
        const int64_t before = g_iAllocations.load();
        for (cssShip* s : idle.ships) s->vUpdMissions(1.0f, nullptr);
        allocations += g_iAllocations.load() - before;
        ++ticks;
    }
    state.counters["allocations/tick"] = static_cast<double>(allocations) / static_cast<double>(ticks ? ticks : 1);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_IdleBehaviourStep2000)->Unit(benchmark::kMicrosecond);

void BM_IdleWorldTick2000(benchmark::State& state) {
    IdleWorld idle;
    int64_t allocations = 0, ticks = 0;
    for (auto _ : state) {
        const int64_t before = g_iAllocations.load();
        idle.vTick();
        allocations += g_iAllocations.load() - before;
        ++ticks;
    }
    state.counters["allocations/tick"] = static_cast<double>(allocations) / static_cast<double>(ticks ? ticks : 1);
}
BENCHMARK(BM_IdleWorldTick2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
