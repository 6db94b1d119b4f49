// The body core under load: the 8 x 250 ship scenario ticking in the real
// world's tick (with the collision manager, and without collisions), the
// same fleets fighting, the collision pass alone on them and on a wide
// battlefield, the creation and destruction of 10,000 bodies, a compact
// save of 2,000 ships, and the computer players' battle of the lab (eight
// players of the sample personalities, with 250 ships each and with 1,250).
// Every world is a scenario file's world as the lab's are: made by
// bCreateWorld with the scenario's name over the world's shared objects
// loaded from the lab's game data, its sky (the world definition's star
// fields and fogs) in its body list beside the ships, ticked by the
// world's tick. The shared objects are loaded once for the program.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <cmath>

#include "cmake/bench/bench_smoke.h"

#include "game/foundation/qelstream.h"
#include "game/shell/config/settings.h"
#include "game/bodies/formation.h"
#include "game/bodies/simulation.h"
#include "game/world/testing/aibattle.h"
#include "game/world/testing/battle.h"
#include "game/world/worldservices.h"
#include "tools/qeldatagen/gen_personalities.h"
#include "tools/qel-lab/benchground.h"
#include "game/world/testing/scenario.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/starfield.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcollisions.h"

namespace {

// The 8 x 250 ships ticking with the collision step off (and the fog of
// war, a stand-in, doing nothing): the world's tick alone over 2,000 ships.
// A tick's cost follows the crowd's course (ships arriving, new nav points
// drawn), so the worlds compared here, and the list's passes against the
// old walk below, run the same 1,000 ticks.
void vTickWithoutCollisions(benchmark::State& state, CrowdScenario& scenario) {
    const int collisions = g_Settings.Debug.flag_collisions;
    g_Settings.Debug.flag_collisions = 0;
    for (auto _ : state) scenario.vTick();
    g_Settings.Debug.flag_collisions = collisions;
    state.SetItemsProcessed(state.iterations() * 2000);
    state.counters["bodies"] = static_cast<double>(cssBodyTransform::AllBodyTransforms().size());
    state.counters["star_fields"] = static_cast<double>(cssStarField3D::StarFieldList().size());
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// First of all, before any ground has loaded the shared objects: the
// ticks on the bare test world the benchmarks stood on before (no scenario,
// no shared objects, no sky: the ships and their nav points alone), the
// yardstick of what the scenario's world adds. Once the objects are loaded,
// a world made without a scenario would carry the new game's scenery.
void BM_Tick8x250NoCollisionsBare(benchmark::State& state) {
    CrowdScenario scenario(8, 250, 7);
    if (!LabBenchGround::bBareWorldPossible(state)) return;
    vTickWithoutCollisions(state, scenario);
}
BENCHMARK(BM_Tick8x250NoCollisionsBare)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(1000));

void BM_Tick8x250(benchmark::State& state) {
    LabBenchGround ground(state);
    CrowdScenario scenario(8, 250, 7);
    for (auto _ : state) scenario.vTick();
    state.SetItemsProcessed(state.iterations() * 2000);
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tick8x250)->Unit(benchmark::kMillisecond);

// The same ticks on a scenario's world, its sky ticking with the ships.
void BM_Tick8x250NoCollisions(benchmark::State& state) {
    LabBenchGround ground(state);
    CrowdScenario scenario(8, 250, 7);
    vTickWithoutCollisions(state, scenario);
}
BENCHMARK(BM_Tick8x250NoCollisions)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(1000));

// Everyone fighting on their own: 8 owners of 250 armed ships attack their
// nearest enemies with the attack command, fire blasters and missiles,
// shields absorb, ships die. A ship lost is replaced at its owner's home, so
// that 2,000 ships fight through the measured ticks. The first 300 ticks (the
// closing in) run before the measurement.
void BM_Fight8x250(benchmark::State& state) {
    LabBenchGround ground(state);
    FightScenario battle(250, BattleSites{}, 7);
    battle.bReplaceLosses = true;
    for (int t = 0, n = qelbench::sized(300, 10); t < n; ++t) battle.vTick();  // 10 in the smoke run
    state.counters["ships_at_start"] = battle.iLivingAll();
    for (auto _ : state) battle.vTick();
    state.counters["ships_at_end"] = battle.iLivingAll();
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fight8x250)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(300));

// 8 x 250 with everyone firing: blasters, missiles and torpedoes, shields,
// the pooled bolts; losses replaced as above. The first 300 ticks bring the
// groups into range.
void BM_Tick8x250Fighting(benchmark::State& state) {
    LabBenchGround ground(state);
    BattleScenario battle(200, 50, BattleSites{}, 7);
    battle.bReplaceLosses = true;
    for (int i = 0, n = qelbench::sized(300, 10); i < n; ++i) battle.vTick();  // 10 in the smoke run
    state.counters["ships_at_start"] = battle.iAliveAll();
    for (auto _ : state) battle.vTick();
    state.counters["ships_at_end"] = battle.iAliveAll();
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Tick8x250Fighting)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(1000));

