// The scenarios of asteroid fields: a box field of 200 rocks about a planet
// that never overlap and stay inside the box's ellipsoid (asteroid-box).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeAsteroidBox();
