#include "tools/qel-lab/lab/viewerscenario.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/bodies/planets.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/zone.h"
#include "game/foundation/qelstream.h"
#include "game/interface/interface.h"
#include "game/players/playertable.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"
#include "game/world/testing/harnesstriggers.h"
#include "game/world/testing/savedworld.h"
#include "game/world/world.h"
#include "tools/qel-lab/lab/labtriggers.h"
#include "tools/qel-lab/lab/labview.h"
#include "tools/qel-lab/lab/shipworld.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {

constexpr float kViewerSunRadius = 2000.0f;
constexpr float kViewerSunDamage = 0.00001f;
constexpr int kViewerShips = 4;  // Red One, Red Two (player 0), Blue One, Blue Two (player 1)
const char* const kViewerShipNames[kViewerShips] = {"Red One", "Red Two", "Blue One", "Blue Two"};

// The switches the triggers set: a shared one, and one behind a condition on
// the local view (which never holds in a network game).
constexpr int kSharedSwitch = 3;
constexpr int kLocalSwitch = 4;
constexpr int kSharedAt = 200;
// The scripts' figures: the viewer 0 glide's frames, and when each player's scene starts and ends.
constexpr int kRedGlideFrames = 80;
constexpr int kBlueSceneAt = 40;
constexpr int kBlueGlideFrames = 60;
constexpr int kRedEndsAt = 250;
constexpr int kRedResetFrames = 50;
constexpr int kBlueEndsAt = 300;
constexpr int kParticleIdentity = 7;

// Every peer plays a network game.
class PeerGame : public WorldGameState {
public:
    bool bNetworkGame() override { return true; }
};

// What the world asks of the interface's frame: the screen fade of this
// computer (the system triggers must not wait on it in a network game).
class PeerFrame : public WorldFrameHooks {
public:
    bool bIsFadeActive() override { return g_pUIManager && g_pUIManager->bIsFadeActive(); }
};

// --- Building the triggers -------------------------------------------------------------------------------

template <size_t N>
void vSetUnitText(char (&field)[N], stcUnitSpecifier& parsed, const char* text) {
    std::snprintf(field, N, "%s", text);
    vParseUnitSpecifier(field, parsed);
}

cssElapsedTimeCondition* pAfter(int ticks) {
    auto* c = Lab_pCondition<cssElapsedTimeCondition>(CONDITION_ELAPSED_TIME);
    c->Seconds = ticks;
    return c;
}

cssWidescreenAction* pWidescreen(int dir, int mode, int time) {
    auto* a = Lab_pAction<cssWidescreenAction>(ACTION_WIDESCREEN);
    a->iDir = dir;
    a->iMode = mode;
    a->iTime = time;
    return a;
}

cssFadeAction* pFade(int dir, int mode, int time, int delay) {
    auto* a = Lab_pAction<cssFadeAction>(ACTION_FADE);
    a->iDir = dir;
    a->iMode = mode;
    a->iTime = time;
    a->iDelay = delay;
    return a;
}

cssSetSwitchAction* pSetSwitch(int which) {
    auto* a = Lab_pAction<cssSetSwitchAction>(ACTION_SET_SWITCH);
    a->Switch = which;
    a->iSwitchLevel = 1;
    return a;
}

