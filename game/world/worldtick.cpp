// The world's update tick: every step of the simulation in one fixed order,
// so that every machine that runs the same ticks with the same commands
// reaches the same world.
#include "game/world/worldtick.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/playertable.h"
#include "game/bodies/formation.h"
#include "game/bodies/servers.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/installed.h"
#include "game/foundation/list.h"
#include "game/foundation/profiler.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/ticks.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/players/seams.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/radiusceiling.h"
#include "game/scene/motion/transformai_pools.h"
#include "game/scripting/moviescript.h"
#include "game/shell/config/settings.h"
#include "game/world/missionadjust.h"
#include "game/world/world.h"
#include "game/world/worldcreate.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcollisions.h"
#include "game/world/worldsensors.h"

// The settings do not set the speed: 0 until the game is loaded or started
// (those set 2).
int32_t iGameSpeed = 0;
int32_t iSpeedFrameCount = 0;
int32_t iPeakCollisions = 0;
int32_t iPeakProximities = 0;
std::vector<std::string>* g_pWorldTickTrace = nullptr;
WorldTriggerStepFn g_pfnWorldTriggerStep = World_iRunTriggerStep;

namespace {

// The profiler's sections of the tick's steps.
constexpr int kProfileUpdateBodies = 14;      // "  Update Bodies"
constexpr int kProfileUpdateAliases = 27;     // "  Update Aliases"
constexpr int kProfileUpdateCollisions = 50;  // "  Update Collisions"

// Each step of the tick is named here, in the order it runs.
inline void vTrace(const char* step) {
    if (g_pWorldTickTrace) g_pWorldTickTrace->emplace_back(step);
}

bool bPaused() { return g_Settings.bPause != 0; }

// The bodies read bit 0 of their own pause word.
void vMirrorPauseToBodies() {
    if (bPaused())
        g_iWorldPause |= 1;
    else
        g_iWorldPause &= ~1;
}

// The tick is one round of the body list's re-levelling, closed however the
// tick ends (a trigger may restart or end the loop).
struct BodyListTickRound {
    cssBodyList* pList = g_pBodyList;
    BodyListTickRound() {
        if (pList) pList->vOpenTickRound();
    }
    ~BodyListTickRound() {
        if (pList && pList == g_pBodyList) pList->vCloseTickRound();
    }
    BodyListTickRound(const BodyListTickRound&) = delete;
    BodyListTickRound& operator=(const BodyListTickRound&) = delete;
};

// --- The steps -------------------------------------------------------------------------------

void vStepFlush() {
    vTrace("vFlushDestroyedObjects");
    vFlushDestroyedObjects();
}

void vStepCollisions() {
    const ProfileSectionScope section(kProfileUpdateCollisions);
    if (!g_Settings.Debug.flag_collisions) return;
    vTrace("vUpdateCollisions");
    cssCollisionManager& collisions = World_rCollisions();
    // The radius ceiling of the tick: the largest radius of the bodies the
    // pass may enter into the lists (every body's list is made or emptied
    // here). A body that may not collide, or is destroyed, is entered in no
    // list: the sky's fogs and star fields, far wider than anything that
    // flies, would otherwise lift the ceiling past every record of every
    // list. A pair recorded by force raises the ceiling itself.
    float ceiling = 0.0f;
    for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) {
        if (!b || !b->IsCollidable || b->bDestroyed) continue;
        const float r = b->fRadiusMax < 0.0f ? -b->fRadiusMax : b->fRadiusMax;
        if (!(r <= ceiling)) ceiling = r == r ? r : std::numeric_limits<float>::infinity();
    }
    Transform_vSetRadiusCeiling(ceiling);
    // Nothing collected, nothing to pair.
    if (collisions.bCollectBodies(cssBodyTransform::AllBodyTransforms(), true)) {
        collisions.vAddZones();
        collisions.vFindPairs();
    }
    if (collisions.iContactCount > iPeakCollisions) iPeakCollisions = collisions.iContactCount;
    if (collisions.iProximityCount > iPeakProximities) iPeakProximities = collisions.iProximityCount;
}

