// Reading a large settings file: a 3 MB QEL.INI (the game's twelve sections
// plus many hand-added sections and keys) read the way the settings load
// reads it, one GetPrivateProfileStringA per key, some 700 keys in all.
#include "platform/profile/profile.h"
#include "platform/profile/large_ini_bench.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const char* const kSections[] = {"Settings", "Debug", "Video", "Audio", "Multiplayer", "FrontEnd",
                                 "Interface", "Object", "States", "Scene", "Bodies", "Scenario"};
constexpr int kKeysPerSection = 60;

std::string gameSections() {
    std::string text;
    for (const char* section : kSections) {
        text += std::string("[") + section + "]\r\n";
        for (int k = 0; k < kKeysPerSection; ++k)
            text += std::string(section) + "_key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
    }
    return text;
}

void BM_ReadThreeMegabyteSettingsFile(benchmark::State& state) {
    static LargeIniFile f(gameSections());
    for (auto _ : state) {
        state.PauseTiming();
        f.vRenew();
        state.ResumeTiming();
        char buffer[256];
        long sum = 0;
        for (const char* section : kSections) {
            for (int k = 0; k < kKeysPerSection; ++k) {
                const std::string key = std::string(section) + "_key" + std::to_string(k);
                sum += GetPrivateProfileStringA(section, key.c_str(), "0", buffer, sizeof buffer, f.ini.c_str());
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["file_bytes"] = double(f.bytes);
    state.counters["keys"] = double(sizeof kSections / sizeof kSections[0] * kKeysPerSection);
}
BENCHMARK(BM_ReadThreeMegabyteSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

QEL_BENCHMARK_MAIN()
