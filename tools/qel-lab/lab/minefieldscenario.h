// The lab's mine field: four mines laid around a rock ram and end four
// raiders one after another, leave their own side's sweeper be, and the
// field ends with its last mine.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeMinefield();
