// Packing 8-bit colour channels into pixels described by bit masks (565,
// 1555, 4444, 8888 ...) and back.
#pragma once

#include "platform/base/win32types.h"

namespace qel {

// Position of the lowest set bit of a mask (0 for an empty mask).
inline int maskShift(DWORD m) {
    int n = 0;
    while (m && !(m & 1u)) {
        m >>= 1;
        ++n;
    }
    return n;
}

// Number of set bits of a mask.
inline int maskBits(DWORD m) {
    int n = 0;
    for (; m; m &= m - 1) ++n;
    return n;
}

// An 8-bit channel value placed into the mask's bits.
inline DWORD packChannel(DWORD v8, DWORD mask) {
    if (!mask) return 0;
    int bits = maskBits(mask);
    DWORD v = bits >= 8 ? v8 << (bits - 8) : v8 >> (8 - bits);
    return (v << maskShift(mask)) & mask;
}

// The mask's bits of a pixel as an 8-bit channel value (the top bits are
// repeated into the low ones, so full intensity stays 255).
inline DWORD unpackChannel(DWORD pixel, DWORD mask) {
    if (!mask) return 0;
    int bits = maskBits(mask);
    DWORD v = (pixel & mask) >> maskShift(mask);
    return bits >= 8 ? v >> (bits - 8) : (v << (8 - bits)) | (v >> (2 * bits - 8 > 0 ? 2 * bits - 8 : 0));
}

}  // namespace qel
