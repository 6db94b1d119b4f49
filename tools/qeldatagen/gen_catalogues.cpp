#include "tools/qeldatagen/gen_catalogues.h"

#include "game/foundation/IniFile.h"
#include "game/foundation/array.h"
#include "game/models/sfx.h"
#include "platform/fs/fs.h"
#include "tools/qeldatagen/roster.h"

#include <cstdio>
#include <cstring>

const char* const kCatalogueFiles[9] = {"ply0min.ini", "ply0med.ini", "ply0max.ini", "ply1min.ini",  "ply1med.ini",
                                        "ply1max.ini", "plyalien0.ini", "plyalien1.ini", "plyalien2.ini"};
const char* const kCatalogueSections[8] = {"spaceport", "fighter",   "stellar",   "transport",
                                           "mining",    "personnel", "satellite", "special"};

std::string sCatalogueText(int race) {
    CIniFile file;
    for (const char* section : kCatalogueSections) {
        int key = 0;
        for (const SampleUnit& u : SampleRoster(race)) {
            if (std::strcmp(u.section, section) != 0) continue;
            const float scale =
                std::strcmp(section, "spaceport") == 0 || std::strcmp(section, "stellar") == 0 ? 2.0f : 1.0f;
            std::string record;
            vAppendKeyText(record, "NAME_OBJ", (std::string(u.model) + ".pod").c_str(), " ");
            vAppendKeyVector(record, "SCALE_OBJ", scale, scale, scale, " ");
            while (!record.empty() && record.back() == ' ') record.pop_back();
            file.bSetValue(section, (section + std::to_string(key++)).c_str(), record.c_str(), true);
        }
    }
    const std::string text = sIniText(file);
    // A race without models still ships its file (an empty member cannot be packed).
    return text.empty() ? "; no models for this race\r\n" : text;
}

bool GenRaceCatalogues(const std::string& dataRoot) {
    const std::string races = qel::fs::join(dataRoot, "races");
    for (int i = 0; i < 9; ++i) {
        const int race = i < 3 ? 0 : (i < 6 ? 1 : 2 + (i - 6));
        const std::string path = qel::fs::join(races, kCatalogueFiles[i]);
        if (!qel::fs::writeFileAtomic(path, sCatalogueText(race))) {
            std::fprintf(stderr, "races: cannot write %s\n", path.c_str());
            return false;
        }
    }
    return true;
}
