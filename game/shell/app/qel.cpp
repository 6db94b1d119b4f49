// Program entry and main loop.
#include "game/shell/app/qel.h"

#include "game/behaviour/planner.h"
#include "game/bodies/bodies.h"
#include "game/bodies/body.h"
#include "game/bodies/tablereload.h"
#include "game/editor/editor.h"
#include "game/effects/effects.h"
#include "game/foundation/big_file.h"
#include "game/foundation/datawarning.h"
#include "game/foundation/host.h"
#include "game/foundation/language.h"
#include "game/foundation/list.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/frontend/frontend.h"
#include "game/frontend/surfacepixels.h"
#include "game/interface/interface.h"
#include "game/network/net.h"
#include "game/players/players.h"
#include "game/scene/material.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/scene/presets.h"
#include "game/scripting/moviescript.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/netlink.h"
#include "game/shell/audio/movie.h"
#include "game/shell/audio/music.h"
#include "game/shell/audio/sound.h"
#include "game/shell/audio/sound_world.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/d3denum.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/device/logos.h"
#include "game/shell/devtools/dialogs.h"
#include "game/shell/devtools/profiler_dialog.h"
#include "game/shell/input/di.h"
#include "game/shell/input/di_host.h"
#include "game/shell/input/keys.h"
#include "game/models/model.h"
#include "game/tables/tables.h"
#include "game/tools/tools.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldrender.h"
#include "game/world/worldservices.h"
#include "platform/base/strings.h"
#include "platform/cpu/cpu.h"
#include "platform/fs/fs.h"
#include "platform/gfx/present_hooks.h"
#include "platform/time/time.h"
#include "platform/ui/resource.h"
#include "platform/ui/ui.h"
#include "platform/ui/view.h"
#include "platform/window/window.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

bool bMenusPending = false;
bool bAutoUpdate = false;
char DefaultResearchTreePath[260];
char ResearchTreeTextPath[260];
int RunStartClock = 0;
int LoopFrameCount = 0;
uint32_t GameClockLastTick = 0;
int HeadlessFrameLimit = kDefaultHeadlessFrames;

namespace {

// The control word in force before the program's word was loaded; loaded
// again at exit.
WORD s_savedFPUWord = 0x027F;

void showError(const char* text, const char* caption) { MessageBoxA(nullptr, text, caption, MB_OK); }

void headerCacheFailure() {
    showError("caching scenario headers", "Error");
    showError("caching scenario headers", "QEL Error");
}

// Deletes every plain file of the current folder whose name does not begin
// with "." (made writable first). Returns false on a listing failure other
// than "no such file".
bool deleteFilesHere(const char* pattern, bool skipDotNames) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern, &fd);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (skipDotNames && fd.cFileName[0] == '.') continue;
        SetFileAttributesA(fd.cFileName, FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
}

struct CurrentFolderGuard {
    char saved[MAX_PATH];
    CurrentFolderGuard() { GetCurrentDirectoryA(sizeof saved, saved); }
    ~CurrentFolderGuard() { SetCurrentDirectoryA(saved); }
};

