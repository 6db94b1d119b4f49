// Where the animation library finds the files that its data names.
#pragma once

#include <string>

// The folder part of a path, up to and including its last separator ('\' or
// '/'); ".\" when it has none.
std::string DirectoryOf(const std::string& path);

// Resolves `path` (a Windows or POSIX path, relative to the working folder or
// absolute) through the platform's case-insensitive resolver and checks that
// it lies inside `folder`. True with the path to open in `resolved`.
bool bResolveInsideFolder(const std::string& folder, const std::string& path, std::string& resolved);
