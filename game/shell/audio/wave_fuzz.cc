// Fuzz target of the RIFF WAVE reader: a sound slot loads the input as a wave
// image (on the recording sound device, so nothing is played), and the chunk
// walker of the multimedia I/O layer visits every chunk of it.
#include "game/shell/audio/sound.h"
#include "platform/audio/mmio.h"
#include "platform/audio/wavefile.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

IDirectSound* device() {
    static IDirectSound* ds = [] {
        qel::audio::setDeviceMode(qel::audio::DeviceMode::Recording);
        IDirectSound* d = nullptr;
        if (SUCCEEDED(DirectSoundCreate(nullptr, &d, nullptr))) d->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
        return d;
    }();
    return ds;
}

void walkChunks(const uint8_t* data, size_t size) {
    std::vector<char> copy(data, data + size);
    MMIOINFO info{};
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = copy.data();
    info.cchBuffer = static_cast<LONG>(size);
    HMMIO h = mmioOpenA(nullptr, &info, MMIO_READ);
    if (!h) return;
    MMCKINFO riff{};
    if (mmioDescend(h, &riff, nullptr, 0) == MMSYSERR_NOERROR) {
        char scratch[64];
        for (int i = 0; i < 64; ++i) {
            MMCKINFO ck{};
            if (mmioDescend(h, &ck, &riff, 0) != MMSYSERR_NOERROR) break;
            mmioRead(h, scratch, sizeof scratch);
            mmioAscend(h, &ck, 0);
        }
    }
    mmioClose(h, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    walkChunks(data, size);
    cssSoundSlot slot;
    for (int type = 0; type < 3; ++type) slot.iLoadWaveImage(device(), data, size, type == 2, type, 1000000);
    slot.vRelease();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::vector<int16_t> tone = qel::audio::makeTone(22050, 440.0f, 0.02f, 0.5f);
    std::vector<uint8_t> mono16 = qel::audio::buildWave(qel::audio::pcmFormat(1, 22050, 16), tone.data(), tone.size() * 2);
    seeds.push_back(mono16);
    std::vector<uint8_t> pcm8(301, 0x80);  // odd size: a pad byte follows
    seeds.push_back(qel::audio::buildWave(qel::audio::pcmFormat(1, 11025, 8), pcm8.data(), pcm8.size()));
    // Stereo with an extra chunk before "fmt ".
    std::vector<uint8_t> stereo = qel::audio::buildWave(qel::audio::pcmFormat(2, 44100, 16), tone.data(), 400);
    const uint8_t junk[] = {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'I', 'N', 'F', 'O'};
    stereo.insert(stereo.begin() + 12, junk, junk + sizeof junk);
    stereo[4] = static_cast<uint8_t>(stereo[4] + sizeof junk);
    seeds.push_back(stereo);
    // A non-PCM format with extra bytes (18-byte fmt plus 2).
    std::vector<uint8_t> ext(mono16.begin(), mono16.begin() + 12);
    const uint8_t fmt[] = {'f', 'm', 't', ' ', 20, 0, 0, 0, 2, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0,
                           2,   0,   16,  0,   2,  0, 0xAA, 0xBB};
    ext.insert(ext.end(), fmt, fmt + sizeof fmt);
    ext.insert(ext.end(), mono16.begin() + 36, mono16.end());
    seeds.push_back(ext);
    // A 14-byte "fmt " and a cut data chunk.
    std::vector<uint8_t> fmt14 = mono16;
    fmt14[16] = 14;
    seeds.push_back(fmt14);
    seeds.emplace_back(mono16.begin(), mono16.begin() + 60);
}
