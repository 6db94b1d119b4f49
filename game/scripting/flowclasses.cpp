// The parameterless flow classes the runner relies on: the game's result
// (VICTORY, DEFEAT, GAME OVER), the pause switch, PRESERVE, the persistent
// fleet and the campaign state, and the describe texts of the other
// parameterless classes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/ship.h"
#include "game/bodies/simulation.h"
#include "game/players/gameevents.h"
#include "game/players/playertable.h"
#include "game/scripting/flowactions.h"
#include "game/scripting/runnerservices.h"
#include "game/scripting/scriptunits.h"
#include "game/scripting/triggerclasses.h"
#include "game/scripting/triggerrunner.h"
#include "game/shell/config/settings.h"
#include "game/tables/records.h"

namespace {
const char* pcFlowSay(const char* text) {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "%s", text);
    return acDescribeBuffer;
}
bool bFlowFlagged(const int* Player, int p) { return p >= 0 && p < 8 && Player && Player[p]; }
}  // namespace

#define QEL_FLOW_DESCRIBE(base, cls, text) \
    template <>                            \
    const char* base<cls>::pcDescribe() {  \
        return pcFlowSay(text);                \
    }
QEL_FLOW_DESCRIBE(cssTableCondition, cssAlwaysCondition, "   -Always")
QEL_FLOW_DESCRIBE(cssTableAction, cssVictoryAction, "   -Victory")
QEL_FLOW_DESCRIBE(cssTableAction, cssDefeatAction, "   -Defeat")
QEL_FLOW_DESCRIBE(cssTableAction, cssPauseAction, "   -Pause")
QEL_FLOW_DESCRIBE(cssTableAction, cssUnPauseAction, "   -Unpause")
QEL_FLOW_DESCRIBE(cssTableAction, cssPreserveAction, "   -Preserve")
QEL_FLOW_DESCRIBE(cssTableAction, cssDestroyPersistantAction, "   -Destroy Persistant Ships")
QEL_FLOW_DESCRIBE(cssTableAction, cssGetPreviousInfo, "   -Get Previos Information")
QEL_FLOW_DESCRIBE(cssTableCondition, cssGameOverCondition, "   -Cannot Continue Game")
QEL_FLOW_DESCRIBE(cssTableAction, cssMuteAction, "   -Mute")
QEL_FLOW_DESCRIBE(cssTableAction, cssUnMuteAction, "   -Unmute")
QEL_FLOW_DESCRIBE(cssTableAction, cssSetNextTutorialAction, "   -Next Tutorial")
QEL_FLOW_DESCRIBE(cssTableAction, cssStartCameraRotateAction, "   -Start Camera Rotation")
QEL_FLOW_DESCRIBE(cssTableCondition, cssBuildCondition, "   -Build a Ship")
QEL_FLOW_DESCRIBE(cssTableCondition, cssNavOnCondition, "   -Turn Waypoint Mode on")
QEL_FLOW_DESCRIBE(cssTableCondition, cssSpeechQueueEmptyCondition, "   -Speech queue is empty")
QEL_FLOW_DESCRIBE(cssTableCondition, cssCameraDetachedCondition, "   -Camera is Dettached for Selection")
#undef QEL_FLOW_DESCRIBE

template <>
bool cssTableCondition<cssAlwaysCondition>::bEvaluate(const int*) {
    return true;
}

// --- Victory and defeat -----------------------------------------------------------------------------

template <>
bool cssTableAction<cssVictoryAction>::bExecute(const int* Player) {
    RunnerServices& services = Runner_Services();
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        cssPlayer* winner = aprPlayers[p];
        if (!winner || !bFlowFlagged(Player, p) || winner->iVictoryState != 0) continue;
        winner->iVictoryState = 1;
        for (int q = 0; q < iNumPlayers && q < kMaxPlayers; ++q)
            if (aprPlayers[q] && aprPlayers[q]->iTeamId != winner->iTeamId) aprPlayers[q]->iVictoryState = -1;
        if (p == iViewingPlayer) {
            iGameResult = 1;
            if (!bCampaignEnd) services.vShowGameResult(1);
            iTriggerRequest = TRIGGER_REQUEST_RESULT_SHOWN;
        }
        if (services.bNetworkGame()) services.vMarkPlayerOut(p, winner->iVictoryState);
    }
    if (services.bProfileActive()) services.vMarkMissionDone();
    if (bCampaignEnd) {
        if (services.bCampaignHasNextMission()) {
            iTriggerRequest = TRIGGER_REQUEST_CAMPAIGN_GOES_ON;
        } else {
            iTriggerRequest = TRIGGER_REQUEST_CAMPAIGN_OVER;
            bCampaignOver = 1;
        }
        services.vContinueCampaign();
    }
    return true;
}

