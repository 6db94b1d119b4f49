// Scene start and end.
#include "game/behaviour/itemservers.h"
#include "game/bodies/bodies.h"
#include "game/editor/editor.h"
#include "game/effects/effects.h"
#include "game/foundation/big_file.h"
#include "game/foundation/language.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
#include "game/foundation/qelerror.h"
#include "game/frontend/frontend.h"
#include "game/interface/interface.h"
#include "game/network/net.h"
#include "game/players/players.h"
#include "game/scripting/moviescript.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/devtools/dialogs_host.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/input/di.h"
#include "game/shell/input/keys.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/logos.h"
#include "game/tables/tables.h"
#include "game/world/world.h"
#include "platform/base/strings.h"
#include "platform/time/time.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

#include <ctime>
#include <new>
#include <string>
#include <vector>

// SceneInit sets this as its very first step and SceneEnd does not reset it, so a true value here
// does not prove that a scene is still alive.
bool bSceneInitialised = false;
// Holds 1 from just after the item, AI and body servers are made until the closing trace of
// SceneInit. It is back at 0 before the final loading messages and the audio settings.
int bSceneLoading = 0;

namespace {

using CallLog = std::vector<std::string>;

// A null log is allowed and simply records nothing, so the steps run the same with or without one.
void vLogCall(CallLog* callLog, const std::string& what) {
    if (callLog) callLog->push_back(what);
}

// Every service of the scene's start and end is called through this, so the
// log names exactly the function that ran, in its order.
#define SCENE_CALL(fn, ...) (vLogCall(callLog, #fn), fn(__VA_ARGS__))

// The text goes through "%s" so that a percent sign in it is printed and not taken as a format.
void vTrace(CallLog* callLog, const char* line) {
    vLogCall(callLog, std::string("StuffOut ") + line);
    StuffOut("%s", line);
}

void vLoadingMessage(CallLog* callLog, const char* text) {
    vLogCall(callLog, std::string("vAddLoadingMessage ") + text);
    vAddLoadingMessage(text, 1);
}

// The folder prefix of texture loading: an art folder of the data folder, or
// none (null).
void vSetTextureFolder(CallLog* callLog, const char* settingName, const char* artFolder) {
    // The log gets the name of the setting, not the path, so it reads the same wherever the data
    // folder lies.
    vLogCall(callLog, std::string("CurrentTextureFolder ") + (settingName ? settingName : "none"));
    if (artFolder)
        CurrentTextureFolder = qel::format("%s\\%s\\", g_Settings.data_directory, artFolder);
    else
        CurrentTextureFolder.clear();
}

// The editor in full screen: a hidden modeless dialog across the top of the
// screen, as high as its template, that the editor shows when it needs it.
void vCreateFullScreenEditor(CallLog* callLog, HWND owner) {
    const char* name = g_Settings.Scenario.dev_scenario_edit_mode ? "SCENARIOEDITDIALOG" : "EXTERNAL_SCENARIOEDITDIALOG";
    vLogCall(callLog, std::string("CreateDialogParamA ") + name);
    HWND dialog = CreateDialogParamA(DlgHost_hInstance(), name, owner, ScenarioEditDlgProc, 0);
    // Stored before the check, so a failed creation leaves null here and not the handle of an
    // earlier dialog.
    EditorState.hEditorDialog = dialog;
    if (!dialog) {
        StuffOut("SceneInit: no dialog \"%s\" for the scenario editor", name);
        return;
    }
    // Only the height is taken from the template: a top of 30 and a bottom of 150 give 120. The
    // width becomes that of the screen. SWP_NOZORDER makes the null window argument irrelevant,
    // and SWP_NOACTIVATE leaves the focus where it is.
    RECT rect{};
    GetWindowRect(dialog, &rect);
    SCENE_CALL(SetWindowPos, dialog, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), rect.bottom - rect.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
    SCENE_CALL(ShowWindow, dialog, SW_HIDE);
}

}  // namespace

// The name is built from CurrentTextureFolder, so the interface art folder must be set before the
// call; with an empty prefix the bare file name is opened. A failure is reported and returned as
// null.
BigFileArchive* App_pOpenInterfaceArchive() {
    const std::string archive = CurrentTextureFolder + "Ingame_ui.res";
    BigFileArchive* opened = BigFile_Open(archive.c_str());
    if (!opened) BigFile_vNameUnopened(archive.c_str(), "interface archive", "no fonts or interface textures");
    return opened;
}

