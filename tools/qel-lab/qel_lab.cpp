// qel-lab: runs the simulation's scenarios headless.
//   qel-lab list
//   qel-lab run NAME [--ticks N] [--save-at K [--form text|compact]] [--digests] [--pools on|off]
//                    [--shot FILE.png --at T [--trajectories]]
//   qel-lab run NAME --save-sweep FIRST:LAST:STEP [--form text|compact] [--ticks N] [--pools on|off]
//   qel-lab run NAME --save-at K --explain FOLDER [--form text|compact] [--pools on|off]
// prints "tick N DIGEST" lines with --digests, then "simulation DIGEST" (the
// simulation-settings record's digest), "digest DIGEST" and
// "result: pass" or "result: FAIL: <what was observed>", exiting 0 or 1.
// With --shot the world at tick T is drawn through the world's drawing
// into a PNG (headless EGL; exit 77 when no device starts; labshot.h);
// the run ends there, or with --ticks N goes on after the picture to tick N;
// --trajectories turns on the trajectory switch, which draws the follow
// paths over it.
// The tests share one continuous run among a scenario's saved runs: with
// QEL_LAB_CONTINUOUS_OUT=FILE a continuous run that passes writes its digests
// to FILE, and with QEL_LAB_CONTINUOUS=FILE a run with --save-at compares with
// them instead of running the continuous run again (when FILE holds this
// program's run of the same scenario, ticks and pools). With
// QEL_LAB_CONTINUOUS_SAVES=T1,T2,... the continuous run also saves its world
// at those ticks in both forms next to FILE, and a saved run at one of those
// ticks loads the one of its tick into a fresh world instead of running up
// to it again. These files are written and read only as regular files
// (tools/qel-lab/lab/labfiles.h): a folder, pipe, device or link at a name
// ends the program with a message and exit code 2, and a damaged save fails
// the run that would have loaded it.
// --save-sweep saves at every STEP-th tick from FIRST to LAST in one process,
// each reloaded into a fresh world and compared tick by tick, and lists
// every tick whose reload went another way.
// --explain writes what a save at tick K and its reload hold into FOLDER:
// both worlds saved as text at K and one tick later, and the bodies whose
// digests went apart (LabExplainSave).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "game/effects/effects.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/world/worldrender.h"
#include "platform/base/usage.h"
#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/labfiles.h"
#include "tools/qel-lab/lab/labgamedata.h"
#include "tools/qel-lab/shot/labshot.h"

namespace {

const char kUsage[] =
    "usage: qel-lab list\n"
    "       qel-lab run NAME [--ticks N] [--save-at K [--form text|compact]] [--digests]"
    " [--pools on|off] [--shot OUT.png --at T [--trajectories]]\n"
    "list names the scenarios; run builds one headless with the game's own classes, ticks it,\n"
    "checks what it observed and prints the world digest and \"result: pass\" or\n"
    "\"result: FAIL: ...\" (exit code 0 or 1). --save-at K saves the world at tick K in the\n"
    "given form, loads it into a fresh world and compares the final digest with a run that\n"
    "never stopped; --digests prints every tick's digest; --shot draws tick T into a PNG\n"
    "(--trajectories: with the follow paths over it) and ends the run there, or with --ticks N\n"
    "goes on after the picture to tick N.\n"
    "       qel-lab run NAME --save-sweep FIRST:LAST:STEP [--form text|compact]\n"
    "saves at every STEP-th tick from FIRST to LAST, each as --save-at, and lists the ticks\n"
    "whose reload did not continue as the continuous run.\n"
    "       qel-lab run NAME --save-at K --explain FOLDER [--form text|compact]\n"
    "writes into FOLDER the world saved at tick K and the reload saved again (as text), both\n"
    "worlds saved one tick later, and the bodies whose digests differ after that tick.\n"
    "       qel-lab write-data FOLDER\n"
    "writes the game data the scenarios' worlds load their shared objects from into FOLDER\n"
    "(the build makes it once beside the program; without it each run writes its own).\n";

int iUsage() {
    std::fputs(kUsage, stderr);
    return 2;
}

// A whole non-negative number, or -1.
int iNumber(const char* text) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 100000000) return -1;
    return static_cast<int>(v);
}

