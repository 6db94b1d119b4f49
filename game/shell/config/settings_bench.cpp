// The settings load at start and the save at exit on a large QEL.INI: 3 MB of
// hand-added sections and keys before the game's own sections. The save
// writes every "Video", "Audio" and two "FrontEnd" keys in one write of the file.
#include "game/shell/config/settings.h"
#include "platform/profile/large_ini_bench.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

namespace {

LargeIniFile& fixture() {
    static LargeIniFile f(
        "[Settings]\r\ngame_mode=2\r\n[Video]\r\nscreen_width=1024\r\nscreen_height=768\r\n[Audio]\r\n"
        "[FrontEnd]\r\nfe_play_movies=0\r\n");
    return f;
}

void freshCopy(benchmark::State& state) {
    state.PauseTiming();
    fixture().vRenew();
    state.ResumeTiming();
}

void BM_StartLoadThreeMegabyteIni(benchmark::State& state) {
    for (auto _ : state) {
        freshCopy(state);
        benchmark::DoNotOptimize(g_Settings.bReadAll(fixture().ini.c_str()));
    }
    state.counters["file_bytes"] = double(fixture().bytes);
}
BENCHMARK(BM_StartLoadThreeMegabyteIni)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ExitSaveThreeMegabyteIni(benchmark::State& state) {
    g_Settings.bReadAll(fixture().ini.c_str());
    for (auto _ : state) {
        freshCopy(state);
        g_Settings.Video.screen_width += 1;  // something to save
        if (!g_Settings.bWriteUserSettings(fixture().ini.c_str())) state.SkipWithError("the save failed");
    }
    state.counters["file_bytes"] = double(fixture().bytes);
}
BENCHMARK(BM_ExitSaveThreeMegabyteIni)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

QEL_BENCHMARK_MAIN()
