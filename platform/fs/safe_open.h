// Opens that never follow a planted name. Alongside fs.h: there,
// qel::fs::open and readFile open only a regular file (a pipe, device or
// folder of the name is refused, errno EINVAL, so no reader waits on a pipe
// or reads a device without end), and open's writing modes never follow a
// link at the name.
#pragma once

#include <cstdio>
#include <string>

namespace qel::fs {

// Opens a log or trace file for appending. With `fresh`, an old file of that
// name is removed first and the new one is created exclusively. A link, or a
// file with a second name or of another user, planted at the name is removed
// (never what it leads to) and a new file made in its place; a pipe, device
// or folder there is refused (null). Never writes through a link.
FILE* openLog(const std::string& path, bool fresh);

// Creates an empty file exclusively (never through a link) in `folder`, named
// `prefix`, a random part no one can predict, then `suffix`; returns its path
// ("" on failure). For work files a library must open by name.
std::string createUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix);

// True when `path` names a regular file (links followed): what a reader may open.
bool isRegularFile(const std::string& path);

}  // namespace qel::fs
