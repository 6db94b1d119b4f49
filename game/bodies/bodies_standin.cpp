#include "game/bodies/bodies_standin.h"
CullingCountersRecord CullingCounters;
void vCreateFormationDefinitions() {}
void vFreeFormationDefinitions() {}
void vCreateBodyServers() {}
void vFreeBodyServers() {}
