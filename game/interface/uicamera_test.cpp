// The view the scripts stage: the screen fade's and the letterbox's timings in
// world updates, the glides' ends and durations, the pause word, and the
// scripts' actions carried out on the interface manager's camera.
#include "game/interface/interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/foundation/installed.h"
#include "game/foundation/vecmath.h"
#include "game/players/playertable.h"
#include "game/scene/viewport.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/triggerclasses.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

// Steps the staged view one update at a time and compares what it shows with values worked out by
// hand. The first tests drive a fade, a letterbox and a camera on their own, without a world. The
// later ones go through the StagedView fixture: a script action's bExecute starts a glide or
// switches the bars on the manager behind g_pUIManager, and vStepView then moves the view on. That
// path runs through globals, so the fixture puts its own manager, viewing player and services in
// place first and hands the old manager and player back afterwards.
float fDistanceOf(const D3DVECTOR& a, const D3DVECTOR& b) {
    return Magnitude(D3DVECTOR(a.x - b.x, a.y - b.y, a.z - b.z));
}

TEST(ScreenFade, TogglingFadeWaitsRisesHalfWayAndEnds) {
    stcScreenFade fade;
    fade.vStart(2, 0, 100, 50);
    // Starting the peak at -1 keeps the waiting updates, whose alpha is -1, from counting as one.
    int peak = -1, peakAt = -1, endedAt = -1;
    for (int update = 1; update <= 200 && endedAt < 0; ++update) {
        fade.vStep();
        // The end is looked for before the alpha is read, so the -1 of a finished fade never
        // enters the comparison.
        if (!fade.bRunning) {
            endedAt = update;
            break;
        }
        const int alpha = fade.iCoverAlpha();
        if (update < 50) {
            EXPECT_EQ(alpha, -1) << update;  // nothing drawn while it waits
        }
        // The strict comparison keeps the earliest update that reached the highest alpha, so a
        // level held for several updates would still report its first.
        if (alpha > peak) {
            peak = alpha;
            peakAt = update;
        }
    }
    // The peak is 254 rather than 255 because of whole-number division: 50 x 255 / 100 gives 127,
    // and twice that is 254.
    EXPECT_EQ(peak, 254);
    EXPECT_EQ(peakAt, 100);  // half way through its 100 updates
    // 50 updates of waiting plus 100 of fading.
    EXPECT_EQ(endedAt, 150);
}

TEST(ScreenFade, DirectionsAndZeroDurations) {
    struct Case {
        int dir, duration, steps;
        bool running;
        int alpha;
    };
    // With no delay the fade counts from the first step. Covering 20 of 40 updates gives 20 x 255
    // / 40 = 127, and uncovering is the rest of 255, hence 128. A cover of direction 0 keeps
    // running after 1000 steps, while the other directions stop at their duration and then draw
    // nothing.
    const Case cases[] = {
        {0, 0, 1, true, 255},     // covered at once, and it stays
        {0, 0, 1000, true, 255},
        {0, 40, 20, true, 127},
        {0, 40, 40, true, 255},
        {1, 40, 20, true, 128},   // uncovering
        {1, 40, 40, false, -1},   // over at its end
        {1, 0, 1, false, -1},
        {2, 0, 1, false, -1},
        {7, 10, 5, true, 128},    // any other direction uncovers
    };
    for (const Case& c : cases) {
        stcScreenFade fade;
        fade.vStart(c.dir, 0, c.duration, 0);
        for (int i = 0; i < c.steps; ++i) fade.vStep();
        EXPECT_EQ(fade.bRunning != 0, c.running) << c.dir << " " << c.duration << " " << c.steps;
        EXPECT_EQ(fade.iCoverAlpha(), c.alpha) << c.dir << " " << c.duration << " " << c.steps;
    }
    EXPECT_EQ(UI_iFadeLevel(50, 100), 127);
    // A negative elapsed time is held at 0 instead of giving a negative level, and a negative
    // duration counts as already over.
    EXPECT_EQ(UI_iFadeLevel(-3, 100), 0);
    EXPECT_EQ(UI_iFadeLevel(5, -1), 255);
}

