// Reading a large settings file: a 3 MB QEL.INI (the game's twelve sections
// plus many hand-added sections and keys) read the way the settings load
// reads it, one GetPrivateProfileStringA per key, some 700 keys in all.
#include "platform/profile/profile.h"

#include <benchmark/benchmark.h>

#include "cmake/bench/bench_smoke.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const char* const kSections[] = {"Settings", "Debug", "Video", "Audio", "Multiplayer", "FrontEnd",
                                 "Interface", "Object", "States", "Scene", "Bodies", "Scenario"};
constexpr int kKeysPerSection = 60;

struct Fixture {
    std::string root, ini;
    size_t bytes = 0;
    Fixture() {
        char tmpl[] = "/tmp/qelprofbenchXXXXXX";
        root = mkdtemp(tmpl);
        ini = root + "/QEL.INI";
        std::string text;
        // Hand-added sections first, so the game's own come late in the file.
        for (int s = 0; text.size() < qelbench::sized<size_t>(3u * 1024 * 1024, 64u * 1024); ++s) {
            text += "; notes of a modder, section " + std::to_string(s) + "\r\n[Extra" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 40; ++k)
                text += "extra_key_" + std::to_string(k) + " = some value of a hand-added key " + std::to_string(k) + "\r\n";
        }
        for (const char* section : kSections) {
            text += std::string("[") + section + "]\r\n";
            for (int k = 0; k < kKeysPerSection; ++k)
                text += std::string(section) + "_key" + std::to_string(k) + "=" + std::to_string(k * 7) + "\r\n";
        }
        bytes = text.size();
        FILE* f = std::fopen(ini.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

void BM_ReadThreeMegabyteSettingsFile(benchmark::State& state) {
    static Fixture f;
    for (auto _ : state) {
        // A fresh copy each pass, so no pass profits from the one before.
        state.PauseTiming();
        std::filesystem::copy_file(f.ini, f.ini + ".copy", std::filesystem::copy_options::overwrite_existing);
        std::filesystem::rename(f.ini + ".copy", f.ini);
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
BENCHMARK(BM_ReadThreeMegabyteSettingsFile)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(5));

}  // namespace

BENCHMARK_MAIN();
