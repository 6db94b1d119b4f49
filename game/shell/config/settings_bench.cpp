// The settings load at start and the save at exit on a large QEL.INI: 3 MB of
// hand-added sections and keys before the game's own sections. The save
// writes every "Video", "Audio" and two "FrontEnd" keys in one write of the file.
#include "game/shell/config/settings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Fixture {
    std::string root, ini;
    size_t bytes = 0;
    Fixture() {
        char tmpl[] = "/tmp/qelsettingsbenchXXXXXX";
        root = mkdtemp(tmpl);
        ini = root + "/QEL.INI";
        std::string text;
        for (int s = 0; text.size() < 3u * 1024 * 1024; ++s) {
            text += "; notes of a modder, section " + std::to_string(s) + "\r\n[Extra" + std::to_string(s) + "]\r\n";
            for (int k = 0; k < 40; ++k)
                text += "extra_key_" + std::to_string(k) + " = some value of a hand-added key " + std::to_string(k) + "\r\n";
        }
        text += "[Settings]\r\ngame_mode=2\r\n[Video]\r\nscreen_width=1024\r\nscreen_height=768\r\n[Audio]\r\n"
                "[FrontEnd]\r\nfe_play_movies=0\r\n";
        bytes = text.size();
        FILE* f = std::fopen(ini.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    ~Fixture() { std::filesystem::remove_all(root); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// A fresh copy of the file each pass, so no pass profits from a cached parse.
void freshCopy(benchmark::State& state) {
    state.PauseTiming();
    std::filesystem::copy_file(fixture().ini, fixture().ini + ".copy", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(fixture().ini + ".copy", fixture().ini);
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

BENCHMARK_MAIN();
