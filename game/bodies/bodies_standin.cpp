#include "game/bodies/bodies.h"
CullingCountersRecord CullingCounters;
void vCreateFormationDefinitions() {}
void vFreeFormationDefinitions() {}
