// The Movie Scripter window driven headless: its captions and buttons
// follow the pause and the script, its command dialogs check what is typed
// and add or change commands at their frames, Alt and a double click go to a
// row's frame, the system menu re-initialises only at frame 0, and closing
// asks about unsaved changes only when there are some.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "game/bodies/ship.h"
#include "game/interface/uiaction.h"
#include "game/players/playerservices.h"
#include "game/scene/viewport.h"
#include "game/scripting/moviecommands.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/moviescripter.h"
#include "game/shell/config/settings.h"
#include "game/shell/testing/dialog_test_support.h"
#include "game/world/testing/worldharness.h"
#include "platform/ui/driver.h"
#include "platform/window/keys.h"

namespace {

// Drives the scripter window through its real controls against a script, a world and interface
// commands that belong to the fixture, then checks the list, the message boxes and the stored
// commands. A test registers a handler for a dialog by its template name and then clicks the
// button that opens it; the handler types, checks and closes. The script and the pause flag are
// reached through globals, so SetUp redirects them and TearDown puts the script pointer back. Rows
// sort by frame, so row numbers in the tests change as commands are added or moved.
class MovieScripterWindow : public ::testing::Test {
protected:
    // Each world update steps the script, as the world does.
    class StepWorld : public MovieWorld {
    public:
        // The check lets an update run while no script is installed.
        void vWorldUpdate() override {
            if (g_pMovieScript) g_pMovieScript->iStep();
        }
    };
    void SetUp() override {
        game = dlgtest::makeGameWindow();
        // The earlier script pointer is kept so that TearDown can restore it before the fixture's
        // own script is destroyed.
        saved = g_pMovieScript;
        g_pMovieScript = &script;
        g_Settings.bPause = 0;
        qel::window::clearMessageBoxes();
        qel::window::setMessageBoxAnswer(0);
    }
    void TearDown() override {
        // The driver gathers its own failures; passing them to gtest here is what makes the test
        // fail for them.
        for (const std::string& f : driver.failures()) ADD_FAILURE() << f;
        // Closing comes before the pointer is restored, so the script that gets cleared is the
        // fixture's. It also covers a test that stopped at an ASSERT with the window still open.
        vCloseMovieScripter();
        g_pMovieScript = saved;
        g_Settings.bPause = 0;
        qel::window::setMessageBoxAnswer(0);
        qel::window::shutdown();
        std::filesystem::remove_all(dir);
    }
    // Needs the window to be open, because the result of the search is dereferenced at once.
    qel::ui::Dlg Main() { return *driver.find("MOVIESCRIPT_MAIN"); }
    // The buffer holds 63 characters and the terminator; GetWindowTextA cuts a longer caption to
    // fit.
    static std::string Caption(const qel::ui::Dlg& d) {
        char caption[64] = {};
        GetWindowTextA(d.hwnd(), caption, sizeof caption);
        return caption;
    }
    // Gives the text of the newest box, or an empty string when none was shown since the last
    // clear, so a missing box shows up as a failed comparison.
    std::string LastBox() {
        const auto& boxes = qel::window::messageBoxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    // Adds a fade through its dialog at `frame`.
    void AddFade(int frame, int duration, bool in) {
        // The handler must be in place before the click below opens the dialog. It captures by
        // value, so it doesn't depend on this function's parameters staying alive.
        driver.on("MOVIESCRIPT_FADE", [=](qel::ui::Dlg& d) {
            d.type(1000, std::to_string(frame));
            d.type(1002, std::to_string(duration));
            d.check(1004, in);
            d.click(IDOK);
        });
        // Control numbers are per dialog: 1000 is the command list in the main window, but the
        // start frame in the fade dialog above.
        qel::ui::Dlg m = Main();
        m.select(1000, "FADE");
        m.click(1004);
    }

    qel::ui::TestDriver driver;
    HWND game = nullptr;
    cssMovieScript script;
    cssMovieScript* saved = nullptr;
    StepWorld world;
    // The scopes are declared after the objects they install, so they are destroyed first and the
    // world is never left installed once it is gone.
    qel::Installed<MovieWorld>::Scope worldScope{&world};
    qel::Installed<MovieCommands>::Scope commands{&UI_MovieCommands()};
    // The process id keeps test processes running at the same time out of each other's files. Only
    // the path is formed here; the test that saves creates the directory.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qel_scripter_" + std::to_string(::getpid()));
};

TEST_F(MovieScripterWindow, OpensPausedRecordingAndFollowsThePause) {
    // The count is compared with its starting value, since opening must raise it by exactly one
    // and closing must give that one back.
    const int cursor = qel::window::cursorDisplayCount();
    vOpenMovieScripterPaused();
    ASSERT_TRUE(bMovieScripterOpen());
    EXPECT_EQ(qel::window::cursorDisplayCount(), cursor + 1);
    EXPECT_EQ(script.iState, kMovieScriptRecording);
    qel::ui::Dlg m = Main();
    char caption[128] = {};
    GetWindowTextA(m.hwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Movie Scripter - UNTITLED - PAUSED");
    EXPECT_EQ(m.text(2006), "Current Frame # 0000");
    EXPECT_EQ(m.text(3000), "Untitled Script");
    EXPECT_EQ(m.items(1000), (std::vector<std::string>{"CAMERA SET", "CAMERA TRACK", "CAMERA ORBIT", "FADE",
                                                        "FUNKY TEXT", "PAUSE ACTION"}));
    EXPECT_EQ(m.selection(1000), 0);
    // Play and pause are enabled in turn: while paused only 2001 can be clicked, while running
    // only 2002.
    EXPECT_TRUE(m.enabled(2001));
    EXPECT_FALSE(m.enabled(2002));
    EXPECT_FALSE(m.enabled(2000)) << "nothing to rewind at frame 0";
    EXPECT_FALSE(m.enabled(1002));
    vOpenMovieScripter();  // open already: nothing
    EXPECT_EQ(driver.opened("MOVIESCRIPT_MAIN"), 1);

    m.click(2001);  // play: the game runs and records
    EXPECT_EQ(g_Settings.bPause, 0);
    // Two steps by hand take the script from frame 0 to 2, and the update call then brings the
    // caption, frame text and buttons into line.
    script.iStep();
    script.iStep();
    vUpdateMovieScripterWindow();
    GetWindowTextA(m.hwnd(), caption, sizeof caption);
    EXPECT_STREQ(caption, "Movie Scripter - UNTITLED - RECORDING");
    EXPECT_EQ(m.text(2006), "Current Frame # 0002");
    EXPECT_FALSE(m.enabled(2001));
    EXPECT_TRUE(m.enabled(2000));
    m.click(2002);
    EXPECT_EQ(g_Settings.bPause, 1);
    // Nothing changed yet: closing asks nothing and clears the script.
    m.close();
    EXPECT_FALSE(bMovieScripterOpen());
    EXPECT_TRUE(qel::window::messageBoxes().empty());
    EXPECT_EQ(script.iState, kMovieScriptIdle);
    EXPECT_EQ(qel::window::cursorDisplayCount(), cursor);
}

TEST_F(MovieScripterWindow, CommandDialogsCheckWhatIsTypedAndStoreAtTheirFrame) {
    vOpenMovieScripterPaused();
    qel::ui::Dlg m = Main();
    // A fade: a negative start is refused and the dialog stays with its values.
    driver.on("MOVIESCRIPT_FADE", [&](qel::ui::Dlg& d) {
        EXPECT_EQ(Caption(d), "Add \"Fade\"");
        EXPECT_EQ(d.text(1002), "40");
        // Each refused value leaves the dialog open with the other fields as typed, so one handler
        // can walk through the errors and end with valid input.
        d.type(1000, "-3");
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        EXPECT_EQ(LastBox(), "Start time must be a positive integer.");
        d.type(1000, "12");
        d.type(1002, "x");
        d.click(IDOK);
        EXPECT_EQ(LastBox(), "Time to fade must be a positive integer.");
        d.type(1002, "30");
        d.check(1004, true);
        d.click(IDOK);
    });
    m.select(1000, "FADE");
    m.click(1004);
    ASSERT_EQ(script.iCommandCount(), 1);
    EXPECT_EQ(m.cell(1001, 0, 0), "12");
    EXPECT_EQ(m.cell(1001, 0, 1), "FADE BACK IN");
    EXPECT_TRUE(m.enabled(1002)) << "the new row is selected";

    // A pause of the action, then the overlay text with its checks.
    driver.on("MOVIESCRIPT_MATRIX", [](qel::ui::Dlg& d) {
        d.type(1000, "5");
        d.type(1002, "100");
        d.type(1004, "-1");
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        d.type(1004, "8");
        d.click(IDOK);
    });
    m.select(1000, "PAUSE ACTION");
    m.click(1004);
    driver.on("MOVIESCRIPT_FUNKYTEXT", [&](qel::ui::Dlg& d) {
        EXPECT_EQ(d.text(1006), "AAFFAA");
        d.type(1000, "20");
        d.type(1002, "2000");
        d.click(IDOK);
        // The text field is still empty at this point, yet the box is about the position: the
        // position is checked first, and the missing text is reported only once 100 has replaced
        // 2000.
        EXPECT_EQ(LastBox(), "XPos time must be an integer in range 0..1024");
        d.type(1002, "100");
        d.click(IDOK);
        EXPECT_EQ(LastBox(), "Type in some text");
        d.type(1007, "Sector 7");
        d.click(IDOK);
    });
    m.select(1000, "FUNKY TEXT");
    m.click(1004);
    ASSERT_EQ(script.iCommandCount(), 3);
    // The pause was added second but stands in row 0, because its frame 5 comes before the fade's
    // 12; the text at 20 is last.
    EXPECT_EQ(m.cell(1001, 0, 1), "PAUSE ACTION (for 100 frames)");
    EXPECT_EQ(m.cell(1001, 2, 0), "20");

    // Camera track and orbit need a selected body: a box, no dialog.
    m.select(1000, "CAMERA TRACK");
    m.click(1004);
    EXPECT_EQ(LastBox(), "Select body to track first.");
    m.select(1000, "CAMERA ORBIT");
    m.click(1004);
    EXPECT_EQ(LastBox(), "Select body to orbit first.");
    EXPECT_EQ(script.iCommandCount(), 3);

    // A double click opens the row's dialog in modify mode.
    driver.on("MOVIESCRIPT_FADE", [](qel::ui::Dlg& d) {
        EXPECT_EQ(Caption(d), "Modify \"Fade\"");
        EXPECT_EQ(d.text(1000), "12");
        EXPECT_TRUE(d.checked(1004));
        d.type(1000, "3");
        d.click(IDOK);
    });
    // Row 1 is the fade at 12. Moved to frame 3 it sorts ahead of the pause at 5, and the
    // selection must follow it to row 0.
    m.dblclick(1001, 1);
    EXPECT_EQ(m.cell(1001, 0, 0), "3");
    EXPECT_EQ(m.selection(1001), 0);

    // Shift Time moves the row and every later one.
    driver.on("MOVIESCRIPT_SHIFTTIME", [](qel::ui::Dlg& d) {
        EXPECT_EQ(d.text(1000), "5");
        d.type(1000, "10");
        d.click(IDOK);
    });
    m.select(1001, 1);
    m.click(1010);
    // The typed number is the row's new frame, not the distance: 5 becomes 10, so the later row
    // moves by the same 5, from 20 to 25. The fade at 3 lies before the row and stays.
    EXPECT_EQ(m.cell(1001, 1, 0), "10");
    EXPECT_EQ(m.cell(1001, 2, 0), "25");

    // Delete keeps the row index selected.
    m.select(1001, 0);
    m.click(1003);
    EXPECT_EQ(script.iCommandCount(), 2);
    EXPECT_EQ(m.selection(1001), 0);
}

TEST_F(MovieScripterWindow, AltDoubleClickGoesToTheRowsFrameAndReinitOnlyAtZero) {
    vOpenMovieScripterPaused();
    qel::ui::Dlg m = Main();
    AddFade(6, 2, false);
    AddFade(9, 2, false);
    qel::window::clearMessageBoxes();
    m.type(2005, "abc");
    m.click(2004);
    EXPECT_EQ(script.iCurrentFrame, 0) << "not a number: nothing";
    // Going to a frame runs the script forward and ends with the game paused.
    m.type(2005, "5");
    m.click(2004);
    EXPECT_EQ(script.iCurrentFrame, 5);
    EXPECT_EQ(g_Settings.bPause, 1);

    // The menu command is sent straight to the window, since the system menu is not a control the
    // driver clicks. At frame 5 it must be refused; after the rewind it must go through.
    SendMessageA(m.hwnd(), WM_SYSCOMMAND, 4000, 0);
    EXPECT_EQ(LastBox(), "Can only reinitialize on frame zero.\n(Rewind first)");
    m.click(2000);  // rewind
    EXPECT_EQ(script.iCurrentFrame, 0);
    SendMessageA(m.hwnd(), WM_SYSCOMMAND, 4000, 0);
    EXPECT_EQ(LastBox(), "Done. You may want to save now.");

    // Alt and a double click: the script goes to the row's frame and pauses.
    qel::window::injectKey(m.hwnd(), VK_MENU, true);
    qel::ui::TestDriver::pump();
    m.dblclick(1001, 1);
    qel::window::injectKey(m.hwnd(), VK_MENU, false);
    qel::ui::TestDriver::pump();
    EXPECT_EQ(script.iCurrentFrame, 9);
    // The two openings are those of the AddFade calls above; a third would mean the double click
    // had opened the modify dialog.
    EXPECT_EQ(driver.opened("MOVIESCRIPT_FADE"), 2) << "no dialog opened";
}

TEST_F(MovieScripterWindow, ClosingAModifiedScriptAsksAndSaveAsWritesTheFile) {
    vOpenMovieScripterPaused();
    qel::ui::Dlg m = Main();
    AddFade(4, 10, true);
    qel::window::clearMessageBoxes();
    // The preset answer stands in for the user's choice, so the box returns Cancel without
    // waiting.
    qel::window::setMessageBoxAnswer(IDCANCEL);
    m.close();
    ASSERT_TRUE(bMovieScripterOpen()) << "Cancel keeps the window";
    EXPECT_EQ(LastBox(), "Save changes to \"UNTITLED script\" before closing?");

    std::filesystem::create_directories(dir);
    const std::string path = (dir / "scene.mvs").string();
    // The file dialog takes the full path, while the main window later shows just the file name.
    driver.on("QEL_OPENFILE", [&](qel::ui::Dlg& d) {
        d.type(1152, path);
        d.click(IDOK);
    });
    m.click(1009);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_FALSE(script.bModified);
    vUpdateMovieScripterWindow();
    EXPECT_EQ(m.text(3000), "scene.mvs");
    EXPECT_FALSE(m.enabled(1007));
    // The Cancel answer is withdrawn and the old boxes are dropped, so the empty list below proves
    // that closing a saved script asked nothing.
    qel::window::setMessageBoxAnswer(0);
    qel::window::clearMessageBoxes();
    m.close();
    EXPECT_FALSE(bMovieScripterOpen());
    EXPECT_TRUE(qel::window::messageBoxes().empty());
}

// The interface's selection as a test sets it.
struct SelectionServices : PlayerServices {
    std::vector<cssBodyTransform*> selected;
    // Replaces whatever the caller's list held. The pointers are lent: the bodies must outlive
    // their use here.
    void vGetSelection(std::vector<cssBodyTransform*>& out) override { out = selected; }
};

TEST_F(MovieScripterWindow, CameraDialogsTakeThePlayerCameraAndTheSelection) {
    // This local hides the fixture's member of the same name, so the vClear at the end of the test
    // is the harness's.
    WorldHarness world{2};
    cssBodyModel model;
    model.name = "hull";
    model.fRadius = 2.0f;
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssShip* ship = world.pAddShip(&model, &fighter.type, 0, D3DVECTOR(0, 0, 50), D3DVECTOR(0, 0, 51));
    SelectionServices selection;
    qel::Installed<PlayerServices>::Scope selectionScope{&selection};
    // The player camera: the scene's, 150 behind the ship, looking at it.
    cssScene scene;
    // The eye at z -100 and the target at z 50, where the ship stands, give the distance of 150
    // that the track dialog offers later.
    scene.Camera.rEye = D3DVECTOR(0, 0, -100);
    scene.Camera.rLookAt = D3DVECTOR(0, 0, 50);
    scene.Camera.iMode = CAMERA_MODE_WORLD;
    cssScene* const previousScene = pCurrentScene;
    pCurrentScene = &scene;
    // A destructor restores the scene because a failed ASSERT returns from the test early;
    // otherwise the global would point to a dead local.
    struct SceneBack {
        cssScene* previous;
        ~SceneBack() { pCurrentScene = previous; }
    } sceneBack{previousScene};

    vOpenMovieScripterPaused();
    qel::ui::Dlg m = Main();
    // A camera set is typed by its arrival: arriving at 10 after 20 frames
    // starts at frame 0 (not -9) and shows again as arriving at 19.
    driver.on("MOVIESCRIPT_MODIFYCAM", [&](qel::ui::Dlg& d) {
        EXPECT_EQ(Caption(d), "Add \"Camera Set\"");
        EXPECT_EQ(d.text(1000), "0");
        EXPECT_EQ(d.text(1002), "1");
        EXPECT_TRUE(d.checked(1009));
        EXPECT_FALSE(d.checked(1008)) << "the camera follows nothing";
        EXPECT_FALSE(d.enabled(1010));
        d.type(1002, "0");
        d.click(IDOK);
        EXPECT_EQ(LastBox(), "Time to arrive must be a positive integer.");
        // The duration is still the refused 0, yet the box now names the start time, so the start
        // is checked before the duration.
        d.type(1000, "-1");
        d.click(IDOK);
        EXPECT_EQ(LastBox(), "Start time must be a positive integer.");
        EXPECT_TRUE(d.isOpen());
        d.type(1000, "10");
        d.type(1002, "20");
        d.type(1004, "150.5");
        // 1010 can be used only while 1008 is checked, so the order of these two checks matters.
        d.check(1008, true);
        EXPECT_TRUE(d.enabled(1010));
        d.check(1010, true);
        d.type(1012, "opening shot");
        d.click(IDOK);
    });
    m.select(1000, "CAMERA SET");
    m.click(1004);
    ASSERT_EQ(script.iCommandCount(), 1);
    // The start would be 10 - 20 + 1 = -9 and is held at 0; twenty frames from 0 end at 0 + 20 - 1
    // = 19.
    EXPECT_EQ(m.cell(1001, 0, 0), "0 - 19");
    EXPECT_EQ(m.cell(1001, 0, 1), "opening shot");
    // The same pointer is read again after the modify dialog, so modifying must change the command
    // in place, not replace it.
    const auto* set = dynamic_cast<const CUIActionCameraSet*>(script.pCommand(0));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->iFrame, 0);
    EXPECT_EQ(set->iDuration, 20);
    EXPECT_EQ(set->fHDist, 150.5f);
    EXPECT_EQ(set->Shot.rPosition.z, -100.0f) << "the player camera's view is the destination";
    EXPECT_EQ(set->Shot.iMode, CAMERA_MODE_FLYBY_YUP) << "...and track";
    EXPECT_EQ(set->Shot.bFollow, 1);
    EXPECT_TRUE(set->Shot.aiBodies.empty()) << "nothing was selected";
    driver.on("MOVIESCRIPT_MODIFYCAM", [](qel::ui::Dlg& d) {
        EXPECT_EQ(Caption(d), "Modify \"Camera Set\"");
        EXPECT_EQ(d.text(1000), "19");
        EXPECT_EQ(d.text(1002), "20");
        EXPECT_EQ(d.text(1004), "150.5");
        EXPECT_TRUE(d.checked(1008));
        EXPECT_TRUE(d.checked(1010));
        EXPECT_EQ(d.text(1012), "opening shot");
        d.check(1008, false);
        EXPECT_FALSE(d.enabled(1010)) << "\"...and track\" goes with the stick";
        d.type(1012, "");
        d.click(IDOK);
    });
    m.dblclick(1001, 0);
    EXPECT_EQ(set->Shot.iMode, CAMERA_MODE_WORLD);
    EXPECT_EQ(set->Shot.bFollow, 0);
    EXPECT_EQ(m.cell(1001, 0, 1), "CAMERA SET") << "no comment: the description";

    // The ship selected: a camera track follows it from where the camera stands.
    selection.selected = {ship};
    driver.on("MOVIESCRIPT_MODIFYCAM2", [&](qel::ui::Dlg& d) {
        EXPECT_EQ(Caption(d), "Add \"Camera Track\"");
        EXPECT_EQ(d.text(1006), "150");
        EXPECT_EQ(d.text(1002), "50");
        EXPECT_EQ(d.text(1004), "50");
        d.type(1000, "5");
        // 101 and the -1 below lie just outside the two ends of the allowed range 0 to 100.
        d.type(1002, "101");
        d.click(IDOK);
        EXPECT_EQ(LastBox(), "Move % must be an integer in range 0..100.");
        d.type(1002, "30");
        d.type(1004, "-1");
        d.click(IDOK);
        EXPECT_EQ(LastBox(), "Face % must be an integer in range 0..100.");
        d.type(1004, "70");
        d.click(IDOK);
    });
    m.select(1000, "CAMERA TRACK");
    m.click(1004);
    ASSERT_EQ(script.iCommandCount(), 2);
    const auto* track = dynamic_cast<const CUIActionCameraTrack*>(script.pCommand(1));
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->iFrame, 5);
    // The command stores the body's id, not a pointer to the ship.
    EXPECT_EQ(track->iBodyId, iGetBodyId(ship));
    EXPECT_EQ(track->fTrackDist, 150.0f);
    // Percentages are stored as fractions: 30 becomes 0.3 and 70 becomes 0.7.
    EXPECT_FLOAT_EQ(track->fMoveFactor, 0.3f);
    EXPECT_FLOAT_EQ(track->fTurnFactor, 0.7f);

