// Stand-in for the collision manager until it is built: it collects nothing,
// so no pair is tested and the counters stay zero.
#include "game/world/worldcollisions.h"

bool cssWorldCollisions::bCollect() { return false; }

void cssWorldCollisions::vFindPairs() {}

void cssWorldCollisions::vResetCounters() { iContacts = iProximities = iPairTests = iBoxTests = 0; }

cssWorldCollisions& World_rCollisions() {
    static cssWorldCollisions collisions;
    return collisions;
}
