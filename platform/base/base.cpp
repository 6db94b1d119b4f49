/*
 * Provides ASCII case folding, bounded copying and formatting, integer and float parsing, and a
 * last-error value kept per thread. The comparisons and toLower share foldChar, which changes only
 * A to Z, so bytes above 0x7F compare as they are in any locale. Formatting has two routes:
 * formatText goes through formatTextV into a caller's buffer and truncates, while format goes
 * through formatV into a string sized to fit.
 */
#include "platform/base/strings.h"
#include "platform/base/win32types.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
thread_local DWORD t_lastError = 0;
int foldChar(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
}  // namespace

void SetLastError(DWORD code) { t_lastError = code; }
DWORD GetLastError() { return t_lastError; }

namespace qel {

int stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The cast keeps bytes above 0x7F positive where char is signed, so they sort after ASCII.
        int ca = foldChar(static_cast<unsigned char>(*a));
        int cb = foldChar(static_cast<unsigned char>(*b));
        // Equal characters that are both 0 mean both texts ended together, and the result is 0.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

int strnicmp(const char* a, const char* b, size_t n) {
    for (; n > 0; --n, ++a, ++b) {
        int ca = foldChar(static_cast<unsigned char>(*a));
        int cb = foldChar(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

bool iequals(const std::string& a, const std::string& b) {
    // The size test is needed because only a's length is compared: "ab" would otherwise equal
    // "abc".
    return a.size() == b.size() && strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

std::string toLower(std::string s) {
    for (auto& c : s) c = static_cast<char>(foldChar(static_cast<unsigned char>(c)));
    return s;
}

std::string toUpper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void copyText(char* dst, size_t capacity, const char* src) {
    if (capacity == 0) return;
    if (!src) src = "";
    // Reads at most capacity - 1 bytes of src and leaves room for the terminator: "abcdefgh" into
    // 5 bytes copies 4.
    size_t n = strnlen(src, capacity - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

int formatTextV(char* dst, size_t capacity, const char* fmt, va_list args) {
    if (capacity == 0) return 0;
    int n = vsnprintf(dst, capacity, fmt, args);
    if (n < 0) {
        dst[0] = 0;
        return 0;
    }
    // vsnprintf returns the untruncated length, so this reports what was stored: 1234567 into 5
    // bytes gives 4, not 7.
    return n < static_cast<int>(capacity) ? n : static_cast<int>(capacity) - 1;
}

int formatText(char* dst, size_t capacity, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = formatTextV(dst, capacity, fmt, args);
    va_end(args);
    return n;
}

std::string formatV(const char* fmt, va_list args) {
    va_list copy;
    // The measuring pass uses up its argument list, so it runs on a copy and args stays fresh for
    // the second pass.
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    // The extra 1 is for the terminator, which lands on the string's own; without it the last
    // character would be lost.
    vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = formatV(fmt, args);
    va_end(args);
    return s;
}

int atoiText(const char* s) {
    if (!s) return 0;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
    bool neg = false;
    // One sign at most is taken, so "--5" stops at the second and gives 0.
    if (*s == '+' || *s == '-') neg = (*s++ == '-');
    long long v = 0;
    while (*s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        // Held at 2147483648 so that a long run of digits cannot overflow, while -2147483648 can
        // still be reached; a positive value is cut to INT_MAX below.
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (neg) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<int>(v);
}

float atofText(const char* s) {
    if (!s) return 0.0f;
    // strtod in the "C" locale; trailing text such as the "f" of "1.5f" is ignored.
    errno = 0;
    double d = strtod(s, nullptr);
    return static_cast<float>(d);
}

}  // namespace qel
