/*
 * Checks the profile calls against real files in a temporary folder made anew for each test. A
 * test puts exact bytes on disk, calls the functions with a full path and compares the returned
 * counts, the buffers or the whole file text, so that a changed line ending or a lost comment
 * fails. Several reading tests share one sample text whose odd lines serve particular cases, while
 * the writer test edits an expected string in step with its calls. The batch tests take single
 * writes as the reference for collected ones.
 */
#include "platform/profile/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

class ProfileTest : public ::testing::Test {
protected:
    // mkdtemp writes the final name into pattern, so dir_ may be set only after it has succeeded.
    void SetUp() override {
        char pattern[] = "/tmp/qel_profile_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    // Binary mode here and in get() keeps CR LF and LF as they are, which the byte comparisons
    // rely on. The temporary stream closes at the end of the statement, so the text is on disk
    // before the next call reads it.
    void put(const char* name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    std::string get(const char* name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    std::string dir_;
};

// The file every reading case runs against.
const char* kSample =
    "; a comment line\r\n"
    "[Video]\r\n"
    "screen_width=800\r\n"
    "  Screen_Height =  600  \r\n"
    "empty=\r\n"
    "quoted=\"  spaced  \"\r\n"
    "single='x'\r\n"
    "half=\"open\r\n"
    "long=abcdefghijklmnopqrstuvwxyz\r\n"
    "dup=first\r\n"
    "dup=second\r\n"
    ";screen_width=1\r\n"
    "no equals sign\r\n"
    "num=  -42abc\r\n"
    "word=abc\r\n"
    "[ Audio ]\r\n"
    "vol=7\r\n"
    "[video]\r\n"
    "late=in a second block of the same name\r\n";

// Each row gives the call's arguments, then the expected text and count. The count is that of the
// characters copied, so the ten characters of "  spaced  " count in full, while "abcdefg..." in a
// buffer of 5 gives "abcd" and 4.
TEST_F(ProfileTest, ReadsWithWin32Semantics) {
    put("QEL.INI", kSample);
    const std::string file = path("QEL.INI");
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        DWORD size;
        const char* want;
        DWORD count;
    } cases[] = {
        {"Video", "screen_width", "x", 256, "800", 3},
        {"VIDEO", "SCREEN_WIDTH", "x", 256, "800", 3},        // case-insensitive
        {"Video", "screen_height", "x", 256, "600", 3},       // blanks around key and value
        {"Video", "  screen_width ", "x", 256, "800", 3},     // blanks around the asked key
        {"Video", "empty", "def", 256, "", 0},                // present but empty: no default
        {"Video", "quoted", "", 256, "  spaced  ", 10},        // one quote pair removed
        {"Video", "single", "", 256, "x", 1},
        {"Video", "half", "", 256, "\"open", 5},              // unmatched quote kept
        {"Video", "long", "", 5, "abcd", 4},                  // cut to size - 1
        {"Video", "long", "", 1, "", 0},
        {"Video", "dup", "", 256, "first", 5},                // first key wins
        {"Video", "missing", "default  ", 256, "default", 7}, // default, trailing blanks cut
        {"Video", "missing", nullptr, 256, "", 0},
        {"Video", "missing", "0123456789", 4, "012", 3},      // default cut as well
        {"Video", "late", "none", 256, "none", 4},            // only the first section counts
        {"Audio", "vol", "", 256, "7", 1},                    // blanks inside the brackets
        {"Missing", "vol", "d", 256, "d", 1},
        {"Video", "no equals sign", "d", 256, "d", 1},
        {"Video", ";screen_width", "d", 256, "d", 1},         // comments are not keys
    };
    for (const Case& c : cases) {
        char buf[256];
        // The filler makes a missing terminator visible: with size 1 only buf[0] may become zero,
        // and if it did not, the comparison with "" would meet '#'.
        std::memset(buf, '#', sizeof buf);
        DWORD n = GetPrivateProfileStringA(c.section, c.key, c.def, buf, c.size, file.c_str());
        EXPECT_EQ(n, c.count) << c.section << "/" << c.key;
        EXPECT_STREQ(buf, c.want) << c.section << "/" << c.key;
    }
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
    const std::string file = path("nothere.ini");
    char buf[16];
    EXPECT_EQ(GetPrivateProfileStringA("Video", "k", "dflt", buf, sizeof buf, file.c_str()), 4u);
    EXPECT_STREQ(buf, "dflt");
    EXPECT_EQ(GetPrivateProfileIntA("Video", "k", 37, file.c_str()), 37u);
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, sizeof buf, file.c_str()), 0u);
    EXPECT_EQ(buf[0], '\0');
    // Reading defaults must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ProfileTest, IntegersFollowLeadingDigits) {
    put("a.ini", kSample);
    const std::string file = path("a.ini");
    EXPECT_EQ(GetPrivateProfileIntA("Video", "screen_width", 1, file.c_str()), 800u);
    // The function returns an unsigned value, so -42 comes back as 4294967254 and needs the cast
    // to INT. The sample line also has blanks before the sign and letters after the digits.
    EXPECT_EQ(INT(GetPrivateProfileIntA("Video", "num", 1, file.c_str())), -42);
    EXPECT_EQ(GetPrivateProfileIntA("Video", "word", 5, file.c_str()), 0u);  // no digits
    EXPECT_EQ(GetPrivateProfileIntA("Video", "empty", 5, file.c_str()), 5u);  // empty: default
    EXPECT_EQ(GetPrivateProfileIntA("Video", "missing", 9, file.c_str()), 9u);
}

