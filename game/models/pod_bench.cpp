// Reading speed of the POD reader on the sample space port (about 55 KB):
// the disk road (no archive-only stages) and the archive road's stages, both
// from memory, textures recorded nowhere.
#include "game/models/pod.h"
#include "tools/qel-pod/podwrite.h"
#include "tools/qel-pod/samples.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

namespace {

struct NoTextures : PodTextureRegistry {
    int iAddTexture(const char*, int) override { return 0; }
};

std::vector<unsigned char> SampleBytes(const char* file) {
    for (const podw::SampleModel& m : podw::SampleModels())
        if (m.file == file) {
            podw::Model model;
            std::string error;
            std::vector<unsigned char> bytes;
            podw::bParseDescription(m.description, model, error);
            podw::bWrite(model, bytes, error);
            return bytes;
        }
    return {};
}

void BM_ReadPod(benchmark::State& state, const char* file, bool archive) {
    static NoTextures none;
    qel::Installed<PodTextureRegistry>::install(&none);
    const std::vector<unsigned char> bytes = SampleBytes(file);
    for (auto _ : state) {
        cssObjMesh mesh;
        mesh.bLoadFromMemory(bytes.data(), bytes.size(), file, archive);
        benchmark::DoNotOptimize(mesh.iTotalVertices);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK_CAPTURE(BM_ReadPod, port_disk, "sprt01.pod", false);
BENCHMARK_CAPTURE(BM_ReadPod, port_archive, "sprt01.pod", true);
BENCHMARK_CAPTURE(BM_ReadPod, fighter_archive, "lfgt01.pod", true);

}  // namespace

QEL_BENCHMARK_MAIN()