enum class TriggerOutcome { GoOn, Restart, Return };

// The runner's answer: 2 and 3 start the tick loop again (so does 4 while
// the movie script plays); 4 otherwise ends the call at once.
TriggerOutcome StepTriggers(bool scriptPlaying) {
    if (!g_Settings.Scenario.flag_triggers || g_Settings.Scenario.flag_scenario_edit_mode || bWorldFrozen ||
        bPaused())
        return TriggerOutcome::GoOn;
    vTrace("iRunTriggers");
    const int result = g_pfnWorldTriggerStep();
    if (result == 2 || result == 3 || (result == 4 && scriptPlaying)) return TriggerOutcome::Restart;
    if (result == 4) return TriggerOutcome::Return;
    return TriggerOutcome::GoOn;
}

void vStepAuras() {
    vTrace("vSpreadAuraBonuses");
    vSpreadAuraBonuses();
}

void vStepMotionFirst() {
    const ProfileSectionScope section(kProfileUpdateBodies);
    cssBodyList* list = g_pBodyList;
    if (g_Settings.Debug.fast_update_list) {
        vTrace("vSortBodies");
        if (list) list->vSortBodies();
        if (bPaused()) return;
        vTrace("vUpdMotionSorted");
        if (list) list->vUpdMotionSorted();
    } else if (!bPaused()) {
        vTrace("vUpdPassA");
        if (list) list->vUpdPassA();
    }
}

void vStepMovieScript() {
    vTrace("iStep");
    if (g_pMovieScript) g_pMovieScript->iStep();
}

void vStepInterface(bool lastTick) {
    WorldFrameHooks& hooks = qel::Installed<WorldFrameHooks>::get();
    if (lastTick) {
        vTrace("vUpdateWorld");
        hooks.vUpdateMapWorld();
    }
    vTrace("vWorldHook2");
    hooks.vWorldHook2(lastTick);
}

void vStepAliasesFirst() {
    const ProfileSectionScope section(kProfileUpdateAliases);
    cssBodyList* list = g_pBodyList;
    if (g_Settings.Debug.fast_update_list) {
        vTrace("vUpdAliasesSection");
        if (list) list->vUpdAliasesSection();
        return;
    }
    if (!g_Settings.Debug.aliases) return;
    if (bPaused()) {
        // A paused world animates only the viewer's alias kinds, one pass
        // for each kind in their fixed order.
        cssAliasContext context = World_PausedAliasContext();
        for (int kind : kPausedAliasKinds) {
            if (g_pWorldTickTrace) g_pWorldTickTrace->push_back("vForEachUpdAliases " + std::to_string(kind));
            context.iKind = kind;
            if (list) list->vForEachUpdAliases(&context);
        }
        return;
    }
    vTrace("vUpdAliasesOthers");
    if (list) list->vUpdAliasesOthers();
}

void vStepMotionSecond() {
    const ProfileSectionScope section(kProfileUpdateBodies);
    if (bPaused()) return;
    cssBodyList* list = g_pBodyList;
    if (g_Settings.Debug.fast_update_list) {
        vTrace("vUpdMotionOthers");
        if (list) list->vUpdMotionOthers();
    } else {
        vTrace("vUpdPassB");
        if (list) list->vUpdPassB();
    }
}

void vStepAliasesSecond() {
    cssBodyList* list = g_pBodyList;
    if (g_Settings.Debug.fast_update_list) {
        vTrace("vPurge");
        if (list) list->vPurge();
        return;
    }
    if (!g_Settings.Debug.aliases || bPaused()) return;
    const ProfileSectionScope section(kProfileUpdateAliases);
    vTrace("vUpdAliasesRange");
    if (list) list->vUpdAliasesRange();
}

