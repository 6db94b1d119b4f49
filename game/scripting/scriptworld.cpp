// The scripts' part of a world's beginning and end.
#include "game/scripting/scriptworld.h"

#include "game/bodies/bodytuning.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"

void Scripting_vBeginWorld() {
    Timers_vReset();
    Runner_vResetGlobals();
    // NO KILLS lasts until the next world: a new scenario or a loaded game
    // starts with ships that can be destroyed.
    g_BodyTuning.bNoKills = 0;
}

void Scripting_vEndWorld() {
    vFreeAllTriggers();
    Runner_vEndWorld();
}
