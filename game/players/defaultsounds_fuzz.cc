// Fuzz target: the reader of "DefaultSounds.INI". The input becomes the
// file; whatever it holds, every key reads into its range and a write of the
// table reads back as the same table.
#include "game/players/defaultsounds.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/foundation/datawarning.h"

namespace {

// The folder is made on the first call and shared by each later input of the process, so a long
// run does not leave one folder per input.
const std::string& sScratchFolder() {
    static std::string folder = [] {
        char name[] = "/tmp/qel_defaultsounds_fuzz_XXXXXX";
        static std::string made = mkdtemp(name) ? name : "/tmp";
        // The string is static and built before this handler is registered, and exit undoes the
        // two in reverse order, so the handler still finds it alive. The files go first because
        // rmdir removes only an empty folder.
        std::atexit([] {
            std::remove((made + "/in.ini").c_str());
            std::remove((made + "/out.ini").c_str());
            rmdir(made.c_str());
        });
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = sScratchFolder() + "/in.ini";
    const std::string out = sScratchFolder() + "/out.ini";
    if (FILE* f = std::fopen(in.c_str(), "wb")) {
        // With no bytes nothing is written, but fopen has already emptied the file, so the reader
        // does not see the previous input.
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    stcDefaultSounds table;
    // The result is ignored: damaged input may give false, and only the table is checked.
    DefaultSounds_bRead(in, table);
    vClearDataWarnings();
    for (const auto& race : table.aSounds)
        for (const stcDefaultSound& s : race) {
            if (s.iSound < -1 || s.iSound > 249) std::abort();
            for (float p : s.afParam)
                if (!std::isfinite(p)) std::abort();
        }
    // A write keeps the other lines of an existing file, so the previous input's output has to go
    // first.
    std::remove(out.c_str());
    if (!DefaultSounds_bWrite(out, table)) std::abort();
    stcDefaultSounds again;
    // The written file holds only well-formed values, so this read has to succeed.
    if (!DefaultSounds_bRead(out, again)) std::abort();
    for (int r = 0; r < kDefaultSoundRaces; ++r)
        for (int k = 0; k < kDefaultSoundKeys; ++k) {
            const stcDefaultSound& a = table.aSounds[r][k];
            const stcDefaultSound& b = again.aSounds[r][k];
            // "%f" keeps six decimals: the ids must agree, the parameters
            // within the rounding of the written form.
            if (a.iSound != b.iSound) std::abort();
            // The tolerance grows with the value: for 2.5 it is 0.0000035.
            for (int i = 0; i < 3; ++i)
                if (std::fabs(a.afParam[i] - b.afParam[i]) > 1e-6f * (1.0f + std::fabs(a.afParam[i]))) std::abort();
        }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "[VazodDefaultSounds]\r\nMissing Sound=30 1.000000 1.000000 1.000000\r\nCloaking=31 2.5 0.5 1\r\n"
        "[ZavuruziDefaultSounds]\r\nShield Colision=32\r\nTowingEnd = 45 3\r\n",
        "[vazoddefaultsounds]\nDisabled=abc 1 2 3\nPodDeployment=250 1 1 1\nPodReattach=-2 nan inf -inf\n"
        "Scanning=7 1e39 1 1 extra words\n[Alien2DefaultSounds]\nConstruction=\nTowingStart=\"12 2 2 2\"\n",
        "no section=1\n[ZuzodDefaultSounds\nCloaking=1\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::strlen(t));
}
