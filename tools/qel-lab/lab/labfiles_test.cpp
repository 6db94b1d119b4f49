// The lab's saved worlds and its files: a damaged save loads into exactly
// the saved world or is refused naming what was wrong and where, and the
// files are written and read only as regular files.
#include "tools/qel-lab/lab/labfiles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "game/foundation/qelstream.h"
#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// A small world saved at a tick in one form: the fighter flying to its nav
// point (its ships saved alone) or the riders orbiting a planet (the whole
// world, every body with its head). Each load builds the scenario afresh in
// its own session, as a saved run does.
class SavedScenario {
public:
    SavedScenario(const char* name, int ticks, bool compact) : m_bCompact(compact) {
        m_pInfo = pFindLabScenario(name);
        if (!m_pInfo) return;
        LabSession session;
        std::unique_ptr<LabScenario> sc = m_pInfo->Make();
        for (int t = 0; t < ticks; ++t) {
            sc->vTick();
            Lab_vEndTick();
        }
        cssStream out(1 << 16);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        if (sc->bSave(out)) m_Data = LabStreamData(out);
    }
    bool bReady() const { return m_pInfo && !m_Data.empty(); }
    const std::string& Data() const { return m_Data; }
    bool bCompact() const { return m_bCompact; }

    // Loads `data`: true with the world's digest, or false with why.
    bool bLoad(const std::string& data, uint64_t& digest, std::string& why) const {
        LabSession session;
        std::unique_ptr<LabScenario> sc = m_pInfo->Make();
        why.clear();
        if (!Lab_bLoadScenario(*sc, data, m_bCompact, why)) return false;
        digest = LabDigest();
        return true;
    }

private:
    const LabScenarioInfo* m_pInfo = nullptr;
    bool m_bCompact;
    std::string m_Data;
};

// A reason names where when it gives the byte (and in the text form the line).
bool bNamesWhere(const std::string& why, bool compact) {
    return why.find("byte ") != std::string::npos && (compact || why.find("line ") != std::string::npos);
}

// The offsets a sweep damages: `count` of them spread over the data, the
// first and last bytes among them.
std::vector<size_t> Spread(size_t size, size_t count) {
    std::vector<size_t> at;
    for (size_t i = 0; i < count && size > 0; ++i) at.push_back(i * (size - 1) / (count > 1 ? count - 1 : 1));
    return at;
}

class LabSavedWorldForms : public ::testing::TestWithParam<bool> {};

// The scenarios the sweeps damage: one of each saved shape (the mini
// scenario in m2, its scenarios folder with the saved m1 inside its save).
const struct {
    const char* name;
    int ticks;
} kSweptWorlds[] = {{"reach", 40}, {"orbit", 200}, {"mission-won", 100}, {"mini-scenario", 100}};

// Cut short and flipped, the lab's save file of the world either gives the
// saved world back or is refused with a reason; the bare stream it holds,
// which no checksum guards, is refused naming the byte where reading stopped.
TEST_P(LabSavedWorldForms, DamagedSavesLoadTheSavedWorldOrAreRefusedNamingWhere) {
    // Thousands of loads of a few scenarios: the shared objects load once each.
    const LabGameObjects::KeepWhile keepObjects;
    for (const auto& world : kSweptWorlds) {
        SCOPED_TRACE(world.name);
        const SavedScenario saved(world.name, world.ticks, GetParam());
        ASSERT_TRUE(saved.bReady());
        uint64_t whole = 0, again = 0;
        std::string why;
        ASSERT_TRUE(saved.bLoad(saved.Data(), whole, why)) << why;
        ASSERT_TRUE(saved.bLoad(saved.Data(), again, why)) << why;
        ASSERT_EQ(whole, again) << "two loads of one save differ";

        const std::string run = std::string("qel-lab continuous ") + world.name + " ticks 1500 pools 1 program 1 2";
        const std::string file = Lab_ContinuousSaveBytes(run, world.ticks, saved.bCompact(), saved.Data());
        struct Damage {
            const char* what;
            std::function<std::string(const std::string&, size_t)> apply;
        };
        const Damage damages[] = {
            {"cut at", [](const std::string& d, size_t at) { return d.substr(0, at); }},
            {"flipped at",
             [](const std::string& d, size_t at) {
                 std::string out = d;
                 out[at] = static_cast<char>(out[at] ^ (1 << (at % 8)));
                 return out;
             }},
        };
        for (const Damage& damage : damages) {
            const size_t count = damage.what[0] == 'c' ? 60 : 300;
            // The file: every outcome is the saved world or a refusal with its reason.
            for (size_t at : Spread(file.size(), count)) {
                const std::string damaged = damage.apply(file, at);
                std::string data;
                why.clear();
                const LabSaveTaken taken =
                    Lab_eTakeContinuousSave(damaged, run, world.ticks, saved.bCompact(), data, why);
                if (taken != LabSaveTaken::Taken) {
                    EXPECT_FALSE(why.empty()) << damage.what << " " << at;
                    continue;
                }
                uint64_t digest = 0;
                if (saved.bLoad(data, digest, why))
                    EXPECT_EQ(digest, whole) << "the file " << damage.what << " " << at << " loaded another world";
                else
                    EXPECT_TRUE(bNamesWhere(why, saved.bCompact())) << damage.what << " " << at << ": " << why;
            }
            // The stream alone: a refusal names what and where.
            int refused = 0;
            for (size_t at : Spread(saved.Data().size(), count)) {
                uint64_t digest = 0;
                if (saved.bLoad(damage.apply(saved.Data(), at), digest, why)) continue;
                ++refused;
                EXPECT_TRUE(bNamesWhere(why, saved.bCompact())) << damage.what << " " << at << ": \"" << why << "\"";
            }
            EXPECT_GT(refused, 0) << damage.what;
        }
    }
}

