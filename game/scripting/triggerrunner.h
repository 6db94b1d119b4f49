// The trigger runner: once per world update tick the world hands it a
// trigger list; it tests each trigger's conditions, fires its actions,
// discards finished triggers and leaves the requests actions made (the game
// result, the next scenario, the campaign's end, an event script's rebuild)
// for the world update to carry out after the pass.
#pragma once

#include <cstdint>

struct stcTrigger;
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
extern int bGamePaused;        // the world's pause word; no trigger runs while it is set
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
