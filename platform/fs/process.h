// Running another program: found on PATH, started with its arguments as they
// stand (no shell sees them), waited for.
#pragma once

#include <string>
#include <vector>

namespace qel::fs {

// The full name of the executable `name` in the first folder of PATH that has
// one; empty when none does (or PATH is not set).
std::string findOnPath(const char* name);

// Starts `args[0]` with `args` as its argument list and the environment of
// this process, and waits for it. True when it ran and exited with code 0.
bool runProgram(const std::vector<std::string>& args);

}  // namespace qel::fs
