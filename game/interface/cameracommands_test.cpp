// The script camera commands on the player camera: the glide toward a body
// and to a kept view (progress, ease, the update it ends on, the distance
// that stands for 2.2 times the radius), the chase, the circle (its
// direction and end), their saved records in both forms, their rows in the
// registry with the interface installed, and that they never reach the game
// random stream or the world checksum.
#include "game/interface/cameracommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

#include "game/behaviour/commandsabove.h"
#include "game/behaviour/recipes.h"
#include "game/foundation/matrix.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/interface/interface.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai_pools.h"
#include "game/scene/motion/transformai_registry.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"

namespace {

float fGap(const D3DVECTOR& a, const D3DVECTOR& b) { return Magnitude(a - b); }

// The fixture puts a 10-radius rock 500 units along x and a 20-radius body elsewhere, with the
// camera at (0, 0, -1000), so the rock is about 1118 units from the eye. Members are destroyed in
// reverse order, so the interface manager goes before the world whose bodies its camera may still
// refer to.
class CameraCommands : public ::testing::Test {
protected:
    WorldHarness world{2};
    // Being a member, the scope is open before the constructor body runs, so the camera classes
    // are installed inside it.
    qel::Installed<CommandClassesAbove>::Scope classesScope{nullptr};
    std::unique_ptr<CUIManager> ui = std::make_unique<CUIManager>();
    // The initialiser reads the global before the constructor body replaces it, which is what lets
    // the destructor put the earlier manager back.
    CUIManager* pOldManager = g_pUIManager;
    cssBody* rock = nullptr;
    cssBody* other = nullptr;
    CUICamera& camera() { return ui->m_Camera; }

    CameraCommands() {
        UI_vInstallCameraCommands();
        g_pUIManager = ui.get();
        rock = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(500, 0, 0));
        other = world.pAddMarker(TRANSFORMTYPE_BODY, 20.0f, D3DVECTOR(-300, 0, 400));
        camera().vPlace(D3DVECTOR(0, 0, -1000), D3DVECTOR(0, 0, 0));
    }
    // The camera drops its missions first, while the manager and the bodies they aim at still
    // exist. The pause flag is a global that some tests change, so it goes back to 0 for the next
    // one.
    ~CameraCommands() override {
        camera().vClearMissions(true);
        g_pUIManager = pOldManager;
        g_Settings.bPause = 0;
        world.vClear();
    }
    // The command at the head of the camera's queue.
    template <class C>
    C* pHead() {
        // The cast yields null when the head is a command of another class, so a non-null result
        // also confirms which class the mission built.
        return dynamic_cast<C*>(camera().pGetCurrentCommand());
    }
    // Updates of the view until the camera is free again (at most `most`).
    int iRunUntilFree(int most) {
        // The count includes the update that frees the camera. A command that never ends returns
        // `most`, so a comparison with a smaller expected number fails instead of looping forever.
        int updates = 0;
        while (camera().bScripted() && updates < most) {
            ui->vStepView();
            ++updates;
        }
        return updates;
    }
    cssCommandCameraSet* pGlideToBody(cssWorldTransform* body, int32_t distance, int32_t frames) {
        camera().prGiveMission(MISSION_CAMERA_SET, body, cssTargetArg::Int(distance), cssTargetArg::Int(frames));
        return pHead<cssCommandCameraSet>();
    }
    // With a view the arguments move up: the view takes the place of the body, the number of
    // updates comes second and the third stays empty. The distance is not passed, because the view
    // has its own position.
    cssCommandCameraSet* pGlideToView(const CUICameraShot& shot, int32_t frames) {
        camera().prGiveMission(MISSION_CAMERA_SET, cssTargetArg::CameraShot(&shot), cssTargetArg::Int(frames), {});
        return pHead<cssCommandCameraSet>();
    }
};

// --- The glide ------------------------------------------------------------------------------------

