// The doctrine scenario: fighters react to hostiles as their doctrine says.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeDoctrine();
