/*
 * Tests the language table through real files and through look-ups that add entries. The fixture
 * gives each test a temporary working folder and a fresh table, because Lang_Read opens a path
 * relative to the current folder. Hash collisions are searched for at run time, so the tests don't
 * depend on fixed colliding texts.
 */
#include "game/foundation/language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Two different texts of the form "<prefix><two letters>" with the same hash.
std::pair<std::string, std::string> collidingPair(const std::string& prefix) {
    // Remembers the first text seen for each hash and stops at the first repeat. With an empty
    // prefix, "AQ" and "BA" would meet: 0x410 + 0x51 and 0x420 + 0x41 are both 0x461.
    std::map<int32_t, std::string> seen;
    for (char a = 'A'; a <= 'z'; ++a)
        for (char b = 'A'; b <= 'z'; ++b) {
            std::string t = prefix + a + b;
            auto [it, fresh] = seen.emplace(Lang_Hash(t.c_str()), t);
            if (!fresh) return {it->second, t};
        }
    return {};
}

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qellangXXXXXX";
        dir = mkdtemp(tmpl);
        // Saved before the change of folder, so that TearDown can return to it before deleting the
        // temporary one.
        old = std::filesystem::current_path().string();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::filesystem::create_directory("language");
        Lang_Init();
    }
    void TearDown() override {
        Lang_Shutdown();
        ASSERT_EQ(chdir(old.c_str()), 0);
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // a test reads it.
    void writeLanguage(const std::string& text) { std::ofstream("language/Current.lang", std::ios::binary) << text; }
    std::string dir, old;
};

TEST(LanguageHash, ElfHashOverSignedCharacters) {
    EXPECT_EQ(Lang_Hash(""), 0);
    EXPECT_EQ(Lang_Hash("A"), 0x41);
    EXPECT_EQ(Lang_Hash("AB"), 0x41 * 16 + 0x42);
    // High bits fold back and are cleared: always below 0x10000000.
    EXPECT_LT(Lang_Hash("A rather long interface text to fold"), 0x10000000);
    // A byte above 127 counts as negative: 0xFFFFFFE9, folded: ^ 0xF0, top nibble cleared.
    EXPECT_EQ(Lang_Hash("\xE9"), 0x0FFFFF19);
}

TEST_F(LanguageTest, TranslatesFromTheFileKeepingTheFirstOfDuplicates) {
    auto [first, second] = collidingPair("Open ");
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(Lang_Hash(first.c_str()), Lang_Hash(second.c_str()));
    // Far longer than a usual line, to show that reading sets no length limit.
    std::string longEnglish(3000, 'x');
    writeLanguage("Build\r\nBauen\r\n\r\n"
                  "Build\nBAUEN TWICE\n\n" +
                  first + "\nErste\n\n" + second + "\nZweite\n\n" + longEnglish + "\nLang\n\n" +
                  "Cancel\nAbbrechen");  // last group without its separator line
    ASSERT_TRUE(Lang_Read("Current"));
    EXPECT_STREQ(Lang_GetString("Build"), "Bauen");
    EXPECT_STREQ(Lang_GetString(first.c_str()), "Erste");
    EXPECT_STREQ(Lang_GetString(second.c_str()), "Zweite");
    EXPECT_STREQ(Lang_GetString(longEnglish.c_str()), "Lang");
    EXPECT_STREQ(Lang_GetString("Cancel"), "Abbrechen");
    // Not in the file: the text itself, kept for the next look-up.
    const char* added = Lang_GetString("Research");
    EXPECT_STREQ(added, "Research");
    // Comparing pointers, not text, proves that the second call found the stored entry and did not
    // add another.
    EXPECT_EQ(Lang_GetString("Research"), added);
}

TEST_F(LanguageTest, MissingFileLeavesTextsInEnglish) {
    EXPECT_FALSE(Lang_Read("Klingon"));
    // A failed read adds nothing; the look-up below then creates the root.
    EXPECT_EQ(LangTable.pRoot, nullptr);
    EXPECT_STREQ(Lang_GetString("Main Menu"), "Main Menu");
    ASSERT_NE(LangTable.pRoot, nullptr);
    EXPECT_STREQ(LangTable.pRoot->pcEnglish, "Main Menu");
    EXPECT_STREQ(LangTable.pcDefaultTranslation, "#NO MATCH!#");
}

TEST_F(LanguageTest, CollidingTextAddedAtRunTimeGetsItsOwnEntry) {
    auto [first, second] = collidingPair("Go ");
    EXPECT_STREQ(Lang_GetString(first.c_str()), first.c_str());
    EXPECT_STREQ(Lang_GetString(second.c_str()), second.c_str());
    // The first text must still be found after the second was hung below it under the same hash.
    EXPECT_STREQ(Lang_GetString(first.c_str()), first.c_str());
}

}  // namespace