void vBuildViewerTriggers() {
    // Player 0's scene: letterbox through black, a door fade, a bent glide to
    // its flagship at 2.2 radii, and for every peer the focus on Blue One, a
    // forced near clip, the holographic fade and a particle script.
    auto* glide = Lab_pAction<cssGlideViewAction>(ACTION_CENTER_VIEW_GLIDE);
    vSetUnitText(glide->TargetUnit, glide->TargetUnitParsed, "Red One");
    glide->iDistance = 1;
    glide->iNumFrames = kRedGlideFrames;
    glide->HDist = 300.0f;
    auto* look = Lab_pAction<cssLookAtAction>(ACTION_LOOKAT_BODY);
    vSetUnitText(look->Unit, look->UnitParsed, "Blue One");
    auto* clip = Lab_pAction<cssSetNearClipAction>(ACTION_SET_NEAR_CLIP);
    clip->fClip = 5.0f;
    auto* holo = Lab_pAction<cssHolographicModeAction>(ACTION_HOLOGRAPHIC_MODE);
    holo->iMode = 0;
    auto* script = Lab_pAction<cssScriptStartAction>(ACTION_SCRIPT_START);
    script->iId = 2;
    script->iIdentity = kParticleIdentity;
    vSetUnitText(script->acUnit, script->acUnitParsed, "Red One");
    Lab_vAddTrigger("red scene", 0, Lab_pCondition<cssAlwaysCondition>(CONDITION_ALWAYS),
                    {pWidescreen(1, 1, 20), pFade(2, 2, 60, 10), glide, look, clip, holo, script});

    // Player 1's scene: the letterbox toggled on through noise, a glide to a
    // place above the sun looking at it (Blue One followed), the free camera
    // and the rotation measured from now.
    auto* onPos = Lab_pAction<cssGlideViewPositionAction>(ACTION_CENTER_VIEW_GLIDE_POSITION);
    onPos->rPos = D3DVECTOR(0.0f, 3000.0f, -6000.0f);
    onPos->rLookat = D3DVECTOR(0.0f, 0.0f, 0.0f);
    onPos->iNumFrames = kBlueGlideFrames;
    vSetUnitText(onPos->TargetUnit, onPos->TargetUnitParsed, "Blue One");
    auto* mode = Lab_pAction<cssCameraModeAction>(ACTION_CAMERA_MODE);
    mode->iMode = 0;
    Lab_vAddTrigger("blue scene", 1, pAfter(kBlueSceneAt),
                    {pWidescreen(-1, 2, 15), onPos, mode, Lab_pAction<cssStartCameraRotateAction>(ACTION_START_ROTATION)});

    // The scenes end: player 0's bars go simply and its camera glides back;
    // player 1's go through black after a fade in.
    auto* reset = Lab_pAction<cssGlideResetAction>(ACTION_CENTER_VIEW_GLIDE_RESET);
    reset->iNumFrames = kRedResetFrames;
    auto* end = Lab_pAction<cssScriptEndAction>(ACTION_SCRIPT_END);
    end->iIdentity = kParticleIdentity;
    Lab_vAddTrigger("red ends", 0, pAfter(kRedEndsAt), {pWidescreen(0, 0, 0), reset, end});
    Lab_vAddTrigger("blue ends", 1, pAfter(kBlueEndsAt), {pFade(1, 1, 30, 0), pWidescreen(0, 1, 20)});

    // Shared: a switch both peers set; and one behind the local view.
    pAppendNewTrigger(TriggerList, "shared", {0, 1}, {pAfter(kSharedAt)}, {pSetSwitch(kSharedSwitch)});
    pAppendNewTrigger(TriggerList, "local view", {0, 1},
                      {Lab_pCondition<cssCameraDetachedCondition>(CONDITION_CAMERADETACHED)},
                      {pSetSwitch(kLocalSwitch)});
}

// --- The scenario ----------------------------------------------------------------------------------------

class TwoViewersScenario : public LabScenario {
public:
    // The world's shared objects before anything else: the world is a
    // scenario's, under the sky of the loaded world definition.
    LabGameObjects objects{97};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel hullModel;
    cssBodyModel sunModel;
    WorldHarness world{2, 97, WorldHarness::ScenarioWorld{}};
    PeerGame game;
    qel::Installed<WorldGameState>::Scope gameScope{&game};
    PeerFrame frame;
    qel::Installed<WorldFrameHooks>::Scope frameScope{&frame};
    std::unique_ptr<CUIManager> ui = std::make_unique<CUIManager>();
    CUIManager* pOldManager = g_pUIManager;
    qel::Installed<ScriptViewServices>::Scope viewScope{&UI_ScriptView()};
    BodyRef<cssBodyTransform> sun;
    cssHandle<cssShip> ships[kViewerShips];
    int iViewer;

    // What this peer saw: when its letterbox stood and when it went, the
    // brightest fade cover and when, when its glides ended and how far from
    // their unit, the ticks in which its bars were active and the system
    // triggers still burnt Red One, and the switches of the local condition.
    int32_t iBarsOnAt = -1, iBarsGoneAt = -1, iFadePeak = -1, iFadePeakAt = -1;
    int32_t iGlideEndAt = -1, iResetEndAt = -1;
    float fGlideEndDistance = -1.0f;
    int32_t iActiveTicks = 0, iActiveBurnTicks = 0, iLocalSwitchSeen = 0;
    float fRedHullBefore = 0.0f;

