// The movie script: records the player commands posted while it records
// (with the state of the world when recording began), plays them back tick by
// tick on that world as a cut scene, and keeps them in ".mvs" and ".evt"
// files. One instance lives behind g_pMovieScript; the world update steps it
// once per tick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/foundation/installed.h"

class CUIAction;
class cssBodyTransform;
class cssStream;

constexpr int kMovieScriptIdle = 0;
constexpr int kMovieScriptRecording = 1;
constexpr int kMovieScriptPlaying = 2;

// The most commands a script holds.
inline constexpr int kMovieScriptMaxCommands = 128;
// The largest script file read (bytes).
inline constexpr int kMovieScriptMaxFile = 64 << 20;
// The number of settings entries a snapshot carries, and the newest version
// of the snapshot block.
inline constexpr int kMovieSnapshotEntries = 113;
inline constexpr int kMovieSnapshotVersion = 6;
// What the stored id counters are ahead of the counters at recording.
inline constexpr int kMovieIdMargin = 10000;

// The settings that decide how units move and fight, as 32-bit values
// (floats as their bit patterns), in the file's order.
struct stcSettingsSnapshot {
    bool bValid = false;
    int32_t aiValues[kMovieSnapshotEntries] = {};
    void vTake();          // from g_Settings
    void vRestore() const; // into g_Settings (nothing when not valid)
};
// The settings key (or the settings dialog's label) of entry i, for tests and messages.
const char* pcMovieSnapshotEntryName(int i);

// What the movie script asks of the world: the environment block's bodies,
// formations, missions and players; the reset of the world around a script;
// the freezing of the bodies a script does not own; and one update tick.
// The world installs its answers; with nothing installed a script records
// and plays its commands on the world as it stands.
class MovieWorld {
public:
    virtual ~MovieWorld() = default;
    // Writes the tracked bodies (already marked with their movie flag) and the
    // players into the block; `fresh` when recording starts (not a re-init).
    virtual bool bCaptureEnvironment(cssStream& block, const std::vector<cssBodyTransform*>& tracked, bool fresh) {
        return true;
    }
    // Reads the block back over a world reset for scripting; false (with the
    // stream's failure) when the block is refused.
    virtual bool bRestoreEnvironment(cssStream& block) { return true; }
    // The camera reset, the game events, player lists and triggers (while
    // recording) and the tracked bodies removed.
    virtual void vResetForScripting(bool recording) {}
    // The bodies the script does not own stop (true) or go on (false).
    virtual void vFreezeUntracked(bool freeze) {}
    // One world update (going to a frame runs the world forward).
    virtual void vWorldUpdate() {}
};
inline MovieWorld& Movie_World() { return qel::Installed<MovieWorld>::get(); }

// What the movie script asks of the interface around the world it resets:
// the player camera reset and put in a camera mode (a negative mode keeps
// the camera's own), and the interface state cleared (what the interface
// keeps of the bodies that leave). The interface installs its answers; with
// nothing installed both do nothing.
class MovieInterface {
public:
    virtual ~MovieInterface() = default;
    virtual void vResetCamera(int mode) {}
    virtual void vClearState() {}
};
inline MovieInterface& Movie_Interface() { return qel::Installed<MovieInterface>::get(); }
// The camera mode the reset of the world for scripting puts the camera in.
inline constexpr int kMovieResetCameraMode = 4;

// A script file taken apart (or to be put together).
struct stcMovieFile {
    std::string sEnvironment;       // the environment block's text
    int32_t aiCounters[3] = {};     // mission number, body-transform id, body id
    bool bHasSnapshot = true;
    int32_t iSnapshotVersion = kMovieSnapshotVersion;
    stcSettingsSnapshot Snapshot;
    std::vector<CUIAction*> commands;  // owned until taken
    ~stcMovieFile();
    stcMovieFile() = default;
    stcMovieFile(const stcMovieFile&) = delete;
    stcMovieFile& operator=(const stcMovieFile&) = delete;
};

// The file's bytes (the snapshot block when bHasSnapshot, at the newest version).
std::string sBuildMovieFile(const stcMovieFile& file);
// Takes a file apart. Whether the snapshot block is there is decided by the
// data: the layout that reads to the end exactly wins; when both would,
// `snapshotSetting` (the "flag_script_v1" setting) decides. Entries a stored
// version lacks start from `base`. False with `why` for data that does not
// read whole; nothing is kept then.
bool bParseMovieFile(const void* data, size_t size, bool snapshotSetting, const stcSettingsSnapshot& base,
                     stcMovieFile& out, std::string& why);

// The optional random-state item at the end of an environment block: the
// game random stream's state when recording began.
inline constexpr const char* kMovieRandomLabel = " RandomState: ";
bool bFindMovieRandomState(const std::string& block, int32_t& state);

class cssMovieScript {
public:
    cssMovieScript();
    ~cssMovieScript();
    cssMovieScript(const cssMovieScript&) = delete;
    cssMovieScript& operator=(const cssMovieScript&) = delete;

    void vStartRecording();
    void vReinitEnvironment();
    // Stores a copy of the posted command at the current frame; its index, or
    // -1 when the script is full or the command does not rebuild.
    int iAddCommand(const CUIAction& posted);
    int iStep();
    int iPlay();
    void vStop();
    void vRewind();
    int iGoToFrame(int frame);
    void vClear();
    int iSetCommandFrame(int index, int frame);
    int iShiftFrames(int index, int frame);
    void vDeleteCommand(int index);
    int iCommandCount() const { return static_cast<int>(m_Commands.size()); }
    CUIAction* pCommand(int index) const;

    // The file's writes and reads; false (reported) when they fail. A read
    // that fails leaves the script as it was.
    bool bSaveFile(const char* path);
    bool bLoadFile(const char* path);
    void vSaveFile(const char* path) { (void)bSaveFile(path); }
    void vLoadFile(const char* path) { (void)bLoadFile(path); }
    // The bytes a save writes (with or without the settings block; empty
    // when the script has recorded nothing or a command does not write),
    // and a script taken from such bytes as bLoadFile takes a file's (`name`
    // names them in messages and becomes the file name).
    std::string sFileBytes(bool withSnapshot) const;
    bool bLoadBytes(const std::string& data, const char* name);

    bool bHasEnvironment() const { return m_bHasEnvironment; }
    const std::string& sEnvironment() const { return m_sEnvironment; }

    uint8_t bUntitled = 1;
    uint8_t bModified = 0;
    char acFileName[256] = {};
    int iState = kMovieScriptIdle;
    int iCurrentFrame = 0;
    int iEndFrame = 0;
    int32_t aiStoredCounters[3] = {};
    stcSettingsSnapshot ScriptSnapshot;
    stcSettingsSnapshot PlayerSnapshot;

private:
    void vRecomputeEnd();
    void vSortCommands();
    void vFreeCommands();
    void vFreeAll();
    void vCaptureEnvironment(bool fresh);
    bool bRestoreEnvironment();
    void vSetCounters() const;
    void vResetWorld();
    int iIndexOf(const CUIAction* command) const;

    std::vector<CUIAction*> m_Commands;
    bool m_bHasEnvironment = false;
    std::string m_sEnvironment;
    bool m_bGoingToFrame = false;
};
extern cssMovieScript* g_pMovieScript;

// The Movie Scripter window follows the world after the ticks of an update.
void vUpdateMovieScripterWindow();
