/*
 * Checks the keyword reader and the path helpers against small texts written to a temporary folder
 * or passed in directly. Each reader test opens its own reader and closes it, so no known names
 * carry over from one case to the next. The expected indices follow the order in which names enter
 * the table.
 */
#include "game/Lib/animation/parse.h"

#include "game/Lib/animation/anim_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using animtest::TempFolder;

std::vector<std::string> Words(TokenReader* r) {
    std::vector<std::string> out;
    char w[kTokenBytes];
    while (pNextToken(r, w, 1)) out.push_back(w);
    return out;
}

TEST(TokenReader, WordsCommasAndComments) {
    TempFolder dir;
    std::string p = dir.write("a.stm", "STATE_DEFINITION  Walk , 12 ; Run 3\nword;rest dropped\n\n(last)\n");
    TokenReader* r = OpenTokenReader(p.c_str());
    char w[kTokenBytes];
    ASSERT_TRUE(pNextToken(r, w, 0));
    EXPECT_STREQ(pNextToken(r, w, 0), "STATE_DEFINITION");  // not consumed: the same word again
    // The comment after 12 hides Run and 3, the blank line yields nothing, and the brackets around
    // last are separators.
    EXPECT_EQ(Words(r), (std::vector<std::string>{"STATE_DEFINITION", "Walk", "12", "word", "last"}));
    EXPECT_EQ(pNextToken(r, w, 1), nullptr);
    EXPECT_STREQ(w, "");
    CloseTokenReader(r);
    TokenReader* none = OpenTokenReader(dir.file("missing.txt").c_str());
    EXPECT_EQ(none->pFile, nullptr);
    EXPECT_EQ(pNextToken(none, w, 1), nullptr);
    CloseTokenReader(none);
}

TEST(TokenReader, KnownNamesMatchAtWordBoundariesAndUnderscores) {
    // An empty path opens no file; the table can be tested without one.
    TokenReader* r = OpenTokenReader("");
    AddKnownName(r, "A");
    AddKnownName(r, "AB");
    EXPECT_EQ(LongestKnownMatch(r, "AB_X"), 1);
    EXPECT_EQ(LongestKnownMatch(r, "A_B"), 0);
    EXPECT_EQ(LongestKnownMatch(r, "ABC"), -1);
    EXPECT_EQ(LongestKnownMatch(r, "_AB"), 1);
    CloseTokenReader(r);
}

TEST(TokenReader, FlagHierarchyAndJoinedNames) {
    TempFolder dir;
    std::string p = dir.write("flags.txt", "ROOT ROOT _MOVE WALK RUN\nROOT _AIM UP\n");
    TokenReader* r = OpenTokenReader(p.c_str());
    int* parents = ReadTokenHierarchy(r);
    ASSERT_NE(parents, nullptr);
    ASSERT_EQ(r->nKnown, 6);
    const char* names[] = {"ROOT", "MOVE", "WALK", "RUN", "AIM", "UP"};
    // WALK and RUN hang on MOVE, index 1. Only the first ROOT makes an entry; the later two just
    // name the parent of the word that follows them.
    const int expectedParents[] = {-1, 0, 1, 1, 0, 4};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(r->pKnown[i], names[i]);
        EXPECT_EQ(parents[i], expectedParents[i]) << names[i];
    }
    EXPECT_EQ(iResolveJoinedName(r, "MOVE_RUN", parents), 3);
    EXPECT_EQ(iResolveJoinedName(r, "AIM_UP", parents), 5);
    EXPECT_EQ(iResolveJoinedName(r, "ROOT_MOVE_WALK", parents), 2);
    EXPECT_EQ(iResolveJoinedName(r, "JUMP", parents), -1);
    delete[] parents;
    CloseTokenReader(r);
}

TEST(TokenReader, AnUnderscoreAtTheEndOfTheFileIsRefused) {
    TempFolder dir;
    std::string p = dir.write("j.txt", "\nGROUP GROUP_");
    TokenReader* r = OpenTokenReader(p.c_str());
    char w[kTokenBytes];
    ASSERT_TRUE(pNextToken(r, w, 1));
    AddKnownName(r, "GROUP");
    EXPECT_EQ(pReadJoinedName(r, w), nullptr);
    EXPECT_NE(r->sError.find("j.txt:2: Cannot end string with _ : GROUP"), std::string::npos) << r->sError;
    CloseTokenReader(r);
}

TEST(PathFunctions, FolderFileNameAndExtension) {
    char out[64];
    GetDirectory(out, "walk.ani");
    EXPECT_STREQ(out, ".\\");
    GetDirectory(out, "qeldata\\anim/cmdo\\x.stm");
    EXPECT_STREQ(out, "qeldata\\anim/cmdo\\");
    GetFileName(out, "qeldata\\anim/x.stm");
    EXPECT_STREQ(out, "x.stm");
    // The dot in data.v2 belongs to the folder, so the first call appends an extension and the
    // second replaces it.
    char path[64] = "data.v2\\walk";
    SetFileExtension(path, "ANI");
    EXPECT_STREQ(path, "data.v2\\walk.ANI");
    SetFileExtension(path, "BAK");
    EXPECT_STREQ(path, "data.v2\\walk.BAK");
}

}  // namespace
