// The movie script: commands recorded at the frame they were posted and run
// when the script steps over it, the end two frames short of the last
// command, frame changes that keep equal frames in order, the pause word,
// the settings snapshots around playback, the random-state item, and the
// ".mvs" file: byte goldens both ways, the settings block found from the
// data, older snapshot versions, and crafted files refused whole.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/foundation/bytebuffer.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/random.h"
#include "game/interface/uiaction.h"
#include "game/scene/motion/missionservices.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"

namespace fs = std::filesystem;

namespace {

// The interface's commands and a world that counts what the script asks.
class MovieScriptTest : public ::testing::Test {
protected:
    class CountingWorld : public MovieWorld {
    public:
        int iCaptures = 0, iRestores = 0, iResets = 0, iFreezes = 0, iThaws = 0, iUpdates = 0;
        cssMovieScript* pScript = nullptr;
        // Writes one small item so that a recorded script has environment text of its own, which
        // the save, reload and random-state tests compare or search.
        bool bCaptureEnvironment(cssStream& block, const std::vector<cssBodyTransform*>&, bool) override {
            ++iCaptures;
            block << " Bodies: " << int32_t(0) << " \n";
            return true;
        }
        bool bRestoreEnvironment(cssStream&) override { return ++iRestores, true; }
        void vResetForScripting(bool) override { ++iResets; }
        // The conditional picks one of two counters as an lvalue, so the increment lands on
        // iFreezes for true and on iThaws for false.
        void vFreezeUntracked(bool freeze) override { ++(freeze ? iFreezes : iThaws); }
        void vWorldUpdate() override {
            ++iUpdates;
            if (pScript) pScript->iStep();
        }
    };

    // The action trace and g_Settings are global, so counts and values from an earlier test would
    // carry over. The trace starts from zero, the settings are saved for TearDown, and the pause
    // is cleared because a pause of 1 would hold each iStep.
    void SetUp() override {
        g_UIActionTrace = stcUIActionTrace{};
        saved.vTake();
        savedScriptV1 = g_Settings.Bodies.flag_script_v1;
        savedEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
        g_Settings.bPause = 0;
    }
    // Puts back what SetUp saved and clears both pause words, which some tests leave set. Removing
    // a directory that was never created does nothing, so tests that write no file need no special
    // case.
    void TearDown() override {
        saved.vRestore();
        g_Settings.Bodies.flag_script_v1 = savedScriptV1;
        g_Settings.Scenario.flag_scenario_edit_mode = savedEditMode;
        g_Settings.bPause = 0;
        g_Settings.bScenarioEditorPause = 0;
        fs::remove_all(dir);
    }

