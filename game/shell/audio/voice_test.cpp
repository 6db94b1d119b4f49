/*
 * Runs the voice chat code end to end without a real microphone or network. A scripted capture
 * source supplies samples, a recording network link collects what Voice_vPump sends, and the tests
 * wrap those blocks into messages and give them back to Voice_iProcessPacket. Since voice.cpp
 * keeps its state in one global object, the fixture shuts it down before and after each test.
 * Decoded sound is compared by correlation, not sample by sample, because the codec changes and
 * delays it.
 */
#include "game/shell/audio/voice.h"
#include "game/shell/config/netlink.h"

#include "platform/voice/voice.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Speech-like test signal: two formant-ish tones under a syllable envelope.
std::vector<int16_t> speechLike(size_t samples) {
    std::vector<int16_t> v(samples);
    for (size_t i = 0; i < samples; ++i) {
        double t = double(i) / 8000.0;
        double env = 0.55 + 0.45 * std::sin(2 * M_PI * 3.0 * t);
        double s = std::sin(2 * M_PI * 320 * t) + 0.6 * std::sin(2 * M_PI * 910 * t + 0.3) +
                   0.3 * std::sin(2 * M_PI * 1750 * t);
        // The envelope stays within 0.1 to 1.0 and the tones add up to at most 1.9, so the peak is
        // below 6000 * 1.9 = 11400 and fits 16 bits.
        v[i] = int16_t(6000 * env * s);
    }
    return v;
}

// Best normalised correlation of b against a over small lags (the codec's
// delay).
double correlation(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    double best = -1;
    // Tries delays of up to 199 samples, about 25 ms at 8000 Hz. Dividing by both energies makes
    // loudness irrelevant, but the sign counts: an inverted copy scores negative.
    for (int lag = 0; lag < 200; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        // Skips the first 400 samples, 50 ms, so the start of the signal does not weigh on the
        // score. If no samples remain, the result stays -1.
        for (size_t i = 400; i + lag < b.size() && i < a.size(); ++i) {
            ab += double(a[i]) * b[i + lag];
            aa += double(a[i]) * a[i];
            bb += double(b[i + lag]) * b[i + lag];
        }
        if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
    }
    return best;
}

// A microphone that hands out a prepared signal in chunks.
class ScriptedMic : public qel::voice::CaptureSource {
public:
    explicit ScriptedMic(std::vector<int16_t> s) : signal(std::move(s)) {}
    bool start() override {
        on = true;
        ++starts;
        return true;
    }
    void stop() override { on = false; }
    size_t poll(std::vector<int16_t>& out) override {
        if (!on) return 0;
        // 1234 is not a multiple of the 800-sample piece of a 4 s recording, so the remainder kept
        // between pumps is exercised as well. An exhausted signal yields 0.
        size_t n = std::min<size_t>(1234, signal.size() - at);
        out.insert(out.end(), signal.begin() + at, signal.begin() + at + n);
        at += n;
        return n;
    }
    std::vector<int16_t> signal;
    size_t at = 0;
    bool on = false;
    int starts = 0;
};

struct Sent {
    int32_t target;
    std::vector<uint8_t> data;
};
std::vector<Sent> g_sent;
// Stands in for the network layer. It copies the bytes because the sent block is destroyed when
// Voice_vPump returns.
class RecordingLink : public NetworkLink {
public:
    void vSendVoice(int32_t target, const void* data, int32_t length) override {
        const auto* b = static_cast<const uint8_t*>(data);
        g_sent.push_back({target, std::vector<uint8_t>(b, b + length)});
    }
};
RecordingLink g_recordingLink;

