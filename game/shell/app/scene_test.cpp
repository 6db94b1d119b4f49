// Scene start and end: the services in their order, the editor's start in a
// window and in full screen, and the folders the end empties.
#include "game/editor/editor.h"
#include "game/shell/app/qel.h"
#include "game/shell/config/settings.h"
#include "game/shell/device/dibimage.h"
#include "game/shell/testing/device_test_support.h"
#include "platform/base/strings.h"
#include "platform/ui/ui.h"
#include "platform/window/window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

// The log SceneInit must produce up to the point where the editor may start. Services appear by
// function name without arguments, while traces, messages and folders carry their text, so a
// changed wording breaks the comparison as much as a changed order.
const Calls kInitBeforeEditor = {
    "vBeginLoadingScreen",
    "vCreateItemServers",
    "vCreateSharedAIObjects",
    "vCreateBodyServers",
    "StuffOut ************************ SceneInit In *************************",
    "vSetRandomSeed",
    "vFadeStub",
    "Keys_vToggleLatchKeys",
    "new cssMovieScript",
    "new CUIManager",
    "vInitFunkyText",
    "ResetBodyEffectSlots",
    "ResetPortalSlots",
    "StuffOut UI Init",
    "CurrentTextureFolder units_art",
    "vCreateFormationDefinitions",
    "vCreateObjects",
    "vBuildTypePairTable",
    "StuffOut Objects Loaded",
    "vAddLoadingMessage Creating World...",
    "CurrentTextureFolder none",
    "StuffOut UI Initialized",
    "CurrentTextureFolder ui_art",
    "BigFile_Open",
    "Font_iLoadFonts",
    "vLoadUITextures",
    "StuffOut UI Data Loaded",
    "BigFile_Close",
    "CurrentTextureFolder none",
    "CUIManager::vCreateScenes",
    "bCreateWorld",
    "StuffOut World Created",
};

// The vUpdateLoadingScreen entry appears only outside a network game, so this list holds only
// while NetGameState.bNetworkGame is off.
const Calls kInitAfterEditor = {
    "vAddLoadingMessage Initializing Textures...",
    "cssDXFramework::vNoOp",
    "vAddLoadingMessage Validating Memory...",
    "CurrentTextureFolder units_art",
    "StuffOut ************************ SceneInit Out ************************",
    "vAddLoadingMessage OK",
    "vUpdateLoadingScreen",
    "Audio_vApplySettings",
};

// Net_bIsRunning with no Net_vShutdown after it means that no network is running. The two
// App_vDeleteFiles entries look alike because arguments are not logged; the test looks at the
// files to tell that both folders were emptied.
const Calls kEnd = {
    "StuffOut ************************ SceneEnd In **************************",
    "bDestroyWorld",
    "DestroyObjects",
    "Font_vFreeFonts",
    "vFreeFunkyText",
    "delete CUIManager",
    "Campaign_vFreeCampaigns",
    "DI_vRelease",
    "Net_bIsRunning",
    "Logos_vFreeAll",
    "vDestroyAIPersonalities",
    "App_vDeleteFiles",
    "App_vDeleteFiles",
    "vFreeBodyServers",
    "vDestroySharedAIObjects",
    "vDestroyItemServers",
    "vFreeFormationDefinitions",
    "cssDXFramework::Cleanup3DEnvironment",
    "delete cssMovieScript",
    "StuffOut ************************ SceneEnd Out *************************",
};

// One combination of the three switches, with the calls expected between the two fixed lists of
// SceneInit. An empty editorCalls means that the lists must meet directly.
struct EditorCase {
    const char* label;
    int editMode;
    int fullScreen;
    int devEditMode;
    Calls editorCalls;
};
// GoogleTest finds this overload by argument type and prints the label in messages in place of the
// raw contents.
void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.label; }

