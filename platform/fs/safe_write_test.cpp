// The safe-write helper against planted links, leftovers of killed writers
// and concurrent writers.
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {
// The random bytes the writer draws its temporary names from: scripted by the
// tests so they know every name a writer will try. Each call takes the next
// scripted value (all bytes equal); the last one repeats; with no script the
// bytes count up.
std::deque<unsigned char> g_script;
unsigned g_counter = 0;
}  // namespace

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
    auto* p = static_cast<unsigned char*>(buffer);
    if (!g_script.empty()) {
        std::memset(p, g_script.front(), length);
        if (g_script.size() > 1) g_script.pop_front();
    } else {
        for (size_t i = 0; i < length; ++i) p[i] = static_cast<unsigned char>(++g_counter * 37u);
    }
    return static_cast<ssize_t>(length);
}

namespace {

namespace fs = std::filesystem;

// The temporary name a writer of `base` tries for the scripted value v.
std::string temporaryFor(const std::string& base, unsigned char v) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    return "." + base + ".qeltmp-" + std::string(8, kAlphabet[v % 36]);
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class SafeWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qelsafeXXXXXX";
        root = mkdtemp(tmpl);
        folder = root / "data";
        outside = root / "outside";
        fs::create_directories(folder);
        fs::create_directories(outside);
        std::ofstream(outside / "victim.txt") << "precious";
        g_script.clear();
    }
    void TearDown() override {
        g_script.clear();
        fs::remove_all(root);
    }
    // Links at the first `count` names a writer of `base` will try, and at the
    // older fixed temporary name, all leading to the victim outside.
    void plantLinks(const std::string& base, unsigned char count) {
        for (unsigned char v = 0; v < count; ++v) fs::create_symlink(outside / "victim.txt", folder / temporaryFor(base, v));
        fs::create_symlink(outside / "victim.txt", folder / (base + ".tmp"));
        for (unsigned char v = 0; v <= count; ++v) g_script.push_back(v);
    }
    fs::path root, folder, outside;
};

// Every way a file reaches disk through the helper.
struct Writer {
    const char* name;
    std::function<bool(const fs::path& folder, const std::string& base, const std::string& text)> write;
};

const Writer kWriters[] = {
    {"writeFileAtomic",
     [](const fs::path& f, const std::string& b, const std::string& t) { return qel::fs::writeFileAtomic((f / b).string(), t); }},
    {"FolderWriter",
     [](const fs::path& f, const std::string& b, const std::string& t) {
         qel::fs::FolderWriter w(f.string(), false);
         return w.write(b, t.data(), t.size());
     }},
    {"CopyFileA",
     [](const fs::path& f, const std::string& b, const std::string& t) {
         const fs::path src = f.parent_path() / "copy-source";
         std::ofstream(src) << t;
         return CopyFileA(src.c_str(), (f / b).c_str(), FALSE) != 0;
     }},
};

TEST_F(SafeWriteTest, LinksPlantedAtEveryTemporaryNameLeaveTheirTargetUntouched) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string base = std::string("QEL.INI-") + w.name;
        std::ofstream(folder / base) << "old";
        plantLinks(base, 5);
        ASSERT_TRUE(w.write(folder, base, "new settings"));
        EXPECT_EQ(slurp(outside / "victim.txt"), "precious");
        EXPECT_EQ(slurp(folder / base), "new settings");
        EXPECT_FALSE(fs::is_symlink(folder / base));
        for (unsigned char v = 0; v < 5; ++v) EXPECT_TRUE(fs::is_symlink(folder / temporaryFor(base, v)));
        EXPECT_FALSE(fs::exists(folder / temporaryFor(base, 5)));  // the temporary it used is gone
    }
}

TEST_F(SafeWriteTest, APipeOrFolderOfTheTargetNameIsNeverReplaced) {
    ASSERT_EQ(::mkfifo((folder / "shot.png").c_str(), 0600), 0);
    fs::create_directory(folder / "save.scn");
    for (const char* name : {"shot.png", "save.scn"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(qel::fs::writeFileAtomic((folder / name).string(), std::string("picture")));
    }
    EXPECT_TRUE(fs::is_fifo(folder / "shot.png"));
    EXPECT_TRUE(fs::is_directory(folder / "save.scn"));
}

TEST_F(SafeWriteTest, WhenEveryNameIsTakenTheWriteFailsAndChangesNothing) {
    std::ofstream(folder / "save.scn") << "old save";
    fs::create_symlink(outside / "victim.txt", folder / temporaryFor("save.scn", 0));
    g_script = {0};  // the writer keeps drawing the one planted name
    EXPECT_FALSE(qel::fs::writeFileAtomic((folder / "save.scn").string(), std::string("new save")));
    EXPECT_EQ(slurp(folder / "save.scn"), "old save");
    EXPECT_EQ(slurp(outside / "victim.txt"), "precious");
}

TEST_F(SafeWriteTest, LeftoversOfKilledWritersAreRemovedButLiveOnesStay) {
    const fs::path abandoned = folder / temporaryFor("QEL.INI", 20);
    const fs::path legacy = folder / "QEL.INI.tmp";
    const fs::path live = folder / temporaryFor("QEL.INI", 21);
    const fs::path otherTarget = folder / temporaryFor("bindings.dat", 22);
    for (const fs::path& p : {abandoned, legacy, live, otherTarget}) std::ofstream(p) << "half a file";
    const int holder = open(live.c_str(), O_RDONLY);  // a writer still at work
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    ASSERT_TRUE(qel::fs::writeFileAtomic((folder / "QEL.INI").string(), std::string("[Video]\n")));
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(otherTarget));  // another writer's: left to that writer

    // A writer of many files sweeps the whole folder.
    {
        qel::fs::FolderWriter w(folder.string());
        EXPECT_EQ(w.existingName(otherTarget.filename().string()), "");  // temporaries are not members
    }
    EXPECT_FALSE(fs::exists(otherTarget));
    EXPECT_TRUE(fs::exists(live));
    close(holder);
}

