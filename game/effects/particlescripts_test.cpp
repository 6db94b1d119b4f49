// The particle script list file: slots by line, names cut as the list file
// gives them, and the lines that fill no slot.
#include "game/effects/particlescripts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/effects/definitionfiles_write.h"
#include "game/foundation/datawarning.h"
#include "game/shell/config/settings.h"

namespace {

// Checks the list loader against real files in a temporary data folder, and the script parser
// against text in memory. The fixture points the global data folder setting at a fresh folder
// holding three small scripts, and afterwards frees the table and restores the setting, since both
// are shared by the whole process. List tests write "scripts.txt", load it and compare slots and
// problems; parser tests go through Parsed and need no files. The list writer is tested beside the
// reader because its output must read back unchanged.
class ParticleScriptsTest : public ::testing::Test {
protected:
    std::string dir;
    // Taken when the fixture is constructed, before SetUp overwrites the setting.
    std::string savedData = g_Settings.data_directory;
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/qel_pscripts_XXXXXX";
        dir = mkdtemp(tmpl);
        // List lines give bare file names, which are found through this setting.
        std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s", dir.c_str());
        vClearDataWarnings();
        // One event per script, so that a parsed record can be told from a default one by its
        // event count.
        for (const char* f : {"small.txt", "big.txt", "smoke.txt"}) Write(f, "event 0 [ type = 0 ]\n");
    }
    void TearDown() override {
        FreeParticleScripts();
        std::snprintf(g_Settings.data_directory, sizeof g_Settings.data_directory, "%s", savedData.c_str());
        vClearDataWarnings();
        // Runs after the table is freed and the setting no longer names this folder.
        std::filesystem::remove_all(dir);
    }
    void Write(const std::string& file, const std::string& text) { std::ofstream(dir + "/" + file) << text; }
    // "-" stands for an empty slot, so one string comparison covers both the name and the missing
    // record.
    static std::string Slot(int i) {
        return ParticleScriptTable[i] ? ParticleScriptTable[i]->acFileName : std::string("-");
    }
};

TEST_F(ParticleScriptsTest, WrittenListFillsASlotPerLine) {
    std::vector<ParticleScriptListLine> lines = {{"expl_small", "small.txt"}, {"expl_big", "big.txt"},
                                                 {"smoke", "smoke.txt"},      {"again", "small.txt"}};
    std::string why;
    // Goes through the writer rather than Write, so this is a round trip: what bWriteScriptList
    // puts out must load without a problem.
    ASSERT_TRUE(bWriteScriptList((dir + "/scripts.txt").c_str(), lines, why)) << why;
    LoadParticleScripts();
    EXPECT_TRUE(ParticleScripts_Problems().empty());
    EXPECT_EQ(Slot(0), "small.txt");
    EXPECT_EQ(Slot(1), "big.txt");
    EXPECT_EQ(Slot(2), "smoke.txt");
    // Naming a file twice is allowed; each line gets a record of its own, so freeing the table
    // deletes no record twice.
    EXPECT_EQ(Slot(3), "small.txt");
    EXPECT_EQ(Slot(4), "-");
    const ParticleScriptRecord& r = *ParticleScriptTable[0];
    EXPECT_EQ(r.iSystemCount, 0);
    EXPECT_EQ(r.iEventCount, 1);
    // -1 at both ends means that the script sets no loop.
    EXPECT_EQ(r.fLoopStart, -1.0f);
    EXPECT_EQ(r.fLoopEnd, -1.0f);
    FreeParticleScripts();
    for (ParticleScriptRecord* record : ParticleScriptTable) EXPECT_EQ(record, nullptr);
}

