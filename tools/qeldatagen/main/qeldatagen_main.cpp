// qeldatagen: builds the sample data set with the game's own writers.
//
//   qeldatagen [--out FOLDER]
//
// Writes FOLDER/qeldata (default: the current folder) by building it in a
// staging folder first and swapping it with the old one in one step, and
// writes FOLDER/QEL.INI when there is none. The files of an existing data
// folder that the generator does not make (players, saves, settings) are
// carried into the new one; a kill leaves the old set or the new one. While
// the game runs in FOLDER it refuses, saying so.
#include "tools/qeldatagen/datagen.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char kUsage[] =
    "usage: qeldatagen [--out FOLDER]\n"
    "Writes the sample data folder FOLDER/qeldata (default: the current folder) with the\n"
    "game's own writers, and FOLDER/QEL.INI when there is none. Files of an existing data\n"
    "folder that the generator does not make (players, saves) stay. While QEL runs in\n"
    "FOLDER it refuses: quit the game first.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string out = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "qeldatagen: %s %s (qeldatagen --help shows the options)\n",
                         std::strcmp(argv[i], "--out") == 0 ? "a folder must follow" : "unknown argument", argv[i]);
            return 2;
        }
    }
    std::error_code ec;
    fs::create_directories(out, ec);
    fs::path outDir(out);
    fs::path finalData = outDir / "qeldata";
    std::string error;
    // One generator per folder; with the lock held, any staging folder here
    // is a killed run's leftover.
    if (!datagen::bLockOutputFolder(outDir.string(), error)) {
        std::fprintf(stderr, "qeldatagen: %s\n", error.c_str());
        return 1;
    }
    // A game running here keeps its data: the swap waits for no one and
    // would pull the folder from under it.
    datagen::GameFolderLock gameLock;
    if (!gameLock.bTake(outDir.string(), error)) {
        std::fprintf(stderr, "qeldatagen: %s\n", error.c_str());
        return 1;
    }
    datagen::iRemoveStagingLeftovers(outDir.string());
    fs::path staging = outDir / datagen::sStagingName();
    fs::remove_all(staging, ec);
    if (!fs::create_directories(staging, ec)) {
        std::fprintf(stderr, "qeldatagen: cannot create %s: %s\n", staging.string().c_str(), ec.message().c_str());
        return 1;
    }

    datagen::Context ctx{staging.string(), outDir.string()};
    bool ok = datagen::bGenerateAll(ctx, error);
    if (ok) ok = datagen::bSwapDataFolder(staging.string(), finalData.string(), error);
    fs::remove_all(staging, ec);
    if (!ok) {
        std::fprintf(stderr, "qeldatagen: %s\n", error.c_str());
        return 1;
    }
    if (!datagen::bWriteSettingsFile(outDir.string(), error)) {
        std::fprintf(stderr, "qeldatagen: %s\n", error.c_str());
        return 1;
    }
    std::printf("qeldatagen: sample data written to %s\n", finalData.string().c_str());
    return 0;
}
