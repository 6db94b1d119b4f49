// One frame of 10,000 meshes over 200 textures through the render list, its
// sort and the state cache, against a bare loop that issues the same draws
// straight to the device with no cache (the material, texture and world
// matrix of every mesh, then the draw) in creation order. Both run on the recording device with its log off.
#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "game/bodies/body.h"
#include "game/bodies/testing/demoscene.h"
#include "game/foundation/list.h"
#include "game/models/mesh.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/shell/device/framewrk.h"
#include "platform/gfx/gfx.h"
#include "platform/window/window.h"

namespace {

// Must be a multiple of kMeshesPerBody: the scene is built as kMeshes / kMeshesPerBody = 2000
// whole bodies, while the "meshes" counter reports this constant without counting what was built.
constexpr int kMeshes = 10000;
constexpr int kTextures = 200;
constexpr int kMeshesPerBody = 5;

// Counts what reaches the device.
class CountingDevice : public DemoTextureDevice {
public:
    // Runs on across calls until BM_CachedFrame zeroes it at the start of a frame. Each override
    // adds one and then forwards, so the base device still handles the call.
    long states = 0;
    HRESULT iSetRenderState(DWORD s, DWORD v) override {
        ++states;
        return DemoTextureDevice::iSetRenderState(s, v);
    }
    HRESULT iSetLightState(DWORD s, DWORD v) override {
        ++states;
        return DemoTextureDevice::iSetLightState(s, v);
    }
    HRESULT iSetTextureStageState(DWORD st, DWORD s, DWORD v) override {
        ++states;
        return DemoTextureDevice::iSetTextureStageState(st, s, v);
    }
    HRESULT iSetTexture(DWORD st, int h) override {
        ++states;
        return DemoTextureDevice::iSetTexture(st, h);
    }
    HRESULT iSetTransform(DWORD t, D3DMATRIX* m) override {
        ++states;
        return DemoTextureDevice::iSetTransform(t, m);
    }
};

// The scene both benchmarks draw. meshes, textureOf and materialOf run in parallel: entry i of
// each describes the same mesh, so they must be pushed together.
struct World {
    std::unique_ptr<cssDXFramework> fw;
    std::unique_ptr<CountingDevice> dev;
    cssNode* bodies = nullptr;
    std::vector<cssMesh*> meshes;  // creation order
    std::vector<int> textureOf;
    std::vector<DWORD> materialOf;  // the device handle of the mesh's preset material

    World() {
        qel::window::setHeadlessScreen(1280, 1040);
        qel::gfx::setBackend(qel::gfx::BackendKind::Recording);
        qel::gfx::setRecording(false);
        g_Settings.Video.screen_width = 320;
        g_Settings.Video.screen_height = 240;
        AppMode = 2;
        // The framework's materials step builds the preset catalogue the
        // bodies below take their states from.
        Materials_vInstall();
        auto instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));
        fw = std::make_unique<cssDXFramework>(instance);
        g_pDXFramework = fw.get();
        if (fw->Initialize3DEnvironment(instance) != S_OK) std::abort();
        dev = std::make_unique<CountingDevice>();
        // The largest product, 199 * 0x010203 = 0xC89055, stays below the top byte, so that byte
        // is 0xFF for every texture and each texture gets a different value.
        for (int i = 0; i < kTextures; ++i) dev->iMakeTexture(0xFF000000u | static_cast<uint32_t>(i * 0x010203), 0xFFFFFFFFu);
        // Half of the entries are 0, so about half of the meshes carry no flag.
        static const uint32_t kFlags[] = {0, 0, 0, 0, SUBMASK_TRANSLUSCENT, SUBMASK_SORTFIRST, SUBMASK_DAMAGE,
                                          SUBMASK_SPRITE};
        const char* presets[] = {"StatesShip0", "StatesShip1", "StatesShip2", "StatesAsteroid", "StatesPlanet"};
        unsigned seed = 12345;
        // The fixed seed gives the same scene on every run. The shift drops the low bits, which
        // repeat with a short period in a generator of this kind.
        auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int b = 0; b < kMeshes / kMeshesPerBody; ++b) {
            int tex = static_cast<int>(next() % kTextures) + 1;
            // The bodies lie on a grid of 50 by 40: body 1999 gets 49 and 39. The presets take
            // turns by b % 5.
            cssBody* body = pMakeQuadBody(bodies, TRANSFORMTYPE_BODY, Presets_pFind(presets[b % 5]),
                                          static_cast<float>(b % 50), static_cast<float>(b / 50), 50.0f, 1.0f,
                                          0xFFFFFFFFu, tex, kFlags[next() % 8]);
            // The preset keeps its material as a pointer stored in an integer state value. The
            // bare loop needs the device's handle for it, which all meshes of the body share.
            auto* material = reinterpret_cast<cssMaterial*>(
                Presets_pFind(presets[b % 5])->LightStates[D3DLIGHTSTATE_MATERIAL].uValue);
            DWORD handle = dev->uGetMaterialHandle(material->pDeviceMaterial);
            meshes.push_back(body->meshes[0]);
            textureOf.push_back(tex);
            materialOf.push_back(handle);
            // Starts at 1 because pMakeQuadBody already made mesh 0. The others reuse its geometry
            // and differ only in flags and texture.
            for (int m = 1; m < kMeshesPerBody; ++m) {
                // Drawn in its own statement: two next() calls among the arguments of one call
                // could run in either order and change the scene between compilers.
                int t = static_cast<int>(next() % kTextures) + 1;
                cssMesh* mesh = body->pAddMesh(kFlags[next() % 8], t);
                mesh->vertices = body->meshes[0]->vertices;
                mesh->indices = body->meshes[0]->indices;
                meshes.push_back(mesh);
                textureOf.push_back(t);
                materialOf.push_back(handle);
            }
        }
        RenderList_vCreate();
    }
};

