/*
 * Splits folders off paths and confirms that a resolved path lies inside a given folder.
 */
#include "game/Lib/animation/dir.h"

#include "game/Lib/animation/parse.h"
#include "platform/fs/fs.h"

#include <vector>

std::string DirectoryOf(const std::string& path) {
    // An empty path still needs three characters: '.', '\' and the terminator.
    std::vector<char> buffer(path.size() + 3);
    GetDirectory(buffer.data(), path.c_str());
    return buffer.data();
}

bool bResolveInsideFolder(const std::string& folder, const std::string& path, std::string& resolved) {
    if (path.empty()) return false;
    resolved = qel::fs::resolve(path);
    return qel::fs::isStrictlyInside(folder, resolved);
}