// Step 5 of the start-up: the scenario header cache. Returns false when
// start-up must stop (the messages have been shown).
bool bBuildScenarioHeaderCache() {
    const char* headerDir = g_Settings.scenario_header_directory;
    // a. empty the cache folder when it can be entered (and lies inside the data folder)
    App_bEmptyDataFolder(headerDir);
    {
        // b. enter the cache folder, creating it first when needed
        CurrentFolderGuard guard;
        if (!SetCurrentDirectoryA(headerDir)) {
            qel::fs::makeDirectories(headerDir);
            if (!SetCurrentDirectoryA(headerDir)) {
                showError("caching scenario headers", "QEL Error");
                return false;
            }
        }
        // c. the folder is empty now; a listing error other than "no such file" fails
        if (!deleteFilesHere("*", true)) {
            headerCacheFailure();
            return false;
        }
    }
    // d. extract the header of every scenario bundle into "headers"
    CurrentFolderGuard guard;
    if (!SetCurrentDirectoryA(g_Settings.scenario_directory)) {
        headerCacheFailure();
        return false;
    }
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA("*.scn", &fd);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_NOT_FOUND) return true;  // no scenarios: no failure
        headerCacheFailure();
        return false;
    }
    do {
        if (fd.cFileName[0] == '.' || (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        // One unreadable scenario must not stop the program: it is left out
        // of the cache with a warning.
        // The trace files of the run are started only later, so the warning
        // also goes to the standard error stream.
        if (!BigFile_bExtractHeader(fd.cFileName, "headers", 1)) {
            WarningMessage("Qel", __LINE__, ERR_READ, 0, "scenario header of %s", fd.cFileName);
            DataWarning(fd.cFileName, "scenario %s: its header cannot be read; left out of the list", fd.cFileName);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return true;
}

// The framework reads its display and editor settings through its view of
// the settings record. A display size or depth that no display can have (a
// hand-edited QEL.INI) falls back to the built-in 640 x 480 x 16 rather than
// failing the start.
void vCheckDisplaySettings() {
    VideoSettings& v = g_Settings.Video;
    if (v.screen_width < 320 || v.screen_width > 16384 || v.screen_height < 200 || v.screen_height > 16384) {
        WarningMessage("Qel", __LINE__, ERR_MESSAGE, 0, "display size %dx%d not usable, using 640x480", v.screen_width,
                       v.screen_height);
        v.screen_width = 640;
        v.screen_height = 480;
    }
    if (v.bit_depth != 8 && v.bit_depth != 16 && v.bit_depth != 24 && v.bit_depth != 32) v.bit_depth = 16;
}

// The random module's switches: the fixed seed of the [Multiplayer]
// settings as it stands; draws are traced.
class SettingsRandomSwitches final : public RandomSwitches {
public:
    int iNetGlobalRandomSeed() override { return g_Settings.Multiplayer.net_global_random_seed; }
};

// Dialogs are drawn over the game frame in the window's GL context.
class DialogsOverTheFrame final : public qel::gfx::PresentHooks {
public:
    void vContextCreated(SDL_Window* window, void* context) override { qel::ui::view::init(window, context); }
    void vBeforeSwap() override {
        if (qel::ui::view::running()) qel::ui::view::drawFrame();
    }
};

// The kind of game that runs, as the world's tick asks it: a network game by
// the network layer's state, its seats by the network's player table, and
// the local seat of the front end's game setup (the campaign kind is the
// front end's, not kept yet).
class AppGameState final : public WorldGameState {
public:
    bool bNetworkGame() override { return NetGameState.bNetworkGame != 0; }
    int iNetLocalPlayer() override { return Net_iGetLocalPlayerIndex(); }
    int iNetPlayerCount() override { return Net_iGetPlayerCount(); }
    bool bNetSlotIsComputer(int slot) override {
        const NetPlayer* player = Net_pGetPlayer(slot);
        return player && player->bComputer;
    }
    int iSetupLocalSlot() override { return FE_iGetLocalSlot(); }
    void vDrawManeuverLines() override { ::vDrawManeuverLines(); }
    void vNetEndFrame() override { Net_vEndFrame(); }
};

// A world's sound: the sound system starts with the world, stops as it ends
// and takes the audio settings once the world stands.
class AppWorldAudio final : public WorldAudio {
public:
    void vInitialize() override { Audio_iInitialize(); }
    void vShutdown() override { Audio_Shutdown(); }
    void vApplySettings() override { Audio_vApplySettings(); }
    void vUpdate() override { Audio_vUpdate(); }
    void vStopAllSlots3D() override { Sound_vStopAllSlots3D(); }
};

void vInstallFoundationHooks() {
    static AppGameState gameState;
    qel::Installed<WorldGameState>::install(&gameState);
    static AppWorldAudio worldAudio;
    qel::Installed<WorldAudio>::install(&worldAudio);
    App_vInstallFramework();
    App_vInstallDeveloperKeys();
    // The subsystems' answers to the layers below them.
    Net_vInstallLink();
    UI_vInstall();
    Effects_vInstall();
    World_vInstallCameraRenderer();
    World_vInstallServices();
    FE_vInstallPixelPass();
    App_vInstallBitmapResources();
    App_vInstallSettingsTarget();
    Players_vInstall();
    Behaviour_vInstall();
    Bodies_vInstallQueueServices();
    Tools_vInstall();
    Editor_vInstall();
    qel::ui::installMenuResources();  // the window classes' menus come from our resources
    static SettingsRandomSwitches randomSwitches;
    qel::Installed<RandomSwitches>::install(&randomSwitches);
    App_vInstallFoundationHost();
    App_vInstallChatterRandom();
    App_vInstallRandomClock();
    App_vInstallMovieEscapeKey();
    App_vInstallModelCatalogue();
    App_vInstallTableReload();
    static DialogsOverTheFrame dialogs;
    qel::Installed<qel::gfx::PresentHooks>::install(&dialogs);
}

int iFrameLimit() {
    int limit = g_Settings.Debug.num_test_frames;
    if (limit == 0 && qel::window::isHeadless()) limit = HeadlessFrameLimit;
    return limit;
}

// Step 4j of the game pass (and the backdrop frames of the menu pass).
void vCountFrame() {
    ++LoopFrameCount;
    int limit = iFrameLimit();
    if (limit != 0 && LoopFrameCount == limit && g_pDXFramework) PostMessageA(g_pDXFramework->m_hWnd, WM_CLOSE, 0, 0);
}

// Present of the movie and menu passes: wait for the front buffer's blit to
// finish, give up the rest of the time slice, show the frame.
void vPresent() {
    if (!g_pDXFramework) return;
    if (LPDIRECTDRAWSURFACE4 front = g_pDXFramework->m_pddsFrontBuffer)
        while (front->GetBltStatus(DDGBS_ISBLTDONE) == DDERR_WASSTILLDRAWING) {
        }
    Sleep(0);
    HRESULT hr = g_pDXFramework->iShowFrame();
    if (hr == DDERR_SURFACELOST) {
        g_pDXFramework->iRestoreSurfaces();
        g_pDXFramework->iRestoreAppSurfaces();
    }
}

void vMoviePass() {
    DI_vPoll();
    if (Keys_bCommandPressed(7) || Movie_bUpdate()) {
        Movie_vStop();
        Movie_vClose();
        if (FrontEndLoopFlags.bQuitAfterMovie)
            PostQuitMessage(0);
        else if (g_Settings.FrontEnd.fe_play_music)
            Music_iEnable(1);
    }
    vPresent();
}

bool bNetworkGame() { return NetGameState.bNetworkGame != 0; }

void vGamePass() {
    DWORD now = timeGetTime();
    bool active = g_pDXFramework && g_pDXFramework->m_bActive;
    bool runs = active || g_Settings.RunInBackground || bNetworkGame();
    if (!g_Settings.bPause && !g_Settings.bScenarioEditorPause && runs) GameClockMs += now - GameClockLastTick;
    GameClockLastTick = now;

    if (!active && !g_Settings.RunInBackground && !bNetworkGame()) {
        StuffOut("Winmain: W%d", LoopFrameCount);
        WaitMessage();
        return;
    }
    if (bNetworkGame() && NetGameState.iState == 2) {
        Net_vUpdate();
        return;
    }
    Profiler_Start();
    Keys_vUpdateVirtualModifiers();
    App_vFrame();
    DI_vPoll();
    if (g_pUIManager) {
        g_pUIManager->vUpdate();
        g_pUIManager->bInput();
    }
    vShipPropertiesTool();
    if (Keys_bCommandTriggered(51)) Dlg_iOpenDialogParam("BRUSHPALETTE", BrushPaletteDlgProc, 1, -1);
    if (Keys_bCommandTriggered(52)) {
        EditorState.iTriggerListChoice = 0;
        if (g_pDXFramework && g_pDXFramework->m_bWindowed) Dlg_iOpenDialog("TRIGGERS", TriggersDlgProc, 0);
    }
    if (bNetworkGame()) Net_vUpdate();
    vCountFrame();
    Profiler_Stop();
}

void vMenuPass() {
    if (bMenusPending) InitMenu("Main Menu");
    if (Net_bIsRunning()) Net_vUpdate();
    if (!FrontEndLoopFlags.bMenuSystemShutDown) {
        if (FrontEndLoopFlags.bDestroyWorld) {
            FrontEndLoopFlags.bDestroyWorld = 0;
            bDestroyWorld();
        }
        if (FrontEndLoopFlags.bBackdropRuns) {
            App_vFrame();
            vCountFrame();
        }
        DI_vPoll();
        if (g_pDXFramework && g_pDXFramework->m_pd3dDevice) g_pDXFramework->m_pd3dDevice->BeginScene();
        FE_vMenuFrame();
        if (FrontEndLoopFlags.bCreditsRolling && Credits_bUpdate() == 1) FE_iMainMenuHandler(nullptr, WM_CHAR, 27, 0);
        if (g_pDXFramework && g_pDXFramework->m_pd3dDevice) g_pDXFramework->m_pd3dDevice->EndScene();
        vPresent();
    }
    bMenusPending = false;
}

int iMainLoop() {
    MSG msg;
    std::memset(&msg, 0, sizeof msg);
    for (;;) {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) break;
            if (!qel::ui::isModelessDialogMessage(&msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            continue;
        }
        App_vResetFPU(&s_savedFPUWord);
        App_vFramePassBegin();
        if (Movie_bIsPlaying())
            vMoviePass();
        else if (AppMode == 2)
            vGamePass();
        else
            vMenuPass();
        App_vFramePassEnd();
    }
    // Orderly exit.
    if (NumericDialogBuffer) vFreeNumericDialogBuffer();
    Lang_Shutdown();
    SceneEnd();
    // The tables live from start-up to here: a next scenario reloads the
    // world's shared objects, never the tables.
    FreeGameTables();
    Audio_vRelease();
    fpuLoadControlWord(s_savedFPUWord);
    return static_cast<int>(msg.wParam);
}

}  // namespace

void App_vGamePass() { vGamePass(); }

namespace {
// The program's answers to the device framework.
class ProgramFramework final : public SceneMaterialsFramework {
public:
    int iOnetimeSceneInit() override { return App_OnetimeSceneInit(); }
    bool bReloadVideo(DDSURFACEDESC2* pMode) override { return App_bReloadVideo(pMode); }
    LRESULT lWndProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
        return App_WndProc(hWnd, msg, wParam, lParam);
    }
};
}  // namespace

namespace {
// The program's answers to the foundation services.
class ProgramFoundation final : public FoundationHost {
public:
    bool bWindowed() override { return g_pDXFramework != nullptr && g_pDXFramework->m_bWindowed != 0; }
    bool bMovieScriptPlaying() override { return g_pMovieScript != nullptr && g_pMovieScript->iState == 2; }
    int iMovieScriptState() override { return g_pMovieScript != nullptr ? g_pMovieScript->iState : 0; }
    void vWarningBox(const char* text, const char* title) override {
        ShowCursor(TRUE);
        MessageBoxA(nullptr, text, title, MB_OK);
        ShowCursor(FALSE);
    }
    const char* pDXErrorText(HRESULT hr) override { return cssDXFramework::pGetErrorText(hr); }
    void vFatalShutdown(const char*, bool beforeReport) override {
        cssDXFramework* fw = g_pDXFramework;
        if (beforeReport) {
            if (fw && fw->m_pDD) fw->iFlipToGDISurface(0);
            return;
        }
        ShowCursor(TRUE);
        if (fw && fw->m_hWnd) DestroyWindow(fw->m_hWnd);
    }
    void vRefreshProfiler() override { Profiler_vRefreshDialog(); }
};
}  // namespace

void App_vInstallFoundationHost() {
    static ProgramFoundation host;
    qel::Installed<FoundationHost>::install(&host);
}

void App_vInstallFramework() {
    static ProgramFramework framework;
    Materials_vInstall(&framework);
}

namespace {
// The developer keys of the transforms read from the key bindings; a
// network game never gets this far (cssTransformAI::vUpd asks first).
class KeyboardDeveloperKeys : public DeveloperKeys {
public:
    bool bCommandPressed(int command) override { return Keys_bCommandPressed(command); }
    bool bCommandTriggered(int command) override { return Keys_bCommandTriggered(command); }
    bool bShiftDown() override { return DI_bShiftDown(); }
    bool bNetworkGame() override { return netLink().bNetworkGame(); }
    bool bScenarioEditMode() override { return g_Settings.Scenario.flag_scenario_edit_mode != 0; }
};
}  // namespace

namespace {
// The chatter draws from the local random stream: what is only heard never
// touches the game stream.
class LocalStreamChatterRandom final : public SoundRandom {
public:
    bool bDraw(uint32_t* value) override {
        *value = static_cast<uint32_t>(iLocalRandom());
        return true;
    }
};

// The tables find a race's unit type by its model's name. The shared world
// models (sun, planets, moons, asteroids, jump gate) are not named here: the
// world keeps no list of them yet, so world objects find no type by model.
class ModelNameCatalogue final : public UnitModelCatalogue {
public:
    const char* pcModelName(const cssModel* model) const override { return model ? model->acName : nullptr; }
};
}  // namespace

void App_vInstallChatterRandom() {
    static LocalStreamChatterRandom random;
    qel::Installed<SoundRandom>::install(&random);
}

namespace {
class SystemRandomClock final : public RandomClock {
public:
    int64_t iSeconds() override { return static_cast<int64_t>(std::time(nullptr)); }
};

class BoundMovieEscapeKey final : public MovieEscapeKey {
public:
    bool bPressed() override { return Keys_bCommandPressed(KEYCMD_ESCAPE_SCREEN); }
};
}  // namespace

void App_vInstallRandomClock() {
    static SystemRandomClock clock;
    qel::Installed<RandomClock>::install(&clock);
}

void App_vInstallInputHost(HWND window) {
    static DIWindowHost s_inputHost(window);
    qel::Installed<DIHost>::install(&s_inputHost);
}

void App_vInstallMovieEscapeKey() {
    static BoundMovieEscapeKey key;
    qel::Installed<MovieEscapeKey>::install(&key);
}

void App_vInstallModelCatalogue() {
    static ModelNameCatalogue catalogue;
    installUnitModelCatalogue(&catalogue);
}

void App_vInstallTableReload() { installTableReloadHooks(&Bodies_rTableReload()); }

void App_vInstallDeveloperKeys() {
    static KeyboardDeveloperKeys keys;
    qel::Installed<DeveloperKeys>::install(&keys);
}


bool App_bApplyCommandLine(const char* commandLine) {
    g_Settings.game_mode = 2;
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_Settings.FrontEnd.load_menu = 1;
    g_Settings.bScenarioEditorPause = 0;
    g_Settings.Scenario.dev_scenario_edit_mode = 0;
    g_Settings.Scenario.flag_dev_trigger_mode = 0;

    const char* cmd = commandLine ? commandLine : "";
    if (std::strncmp(cmd, "+config ", 8) == 0) {
        if (!Net_bStartup(cmd)) {
            MessageBoxA(nullptr, "error starting networking", "QEL", MB_OK);
            return false;
        }
    } else if (std::strncmp(cmd, "+game_mode ", 11) == 0) {
        int mode = qel::atoiText(cmd + 11);
        if (mode == 1) {
            g_Settings.game_mode = 1;
            g_Settings.Scenario.flag_scenario_edit_mode = 1;
            g_Settings.FrontEnd.load_menu = 0;
            g_Settings.bScenarioEditorPause = 1;
            g_Settings.Video.flag_fullscreen = 0;
            g_Settings.Video.bWindowFrame = 1;
            g_Settings.Audio.flag_override_all_audio = 1;
        } else {
            g_Settings.game_mode = 2;
        }
    } else if (std::strncmp(cmd, "+autoupdate", 11) == 0) {
        bAutoUpdate = true;
    }
    return true;
}

WORD App_wProgramFPUWord(WORD current, bool check) {
    WORD w = current;
    w &= static_cast<WORD>(~0x0300);  // precision control: single (24 bits)
    w |= 0x003F;                      // mask all six exceptions
    w &= static_cast<WORD>(~0x0C00);  // rounding control: to nearest
    if (check) w &= static_cast<WORD>(~(0x0001 | 0x0004 | 0x0008 | 0x0040));
    return w;
}

void App_vResetFPU(WORD* previous) {
    fpuClearExceptions();
    WORD current = fpuGetControlWord();
    fpuLoadControlWord(App_wProgramFPUWord(current, g_Settings.Debug.flag_FPU_check != 0));
    if (previous) *previous = current;
}

bool App_bEmptyDataFolder(const char* folder) {
    if (!folder || !*folder || !qel::fs::isStrictlyInside(g_Settings.data_directory, folder)) return false;
    CurrentFolderGuard guard;
    if (!SetCurrentDirectoryA(folder)) return false;
    deleteFilesHere("*", false);
    return true;
}

void App_vDeleteFiles(const char* folder, const char* pattern) {
    if (!folder || !qel::fs::isStrictlyInside(g_Settings.data_directory, folder)) return;
    CurrentFolderGuard guard;
    if (!SetCurrentDirectoryA(folder)) return;
    deleteFilesHere(pattern ? pattern : "*", false);
}

// The folders are created with their parents, so a fresh working folder
// without a data folder still starts.
void App_vPrepareFolders() {
    if (qel::fs::isDirectory(g_Settings.tmp_directory)) App_bEmptyDataFolder(g_Settings.tmp_directory);
    qel::fs::makeDirectories(g_Settings.player_directory);
    qel::fs::makeDirectories(g_Settings.tmp_directory);
    qel::fs::makeDirectories(g_Settings.scenario_header_directory);
}

int WinMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int showCommand) {
    // 1. research tree paths
    qel::formatText(DefaultResearchTreePath, sizeof DefaultResearchTreePath, "%s\\%s", g_Settings.tmp_directory,
                    "default.rst");
    qel::formatText(ResearchTreeTextPath, sizeof ResearchTreeTextPath, "%s\\%s", g_Settings.tmp_directory,
                    "restree.txt");
    // 2. the single-instance guard ran before the boot (Qel_iRun)
    // 3. floating-point control word
    App_vResetFPU(&s_savedFPUWord);
    // 4. local random stream
    vSeedLocalRandom(0);
    // 5. scenario header cache
    if (!bBuildScenarioHeaderCache()) return 0;
    // 6. player colours
    vLoadNetColors();
    DeleteFileA("mlogos.bmp");
    // 7, 8. mode defaults and the command line
    // A launch the network layer cannot start is a failed start, not a clean end.
    if (!App_bApplyCommandLine(commandLine)) return 1;
    // 9. texture and language tables
    Textr_vCreateTable();
    Lang_Init();
    Lang_Read("Current");
    // 10. this run's trace files start empty
    for (const char* f : {"trc.txt", "trace.txt", "debug.txt", "stuff.txt", "print.txt"}) DeleteFileA(f);
    ResetTraceFiles();
    Settings_vTraceLoadWarnings();
    vStuffoutMemoryStatus("Winmain: entering QEL");
    // 11. the framework
    vCheckDisplaySettings();
    g_pDXFramework = new (std::nothrow) cssDXFramework(instance);
    if (!g_pDXFramework) {
        FatalError("Qel", __LINE__, ERR_MEMORY, 7, "%s", "");
        return 0;
    }
    // 12. window and device
    vStuffoutMemoryStatus("Winmain: after DXFramework created");
    StuffOut("Winmain: Initialize Window");
    HRESULT hr = g_pDXFramework->Initialize3DEnvironment(instance);
    if (FAILED(hr)) {
        // Going on without a device would only crash later: tell the player and stop.
        char text[300];
        qel::formatText(text, sizeof text, "Unable to start the 3D device.\n\n%s",
                        cssDXFramework::pGetErrorText(hr));
        ShowCursor(TRUE);
        MessageBoxA(nullptr, text, "QEL error", MB_OK);
        return 1;
    }
    // 13-16.
    Logos_bLoadAll();
    if (!bCreateAIPersonalities()) return 0;
    LoadGameTables();
    App_vInstallInputHost(g_pDXFramework->m_hWnd);
    g_hSoundWindow = g_pDXFramework->m_hWnd;
    DI_bCreate(instance, g_pDXFramework->m_hWnd);
    // 17-20.
    vStuffoutMemoryStatus("Winmain: after window created");
    StuffOut("Winmain: Display Loading Screen");
    if (g_Settings.Video.flag_video_device_detection)
        vWriteDeviceCaps(nullptr, g_pDXFramework, g_pDXFramework->m_hWnd, 1, 0, 0, 0);
    Media_vInstallAudioHooks();
    Audio_iInitialize();
    vStuffoutMemoryStatus("Winmain: after Init2D()");
    StuffOut("Winmain: Initializing Menu System");
    // 21. campaigns
    if (g_Settings.FrontEnd.fe_reset_campaign_folders) {
        Campaign_vWriteDefaultCampaigns();
        g_Settings.FrontEnd.fe_reset_campaign_folders = 0;
    }
    Campaign_vLoadCampaigns();
    // 22-24.
    ShowCursor(FALSE);
    if (g_Settings.Scenario.flag_scenario_edit_mode) g_Settings.FrontEnd.load_menu = 0;
    if (g_Settings.FrontEnd.fe_play_movies && !g_Settings.Scenario.flag_scenario_edit_mode && !Net_bHasLaunchOptions()) {
        if (MovieHandle* movie = Movie_pOpen(g_Settings.intro_bink)) Movie_vPlay(movie);
    }
    // 25. mode
    if (g_Settings.FrontEnd.load_menu) {
        AppMode = 1;
        bMenusPending = true;
    } else {
        AppMode = 2;
    }
    // 26.
    StuffOut("Winmain: Set default vars");
    LoopFrameCount = 0;
    RunStartClock = static_cast<int>(qel::time::processClockMs());
    // 27. first scene
    char path[1100];
    if (!g_Settings.FrontEnd.load_menu) {
        if (g_Settings.Scenario.LoadBodyStat == 0) {
            SceneInit(nullptr);
        } else {
            qel::formatText(path, sizeof path, "%s\\%s\\%s", g_Settings.working_directory,
                            g_Settings.scenario_directory, g_Settings.Scenario.load_game_name);
            SceneInit(path);
        }
    } else if (g_Settings.FrontEnd.game_in_background) {
        qel::formatText(path, sizeof path, "%s\\%s\\fe\\%s", g_Settings.working_directory,
                        g_Settings.scenario_directory, g_Settings.Scenario.load_game_name);
        SceneInit(path);
        FrontEndLoopFlags.bBackdropRuns = 1;
    }
    // 28.
    GameClockLastTick = timeGetTime();
    return iMainLoop();
}

