#include "game/bodies/orbitgroup.h"

#include <algorithm>

namespace {
// The size of the world a group's orbits start from (the world's own default).
constexpr float kOrbitWorldSize = 2500000.0f;

std::vector<OrbitGroup*>& OrbitGroupList() {
    static std::vector<OrbitGroup*> groups;
    return groups;
}
}  // namespace

int32_t OrbitGroup::s_iCounter = 0;

OrbitGroup::OrbitGroup() : iId(s_iCounter++), fMaxOrbit(kOrbitWorldSize) {
    OrbitGroupList().insert(OrbitGroupList().begin(), this);
}

OrbitGroup::~OrbitGroup() {
    std::vector<OrbitGroup*>& l = OrbitGroupList();
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

const std::vector<OrbitGroup*>& OrbitGroup::List() { return OrbitGroupList(); }

OrbitGroup* pFindOrbitGroup(int32_t id) {
    for (OrbitGroup* g : OrbitGroupList())
        if (g->iId == id) return g;
    return nullptr;
}
