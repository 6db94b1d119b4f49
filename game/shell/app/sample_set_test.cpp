// The sample data set end to end: qeldatagen writes it into a scratch folder,
// the game starts on it headless, and the model viewer loads every model of
// its model archive, every generated effect card and the star field (in turn,
// in one run; when anything is wrong, again each in a run of its own, which
// names the one at fault); no log of any of these runs may name missing data.
#include "game/foundation/big_file.h"
#include "game/shell/app/program_run_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using programrun::readFile;
using ProgramRun = programrun::RunResult;

// The game's instance lock goes into the test's own folder.
ProgramRun runIn(const fs::path& folder, const fs::path& program, const std::vector<std::string>& args,
                 const fs::path& outputFile) {
    const fs::path lock = folder.parent_path() / "lock";
    fs::create_directories(lock);
    return programrun::run(folder, program, args, {"QEL_LOCK_DIR=" + lock.string()}, outputFile);
}

// The lines of a log that name missing data.
std::vector<std::string> missingDataLines(const std::string& log) {
    static const std::regex kMissing("missing model|missing texture|not found|can't load|cannot load|refused texture",
                                     std::regex::icase);
    std::vector<std::string> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, kMissing)) found.push_back(line);
    return found;
}

class SampleSet : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/qelsampleXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        work = dir / "work";
        fs::create_directories(work);
        bin = programrun::programsDir();
        const ProgramRun gen = runIn(work, bin / "qeldatagen", {"--out", work.string()}, dir / "gen.txt");
        ASSERT_EQ(gen.exitCode, 0) << gen.output;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Every log the run left in the working folder, its output, and the list
    // of missing textures (which must not exist at all).
    void expectNoMissingData(const std::string& what, const ProgramRun& run) {
        EXPECT_FALSE(fs::exists(work / "MissingTextures.txt"))
            << what << ": " << readFile(work / "MissingTextures.txt");
        std::vector<std::pair<std::string, std::string>> logs{{"output", run.output}};
        for (const auto& entry : fs::directory_iterator(work)) {
            std::string ext = entry.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (entry.is_regular_file() && ext == ".txt") logs.emplace_back(entry.path().filename(), readFile(entry.path()));
        }
        for (const auto& [name, text] : logs)
            for (const std::string& line : missingDataLines(text)) ADD_FAILURE() << what << ", " << name << ": " << line;
    }

    // The viewer's picture of a model some frames into its effects, without
    // the status text, with more of the viewer's options when given; kept in
    // QEL_SCREENSHOT_DIR when that is set.
    ProgramRun shootInViewer(const std::string& model, const fs::path& shot, const std::vector<std::string>& more = {}) {
        std::vector<std::string> args{model, "--shot", shot.string(), "--at", "10", "--no-overlay"};
        args.insert(args.end(), more.begin(), more.end());
        const ProgramRun run = runIn(work, bin / "qel-view", args, dir / "view.txt");
        if (const char* keep = std::getenv("QEL_SCREENSHOT_DIR"); keep && run.exitCode == 0) {
            std::error_code ec;
            fs::copy_file(shot, fs::path(keep) / ("viewer_" + model + ".png"), fs::copy_options::overwrite_existing, ec);
        }
        return run;
    }

    void clearLogs() {
        for (const auto& entry : fs::directory_iterator(work))
            if (entry.is_regular_file() && entry.path().extension() == ".txt") fs::remove(entry.path());
    }

    fs::path dir, work, bin;
};

TEST(SampleSetLogs, MissingDataLinesAreFound) {
    EXPECT_EQ(missingDataLines("ok\nWarning: Can't load POD [x.pod]\nMissing texture [] for sub [A]!\nfine\n").size(), 2u);
    EXPECT_EQ(missingDataLines("Texture FOO.BMP not found\nmissing model SUN\n").size(), 2u);
    EXPECT_TRUE(missingDataLines("Found [lfgt01], using preloaded object!\nLoading file\n").empty());
}

