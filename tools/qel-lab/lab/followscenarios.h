// The scenarios of following, shadowing and guarding (follow-carrier,
// shadow, guard).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

// Declares three factories, each handing its caller sole ownership of a scenario, and a table that
// pairs their addresses with names and descriptions.
std::unique_ptr<LabScenario> LabMakeFollowCarrier();
std::unique_ptr<LabScenario> LabMakeShadow();
std::unique_ptr<LabScenario> LabMakeGuard();

// Rows store factory addresses, so building the table constructs no scenario; inline lets several
// sources include this definition without clashing.
inline const LabScenarioInfo LabFollowScenarios[] = {
    {"follow-carrier", "two fighters walk a path carried by a moving, turning carrier, placed and steered", 1500,
     &LabMakeFollowCarrier},
    {"shadow", "two fighters hold the band just inside their sensor range of a destroyer", 1500, &LabMakeShadow},
    {"guard", "three fighters and a formation told to guard a destroyer gather in one guard formation", 1500,
     &LabMakeGuard},
};
