// A battle driven by the script classes: two sides, their orders, groups,
// doctrines, reinforcements, resources, a hazard and a dock, detection and
// the counts that end it, all from the real trigger classes run by the
// world's trigger step, the outcome checked in code.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeScriptedBattle();
