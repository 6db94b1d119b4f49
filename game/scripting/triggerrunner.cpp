// The trigger runner: one pass over a trigger list per world update tick,
// the owners' conditions tested and the actions fired, finished triggers
// discarded; the requests actions leave are handed back to the world's
// update, which carries them out once the pass is over.
#include "game/scripting/triggerrunner.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodyscript.h"
#include "game/bodies/simulation.h"
#include "game/foundation/array.h"
#include "game/foundation/list.h"
#include "game/foundation/qelerror.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/scripting/moviescript.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptworld.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"

int iTriggerRequest = TRIGGER_REQUEST_NONE;
int iReconstructState = 0;
char acReconstructEvent[264] = {};
uint8_t bCampaignEnd = 0;
uint8_t bCampaignOver = 0;
int iGameResult = 0;
int bGamePaused = 0;
int bUIEventPending = 0;
int bUIEventTaken = 0;
char acAttackedUnit[256] = {};

char acNextScenarioPath[260] = {};
int bSaveOld = 0;
int bDeleteScenario = 0;
uint8_t bLoadingScreen = 0;

cssArray* AttackWatchList = nullptr;
stcRunnerWorldRequest RunnerWorldRequest;

cssArray* pAttackWatches() {
    if (!AttackWatchList) AttackWatchList = new cssArray(50, true);
    return AttackWatchList;
}

void Runner_vEndWorld() {
    if (!AttackWatchList) return;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot != CSS_ARRAY_HOLE) delete static_cast<stcAttackWatch*>(slot);
    }
    delete AttackWatchList;
    AttackWatchList = nullptr;
}

void Runner_vResetGlobals() {
    iTriggerRequest = TRIGGER_REQUEST_NONE;
    iReconstructState = 0;
    acReconstructEvent[0] = '\0';
    bCampaignEnd = 0;
    bCampaignOver = 0;
    iGameResult = 0;
    bGamePaused = 0;
    bUIEventPending = 0;
    bUIEventTaken = 0;
    acAttackedUnit[0] = '\0';
    acNextScenarioPath[0] = '\0';
    bSaveOld = 0;
    bDeleteScenario = 0;
    bLoadingScreen = 0;
    RunnerWorldRequest = stcRunnerWorldRequest{};
}

// --- One trigger -----------------------------------------------------------------------------------

bool stcTrigger::bEvaluate() {
    for (cssTriggerCondition* c = pConditions; c; c = c->pNext) {
        if (!c->iActive) continue;
        if (!c->bEvaluate(Player)) {
            bUIEventTaken = 0;
            return false;
        }
    }
    for (cssTriggerCondition* c = pConditions; c; c = c->pNext)
        if (c->iActive && c->ConditionType == CONDITION_COUNTDOWN_TIMER)
            Timers_vDisarm(static_cast<cssTimerCondition*>(c)->iTimer);
    if (bUIEventTaken) bUIEventPending = 0;
    bUIEventTaken = 0;
    return true;
}

bool bTriggerLoggingOn() {
    return g_Settings.Debug.print_triggers_debug != 0 || Runner_Services().bEditorTriggerTrace();
}

bool stcTrigger::bFire() {
    bool unfinished = false;
    for (cssTriggerAction* a = pActions; a; a = a->pNext) {
        if (!a->iActive) continue;
        if (!a->bExecute(Player)) unfinished = true;
        if (iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_GOES_ON || iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_OVER)
            return true;
    }
    if (unfinished) return false;
    if (bTriggerLoggingOn()) {
        std::string line = "Trigger ";
        line += acLabel[0] ? acLabel : "no LABEL";
        line += " Fired at " + std::to_string(Scripting_World().iUpdateTick()) + " Owned by Players:";
        for (int i = 0; i < kTriggerPlayers && i < iNumPlayers; ++i)
            if (Player[i]) line += " " + std::to_string(i + 1);
        PrintTriggers("%s", line.c_str());
        cssGameEvents::iPostMessage(57, line.c_str(), -1, 0);
    }
    return true;
}

// --- The pass --------------------------------------------------------------------------------------

namespace {

bool bRunnerOwned(const stcTrigger& t) {
    for (int flag : t.Player)
        if (flag) return true;
    return false;
}

void vRunnerDiscard(stcTrigger* t) {
    t->vFreeChains();  // unlinks its node
    delete t;
}

}  // namespace