void SceneInit(const char* scenarioPath, std::vector<std::string>* callLog) {
    bSceneInitialised = true;
    SCENE_CALL(vBeginLoadingScreen, 1, 1);
    SCENE_CALL(vCreateItemServers);
    SCENE_CALL(vCreateSharedAIObjects);
    SCENE_CALL(vCreateBodyServers);
    bSceneLoading = 1;
    vTrace(callLog, "************************ SceneInit In *************************");

    // A setting other than 0 is used unchanged, so a run can be repeated with the same seed. For 0
    // the clock time is mixed with the tick count, so that starts within one second can still
    // differ.
    unsigned int seed = static_cast<unsigned int>(g_Settings.Multiplayer.net_global_random_seed);
    if (seed == 0) seed = static_cast<unsigned int>(std::time(nullptr)) ^ static_cast<unsigned int>(GetTickCount());
    SCENE_CALL(vSetRandomSeed, seed);

    SCENE_CALL(vFadeStub);
    SCENE_CALL(Keys_vToggleLatchKeys);

    vLogCall(callLog, "new cssMovieScript");
    // The nothrow form yields null when memory runs out, which is why the manager made next is
    // tested before its scenes are created.
    g_pMovieScript = new (std::nothrow) cssMovieScript;
    vLogCall(callLog, "new CUIManager");
    g_pUIManager = new (std::nothrow) CUIManager;

    SCENE_CALL(vInitFunkyText);
    SCENE_CALL(ResetBodyEffectSlots);
    SCENE_CALL(ResetPortalSlots);

    vTrace(callLog, "UI Init");
    vSetTextureFolder(callLog, "units_art", g_Settings.units_art);
    SCENE_CALL(vCreateFormationDefinitions);
    SCENE_CALL(vCreateObjects, scenarioPath);
    SCENE_CALL(vBuildTypePairTable);

    vTrace(callLog, "Objects Loaded");
    vLoadingMessage(callLog, "Creating World...");
    vSetTextureFolder(callLog, nullptr, nullptr);

    vTrace(callLog, "UI Initialized");
    vSetTextureFolder(callLog, "ui_art", g_Settings.ui_art);
    {
        vLogCall(callLog, "BigFile_Open");
        // The fonts and interface textures come from this archive, so both loads must stay between
        // the open and the close, and all of it under the ui_art prefix set above. The returned
        // pointer is not kept.
        App_pOpenInterfaceArchive();
        SCENE_CALL(Font_iLoadFonts);
        SCENE_CALL(vLoadUITextures);
        vTrace(callLog, "UI Data Loaded");
        SCENE_CALL(BigFile_Close, nullptr);
    }
    vSetTextureFolder(callLog, nullptr, nullptr);

    vLogCall(callLog, "CUIManager::vCreateScenes");
    if (g_pUIManager) g_pUIManager->vCreateScenes();

    SCENE_CALL(bCreateWorld, scenarioPath);
    vTrace(callLog, "World Created");

    // In a window the dialog procedure is called directly with WM_INITDIALOG on the game window,
    // so no separate dialog is created. In full screen the editor gets a dialog of its own.
    if (g_Settings.Scenario.flag_scenario_edit_mode) {
        SCENE_CALL(ShowCursor, TRUE);
        HWND window = g_pDXFramework ? g_pDXFramework->m_hWnd : nullptr;
        if (!g_Settings.Video.flag_fullscreen)
            SCENE_CALL(ScenarioEditDlgProc, window, WM_INITDIALOG, 1, 0);
        else
            vCreateFullScreenEditor(callLog, window);
    }

    vLoadingMessage(callLog, "Initializing Textures...");
    vLogCall(callLog, "cssDXFramework::vNoOp");
    if (g_pDXFramework) g_pDXFramework->vNoOp();
    vLoadingMessage(callLog, "Validating Memory...");
    // This prefix is not cleared again, so it remains in force after SceneInit returns.
    vSetTextureFolder(callLog, "units_art", g_Settings.units_art);

    vTrace(callLog, "************************ SceneInit Out ************************");
    bSceneLoading = 0;
    vLoadingMessage(callLog, "OK");
    if (!NetGameState.bNetworkGame) SCENE_CALL(vUpdateLoadingScreen, 1);
    SCENE_CALL(Audio_vApplySettings);
}

void SceneEnd(std::vector<std::string>* callLog) {
    vTrace(callLog, "************************ SceneEnd In **************************");
    SCENE_CALL(bDestroyWorld);
    SCENE_CALL(DestroyObjects);
    SCENE_CALL(Font_vFreeFonts);
    SCENE_CALL(vFreeFunkyText);
    vLogCall(callLog, "delete CUIManager");
    delete g_pUIManager;
    g_pUIManager = nullptr;
    SCENE_CALL(Campaign_vFreeCampaigns);
    SCENE_CALL(DI_vRelease);
    // SCENE_CALL yields the result of the function it logs, so it can stand in a condition.
    // Without a running network the log shows the question but no shutdown.
    if (SCENE_CALL(Net_bIsRunning)) SCENE_CALL(Net_vShutdown);
    SCENE_CALL(Logos_vFreeAll);
    SCENE_CALL(vDestroyAIPersonalities);
    SCENE_CALL(App_vDeleteFiles, g_Settings.save_game_header_directory, "*");
    SCENE_CALL(App_vDeleteFiles, g_Settings.tmp_directory, "*");
    // These three calls undo the server and AI object creation of SceneInit in reverse order.
    SCENE_CALL(vFreeBodyServers);
    SCENE_CALL(vDestroySharedAIObjects);
    SCENE_CALL(vDestroyItemServers);
    SCENE_CALL(vFreeFormationDefinitions);
    vLogCall(callLog, "cssDXFramework::Cleanup3DEnvironment");
    if (g_pDXFramework) g_pDXFramework->Cleanup3DEnvironment();
    // The movie script runtime was made with the scene and goes with it.
    vLogCall(callLog, "delete cssMovieScript");
    delete g_pMovieScript;
    g_pMovieScript = nullptr;
    vTrace(callLog, "************************ SceneEnd Out *************************");
}

// Resets the frame and update counters and the virtual keys. It has no failure path and returns 0.
int App_OnetimeSceneInit() {
    StuffOut("App_OnetimeSceneInit() IN");
    SceneFrameCount = 0;
    UpdateCounter = 0;
    Keys_vResetVirtualKeys();
    StuffOut("App_OnetimeSceneInit() OUT");
    return 0;
}
