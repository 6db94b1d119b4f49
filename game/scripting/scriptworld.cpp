// The scripts' part of a world's beginning and end.
#include "game/scripting/scriptworld.h"

#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"

void Scripting_vBeginWorld() {
    Timers_vReset();
    Runner_vResetGlobals();
}

void Scripting_vEndWorld() {
    vFreeAllTriggers();
    Runner_vEndWorld();
}
