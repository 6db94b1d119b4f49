// The behaviour under load: a steady idle world of 2,000 ships (every queue
// holding the idle mission), the behaviour step of one tick (each ship's
// mission update, which ends with its systems update) and the whole world
// tick; and a moving crowd of 1,000 ships with avoidance among asteroids
// (goal: 2 ms per tick on average, 4 ms at the 99th percentile, on one
// core). Heap allocations are counted per tick (the goal is none).
// Every world is a scenario file's world as the lab's are: made by
// bCreateWorld with the scenario's name over the world's shared objects
// loaded from the lab's game data (once for the program), its sky in its
// body list beside the ships, ticked by the world's tick. The idle world's
// tick runs once more, first, on the bare test world the benchmarks stood
// on before (no scenario, nothing loaded, no sky), as the yardstick of what
// the scenario's world adds.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "cmake/bench/bench_smoke.h"
#include "game/foundation/testing/allocationcount.h"
#include "game/behaviour/steering.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/shell/config/settings.h"
#include "tools/qel-lab/benchground.h"
#include "tools/qel-lab/lab/lab.h"


namespace {

struct IdleWorld {
    LabBenchGround ground;
    LabSession session;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2, 5};
    std::vector<cssShip*> ships;
    explicit IdleWorld(benchmark::State& state, bool bare = false) : ground(state, bare) {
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

// The whole world tick of the idle world.
void vIdleWorldTicks(benchmark::State& state, IdleWorld& idle) {
    int64_t allocations = 0, ticks = 0;
    for (auto _ : state) {
        const AllocationCount count;
        idle.vTick();
        allocations += count.iCount();
        ++ticks;
    }
    state.counters["allocations/tick"] = static_cast<double>(allocations) / static_cast<double>(ticks ? ticks : 1);
    state.counters["bodies"] = static_cast<double>(cssBodyTransform::AllBodyTransforms().size());
}

// First of all, before any ground has loaded the shared objects: the idle
// world's tick on the bare test world.
void BM_IdleWorldTick2000Bare(benchmark::State& state) {
    IdleWorld idle(state, /*bare*/ true);
    if (!LabBenchGround::bBareWorldPossible(state)) return;
    vIdleWorldTicks(state, idle);
}
BENCHMARK(BM_IdleWorldTick2000Bare)->Unit(benchmark::kMillisecond);

void BM_IdleBehaviourStep2000(benchmark::State& state) {
    IdleWorld idle(state);
    int64_t allocations = 0, ticks = 0;
    for (auto _ : state) {
        const AllocationCount count;
        for (cssShip* s : idle.ships) s->vUpdMissions(1.0f, nullptr);
        allocations += count.iCount();
        ++ticks;
    }
    state.counters["allocations/tick"] = static_cast<double>(allocations) / static_cast<double>(ticks ? ticks : 1);
    state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_IdleBehaviourStep2000)->Unit(benchmark::kMicrosecond);

void BM_IdleWorldTick2000(benchmark::State& state) {
    IdleWorld idle(state);
    vIdleWorldTicks(state, idle);
}
BENCHMARK(BM_IdleWorldTick2000)->Unit(benchmark::kMillisecond);

// The moving crowd: 1,000 fighters on a grid fly to far goals among 200
// still asteroids, each with 8 to 16 bodies in its proximity list. Each
// iteration is one tick: the collision stand-in fills the lists (not
// timed), then the behaviour step of every ship (missions, move and face
// steering, avoidance) is timed, then the tick ends (not timed).
struct MovingWorld {
    LabBenchGround ground;
    LabSession session;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2, 5};
    std::vector<cssShip*> ships;
    std::vector<cssBodyTransform*> list;
    cssScopedValue<int32_t> fast;
    int64_t iProximityEntries = 0;

    MovingWorld(benchmark::State& state, bool fastAvoidance)
        : ground(state), fast(g_Settings.Debug.fast_avoidance, fastAvoidance ? 1 : 0) {
        model.name = "crowd";
        model.fRadius = 6.0f;
        fighter.engine.fRotSpeed = 4.0f;
        fighter.engine.fRotThrust = 1.0f;
        world.bFeedSound = false;
        std::vector<cssBody*> goals;
        for (int g = 0; g < 8; ++g)
            goals.push_back(world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f,
                                             D3DVECTOR(static_cast<float>(g) * 400.0f - 1400.0f, 0.0f, 60000.0f)));
        for (int i = 0; i < 200; ++i) {
            const D3DVECTOR at(static_cast<float>((i * 7919) % 3200) - 1600.0f, 0.0f,
                               static_cast<float>((i * 104729) % 8000) + 200.0f);
            world.pAddMarker(TRANSFORMTYPE_ASTEROID, 30.0f, at)->IsCollidable = 1;
        }
        for (int i = 0; i < 1000; ++i) {
            const D3DVECTOR at(static_cast<float>(i % 40) * 80.0f - 1560.0f, 0.0f, static_cast<float>(i / 40) * 80.0f - 2000.0f);
            cssShip* s = world.pAddShip(&model, &fighter.type, i % 2, at, at + D3DVECTOR(0, 0, 1));
            cssBody* goal = goals[static_cast<size_t>(i % 8)];
            s->prGiveMission(MISSION_REACHNAVPOINT, goal, goal);
            ships.push_back(s);
        }
        // Under way: pools, lists and contact records at their size.
        for (int t = 0; t < 60; ++t) {
            world.vTick();
            Lab_vEndTick();
        }
        list = cssBodyTransform::AllBodyTransforms();
    }
    ~MovingWorld() { world.vClear(); }
    void vBeginTick() {
        world.collisions.vUpdate(list);
        g_iBodyUpdateTick = world.iUpdateCounter;
    }
    void vStep() {
        for (cssShip* s : ships) s->vUpdMissions(1.0f, nullptr);
    }
    void vEndTick() {
        for (cssShip* s : ships) s->vUpdAliases(1.0f);
        world.collisions.vClear(list);
        ++world.iUpdateCounter;
        Lab_vEndTick();
    }
    double fMeanProximity() const {
        int64_t n = 0;
        for (const cssShip* s : ships)
            for (const stcProximity* p = s->pGetProximities(); p; p = p->pNext) ++n;
        return static_cast<double>(n) / static_cast<double>(ships.size());
    }
};

