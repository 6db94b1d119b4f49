// Writing RIFF WAVE files: the sample-data generator and the tests make
// their sounds with it.
#pragma once

#include "platform/audio/dsound.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel::audio {

// A PCM format record for the given layout.
WAVEFORMATEX pcmFormat(int channels, int samplesPerSec, int bitsPerSample);
// A whole RIFF WAVE image: "fmt " (16 bytes for PCM) and "data", with the pad
// byte after an odd-sized data chunk.
std::vector<uint8_t> buildWave(const WAVEFORMATEX& format, const void* data, size_t bytes);
// Writes a RIFF WAVE file through a temporary name; false on failure.
bool writeWave(const std::string& path, const WAVEFORMATEX& format, const void* data, size_t bytes);

// 16-bit mono samples: a sine tone with short fades at both ends, and a
// noise burst that decays, from a fixed seed.
std::vector<int16_t> makeTone(int samplesPerSec, float frequency, float seconds, float amplitude);
std::vector<int16_t> makeNoiseBurst(int samplesPerSec, float seconds, float amplitude, uint32_t seed);

}  // namespace qel::audio