TEST(Letterbox, TheStatesAndTheirTimings) {
    struct Step {
        int after;  // updates since the switch
        int state;
        bool active;
    };
    struct Case {
        bool on;
        int mode, duration;
        std::vector<Step> steps;
    };
    // The off cases start from a fresh box, so vOff works without a vOn before it. In mode 1 the
    // two phases add up: 20 updates going off, then 30 leaving, which makes 50 until there are no
    // bars. The box stops being active as soon as it leaves, although the bars are still fading.
    const Case cases[] = {
        {true, 0, 20, {{0, LETTERBOX_ON, true}, {1000, LETTERBOX_ON, true}}},
        {true, 1, 20, {{0, LETTERBOX_COMING_ON, true}, {19, LETTERBOX_COMING_ON, true}, {20, LETTERBOX_ON, true}}},
        {true, 2, 5, {{4, LETTERBOX_COMING_ON, true}, {5, LETTERBOX_ON, true}}},
        {false, 0, 20, {{0, LETTERBOX_LEAVING, false}, {29, LETTERBOX_LEAVING, false}, {30, LETTERBOX_NONE, false}}},
        {false, 1, 20,
         {{0, LETTERBOX_GOING_OFF, true}, {20, LETTERBOX_LEAVING, false}, {49, LETTERBOX_LEAVING, false},
          {50, LETTERBOX_NONE, false}}},
    };
    for (const Case& c : cases) {
        stcLetterbox box;
        c.on ? box.vOn(c.mode, c.duration) : box.vOff(c.mode, c.duration);
        int done = 0;
        for (const Step& s : c.steps) {
            // The count of steps done carries over from one entry to the next, so the entries of a
            // case must stand in rising order of their update.
            for (; done < s.after; ++done) box.vStep();
            EXPECT_EQ(box.iState, s.state) << c.on << " " << c.mode << " after " << s.after;
            EXPECT_EQ(box.bActive(), s.active) << c.on << " " << c.mode << " after " << s.after;
        }
    }
    // The bars of the simple way fade in over 30 updates; the fade way stands them at once and
    // brings the picture back between them over 30.
    stcLetterbox simple;
    simple.vOn(0, 0);
    EXPECT_EQ(simple.iBarAlpha(), 0);
    for (int i = 0; i < 15; ++i) simple.vStep();
    // 15 x 255 / 30 is 127.5, cut to 127.
    EXPECT_EQ(simple.iBarAlpha(), 127);
    for (int i = 0; i < 15; ++i) simple.vStep();
    EXPECT_EQ(simple.iBarAlpha(), 255);
    stcLetterbox faded;
    faded.vOn(1, 10);
    for (int i = 0; i < 5; ++i) faded.vStep();
    EXPECT_EQ(faded.iCoverAlpha(), 127);  // the whole screen going black
    EXPECT_EQ(faded.iBarAlpha(), 0);
    for (int i = 0; i < 5; ++i) faded.vStep();
    // The tenth update changes the state: the bars jump from 0 to full while the picture is still
    // wholly covered, so their arrival can't be seen. From here the cover lies between them and
    // fades away.
    EXPECT_EQ(faded.iBarAlpha(), 255);
    EXPECT_EQ(faded.iCoverAlpha(), 255);
    EXPECT_TRUE(faded.bCoverBetweenBars());
    for (int i = 0; i < 30; ++i) faded.vStep();
    EXPECT_EQ(faded.iCoverAlpha(), -1);
}

TEST(PlayerCamera, MouseRotationSums) {
    CUICamera camera;
    camera.vAddMouseRotation(640, 0, 640, 480, false);
    // A drag across the whole width turns 0.6 of a full circle, about 3.77 radians.
    EXPECT_NEAR(camera.fRotatedX, 2.0f * 3.14159265f * 0.6f, 1e-5f);
    camera.vAddMouseRotation(0, 480, 640, 480, true);
    // A drag over the whole height turns 0.6 of twice 85 degrees, which is 102 degrees or about
    // 1.78 radians; the inverted flag makes it negative.
    EXPECT_NEAR(camera.fRotatedY, -2.0f * (85.0f * 3.14159265f / 180.0f) * 0.6f, 1e-5f);
}

// --- Glides on the interface manager's camera, from the scripts ---------------------------------------

class ListedWorldBodies : public RunnerServices {
public:
    // Hands out the harness's own bodies, so that code asking RunnerServices for the world's
    // bodies meets the ship the fixture added.
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { WorldHarness::vListBodies(out); }
};

const int kViewer[8] = {1, 0, 0, 0, 0, 0, 0, 0};

