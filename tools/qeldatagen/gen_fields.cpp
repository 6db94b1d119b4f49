/*
 * Builds three asteroid field presets in memory, writes each as a text block in its own version,
 * and reads the files back to prove that nothing was lost. SampleFieldPresets is the single
 * source: the writer and the check both walk it, so a changed value needs no second edit. Both
 * also turn a preset into text through sBlockText, which is what makes comparing bytes meaningful.
 * The check expects GenFieldPresets to have run on the same data folder and adds to the caller's
 * list of problems instead of stopping at the first.
 */
#include "tools/qeldatagen/gen_fields.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "game/bodies/asteroid.h"
#include "game/foundation/qelstream.h"

namespace {

namespace fs = std::filesystem;

// A debris type of two asteroid rows, the first twice as common.
DebrisTypeEntry RockDebris(int type, int firstRow) {
    DebrisTypeEntry e;
    e.iType = type;
    // RockDebris(1, 4), for example, gives row 4 with iValue 2 and fValue 1.0, then row 5 with
    // iValue 1 and fValue 0.5.
    for (int k = 0; k < 2; ++k) {
        DebrisModelItem item;
        std::snprintf(item.acModel, sizeof item.acModel, "%s", AsteroidRowModelName(firstRow + k).c_str());
        item.iValue = 2 - k;
        item.fValue = k == 0 ? 1.0f : 0.5f;
        e.items.push_back(item);
    }
    return e;
}

// What every preset shares: rocks of some resources, collidable and
// clickable, a few mines and resource-rich rocks.
OrbitParams CommonBlock(int count) {
    // Fields not set here keep the defaults of OrbitParams; each preset then sets what makes it
    // different.
    OrbitParams p;
    p.num_asteroid = count;
    p.ast_pecentage_with_resources = 25.0f;
    p.ast_size_range_min = 0.5f;
    p.ast_size_range_max = 1.5f;
    p.ast_rot_x = p.ast_rot_y = p.ast_rot_z = 1.0f;
    p.Resource_Min = 200;
    p.Resource_Max = 800;
    p.ast_percentage_with_mine = 5.0f;
    p.ast_number_with_mine = 1;
    p.aiNumberDebris[0] = 4;
    return p;
}

// Writes the block with the game's writer in the preset's own version, not the newest. Zero bytes
// at the end of the stream are dropped, so the file holds text only.
std::string sBlockText(const SampleFieldPreset& preset) {
    cssStream s(1 << 14);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    OrbitParams_vDumpBlock(preset.params, preset.debris, s, preset.iVersion);
    std::string t(s.pcGetData() ? s.pcGetData() : "", static_cast<size_t>(s.iGetLength()));
    while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// The preset as its version keeps it: the values a block of that version
// does not hold at their defaults.
OrbitParams AsRead(const SampleFieldPreset& preset) {
    // A version 1 block loses both values, version 2 only iSmoothRandom, version 3 neither. The
    // box's iRandomize of 0 therefore has to survive its version 2 file.
    OrbitParams p = preset.params;
    const OrbitParams defaults;
    if (preset.iVersion < 3) p.iSmoothRandom = defaults.iSmoothRandom;
    if (preset.iVersion < 2) p.iRandomize = defaults.iRandomize;
    return p;
}

// Debris is left out of both dumps, so the caller has to compare it separately. The lengths are
// compared first because memcmp reads the length of the first dump from both buffers.
bool bSameBlock(const OrbitParams& a, const OrbitParams& b) {
    // Every value the record carries, compared through the record itself.
    cssStream x(1 << 14), y(1 << 14);
    x.bOpen(0, nullptr, STREAM_SEPARATORS);
    y.bOpen(0, nullptr, STREAM_SEPARATORS);
    OrbitParams_vDumpBlock(a, {}, x);
    OrbitParams_vDumpBlock(b, {}, y);
    return x.iGetLength() == y.iGetLength() &&
           std::memcmp(x.pcGetData(), y.pcGetData(), static_cast<size_t>(x.iGetLength())) == 0;
}

}  // namespace

const std::vector<SampleFieldPreset>& SampleFieldPresets() {
    static const std::vector<SampleFieldPreset> presets = [] {
        // All three elements exist from the start, so the references taken below stay valid: the
        // vector does not grow while they are in use.
        std::vector<SampleFieldPreset> out(3);
        // Version 1: rocks strung along a line.
        SampleFieldPreset& string = out[0];
        string.file = "scenarios/fields/orbitparams1.txt";
        string.iVersion = 1;
        string.params = CommonBlock(30);
        string.params.iStringMode = 1;
        const float half[3] = {3000.0f, 3000.0f, 20000.0f};
        string.params.ast_minx = -half[0], string.params.ast_maxx = half[0];
        string.params.ast_miny = -half[1], string.params.ast_maxy = half[1];
        string.params.ast_minz = -half[2], string.params.ast_maxz = half[2];
        // The line runs from (-40000, -30000, -20000) to (40000, 35000, 30000).
        for (int k = 0; k < 3; ++k) string.params.afStringStart[k] = -40000.0f + 10000.0f * static_cast<float>(k);
        for (int k = 0; k < 3; ++k) string.params.afStringEnd[k] = 40000.0f - 5000.0f * static_cast<float>(k);
        string.debris = {RockDebris(0, 0)};
        // Version 2: a box of rocks, not randomized.
        SampleFieldPreset& box = out[1];
        box.file = "scenarios/fields/orbitparams2.txt";
        box.iVersion = 2;
        box.params = CommonBlock(60);
        // Set away from its default, so that a reader or writer that dropped the value would show
        // up in the comparison.
        box.params.iRandomize = 0;
        box.params.ast_minx = box.params.ast_minz = -25000.0f;
        box.params.ast_maxx = box.params.ast_maxz = 25000.0f;
        box.params.ast_miny = -5000.0f;
        box.params.ast_maxy = 5000.0f;
        box.debris = {RockDebris(1, 4)};
        // Version 3: a ring of tracks about a planet, turning slowly.
        SampleFieldPreset& ring = out[2];
        ring.file = "scenarios/fields/orbitparams3.txt";
        ring.iVersion = 3;
        ring.params = CommonBlock(80);
        ring.params.ast_orbit = 1;
        ring.params.ast_min_distance = 30000.0f;
        ring.params.fCurrentOrbit = 30000.0f;
        ring.params.ast_per_track_min = 3;
        ring.params.ast_per_track_max = 5;
        ring.params.ast_speed = 0.5f;
        ring.params.ast_plane_span = 0.1f;
        ring.params.ast_plane_angleX = 0.2f;
        ring.params.ast_track_dist = 200.0f;
        ring.params.ast_relorbit = 1;
        // Only a version 3 block carries this value, so this preset is the one that proves it is
        // kept.
        ring.params.iSmoothRandom = 0;
        ring.params.fDamageFactor = 1.5f;
        ring.debris = {RockDebris(2, 0), RockDebris(3, 8)};
        return out;
    }();
    return presets;
}

// Stops at the first file that fails; presets written before it stay on disk.
bool GenFieldPresets(const std::string& dataRoot) {
    for (const SampleFieldPreset& preset : SampleFieldPresets()) {
        const fs::path path = fs::path(dataRoot) / preset.file;
        std::error_code ec;
        // The error code form does not throw on a file system error. A folder that could not be
        // made shows up as a failed write below.
        fs::create_directories(path.parent_path(), ec);
        const std::string text = sBlockText(preset);
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!f) {
            std::fprintf(stderr, "fields: cannot write %s\n", path.string().c_str());
            return false;
        }
    }
    return true;
}

