// Every file of the sample data set in turn replaced by a pipe and by a link
// to /dev/zero: the program that reads it at start (the game, or for models
// and animations the viewer and the animation tool) names the file, once,
// and ends on its own; nothing waits on the pipe or reads the device without
// end. The cases run side by side, each in its own copy of the set.
#include "game/shell/app/program_run_test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Files of the set no program reads at start, with the reason.
const std::map<std::string, std::string>& notReadAtStart() {
    static const std::map<std::string, std::string> files = {
        {".qeldatagen.lock", "the generator's own lock"},
        {"default_bindings.dat", "read by the front end's key bindings menu only"},
        // The sources the generator packs into qeldata/races/ini.res, which is
        // what the game unpacks and reads.
        {"qeldata/races/default.rst", "packed into ini.res"},
        {"qeldata/races/restree.txt", "packed into ini.res"},
        {"qeldata/races/spy.txt", "packed into ini.res"},
        {"qeldata/races/world.ini", "packed into ini.res"},
        {"qeldata/races/ply0max.ini", "packed into ini.res"},
        {"qeldata/races/ply0med.ini", "packed into ini.res"},
        {"qeldata/races/ply0min.ini", "packed into ini.res"},
        {"qeldata/races/ply1max.ini", "packed into ini.res"},
        {"qeldata/races/ply1med.ini", "packed into ini.res"},
        {"qeldata/races/ply1min.ini", "packed into ini.res"},
        {"qeldata/races/plyalien0.ini", "packed into ini.res"},
        {"qeldata/races/plyalien1.ini", "packed into ini.res"},
        {"qeldata/races/plyalien2.ini", "packed into ini.res"},
        {"qeldata/races/effects.ini", "packed into ini.res"},
        {"qeldata/races/weapons.ini", "packed into ini.res"},
        // Mission scripts: members of scenario file sets, read when a mission loads.
        {"qeldata/campaigns/Vazod/Vazod Campaign/m1.trg", "read when the mission loads"},
        {"qeldata/campaigns/Vazod/Vazod Campaign/m1.txt", "read when the mission loads"},
        {"qeldata/scenarios/relay.trg", "read when the scenario loads"},
        {"qeldata/scenarios/relay.txt", "read when the scenario loads"},
        {"qeldata/scenarios/side.trg", "read when the scenario loads"},
        {"qeldata/scenarios/side.txt", "read when the scenario loads"},
        // Event scripts: read when a trigger's PLAY EVENT plays one.
        {"qeldata/scenarios/event_script/title.evt", "read when an event plays"},
        {"qeldata/campaigns/Tutorial/t1.trg", "read when the mission loads"},
        {"qeldata/campaigns/Tutorial/t1.txt", "read when the mission loads"},
        // Asteroid field presets: parameter blocks read when a field is made
        // from one, never at start.
        {"qeldata/scenarios/fields/orbitparams1.txt", "read when a field is made from it"},
        {"qeldata/scenarios/fields/orbitparams2.txt", "read when a field is made from it"},
        {"qeldata/scenarios/fields/orbitparams3.txt", "read when a field is made from it"},
    };
    return files;
}

// The program run that reads `file` (a path relative to the working folder)
// at its start: the game for everything but models and animations.
std::vector<std::string> readerOf(const std::string& file) {
    const fs::path bin = programrun::programsDir();
    const fs::path p(file);
    if (file == "qeldata/models/pod.res") return {(bin / "qel-view").string(), "lfgt01", "--frames", "1"};
    if (p.parent_path() == "qeldata/modelsfx")
        return {(bin / "qel-view").string(), lower(p.stem().string()), "--frames", "1"};
    if (p.parent_path() == "qeldata/animations/cmdo")
        return {(bin / "qel-anim").string(), "pose", "qeldata/animations/cmdo/statemachine.stm", "--frames", "4",
                "--data", "qeldata"};
    if (p.parent_path() == "qeldata/animations/ecmdo")
        return {(bin / "qel-anim").string(), "pose", "qeldata/animations/ecmdo/statemachineecm.stm", "--frames", "4",
                "--data", "qeldata"};
    return {(bin / "qel").string()};
}