// What follows a whole saved world is refused, naming where it begins.
TEST_P(LabSavedWorldForms, DataAfterTheWorldIsRefused) {
    const SavedScenario saved("orbit", 200, GetParam());
    ASSERT_TRUE(saved.bReady());
    for (const std::string& junk : {std::string("7"), std::string(" 1 2 3\n"), std::string(1 << 20, 'x')}) {
        uint64_t digest = 0;
        std::string why;
        EXPECT_FALSE(saved.bLoad(saved.Data() + junk, digest, why)) << junk.size() << " bytes of junk loaded";
        EXPECT_NE(why.find("follow the end of the saved data at"), std::string::npos) << why;
        // Where the junk begins (the text form reads past blanks).
        const size_t begins = saved.Data().size() + (saved.bCompact() ? 0 : junk.find_first_not_of(' '));
        const std::string where =
            saved.bCompact() ? "at byte " + std::to_string(begins) : "(byte " + std::to_string(begins) + ")";
        EXPECT_NE(why.find(where), std::string::npos) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LabSavedWorldForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Compact" : "Text"; });

// The saved text with the first match of `pattern` replaced does not load,
// and the refusal names what it found and where.
void vExpectEditRefused(const SavedScenario& saved, const char* pattern, const char* replacement,
                        const char* expected) {
    const std::string edited = std::regex_replace(saved.Data(), std::regex(pattern), replacement,
                                                  std::regex_constants::format_first_only);
    ASSERT_NE(edited, saved.Data()) << pattern;
    uint64_t digest = 0;
    std::string why;
    EXPECT_FALSE(saved.bLoad(edited, digest, why)) << replacement << " loaded";
    EXPECT_NE(why.find(expected), std::string::npos) << replacement << ": " << why;
    EXPECT_TRUE(bNamesWhere(why, false)) << why;
}

// A saved owner, model or unit type out of range is refused with its name
// (the text form, where the values can be edited by hand).
TEST(LabSavedWorld, ValuesOutOfRangeAreRefusedWithTheirNames) {
    const SavedScenario saved("orbit", 200, false);
    ASSERT_TRUE(saved.bReady());
    const struct {
        const char* pattern;
        const char* replacement;
        const char* expected;
    } rows[] = {
        {" Owner: (-?[0-9]+)", " Owner: 200", "the owner 200 is out of range (-1 to 7)"},
        {" Owner: (-?[0-9]+)", " Owner: -3", "the owner -3 is out of range (-1 to 7)"},
        {" Model: \"[^\"]+\"", " Model: \"NOSUCHMODEL\"", "no model is named \"NOSUCHMODEL\""},
        {" UnitType: (-?[0-9]+)", " UnitType: 9999", "the unit type 9999 is out of range"},
        {" Kind: ([0-9]+)", " Kind: 4000", "no body is of kind 4000"},
        {" iOwner: (-?[0-9]+)", " iOwner: 99", "the value 99 is out of range (-1 to 7)"},
        {" Bodies: ([0-9]+)", " Bodies: -4", "the count of bodies -4 is out of range"},
        {" aiStayCount: 0", " aiStayCount: -1", "the count of capital attack runs -1 is out of range"},
        {" aiStayCount: 0", " aiStayCount: 1 4", "the 1 waiting counts are not those of body 0's capital attack runs"},
        {" prProximityTarget: -1", " prProximityTarget: 9999", "the nearest enemy 9999 of body"},
        {" bProximityValid: ([01])", " bProximityValid: 7", "the proximity answer flag 7 of body"},
        {" nbCarrierFormations: 0", " nbCarrierFormations: 3", "the count of carrier formations 3"},
        {" nbDoors: 0", " nbDoors: -2", "the count of doors -2 is out of range"},
        {" prKeyBody: (-?[0-9]+)", " prKeyBody: 9999", "the key or current body 9999 is no body"},
        {" prCurrentBody: (-?[0-9]+)", " prCurrentBody: -5", "the key or current body -5 is no body"},
    };
    for (const auto& row : rows) vExpectEditRefused(saved, row.pattern, row.replacement, row.expected);
}

// Only a world that runs triggers writes their part (and the version that
// has it); its values out of range are refused with their names.
TEST(LabSavedWorld, TheTriggersPartIsWrittenOnlyForTriggersAndCheckedOnReading) {
    const SavedScenario plain("orbit", 20, false);
    const SavedScenario saved("system-victory", 120, false);
    ASSERT_TRUE(plain.bReady());
    ASSERT_TRUE(saved.bReady());
    EXPECT_NE(plain.Data().find(" qelworld 10\n"), std::string::npos);
    EXPECT_EQ(plain.Data().find("bTriggersOn"), std::string::npos);
    EXPECT_NE(saved.Data().find(" qelworld 11\n"), std::string::npos);
    const struct {
        const char* pattern;
        const char* replacement;
        const char* expected;
    } rows[] = {
        {" qelworld 11\n", " qelworld 5\n", "the world's save version 5 is not 10 or 11"},
        {" bTriggersOn: 1 ", " bTriggersOn: 7 ", "the trigger step's state 7"},
        {" iVictoryState: -1 ", " iVictoryState: 5 ", "the game state 5 is not -1, 0 or 1"},
        {" nbObjectives: 0", " nbObjectives: 99999", "the count of objectives 99999 is out of range"},
        {" nbSystemTriggers: ([0-9]+)", " nbSystemTriggers: -2", "the count of system triggers -2 is out of range"},
        {" acLabel: \"SYSTEM DEFEAT\"", " acLabel: \"SYSTEM NOTHING\"",
         "the saved system triggers are not those of this world"},
    };
    for (const auto& row : rows) vExpectEditRefused(saved, row.pattern, row.replacement, row.expected);
}

// --- Files ------------------------------------------------------------------------------------------

// A fresh folder of the test's own, removed at the end.
class LabFileFolder {
public:
    LabFileFolder() {
        char name[] = "/tmp/qel-labfiles-XXXXXX";
        m_Path = ::mkdtemp(name) ? name : "";
    }
    ~LabFileFolder() {
        std::error_code ec;
        if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ec);
    }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }
    bool bReady() const { return !m_Path.empty(); }

private:
    std::string m_Path;
};

