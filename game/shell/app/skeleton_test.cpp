// The walking skeleton end to end: the game binary runs headless in a scratch
// folder, and the settings, folders and exit codes are checked from outside.
#include "game/foundation/big_file.h"
#include "game/shell/app/program_run_test_support.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using programrun::readFile;
using programrun::RunResult;

// The stream is a temporary, so the file is flushed and closed before the function returns and a
// game started next sees all of it. An existing file is replaced.
void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// Each test gets its own scratch tree. The game works in "work", while the captured output and the
// lock folder lie beside it, so a test can look at "work" and see just what the game and the test
// itself put there.
class SkeletonRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qelrunXXXXXX";
        dir = mkdtemp(tmpl);
        lockDir = dir / "lock";
        fs::create_directories(lockDir);
        work = dir / "work";
        fs::create_directories(work / "qeldata");  // the game starts only beside its data folder
        qel = programrun::programsDir() / "qel";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Starts the game in "work" and hands back its exit code and output. The lock folder goes in
    // first and the caller's variables follow it. A later run in the same test uses the same
    // output.txt.
    RunResult run(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
        std::vector<std::string> all{"QEL_LOCK_DIR=" + lockDir.string()};
        all.insert(all.end(), env.begin(), env.end());
        return programrun::run(work, qel, args, all, dir / "output.txt");
    }

    fs::path dir, lockDir, work, qel;
};

