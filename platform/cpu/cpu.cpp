/*
 * Maps an x87-style control word onto the floating-point environment and back, and asks the
 * processor for two features. Loading stores the word and applies its rounding and three of its
 * masks; reading starts from the stored word and overwrites those same parts with what the
 * environment reports.
 */
#include "platform/cpu/cpu.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

using namespace qel::cpu;

namespace {

// The virtual word starts as the usual process default.
WORD g_word = kFpuProcessDefault;

// Pairs of control word mask and fenv flag, walked by both the load and the read.
constexpr int kTrapped[][2] = {
    {kFpuMaskInvalid, FE_INVALID},
    {kFpuMaskZeroDivide, FE_DIVBYZERO},
    {kFpuMaskOverflow, FE_OVERFLOW},
};

int roundingToFenv(WORD word) {
    switch (word & kFpuRoundingMask) {
        case kFpuRoundDown: return FE_DOWNWARD;
        case kFpuRoundUp: return FE_UPWARD;
        case kFpuRoundTowardZero: return FE_TOWARDZERO;
        default: return FE_TONEAREST;
    }
}

WORD fenvToRounding(int mode) {
    switch (mode) {
        case FE_DOWNWARD: return kFpuRoundDown;
        case FE_UPWARD: return kFpuRoundUp;
        case FE_TOWARDZERO: return kFpuRoundTowardZero;
        default: return kFpuRoundNearest;
    }
}

}  // namespace

WORD fpuGetControlWord() {
    WORD word = g_word & static_cast<WORD>(~kFpuRoundingMask);
    word |= fenvToRounding(fegetround());
    int enabled = fegetexcept();
    for (const auto& t : kTrapped) {
        // The senses are opposite: a set bit in the word masks the exception, a set flag in fenv
        // means it traps. Loading 0x0032 leaves these three mask bits clear, so the three traps
        // are enabled.
        if (enabled & t[1])
            word &= static_cast<WORD>(~t[0]);
        else
            word |= static_cast<WORD>(t[0]);
    }
    return word;
}

void fpuLoadControlWord(WORD word) {
    g_word = word;
    fesetround(roundingToFenv(word));
    int enable = 0, disable = 0;
    for (const auto& t : kTrapped) {
        if (word & t[0])
            disable |= t[1];
        else
            enable |= t[1];
    }
    // A pending flag would trap at once when its exception is unmasked.
    if (enable) feclearexcept(enable);
    if (disable) fedisableexcept(disable);
    if (enable) feenableexcept(enable);
}

void fpuClearExceptions() { feclearexcept(FE_ALL_EXCEPT); }

bool CpuHasSSE() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The call returns 0 when the processor lacks the requested leaf.
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (d & (1u << 25)) != 0;
#else
    return false;
#endif
}

bool CpuHas3DNow() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    // The first query returns the highest extended leaf in a, which must reach 0x80000001 before
    // the feature bits there can be read.
    if (!__get_cpuid(0x80000000u, &a, &b, &c, &d) || a < 0x80000001u) return false;
    if (!__get_cpuid(0x80000001u, &a, &b, &c, &d)) return false;
    return (d & (1u << 31)) != 0;
#else
    return false;
#endif
}