TEST_F(ParticleScriptsTest, LinesThatNameNoUsableFileUseTheirSlotAndStayEmpty) {
    Write("scripts.txt",
          "a small.txt\n"                 // 0
          "nofilename\n"                  // 1: no separator
          "b\t \tbig.txt\n"               // 2: tab, then blanks skipped
          "c missing.txt\n"               // 3: no such file
          "d ..\\small.txt\n"             // 4: outside the folder
          "e " + std::string(40, 'n') + "\n"  // 5: too long a name
          "f smoke.txt\r\n"               // 6: CR LF
          "g smoke.txt");                 // 7: a last line without a break keeps its whole name
    // Slots 0, 2, 6 and 7 fill. The refused lines between them do not move later names up.
    EXPECT_EQ(ParticleScripts_iLoadList((dir + "/scripts.txt").c_str()), 4);
    const std::vector<std::string> expected = {"small.txt", "-", "big.txt", "-", "-", "-", "smoke.txt", "smoke.txt"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Slot(i), expected[size_t(i)]) << i;
    const std::vector<std::string>& problems = ParticleScripts_Problems();
    ASSERT_EQ(problems.size(), 4u);
    EXPECT_NE(problems[0].find("scripts.txt line 2"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("line 4"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("line 5"), std::string::npos) << problems[2];
    EXPECT_NE(problems[3].find("line 6"), std::string::npos) << problems[3];
}

TEST_F(ParticleScriptsTest, BoundsOfTheListAreKept) {
    std::string text;
    // Makes 259 lines, three more than there are slots.
    for (int i = 0; i < kParticleScriptSlots + 3; ++i) text += "s" + std::to_string(i) + " small.txt\n";
    Write("scripts.txt", text);
    EXPECT_EQ(ParticleScripts_iLoadList((dir + "/scripts.txt").c_str()), kParticleScriptSlots);
    ASSERT_EQ(ParticleScripts_Problems().size(), 1u);
    EXPECT_NE(ParticleScripts_Problems()[0].find("line 257"), std::string::npos);
    // A line of more than 255 characters, and a file holding a zero byte.
    Write("scripts.txt", "a small.txt\nb " + std::string(300, 'x') + "\nc big.txt\n");
    // The long line still takes slot 1, which is why "big.txt" is expected in slot 2.
    EXPECT_EQ(ParticleScripts_iLoadList((dir + "/scripts.txt").c_str()), 2);
    EXPECT_EQ(Slot(2), "big.txt");
    Write("scripts.txt", std::string("a small.txt\nb big", 17) + '\0' + "\n");
    EXPECT_EQ(ParticleScripts_iLoadList((dir + "/scripts.txt").c_str()), 0);
    // One problem, not two: each load clears the reports of the load before.
    ASSERT_EQ(ParticleScripts_Problems().size(), 1u);
    EXPECT_NE(ParticleScripts_Problems()[0].find("line 2: refused"), std::string::npos);
    // A missing list leaves every slot empty and says nothing.
    std::filesystem::remove(dir + "/scripts.txt");
    EXPECT_EQ(ParticleScripts_iLoadList((dir + "/scripts.txt").c_str()), 0);
    EXPECT_TRUE(ParticleScripts_Problems().empty());
    EXPECT_EQ(Slot(0), "-");
}

TEST_F(ParticleScriptsTest, ListNamesAreCutAsTheListGivesThem) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
    };
    // The name runs to the end of the line, so "b c" keeps its inner space. In the last case the
    // space is chosen over the earlier tab, which makes "a\tb" the label.
    const Case cases[] = {{"a b", true, "b"},        {"a  \t b c", true, "b c"}, {"a\tb", true, "b"},
                          {"ab", false, ""},         {"a ", false, ""},          {"a\tb c", true, "c"}};
    for (const Case& c : cases) {
        std::string name;
        EXPECT_EQ(bParticleScriptListName(c.line, name), c.ok) << c.line;
        // A refused line must also leave the name empty, not holding an earlier value.
        EXPECT_EQ(name, c.name) << c.line;
    }
}

TEST_F(ParticleScriptsTest, WriterRefusesLinesTheReaderWouldMisread) {
    std::string text, why;
    // With a space in the label the line would be "a b small.txt", and the reader would take "b
    // small.txt" as the name.
    EXPECT_FALSE(bScriptListText({{"a b", "small.txt"}}, text, why));
    // 32 characters is one more than a name may have; the 257 lines below are one more than the
    // table has slots.
    EXPECT_FALSE(bScriptListText({{"a", std::string(32, 'x')}}, text, why));
    EXPECT_FALSE(bScriptListText(std::vector<ParticleScriptListLine>(257, {"a", "b"}), text, why));
    ASSERT_TRUE(bScriptListText({{"a", "b.txt"}}, text, why)) << why;
    // The writer ends lines with CR LF, and the reader drops both characters.
    EXPECT_EQ(text, "a b.txt\r\n");
}

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns a record. The text is printed to tell which script went wrong.
ParticleScriptRecord Parsed(const std::string& text, int expected = 1) {
    ParticleScriptRecord r;
    EXPECT_EQ(ParseParticleScriptText(text, r), expected) << text;
    return r;
}

