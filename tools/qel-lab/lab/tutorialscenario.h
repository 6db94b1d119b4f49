// The tutorial scenario: a scripted lesson on the interface stand-in. A
// message box with "Next", a box that closes by itself, the build screen
// opened by the script and a trigger that waits for a later close: each
// close of the box is used up by exactly one trigger.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeTutorial();
