// Fuzz target: the profile reader and writer ("QEL.INI" and the other
// ini-style files). The input becomes the file; every section and key it
// names is read back, then one key is written and read again.
#include "platform/profile/profile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Made on the first call and reused for every input, so a process keeps overwriting one file.
// mkdtemp fills in the X's in the array itself, so the array must be writable; if it fails, the
// file goes straight into /tmp.
const std::string& scratchFile() {
    static std::string path = [] {
        char folder[] = "/tmp/qel_profile_fuzz_XXXXXX";
        std::string dir = mkdtemp(folder) ? folder : "/tmp";
        // The exit handler is a plain function pointer, so its lambda cannot capture dir and reads
        // this static copy. The copy is built before atexit is called and so outlives the handler.
        static std::string cleanup = dir;
        std::atexit([] {
            std::remove((cleanup + "/fuzz.ini").c_str());
            rmdir(cleanup.c_str());
        });
        return dir + "/fuzz.ini";
    }();
    return path;
}

// Splits a zero-separated list whose length n counts the zero after each name: "a\0bc\0" with n =
// 5 gives "a" at 0 and "bc" at 2, then i = 5 ends the loop. An empty entry ends it too.
std::vector<std::string> listOf(const char* buffer, DWORD n) {
    std::vector<std::string> out;
    for (DWORD i = 0; i < n;) {
        const size_t len = std::strlen(buffer + i);
        if (len == 0) break;
        out.emplace_back(buffer + i, len);
        i += DWORD(len) + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& file = scratchFile();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    static char buffer[65536];
    // listOf copies the names out, so the loop below may refill the same buffer.
    const std::vector<std::string> sections = listOf(buffer, GetPrivateProfileSectionNamesA(buffer, sizeof buffer, file.c_str()));
    for (const std::string& section : sections) {
        const std::vector<std::string> keys =
            listOf(buffer, GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer, sizeof buffer, file.c_str()));
        char value[256];
        for (const std::string& key : keys) {
            GetPrivateProfileStringA(section.c_str(), key.c_str(), "default", value, sizeof value, file.c_str());
            GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, file.c_str());
        }
        GetPrivateProfileSectionA(section.c_str(), buffer, sizeof buffer, file.c_str());
    }
    // A write keeps the file readable and the value it wrote.
    if (WritePrivateProfileStringA("Fuzz", "written", "42", file.c_str())) {
        // A refused write is accepted; one that reports success but reads back differently aborts,
        // which the fuzzer records as a crash.
        if (GetPrivateProfileIntA("Fuzz", "written", 0, file.c_str()) != 42) std::abort();
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        "; notes\r\n[Video]\r\nscreen_width=800\r\nscreen_height = 600 \r\n[Audio]\r\nSoundDirectory=\"sounds\"\r\n",
        "\xEF\xBB\xBF[Settings]\ngame_mode=2\n[settings]\ngame_mode=1\nloose line\n[ Empty ]\n=\n[broken\nkey=",
        "no section=1\n[A]\nk=v\n[B]\n;k=hidden\nk='quoted'\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::strlen(t));
}
