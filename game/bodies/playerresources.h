// A player's resources and support units, and what a builder's queue asks
// of the ordering player. The players install their implementation; the
// defaults have nothing to spend and never halt a build.
#pragma once

#include "game/foundation/installed.h"

class cssUnitType;

class PlayerResources {
public:
    virtual ~PlayerResources() = default;
    virtual float fAvailableResources(int player) { return 0.0f; }
    virtual float fResources(int player) { return 0.0f; }
    virtual void vSetResources(int player, float value) {}
    // What a builder's queue asks of the ordering player: its free support
    // units, room below its unit limit, its build-speed factor, its own and
    // its team's build-halt flags, and the total it spent.
    virtual int iGetFreeSupportUnits(int player) { return 0; }
    virtual bool bBelowUnitLimit(int player) { return true; }
    // Room below the limit of the unit type's category (the builders ask
    // with the type they build); without an answer of its own, as above.
    virtual bool bBelowUnitLimitFor(int player, const cssUnitType* unitType) { return bBelowUnitLimit(player); }
    virtual float fBuildSpeedFactor(int player) { return 1.0f; }
    virtual bool bBuildHalted(int player) { return false; }
    virtual bool bTeamBuildHalted(int player) { return false; }
    virtual void vAddTotalSpent(int player, float amount) {}
};

inline PlayerResources& Players_Resources() { return qel::Installed<PlayerResources>::get(); }