TEST_F(CameraCommands, AGlideTowardABodyOfDistanceOneStopsAtTwoPointTwoRadiiOnItsLastUpdate) {
    cssCommandCameraSet* set = pGlideToBody(rock, 1, 10);
    ASSERT_NE(set, nullptr);
    EXPECT_FLOAT_EQ(set->dstDist, 22.0f);  // 2.2 x the radius of 10
    EXPECT_EQ(set->bEase, 1);
    const D3DVECTOR start = camera().rViewEye;
    // The expected end lies on the line from the rock back to the start, 22 units out. The offset
    // (-500, 0, -1000) has length 1118.03, so the point is about (490.2, 0, -19.7).
    const D3DVECTOR end = rock->TranslationVector + (start - rock->TranslationVector) / fGap(start, rock->TranslationVector) * 22.0f;
    // Only nine of the ten updates run here, because the loop reads fields of the command and the
    // tenth update ends it.
    for (int update = 1; update <= 9; ++update) {
        ui->vStepView();
        ASSERT_EQ(pHead<cssCommandCameraSet>(), set) << update;
        EXPECT_NEAR(set->fPosT, update / 10.0f, 1e-5f) << update;
        // A straight glide: the eased parameter t, then 1 - (1 - t)^2 of the way.
        const float t = fEaseInOut(set->fPosT);
        // The straight path slows toward its end even without the ease: a t of 0.5 is already 0.75
        // of the way.
        const float way = 1.0f - (1.0f - t) * (1.0f - t);
        const D3DVECTOR expected = start + (end - start) * way;
        EXPECT_LT(fGap(camera().rViewEye, expected), 0.05f) << update;
    }
    ui->vStepView();
    EXPECT_FALSE(camera().bScripted());
    EXPECT_NEAR(fGap(camera().rViewEye, rock->TranslationVector), 22.0f, 0.01f);
    EXPECT_EQ(camera().iMode, CAMERA_MODE_WORLD);
    // It looks at the body, which is the focus the camera follows.
    const D3DVECTOR toRock = rock->TranslationVector - camera().rViewEye;
    // Dividing by the length of the offset leaves the cosine of the angle between the view
    // direction and the body; 0.9999 allows a little under one degree.
    EXPECT_GT(fDotProduct(camera().rForward(), toRock) / Magnitude(toRock), 0.9999f);
    EXPECT_EQ(ui->FocusSet(), std::vector<cssBodyTransform*>{rock});
    EXPECT_EQ(ui->m_bFollowsSelection, 1);
    EXPECT_LT(fGap(camera().rViewLook, rock->TranslationVector), 0.05f);
}

TEST_F(CameraCommands, AnEasedGlideStartsSlowerThanAPlainOneAndBothEndTogether) {
    D3DVECTOR eased(0, 0, 0), plain(0, 0, 0);
    for (int32_t ease : {1, 0}) {
        // Both passes must leave from the same point, since the first one ends 100 units from the
        // rock and the distances travelled are compared afterwards.
        camera().vPlace(D3DVECTOR(0, 0, -1000), D3DVECTOR(0, 0, 0));
        cssCommandCameraSet* set = pGlideToBody(rock, 100, 10);
        ASSERT_NE(set, nullptr);
        // The flag has to be written before the first update, or part of the glide would already
        // have run with the other setting.
        set->bEase = ease;  // the player command writes it into the new mission's command
        ui->vStepView();
        ui->vStepView();
        (ease ? eased : plain) = camera().rViewEye;
        // Two of the ten updates were taken above to sample the position, so eight remain with or
        // without the ease.
        EXPECT_EQ(iRunUntilFree(100), 8) << ease;
        EXPECT_NEAR(fGap(camera().rViewEye, rock->TranslationVector), 100.0f, 0.01f) << ease;
    }
    const D3DVECTOR start(0, 0, -1000);
    // Both samples were taken after two updates, so the one nearer the start belongs to the slower
    // beginning.
    EXPECT_LT(fGap(eased, start), fGap(plain, start));
}