std::string commandText(const std::vector<std::string>& command) {
    std::string text = fs::path(command[0]).filename();
    for (size_t i = 1; i < command.size(); ++i) text += " " + command[i];
    return text;
}

// The lines of `output` that name `name` (compared without regard to case).
std::vector<std::string> linesNaming(const std::string& output, const std::string& name) {
    std::vector<std::string> found;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (lower(line).find(lower(name)) != std::string::npos) found.push_back(line);
    return found;
}

enum class Damage { Pipe, DevZero };

struct Case {
    std::string file;  // relative to the working folder
    std::vector<std::string> command;
    fs::path folder;
    pid_t pid = -1;
    Clock::time_point started;
    double secondsToMessage = -1;  // when the output first named the file
    programrun::RunResult result;
};

class DamagedSampleFile : public ::testing::TestWithParam<Damage> {
protected:
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/qeldamagedXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        sample = dir / "sample";
        fs::create_directories(sample);
        const fs::path bin = programrun::programsDir();
        const programrun::RunResult gen =
            programrun::run(sample, bin / "qeldatagen", {"--out", sample.string()}, {}, dir / "gen.txt");
        ASSERT_EQ(gen.exitCode, 0) << gen.output;
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // The sample set in a folder of its own, with `file` (when not empty)
    // damaged; the game's instance lock goes beside it. The files are hard
    // links to the one generated set: the programs write every file through
    // a temporary file renamed over it, which leaves the set as it was (the
    // test checks that it is), and a case costs no copy of the set.
    static fs::path prepare(const std::string& name, const std::string& file, Damage damage) {
        const fs::path folder = dir / name;
        fs::create_directories(folder / "lock");
        fs::copy(sample, folder / "work",
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::create_hard_links);
        if (!file.empty()) {
            const fs::path target = folder / "work" / file;
            fs::remove(target);
            if (damage == Damage::Pipe)
                EXPECT_EQ(mkfifo(target.c_str(), 0644), 0) << target;
            else
                fs::create_symlink("/dev/zero", target);
        }
        return folder;
    }

    static pid_t start(Case& c) {
        const std::vector<std::string> args(c.command.begin() + 1, c.command.end());
        c.started = Clock::now();
        return programrun::start(c.folder / "work", c.command[0], args,
                                 {"QEL_LOCK_DIR=" + (c.folder / "lock").string(), "QEL_HEADLESS_FRAMES=1"},
                                 c.folder / "output.txt");
    }

    // Runs the cases, `parallel` at a time. A case still running after
    // `hangSeconds` is killed (exit code -2).
    static void runAll(std::vector<Case>& cases, size_t parallel, int hangSeconds) {
        size_t next = 0, running = 0, done = 0;
        std::vector<bool> finished(cases.size(), false);
        while (done < cases.size()) {
            while (running < parallel && next < cases.size()) {
                cases[next].pid = start(cases[next]);
                ++next;
                ++running;
            }
            for (size_t i = 0; i < next; ++i) {
                Case& c = cases[i];
                if (finished[i]) continue;
                const double elapsed = std::chrono::duration<double>(Clock::now() - c.started).count();
                if (c.secondsToMessage < 0 && !c.file.empty() &&
                    !linesNaming(programrun::readFile(c.folder / "output.txt"), fs::path(c.file).filename())
                         .empty())
                    c.secondsToMessage = elapsed;
                int status = 0;
                const pid_t r = waitpid(c.pid, &status, WNOHANG);
                if (r == 0 && elapsed < hangSeconds) continue;
                if (r == 0) {
                    kill(c.pid, SIGKILL);
                    waitpid(c.pid, &status, 0);
                    c.result.exitCode = -2;
                } else {
                    c.result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                c.result.output = programrun::readFile(c.folder / "output.txt");
                if (c.secondsToMessage < 0 && !c.file.empty() &&
                    !linesNaming(c.result.output, fs::path(c.file).filename()).empty())
                    c.secondsToMessage = elapsed;
                fs::remove_all(c.folder);
                finished[i] = true;
                --running;
                ++done;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // Every file of the generated set with its text.
    static std::map<std::string, std::string> sampleFiles() {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(sample))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), sample).generic_string()] = programrun::readFile(entry.path());
        return files;
    }

