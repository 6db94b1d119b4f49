// Fuzz target: the particle script list file ("scripts.txt") and the script
// language. The first byte picks: even, the rest is the list; odd, a script.
#include "game/effects/definitionfiles_write.h"
#include "game/effects/particlescripts.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the list loader and the script parser with arbitrary bytes and traps when a result breaks
// a rule the table or the records must keep. ListFile makes a temporary folder on first use and
// returns the same list path afterwards. List input is written to that path and loaded through the
// real file code, while script input is parsed straight from memory. The table is freed after each
// list run, so no run sees another's records.
const std::string& ListFile() {
    static std::string path = [] {
        static char folder[] = "/tmp/qel_pscripts_fuzz_XXXXXX";
        if (!mkdtemp(folder)) return std::string("/tmp/qel_pscripts_fuzz.txt");
        // The handler captures nothing, which atexit requires; it can still reach the folder name
        // because that is static. The files go first, as rmdir removes only an empty folder.
        std::atexit([] {
            for (const char* f : {"/scripts.txt", "/a.txt"}) std::remove((std::string(folder) + f).c_str());
            rmdir(folder);
        });
        // One script file the list may name.
        if (FILE* f = std::fopen((std::string(folder) + "/a.txt").c_str(), "wb")) std::fclose(f);
        return std::string(folder) + "/scripts.txt";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2) {
        ParticleScriptRecord r;
        const int ok = ParseParticleScriptText(std::string(reinterpret_cast<const char*>(data + 1), size - 1), r);
        // Counts must match their vectors, with at most 16 systems and 256 events; a record
        // without a loop passes the order test as -1 and -1.
        if (r.iSystemCount != int(r.aSystems.size()) || r.iEventCount != int(r.aEvents.size()) ||
            r.iSystemCount > 16 || r.iEventCount > 256 || r.fLoopStart > r.fLoopEnd)
            __builtin_trap();
        // A failed parse must not leave half a script behind.
        if (!ok && (r.iEventCount || r.iSystemCount)) __builtin_trap();
        for (const ParticleScriptEvent& e : r.aEvents)
            if (e.aiCount[0] > e.aiCount[1] || e.afTime[0] > e.afTime[1]) __builtin_trap();
        return 0;
    }
    ++data;
    --size;
    const std::string& path = ListFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string folder = path.substr(0, path.rfind('/'));
    // The list names "a.txt" without a folder, so the working folder must be the one that holds
    // it.
    if (::chdir(folder.c_str()) != 0) return 0;
    const int filled = ParticleScripts_iLoadList(path.c_str());
    int counted = 0;
    for (const ParticleScriptRecord* r : ParticleScriptTable) {
        if (!r) continue;
        ++counted;
        if (std::strlen(r->acFileName) > size_t(kParticleScriptNameMax)) __builtin_trap();
    }
    // The returned number must agree with the slots that really hold a record.
    if (counted != filled) __builtin_trap();
    FreeParticleScripts();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto add = [&seeds](uint8_t mode, const std::string& body) {
        std::vector<uint8_t> seed{mode};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    std::string text, why;
    bScriptListText({{"small", "a.txt"}, {"big", "b.txt"}, {"again", "a.txt"}}, text, why);
    add(0, text);
    // In turn: no separator, a tab among the blanks, a parent folder, and a missing file on a last
    // line without a break.
    add(0, "nolabel\nx \t a.txt\ny ..\\a.txt\nz a.tx");
    add(1, "# smoke\nloop = 1 ~ 3\nkeepgoing = 1\nsize = 2 ~ 4\nparticle 0 [ type = 2, object = 3 ]\n"
           "event 0 ~ 4 [ type = 0, particle = 0, count = 1 ~ 3, vy = -(size * 2) ~ .5, param1 = size / 2 ]\n");
    // A system number one past the highest, 15, then a division by zero and an unclosed
    // parenthesis.
    add(1, "particle 16 [ ]\nevent 1 / 0 [ x = ( ]");
}
