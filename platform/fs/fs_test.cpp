/*
 * Tests path resolving, the Win32-shaped calls, guarded opens, file locks and program starts
 * against real files. FsTest builds a new tree in a temporary folder before each test and makes it
 * the current folder, so the relative paths in the tests land there. The tests then ask for names
 * in other cases than those on disk. The current folder and the environment belong to the whole
 * process, so these tests cannot run side by side in threads.
 */
#include "platform/fs/fs.h"
#include "platform/fs/process.h"
#include "platform/fs/safe_open.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

// The spellings and contents of this tree are part of the expectations: renaming an entry changes
// both the resolved paths and the sorted lists the tests compare with.
class FsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qelfsXXXXXX";
        // mkdtemp writes the chosen name into the array itself, so it cannot be a string literal.
        // `root` keeps a copy after the array is gone.
        root = mkdtemp(tmpl);
        // Must be read before the switch on the next line. `root` is absolute and stays valid from
        // any folder.
        oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(root);
        std::filesystem::create_directories("QelData/Models");
        std::filesystem::create_directories("QelData/scenarios/headers");
        write("QelData/Models/Ship.POD", "pod");
        write("QelData/scenarios/one.scn", "1");
        write("QelData/scenarios/Two.SCN", "2");
        // Names beginning with a dot get no special treatment, so this one is expected among the
        // "*.scn" matches.
        write("QelData/scenarios/.hidden.scn", "h");
        write("QelData/scenarios/notes.txt", "t");
    }
    void TearDown() override {
        // Goes back first, or the process would be left in a deleted folder and the next SetUp
        // could not read its current path.
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(root);
    }
    // Writes with the standard library rather than the code under test. The parent folder must
    // exist already.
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
    // The input is added to the message, so a failure names its row.
    for (const auto& c : cases) EXPECT_EQ(qel::fs::resolve(c.in), c.out) << c.in;
    // An absolute path is looked up from "/" down. The random letters in the folder's name must
    // come back unchanged, which the exact match ensures.
    EXPECT_EQ(qel::fs::resolve(root + "\\QELDATA\\models"), root + "/QelData/Models");
}

