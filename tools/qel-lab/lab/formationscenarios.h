// The scenarios of formations (formation-shapes, formation-fly).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeFormationShapes();
std::unique_ptr<LabScenario> LabMakeFormationFly();