TEST_F(CameraCommands, AGlideOfNUpdatesEndsOnItsNthWhateverN) {
    // Sums of n steps of 1/n fall short of 1 for 12, 19, 23, 47, ... .
    for (int32_t frames : {1, 2, 10, 12, 19, 23, 47, 99}) {
        camera().vPlace(D3DVECTOR(0, 0, -1000), D3DVECTOR(0, 0, 0));
        ASSERT_NE(pGlideToBody(rock, 100, frames), nullptr);
        // The limit of 1000 is far above the longest glide, so an overrun shows as a wrong count:
        // a glide of 12 that waited for its sum of steps to reach 1 would report 13.
        EXPECT_EQ(iRunUntilFree(1000), frames);
    }
}

TEST_F(CameraCommands, ABentGlidePassesBesideTheStraightLineAndEndsAtItsDistance) {
    cssCommandCameraSet* set = pGlideToBody(rock, 100, 20);
    ASSERT_NE(set, nullptr);
    // The bend is set on the command after the mission is given. Eye and rock are both at height
    // 0, so height during the glide can come only from this value.
    set->midVDist = 300.0f;
    float highest = 0.0f;
    for (int update = 0; update < 20 && camera().bScripted(); ++update) {
        ui->vStepView();
        // The absolute value accepts a bend to either side, up or down.
        highest = std::max(highest, std::fabs(camera().rViewEye.y));
    }
    EXPECT_FALSE(camera().bScripted());
    EXPECT_GT(highest, 100.0f);  // the straight line stays at height 0
    EXPECT_NEAR(fGap(camera().rViewEye, rock->TranslationVector), 100.0f, 0.05f);
}

