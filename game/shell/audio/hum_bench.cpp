// The hum step once a frame over many bodies sharing a few hum slots.
#include "game/shell/audio/hum.h"
#include "game/shell/config/settings.h"
#include "game/shell/audio/soundmgr.h"
#include "platform/audio/wavefile.h"

#include "cmake/bench/bench_main.h"
#include <benchmark/benchmark.h>

#include <vector>

namespace {

void BM_HumStep(benchmark::State& state) {
    // The recording device mode is set before DirectSoundCreate, so the sound objects made below
    // belong to it.
    qel::audio::setDeviceMode(qel::audio::DeviceMode::Recording);
    IDirectSound* ds = nullptr;
    DirectSoundCreate(nullptr, &ds, nullptr);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    std::vector<int16_t> tone = qel::audio::makeTone(22050, 55.0f, 0.5f, 0.5f);
    std::vector<uint8_t> wave = qel::audio::buildWave(qel::audio::pcmFormat(1, 22050, 16), tone.data(), tone.size() * 2);
    cssSoundManager& m = Sound_rManager();
    // Slots 40 to 45 are loaded from one wave image; its size is given in bytes, two for each
    // 16-bit sample.
    for (int s = 40; s < 46; ++s) m.aSlots[s].iLoadWaveImage(ds, wave.data(), wave.size(), true, 0, 1000000);
    Sound_vBuildVolumeTable();
    Sound_vInitHum();
    g_SoundState.aSoundChannels[SOUNDCH_HUM].bEnabled = 1;

    const int count = static_cast<int>(state.range(0));
    // Made at its full size at once, because the list and the attached sounds take addresses of
    // its elements, and growth would move them.
    std::vector<SoundBody> bodies(static_cast<size_t>(count));
    std::vector<SoundBody*> list;
    for (int i = 0; i < count; ++i) {
        SoundBody& b = bodies[static_cast<size_t>(i)];
        // Lays the bodies out in rows of 97, 40 units apart, starting at -2000. Body 98 is column
        // 1 of row 1 and so gets x = -1960 and z = -1960.
        b.mWorld.m[3][0] = static_cast<float>((i % 97) * 40 - 2000);
        b.mWorld.m[3][2] = static_cast<float>((i / 97) * 40 - 2000);
        b.fRadiusMax = 20.0f;
        // Deals the bodies out to the six slots in turn: body 7 goes to slot 41.
        Sound_vAttachSound(40 + i % 6, &b, D3DVECTOR{0.0f, 0.0f, 0.0f}, 10.0f);
        list.push_back(&b);
    }
    SoundView view;
    qel::Installed<SoundView>::install(&view);
    SoundBodiesOf heard(list);
    qel::Installed<SoundBodies>::install(&heard);
    for (auto _ : state) Sound_vUpdateHum();
    state.SetItemsProcessed(state.iterations() * count);
    // Both installed objects are locals of this function, so they are taken out again before it
    // returns.
    qel::Installed<SoundView>::install(nullptr);
    qel::Installed<SoundBodies>::install(nullptr);
    for (int s = 40; s < 46; ++s) m.aSlots[s].vRelease();
    ds->Release();
}
BENCHMARK(BM_HumStep)->Arg(100)->Arg(2000);

}  // namespace

QEL_BENCHMARK_MAIN()
