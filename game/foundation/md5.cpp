/*
 * Computes MD5 digests incrementally. A context goes through MD5_vInit, then MD5_vUpdate as often
 * as needed, then MD5_vFinal, and MD5_vTransform folds each full 64-byte block into the four state
 * words. The bit count doubles as the fill position of the partial block, so count and buffer must
 * change together. The file and buffer functions wrap this sequence.
 */
#include "game/foundation/md5.h"

#include "platform/base/byteorder.h"
#include "platform/fs/fs.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu,
    0xf57c0fafu, 0x4787c62au, 0xa8304613u, 0xfd469501u,
    0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu,
    0x6b901122u, 0xfd987193u, 0xa679438eu, 0x49b40821u,
    0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau,
    0xd62f105du, 0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u,
    0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au,
    0xfffa3942u, 0x8771f681u, 0x6d9d6122u, 0xfde5380cu,
    0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u,
    0x289b7ec6u, 0xeaa127fau, 0xd4ef3085u, 0x04881d05u,
    0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u,
    0xf4292244u, 0x432aff97u, 0xab9423a7u, 0xfc93a039u,
    0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u,
    0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu, 0xeb86d391u,
};

// Rows are rounds and columns the step modulo 4: step 17 is in round 1, column 1, and rotates by
// 9.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

using qel::readLE32;
using qel::writeLE32;

// n must be 1 to 31, since 0 would shift by 32 bits, which is undefined. kShift stays within 4 to
// 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void MD5_vInit(MD5Context* ctx) {
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->state[0] = 0x67452301u;
    ctx->state[1] = 0xefcdab89u;
    ctx->state[2] = 0x98badcfeu;
    ctx->state[3] = 0x10325476u;
}

void MD5_vTransform(MD5Context* ctx, const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = readLE32(block + 4 * i);
    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                // The multipliers 5, 3 and 7 are odd, so each round reads all 16 words once in a
                // different order. Step 16 takes word 81 & 15 = 1, step 17 word 86 & 15 = 6.
                k = (5 * i + 1) & 15;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) & 15;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) & 15;
                break;
        }
        // Additions wrap modulo 2^32, as MD5 requires, so these must stay unsigned.
        const uint32_t next = b + rotl(a + f + x[k] + kSine[i], kShift[round][i & 3]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
}

void MD5_vUpdate(MD5Context* ctx, const void* data, size_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    // Bytes already waiting in the buffer, read before the count moves on. After 100 bytes the
    // count is 800 bits and used is 100 & 63 = 36.
    size_t used = (ctx->count[0] >> 3) & 63;
    const uint64_t bits = ((uint64_t(ctx->count[1]) << 32) | ctx->count[0]) + (uint64_t(length) << 3);
    ctx->count[0] = uint32_t(bits);
    ctx->count[1] = uint32_t(bits >> 32);
    // Tops up the partial block first. With 60 bytes waiting and 10 arriving, 4 complete the block
    // and the other 6 start the next one.
    if (used) {
        const size_t take = std::min<size_t>(64 - used, length);
        std::memcpy(ctx->buffer + used, in, take);
        used += take;
        in += take;
        length -= take;
        if (used < 64) return;
        MD5_vTransform(ctx, ctx->buffer);
    }
    while (length >= 64) {
        MD5_vTransform(ctx, in);
        in += 64;
        length -= 64;
    }
    // The test keeps memcpy from being called with a null pointer when empty input is passed.
    if (length) std::memcpy(ctx->buffer, in, length);
}

void MD5_vFinal(uint8_t digest[16], MD5Context* ctx) {
    // Taken before padding, because MD5_vUpdate counts the padding bytes too.
    const uint64_t bits = (uint64_t(ctx->count[1]) << 32) | ctx->count[0];
    uint8_t pad[72] = {0x80};
    const size_t used = (ctx->count[0] >> 3) & 63;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes that complete the last
    // block. At least one byte is added: 55 waiting bytes need 1, 56 need 64.
    const size_t padLength = used < 56 ? 56 - used : 120 - used;
    MD5_vUpdate(ctx, pad, padLength);
    uint8_t length[8];
    writeLE32(length, uint32_t(bits));
    writeLE32(length + 4, uint32_t(bits >> 32));
    ctx->lastBits = bits;
    MD5_vUpdate(ctx, length, 8);
    for (int i = 0; i < 4; ++i) writeLE32(digest + 4 * i, ctx->state[i]);
    // The context needs MD5_vInit before it can hash again.
    ctx->state[0] = 0;
}

bool MD5_bHashFile(const char* path, uint8_t digest[16]) {
    if (!path) return false;
    FILE* f = qel::fs::open(path, "rb");
    if (!f) return false;
    MD5Context ctx;
    MD5_vInit(&ctx);
    uint8_t block[4096];
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof(block), f);
        // A short read can mean failure as well as end of file, so the error is checked before the
        // data counts.
        if (std::ferror(f)) {
            std::fclose(f);
            return false;
        }
        MD5_vUpdate(&ctx, block, got);
        // A file whose size is a multiple of 4096 ends with a read of 0 bytes, which adds nothing
        // to the hash.
        if (got < sizeof(block)) break;
    }
    std::fclose(f);
    MD5_vFinal(digest, &ctx);
    return true;
}

void MD5_vHashBuffer(const void* data, size_t length, uint8_t digest[16]) {
    MD5Context ctx;
    MD5_vInit(&ctx);
    MD5_vUpdate(&ctx, data, length);
    MD5_vFinal(digest, &ctx);
}

void MD5_vToHex(const uint8_t digest[16], char* text) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // High four bits first: 0xd4 becomes "d4".
        text[2 * i] = kHex[digest[i] >> 4];
        text[2 * i + 1] = kHex[digest[i] & 15];
    }
    text[32] = '\0';
}

int MD5_iCompare(const uint8_t a[16], const uint8_t b[16]) {
    for (int i = 0; i < 16; ++i) {
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

void MD5_vCopy(uint8_t out[16], const uint8_t in[16]) { std::memcpy(out, in, 16); }
