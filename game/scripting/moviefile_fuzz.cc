// Fuzz target for the reader of movie and event scripts (".mvs", ".evt"),
// which come with scenarios from other machines: the environment block's
// length, the counters, the settings block found from the data, the command
// count and each command's byte form.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/interface/uiaction.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"

namespace {

void vInstallCommands() {
    static const bool installed = [] {
        qel::Installed<MovieCommands>::install(&UI_MovieCommands());
        return true;
    }();
    (void)installed;
}

std::string Int32(int32_t v) {
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

}  // namespace

// First byte: the "flag_script_v1" setting (odd: on); the rest is the file.
// A file that is taken must write again to bytes that read to the same file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    vInstallCommands();
    const bool setting = data[0] % 2 != 0;
    stcSettingsSnapshot base;
    stcMovieFile file;
    std::string why;
    if (!bParseMovieFile(data + 1, size - 1, setting, base, file, why)) {
        if (why.empty() || !file.commands.empty()) __builtin_trap();
        return 0;
    }
    if (file.commands.size() > static_cast<size_t>(kMovieScriptMaxCommands)) __builtin_trap();
    const std::string again = sBuildMovieFile(file);
    stcMovieFile back;
    if (!bParseMovieFile(again.data(), again.size(), file.bHasSnapshot, base, back, why)) __builtin_trap();
    if (back.commands.size() != file.commands.size() || back.sEnvironment != file.sEnvironment) __builtin_trap();
    if (sBuildMovieFile(back) != again) __builtin_trap();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    vInstallCommands();
    auto raw = [&seeds](int setting, const std::string& body) {
        std::vector<uint8_t> seed{uint8_t(setting)};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    stcMovieFile file;
    file.sEnvironment = " Bodies: 0 \n RandomState: 42 \n";
    file.aiCounters[0] = 10001, file.aiCounters[1] = 10002, file.aiCounters[2] = 10003;
    file.Snapshot.vTake();
    auto* set = new CUIActionCameraSet(20, 1.0f, 2.0f, true);
    set->Shot.aiBodies = {3, 4};
    set->vSetText("arrive");
    auto* track = new CUIActionCameraTrack(0x2C000001, 50.0f, 0.5f, 0.5f);
    track->iFrame = 5;
    auto* text = new CUIActionFunkyText();
    text->sText = "Hello";
    text->iFrame = 9;
    auto* fade = new CUIActionFade();
    fade->iFrame = 12;
    auto* matrix = new CUIActionMatrix();
    matrix->iFrame = 14;
    auto* orbit = new CUIActionCameraOrbit(0x2C000001, 10.0f, 360.0f, 2.0f);
    orbit->iFrame = 15;
    file.commands = {set, track, text, fade, matrix, orbit};
    const std::string with = sBuildMovieFile(file);
    raw(1, with);
    raw(0, with);
    file.bHasSnapshot = false;
    const std::string without = sBuildMovieFile(file);
    raw(0, without);
    raw(1, without);
    // An older settings block (version 2) and crafted heads.
    const size_t tail = 4 + file.sEnvironment.size() + 12;
    std::string old = without.substr(0, tail) + Int32(2);
    // Version 2 lacks eight entries and has three skipped values after "fast_docking".
    for (int i = 0; i < kMovieSnapshotEntries - 8 + 3; ++i) old += Int32(i);
    old += without.substr(tail);
    raw(1, old);
    raw(0, Int32(1000) + "abc");
    raw(1, without.substr(0, tail) + Int32(200));
    raw(0, without.substr(0, without.size() - 3));
}
