// The collision manager's part of the update tick: it collects the bodies
// of the tick and pairs them, counting contacts and proximity records.
#pragma once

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
