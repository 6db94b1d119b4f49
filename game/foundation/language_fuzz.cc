// Fuzz target: the language files ("language\<name>.lang": groups of an
// English line, its translation and a separator line). The input becomes the
// file in a private working folder; it is read, looked up and freed.
#include "game/foundation/language.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void enterScratchFolder() {
    static bool done = [] {
        char folder[] = "/tmp/qel_lang_fuzz_XXXXXX";
        if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
        static std::string cleanup = folder;
        if (mkdir("language", 0700) != 0) std::abort();
        std::atexit([] {
            std::remove((cleanup + "/language/fuzz.lang").c_str());
            rmdir((cleanup + "/language").c_str());
            rmdir(cleanup.c_str());
        });
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    enterScratchFolder();
    if (FILE* f = std::fopen("language/fuzz.lang", "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    Lang_Init();
    Lang_Read("fuzz");
    // Every line of the input looked up (its group's first line finds its translation).
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            Lang_GetString(line.c_str());
            line.clear();
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    Lang_GetString(nullptr);
    Lang_Shutdown();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "Start\r\nDemarrer\r\n\r\nQuit\r\nQuitter\r\n\r\n",
        "Only an English line",
        "A\nB\n-\nA\nC\n-\nB\nA\n",  // a repeated English text
        "\n\n\n\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::string(t).size());
}
