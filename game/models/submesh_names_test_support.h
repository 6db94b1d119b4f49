// The names of a mesh set's submeshes in order, shared by the models' and
// the model files' tests.
#pragma once

#include <string>
#include <vector>

#include "game/models/pod.h"

namespace modeltest {

inline std::vector<std::string> Names(const cssObjMesh& m) {
    std::vector<std::string> out;
    for (const PodSubmesh* s : m.submeshes) out.push_back(s->acName);
    return out;
}

}  // namespace modeltest
