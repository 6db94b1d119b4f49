// The trigger runner: once per world update tick the world hands it a
// trigger list; it tests each trigger's conditions, fires its actions,
// discards finished triggers and leaves the requests actions made (the game
// result, the next scenario, the campaign's end, an event script's rebuild)
// for the world update to carry out after the pass.
#pragma once

#include <vector>

#include <cstdint>

struct stcTrigger;
struct cssNode;
class cssBodyTransform;
template <class T>
class cssList;

// Requests an action leaves for the runner.
enum eTriggerRequest : int {
    TRIGGER_REQUEST_NONE = 0,
    TRIGGER_REQUEST_RESULT_SHOWN = 1,     // the game result was shown to the viewing player
    TRIGGER_REQUEST_NEXT_SCENARIO = 2,
    TRIGGER_REQUEST_CAMPAIGN_GOES_ON = 3,
    TRIGGER_REQUEST_CAMPAIGN_OVER = 4,
};

// Reset when a world is created.
extern int iTriggerRequest;
extern int iReconstructState;  // 0 idle, 1 an event script asked for a rebuild, -1 a rebuild is due
extern char acReconstructEvent[264];
extern uint8_t bCampaignEnd;   // SET NEXT SCENARIO met the campaign's end in this pass
extern uint8_t bCampaignOver;  // read by the main loop
extern int iGameResult;        // shown to the viewing player: 1 won, 0 lost
extern int bUIEventPending;
extern int bUIEventTaken;
extern char acAttackedUnit[256];

// The change SET NEXT SCENARIO prepares for the runner.
extern char acNextScenarioPath[260];
extern int bSaveOld;         // save the running game before the change
extern int bDeleteScenario;  // delete the next scenario's file once it is loaded
extern uint8_t bLoadingScreen;

// One watch of the UNIT IS ATTACKED conditions.
struct stcAttackWatch {
    char acUnit[32] = {};  // a unit class or type name, a unit name or "all"
    int iCount = 0;        // loaded conditions sharing the watch
    int iPending = 0;      // attacks noticed and not yet consumed
    int iPlayer = -1;      // whose units are watched
};

// --- The runner (triggerrunner.cpp) ---------------------------------------------------------------

// The attack watches (stcAttackWatch records it owns; a slot may be a
// hole): null until the first UNIT IS ATTACKED condition is made or cloned,
// emptied, freed and set back to null when the world ends.
class cssArray;
extern cssArray* AttackWatchList;
// The watch list, made (capacity 50, compacting) when it does not exist yet.
cssArray* pAttackWatches();
// The watches in list order, and the list made again from such a copy.
std::vector<stcAttackWatch> Runner_CopyAttackWatches();
void Runner_vRestoreAttackWatches(const std::vector<stcAttackWatch>& watches);

// What the world must do once the runner's pass is over: the runner never
// ends, builds or saves the world inside its own pass; it records the request
// and returns, and the world's update carries it out and touches nothing of
// the old world's triggers afterwards.
enum eRunnerWorldRequest : int {
    RUNNER_WORLD_NONE = 0,
    RUNNER_WORLD_REBUILD = 1,           // end the world, build it again from the saved copy (result 2)
    RUNNER_WORLD_SAVE_FOR_REBUILD = 2,  // save the running game as the copy to rebuild from (result 0)
    RUNNER_WORLD_NEXT_SCENARIO = 3,     // end the world, build the next scenario (result 2)
};
struct stcRunnerWorldRequest {
    int iKind = RUNNER_WORLD_NONE;
    char acScenarioPath[260] = {};  // the next scenario
    int bSaveOld = 0;               // save the running game first (the "mini" copy)
    uint8_t bLoadingScreen = 0;
    int bDeleteScenario = 0;
};
extern stcRunnerWorldRequest RunnerWorldRequest;

// One pass over a trigger list: 0 normal, 2 the world is to be replaced
// (RunnerWorldRequest says how), 3 the campaign goes on, 4 the campaign is over.
int iRunTriggers(cssNode* list);

// The world's update: the trigger list that runs this tick, by the switches
// (monitor triggers, scenario edit mode, the editor's pause, the pause word).
// Null: no trigger list runs.
cssNode** ppRunnerTriggerList(bool scriptPlaying);
// Whether the system triggers run after a pass that returned 0.
bool bRunnerSystemTriggersDue();

// A formation of at least three members (counted up to three); false for null.
bool bRunnerBigFormation(cssBodyTransform* body);

// A hit on a body: the victim and its team are alerted, the watches counted.
void vNotifyUnitAttacked(cssBodyTransform* victim);
// The notices of one walk that hurts bodies one after another (the damage
// actions), each still handled at its hit and in full. While one is open the
// update tick, the help-friends factor and the player table stand as they
// were, so a team whose alerts were found to reach nobody (its index current
// and empty) is passed over again as long as no list or team changed, and
// its index is not asked again at every hit. Runs nest; outside one every
// notice asks the index.
class RunnerNoticeRun {
public:
    RunnerNoticeRun();
    ~RunnerNoticeRun();
    RunnerNoticeRun(const RunnerNoticeRun&) = delete;
    RunnerNoticeRun& operator=(const RunnerNoticeRun&) = delete;
};
// The team's part of a notice: every teammate's big formation (three members
// or more) and every ship outside one whose second sensor's reach, times the
// help-friends factor, is beyond its distance to the victim is told it is
// under attack, in the order of the teammates' lists. Runner_vAlertTeam
// looks the bodies up in a per-tick index of the team (a uniform grid built
// at the team's first notice of an update tick, again when a teammate's lists
// change; it follows the bodies' moves within the tick by the move journal
// when the world moves every body through it, else by the world's motion
// stamp); Runner_vAlertTeamByWalk walks the lists, the reference the index
// answers as.
void Runner_vAlertTeam(cssBodyTransform* victim);
void Runner_vAlertTeamByWalk(cssBodyTransform* victim);
// Drops the team indexes (a world ends or begins, or the bodies were placed
// anew within a tick).
void Runner_vForgetNoticeIndex();
// A check for tests and the scenario runner: with it on, every team alert of
// a notice is also found by walking the team's lists, and the two are
// compared (the index's answer is the one used). Turning it on or off starts
// the counts over.
void Runner_vCheckNotices(bool on);
uint64_t Runner_uNoticesChecked();
uint64_t Runner_uNoticesDiffered();
// Lets the bodies' damage road reach vNotifyUnitAttacked.
void Runner_vInstallBodyHooks();

// Rebuilds SystemTriggerList (systemtriggers.cpp).
void vCreateSystemTriggers();

// Every global of the runner back to its start value (a world begins).
void Runner_vResetGlobals();
// A world ends: the attack watches go.
void Runner_vEndWorld();

// Trigger logging: on with the debug switch or the editor's trace.
bool bTriggerLoggingOn();
