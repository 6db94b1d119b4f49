// ship-ai: a computer player's support ships and fighters think for
// themselves (cargo quota, scanning, building, an attack group founded).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeShipAI();
