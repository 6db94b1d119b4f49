// The generators of the sample data set.
#pragma once

#include "tools/qeldatagen/roster.h"

#include <string>
#include <vector>

namespace datagen {

struct Context {
    std::string dataRoot;     // the (staging) "qeldata" folder
    std::string workingRoot;  // the folder that holds "qeldata" and QEL.INI
};

// The folder tree the settings record names, and every generated file.
bool bGenerateAll(const Context& ctx, std::string& error);
bool bMakeFolderTree(const Context& ctx, std::string& error);
// The roster check over the generated models: false, with one line per
// missing model or component naming its unit, when a unit falls short.
bool bCheckSampleRoster(const Context& ctx, const std::vector<SampleUnit>& units, std::string& error);
// Writes QEL.INI in the working folder when none exists.
bool bWriteSettingsFile(const std::string& workingRoot, std::string& error);

// One generator at a time per output folder: takes the lock file
// ".qeldatagen.lock" there (kept until the process ends). False with a
// reason when another generator runs there or the lock cannot be taken.
bool bLockOutputFolder(const std::string& outDir, std::string& error);
// The game's own lock of the folder it runs in ("qellock.lock"): held while
// the data is built and swapped, so a game running there keeps its data and
// none starts half-way. A lock file this made is removed again when it lets
// go, so the folder looks as a game run leaves it.
class GameFolderLock {
public:
    GameFolderLock() = default;
    GameFolderLock(const GameFolderLock&) = delete;
    GameFolderLock& operator=(const GameFolderLock&) = delete;
    ~GameFolderLock() { vRelease(); }
    // False with a reason: the game runs there, or the lock cannot be taken.
    bool bTake(const std::string& outDir, std::string& error);
    void vRelease();
    bool bHeld() const { return fd_ >= 0; }

private:
    std::string path_;
    int fd_ = -1;
    bool made_ = false;
};
// Removes the staging folders ("qeldata.staging-*") that killed runs left in
// the output folder; call with the output lock held, so none is in use.
// Returns how many were removed.
int iRemoveStagingLeftovers(const std::string& outDir);
// The staging folder of this run.
std::string sStagingName();
// Puts the finished `stagingDir` in the place of `dataDir` as a whole: the
// player's files of the old folder that the generator does not make are
// carried over (hard links), then the two folders swap in one step, so a kill
// leaves either the old set or the new one, never a mix. The old set is
// removed after. A missing `dataDir` is simply moved into place.
bool bSwapDataFolder(const std::string& stagingDir, const std::string& dataDir, std::string& error);

// The QEL.INI the generator writes: the play profile.
extern const char* const kSettingsFileText;

}  // namespace datagen
