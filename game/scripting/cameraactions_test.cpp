// The camera and view actions and the camera conditions: what each hands the
// player's view (a recording view stands in for the interface), the viewing
// player's rule, the glides' distances and kept views, the describe texts,
// the conditions' tables and SCRIPT TIME's end frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/bodykinds.h"
#include "game/foundation/qelstream.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scene/camera.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/triggerclasses.h"
#include "game/world/testing/worldharness.h"

namespace {

// What the actions asked of the view, and what the conditions read from it.
class RecordingView : public ScriptViewServices {
public:
    // Calls are kept as text in the order they came in, so a test can compare a whole sequence at
    // once. Glides go to the two lists below instead, because their float fields need a tolerant
    // comparison; the order between a glide and a text call is therefore not recorded.
    std::vector<std::string> calls;
    std::vector<stcBodyGlide> bodyGlides;
    // The second half of a pair is the number of frames the glide was asked to take.
    std::vector<std::pair<stcViewShot, int>> viewGlides;
    // A null start could not be told from a focus that an action cleared with nullptr. The pointer
    // is good for comparing and must not be dereferenced.
    cssBodyTransform* prFocus = reinterpret_cast<cssBodyTransform*>(1);  // "never set"
    stcViewShot captured;
    bool bCanCapture = true;
    bool bLetterbox = false;
    std::vector<cssBodyTransform*> selection, candidates;
    float fRotX = 0.0f, fRotY = 0.0f, fDistance = 0.0f, fRadius = 0.0f;
    bool bFollow = true, bMap = false, bWaypoints = false;
    cssCameraTransform* pCamera = nullptr;

    // A null body is logged as id -1 and refused with false, so a mistaken selection of nothing
    // would still show up in the log.
    bool bSelectBody(cssBodyTransform* body, bool commit, bool apply) override {
        calls.push_back("select " + std::to_string(body ? body->iBodyTransformId : -1) + (commit ? " commit" : "") +
                        (apply ? " apply" : ""));
        return body != nullptr;
    }
    void vSetFocusBody(cssBodyTransform* body) override { prFocus = body; }
    void vGetSelection(std::vector<cssBodyTransform*>& out) override { out = selection; }
    void vGetCandidates(std::vector<cssBodyTransform*>& out) override { out = candidates; }
    cssCameraTransform* pViewCamera() override { return pCamera; }
    // On a refusal the caller's shot is left untouched, so the return value has to be checked
    // before the shot is used.
    bool bCaptureView(stcViewShot& out) override {
        if (bCanCapture) out = captured;
        return bCanCapture;
    }
    void vGlideToBody(const stcBodyGlide& glide) override { bodyGlides.push_back(glide); }
    void vGlideToView(const stcViewShot& view, int frames) override { viewGlides.emplace_back(view, frames); }
    float fRotatedX() override { return fRotX; }
    float fRotatedY() override { return fRotY; }
    // Clears the same two fields that the rotation readers return, so a test sees the reset
    // without a log entry.
    void vResetRotation() override { fRotX = fRotY = 0.0f; }
    bool bFollowsSelection() override { return bFollow; }
    float fCameraDistance() override { return fDistance; }
    float fWorldRadius() override { return fRadius; }
    bool bFullMap() override { return bMap; }
    bool bWaypointMode() override { return bWaypoints; }
    void vStartScreenFade(int dir, int mode, int duration, int delay) override {
        calls.push_back("fade " + std::to_string(dir) + " " + std::to_string(mode) + " " + std::to_string(duration) +
                        " " + std::to_string(delay));
    }
    // The flag is set as well as logged, because bIsFadeActive reports it back. A widescreen
    // toggle needs that answer to alternate between on and off.
    void vLetterboxOn(int mode, int duration) override {
        bLetterbox = true;
        calls.push_back("letterbox on " + std::to_string(mode) + " " + std::to_string(duration));
    }
    void vLetterboxOff(int mode, int duration) override {
        bLetterbox = false;
        calls.push_back("letterbox off " + std::to_string(mode) + " " + std::to_string(duration));
    }
    bool bIsFadeActive() override { return bLetterbox; }
    void vHolographic(int operation) override { calls.push_back("holo " + std::to_string(operation)); }
    // The body is dereferenced without a test, unlike in bSelectBody, so a script start must come
    // with a real body.
    bool bStartParticleScript(int index, cssBodyTransform* body, int identity) override {
        calls.push_back("script " + std::to_string(index) + " on " + std::to_string(body->iBodyTransformId) +
                        " as " + std::to_string(identity));
        return true;
    }
    void vEndParticleScripts(int identity) override { calls.push_back("end scripts " + std::to_string(identity)); }
};

// The world's body list as the runner sees it, and whether a network game runs.
class ListedBodies : public RunnerServices {
public:
    // Starts as a single player game; the network test flips it between two evaluations of the
    // same condition.
    bool bNetwork = false;
    bool bNetworkGame() override { return bNetwork; }
    // Hands out the harness's own list, so unit names resolve against the ships the fixture has
    // added, in the order pFirstListed walks them.
    void vGetWorldBodies(std::vector<cssBodyTransform*>& out) override { WorldHarness::vListBodies(out); }
};

// Owner flags: the viewing player (0), another player (1).
const int kViewerOwns[8] = {1, 0, 0, 0, 0, 0, 0, 0};
// The index is the player number. The fixture sets iViewingPlayer to 0, so entry 0 decides whether
// an action counts as the viewer's; here it is 0 and the owner is player 1.
const int kOtherOwns[8] = {0, 1, 0, 0, 0, 0, 0, 0};

// Installs a recording view and a body list, adds one capital ship and two fighters, and makes
// player 0 the viewer. The tests run actions and conditions against this and then read the
// recording view. Some of the state behind them is global, so it is reset both before and after a
// test.
class CameraScripts : public ::testing::Test {
protected:
    WorldHarness world{2};
    ListedBodies lists;
    // A scope holds a pointer to the object declared just before it. Members are destroyed in
    // reverse order, so the service is taken out before the object goes; keep these pairs in this
    // order.
    qel::Installed<RunnerServices>::Scope listsScope{&lists};
    RecordingView view;
    qel::Installed<ScriptViewServices>::Scope viewScope{&view};
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel model;
    cssShip* capital = nullptr;
    cssShip* fighter = nullptr;
    cssShip* fighter2 = nullptr;
    // Member initializers run before the constructor body, so this catches the old value before
    // the body overwrites it.
    int iOldViewing = iViewingPlayer;