std::string FileText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool bIsLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool bIsPipe(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A process id no process has now.
long iDeadPid() {
    for (long pid = 4194000; pid > 1000; --pid)
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return pid;
    return 0;
}

// Writing and reading a lab file with something planted at its names: each
// row plants, writes or reads "out" and checks what became of it all.
TEST(LabFiles, PlantedNamesAreRefusedOrLeftAloneAndLeftoversGo) {
    const struct Row {
        const char* name;
        std::function<void(const LabFileFolder&)> plant;
        bool bWrite;  // write "out" (else read it)
        bool bSucceeds;
        const char* pcWhy;  // in the reason when it fails
        std::function<void(const LabFileFolder&)> check;
    } rows[] = {
        {"a link at the old temporary name",
         [](const LabFileFolder& d) {
             std::ofstream(d / "victim") << "victim";
             ::symlink((d / "victim").c_str(), (d / ("out.part" + std::to_string(::getpid()))).c_str());
         },
         true, true, "",
         [](const LabFileFolder& d) {
             EXPECT_EQ(FileText(d / "victim"), "victim");
             EXPECT_EQ(FileText(d / "out"), "new data");
         }},
        {"a link at the output",
         [](const LabFileFolder& d) {
             std::ofstream(d / "victim") << "victim";
             ::symlink((d / "victim").c_str(), (d / "out").c_str());
         },
         true, false, "is a link, not a regular file",
         [](const LabFileFolder& d) {
             EXPECT_EQ(FileText(d / "victim"), "victim");
             EXPECT_TRUE(bIsLink(d / "out"));
         }},
        {"a pipe at the output", [](const LabFileFolder& d) { ::mkfifo((d / "out").c_str(), 0600); }, true, false,
         "is a pipe, not a regular file", [](const LabFileFolder& d) { EXPECT_TRUE(bIsPipe(d / "out")); }},
        {"a folder at the output", [](const LabFileFolder& d) { std::filesystem::create_directory(d / "out"); }, true,
         false, "is a folder, not a regular file",
         [](const LabFileFolder& d) { EXPECT_TRUE(std::filesystem::is_directory(d / "out")); }},
        {"a link to a device at the output",
         [](const LabFileFolder& d) { ::symlink("/dev/null", (d / "out").c_str()); }, true, false,
         "is a link, not a regular file", [](const LabFileFolder& d) { EXPECT_TRUE(bIsLink(d / "out")); }},
        {"the leftovers of killed runs",
         [](const LabFileFolder& d) {
             std::ofstream(d / ("out.part" + std::to_string(iDeadPid()))) << "half";
             std::ofstream(d / ".out.qeltmp-abcd1234") << "half";
             std::ofstream(d / "out") << "old";
         },
         true, true, "",
         [](const LabFileFolder& d) {
             EXPECT_EQ(FileText(d / "out"), "new data");
             EXPECT_FALSE(std::filesystem::exists(d / ("out.part" + std::to_string(iDeadPid()))));
             EXPECT_FALSE(std::filesystem::exists(d / ".out.qeltmp-abcd1234"));
         }},
        {"a pipe as the input", [](const LabFileFolder& d) { ::mkfifo((d / "out").c_str(), 0600); }, false, false,
         "is a pipe, not a regular file", nullptr},
        {"a folder as the input", [](const LabFileFolder& d) { std::filesystem::create_directory(d / "out"); }, false,
         false, "is a folder, not a regular file", nullptr},
        {"a regular file as the input", [](const LabFileFolder& d) { std::ofstream(d / "out") << "digests"; }, false,
         true, "", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LabFileFolder d;
        ASSERT_TRUE(d.bReady());
        row.plant(d);
        // A reader that waits on a pipe is let go after a while, so the
        // test fails instead of hanging.
        std::atomic<bool> done{false};
        std::thread guard([&] {
            for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done) {
                const int fd = ::open((d / "out").c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        });
        const auto start = std::chrono::steady_clock::now();
        std::string why, bytes;
        const bool ok = row.bWrite ? Lab_bWriteFile(d / "out", "new data", why)
                                   : Lab_eReadFile(d / "out", bytes, why) == LabFileRead::Read;
        done = true;
        guard.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "it waited";
        EXPECT_EQ(ok, row.bSucceeds) << why;
        if (!row.bSucceeds) {
            EXPECT_NE(why.find(row.pcWhy), std::string::npos) << why;
            EXPECT_NE(why.find(d / "out"), std::string::npos) << why;
        }
        if (row.check) row.check(d);
    }
}

// A lab file that is missing is told from one refused; a device is refused to
// the reader and the writer alike.
TEST(LabFiles, DevicesAndMissingFiles) {
    std::string why, bytes;
    EXPECT_EQ(Lab_eReadFile("/tmp/qel-labfiles-none/none", bytes, why), LabFileRead::Missing);
    EXPECT_EQ(Lab_eReadFile("/dev/null", bytes, why), LabFileRead::Refused);
    EXPECT_NE(why.find("/dev/null is a device"), std::string::npos) << why;
    EXPECT_FALSE(Lab_bWriteFile("/dev/null", "x", why));
    EXPECT_NE(why.find("/dev/null is a device"), std::string::npos) << why;
}

// The digests a continuous run leaves are taken only whole and of the same
// run; a damaged file is told from another run's.
TEST(LabFiles, DigestsAreTakenOnlyWholeAndOfTheSameRun) {
    const uint64_t digests[] = {1, 2, 0xfedcba9876543210ull};
    const std::string header = "qel-lab continuous reach ticks 3 pools 1 program 1 2";
    const std::string file = Lab_ContinuousRunBytes(header, 0xfedcba9876543210ull, digests, 3);
    uint64_t digest = 0;
    std::vector<uint64_t> read;
    std::string why;
    ASSERT_EQ(Lab_eTakeContinuousRun(file, header, 3, digest, read, why), LabRunTaken::Taken) << why;
    EXPECT_EQ(read, std::vector<uint64_t>(std::begin(digests), std::end(digests)));
    EXPECT_EQ(Lab_eTakeContinuousRun(file, header + "9", 3, digest, read, why), LabRunTaken::OtherRun);
    EXPECT_EQ(Lab_eTakeContinuousRun(file, header, 4, digest, read, why), LabRunTaken::OtherRun);
    for (size_t at = header.size() + 1; at < file.size(); ++at) {
        std::string flipped = file;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x04);
        EXPECT_NE(Lab_eTakeContinuousRun(flipped, header, 3, digest, read, why), LabRunTaken::Taken) << at;
        EXPECT_NE(Lab_eTakeContinuousRun(file.substr(0, at), header, 3, digest, read, why), LabRunTaken::Taken) << at;
    }
}

}  // namespace