template <>
bool cssTableAction<cssDefeatAction>::bExecute(const int* Player) {
    RunnerServices& services = Runner_Services();
    for (int p = 0; p < iNumPlayers && p < kMaxPlayers; ++p) {
        cssPlayer* loser = aprPlayers[p];
        if (!loser || !bFlowFlagged(Player, p) || loser->iVictoryState != 0) continue;
        loser->iVictoryState = -1;
        if (p == iViewingPlayer) {
            iGameResult = 0;
            services.vShowGameResult(1);
            iTriggerRequest = TRIGGER_REQUEST_RESULT_SHOWN;
        } else if (loser->bShowStats) {
            char text[160];
            std::snprintf(text, sizeof text, "%s has been defeated", loser->acPlayerName);
            cssGameEvents::iPostMessage(57, text, -1, 0);
        }
        if (services.bNetworkGame()) services.vMarkPlayerOut(p, loser->iVictoryState);
    }
    return true;
}

// --- Pause, preserve, persistent fleet, campaign state ------------------------------------------

template <>
bool cssTableAction<cssPauseAction>::bExecute(const int*) {
    // The world's pause word: the ships stop with the triggers.
    g_Settings.bPause = 1;
    return true;
}

// Alone, only the viewing player's trigger lifts the pause. In a network
// game the peers view different players, and the pause is shared: there
// the trigger lifts it whoever owns it, as PAUSE sets it.
template <>
bool cssTableAction<cssUnPauseAction>::bExecute(const int* Player) {
    if (Runner_Services().bNetworkGame() || bFlowFlagged(Player, iViewingPlayer)) g_Settings.bPause = 0;
    return true;
}

template <>
bool cssTableAction<cssPreserveAction>::bExecute(const int*) {
    return false;
}

template <>
bool cssTableAction<cssDestroyPersistantAction>::bExecute(const int*) {
    cssPlayer* owner = iNumPlayers > 0 ? aprPlayers[0] : nullptr;
    if (!owner || !owner->bPersistantFleet) return true;
    for (cssBodyTransform* body : Script_vLiving(owner->prShips)) {
        auto* ship = dynamic_cast<cssShip*>(body);
        if (!ship || !ship->bPersistant) continue;
        const int take = ship->pUnitType ? ship->pUnitType->iSU : 0;
        owner->iRemoveBody(ship, 0);
        owner->iDeadUnits -= take;
    }
    return true;
}

// The campaign state the previous scenario left beside this one (its name
// with ".prv" in the scenarios folder); a missing file does nothing.
template <>
bool cssTableAction<cssGetPreviousInfo>::bExecute(const int*) {
    bReadCampaignStateFile(Runner_Services().pcCurrentScenario());
    return true;
}

// --- GAME OVER: the player can no longer continue -----------------------------------------------

