// The framework of the demo and viewer programs: a centred w x h window on
// the backend the program chose, in game mode.
#pragma once

#include <memory>

#include "game/shell/device/framewrk.h"

// Makes the framework, installs it as g_pDXFramework and starts its device;
// nullptr (and g_pDXFramework cleared) when the device did not start.
std::unique_ptr<cssDXFramework> Framework_pStartWindowed(int width, int height);
// Ends the device, frees the framework and clears g_pDXFramework.
void Framework_vStop(std::unique_ptr<cssDXFramework>& fw);

// The command line "PROGRAM egl|sdl|recording OUT.png" of the demo programs:
// "--help" prints `usage` on standard output (returns 0); a wrong call is
// named on standard error (returns 2); else the device of the first argument
// is chosen (a window for "sdl", off screen for the others), the folder of
// OUT.png made, and -1 returned.
int Framework_iDemoCommandLine(int argc, char** argv, const char* program, const char* usage);
