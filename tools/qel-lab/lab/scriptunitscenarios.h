// The scenarios of the unit, state, stage and detection scripts: each a
// small mission built with the real trigger classes of its family and run
// by the world's trigger step, its effects checked in code.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

// Raiders killed in a trap one a pass, then a defector stolen, a decoy
// removed without a loss and a wreck exploded.
std::unique_ptr<LabScenario> LabMakeScriptUnits();
// A hazard zone that hurts, an invincible ship spared, NO KILLS holding the
// hurt ship at its last hull point, a dock zone that mends.
std::unique_ptr<LabScenario> LabMakeScriptState();
// A beacon zone that follows the moving flagship, escorts hidden in fades,
// the flagship hidden once the beacon holds it.
std::unique_ptr<LabScenario> LabMakeScriptZones();
// An intruder detected as it comes within the picket's reach; nothing
// docked; a player that cannot harvest.
std::unique_ptr<LabScenario> LabMakeScriptDetection();