// A settings file that names only a few keys must come back with the user's comment, the unknown
// section and the given width intact, and with the missing defaults added. The five test frames
// are what ends the run.
TEST_F(SkeletonRun, RunsFramesClosesItselfAndWritesUserSettingsBack) {
    writeFile(work / "QEL.INI",
              "; my own notes\n[Custom]\nmykey=42\n[Debug]\nnum_test_frames=5\nstuffout_on=1\n[Video]\nscreen_width=800\n");
    RunResult r = run({});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string ini = readFile(work / "QEL.INI");
    EXPECT_NE(ini.find("; my own notes"), std::string::npos) << ini;
    EXPECT_NE(ini.find("mykey=42"), std::string::npos) << ini;
    EXPECT_NE(ini.find("screen_width=800"), std::string::npos) << ini;
    // The file gave a width but no height, so 480 can only be the default the game filled in.
    EXPECT_NE(ini.find("screen_height=480"), std::string::npos) << ini;
    EXPECT_NE(ini.find("[Audio]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("game_in_background=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("fe_play_movies=1"), std::string::npos) << ini;
    // Not every setting is written back: this key has to stay out of a file that did not mention
    // it.
    EXPECT_EQ(ini.find("sounds_debug"), std::string::npos) << ini;
    // SetUp makes qeldata alone, so these folders must come from the game.
    for (const char* folder : {"qeldata/tmp", "qeldata/players", "qeldata/scenarios/headers"})
        EXPECT_TRUE(fs::is_directory(work / folder)) << folder;
    // The trace file is asked for by stuffout_on=1 in the settings above. SceneInit and SceneEnd
    // in it show that the scene was both set up and taken down.
    std::string stuff = readFile(work / "stuff.txt");
    EXPECT_NE(stuff.find("SceneInit In"), std::string::npos) << stuff;
    EXPECT_NE(stuff.find("SceneInit Out"), std::string::npos);
    EXPECT_NE(stuff.find("SceneEnd Out"), std::string::npos);
}

// With no file to hold a frame count, the environment has to limit the run. The file read
// afterwards is one the game made itself.
TEST_F(SkeletonRun, WithoutSettingsFileEveryDefaultApplies) {
    RunResult r = run({}, {"QEL_HEADLESS_FRAMES=3"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string ini = readFile(work / "QEL.INI");
    EXPECT_NE(ini.find("screen_width=640"), std::string::npos) << ini;
    EXPECT_NE(ini.find("bit_depth=16"), std::string::npos) << ini;
}

// An ordinary run would add its defaults to this file, as the first test shows. In game mode 1 the
// comparison is of the whole text, so even a reordered or added line fails it.
TEST_F(SkeletonRun, EditorModeLeavesSettingsFileUntouched) {
    const std::string original = "[Debug]\nnum_test_frames=4\n";
    writeFile(work / "QEL.INI", original);
    RunResult r = run({"+game_mode", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(readFile(work / "QEL.INI"), original);
}

// The program's own command line: the usage on request, every wrong argument
// named and refused before anything is touched.
TEST_F(SkeletonRun, CommandLineIsCheckedBeforeAnythingRuns) {
    const std::string original = "[Debug]\nnum_test_frames=4\n";
    writeFile(work / "QEL.INI", original);
    RunResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find("usage: qel"), std::string::npos) << help.output;
    // "named" is the piece of the message that must appear, so a refusal for the wrong reason
    // fails as well. The cases cover values out of range, values that are no number, options
    // without their value, and stray words before or after a valid option.
    struct Case {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"+game_mode", "7"}, "+game_mode 7"},
        {{"+game_mode", "-1"}, "+game_mode -1"},
        {{"+game_mode", "abc"}, "+game_mode abc"},
        {{"+game_mode"}, "+game_mode needs"},
        {{"+game_mode", "1", "extra"}, "unknown argument extra"},
        {{"--windowed"}, "unknown argument --windowed"},
        {{"x", "+game_mode", "1"}, "unknown argument x"},
        {{"+config"}, "+config needs"},
    };
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        // Exit code 2 marks a refused argument; a launch that was accepted but could not start
        // gives 1 in the launch file test further down.
        EXPECT_EQ(r.exitCode, 2) << c.named << "\n" << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
    }
    EXPECT_EQ(readFile(work / "QEL.INI"), original);
    // The first test shows that a normal start creates this folder, so its absence means none of
    // the refused runs got that far.
    EXPECT_FALSE(fs::exists(work / "qeldata/tmp"));
}

// A hand-edited QEL.INI: every value the game cannot use is named with what
// it uses instead, and a negative frame count does not keep a run alive.
TEST_F(SkeletonRun, UnusableSettingsAreNamedAndTheRunStillEnds) {
    // One value lies below its range, one is too large for 32 bits, one is no number and one is a
    // negative frame count. The messages must quote the text as typed, which a value already cut
    // down to an int could not do.
    writeFile(work / "QEL.INI",
              "[Video]\nscreen_width=-5\nscreen_height=99999999999\nbit_depth=nan\n[Debug]\nnum_test_frames=-1\n");
    // The settings' frame count falls back to 0, so the limit of 5 given here is the one that must
    // end the run.
    RunResult r = run({}, {"QEL_HEADLESS_FRAMES=5"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("5 frames, then it ends"), std::string::npos) << r.output;
    for (const char* said : {"[Video] screen_width=-5 is outside 320 to 16384: 640 is used",
                             "[Video] screen_height=99999999999 is outside 200 to 16384: 480 is used",
                             "[Video] bit_depth=nan is not a whole number: 16 is used",
                             "[Debug] num_test_frames=-1 is outside 0 to 2147483647: 0 is used"})
        EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
    // The replacements are saved too, so the next start no longer meets the bad values.
    const std::string ini = readFile(work / "QEL.INI");
    for (const char* kept : {"screen_width=640", "screen_height=480", "bit_depth=16"})
        EXPECT_NE(ini.find(kept), std::string::npos) << kept << "\n" << ini;

    // The overlays stay dark in the game's profile, and the run says why.
    writeFile(work / "QEL.INI", "[Settings]\ngame_mode=2\n[Debug]\nnum_test_frames=2\nflag_fps=1\nflag_infobar=1\n");
    RunResult profile = run({});
    ASSERT_EQ(profile.exitCode, 0) << profile.output;
    for (const char* said : {"[Debug] flag_fps=1 is switched off by [Settings] game_mode=2",
                             "[Debug] flag_infobar=1 is switched off by [Settings] game_mode=2"})
        EXPECT_NE(profile.output.find(said), std::string::npos) << said << "\n" << profile.output;

    // A frame count in the environment is a number of frames, or refused.
    for (const char* frames : {"-1", "abc", "5x", ""}) {
        // "5x" matters most here: a parser that stops at the first letter would take it for 5 and
        // run.
        RunResult bad = run({}, {std::string("QEL_HEADLESS_FRAMES=") + frames});
        EXPECT_EQ(bad.exitCode, 2) << frames << "\n" << bad.output;
        EXPECT_NE(bad.output.find(std::string("QEL_HEADLESS_FRAMES=") + frames + " is not a frame count"),
                  std::string::npos)
            << bad.output;
    }
}

// A network game cannot start yet: the launch says so and fails.
TEST_F(SkeletonRun, ALaunchFileThatCannotStartFailsWithANonZeroCode) {
    // The game runs in "work", so the bare file name in the arguments below finds this file.
    writeFile(work / "launch.txt", "player=1\n");
    RunResult r = run({"+config", "launch.txt"});
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("error starting networking"), std::string::npos) << r.output;
}

// Outside the folder that holds the data the game says so, fails and
// creates nothing, every time.
TEST_F(SkeletonRun, MissingDataFolderStopsTheGameAndCreatesNothing) {
    fs::remove_all(work / "qeldata");
    // The second pass proves that the first left nothing behind that would change the answer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RunResult r = run({});
        EXPECT_NE(r.exitCode, 0) << r.output;
        // The path is made canonical because the temporary folder may be reached through a
        // symbolic link, while the message gives the resolved path.
        EXPECT_NE(r.output.find("The data folder qeldata is missing from " + fs::canonical(work).string()),
                  std::string::npos)
            << r.output;
        // No path in the output may carry a backslash separator.
        EXPECT_EQ(r.output.find('\\'), std::string::npos) << r.output;
        EXPECT_TRUE(fs::is_empty(work)) << "attempt " << attempt;
    }
}