TEST(ParticleScriptParse, DeclarationsAndEventsTakeTheirRanges) {
    const ParticleScriptRecord r = Parsed(
        "# two systems\n"
        "size = 2 ~ 4, loop = 4 ~ 2 # a comment after a statement\n"
        "particle 2 [ type = 3, object = 7.9 ]\n"
        "event 5 ~ 2 [ ]\n"
        "event 1 ~ 6 [ type = 4, particle = 2 ~ 0, count = 1 ~ 3.7, param1 = size * 10, x = -(1 + 1) ~ 5 / 2,\n"
        "  vx = 3 ~ 1 # inside brackets too ]\n"
        "  , frequency = .5 ]\n");
    // Declaring only system 2 makes three systems; 0 and 1 keep their defaults.
    ASSERT_EQ(r.iSystemCount, 3);
    ASSERT_EQ(r.aSystems.size(), 3u);
    EXPECT_EQ(r.aSystems[0].iType, 0);
    EXPECT_EQ(r.aSystems[1].iObject, 0);
    EXPECT_EQ(r.aSystems[2].iType, 3);
    // Whole-number properties drop the fraction: 7.9 becomes 7, and the count's 3.7 below becomes
    // 3.
    EXPECT_EQ(r.aSystems[2].iObject, 7);
    ASSERT_EQ(r.iEventCount, 2);
    // An event without properties: the defaults; its end raised to its start.
    const ParticleScriptEvent& a = r.aEvents[0];
    // Events stay in file order and are not sorted by time, so the one starting at 5 comes before
    // the one starting at 1.
    EXPECT_EQ(a.afTime[0], 5.0f);
    EXPECT_EQ(a.afTime[1], 5.0f);
    EXPECT_EQ(a.aiType[1], 0);
    EXPECT_EQ(a.aiCount[0], 1);
    EXPECT_EQ(a.afParam1[1], 0.0f);
    EXPECT_EQ(a.afParam4[0], 1.0f);
    EXPECT_EQ(a.afFrequency[1], 1.0f);
    const ParticleScriptEvent& b = r.aEvents[1];
    EXPECT_EQ(b.aiType[0], 4);
    // A range written backwards is put in order: 2 ~ 0 is stored as 0 and 2, and vx = 3 ~ 1 as 1
    // and 3.
    EXPECT_EQ(b.aiParticle[0], 0);
    EXPECT_EQ(b.aiParticle[1], 2);
    EXPECT_EQ(b.aiCount[0], 1);
    EXPECT_EQ(b.aiCount[1], 3);
    // A global holding a range is read as its middle: size = 2 ~ 4 gives 3, and 3 * 10 is 30 at
    // both ends.
    EXPECT_EQ(b.afParam1[0], 30.0f);
    EXPECT_EQ(b.afParam1[1], 30.0f);
    EXPECT_EQ(b.afX[0], -2.0f);
    EXPECT_EQ(b.afX[1], 2.5f);
    EXPECT_EQ(b.afVx[0], 1.0f);
    EXPECT_EQ(b.afVx[1], 3.0f);
    EXPECT_EQ(b.afFrequency[0], 0.5f);
    // The two events end at 5 and 6, and the later end is the finish time.
    EXPECT_EQ(r.fFinishTime, 6.0f);
    EXPECT_EQ(r.fLoopStart, 2.0f);
    EXPECT_EQ(r.fLoopEnd, 4.0f);
    // The loop starts at 2, and event 0, starting at 5, is already past that.
    EXPECT_EQ(r.iLoopEvent, 0);
}