void vStepServersAndEffects() {
    vTrace("vUpdateBodyServers");
    vUpdateBodyServers();
    vTrace("vTrimItemServers");
    vTrimItemServers();
    vTrace("vAnimateHighlightRings");
    qel::Installed<WorldFrameHooks>::get().vAnimateHighlightRings();
    WorldEffectTicks& effects = qel::Installed<WorldEffectTicks>::get();
    vTrace("UpdBoosters");
    effects.vUpdBoosters();
    vTrace("UpdMechEffects");
    effects.vUpdMechEffects();
    vTrace("UpdMissileSparks");
    effects.vUpdMissileSparks();
    vTrace("UpdFades");
    effects.vUpdFades();
    vTrace("TickSmokeTrails");
    effects.vTickSmokeTrails();
}

// Sensors, detection, mission adjustment and the players: skipped only in a
// paused network tick (a single-player game runs them in paused ticks too).
void vStepSensorsAndPlayers(bool networkGame) {
    if (networkGame && bPaused()) return;
    vTrace("vUpdateSensors");
    vUpdateSensors();
    if (g_Settings.Bodies.new_fogowar) {
        vTrace("cssFogOfWar::vUpdate");
        FogOfWar.vUpdate();
    } else {
        vTrace("vUpdateDetection");
        vUpdateDetection();
    }
    vTrace("vAdjustMissions");
    vAdjustMissions(qel::Installed<WorldMissionChecks>::get());
    vTrace("vAITick");
    Players_vRunAITicks();
    vTrace("vBalanceSupportUnits");
    Players_vRunUpdates();
}

// The transform-AI slot of every body (formations included): a formation
// member's hand-over, the developer keys, the satellites' starter-ship key
// and the asteroids' upgrade key. Right after the players' planning and
// before the bodies' per-tick AI; not while the game is paused or the world
// frozen (the editor moves its selection through the players' view
// bodies). The walk goes over a copy of the list: a key may make bodies.
// A network game reads no key and asks no camera.
void vStepBodiesSlot() {
    if (bPaused() || bWorldFrozen) return;
    vTrace("vUpdAI");
    // Every body's slot starts with the editor's delete key; the first one
    // acts for them all, so it runs once, before the copy is taken (the
    // bodies it removes never enter the walk).
    vDeleteSelectedBodies();
    static std::vector<cssBodyTransform*> walk;
    walk = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* body : walk)
        if (body && !body->bDestroyed) body->vUpdAI();
}

// The per-tick AI of every body (ships: their roles and combat machines;
// a ship decides itself whether it is a computer player's to steer), right
// after the players' planning has published the counters the ships share
// with it. Formations think with their systems update, at the end of their
// own mission update. Nothing thinks while the game is paused or the world
// is frozen; the walk goes over a copy of the list, as thinking makes
// navigation points and groups.
void vStepBodiesAI() {
    if (bPaused() || bWorldFrozen) return;
    vTrace("vUpdateAI");
    static std::vector<cssBodyTransform*> walk;
    walk = cssBodyTransform::AllBodyTransforms();
    for (cssBodyTransform* body : walk) {
        if (!body || body->bDestroyed || body->iTransformType == TRANSFORMTYPE_FORMATION) continue;
        body->vUpdateAI();
    }
}

void vCountTick() {
    ++UpdateCounter;
    g_iBodyUpdateTick = UpdateCounter;
    vTrace("count");
}

// The counting rules of the matrix steps and the pause; true: go on to the
// autosave test.
bool bStepCount() {
    WorldFrameHooks& hooks = qel::Installed<WorldFrameHooks>::get();
    const int matrixFrames = hooks.iMatrixFrames();
    if (matrixFrames > 0) {
        if (g_Settings.bPause == kPauseMatrix) {
            vCountTick();
            hooks.vSetMatrixFrames(matrixFrames - 1);
            if (matrixFrames - 1 != 0) return false;
            g_Settings.bPause = 0;
            return true;
        }
        return g_Settings.bPause == 0;
    }
    if (bPaused()) return false;
    vCountTick();
    return true;
}

