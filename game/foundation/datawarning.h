// Messages about data files the game could not use.
#pragma once

#include <string>

// The text with its control characters (escape sequences, line breaks, tabs)
// shown as \xNN, so a file name cannot steer the terminal it is shown on.
std::string sShownText(const std::string& text);

// Names a data file the game could not use (missing, damaged, not a file):
// once per `file` in a run, on the standard error stream (where the player
// sees it, whatever the trace switches say) and in the trace file. The text
// is the whole message; control characters in it are shown escaped.
void DataWarning(const char* file, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Forgets which files were named (tests; a new run of the tools).
void vClearDataWarnings();
// How many files have been named since the start or the last clear: a tool
// that named any exits with a failure.
int iDataWarningCount();