TEST_F(SafeWriteTest, ReplacementKeepsPermissionsAndMatchesNamesWithoutCase) {
    std::ofstream(folder / "World.INI") << "old";
    ASSERT_EQ(chmod((folder / "World.INI").c_str(), 0600), 0);
    qel::fs::FolderWriter w(folder.string());
    ASSERT_TRUE(w.isOpen());
    EXPECT_EQ(w.existingName("world.ini"), "World.INI");
    ASSERT_TRUE(w.write("world.ini", "new", 3));
    EXPECT_EQ(slurp(folder / "World.INI"), "new");
    EXPECT_FALSE(fs::exists(folder / "world.ini"));
    struct stat st;
    ASSERT_EQ(stat((folder / "World.INI").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(w.write("fresh.txt", "x", 1));
    EXPECT_EQ(w.existingName("FRESH.TXT"), "fresh.txt");
    EXPECT_TRUE(w.remove("FRESH.txt"));
    EXPECT_FALSE(fs::exists(folder / "fresh.txt"));
    EXPECT_FALSE(w.write("../escape", "x", 1));
    EXPECT_FALSE(fs::exists(root / "escape"));
}

TEST_F(SafeWriteTest, ConcurrentWritersNeverTearTheFile) {
    // Two processes replace one file many times; every read sees one whole version.
    const std::string a(4096, 'a'), b(8192, 'b');
    const fs::path target = folder / "QEL.INI";
    ASSERT_TRUE(qel::fs::writeFileAtomic(target.string(), a));
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 200; ++i) qel::fs::writeFileAtomic(target.string(), b);
        _exit(0);
    }
    int torn = 0;
    for (int i = 0; i < 200; ++i) {
        qel::fs::writeFileAtomic(target.string(), a);
        const std::string text = slurp(target);
        if (text != a && text != b) ++torn;
    }
    waitpid(child, nullptr, 0);
    EXPECT_EQ(torn, 0);
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_FALSE(qel::fs::isWriteTemporaryName(e.path().filename().string()));
}

// Writing bytes a file holds already leaves that file as it is; anything else
// at the name (other bytes, a link to a file with those very bytes) is
// replaced by a file of our own, and the link's target stays untouched.
TEST_F(SafeWriteTest, TheSameBytesLeaveTheFileAsItIsAndAnythingElseIsReplaced) {
    const std::string text = "[Member]\nindex=7\n";
    std::ofstream(folder / "same.txt") << text;
    std::ofstream(folder / "longer.txt") << text << "more";
    std::ofstream(folder / "other.txt") << std::string(text.size(), 'x');
    std::ofstream(outside / "twin.txt") << text;
    fs::create_symlink(outside / "twin.txt", folder / "link.txt");
    struct stat before;
    ASSERT_EQ(stat((folder / "same.txt").c_str(), &before), 0);
    for (bool durable : {false, true}) {
        SCOPED_TRACE(durable);
        qel::fs::FolderWriter w(folder.string(), durable);
        for (const char* name : {"same.txt", "longer.txt", "other.txt", "link.txt"}) {
            ASSERT_TRUE(w.write(name, text.data(), text.size())) << name;
            EXPECT_EQ(slurp(folder / name), text) << name;
        }
        struct stat after;
        ASSERT_EQ(stat((folder / "same.txt").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_FALSE(fs::is_symlink(folder / "link.txt"));
    }
    EXPECT_EQ(slurp(outside / "twin.txt"), text);
}

// A file written piece by piece: the pieces in order; a producer that gives
// up leaves the old file and no temporary.
TEST_F(SafeWriteTest, AFileWrittenInPiecesArrivesWholeOrNotAtAll) {
    const fs::path target = folder / "world.sav";
    std::ofstream(target) << "old world";
    const std::string big(20 << 20, 'w');  // past the step in which a durable write goes to the disk
    ASSERT_TRUE(qel::fs::writeFileAtomic(target.string(), [&](qel::fs::FileSink& out) {
        return out.put("head ", 5) && out.put(big.data(), big.size()) && out.put(" tail", 5);
    }));
    EXPECT_EQ(slurp(target), "head " + big + " tail");
    std::ofstream(target) << "old world";
    EXPECT_FALSE(qel::fs::writeFileAtomic(target.string(), [&](qel::fs::FileSink& out) { return out.put("half", 4) && false; }));
    EXPECT_EQ(slurp(target), "old world");
    for (const auto& e : fs::directory_iterator(folder)) EXPECT_FALSE(qel::fs::isWriteTemporaryName(e.path().filename().string()));
}

}  // namespace
