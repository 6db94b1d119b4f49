// The scenarios of fast docking: six fighters and a capital ship dock at a
// carrier with three doors, are repaired there and leave again (fastdock),
// and twenty fighters dock at a base and park on its circle (parking).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeFastDock();
std::unique_ptr<LabScenario> LabMakeParking();

inline const LabScenarioInfo LabFastDockScenarios[] = {
    {"fastdock",
     "six fighters and a capital ship fast-dock at a carrier with three doors, one per door slot, are repaired "
     "inside, then leave again",
     1400, &LabMakeFastDock},
    {"parking", "twenty fighters fast-dock at a base and park area by area, turned to the centre", 1400,
     &LabMakeParking},
};