    CameraScripts() {
        world.bFeedSound = false;
        model.name = "hull";
        model.fRadius = 20.0f;
        capital = world.pAddShip(&model, &capitalType.type, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        // The x of 100 is used again in the position glide test, which expects the look-at point
        // to land on this ship.
        fighter = world.pAddShip(&model, &fighterType.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(0, 0, 1));
        fighter2 = world.pAddShip(&model, &fighterType.type, 0, D3DVECTOR(200, 0, 0), D3DVECTOR(0, 0, 1));
        // Tests address these two ships by name. The second fighter gets no name here and is
        // reached through its unit type, so "LIGHT_FIGHTER" matches two ships and "Blue Two" one.
        std::snprintf(capital->acName, sizeof capital->acName, "Red Leader");
        std::snprintf(fighter->acName, sizeof fighter->acName, "Blue Two");
        iViewingPlayer = 0;
        // The kept glide view and the near clip override are globals that outlive a test. Without
        // this reset a view kept by an earlier test could be taken for one kept here.
        Script_vFreeSavedGlideShot();
        fNearClipOverride = 0.0f;
    }
    // The first body of the world's list of that unit type.
    static cssBodyTransform* pFirstListed(int unitType) {
        // Tests ask the list itself for the expected ship rather than assume that it follows the
        // order in which the ships were added.
        std::vector<cssBodyTransform*> listed;
        WorldHarness::vListBodies(listed);
        for (cssBodyTransform* b : listed)
            if (b->iGetUnitType() == unitType) return b;
        // Null means that no ship of the type is listed; the caller here dereferences the result,
        // so it must ask for a type the fixture has added.
        return nullptr;
    }
    // The body runs before the members are destroyed, so the world is cleared while the view and
    // the body list are still installed.
    ~CameraScripts() override {
        iViewingPlayer = iOldViewing;
        Script_vFreeSavedGlideShot();
        fNearClipOverride = 0.0f;
        world.vClear();
    }
};

// --- The viewing player's rule ------------------------------------------------------------------------

TEST_F(CameraScripts, ScreenActionsActOnlyForTheViewingPlayer) {
    // viewerOnly tells that the action must do nothing for a trigger that the viewing player does
    // not own.
    struct Case {
        int type;
        bool viewerOnly;
    };
    const Case cases[] = {
        {ACTION_CENTER_VIEW, true},   {ACTION_CENTER_VIEW_GLIDE, true}, {ACTION_CENTER_VIEW_GLIDE_POSITION, true},
        {ACTION_FADE, true},          {ACTION_WIDESCREEN, true},        {ACTION_HOLOGRAPHIC_MODE, false},
        {ACTION_SCRIPT_START, false}, {ACTION_SCRIPT_END, false},
    };
    for (const Case& c : cases) {
        // The actions are made by type number, so the casts below find the concrete class and fill
        // in what it needs to reach the view. A cast that does not fit yields null and its line is
        // skipped.
        std::unique_ptr<cssTriggerAction> a(pNewAction(c.type));
        if (auto* center = dynamic_cast<cssCenterViewAction*>(a.get())) SET_UNIT(*center, TargetUnit, "all");
        // The unit matters here: a glide with an empty unit would just keep the current view and
        // leave nothing in the log, which would look like an action that did not run.
        if (auto* glide = dynamic_cast<cssGlideViewAction*>(a.get())) SET_UNIT(*glide, TargetUnit, "all");
        if (auto* start = dynamic_cast<cssScriptStartAction*>(a.get())) SET_UNIT(*start, acUnit, "all");
        if (auto* holo = dynamic_cast<cssHolographicModeAction*>(a.get())) holo->iMode = 0;
        // The same action runs twice, first for the other player and then for the viewer, so the
        // three records are emptied before a run.
        for (const int* owners : {kOtherOwns, kViewerOwns}) {
            view.calls.clear();
            view.bodyGlides.clear();
            view.viewGlides.clear();
            EXPECT_TRUE(a->bExecute(owners)) << c.type;  // every one finishes at once
            // An action may leave its trace in any of the three records, so one filled record is
            // enough to count as having acted.
            const bool acted = !view.calls.empty() || !view.bodyGlides.empty() || !view.viewGlides.empty();
            // The comparison is by address, since owners points at one of the two arrays. A fade
            // must act on the second pass alone, while a script start must act on both.
            EXPECT_EQ(acted, owners == kViewerOwns || !c.viewerOnly) << c.type;
        }
    }
}

TEST_F(CameraScripts, LookAtBodyFocusesWhoeverOwnsTheTriggerAndClearsOnNoMatch) {
    auto look = Action<cssLookAtAction>(ACTION_LOOKAT_BODY);
    SET_UNIT(*look, Unit, "Blue Two");
    // Run for the other player on purpose: the focus must change although the viewer does not own
    // the trigger.
    look->bExecute(kOtherOwns);
    EXPECT_EQ(view.prFocus, fighter);
    SET_UNIT(*look, Unit, "Nobody");
    look->bExecute(kViewerOwns);
    EXPECT_EQ(view.prFocus, nullptr);
    SET_UNIT(*look, Unit, "");
    // The focus is already null from the step before, so a ship is put back; otherwise the check
    // below would pass even if an empty unit did nothing.
    view.prFocus = fighter;
    look->bExecute(kViewerOwns);
    EXPECT_EQ(view.prFocus, nullptr);
}

TEST_F(CameraScripts, CenterViewSelectsTheFirstMatchAndCommits) {
    auto center = Action<cssCenterViewAction>(ACTION_CENTER_VIEW);
    // Two ships match this type, yet one selection is expected, so the action has to stop at the
    // first body of the list.
    SET_UNIT(*center, TargetUnit, "LIGHT_FIGHTER");
    center->bExecute(kViewerOwns);
    ASSERT_EQ(view.calls.size(), 1u);
    // The text ends in "commit" with no "apply" after it, which pins both flags: commit true and
    // apply false.
    EXPECT_EQ(view.calls[0], "select " + std::to_string(pFirstListed(LIGHT_FIGHTER)->iBodyTransformId) + " commit");
    view.calls.clear();
    SET_UNIT(*center, TargetUnit, "Nobody");
    center->bExecute(kViewerOwns);
    // No match means no call at all, not a selection of a null body, which would have been logged
    // as -1.
    EXPECT_TRUE(view.calls.empty());
}

// --- The glides ---------------------------------------------------------------------------------------

TEST_F(CameraScripts, GlideHandsTheDistanceAndItsBends) {
    auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    SET_UNIT(*glide, TargetUnit, "Red Leader");
    glide->iNumFrames = 40;
    glide->HDist = 15.0f;
    glide->VDist = -5.0f;
    glide->iSelect = 1;
    glide->rFaceOffset = D3DVECTOR(1, 2, 3);
    // Distance 1 is a code and not a length: it asks for 2.2 times the body's largest radius. 500
    // and 0 are handed on as they are, so 0 must not be replaced by a default.
    for (int distance : {1, 500, 0}) {
        glide->iDistance = distance;
        view.bodyGlides.clear();
        glide->bExecute(kViewerOwns);
        // A fatal check, because the next line takes a reference to the first element and an empty
        // list has none.
        ASSERT_EQ(view.bodyGlides.size(), 1u);
        const stcBodyGlide& g = view.bodyGlides[0];
        EXPECT_EQ(g.prBody, capital);
        const float want = distance == 1 ? 2.2f * capital->fRadiusMax : static_cast<float>(distance);
        EXPECT_FLOAT_EQ(g.fDistance, want) << distance;
        EXPECT_EQ(g.iFrames, 40);
        EXPECT_FLOAT_EQ(g.fHDist, 15.0f);
        EXPECT_FLOAT_EQ(g.fVDist, -5.0f);
        EXPECT_EQ(g.iSelect, 1);
        EXPECT_FLOAT_EQ(g.rFaceOffset.z, 3.0f);
    }
    // Were the radius 0, the expected distance for code 1 would be 0 too and that case would prove
    // nothing.
    EXPECT_GT(capital->fRadiusMax, 0.0f);
}

TEST_F(CameraScripts, GlideWithAnEmptyUnitKeepsTheViewAndMovesNothing) {
    // The unit and the save flag stay at their defaults, an empty unit and saving on. With these
    // the action takes a copy of the current view and starts no glide.
    auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    view.captured.rPosition = D3DVECTOR(1, 2, 3);
    glide->bExecute(kViewerOwns);
    // Fatal on null, since the kept shot is dereferenced right after.
    ASSERT_NE(pSavedGlideShot, nullptr);
    EXPECT_FLOAT_EQ(pSavedGlideShot->rPosition.y, 2.0f);
    // A second one replaces the kept view.
    view.captured.rPosition = D3DVECTOR(7, 8, 9);
    glide->bExecute(kViewerOwns);
    EXPECT_FLOAT_EQ(pSavedGlideShot->rPosition.y, 8.0f);
    EXPECT_TRUE(view.bodyGlides.empty());
    // Without "save settings" the kept view stays.
    glide->bSaveOld = 0;
    // The captured view now has y 0, so a wrongly renewed shot would read 0 instead of the 8 kept
    // before.
    view.captured.rPosition = D3DVECTOR(0, 0, 0);
    glide->bExecute(kViewerOwns);
    EXPECT_FLOAT_EQ(pSavedGlideShot->rPosition.y, 8.0f);
}

TEST_F(CameraScripts, GlideResetGlidesBackOnceOrDropsTheKeptView) {
    auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    auto reset = Action<cssGlideResetAction>(ACTION_CENTER_VIEW_GLIDE_RESET);
    // This view is captured twice in the test, as the first copy is dropped by a reset with 0
    // frames and a second one must be kept for the real glide back.
    view.captured.rPosition = D3DVECTOR(4, 5, 6);
    glide->bExecute(kViewerOwns);
    // 0 frames: the kept view is dropped and the camera stays.
    reset->iNumFrames = 0;
    reset->bExecute(kViewerOwns);
    // The kept view is used up even though no glide took place, so a later reset with frames would
    // have nothing to return to.
    EXPECT_EQ(pSavedGlideShot, nullptr);
    EXPECT_TRUE(view.viewGlides.empty());
    reset->bExecute(kViewerOwns);  // nothing kept: nothing happens
    EXPECT_TRUE(view.viewGlides.empty());
    // With frames the camera glides back to the kept view, once.
    glide->bExecute(kViewerOwns);
    reset->iNumFrames = 25;
    // Two resets in a row: the first hands over the kept view and frees it, the second finds none.
    // That is why exactly one glide is expected below.
    reset->bExecute(kViewerOwns);
    reset->bExecute(kViewerOwns);
    ASSERT_EQ(view.viewGlides.size(), 1u);
    EXPECT_EQ(view.viewGlides[0].second, 25);
    EXPECT_FLOAT_EQ(view.viewGlides[0].first.rPosition.z, 6.0f);
    EXPECT_EQ(pSavedGlideShot, nullptr);
}

TEST_F(CameraScripts, GlideOnPositionLooksAtThePointEvenWithAUnit) {
    auto glide = Action<cssGlideViewPositionAction>(ACTION_CENTER_VIEW_GLIDE_POSITION);
    glide->rPos = D3DVECTOR(0, 100, -500);
    glide->rLookat = D3DVECTOR(300, 0, 0);
    glide->iNumFrames = 60;
    glide->bSaveOld = 0;
    // The captured view starts with another mode and with two bodies that are not in play. Neither
    // may survive into the glide's target, so the action must overwrite them and not merely fill
    // in its own fields.
    view.captured.iMode = CAMERA_MODE_FREE;
    view.captured.aiBodies = {77, 78};
    // Worked out once from the two points, before the loop, because the angles must be the same
    // with a unit and without one.
    const D3DVECTOR angles = Script_rLookAngles(glide->rPos, glide->rLookat);
    for (const char* unit : {"Blue Two", ""}) {
        SET_UNIT(*glide, TargetUnit, unit);
        view.viewGlides.clear();
        glide->bExecute(kViewerOwns);
        ASSERT_EQ(view.viewGlides.size(), 1u) << unit;
        const stcViewShot& v = view.viewGlides[0].first;
        EXPECT_EQ(view.viewGlides[0].second, 60);
        // The result is in world mode although the captured view was in free mode.
        EXPECT_EQ(v.iMode, CAMERA_MODE_WORLD);
        EXPECT_FLOAT_EQ(v.rPosition.z, -500.0f);
        EXPECT_FLOAT_EQ(v.rAngles.x, angles.x) << unit;
        EXPECT_FLOAT_EQ(v.rAngles.y, angles.y) << unit;
        // With a unit, the shot carries that body, follows it and takes its position as look-at
        // point, x 100. The angles still aim at rLookat, x 300. Without a unit the body list is
        // emptied and the look-at point is rLookat itself.
        if (unit[0]) {
            EXPECT_EQ(v.aiBodies, std::vector<int32_t>{fighter->iBodyTransformId});
            EXPECT_EQ(v.bFollow, 1);
            EXPECT_FLOAT_EQ(v.rLookAt.x, 100.0f);  // the unit's position
        } else {
            EXPECT_TRUE(v.aiBodies.empty());
            EXPECT_EQ(v.bFollow, 0);
            EXPECT_FLOAT_EQ(v.rLookAt.x, 300.0f);
        }
    }
    // Saving was switched off above, so neither run may leave a kept view behind.
    EXPECT_EQ(pSavedGlideShot, nullptr);
    // The angles look along the way: the look-at frame's forward row is (lookat - pos) made unit.
    EXPECT_NE(angles.y, 0.0f);
}

// A version 1 record of CENTER GLIDE VIEW ON POSITION reads without a unit and
// without the track flag; both forms' places are moved by the scenario's
// load offset.
TEST(GlideOnPositionRecord, TheFirstVersionLoadsAndPlacesMoveWithTheScenario) {
    // The offset is subtracted from places while a record loads. Its three parts differ, so a
    // mix-up of the axes would show.
    class Offset : public ScenarioFlowServices {
    public:
        D3DVECTOR rLoadOffset() override { return D3DVECTOR(10.0f, 20.0f, 30.0f); }
    } offset;
    qel::Installed<ScenarioFlowServices>::Scope scope{&offset};
    // The record has no unit and no track field. Reading a later layout from it would misplace the
    // fields that follow, so the loader must go by the version number in front.
    const std::string record =
        " VersionID: 1 \n iNumFrames: 24 \n rPos:  ( 8. , -0.5 , 105. )  \n rLookat:  ( 22. , -1. , 105. )  \n"
        " bSaveOld: 0 \n iActive: 1 \n nextid: -1 \n";
    cssStream s(16);
    s.bOpenBuffer(0, record.data(), record.size(), STREAM_SEPARATORS);
    auto glide = Action<cssGlideViewPositionAction>(ACTION_CENTER_VIEW_GLIDE_POSITION);
    // The unit and the track flag are filled with leftovers first. Loading has to reset them,
    // since the record says nothing about either; a fresh action would hide a missing reset.
    SET_UNIT(*glide, TargetUnit, "left over");
    glide->bTrack = 5;
    // Fatal on failure, with the stream's own reason printed, as the fields below mean nothing
    // after a broken load.
    ASSERT_TRUE(glide->bLoad(s)) << s.pcFailure();
    EXPECT_EQ(glide->iNumFrames, 24);
    EXPECT_STREQ(glide->TargetUnit, "");
    EXPECT_EQ(glide->bTrack, 0);
    EXPECT_EQ(glide->bSaveOld, 0);
    // With the offset (10, 20, 30) the stored x of 8 becomes -2, the y of -0.5 becomes -20.5, and
    // the look-at z of 105 becomes 75.
    EXPECT_FLOAT_EQ(glide->rPos.x, 8.0f - 10.0f);
    EXPECT_FLOAT_EQ(glide->rPos.y, -0.5f - 20.0f);
    EXPECT_FLOAT_EQ(glide->rLookat.z, 105.0f - 30.0f);
    // The unit is held both as text and in parsed form, and both must be reset; otherwise the text
    // would be empty while the parsed form still named a unit.
    EXPECT_EQ(glide->TargetUnitParsed.iAll, -1);
}

// --- Fades, letterbox, camera mode and the small ones ---------------------------------------------

TEST_F(CameraScripts, FadeAndWidescreenHandTheirParameters) {
    auto fade = Action<cssFadeAction>(ACTION_FADE);
    // Four different numbers, so two swapped arguments would change the logged text.
    fade->iDir = 2;
    fade->iMode = 1;
    fade->iTime = 100;
    fade->iDelay = 50;
    fade->bExecute(kViewerOwns);
    auto wide = Action<cssWidescreenAction>(ACTION_WIDESCREEN);
    // The direction is left at its default, which is toggle, so the first two runs depend on what
    // the view reports as its current state.
    wide->iMode = 1;
    wide->iTime = 20;
    // Toggle twice: on, then off.
    wide->bExecute(kViewerOwns);
    wide->bExecute(kViewerOwns);
    // Direction 1 means on. The letterbox is off at this point, so the first run switches it on
    // and the second sends the same call again rather than toggling.
    wide->iDir = 1;
    wide->bExecute(kViewerOwns);
    wide->bExecute(kViewerOwns);  // "on" while on stays on
    // 5 is none of the named directions. With the letterbox on at this point, the run must end in
    // an off call.
    wide->iDir = 5;
    wide->bExecute(kViewerOwns);
    const std::vector<std::string> want = {"fade 2 1 100 50",     "letterbox on 1 20",  "letterbox off 1 20",
                                           "letterbox on 1 20",   "letterbox on 1 20",  "letterbox off 1 20"};
    EXPECT_EQ(view.calls, want);
}

TEST_F(CameraScripts, CameraModeFollowsTheModeTable) {
    cssCamera camera;
    view.pCamera = &camera;
    auto mode = Action<cssCameraModeAction>(ACTION_CAMERA_MODE);
    // Without a target only the free mode can be set.
    mode->bExecute(kViewerOwns);  // -1: the last mode, which needs a target
    EXPECT_EQ(camera.iMode, CAMERA_MODE_FREE);
    // With a ship as target, the modes that need one can now be set; the table below relies on it.
    camera.vSetup(capital, CAMERA_MODE_FREE, 5.0f);
    struct Case {
        int mode, want;
    };
    // The action's number is a position in its own table and not a camera mode constant. A number
    // below the table, such as -9, gives the same mode as -1, and 7 gives the free mode.
    // Neighbouring cases expect different modes, so a run that changed nothing would fail.
    const Case cases[] = {{-1, CAMERA_MODE_FLYBY_YUP}, {1, CAMERA_MODE_FREE_REL}, {2, CAMERA_MODE_TRACK},
                          {3, CAMERA_MODE_PLAN},       {4, CAMERA_MODE_WORLD},    {5, CAMERA_MODE_FLYBY},
                          {7, CAMERA_MODE_FREE},       {-9, CAMERA_MODE_FLYBY_YUP}};
    for (const Case& c : cases) {
        mode->iMode = c.mode;
        mode->bExecute(kViewerOwns);
        EXPECT_EQ(camera.iMode, c.want) << c.mode;
    }
    // Another player's trigger leaves the camera alone.
    mode->iMode = 0;
    mode->bExecute(kOtherOwns);
    // The last case of the table left this mode, so it must still be set.
    EXPECT_EQ(camera.iMode, CAMERA_MODE_FLYBY_YUP);
    // Takes the ship away from the camera before the fixture clears the world and the ship with
    // it.
    camera.vSetup(nullptr, CAMERA_MODE_FREE, 5.0f);
}

TEST_F(CameraScripts, HolographicNearClipRotationAndParticleScripts) {
    auto holo = Action<cssHolographicModeAction>(ACTION_HOLOGRAPHIC_MODE);
    // Modes -1 to 5 are passed on. The values -2 and 6 lie just outside and must leave no entry,
    // so three calls are expected from five runs.
    for (int m : {-2, -1, 0, 5, 6}) {
        holo->iMode = m;
        // The actions in this test all run for the other player, which shows that none of them is
        // bound to the viewer.
        holo->bExecute(kOtherOwns);
    }
    auto clip = Action<cssSetNearClipAction>(ACTION_SET_NEAR_CLIP);
    clip->fClip = 12.5f;
    clip->bExecute(kOtherOwns);
    EXPECT_FLOAT_EQ(fNearClipOverride, 12.5f);
    // Setting 0 must reach the global as well, so a script can take back an earlier override.
    clip->fClip = 0.0f;
    clip->bExecute(kOtherOwns);
    EXPECT_FLOAT_EQ(fNearClipOverride, 0.0f);
    // Both start away from 0, otherwise the reset below could not be seen.
    view.fRotX = 3.0f;
    view.fRotY = -1.0f;
    Action<cssStartCameraRotateAction>(ACTION_START_ROTATION)->bExecute(kOtherOwns);
    EXPECT_FLOAT_EQ(view.fRotX, 0.0f);
    EXPECT_FLOAT_EQ(view.fRotY, 0.0f);
    auto start = Action<cssScriptStartAction>(ACTION_SCRIPT_START);
    // iId becomes the script's index and iIdentity the tag under which it is ended later. They
    // differ, so a swap would show in the log.
    start->iId = 4;
    start->iIdentity = 9;
    // A type matching two ships starts one script on either fighter and none on the capital ship.
    SET_UNIT(*start, acUnit, "LIGHT_FIGHTER");
    start->bExecute(kOtherOwns);
    auto end = Action<cssScriptEndAction>(ACTION_SCRIPT_END);
    end->iIdentity = 9;
    end->bExecute(kOtherOwns);
    // The fighters in the order of the world's body list.
    std::vector<std::string> want = {"holo -1", "holo 0", "holo 5"};
    std::vector<cssBodyTransform*> listed;
    WorldHarness::vListBodies(listed);
    for (cssBodyTransform* b : listed)
        if (b == fighter || b == fighter2) want.push_back("script 4 on " + std::to_string(b->iBodyTransformId) + " as 9");
    // One call ends the scripts by identity, however many bodies they were started on.
    want.push_back("end scripts 9");
    EXPECT_EQ(view.calls, want);
}

// --- Describe texts ------------------------------------------------------------------------------------

TEST_F(CameraScripts, DescribeTexts) {
    auto center = Action<cssCenterViewAction>(ACTION_CENTER_VIEW);
    SET_UNIT(*center, TargetUnit, "Red Leader");
    auto glide = Action<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    SET_UNIT(*glide, TargetUnit, "all");
    glide->iDistance = 1;
    glide->iNumFrames = 30;
    glide->HDist = 2.5f;
    glide->VDist = -1.0f;
    glide->rFaceOffset = D3DVECTOR(0.5f, 0, 100);
    // No unit is set, so the text must show the placeholder "unit" in its place.
    auto onPos = Action<cssGlideViewPositionAction>(ACTION_CENTER_VIEW_GLIDE_POSITION);
    onPos->rPos = D3DVECTOR(1, 2, 3);
    onPos->rLookat = D3DVECTOR(4, 5, 6.25f);
    onPos->iNumFrames = 9;
    // Here the look-at point is left unset and appears as the word "lookat", while the unset
    // position is still written as "0, 0, 0".
    auto onUnit = Action<cssGlideViewPositionAction>(ACTION_CENTER_VIEW_GLIDE_POSITION);
    SET_UNIT(*onUnit, TargetUnit, "Blue Two");
    onUnit->bTrack = 1;
    onUnit->bSaveOld = 0;
    auto reset = Action<cssGlideResetAction>(ACTION_CENTER_VIEW_GLIDE_RESET);
    reset->iNumFrames = 12;
    // Left untouched on purpose: its text pins the defaults, a fade in with mode "DOORS" and -1
    // for both time and delay.
    auto fade = Action<cssFadeAction>(ACTION_FADE);
    auto fade2 = Action<cssFadeAction>(ACTION_FADE);
    fade2->iDir = 2;
    fade2->iMode = 0;
    fade2->iTime = 100;
    fade2->iDelay = 50;
    auto fade3 = Action<cssFadeAction>(ACTION_FADE);
    fade3->iDir = 1;
    fade3->iMode = 1;
    auto look = Action<cssLookAtAction>(ACTION_LOOKAT_BODY);
    SET_UNIT(*look, Unit, "SHIP_CAPITAL");
    auto wide = Action<cssWidescreenAction>(ACTION_WIDESCREEN);
    auto wide2 = Action<cssWidescreenAction>(ACTION_WIDESCREEN);
    wide2->iDir = 0;
    wide2->iMode = 0;
    wide2->iTime = 30;
    auto wide3 = Action<cssWidescreenAction>(ACTION_WIDESCREEN);
    wide3->iDir = 1;
    wide3->iMode = 1;
    // The default mode has no name in the text, so the quotes stay empty.
    auto mode = Action<cssCameraModeAction>(ACTION_CAMERA_MODE);
    auto mode3 = Action<cssCameraModeAction>(ACTION_CAMERA_MODE);
    mode3->iMode = 3;
    auto holo = Action<cssHolographicModeAction>(ACTION_HOLOGRAPHIC_MODE);
    holo->iMode = 4;
    auto clip = Action<cssSetNearClipAction>(ACTION_SET_NEAR_CLIP);
    // The clip is written as a whole number cut off toward zero, so 7.9 reads "7" and not "8".
    clip->fClip = 7.9f;
    auto clip2 = Action<cssSetNearClipAction>(ACTION_SET_NEAR_CLIP);
    // Far below the range of an int; the text is expected to show the lowest 32-bit value.
    clip2->fClip = -1.0e20f;
    auto rotate = Action<cssStartCameraRotateAction>(ACTION_START_ROTATION);
    auto end = Action<cssScriptEndAction>(ACTION_SCRIPT_END);
    end->iIdentity = 3;
    auto start = Action<cssScriptStartAction>(ACTION_SCRIPT_START);
    start->iIdentity = 3;
    start->iId = 11;
    SET_UNIT(*start, acUnit, "all");
    // Holds bare pointers; the smart pointers above own the actions and must outlive the table.
    struct Case {
        cssTriggerAction* a;
        const char* want;
    };
    // The texts are compared letter for letter, including the three leading spaces and odd
    // spellings such as "noISE", so they must not be tidied here on their own.
    const Case cases[] = {
        {center.get(), "   -Center View AnyUnit \"Red Leader\""},
        {glide.get(),
         "   -Glide view to AnyUnit \"all\" Distance \"1\" in Number \"30\" Frames, HDist \"2.5\" VDist \"-1\" Save "
         "Settings \"yes\" Select Target \"no\" FaceOffset \"0.5, 0, 100\""},
        {onPos.get(),
         "   -Glide view to Position \"1, 2, 3\" Lookat \"4, 5, 6.25\" or AnyUnit \"unit\" in Number \"9\" Frames, "
         "Track Target \"no\" Save Settings \"yes\""},
        {onUnit.get(),
         "   -Glide view to Position \"0, 0, 0\" Lookat \"lookat\" or AnyUnit \"Blue Two\" in Number \"0\" Frames, "
         "Track Target \"yes\" Save Settings \"no\""},
        {reset.get(), "   -Reset Glide view Number \"12\" Frames (0 to Leave Camera)"},
        {fade.get(), "   -Toggle Fade FadeMode \"DOORS\" Time \"-1\" FadeInMode \"Fade In\" in Delay \"-1\""},
        {fade2.get(), "   -Toggle Fade FadeMode \"REGULAR\" Time \"100\" FadeInMode \"Toggle\" in Delay \"50\""},
        {fade3.get(), "   -Toggle Fade FadeMode \"noISE\" Time \"-1\" FadeInMode \"Fade Out\" in Delay \"-1\""},
        {look.get(), "   -Look At AnyUnit \"SHIP_CAPITAL\""},
        {wide.get(), "   -Toggle Wide Screen WideScreenMode \"noISE\" Time \"-1\" Direction \"Toggle\""},
        {wide2.get(), "   -Toggle Wide Screen WideScreenMode \"SIMPLE\" Time \"30\" Direction \"Off\""},
        {wide3.get(), "   -Toggle Wide Screen WideScreenMode \"FADE\" Time \"-1\" Direction \"On\""},
        {mode.get(), "   -Set Camera to CamMode \"\""},
        {mode3.get(), "   -Set Camera to CamMode \"Look\""},
        {holo.get(), "   -Set Holographic Mode Number \"4\""},
        {clip.get(), "   -Set near clip \"7\""},
        {clip2.get(), "   -Set near clip \"-2147483648\""},
        {rotate.get(), "   -Start Camera Rotation"},
        {end.get(), "   -Kill Script \"3\""},
        {start.get(), "   -Create Script \"3\" attached to AnyUnit \"all\" with ScriptId \"11\""},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.a->pcDescribe(), c.want);

    auto rot = Condition<cssCameraRotationCondition>(CONDITION_CAMERAROTATE);
    // Angles are kept in radians and described in degrees: 3.14159265 gives "180", and 0.5 times
    // 57.29578 gives "28.64789".
    rot->fXRot = 3.14159265f;
    rot->fYRot = 0.5f;
    auto zoom = Condition<cssCameraZoomCondition>(CONDITION_CAMERAZOOM);
    // The untouched zoom condition reads "Far", so this one is set to 0 to cover the other word.
    auto zoom0 = Condition<cssCameraZoomCondition>(CONDITION_CAMERAZOOM);
    zoom0->iView = 0;
    auto lookAt = Condition<cssLookAtShipCondition>(CONDITION_LOOKAT_SHIP);
    SET_UNIT(*lookAt, acUnit, "Blue Two");
    auto selected = Condition<cssSelectedShipsCondition>(CONDITION_SELECTED_SHIPS);
    selected->iShips = 3;
    SET_UNIT(*selected, acUnit, "LIGHT_FIGHTER");
    auto toggle = Condition<cssToggleViewCondition>(CONDITION_TOGGLEVIEW);
    toggle->iView = 0;
    auto toggle1 = Condition<cssToggleViewCondition>(CONDITION_TOGGLEVIEW);
    toggle1->iView = 1;
    auto time = Condition<cssScriptTimeCondition>(CONDITION_SCRIPT_TIME);
    time->iTime = 25;
    // Conditions have a base class of their own, so they cannot share the table type of the
    // actions.
    struct CondCase {
        cssTriggerCondition* c;
        const char* want;
    };
    auto detached = Condition<cssCameraDetachedCondition>(CONDITION_CAMERADETACHED);
    auto nav = Condition<cssNavOnCondition>(CONDITION_NAVON);
    const CondCase conds[] = {
        {detached.get(), "   -Camera is Dettached for Selection"},
        {rot.get(), "   -Camera XRotates \"180\" YRotates \"28.64789\""},
        {zoom.get(), "   -View is in Zoom \"Far\""},
        {zoom0.get(), "   -View is in Zoom \"Close\""},
        {lookAt.get(), "   -Look at AnyUnit \"Blue Two\""},
        {selected.get(), "   -Select Number \"3\" of AnyUnit \"LIGHT_FIGHTER\""},
        {toggle.get(), "   -View is in Mode \"3D\""},
        {toggle1.get(), "   -View is in Mode \"Map\""},
        {nav.get(), "   -Turn Waypoint Mode on"},
        {time.get(), "   - Script Playing has Time \"25\" remaining"},
    };
    for (const CondCase& c : conds) EXPECT_STREQ(c.c->pcDescribe(), c.want);
}

// --- The conditions ----------------------------------------------------------------------------------

TEST_F(CameraScripts, ConditionsReadTheView) {
    auto rot = Condition<cssCameraRotationCondition>(CONDITION_CAMERAROTATE);
    // Large rotations that still must not satisfy an untouched condition.
    view.fRotX = -50.0f;
    view.fRotY = 40.0f;
    EXPECT_FALSE(rot->bEvaluate(kViewerOwns));  // the defaults practically never hold
    rot->fXRot = 0.0f;
    rot->fYRot = 0.0f;
    view.fRotX = view.fRotY = 0.0f;
    EXPECT_TRUE(rot->bEvaluate(kViewerOwns));  // 0 and 0 hold at once
    // From here the limits are 1.0 and 0.5. A view at -1.0 and 0.4 fails on the second axis alone;
    // at -1.0 and -0.5 it holds. So the sign does not matter, reaching the limit is enough, and
    // both axes must reach it.
    rot->fXRot = 1.0f;
    rot->fYRot = 0.5f;
    view.fRotX = -1.0f;
    view.fRotY = 0.4f;
    EXPECT_FALSE(rot->bEvaluate(kViewerOwns));  // both at once
    view.fRotY = -0.5f;
    EXPECT_TRUE(rot->bEvaluate(kViewerOwns));

    auto zoom = Condition<cssCameraZoomCondition>(CONDITION_CAMERAZOOM);
    view.fRadius = 1000.0f;
    struct ZoomCase {
        int iView;
        float fDistance;
        bool want;
    };
    // The border is half the world radius, 500 here. View 0 (close) holds below it and view 1
    // (far) from 500 upward, so exactly 500 belongs to far. View 2 holds at no distance tried.
    const ZoomCase zooms[] = {{0, 499.0f, true}, {0, 500.0f, false}, {1, 500.0f, true},
                              {1, 499.0f, false}, {2, 10.0f, false}, {2, 5000.0f, false}};
    for (const ZoomCase& z : zooms) {
        zoom->iView = z.iView;
        view.fDistance = z.fDistance;
        EXPECT_EQ(zoom->bEvaluate(kViewerOwns), z.want) << z.iView << " " << z.fDistance;
    }

    auto detached = Condition<cssCameraDetachedCondition>(CONDITION_CAMERADETACHED);
    EXPECT_FALSE(detached->bEvaluate(kViewerOwns));
    // Detached is the opposite of the view following its selection, which is the recording view's
    // default.
    view.bFollow = false;
    EXPECT_TRUE(detached->bEvaluate(kViewerOwns));

    auto toggle = Condition<cssToggleViewCondition>(CONDITION_TOGGLEVIEW);
    struct ToggleCase {
        int iView;
        bool map, want;
    };
    // View 0 asks for the 3D view and 1 for the full map. Other numbers hold in neither of the
    // states tried, so -1 is not taken as "any view".
    const ToggleCase toggles[] = {{0, false, true}, {0, true, false}, {1, true, true},
                                  {1, false, false}, {2, false, false}, {-1, true, false}};
    for (const ToggleCase& t : toggles) {
        toggle->iView = t.iView;
        view.bMap = t.map;
        EXPECT_EQ(toggle->bEvaluate(kViewerOwns), t.want) << t.iView;
    }

    auto nav = Condition<cssNavOnCondition>(CONDITION_NAVON);
    EXPECT_FALSE(nav->bEvaluate(kViewerOwns));
    view.bWaypoints = true;
    EXPECT_TRUE(nav->bEvaluate(kViewerOwns));

    auto lookAt = Condition<cssLookAtShipCondition>(CONDITION_LOOKAT_SHIP);
    SET_UNIT(*lookAt, acUnit, "Blue Two");
    view.selection = {capital};
    EXPECT_FALSE(lookAt->bEvaluate(kViewerOwns));
    // The ship asked for comes second, so the condition has to search the whole selection and not
    // just look at its first body.
    view.selection = {capital, fighter};
    EXPECT_TRUE(lookAt->bEvaluate(kViewerOwns));
}

TEST_F(CameraScripts, SelectedShipsCountsMatchesInTheCandidateSet) {
    // Added with a 1 where the other fighters have a 0, and it must be counted all the same.
    cssShip* fighter3 = world.pAddShip(&model, &fighterType.type, 1, D3DVECTOR(300, 0, 0), D3DVECTOR(0, 0, 1));
    auto selected = Condition<cssSelectedShipsCondition>(CONDITION_SELECTED_SHIPS);
    SET_UNIT(*selected, acUnit, "LIGHT_FIGHTER");
    struct Case {
        int ships;
        std::vector<cssBodyTransform*> candidates;
        bool want;
    };
    // The number asked for is a minimum, with one match as the floor. Asking for 0 with no
    // candidates fails, while asking for -1 with one fighter holds. Bodies of other types neither
    // count nor get in the way.
    const Case cases[] = {
        {3, {fighter, fighter2, capital}, false},            // two matches of three
        {3, {capital, fighter, fighter2, fighter3}, true},   // three, among others
        {3, {fighter, fighter2}, false},                     // fewer bodies than asked
        {1, {capital}, false},
        {1, {capital, fighter}, true},
        {0, {}, false},                                      // at least one match is needed
        {-1, {fighter}, true},
    };
    for (const Case& c : cases) {
        selected->iShips = c.ships;
        view.candidates = c.candidates;
        EXPECT_EQ(selected->bEvaluate(kViewerOwns), c.want) << c.ships << " of " << c.candidates.size();
    }
    // The selection itself is not what counts.
    view.selection = {fighter, fighter2, fighter3};
    // The candidates are emptied while the selection still holds three matching fighters, so a
    // condition that read the selection would wrongly hold.
    view.candidates = {};
    selected->iShips = 1;
    EXPECT_FALSE(selected->bEvaluate(kViewerOwns));
}

TEST_F(CameraScripts, LocalConditionsNeverHoldInANetworkGame) {
    // These settings make the four conditions below hold outside a network game, so the later
    // false can come from nothing but the network flag.
    view.bFollow = false;
    view.bWaypoints = true;
    view.bMap = false;
    auto detached = Condition<cssCameraDetachedCondition>(CONDITION_CAMERADETACHED);
    auto nav = Condition<cssNavOnCondition>(CONDITION_NAVON);
    auto toggle = Condition<cssToggleViewCondition>(CONDITION_TOGGLEVIEW);
    toggle->iView = 0;
    auto rot = Condition<cssCameraRotationCondition>(CONDITION_CAMERAROTATE);
    // With both limits at 0 the rotation condition holds at the view's default rotation of 0.
    rot->fXRot = rot->fYRot = 0.0f;
    // The casts give the list one element type, since the four pointers belong to different
    // classes.
    for (cssTriggerCondition* c : {static_cast<cssTriggerCondition*>(detached.get()),
                                   static_cast<cssTriggerCondition*>(nav.get()),
                                   static_cast<cssTriggerCondition*>(toggle.get()),
                                   static_cast<cssTriggerCondition*>(rot.get())}) {
        // Evaluated as true first, then again with just this flag changed.
        lists.bNetwork = false;
        EXPECT_TRUE(c->bEvaluate(kViewerOwns)) << c->ConditionType;
        lists.bNetwork = true;
        EXPECT_FALSE(c->bEvaluate(kViewerOwns)) << c->ConditionType;
    }
}

// --- SCRIPT TIME ----------------------------------------------------------------------------------

// The triggers run before the movie script steps, and the step that brings
// the frame to the end frame minus one ends the playback: with commands up
// to frame 40 the triggers see the frames 0 .. 38 while it plays.
TEST(ScriptTime, EveryValueHoldsBeforeThePlaybackEnds) {
    struct Case {
        int frame, time;
        bool want;
    };
    const int end = 40;
    // With end 40, frames left are 40 minus the frame: at 35 five are left and time 5 holds, at 34
    // six are left and it does not. Times 0 and 1 hold from frame 38 on, like 2, because the
    // triggers see no later frame during playback. A negative time does not hold.
    const Case cases[] = {
        {38, 0, true},   {37, 0, false},  {38, 1, true},  {37, 1, false}, {38, 2, true},
        {37, 2, false},  {35, 5, true},   {34, 5, false}, {0, 40, true},  {0, 39, false},
        {38, -1, false}, {40, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Script_bScriptTimeHolds(end, c.frame, c.time), c.want) << c.frame << " " << c.time;
}

TEST(ScriptTime, HoldsOnlyWhileAScriptPlaysUpToItsLastPass) {
    // The global is pointed at a local script for this test, so the old pointer is kept and put
    // back at the end.
    cssMovieScript* old = g_pMovieScript;
    cssMovieScript script;
    g_pMovieScript = &script;
    auto time = Condition<cssScriptTimeCondition>(CONDITION_SCRIPT_TIME);
    // Time 0 is the hard case: by plain subtraction it would need frame 40, which the triggers do
    // not see while the script plays.
    time->iTime = 0;
    script.iEndFrame = 40;
    // Walk the frames the triggers see while it plays, as the world update runs them.
    int heldAt = -1, held = 0;
    script.iState = kMovieScriptPlaying;
    // The break below ends the walk, not the loop bound: after the pass at 38 the step would reach
    // 39, which is the end frame minus one.
    for (int frame = 0; frame < 40; ++frame) {
        script.iCurrentFrame = frame;
        if (time->bEvaluate(kViewerOwns)) {
            heldAt = frame;
            ++held;
        }
        // The step after the pass: the playback ends when the frame reaches 39.
        if (frame + 1 >= script.iEndFrame - 1) break;
    }
    EXPECT_EQ(heldAt, 38);
    // Held once means that the condition fires on the last pass and on no earlier one.
    EXPECT_EQ(held, 1);
    // Idle or recording: never.
    for (int state : {0, 1}) {
        script.iState = state;
        // Past frame 38, so the frame alone would satisfy time 0 and the state has to be what
        // makes the condition fail.
        script.iCurrentFrame = 39;
        EXPECT_FALSE(time->bEvaluate(kViewerOwns)) << state;
    }
    script.iState = 0;
    // The local script is destroyed when the test returns, so the global must not keep pointing at
    // it.
    g_pMovieScript = old;
}

}  // namespace
