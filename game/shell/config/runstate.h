// The program's run state that every layer may read: the mode of the main
// loop, the game clock and the frame count. The program's entry writes them.
#pragma once

#include <cstdint>

extern int AppMode;             // 1 menu system, 2 game (the editor runs in 2)
extern uint32_t GameClockMs;    // game time in milliseconds
extern int SceneFrameCount;     // game frames drawn