// Points the global settings at a temporary data folder for each case and puts the old values back
// afterwards, so the cases don't affect one another through g_Settings.
class SceneStartEndTest : public ::testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        savedVideo_ = g_Settings.Video;
        savedScenario_ = g_Settings.Scenario;
        // Saved in the order of texts(); TearDown restores by index and so depends on that order
        // staying the same between the two.
        for (char* text : texts()) savedTexts_.emplace_back(text);
        const std::string data = folder_.path() + "/qeldata";
        std::filesystem::create_directories(data + "/headers");
        std::filesystem::create_directories(data + "/tmp");
        qel::copyText(g_Settings.data_directory, sizeof g_Settings.data_directory, data.c_str());
        qel::copyText(g_Settings.save_game_header_directory, sizeof g_Settings.save_game_header_directory,
                      (data + "/headers").c_str());
        qel::copyText(g_Settings.tmp_directory, sizeof g_Settings.tmp_directory, (data + "/tmp").c_str());
        // Only the folder names are set. No art folder or interface archive is created under the
        // data folder, so the scene starts without them.
        qel::copyText(g_Settings.units_art, sizeof g_Settings.units_art, "game");
        qel::copyText(g_Settings.ui_art, sizeof g_Settings.ui_art, "ui");
        // One file in each folder gives SceneEnd something to delete.
        std::ofstream(data + "/headers/one.hdr") << "header";
        std::ofstream(data + "/tmp/two.tmp") << "temporary";
    }
    void TearDown() override {
        // A full-screen editor case can leave its dialog here. Resetting the handle keeps the null
        // check of the cases without such a dialog valid.
        if (EditorState.hEditorDialog) DestroyWindow(EditorState.hEditorDialog);
        EditorState.hEditorDialog = nullptr;
        g_Settings.Video = savedVideo_;
        g_Settings.Scenario = savedScenario_;
        std::vector<char*> t = texts();
        // The list holds plain pointers, so sizeof can't give the buffer sizes as it does in
        // SetUp. Each of the five buffers must have room for 256 characters.
        for (size_t i = 0; i < t.size(); ++i) qel::copyText(t[i], 256, savedTexts_[i].c_str());
        CurrentTextureFolder.clear();
    }

    devtest::TempFolder folder_;
    static std::vector<char*> texts() {
        return {g_Settings.data_directory, g_Settings.save_game_header_directory, g_Settings.tmp_directory,
                g_Settings.units_art, g_Settings.ui_art};
    }
    VideoSettings savedVideo_;
    ScenarioSettings savedScenario_;
    std::vector<std::string> savedTexts_;
    Calls calls_;
};

TEST_P(SceneStartEndTest, StartAndEndCallTheirServicesInOrder) {
    const EditorCase& c = GetParam();
    // Made before SceneInit and alive until the test body ends, so both the start and the end of
    // the scene run with a device.
    devtest::Device dev(qel::gfx::BackendKind::Recording, 640, 480);
    ASSERT_TRUE(dev.ok());
    g_Settings.Scenario.flag_scenario_edit_mode = c.editMode;
    g_Settings.Video.flag_fullscreen = c.fullScreen;
    g_Settings.Scenario.dev_scenario_edit_mode = c.devEditMode;

    SceneInit(nullptr, &calls_);
    Calls expected = kInitBeforeEditor;
    expected.insert(expected.end(), c.editorCalls.begin(), c.editorCalls.end());
    expected.insert(expected.end(), kInitAfterEditor.begin(), kInitAfterEditor.end());
    EXPECT_EQ(calls_, expected);
    EXPECT_TRUE(bSceneInitialised);
    EXPECT_EQ(bSceneLoading, 0);
    // SceneInit clears the prefix twice on its way but sets units_art last, hence "game" and not
    // "ui" or an empty string.
    EXPECT_EQ(CurrentTextureFolder, std::string(g_Settings.data_directory) + "\\game\\");

    if (c.fullScreen && c.editMode) {
        // The editor's dialog waits hidden across the top of the screen.
        HWND dialog = EditorState.hEditorDialog;
        // An assertion that stops the test, since the lines below query this window.
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(IsWindowVisible(dialog));
        RECT r{};
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_GT(r.bottom - r.top, 0);
        // The height must come from the template. The bound of 200 would catch a dialog stretched
        // down the screen.
        EXPECT_LT(r.bottom - r.top, 200);
    } else {
        EXPECT_EQ(EditorState.hEditorDialog, nullptr);
    }

    // The same log serves both halves, so the entries of the start must go before the end is
    // compared.
    calls_.clear();
    SceneEnd(&calls_);
    EXPECT_EQ(calls_, kEnd);
    // Both folders were emptied; the folders themselves stay.
    const std::string data = g_Settings.data_directory;
    EXPECT_FALSE(std::filesystem::exists(data + "/headers/one.hdr"));
    EXPECT_FALSE(std::filesystem::exists(data + "/tmp/two.tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(data + "/tmp"));
}

// The second case shows that full screen alone adds no calls. The last two differ only in
// devEditMode, which selects the dialog template. The labels become part of the test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    EditorModes, SceneStartEndTest,
    ::testing::Values(
        EditorCase{"NoEditor", 0, 0, 0, {}},
        EditorCase{"NoEditorFullScreen", 0, 1, 0, {}},
        EditorCase{"EditorInAWindow", 1, 0, 0, {"ShowCursor", "ScenarioEditDlgProc"}},
        EditorCase{"EditorFullScreen", 1, 1, 0,
                   {"ShowCursor", "CreateDialogParamA EXTERNAL_SCENARIOEDITDIALOG", "SetWindowPos", "ShowWindow"}},
        EditorCase{"DevelopersEditorFullScreen", 1, 1, 1,
                   {"ShowCursor", "CreateDialogParamA SCENARIOEDITDIALOG", "SetWindowPos", "ShowWindow"}}),
    [](const ::testing::TestParamInfo<EditorCase>& info) { return std::string(info.param.label); });

}  // namespace
