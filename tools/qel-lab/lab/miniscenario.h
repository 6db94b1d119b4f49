// The round trip into a side ("mini") scenario and back, run by the world's
// trigger step: m1 sets a campaign switch and goes into m2 saving itself;
// m2 reads the switch back from the campaign state file and returns to the
// saved m1, which goes on where it stopped. The scenario files, the saves
// and the campaign state live in a private scenarios folder made for each
// run.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeMiniScenario();