TEST_F(SampleSet, TheGameStartsOnItWithEveryLogOn) {
    // The generated settings with every log of the game switched on.
    std::string ini = readFile(work / "QEL.INI");
    const std::string frames = "num_test_frames=0";
    const size_t at = ini.find(frames);
    ASSERT_NE(at, std::string::npos) << ini;
    ini.replace(at, frames.size(),
                "num_test_frames=5\nstuffout_on=1\ndebugout_on=1\nprint_on=1\nprint_on_obj=1\ntrace_on=0");
    std::ofstream(work / "QEL.INI", std::ios::binary) << ini;
    const ProgramRun run = runIn(work, bin / "qel", {}, dir / "qel.txt");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string stuff = readFile(work / "stuff.txt");
    EXPECT_NE(stuff.find("unit types read"), std::string::npos) << stuff;
    EXPECT_NE(stuff.find("SceneInit Out"), std::string::npos) << stuff;
    // The world's shared objects come from the set: world.ini, the particle
    // scripts of scripts.txt, effects.ini and weapons.ini.
    static const std::regex kShared(
        "vCreateObjects: world definition read, [1-9][0-9]* particle scripts, [1-9][0-9]* effect objects, "
        "[1-9][0-9]* weapon objects");
    EXPECT_TRUE(std::regex_search(stuff, kShared)) << stuff;
    expectNoMissingData("qel", run);
}

TEST_F(SampleSet, EveryModelGeneratedModelAndTheStarFieldLoads) {
    std::vector<std::string> models;
    {
        BigFileArchive* archive = BigFile_Open((work / "qeldata/models/pod.res").c_str());
        ASSERT_NE(archive, nullptr);
        for (const BigFileMember& m : archive->members) {
            const std::string name = m.acName;
            if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".pod") == 0) models.push_back(name);
        }
        BigFile_Close(archive);
    }
    ASSERT_GE(models.size(), 10u);
    std::vector<std::vector<std::string>> runs;
    for (const std::string& m : models) runs.push_back({m});
    for (int type = 0; type < 8; ++type) runs.push_back({"--generated", std::to_string(type)});
    runs.push_back({"--starfield", "12345"});
    const auto label = [](const std::vector<std::string>& args) {
        return args[0] + (args.size() > 1 ? " " + args[1] : "");
    };

    // One start of the viewer shows every one of them in turn, each alone
    // with its models and textures loaded afresh, and says of each whether
    // it was shown.
    {
        SCOPED_TRACE("qel-view --in-turn, every model in turn");
        clearLogs();
        std::vector<std::string> args{"--in-turn"};
        for (const std::vector<std::string>& r : runs) args.insert(args.end(), r.begin(), r.end());
        args.insert(args.end(), {"--log", "--shot", (dir / "shot.png").string()});
        const ProgramRun run = runIn(work, bin / "qel-view", args, dir / "view.txt");
        EXPECT_NE(run.exitCode, -2) << run.output;
        EXPECT_LT(run.exitCode, 128) << run.output;
        for (const std::vector<std::string>& r : runs) {
            // The placeholder model has no parts: it loads and has nothing to draw.
            if (r[0] == "dummy.pod") {
                EXPECT_NE(run.output.find("qel-view: dummy.pod has nothing to draw"), std::string::npos) << run.output;
                EXPECT_NE(run.output.find("qel-view: dummy.pod: not shown"), std::string::npos) << run.output;
            } else {
                EXPECT_NE(run.output.find("qel-view: " + label(r) + ": shown\n"), std::string::npos)
                    << label(r) << " was not shown\n" << run.output;
            }
        }
        EXPECT_NE(readFile(work / "stuff.txt").find("SCRRECT"), std::string::npos) << "the logs were not written";
        expectNoMissingData("qel-view --in-turn", run);
    }
    if (!HasFailure()) return;

    // Something was wrong: each one again in a run of its own, to name it.
    for (std::vector<std::string> args : runs) {
        const std::string what = "qel-view " + label(args);
        SCOPED_TRACE(what);
        clearLogs();
        args.insert(args.end(), {"--log", "--shot", (dir / "shot.png").string()});
        const ProgramRun run = runIn(work, bin / "qel-view", args, dir / "view.txt");
        // The placeholder model has no parts: it loads and has nothing to draw.
        if (args[0] == "dummy.pod")
            EXPECT_NE(run.output.find("has nothing to draw"), std::string::npos) << run.output;
        else
            EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(readFile(work / "stuff.txt").find("SCRRECT"), std::string::npos) << "the logs were not written";
        expectNoMissingData(what, run);
    }
}

// A picture the viewer saved: 8-bit RGB rows, each led by its filter byte,
// which the viewer's writer leaves at 0 (none). Empty with the reason when the
// file is not such a picture.
struct Picture {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::string problem;
    const unsigned char* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; }
};