void vStepAutosave(bool networkGame) {
    const int period = g_Settings.Scenario.autosave;
    WorldGameState& game = qel::Installed<WorldGameState>::get();
    const char* scenario = g_Settings.Scenario.current_scenario_path;
    if (period == 0 || g_Settings.Scenario.flag_scenario_edit_mode || game.iCampaignKind() == kCampaignTutorial ||
        networkGame || !scenario[0] || UpdateCounter % period != 0 ||
        qel::Installed<WorldFrameHooks>::get().bIsFadeActive())
        return;
    vTrace("bSaveGame");
    const std::string name = World_sAutosaveName(g_Settings.save_game_directory, UpdateCounter / period, scenario);
    bSaveGame(name.c_str(), 1, 1);
}

void vStepTrimNodes() {
    vTrace("vTrim");
    NodeServer.vTrim(-1);
}

}  // namespace

cssAliasContext World_PausedAliasContext() {
    const int viewing = iViewingPlayer;
    return World_AliasContextOf(viewing >= 0 && viewing < iNumPlayers ? aprPlayers[viewing] : nullptr);
}

cssAliasContext World_AliasContextOf(const cssPlayer* player) {
    cssAliasContext context;
    if (player) {
        context.pCamera = player->prGetCamera();
        context.pCurrentBody = player->prGetCurrentBody();
    }
    // The first sun of the world's suns, in the order they were made.
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body && body->iTransformType == TRANSFORMTYPE_SUN && !body->bDestroyed && body->pBodyOrNull()) {
            context.pSun = body->pBodyOrNull();
            break;
        }
    return context;
}

int World_iTicksAtSpeed(int speed) {
    if (speed == 6) return 3;
    if (speed >= 2 && speed <= 5) return 1 << (speed - 2);
    return 1;
}

std::string ReplaceExtension(const std::string& path, const char* extension) {
    const size_t folder = path.find_last_of("\\/");
    const size_t dot = path.find_last_of('.');
    std::string out = path;
    if (dot != std::string::npos && (folder == std::string::npos || dot > folder)) out.erase(dot);
    return out + (extension ? extension : "");
}

std::string World_sAutosaveName(const char* saveFolder, int number, const char* scenarioPath) {
    // The scenario's file name: its folders end at either separator.
    std::string name = scenarioPath ? scenarioPath : "";
    const size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    char text[600];
    std::snprintf(text, sizeof text, "%s\\autosave_%d_%s", saveFolder ? saveFolder : "", number, name.c_str());
    return ReplaceExtension(text, ".bin");
}

bool vWorldUpdate(int ticks) {
    WorldFrameHooks& hooks = qel::Installed<WorldFrameHooks>::get();
    const bool networkGame = qel::Installed<WorldGameState>::get().bNetworkGame();
    int restarts = 0;
    WorldEditorWindow& editor = qel::Installed<WorldEditorWindow>::get();
    if (g_Settings.Scenario.flag_scenario_edit_mode && editor.bOwnWindow() && UpdateCounter > 0 &&
        !editor.bMaximised()) {
        vTrace("vMinimiseEditorWindow");
        editor.vMinimise();
    }
restart:
    vTrace("start");
    g_BehaviourTallies.iMissionUpdates = 0;
    if (bPaused()) ticks = 1;
    for (int tick = 0; tick < ticks; ++tick) {
        const BodyListTickRound round;
        const RadiusCeilingScope ceiling;
        vMirrorPauseToBodies();
        g_iBodyUpdateTick = UpdateCounter;
        vStepFlush();
        vStepCollisions();
        const TriggerOutcome outcome = StepTriggers(g_pMovieScript && g_pMovieScript->iState == kMovieScriptPlaying);
        if (outcome == TriggerOutcome::Return) return true;
        if (outcome == TriggerOutcome::Restart) {
            if (++restarts > kMaxTickRestarts) {
                WarningMessage(__FILE__, __LINE__, ERR_MESSAGE, 0,
                               "The triggers restarted the world's ticks %d times in one update: stopped", restarts - 1);
                return true;
            }
            goto restart;
        }
        vStepAuras();
        vStepMotionFirst();
        vStepMovieScript();
        vStepInterface(tick == ticks - 1);
        vStepAliasesFirst();
        vStepMotionSecond();
        vStepAliasesSecond();
        vStepServersAndEffects();
        vStepSensorsAndPlayers(networkGame);
        vStepBodiesSlot();
        vStepBodiesAI();
        if (bStepCount()) vStepAutosave(networkGame);
        vStepTrimNodes();
    }
    vTrace("vWorldHook");
    hooks.vInterfaceWorldHook();
    vTrace("vUpdateMovieScripterWindow");
    vUpdateMovieScripterWindow();
    return true;
}

