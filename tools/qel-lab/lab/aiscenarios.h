// The computer players' scenarios: a skirmish of two computer players whose
// planning sends their main forces into a battle that the system triggers
// end, the same on real bases where both research and build through their
// build queues, and eight computer players in four teams planning over a
// large world.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeAISkirmish();
std::unique_ptr<LabScenario> LabMakeAIEight();
std::unique_ptr<LabScenario> LabMakeAISkirmishFull();
