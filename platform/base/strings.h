// Small text helpers with the run-time library semantics the game relies on.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace qel {

// Case-insensitive comparisons in the "C" locale (ASCII folding).
int stricmp(const char* a, const char* b);
int strnicmp(const char* a, const char* b, size_t n);
bool iequals(const std::string& a, const std::string& b);
std::string toLower(std::string s);
std::string toUpper(std::string s);

// Copies src into dst (capacity bytes, always zero-terminated, truncating).
void copyText(char* dst, size_t capacity, const char* src);
// printf into a fixed buffer: always zero-terminated, truncating.
int formatText(char* dst, size_t capacity, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int formatTextV(char* dst, size_t capacity, const char* fmt, va_list args);
// printf into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string formatV(const char* fmt, va_list args);

// atoi / atof semantics: leading white space, optional sign, leading digits;
// text without digits gives 0. Never overflows (clamped to the int range).
int atoiText(const char* s);
float atofText(const char* s);

// The game's texts are CP1252 bytes; the system's are UTF-8. Characters
// without a CP1252 form are dropped, as are broken UTF-8 sequences; the five
// bytes CP1252 leaves undefined stand for the control characters U+0081,
// U+008D, U+008F, U+0090 and U+009D, so every byte survives a round trip.
std::string utf8ToCp1252(const std::string& utf8);
std::string cp1252ToUtf8(const std::string& cp1252);

}  // namespace qel
