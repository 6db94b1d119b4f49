/*
 * Packs the race definition files found under the data root into one archive, keeping the order of
 * a fixed name list. Missing files are skipped, so a partly filled folder still gives an archive;
 * only a failed pack counts as an error.
 */
#include "tools/qeldatagen/gen_races.h"

#include "game/foundation/big_file.h"
#include "platform/fs/fs.h"

#include <cstdio>

const std::vector<std::string> kRaceArchiveFiles = {
    "world.ini",   "effects.ini", "weapons.ini", "ply0min.ini",   "ply0med.ini",   "ply0max.ini",
    "ply1min.ini", "ply1med.ini", "ply1max.ini", "plyalien0.ini", "plyalien1.ini", "plyalien2.ini",
    "spy.txt",     "default.rst", "restree.txt",
};

bool GenRacesArchive(const std::string& dataRoot) {
    const std::string races = qel::fs::join(dataRoot, "races");
    std::vector<std::string> files;
    for (const std::string& name : kRaceArchiveFiles) {
        const std::string path = qel::fs::join(races, name);
        // The path keeps the list's spelling, so a World.ini on disk still becomes the member
        // world.ini.
        if (qel::fs::exists(path) && !qel::fs::isDirectory(path)) files.push_back(path);
    }
    if (files.empty()) {
        std::fprintf(stderr, "races: no race files in %s yet; races\\ini.res not written\n", races.c_str());
        return true;
    }
    const std::string archive = qel::fs::join(races, "ini.res");
    if (!BigFile_bPackFiles(files, archive.c_str())) {
        std::fprintf(stderr, "races: cannot pack %s (error %u)\n", archive.c_str(), unsigned(GetLastError()));
        return false;
    }
    return true;
}