Picture ReadViewerPng(const fs::path& path) {
    Picture p;
    const std::string file = readFile(path);
    const auto be32 = [&](size_t at) {
        return uint32_t(uint8_t(file[at])) << 24 | uint32_t(uint8_t(file[at + 1])) << 16 |
               uint32_t(uint8_t(file[at + 2])) << 8 | uint32_t(uint8_t(file[at + 3]));
    };
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        p.problem = "not a PNG file";
        return p;
    }
    std::string packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = be32(at);
        if (length > file.size() - at - 12) {
            p.problem = "a chunk runs past the end";
            return p;
        }
        const std::string type = file.substr(at + 4, 4);
        if (type == "IHDR" && length >= 13) {
            p.w = static_cast<int>(be32(at + 8));
            p.h = static_cast<int>(be32(at + 12));
            if (file[at + 16] != 8 || file[at + 17] != 2 || file[at + 20] != 0) p.problem = "not 8-bit RGB, in rows";
        }
        if (type == "IDAT") packed += file.substr(at + 8, length);
        at += length + 12;
    }
    if (!p.problem.empty() || p.w <= 0 || p.h <= 0 || p.w > 8192 || p.h > 8192) {
        if (p.problem.empty()) p.problem = "no picture size";
        return p;
    }
    const size_t stride = static_cast<size_t>(p.w) * 3 + 1;
    std::vector<unsigned char> raw(stride * static_cast<size_t>(p.h));
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) !=
            Z_OK ||
        size != raw.size()) {
        p.problem = "the pixels do not unpack to the picture's size";
        return p;
    }
    for (int y = 0; y < p.h; ++y) {
        if (raw[static_cast<size_t>(y) * stride] != 0) {
            p.problem = "a row with a filter";
            return p;
        }
        p.rgb.insert(p.rgb.end(), raw.begin() + static_cast<ptrdiff_t>(y * stride + 1),
                     raw.begin() + static_cast<ptrdiff_t>((y + 1) * stride));
    }
    return p;
}

}  // namespace

// The sample effects in the viewer, some frames into their runs: at the
// centre of the picture (where the model stands) a filled glow in the colours
// of fire, a shock ring around the explosion's fireball, and black far from
// them. Their parts shine through with their pictures and their cards turn
// their faces to the camera; a part that drew untextured, or a card that
// showed its back, left the explosion a white ring round a dot and the impact
// nothing at all.
TEST_F(SampleSet, TheViewersExplosionAndImpactAreGlowsOfFire) {
    const struct {
        const char* model;
        int core;             // radius of the filled glow of fire, in pixels
        int ringFrom, ringTo;  // where the shock ring lies (none when 0)
        int darkFrom;          // black from here out
    } cases[] = {
        {"expl01", 25, 45, 110, 130},
        {"impa01", 8, 0, 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        const fs::path shot = dir / (std::string(c.model) + ".png");
        const ProgramRun run = shootInViewer(c.model, shot);
        if (run.exitCode != 0 && run.output.find("no OpenGL device starts off screen") != std::string::npos)
            GTEST_SKIP() << "no OpenGL device draws off screen here";
        ASSERT_EQ(run.exitCode, 0) << run.output;
        expectNoMissingData(std::string("qel-view ") + c.model, run);
        const Picture p = ReadViewerPng(shot);
        ASSERT_EQ(p.problem, "");
        const int cx = p.w / 2, cy = p.h / 2;
        int core = 0, coreLit = 0, coreFire = 0, ringLit = 0, farLit = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const unsigned char* px = p.at(x, y);
                const int r = px[0], g = px[1], b = px[2];
                const bool lit = r + g + b > 150;
                const bool fire = r > 120 && r >= g && g >= b && b * 4 < r * 3;  // red over green over blue
                const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                if (d2 <= c.core * c.core) {
                    ++core;
                    coreLit += lit;
                    coreFire += fire;
                } else if (d2 >= c.ringFrom * c.ringFrom && d2 < c.ringTo * c.ringTo) {
                    ringLit += lit;
                } else if (d2 >= c.darkFrom * c.darkFrom) {
                    farLit += lit;
                }
            }
        EXPECT_EQ(coreLit, core) << "the glow is not filled";
        EXPECT_GE(coreFire * 2, core) << "the glow is not the colour of fire: " << coreFire << " of " << core;
        if (c.ringTo > 0) {
            EXPECT_GE(ringLit, 1000) << "no shock ring around the fireball";
        }
        EXPECT_EQ(farLit, 0) << "light far from the effect";
    }
}