// A buffer of 2 has room for one character and the zero, so "value" comes back as "v" with count
// 1. An empty key and a missing key both give 0 here; the probe tells only whether there is any
// text.
TEST_F(ProfileTest, TwoCharacterProbeTellsPresentFromEmpty) {
    put("a.ini", "[s]\nk0=value\nk1=\n");
    const std::string file = path("a.ini");
    char probe[2];
    EXPECT_EQ(GetPrivateProfileStringA("s", "k0", "", probe, 2, file.c_str()), 1u);
    EXPECT_STREQ(probe, "v");
    EXPECT_EQ(GetPrivateProfileStringA("s", "k1", "", probe, 2, file.c_str()), 0u);
    EXPECT_EQ(GetPrivateProfileStringA("s", "k2", "", probe, 2, file.c_str()), 0u);
}

TEST_F(ProfileTest, ListsSectionsKeysAndEntries) {
    put("QEL.INI", kSample);
    const std::string file = path("QEL.INI");
    char buf[256];
    DWORD n = GetPrivateProfileSectionNamesA(buf, sizeof buf, file.c_str());
    // The count includes the zero after each name: three names of five letters give 3 * 6 = 18,
    // and n + 1 takes in the closing zero as well. The second "[video]" block is listed
    // separately, although key lookups never reach it.
    EXPECT_EQ(std::string(buf, n + 1), std::string("Video\0Audio\0video\0", 19));

    n = GetPrivateProfileStringA("Audio", nullptr, "ignored", buf, sizeof buf, file.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("vol\0\0", 5));

    n = GetPrivateProfileSectionA("audio", buf, sizeof buf, file.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("vol=7\0\0", 7));

    // A list that does not fit is cut and reports size - 2, ending in two zeros.
    char small[8];
    n = GetPrivateProfileSectionNamesA(small, sizeof small, file.c_str());
    // 8 - 2 = 6 characters are kept, here "Video" and its separator, and the last two bytes are
    // the closing zeros. With size 4 the cut falls inside the name and leaves "Vi".
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(std::string(small, 8), std::string("Video\0\0\0", 8));
    n = GetPrivateProfileSectionNamesA(small, 4, file.c_str());
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(std::string(small, 4), std::string("Vi\0\0", 4));

    n = GetPrivateProfileSectionA("nothing", buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, 0u);
    // Even an empty list ends in two zeros, so a caller that walks the buffer without looking at
    // the count stops at once.
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], '\0');
}

