// The per-frame culling counters the shell zeroes and the visibility step fills.
#include "game/bodies/bodies.h"

CullingCountersRecord CullingCounters;