TEST_F(CameraCommands, AGlideToAViewTurnsInSixtyPercentMovesInAllAndPutsTheExactViewBack) {
    CUICameraShot shot;
    shot.iMode = CAMERA_MODE_FREE;
    shot.rPosition = D3DVECTOR(200, 50, 300);
    shot.rAngles = D3DVECTOR(0.2f, 1.0f, 0.0f);
    shot.fFOV = 0.9f;
    shot.rLookAt = D3DVECTOR(0, 0, 0);
    cssCommandCameraSet* set = pGlideToView(shot, 10);
    ASSERT_NE(set, nullptr);
    int turnedAt = -1;
    for (int update = 1; update <= 9; ++update) {
        ui->vStepView();
        // Only the first update with the rotation complete is kept, while the position must still
        // be short of 1 on each of the nine updates.
        if (turnedAt < 0 && set->fRotT >= 1.0f) turnedAt = update;
        EXPECT_LT(set->fPosT, 1.0f);
    }
    EXPECT_EQ(turnedAt, 6);  // ceil(0.6 x 10)
    ui->vStepView();
    EXPECT_FALSE(camera().bScripted());
    // The position is compared exactly, so the last update has to put the kept value in place; a
    // sum of steps that merely came close would fail. The angles are allowed a small rounding
    // error.
    EXPECT_EQ(camera().rViewEye, shot.rPosition);
    EXPECT_NEAR(camera().RotationVector.x, 0.2f, 1e-4f);
    EXPECT_NEAR(camera().RotationVector.y, 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(camera().fFOV, 0.9f);
    EXPECT_EQ(ui->m_bFollowsSelection, 0);  // a view without bodies follows nothing
}

TEST_F(CameraCommands, AGlideToAFollowingViewEndsInItsModeAroundTheBodiesThatStillExist) {
    CUICameraShot shot;
    shot.iMode = CAMERA_MODE_WORLD;
    shot.bFollow = 1;
    shot.rPosition = D3DVECTOR(500, 0, -200);
    shot.rLookAt = D3DVECTOR(500, 0, 0);  // 200 short of the rock
    shot.aiBodies = {rock->iBodyTransformId, 987654};  // the second no longer exists
    ui->vSetSelection({rock});
    // The focus starts on a different body than the view names, so finding the rock there
    // afterwards proves that the glide changed it.
    ui->vSetFocusSet({other});
    cssCommandCameraSet* set = pGlideToView(shot, 12);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(iRunUntilFree(100), 12);
    EXPECT_EQ(camera().iMode, CAMERA_MODE_WORLD);
    EXPECT_EQ(ui->FocusSet(), std::vector<cssBodyTransform*>{rock});
    EXPECT_EQ(ui->m_bFollowsSelection, 1);
    // The view's eye (500, 0, -200) is 200 units from the rock's centre, and that gap has to
    // survive the change to following the body.
    EXPECT_NEAR(fGap(camera().rViewEye, rock->TranslationVector), 200.0f, 0.05f);
}

TEST_F(CameraCommands, AStickingGlideSelectsTheBodyAndAGlideToAGoneBodyEnds) {
    camera().prGiveMission(MISSION_CAMERA_SET, rock, cssTargetArg::Int(100), cssTargetArg::Int(5));
    // The flag is set before the first update, and one update is enough for the selection to hold
    // the rock.
    pHead<cssCommandCameraSet>()->bStick = 1;
    ui->vStepView();
    EXPECT_EQ(ui->Selection(), std::vector<cssBodyTransform*>{rock});
    // This glide would last 50 updates, so a camera that is free after the single update below was
    // released by the loss of the body and not by reaching the end.
    pGlideToBody(other, 100, 50);
    other->bDestroy(0);
    world.vTick();
    ui->vStepView();
    EXPECT_FALSE(camera().bScripted());
}

TEST_F(CameraCommands, AStoppedGameHoldsTheGlideWhereItIs) {
    cssCommandCameraSet* set = pGlideToBody(rock, 100, 10);
    ui->vStepView();
    const float progress = set->fPosT;
    g_Settings.bPause = 1;
    for (int i = 0; i < 5; ++i) ui->vStepView();
    // Exact equality is meant here: five updates during the stop may not add even a fraction of a
    // step.
    EXPECT_EQ(set->fPosT, progress);
    g_Settings.bPause = 4;  // the pause of a script: the glide goes on
    ui->vStepView();
    EXPECT_GT(set->fPosT, progress);
}

// --- The chase and the circle -------------------------------------------------------------------------

TEST_F(CameraCommands, AChaseClosesToItsDistanceBehindTheBodyAndEndsWhenTheBodyGoes) {
    camera().prGiveMission(MISSION_CAMERA_TRACK);
    auto* track = pHead<cssCommandCameraTrack>();
    ASSERT_NE(track, nullptr);
    // The chase is given without arguments, so its body, distance and factors are filled in by
    // hand before the first update.
    track->prTarget.vSet(rock);
    track->fTrackDist = 150.0f;
    track->fMoveFactor = 0.5f;
    track->fTurnFactor = 0.5f;
    // The flag is raised first so that the check for 0 below shows the chase clearing it.
    ui->m_bFollowsSelection = 1;
    // The eye starts about 1118 units away and has to settle at 150, so these 40 updates must
    // close some 968 units and then hold the distance.
    for (int i = 0; i < 40; ++i) ui->vStepView();
    EXPECT_TRUE(camera().bScripted());  // a chase never ends by itself
    EXPECT_NEAR(fGap(camera().rViewEye, rock->TranslationVector), 150.0f, 0.5f);
    const D3DVECTOR toRock = rock->TranslationVector - camera().rViewEye;
    EXPECT_GT(fDotProduct(camera().rForward(), toRock) / Magnitude(toRock), 0.999f);
    EXPECT_EQ(ui->m_bFollowsSelection, 0);
    rock->bDestroy(0);
    world.vTick();
    ui->vStepView();
    EXPECT_FALSE(camera().bScripted());
}

TEST_F(CameraCommands, CirclesOfOppositeStepsTurnOppositeWaysAndEndOnTheFortySixthUpdate) {
    D3DVECTOR ends[2];
    for (int i = 0; i < 2; ++i) {
        const float step = i == 0 ? 2.0f : -2.0f;
        // The eye starts 400 units from the rock with the same x, so quarter turns in opposite
        // directions end on opposite sides in x. The end distance of 300 makes the circle draw in
        // while it turns.
        camera().vPlace(D3DVECTOR(500, 0, -400), rock->TranslationVector);
        camera().prGiveMission(MISSION_CAMERA_ORBIT);
        auto* orbit = pHead<cssCommandCameraOrbit>();
        ASSERT_NE(orbit, nullptr);
        orbit->prTarget.vSet(rock);
        orbit->fTotalAngle = 90.0f;
        orbit->fStepAngle = step;
        orbit->fEndDist = 300.0f;
        // A total of 90 degrees in steps of 2 takes 45 updates of turning, and the camera is freed
        // on the one after, the 46th.
        EXPECT_EQ(iRunUntilFree(1000), 46) << step;
        EXPECT_EQ(camera().iMode, CAMERA_MODE_WORLD);
        EXPECT_EQ(ui->FocusSet(), std::vector<cssBodyTransform*>{rock});
        EXPECT_NEAR(fGap(camera().rViewEye, rock->TranslationVector), 300.0f, 2.0f) << step;
        EXPECT_NEAR(camera().rViewEye.y, 0.0f, 1e-3f);  // about the vertical through the body
        // The end is stored relative to the rock. In world coordinates the two x values would be
        // near 200 and 800, both positive, and the sign test below would say nothing.
        ends[i] = camera().rViewEye - rock->TranslationVector;
    }
    // Seen from above, one ends left of the start and the other right.
    EXPECT_LT(ends[0].x * ends[1].x, 0.0f);
}

TEST_F(CameraCommands, ACircleHoldsWhileTheGameStopsEvenForAScript) {
    camera().prGiveMission(MISSION_CAMERA_ORBIT);
    auto* orbit = pHead<cssCommandCameraOrbit>();
    orbit->prTarget.vSet(rock);
    orbit->fTotalAngle = 90.0f;
    orbit->fStepAngle = 2.0f;
    ui->vStepView();
    // This is the value under which a glide goes on; the circle has to stand still under it too.
    g_Settings.bPause = 4;
    const float turned = orbit->fTurned;
    for (int i = 0; i < 5; ++i) ui->vStepView();
    EXPECT_EQ(orbit->fTurned, turned);
}

// --- Saved records ------------------------------------------------------------------------------------

std::string sSavedQueue(const cssTransformAI& t, bool compact) {
    cssStream s(1 << 14);
    // The flag picks the form: compact, or 0 for the text form. Loading has to name the same form
    // and the same separators as the save.
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    t.vSaveMissions(s);
    EXPECT_FALSE(s.bFailed());
    return sStreamWritten(s);
}
bool bLoadQueue(cssTransformAI& t, const std::string& data, bool compact) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    return t.bLoadMissions(s, true);
}

