// The scenarios of the scene's lesser bodies: an area weapon's energy sphere
// (energy-sphere), a commando boarding a ship (commando) and the sky's star
// fields, dust and mist (sky), and portal pairs (portal).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeEnergySphere();
std::unique_ptr<LabScenario> LabMakeCommando();
std::unique_ptr<LabScenario> LabMakeSky();
std::unique_ptr<LabScenario> LabMakePortal();
