// The players' searches for the body a unit should go to: the nearest base
// of its owner that can take it in, and the nearest body of a kind and unit
// type. Every search compares squared distances from a best of 1e30 and keeps
// the first body found of two equally near ones; the walk is over the world's
// list of bodies in its order.
#pragma once

class cssBodyTransform;

// The owner's base nearest to the body that lies in the play area: the
// owner's finished builder ship (unit type 34, else 35, else 36) for a unit of
// class 4, and every finished ship of the owner other than the body whose door
// component has an interior and takes the body in (with the dock check, only
// while its bays have room). Null when none qualifies.
cssBodyTransform* Players_prFindNearestBase(cssBodyTransform* body, bool dockCheck);

// The living body of the transform kind nearest to the reference, of the unit
// type unless it is -1; with restrict, only the reference's owner's (for unit
// type 34, a teammate's too). A troop transport (60, 62) with silos is taken
// only when one of them is free for the reference. Null when none qualifies.
cssBodyTransform* Players_prFindNearestBody(const cssBodyTransform* reference, int kind, int unitType, bool restrict);

// A carrier: a body whose door component has at least one interior.
bool Players_bHasInterior(const cssBodyTransform* body);

// The nearest builder ship of the reference's owner: of unit type 34, else
// 35, else 36 (a teammate's of type 34 counts, as for any restricted search
// of that type); null when there is none.
cssBodyTransform* Players_prFindBuilderShip(const cssBodyTransform* reference);

// The same choice among the player's own ships only: the computer player's
// planning builds at and replaces its own builder ship, never a teammate's.
cssBodyTransform* Players_prFindOwnBuilderShip(const cssBodyTransform* reference, int player);
