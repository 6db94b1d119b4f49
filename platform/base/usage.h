#pragma once
// The command line of every program of the game: the usage on request, a
// wrong argument named. The usage goes to the standard output with exit code
// 0; a wrong argument is said on the standard error stream, with the way to
// the usage, and gives exit code 2.

#include <string>

namespace qel::usage {

inline constexpr int kWrongArgument = 2;

// "--help" or "-h".
bool isHelp(const char* arg);

// Prints the program's usage text; returns 0.
int printUsage(const char* text);

// "PROGRAM: WHAT (PROGRAM --help shows the usage)" on stderr; returns 2.
int wrongArgument(const char* program, const std::string& what);

// An argument the program does not know: "PROGRAM: unknown argument ARG ...".
int unknownArgument(const char* program, const char* arg);

}  // namespace qel::usage
