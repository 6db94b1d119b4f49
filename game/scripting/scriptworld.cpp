// The scripts' part of a world's beginning and end.
#include "game/scripting/scriptworld.h"

#include "game/bodies/bodytuning.h"
#include "game/scripting/scriptview.h"
#include "game/scripting/timers.h"
#include "game/scripting/trigger.h"
#include "game/scripting/triggerrunner.h"

void Scripting_vBeginWorld() {
    Timers_vReset();
    Runner_vResetGlobals();
    // NO KILLS lasts until the next world: a new scenario or a loaded game
    // starts with ships that can be destroyed.
    g_BodyTuning.bNoKills = 0;
    // The view a glide kept and a forced near clip belong to the world they were set in.
    Script_vFreeSavedGlideShot();
    fNearClipOverride = 0.0f;
}

void Scripting_vEndWorld() {
    vFreeAllTriggers();
    Runner_vEndWorld();
    Script_vFreeSavedGlideShot();
}
