// Voice chat pieces: a speech codec (Opus at 8000 Hz mono) with a block
// format of our own, microphone capture polled on the caller's thread, and a
// playback sample for decoded speech.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qel::voice {

constexpr int kRate = 8000;
constexpr int kFrameSamples = 160;       // 20 ms
constexpr int kMaxOpusPacket = 1275;     // the largest Opus packet of one frame
constexpr int kHeaderBytes = 5;          // version byte, uint32 sample count

// Worst-case size of the block for `samples` samples of speech.
size_t maxEncodedBytes(size_t samples);

// Block: byte 1 (version), uint32 LE sample count, then per 20 ms frame a
// uint16 LE length and that many Opus bytes.
class Encoder {
public:
    ~Encoder();
    static std::unique_ptr<Encoder> create(int bitrate = 12000);
    // Pulls 16-bit mono samples from `read` (it returns the bytes it gave, 0
    // at the end) and returns the whole block; empty when nothing was read.
    std::vector<uint8_t> encode(const std::function<int(void* dst, int bytes)>& read);
    std::vector<uint8_t> encode(const int16_t* samples, size_t count);

private:
    Encoder() = default;
    void* enc_ = nullptr;
};

class Decoder {
public:
    ~Decoder();
    static std::unique_ptr<Decoder> create();
    int outputRate() const { return kRate; }
    int outputWidth() const { return 16; }
    int outputChannels() const { return 1; }
    // Pulls the block from `read` (up to `maxBlock` bytes) and writes at most
    // `capacity` samples to out. Returns the samples written; a malformed
    // block stops at the first bad frame (what came before stays).
    size_t decode(const std::function<int(void* dst, int bytes)>& read, int16_t* out, size_t capacity,
                  size_t maxBlock = size_t(1) << 20);
    size_t decode(const uint8_t* block, size_t size, int16_t* out, size_t capacity);

private:
    Decoder() = default;
    void* dec_ = nullptr;
};

// Where captured samples come from. poll() returns the samples available now
// (never blocks).
class CaptureSource {
public:
    virtual ~CaptureSource() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual size_t poll(std::vector<int16_t>& out) = 0;
};

// The default microphone (OpenAL capture at 8000 Hz, 16-bit mono). Null with
// `error` set when no capture device opens.
std::unique_ptr<CaptureSource> openMicrophone(std::string& error);

// Tests and tools: the next openCapture() returns this source instead of the
// microphone (ownership passes).
void setNextCaptureSource(std::unique_ptr<CaptureSource> source);
std::unique_ptr<CaptureSource> openCapture(std::string& error);

// A playback sample for decoded speech on the shared OpenAL context; silent
// (but it still accepts calls) without a device.
class Sample {
public:
    Sample();
    ~Sample();
    void setVolume(int volume);  // 0..127
    void play(const int16_t* samples, size_t count, int rate, int channels);
    bool playing() const;
    size_t lastCount() const { return lastCount_; }
    int plays() const { return plays_; }

private:
    unsigned source_ = 0;
    unsigned buffer_ = 0;
    bool al_ = false;
    size_t lastCount_ = 0;
    int plays_ = 0;
};

}  // namespace qel::voice
