/*
 * Converts text between CP1252 bytes and UTF-8, one character at a time, with the code point as
 * the middle step. Both directions share one table for 0x80..0x9F: one indexes it by byte, the
 * other searches it by value.
 */
#include "platform/base/strings.h"

#include <cstdint>

namespace qel {
namespace {

// The characters of 0x80..0x9F that CP1252 puts where Latin-1 has controls
// (0: undefined, kept as the control character of the same value).
const uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Byte 0x80 gives 0x20AC from the table; byte 0x81 has a 0 entry and stays 0x81.
uint32_t codePointOf(unsigned char b) {
    if (b < 0x80 || b >= 0xA0) return b;
    return kHigh[b - 0x80] ? kHigh[b - 0x80] : b;
}

// Three bytes are the longest form needed, as no table entry exceeds 0xFFFF. 0x20AC becomes E2 82
// AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::string cp1252ToUtf8(const std::string& cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (unsigned char b : cp1252) appendUtf8(out, codePointOf(b));
    return out;
}

std::string utf8ToCp1252(const std::string& utf8) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        uint32_t cp;
        int extra;
        unsigned char c = *p;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            ++p;  // a stray continuation byte
            continue;
        }
        // A sequence needs extra + 1 bytes. With two left and extra at 2 the loop ends, keeping
        // what was converted so far.
        if (end - p <= extra) break;  // cut short
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!ok) {
            // Skips the lead byte alone, so a good character right after it survives: C3 41 still
            // yields "A".
            ++p;
            continue;
        }
        p += extra + 1;
        // Within 0x80..0x9F a code point passes unchanged where the table has 0. U+0080 fails this
        // test, is not found in the table either, and is dropped.
        if (cp <= 0xFF && (cp < 0x80 || cp >= 0xA0 || !kHigh[cp - 0x80])) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        for (int i = 0; i < 32; ++i)
            if (kHigh[i] && kHigh[i] == cp) {
                out.push_back(static_cast<char>(0x80 + i));
                break;
            }
    }
    return out;
}

}  // namespace qel
