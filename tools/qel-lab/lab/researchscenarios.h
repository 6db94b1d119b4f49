// The players' research scenarios: teammates research their trees, sharing
// research and resources, and gain the designs it unlocks; and spies report
// on their opponents every 50 ticks until every outcome has come up.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeResearch();
std::unique_ptr<LabScenario> LabMakeSpy();
