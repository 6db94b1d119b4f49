/*
 * Defines the shared update counter, which starts at zero.
 */
#include "game/foundation/ticks.h"

int UpdateCounter = 0;
