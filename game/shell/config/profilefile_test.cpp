/*
 * Tests ProfileFile against small files written into a temporary folder. The numbered-key tests
 * read by path with no file open, while the section and lookup tests open the file first and free
 * each list they get. The last test changes the process's current folder and has to put it back
 * before the fixture removes its own.
 */
#include "game/shell/config/profilefile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;

// Copies the list into strings, so it can be compared as a whole; a null list gives an empty
// vector.
std::vector<std::string> texts(char** list) {
    std::vector<std::string> out;
    for (char** p = list; p && *p; ++p) out.emplace_back(*p);
    return out;
}

class ProfileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name and process id keep tests that run at the same time out of each other's
        // folders.
        dir = stdfs::temp_directory_path() /
              ("qel_profile_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        // A folder left by an aborted run with the same process id would bring old files into the
        // test.
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
    }
    void TearDown() override { stdfs::remove_all(dir); }
    std::string write(const std::string& name, const std::string& text) {
        // Binary mode keeps "\r\n" and "\n" as the cases spell them. The temporary stream closes
        // at the end of the statement, so the text is on disk before the path is returned.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    stdfs::path dir;
};

// One file covers several rules at once: the section and key names match without regard to case,
// the blanks around '=' and the quotes are dropped, and the same key in [other] is ignored. Key 2
// is commented out, so the list ends after two texts and key 3 is not reached.
TEST_F(ProfileFileTest, NumberedKeysStopAtTheFirstGap) {
    const std::string path = write("ply0min.ini",
                                   "[other]\nspaceport0=wrong\n"
                                   "[Spaceport]\n"
                                   "spaceport0 = first\n"
                                   "SPACEPORT1=\"second\"\n"
                                   "; spaceport2=commented\n"
                                   "spaceport3=after the gap\n"
                                   "[empty]\nempty0=\nempty1=x\n");
    ProfileFile file(path.c_str(), nullptr, 1);
    char** list = file.ppReadNumberedKeys("spaceport");
    EXPECT_EQ(texts(list), (std::vector<std::string>{"first", "second"}));
    ProfileFile::vFreeList(list);

    EXPECT_EQ(file.ppReadNumberedKeys("empty"), nullptr);  // an empty key 0 gives no list
    EXPECT_EQ(file.ppReadNumberedKeys("missing"), nullptr);

    ProfileFile opened(path.c_str(), "rb", 1);
    ASSERT_NE(opened.file, nullptr);
    EXPECT_EQ(opened.ppReadNumberedKeys("spaceport"), nullptr);  // not while a file is open
    EXPECT_EQ(opened.iClose(), 0);
    // The second close finds no open file and also gives 0.
    EXPECT_EQ(opened.iClose(), 0);
}

TEST_F(ProfileFileTest, NumberedKeysBeyondTheLimitGiveNoList) {
    std::string text = "[engine]\n";
    // Keys 0 to 1024 are 1025 keys, one above the limit. The expected result is no list at all,
    // not the first 1024 texts.
    for (int i = 0; i < 1025; ++i) text += "engine" + std::to_string(i) + "=e\n";
    const std::string path = write("many.ini", text);
    ProfileFile file(path.c_str(), nullptr, 1);
    EXPECT_EQ(file.ppReadNumberedKeys("engine"), nullptr);
}