// The collision pass alone on the fighting 8 x 250 battle's bodies (ships,
// bolts and missiles) once the groups have closed in: every body is within
// range of every other.
void BM_Collisions8x250Fighting(benchmark::State& state) {
    LabBenchGround ground(state);
    BattleScenario battle(200, 50, BattleSites{}, 7);
    for (int i = 0, n = qelbench::sized(300, 10); i < n; ++i) battle.vTick();  // 10 in the smoke run
    std::vector<cssBodyTransform*> bodies;
    WorldHarness::vListBodies(bodies);
    for (auto _ : state) battle.world.collisions.vUpdate(bodies);
    state.counters["bodies"] = static_cast<double>(bodies.size());
    state.counters["pairs_tested"] = battle.world.collisions.iPairsTested();
}
BENCHMARK(BM_Collisions8x250Fighting)->Unit(benchmark::kMillisecond);

// The collision pass on a wide battlefield: 2,000 moving bodies and 500
// asteroids spread over 300,000 x 300,000 units (x and z), 2,000 high.
void BM_CollisionPass2000And500(benchmark::State& state) {
    LabBenchGround ground(state);
    WorldHarness world(8);
    uint64_t seed = 0x2500;
    auto next = [&seed](float lo, float hi) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * static_cast<float>(seed >> 40) / 16777216.0f;
    };
    for (int i = 0; i < 2500; ++i) {
        const bool rock = i < 500;
        const D3DVECTOR at(next(-150000, 150000), next(-1000, 1000), next(-150000, 150000));
        const int kind = rock ? int{TRANSFORMTYPE_ASTEROID} : int{TRANSFORMTYPE_SHIP};
        cssBody* b = world.pAddMarker(kind, rock ? next(50, 500) : next(8, 40), at);
        b->IsCollidable = 1;
        b->usTestLevel = 3;
        b->sDetailFlags = 1;
        if (!rock) b->rTranslationSpeed = D3DVECTOR(next(-20, 20), next(-2, 2), next(-20, 20));
    }
    const std::vector<cssBodyTransform*> bodies = cssBodyTransform::AllBodyTransforms();
    for (auto _ : state) world.collisions.vUpdate(bodies);
    state.counters["pairs"] = world.collisions.iPairsTested();
    state.counters["proximities"] = World_rCollisions().iProximityCount;
    state.counters["contacts"] = World_rCollisions().iContactCount;
    world.vClear();
}
BENCHMARK(BM_CollisionPass2000And500)->Unit(benchmark::kMillisecond);

// The lab's AI battle: eight computer players of the three sample
// personalities, their planning, ship, formation and doctrine AI every tick
// over fleets of `ships` each on four battlefields. The first ticks (the
// adoption into roles and the first groups) run before the measurement.
class BenchAIBattle {
public:
    ArmedTypes armed;
    AIBattleTypes types{armed};
    AIPersonality tempers[3] = {SamplePersonality(0), SamplePersonality(1), SamplePersonality(2)};
    WorldHarness world{8, 71};
    WorldReactionServices reactions;
    qel::Installed<AIReactionServices>::Scope reactionsScope{&reactions};

    explicit BenchAIBattle(int ships) {
        cssBody::iBodyIdCounter = 0;
        world.bFeedSound = false;
        vCreateFormationDefinitions();
        world.vSetBounds(D3DVECTOR(-80000, -5000, -80000), D3DVECTOR(80000, 5000, 80000));
        AIBattleLayout layout;
        layout.iShips = ships;
        AIBattle_vBuild(world, armed, types, layout, tempers);
    }
    ~BenchAIBattle() { AIBattle_vClearWorld(world); }
    BenchAIBattle(const BenchAIBattle&) = delete;
    BenchAIBattle& operator=(const BenchAIBattle&) = delete;
};

// One timed tick of the battle, kept out of line so that a profile can take
// the timed ticks alone: QEL_AI_BENCH_TICKS=5 valgrind --tool=callgrind
// --toggle-collect='*vTimedBattleTick*' build/bin/bench_bodies
// --benchmark_filter=BM_AIBattle8x250/
[[gnu::noinline]] void vTimedBattleTick(BenchAIBattle& battle) { battle.world.vTick(); }

