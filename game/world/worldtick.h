// The world frame and the world's update tick: how many ticks a frame runs
// (game speed, pause, matrix steps, the frame-rate lock) and the fixed order
// of the steps of one tick.
//
// The pause word is the settings' "bPause" (g_Settings.bPause: 1 the
// player's pause, 2 this frame's soft pause, 4 a matrix step), the frozen
// world is bWorldFrozen (the settings' g_Settings.bScenarioEditorPause), the
// frame-rate lock is "updates_per_sec_limit" of "Debug", the autosave period
// "autosave" of "Scenario", and the counted ticks are UpdateCounter
// (game/foundation/ticks.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Game speed 0..6: speeds 0 and 1 move the world in one frame of four and of
// two; 2, 3, 4 and 5 run 1, 2, 4 and 8 ticks a frame; 6 runs 3. It is 0 at
// start; loading a game, continuing a campaign, returning to the front end
// and starting a network game set it to 2.
extern int32_t iGameSpeed;
// Earliest clock reading at which the next locked frame may start.
extern uint32_t dwNextFrameTime;
// Frames counted by speeds 0 and 1 and by the matrix period.
extern int32_t iSpeedFrameCount;
// Time step of one tick (the shell sets it every frame; 1 at start; the body
// list defines it).
extern float fTimeFactor;
// Largest contact and proximity counts of any tick since start.
extern int32_t iPeakCollisions;
extern int32_t iPeakProximities;

// The pause word's values.
constexpr int32_t kPausePlayer = 1;
constexpr int32_t kPauseSoft = 2;
constexpr int32_t kPauseMatrix = 4;

// One frame of the running game: the ticks of this frame (none in a network
// game, whose layer runs them itself), then the drawing.
void vWorldFrame();
// Runs `ticks` update ticks (one when the game is paused on entry or at a
// restart). A trigger pass that replaced the world starts the ticks again on
// the new world; a campaign's end returns at once. Returns true.
bool vWorldUpdate(int ticks);
// The viewer an alias pass animates the aliases for: the player's camera
// and current body (none without a player), the first sun still in play
// (the kind and the scene are set by the pass). A paused tick's viewer is
// the viewing player.
struct cssAliasContext;
class cssPlayer;
cssAliasContext World_AliasContextOf(const cssPlayer* player);
cssAliasContext World_PausedAliasContext();
// The invalid-number scan after a saved game is loaded: every infinity and
// default NaN pattern (0x7f800000, 0x7fc00000, 0xff800000, 0xffc00000) in
// the motion fields of every body transform (its shared transform, the
// translation, rotation and scaling parts with their matrices, the collision
// part, the world matrix, a formation's own floats) becomes 0. Whether
// anything was replaced.
bool bRepairInvalidNumbers();
class cssBodyTransform;
bool World_bRepairInvalidNumbers(cssBodyTransform& body);
// The number of ticks one frame runs at `speed` (2..6).
int World_iTicksAtSpeed(int speed);

// The scenario editor's window as the tick sees it: an editor that runs in a
// window of its own is either maximised or minimised, so a window left at
// another size is minimised once the world has ticked. The shell installs
// the real window; the stand-in has no window.
class WorldEditorWindow {
public:
    virtual ~WorldEditorWindow() = default;
    virtual bool bOwnWindow() { return false; }
    virtual bool bMaximised() { return true; }
    virtual void vMinimise() {}
};

// The clock of the frame-rate lock (milliseconds); tests replace it.
using WorldClockFn = uint32_t (*)();
extern WorldClockFn g_pfnWorldClock;

// The trigger step the tick runs (World_iRunTriggerStep); tests replace it.
using WorldTriggerStepFn = int (*)();
extern WorldTriggerStepFn g_pfnWorldTriggerStep;

// The path with the extension of its file name (from its last '.' after the
// last folder separator) replaced by `extension`, or `extension` appended
// when the file name has none.
std::string ReplaceExtension(const std::string& path, const char* extension);
// The autosave's file name: "<folder>\autosave_<n>_<scenario name>.bin",
// the scenario's name taken after the last backslash of its path.
std::string World_sAutosaveName(const char* saveFolder, int number, const char* scenarioPath);

// The tick trace for tests: while set, every step of the frame and the tick
// appends its name. Nothing is recorded while it is null.
extern std::vector<std::string>* g_pWorldTickTrace;

// A trigger loop that restarts the ticks this many times within one call is
// stopped with a logged error.
constexpr int kMaxTickRestarts = 64;
