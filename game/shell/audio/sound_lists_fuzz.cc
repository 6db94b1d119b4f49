// Fuzz target: the sound lists ("music.txt", "voiceover.txt", "soundui.txt"
// and the lines of "waves.txt"). The input becomes each list in a private
// data folder and is read by the loader the game uses.
#include "game/foundation/datawarning.h"
#include "game/shell/audio/music.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/settings.h"
#include "platform/base/strings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kLists[] = {"qeldata/MUSIC/music.txt", "qeldata/sounds/voiceover.txt", "qeldata/sounds/soundui.txt"};

const std::string& dataRoot() {
    static std::string root = [] {
        char folder[] = "/tmp/qel_sound_lists_fuzz_XXXXXX";
        if (!mkdtemp(folder)) std::abort();
        static std::string cleanup = folder;
        const std::string dir(folder);
        for (const char* sub : {"/qeldata", "/qeldata/MUSIC", "/qeldata/sounds"})
            if (mkdir((dir + sub).c_str(), 0700) != 0) std::abort();
        std::atexit([] {
            for (const char* list : kLists) std::remove((cleanup + "/" + list).c_str());
            for (const char* sub : {"/qeldata/MUSIC", "/qeldata/sounds", "/qeldata", ""}) rmdir((cleanup + sub).c_str());
        });
        return dir;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& root = dataRoot();
    qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, root.c_str());
    for (const char* list : kLists) {
        if (FILE* f = std::fopen((root + "/" + list).c_str(), "wb")) {
            if (size) std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    // Each input starts with no file named, so the named set stays small
    // (the lists name files that do not exist here).
    vClearDataWarnings();
    Music_iLoadList();
    Speech_vLoadList();
    Sound_vLoadUISounds();
    std::string line;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n' || data[i] == '\r') {
            stcWaveLine w;
            Sound_bParseWaveLine(line.c_str(), w);
            line.clear();
        } else if (data[i] != 0) {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    const char* texts[] = {
        // music.txt: mood, race, file, then cue lines
        "battle 0 fight1.stm\r\n 12 40 96\r\nambient 1 calm.stm\r\n7\r\n",
        // voiceover.txt: event, race, file
        "unit_lost 2 lost01.wav\r\nnew_objective 0 obj.wav\r\nunknown 9 x.wav\r\n",
        // soundui.txt: name, slot
        "click 12\r\nhover 300\r\n",
        // waves.txt lines: slot, name, keywords
        "; slots\r\n0 laser.wav DELAY 3 PRIORITY 2 SPACE 1 TYPE 1\r\n999 far.wav\r\n-1 neg.wav\r\n5\r\n",
    };
    for (const char* t : texts) seeds.emplace_back(t, t + std::string(t).size());
}
