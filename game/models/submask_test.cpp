/*
 * Checks the submesh name tokens in both directions: from names to index, mask, token and base
 * length, and from masks back to indices and names. A table of sample names runs through all four
 * name calls, and a loop then covers the token table itself. The last test compares base names
 * with and without regard to case.
 */
#include "game/models/submask.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Submask, TokenMaskAndBaseNameOfNames) {
    struct Case {
        const char* name;
        int index;
        uint32_t mask;
        char token;
        int baseLength;
    };
    // The samples pin down that table order decides, not position: "HULL 01_A" holds a space
    // (index 0) and an underscore (index 2), so the space wins and the base is the 4 letters
    // before it.
    const Case cases[] = {
        {"HULL01_A", 2, SUBMASK_DEFAULT, '_', 6},
        {"ENG#01*A", 18, SUBMASK_GLOW, '*', 6},     // '*' comes before '#' in the table
        {"ENG*01#A", 18, SUBMASK_GLOW, '*', 3},
        {"A_B)C", 1, SUBMASK_SORTLAST, ')', 3},     // ')' wins wherever it stands
        {"PANEL01", 2, SUBMASK_DEFAULT, '_', 0},    // no token: default, empty base
        {"HULL 01_A", 0, SUBMASK_NONE, ' ', 4},     // a space gives mask 0
        {"GUN^2", 11, SUBMASK_PIVOT, '^', 3},
        {"HULL.3", 14, SUBMASK_MARKER, '.', 4},
        {"X`Y", 24, SUBMASK_TRANSLUFIXED, '`', 1},
        {"Y(Z", 25, SUBMASK_SORTFIRST, '(', 1},
        {"LITE01~S01", 9, SUBMASK_LIGHT, '~', 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(iGetTokenIndex(c.name), c.index);
        EXPECT_EQ(iGetSubMask(c.name), c.mask);
        EXPECT_EQ(cGetToken(c.name), c.token);
        EXPECT_EQ(iGetBaseNameLength(c.name), c.baseLength);
    }
}

TEST(Submask, MaskIndicesAndNames) {
    EXPECT_EQ(iMaskToTokenIndex(0x1), 1);
    EXPECT_EQ(iMaskToTokenIndex(0x2), 2);
    EXPECT_EQ(iMaskToTokenIndex(0x400000), 23);
    EXPECT_EQ(iMaskToTokenIndex(0x1000000), 25);
    // Bits 16 and 17 are both set; the higher one counts, giving 17 + 1 = 18.
    EXPECT_EQ(iMaskToTokenIndex(0x30000), 18);
    EXPECT_STREQ(pcGetMaskName(0x20000), "SUBMASK_GLOW");
    EXPECT_STREQ(pcGetMaskName(SUBMASK_TRANSLUSCENT), "SUBMASK_TRANSLUSCENT");
    EXPECT_STREQ(pcGetMaskName(0x2000000), "");
    // Every entry of the table: its mask is the bit its index names.
    for (int i = 1; i < kSubmaskTokenCount; ++i) {
        // The letters around the token are not in the table, so the token under test is the only
        // possible match. Index 0 is left out of the loop because its mask is 0 and not a shifted
        // bit.
        const char name[] = {'A', kSubmaskTokens[i], 'B', '\0'};
        if (i == 2) continue;  // "_" is also what a name without token gets
        EXPECT_EQ(iGetSubMask(name), 1u << (i - 1)) << name;
    }
}

TEST(Submask, BaseNamesMatchByLengthAndText) {
    // The tokens differ, but only the three characters before them are compared.
    EXPECT_TRUE(bSameBaseName("GUN_1", "GUN^2", true));
    EXPECT_FALSE(bSameBaseName("GUNA_1", "GUN^2", true));
    EXPECT_FALSE(bSameBaseName("gun_1", "GUN^2", true));
    EXPECT_TRUE(bSameBaseName("gun_1", "GUN^2", false));
}

}  // namespace
