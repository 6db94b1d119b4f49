/*
 * Defines the shared run state; AppMode starts in game mode.
 */
#include "game/shell/config/runstate.h"

int AppMode = 2;
uint32_t GameClockMs = 0;
int SceneFrameCount = 0;
