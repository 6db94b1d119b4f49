// The hide scenario: a fighter hides in a carrier along a hiding way and
// comes out again through an unhide mission when it is given a new order.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeHide();

inline const LabScenarioInfo LabHideScenarios[] = {
    {"hide",
     "a fighter hides in a carrier along a hiding way, powered down inside; a new order brings it out along the "
     "way through an unhide mission",
     1200, &LabMakeHide},
};
