// Submesh name tokens and masks. Every submesh name carries one punctuation
// character, its token, that says how the submesh is treated; each token
// stands for one bit of the 32-bit submesh mask. The token of a name is the
// first token in TABLE order that occurs anywhere in the name (not the first
// punctuation character of the name).
#pragma once

#include <cstdint>

constexpr uint32_t SUBMASK_NONE = 0x0;
constexpr uint32_t SUBMASK_SORTLAST = 0x1;
constexpr uint32_t SUBMASK_DEFAULT = 0x2;
constexpr uint32_t SUBMASK_DONTOPTIMIZE = 0x4;
constexpr uint32_t SUBMASK_DONTLIGHT = 0x8;
constexpr uint32_t SUBMASK_CULLNONE = 0x10;
constexpr uint32_t SUBMASK_ZBUFFEROFF = 0x20;
constexpr uint32_t SUBMASK_ZWRITEOFF = 0x40;
constexpr uint32_t SUBMASK_ZFUNC = 0x80;
constexpr uint32_t SUBMASK_LIGHT = 0x100;
constexpr uint32_t SUBMASK_HIDDEN = 0x200;
constexpr uint32_t SUBMASK_PIVOT = 0x400;
constexpr uint32_t SUBMASK_DUMMYSTART = 0x800;
constexpr uint32_t SUBMASK_DUMMYEND = 0x1000;
constexpr uint32_t SUBMASK_MARKER = 0x2000;
constexpr uint32_t SUBMASK_UVANIM = 0x4000;
constexpr uint32_t SUBMASK_BILLBOARD = 0x8000;
constexpr uint32_t SUBMASK_ANIM = 0x10000;
constexpr uint32_t SUBMASK_GLOW = 0x20000;
constexpr uint32_t SUBMASK_GLWFIXED = 0x40000;
constexpr uint32_t SUBMASK_DAMAGE = 0x80000;
constexpr uint32_t SUBMASK_SPRITE = 0x100000;
constexpr uint32_t SUBMASK_TEXTSTRING = 0x200000;
constexpr uint32_t SUBMASK_TRANSLUSCENT = 0x400000;
constexpr uint32_t SUBMASK_TRANSLUFIXED = 0x800000;
constexpr uint32_t SUBMASK_SORTFIRST = 0x1000000;

// Submeshes that carry positions rather than visible geometry.
constexpr uint32_t SUBMASK_POSITION_BITS = SUBMASK_PIVOT | SUBMASK_DUMMYSTART | SUBMASK_DUMMYEND | SUBMASK_MARKER;

constexpr int kSubmaskTokenCount = 26;
// The 26 tokens in table order (index 0 is the space).
extern const char kSubmaskTokens[kSubmaskTokenCount + 1];
// The mask names in table order, then an empty entry.
extern const char* const kSubmaskNames[kSubmaskTokenCount + 1];

// Index (0..25) of the first token in table order found in the name; 2 (the
// "_" of SUBMASK_DEFAULT) with a debug line when the name holds none.
int iGetTokenIndex(const char* name);
// The mask of the name's token: 0 for a space, SUBMASK_DEFAULT without token.
uint32_t iGetSubMask(const char* name);
// The token character of the name ('_' when it holds none).
char cGetToken(const char* name);
// Length of the name (at most 31 characters) up to its token; 0 without token.
int iGetBaseNameLength(const char* name);
// Position of the highest set bit plus one (0x1 -> 1, 0x1000000 -> 25); 0 for 0.
int iMaskToTokenIndex(uint32_t mask);
// The name of a single-bit mask ("SUBMASK_GLOW"); "" for 0 or unknown bits.
const char* pcGetMaskName(uint32_t mask);
// True when two names have equal base names (equal base lengths and equal
// first base-length characters; letter case counts when caseSensitive).
bool bSameBaseName(const char* a, const char* b, bool caseSensitive);
