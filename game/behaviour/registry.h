// The unit behaviour's registry of missions, orders and commands: the row of
// every type whose class this library brings (its class, pool, load
// constructor and saved record), filled in one place over the queue's own
// rows (game/scene/motion/transformai_registry.h).
#pragma once

#include "game/scene/motion/transformai_registry.h"

// The registry the program and the test worlds install.
MissionRegistry& Behaviour_rRegistry();
// Installs the registry, and the views of the commands that the bodies'
// targeting, formations and doors ask through the layers below.
void Behaviour_vInstallRegistry();