    explicit TwoViewersScenario(int viewer) : iViewer(viewer) {
        vResetBodyClassCounters();
        Lab_vNumberBodiesFromStart();
        g_ViewStandinLog = ViewStandinLog{};
        world.bFeedSound = false;
        world.vSetBounds(D3DVECTOR(-20000, -5000, -20000), D3DVECTOR(20000, 5000, 20000));
        hullModel.name = "hull";
        hullModel.fRadius = 20.0f;
        sunModel.name = "SUN01";
        sunModel.fRadius = 500.0f;
        auto* s = new cssSun(&sunModel, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        s->fRadiusMax = kViewerSunRadius;
        sun.vSet(s);
        fSunDamage = kViewerSunDamage;
        // Each player's first ship in the sun's outer zone, its second outside.
        const float at[kViewerShips] = {kViewerSunRadius - 100.0f, 1.5f * kViewerSunRadius, kViewerSunRadius - 150.0f,
                                        1.6f * kViewerSunRadius};
        for (int i = 0; i < kViewerShips; ++i) {
            const float a = 0.9f * static_cast<float>(i) + 0.3f;
            const D3DVECTOR where(at[i] * std::cos(a), 0.0f, at[i] * std::sin(a));
            cssShip* ship =
                world.pAddShip(&hullModel, &fighterType.type, i < 2 ? 0 : 1, where, where + D3DVECTOR(0, 0, 1));
            ship->IsCollidable = 1;
            std::snprintf(ship->acName, sizeof ship->acName, "%s", kViewerShipNames[i]);
            ships[i].vSet(ship);
        }
        g_pUIManager = ui.get();
        ui->m_Camera.vPlace(D3DVECTOR(0.0f, 2000.0f, -9000.0f), D3DVECTOR(0.0f, 0.0f, 0.0f));
        ui->m_fWorldRadius = 20000.0f;
        world.rRunTriggers(true, viewer);
        vBuildViewerTriggers();
        vNoteHull();
    }
    ~TwoViewersScenario() override {
        g_pUIManager = pOldManager;
        Script_vFreeSavedGlideShot();
        fNearClipOverride = 0.0f;
        sun.vSet(nullptr);
        for (auto& s : ships) s.vSet(nullptr);
        world.vClear();
        fSunDamage = 0.0f;
    }

    void vNoteHull() {
        if (const cssShip* red = ships[0].pGet()) fRedHullBefore = red->fHull();
    }

    WorldHarness& World() override { return world; }
    void vTick() override {
        vNoteHull();
        world.vTick();
        // The view of this computer steps after the world's update.
        const bool wasGliding = ui->m_Camera.bGliding();
        ui->vStepView();
        if (wasGliding && !ui->m_Camera.bGliding()) {
            if (iGlideEndAt < 0) {
                iGlideEndAt = world.iUpdateCounter;
                if (const cssShip* target = ships[iViewer == 0 ? 0 : 2].pGet()) {
                    const D3DVECTOR d = ui->m_Camera.rViewEye - target->TranslationVector;
                    fGlideEndDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                }
            } else if (iResetEndAt < 0) {
                iResetEndAt = world.iUpdateCounter;
            }
        }
    }

    void vObserve(int) override {
        const int now = world.iUpdateCounter;
        if (iBarsOnAt < 0 && ui->m_Letterbox.iState == LETTERBOX_ON) iBarsOnAt = now;
        if (iBarsOnAt >= 0 && iBarsGoneAt < 0 && ui->m_Letterbox.iState == LETTERBOX_NONE) iBarsGoneAt = now;
        if (const int a = ui->m_ScreenFade.iCoverAlpha(); a > iFadePeak) {
            iFadePeak = a;
            iFadePeakAt = now;
        }
        if (ui->m_Letterbox.bActive()) {
            ++iActiveTicks;
            if (const cssShip* red = ships[0].pGet(); red && red->fHull() < fRedHullBefore) ++iActiveBurnTicks;
        }
        if (Switch[kLocalSwitch] != 0) iLocalSwitchSeen = 1;
    }

    std::string Check(int ticks) const override;

    SavedWorldCatalogue Catalogue() const {
        const EffectModels& fx = SharedEffectModels();
        SavedWorldCatalogue c;
        c.models = {&hullModel, &sunModel, Zone_pSharedModel(), &fx.beam, &fx.shield, &fx.explosion, &fx.impact};
        c.unitTypes = {const_cast<cssUnitType*>(&fighterType.type)};
        return c;
    }
    bool bSave(cssStream& s) const override;
    bool bLoad(cssStream& s) override;

    // The picture: what this peer's player camera sees.
    bool bFrameShot(LabShotFrame* f) const override {
        f->eye = ui->m_Camera.rViewEye;
        f->angles = ui->m_Camera.RotationVector;
        return true;
    }
};

std::string TwoViewersScenario::Check(int ticks) const {
    if (!objects.sProblem().empty()) return objects.sProblem();
    const bool red = iViewer == 0;
    if (ticks >= kSharedAt + 1 && Switch[kSharedSwitch] != 1) return "the shared switch was not set";
    if (iLocalSwitchSeen) return "a condition on the local view held in a network game";
    if (iActiveTicks > 0 && iActiveBurnTicks != iActiveTicks)
        return LabFormat("the sun burnt Red One in only %.0f of the %.0f ticks the letterbox was active",
                         iActiveBurnTicks, iActiveTicks);
    // Every peer: the focus, the near clip, the holographic fade and the particle script.
    if (ticks >= 2) {
        const cssShip* blue = ships[2].pGet();
        if (!blue || ui->prGetFocusBody() != blue) return "the camera does not look at Blue One";
        if (g_ViewStandinLog.holographic != std::vector<int>{0}) return "the holographic fade did not begin once";
        if (g_ViewStandinLog.started.size() != 1 || g_ViewStandinLog.started[0].iIdentity != kParticleIdentity)
            return "the particle script did not start once on Red One";
    }
    if (ticks >= kRedEndsAt + 1 && g_ViewStandinLog.ended != std::vector<int>{kParticleIdentity})
        return "the particle script was not ended";
    if (red) {
        // The scene starts in the first pass (tick 0): the bars come on through black over 20 updates;
        // off simply at 250, gone 30 updates later.
        if (ticks >= 25 && iBarsOnAt != 20) return LabFormat("the bars stood at tick %.0f, not 20", iBarsOnAt);
        if (ticks >= 300 && iBarsGoneAt != kRedEndsAt + 30)
            return LabFormat("the bars went at tick %.0f, not %.0f", iBarsGoneAt, kRedEndsAt + 30);
        // The door fade waits 10 updates and is at its peak half way through its 60.
        if (ticks >= 80 && (iFadePeak != 254 || iFadePeakAt != 10 + 30))
            return LabFormat("the fade peaked at %.0f at tick %.0f", iFadePeak, iFadePeakAt);
        if (ticks >= kRedGlideFrames + 2) {
            if (iGlideEndAt != kRedGlideFrames) return LabFormat("the glide ended at tick %.0f", iGlideEndAt);
            if (std::fabs(fGlideEndDistance - 2.2f * 20.0f) > 0.1f)
                return LabFormat("the glide ended %.2f from Red One, not 44", fGlideEndDistance);
        }
        if (ticks >= kRedEndsAt + kRedResetFrames + 2 && iResetEndAt != kRedEndsAt + kRedResetFrames)
            return LabFormat("the glide back ended at tick %.0f", iResetEndAt);
    } else {
        // Toggled on through noise at 40, standing 15 updates later; off through black at 300.
        if (ticks >= 60 && iBarsOnAt != kBlueSceneAt + 15)
            return LabFormat("the bars stood at tick %.0f, not %.0f", iBarsOnAt, kBlueSceneAt + 15);
        if (ticks >= 360 && iBarsGoneAt != kBlueEndsAt + 20 + 30)
            return LabFormat("the bars went at tick %.0f, not %.0f", iBarsGoneAt, kBlueEndsAt + 20 + 30);
        if (ticks >= kBlueSceneAt + kBlueGlideFrames + 2 && iGlideEndAt != kBlueSceneAt + kBlueGlideFrames)
            return LabFormat("the glide ended at tick %.0f", iGlideEndAt);
        if (iResetEndAt >= 0) return "player 0's glide back moved player 1's camera";
        // The fade in starts from a covered screen (247 after its first update of 30).
        if (ticks >= kBlueEndsAt + 31 && iFadePeak < 240) return "the fade in never covered the screen";
    }
    if (ticks >= 10 && iActiveTicks == 0) return "the letterbox never came on";
    return {};
}

// --- The saved form: the world, then this computer's view ---------------------------------------------

bool TwoViewersScenario::bSave(cssStream& s) const {
    if (!Lab_bSaveWorld(s, world, Catalogue())) return false;
    s << " nbBodies: " << int32_t{1 + kViewerShips} << " " << Lab_iBodyIndex(sun.get());
    for (const auto& sh : ships) s << " " << Lab_iBodyIndex(sh.pGet());
    s << "\n";
    // The view: camera, glide, focus, follow flag, fade, letterbox, the kept view, the near clip.
    Lab_vSaveView(s, *ui);
    const ViewStandinLog& log = g_ViewStandinLog;
    s << " effects: " << static_cast<int32_t>(log.holographic.size());
    for (int op : log.holographic) s << " " << int32_t{op};
    s << " " << static_cast<int32_t>(log.started.size());
    for (const auto& st : log.started) s << " " << int32_t{st.iIndex} << " " << int32_t{st.iBodyId} << " " << int32_t{st.iIdentity};
    s << " " << static_cast<int32_t>(log.ended.size());
    for (int id : log.ended) s << " " << int32_t{id};
    s << "\n seen: " << iBarsOnAt << " " << iBarsGoneAt << " " << iFadePeak << " " << iFadePeakAt << " " << iGlideEndAt
      << " " << iResetEndAt << " " << fGlideEndDistance << " " << iActiveTicks << " " << iActiveBurnTicks << " "
      << iLocalSwitchSeen << "\n";
    return !s.bWriteFailed();
}

bool TwoViewersScenario::bLoad(cssStream& s) {
    sun.vSet(nullptr);
    for (auto& sh : ships) sh.vSet(nullptr);
    world.vClear();
    if (!Lab_bLoadWorld(s, world, Catalogue())) return false;
    int32_t n = 0, index = -1;
    s >> n;
    if (s.bFailed() || n != 1 + kViewerShips) return false;
    s >> index;
    sun.vSet(Lab_pBodyAt(index));
    for (auto& sh : ships) {
        s >> index;
        sh.vSet(dynamic_cast<cssShip*>(Lab_pBodyAt(index)));
    }
    Lab_bLoadView(s, *ui);
    ViewStandinLog& log = g_ViewStandinLog;
    log = ViewStandinLog{};
    int32_t count = 0;
    s >> count;
    for (int32_t i = 0; i < count && i < 64 && !s.bFailed(); ++i) {
        int32_t op = 0;
        s >> op;
        log.holographic.push_back(op);
    }
    s >> count;
    for (int32_t i = 0; i < count && i < 64 && !s.bFailed(); ++i) {
        int32_t a = 0, b = 0, c3 = 0;
        s >> a >> b >> c3;
        log.started.push_back({a, b, c3});
    }
    s >> count;
    for (int32_t i = 0; i < count && i < 64 && !s.bFailed(); ++i) {
        int32_t id = 0;
        s >> id;
        log.ended.push_back(id);
    }
    s >> iBarsOnAt >> iBarsGoneAt >> iFadePeak >> iFadePeakAt >> iGlideEndAt >> iResetEndAt >> fGlideEndDistance >>
        iActiveTicks >> iActiveBurnTicks >> iLocalSwitchSeen;
    if (s.bFailed() || !sun.get()) {
        s.vNoteFailure("the two viewers' view and what they saw");
        return false;
    }
    Lab_vQueueUnheldDestroyed();
    return true;
}

}  // namespace

std::unique_ptr<LabScenario> LabMakeTwoViewers() { return std::make_unique<TwoViewersScenario>(0); }
std::unique_ptr<LabScenario> LabMakeTwoViewersPeer() { return std::make_unique<TwoViewersScenario>(1); }
