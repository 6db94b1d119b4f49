// The harvest scenario: a computer player's cargo ships draw rocks dry
// through their harvesting beams and bring the loads to its mining plant.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeHarvest();

inline const LabScenarioInfo LabHarvestScenarios[] = {
    {"harvest",
     "two cargo ships of a computer player at the hardest difficulty draw two rocks of 250 far out dry with their "
     "beams, still playing on the 800th tick, and "
     "bring their holds to its mining plant for one and a half times their worth; with nothing left, they join its "
     "escort",
     2400, &LabMakeHarvest},
};