void vBenchAIBattle(benchmark::State& state, int ships) {
    LabBenchGround ground(state);
    BenchAIBattle battle(ships);
    for (int t = 0, n = qelbench::sized(20, 2); t < n; ++t) battle.world.vTick();  // 2 in the smoke run
    for (auto _ : state) vTimedBattleTick(battle);
    state.counters["ships"] = static_cast<double>(cssShip::AllShips().size());
    // The proximity records of the last tick's collision pass (two a pair).
    state.counters["proximities"] = World_rCollisions().iProximityCount;
    // The largest radius of the bodies the collision pass may enter (the
    // tick's radius ceiling, up to which the ships' avoidance reads its far
    // proximity records) and the kind of body that has it. A body that may
    // not collide (the sky's fog, far wider than anything that flies) lifts
    // the ceiling no higher and is not counted.
    float largest = 0.0f;
    int kind = -1;
    for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || !b->IsCollidable || b->bDestroyed) continue;
        if (std::fabs(b->fRadiusMax) > largest) largest = std::fabs(b->fRadiusMax), kind = b->iTransformType;
    }
    state.counters["largest_radius"] = largest;
    state.counters["largest_radius_kind"] = kind;
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Goal: 100 ticks per second on one core.
void BM_AIBattle8x250(benchmark::State& state) { vBenchAIBattle(state, 250); }
BENCHMARK(BM_AIBattle8x250)->Unit(benchmark::kMillisecond)->Iterations(qelbench::ticks(50));

// The same battle with 10,000 ships. Goal: 30 ticks per second on one core.
void BM_AIBattle10k(benchmark::State& state) { vBenchAIBattle(state, qelbench::sized(1250, 50)); }  // 400 in the smoke run
BENCHMARK(BM_AIBattle10k)->Unit(benchmark::kMillisecond)->Iterations(qelbench::ticks(10));

// The 8 x 250 battle as a network game runs it: the shared values of the
// network start-up, among them a proximity recheck every 26 ticks ("Doc Prox
// check" 25) in place of every tick.
void BM_AIBattle8x250Network(benchmark::State& state) {
    const SimulationSettings was = g_Simulation;
    g_Simulation.vApplyNetworkProfile();
    vBenchAIBattle(state, 250);
    g_Simulation = was;
}
BENCHMARK(BM_AIBattle8x250Network)->Unit(benchmark::kMillisecond)->Iterations(qelbench::ticks(50));

void BM_CreateDestroy10k(benchmark::State& state) {
    LabBenchGround ground(state);
    WorldHarness world(8);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    cssBodyModel model;
    model.name = "bench";
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i)
            world.pAddShip(&model, &type.type, i % 8, D3DVECTOR(static_cast<float>(i), 0, 0),
                           D3DVECTOR(static_cast<float>(i), 0, 1));
        world.vClear();
    }
}
BENCHMARK(BM_CreateDestroy10k)->Unit(benchmark::kMillisecond);

void BM_CompactSave2000(benchmark::State& state) {
    LabBenchGround ground(state);
    CrowdScenario scenario(8, 250, 7);
    for (auto _ : state) {
        cssStream s(1 << 20);
        s.bOpen(STREAM_COMPACT, nullptr, STREAM_SEPARATORS);
        for (cssShip* ship : scenario.ships) ship->vDump(s);
        benchmark::DoNotOptimize(s.iGetLength());
    }
}
BENCHMARK(BM_CompactSave2000)->Unit(benchmark::kMillisecond);

// The motion of 2,000 ships as the world moves them: the tick's flush of
// the destroyed objects, then the world body list's two passes (the bodies
// that are not effects, then the effects and the purge), walked in place ...
void BM_ListPasses2000(benchmark::State& state) {
    LabBenchGround ground(state);
    CrowdScenario scenario(8, 250, 7);  // its world holds the list
    for (auto _ : state) {
        vFlushDestroyedObjects();
        g_pBodyList->vUpdPassA();
        g_pBodyList->vUpdPassB();
    }
    state.counters["bodies"] = g_pBodyList->iCount();
}
BENCHMARK(BM_ListPasses2000)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(1000));

// ... and as the test world's tick walked them before it ran the world's:
// a copy of the list of all body transforms, then the same two walks over
// it (its own split of the effect kinds), the yardstick of the list's cost.
bool bHarnessEffectKind(int kind) { return kind == 5 || (kind >= 25 && kind <= 28) || (kind >= 30 && kind <= 40); }

void BM_HarnessWalk2000(benchmark::State& state) {
    LabBenchGround ground(state);
    CrowdScenario scenario(8, 250, 7);
    for (auto _ : state) {
        const std::vector<cssBodyTransform*> list = cssBodyTransform::AllBodyTransforms();
        for (cssBodyTransform* t : list)
            if (!bHarnessEffectKind(t->iTransformType) && !t->bDestroyed) t->vUpdate(1.0f, nullptr);
        for (cssBodyTransform* t : list)
            if (bHarnessEffectKind(t->iTransformType) && !t->bDestroyed) t->vUpdate(1.0f, nullptr);
    }
    state.counters["bodies"] = static_cast<double>(cssBodyTransform::AllBodyTransforms().size());
}
BENCHMARK(BM_HarnessWalk2000)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(1000));

}  // namespace

QEL_BENCHMARK_MAIN()
