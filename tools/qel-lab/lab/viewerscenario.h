// two-viewers: one network game seen from two peers. The same scenario runs
// with player 0 at this computer (two-viewers) and with player 1 at it
// (two-viewers-peer); each stages its own view (letterbox, fades, camera
// glides, focus, camera mode) from the triggers of both players, while the
// sun's system triggers keep burning the ships in its zones and a shared
// trigger sets a switch. Both peers must print the same digests: what one
// computer's screen does never reaches the shared world (the CTest
// qel-lab.two-viewers.peers compares them).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeTwoViewers();
std::unique_ptr<LabScenario> LabMakeTwoViewersPeer();
