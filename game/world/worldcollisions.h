// The collision manager's part of the update tick: it collects the bodies
// of the tick and pairs them, counting contacts and proximity records.
#pragma once

#include "game/foundation/installed.h"

class cssWorldCollisions {
public:
    // Collects the entries of this tick; false when there are none.
    bool bCollect();
    // The live zones join, then every pair is tested.
    void vFindPairs();
    // The counters the tick's flush zeroes.
    void vResetCounters();

    int iContacts = 0;
    int iProximities = 0;
    int iPairTests = 0;
    int iBoxTests = 0;
};

// The running world's collision manager.
cssWorldCollisions& World_rCollisions();

// The pair pass the collision step runs until the collision manager is
// built: whoever runs a world with contacts (the test worlds, the tools)
// installs one; the default collects nothing and finds no pair.
class WorldCollisionPass {
public:
    virtual ~WorldCollisionPass() = default;
    // Whether this tick has bodies to pair.
    virtual bool bCollect() { return false; }
    // Pairs the bodies of the tick, writes their contact and proximity
    // lists and the counts into `counters`.
    virtual void vFindPairs(cssWorldCollisions& counters) { (void)counters; }
};
inline WorldCollisionPass& World_CollisionPass() { return qel::Installed<WorldCollisionPass>::get(); }
