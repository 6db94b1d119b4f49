// Extraction speed: an archive of 10,000 small members written into an empty
// folder and over a folder that already holds every member (the folder is
// listed once, so each member costs the same however full the folder is).
#include "game/foundation/big_file.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include "cmake/bench/bench_smoke.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// 10,000 members; 100 in the smoke run.
const int kMembers = qelbench::sized(10000, 100);

// Owns a temporary folder holding one archive of kMembers tiny members; both benchmarks read that
// archive and extract below the same root, which the destructor deletes with everything in it.
struct Fixture {
    std::string root;
    std::string archive;
    Fixture() {
        char tmpl[] = "/tmp/qelbigbenchXXXXXX";
        // mkdtemp replaces the six X characters in place, which is why tmpl is a writable array
        // and not a pointer to a literal.
        root = mkdtemp(tmpl);
        std::vector<BigFileSource> sources;
        for (int i = 0; i < kMembers; ++i) {
            BigFileSource s;
            s.name = "member" + std::to_string(i) + ".txt";
            const std::string text = "[Member]\nindex=" + std::to_string(i) + "\n";
            s.data.assign(text.begin(), text.end());
            sources.push_back(std::move(s));
        }
        std::vector<unsigned char> image;
        if (!BigFile_bBuildImage(sources, image)) std::abort();
        archive = root + "/many.res";
        FILE* f = std::fopen(archive.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
    }
    ~Fixture() { stdfs::remove_all(root); }
};

// Built when the first benchmark asks for it and then shared, so the archive is packed once and
// its cost stays outside the timed loops.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_ExtractTenThousandIntoEmptyFolder(benchmark::State& state) {
    Fixture& f = fixture();
    int round = 0;
    for (auto _ : state) {
        // Creating and deleting the output folder happens with the timer stopped, so only the
        // extraction counts.
        state.PauseTiming();
        // The round number gives out0, out1 and so on, so no round can meet files of an earlier
        // one.
        const std::string out = f.root + "/out" + std::to_string(round++);
        stdfs::create_directories(out);
        state.ResumeTiming();
        if (!BigFile_bExtractAll(f.archive.c_str(), out.c_str(), true)) state.SkipWithError("extraction failed");
        state.PauseTiming();
        stdfs::remove_all(out);
        state.ResumeTiming();
    }
    // Three iterations over 10,000 members report 30,000 items, which turns the result into a rate
    // per member.
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ExtractTenThousandIntoEmptyFolder)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(3));

void BM_ExtractTenThousandOverThemselves(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string out = f.root + "/again";
    stdfs::create_directories(out);
    // This untimed pass fills the folder, so that even the first timed pass replaces existing
    // files.
    BigFile_bExtractAll(f.archive.c_str(), out.c_str(), true);
    for (auto _ : state)
        if (!BigFile_bExtractAll(f.archive.c_str(), out.c_str(), true)) state.SkipWithError("extraction failed");
    state.SetItemsProcessed(state.iterations() * kMembers);
}
BENCHMARK(BM_ExtractTenThousandOverThemselves)->Unit(benchmark::kMillisecond)->Iterations(qelbench::iterations(3));

}  // namespace

QEL_BENCHMARK_MAIN()