namespace {
const char kGameUsage[] =
    "usage: qel [+game_mode 1|+game_mode 2|+autoupdate|+config LAUNCHFILE]\n"
    "Starts QEL in the current folder, which holds the settings file QEL.INI (written when QEL\n"
    "ends) and the data folder qeldata (made by qeldatagen).\n"
    "  +game_mode 1   the scenario editor's mode: windowed, without sound, the world frozen\n"
    "  +game_mode 2   the game (the default)\n"
    "  +autoupdate    the front end opens its options menu\n"
    "  +config FILE   a network game from a launch file\n"
    "  --help         this text\n"
    "Without a display (or with QEL_HEADLESS=1) QEL runs headless for 120 frames\n"
    "(QEL_HEADLESS_FRAMES=N for another number). Close the window, or press Ctrl+C, to quit.\n";

int iBadGameArgument(const std::string& what) {
    std::fprintf(stderr, "qel: %s (qel --help lists the arguments)\n", what.c_str());
    return 2;
}

// The data folder of the working folder: when it is missing QEL stops before
// it creates anything, saying so.
bool bDataFolderPresent() {
    if (qel::fs::isDirectory("qeldata")) return true;
    char here[MAX_PATH] = "";
    DWORD n = GetCurrentDirectoryA(sizeof here, here);
    std::string folder = n == 0 || n >= sizeof here ? std::string(".") : std::string(here);
    for (char& c : folder)
        if (c == '\\') c = '/';
    const std::string text = "The data folder qeldata is missing from " + folder +
                             ".\nMake it there with build/bin/qeldatagen (./run.sh does this), or start QEL in the "
                             "folder that holds qeldata.";
    MessageBoxA(nullptr, text.c_str(), "QEL error", MB_OK);
    return false;
}
}  // namespace

