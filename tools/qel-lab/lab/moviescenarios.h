// The scenarios of the movie scripts: a recorded piece of play (ships on
// their way, camera sets) saved as a script file with and without its
// settings block, loaded and played back frame for frame; and a trigger that
// plays an event script.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeMovieReplay();
std::unique_ptr<LabScenario> LabMakeEventPlay();
