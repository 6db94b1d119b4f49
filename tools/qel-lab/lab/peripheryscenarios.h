// The scenarios of the scene's lesser bodies: an area weapon's energy sphere
// (energy-sphere).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeEnergySphere();
