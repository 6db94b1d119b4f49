/*
 * Carries speech from capture to playback: samples polled from a CaptureSource go through Encoder
 * into one block of length-prefixed Opus frames, and Decoder turns such a block back into samples
 * that Sample can play through OpenAL. Codec objects come from create(), which returns null on
 * failure, so one that a caller receives holds a working Opus state. The callback overloads gather
 * their whole input, then hand it to the pointer overloads, which know the block format.
 */
#include "platform/voice/voice.h"

#include "platform/stream/stream.h"
#include "platform/base/byteorder.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <opus/opus.h>

#include <algorithm>
#include <cstring>

namespace qel::voice {

// Rounds up to whole frames, since a short last frame is still encoded as a full one: 161 samples
// make 2 frames, so 5 + 2 * (2 + 1275) = 2559 bytes.
size_t maxEncodedBytes(size_t samples) {
    size_t frames = (samples + kFrameSamples - 1) / kFrameSamples;
    return kHeaderBytes + frames * (2 + kMaxOpusPacket);
}

// --- encoder ---------------------------------------------------------------------------------

Encoder::~Encoder() {
    if (enc_) opus_encoder_destroy(static_cast<OpusEncoder*>(enc_));
}

std::unique_ptr<Encoder> Encoder::create(int bitrate) {
    int err = 0;
    OpusEncoder* e = opus_encoder_create(kRate, 1, OPUS_APPLICATION_VOIP, &err);
    if (!e || err != OPUS_OK) return nullptr;
    opus_encoder_ctl(e, OPUS_SET_BITRATE(bitrate));
    std::unique_ptr<Encoder> out(new Encoder());
    out->enc_ = e;
    return out;
}

// Returns an empty vector, not a bare header, for no samples, for a count that does not fit the
// header's 32 bits, or when Opus fails on a frame.
std::vector<uint8_t> Encoder::encode(const int16_t* samples, size_t count) {
    std::vector<uint8_t> block;
    if (count == 0 || count > 0xFFFFFFFFu) return block;
    block.reserve(maxEncodedBytes(count));
    block.push_back(1);
    qel::appendLE32(block, static_cast<uint32_t>(count));
    int16_t frame[kFrameSamples];
    unsigned char packet[kMaxOpusPacket];
    for (size_t at = 0; at < count; at += kFrameSamples) {
        size_t n = std::min<size_t>(kFrameSamples, count - at);
        std::memcpy(frame, samples + at, n * sizeof(int16_t));
        // Opus takes only fixed frame lengths, so a short last frame is padded with silence; the
        // header's count lets the decoder cut the padding off again.
        std::fill(frame + n, frame + kFrameSamples, int16_t(0));
        int bytes = opus_encode(static_cast<OpusEncoder*>(enc_), frame, kFrameSamples, packet, kMaxOpusPacket);
        if (bytes < 0) return {};
        block.push_back(uint8_t(bytes & 0xFF));
        block.push_back(uint8_t(bytes >> 8));
        block.insert(block.end(), packet, packet + bytes);
    }
    return block;
}

std::vector<uint8_t> Encoder::encode(const std::function<int(void*, int)>& read) {
    std::vector<int16_t> pcm;
    int16_t chunk[1024];
    for (;;) {
        int got = read(chunk, int(sizeof(chunk)));
        if (got <= 0) break;
        pcm.insert(pcm.end(), chunk, chunk + got / 2);
    }
    return encode(pcm.data(), pcm.size());
}

// --- decoder ---------------------------------------------------------------------------------

Decoder::~Decoder() {
    if (dec_) opus_decoder_destroy(static_cast<OpusDecoder*>(dec_));
}

std::unique_ptr<Decoder> Decoder::create() {
    int err = 0;
    OpusDecoder* d = opus_decoder_create(kRate, 1, &err);
    if (!d || err != OPUS_OK) return nullptr;
    std::unique_ptr<Decoder> out(new Decoder());
    out->dec_ = d;
    return out;
}

size_t Decoder::decode(const uint8_t* block, size_t size, int16_t* out, size_t capacity) {
    auto* d = static_cast<OpusDecoder*>(dec_);
    // Clears what the previous block left in the decoder, so each block decodes from the same
    // starting state.
    opus_decoder_ctl(d, OPUS_RESET_STATE);
    if (size < size_t(kHeaderBytes) || block[0] != 1) return 0;
    uint32_t total = uint32_t(block[1]) | uint32_t(block[2]) << 8 | uint32_t(block[3]) << 16 | uint32_t(block[4]) << 24;
    // This limit bounds the writes to out. For a block of 161 samples the second frame decodes to
    // 160, but only 161 - 160 = 1 is copied.
    size_t want = std::min<size_t>(total, capacity);
    size_t pos = kHeaderBytes, written = 0;
    int16_t frame[kFrameSamples * 6];  // room for the longest Opus frame (120 ms)
    while (written < want && pos + 2 <= size) {
        size_t len = size_t(block[pos]) | size_t(block[pos + 1]) << 8;
        pos += 2;
        // pos is at most size here, so size - pos cannot wrap. An empty, oversized or cut-off
        // frame ends the loop and keeps the samples already written.
        if (len == 0 || len > size_t(kMaxOpusPacket) || len > size - pos) break;
        int n = opus_decode(d, block + pos, opus_int32(len), frame, kFrameSamples * 6, 0);
        pos += len;
        if (n <= 0) break;
        size_t take = std::min<size_t>(size_t(n), want - written);
        std::memcpy(out + written, frame, take * sizeof(int16_t));
        written += take;
    }
    return written;
}

size_t Decoder::decode(const std::function<int(void*, int)>& read, int16_t* out, size_t capacity, size_t maxBlock) {
    std::vector<uint8_t> block;
    uint8_t chunk[1024];
    while (block.size() < maxBlock) {
        int want = int(std::min<size_t>(sizeof(chunk), maxBlock - block.size()));
        int got = read(chunk, want);
        if (got <= 0) break;
        block.insert(block.end(), chunk, chunk + std::min(got, want));
    }
    return decode(block.data(), block.size(), out, capacity);
}

// --- capture ---------------------------------------------------------------------------------

namespace {

// Owns the device handed to it: the destructor stops a running capture, then closes the device.
class MicrophoneSource : public CaptureSource {
public:
    explicit MicrophoneSource(ALCdevice* d) : dev_(d) {}
    ~MicrophoneSource() override {
        stop();
        alcCaptureCloseDevice(dev_);
    }
    bool start() override {
        alcCaptureStart(dev_);
        on_ = true;
        return true;
    }
    void stop() override {
        if (on_) alcCaptureStop(dev_);
        on_ = false;
    }
    size_t poll(std::vector<int16_t>& out) override {
        ALCint n = 0;
        alcGetIntegerv(dev_, ALC_CAPTURE_SAMPLES, 1, &n);
        if (n <= 0) return 0;
        // New samples go behind what out already holds, so a caller can keep polling into one
        // vector.
        size_t at = out.size();
        out.resize(at + size_t(n));
        alcCaptureSamples(dev_, out.data() + at, n);
        return size_t(n);
    }

private:
    ALCdevice* dev_;
    bool on_ = false;
};

std::unique_ptr<CaptureSource>& nextSource() {
    static std::unique_ptr<CaptureSource> s;
    return s;
}

}  // namespace

std::unique_ptr<CaptureSource> openMicrophone(std::string& error) {
    ALCdevice* d = alcCaptureOpenDevice(nullptr, kRate, AL_FORMAT_MONO16, kRate);  // one second of room
    if (!d) {
        error = "no capture device";
        return nullptr;
    }
    return std::make_unique<MicrophoneSource>(d);
}

void setNextCaptureSource(std::unique_ptr<CaptureSource> source) { nextSource() = std::move(source); }

std::unique_ptr<CaptureSource> openCapture(std::string& error) {
    // Moving out empties the slot, so a replacement serves one call and the next opens the
    // microphone.
    if (nextSource()) return std::move(nextSource());
    return openMicrophone(error);
}

// --- playback --------------------------------------------------------------------------------

Sample::Sample() {
    if (!qel::stream::ensureOpenAL()) return;
    // Clears any older error, which would otherwise be taken for a failure of alGenSources.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) return;
    alGenBuffers(1, &buffer_);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source_);
        return;
    }
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    al_ = true;
}

Sample::~Sample() {
    if (!al_) return;
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    alDeleteBuffers(1, &buffer_);
}

// Clamps before scaling, so 200 gives gain 1.0 and -5 gives 0.
void Sample::setVolume(int volume) {
    if (al_) alSourcef(source_, AL_GAIN, float(std::clamp(volume, 0, 127)) / 127.0f);
}

// Replaces whatever is still playing. count is the number of 16-bit values over all channels, and
// it is recorded even without a device.
void Sample::play(const int16_t* samples, size_t count, int rate, int channels) {
    lastCount_ = count;
    ++plays_;
    if (!al_) return;
    alSourceStop(source_);
    // OpenAL refuses new data for a buffer still attached to a source, so it is detached first.
    // With a count of 0 the sample then just stays silent.
    alSourcei(source_, AL_BUFFER, 0);
    if (count == 0) return;
    alBufferData(buffer_, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                 ALsizei(count * sizeof(int16_t)), rate);
    alSourcei(source_, AL_BUFFER, ALint(buffer_));
    alSourcePlay(source_);
}

bool Sample::playing() const {
    if (!al_) return false;
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

}  // namespace qel::voice
