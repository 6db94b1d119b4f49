// Loading every sample model into instances against plain decompression of
// the same archive members; one frame of 1,000 ship instances through the
// render list on the recording device against a bare loop of the same draws.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/foundation/big_file.h"
#include "game/models/models_test_support.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/sfx.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/states.h"
#include "game/scene/material.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/statesset.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/framewrk.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"
#include "tools/qel-pod/podwrite.h"
#include "tools/qel-pod/samples.h"

namespace {

// Builds what every benchmark here needs: an archive packed from the sample models and textures in
// a temporary folder, the materials, the headless framework and the texture table. The names in
// files drive the loops, so loading and plain decompression go through the same members.
struct Fixture {
    std::string dir;
    BigFileArchive* archive = nullptr;
    std::vector<std::string> files;
    std::unique_ptr<modeltest::RecordingFramework> rec;

    Fixture() {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array.
        char tmpl[] = "/tmp/qel_bench_models_XXXXXX";
        dir = mkdtemp(tmpl);
        // The exit handler must be a plain function pointer, so the lambda cannot capture; it
        // reaches the path through this static copy. The fixture itself is not destroyed, so a
        // destructor could not do the removal.
        static std::string s_dir;
        s_dir = dir;
        std::atexit([] { std::filesystem::remove_all(s_dir); });
        std::vector<BigFileSource> members;
        for (const podw::SampleModel& m : podw::SampleModels()) {
            podw::Model model;
            std::string error;
            std::vector<unsigned char> bytes;
            if (!podw::bParseDescription(m.description, model, error) || !podw::bWrite(model, bytes, error)) std::abort();
            members.push_back({m.file, bytes});
            files.push_back(m.file);
        }
        for (podw::SampleTexture& t : podw::SampleTextures()) members.push_back({t.file, std::move(t.bmp)});
        std::vector<unsigned char> image;
        if (!BigFile_bBuildImage(members, image)) std::abort();
        const std::string path = dir + "/pod.res";
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(image.data(), 1, image.size(), f);
        std::fclose(f);
        archive = BigFile_Open(path.c_str());
        Materials_vInstall();
        // Recording is off: a log of every device call would grow with each frame and its cost
        // would end up in the timings.
        rec = std::make_unique<modeltest::RecordingFramework>(false);
        if (!rec->ok) std::abort();
        Textr_vCreateTable();
        // Loading puts this folder in front of every model file name. It is the same path that
        // pcModelsFolder falls back to when the setting is empty.
        std::snprintf(g_Settings.models_directory, sizeof g_Settings.models_directory, "%s", "qeldata\\models");
    }
};

// Built on the first call and kept until the process ends. The benchmarks call it before their
// timed loop, so the setup is not measured.
Fixture& F() {
    static Fixture* f = new Fixture;
    return *f;
}

// The baseline for BM_LoadInstances: the same files in the same order, but only found, unpacked
// and released, with no parsing or model building.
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
            // The object is destroyed at the end of each step, so the time covers building and
            // freeing. If flag_optimize_loading is on, sets that were put on the preloaded list
            // are shared by later passes, which then no longer measure reading those files.
            cssObject o(file.c_str(), D3DVECTOR{1, 1, 1}, nullptr);
            benchmark::DoNotOptimize(o.pGetModel(0));
        }
    }
}
BENCHMARK(BM_LoadInstances)->Unit(benchmark::kMicrosecond);

// Fitting the oriented boxes of every sample model (each mesh of its box
// model, else of its reference or first model), as the instances' loading does.
void BM_FitBoxesOfEverySampleModel(benchmark::State& state) {
    Fixture& f = F();
    std::vector<std::unique_ptr<cssObject>> objects;
    for (const std::string& file : f.files)
        objects.push_back(std::make_unique<cssObject>(file.c_str(), D3DVECTOR{1, 1, 1}, nullptr));
    size_t boxes = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the counter reports the boxes of one pass and not the sum
        // over all of them.
        boxes = 0;
        for (const std::unique_ptr<cssObject>& o : objects) {
            vMakeOrientedBoxes(*o);
            boxes += o->pBoxes ? o->pBoxes->size() : 0;
        }
    }
    state.counters["models"] = static_cast<double>(objects.size());
    state.counters["boxes"] = static_cast<double>(boxes);
}
BENCHMARK(BM_FitBoxesOfEverySampleModel)->Unit(benchmark::kMillisecond);