// Without a frame limit in the settings or the environment a headless run
// ends by itself; SIGTERM and Ctrl+C end an unbounded one the normal way,
// with the settings saved.
TEST_F(SkeletonRun, HeadlessRunsEndByThemselvesAndOnSignals) {
    // Neither the settings nor the environment gives a limit here, so the 120 frames are the
    // game's own bound for headless runs.
    RunResult bounded = run({});
    ASSERT_EQ(bounded.exitCode, 0) << bounded.output;
    EXPECT_NE(bounded.output.find("120 frames, then it ends"), std::string::npos) << bounded.output;
    EXPECT_NE(readFile(work / "QEL.INI").find("[Video]"), std::string::npos);
    for (int sig : {SIGTERM, SIGINT}) {
        // Removed before each signal, so that the [Video] section found afterwards was saved by
        // this run and not by an earlier one.
        fs::remove(work / "QEL.INI");
        // A file for each signal: with a shared one the wait below could find the previous run's
        // start-up line and send the signal too early.
        const fs::path out = dir / ("signal" + std::to_string(sig) + ".txt");
        // Started without the fixture's run(), which returns only once the game has ended, so the
        // lock folder has to be passed by hand. A frame count of 0 means no limit.
        const pid_t pid = programrun::start(work, qel, {}, {"QEL_LOCK_DIR=" + lockDir.string(), "QEL_HEADLESS_FRAMES=0"},
                                            out);
        // Once the game runs its frames (its start-up line is out), the signal.
        for (int i = 0; i < 1200 && readFile(out).find("until it is stopped") == std::string::npos; ++i) usleep(50000);
        // The loop above polls up to 1200 times at 50 ms, about a minute, for the start-up line.
        // The extra half second lets the game get from that line into its frames.
        usleep(500000);
        kill(pid, sig);
        RunResult r = programrun::finish(pid, out, 60);
        // A process killed by the signal's default action would not exit with 0, so this shows
        // that the game handled it.
        EXPECT_EQ(r.exitCode, 0) << "signal " << sig << "\n" << r.output;
        EXPECT_NE(readFile(work / "QEL.INI").find("[Video]"), std::string::npos) << "signal " << sig;
    }
}

// The timed frame tool reads these: one line per drawn frame, the frame's
// processor time (thread, process) and its overlay pass's within it.
TEST_F(SkeletonRun, FrameTimesGiveEveryFrameAndItsOverlayPass) {
    // Both overlays are switched on so that the overlay pass has something to draw.
    writeFile(work / "QEL.INI", "[Debug]\nnum_test_frames=6\nflag_fps=1\nflag_infobar=1\n");
    const fs::path times = dir / "times.txt";
    RunResult r = run({}, {"QEL_FRAME_TIMES=" + times.string()});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::istringstream in(readFile(times));
    int lines = 0;
    unsigned long long frameThread, frameProcess, overlayThread, overlayProcess;
    // The loop takes four numbers at a time and stops at the end of the text or at the first thing
    // that is no number.
    while (in >> frameThread >> frameProcess >> overlayThread >> overlayProcess) {
        ++lines;
        EXPECT_GT(frameThread, 0u);
        // The overlay pass is timed inside the frame, so its share can equal the frame's time but
        // not exceed it.
        EXPECT_LE(overlayThread, frameThread);
        EXPECT_LE(overlayProcess, frameProcess);
    }
    // Running out of text sets eof, whereas a stray word stops the loop with text still left. A
    // last line cut short also reaches eof, but then the count of lines below is too small.
    EXPECT_TRUE(in.eof()) << "a line that is not four numbers";
    EXPECT_EQ(lines, 6);
}