TEST_F(CameraCommands, EveryCameraCommandGoesRoundTheSaveByteForByteInBothForms) {
    CUICameraShot shot;
    shot.iMode = 4;
    shot.rPosition = D3DVECTOR(1, 2, 3);
    shot.rAngles = D3DVECTOR(0.5f, 0.25f, 0);
    shot.fFOV = 0.75f;
    shot.bFollow = 1;
    shot.rLookAt = D3DVECTOR(4, 5, 6);
    shot.aiBodies = {rock->iBodyTransformId, other->iBodyTransformId};
    struct Case {
        const char* what;
        std::function<void()> give;
    };
    // The lambdas hold `shot` by reference and run later in the loop, so it has to live as long as
    // the table. The first two also change a field by hand, so that the record carries more than
    // the mission's arguments.
    const Case cases[] = {
        {"body", [&] { pGlideToBody(rock, 1, 30)->midHDist = 12.5f; }},
        {"view", [&] { pGlideToView(shot, 40)->bStick = 1; }},
        {"track", [&] { camera().prGiveMission(MISSION_CAMERA_TRACK); }},
        {"orbit", [&] { camera().prGiveMission(MISSION_CAMERA_ORBIT); }},
    };
    for (const Case& c : cases) {
        // The queue is emptied so that a record contains just the command of its own case.
        camera().vClearMissions(true);
        c.give();
        for (bool compact : {false, true}) {
            const std::string data = sSavedQueue(camera(), compact);
            ASSERT_TRUE(bLoadQueue(camera(), data, compact)) << c.what << " " << compact;
            // The second save would be longer than the first if loading added to the queue instead
            // of replacing it. The compact pass starts from the queue that the text pass loaded,
            // so a loss in one form is not hidden by a fresh command.
            EXPECT_EQ(sSavedQueue(camera(), compact), data) << c.what << " " << compact;
        }
    }
    // The loaded glides: the body held again, the view a copy of its own.
    camera().vClearMissions(true);
    // Equal bytes cannot reveal a field that is neither written nor read, so the loaded commands
    // are checked field by field as well.
    pGlideToBody(rock, 1, 30);
    ASSERT_TRUE(bLoadQueue(camera(), sSavedQueue(camera(), false), false));
    cssCommandCameraSet* body = pHead<cssCommandCameraSet>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->prGetTarget(), rock);
    // The record keeps the distance already worked out, 22, and loading must not treat it as the 1
    // that was given.
    EXPECT_FLOAT_EQ(body->dstDist, 22.0f);
    EXPECT_EQ(body->numFrames, 30);
    camera().vClearMissions(true);
    pGlideToView(shot, 40);
    ASSERT_TRUE(bLoadQueue(camera(), sSavedQueue(camera(), true), true));
    cssCommandCameraSet* view = pHead<cssCommandCameraSet>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->prShot, nullptr);
    EXPECT_EQ(view->prShot->aiBodies, shot.aiBodies);
    EXPECT_EQ(view->prShot->rLookAt, shot.rLookAt);
    EXPECT_EQ(view->prShot->bFollow, 1);
}

