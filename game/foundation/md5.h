// MD5 digests (RFC 1321) for the network layer's data hash and ban list, the
// player logos, the front end's file lists and the archive code. Digests are
// plain 16-byte values in the RFC's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t state[4];
    uint32_t count[2];     // bit count, low word first
    uint8_t buffer[64];    // the block being filled
    uint64_t lastBits;     // the bit count as stored for the last block
    uint32_t byteOrder;    // always 0: the target is little-endian
};

struct MD5Digest {
    uint8_t bytes[16];
};

void MD5_vInit(MD5Context* ctx);
void MD5_vUpdate(MD5Context* ctx, const void* data, size_t length);
// Pads, writes the 16 digest bytes and clears the context's first state word.
void MD5_vFinal(uint8_t digest[16], MD5Context* ctx);
void MD5_vTransform(MD5Context* ctx, const uint8_t block[64]);

// Hashes a file in 4096-byte reads. False (digest untouched) when the file
// cannot be opened or a read fails.
bool MD5_bHashFile(const char* path, uint8_t digest[16]);
void MD5_vHashBuffer(const void* data, size_t length, uint8_t digest[16]);
// 32 lower-case hexadecimal digits and a terminating zero (33 bytes).
void MD5_vToHex(const uint8_t digest[16], char* text);
int MD5_iCompare(const uint8_t a[16], const uint8_t b[16]);
void MD5_vCopy(uint8_t out[16], const uint8_t in[16]);
