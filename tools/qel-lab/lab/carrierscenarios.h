// The scenarios of the carriers' own systems: a builder's queue working on
// two orders at once (build-queue), pods launched from a dying transport
// (pods), the cloak's timers (cloak) and ships bouncing off each other
// (bounce).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeBuildQueue();
std::unique_ptr<LabScenario> LabMakePods();
std::unique_ptr<LabScenario> LabMakeCloak();
std::unique_ptr<LabScenario> LabMakeBounce();
