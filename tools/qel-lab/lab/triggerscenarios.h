// The scenarios of the scripts' triggers: a small mission built with the
// real trigger classes and run by the world's trigger step (won, lost on
// time, lost with the destroyer), and a world settled by the system
// triggers alone.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeMissionWon();
std::unique_ptr<LabScenario> LabMakeMissionLost();
std::unique_ptr<LabScenario> LabMakeMissionLostDestroyer();
std::unique_ptr<LabScenario> LabMakeSystemVictory();
