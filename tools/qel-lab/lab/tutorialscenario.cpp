#include "tools/qel-lab/lab/tutorialscenario.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/interface/interface.h"
#include "game/players/playertable.h"
#include "game/scripting/interfaceservices.h"
#include "game/scripting/scriptclass_testing.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/unitmatch.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "game/world/world.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labview.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

// When the player presses "Next" (the ticks before which the scenario
// presses it), how long the second box stays, and the switches the script
// counts its steps and the late trigger with.
constexpr int kFirstPress = 30;
constexpr int kEarlyPress = 60;  // the second box offers no "Next"
constexpr int kAutoClose = 60;
constexpr int kLastPress = 150;
constexpr int kIdlePress = 200;  // no box is shown
constexpr int kStepSwitch = 0;
constexpr int kLateSwitch = 1;
constexpr int kCameraSwitch = 2;
constexpr int kBuildIcon = 4;

// The camera lesson: the player drags the mouse over these ticks (each step
// 20 pixels across and 4 down on a 1024 by 768 screen), and pulls the camera
// back at kZoomOutAt; the rotation asked for, the world's radius the zoom is
// measured against, the letterbox's black passage, the glide to the
// destroyer and the fade the last close starts.
constexpr int kDragFrom = 40, kDragTo = 60;
constexpr int kDragX = 20, kDragY = 4;
constexpr float kTurnX = 1.0f, kTurnY = 0.1f;
constexpr int kZoomOutAt = 110;
constexpr float kWorldRadius = 6000.0f;
constexpr int kLetterboxBlack = 20;
constexpr int kGlideDistance = 260, kGlideFrames = 50;
constexpr int kFadeTime = 30, kFadeDelay = 10;
const D3DVECTOR kCloseEye(0.0f, 600.0f, -1500.0f), kFarEye(0.0f, 2500.0f, -5200.0f), kLookAt(0.0f, 0.0f, -200.0f);

const char kWelcome[] = "Welcome, Commander. Press Next when you are ready.";
const char kWatch[] = "Watch the fleet. This message closes by itself.";
const char kBuild[] = "The build screen is open. Press Next to finish.";

// A trigger at its step that also waits for the box to close.
void vAddStep(const char* label, int step, const std::vector<cssTriggerAction*>& actions) {
    pAppendNewTrigger(TriggerList, label, {kLabHuman}, {pSwitchAt(kStepSwitch, step), pBoxClosed()}, actions);
}

// The interface events fired so far, as the stand-in recorded them.
int iFiredEvents() {
    int n = 0;
    for (const std::string& call : InterfaceScreensStandinLog.calls) n += call == "event 3";
    return n;
}

