// The scenario of docking at a carrier (carrier).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeCarrier();

inline const LabScenarioInfo LabCarrierScenarios[] = {
    {"carrier",
     "four fighters sent to a carrier's doors are taken one per door, park on plots, leave on their exit command and "
     "re-form",
     1000, &LabMakeCarrier},
};