// --- Invalid numbers ----------------------------------------------------------------------------

namespace {

// The infinities and the two default NaN patterns; other NaN patterns stay.
bool bInvalidBits(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == 0x7f800000u || bits == 0x7fc00000u || bits == 0xff800000u || bits == 0xffc00000u;
}

struct NumberRepair {
    bool bRepaired = false;
    void operator()(float& value) {
        if (!bInvalidBits(value)) return;
        value = 0.0f;
        bRepaired = true;
    }
    void operator()(D3DVECTOR& v) {
        (*this)(v.x);
        (*this)(v.y);
        (*this)(v.z);
    }
    void operator()(D3DMATRIX& m) {
        for (float* row : {m.m[0], m.m[1], m.m[2], m.m[3]})
            for (int c = 0; c < 4; ++c) (*this)(row[c]);
    }
};

}  // namespace

bool World_bRepairInvalidNumbers(cssBodyTransform& body) {
    NumberRepair fix;
    if (auto* formation = dynamic_cast<cssFormation*>(&body)) {
        fix(formation->fRadiusFactor);
        fix(formation->fFormRadiusMax);
        fix(formation->rPosMean);
        fix(formation->rDirMean);
    }
    // The shared transform.
    fix(body.fMass);
    fix(body.rRadius);
    fix(body.fRadiusMax);
    // The translation.
    cssTranslation& t = body;
    fix(t.TranslationVector);
    fix(t.TranslationMatrix);
    fix(t.fTrnInc);
    fix(t.rPositionOld);
    fix(t.rPositionInc);
    fix(t.fTranslationSpeedMax);
    fix(t.rTranslationSpeed);
    fix(t.fTranslationAccelMax);
    fix(t.rTranslationAccel);
    fix(t.rAppliedAccel);
    fix(t.fFwdThrustFactor);
    fix(t.fDisRatioMax);
    fix(t.fSpdRatioMin);
    fix(t.fAccMultiplier);
    // The rotation.
    cssRotation& r = body;
    fix(r.RotationVector);
    fix(r.RotationMatrix);
    fix(r.fRotInc);
    fix(r.rAnglesOld);
    fix(r.rAnglesInc);
    fix(r.rAnglesToFace);
    fix(r.rDeltaAnglesMax);
    fix(r.fRotationSpeedMax);
    fix(r.rRotationSpeed);
    fix(r.fRotationAccelMax);
    fix(r.rRotationAccel);
    // The scaling.
    cssScaling& sc = body;
    fix(sc.ScaleVector);
    fix(sc.ScaleMatrix);
    fix(sc.fScaInc);
    fix(sc.rSize);
    fix(sc.rScaleOld);
    fix(sc.rScaleInc);
    fix(sc.fScalingSpeedMax);
    fix(sc.rScalingSpeed);
    fix(sc.fScalingAccelMax);
    fix(sc.rScalingAccel);
    // The collision part and the world matrix after the kind.
    fix(body.fStrongestDist2);
    fix(body.WorldMatrix);
    return fix.bRepaired;
}

bool bRepairInvalidNumbers() {
    bool repaired = false;
    for (cssBodyTransform* body : cssBodyTransform::AllBodyTransforms())
        if (body && World_bRepairInvalidNumbers(*body)) repaired = true;
    return repaired;
}