class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        // Clears state left in the global object, so each test begins as not started.
        Voice_vShutdown();
        g_sent.clear();
        qel::Installed<NetworkLink>::install(&g_recordingLink);
        qel::window::clearMessageBoxes();
    }
    void TearDown() override {
        Voice_vShutdown();
        qel::Installed<NetworkLink>::install(nullptr);
    }
    // Starts voice chat with a scripted microphone. The returned pointer is not owned: the voice
    // state holds the source, so it is valid only until Voice_vShutdown.
    ScriptedMic* start(int seconds, std::vector<int16_t> signal) {
        g_iVoiceLength = seconds;
        g_iVoiceVolume = 127;
        auto mic = std::make_unique<ScriptedMic>(std::move(signal));
        ScriptedMic* raw = mic.get();
        qel::voice::setNextCaptureSource(std::move(mic));
        EXPECT_TRUE(Voice_bStartup());
        return raw;
    }
};

TEST_F(VoiceTest, ACaptureBufferGoesThroughEncodeAndDecode) {
    auto signal = speechLike(4 * 8000);
    ScriptedMic* mic = start(4, signal);
    EXPECT_EQ(Voice_uCallbackBytes(), 1600u);  // a fortieth: 100 ms
    Voice_vStartCapture();
    // 32000 samples at 1234 per poll need 26 pumps, so the limit of 100 only stops a test in which
    // nothing gets sent.
    for (int frame = 0; frame < 100 && g_sent.empty(); ++frame) Voice_vPump();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_FALSE(mic->on);  // the input is off once the recording is full
    EXPECT_EQ(g_sent[0].target, -1);
    // larger than the old fixed 3200-byte block: nothing is cut
    EXPECT_GT(g_sent[0].data.size(), 3200u);
    std::vector<uint8_t> message = Voice_BuildMessage(-1, 7, g_sent[0].data.data(), int32_t(g_sent[0].data.size()));
    // 32000 decoded samples of 2 bytes each.
    EXPECT_EQ(Voice_iProcessPacket(message.data(), message.size()), 64000);
    const auto& out = Voice_rPlayback();
    ASSERT_EQ(out.size(), signal.size());
    EXPECT_GT(correlation(signal, out), 0.8);
}

TEST_F(VoiceTest, AShorterSecondMessageDecodesFromItsFirstByte) {
    start(1, {});
    auto enc = qel::voice::Encoder::create();
    auto longSig = speechLike(8000), shortSig = speechLike(2000);
    // Both signals begin alike, so without the inversion, leftovers of the long message would
    // correlate just as well. Inverted, stale samples score negative and fail the check below.
    for (auto& s : shortSig) s = int16_t(-s);
    auto a = enc->encode(longSig.data(), longSig.size());
    auto b = enc->encode(shortSig.data(), shortSig.size());
    auto ma = Voice_BuildMessage(-1, 1, a.data(), int32_t(a.size()));
    auto mb = Voice_BuildMessage(-1, 1, b.data(), int32_t(b.size()));
    EXPECT_EQ(Voice_iProcessPacket(ma.data(), ma.size()), 16000);
    // 2000 samples * 2 bytes; a read offset left over from the longer first message would spoil
    // this count.
    EXPECT_EQ(Voice_iProcessPacket(mb.data(), mb.size()), 4000);
    EXPECT_GT(correlation(shortSig, Voice_rPlayback()), 0.8);
}