TEST_F(ProfileFileTest, SectionWalkTakesTheLinesWithEquals) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;  // empty: no list
    };
    // The carriage-return case expects "scale=2\r", since the lines are split at the line feed
    // alone. In the header case "ref=[Models]" must be passed over, otherwise "q=1" would be
    // taken.
    const Case cases[] = {
        {"plain block", "[a]\nx=1\n[Models]\nscale=2\nname = ship\n[b]\ny=3\n", {"scale=2", "name = ship"}},
        {"last line without a line feed is kept", "[Models]\nscale=2\nlast=9", {"scale=2", "last=9"}},
        {"lines starting with a blank or without '=' are not taken", "[Models]\n indented=1\nnote\n\nok=1\n", {"ok=1"}},
        {"a carriage return stays in the text", "[Models]\r\nscale=2\r\n", {"scale=2\r"}},
        {"'[' inside a value does not end the block", "[Models]\ntex=a[1].bmp\nnext=2\n[End]\nz=1\n",
         {"tex=a[1].bmp", "next=2"}},
        {"the header only counts at a line start", "[a]\nref=[Models]\nq=1\n[Models]\nm=1\n", {"m=1"}},
        {"missing section", "[a]\nx=1\n", {}},
        {"block without '='", "[Models]\nnothing here\n[b]\n", {}},
        {"header on the last line", "[Models]", {}},
    };
    for (const Case& c : cases) {
        const std::string path = write("model.sfx", c.text);
        ProfileFile file(path.c_str(), "rb", 1);
        ASSERT_NE(file.file, nullptr);
        char** list = file.ppReadSection("Models");
        // An empty expectation stands for a null list, which texts() could not tell from a list
        // without entries.
        if (c.lines.empty())
            EXPECT_EQ(list, nullptr) << c.what;
        else
            EXPECT_EQ(texts(list), c.lines) << c.what;
        ProfileFile::vFreeList(list);
    }
    // Reuses the file of the last case, opened without a mode, so the null result comes from the
    // missing stream.
    ProfileFile closed((dir / "model.sfx").c_str(), nullptr, 1);
    EXPECT_EQ(closed.ppReadSection("Models"), nullptr);  // no open file
    const std::string empty = write("empty.sfx", "");
    ProfileFile emptyFile(empty.c_str(), "rb", 1);
    EXPECT_EQ(emptyFile.ppReadSection("Models"), nullptr);
}

TEST_F(ProfileFileTest, FindValueMatchesTheWholeKey) {
    // ENGINE10 stands before ENGINE1, so a lookup that compared just the prefix would return "a"
    // for ENGINE1. ENGINE3 has no '=' and never enters the list.
    const std::string path = write("fx.ini", "[Effects]\nENGINE10=a\nENGINE1=b\nENGINE2 = c\nENGINE3\n");
    ProfileFile file(path.c_str(), "rb", 1);
    char** list = file.ppReadSection("Effects");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(ProfileFile::pFindValue("ENGINE1", list), "b");
    EXPECT_STREQ(ProfileFile::pFindValue("ENGINE10", list), "a");
    // The blank before '=' is skipped, the one after it belongs to the value.
    EXPECT_STREQ(ProfileFile::pFindValue("ENGINE2", list), " c");
    EXPECT_EQ(ProfileFile::pFindValue("ENGINE", list), nullptr);
    EXPECT_EQ(ProfileFile::pFindValue("ENGINE3", list), nullptr);
    EXPECT_EQ(ProfileFile::pFindValue(nullptr, list), nullptr);
    EXPECT_EQ(ProfileFile::pFindValue("ENGINE1", nullptr), nullptr);
    ProfileFile::vFreeList(list);
    ProfileFile::vFreeList(nullptr);
}

TEST_F(ProfileFileTest, RelativeNamesGoUnderTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is kept here and restored below.
    const stdfs::path old = stdfs::current_path();
    stdfs::current_path(dir);
    write("weapons.ini", "[weapon]\nweapon0=laser\n");
    {
        ProfileFile named("weapons.ini");
        // The last 12 characters are compared, the backslash and the 11 of the name, because the
        // folder in front differs from run to run.
        EXPECT_EQ(std::string(named.path).substr(std::string(named.path).size() - 12), "\\weapons.ini");
        char** list = named.ppReadNumberedKeys("weapon");
        EXPECT_EQ(texts(list), std::vector<std::string>{"laser"});
        ProfileFile::vFreeList(list);
        ProfileFile unnamed;
        EXPECT_EQ(std::string(unnamed.path).substr(std::string(unnamed.path).size() - 12), "\\UNKNOWN.INI");
        EXPECT_EQ(unnamed.file, nullptr);
    }
    stdfs::current_path(old);
    // A path too long for the record reads nothing rather than another file.
    ProfileFile tooLong(std::string(300, 'x').c_str(), "rb", 1);
    EXPECT_STREQ(tooLong.path, "");
    EXPECT_EQ(tooLong.file, nullptr);
}

}  // namespace
