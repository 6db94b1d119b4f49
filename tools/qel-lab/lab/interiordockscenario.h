// The scenario of docking in a carrier's interior without fast docking
// (interior-dock).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeInteriorDock();

inline const LabScenarioInfo LabInteriorDockScenarios[] = {
    {"interior-dock",
     "a fighter docks at a carrier through an opening door into its interior and parks, then undocks and flies out",
     1400, &LabMakeInteriorDock},
};
