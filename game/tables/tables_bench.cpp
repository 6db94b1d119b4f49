// Reading and writing a full table set: two races of 100 unit types each
// with a weapon, defence and sensor slot, and their components.
#include "game/tables/combat.h"
#include "game/tables/schema.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

namespace {

// Builds the set in memory, writes it out and frees it, so that callers get a folder of real table
// files and no lists. The process id in the name keeps benchmarks running at the same time apart.
// Each caller removes the folder itself.
std::string makeFolder() {
    const auto dir = std::filesystem::temp_directory_path() / ("qel_tables_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Writers fail on a table they cannot open, so the empty files have to exist before the lists
    // are written.
    bCreateEmptyTableSet(dir.string());
    cssGameTables t;
    auto* frame = new cssFrameStats();
    pAddNodeData(frame, t.pFrames);
    auto* weapon = new cssWeaponStats();
    pAddNodeData(weapon, t.pWeapons);
    auto* shield = new cssDefenseStats();
    pAddNodeData(shield, t.pDefenses);
    auto* sensor = new cssSensorStats();
    pAddNodeData(sensor, t.pSensors);
    // 2 races of 100 types give 200 in total. 100 is also the cap per category, above which the
    // reader reports and skips rows.
    for (int race = 0; race < 2; ++race)
        for (int i = 0; i < kMaxUnitTypesPerCategory; ++i) {
            auto* u = new cssUnitType();
            qel::formatText(u->acName, sizeof u->acName, "Type %d of race %d", i, race);
            // All 200 types point at the same four component records. Those belong to the
            // component lists, where vFreeTableSet frees each of them once.
            u->pFrame = frame;
            u->aWeaponSlots[0].pWeapon = weapon;
            u->apDefense[0] = shield;
            u->apSensor[0] = sensor;
            u->fCost = float(i);
            pAddNodeData(u, t.apUnitTypes[race]);
        }
    bWriteTableSet(t, dir.string());
    vFreeTableSet(t);
    return dir.string();
}

void BM_ReadTableSet(benchmark::State& state) {
    const std::string folder = makeFolder();
    for (auto _ : state) {
        // Fresh lists for each pass: readers push onto the list head, so reused lists would grow.
        // Freeing them is part of the measured time.
        cssGameTables t;
        benchmark::DoNotOptimize(bReadTableSet(t, folder));
        vFreeTableSet(t);
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadTableSet)->Unit(benchmark::kMillisecond);

void BM_WriteTableSet(benchmark::State& state) {
    const std::string folder = makeFolder();
    cssGameTables t;
    bReadTableSet(t, folder);
    // The lists are read once before the loop, so the timing covers only rewriting the tables from
    // them.
    for (auto _ : state) benchmark::DoNotOptimize(bWriteTableSet(t, folder));
    vFreeTableSet(t);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_WriteTableSet)->Unit(benchmark::kMillisecond);

// Runs `step` over the set read from a fresh folder.
template <class F>
void overReadSet(benchmark::State& state, F&& step) {
    const std::string folder = makeFolder();
    cssGameTables t;
    bReadTableSet(t, folder);
    // Every iteration gets the same lists and folder, so a step must leave the set usable for the
    // next one.
    for (auto _ : state) step(t, folder);
    vFreeTableSet(t);
    std::filesystem::remove_all(folder);
}

// The start-up combat values of the same set: 200 armed types, 40,000 rows
// written to "combat.dbf" and read back.
void BM_LoadCombatTable(benchmark::State& state) {
    // Allocated once outside the timed loop and overwritten by each pass.
    std::vector<int32_t> cells(kTypePairCells);
    overReadSet(state, [&](const cssGameTables& t, const std::string& folder) {
        benchmark::DoNotOptimize(LoadCombatTable(t, folder, cells.data()));
    });
}
BENCHMARK(BM_LoadCombatTable)->Unit(benchmark::kMillisecond);

void BM_BuildTypePairTable(benchmark::State& state) {
    std::vector<uint8_t> cells(kTypePairCells);
    overReadSet(state, [&](const cssGameTables& t, const std::string&) {
        vBuildTypePairTable(t, cells.data());
        benchmark::DoNotOptimize(cells.data());
    });
}
BENCHMARK(BM_BuildTypePairTable)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