// Whole non-negative numbers separated by sep (at least one); false on anything else.
bool bNumbers(const std::string& text, char sep, std::vector<int>& out) {
    out.clear();
    size_t start = 0;
    while (true) {
        const size_t end = text.find(sep, start);
        const int v = iNumber(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
        if (v < 0) return false;
        out.push_back(v);
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return iUsage();
    const std::string verb = argv[1];
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (verb == "list") {
        for (const LabScenarioInfo& i : LabScenarios())
            std::printf("%-10s %6d ticks  %s\n", i.pcName, i.iDefaultTicks, i.pcDescription);
        return 0;
    }
    if (verb == "write-data") {
        if (argc != 3) return qel::usage::wrongArgument("qel-lab", "write-data needs one FOLDER");
        std::string problem;
        if (!Lab_bPrepareGameDataFolder(argv[2], problem)) {
            std::fprintf(stderr, "qel-lab: %s\n", problem.c_str());
            return 1;
        }
        return 0;
    }
    if (verb != "run") return qel::usage::wrongArgument("qel-lab", "unknown command " + verb);
    if (argc < 3) return qel::usage::wrongArgument("qel-lab", "run needs the scenario's NAME (qel-lab list names them)");
    const LabScenarioInfo* info = pFindLabScenario(argv[2]);
    if (!info) {
        std::fprintf(stderr, "qel-lab: no scenario \"%s\" (qel-lab list names them)\n", argv[2]);
        return 2;
    }
    LabOptions options;
    std::string shotFile;
    std::vector<int> sweep;  // first, last, step
    std::string explainFolder;
    for (int a = 3; a < argc; ++a) {
        const std::string opt = argv[a];
        const char* value = a + 1 < argc ? argv[a + 1] : nullptr;
        if (opt == "--digests") {
            options.bDigests = true;
        } else if (opt == "--ticks" && value && iNumber(value) >= 0) {
            options.iTicks = iNumber(value);
            ++a;
        } else if (opt == "--save-sweep" && value && bNumbers(value, ':', sweep) && sweep.size() == 3 &&
                   sweep[0] <= sweep[1] && sweep[2] > 0) {
            ++a;
        } else if (opt == "--save-at" && value && iNumber(value) >= 0) {
            options.iSaveAt = iNumber(value);
            ++a;
        } else if (opt == "--form" && value && (!std::strcmp(value, "text") || !std::strcmp(value, "compact"))) {
            options.bCompact = std::strcmp(value, "compact") == 0;
            ++a;
        } else if (opt == "--explain" && value) {
            explainFolder = value;
            ++a;
        } else if (opt == "--shot" && value) {
            shotFile = value;
            ++a;
        } else if (opt == "--at" && value && iNumber(value) >= 0) {
            options.iShotAt = iNumber(value);
            ++a;
        } else if (opt == "--trajectories") {
            g_Settings.Bodies.flag_show_trajectory = 1;
        } else if (opt == "--pools" && value && (!std::strcmp(value, "on") || !std::strcmp(value, "off"))) {
            options.bPools = std::strcmp(value, "on") == 0;
            ++a;
        } else {
            std::fprintf(stderr, "qel-lab: bad option %s\n", opt.c_str());
            return iUsage();
        }
    }
    if (const char* out = std::getenv("QEL_LAB_CONTINUOUS_OUT")) options.continuousOut = out;
    if (const char* in = std::getenv("QEL_LAB_CONTINUOUS")) options.continuousIn = in;
    // Only regular files are written and read: a folder, pipe, device or link
    // at the name is refused before anything runs.
    for (const auto& [variable, file, follow] : {std::tuple<const char*, std::string, bool>{"QEL_LAB_CONTINUOUS_OUT",
                                                                                          options.continuousOut, false},
                                                 {"QEL_LAB_CONTINUOUS", options.continuousIn, true}})
        if (const std::string why = file.empty() ? std::string() : Lab_FileRefusal(file, follow); !why.empty()) {
            std::fprintf(stderr, "qel-lab: %s: %s\n", variable, why.c_str());
            return 2;
        }
    if (const char* saves = std::getenv("QEL_LAB_CONTINUOUS_SAVES"); saves && *saves) {
        if (!bNumbers(saves, ',', options.continuousSaves)) {
            std::fprintf(stderr, "qel-lab: QEL_LAB_CONTINUOUS_SAVES is not a list of ticks: %s\n", saves);
            return 2;
        }
    }
    if (!explainFolder.empty()) {
        if (options.iSaveAt < 0 || !sweep.empty() || options.bDigests || options.iShotAt >= 0) {
            std::fprintf(stderr, "qel-lab: --explain goes with --save-at alone\n");
            return 2;
        }
        const std::string summary = LabExplainSave(*info, options, explainFolder);
        if (summary.empty()) {
            std::fprintf(stderr, "qel-lab: %s cannot be written\n", explainFolder.c_str());
            return 1;
        }
        std::printf("%s\n", summary.c_str());
        return 0;
    }
    int shotRc = -1;
    if (!shotFile.empty() || options.iShotAt >= 0) {
        if (shotFile.empty() || options.iShotAt < 0) {
            std::fprintf(stderr, "qel-lab: --shot FILE and --at T go together\n");
            return 2;
        }
        // The run ends with the picture, or goes on after it to --ticks
        // (the digests then show that drawing changed nothing).
        if (options.iTicks >= 0 && options.iTicks < options.iShotAt) {
            std::fprintf(stderr, "qel-lab: --ticks %d ends before the picture at tick %d\n", options.iTicks,
                         options.iShotAt);
            return 2;
        }
        Effects_vInstall();
        World_vInstallCameraRenderer();
        if (options.iTicks < 0) options.iTicks = options.iShotAt;
        options.shot = [&shotRc, &shotFile](LabScenario& scenario) { shotRc = LabShot_iShoot(shotFile, scenario); };
    }
    const int ticks = options.iTicks >= 0 ? options.iTicks : info->iDefaultTicks;
    if (!sweep.empty()) {
        if (options.iSaveAt >= 0 || options.shot || options.bDigests) {
            std::fprintf(stderr, "qel-lab: --save-sweep goes without --save-at, --shot and --digests\n");
            return 2;
        }
        if (sweep[1] > ticks) {
            std::fprintf(stderr, "qel-lab: --save-sweep to %d is beyond the run's %d ticks\n", sweep[1], ticks);
            return 2;
        }
        std::string continuousFailure;
        const std::vector<std::string> failed =
            RunLabSaveSweep(*info, options, sweep[0], sweep[1], sweep[2], &continuousFailure);
        // A run cut short may fail the scenario's own check; every reload then fails it alike.
        if (!continuousFailure.empty())
            std::printf("the continuous run of %d ticks ends: %s\n", ticks, continuousFailure.c_str());
        if (failed.empty()) {
            std::printf("result: pass\n");
            return 0;
        }
        std::printf("result: FAIL: %s saved in the %s form did not continue as the continuous run at:\n", info->pcName,
                    options.bCompact ? "compact" : "text");
        for (const std::string& f : failed) std::printf("  %s\n", f.c_str());
        return 1;
    }
    if (options.iSaveAt > ticks) {
        std::fprintf(stderr, "qel-lab: --save-at %d is beyond the run's %d ticks\n", options.iSaveAt, ticks);
        return 2;
    }
    // QEL_LAB_CHECK_NOTICES=1: the team alert of every attacked-unit notice
    // is also walked; a difference, or a run without a notice, fails it.
    const char* checkNotices = std::getenv("QEL_LAB_CHECK_NOTICES");
    const bool bCheckNotices = checkNotices && std::strcmp(checkNotices, "1") == 0;
    if (bCheckNotices) Runner_vCheckNotices(true);
    const LabResult r = RunLabScenario(*info, options);
    if (options.bDigests)
        for (size_t t = 0; t < r.digests.size(); ++t)
            std::printf("tick %zu %016" PRIx64 "\n", static_cast<size_t>(r.iFirstTick) + t + 1, r.digests[t]);
    if (options.iSaveAt >= 0)
        std::printf("reloaded the world %s at tick %d\n",
                    r.bFromContinuousSave ? "the continuous run saved" : "this run saved", options.iSaveAt);
    // The simulation inputs the run read, on a line of their own: two
    // processes that are to run alike print the same one.
    std::printf("simulation %016" PRIx64 "\n", r.uSimulationDigest);
    std::printf("digest %016" PRIx64 "\n", r.uDigest);
    if (shotRc == 77) return 77;
    if (shotRc > 0 || (!shotFile.empty() && shotRc < 0)) {
        std::printf("result: FAIL: the picture of tick %d was not written\n", options.iShotAt);
        return 1;
    }
    if (shotRc == 0) std::printf("shot %s at tick %d\n", shotFile.c_str(), options.iShotAt);
    if (bCheckNotices) {
        std::printf("notices checked %" PRIu64 ", differed %" PRIu64 "\n", Runner_uNoticesChecked(),
                    Runner_uNoticesDiffered());
        if (Runner_uNoticesDiffered() != 0 || Runner_uNoticesChecked() == 0) {
            std::printf("result: FAIL: the notices' team alerts were not checked against the walk\n");
            return 1;
        }
    }
    if (r.failure.empty()) {
        std::printf("result: pass\n");
        return 0;
    }
    std::printf("result: FAIL: %s\n", r.failure.c_str());
    return 1;
}