TEST_F(CameraCommands, TheTextFormCarriesTheLabelsAndALoadedChaseOrCircleEndsAtOnce) {
    pGlideToBody(rock, 1, 30);
    std::string text;
    {
        cssStream s(1 << 12);
        s.bOpen(0, nullptr, STREAM_SEPARATORS);
        // The command is saved directly, without the queue around it, so the text begins with the
        // command's own record.
        pHead<cssCommandCameraSet>()->vSave(s);
        text = sStreamWritten(s);
    }
    size_t at = 0;
    for (const char* label : {" Settings: ", " dstBody: ", " dstDist: ", " dstBodyOffset: ", " numFrames: ",
                              " midHDist", " midVDist"}) {
        const size_t found = text.find(label, at);
        ASSERT_NE(found, std::string::npos) << label << " in " << text;
        // The next search starts from this label, so the loop checks the order of the labels as
        // well as their presence.
        at = found;
    }
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with a line holding just 1.
    EXPECT_EQ(text.rfind("1\n", 0), 0u) << text;
    // A chase or a circle saves nothing: loaded, it has no body and ends.
    for (int32_t mission : {int32_t{MISSION_CAMERA_TRACK}, int32_t{MISSION_CAMERA_ORBIT}}) {
        camera().vClearMissions(true);
        camera().prGiveMission(mission);
        auto* c = camera().pGetCurrentCommand();
        ASSERT_NE(c, nullptr);
        // Only the cast that fits the mission's class is non-null. The target is set before
        // saving, so the null target after loading shows that it was not stored.
        if (auto* t = dynamic_cast<cssCommandCameraTrack*>(c)) t->prTarget.vSet(rock);
        if (auto* o = dynamic_cast<cssCommandCameraOrbit*>(c)) o->prTarget.vSet(rock);
        ASSERT_TRUE(bLoadQueue(camera(), sSavedQueue(camera(), false), false));
        EXPECT_EQ(camera().pGetCurrentCommand()->prGetTarget(), nullptr);
        ui->vStepView();
        EXPECT_FALSE(camera().bScripted()) << pcMissionName(mission);
    }
}

