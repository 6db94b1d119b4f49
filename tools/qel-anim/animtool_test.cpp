/*
 * Drives the qel-anim commands through animtool::Main, the entry point the program itself uses,
 * and checks exit codes, printed text and the files left behind. RunTool collects the two output
 * streams in memory, and each test works in a Folder of its own that goes away with the test. The
 * write test loads its result with AnimatedFrames, so the file is judged by the game's own reader.
 * The pose tests run on the character made by GenCharacter and compare printed text, so a change
 * of wording or number format in the tool fails here.
 */
#include "tools/qel-anim/animtool.h"

#include "game/Lib/animation/Anim.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/gen_character.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Owns a fresh folder for one test. The destructor deletes the whole tree and passes an
// error_code, so a failed removal cannot throw out of it.
struct Folder {
    std::string path;
    Folder() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/qel_animtool_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Runs a command and gives back what it printed.
int RunTool(std::vector<std::string> args, std::string& out, std::string& err) {
    // Main expects argv[0] to be the program name, so the command given by the caller becomes
    // argv[1].
    args.insert(args.begin(), "qel-anim");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must not grow or move from here until Main
    // returns.
    for (std::string& a : args) argv.push_back(a.data());
    char* o = nullptr;
    char* e = nullptr;
    size_t on = 0, en = 0;
    FILE* fo = open_memstream(&o, &on);
    FILE* fe = open_memstream(&e, &en);
    int rc = animtool::Main(static_cast<int>(argv.size()), argv.data(), fo, fe);
    // open_memstream sets the buffer pointer and the length when the stream is flushed or closed,
    // so both streams are closed before o and e are read. The buffers then belong to the caller,
    // hence the free calls below.
    std::fclose(fo);
    std::fclose(fe);
    out.assign(o, on);
    err.assign(e, en);
    std::free(o);
    std::free(e);
    return rc;
}

TEST(QelAnimWrite, DescriptionsBecomeAnimationFiles) {
    Folder dir;
    const std::string desc = dir.path + "/wave.txt";
    qel::fs::writeFileAtomic(desc, std::string("; a wave\nframes 30\npart\nmove 0 0 0 1\nmove 15 0 0 3\n"
                                               "part HAND01\nturn 0 0 0 1 90\nrot 15 1 0 0 0\n"
                                               "part FACE\nmorph 0 1\nvertex 1 2 3 0 0 1 0.5 0.5\n"));
    std::string out, err;
    ASSERT_EQ(RunTool({"write", desc, dir.path + "/WAVE.ANI"}, out, err), 0) << err;
    auto* f = new AnimatedFrames;
    // Written as WAVE.ANI and loaded as wave.ani: on a file system that tells case apart, this
    // passes only if the loader's name lookup ignores case.
    ASSERT_EQ(f->bLoad((dir.path + "/wave.ani").c_str()), 1);
    EXPECT_EQ(f->iFrameCount, 30);
    ASSERT_EQ(f->nTracks, 3);
    EXPECT_EQ(f->ppTracks[0]->iGetKind(), ANIMKEYS_TRANSLATION);
    int n;
    RotationKey* rk;
    f->ppTracks[1]->vGetRotationKeys(n, rk);
    ASSERT_EQ(n, 2);
    // A turn of 90 degrees about Z has a half angle of 45 degrees, so z is sin 45 = 0.7071, the
    // square root of one half.
    EXPECT_NEAR(rk[0].qRotation.z, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(f->ppTracks[2]->iGetKind(), ANIMKEYS_MORPHING);
    f->vRelease();

    struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"part A\nrot 0 1 0 0\n", "wave.txt:2: rot takes TIME W X Y Z"},
        {"rot 0 1 0 0 0\n", "wave.txt:1: 'rot' before the first part"},
        {"part A\nmorph 0 2\nvertex 0 0 0 0 0 0 0 0\n", "the file ends inside a morph key"},
        {"part A\njump 1\n", "wave.txt:2: unknown statement 'jump'"},
    };
    for (const auto& b : bad) {
        qel::fs::writeFileAtomic(desc, std::string(b.text));
        EXPECT_EQ(RunTool({"write", desc, dir.path + "/BAD.ANI"}, out, err), 1) << b.text;
        EXPECT_NE(err.find(b.message), std::string::npos) << err;
        // All cases share one output name, so a file left by any of them would be noticed at once.
        EXPECT_FALSE(qel::fs::exists(dir.path + "/BAD.ANI"));
    }
}

