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
#include "game/players/players.h"
#include "game/scripting/moviescript.h"
#include "game/shell/device/framewrk.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/input/di.h"
#include "game/shell/input/keys.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/device/d3dtextr.h"
#include "game/shell/device/fonts.h"
#include "game/shell/device/logos.h"
#include "game/world/world.h"
#include "platform/base/strings.h"
#include "platform/time/time.h"
#include "platform/window/window.h"

#include <ctime>
#include <new>

bool bSceneInitialised = false;
int bSceneLoading = 0;

namespace {
void vSetTextureFolder(const char* artFolder) {
    CurrentTextureFolder = qel::format("%s\\%s\\", g_Settings.data_directory, artFolder);
}
}  // namespace

void SceneInit(const char* scenarioPath) {
    bSceneInitialised = true;
    vBeginLoadingScreen(1, 1);
    vCreateItemServers();
    vCreateSharedAIObjects();
    vCreateBodyServers();
    bSceneLoading = 1;
    StuffOut("************************ SceneInit In *************************");

    unsigned int seed = static_cast<unsigned int>(g_Settings.Multiplayer.net_global_random_seed);
    if (seed == 0) seed = static_cast<unsigned int>(std::time(nullptr)) ^ static_cast<unsigned int>(GetTickCount());
    vSetRandomSeed(seed);

    vFadeStub();
    Keys_vToggleLatchKeys();

    g_pMovieScript = new (std::nothrow) cssMovieScript;
    g_pUIManager = new (std::nothrow) CUIManager;

    vInitFunkyText();
    ResetBodyEffectSlots();
    ResetPortalSlots();

    StuffOut("UI Init");
    vSetTextureFolder(g_Settings.units_art);
    vCreateFormationDefinitions();
    vCreateObjects(scenarioPath);
    vBuildTypePairTable();

    StuffOut("Objects Loaded");
    vAddLoadingMessage("Creating World...", 1);
    CurrentTextureFolder.clear();

    StuffOut("UI Initialized");
    vSetTextureFolder(g_Settings.ui_art);
    {
        std::string archive = CurrentTextureFolder + "Ingame_ui.res";
        BigFile_Open(archive.c_str());
        Font_iLoadFonts();
        vLoadUITextures();
        StuffOut("UI Data Loaded");
        BigFile_Close(nullptr);
    }
    CurrentTextureFolder.clear();

    if (g_pUIManager) g_pUIManager->vCreateScenes();

    bCreateWorld(scenarioPath);
    StuffOut("World Created");

    if (g_Settings.Scenario.flag_scenario_edit_mode) {
        ShowCursor(TRUE);
        if (!g_Settings.Video.flag_fullscreen && g_pDXFramework) {
            ScenarioEditDlgProc(g_pDXFramework->m_hWnd, WM_INITDIALOG, 1, 0);
        }
        // The full-screen editor dialog comes with the dialog runtime and the editor.
    }

    vAddLoadingMessage("Initializing Textures...", 1);
    vAddLoadingMessage("Validating Memory...", 1);
    vSetTextureFolder(g_Settings.units_art);

    StuffOut("************************ SceneInit Out ************************");
    bSceneLoading = 0;
    vAddLoadingMessage("OK", 1);
    if (!NetGameState.bNetworkGame) vUpdateLoadingScreen(1);
    Audio_vApplySettings();
}

void SceneEnd() {
    StuffOut("************************ SceneEnd In **************************");
    bDestroyWorld();
    DestroyObjects();
    Font_vFreeFonts();
    vFreeFunkyText();
    delete g_pUIManager;
    g_pUIManager = nullptr;
    Campaign_vFreeCampaigns();
    DI_vRelease();
    if (Net_bIsRunning()) Net_vShutdown();
    Logos_vFreeAll();
    vDestroyAIPersonalities();
    App_vDeleteFiles(g_Settings.save_game_header_directory, "*");
    App_vDeleteFiles(g_Settings.tmp_directory, "*");
    vFreeBodyServers();
    vDestroySharedAIObjects();
    vDestroyItemServers();
    vFreeFormationDefinitions();
    if (g_pDXFramework) g_pDXFramework->Cleanup3DEnvironment();
    delete g_pMovieScript;
    g_pMovieScript = nullptr;
    StuffOut("************************ SceneEnd Out *************************");
}

int App_OnetimeSceneInit() {
    StuffOut("App_OnetimeSceneInit() IN");
    SceneFrameCount = 0;
    UpdateCounter = 0;
    Keys_vResetVirtualKeys();
    StuffOut("App_OnetimeSceneInit() OUT");
    return 0;
}