TEST_F(ProfileTest, WriterKeepsEverythingElseByteForByte) {
    const std::string original =
        "; hand-written notes\r\n"
        "[Video]\r\n"
        "screen_width=640 \r\n"
        "my_own_key = keep me\r\n"
        "\r\n"
        "; about audio\r\n"
        "[Audio]\r\n"
        "vol=3\r\n"
        "[Other]\n"  // a lone LF line stays LF
        "x=1";       // last line without an ending
    put("QEL.INI", original);
    const std::string file = path("QEL.INI");

    struct Step {
        const char* section;
        const char* key;
        const char* value;
        const char* from;  // text replaced (empty: nothing)
        const char* to;
    } steps[] = {
        {"video", "SCREEN_WIDTH", "1024", "screen_width=640 \r\n", "SCREEN_WIDTH=1024\r\n"},
        {"Audio", "new_key", "5", "vol=3\r\n", "vol=3\r\nnew_key=5\r\n"},
        {"Other", "y", "2", "x=1", "x=1\r\ny=2"},
    };
    // This copy receives the same edit as the file in each step, so later steps also check that
    // earlier results survive.
    std::string expect = original;
    for (const Step& s : steps) {
        ASSERT_TRUE(WritePrivateProfileStringA(s.section, s.key, s.value, file.c_str()));
        // The first step replaces the whole line: the key takes the caller's spelling and the
        // blank after 640 goes. In the last step "x=1" has no line ending, so it gains CR LF
        // before the new key, and the new last line is again left without one.
        size_t at = expect.find(s.from);
        ASSERT_NE(at, std::string::npos);
        expect.replace(at, std::strlen(s.from), s.to);
        EXPECT_EQ(get("QEL.INI"), expect) << s.section << "/" << s.key;
    }

    ASSERT_TRUE(WritePrivateProfileStringA("FrontEnd", "fe_play_movies", "1", file.c_str()));
    // The leading CR LF ends the unfinished "y=2" line; without it the new header would be glued
    // to that value.
    expect += "\r\n[FrontEnd]\r\nfe_play_movies=1\r\n";
    EXPECT_EQ(get("QEL.INI"), expect);

    // Null value deletes a key; null key deletes a whole section.
    ASSERT_TRUE(WritePrivateProfileStringA("Audio", "new_key", nullptr, file.c_str()));
    // The 11 characters are the key line with its CR LF, so the deletion must leave no blank line
    // behind.
    expect.replace(expect.find("new_key=5\r\n"), 11, "");
    EXPECT_EQ(get("QEL.INI"), expect);
    ASSERT_TRUE(WritePrivateProfileStringA("audio", nullptr, nullptr, file.c_str()));
    // Header and key line are 9 + 7 = 16 characters. The "; about audio" comment stands above the
    // header, belongs to the section before it and so stays.
    expect.replace(expect.find("[Audio]\r\nvol=3\r\n"), 16, "");
    EXPECT_EQ(get("QEL.INI"), expect);
    // Deleting what is not there changes nothing.
    ASSERT_TRUE(WritePrivateProfileStringA("Audio", "vol", nullptr, file.c_str()));
    EXPECT_EQ(get("QEL.INI"), expect);

    char buf[32];
    GetPrivateProfileStringA("Video", "my_own_key", "", buf, sizeof buf, file.c_str());
    EXPECT_STREQ(buf, "keep me");
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
}