    // The caller owns the command returned. It is normally passed to Record, which deletes it; a
    // test that keeps it must delete it or hand it to an owner.
    static CUIActionFade* Fade(int duration, bool in = false, bool noisy = false) {
        auto* f = new CUIActionFade();
        f->iDuration = duration;
        f->bFadeIn = in ? 1 : 0;
        f->bNoisy = noisy ? 1 : 0;
        return f;
    }
    // Records `posted` at `frame` (posting hands the script a command it then frees).
    static int Record(cssMovieScript& s, CUIAction* posted, int frame) {
        // iAddCommand stores at the script's current frame, so the frame is set first. It stays
        // there afterwards, which is why a test that steps a recording by hand sets iCurrentFrame
        // back to 0.
        s.iCurrentFrame = frame;
        const int index = s.iAddCommand(*posted);
        // The script holds its own copy, or none when it refuses the command, so the posted one is
        // freed here in both cases.
        delete posted;
        return index;
    }
    static std::vector<int> Frames(const cssMovieScript& s) {
        std::vector<int> out;
        for (int i = 0; i < s.iCommandCount(); ++i) out.push_back(s.pCommand(i)->iFrame);
        return out;
    }
    std::string Path(const char* name) {
        fs::create_directories(dir);
        return (dir / name).string();
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the next statement reads it. Binary mode keeps newline bytes inside the data
    // unchanged.
    static void Spit(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    qel::Installed<MovieCommands>::Scope commands{&UI_MovieCommands()};
    CountingWorld world;
    // Declared after world, so it is destroyed first, while the world it points at still exists.
    qel::Installed<MovieWorld>::Scope worldScope{&world};
    stcSettingsSnapshot saved;  // every entry a test changes
    int savedScriptV1 = 0;
    int savedEditMode = 0;
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    fs::path dir = fs::temp_directory_path() / ("qel_movie_" + std::to_string(::getpid()));
};

TEST_F(MovieScriptTest, RecordedCommandsRunWhenTheScriptStepsOverTheirFrame) {
    cssMovieScript s;
    s.vStartRecording();
    EXPECT_EQ(world.iCaptures, 1);
    auto* text = new CUIActionFunkyText();
    text->sText = "first";
    EXPECT_EQ(Record(s, text, 10), 0);
    auto* second = new CUIActionFunkyText();
    second->sText = "second";
    EXPECT_EQ(Record(s, second, 10), 1);  // after the first of the same frame
    // Posted last but at the earliest frame, so it is sorted to the front and returns index 0; the
    // two texts move up to 1 and 2.
    EXPECT_EQ(Record(s, Fade(40), 3), 0);
    EXPECT_EQ(g_UIActionTrace.iFunkyTexts, 0) << "posting does not execute";
    EXPECT_EQ(Frames(s), (std::vector<int>{3, 10, 10}));
    EXPECT_EQ(s.iEndFrame, 10);
    EXPECT_TRUE(s.bModified);

    s.iCurrentFrame = 0;
    // Ten steps run frames 0 to 9: the fade at 3 is executed, while the texts at 10 wait for the
    // eleventh step.
    for (int i = 0; i < 10; ++i) s.iStep();
    EXPECT_EQ(g_UIActionTrace.iFades, 1);
    EXPECT_EQ(g_UIActionTrace.iFunkyTexts, 0);
    s.iStep();  // frame 10
    EXPECT_EQ(g_UIActionTrace.iFunkyTexts, 2);
    EXPECT_EQ(g_UIActionTrace.sLastText, "second") << "equal frames play in posting order";
    EXPECT_EQ(s.iState, kMovieScriptRecording) << "recording never ends by itself";
}

TEST_F(MovieScriptTest, PlaybackEndsTwoFramesShortOfTheLastCommand) {
    cssMovieScript s;
    s.vStartRecording();
    Record(s, Fade(1), 5);
    Record(s, Fade(2), 40);
    Record(s, Fade(3), 41);
    // Record left the current frame at 41; playing starts again from frame 0, as the count of 40
    // steps below shows.
    s.iPlay();
    EXPECT_EQ(world.iFreezes, 1);
    // The limit of 100 steps makes a script that never ends fail the count below instead of
    // hanging the test.
    int steps = 0;
    while (s.iState == kMovieScriptPlaying && steps < 100) s.iStep(), ++steps;
    // The last command is at 41, so the last frame played is 41 - 2 = 39. Frames 0 to 39 make 40
    // steps, and only the fade at 5 lies among them.
    EXPECT_EQ(steps, 40);
    EXPECT_EQ(g_UIActionTrace.iFades, 1) << "the commands at 40 and 41 do not run";
    // Playback that reaches its end also clears the script: its commands are gone, it is untitled
    // again, and the bodies frozen by iPlay are released exactly once.
    EXPECT_EQ(s.iCommandCount(), 0);
    EXPECT_EQ(world.iThaws, 1);
    EXPECT_TRUE(s.bUntitled);
}

TEST_F(MovieScriptTest, ThePauseWordHoldsTheScriptExceptTheNetworkHold) {
    cssMovieScript s;
    s.vStartRecording();
    s.iCurrentFrame = 0;
    g_Settings.bPause = 1;
    EXPECT_EQ(s.iStep(), 1);
    EXPECT_EQ(s.iCurrentFrame, 0);
    // The value 4 is the one tested here that does not hold the script: the step advances the
    // frame from 0 to 1, where the value 1 left it at 0.
    g_Settings.bPause = 4;
    s.iStep();
    EXPECT_EQ(s.iCurrentFrame, 1);
    cssMovieScript idle;
    EXPECT_EQ(idle.iStep(), 0);
}

TEST_F(MovieScriptTest, FrameChangesKeepTheOrderAndNoFrameGoesBelowZero) {
    cssMovieScript s;
    s.vStartRecording();
    for (int f : {2, 10, 12, 20, 22, 30}) Record(s, Fade(f), f);
    // Shifting command 3 (frame 20) to 15 moves it and every later one 5 earlier.
    EXPECT_EQ(s.iShiftFrames(3, 15), 3);
    EXPECT_EQ(Frames(s), (std::vector<int>{2, 10, 12, 15, 17, 25}));
    // A shift past earlier commands re-sorts them; none goes below 0.
    EXPECT_EQ(s.iShiftFrames(2, 0), 0);
    // Moving frame 12 to 0 is a shift of 12, so 12, 15, 17 and 25 become 0, 3, 5 and 13. The
    // earlier commands at 2 and 10 stay put and are merged in by the sort. The index returned
    // follows the shifted command to its new place, here 0.
    EXPECT_EQ(Frames(s), (std::vector<int>{0, 2, 3, 5, 10, 13}));
    EXPECT_EQ(s.iShiftFrames(4, 5), 4);  // frame 10 to 5, after the 5 already there; 13 to 8
    EXPECT_EQ(Frames(s), (std::vector<int>{0, 2, 3, 5, 5, 8}));
    // Commands of one frame keep their list order: one moved from the front stays before them.
    const CUIAction* moved = s.pCommand(0);
    // The frames become 5, 2, 3, 5, 5, 8 and sort to 2, 3, 5, 5, 5, 8. The moved command was ahead
    // of the other fives in the list, so it stays the first of them, at index 2.
    EXPECT_EQ(s.iSetCommandFrame(0, 5), 2);
    EXPECT_EQ(s.pCommand(2), moved);
    // The front command, now the one at frame 2, goes behind all the others to index 5, and the
    // end frame has to follow it to 100.
    EXPECT_EQ(s.iSetCommandFrame(0, 100), 5);
    EXPECT_EQ(s.iEndFrame, 100);
    EXPECT_EQ(s.iSetCommandFrame(9, 1), -1);
    s.vDeleteCommand(0);
    EXPECT_EQ(s.iCommandCount(), 5);
    s.vDeleteCommand(99);  // out of range: nothing
    EXPECT_EQ(s.iCommandCount(), 5);
}

TEST_F(MovieScriptTest, AFullScriptRefusesTheNextCommand) {
    cssMovieScript s;
    s.vStartRecording();
    for (int i = 0; i < kMovieScriptMaxCommands; ++i) ASSERT_GE(Record(s, Fade(i), i), 0);
    // The limit is on the number of commands, not on frames: frame 1 lies inside the script, yet
    // the 129th command is refused and the list is left unchanged.
    EXPECT_EQ(Record(s, Fade(1), 1), -1);
    EXPECT_EQ(s.iCommandCount(), kMovieScriptMaxCommands);
}

TEST_F(MovieScriptTest, PlaybackRunsUnderTheScriptsSettingsAndGivesThePlayersBack) {
    // Set before recording starts, because the script's snapshot is taken then. The values used
    // here are exact in binary, so they survive the trip through 32-bit patterns and can be
    // compared for equality.
    g_Settings.Bodies.fDestroyerAproachFactor = 7.5f;
    cssMovieScript s;
    s.vStartRecording();
    Record(s, Fade(1), 20);
    g_Settings.Bodies.fDestroyerAproachFactor = 1.25f;  // the player's own
    // iPlay has to clear this pause. Otherwise iStep would hold the frame, and the playback loop
    // below, which has no step limit, would never finish.
    g_Settings.bPause = 1;
    s.iPlay();
    EXPECT_EQ(g_Settings.Bodies.fDestroyerAproachFactor, 7.5f);
    EXPECT_EQ(g_Settings.bPause, 0);
    while (s.iState == kMovieScriptPlaying) s.iStep();
    EXPECT_EQ(g_Settings.Bodies.fDestroyerAproachFactor, 1.25f);
    // Stopping a script that never played leaves the settings alone.
    cssMovieScript fresh;
    // A script that never played has no valid player snapshot, and restoring an invalid one does
    // nothing, so the stop must leave this 3.0 in place.
    g_Settings.Bodies.fDestroyerAproachFactor = 3.0f;
    fresh.vStop();
    EXPECT_EQ(g_Settings.Bodies.fDestroyerAproachFactor, 3.0f);
}

// Every reset of the world around a script resets the camera into mode 4
// and clears the interface state; a restored world gets the camera reset
// again in its own mode.
TEST_F(MovieScriptTest, ResetsAndRestoresResetTheCameraAndClearTheInterface) {
    struct Trace : MovieInterface {
        std::vector<std::string> calls;
        void vResetCamera(int mode) override { calls.push_back("camera " + std::to_string(mode)); }
        void vClearState() override { calls.push_back("clear"); }
    } trace;
    qel::Installed<MovieInterface>::Scope scope{&trace};
    cssMovieScript s;
    s.vStartRecording();
    Record(s, Fade(1), 30);
    EXPECT_TRUE(trace.calls.empty());
    s.iPlay();
    // The order matters: the world is reset with the camera in mode 4 and the interface state
    // cleared, and only then is the environment restored. The last reset passes -1, a negative
    // mode, which keeps the camera's own mode.
    const std::vector<std::string> played = {"camera 4", "clear", "camera -1"};
    EXPECT_EQ(trace.calls, played);
    trace.calls.clear();
    s.vStop();
    // Stopping resets the world but restores no environment, so the third call seen on play is
    // absent.
    EXPECT_EQ(trace.calls, (std::vector<std::string>{"camera 4", "clear"}));
}

TEST_F(MovieScriptTest, TheRandomStateItemPutsTheStreamBackOnPlay) {
    vSetRandomSeed(12345);
    cssMovieScript s;
    s.vStartRecording();
    int32_t state = 0;
    ASSERT_TRUE(bFindMovieRandomState(s.sEnvironment(), state));
    EXPECT_EQ(state, 12345);
    // The first number drawn after recording began. The extra draw further down moves the stream
    // on, so drawing the same number after iPlay shows that the stream's state was put back.
    const int first = iGetRandomInt(0, 1 << 20);
    Record(s, Fade(1), 30);
    (void)iGetRandomInt(0, 10);
    s.iPlay();
    EXPECT_EQ(iGetRandomInt(0, 1 << 20), first);
    // A value that must survive: when the label is not found the output argument is left
    // untouched.
    int32_t none = 7;
    EXPECT_FALSE(bFindMovieRandomState(" Bodies: 0 \n", none));
    EXPECT_EQ(none, 7);
    EXPECT_FALSE(bFindMovieRandomState(" RandomState: x \n", none));
}

TEST_F(MovieScriptTest, GoingToAFrameRunsTheWorldForwardAndStopsWhenItCannot) {
    cssMovieScript s;
    // Lets each world update step the script; without this the frame would not move while the
    // script goes to a frame.
    world.pScript = &s;
    s.vStartRecording();
    Record(s, Fade(1), 5);
    EXPECT_EQ(s.iGoToFrame(12), 12);
    // Record left the current frame at 5, yet there are twelve updates and not seven: the walk
    // begins again at frame 0 and passes the fade at 5 on the way.
    EXPECT_EQ(world.iUpdates, 12);
    EXPECT_EQ(g_UIActionTrace.iFades, 1);
    // A pause that the world keeps stops the walk instead of spinning.
    world.iUpdates = 0;
    struct PausingWorld : CountingWorld {
        // Replaces the counting update, so the script is not stepped here. The first update sets
        // the pause and the walk gives up at frame 0 after that single update.
        void vWorldUpdate() override { ++iUpdates, g_Settings.bPause = 1; }
    } paused;
    qel::Installed<MovieWorld>::Scope scope(&paused);
    EXPECT_EQ(s.iGoToFrame(50), 0);
    EXPECT_EQ(paused.iUpdates, 1);
}

// --- The byte form -----------------------------------------------------------------------------------

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    // Each value is cut to one byte, so 0xFE can be written as it is and -1 becomes the byte 0xFF.
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}
std::string Int32(int32_t v) {
    std::string out(4, '\0');
    // Copies the value in the machine's own byte order. The goldens that spell out single bytes,
    // such as 100, 0, 0xFE, 0xFF, expect the low byte first.
    std::memcpy(out.data(), &v, 4);
    return out;
}
std::string Written(const CUIAction& a) {
    cssByteBuffer b(1, 64);
    a.vWrite(b);
    return std::string(reinterpret_cast<const char*>(b.pData), static_cast<size_t>(b.iSize));
}

TEST_F(MovieScriptTest, CommandBytesMatchTheGoldensBothWays) {
    struct Case {
        const char* what;
        CUIAction* command;
        std::string bytes;
    };
    auto* fade = Fade(40, true, false);
    fade->iFrame = 7;
    // A label is marked by negating the stored frame: 7 is written as -7, and the text with its
    // ending zero follows the header, ahead of the command's own fields.
    fade->vSetText("hi");
    // Length and speed share one 32-bit word: 100 fills the low half as bytes 100, 0 and -2 the
    // high half as 0xFE, 0xFF.
    auto* matrix = new CUIActionMatrix();
    matrix->iPauseFrames = 100;
    matrix->iSpeed = -2;
    matrix->iFrame = 3;
    // Negating frame 0 gives 0 again, which would lose the label mark. INT32_MIN is stored instead
    // and must read back as frame 0.
    auto* labelAtZero = Fade(5);
    labelAtZero->vSetText("start");
    // Only the frame and the text are set, so the five numbers ahead of the text in its golden are
    // the constructor's defaults.
    auto* text = new CUIActionFunkyText();
    text->iFrame = 1;
    text->sText = "Go";
    // The floats are stored as their bit patterns: 100.0 is 0x42C80000, 0.5 is 0x3F000000 and 0.25
    // is 0x3E800000.
    auto* track = new CUIActionCameraTrack(0x2C000005, 100.0f, 0.5f, 0.25f);
    track->iFrame = 2;
    track->iPlayerIndex = 1;
    track->iPlayerNumber = 1;
    const Case cases[] = {
        {"fade with a label", fade,
         Bytes({32}) + Int32(-7) + Bytes({0}) + Int32(0) + "hi" + Bytes({0}) + Int32(40) + Bytes({1, 0})},
        {"matrix packs length and speed", matrix,
         Bytes({33}) + Int32(3) + Bytes({0}) + Int32(0) + Bytes({100, 0, 0xFE, 0xFF})},
        {"a label at frame 0 keeps its mark", labelAtZero,
         Bytes({32}) + Int32(INT32_MIN) + Bytes({0}) + Int32(0) + "start" + Bytes({0}) + Int32(5) + Bytes({0, 0})},
        {"funky text", text,
         Bytes({31}) + Int32(1) + Bytes({0}) + Int32(0) + Int32(1000) + Int32(50) + Int32(300) + Int32(18) +
             Int32(0xAAFFAA) + "Go" + Bytes({0})},
        {"camera track", track,
         Bytes({30}) + Int32(2) + Bytes({1}) + Int32(1) + Int32(0x2C000005) + Int32(0x42C80000) + Int32(0x3F000000) +
             Int32(0x3E800000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Written(*c.command), c.bytes);
        cssByteReader in(c.bytes.data(), static_cast<int>(c.bytes.size()));
        CUIAction* back = CUIAction::pCreateFromBuffer(in);
        ASSERT_NE(back, nullptr);
        // Nothing may be left over: commands lie one after another in a file with no length of
        // their own, so a read that stopped short or ran on would misplace the next one.
        EXPECT_EQ(in.iRemaining(), 0);
        EXPECT_EQ(back->iType, c.command->iType);
        EXPECT_EQ(back->iFrame, c.command->iFrame);
        EXPECT_STREQ(back->pcText() ? back->pcText() : "", c.command->pcText() ? c.command->pcText() : "");
        EXPECT_EQ(Written(*back), c.bytes);
        delete back;
        delete c.command;
    }
}

TEST_F(MovieScriptTest, BrokenCommandBytesAreRefused) {
    // Each case must give null rather than a half-built command. The last one claims 1 << 30
    // bodies with no data behind the count, so the count has to be checked against what is left to
    // read.
    const std::string cases[] = {
        Bytes({32}) + Int32(0),                                            // cut in the header
        Bytes({99}) + Int32(0) + Bytes({0}) + Int32(0),                    // an unknown kind
        Bytes({-1}),                                                        // a negative kind
        Bytes({32}) + Int32(-3) + Bytes({0}) + Int32(0) + "no end",        // a label without its end
        Bytes({29}) + Int32(0) + Bytes({0}) + Int32(0) + std::string(48, '\0') + Int32(1 << 30),  // body count
    };
    for (const std::string& c : cases) {
        cssByteReader in(c.data(), static_cast<int>(c.size()));
        EXPECT_EQ(CUIAction::pCreateFromBuffer(in), nullptr);
    }
}

// --- The file ----------------------------------------------------------------------------------------

// A recorded script with three commands, one labelled at frame 0.
void vMakeScript(cssMovieScript& s) {
    s.vStartRecording();
    auto* zero = new CUIActionFade();
    zero->vSetText("opening");
    // A label at frame 0 puts the special INT32_MIN mark into the files made from this script.
    s.iCurrentFrame = 0;
    s.iAddCommand(*zero);
    delete zero;
    auto* set = new CUIActionCameraSet(20, 1.5f, -2.0f, true);
    set->Shot.aiBodies = {4, 9};
    set->Shot.bFollow = 1;
    s.iCurrentFrame = 12;
    s.iAddCommand(*set);
    delete set;
    auto* m = new CUIActionMatrix();
    s.iCurrentFrame = 30;
    s.iAddCommand(*m);
    delete m;
}

// A file of commands only (its environment block empty) plays them on the
// world as it stands: nothing is restored and the world's id counters are
// not set back to the file's.
TEST_F(MovieScriptTest, AFileWithoutAnEnvironmentPlaysOnTheWorldAsItStands) {
    stcMovieFile file;
    file.aiCounters[0] = 1, file.aiCounters[1] = 2, file.aiCounters[2] = 3;
    file.commands = {Fade(5, true)};
    file.commands[0]->iFrame = 0;
    const std::string path = Path("title.evt");
    Spit(path, sBuildMovieFile(file));
    // The id counters are globals outside the settings snapshot, so the fixture does not restore
    // them and this test does so itself. The values 700, 800 and 900 cannot be confused with the
    // file's 1, 2 and 3.
    const int32_t keptIdentity = iLastAIIdentity, keptTransform = cssBodyTransform::iBodyTransformIdCounter,
                  keptBody = cssBody::iBodyIdCounter;
    iLastAIIdentity = 700, cssBodyTransform::iBodyTransformIdCounter = 800, cssBody::iBodyIdCounter = 900;
    g_Settings.Bodies.flag_script_v1 = 1;
    cssMovieScript s;
    ASSERT_TRUE(s.bLoadFile(path.c_str()));
    s.iPlay();
    EXPECT_EQ(world.iRestores, 0);
    EXPECT_EQ(iLastAIIdentity, 700);
    EXPECT_EQ(cssBodyTransform::iBodyTransformIdCounter, 800);
    EXPECT_EQ(cssBody::iBodyIdCounter, 900);
    s.iStep();
    EXPECT_EQ(g_UIActionTrace.iFades, 1);
    s.vStop();
    iLastAIIdentity = keptIdentity, cssBodyTransform::iBodyTransformIdCounter = keptTransform,
    cssBody::iBodyIdCounter = keptBody;
}

TEST_F(MovieScriptTest, ASavedScriptReadsBackWholeWithTheSettingOnOrOff) {
    g_Settings.Bodies.fCarrierBreakOffFactor = 4.5f;
    cssMovieScript s;
    vMakeScript(s);
    const std::string path = Path("intro.mvs");
    ASSERT_TRUE(s.bSaveFile(path.c_str()));
    EXPECT_FALSE(s.bModified);
    EXPECT_FALSE(s.bUntitled);
    const std::string bytes = Slurp(path);
    for (int setting : {1, 0}) {
        SCOPED_TRACE(setting);
        g_Settings.Bodies.flag_script_v1 = setting;
        // Differs from the 4.5 recorded in the script, so a load that took the current settings
        // instead of the file's block would fail the snapshot comparison.
        g_Settings.Bodies.fCarrierBreakOffFactor = 1.0f;
        cssMovieScript back;
        ASSERT_TRUE(back.bLoadFile(path.c_str()));
        ASSERT_EQ(back.iCommandCount(), 3);
        EXPECT_EQ(Frames(back), (std::vector<int>{0, 12, 30}));
        EXPECT_STREQ(back.pCommand(0)->pcText(), "opening");
        EXPECT_EQ(back.iEndFrame, 30);
        EXPECT_EQ(std::memcmp(back.aiStoredCounters, s.aiStoredCounters, sizeof s.aiStoredCounters), 0);
        EXPECT_EQ(std::memcmp(back.ScriptSnapshot.aiValues, s.ScriptSnapshot.aiValues, sizeof s.ScriptSnapshot.aiValues), 0);
        EXPECT_EQ(back.sEnvironment(), s.sEnvironment());
        const std::string again = Path("again.mvs");
        ASSERT_TRUE(back.bSaveFile(again.c_str()));
        EXPECT_EQ(Slurp(again), bytes) << "a re-save is byte for byte the same";
    }
}

TEST_F(MovieScriptTest, AFileWithoutTheSettingsBlockTakesTheCurrentSettings) {
    cssMovieScript s;
    vMakeScript(s);
    stcMovieFile file;
    file.sEnvironment = s.sEnvironment();
    file.aiCounters[0] = 11, file.aiCounters[1] = 12, file.aiCounters[2] = 13;
    file.bHasSnapshot = false;
    for (int i = 0; i < s.iCommandCount(); ++i) file.commands.push_back(s.pCommand(i));
    const std::string bytes = sBuildMovieFile(file);
    // The file struct deletes the commands it holds, but these pointers are borrowed from the
    // script, which deletes them too. They must be dropped before the struct goes out of scope or
    // each would be freed twice.
    file.commands.clear();
    const std::string path = Path("old.evt");
    Spit(path, bytes);
    // Changed after recording, so the current settings now differ from those in the script, and
    // the comparison below can tell which of them the load used.
    g_Settings.Bodies.fDestroyerBreakOffFactor = 9.0f;
    for (int setting : {0, 1}) {
        g_Settings.Bodies.flag_script_v1 = setting;
        cssMovieScript back;
        ASSERT_TRUE(back.bLoadFile(path.c_str())) << setting;
        EXPECT_EQ(back.iCommandCount(), 3);
        EXPECT_EQ(back.aiStoredCounters[2], 13);
        stcSettingsSnapshot now;
        now.vTake();
        EXPECT_EQ(std::memcmp(back.ScriptSnapshot.aiValues, now.aiValues, sizeof now.aiValues), 0);
    }
}

// The snapshot block of an older version: what it stores, by entry name.
std::string OldSnapshot(int version, std::vector<std::pair<std::string, int32_t>>& stored) {
    std::string out = Int32(version);
    stored.clear();
    for (int i = 0; i < kMovieSnapshotEntries; ++i) {
        const std::string name = pcMovieSnapshotEntryName(i);
        // The entries a version lacks: version 2 brought flag_queue, version 3 the two carrier
        // factors and flag_fog_of_war, version 5 the four cruiser factors, and version 6 Friendly
        // Collision. A version 4 block therefore leaves out five entries.
        const bool absent = (version < 5 && (name == "fHeavyCruiserAproachFactor" || name == "fBattleCruiserAproachFactor" ||
                                             name == "fHeavyCruiserBreakOffFactor" || name == "fBattleCruiserBreakOffFactor")) ||
                            (version < 3 && (name == "Carrier Approach" || name == "fCarrierBreakOffFactor")) ||
                            (version < 6 && name == "Friendly Collision") || (version < 2 && name == "flag_queue") ||
                            (version < 3 && name == "flag_fog_of_war");
        if (!absent) {
            // The value carries the entry's index, so an entry read into the wrong place shows up
            // as a wrong number.
            out += Int32(1000 + i);
            stored.emplace_back(name, 1000 + i);
        }
        // Versions before 4 hold three more words at this point that belong to no entry. The
        // reader has to skip them; otherwise every later entry would be three places off.
        if (version < 4 && name == "fast_docking") out += Int32(-1) + Int32(-2) + Int32(-3);
    }
    return out;
}

TEST_F(MovieScriptTest, OlderSnapshotVersionsFillWhatTheyLackFromTheirSources) {
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        std::vector<std::pair<std::string, int32_t>> stored;
        // A whole file in small: a two-byte environment text with its length, three counters, the
        // snapshot block and a command count of 0. It reads to the end only with the block, so the
        // setting must make no difference.
        const std::string data = Int32(2) + "E\n" + Int32(1) + Int32(2) + Int32(3) + OldSnapshot(version, stored) + Int32(0);
        stcSettingsSnapshot base;
        // Negative and different for each entry, so a value filled from the base cannot be
        // mistaken for a stored one, which is 1000 or more.
        for (int i = 0; i < kMovieSnapshotEntries; ++i) base.aiValues[i] = -500 - i;
        for (bool setting : {true, false}) {
            stcMovieFile out;
            std::string why;
            ASSERT_TRUE(bParseMovieFile(data.data(), data.size(), setting, base, out, why)) << why;
            EXPECT_TRUE(out.bHasSnapshot);
            EXPECT_EQ(out.iSnapshotVersion, version);
            auto value = [&](const std::string& name) {
                for (int i = 0; i < kMovieSnapshotEntries; ++i)
                    if (name == pcMovieSnapshotEntryName(i)) return out.Snapshot.aiValues[i];
                return INT32_MIN;
            };
            auto index = [&](const std::string& name) {
                for (int i = 0; i < kMovieSnapshotEntries; ++i)
                    if (name == pcMovieSnapshotEntryName(i)) return i;
                return -1;
            };
            for (const auto& [name, v] : stored) EXPECT_EQ(value(name), v) << name;
            // A missing factor is copied from a related entry of the same file, not from the base:
            // cruisers take the dreadnaught's value and carriers the destroyer's. Friendly
            // Collision and flag_queue have no such source and keep the base value, -500 minus
            // their index.
            EXPECT_EQ(value("fHeavyCruiserAproachFactor"),
                      version < 5 ? value("fDreadnaughtAproachFactor") : 1000 + index("fHeavyCruiserAproachFactor"));
            EXPECT_EQ(value("fBattleCruiserBreakOffFactor"),
                      version < 5 ? value("fDreadnaughtBreakOffFactor") : 1000 + index("fBattleCruiserBreakOffFactor"));
            EXPECT_EQ(value("Carrier Approach"),
                      version < 3 ? value("fDestroyerAproachFactor") : 1000 + index("Carrier Approach"));
            EXPECT_EQ(value("fCarrierBreakOffFactor"),
                      version < 3 ? value("fDestroyerBreakOffFactor") : 1000 + index("fCarrierBreakOffFactor"));
            EXPECT_EQ(value("Friendly Collision"),
                      version < 6 ? -500 - index("Friendly Collision") : 1000 + index("Friendly Collision"));
            EXPECT_EQ(value("flag_queue"), version < 2 ? -500 - index("flag_queue") : 1000 + index("flag_queue"));
        }
    }
}

TEST_F(MovieScriptTest, CraftedFilesFailWithAMessageAndLeaveTheScript) {
    cssMovieScript s;
    vMakeScript(s);
    const std::string path = Path("good.mvs");
    ASSERT_TRUE(s.bSaveFile(path.c_str()));
    const std::string good = Slurp(path);
    const std::string head = Int32(2) + "E\n" + Int32(1) + Int32(2) + Int32(3);
    std::string twoHundred = head + Int32(200);
    // All 200 commands are complete, so the data itself reads whole and only the limit of 128 can
    // refuse it.
    for (int i = 0; i < 200; ++i) twoHundred += Bytes({33}) + Int32(i) + Bytes({0}) + Int32(0) + Int32(5);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // An empty message is found in any text, so those cases accept whatever reason is given; the
    // separate check that the reason is not empty still applies to them.
    const Case cases[] = {
        {"empty", "", "shorter than its first length"},
        {"length beyond the file", Int32(1000) + "abc", "runs past the file"},
        {"negative length", Int32(-4) + std::string(20, '\0'), "runs past the file"},
        {"200 commands", twoHundred, "command count is 200"},
        {"negative count", head + Int32(-1), "command count is -1"},
        {"count beyond the commands", head + Int32(3) + Bytes({33}) + Int32(0) + Bytes({0}) + Int32(0) + Int32(5),
         "runs past the data"},
        {"a cut last command", good.substr(0, good.size() - 2), ""},
        {"bytes after the last command", good + "x", ""},
        {"an unknown command kind", head + Int32(1) + Bytes({7}) + Int32(0) + Bytes({0}) + Int32(0), "unknown"},
    };
    const std::string environment = s.sEnvironment();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both values are tried because the setting takes part in choosing the layout; neither may
        // let a broken file through.
        for (int setting : {0, 1}) {
            g_Settings.Bodies.flag_script_v1 = setting;
            stcMovieFile out;
            std::string why;
            stcSettingsSnapshot base;
            EXPECT_FALSE(bParseMovieFile(c.bytes.data(), c.bytes.size(), setting, base, out, why));
            EXPECT_NE(why.find(c.message), std::string::npos) << why;
            EXPECT_FALSE(why.empty());
            const std::string bad = Path("bad.mvs");
            Spit(bad, c.bytes);
            EXPECT_FALSE(s.bLoadFile(bad.c_str()));
            // The same script faces every case in turn, so a failed load that changed anything
            // would show here or in the environment check.
            EXPECT_EQ(s.iCommandCount(), 3) << "the script is kept";
            EXPECT_EQ(s.sEnvironment(), environment);
        }
    }
    EXPECT_FALSE(s.bLoadFile(Path("missing.mvs").c_str()));
}

TEST_F(MovieScriptTest, AScriptThatRecordedNothingIsNotSaved) {
    cssMovieScript s;
    const std::string path = Path("nothing.mvs");
    EXPECT_FALSE(s.bSaveFile(path.c_str()));
    // The refusal has to come before the file is opened for writing, or an empty file would be
    // left behind.
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
