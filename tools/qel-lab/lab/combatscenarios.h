// The combat scenarios: attack commands flown with their manoeuvres.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeDogfight();
