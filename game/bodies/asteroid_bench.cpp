// Making a field of 2,000 asteroids: a box field (each rock tried against
// every collidable body before it takes its place) and a field on orbital
// tracks about a planet. The goal is under a second for either.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <memory>

#include "game/bodies/asteroid.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/foundation/random.h"
#include "game/world/testing/worldharness.h"

namespace {

constexpr int kRocks = 2000;

// Only the constructor loop is timed; building the group and clearing the world run with the clock
// stopped.
void BM_BoxField(benchmark::State& state) {
    // Declared before the world and so destroyed after it, which keeps the models the rocks were
    // made from alive until the world is gone.
    AsteroidModelTable table;
    WorldHarness world{1, 3};
    int placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        world.vClear();
        // Counter and seed start alike in each iteration, so that the runs lay out the same field
        // and their times compare.
        cssAsteroid::iAsteroidCounter = 0;
        vSetRandomSeed(3);
        auto* group = new OrbitGroup();
        group->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *group->Params;
        p.ast_minx = -40000, p.ast_miny = -8000, p.ast_minz = -40000;
        p.ast_maxx = 40000, p.ast_maxy = 8000, p.ast_maxz = 40000;
        p.ast_size_range_min = 0.5f, p.ast_size_range_max = 1.5f;
        p.ast_rot_x = p.ast_rot_y = p.ast_rot_z = 1.0f;
        state.ResumeTiming();
        // The pointers are not kept: a rock that finds a place joins the group, one that finds
        // none destroys itself. Rows 0 to 3 are plain rocks.
        for (int i = 0; i < kRocks; ++i) new cssAsteroid(table.pRow(i % 4), nullptr, group->Params.get(), group);
        state.PauseTiming();
        // Counted before the clear takes the rocks away; below 2000 when some found no place.
        placed = static_cast<int>(group->asteroids.size());
        world.vClear();
        state.ResumeTiming();
    }
    state.counters["placed"] = placed;
}
BENCHMARK(BM_BoxField)->Unit(benchmark::kMillisecond);

void BM_TrackField(benchmark::State& state) {
    AsteroidModelTable table;
    WorldHarness world{1, 3};
    for (auto _ : state) {
        state.PauseTiming();
        world.vClear();
        cssAsteroid::iAsteroidCounter = 0;
        vSetRandomSeed(3);
        cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 2000.0f, D3DVECTOR(0, 0, 0));
        auto* group = new OrbitGroup();
        group->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *group->Params;
        p.ast_per_track_min = 20, p.ast_per_track_max = 40;
        // The constructor moves fCurrentOrbit outwards as tracks open, so each iteration needs a
        // new block starting at 8000. With 20 to 40 rocks a track, 2000 rocks fill roughly 50 to
        // 100 tracks.
        p.ast_min_distance = p.fCurrentOrbit = 8000.0f;
        p.ast_track_dist = 200.0f;
        p.ast_speed = 1.0f;
        p.ast_plane_span = 0.05f;
        p.ast_size_range_min = 0.5f, p.ast_size_range_max = 1.5f;
        // Must be set before the first rock, because the centre makes the constructor use tracks
        // instead of the box.
        group->prCentre.vSet(planet);
        state.ResumeTiming();
        for (int i = 0; i < kRocks; ++i) new cssAsteroid(table.pRow(i % 4), nullptr, group->Params.get(), group);
        state.PauseTiming();
        world.vClear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackField)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