int Qel_iCheckArguments(int argc, const char* const* argv, std::string& line) {
    line.clear();
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    if (argc < 2) return -1;
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(kGameUsage, stdout);
        return 0;
    }
    if (first == "+config") {
        if (argc < 3) return iBadGameArgument("+config needs its launch file");
        return -1;  // the whole line goes to the network layer
    }
    if (first == "+game_mode") {
        if (argc < 3) return iBadGameArgument("+game_mode needs the mode: 1 (scenario editor) or 2 (game)");
        const std::string mode = argv[2];
        if (mode != "1" && mode != "2")
            return iBadGameArgument("+game_mode " + mode + ": the mode is 1 (scenario editor) or 2 (game)");
        if (argc > 3) return iBadGameArgument(std::string("unknown argument ") + argv[3]);
        return -1;
    }
    if (first == "+autoupdate") {
        if (argc > 2) return iBadGameArgument(std::string("unknown argument ") + argv[2]);
        return -1;
    }
    return iBadGameArgument("unknown argument " + first);
}

int Qel_iRun(const std::string& commandLine) {
    // The frame count of a headless run: a whole number, 0 for no limit. A
    // negative one would never be reached.
    if (const char* frames = std::getenv("QEL_HEADLESS_FRAMES")) {
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(frames, &end, 10);
        if (end == frames || *end != '\0' || errno != 0 || n < 0 || n > 2147483647L)
            return iBadGameArgument(std::string("QEL_HEADLESS_FRAMES=") + frames +
                                    " is not a frame count: give 0 (no limit) or more");
        HeadlessFrameLimit = int(n);
    }
    if (!bDataFolderPresent()) return 1;
    // The instance lock comes first: a second copy must not touch any file
    // or folder of the running one.
    if (!qel::window::acquireInstanceLock("qellock")) {
        // Only a running copy is "already running"; any other failure says what it is.
        const std::string text = GetLastError() == ERROR_ALREADY_EXISTS
                                     ? std::string("QEL is already running")
                                     : "QEL cannot lock its working folder: " + qel::window::instanceLockFailure();
        MessageBoxA(nullptr, text.c_str(), "QEL error", MB_OK);
        return 0;
    }
    if (const char* times = std::getenv("QEL_FRAME_TIMES"); times && !App_bRecordFrameTimes(times))
        std::fprintf(stderr, "QEL cannot write the frame times to %s\n", times);
    // Ctrl+C and SIGTERM close the window the normal way: the settings are saved.
    qel::window::closeOnSignals();
    if (qel::window::isHeadless()) {
        if (HeadlessFrameLimit > 0)
            std::printf("QEL runs headless (no display, or QEL_HEADLESS=1): %d frames, then it ends.\n",
                        HeadlessFrameLimit);
        else
            std::printf("QEL runs headless (no display, or QEL_HEADLESS=1) until it is stopped (Ctrl+C).\n");
        std::fflush(stdout);
    }

    // The boot that runs before the entry, in its fixed order.
    vCreateWorldScene();
    g_Settings.vLoad();
    BigFile_vSetModOverride(g_Settings.mod_enabled != 0, g_Settings.current_mod);
    vInstallFoundationHooks();
    vStartNodeServer();
    States_vBuildCatalogue();  // the render-state presets and materials, before any device
    vLoadIconLists();
    App_vPrepareFolders();
    Settings_bUnpackRaceArchive();
    vLoadDefaultSounds();
    cssSpyReports::vLoad();

    int code = WinMain(reinterpret_cast<HINSTANCE>(1), nullptr, commandLine.c_str(), SW_SHOWNORMAL);
    if (qel::ui::view::running()) qel::ui::view::shutdown();
    delete g_pDXFramework;
    g_pDXFramework = nullptr;
    D3DEnum_FreeResources();
    States_vFreeCatalogue();

    cssSpyReports::vFree();
    vSaveDefaultSoundsFromApp();
    vFreeIconLists();
    vDestroyWorldScene();
    return code;
}