// Built by whichever benchmark asks first, before its timed loop starts, so the setup is not
// measured.
World& world() {
    static World* w = new World;  // lives until exit
    return *w;
}

void BM_CachedFrame(benchmark::State& state) {
    World& w = world();
    long sent = 0;
    for (auto _ : state) {
        w.dev->states = 0;
        w.fw->m_pd3dDevice->BeginScene();
        // Without this the meshes of earlier iterations would still be in the list and each frame
        // would draw more than the last.
        pRenderList->vClear();
        for (cssNode* n = w.bodies; n; n = n->pNext) {
            auto* body = static_cast<cssBody*>(n->pData);
            for (cssMesh* m : body->meshes) m->vAddToRenderList(pRenderList);
        }
        pRenderList->vSort(RENDERLIST_SORT_FRAME);
        pRenderList->vDraw(&StateCache);
        w.fw->m_pd3dDevice->EndScene();
        // Overwritten every iteration, so the counter shows the last frame. StateCache is not
        // reset here between frames.
        sent = w.dev->states;
    }
    state.counters["states_sent"] = static_cast<double>(sent);
    state.counters["meshes"] = kMeshes;
}
BENCHMARK(BM_CachedFrame)->Unit(benchmark::kMillisecond);

void BM_BareLoop(benchmark::State& state) {
    World& w = world();
    IDirect3DDevice3* d = w.fw->m_pd3dDevice;
    long sent = 0;
    for (auto _ : state) {
        sent = 0;
        d->BeginScene();
        for (size_t i = 0; i < w.meshes.size(); ++i) {
            cssMesh* m = w.meshes[i];
            d->SetLightState(D3DLIGHTSTATE_MATERIAL, w.materialOf[i]);
            d->SetTexture(0, static_cast<IDirect3DTexture2*>(w.dev->pGetTexture(w.textureOf[i])));
            d->SetTransform(D3DTRANSFORMSTATE_WORLD, &m->pGetOwnerTransform()->WorldMatrix);
            // Counted by hand for the three calls above, which gives 3 * 10000 = 30000 per frame;
            // the draw itself is not counted, as in CountingDevice.
            sent += 3;
            d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, m->dwVertexFormat, m->vertices.data(),
                                    static_cast<DWORD>(m->vertices.size()), m->indices.data(),
                                    static_cast<DWORD>(m->indices.size()), 0);
        }
        d->EndScene();
    }
    state.counters["states_sent"] = static_cast<double>(sent);
    state.counters["meshes"] = kMeshes;
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

}  // namespace

QEL_BENCHMARK_MAIN()
