// What the unit count conditions know of the players' units during one pass
// of the trigger runner. A pass asks the same questions many times over (300
// kept triggers may each count every player's units), and between two of its
// conditions nothing moves, dies or changes hands unless an action of an
// earlier trigger did it. So for as long as no such action has run, each
// player's unit lists are taken once, and each count of a specifier (in a
// zone or anywhere) is made once and then answered from memory.
//
// Conditions only read the world. Every action that may touch bodies makes
// the cache forget all it holds, before and after it runs; a few actions
// known to leave bodies alone (PRESERVE, timers, switches, pause) do not.
// Outside a pass, or switched off, the conditions walk the lists as they
// stand.
#pragma once

#include <vector>

#include "game/scripting/unitmatch.h"

class cssBodyTransform;
class cssZone;

// One player's units in the order the conditions walk them: its ships, its
// satellites, and the bases of its base list that are its own or unowned.
// Bodies that no longer exist are left out; destroyed ones are kept.
struct stcCountedUnits {
    std::vector<cssBodyTransform*> ships;
    std::vector<cssBodyTransform*> satellites;
    std::vector<cssBodyTransform*> bases;
};

// The counts of one specifier over one player's units. With a zone, "in"
// means matching and inside it and "out" matching and outside; without one,
// every matching unit is "in".
struct stcUnitTally {
    int iShips = 0;         // entries of the ship list, matching or not, destroyed or not
    int iShipsIn = 0;
    int iShipsOut = 0;
    int iSatellitesIn = 0;
    int iBasesIn = 0;
    int iDisabledIn = 0;    // of all "in" units, those whose computer is disabled

    int iAllIn() const { return iShipsIn + iSatellitesIn + iBasesIn; }
};

// Whether the count conditions take their units from the pass cache now:
// inside a runner pass, with the cache switched on.
bool CountCache_bOn();

// The player's units (index must name an existing player); while the cache
// is on they are taken once and kept until it forgets, otherwise taken anew
// at each call (into storage of their own, the kept ones left alone).
const stcCountedUnits& CountCache_rUnits(int index);

// Whether a specifier's counts can be kept: all of them but "attacked ship"
// and "detected ship", whose names conditions themselves change.
bool CountCache_bCanTally(const stcUnitSpecifier& parsed);

// The player's available resources (index must name an existing player):
// while the cache is on, worked out once (a walk over the player's and its
// team's units) and kept until the cache forgets.
float CountCache_fAvailableResources(int index);

// The counts of the specifier over the player's units (in the zone when one
// is given; index must name an existing player), made at the first asking
// and kept until the cache forgets. The reference holds until the next
// asking.
const stcUnitTally& CountCache_rTally(int index, const char* text, const stcUnitSpecifier& parsed,
                                      const cssZone* zone);

// Drops every kept list and count.
void CountCache_vForget();

// Whether an action of the type certainly leaves every body, list, owner,
// name and zone as it was.
bool CountCache_bActionKeepsUnits(int actionType);

// Switches the cache on or off (on at start); off, the conditions walk the
// lists as they stand, the reference the cache answers as. What it keeps
// stays while it is off, so a test may ask both ways in the middle of a
// pass. Tests and benchmarks.
void CountCache_vSetEnabled(bool enabled);

// One runner pass: the cache starts empty and is emptied again at the end,
// and so does the pass index of the bodies' names (unitindex.h). Passes may
// nest (an action may start one).
class CountCachePass {
public:
    CountCachePass();
    ~CountCachePass();
    CountCachePass(const CountCachePass&) = delete;
    CountCachePass& operator=(const CountCachePass&) = delete;
};

// Around one action's execution: unless the action is known to keep every
// unit as it was, the cache forgets before and after it.
class CountCacheAction {
public:
    explicit CountCacheAction(int actionType);
    ~CountCacheAction();
    CountCacheAction(const CountCacheAction&) = delete;
    CountCacheAction& operator=(const CountCacheAction&) = delete;

private:
    bool bKeeps;
};
