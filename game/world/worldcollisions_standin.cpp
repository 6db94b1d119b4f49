// Stand-in for the collision manager until it is built: the installed pair
// pass (WorldCollisionPass) does the work; by default it collects nothing,
// so no pair is tested and the counters stay zero.
#include "game/world/worldcollisions.h"

bool cssWorldCollisions::bCollect() { return World_CollisionPass().bCollect(); }

void cssWorldCollisions::vFindPairs() { World_CollisionPass().vFindPairs(*this); }

void cssWorldCollisions::vResetCounters() { iContacts = iProximities = iPairTests = iBoxTests = 0; }

cssWorldCollisions& World_rCollisions() {
    static cssWorldCollisions collisions;
    return collisions;
}