TEST_F(VoiceTest, MessagesAreValidatedAgainstTheirSize) {
    uint8_t payload[40] = {1, 0x10, 0, 0, 0};
    // 13 header bytes and 40 of payload make a block of 53 bytes.
    auto good = Voice_BuildMessage(-1, 3, payload, 40);
    VoiceMessage m;
    ASSERT_TRUE(Voice_bParseMessage(good.data(), good.size(), m));
    EXPECT_EQ(m.iTarget, -1);
    EXPECT_EQ(m.iSender, 3);
    EXPECT_EQ(m.iLength, 40);
    EXPECT_EQ(m.pData, good.data() + 13);
    // extra bytes after the payload (the 8-byte padding of short blocks) are fine
    auto padded = good;
    padded.push_back(0);
    EXPECT_TRUE(Voice_bParseMessage(padded.data(), padded.size(), m));

    struct Bad {
        const char* what;
        std::vector<uint8_t> block;
    };
    // Overwrites only the length field, bytes 9 to 12 in little-endian order. The block keeps its
    // real 40-byte payload, so 41 is the smallest length that does not fit, and 0xFFFFFFFF reads
    // back as -1.
    auto withLength = [&](uint32_t n) {
        auto b = good;
        for (int i = 0; i < 4; ++i) b[9 + i] = uint8_t(n >> (8 * i));
        return b;
    };
    auto wrongType = good;
    wrongType[0] = 1;
    std::vector<Bad> bad = {
        {"length past the end", withLength(41)},
        {"negative length", withLength(0xFFFFFFFFu)},
        {"huge length", withLength(0x7FFFFFFFu)},
        {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"wrong type", wrongType},
        {"empty", {}},
    };
    for (const Bad& b : bad) EXPECT_FALSE(Voice_bParseMessage(b.block.data(), b.block.size(), m)) << b.what;

    // a refused message is not decoded, and nothing arrives before start-up
    EXPECT_EQ(Voice_iProcessPacket(good.data(), good.size()), 0);
    start(1, {});
    // Claims 5000 bytes where 40 are present, so it is refused even though voice chat is now
    // started.
    auto lie = withLength(5000);
    EXPECT_EQ(Voice_iProcessPacket(lie.data(), lie.size()), 0);
    // garbage that parses as a message decodes to nothing
    EXPECT_EQ(Voice_iProcessPacket(good.data(), good.size()), 0);
}

TEST_F(VoiceTest, ACaptureCallbackOnAnotherThreadSendsNothingUntilTheMainThreadPumps) {
    // Voice_vStartCapture is not called, so the input stays off and Voice_vPump skips the
    // microphone and only sends the queue.
    start(1, {});
    auto signal = speechLike(8000);
    std::thread audio([&] {
        // 200 samples are 400 bytes, the callback size for 1 s, so 40 calls fill the 16000-byte
        // recording and the last one encodes it.
        for (size_t at = 0; at < signal.size(); at += 200) Voice_vOnCapture(signal.data() + at, 400, 0);
    });
    // Joining first means the thread has finished before the fill and g_sent are checked.
    audio.join();
    EXPECT_EQ(Voice_uCaptureFill(), 16000u);
    EXPECT_TRUE(g_sent.empty());
    Voice_vPump();
    ASSERT_EQ(g_sent.size(), 1u);
    // the callback never writes past the buffer
    Voice_vOnCapture(signal.data(), 16000, 0);
    EXPECT_EQ(Voice_uCaptureFill(), 16000u);
}

TEST_F(VoiceTest, StartUpFailuresShowTheirBox) {
    g_iVoiceLength = 1;
    qel::voice::setNextCaptureSource(nullptr);
    ::setenv("ALSOFT_DRIVERS", "nosuchdriver", 1);
    bool ok = Voice_bStartup();
    // Whether a capture device opens depends on the machine, so both outcomes are accepted and the
    // box is checked only after a failure.
    if (!ok) {
        ASSERT_FALSE(qel::window::messageBoxes().empty());
        // rfind with position 0 can only match at the start, so this tests for the prefix.
        EXPECT_EQ(qel::window::messageBoxes()[0].text.rfind("Error: ", 0), 0u);
        EXPECT_EQ(qel::window::messageBoxes()[0].caption, "Error");
        EXPECT_FALSE(Voice_bIsStarted());
    }
    Voice_vShutdown();
    qel::window::clearMessageBoxes();
    // Length 0 is refused before any device is opened, so exactly one box appears whatever the
    // machine offers.
    g_iVoiceLength = 0;  // a normal start: no recording length
    EXPECT_FALSE(Voice_bStartup());
    ASSERT_EQ(qel::window::messageBoxes().size(), 1u);
    EXPECT_EQ(qel::window::messageBoxes()[0].text, "Out of memory!");
    // 128 is one past the limit and fails the same way. The boxes were not cleared in between, so
    // the count rises to 2.
    g_iVoiceLength = VOICE_MAX_SECONDS + 1;
    EXPECT_FALSE(Voice_bStartup());
    EXPECT_EQ(qel::window::messageBoxes().size(), 2u);
}

}  // namespace
