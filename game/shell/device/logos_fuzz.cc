// Fuzz target: the logos list. The input becomes the logos archive
// ("logos.res") and, cut or padded to the logo size, a player's own logo in
// the logos folder; the list is built, searched by digest and freed.
#include "game/shell/device/logos.h"
#include "game/foundation/big_file.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string& logosFolder() {
    static std::string dir = [] {
        char folder[] = "/tmp/qel_logos_fuzz_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        static std::string cleanup = folder;
        std::atexit([] {
            for (const char* f : {"/logos.res", "/mine.bmp", "/other.bmp"}) std::remove((cleanup + f).c_str());
            rmdir(cleanup.c_str());
        });
        return std::string(folder);
    }();
    return dir;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& dir = logosFolder();
    qel::copyText(g_Settings.logos_directory, sizeof g_Settings.logos_directory, dir.c_str());
    put(dir + "/logos.res", data, size);
    std::vector<uint8_t> logo(data, data + std::min<size_t>(size, LOGOS_FILE_SIZE));
    logo.resize(LOGOS_FILE_SIZE, 0);
    put(dir + "/mine.bmp", logo.data(), logo.size());
    put(dir + "/other.bmp", data, size);  // of the logo size only by chance
    if (Logos_bLoadAll()) {
        for (int i = 0; i < Logos_iGetCount(); ++i)
            if (const LogoEntry* e = Logos_pGetLogo(i)) Logos_iFindByDigest(e->abDigest);
        Logos_bAddLogoFile((dir + "/mine.bmp").c_str());
    }
    Logos_vFreeAll();
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    std::vector<unsigned char> bmp(LOGOS_FILE_SIZE, 0x40);
    bmp[0] = 'B';
    bmp[1] = 'M';
    seeds.emplace_back(bmp.begin(), bmp.end());
    // An archive of two built-in logos.
    std::vector<BigFileSource> sources = {{"1.bmp", bmp}, {"2.bmp", std::vector<unsigned char>(100, 'x')}};
    std::vector<unsigned char> image;
    if (BigFile_bBuildImage(sources, image)) seeds.emplace_back(image.begin(), image.end());
    const char* text = "BIG1 but nothing after it";
    seeds.emplace_back(text, text + std::string(text).size());
}
