// Stand-in for the sensors, the fog of war and the detection until they are
// built: each step does nothing.
#include "game/world/worldsensors.h"

cssFogOfWar FogOfWar;

void vUpdateSensors() {}

void cssFogOfWar::vUpdate() {}

void vUpdateDetection() {}
