// The harvest scenario: a computer player's cargo ships draw rocks dry
// through their harvesting beams, then empty its mining plant, and bring
// the loads home.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeHarvest();

inline const LabScenarioInfo LabHarvestScenarios[] = {
    {"harvest",
     "two cargo ships of a computer player at the hardest difficulty draw two rocks of 250 far out dry with their "
     "beams, still playing on the 800th tick, and bring their holds home for one and a half times their worth; "
     "planning anew on a 400th update, they empty the player's mining plant, a mine of 250 they dock in; with "
     "nothing left, they stop or join the carrier's escort",
     3000, &LabMakeHarvest},
};
