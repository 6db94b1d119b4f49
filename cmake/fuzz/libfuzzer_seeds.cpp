// Linked into every libFuzzer program: before fuzzing starts, the target's
// in-code seeds (the corpus CI replays) are written into each corpus folder
// named on the command line, so libFuzzer starts from them. A folder that
// does not exist yet is created. Seeds are named by their content, so a
// second run adds nothing new.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds);

namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
}

void makeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        ::mkdir(path.substr(0, at).c_str(), 0777);
    ::mkdir(path.c_str(), 0777);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    qelFuzzSeeds(seeds);
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = (*argv)[i];
        if (arg.empty() || arg[0] == '-') continue;
        struct stat st;
        if (::stat(arg.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) continue;  // a single input to run
        makeFolders(arg);
        for (const auto& seed : seeds) {
            char name[64];
            std::snprintf(name, sizeof name, "/seed-%016llx", static_cast<unsigned long long>(fnv1a(seed)));
            if (FILE* f = std::fopen((arg + name).c_str(), "wb")) {
                if (!seed.empty()) std::fwrite(seed.data(), 1, seed.size(), f);
                std::fclose(f);
            }
        }
    }
    return 0;
}
