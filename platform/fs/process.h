// Running another program: found on PATH, started with its arguments as they
// stand (no shell sees them), waited for.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qel::fs {

// The full name of the executable `name` in the first folder of PATH that has
// one; empty when none does (or PATH is not set).
std::string findOnPath(const char* name);

// Starts `args[0]` with `args` as its argument list and the environment of
// this process, and waits for it. True when it ran and exited with code 0.
bool runProgram(const std::vector<std::string>& args);

// How a program starts besides its arguments: the folder it starts in (empty:
// this process's), the variables of this process's environment it gets set
// to other values or gets without, and the file its output and errors both
// go to, made afresh (empty: this process's; a relative name is taken in the
// folder it starts in).
struct ProgramStart {
    std::string folder;
    std::vector<std::pair<std::string, std::string>> setVariables;
    std::vector<std::string> unsetVariables;
    std::string outputFile;
};
bool runProgram(const std::vector<std::string>& args, const ProgramStart& start);

}  // namespace qel::fs
