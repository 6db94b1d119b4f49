// The x87 floating-point control word the game loads and saves, kept as a
// virtual 16-bit word over the SSE/fenv environment of x86-64, and the CPU
// feature probes.
//
// Bits of the word (the x87 layout):
//   0..5   exception masks: invalid, denormal, zero-divide, overflow,
//          underflow, precision (a set bit masks the exception)
//   6      reserved (reads as 1 in the usual default words)
//   8..9   precision control: 00 single (24 bits), 10 double, 11 extended
//   10..11 rounding control: 00 nearest, 01 down, 10 up, 11 toward zero
//   12     infinity control (ignored)
//
// What really changes the environment: the rounding control (fesetround, which
// sets the MXCSR and the x87 unit alike) and the masks of invalid, zero-divide
// and overflow (feenableexcept/fedisableexcept: an unmasked one traps with
// SIGFPE). The precision control has no SSE equivalent (SSE float arithmetic
// is already single precision) and, like the denormal, underflow and
// precision masks, lives in the virtual word only.
#pragma once

#include "platform/base/win32types.h"

namespace qel::cpu {
constexpr WORD kFpuMaskInvalid = 0x0001;
constexpr WORD kFpuMaskDenormal = 0x0002;
constexpr WORD kFpuMaskZeroDivide = 0x0004;
constexpr WORD kFpuMaskOverflow = 0x0008;
constexpr WORD kFpuMaskUnderflow = 0x0010;
constexpr WORD kFpuMaskPrecision = 0x0020;
constexpr WORD kFpuMaskAll = 0x003F;
constexpr WORD kFpuPrecisionMask = 0x0300;
constexpr WORD kFpuRoundingMask = 0x0C00;
constexpr WORD kFpuRoundNearest = 0x0000;
constexpr WORD kFpuRoundDown = 0x0400;
constexpr WORD kFpuRoundUp = 0x0800;
constexpr WORD kFpuRoundTowardZero = 0x0C00;
constexpr WORD kFpuProcessDefault = 0x027F;
}  // namespace qel::cpu

// The word in force: the virtual word, with its rounding and the three
// trapping masks read back from the real environment.
WORD fpuGetControlWord();
// Loads a word: sets the rounding mode and the traps of invalid, zero-divide
// and overflow, and keeps the whole word as the virtual word.
void fpuLoadControlWord(WORD word);
// Clears the pending (sticky) floating-point exception flags.
void fpuClearExceptions();

// CPU feature probes (cpuid). False on other architectures.
bool CpuHasSSE();
bool CpuHas3DNow();
