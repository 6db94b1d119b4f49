// The scenarios of the weapon commands and the small combat commands:
// turrets (a destroyer's two-level turret against three fighters), defend
// (the retarget rhythm of an armed ship) and explode-formation.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeTurrets();
std::unique_ptr<LabScenario> LabMakeDefend();
std::unique_ptr<LabScenario> LabMakeExplodeFormation();