TEST_F(FsTest, FindFilesByPatternAsWindowsDoes) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("qeldata\\scenarios\\*.scn", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already delivered the first entry, so the loop below adds only the later
    // ones.
    std::vector<std::string> names{fd.cFileName};
    while (FindNextFileA(h, &fd)) names.emplace_back(fd.cFileName);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    FindClose(h);
    // Byte order puts '.' before 'T' before 'o'. "Two.SCN" shows that the mask ignores case.
    EXPECT_EQ(names, (std::vector<std::string>{".hidden.scn", "Two.SCN", "one.scn"}));

    // The folder exists but nothing matches; the search after it names a missing folder and must
    // give a different error.
    h = FindFirstFileA("qeldata\\scenarios\\*.bin", &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    h = FindFirstFileA("nowhere\\*", &fd);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    h = FindFirstFileA("qeldata\\scenarios\\*", &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    bool sawHeadersFolder = false;
    // A do-while, because `fd` holds an entry before the first FindNextFileA.
    do {
        if (std::string(fd.cFileName) == "headers") sawHeadersFolder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    EXPECT_TRUE(sawHeadersFolder);

    // list shares the matcher and the sort order with the search above, so both must give the same
    // names.
    EXPECT_EQ(qel::fs::list("qeldata\\scenarios", "*.SCN"), (std::vector<std::string>{".hidden.scn", "Two.SCN", "one.scn"}));
}

TEST_F(FsTest, ReadOnlyFilesResistDeletionUntilMadeWritable) {
    ASSERT_TRUE(SetFileAttributesA("qeldata\\scenarios\\notes.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(GetFileAttributesA("qeldata\\scenarios\\notes.txt") & FILE_ATTRIBUTE_READONLY);
    // DeleteFileA looks at the owner's write bit itself, so the refusal holds even when the test
    // runs as root.
    EXPECT_FALSE(DeleteFileA("qeldata\\scenarios\\notes.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(SetFileAttributesA("qeldata\\scenarios\\notes.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileA("qeldata\\scenarios\\notes.txt"));
    // The call fails because the file is gone, which confirms that the deletion took place.
    EXPECT_EQ(GetFileAttributesA("qeldata\\scenarios\\notes.txt"), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FsTest, DirectoriesAndCurrentFolder) {
    // The lower-case name must resolve to the existing "QelData/Models" for the error to be
    // ERROR_ALREADY_EXISTS; taken literally, its parent would be missing.
    EXPECT_FALSE(CreateDirectoryA("qeldata\\models", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CreateDirectoryA("qeldata\\tmp", nullptr));
    EXPECT_TRUE(SetCurrentDirectoryA("QELDATA\\TMP"));
    char buf[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(sizeof buf, buf), 0u);
    // The system reports the folder with links worked out, so this equality needs a /tmp that is
    // not itself a link.
    EXPECT_EQ(std::string(buf), root + "/QelData/tmp");
    // Moves up to QelData, so "absent" is looked for there.
    EXPECT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_FALSE(SetCurrentDirectoryA("absent"));
}

TEST_F(FsTest, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
    ASSERT_TRUE(qel::fs::writeFileAtomic("qeldata\\out.txt", std::string("first version, long")));
    // The second text is shorter on purpose of the check: bytes written over the old ones in place
    // would read "secondversion, long".
    ASSERT_TRUE(qel::fs::writeFileAtomic("qeldata\\out.txt", std::string("second")));
    std::string text;
    ASSERT_TRUE(qel::fs::readTextFile("QELDATA\\OUT.TXT", text));
    EXPECT_EQ(text, "second");
    EXPECT_FALSE(qel::fs::exists("qeldata\\out.txt.tmp"));
    // A missing parent folder is not created, so the write fails.
    EXPECT_FALSE(qel::fs::writeFileAtomic("absent\\dir\\x.txt", std::string("x")));
    std::vector<unsigned char> bytes;
    // "second" has 6 bytes against a limit of 3, so the size check refuses it before reading.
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
    // "qeldata\tmp" does not exist but still counts as inside, since only the existing part of a
    // path has to be canonicalised. "qeldatax" merely shares the first letters, and
    // "qeldata\tmp\..\.." climbs out past the root.
    for (const auto& c : cases) EXPECT_EQ(qel::fs::isStrictlyInside("qeldata", c.path), c.inside) << c.path;
}

// A pipe, a device or a folder in place of a file is refused at once by every
// reader; a reader never waits on a pipe nor reads a device without end.
TEST_F(FsTest, ReadersOpenOnlyRegularFiles) {
    // Nothing has the other end open, so a blocking open for reading would wait here for ever.
    ASSERT_EQ(::mkfifo("pipe.pod", 0600), 0);
    // Reading follows links, so it is the type of the target, a device, that gets this one
    // refused.
    std::filesystem::create_symlink("/dev/zero", "zero.pod");
    std::filesystem::create_directories("folder.pod");
    // "PIPE.POD" reaches the same pipe through the case-insensitive lookup.
    for (const char* name : {"pipe.pod", "zero.pod", "folder.pod", "PIPE.POD"}) {
        EXPECT_EQ(qel::fs::open(name, "rb"), nullptr) << name;
        EXPECT_FALSE(qel::fs::isRegularFile(name)) << name;
        std::vector<unsigned char> bytes;
        EXPECT_FALSE(qel::fs::readFile(name, bytes)) << name;
    }
    // A link to a regular file is read as the file.
    std::filesystem::create_symlink("QelData/Models/Ship.POD", "ship.pod");
    std::string text;
    EXPECT_TRUE(qel::fs::readTextFile("ship.pod", text));
    EXPECT_EQ(text, "pod");
    EXPECT_TRUE(qel::fs::isRegularFile("qeldata\\models\\ship.pod"));
}

// Log and trace files: a link or a second name (hard link) planted at the
// name never receives a line (the log takes its name back), and a pipe there
// is refused.
TEST_F(FsTest, LogFilesNeverWriteThroughALink) {
    write("victim.txt", "keep");
    ASSERT_EQ(::mkfifo("objects.txt", 0600), 0);
    // With no reader, a non-blocking open for writing fails at once. In the call after it the pipe
    // is not removed, so the demand for a new file fails instead.
    EXPECT_EQ(qel::fs::openLog("objects.txt", false), nullptr);
    EXPECT_EQ(qel::fs::openLog("objects.txt", true), nullptr);
    std::filesystem::create_symlink("victim.txt", "err.txt");
    // A second name raises the file's link count to 2, which is how openLog recognises it.
    std::filesystem::create_hard_link("victim.txt", "debug.txt");
    for (const char* name : {"err.txt", "debug.txt"}) {
        // Although `fresh` is false, the name is taken back and a new file made.
        FILE* log = qel::fs::openLog(name, false);
        ASSERT_NE(log, nullptr) << name;
        std::fputs("a line\n", log);
        std::fclose(log);
        // symlink_status does not follow links, so this holds only if the link itself has been
        // replaced.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name))) << name;
    }
    std::filesystem::create_symlink("victim.txt", "stuff.txt");

    FILE* f = qel::fs::openLog("stuff.txt", true);
    ASSERT_NE(f, nullptr);
    std::fputs("line\n", f);
    std::fclose(f);
    std::ifstream victim("victim.txt");
    std::string text((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
    // The same file stood behind all three names, so a line written through any of them would show
    // up here.
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("stuff.txt")));
    // Appending goes on in the file it made.
    f = qel::fs::openLog("stuff.txt", false);
    ASSERT_NE(f, nullptr);
    std::fputs("more\n", f);
    std::fclose(f);
    std::ifstream log("stuff.txt");
    std::string lines((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // The log now belongs to this user and has one name, so the second open keeps the first line
    // and appends.
    EXPECT_EQ(lines, "line\nmore\n");
}

// Writing modes of open never follow a link either.
TEST_F(FsTest, WritingOpensRefuseLinks) {
    write("victim.txt", "keep");
    std::filesystem::create_symlink("victim.txt", "out.txt");
    // The link fails the open itself, before anything could be emptied; the unchanged "keep" below
    // confirms it.
    EXPECT_EQ(qel::fs::open("out.txt", "wb"), nullptr);
    EXPECT_EQ(qel::fs::open("out.txt", "a"), nullptr);
    std::ifstream victim("victim.txt");
    std::string text((std::istreambuf_iterator<char>(victim)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "keep");
}

TEST_F(FsTest, UniqueFilesAreFreshAndUnpredictable) {
    // Both calls share prefix and suffix, so only the random middle can tell the names apart.
    const std::string a = qel::fs::createUniqueFile(".", "t.part-", ".dbf");
    const std::string b = qel::fs::createUniqueFile(".", "t.part-", ".dbf");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::filesystem::is_regular_file(a));
    EXPECT_EQ(std::filesystem::file_size(a), 0u);
    // rfind from position 0 is a test for the beginning. The "./" comes from the folder ".", which
    // resolves to itself.
    EXPECT_EQ(a.rfind("./t.part-", 0), 0u) << a;
    EXPECT_EQ(a.substr(a.size() - 4), ".dbf");
}

// A stale lock another user left in a shared sticky folder (as /tmp): taken
// over when the file can be read, refused with its reason when it cannot, and
// never taken while its holder runs. Needs to switch users, so only as root.
TEST_F(FsTest, StaleLockOfAnotherUserInAStickyFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    // mkdtemp makes the folder with mode 0700, which would keep the second user out.
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);  // the other user must reach the shared folder
    const std::string shared = root + "/shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
    // The umask trims the mode given to mkdir, so it is set again in full. The sticky bit lets
    // only a file's owner, the folder's owner or root remove an entry.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string lock = shared + "/qellock.lock";
    // Runs lockFileIn as user 65534; the result comes back as the exit code.
    const auto asOtherUser = [&](std::string& why) {
        // The exit code has room only for the LockResult, so the reason travels back through this
        // pipe.
        int pipefd[2];
        if (::pipe(pipefd) != 0) return -1;
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipefd[0]);
            // The group has to change first: once the user is no longer root, changing it is not
            // allowed. Codes 9 and 8 lie outside the LockResult values 0 to 2, so a failed set-up
            // cannot pass for a result.
            if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(9);
            int fd = -1;
            std::string reason;
            const qel::fs::LockResult r = qel::fs::lockFileIn(shared, "qellock.lock", fd, reason);
            if (::write(pipefd[1], reason.data(), reason.size()) < 0) ::_exit(8);
            ::_exit(static_cast<int>(r));
        }
        ::close(pipefd[1]);
        // The parent has closed its own writing end, without which the read loop would never see
        // the end of the data.
        char buf[512];
        ssize_t n;
        why.clear();
        while ((n = ::read(pipefd[0], buf, sizeof buf)) > 0) why.append(buf, static_cast<size_t>(n));
        ::close(pipefd[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal gives -1, which equals no LockResult.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Made by root, then handed to user 65533, who is neither root nor the user 65534 that tries
    // the lock. A failed ASSERT here leaves only this lambda, not the test.
    const auto plantStale = [&](mode_t mode) {
        ::unlink(lock.c_str());
        write(lock, "4242\n");
        ASSERT_EQ(::chown(lock.c_str(), 65533, 65533), 0);
        ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
    };
    std::string why;

    // Anyone can read the file and nobody holds it, so the other user may take it over.
    plantStale(0644);
    EXPECT_EQ(asOtherUser(why), static_cast<int>(qel::fs::LockResult::Taken)) << why;

    plantStale(0644);
    const int held = ::open(lock.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // The lock belongs to this open of the file. lockFileIn opens the file anew in the child, so
    // it meets the lock even though the child inherits `held`.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_EQ(asOtherUser(why), static_cast<int>(qel::fs::LockResult::HeldByOther)) << why;
    ::close(held);

    // With mode 0600 the other user cannot even open the file, so the result is Failed and the
    // reason must say why.
    plantStale(0600);
    EXPECT_EQ(asOtherUser(why), static_cast<int>(qel::fs::LockResult::Failed));
    EXPECT_NE(why.find("left by another user"), std::string::npos) << why;
    EXPECT_NE(why.find("only its owner"), std::string::npos) << why;
}

// A program starts in the folder it is given, with the environment changed
// as asked and nothing else, its output and errors in one fresh file there;
// a program that fails or cannot start reads as a failure.
TEST_F(FsTest, ProgramsStartInTheirFolderWithTheirEnvironmentAndOutput) {
    std::filesystem::create_directories("run");
    // The old text must be missing from the exact comparison below, which shows that the output
    // file starts afresh.
    write("run/out.log", "an old run's output that must go\n");
    ::setenv("QEL_FS_TEST_KEPT", "kept", 1);
    ::setenv("QEL_FS_TEST_CHANGED", "old", 1);
    ::setenv("QEL_FS_TEST_GONE", "here", 1);
    qel::fs::ProgramStart start;
    start.folder = root + "/run";
    start.outputFile = "out.log";
    // One variable already exists and one does not, which covers both replacing and adding.
    start.setVariables = {{"QEL_FS_TEST_CHANGED", "new"}, {"QEL_FS_TEST_ADDED", "added"}};
    start.unsetVariables = {"QEL_FS_TEST_GONE"};
    // "${...-unset}" prints "unset" only for a variable that does not exist, not for an empty one.
    // The count from grep must be 1, so the changed variable replaces its old entry instead of
    // standing beside it.
    const char* script =
        "pwd; echo \"$QEL_FS_TEST_KEPT $QEL_FS_TEST_CHANGED $QEL_FS_TEST_ADDED ${QEL_FS_TEST_GONE-unset}\"; "
        "env | grep -c '^QEL_FS_TEST_CHANGED='; echo to-errors 1>&2";
    const bool ran = qel::fs::runProgram({"/bin/sh", "-c", script}, start);
    ::unsetenv("QEL_FS_TEST_KEPT");
    ::unsetenv("QEL_FS_TEST_CHANGED");
    ::unsetenv("QEL_FS_TEST_GONE");
    EXPECT_TRUE(ran);
    std::ifstream in(root + "/run/out.log");
    std::stringstream text;
    text << in.rdbuf();
    // "to-errors" goes to the error stream, yet has to appear after the normal output in the same
    // file.
    EXPECT_EQ(text.str(), std::filesystem::canonical(root + "/run").string() + "\nkept new added unset\n1\nto-errors\n");
    // This process's environment is untouched.
    EXPECT_EQ(std::getenv("QEL_FS_TEST_ADDED"), nullptr);

    start.outputFile = "failed.log";
    // Here the program starts and ends with code 3; in the next call there is no program to start.
    EXPECT_FALSE(qel::fs::runProgram({"/bin/sh", "-c", "exit 3"}, start));
    EXPECT_FALSE(qel::fs::runProgram({root + "/run/no-such-program"}, start));
    start.folder = root + "/no-such-folder";
    // "true" would succeed, so the missing folder alone must cause this failure.
    EXPECT_FALSE(qel::fs::runProgram({"/bin/sh", "-c", "true"}, start));
}

}  // namespace