// 1,000 copies of a ship, each with a world transform of its own (as bodies bind theirs).
struct Ships {
    std::unique_ptr<cssObject> source;
    std::vector<std::unique_ptr<cssObject>> copies;
    // The state entries of the copies keep raw pointers to these transforms. Holding each one
    // through its own pointer keeps its address fixed while the vector grows.
    std::vector<std::unique_ptr<cssTransformAI>> places;
    Ships() {
        // The archive, materials and framework must be in place before the source ship is loaded.
        F();
        source = std::make_unique<cssObject>("lfgt01.pod", D3DVECTOR{1, 1, 1}, Presets_pFind("StatesShip0"));
        for (int i = 0; i < 1000; ++i) {
            copies.push_back(std::make_unique<cssObject>(source.get()));
            places.push_back(std::make_unique<cssTransformAI>(0, 1));
            // Lays the ships out in rows of 40, four units apart: ship 41 stands at x = 4, z = 4,
            // and the last one, 999, at x = 156, z = 96.
            places.back()->WorldMatrix._41 = float(i % 40) * 4.0f;
            places.back()->WorldMatrix._43 = float(i / 40) * 4.0f;
            // Each copy has a state object of its own, made by the copy constructor, so binding a
            // world transform here does not move the other ships.
            copies.back()->pStates->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD,
                                              StatePtr<cssTransform>(places.back().get()), 0);
        }
        RenderList_vCreate();
    }
};
Ships& S() {
    static Ships* s = new Ships;
    return *s;
}

void BM_FrameThroughRenderList(benchmark::State& state) {
    Ships& s = S();
    IDirect3DDevice3* d = F().rec->fw->m_pd3dDevice;
    for (auto _ : state) {
        d->BeginScene();
        // Without this the list would still hold the entries of the previous frame when the ships
        // are added again.
        pRenderList->vClear();
        for (auto& o : s.copies) o->iAddToRenderList(pRenderList, 0);
        pRenderList->vSort(RENDERLIST_SORT_FRAME);
        pRenderList->vDraw(&StateCache);
        d->EndScene();
    }
    // iLast is an index, so one is added to get the number of meshes in the last frame.
    state.counters["meshes"] = pRenderList->iLast + 1;
}
BENCHMARK(BM_FrameThroughRenderList)->Unit(benchmark::kMillisecond);

// The same draws straight to the device in instance order: per mesh its
// world matrix, its stage-0 texture and the indexed draw, with no cache.
void BM_BareDrawLoop(benchmark::State& state) {
    Ships& s = S();
    IDirect3DDevice3* d = F().rec->fw->m_pd3dDevice;
    // Borrowed pointers only; the matrices and buffers belong to the Ships object, which is kept
    // until the process ends.
    struct Draw {
        D3DMATRIX* world;
        IDirect3DTexture2* texture;
        const cssVTX* buffer;
    };
    // Textures are looked up by name here, ahead of the timed loop, so that the loop holds nothing
    // but device calls.
    std::vector<Draw> draws;
    for (size_t i = 0; i < s.copies.size(); ++i)
        for (const cssMesh* m : s.copies[i]->pGetModel(0)->pGetLevel(0)->meshes) {
            IDirect3DTexture2* t = nullptr;
            // A mesh without a texture name on stage 0 keeps the null pointer, and its draw then
            // runs with no texture set.
            if (StateValue* v = m->pStates->pFindEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, 0))
                t = Textr_pGetSurfaceByName(reinterpret_cast<const char*>(*v));
            draws.push_back({&s.places[i]->WorldMatrix, t, m->pVTX.get()});
        }
    for (auto _ : state) {
        d->BeginScene();
        for (const Draw& w : draws) {
            // Sent for every mesh, even when the previous one belongs to the same ship; sorting
            // and skipping repeated states is what the render list run is compared on.
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, w.world);
            d->SetTexture(0, w.texture);
            w.buffer->iDraw(8);
        }
        d->EndScene();
    }
    // Only level 0 of model 0 is gathered above, so compare this with the counter of the render
    // list run before comparing the times.
    state.counters["meshes"] = double(draws.size());
}
BENCHMARK(BM_BareDrawLoop)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