    static fs::path dir, sample;
};

fs::path DamagedSampleFile::dir;
fs::path DamagedSampleFile::sample;

TEST_P(DamagedSampleFile, IsNamedOnceAndNothingHangs) {
    const Damage damage = GetParam();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(sample))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), sample).generic_string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 80u) << "the sample set is smaller than it was";

    // The undamaged set first, once per program: its output must not name
    // a file already, or naming it would prove nothing.
    const std::map<std::string, std::string> sampleBefore = sampleFiles();
    std::vector<Case> baseline;
    std::map<std::string, size_t> baselineOf;
    std::vector<Case> cases;
    for (const std::string& file : files) {
        if (notReadAtStart().count(file)) continue;
        Case c;
        c.file = file;
        c.command = readerOf(file);
        const std::string key = commandText(c.command);
        if (!baselineOf.count(key)) {
            Case b;
            b.command = c.command;
            b.folder = prepare("baseline" + std::to_string(baseline.size()), "", damage);
            baselineOf[key] = baseline.size();
            baseline.push_back(b);
        }
        cases.push_back(c);
    }
    runAll(baseline, 3, 60);
    for (const Case& b : baseline) ASSERT_EQ(b.result.exitCode, 0) << commandText(b.command) << "\n" << b.result.output;

    for (size_t i = 0; i < cases.size(); ++i) cases[i].folder = prepare("case" + std::to_string(i), cases[i].file, damage);
    const auto began = Clock::now();
    // A hang is a run far past what a start takes; the figure is not a goal.
    runAll(cases, 4, 30);
    const double total = std::chrono::duration<double>(Clock::now() - began).count();

    // No run wrote into a file of the set in place (which every case shares).
    const std::map<std::string, std::string> sampleAfter = sampleFiles();
    for (const auto& [file, text] : sampleBefore) {
        const auto after = sampleAfter.find(file);
        EXPECT_TRUE(after != sampleAfter.end() && after->second == text) << file << " of the set was changed in place";
    }

    double slowest = 0;
    std::string slowestFile;
    for (const Case& c : cases) {
        const std::string name = fs::path(c.file).filename();
        const std::string what = commandText(c.command) + " with " + c.file +
                                 (damage == Damage::Pipe ? " a pipe" : " a link to /dev/zero");
        EXPECT_NE(c.result.exitCode, -2) << what << ": still running after 30 s\n" << c.result.output;
        EXPECT_LT(c.result.exitCode, 128) << what << ": ended by a signal\n" << c.result.output;
        const std::vector<std::string> naming = linesNaming(c.result.output, name);
        EXPECT_EQ(naming.size(), 1u) << what << ": the file should be named exactly once\n" << c.result.output;
        EXPECT_TRUE(linesNaming(baseline[baselineOf.at(commandText(c.command))].result.output, name).empty())
            << commandText(c.command) << " names " << name << " on the undamaged set";
        if (c.secondsToMessage > slowest) {
            slowest = c.secondsToMessage;
            slowestFile = c.file;
        }
    }
    std::printf("%zu damaged files, %.1f s in all; the slowest message came after %.2f s (%s)\n", cases.size(),
                total, slowest, slowestFile.c_str());
}

INSTANTIATE_TEST_SUITE_P(SampleSet, DamagedSampleFile, ::testing::Values(Damage::Pipe, Damage::DevZero),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return std::string(info.param == Damage::Pipe ? "Pipe" : "DevZero");
                         });

}  // namespace