// The lesson: the welcome box with "Next"; its close shows a box that closes
// by itself; that close enables the build icon, opens the build screen and
// shows the last box; a trigger listed after the steps waits for any close
// and so only gets the third one, which also ends the tutorial mode.
void vBuildLesson() {
    auto* mode = Lab_pAction<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    mode->iMode = 1;
    Lab_vAddTrigger("welcome", kLabHuman, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                    {mode, pInterfaceItem(0, kBuildIcon, 0), pTutorialBox(kWelcome, 1, 0),
                     Lab_pAction<cssSetNextTutorialAction>(ACTION_SET_NEXT_TUTRIAL), pSetSwitch(kStepSwitch, 1)});

    vAddStep("watch", 1,
             {pTutorialBox(kWatch, 0, kAutoClose), Lab_pAction<cssStartCameraRotateAction>(ACTION_START_ROTATION),
              pSetSwitch(kStepSwitch, 2)});

    // The camera: turned far enough, then pulled back, the scene goes
    // widescreen and the camera glides to the destroyer.
    auto* turned = Lab_pCondition<cssCameraRotationCondition>(CONDITION_CAMERAROTATE);
    turned->fXRot = kTurnX;
    turned->fYRot = kTurnY;
    Lab_vAddTrigger("turned", kLabHuman, turned, {pSetSwitch(kCameraSwitch, 1)});
    auto* far = Lab_pCondition<cssCameraZoomCondition>(CONDITION_CAMERAZOOM);
    far->iView = 1;
    auto* bars = Lab_pAction<cssWidescreenAction>(ACTION_WIDESCREEN);
    bars->iDir = 1;
    bars->iMode = 1;
    bars->iTime = kLetterboxBlack;
    auto* glide = Lab_pAction<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    std::snprintf(glide->TargetUnit, sizeof glide->TargetUnit, "%s", "Destroyer");
    vParseUnitSpecifier(glide->TargetUnit, glide->TargetUnitParsed);
    glide->iDistance = kGlideDistance;
    glide->iNumFrames = kGlideFrames;
    glide->bSaveOld = 0;
    pAppendNewTrigger(TriggerList, "pulled back", {kLabHuman}, {pSwitchAt(kCameraSwitch, 1), far},
                      {bars, glide, pSetSwitch(kCameraSwitch, 2)});

    auto* open = Lab_pAction<cssEnableUIElementAction>(ACTION_ENABLE_UIELEMENT);
    open->iElement = SCRIPT_SCREEN_BUILD;
    open->iState = 1;
    vAddStep("build", 2,
             {pInterfaceItem(0, kBuildIcon, 1), open, pTutorialBox(kBuild, 1, 0), pSetSwitch(kStepSwitch, 3)});

    auto* off = Lab_pAction<cssTutorialModeAction>(ACTION_SET_TUTORIAL_MODE);
    off->iMode = 0;
    auto* fade = Lab_pAction<cssFadeAction>(ACTION_FADE);
    fade->iDir = 1;
    fade->iMode = 0;
    fade->iTime = kFadeTime;
    fade->iDelay = kFadeDelay;
    Lab_vAddTrigger("late", kLabHuman, pBoxClosed(), {pSetSwitch(kLateSwitch, 1), off, fade});
}

// The world's interface hook of every tick, on the scenario's own manager.
class TutorialHooks : public WorldFrameHooks {
public:
    explicit TutorialHooks(CUIManager& ui) : m_Ui(ui) {}
    void vWorldHook2(bool lastTick) override { m_Ui.vWorldHook2(lastTick); }
    bool bSoftPause() override { return m_Ui.bSoftPause(); }

private:
    CUIManager& m_Ui;
};

class TutorialScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{41};
    ArmedTypes types;
    WorldHarness world{2, 41, WorldHarness::ScenarioWorld{}};
    CUIManager ui;
    TutorialHooks hooks{ui};
    int iKeptTutorialMode = TutorialMode;
    // What the run saw: each press of "Next" and whether the box took it,
    // the interface events fired, and the tick after which each step's
    // switch level was first seen.
    int32_t iPresses = 0, iPressesTaken = 0, iEvents = 0;
    int32_t aiStepAt[4] = {-1, -1, -1, -1};
    int32_t iLateAt = -1;
    int32_t iModeOffAt = -1;
    // The camera lesson: when the rotation and the pull-back were seen, when
    // the bars stood, when the glide ended and how far from the destroyer,
    // and when the fade began to show and ended.
    int32_t iTurnedAt = -1, iPulledBackAt = -1, iBarsOnAt = -1, iGlideEndAt = -1;
    float fGlideEndDistance = -1.0f;
    int32_t iFadeShownAt = -1, iFadeEndAt = -1;
    cssHandle<cssShip> destroyer;

    TutorialScenario() {
        vTakeInterface();
        TutorialMode = 0;
        world.vSetBounds(D3DVECTOR(-3000, -1500, -3000), D3DVECTOR(3000, 1500, 3000));
        for (int i = 0; i < 3; ++i)
            world.pAddShip(&types.fighterModel, &types.fighter.type, kLabHuman,
                           D3DVECTOR(-300.0f + 300.0f * static_cast<float>(i), 0.0f, 0.0f), D3DVECTOR(0, 0, 1));
        cssShip* big = world.pAddShip(&types.destroyerModel, &types.destroyer.type, kLabHuman, D3DVECTOR(0, 0, -600),
                                      D3DVECTOR(0, 0, 1));
        std::snprintf(big->acName, sizeof big->acName, "%s", "Destroyer");
        destroyer.vSet(big);
        ui.m_Camera.vPlace(kCloseEye, kLookAt);
        ui.m_fWorldRadius = kWorldRadius;
        world.rRunTriggers(false, kLabHuman);
        vBuildLesson();
    }
    ~TutorialScenario() override {
        destroyer.vSet(nullptr);
        Script_vFreeSavedGlideShot();
        world.vClear();
        TutorialMode = iKeptTutorialMode;
        // A reloaded copy of the run may live beside this one: the interface
        // is let go only where it is still this scenario's.
        if (g_pUIManager == &ui) {
            g_pUIManager = nullptr;
            qel::Installed<WorldFrameHooks>::install(nullptr);
            qel::Installed<ScriptInterfaceServices>::install(nullptr);
            qel::Installed<ScriptViewServices>::install(nullptr);
        }
    }

    // The interface manager, the world's interface hook and the scripts'
    // interface calls are this scenario's while it runs.
    void vTakeInterface() {
        g_pUIManager = &ui;
        qel::Installed<WorldFrameHooks>::install(&hooks);
        qel::Installed<ScriptInterfaceServices>::install(&UI_rScriptCalls());
        qel::Installed<ScriptViewServices>::install(&UI_ScriptView());
    }

    WorldHarness& World() override { return world; }

    void vTick() override {
        vTakeInterface();
        const int now = world.iUpdateCounter;
        const int fired = iFiredEvents();
        if (now == kFirstPress || now == kEarlyPress || now == kLastPress || now == kIdlePress) {
            ++iPresses;
            if (ui.bPressTutorialNext()) ++iPressesTaken;
        }
        // The player turns the camera, then pulls it back.
        if (now >= kDragFrom && now < kDragTo) ui.m_Camera.vAddMouseRotation(kDragX, kDragY, 1024, 768, false);
        if (now == kZoomOutAt) ui.m_Camera.vPlace(kFarEye, kLookAt);
        const bool gliding = ui.m_Camera.bGliding();
        world.vTick();
        iEvents += iFiredEvents() - fired;
        if (gliding && !ui.m_Camera.bGliding() && iGlideEndAt < 0) {
            iGlideEndAt = world.iUpdateCounter;
            if (const cssShip* d = destroyer.pGet()) {
                const D3DVECTOR v = ui.m_Camera.rViewEye - d->TranslationVector;
                fGlideEndDistance = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            }
        }
    }

    void vObserve(int ticks) override {
        const int step = Switch[kStepSwitch];
        if (step >= 0 && step < 4 && aiStepAt[step] < 0) aiStepAt[step] = ticks;
        if (iLateAt < 0 && Switch[kLateSwitch] == 1) iLateAt = ticks;
        if (iModeOffAt < 0 && aiStepAt[1] >= 0 && TutorialMode == 0) iModeOffAt = ticks;
        if (iTurnedAt < 0 && Switch[kCameraSwitch] >= 1) iTurnedAt = ticks;
        if (iPulledBackAt < 0 && Switch[kCameraSwitch] >= 2) iPulledBackAt = ticks;
        if (iBarsOnAt < 0 && ui.m_Letterbox.iState == LETTERBOX_ON) iBarsOnAt = ticks;
        if (iFadeShownAt < 0 && ui.m_ScreenFade.iCoverAlpha() >= 0) iFadeShownAt = ticks;
        if (iFadeShownAt >= 0 && iFadeEndAt < 0 && !ui.m_ScreenFade.bRunning) iFadeEndAt = ticks;
    }

    // The picture: what the player camera sees.
    bool bFrameShot(LabShotFrame* f) const override {
        f->eye = ui.m_Camera.rViewEye;
        f->angles = ui.m_Camera.RotationVector;
        return true;
    }

    std::string Check(int ticks) const override;

    SavedWorldCatalogue Catalogue() const { return Lab_ArmedCatalogue(types); }

    bool bSave(cssStream& s) const override {
        if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
        s << " TutorialMode: " << static_cast<int32_t>(TutorialMode) << "\n ui.tutorialNextButtonEnabled: "
          << static_cast<int32_t>(ui.m_bTutorialNext) << " open: " << static_cast<int32_t>(ui.m_bTutorialMsgOpen)
          << " pause: " << static_cast<int32_t>(ui.m_bTutorialPause) << " placement: " << ui.m_iTutorialPlacement
          << " width: " << ui.m_iTutorialWidth << " picture: " << ui.m_iTutorialPicture
          << " flags: " << ui.m_iTutorialFlags << " autoClose: " << ui.m_iTutorialAutoClose << " text: ";
        s.vWriteQuoted(ui.m_sTutorialText.c_str());
        s << "\n items:";
        for (int i = 0; i < kInterfaceItems; ++i)
            s << " " << static_cast<int32_t>(ui.m_abItemEnabled[i]) << " " << static_cast<int32_t>(ui.m_abItemFlashing[i]);
        s << "\n screens:";
        for (unsigned char open : ui.m_abScreenOpen) s << " " << static_cast<int32_t>(open);
        s << " fullMap: " << static_cast<int32_t>(ui.m_bFullMap) << " miniMap: " << ui.m_iMiniMapState
          << "\n presses: " << iPresses << " " << iPressesTaken << " events: " << iEvents << " steps:";
        for (int32_t at : aiStepAt) s << " " << at;
        s << " late: " << iLateAt << " modeOff: " << iModeOffAt << "\n camera: " << iTurnedAt << " " << iPulledBackAt
          << " " << iBarsOnAt << " " << iGlideEndAt << " " << fGlideEndDistance << " " << iFadeShownAt << " "
          << iFadeEndAt << " destroyer: " << Lab_iBodyIndex(destroyer.pGet()) << "\n";
        Lab_vSaveView(s, ui);
        return !s.bWriteFailed();
    }

    bool bLoad(cssStream& s) override {
        destroyer.vSet(nullptr);
        world.vClear();
        if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
        int32_t mode = 0, next = 0, open = 0, pause = 0;
        char text[4096] = {};
        s >> mode >> next >> open >> pause >> ui.m_iTutorialPlacement >> ui.m_iTutorialWidth >>
            ui.m_iTutorialPicture >> ui.m_iTutorialFlags >> ui.m_iTutorialAutoClose >> text;
        for (int i = 0; i < kInterfaceItems; ++i) {
            int32_t enabled = 0, flashing = 0;
            s >> enabled >> flashing;
            ui.m_abItemEnabled[i] = enabled ? 1 : 0;
            ui.m_abItemFlashing[i] = flashing ? 1 : 0;
        }
        for (unsigned char& screen : ui.m_abScreenOpen) {
            int32_t v = 0;
            s >> v;
            screen = v ? 1 : 0;
        }
        int32_t fullMap = 0;
        s >> fullMap >> ui.m_iMiniMapState >> iPresses >> iPressesTaken >> iEvents;
        for (int32_t& at : aiStepAt) s >> at;
        s >> iLateAt >> iModeOffAt;
        int32_t big = -1;
        s >> iTurnedAt >> iPulledBackAt >> iBarsOnAt >> iGlideEndAt >> fGlideEndDistance >> iFadeShownAt >>
            iFadeEndAt >> big;
        destroyer.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(big)));
        Lab_bLoadView(s, ui);
        if (s.bFailed()) {
            s.vNoteFailure("the tutorial's interface and what it saw");
            return false;
        }
        TutorialMode = mode;
        ui.m_bTutorialNext = next ? 1 : 0;
        ui.m_bTutorialMsgOpen = open ? 1 : 0;
        ui.m_bTutorialPause = pause ? 1 : 0;
        ui.m_sTutorialText = text;
        ui.m_bFullMap = fullMap ? 1 : 0;
        Lab_vQueueUnheldDestroyed();
        return true;
    }
};

