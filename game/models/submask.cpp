/*
 * Turns the punctuation in submesh names into table indices and mask bits, and masks back into
 * names. One private search finds the earliest table entry present in a name, and the index, mask,
 * token and base-length calls all rest on it. The token and name tables run in parallel, with
 * index i standing for bit i - 1, so their order must change together.
 */
#include "game/models/submask.h"

#include "game/foundation/qelerror.h"
#include "platform/base/strings.h"

#include <cstring>

const char kSubmaskTokens[kSubmaskTokenCount + 1] = " )_?\"[{}]~+^:;.|&!*-%@$#`(";

const char* const kSubmaskNames[kSubmaskTokenCount + 1] = {
    "SUBMASK_NONE",        "SUBMASK_SORTLAST",   "SUBMASK_DEFAULT",      "SUBMASK_DONTOPTIMIZE",
    "SUBMASK_DONTLIGHT",   "SUBMASK_CULLNONE",   "SUBMASK_ZBUFFEROFF",   "SUBMASK_ZWRITEOFF",
    "SUBMASK_ZFUNC",       "SUBMASK_LIGHT",      "SUBMASK_HIDDEN",       "SUBMASK_PIVOT",
    "SUBMASK_DUMMYSTART",  "SUBMASK_DUMMYEND",   "SUBMASK_MARKER",       "SUBMASK_UVANIM",
    "SUBMASK_BILLBOARD",   "SUBMASK_ANIM",       "SUBMASK_GLOW",         "SUBMASK_GLWFIXED",
    "SUBMASK_DAMAGE",      "SUBMASK_SPRITE",     "SUBMASK_TEXTSTRING",   "SUBMASK_TRANSLUSCENT",
    "SUBMASK_TRANSLUFIXED", "SUBMASK_SORTFIRST", ""};

namespace {

constexpr int kDefaultIndex = 2;

// Index of the first token in table order present in the name, or -1.
int findToken(const char* name) {
    if (!name) return -1;
    // The loop ends before the table's terminator, which strchr would find in every name.
    for (int i = 0; i < kSubmaskTokenCount; ++i)
        if (std::strchr(name, kSubmaskTokens[i])) return i;
    return -1;
}

}  // namespace

int iGetTokenIndex(const char* name) {
    int i = findToken(name);
    if (i >= 0) return i;
    StuffOut("Original name: %s, token not found = %c", name ? name : "", ' ');
    return kDefaultIndex;
}

uint32_t iGetSubMask(const char* name) {
    int i = iGetTokenIndex(name);
    // Index 0 needs its own case, since a shift by -1 is undefined; index 18 gives 1 << 17 =
    // 0x20000.
    return i == 0 ? 0u : 1u << (i - 1);
}

char cGetToken(const char* name) { return kSubmaskTokens[iGetTokenIndex(name)]; }

int iGetBaseNameLength(const char* name) {
    char copy[32];
    // A token behind the first 31 characters is cut off here and does not count.
    qel::copyText(copy, sizeof copy, name ? name : "");
    int i = findToken(copy);
    if (i < 0) return 0;
    return static_cast<int>(std::strchr(copy, kSubmaskTokens[i]) - copy);
}

int iMaskToTokenIndex(uint32_t mask) {
    int index = 0;
    while (mask) {
        ++index;
        mask >>= 1;
    }
    return index;
}

const char* pcGetMaskName(uint32_t mask) {
    int i = iMaskToTokenIndex(mask);
    // With several bits set the highest one decides. 0x2000000 gives index 26, past the last name.
    return i <= kSubmaskTokenCount - 1 ? kSubmaskNames[i] : "";
}

bool bSameBaseName(const char* a, const char* b, bool caseSensitive) {
    // Two names without a token both have length 0 and therefore match.
    int la = iGetBaseNameLength(a);
    if (la != iGetBaseNameLength(b)) return false;
    return caseSensitive ? std::strncmp(a, b, static_cast<size_t>(la)) == 0
                         : qel::strnicmp(a, b, static_cast<size_t>(la)) == 0;
}