TEST(CameraShotStream, OlderViewsLoadAndABadCountIsRefused) {
    CUICameraShot shot;
    shot.iMode = 2;
    shot.rPosition = D3DVECTOR(1, 2, 3);
    shot.bFollow = 1;
    shot.rLookAt = D3DVECTOR(7, 8, 9);
    // These are plain numbers with no bodies behind them, and this test sets up no world; reading
    // has to return the ids without looking them up.
    shot.aiBodies = {11, 12};
    for (bool compact : {false, true}) {
        cssStream s(1 << 12);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        UI_vWriteCameraShot(shot, s);
        const std::string data = sStreamWritten(s);
        cssStream r(16);
        r.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        CUICameraShot read;
        ASSERT_TRUE(UI_bReadCameraShot(r, read)) << compact;
        EXPECT_EQ(read.aiBodies, shot.aiBodies);
        EXPECT_EQ(read.rLookAt, shot.rLookAt);
        EXPECT_EQ(read.iMode, 2);
    }
    // Version 1: no follow flag and look point, the bodies as references.
    for (bool compact : {false, true}) {
        cssStream w(1 << 12);
        w.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        // The old record is written by hand: the version, the label, the mode, the position, the
        // angles, the field of view and then the count of 2, which must match the references
        // written by the loop below.
        w << int32_t{1} << "\n" << "\n Camera: \n" << int32_t{4} << " " << D3DVECTOR(1, 2, 3) << " "
          << D3DVECTOR(0, 0, 0) << " " << 0.5f << " " << int32_t{2} << " ";
        for (int32_t id : {31, 32}) w << cssObjectRef{9, id} << "\n";
        const std::string v1 = sStreamWritten(w);
        cssStream r(16);
        r.bOpenBuffer(compact ? STREAM_COMPACT : 0, v1.data(), v1.size(), STREAM_SEPARATORS);
        CUICameraShot old;
        ASSERT_TRUE(UI_bReadCameraShot(r, old)) << v1;
        // Only the id of each reference reaches the view; the other number in it is dropped.
        EXPECT_EQ(old.aiBodies, (std::vector<int32_t>{31, 32}));
        EXPECT_EQ(old.bFollow, 0);
        EXPECT_EQ(old.rPosition, D3DVECTOR(1, 2, 3));
    }
    // A count out of range is refused and the view stays as it was.
    cssStream w(1 << 12);
    w.bOpen(0, nullptr, STREAM_SEPARATORS);
    // The count of -3 stands where the old record has its 2, followed by the follow flag and the
    // look point that a later version carries.
    w << int32_t{3} << "\n" << "\n Camera: \n" << int32_t{4} << " " << D3DVECTOR(1, 2, 3) << " "
      << D3DVECTOR(0, 0, 0) << " " << 0.5f << " " << int32_t{-3} << " " << int32_t{1} << D3DVECTOR(0, 0, 0);
    const std::string bad = sStreamWritten(w);
    cssStream b(16);
    b.bOpenBuffer(0, bad.data(), bad.size(), STREAM_SEPARATORS);
    // The target starts as a filled view, so bodies cleared or replaced before the refusal would
    // show.
    CUICameraShot kept = shot;
    EXPECT_FALSE(UI_bReadCameraShot(b, kept));
    EXPECT_EQ(kept.aiBodies, shot.aiBodies);
}

// --- Rows, recipes, and what they never touch ---------------------------------------------------------------