void vMovingCrowd(benchmark::State& state, bool fastAvoidance) {
    MovingWorld crowd(state, fastAvoidance);
    std::vector<double> times;
    times.reserve(1 << 16);
    int64_t allocations = 0;
    double proximity = 0.0;
    for (auto _ : state) {
        crowd.vBeginTick();
        proximity += crowd.fMeanProximity();
        const AllocationCount count;
        const auto t0 = std::chrono::steady_clock::now();
        crowd.vStep();
        const auto t1 = std::chrono::steady_clock::now();
        allocations += count.iCount();
        crowd.vEndTick();
        const double seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
        if (times.size() < times.capacity()) times.push_back(seconds);
    }
    std::sort(times.begin(), times.end());
    const double n = static_cast<double>(times.empty() ? 1 : times.size());
    double sum = 0.0;
    for (double t : times) sum += t;
    state.counters["mean_ms"] = sum / n * 1e3;
    state.counters["p99_ms"] = times.empty() ? 0.0 : times[static_cast<size_t>(0.99 * (n - 1))] * 1e3;
    state.counters["allocations/tick"] = static_cast<double>(allocations) / n;
    state.counters["proximity/ship"] = proximity / n;
}

void BM_MovingCrowdBehaviourStep1000(benchmark::State& state) { vMovingCrowd(state, false); }
BENCHMARK(BM_MovingCrowdBehaviourStep1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(600));

void BM_MovingCrowdBehaviourStep1000FastAvoidance(benchmark::State& state) { vMovingCrowd(state, true); }
BENCHMARK(BM_MovingCrowdBehaviourStep1000FastAvoidance)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(600));

// Formations under way: 100 formations of 20 fighters each fly to their nav
// points, every member on its slot. Each iteration is one whole world tick
// (the goal: at least 200 ticks per second on one core).
struct FormationWorld {
    LabBenchGround ground;
    LabSession session;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2, 5};
    std::vector<cssBody*> goals;

    explicit FormationWorld(benchmark::State& state) : ground(state) {
        model.name = "wing";
        model.fRadius = 6.0f;
        fighter.engine.fRotSpeed = 4.0f;
        fighter.engine.fRotThrust = 1.0f;
        world.bFeedSound = false;
        vCreateFormationDefinitions();
        for (int f = 0; f < 100; ++f) {
            const D3DVECTOR centre(static_cast<float>(f % 10) * 1500.0f, static_cast<float>(f / 10) * 1500.0f, 0.0f);
            std::vector<cssBodyTransform*> members;
            for (int i = 0; i < 20; ++i) {
                const D3DVECTOR at = centre + D3DVECTOR(static_cast<float>(i % 5) * 50.0f - 100.0f,
                                                        static_cast<float>(i / 5) * 50.0f - 100.0f, 0.0f);
                members.push_back(world.pAddShip(&model, &fighter.type, f % 2, at, at + D3DVECTOR(0, 0, 1)));
            }
            auto* formation = new cssFormation(f % 2, 1 + f % 28, centre, centre + D3DVECTOR(0, 0, 1), members, 0);
            cssBody* goal = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, centre + D3DVECTOR(0.0f, 0.0f, 200000.0f));
            goals.push_back(goal);
            formation->prGiveMission(MISSION_REACHNAVPOINT, goal, goal);
        }
        // Gathered and under way.
        for (int t = 0; t < 60; ++t) vTick();
    }
    ~FormationWorld() { world.vClear(); }
    void vTick() {
        world.vTick();
        Lab_vEndTick();
    }
};

void BM_FormationWorldTick100x20(benchmark::State& state) {
    FormationWorld w(state);
    for (auto _ : state) w.vTick();
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FormationWorldTick100x20)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
