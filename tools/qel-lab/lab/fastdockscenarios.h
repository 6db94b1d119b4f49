// The scenarios of fast docking: six fighters and a capital ship dock at a
// carrier with three doors, are repaired there and leave again (fastdock),
// twenty fighters dock at a base and park on its circle (parking), and a
// carrier calls in its fighters before it jumps (carrier-jump).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeFastDock();
std::unique_ptr<LabScenario> LabMakeParking();
std::unique_ptr<LabScenario> LabMakeCarrierJump();

inline const LabScenarioInfo LabFastDockScenarios[] = {
    {"fastdock",
     "six fighters and a capital ship fast-dock at a carrier with three doors, one per door slot, are repaired "
     "inside, then leave again",
     1400, &LabMakeFastDock},
    {"parking", "twenty fighters fast-dock at a base and park area by area, turned to the centre", 1400,
     &LabMakeParking},
    {"carrier-jump",
     "a computer player's carrier about to jump calls in the four fighters near it, waits while they fast-dock and "
     "jumps once the last is aboard; a capital ship that docked uncalled before does not hold it back",
     900, &LabMakeCarrierJump},
};
