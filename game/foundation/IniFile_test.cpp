/*
 * Tests the ini reader: how lines are split into keys, names and values, how lookups report what
 * is missing, and how shared files are counted. Most tests feed text straight to vParseText; the
 * last two write real files and read them back. Since refused lines are reported to a file in the
 * working folder, the fixture moves each test into its own folder and errText reads the report.
 */
#include "game/foundation/IniFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace stdfs = std::filesystem;

// Every test runs in its own folder: parse errors go to "err.txt" in the
// working folder.
class IniFileTest : public ::testing::Test {
protected:
    // The test name and process id in the folder name keep parallel runs apart, and removing the
    // folder first clears what an aborted run with the same name left behind.
    void SetUp() override {
        old = stdfs::current_path();
        dir = stdfs::temp_directory_path() /
              ("qel_ini_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
               std::to_string(::getpid()));
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
        stdfs::current_path(dir);
    }
    void TearDown() override {
        // Steps out before the folder is deleted, so the process is not left in a working folder
        // that is gone.
        stdfs::current_path(old);
        stdfs::remove_all(dir);
    }
    // Gives an empty text when "err.txt" was never written, which is how a test checks that
    // nothing was reported.
    std::string errText() {
        std::ifstream in(dir / "err.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    stdfs::path old, dir;
};

// One text covers the line forms together: entries before a header, blanks around names, CRLF
// endings, a header repeated in another case, and lines that must be refused.
TEST_F(IniFileTest, ParsesKeysNamesAndValuesAsTheFormatSays) {
    const std::string text =
        "early = before any key\n"
        "; a comment\n"
        "\n"
        "[  Models Data  ]\n"
        "name = value ; a note\n"
        "tight=packed\n"
        "  spaced   =   lots of blanks   \n"
        "empty =\n"
        "two = a=b\n"
        "[Meshes Effects]\r\n"
        "crlf = yes\r\n"
        " ; not a comment\n"
        "no equals here\n"
        "[models data]\n"
        "tight = replaced\n"
        "added = 5\n";
    CIniFile ini;
    ini.vParseText(text.data(), text.size());

    struct Case {
        const char* key;
        const char* name;
        const char* value;  // null: missing
    };
    const Case cases[] = {
        {"", "early", "before any key"},
        {"Models Data", "name", "value "},  // the blank before ';' stays
        {"MODELS DATA", "NAME", "value "},
        {"models data", "tight", "replaced"},  // a repeated header continues the key
        {"Models Data", "spaced", "lots of blanks"},
        {"Models Data", "empty", ""},
        {"Models Data", "two", "a=b"},
        {"Models Data", "added", "5"},
        {"meshes effects", "crlf", "yes"},
        {"Meshes Effects", "; not a comment", nullptr},
        {"Missing", "name", nullptr},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the missing cases prove that the copy empties the buffer and does
        // not just leave it alone.
        char out[64] = "garbage";
        const int n = GetIniString(c.key, c.name, out, sizeof out, &ini);
        if (c.value) {
            EXPECT_STREQ(out, c.value) << c.key << "/" << c.name;
            EXPECT_EQ(n, int(std::strlen(c.value)));
        } else {
            EXPECT_STREQ(out, "") << c.key << "/" << c.name;
            EXPECT_EQ(n, 0);
        }
    }
    // The three are "", "Models Data" and "Meshes Effects"; the later "[models data]" continues
    // the second.
    EXPECT_EQ(ini.iKeyCount, 3);
    EXPECT_EQ(ini.iGetValueI("models data", "added"), 5);
    // Both lines without '=' (the indented "comment" and the plain one) are reported.
    const std::string err = errText();
    EXPECT_EQ(err, "IniFile (  108) :Error in ini file\nIniFile (  108) :Error in ini file\n");
}

// Two different failures: an unknown key, and a known key without the name. Each has its own text
// in pcError.
TEST_F(IniFileTest, MissingKeysAndNamesLeaveTheirErrorText) {
    const std::string text = "[a]\nb = 1\n";
    CIniFile ini;
    ini.vParseText(text.data(), text.size());
    char out[8] = "x";
    EXPECT_EQ(GetIniString("nokey", "b", out, sizeof out, &ini), 0);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(ini.pcError, "Unable to locate specified key.");
    EXPECT_EQ(ini.iGetValueI("a", "nope"), 0);
    EXPECT_STREQ(ini.pcError, "Unable to locate specified value.");
}

// The value is stored in full at 1000 characters, while the copy into ten bytes takes nine and a
// zero and returns 9.
TEST_F(IniFileTest, LongLinesAndValuesStayWholeAndCopiesAreBounded) {
    const std::string longValue(1000, 'v');
    const std::string text = "[k]\nlong = " + longValue + "\nafter = 7\n";
    CIniFile ini;
    ini.vParseText(text.data(), text.size());
    char small[10];
    EXPECT_EQ(GetIniString("k", "long", small, sizeof small, &ini), 9);
    EXPECT_EQ(std::string(small), std::string(9, 'v'));
    ASSERT_NE(ini.pGetValue("k", "long"), nullptr);
    EXPECT_EQ(*ini.pGetValue("k", "long"), longValue);
    EXPECT_EQ(ini.iGetValueI("k", "after"), 7);  // no tail of the long line read as a line of its own
    EXPECT_EQ(errText(), "");
}

// Without `create`, a new key or a new name is refused, but an existing value is replaced, even
// when key and name come in another case. A reset then drops everything, and the number read is 0.
TEST_F(IniFileTest, SetValueReplacesOrCreates) {
    CIniFile ini;
    EXPECT_FALSE(ini.bSetValue("k", "n", "1", false));
    EXPECT_TRUE(ini.bSetValue("k", "n", "1", true));
    EXPECT_TRUE(ini.bSetValue("K", "N", "2", false));
    EXPECT_FALSE(ini.bSetValue("k", "other", "3", false));
    EXPECT_TRUE(ini.bSetValue("k", "other", "3", true));
    EXPECT_EQ(ini.iGetValueI("k", "n"), 2);
    EXPECT_EQ(ini.iGetValueI("k", "other"), 3);
    ini.vReset();
    EXPECT_EQ(ini.iKeyCount, 0);
    EXPECT_EQ(ini.iGetValueI("k", "n"), 0);
}

TEST_F(IniFileTest, SharedFilesAreCountedAndPathsAreNotFormats) {
    // The "%s" in the file name would be altered if the path were ever used as a format.
    std::ofstream(dir / "ship%s.sfx") << "[Models Data]\nscale = 3\n";
    const int before = IniFile_iOpenCount();
    CIniFile* a = OpenIniFile("ship%s.sfx");
    // Found in the shared list by a compare without case, so the count goes to 2 and the number of
    // open files does not change.
    CIniFile* b = OpenIniFile("SHIP%S.SFX");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->iRefCount, 2);
    EXPECT_STREQ(a->szPath, "ship%s.sfx");
    EXPECT_EQ(a->iGetValueI("models data", "scale"), 3);
    EXPECT_EQ(IniFile_iOpenCount(), before + 1);
    // The first close only lowers the count from 2 to 1, so the file stays listed until b is
    // closed.
    CloseIniFile(a);
    EXPECT_EQ(IniFile_iOpenCount(), before + 1);
    CloseIniFile(b);
    EXPECT_EQ(IniFile_iOpenCount(), before);

    CIniFile* missing = OpenIniFile("nothing.sfx");  // a missing file gives an empty object
    EXPECT_EQ(missing->iKeyCount, 0);
    CloseIniFile(missing);

    // Made here and not by OpenIniFile, so it is not on the shared list.
    CIniFile stray;
    stray.vSetPath("%s\\%s", "models", "stray.sfx");
    CloseIniFile(&stray);  // reported, not deleted
    EXPECT_NE(errText().find("IniFile (  433) :Closing inifile models\\stray.sfx when it is already closed"),
              std::string::npos);
}

// The file is written as Data/NetColors.ini but asked for with a backslash and in lower case, so
// the read works only if the file layer resolves both.
TEST_F(IniFileTest, ReadFileThroughTheResolver) {
    stdfs::create_directories(dir / "Data");
    std::ofstream(dir / "Data" / "NetColors.ini") << "[Colors]\nplayer0 = 255\n";
    CIniFile ini;
    ini.vSetPath("%s\\%s", "data", "netcolors.ini");
    ASSERT_TRUE(ini.bReadFile());
    EXPECT_EQ(ini.iGetValueI("colors", "player0"), 255);
    CIniFile none;
    none.vSetPath("missing.ini");
    EXPECT_FALSE(none.bReadFile());
}

}  // namespace
