// Fuzz target: the ini reader.
#include "game/foundation/IniFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Lines the reader refuses are reported to "err.txt" in the working folder:
    // keep those reports out of the build tree.
    static char folder[] = "/tmp/qel_ini_fuzz_XXXXXX";
    static bool moved = [] {
        if (!mkdtemp(folder) || chdir(folder) != 0) return false;
        std::atexit([] {
            unlink((std::string(folder) + "/err.txt").c_str());
            rmdir(folder);
        });
        return true;
    }();
    (void)moved;
    CIniFile ini;
    ini.vParseText(reinterpret_cast<const char*>(data), size);
    char out[16];
    for (const std::string& key : ini.ppKeyNames) {
        GetIniString(key.c_str(), "name", out, sizeof out, &ini);
        ini.iGetValueI(key.c_str(), "value");
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "[Models Data]\nname = value ; note\nvalue=12\n\n; comment\n[ Meshes Effects ]\r\nname=x\r\n",
        "loose = before\n[a]\nno equals\n[]\n=\n[b\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::string(t).size());
}