namespace {

constexpr int kUnitCargo1 = 57, kUnitCargo3 = 59, kUnitContainer = 38, kUnitScience = 52, kUnitAdvancedScience = 53;
constexpr int kUnitMiningPlant = 40, kUnitBase1 = 41, kUnitOtherBase1 = 42, kUnitOtherBase2 = 43, kUnitFirstBase = 88;

int iUnitTypeId(const cssUnitType* type) { return type && type->pFrame ? type->pFrame->iSpecType : -1; }

enum eGoOn { GO_ON_NOT = 0, GO_ON = 1, GO_ON_ARMED = 2 };

// Whether player i can go on: its worth and the parts of an economy it has
// or can still afford; an armed ship settles the whole condition.
int iCanContinue(int i) {
    cssPlayer& player = *aprPlayers[i];
    RunnerServices& services = Runner_Services();
    float w = player.fGetAvailableResources() + player.fResearchResources;
    bool harvester = false, refinery = false, base = false, otherBase = false, container = false, science = false;
    for (cssBodyTransform* body : Script_vLiving(player.prShips)) {
        if (!bLivingBody(body)) continue;
        if (services.bUnitArmed(body)) return GO_ON_ARMED;
        const int id = body->iGetUnitType();
        if (body->pUnitType) w += g_Simulation.fDismantleFactor * body->pUnitType->fCost;
        if (id >= kUnitCargo1 && id <= kUnitCargo3) {
            w += services.fCargoLoad(body);
            harvester = true;
        }
        if (id == kUnitContainer) container = true;
        if (id == kUnitScience || id == kUnitAdvancedScience) science = true;
        if (id >= kUnitFirstBase) otherBase = true;
        w += services.fBuildQueueCost(body);
    }
    cssBodyTransform* key = player.prGetKeyBody();
    if (bLivingBody(key) && services.bBodyInPlayArea(key)) {
        otherBase = true;
        w += services.fBuildQueueCost(key);
    }
    for (cssBodyTransform* body : Script_vLiving(player.prBases)) {
        if (!body || !services.bBodyInPlayArea(body)) continue;
        w += services.fBuildQueueCost(body);
        const int id = body->iGetUnitType();
        const float stored = services.fStoredAmount(body);
        if (id == kUnitMiningPlant && stored >= 0.0f) {
            refinery = true;
            w += stored;
        }
        if (id == kUnitBase1) base = true;
        if (id == kUnitOtherBase1 || id == kUnitOtherBase2) otherBase = true;
    }
    if (!base && !otherBase) return GO_ON_NOT;
    if (!refinery && !science) {
        std::vector<cssBodyTransform*> asteroids;
        services.vGetWorldAsteroids(asteroids);
        for (cssBodyTransform* rock : asteroids)
            if (rock && services.iAsteroidSubKind(rock) == 2 && services.bDetectedBy(rock, i) &&
                services.bBodyInPlayArea(rock)) {
                science = true;
                break;
            }
    }
    std::vector<cssUnitType*> designs;
    services.vListBuildableDesigns(player, designs, 100);
    for (cssUnitType* design : designs) {
        const int id = iUnitTypeId(design);
        const float cost = design ? design->fCost : 0.0f;
        if (!science && (id == kUnitScience || id == kUnitAdvancedScience) && w >= cost) {
            science = true;
            w -= cost;
        }
        if (refinery && !harvester && id == kUnitCargo1) {
            if (w >= cost) harvester = true;
            w -= cost;
        }
        if (!container && id == kUnitContainer) {
            if (w >= cost) container = true;
            w -= cost;
        }
    }
    if (services.bResourceCushion()) w += 10000.0f;
    return ((science || refinery) && harvester && container) || w >= 0.0f ? GO_ON : GO_ON_NOT;
}

}  // namespace

template <>
bool cssTableCondition<cssGameOverCondition>::bEvaluate(const int* Player) {
    for (int i = 0; i < iNumPlayers && i < kMaxPlayers; ++i) {
        if (!bFlowFlagged(Player, i) || !aprPlayers[i]) continue;
        if (aprPlayers[i]->iVictoryState != 0) return false;
        const int goOn = iCanContinue(i);
        if (goOn == GO_ON_ARMED) return false;
        if (goOn == GO_ON) continue;
        if (!Runner_Services().bTeamCarries()) return true;
        // A teammate still in the game carries the player when it can go on
        // by itself. Asking it the whole condition again would ask this
        // player back in turn, without end, when neither can go on; the
        // answer is the same one level deep, since every teammate is asked
        // here directly.
        bool carried = false;
        for (int j = 0; j < iNumPlayers && j < kMaxPlayers && !carried; ++j) {
            if (j == i || !aprPlayers[j] || aprPlayers[j]->iTeamId != aprPlayers[i]->iTeamId ||
                aprPlayers[j]->iVictoryState != 0)
                continue;
            carried = iCanContinue(j) != GO_ON_NOT;
        }
        if (!carried) return true;
    }
    return false;
}
