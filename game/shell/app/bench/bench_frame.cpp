// Timed tool: what the developer overlays (the status and frame-rate block
// and the information bar) cost an empty game frame at 1024x768 on the GPU
// path. Runs the game headless on the EGL device with both overlays on and
// with both off, each for a short and a long run, and takes the frame time
// from the difference (so start-up and shut-down drop out).
//
// The machine may be busy with other work, which lengthens single runs at
// random: many rounds alternate off and on (off-on, then on-off, so a slow
// spell hits both alike) and the median of each side's per-frame times
// counts. The processor time the game used (all its threads, from the
// kernel's accounting of the child) is printed beside it.
//   bench_frame [--smoke] [path/to/qel] [frames] [rounds]
// Prints the frame time of both and the overlays' share of the frame;
// exit 0, or 1 when a run fails. The goal: the overlays cost under 20% of the
// frame. --smoke runs one round of 20 frames and only checks the runs work.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunTime {
    double wall = -1.0;  // seconds; negative when the run failed
    double cpu = -1.0;   // processor seconds of the game, user and system
};

// What one run of `frames` game frames took.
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
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        if (chdir(work.c_str()) != 0) _exit(127);
        const int out = open("run.log", O_CREAT | O_TRUNC | O_WRONLY, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setenv("QEL_HEADLESS", "1", 1);
        setenv("QEL_GFX", "egl", 1);
        setenv("QEL_LOCK_DIR", work.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        unsetenv("QEL_HEADLESS_FRAMES");
        unsetenv("QEL_GFX_FAIL");
        const std::string path = qel.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        execv(path.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    RunTime r;
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

int main(int argc, char** argv) {
    bool smoke = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--smoke")
            smoke = true;
        else
            args.emplace_back(argv[i]);
    }
    fs::path qel = args.size() > 0 ? fs::path(args[0]) : fs::path(argv[0]).parent_path() / "qel";
    const int frames = args.size() > 1 ? std::atoi(args[1].c_str()) : smoke ? 20 : 1000;
    const int rounds = args.size() > 2 ? std::atoi(args[2].c_str()) : smoke ? 1 : 9;
    if (frames < 20 || rounds < 1) {
        std::fprintf(stderr, "bench_frame: give at least 20 frames and one round\n");
        return 1;
    }
    std::error_code ec;
    qel = fs::absolute(qel, ec);
    if (ec || !fs::exists(qel)) {
        std::fprintf(stderr, "bench_frame: no game program at %s\n", qel.c_str());
        return 1;
    }
    char tmpl[] = "/tmp/qelbenchXXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const fs::path work = tmpl;
    const int shortRun = 10;
    std::vector<double> ms[2], wallMs[2];
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round)
        for (int k = 0; k < 2 && ok; ++k) {
            const int on = (round + k) % 2;
            const RunTime a = timedRun(qel, work, on == 1, shortRun);
            const RunTime b = timedRun(qel, work, on == 1, shortRun + frames);
            ok = a.wall >= 0.0 && b.wall >= 0.0;
            ms[on].push_back((b.cpu - a.cpu) * 1000.0 / frames);
            wallMs[on].push_back((b.wall - a.wall) * 1000.0 / frames);
        }
    if (!ok) {
        std::fprintf(stderr, "bench_frame: a run of the game failed (see %s/run.log)\n", work.c_str());
        return 1;
    }
    fs::remove_all(work, ec);
    if (smoke) {
        std::printf("bench_frame: both runs work (smoke run, nothing measured)\n");
        return 0;
    }
    const double off = median(wallMs[0]), on = median(wallMs[1]);
    if (off <= 0.0 || on <= 0.0) {
        std::fprintf(stderr, "bench_frame: the machine is too busy to measure (median frame %.2f / %.2f ms); "
                             "give more frames or rounds\n", off, on);
        return 1;
    }
    const double share = (on - off) / on * 100.0;
    std::printf("an empty frame 1024x768, median of %d rounds of %d frames (processor time of the game beside it):\n",
                rounds, frames);
    std::printf("empty frame 1024x768, overlays off: %.2f ms (%.1f frames per second; processor %.2f ms)\n", off,
                1000.0 / off, median(ms[0]));
    std::printf("empty frame 1024x768, overlays on:  %.2f ms (%.1f frames per second; processor %.2f ms)\n", on,
                1000.0 / on, median(ms[1]));
    std::printf("the overlays' share of the frame: %.1f%% (goal: under 20%%)\n", share);
    return 0;
}