bool bCheckFieldPresets(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report) {
    // The list may already hold problems from other checks, so the result depends only on whether
    // it grew here.
    const size_t before = problems.size();
    std::set<std::string> rows;
    for (int row = 0; row < kAsteroidModelRows; ++row) rows.insert(AsteroidRowModelName(row));
    std::set<int> versions;
    int read = 0;
    for (const SampleFieldPreset& preset : SampleFieldPresets()) {
        const fs::path path = fs::path(dataRoot) / preset.file;
        std::ifstream f(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // A file that cannot be opened has its fail bit set without end of file, and ends here. An
        // empty file passes and is left to the block reader.
        if (!f.good() && !f.eof()) {
            problems.push_back(preset.file + ": cannot be read");
            continue;
        }
        cssStream s(16);
        s.bOpenBuffer(0, bytes.data(), bytes.size(), STREAM_SEPARATORS);
        OrbitParams block;
        std::vector<DebrisTypeEntry> debris;
        const bool loaded = OrbitParams_bLoadBlock(s, block, debris);
        // An older block warns once that it is older; the next check warns again.
        bSaveOutOfSyncWarned = false;
        if (!loaded) {
            problems.push_back(preset.file + ": the game's reader refuses the block");
            continue;
        }
        // Reached only by blocks the reader accepted, so a refused preset is reported twice: here
        // as refused, and after the loop as a version without a preset.
        versions.insert(preset.iVersion);
        ++read;
        // The copy keeps the file's version but takes the values and debris just read, so the text
        // below is made from what the reader understood and not from the original preset.
        SampleFieldPreset again = preset;
        again.params = block;
        again.debris = debris;
        if (sBlockText(again) != bytes) problems.push_back(preset.file + ": does not write again to the same bytes");
        // Compared with AsRead and not with the preset itself, since an older block cannot return
        // values it never held.
        if (!bSameBlock(block, AsRead(preset))) problems.push_back(preset.file + ": reads other values than written");
        if (debris.size() != preset.debris.size()) problems.push_back(preset.file + ": lost debris types");
        for (const DebrisTypeEntry& e : debris)
            for (const DebrisModelItem& item : e.items)
                if (!rows.count(item.acModel))
                    problems.push_back(preset.file + ": debris model " + item.acModel + " is no asteroid row");
    }
    // Raising kOrbitParamsVersion makes this fail until a preset of the new version is added.
    for (int v = 1; v <= kOrbitParamsVersion; ++v)
        if (!versions.count(v)) problems.push_back("no field preset of block version " + std::to_string(v));
    if (report) std::fprintf(report, "fields: %d presets read, of %zu block versions\n", read, versions.size());
    return problems.size() == before;
}
