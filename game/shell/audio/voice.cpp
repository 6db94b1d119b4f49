/*
 * Fills a fixed-size buffer with recorded sound, encodes it when full and passes the block to the
 * network link, and in the other direction decodes received blocks and plays them. Voice_vPump
 * cuts microphone data into pieces for Voice_vOnCapture, which encodes and queues, and then the
 * pump sends what is queued. The codec pulls its input through Voice_iReadCaptured and
 * Voice_iReadPacket, whose read offsets live in the shared state g_v. Voice_bStartup has to
 * succeed before Voice_vStartCapture turns the input on or Voice_iProcessPacket decodes anything.
 */
#include "game/shell/audio/voice.h"

#include "game/shell/config/netlink.h"
#include "platform/base/byteorder.h"
#include "platform/stream/stream.h"
#include "platform/voice/voice.h"
#include "platform/window/window.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>

int32_t g_iVoiceChat = 0;
int32_t g_iVoiceLength = 0;
int32_t g_iVoiceVolume = 0;

namespace {

// Offsets and sizes are in bytes for capture and packet data, and in samples for playback, decoded
// and pending. The recording keeps encoderOffset <= fill <= capture.size().
struct VoiceState {
    bool started = false;
    std::vector<uint8_t> capture;  // L seconds of 16-bit mono
    size_t fill = 0;
    size_t encoderOffset = 0;
    bool inputOn = false;
    std::unique_ptr<qel::voice::CaptureSource> input;
    std::unique_ptr<qel::voice::Encoder> encoder;
    std::unique_ptr<qel::voice::Decoder> decoder;
    std::unique_ptr<qel::voice::Sample> sample;
    std::vector<int16_t> playback;
    size_t decoded = 0;
    // Borrowed from the caller's message and set only while Voice_iProcessPacket runs its decoder;
    // null at other times.
    const uint8_t* packet = nullptr;  // payload being decoded
    size_t packetLength = 0;
    size_t decoderOffset = 0;
    std::vector<int16_t> pending;  // polled, not yet delivered
    std::deque<std::vector<uint8_t>> outbox;
};

VoiceState g_v;
// Kept outside VoiceState because Voice_vShutdown replaces the whole of g_v while holding it. It
// is not recursive, so code that runs under it must not lock again.
std::mutex g_lock;  // the capture state and the outbox

void errorBox(const char* text) { MessageBoxA(nullptr, text, "Error", MB_ICONHAND); }

// L seconds of recording; 0 for a length outside 1 .. VOICE_MAX_SECONDS,
// which start-up refuses like a failed allocation.
size_t captureBytes() {
    if (g_iVoiceLength < 1 || g_iVoiceLength > VOICE_MAX_SECONDS) return 0;
    return size_t(g_iVoiceLength) * VOICE_BYTES_PER_SECOND;
}

uint32_t readU32(const uint8_t* p) { return qel::readLE32(p); }
void putU32(std::vector<uint8_t>& v, uint32_t x) { qel::appendLE32(v, x); }

}  // namespace

size_t Voice_uMaxPayload() {
    // The division by 2 turns bytes into samples: 127 s * 16000 / 2 = 1016000 samples.
    return qel::voice::maxEncodedBytes(size_t(VOICE_MAX_SECONDS) * VOICE_BYTES_PER_SECOND / 2);
}

// Byte layout: type at 0, target at 1, sender at 5, length at 9, payload from 13, with the numbers
// in little-endian order. A negative length is treated as 0.
std::vector<uint8_t> Voice_BuildMessage(int32_t target, int32_t sender, const void* data, int32_t length) {
    std::vector<uint8_t> m;
    if (length < 0) length = 0;
    m.reserve(VOICE_MESSAGE_HEADER + size_t(length));
    m.push_back(NETMSG_VOICE);
    putU32(m, uint32_t(target));
    putU32(m, uint32_t(sender));
    putU32(m, uint32_t(length));
    const auto* b = static_cast<const uint8_t*>(data);
    if (b) m.insert(m.end(), b, b + length);
    return m;
}

