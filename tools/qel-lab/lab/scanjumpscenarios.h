// The scenarios of scanning, jumping and satellites (scan-jump, satellites).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeScanJump();
std::unique_ptr<LabScenario> LabMakeSatellites();
