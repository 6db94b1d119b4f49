// The running hash of the world's checksum (64-bit FNV-1a over the bytes of
// each value). Every body class adds what drives its simulation through
// cssBodyTransform::vHashState; the lock-step checksum and the lab digest
// walk the bodies in list order with it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/math/d3dtypes.h"

class cssBodyTransform;

struct BodyHash {
    static constexpr uint64_t kPrime = 1099511628211ull;
    // Zero bytes leave the xor out: each only multiplies by the prime.
    static constexpr uint64_t kPrimeSquared = kPrime * kPrime;
    static constexpr uint64_t kPrimeCubed = kPrimeSquared * kPrime;
    static constexpr uint64_t kPrimeToTheFourth = kPrimeCubed * kPrime;
    uint64_t h = 1469598103934665603ull;
    void vBytes(const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        uint64_t x = h;  // kept apart from the bytes, which may be those of h itself
        for (size_t i = 0; i < n; ++i) {
            x ^= c[i];
            x *= kPrime;
        }
        h = x;
    }
    // The four bytes of a value in memory order. The steps run on a copy of
    // the hash held apart from memory, and the zero bytes that end a value
    // (most values of a body are 0 or small) fold into one multiplication
    // by a power of the prime: the same hash as the bytes one by one. Always
    // inlined: a call would hand the hash back through memory, and the
    // checksum takes some eighty values of each body.
    [[gnu::always_inline]] void vWord(uint32_t u) {
        if constexpr (std::endian::native != std::endian::little) {
            vBytes(&u, sizeof u);
        } else {
            uint64_t x = h;
            if (u == 0) {
                x *= kPrimeToTheFourth;
            } else if (u <= 0xffu) {
                x = (x ^ u) * kPrimeToTheFourth;
            } else if (u <= 0xffffu) {
                x = (x ^ (u & 0xffu)) * kPrime;
                x = (x ^ (u >> 8)) * kPrimeCubed;
            } else {
                x = (x ^ (u & 0xffu)) * kPrime;
                x = (x ^ ((u >> 8) & 0xffu)) * kPrime;
                x = (x ^ ((u >> 16) & 0xffu)) * kPrime;
                x = (x ^ (u >> 24)) * kPrime;
            }
            h = x;
        }
    }
    [[gnu::always_inline]] void vInt(int32_t v) { vWord(static_cast<uint32_t>(v)); }
    [[gnu::always_inline]] void vFloat(float f) { vWord(std::bit_cast<uint32_t>(f)); }
    [[gnu::always_inline]] void vVector(const D3DVECTOR& v) {
        vFloat(v.x);
        vFloat(v.y);
        vFloat(v.z);
    }
    // A referenced body by its id (-1 for none).
    void vBody(const cssBodyTransform* b);
};
