// The lab's part of a world whose triggers run (HarnessTriggers): its saved
// form beside the bodies and the players, its share of the digest, and the
// building of a scenario's triggers from the real classes.
#pragma once

#include <initializer_list>

#include "game/scripting/trigger.h"
#include "game/scripting/triggerclasses.h"

class cssStream;
class WorldHarness;
struct BodyHash;

// The trigger step's state, the runner's globals that outlive a tick, the
// shown timers, per player its game state, losses and objectives, then the
// trigger block (its head: the timers and switches; its objects; the
// scenario's and the movie script's triggers).
bool Lab_bSaveTriggers(cssStream& s, const WorldHarness& world);
// Loads over a world that runs triggers: its scenario and movie script
// triggers are replaced by the saved ones (the system triggers stay).
bool Lab_bLoadTriggers(cssStream& s, WorldHarness& world);

// Switches, timers, the registered objects (ids, types, chains, active
// flags), the triggers' chains and owners, the runner's requests and
// results, each player's game state and objectives.
void Lab_vDigestTriggers(BodyHash& f);

// The player slots of the lab's trigger scenarios: the human player, then
// the computer player.
inline constexpr int kLabHuman = 0, kLabComputer = 1;

// --- Building a scenario's triggers from the real classes --------------------------------------

// A condition or an action of the type, registered under a fresh id.
template <class T>
T* Lab_pCondition(int type) {
    auto* c = static_cast<T*>(pNewCondition(type));
    ConditionRegistry.vAdd(c);
    ConditionRegistry.vSetId(c, ConditionRegistry.iFreshId());
    return c;
}

template <class T>
T* Lab_pAction(int type) {
    auto* a = static_cast<T*>(pNewAction(type));
    ActionRegistry.vAdd(a);
    ActionRegistry.vSetId(a, ActionRegistry.iFreshId());
    return a;
}

// A trigger of the owner at the end of the scenario's list: one condition,
// the actions in order.
void Lab_vAddTrigger(const char* label, int owner, cssTriggerCondition* condition,
                     std::initializer_list<cssTriggerAction*> actions);

// A zone that hurts every collidable body in it by `damage` a pass (the plain
// formula, solar shields no help), and one that mends by `repair` a pass.
cssDamageUnitInZoneAction* Lab_pZoneDamage(const char* zone, float damage);
cssRepairUnitInZoneAction* Lab_pZoneRepair(const char* zone, float repair);
