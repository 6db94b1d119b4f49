// Fuzz target for the readers of the race catalogues: the race model file
// (a private-profile file from the races archive) and the used-model list of
// a scenario (a stream member from another machine, in either form).
#include "game/foundation/qelstream.h"
#include "game/players/race.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The race file is written into a folder of the target's own.
const std::string& RaceFuzzFile() {
    static std::string path = [] {
        static char folder[] = "/tmp/qel_racefile_fuzz_XXXXXX";
        if (!mkdtemp(folder)) return std::string("/tmp/qel_racefile_fuzz.ini");
        std::atexit([] {
            std::remove((std::string(folder) + "/ply0max.ini").c_str());
            rmdir(folder);
        });
        return std::string(folder) + "/ply0max.ini";
    }();
    return path;
}

}  // namespace

// First byte: 0 mod 3 a race model file, 1 a used-model list in the text
// form, 2 one in the compact form; the remaining bytes are the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int mode = data[0] % 3;
    const char* text = reinterpret_cast<const char*>(data + 1);
    if (mode == 0) {
        FILE* f = std::fopen(RaceFuzzFile().c_str(), "wb");
        if (!f) return 0;
        std::fwrite(text, 1, size - 1, f);
        std::fclose(f);
        for (const char* section : kRaceSectionNames)
            for (const stcRaceModelKey& key : ReadRaceSectionKeys(RaceFuzzFile().c_str(), section))
                if (key.sModel.size() > 63) __builtin_trap();
        // One record on its own, as the used-model loading reads a key.
        const std::string record(text, size - 1);
        stcRaceModelKey key;
        bParseRaceModelKey(record.c_str(), key);
        return 0;
    }
    cssStream s;
    s.bOpenBuffer(mode == 2 ? STREAM_COMPACT : 0, text, size - 1, STREAM_SEPARATORS);
    for (int race = 0; race < kRaceCount && !s.bFailed(); ++race) {
        stcUsedModels list;
        if (!bSkipUsedModelsTitle(s) || !bReadUsedModels(s, list)) break;
        for (const stcUsedSection& section : list.aSections) {
            if (section.iListed != int32_t(section.aiSlots.size()) || section.iSlots > kRaceMaxSectionKeys)
                __builtin_trap();
            for (size_t i = 0; i < section.aiSlots.size(); ++i)
                if (section.aiSlots[i] >= section.iSlots || (i > 0 && section.aiSlots[i] <= section.aiSlots[i - 1]))
                    __builtin_trap();
        }
    }
    return 0;
}

void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    auto add = [&seeds](uint8_t mode, const std::string& body) {
        std::vector<uint8_t> seed{mode};
        seed.insert(seed.end(), body.begin(), body.end());
        seeds.push_back(seed);
    };
    stcRaceCatalogueText catalogue;
    catalogue.aSections[RACE_SPACEPORT] = {{0, "sprt01.pod", {2, 2, 2}}};
    catalogue.aSections[RACE_FIGHTER] = {{0, "lfgt01.pod", {1, 1, 1}}, {1, "hfgt01.pod", {1, 1, 1}},
                                         {3, "ehfgt01.pod", {1, 1, 1}}};
    catalogue.aSections[RACE_SPECIAL] = {{0, "sdckc3.pod", {1, 1, 1}}};
    std::string why;
    add(0, sRaceCatalogueText(catalogue, why));
    add(0, "[fighter]\nfighter0=NAME_OBJ ..\\x.pod SCALE_OBJ 1 1\nfighter1=SCALE_OBJ 1 2 3 NAME_OBJ\n"
           "[stellar]\nstellar0=\n");

    stcUsedModels list;
    for (int section = 0; section < kRaceSectionCount; ++section) {
        std::snprintf(list.aSections[section].acLabel, sizeof list.aSections[section].acLabel, "%s",
                      kRaceUsedModelLabels[section]);
        list.aSections[section].iSlots = 7;
        list.aSections[section].aiSlots = {2, 5};
    }
    for (int compact = 0; compact < 2; ++compact) {
        cssStream s;
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        for (const char* race : {"Vazod", "Zavuruzi"}) {
            vWriteUsedModelsTitle(s, race);
            vWriteUsedModels(s, list);
        }
        add(uint8_t(1 + compact), std::string(s.pcGetData(), size_t(s.iGetLength())));
    }
    add(1, "\"------------Vazod---------------\"\n\"spaceport\" 9 7\n1\n");
    add(1, "\"t\"\n\"fighters\" 2 1025\n5\n2\n");
}