int iRunTriggers(cssNode* list) {
    if (bGamePaused) return 0;
    bCampaignEnd = 0;
    // A rebuild from the saved copy was due: the world carries it out after
    // this pass and the new world's triggers run in the restarted tick.
    if (iReconstructState == -1) {
        iReconstructState = 0;
        RunnerWorldRequest = stcRunnerWorldRequest{};
        RunnerWorldRequest.iKind = RUNNER_WORLD_REBUILD;
        return 2;
    }
    for (cssNode* node = list; node;) {
        cssNode* next = node->pNext;  // taken before the trigger may go
        auto* t = static_cast<stcTrigger*>(node->pData);
        node = next;
        if (!t) continue;
        if (!bRunnerOwned(*t)) {
            vRunnerDiscard(t);
            continue;
        }
        if (t->Disabled) continue;
        if (!t->bEvaluate()) continue;
        if (t->bFire()) {
            if (iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_GOES_ON || iTriggerRequest == TRIGGER_REQUEST_CAMPAIGN_OVER) {
                const int result = iTriggerRequest;
                iTriggerRequest = TRIGGER_REQUEST_NONE;
                return result;
            }
            if (iTriggerRequest == TRIGGER_REQUEST_RESULT_SHOWN) iTriggerRequest = TRIGGER_REQUEST_NONE;
            vRunnerDiscard(t);
        }
        if (iTriggerRequest == TRIGGER_REQUEST_NEXT_SCENARIO) {
            iTriggerRequest = TRIGGER_REQUEST_NONE;
            RunnerWorldRequest = stcRunnerWorldRequest{};
            RunnerWorldRequest.iKind = RUNNER_WORLD_NEXT_SCENARIO;
            std::snprintf(RunnerWorldRequest.acScenarioPath, sizeof RunnerWorldRequest.acScenarioPath, "%s",
                          acNextScenarioPath);
            RunnerWorldRequest.bSaveOld = bSaveOld;
            RunnerWorldRequest.bLoadingScreen = bLoadingScreen;
            RunnerWorldRequest.bDeleteScenario = bDeleteScenario;
            bLoadingScreen = 0;
            return 2;
        }
    }
    if (iReconstructState == 1 && Runner_Services().bEventScriptReadable(acReconstructEvent)) {
        iReconstructState = -1;
        RunnerWorldRequest = stcRunnerWorldRequest{};
        RunnerWorldRequest.iKind = RUNNER_WORLD_SAVE_FOR_REBUILD;
    }
    return 0;
}

cssNode** ppRunnerTriggerList(bool scriptPlaying) {
    if (!g_Settings.Scenario.flag_triggers || g_Settings.Scenario.flag_scenario_edit_mode ||
        g_Settings.bScenarioEditorPause || bGamePaused)
        return nullptr;
    return scriptPlaying ? &ScriptTriggerList : &TriggerList;
}

bool bRunnerSystemTriggersDue() {
    RunnerServices& services = Runner_Services();
    return g_Settings.Scenario.flag_system_triggers && services.iTutorialMode() == 0 && bGamePaused == 0 &&
           !services.bInterfaceBlocked() && !services.bFadeActive();
}

// --- The attacked-unit notice --------------------------------------------------------------------

namespace {

// A formation of at least three members (counted up to three).
bool bRunnerBigFormation(cssBodyTransform* body) {
    if (!body || body->iGetFormationUsage() < 0) return false;
    int members = 0;
    while (members < 3 && body->pGetMemberAt(members)) ++members;
    return members >= 3;
}

float fRunnerDistance2(cssBodyTransform* a, cssBodyTransform* b) {
    const D3DVECTOR d = a->TranslationVector - b->TranslationVector;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool bRunnerWatchSees(const stcAttackWatch& watch, cssBodyTransform* victim) {
    if (std::strcmp(watch.acUnit, "all") == 0 || std::strcmp(watch.acUnit, victim->acName) == 0) return true;
    const int type = victim->iGetUnitType();
    if (type >= 0 && type < kUnitTypeIdCount && std::strcmp(watch.acUnit, kUnitTypeIdNames[type]) == 0) return true;
    const int unitClass = victim->iGetUnitClass();
    return unitClass >= 0 && unitClass < kUnitClassCount && std::strcmp(watch.acUnit, kUnitClassNames[unitClass]) == 0;
}

std::vector<cssBodyTransform*> g_NoticeWalk;  // reused: a notice per hit allocates nothing

}  // namespace

void vNotifyUnitAttacked(cssBodyTransform* victim) {
    if (!victim) return;
    RunnerServices& services = Runner_Services();
    cssBodyTransform* formation = victim->pGetParent();
    services.vSetUnderAttack(bRunnerBigFormation(formation) ? formation : victim);
    cssPlayer* owner = victim->iOwner >= 0 && victim->iOwner < kMaxPlayers ? aprPlayers[victim->iOwner] : nullptr;
    if (owner) {
        const float help = g_Simulation.fHelpFriendsFactor;
        for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
            cssPlayer* friendly = aprPlayers[p];
            if (!friendly || friendly->iTeamId != owner->iTeamId) continue;
            friendly->prFormations.vSnapshotInto(g_NoticeWalk);
            for (cssBodyTransform* f : g_NoticeWalk) {
                if (!bRunnerBigFormation(f)) continue;
                const float reach = services.fSecondSensorRange(f) * help;
                if (reach * reach > fRunnerDistance2(f, victim)) services.vSetUnderAttack(f);
            }
            friendly->prShips.vSnapshotInto(g_NoticeWalk);
            for (cssBodyTransform* s : g_NoticeWalk) {
                if (bRunnerBigFormation(s->pGetParent())) continue;
                const float reach = services.fSecondSensorRange(s) * help;
                if (reach * reach > fRunnerDistance2(s, victim)) services.vSetUnderAttack(s);
            }
        }
    }
    if (!AttackWatchList) return;
    for (int i = 0; i <= AttackWatchList->iLast; ++i) {
        void* slot = AttackWatchList->ppData[i];
        if (slot == CSS_ARRAY_HOLE || !slot) continue;
        auto* watch = static_cast<stcAttackWatch*>(slot);
        if (watch->iPlayer != victim->iOwner || !bRunnerWatchSees(*watch, victim)) continue;
        ++watch->iPending;
        std::snprintf(acAttackedUnit, sizeof acAttackedUnit, "%s", victim->acName);
    }
}

namespace {
class RunnerBodyHooks : public BodyScriptHooks {
public:
    void vNotifyUnitAttacked(cssBodyTransform* victim) override { ::vNotifyUnitAttacked(victim); }
};
}  // namespace

void Runner_vInstallBodyHooks() {
    static RunnerBodyHooks hooks;
    qel::Installed<BodyScriptHooks>::install(&hooks);
}
