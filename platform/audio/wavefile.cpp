/*
 * Synthesises 16-bit mono samples and wraps raw sample bytes in a RIFF WAVE image. pcmFormat
 * derives the block and byte rates that buildWave copies into the header as given, so the record
 * must match the data. writeWave builds the complete image in memory before handing it to the file
 * layer. The generators return samples, whereas the writers take a length in bytes, twice the
 * sample count.
 */
#include "platform/audio/wavefile.h"

#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"

#include <cmath>
#include <cstring>

namespace qel::audio {
namespace {

void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

WAVEFORMATEX pcmFormat(int channels, int samplesPerSec, int bitsPerSample) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = static_cast<DWORD>(samplesPerSec);
    f.wBitsPerSample = static_cast<WORD>(bitsPerSample);
    // Bytes for one sample across all channels: 2 for 16-bit mono, which at 22050 Hz gives 44100
    // bytes per second below.
    f.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.cbSize = 0;
    return f;
}

std::vector<uint8_t> buildWave(const WAVEFORMATEX& f, const void* data, size_t bytes) {
    std::vector<uint8_t> out;
    const uint32_t pad = static_cast<uint32_t>(bytes & 1u);
    // 44 is the RIFF header with form type (12), the "fmt " chunk (24) and the "data" header (8).
    out.reserve(44 + bytes + pad);
    putTag(out, "RIFF");
    // Counts everything after this field, pad included: 3 data bytes give 36 + 3 + 1 = 40.
    qel::appendLE32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + bytes + pad));
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    qel::appendLE32(out, 16);
    qel::appendLE16(out, f.wFormatTag);
    qel::appendLE16(out, f.nChannels);
    qel::appendLE32(out, f.nSamplesPerSec);
    qel::appendLE32(out, f.nAvgBytesPerSec);
    qel::appendLE16(out, f.nBlockAlign);
    qel::appendLE16(out, f.wBitsPerSample);
    putTag(out, "data");
    // The pad is left out here, so 3 data bytes are stated as 3; readers add the pad themselves.
    qel::appendLE32(out, static_cast<uint32_t>(bytes));
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (bytes) out.insert(out.end(), p, p + bytes);
    if (pad) out.push_back(0);
    return out;
}

bool writeWave(const std::string& path, const WAVEFORMATEX& format, const void* data, size_t bytes) {
    std::vector<uint8_t> image = buildWave(format, data, bytes);
    return qel::fs::writeFileAtomic(path, image.data(), image.size());
}

std::vector<int16_t> makeTone(int rate, float frequency, float seconds, float amplitude) {
    const int n = static_cast<int>(static_cast<float>(rate) * seconds);
    // At 22050 Hz this is 110 samples; rates below 200 give 0, and the tests on fade then skip the
    // envelope and its division.
    const int fade = rate / 200;  // 5 ms against clicks
    std::vector<int16_t> out(static_cast<size_t>(n > 0 ? n : 0));
    const double step = 2.0 * 3.14159265358979323846 * frequency / rate;
    for (int i = 0; i < n; ++i) {
        double env = 1.0;
        if (fade > 0 && i < fade) env = static_cast<double>(i) / fade;
        // The last sample gets 0. In a tone shorter than two fades this one overrides the fade-in
        // where they overlap.
        if (fade > 0 && n - 1 - i < fade) env = static_cast<double>(n - 1 - i) / fade;
        // The amplitude has to stay within -1 to 1 for the result to fit 16 bits.
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(std::sin(step * i) * amplitude * 32767.0 * env));
    }
    return out;
}

std::vector<int16_t> makeNoiseBurst(int rate, float seconds, float amplitude, uint32_t seed) {
    const int n = static_cast<int>(static_cast<float>(rate) * seconds);
    std::vector<int16_t> out(static_cast<size_t>(n > 0 ? n : 0));
    // A xorshift state of 0 would stay 0 for good, so seed 0 gives the same burst as seed 1.
    uint32_t s = seed ? seed : 1u;
    double low = 0.0;
    for (int i = 0; i < n; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Maps the low 16 bits to -1 up to just under 1: 0 gives -1 and 0x8000 gives 0.
        double white = (static_cast<double>(s & 0xFFFF) / 32768.0) - 1.0;
        low = low * 0.7 + white * 0.3;  // a little softer than white noise
        // Falls from 1 to about 0.018 (e to the -4) by the end, whatever the length.
        double env = std::exp(-4.0 * i / (n > 0 ? n : 1));
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(low * amplitude * 32767.0 * env));
    }
    return out;
}

}  // namespace qel::audio
