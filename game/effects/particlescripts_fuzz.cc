// Fuzz target: the particle script list file ("scripts.txt").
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

const std::string& ListFile() {
    static std::string path = [] {
        static char folder[] = "/tmp/qel_pscripts_fuzz_XXXXXX";
        if (!mkdtemp(folder)) return std::string("/tmp/qel_pscripts_fuzz.txt");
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
    const std::string& path = ListFile();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    const std::string folder = path.substr(0, path.rfind('/'));
    if (::chdir(folder.c_str()) != 0) return 0;
    const int filled = ParticleScripts_iLoadList(path.c_str());
    int counted = 0;
    for (const ParticleScriptRecord* r : ParticleScriptTable) {
        if (!r) continue;
        ++counted;
        if (std::strlen(r->acFileName) > size_t(kParticleScriptNameMax) || r->iEventCount != 0) __builtin_trap();
    }
    if (counted != filled) __builtin_trap();
    FreeParticleScripts();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::string text, why;
    bScriptListText({{"small", "a.txt"}, {"big", "b.txt"}, {"again", "a.txt"}}, text, why);
    seeds.emplace_back(text.begin(), text.end());
    const std::string odd = "nolabel\nx \t a.txt\ny ..\\a.txt\nz a.tx";
    seeds.emplace_back(odd.begin(), odd.end());
}
