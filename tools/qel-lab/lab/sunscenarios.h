// The scenarios of the sun and the planets: a planet that burns the ships
// that come too close (crash-burn), and the sun's two zones that hurt the
// units in them by the world's sun damage (sun-zones).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeCrashBurn();
std::unique_ptr<LabScenario> LabMakeSunZones();