class StagedView : public ::testing::Test {
protected:
    WorldHarness world{2};
    // Declared ahead of the scope that holds its address: members are destroyed in reverse order,
    // so the scope lets go of it first.
    ListedWorldBodies lists;
    qel::Installed<RunnerServices>::Scope listsScope{&lists};
    qel::Installed<ScriptViewServices>::Scope viewScope{&UI_ScriptView()};
    std::unique_ptr<CUIManager> ui = std::make_unique<CUIManager>();
    // These two initialisers run before the constructor's body, so they read the old globals
    // before the body overwrites them.
    CUIManager* pOldManager = g_pUIManager;
    int iOldViewing = iViewingPlayer;
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    cssBodyModel model;
    cssShip* ship = nullptr;

    StagedView() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 40.0f;
        // The ship stands on the x axis, 1000 from the camera's place at the origin. A straight
        // glide therefore moves along x only and, stopping at distance d, ends at x = 1000 - d.
        ship = world.pAddShip(&model, &capitalType.type, 0, D3DVECTOR(1000, 0, 0), D3DVECTOR(1000, 0, 1));
        std::snprintf(ship->acName, sizeof ship->acName, "Flagship");
        g_pUIManager = ui.get();
        iViewingPlayer = 0;
        ui->m_Camera.vPlace(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
    }
    ~StagedView() override {
        // The global goes back while the manager still exists; the ui member is destroyed only
        // after this body has run.
        g_pUIManager = pOldManager;
        iViewingPlayer = iOldViewing;
        // A glide action leaves its saved view behind in a global, which the next test must not
        // find.
        Script_vFreeSavedGlideShot();
        g_Settings.bPause = 0;
        // The ship was made from model and capitalType, which are declared after the world and so
        // are destroyed before it. Clearing the world here removes its bodies while both still
        // exist.
        world.vClear();
    }
    // Runs the glide action with the distance and frames; the updates it took.
    int iGlide(int distance, int frames, float hdist = 0.0f, D3DVECTOR face = {0, 0, 0}) {
        auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
        SET_UNIT(*glide, TargetUnit, "Flagship");
        glide->iDistance = distance;
        glide->iNumFrames = frames;
        glide->HDist = hdist;
        glide->rFaceOffset = face;
        glide->bExecute(kViewer);
        int updates = 0;
        // The limit of 10000 ends the loop even when the glide cannot advance, as under the
        // player's pause. A glide of 0 frames is over when bExecute returns, so the count is 0.
        while (ui->m_Camera.bGliding() && updates < 10000) {
            ui->vStepView();
            ++updates;
        }
        return updates;
    }
};

TEST_F(StagedView, GlideEndsAtItsDistanceOnTheSideItCameFrom) {
    struct Case {
        int distance, frames;
        float hdist;
        float want;
    };
    const Case cases[] = {
        {500, 40, 0.0f, 500.0f},
        {1, 40, 0.0f, 2.2f * 40.0f},  // 1: 2.2 times the unit's radius
        {300, 25, 200.0f, 300.0f},    // bent by a side offset, still the distance short of the unit
        {200, 0, 0.0f, 200.0f},       // 0 frames: at once
    };
    for (const Case& c : cases) {
        // Each case starts again from the origin, since the one before left the camera close to
        // the ship.
        ui->m_Camera.vPlace(D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 100));
        const int updates = iGlide(c.distance, c.frames, c.hdist);
        EXPECT_EQ(updates, c.frames) << c.distance;
        EXPECT_NEAR(fDistanceOf(ui->m_Camera.rViewEye, ship->TranslationVector), c.want, 0.05f) << c.distance;
        EXPECT_NEAR(fDistanceOf(ui->m_Camera.rViewLook, ship->TranslationVector), 0.0f, 1e-3f) << c.distance;
        // Only a straight glide has a known x: distance 1 means 2.2 x 40 = 88, so the eye ends at
        // 912. With a side offset just the distance is certain.
        if (c.hdist == 0.0f) {
            EXPECT_NEAR(ui->m_Camera.rViewEye.x, 1000.0f - c.want, 0.05f) << c.distance;
        }
    }
    EXPECT_NEAR(ship->fRadiusMax, 40.0f, 1e-3f);
}