TEST_F(SkeletonRun, SecondCopyStopsBeforeTouchingAnything) {
    writeFile(work / "QEL.INI", "[Debug]\nnum_test_frames=4\n");
    // The test plays the first copy by taking the lock itself. An flock belongs to the open file,
    // so the game, opening the same path anew, is refused.
    int fd = open((work / "qellock.lock").c_str(), O_CREAT | O_RDWR, 0600);  // the lock lives in the working folder
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    RunResult r = run({});
    // Closing releases the lock, so it must wait until the run is over.
    close(fd);
    // Finding another copy is reported as an error in the output, yet the exit code stays 0.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.output.find("QEL is already running"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("QEL error"), std::string::npos) << r.output;
    // Neither folders nor settings may change, since the copy that is running may be using them.
    EXPECT_FALSE(fs::exists(work / "qeldata/tmp"));
    EXPECT_EQ(readFile(work / "QEL.INI"), "[Debug]\nnum_test_frames=4\n");
}

TEST_F(SkeletonRun, FailedDeviceShowsMessageAndExitsNonZero) {
    writeFile(work / "QEL.INI", "[Debug]\nnum_test_frames=4\n");
    // Makes the device fail on purpose, so the failure path can be tested on any machine.
    RunResult r = run({}, {"QEL_GFX_FAIL=all"});
    EXPECT_NE(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("3D device"), std::string::npos) << r.output;
}

