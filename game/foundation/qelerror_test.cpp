/*
 * Checks the text of error reports, the topic files they reach and how the reporters behave when
 * files cannot be opened. The fixture moves each of its tests into a fresh temporary directory,
 * because the topic files have relative names, and installs switches that start out all off. A
 * test turns on the switches it needs, calls the writers and compares whole files. The remaining
 * tests call ComposeErrorReport, ReallocArray and OutputMessage directly, without the fixture.
 */
#include "game/foundation/output.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A file that does not exist reads as an empty string, so tests that care about existence check it
// separately.
std::string readAll(const char* name) {
    std::ifstream in(name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qelerrXXXXXX";
        dir = mkdtemp(tmpl);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        switches = DebugSwitches{};
        qel::Installed<DebugSwitches>::install(&switches);
        qel::Installed<FoundationHost>::install(nullptr);
        // The written flags outlive a test. Without the reset, a later test would append where it
        // expects a new file to start.
        ResetTraceFiles();
    }
    void TearDown() override {
        // The switches member dies with the fixture, so a static object with all switches off
        // takes its place.
        static DebugSwitches off;
        qel::Installed<DebugSwitches>::install(&off);
        qel::Installed<FoundationHost>::install(nullptr);
        // The old directory is restored before the temporary one is deleted, so the process is
        // never left in a removed directory.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
    DebugSwitches switches;
    std::string dir;
    std::filesystem::path old;
};

TEST(ErrorReport, ComposesEveryKind) {
    struct Case {
        int kind;
        const char* message;
        const char* expected;
    } cases[] = {
        {ERR_MEMORY, "no pool", "[mod][12] FATAL ERROR:\n\nNot enough memory: no pool"},
        {ERR_OPEN, "", "[mod][12] FATAL ERROR:\n\nCan't open file!"},
        {ERR_WRITE, "a.txt", "[mod][12] FATAL ERROR:\n\nCan't write to file: a.txt"},
        {ERR_VIDEOMODE, "", "[mod][12] FATAL ERROR:\n\nUnable to set video mode!"},
        {ERR_HEADER6, "ignored", "[mod][12] FATAL ERROR:\n\n"},
        {ERR_MESSAGE, "just this", "[mod][12] FATAL ERROR:\n\njust this"},
        {ERR_DIRECTX, "msg", "[mod][12] FATAL ERROR:\n\nUnknown error value:88760042\nmsg"},
    };
    for (const auto& c : cases) {
        char out[300];
        // All cases receive the same hr, but only ERR_DIRECTX puts it into the text.
        ComposeErrorReport(out, sizeof out, true, "mod", 12, c.kind, static_cast<HRESULT>(0x88760042u), c.message);
        EXPECT_STREQ(out, c.expected) << c.kind;
    }
    char out[300];
    ComposeErrorReport(out, sizeof out, false, "w", 1, ERR_MESSAGE, 0, "x");
    EXPECT_STREQ(out, "[w][1] WARNING!:\n\nx");
    std::string longMessage(1000, 'm');
    ComposeErrorReport(out, sizeof out, true, "mod", 1, ERR_MESSAGE, 0, longMessage.c_str());
    // The 1000-character message is cut to fit: 300 bytes less the terminator leave 299
    // characters, header included.
    EXPECT_EQ(std::strlen(out), 299u);
}

TEST_F(ReportTest, ReportsGoToStuffFileOnlyWhenSwitchedOn) {
    // Both switches are off here, so the fatal report returns to the test without leaving a file.
    FatalError("framewrk", 7, ERR_MESSAGE, 0, "%s", "Enum Devices Error");
    EXPECT_FALSE(std::filesystem::exists("stuff.txt"));
    switches.stuffout_on = 1;
    FatalError("framewrk", 7, ERR_MESSAGE, 0, "%s", "Enum Devices Error");
    WarningMessage("x", 3, ERR_READ, 0, "%s", "f.bin");
    EXPECT_EQ(readAll("stuff.txt"),
              "[framewrk][7] FATAL ERROR:\n\nEnum Devices Error\n[x][3] WARNING!:\n\nCan't read file: f.bin\n");
}

TEST_F(ReportTest, FirstLineOfARunTruncatesEachTopicFile) {
    std::ofstream("stuff.txt") << "old run\n";
    std::ofstream("debug.txt") << "old run\n";
    switches.stuffout_on = 1;
    switches.debugout_on = 1;
    StuffOut("a %d", 1);
    StuffOut("b");
    DebugOut("c");
    // "a 1" replaces the old contents, while "b" is appended because the file now counts as
    // written.
    EXPECT_EQ(readAll("stuff.txt"), "a 1\nb\n");
    EXPECT_EQ(readAll("debug.txt"), "c\n");
}

// Links planted at every name the trace writers use: each writer makes its
// own file there and the link's target keeps what it held.
TEST_F(ReportTest, PlantedLinksAtTraceNamesLeaveTheirTargetsUntouched) {
    std::ofstream("victim.txt") << "keep me";
    const char* names[] = {"stuff.txt",   "debug.txt",       "print.txt",      "objects.txt",
                           "debris.txt",  "DebrisWithNoHiding.txt", "airesprint.txt", "aibuildprint.txt",
                           "TriggersDebug.txt", "trace.txt", "err.txt", "alloc.txt"};
    for (const char* name : names) std::filesystem::create_symlink("victim.txt", name);
    // The values follow the order of the fields in DebugSwitches, so a change there must be
    // mirrored here. error_on stays 0 and trace_on is 10, which admits the level 1 trace below.
    switches = DebugSwitches{0, 1, 1, 1, 1, 1, 1, 10};
    for (int round = 0; round < 2; ++round) {  // the first line of a run starts a file, later ones append
        StuffOut("stuff");
        DebugOut("debug");
        PrintOut("print");
        PrintObjects("objects");
        PrintDebris("debris");
        PrintDebrisNoHiding("debris, no hiding");
        PrintAIRes("ai res");
        PrintAIBuild("ai build");
        PrintTriggers("triggers");
        TraceOut("qelerror_test.cpp", 1, 1);
        OutputMessage("test", 1, "err.txt", "an error");
        OutputMessage("test", 2, "alloc.txt", "OUT OF MEMORY");
    }
    EXPECT_EQ(readAll("victim.txt"), "keep me");
    for (const char* name : names) {
        // symlink_status examines the name itself. Following the link would find victim.txt, a
        // regular file, and the check would pass even if the link were still there.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name))) << name;
        EXPECT_FALSE(readAll(name).empty()) << name;
    }
}

TEST_F(ReportTest, TraceLevels) {
    switches.trace_on = 3;
    TraceOut("c:\\src\\game\\world.cpp", 40, 3);
    // Level 2 does not equal the switch value 3, so this line must not appear.
    TraceOut("c:\\src\\game\\world.cpp", 41, 2);
    EXPECT_EQ(readAll("trace.txt"), "\\world.cpp [40]\n");
    switches.trace_on = 10;
    TraceOut("plain.cpp", 5, 7);
    // Changing the switch does not restart the file, so the earlier line is still first.
    EXPECT_EQ(readAll("trace.txt"), "\\world.cpp [40]\nplain.cpp [5]\n");
}

TEST_F(ReportTest, ErrorOnRunsTheShutdownAroundTheReport) {
    // Static because the member function of the local Host struct cannot use an automatic variable
    // of the test. It therefore keeps its contents if the test is repeated and is cleared first.
    static std::vector<std::string> calls;
    calls.clear();
    switches.error_on = 1;
    struct Host : FoundationHost {
        void vFatalShutdown(const char* report, bool before) override {
            calls.push_back(std::string(before ? "before:" : "after:") + report);
        }
    } host;
    // Declared after host, so it is destroyed before the object it refers to.
    qel::Installed<FoundationHost>::Scope scope(&host);
    FatalError("m", 1, ERR_MESSAGE, 0, "boom");
    // Stops the test before the indexing below if a call is absent.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "before:[m][1] FATAL ERROR:\n\nboom");
    EXPECT_EQ(calls[1], "after:[m][1] FATAL ERROR:\n\nboom");
    // Even with error_on set, a warning makes no shutdown call, so the count stays at 2.
    WarningMessage("m", 1, ERR_MESSAGE, 0, "only a warning");
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ReportTest, UnwritableFilesStopAfterOneRound) {
    // Directories take the places of the files, so opening those names for writing fails. StuffOut
    // then tries DebugOut, while DebugOut and TraceOut go through FatalError to StuffOut, and each
    // chain must end there.
    std::filesystem::create_directory("stuff.txt");
    std::filesystem::create_directory("debug.txt");
    std::filesystem::create_directory("trace.txt");
    switches.stuffout_on = switches.debugout_on = 1;
    switches.trace_on = 10;
    StuffOut("lost");
    DebugOut("lost");
    TraceOut("x.cpp", 1, 1);
    SUCCEED();  // reaching here means the reporters did not recurse without end
}

TEST(LibraryOutput, ReallocArrayKeepsLeadingElements) {
    int* a = static_cast<int*>(ReallocArray(0, nullptr, 3, sizeof(int)));
    ASSERT_NE(a, nullptr);
    a[0] = 1, a[1] = 2, a[2] = 3;
    // The old count comes first and the new one third. The result replaces the pointer because
    // growing may move the block.
    a = static_cast<int*>(ReallocArray(3, a, 5, sizeof(int)));
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    a = static_cast<int*>(ReallocArray(5, a, 2, sizeof(int)));
    EXPECT_EQ(a[1], 2);
    EXPECT_EQ(ReallocArray(2, a, 0, sizeof(int)), nullptr);
}

TEST(LibraryOutputDeathTest, MessageToMissingFolderEndsProcess) {
    // The statement runs in a child process, so its exit with code 1 does not end the test run.
    // The expected text is matched against the child's stderr.
    EXPECT_EXIT(OutputMessage("src", 9, "/nonexistent-folder/err.txt", "x"), ::testing::ExitedWithCode(1),
                "Error opening output file");
}

}  // namespace