TEST_F(CameraCommands, WithTheInterfaceTheRegistryHoldsNoPlaceholderAndTheOrdersBuildTheCameraClasses) {
    // The names are gathered into strings rather than checked one by one, so a failure lists the
    // rows concerned together.
    std::string placeholders, classless;
    for (int t = 0; t < COMMAND_TYPE_COUNT; ++t) {
        const CommandRow& r = *pCommandRow(t);
        // A row's position in the table has to equal its own type, since the lookup goes by
        // command type.
        EXPECT_EQ(r.iType, t);
        if (r.eRecord == SavedRecord::Placeholder) placeholders += std::string(r.pcName) + " ";
        if (r.eRecord == SavedRecord::None) classless += std::string(r.pcName) + " ";
    }
    EXPECT_EQ(placeholders, "");
    EXPECT_EQ(classless, "COMMAND_CAMERA_MOVE COMMAND_PARK ");
    struct Row {
        int32_t command, order, pool;
        const char* cls;
    };
    const Row rows[] = {
        {COMMAND_CAMERA_SET, ORDER_CAMERA_SET, POOL_CAMERA_SET, "cssCommandCameraSet"},
        {COMMAND_CAMERA_TRACK, ORDER_CAMERA_TRACK, POOL_CAMERA_TRACK, "cssCommandCameraTrack"},
        {COMMAND_CAMERA_ORBIT, ORDER_CAMERA_ORBIT, POOL_CAMERA_ORBIT, "cssCommandCameraOrbit"},
    };
    for (const Row& row : rows) {
        const CommandRow& r = *pCommandRow(row.command);
        EXPECT_STREQ(r.pcClass, row.cls);
        EXPECT_STREQ(r.pcName, pcCommandName(row.command));
        EXPECT_EQ(r.iPool, row.pool);
        EXPECT_EQ(r.eRecord, SavedRecord::Own);
        cssOrder holder(row.order);
        cssCommand* loaded = r.pMake(row.command, 1, 0, holder);
        // The same command is made a second way, through its order, to show that loading a record
        // and giving an order arrive at the same class.
        cssOrder* made = Behaviour_prMakeOrder(row.order, rock, cssTargetArg::Int(100), cssTargetArg::Int(5), &camera());
        ASSERT_EQ(made->commands.size(), 1u) << row.cls;
        // Applied to the objects and not to the pointers, typeid gives the class that was really
        // built.
        EXPECT_EQ(typeid(*made->commands.ptr(0)), typeid(*loaded)) << row.cls;
        EXPECT_EQ(made->commands.ptr(0)->iType, row.command);
        delete loaded;
        vDestroyEntry(made);
        // A command goes back to its row's pool.
        vCreateItemServers();
        // Both earlier commands are gone before the pools are created, so the single entry counted
        // next is the one deleted here. The pools are torn down again for each row, which starts
        // the next count from nothing.
        delete r.pMake(row.command, 1, 0, holder);
        EXPECT_EQ(apItemServers[row.pool]->iCount, 1) << row.cls;
        vDestroyItemServers();
    }
}

TEST_F(CameraCommands, TheCameraNeverDrawsFromTheGameStreamNorMovesTheWorldChecksum) {
    // Every update of the camera's commands (a glide, a circle, a chase),
    // between world ticks: the game stream and the world's checksum stay
    // as the tick left them.
    pGlideToBody(rock, 1, 8);
    int stepped = 0;
    for (int i = 0; i < 60; ++i) {
        // The glide of 8 updates is over by step 7, so the circle at 10 and the chase at 40 each
        // start on a free camera.
        if (i == 10 || i == 40) {
            camera().prGiveMission(i == 10 ? MISSION_CAMERA_ORBIT : MISSION_CAMERA_TRACK);
            cssCommand* c = camera().pGetCurrentCommand();
            if (auto* o = dynamic_cast<cssCommandCameraOrbit*>(c)) {
                o->prTarget.vSet(rock);
                o->fTotalAngle = 20.0f;
                o->fStepAngle = 2.0f;
            }
            if (auto* t = dynamic_cast<cssCommandCameraTrack*>(c)) {
                t->prTarget.vSet(rock);
                t->fTrackDist = 100.0f;
                t->fMoveFactor = t->fTurnFactor = 0.3f;
            }
        }
        world.vTick();
        // The values are taken after the tick and before the view's update, so a difference
        // afterwards can come only from the camera.
        const uint64_t sum = WorldHarness::ComputeChecksum();
        const int32_t stream = GameRandomState;
        const int draws = iGetRandomCallCount();
        // This is asked before the update, because the last update of a command frees the camera
        // and would otherwise go uncounted.
        if (camera().bScripted()) ++stepped;
        ui->vStepView();
        EXPECT_EQ(WorldHarness::ComputeChecksum(), sum) << i;
        EXPECT_EQ(GameRandomState, stream) << i;
        EXPECT_EQ(iGetRandomCallCount(), draws) << i;
    }
    // The count guards against an empty pass: 8 updates of the glide, 20 / 2 + 1 = 11 of the
    // circle and steps 40 to 59 of the chase make 39 in which a command really ran.
    EXPECT_EQ(stepped, 8 + 11 + 20);  // the glide, the circle of 20 degrees, the chase
}

}  // namespace
