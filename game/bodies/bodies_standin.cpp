/*
 * Defines the one set of culling counters, zero at start, that cssBody::vAddToRenderList adds to.
 */
#include "game/bodies/bodies.h"
CullingCountersRecord CullingCounters;
