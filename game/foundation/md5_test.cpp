/*
 * Checks the MD5 functions against the published test strings, then against each other: pieces
 * against one buffer, and files against memory. Comparison order and the behaviour on a missing
 * file are covered too. The file tests work in a temporary folder that the fixture creates before
 * each test and removes after it.
 */
#include "game/foundation/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Returns a std::string, so EXPECT_EQ compares text with the expected literal and not pointers.
std::string hexOf(const std::string& text) {
    uint8_t digest[16];
    MD5_vHashBuffer(text.data(), text.size(), digest);
    char hex[33];
    MD5_vToHex(digest, hex);
    return hex;
}

TEST(MD5, Rfc1321TestSuite) {
    struct Case {
        const char* input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // The 62-character input leaves no room for the length in its first block, so padding runs
    // into a second. The 80-character input fills one block and starts another.
    for (const Case& c : cases) EXPECT_EQ(hexOf(c.input), c.digest) << '"' << c.input << '"';
}

TEST(MD5, PiecewiseUpdatesMatchOneBuffer) {
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
    uint8_t whole[16];
    MD5_vHashBuffer(data.data(), data.size(), whole);
    // Steps around 64 shift the block boundary through the pieces, while 200 spans several blocks
    // per call. 1000 bytes leave 40 in the buffer at the end.
    for (size_t step : {1u, 3u, 63u, 64u, 65u, 200u}) {
        MD5Context ctx;
        MD5_vInit(&ctx);
        for (size_t pos = 0; pos < data.size(); pos += step)
            MD5_vUpdate(&ctx, data.data() + pos, std::min(step, data.size() - pos));
        uint8_t piece[16];
        MD5_vFinal(piece, &ctx);
        EXPECT_EQ(MD5_iCompare(whole, piece), 0) << "step " << step;
        // MD5_vFinal clears this word after writing the digest.
        EXPECT_EQ(ctx.state[0], 0u);
    }
}

TEST(MD5, CompareOrdersByFirstDifferingByteUnsigned) {
    // As signed bytes 0x80 would sort below 0x7f, so this pair tells the two orders apart.
    uint8_t a[16] = {0x80}, b[16] = {0x7f};
    EXPECT_EQ(MD5_iCompare(a, b), 1);
    EXPECT_EQ(MD5_iCompare(b, a), -1);
    uint8_t c[16];
    MD5_vCopy(c, a);
    EXPECT_EQ(MD5_iCompare(a, c), 0);
    // A difference in the last byte alone shows that all 16 are compared.
    c[15] = 1;
    EXPECT_EQ(MD5_iCompare(a, c), -1);
}

class MD5File : public ::testing::Test {
protected:
    void SetUp() override {
        // A folder of this run's own: runs of the program side by side (a
        // seed shared between them) never share it.
        std::string tmpl = (std::filesystem::temp_directory_path() / "qel_md5_XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the string's own
        // writable buffer.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(MD5File, FileHashEqualsBufferHashAtBlockMultiples) {
    // 4096 and 8192 end exactly on a read boundary, and 10000 leaves a last read of 1808 bytes.
    for (size_t size : {size_t(0), size_t(100), size_t(4096), size_t(8192), size_t(10000)}) {
        std::vector<uint8_t> data(size);
        // Mixing in the higher bits makes successive 256-byte runs differ, so a repeated or
        // swapped read would change the hash.
        for (size_t i = 0; i < size; ++i) data[i] = uint8_t(i ^ (i >> 8));
        const std::string path = (dir / ("f" + std::to_string(size))).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (size) std::fwrite(data.data(), 1, size, f);
        std::fclose(f);
        uint8_t fromFile[16], fromBuffer[16];
        ASSERT_TRUE(MD5_bHashFile(path.c_str(), fromFile));
        MD5_vHashBuffer(data.data(), size, fromBuffer);
        EXPECT_EQ(MD5_iCompare(fromFile, fromBuffer), 0) << size;
    }
}

TEST_F(MD5File, MissingFileLeavesDigestUntouched) {
    uint8_t digest[16];
    // A known fill makes any write to the digest visible.
    std::memset(digest, 0xAB, sizeof(digest));
    EXPECT_FALSE(MD5_bHashFile((dir / "missing.bin").string().c_str(), digest));
    for (uint8_t b : digest) EXPECT_EQ(b, 0xAB);
}

}  // namespace
