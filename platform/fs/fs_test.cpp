#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class FsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qelfsXXXXXX";
        root = mkdtemp(tmpl);
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(root);
        std::filesystem::create_directories("QelData/Models");
        std::filesystem::create_directories("QelData/scenarios/headers");
        write("QelData/Models/Ship.POD", "pod");
        write("QelData/scenarios/one.scn", "1");
        write("QelData/scenarios/Two.SCN", "2");
        write("QelData/scenarios/.hidden.scn", "h");
        write("QelData/scenarios/notes.txt", "t");
    }
    void TearDown() override {
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(root);
    }
    static void write(const std::string& p, const std::string& text) { std::ofstream(p) << text; }
    std::string root;
    std::filesystem::path oldCwd;
};

TEST_F(FsTest, ResolvesWindowsPathsCaseInsensitively) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"qeldata\\models\\ship.pod", "QelData/Models/Ship.POD"},
        {"QELDATA/MODELS/SHIP.POD", "QelData/Models/Ship.POD"},
        {"qeldata\\models\\new.pod", "QelData/Models/new.pod"},    // new file keeps its name
        {"qeldata\\newdir\\x\\y.txt", "QelData/newdir/x/y.txt"},  // missing folders too
        {".\\qeldata\\scenarios\\", "./QelData/scenarios"},
        {"qeldata\\..\\qeldata\\models", "QelData/../QelData/Models"},
    };
    for (const auto& c : cases) EXPECT_EQ(qel::fs::resolve(c.in), c.out) << c.in;
    EXPECT_EQ(qel::fs::resolve(root + "\\QELDATA\\models"), root + "/QelData/Models");
}

TEST_F(FsTest, FindFilesByPatternAsWindowsDoes) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("qeldata\\scenarios\\*.scn", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::string> names{fd.cFileName};
    while (FindNextFileA(h, &fd)) names.emplace_back(fd.cFileName);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.scn", "Two.SCN", "one.scn"}));

    h = FindFirstFileA("qeldata\\scenarios\\*.bin", &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    h = FindFirstFileA("nowhere\\*", &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    h = FindFirstFileA("qeldata\\scenarios\\*", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    bool sawHeadersFolder = false;
    do {
        if (std::string(fd.cFileName) == "headers") sawHeadersFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    EXPECT_TRUE(sawHeadersFolder);

    EXPECT_EQ(qel::fs::list("qeldata\\scenarios", "*.SCN"), (std::vector<std::string>{".hidden.scn", "Two.SCN", "one.scn"}));
}

TEST_F(FsTest, ReadOnlyFilesResistDeletionUntilMadeWritable) {
    ASSERT_TRUE(SetFileAttributesA("qeldata\\scenarios\\notes.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesA("qeldata\\scenarios\\notes.txt") & FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(DeleteFileA("qeldata\\scenarios\\notes.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributesA("qeldata\\scenarios\\notes.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("qeldata\\scenarios\\notes.txt"));
    EXPECT_EQ(GetFileAttributesA("qeldata\\scenarios\\notes.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FsTest, DirectoriesAndCurrentFolder) {
    EXPECT_FALSE(CreateDirectoryA("qeldata\\models", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CreateDirectoryA("qeldata\\tmp", nullptr));
    EXPECT_TRUE(SetCurrentDirectoryA("QELDATA\\TMP"));
    char buf[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
    EXPECT_EQ(std::string(buf), root + "/QelData/tmp");
    EXPECT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_FALSE(SetCurrentDirectoryA("absent"));
}

TEST_F(FsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    ASSERT_TRUE(qel::fs::writeFileAtomic("qeldata\\out.txt", std::string("first version, long")));
    ASSERT_TRUE(qel::fs::writeFileAtomic("qeldata\\out.txt", std::string("second")));
    std::string text;
    ASSERT_TRUE(qel::fs::readTextFile("QELDATA\\OUT.TXT", text));
    EXPECT_EQ(text, "second");
    EXPECT_FALSE(qel::fs::exists("qeldata\\out.txt.tmp"));
    EXPECT_FALSE(qel::fs::writeFileAtomic("absent\\dir\\x.txt", std::string("x")));
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(qel::fs::readFile("qeldata\\out.txt", bytes, 3));  // larger than allowed
}

TEST_F(FsTest, StrictlyInsideGuardsFolderEmptying) {
    struct Case {
        const char* path;
        bool inside;
    } cases[] = {
        {"qeldata\\tmp", true},         {"qeldata\\models", true},
        {"qeldata", false},             {"qeldata\\..", false},
        {"qeldata\\tmp\\..\\..", false}, {"/tmp", false},
        {"qeldatax", false},            {"qeldata\\.\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(qel::fs::isStrictlyInside("qeldata", c.path), c.inside) << c.path;
}

}  // namespace