// The sample character: a run requested while walking waits for mid-stride,
// and the printed poses are the hand-computed blends of the two cycles.
TEST(QelAnimPose, PrintsTheSampleCharactersBlendedPoses) {
    Folder dir;
    ASSERT_TRUE(GenCharacter(dir.path + "/qeldata"));
    std::string out, err;
    const std::string stm = dir.path + "/qeldata/animations/cmdo/statemachine.stm";
    ASSERT_EQ(RunTool({"pose", stm, "--frames", "11,12", "--request", "4@0", "--request", "33@6", "--parts", ",ARM01"},
                  out, err),
              0)
        << err;
    // Request 33 is made at frame 6 and starts only at frame 9, which shows the wait.
    EXPECT_NE(out.find("frame 9 request 33: started"), std::string::npos) << out;
    // Frame 12: walk and run both at time 12, progress 2 / 4.
    auto swing = [](float a, float t) {
        // Half of the angle a in radians: degrees times pi / 180, then divided by 2. For a = 30
        // this is 15 degrees, or about 0.262.
        const float half = a * 3.1415927f / 360.0f;
        cssQuaternion p(std::cos(half), std::sin(half), 0, 0), m(std::cos(-half), std::sin(-half), 0, 0), q;
        // The arm goes from +a at time 10 to -a at time 20. At time 12 it is a fifth of the way:
        // 30 - 0.2 * 60 = 18 degrees for the walk and 50 - 0.2 * 100 = 30 degrees for the run.
        // Halfway between them is 24 degrees.
        QuaternionSlerp(&q, (t - 10.0f) / 10.0f, p, m);
        return q;
    };
    cssQuaternion expected;
    QuaternionSlerp(&expected, 0.5f, swing(30.0f, 12.0f), swing(50.0f, 12.0f));
    char line[160];
    // The comparison is made on text, so these six decimals must match the tool's own output
    // format.
    std::snprintf(line, sizeof line, "  \"ARM01\" rot %.6f %.6f %.6f %.6f", expected.w, expected.x, expected.y,
                  expected.z);
    const size_t at = out.find("frame 12 state Walking time 12 -> Running time 12 progress 0.5\n");
    ASSERT_NE(at, std::string::npos) << out;
    // The search starts at the heading of frame 12, because frame 11 prints an ARM01 line of its
    // own before it.
    EXPECT_NE(out.find(line, at), std::string::npos) << line << "\n" << out;

    EXPECT_EQ(RunTool({"pose", dir.path + "/none.stm", "--at", "0"}, out, err), 1);
    EXPECT_NE(err.find("cannot be opened"), std::string::npos) << err;
    // Leaving out the frames is a usage error with code 2, while a file that cannot be opened
    // gives 1.
    EXPECT_EQ(RunTool({"pose", stm}, out, err), 2);
}

// An animation the machine names that is missing, a pipe or a device: the
// pose run names it and fails, at once.
TEST(QelAnimPose, AMissingOrUnreadableAnimationFailsTheRun) {
    Folder dir;
    ASSERT_TRUE(GenCharacter(dir.path + "/qeldata"));
    const std::string folder = dir.path + "/qeldata/animations/cmdo/";
    const std::string stm = folder + "statemachine.stm";
    ASSERT_TRUE(std::filesystem::exists(folder + "WALK.ANI"));
    std::filesystem::rename(folder + "WALK.ANI", folder + "walk.keep");
    std::string out, err;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RunTool({"pose", stm, "--at", "0"}, out, err), 1);
    // For a missing file the name is looked for on the process's real stderr, not in the stream
    // handed to Main.
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("WALK.ANI"), std::string::npos) << shown << err;

    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // A loader that simply opened the file would hang, which the time limit below turns into a
    // failure.
    ASSERT_EQ(::mkfifo((folder + "WALK.ANI").c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunTool({"pose", stm, "--at", "0"}, out, err), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_NE(err.find("WALK.ANI"), std::string::npos) << err;
}

// --frames N prints the first N frames; --at the frames listed; a wrong
// option is named; --help goes to the output with exit code 0.
TEST(QelAnimPose, FramesCountsAtListsAndWrongOptionsAreNamed) {
    Folder dir;
    ASSERT_TRUE(GenCharacter(dir.path + "/qeldata"));
    const std::string stm = dir.path + "/qeldata/animations/cmdo/statemachine.stm";
    std::string out, err;
    // Counts the lines that begin with "frame " and contain " state " before their end. Lines such
    // as "frame 9 request 33: started" are therefore left out.
    auto frameLines = [](const std::string& text) {
        int n = 0;
        for (size_t at = text.find("frame "); at != std::string::npos; at = text.find("frame ", at + 1))
            if ((at == 0 || text[at - 1] == '\n') && text.find(" state ", at) < text.find('\n', at)) ++n;
        return n;
    };
    ASSERT_EQ(RunTool({"pose", stm, "--frames", "7"}, out, err), 0) << err;
    EXPECT_EQ(frameLines(out), 7) << out;
    // Counting starts at frame 0, so seven frames end with frame 6.
    EXPECT_NE(out.find("frame 6 state"), std::string::npos) << out;
    ASSERT_EQ(RunTool({"pose", stm, "--at", "3,9"}, out, err), 0) << err;
    EXPECT_EQ(frameLines(out), 2) << out;
    EXPECT_NE(out.find("frame 9 state"), std::string::npos) << out;
    struct Case {
        std::vector<std::string> args;
        const char* named;
    } cases[] = {
        {{"pose", stm, "--frames", "0"}, "--frames 0"},
        {{"pose", stm, "--frame", "3"}, "unknown option --frame"},
        {{"pose", stm, "--at"}, "--at needs a value"},
        {{"frobnicate"}, "unknown command frobnicate"},
    };
    // Mistakes on the command line give code 2, and the message must quote the faulty argument.
    for (const Case& c : cases) {
        EXPECT_EQ(RunTool(c.args, out, err), 2) << c.named;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
    }
    EXPECT_EQ(RunTool({"--help"}, out, err), 0);
    EXPECT_NE(out.find("usage: qel-anim"), std::string::npos) << out;
    EXPECT_NE(out.find("turn TIME AX AY AZ DEGREES"), std::string::npos) << out;
}

}  // namespace