TEST_F(SkeletonRun, GarbageSettingsFileStartsWithDefaults) {
    // Puts control characters, an unclosed section, a word and an overlong number for values, a
    // 2000-character path, a key without a name and a section without one into a single file. The
    // frame count sits under an intact [Debug] heading, so the run can still end by itself.
    std::string junk = "\x01\x02garbage line\n[Video\nscreen_width=abc\nbit_depth=99999999999999999999\n[Debug]\n"
                       "num_test_frames=3\n[Audio]\nSoundDirectory=" +
                       std::string(2000, 'x') + "\n=novalue\n[]\n";
    writeFile(work / "QEL.INI", junk);
    RunResult r = run({});
    // Surviving the file is all that is asked; which values were chosen is not checked here.
    EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST_F(SkeletonRun, OutOfRangeSettingsAndMissingDataAreNamedInTheTraceFiles) {
    // The volume is the largest 32-bit int, far outside 0 to 127. The data folder is empty, which
    // brings the message about the races archive.
    writeFile(work / "QEL.INI", "[Debug]\nnum_test_frames=3\nstuffout_on=1\n[Audio]\nsound_music_volume=2147483647\n");
    RunResult r = run({});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string stuff = readFile(work / "stuff.txt");
    // Each message must reach both places, the trace file and the program's output, so that a
    // player without tracing sees it too.
    for (const char* said : {"sound_music_volume=2147483647 is outside 0 to 127: 127 is used", "races archive"}) {
        EXPECT_NE(stuff.find(said), std::string::npos) << said << "\n" << stuff;
        EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
    }
    // The corrected volume is saved, not the one that was read.
    EXPECT_NE(readFile(work / "QEL.INI").find("sound_music_volume=127"), std::string::npos);
}

TEST_F(SkeletonRun, UnreadableScenarioIsSkippedByTheHeaderCache) {
    writeFile(work / "QEL.INI", "[Debug]\nnum_test_frames=3\n");
    fs::create_directories(work / "qeldata/scenarios");
    writeFile(work / "qeldata/scenarios/broken.scn", "not an archive");
    writeFile(work / "qeldata/scenarios/headers/stale.ohd", "old");
    RunResult r = run({});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_FALSE(fs::exists(work / "qeldata/scenarios/headers/stale.ohd"));
}

// The cache is emptied again when the program ends (the save-game header
// folder is the same folder), so the run's messages tell which bundles it read.
TEST_F(SkeletonRun, HeaderCacheReadsRealBundlesAndSkipsBrokenOnes) {
    writeFile(work / "QEL.INI", "[Debug]\nnum_test_frames=3\nstuffout_on=1\n");
    fs::path src = dir / "src";
    fs::create_directories(src);
    // One small source file for each extension of a scenario, all under the same base name, which
    // is what the packer is given below.
    for (const char* ext : kScenarioExtensions) writeFile(src / (std::string("duel.") + ext), std::string("data of ") + ext);
    fs::create_directories(work / "qeldata/scenarios");
    // An ASSERT, because without a real bundle the rest of the test would prove nothing.
    ASSERT_TRUE(BigFile_bPackScenario((src / "duel").c_str(), (work / "qeldata/scenarios/Duel.scn").c_str()));
    writeFile(work / "qeldata/scenarios/broken.scn", "not an archive");
    RunResult r = run({});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The broken bundle is named, while the good one must not appear in the output at all: silence
    // is how the test knows it was read.
    EXPECT_NE(r.output.find("scenario broken.scn: its header cannot be read; left out"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Duel.scn"), std::string::npos) << r.output;
    EXPECT_NE(readFile(work / "stuff.txt").find("SceneInit Out"), std::string::npos);
}

// In the x87 layout bits 8 and 9 hold the precision and bits 10 and 11 the rounding. Without the
// check the result is 0x007F whatever was in force: single precision, round to nearest, all six
// exceptions masked. With it, 0x0032 leaves invalid operation, division by zero and overflow
// unmasked.
TEST(ControlWord, ProgramWordFromTheWordInForce) {
    struct Case {
        WORD current;
        bool check;
        WORD expected;
    } cases[] = {{0x027F, false, 0x007F}, {0x037F, false, 0x007F}, {0x027F, true, 0x0032}, {0x0C40, false, 0x007F}};
    for (const auto& c : cases) EXPECT_EQ(App_wProgramFPUWord(c.current, c.check), c.expected) << c.current;
}

// Calls the parser directly, without starting the game. A line that begins with another word, or
// names mode 7, leaves the defaults here; the program's own argument check refuses both earlier,
// as the command line test above shows.
TEST(CommandLine, OnlyTheStartOfTheLineCounts) {
    struct Case {
        const char* line;
        int gameMode;
        int editor;
        int loadMenu;
        int frozen;
        int windowFrame;
        bool autoUpdate;
    } cases[] = {
        {"", 2, 0, 1, 0, 0, false},
        {"+game_mode 1", 1, 1, 0, 1, 1, false},
        {"+game_mode 2", 2, 0, 1, 0, 0, false},
        {"+game_mode 7", 2, 0, 1, 0, 0, false},
        {"x +game_mode 1", 2, 0, 1, 0, 0, false},
        {"+autoupdate", 2, 0, 1, 0, 0, true},
    };
    for (const auto& c : cases) {
        // The settings are globals shared by all cases, so what an editor case changes is put back
        // first. The mode, editor, menu and pause fields are not reset: the case after the editor
        // one expects 0, 1 and 0 again, so the call must write them every time.
        g_Settings.Video.bWindowFrame = 0;
        g_Settings.Video.flag_fullscreen = 1;
        g_Settings.Audio.flag_override_all_audio = 0;
        bAutoUpdate = false;
        ASSERT_TRUE(App_bApplyCommandLine(c.line));
        EXPECT_EQ(g_Settings.game_mode, c.gameMode) << c.line;
        EXPECT_EQ(g_Settings.Scenario.flag_scenario_edit_mode, c.editor) << c.line;
        EXPECT_EQ(g_Settings.FrontEnd.load_menu, c.loadMenu) << c.line;
        EXPECT_EQ(g_Settings.bScenarioEditorPause, c.frozen) << c.line;
        EXPECT_EQ(g_Settings.Video.bWindowFrame, c.windowFrame) << c.line;
        EXPECT_EQ(bAutoUpdate, c.autoUpdate) << c.line;
        // Editor mode turns full screen off and silences all audio; the other cases must leave
        // both as they were set above.
        EXPECT_EQ(g_Settings.Video.flag_fullscreen, c.editor ? 0 : 1) << c.line;
        EXPECT_EQ(g_Settings.Audio.flag_override_all_audio, c.editor) << c.line;
    }
    EXPECT_FALSE(App_bApplyCommandLine("+config launch.txt"));  // networking cannot start yet
}

}  // namespace
