// The world a new game starts in, made from the sample data as the game
// makes it (new-world).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeNewWorld();