bool Voice_bParseMessage(const void* block, size_t size, VoiceMessage& out) {
    const auto* b = static_cast<const uint8_t*>(block);
    // This size check must come first: it makes the reads up to byte 12 valid and keeps the
    // subtraction below from wrapping around.
    if (!b || size < VOICE_MESSAGE_HEADER || b[0] != NETMSG_VOICE) return false;
    int32_t length = int32_t(readU32(b + 9));
    // The sign is tested before the casts to size_t, where a negative length would turn into a
    // huge one. A block of 53 bytes leaves 53 - 13 = 40, so a length of 40 passes and 41 is
    // refused.
    if (length < 0 || size_t(length) > size - VOICE_MESSAGE_HEADER || size_t(length) > Voice_uMaxPayload())
        return false;
    out.iTarget = int32_t(readU32(b + 1));
    out.iSender = int32_t(readU32(b + 5));
    out.iLength = length;
    out.pData = b + VOICE_MESSAGE_HEADER;
    return true;
}

bool Voice_bOpenInput() {
    size_t bytes = captureBytes();
    if (bytes == 0) {
        errorBox("Out of memory!");
        return false;
    }
    try {
        g_v.capture.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        errorBox("Out of memory!");
        return false;
    }
    std::string error;
    g_v.input = qel::voice::openCapture(error);
    if (!g_v.input) {
        char text[256];
        std::snprintf(text, sizeof text, "Error: %s", error.c_str());
        errorBox(text);
        return false;
    }
    // Brings the device and inputOn to the same state, off, so that Voice_vStartCapture sees a
    // stopped input and starts it.
    g_v.input->stop();
    g_v.inputOn = false;
    return true;
}

bool Voice_bOpenEncoder() {
    g_v.encoder = qel::voice::Encoder::create();
    if (!g_v.encoder) {
        errorBox("Could not open stream encoder");
        return false;
    }
    return true;
}

bool Voice_bOpenDecoder() {
    g_v.sample = std::make_unique<qel::voice::Sample>();
    g_v.decoder = qel::voice::Decoder::create();
    if (!g_v.decoder) {
        errorBox("Could not open stream decoder");
        return false;
    }
    g_v.sample->setVolume(g_iVoiceVolume);
    try {
        // Room for one full recording in samples: 4 s give 64000 / 2 = 32000.
        g_v.playback.assign(captureBytes() / 2, 0);
    } catch (const std::bad_alloc&) {
        errorBox("Out of memory!");
        return false;
    }
    return true;
}

bool Voice_bStartup() {
    qel::stream::ensureOpenAL();  // silent without a device
    // The first step that fails ends the start-up, so one failure shows one box. Whatever was
    // opened before it stays in g_v until Voice_vShutdown or another start-up replaces it.
    if (!Voice_bOpenInput() || !Voice_bOpenEncoder() || !Voice_bOpenDecoder()) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    g_v.started = true;
    g_v.fill = 0;
    return true;
}

void Voice_vShutdown() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_v.input) g_v.input->stop();
    // Destroys the input, codec objects and sample, and drops unsent blocks; started becomes false
    // again.
    g_v = VoiceState{};
}

bool Voice_bIsStarted() { return g_v.started; }

void Voice_vStartCapture() {
    std::lock_guard<std::mutex> hold(g_lock);
    // Rewinding fill is enough to begin a new recording, since old bytes past fill are not read.
    // Leftover polled samples go too, or they would open the new recording.
    g_v.fill = 0;
    g_v.pending.clear();
    if (g_v.started && g_v.input && !g_v.inputOn) {
        g_v.input->start();
        g_v.inputOn = true;
    }
}

// Feeds the encoder from the recording and returns 0 at its end. It takes no lock because
// Voice_vOnCapture already holds g_lock while encoding.
int32_t Voice_iReadCaptured(intptr_t, void* destination, int32_t bytes, int32_t) {
    if (bytes <= 0 || g_v.encoderOffset >= g_v.fill) return 0;
    size_t n = std::min(size_t(bytes), g_v.fill - g_v.encoderOffset);
    std::memcpy(destination, g_v.capture.data() + g_v.encoderOffset, n);
    g_v.encoderOffset += n;
    return int32_t(n);
}

// Feeds the decoder from the current packet, stopping at packetLength so that bytes after the
// payload are not handed over.
int32_t Voice_iReadPacket(intptr_t, void* destination, int32_t bytes, int32_t) {
    if (!g_v.packet || bytes <= 0 || g_v.decoderOffset >= g_v.packetLength) return 0;
    size_t n = std::min(size_t(bytes), g_v.packetLength - g_v.decoderOffset);
    std::memcpy(destination, g_v.packet + g_v.decoderOffset, n);
    g_v.decoderOffset += n;
    return int32_t(n);
}

