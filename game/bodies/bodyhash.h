// The running hash of the world's checksum (64-bit FNV-1a over the bytes of
// each value). Every body class adds what drives its simulation through
// cssBodyTransform::vHashState; the lock-step checksum and the lab digest
// walk the bodies in list order with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/math/d3dtypes.h"

class cssBodyTransform;

struct BodyHash {
    static constexpr uint64_t kPrime = 1099511628211ull;
    // Four zero bytes leave the xor out: they multiply by the prime four times.
    static constexpr uint64_t kPrimeToTheFourth = kPrime * kPrime * kPrime * kPrime;
    uint64_t h = 1469598103934665603ull;
    void vBytes(const void* p, size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= kPrime;
        }
    }
    // The four bytes of a value; many values of a body are 0, which takes one
    // multiplication in place of four steps (the same hash).
    void vWord(uint32_t u) {
        if (u == 0)
            h *= kPrimeToTheFourth;
        else
            vBytes(&u, sizeof u);
    }
    void vInt(int32_t v) {
        uint32_t u;
        std::memcpy(&u, &v, sizeof u);
        vWord(u);
    }
    void vFloat(float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        vWord(u);
    }
    void vVector(const D3DVECTOR& v) {
        vFloat(v.x);
        vFloat(v.y);
        vFloat(v.z);
    }
    // A referenced body by its id (-1 for none).
    void vBody(const cssBodyTransform* b);
};