TEST_F(ProfileTest, WriterCreatesAMissingFileWithCrLf) {
    const std::string file = path("fresh.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("Video", "bit_depth", "16", file.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Video", "screen_width", "640", file.c_str()));
    EXPECT_EQ(get("fresh.ini"), "[Video]\r\nbit_depth=16\r\nscreen_width=640\r\n");
    // Deleting from a file that does not exist does not create it.
    const std::string none = path("none.ini");
    // Deleting from a missing file counts as success, since there is nothing left to remove.
    EXPECT_TRUE(WritePrivateProfileStringA("Video", nullptr, nullptr, none.c_str()));
    EXPECT_FALSE(std::filesystem::exists(none));
}

// Each row would change the structure if it were written: the first value would add a section of
// its own, and "a=b" would read back as key "a". A null or empty section name is refused too. The
// file must be unchanged after all the refusals.
TEST_F(ProfileTest, WriterRefusesTextThatWouldBreakTheFile) {
    put("a.ini", "[s]\r\nk=1\r\n");
    const std::string file = path("a.ini");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"s", "k", "1\r\n[Evil]\r\nx=2"}, {"s", "a=b", "1"}, {"s]x", "k", "1"},
        {"s", "\nk", "1"},                {nullptr, "k", "1"}, {"", "k", "1"},
    };
    for (const Case& c : cases) EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str()));
    EXPECT_EQ(get("a.ini"), "[s]\r\nk=1\r\n");
}

TEST_F(ProfileTest, FileNamesResolveWithoutCaseOrBackslashes) {
    std::filesystem::create_directories(dir_ + "/QelData");
    put("QelData/Conf.ini", "[A]\nb=c\n");
    // Only the part below dir_ changes case, so the lookup has to find both the folder and the
    // file by a name that matches neither exactly.
    std::string windowsName = dir_ + "\\qeldata\\CONF.INI";
    char buf[8];
    EXPECT_EQ(GetPrivateProfileStringA("a", "B", "", buf, sizeof buf, windowsName.c_str()), 1u);
    EXPECT_STREQ(buf, "c");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "b", "d", windowsName.c_str()));
    // Read back under the original spelling, this shows that the existing file was rewritten, with
    // its LF ending kept, and not a second file made beside it.
    EXPECT_EQ(get("QelData/Conf.ini"), "[A]\nb=d\n");
}

