// The scenarios of orbits and joins (formation-join, orbit).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeFormationJoin();
std::unique_ptr<LabScenario> LabMakeOrbit();
