/*
 * Runs a generated tone through the encoder and decoder, without any audio device, to check block
 * sizes, exact sample counts and how decoding ends on cut or altered blocks.
 */
#include "platform/voice/voice.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::vector<int16_t> tone(size_t n) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = int16_t(5000 * std::sin(i * 0.2));
    return v;
}

TEST(VoiceCodec, BlocksStayWithinTheWorstCaseAndDecodeToTheirLength) {
    auto enc = qel::voice::Encoder::create(64000);
    auto dec = qel::voice::Decoder::create();
    ASSERT_TRUE(enc && dec);
    // Lengths on both sides of the 160-sample frame show that padding is not returned; for n = 1
    // the half-size buffer has room for 0 samples.
    for (size_t n : {1u, 159u, 160u, 161u, 8000u}) {
        auto pcm = tone(n);
        auto block = enc->encode(pcm.data(), pcm.size());
        EXPECT_LE(block.size(), qel::voice::maxEncodedBytes(n));
        std::vector<int16_t> out(n + 500);
        EXPECT_EQ(dec->decode(block.data(), block.size(), out.data(), out.size()), n);
        // a smaller output buffer is never overrun
        EXPECT_EQ(dec->decode(block.data(), block.size(), out.data(), n / 2), n / 2);
    }
}

TEST(VoiceCodec, DamagedBlocksStopAtTheDamage) {
    auto enc = qel::voice::Encoder::create();
    auto dec = qel::voice::Decoder::create();
    auto pcm = tone(1600);  // ten frames
    auto block = enc->encode(pcm.data(), pcm.size());
    std::vector<int16_t> out(1600);
    // cut inside the third frame: two frames survive
    size_t pos = 5;
    for (int f = 0; f < 2; ++f) pos += 2 + (block[pos] | block[pos + 1] << 8);
    // The 3 extra bytes are the third frame's length field and a single byte of its packet, so the
    // result is 2 * 160 = 320.
    EXPECT_EQ(dec->decode(block.data(), pos + 3, out.data(), out.size()), 320u);
    // a frame length past the end
    auto bad = block;
    // The first frame now claims 0x7FFF = 32767 bytes, so decoding stops before any sample.
    bad[5] = 0xFF;
    bad[6] = 0x7F;
    EXPECT_EQ(dec->decode(bad.data(), bad.size(), out.data(), out.size()), 0u);
    bad = block;
    bad[0] = 9;  // unknown version
    EXPECT_EQ(dec->decode(bad.data(), bad.size(), out.data(), out.size()), 0u);
    EXPECT_EQ(dec->decode(block.data(), 3, out.data(), out.size()), 0u);
}

}  // namespace
