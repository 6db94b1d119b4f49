// The program entry, the scene start and end, the main loop, the game frame
// and the window procedures, with the globals they own.
#pragma once

#include "game/shell/config/runstate.h"
#include "platform/base/win32types.h"
#include "platform/gfx/ddraw.h"

#include <cstdint>
#include <string>
#include <vector>

// --- globals of the entry and the loop -------------------------------------
extern bool bMenusPending;     // build the menu system on the next menu pass
extern bool bAutoUpdate;       // "+autoupdate" was given
extern char DefaultResearchTreePath[260];
extern char ResearchTreeTextPath[260];
extern int RunStartClock;      // elapsed-time clock reading at loop start (ms)
extern int LoopFrameCount;     // frames run by the loop
extern uint32_t GameClockLastTick;

// --- globals of the scene and the frame --------------------------------------
extern bool bSceneInitialised;
extern int bSceneLoading;
extern float TimeFactor;
extern float MeasuredFrameRate;
extern int LastGameSaveIndex;
extern int LastGameSaveClock;

// --- the floating-point control word ---------------------------------------
// The program's word computed from the word in force: single precision,
// round to nearest, every exception masked; with the check setting the
// invalid-operation, division-by-zero and overflow exceptions (and bit 6) are
// unmasked. 0x027F gives 0x007F, and 0x0032 with the check.
WORD App_wProgramFPUWord(WORD current, bool check);
// Clears pending exceptions, loads the program's word and stores the word in
// force before the load in *previous when given.
void App_vResetFPU(WORD* previous);

// --- entry -------------------------------------------------------------------
// The explicit boot that runs before WinMain (instance lock first, then the
// settings, the folders, the races archive, the default sounds and the spy
// reports), WinMain itself, and the teardown after it. Returns the exit code.
int Qel_iRun(const std::string& commandLine);
// The command line of the Linux entry, checked before anything runs: "--help"
// prints the usage on standard output (exit code 0); an unknown argument, a
// "+game_mode" without the mode 1 or 2 or a "+config" without its launch file
// is named on standard error (exit code 2). Returns -1 when the game is to run
// with `line`, the arguments joined by blanks.
int Qel_iCheckArguments(int argc, const char* const* argv, std::string& line);
// Frames of a headless run that no frame limit bounds (QEL_HEADLESS_FRAMES
// overrides it).
constexpr int kDefaultHeadlessFrames = 120;
int WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand);
// Sets the mode defaults and applies the command line (only its start is
// tested, one option). Returns false when the program must end at once (a
// failed "+config " launch).
bool App_bApplyCommandLine(const char* commandLine);
void App_vPrepareFolders();
void App_vDeleteFiles(const char* folder, const char* pattern);

// Empties `folder` of its files (not sub-folders) only when it lies strictly
// inside the data folder; returns false and touches nothing otherwise.
bool App_bEmptyDataFolder(const char* folder);

// --- scene -------------------------------------------------------------------
// `callLog`, when given, gets the name of every service SceneInit and
// SceneEnd call (with the text of trace lines and loading messages) in their
// order.
void SceneInit(const char* scenarioPath, std::vector<std::string>* callLog = nullptr);
// Opens the in-game interface archive ("Ingame_ui.res") of the current
// texture folder; one that cannot be opened is named as a data warning.
struct BigFileArchive;
BigFileArchive* App_pOpenInterfaceArchive();
void SceneEnd(std::vector<std::string>* callLog = nullptr);
int App_OnetimeSceneInit();
bool App_bReloadVideo(DDSURFACEDESC2* pMode);

// --- frame -------------------------------------------------------------------
HRESULT App_vFrame();
// One game pass of the main loop (game clock, inactivity wait, network
// loading, one game frame).
void App_vGamePass();
int App_Render(void* device, void* viewport, RECT* viewportRect);
int App_vSceneFrame();

// --- window procedures -----------------------------------------------------
LRESULT App_WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT App_GameWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Headless runs without a frame limit stop after this many frames
// (kDefaultHeadlessFrames, or QEL_HEADLESS_FRAMES read by the entry; 0 none).
extern int HeadlessFrameLimit;

// Installs the program's answers to the device framework (scene set-up,
// display reload, window procedure, materials).
void App_vInstallFramework();
// The keyboard behind the developer keys that turn and move a transform.
void App_vInstallDeveloperKeys();
// Installs the program's answers to the foundation services.
void App_vInstallFoundationHost();
// The chatter's random draws come from the local random stream.
void App_vInstallChatterRandom();
// The local random stream's clock seed comes from the system's clock.
void App_vInstallRandomClock();
// The input layer's window questions are answered by the game window (once
// it exists).
void App_vInstallInputHost(HWND window);
// A movie ends early when the key bound to "Escape Screen" is pressed.
void App_vInstallMovieEscapeKey();
// The tables' view of loaded models: a model's name.
void App_vInstallModelCatalogue();
// The bodies follow a reload of the game tables (new unit types, components built again).
void App_vInstallTableReload();
// The bitmaps the program carries, looked up before bitmap files by name.
void App_vInstallBitmapResources();
// Settings::vApply reaches the scene's far plane, the user render states and
// the world's display switches (game/shell/config/settings_apply.h).
class SettingsTarget;
SettingsTarget& App_rSettingsTarget();
void App_vInstallSettingsTarget();

// Gathers the program's values and draws the status block onto the surface
// (the back buffer).
void Overlay_vDrawStatus(IDirectDrawSurface4* surface);
// The developer overlays of one game frame (App_vFrame): counts the frame and
// draws the information bar ("flag_infobar") and the status block
// ("flag_fps") on the back buffer.
void App_vDrawOverlays();
// From now on every pass of the main loop that draws a frame writes its
// processor time and that of its overlay pass to the file at `path` (the timed
// frame tool's QEL_FRAME_TIMES); false when the file cannot be created.
bool App_bRecordFrameTimes(const char* path);
// Bracket one pass of the main loop for those frame times.
void App_vFramePassBegin();
void App_vFramePassEnd();
