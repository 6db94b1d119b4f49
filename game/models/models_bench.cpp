// Loading every sample model into instances against plain decompression of
// the same archive members; one frame of 1,000 ship instances through the
// render list on the recording device against a bare loop of the same draws.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/big_file.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tools/qel-pod/podwrite.h"
#include "tools/qel-pod/samples.h"

namespace {

struct Fixture {
    std::string dir;
    BigFileArchive* archive = nullptr;
    std::vector<std::string> files;
    std::unique_ptr<cssDXFramework> fw;
    FakeStateDevice* states = nullptr;

    struct NoTextures : PodTextureRegistry {
        int iAddTexture(const char*, int) override { return 1; }
    } textures;

    Fixture() {
        char tmpl[] = "/tmp/qel_bench_models_XXXXXX";
        dir = mkdtemp(tmpl);
        std::vector<BigFileSource> members;
        for (const podw::SampleModel& m : podw::SampleModels()) {
            podw::Model model;
            std::string error;
            std::vector<unsigned char> bytes;
            if (!podw::bParseDescription(m.description, model, error) || !podw::bWrite(model, bytes, error)) std::abort();
            members.push_back({m.file, bytes});
            files.push_back(m.file);
        }
        std::vector<unsigned char> image;
        if (!BigFile_bBuildImage(members, image)) std::abort();
        const std::string path = dir + "/pod.res";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        archive = BigFile_Open(path.c_str());
        Pod_pInstallTextureRegistry(&textures);
        qel::window::setHeadlessScreen(1280, 1040);
        qel::gfx::setBackend(qel::gfx::BackendKind::Recording);
        qel::gfx::setRecording(false);
        g_FrameworkConfig.screen_width = 320;
        g_FrameworkConfig.screen_height = 240;
        AppMode = 2;
        auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
        fw = std::make_unique<cssDXFramework>(instance);
        g_pDXFramework = fw.get();
        if (fw->Initialize3DEnvironment(instance) != S_OK) std::abort();
        states = new FakeStateDevice;  // lives until exit
        States_vBuildCatalogue();
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
    }
};

Fixture& F() {
    static Fixture* f = new Fixture;
    return *f;
}

void BM_DecompressMembers(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        for (const std::string& file : f.files) {
            unsigned char* data = nullptr;
            int size = 0;
            if (BigFile_FindMember(file.c_str(), &data, &size)) {
                benchmark::DoNotOptimize(data);
                BigFile_FreeMemberData(data);
            }
        }
    }
}
BENCHMARK(BM_DecompressMembers)->Unit(benchmark::kMicrosecond);

void BM_LoadInstances(benchmark::State& state) {
    Fixture& f = F();
    for (auto _ : state) {
        for (const std::string& file : f.files) {
            cssObject o(file.c_str(), D3DVECTOR{1, 1, 1}, nullptr);
            benchmark::DoNotOptimize(o.pGetModel(0));
        }
    }
}
BENCHMARK(BM_LoadInstances)->Unit(benchmark::kMicrosecond);

struct Ships {
    std::unique_ptr<cssObject> source;
    std::vector<std::unique_ptr<cssObject>> copies;
    Ships() {
        F();
        source = std::make_unique<cssObject>("lfgt01.pod", D3DVECTOR{1, 1, 1}, Presets_pFind("StatesShip0"));
        for (int i = 0; i < 1000; ++i) copies.push_back(std::make_unique<cssObject>(source.get()));
        RenderList_vCreate();
    }
};
Ships& S() {
    static Ships* s = new Ships;
    return *s;
}

void BM_FrameThroughRenderList(benchmark::State& state) {
    Ships& s = S();
    IDirect3DDevice3* d = F().fw->m_pd3dDevice;
    for (auto _ : state) {
        F().states->log.clear();
        d->BeginScene();
        pRenderList->vClear();
        for (auto& o : s.copies) o->iAddToRenderList(pRenderList, 0);
        pRenderList->vSort(RENDERLIST_SORT_FRAME);
        pRenderList->vDraw(&StateCache);
        d->EndScene();
    }
    state.counters["meshes"] = pRenderList->iLast + 1;
}
BENCHMARK(BM_FrameThroughRenderList)->Unit(benchmark::kMillisecond);

void BM_BareDrawLoop(benchmark::State& state) {
    Ships& s = S();
    IDirect3DDevice3* d = F().fw->m_pd3dDevice;
    for (auto _ : state) {
        d->BeginScene();
        for (auto& o : s.copies)
            for (const cssMesh* m : o->pGetModel(0)->pGetLevel(0)->meshes) m->pVTX->vDraw(8);
        d->EndScene();
    }
}
BENCHMARK(BM_BareDrawLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
