/*
 * Pins the edge cases of the base helpers: number parsing with stray text and overflow,
 * truncation, case-blind order, the last-error value, packed parameter words, and conversion
 * between CP1252 and UTF-8. The table-driven tests print the input text on a failure, to show
 * which row broke.
 */
#include "platform/base/strings.h"
#include "platform/base/win32types.h"

#include <gtest/gtest.h>

TEST(BaseText, AtoiFollowsRuntimeRules) {
    // The last value is written as -2147483647 - 1 because 2147483648 does not fit an int.
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"42", 42},       {"  -7x", -7},   {"abc", 0},          {"", 0},
                 {"+3", 3},        {"12.9", 12},    {"99999999999", 2147483647},
                 {"-99999999999", -2147483647 - 1}};
    for (const auto& c : cases) EXPECT_EQ(qel::atoiText(c.text), c.value) << c.text;
}

TEST(BaseText, AtofAcceptsTrailingSuffix) {
    EXPECT_FLOAT_EQ(qel::atofText("1.5f"), 1.5f);
    EXPECT_FLOAT_EQ(qel::atofText("junk"), 0.0f);
    EXPECT_FLOAT_EQ(qel::atofText(" -2.25"), -2.25f);
}

TEST(BaseText, CopyAndFormatTruncateSafely) {
    // Room for four characters and the terminator, so both calls below must cut their text.
    char buf[5];
    qel::copyText(buf, sizeof buf, "abcdefgh");
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(qel::formatText(buf, sizeof buf, "%d", 1234567), 4);
    EXPECT_STREQ(buf, "1234");
    EXPECT_EQ(qel::stricmp("QelData", "qeldata"), 0);
    // Folded, 'a' (97) comes before 'b' (98); by raw bytes 'B' (66) would come first.
    EXPECT_LT(qel::stricmp("a", "B"), 0);
}

TEST(BaseLastError, IsPerThreadValue) {
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    // Also leaves no error value behind for later tests on this thread.
    SetLastError(0);
    EXPECT_EQ(GetLastError(), 0u);
}

TEST(BaseWords, SignedParameterWords) {
    // As a WORD, -5 is 0xFFFB, or 65531, so reading it back as -5 needs sign extension.
    LPARAM lp = MAKELPARAM(static_cast<WORD>(-5), 300);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), 300);
    EXPECT_EQ(LOWORD(0x12345678u), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678u), 0x1234);
}

TEST(BaseText, Cp1252AndUtf8) {
    // Every byte survives the way out and back.
    std::string all;
    // Runs from 1 to 255, leaving out 0, and so includes bytes such as 0x81 that CP1252 leaves
    // unassigned.
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    EXPECT_EQ(qel::utf8ToCp1252(qel::cp1252ToUtf8(all)), all);
    struct Case {
        const char* utf8;
        const char* cp1252;
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\xAC5"
    // or "\xA5b" would be read as one oversized escape.
    const Case cases[] = {
        {"Caf\xC3\xA9", "Caf\xE9"},              // Latin-1 range
        {"\xE2\x82\xAC" "5", "\x80" "5"},        // the euro sign
        {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},  // curly quotes
        {"a\xE6\x97\xA5" "b", "ab"},             // no CP1252 form: dropped
        {"a\xC3" "b", "ab"},                     // broken sequence: dropped
        {"a\xC3", "a"},                          // cut short
        {"\xC2\x80", ""},                        // U+0080 is not a CP1252 character
    };
    for (const Case& c : cases) EXPECT_EQ(qel::utf8ToCp1252(c.utf8), c.cp1252) << c.utf8;
    // 0x80 becomes the three-byte euro sign, 0xE9 a two-byte letter, and the unassigned 0x81
    // passes through as U+0081.
    EXPECT_EQ(qel::cp1252ToUtf8("\x80\xE9\x81"), "\xE2\x82\xAC\xC3\xA9\xC2\x81");
}