void Voice_vOnCapture(const void* samples, int32_t bytes, intptr_t) {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_v.capture.empty() || bytes <= 0 || !samples) return;
    size_t room = g_v.capture.size() - g_v.fill;
    // Input beyond the end of the buffer is dropped: with 100 bytes of room, a 400-byte call
    // stores 100.
    size_t n = std::min(room, size_t(bytes));
    std::memcpy(g_v.capture.data() + g_v.fill, samples, n);
    g_v.fill += n;
    if (g_v.fill < g_v.capture.size()) return;
    if (g_v.started && g_v.input && g_v.inputOn) {
        g_v.input->stop();
        g_v.inputOn = false;
    }
    if (!g_v.encoder) return;
    // The encoder reads through this offset, so it must go back to 0 or a second recording would
    // appear already consumed.
    g_v.encoderOffset = 0;
    // The whole recording in one call; the block is sized for the codec's
    // worst case, so nothing is cut.
    std::vector<uint8_t> block =
        g_v.encoder->encode([](void* dst, int want) { return int(Voice_iReadCaptured(0, dst, want, 0)); });
    if (!block.empty()) g_v.outbox.push_back(std::move(block));
}

// A fortieth of the recording, so 40 pieces fill it: 1600 bytes for 4 s, 400 for 1 s. It follows
// the present g_iVoiceLength, whereas the buffers keep their start-up size.
size_t Voice_uCallbackBytes() { return captureBytes() / 40; }

void Voice_vPump() {
    // Microphone data in callback-sized pieces.
    if (g_v.input && g_v.inputOn) {
        g_v.input->poll(g_v.pending);
        // Piece size in samples. The minimum of 2 bytes makes it at least 1, since a piece of 0
        // would keep the loop below from advancing.
        size_t piece = std::max<size_t>(2, Voice_uCallbackBytes()) / 2;
        size_t at = 0;
        // Voice_vOnCapture clears inputOn when the recording is full, which ends the loop early.
        // It also takes g_lock, so the lock must not be held here.
        while (g_v.inputOn && g_v.pending.size() - at >= piece) {
            Voice_vOnCapture(g_v.pending.data() + at, int32_t(piece * 2), 0);
            at += piece;
        }
        // A remainder shorter than a piece waits for the next poll: with pieces of 800, 1234
        // samples leave 434. Once the recording is full the remainder is discarded.
        g_v.pending.erase(g_v.pending.begin(), g_v.pending.begin() + at);
        if (!g_v.inputOn) g_v.pending.clear();
    }
    std::deque<std::vector<uint8_t>> ready;
    {
        // Swapping the queue out keeps the lock short, so a capture callback does not wait while
        // blocks are being sent.
        std::lock_guard<std::mutex> hold(g_lock);
        ready.swap(g_v.outbox);
    }
    for (auto& block : ready)
        netLink().vSendVoice(-1, block.data(), int32_t(block.size()));
}

int32_t Voice_iProcessPacket(const void* message, size_t size) {
    if (!g_v.started || !g_v.decoder) return 0;
    VoiceMessage m;
    if (!Voice_bParseMessage(message, size, m)) return 0;
    g_v.packet = m.pData;
    g_v.packetLength = size_t(m.iLength);
    g_v.decoderOffset = 0;
    // Silences samples of the previous message, which a shorter one would otherwise leave behind
    // its own.
    std::fill(g_v.playback.begin(), g_v.playback.end(), int16_t(0));
    size_t samples = g_v.decoder->decode(
        [](void* dst, int want) { return int(Voice_iReadPacket(0, dst, want, 0)); }, g_v.playback.data(),
        g_v.playback.size(), Voice_uMaxPayload());
    // The payload belongs to the caller's block, so the pointer is dropped as soon as decoding
    // ends.
    g_v.packet = nullptr;
    g_v.packetLength = 0;
    g_v.decoded = samples;
    g_v.sample->play(g_v.playback.data(), samples, g_v.decoder->outputRate(), g_v.decoder->outputChannels());
    return int32_t(samples * 2);
}

size_t Voice_uCaptureFill() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_v.fill;
}

// Returns a static copy cut to the decoded length, so the next call overwrites what an earlier
// reference shows.
const std::vector<int16_t>& Voice_rPlayback() {
    static std::vector<int16_t> view;
    view.assign(g_v.playback.begin(), g_v.playback.begin() + std::min(g_v.decoded, g_v.playback.size()));
    return view;
}