std::string TutorialScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    // The welcome: the box with its text, "Next" usable, the build icon off.
    if (ticks >= 1 && ticks <= kFirstPress) {
        if (aiStepAt[1] != 1 || !ui.m_bTutorialMsgOpen || ui.m_sTutorialText != kWelcome || !ui.m_bTutorialNext)
            return LabFormat("after tick %.0f the welcome box is not shown with Next (step at %.0f)", ticks,
                             aiStepAt[1]);
        if (ui.bIsItemEnabled(kBuildIcon) || TutorialMode != 1) return "the build icon is on or the tutorial mode off";
    }
    // The first press closes it; that close starts the second step alone.
    if (ticks > kFirstPress && aiStepAt[2] != kFirstPress + 1)
        return LabFormat("the second step came after tick %.0f, not %.0f", aiStepAt[2], kFirstPress + 1);
    // The second box offers no "Next" and closes by itself.
    const int autoClosed = kFirstPress + 1 + kAutoClose;
    if (ticks > kEarlyPress && ticks < autoClosed &&
        (iPressesTaken != 1 || !ui.m_bTutorialMsgOpen || ui.m_sTutorialText != kWatch))
        return LabFormat("the box without Next took %.0f presses or closed early", iPressesTaken);
    if (ticks > autoClosed && aiStepAt[3] < 0) return "the box that closes by itself did not start the third step";
    if (ticks > autoClosed && (aiStepAt[3] < autoClosed - 1 || aiStepAt[3] > autoClosed + 1))
        return LabFormat("the third step came after tick %.0f, about %.0f expected", aiStepAt[3], autoClosed);
    if (ticks > autoClosed && (!ui.bScreenOpen(SCRIPT_SCREEN_BUILD) || !ui.bIsItemEnabled(kBuildIcon)))
        return "the build screen is not open or the build icon is still off";
    // The late trigger got only the third close.
    if (iLateAt >= 0 && iLateAt != kLastPress + 1)
        return LabFormat("the trigger waiting for any close fired after tick %.0f, not %.0f", iLateAt, kLastPress + 1);
    if (ticks > kLastPress) {
        if (iLateAt != kLastPress + 1 || TutorialMode != 0 || iModeOffAt != kLastPress + 1)
            return LabFormat("the last close was not taken by the late trigger (%.0f) or the mode stays on", iLateAt);
        if (ui.m_bTutorialMsgOpen) return "the last box is still shown";
    }
    // The camera lesson.
    if (ticks >= kDragTo + 1 && iTurnedAt < 0) return "the camera's rotation was not seen";
    if (iTurnedAt >= 0 && iTurnedAt < kDragFrom + 1)
        return LabFormat("the rotation held after tick %.0f, before the drag", iTurnedAt);
    if (iPulledBackAt >= 0 && iPulledBackAt != kZoomOutAt + 1)
        return LabFormat("the pull-back was seen after tick %.0f, not %.0f", iPulledBackAt, kZoomOutAt + 1);
    // The widescreen starts in the pass of the tick the pull-back is seen in
    // and its first update runs in the same tick: the bars stand after the
    // black passage's last update.
    if (ticks > kZoomOutAt + kLetterboxBlack + 2 && iBarsOnAt != kZoomOutAt + kLetterboxBlack)
        return LabFormat("the bars stood after tick %.0f, not %.0f", iBarsOnAt, kZoomOutAt + kLetterboxBlack);
    if (ticks > kZoomOutAt + kGlideFrames + 2) {
        // The same: its first update runs in the tick the glide was asked in.
        if (iGlideEndAt != kZoomOutAt + kGlideFrames)
            return LabFormat("the glide ended after tick %.0f, not %.0f", iGlideEndAt, kZoomOutAt + kGlideFrames);
        if (std::fabs(fGlideEndDistance - static_cast<float>(kGlideDistance)) > 1.0f)
            return LabFormat("the glide ended %.0f from the destroyer, not %.0f", fGlideEndDistance, kGlideDistance);
    }
    if (ticks > kLastPress + kFadeDelay + kFadeTime + 3 &&
        (iFadeShownAt != kLastPress + kFadeDelay || iFadeEndAt != iFadeShownAt + kFadeTime))
        return LabFormat("the fade showed after tick %.0f and ended after %.0f; it was due after %.0f", iFadeShownAt,
                         iFadeEndAt, kLastPress + kFadeDelay);
    if (ticks > kIdlePress && (iPresses != 4 || iPressesTaken != 2 || iEvents != 3))
        return LabFormat("%.0f presses of Next, %.0f taken, %.0f events fired, not 4, 2 and 3", iPresses,
                         iPressesTaken, iEvents);
    return {};
}

}  // namespace

std::unique_ptr<LabScenario> LabMakeTutorial() { return std::make_unique<TutorialScenario>(); }