TEST(ParticleScriptParse, LoopKeepGoingAndGlobalsNamedLikeProperties) {
    ParticleScriptRecord r = Parsed("loop = 9, keepgoing = 1.7\nevent 1 [ ]\nevent 3 [ ]\n");
    // No event starts after 9, so the index is the event count, 2. With the loop at 2 below, event
    // 1 at time 3 is the first one past it.
    EXPECT_EQ(r.iLoopEvent, 2);
    EXPECT_EQ(r.iKeepGoing, 1);
    r = Parsed("loop = 2\nevent 1 [ ]\nevent 3 [ ]\n");
    EXPECT_EQ(r.iLoopEvent, 1);
    // A global "x" is reset by every event's defaults and changed by its
    // assignments; "Count" is an ordinary name, "particle" a keyword.
    r = Parsed("x = 5\nevent 0 [ y = x ]\nevent 1 [ x = 2 ]\nCount = 3\nevent 2 [ z = x ]\n");
    EXPECT_EQ(r.aEvents[0].afY[0], 0.0f);
    EXPECT_EQ(r.aEvents[2].afZ[0], 0.0f);
    // Keywords are matched by case, so "Particle" can be a global and supply the event's time.
    r = Parsed("Particle = 2\nevent Particle [ ]\n");
    EXPECT_EQ(r.aEvents[0].afTime[0], 2.0f);
    // Files without events parse and have none.
    r = Parsed("particle 0 [ ]\n");
    EXPECT_EQ(r.iEventCount, 0);
    EXPECT_TRUE(r.aEvents.empty());
    EXPECT_EQ(r.fLoopStart, -1.0f);
}

TEST(ParticleScriptParse, FailingStatementsFailTheFile) {
    std::string globals;
    // g0 to g30 are 31 names, one more than fit beside the two built-in globals.
    for (int i = 0; i < 31; ++i) globals += "g" + std::to_string(i) + " = 1\n";
    std::string events;
    for (int i = 0; i < 257; ++i) events += "event " + std::to_string(i) + " [ ]\n";
    const std::string cases[] = {
        "particle 16 [ ]",        "particle -1 [ ]",         "particle 0 [ type = 1 / 0 ]",
        "event 1 / (2 - 2) [ ]",  "event 0 [ particle = particle ]",
        "x = 1 $",                "event 0 [ x = 1",         "event 0 [ type 1 ]",
        "[ ]",                    "particle 1e5 [ ]",        "event 0 [ x = (1 + 2 ]",
        globals,                  events,
    };
    for (const std::string& text : cases) {
        const ParticleScriptRecord r = Parsed(text, 0);
        // Failure must reset the record even when earlier statements were good, as with the 257
        // events, where 256 came before the failing one.
        EXPECT_EQ(r.iSystemCount, 0);
        EXPECT_EQ(r.iEventCount, 0);
        EXPECT_TRUE(r.aEvents.empty() && r.aSystems.empty());
        EXPECT_EQ(r.fLoopStart, -1.0f);
        EXPECT_EQ(r.fLoopEnd, -1.0f);
    }
    // 30 globals of the file's own beside "loop" and "keepgoing", and 256
    // events, still parse.
    globals.resize(globals.rfind("g30"));
    EXPECT_EQ(Parsed(globals).iEventCount, 0);
    // Leaves events 0 to 255, exactly the 256 allowed.
    events.resize(events.rfind("event 256"));
    EXPECT_EQ(Parsed(events).iEventCount, 256);
}

TEST_F(ParticleScriptsTest, AFileThatDoesNotParseLeavesItsSlotEmpty) {
    // The highest system number is 15, so 99 fails the script.
    Write("bad.txt", "particle 99 [ ]\n");
    Write("scripts.txt", "a small.txt\nb bad.txt\n");
    EXPECT_EQ(ParticleScripts_iLoadList((dir + "/scripts.txt").c_str()), 1);
    EXPECT_EQ(Slot(1), "-");
    ASSERT_EQ(ParticleScripts_Problems().size(), 1u);
    EXPECT_NE(ParticleScripts_Problems()[0].find("line 2"), std::string::npos);
    ASSERT_NE(ParticleScriptTable[0], nullptr);
    EXPECT_EQ(ParticleScriptTable[0]->iEventCount, 1);
}

}  // namespace
