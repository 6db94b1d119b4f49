#include "platform/base/strings.h"
#include "platform/base/win32types.h"

#include <gtest/gtest.h>

TEST(BaseText, AtoiFollowsRuntimeRules) {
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
    char buf[5];
    qel::copyText(buf, sizeof buf, "abcdefgh");
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(qel::formatText(buf, sizeof buf, "%d", 1234567), 4);
    EXPECT_STREQ(buf, "1234");
    EXPECT_EQ(qel::stricmp("QelData", "qeldata"), 0);
    EXPECT_LT(qel::stricmp("a", "B"), 0);
}

TEST(BaseLastError, IsPerThreadValue) {
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    SetLastError(0);
    EXPECT_EQ(GetLastError(), 0u);
}

TEST(BaseWords, SignedParameterWords) {
    LPARAM lp = MAKELPARAM(static_cast<WORD>(-5), 300);
    EXPECT_EQ(GET_X_LPARAM(lp), -5);
    EXPECT_EQ(GET_Y_LPARAM(lp), 300);
    EXPECT_EQ(LOWORD(0x12345678u), 0x5678);
    EXPECT_EQ(HIWORD(0x12345678u), 0x1234);
}
