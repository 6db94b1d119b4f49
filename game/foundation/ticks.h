// The world's update tick counter: the world advances it once per update
// tick; everything that stamps events with game time reads it.
#pragma once

extern int UpdateCounter;
