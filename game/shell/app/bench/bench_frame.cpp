// Timed tool: what the developer overlays (the status and frame-rate block
// and the information bar) cost an empty game frame at 1024x768 on the GPU
// path. Runs the game headless on the EGL device with both overlays on and
// with both off, alternating (off-on, then on-off, so a slow spell hits both
// alike).
//
// The game times its own frames (QEL_FRAME_TIMES): for every frame the
// processor time of the game's thread over the whole pass of its main loop
// and over the overlay pass inside it. Processor time leaves out the time the
// thread waits for a processor, and the overlays are measured in the same
// frames as the frame itself, so the share holds on a busy machine where the
// difference of two whole runs (start-up and all) does not. The first tenth
// of each run's frames is left out as warm-up; each run gives its median
// frame and median overlay pass, and the figure is the median over the runs
// of the overlay pass's share of the frame. The frame times with the overlays
// off are printed beside it, as is their difference from the frames with them
// on (what the overlays add to a frame, measured the same way). By default
// 15 rounds of 300 frames each way: many short rounds, so a slow spell of
// the machine spoils few of them and the medians pass over it.
//   bench_frame [--smoke] [path/to/qel [frames [rounds]]]
// Exit 0, 1 when a run fails, 2 for a wrong argument. The goal: the overlays cost under 20% of the
// frame. --smoke runs one round of 20 frames and only checks the runs work.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

#include "platform/base/usage.h"
#include "platform/fs/process.h"

namespace fs = std::filesystem;

namespace {

// The medians of one run's frames, in milliseconds of processor time.
struct RunTime {
    bool ok = false;
    double frame = 0.0;     // the game's thread over one pass of its main loop
    double overlays = 0.0;  // the same thread over the overlay pass inside it
    int frames = 0;         // frames timed (after the warm-up)
};

double median(std::vector<double> v);

// One run of `frames` game frames.
RunTime timedRun(const fs::path& qel, const fs::path& work, bool overlays, int frames) {
    {
        std::error_code ec;
        fs::create_directories(work / "qeldata", ec);  // the game starts only beside its data folder
        std::ofstream ini(work / "QEL.INI", std::ios::trunc);
        ini << "[Video]\nscreen_width=1024\nscreen_height=768\nflag_fullscreen=0\n"
            << "[Debug]\nnum_test_frames=" << frames << "\nflag_fps=" << (overlays ? 1 : 0)
            << "\nflag_infobar=" << (overlays ? 1 : 0) << "\n"
            << "[Settings]\ngame_mode=0\n[FrontEnd]\nload_menu=0\nfe_play_movies=0\n";
    }
    const fs::path times = work / "frame_times.txt";
    std::error_code ec;
    fs::remove(times, ec);
    qel::fs::ProgramStart start;
    start.folder = work.string();
    start.outputFile = "run.log";
    start.setVariables = {{"QEL_HEADLESS", "1"},
                          {"QEL_GFX", "egl"},
                          {"QEL_LOCK_DIR", work.string()},
                          {"QEL_FRAME_TIMES", times.string()},
                          {"ALSOFT_DRIVERS", "null"}};
    start.unsetVariables = {"QEL_HEADLESS_FRAMES", "QEL_GFX_FAIL"};
    if (!qel::fs::runProgram({qel.string()}, start)) return {};
    // One line per frame: frame thread, frame process, overlays thread,
    // overlays process (nanoseconds).
    std::ifstream in(times);
    std::vector<double> frame, over;
    unsigned long long ft = 0, fp = 0, ot = 0, op = 0;
    while (in >> ft >> fp >> ot >> op) {
        frame.push_back(static_cast<double>(ft) / 1e6);
        over.push_back(static_cast<double>(ot) / 1e6);
    }
    const size_t warm = frame.size() / 10;
    if (frame.size() - warm < 10) return {};
    frame.erase(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(warm));
    over.erase(over.begin(), over.begin() + static_cast<ptrdiff_t>(warm));
    RunTime r;
    r.ok = true;
    r.frame = median(frame);
    r.overlays = median(over);
    r.frames = static_cast<int>(frame.size());
    return r;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

namespace {

const char kBenchFrameUsage[] =
    "usage: bench_frame [--smoke] [path/to/qel [FRAMES [ROUNDS]]]\n"
    "Times what the developer overlays cost an empty game frame at 1024x768: runs the game headless\n"
    "ROUNDS times (default 15) for FRAMES frames (default 300, at least 20) each way, overlays off\n"
    "and on, and prints the overlays' share of the frame (goal: under 20%). The game is bin/qel\n"
    "beside bench_frame unless given. --smoke runs one round of 20 frames and only checks the runs work.\n";

// A count of the command line: a whole number of at least `least`.
bool bReadCount(const std::string& text, int least, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < least || v > 1000000) return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (qel::usage::isHelp(argv[i])) return qel::usage::printUsage(kBenchFrameUsage);
        if (a == "--smoke")
            smoke = true;
        else if (a.size() > 1 && a[0] == '-')
            return qel::usage::unknownArgument("bench_frame", argv[i]);
        else if (args.size() == 3)
            return qel::usage::unknownArgument("bench_frame", argv[i]);
        else
            args.emplace_back(argv[i]);
    }
    fs::path qel = args.size() > 0 ? fs::path(args[0]) : fs::path(argv[0]).parent_path() / "qel";
    int frames = smoke ? 20 : 300;
    int rounds = smoke ? 1 : 15;
    if (args.size() > 1 && !bReadCount(args[1], 20, frames))
        return qel::usage::wrongArgument("bench_frame", "FRAMES " + args[1] + ": give a whole number of at least 20");
    if (args.size() > 2 && !bReadCount(args[2], 1, rounds))
        return qel::usage::wrongArgument("bench_frame", "ROUNDS " + args[2] + ": give a whole number of at least 1");
    std::error_code ec;
    qel = fs::absolute(qel, ec);
    if (ec || !fs::exists(qel)) {
        std::fprintf(stderr, "bench_frame: no game program at %s\n", qel.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/qelbenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    std::vector<double> frame[2], overlays[2], share;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round)
        for (int k = 0; k < 2 && ok; ++k) {
            const int on = (round + k) % 2;
            const RunTime r = timedRun(qel, work, on == 1, frames);
            ok = r.ok;
            frame[on].push_back(r.frame);
            overlays[on].push_back(r.overlays);
            if (on && r.frame > 0.0) share.push_back(r.overlays / r.frame * 100.0);
        }
    if (!ok) {
        std::fprintf(stderr, "bench_frame: a run of the game failed or timed no frames (see %s/run.log)\n",
                     work.c_str());
        return 1;
    }
    fs::remove_all(work, ec);
    if (smoke) {
        std::printf("bench_frame: both runs work (smoke run, nothing measured)\n");
        return 0;
    }
    const double off = median(frame[0]), on = median(frame[1]);
    if (share.empty() || off <= 0.0 || on <= 0.0) {
        std::fprintf(stderr, "bench_frame: the game timed no frames with the overlays on\n");
        return 1;
    }
    std::printf("an empty frame 1024x768, processor time of the game's thread per frame, median of %d rounds of %d "
                "frames:\n", rounds, frames);
    std::printf("empty frame 1024x768, overlays off: %.3f ms (overlay pass %.3f ms)\n", off, median(overlays[0]));
    std::printf("empty frame 1024x768, overlays on:  %.3f ms (overlay pass %.3f ms; %+.3f ms against off)\n", on,
                median(overlays[1]), on - off);
    std::printf("the overlays' share of the frame: %.1f%% (goal: under 20%%)\n", median(share));
    return 0;
}