    // A camera orbit reads its numbers as they stand and shows them whole.
    driver.on("MOVIESCRIPT_MODIFYCAM3", [](qel::ui::Dlg& d) {
        EXPECT_EQ(d.text(1006), "0");
        EXPECT_EQ(d.text(1002), "360");
        EXPECT_EQ(d.text(1004), "2");
        d.type(1000, "x");
        d.click(IDOK);
        EXPECT_TRUE(d.isOpen());
        d.type(1000, "7");
        d.type(1002, "90.7");
        // Only the start frame is refused when it is not a number; an unreadable step angle is
        // taken as 0.
        d.type(1004, "abc");
        d.type(1008, "circle");
        d.click(IDOK);
    });
    m.select(1000, "CAMERA ORBIT");
    m.click(1004);
    ASSERT_EQ(script.iCommandCount(), 3);
    const auto* orbit = dynamic_cast<const CUIActionCameraOrbit*>(script.pCommand(2));
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(orbit->iFrame, 7);
    EXPECT_FLOAT_EQ(orbit->fTotalAngle, 90.7f);
    EXPECT_EQ(orbit->fStepAngle, 0.0f);
    EXPECT_EQ(m.cell(1001, 2, 1), "circle");
    driver.on("MOVIESCRIPT_MODIFYCAM3", [](qel::ui::Dlg& d) {
        // The dialog drops the fraction instead of rounding, so 90.7 shows as 90. Cancel must not
        // write that shortened number back, which the check after the double click confirms.
        EXPECT_EQ(d.text(1002), "90");
        d.click(IDCANCEL);
    });
    m.dblclick(1001, 2);
    EXPECT_FLOAT_EQ(orbit->fTotalAngle, 90.7f) << "Cancel changes nothing";
    // The window is closed while the ship, the scene and the selection still exist; TearDown would
    // do it only after these locals are gone.
    vCloseMovieScripter();
    world.vClear();
}

}  // namespace
