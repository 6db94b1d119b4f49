// The players' scenarios: eight players in four teams with their relations,
// shared detection, key bodies and starter ships; a long battle with captures
// whose player lists are audited after every tick; and the game events with
// their throttles, the full alert list, expiry and the "Messages" switch.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakePlayersEight();
std::unique_ptr<LabScenario> LabMakeCapture();
std::unique_ptr<LabScenario> LabMakeEvents();
