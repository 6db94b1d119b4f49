// The build queue of a builder's door component: the orders in the order
// given, the first of them advancing in time and in cost every world tick,
// and a finished order creating its unit at the builder through the
// ordering player. The interface and the computer players add and cancel
// orders; the body's save record writes the queue (BuildOrder, bodysaved.h).
#pragma once

#include <vector>

#include "game/bodies/bodysaved.h"

class cssBodyDoor;
class cssBodyTransform;
class cssUnitType;

class cssBuildQueue {
public:
    // A new order at the end of the queue: no time, no cost, no body.
    static void vAddToBuildQueue(cssBodyDoor* door, const cssUnitType* unitType, int player, int typeToBuild);
    // Removes order `index` (from the head; nothing when there is none): the
    // player's design is available again, a half-built unit leaves the
    // player and the nearest builder ship's docking slots. Cost already
    // counted is not paid back.
    static void vCancelBuild(cssBodyDoor* door, int index, cssBodyTransform* builder);
    static void vClearBuildQueue(cssBodyDoor* door, cssBodyTransform* builder);
    // The per-tick step of a builder.
    static void vAdvanceBuildQueue(cssBodyDoor* door, float dt, cssBodyTransform* builder);
    // The completion notice of a new unit (nothing while an order of the
    // same player for the same unit type number is still queued).
    static void vPostBuiltEvent(const std::vector<BuildOrder>& remaining, cssBodyTransform* unit);

    // The speed multiplier of an order that needs support units: r = free /
    // needed (a new order: (free - needed) / needed), 1.0 below 2 and a
    // quarter more for each whole step up to 2.0 from 5 on.
    static float fSupportMultiplier(int freeUnits, int needed, bool started);
    // The number of parking berths a builder works with (0 without a door).
    static int iBerths(const cssBodyDoor* door);
    // The order's unit type (found again by name within its category after
    // a load), and its body under construction (found again by reference).
    static const cssUnitType* pUnitTypeOf(BuildOrder& order);
    // The same for a reader that leaves the order as it is: a loaded order
    // not yet examined is known by its name and category all the same.
    static const cssUnitType* pKnownUnitTypeOf(const BuildOrder& order);
    static cssBodyTransform* pBuildingBodyOf(BuildOrder& order);
};
