// A commando made in code: its model (a skin mesh and animated parts with
// two feet) and the animation files of its movement machine, with a state
// for every movement type the commando's sequences ask for and a
// transition between every two of them.
#pragma once

#include <string>

#include "game/bodies/bodymodel.h"

// The commando's model: "CMDO" with the skin, a body, a gun and two feet.
cssBodyModel CommandoModel();
// Writes "qeldata/animations/cmdo/statemachine.stm" with its state flags
// and animations below `root` (the working folder). `stride` is the root's
// step along z per animation frame while walking; `swing` turns the feet
// while walking (degrees). The files are scratch, not flushed to disk. False
// when a file cannot be written.
bool bWriteCommandoAnimations(const std::string& root, float stride = 0.01f, float swing = 0.0f);