// The sample beam, shield flash and space port door in the viewer, some frames
// into their runs, by spots of the picture measured from its centre (where the
// model's centre stands). The beam's ray turns about its length to the camera
// and runs from its muzzle flare to its end glow through the centre; the
// shield flash is a blue glow over its dome's crown; the port's door card
// turns to the camera on the hub and shines with its shutter, open in the
// middle. The other race's port is seen level (from above, its upper ring
// hides the door): its door shines pale over the brown core between the
// rings, the core's hull on either side of it. Before, the ray was seen end
// on as a speck, the flares showed their backs, the dome showed the whole
// frame sheet as scattered spots, and the doors drew no picture at all (the
// other port's with whatever texture was left bound).
TEST_F(SampleSet, TheViewersBeamShieldFlashAndPortDoorShowTheirPictures) {
    enum class Look { Lit, Blue, White, Pale };
    const struct Spot {
        const char* model;
        const char* what;
        int dx, dy, radius;  // a disc of the picture, in pixels from its centre
        Look look;
        int atLeast, atMost;  // per cent of the disc's pixels that look so
    } spots[] = {
        {"beam01", "the ray at its middle", 0, 0, 2, Look::Blue, 60, 100},
        {"beam01", "the ray towards the muzzle", -25, 9, 2, Look::Blue, 60, 100},
        {"beam01", "the ray towards the far end", 30, -12, 2, Look::Blue, 60, 100},
        {"beam01", "the muzzle flare", -49, 19, 1, Look::Lit, 60, 100},
        {"beam01", "the end glow", 59, -23, 1, Look::Lit, 60, 100},
        {"shld01", "the flash over the crown", 0, 0, 10, Look::Blue, 100, 100},
        {"sprt01", "the shutter above the opening", 0, -28, 3, Look::White, 80, 100},
        {"sprt01", "the shutter below the opening", 0, -11, 3, Look::White, 80, 100},
        {"sprt01", "the opening", 0, -20, 1, Look::White, 0, 40},
        {"esprt01", "the shutter above the opening", 0, -6, 3, Look::Pale, 80, 100},
        {"esprt01", "the shutter below the opening", 0, 10, 3, Look::Pale, 80, 100},
        {"esprt01", "the opening", 0, 1, 1, Look::Pale, 0, 40},
        {"esprt01", "the core left of the door", -25, 6, 2, Look::Pale, 0, 0},
        {"esprt01", "the core right of the door", 25, 6, 2, Look::Pale, 0, 0},
    };
    const auto viewOf = [](const std::string& m) {
        return m == "esprt01" ? std::vector<std::string>{"--tilt", "0"} : std::vector<std::string>{};
    };
    std::string model;
    Picture p;
    for (const Spot& s : spots) {
        SCOPED_TRACE(std::string(s.model) + ": " + s.what);
        if (model != s.model) {
            model = s.model;
            const fs::path shot = dir / (model + ".png");
            const ProgramRun run = shootInViewer(model, shot, viewOf(model));
            if (run.exitCode != 0 && run.output.find("no OpenGL device starts off screen") != std::string::npos)
                GTEST_SKIP() << "no OpenGL device draws off screen here";
            ASSERT_EQ(run.exitCode, 0) << run.output;
            expectNoMissingData("qel-view " + model, run);
            p = ReadViewerPng(shot);
            ASSERT_EQ(p.problem, "");
        }
        const int cx = p.w / 2 + s.dx, cy = p.h / 2 + s.dy;
        int pixels = 0, looking = 0;
        for (int y = cy - s.radius; y <= cy + s.radius; ++y)
            for (int x = cx - s.radius; x <= cx + s.radius; ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > s.radius * s.radius) continue;
                const unsigned char* px = p.at(x, y);
                const int r = px[0], g = px[1], b = px[2];
                ++pixels;
                switch (s.look) {
                    case Look::Lit: looking += r + g + b > 150; break;
                    case Look::Blue: looking += b > 60 && b > r + 20; break;  // a blue glow, not white
                    case Look::White: looking += std::min({r, g, b}) > 220; break;
                    case Look::Pale: looking += std::min({r, g, b}) > 160; break;  // a light shining over the hull
                }
            }
        EXPECT_GE(looking * 100, s.atLeast * pixels) << looking << " of " << pixels;
        EXPECT_LE(looking * 100, s.atMost * pixels) << looking << " of " << pixels;
    }
}
