// The scenarios of planning and moving (reach, chase, patrol, crowd).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeReach();
std::unique_ptr<LabScenario> LabMakeChase();
std::unique_ptr<LabScenario> LabMakePatrol();
std::unique_ptr<LabScenario> LabMakeCrowd();
std::unique_ptr<LabScenario> LabMakeBlindCrowd();
