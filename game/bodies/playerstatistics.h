// A player's statistics as the body code counts them. The players install
// their implementation; the defaults count nothing.
#pragma once

#include "game/foundation/installed.h"

class PlayerStatistics {
public:
    virtual ~PlayerStatistics() = default;
    virtual void vCountKill(int player, int what) {}
    // Ship statistics: one more ship built; the largest fleet at least n.
    virtual void vCountShipBuilt(int player, int fleetCandidate) {}
    virtual int iShipCount(int player) { return 0; }
    // A pod launched from its transport counts neither as built nor as lost:
    // the owner's ships built and ships destroyed each go down by one.
    virtual void vCountPodLaunched(int player) {}
    // The player's asteroid-base counter: up by one when a mine or base of
    // the player's goes, down by one when one is upgraded or downgraded (so
    // a replaced asteroid leaves it as it was).
    virtual void vChangeAsteroidBases(int player, int delta) {}
    virtual int iAsteroidBases(int player) { return 0; }
    // What the player's cargo ships brought home, before any difficulty factor.
    virtual void vAddTotalResources(int player, float amount) {}
};

inline PlayerStatistics& Players_Statistics() { return qel::Installed<PlayerStatistics>::get(); }
