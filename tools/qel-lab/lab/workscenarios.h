// The scenarios of construction, escorting and towing (build, escort-tow,
// tow-port, tow-point).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeBuild();
std::unique_ptr<LabScenario> LabMakeEscortTow();
std::unique_ptr<LabScenario> LabMakeTowPort();
std::unique_ptr<LabScenario> LabMakeTowPoint();