TEST_F(ProfileTest, GarbageNeverOverflows) {
    std::string junk;
    // 37 is odd, so the sequence runs through all 256 byte values before it repeats; 3000 steps
    // make more than eleven rounds, with zeros, line breaks and brackets among them.
    for (int i = 0; i < 3000; ++i) junk += char((i * 37 + 11) % 256);
    junk += "\n[Video]\nscreen_width=" + std::string(5000, '9') + "\n[\n=\n[[[]]]\n= =\n";
    put("junk.ini", junk);
    const std::string file = path("junk.ini");
    char buf[256];
    DWORD n = GetPrivateProfileStringA("Video", "screen_width", "640", buf, sizeof buf, file.c_str());
    EXPECT_EQ(n, 255u);
    EXPECT_EQ(std::strlen(buf), 255u);
    // A value of 5000 nines stops at the largest INT instead of wrapping around. The text read
    // above is cut on its own terms, to the 255 characters that fit.
    EXPECT_EQ(GetPrivateProfileIntA("Video", "screen_width", 0, file.c_str()), 2147483647u);
    ASSERT_TRUE(WritePrivateProfileStringA("Video", "bit_depth", "32", file.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("Video", "bit_depth", 0, file.c_str()), 32u);
}

// A batch gives the very bytes the same writes give one at a time, whatever
// the file looks like, and touches the file only at commit.
TEST_F(ProfileTest, BatchWritesMatchSingleWritesByteForByte) {
    struct W {
        const char* section;
        const char* key;
        const char* value;
    };
    // The order matters, because later writes depend on earlier ones: "Fresh" is created and then
    // extended, "Gone" is deleted and then made again, and "volume" is set and later removed. A
    // batch that looked only at the file on disk would get these wrong.
    const std::vector<W> writes = {
        {"Video", "screen_width", "1024"}, {"video", "NEW_KEY", "1"},   {"Audio", "volume", "7"},
        {"Fresh", "a", "1"},               {"Fresh", "b", "2"},         {"Video", "dup", "third"},
        {"Old", "gone", nullptr},          {"Gone", nullptr, nullptr},  {"Gone", "back", "again"},
        {"Video", "screen_width", "640"},  {"Audio", "volume", nullptr}, {"Fresh", "a", "3"},
        {"Last", "x", "y"},                {"Video", "empty", ""},
    };
    const std::string files[] = {
        "",
        kSample,
        "[Video]\nscreen_width=1\n\n[Audio]\nvolume=3\nmusic=4",  // LF, no final line ending
        "\xEF\xBB\xBF[Video]\r\n; c\r\nscreen_width=1\r\n[Gone]\r\nx=1\r\n[Video]\r\ndup=2\r\n[Old]\r\ngone=1\r\nkeep=2\r\n",
        "stray=1\n[Audio]\n[Audio]\nvolume=9\n[Gone]",
    };
    for (size_t f = 0; f < std::size(files); ++f) {
        // Every prefix of the list is tried on every file, 5 * 14 = 70 comparisons. The ASSERT
        // stops at the first difference, so the n in its message points to the write that caused
        // it.
        for (size_t n = 1; n <= writes.size(); ++n) {
            put("one.ini", files[f]);
            put("batch.ini", files[f]);
            for (size_t i = 0; i < n; ++i)
                ASSERT_TRUE(WritePrivateProfileStringA(writes[i].section, writes[i].key, writes[i].value,
                                                       path("one.ini").c_str()));
            {
                // The inner scope ends the batch before the files are compared, so the next
                // round's direct writes start with no batch alive.
                ProfileWriteBatch batch(path("batch.ini").c_str());
                for (size_t i = 0; i < n; ++i)
                    ASSERT_TRUE(WritePrivateProfileStringA(writes[i].section, writes[i].key, writes[i].value,
                                                           path("batch.ini").c_str()));
                EXPECT_EQ(get("batch.ini"), files[f]) << "written before commit";
                ASSERT_TRUE(batch.commit());
            }
            ASSERT_EQ(get("batch.ini"), get("one.ini")) << "file " << f << ", " << n << " writes";
        }
    }
}

TEST_F(ProfileTest, UncommittedOrNestedBatchesWriteOnce) {
    put("q.ini", "[Video]\r\nscreen_width=800\r\n");
    {
        ProfileWriteBatch batch(path("q.ini").c_str());
        // This write is only collected, and leaving the scope without commit() drops it.
        WritePrivateProfileStringA("Video", "screen_width", "1", path("q.ini").c_str());
    }
    EXPECT_EQ(get("q.ini"), "[Video]\r\nscreen_width=800\r\n");

    // Writes to another file are not held by the batch.
    {
        ProfileWriteBatch outer(path("q.ini").c_str());
        {
            // The other spelling must still be recognised as the same file, otherwise this batch
            // would not join the outer one.
            ProfileWriteBatch inner(path("Q.INI").c_str());
            WritePrivateProfileStringA("Video", "screen_width", "2", path("q.ini").c_str());
            // TRUE here does not mean the file is written: the inner commit leaves its edit to the
            // outer batch, and the old width is still on disk until outer.commit().
            EXPECT_TRUE(inner.commit());
            WritePrivateProfileStringA("Other", "k", "v", path("other.ini").c_str());
        }
        EXPECT_EQ(get("q.ini"), "[Video]\r\nscreen_width=800\r\n") << "the inner batch joins the outer one";
        EXPECT_EQ(get("other.ini"), "[Other]\r\nk=v\r\n");
        EXPECT_TRUE(outer.commit());
    }
    EXPECT_EQ(get("q.ini"), "[Video]\r\nscreen_width=2\r\n");
}

}  // namespace