TEST_F(StagedView, GlideEaseAndPauseWord) {
    auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    SET_UNIT(*glide, TargetUnit, "Flagship");
    glide->iDistance = 500;
    glide->iNumFrames = 10;
    glide->bExecute(kViewer);
    g_Settings.bPause = 1;  // the player's pause holds it
    // Had these five updates counted, the next five would have completed the ten and the progress
    // would be 1, not 0.5.
    for (int i = 0; i < 5; ++i) ui->vStepView();
    EXPECT_FLOAT_EQ(ui->m_Camera.fGlideProgress(), 0.0f);
    g_Settings.bPause = 4;  // the network's hold lets it go on
    for (int i = 0; i < 5; ++i) ui->vStepView();
    EXPECT_NEAR(ui->m_Camera.fGlideProgress(), 0.5f, 1e-5f);
    // Half way in time, ease 0.5 and end weight 1 - 0.25: three quarters of the way to 500 short of the unit.
    EXPECT_NEAR(ui->m_Camera.rViewEye.x, 0.75f * 500.0f, 0.05f);
    g_Settings.bPause = 0;
}

TEST_F(StagedView, FaceOffsetStandsInTheUnitsFrame) {
    iGlide(500, 10, 0.0f, D3DVECTOR(0, 50, -200));
    const D3DVECTOR& eye = ui->m_Camera.rViewEye;
    // Turning the offset into the unit's frame keeps its length, so the eye stands about 206.2
    // from the ship. The distance of 500 asked for above does not decide the end here.
    EXPECT_NEAR(fDistanceOf(eye, ship->TranslationVector), std::sqrt(50.0f * 50.0f + 200.0f * 200.0f), 0.05f);
}

TEST_F(StagedView, SavedViewGlidesBackAndWidescreenToggles) {
    ui->m_Camera.vPlace(D3DVECTOR(-50, 20, -300), D3DVECTOR(0, 0, 0));
    iGlide(500, 10);
    // The glide action kept the view it started from, and the reset below glides back to that, so
    // there is no point in going on without it.
    ASSERT_NE(pSavedGlideShot, nullptr);
    auto reset = Action<cssGlideResetAction>(ACTION_CENTER_VIEW_GLIDE_RESET);
    reset->iNumFrames = 8;
    reset->bExecute(kViewer);
    for (int i = 0; i < 8; ++i) ui->vStepView();
    EXPECT_FALSE(ui->m_Camera.bGliding());
    EXPECT_NEAR(ui->m_Camera.rViewEye.z, -300.0f, 0.01f);
    EXPECT_NEAR(ui->m_Camera.rViewLook.x, 0.0f, 0.01f);

    auto wide = Action<cssWidescreenAction>(ACTION_WIDESCREEN);
    wide->iMode = 0;
    wide->bExecute(kViewer);
    EXPECT_EQ(ui->m_Letterbox.iState, LETTERBOX_ON);
    EXPECT_TRUE(ui->bIsFadeActive());
    // The same action run again switches the bars off. In mode 0 there is no cover to pass
    // through, so the box goes straight from on to leaving.
    wide->bExecute(kViewer);
    EXPECT_EQ(ui->m_Letterbox.iState, LETTERBOX_LEAVING);
    EXPECT_FALSE(ui->bIsFadeActive());
}

TEST_F(StagedView, ThePlayersSceneDrawsThroughTheGlidingCamera) {
    cssScene scene;
    ui->m_pScene = &scene;
    auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    SET_UNIT(*glide, TargetUnit, "Flagship");
    glide->iDistance = 300;
    glide->iNumFrames = 4;
    glide->bExecute(kViewer);
    // Stopping after two of four updates catches the camera on its way, so the scene has to follow
    // it during the glide and not just at the end.
    for (int i = 0; i < 2; ++i) ui->vStepView();
    EXPECT_FLOAT_EQ(scene.Camera.TranslationVector.x, ui->m_Camera.rViewEye.x);
    EXPECT_FLOAT_EQ(scene.Camera.RotationVector.y, ui->m_Camera.RotationVector.y);
    EXPECT_FLOAT_EQ(scene.Camera.rLookAt.x, ui->m_Camera.rViewLook.x);
    // The scene lives on this test's stack and the manager outlives it, so the pointer must be
    // cleared before the scene goes.
    ui->m_pScene = nullptr;
}

TEST_F(StagedView, TheViewHoldsNoBodyAlive) {
    ui->vSetFocusBody(ship);
    ui->bSelectBody(ship, true, false);
    EXPECT_EQ(ui->prGetFocusBody(), ship);
    EXPECT_EQ(ui->Selection().size(), 1u);
    EXPECT_EQ(ui->m_bFollowsSelection, 1);
    // No removal is asked for: the selection must read as empty simply because its body is gone.
    ship->bDestroy(0);
    EXPECT_TRUE(ui->Selection().empty());
    ui->vSetFocusBody(ship);  // a dead body clears the focus
    EXPECT_EQ(ui->prGetFocusBody(), nullptr);
}

}  // namespace
