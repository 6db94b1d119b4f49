// The world's pause word (bit 0: paused) the body systems read.
#pragma once

#include <cstdint>

extern int32_t g_iWorldPause;
