// The attack spots of a boarding: which spots on a victim are already
// claimed by a boarder, and where a boarding steal stands now that its
// target may have been taken, freed or destroyed.
#pragma once

#include <cstdint>

class cssBodyTransform;
class cssMission;
class cssTransformAI;

// Spot `spot` of `target` is claimed: a character other than `excluded`
// is linked to the target, or a body other than `excluded` has a queued
// MISSION_BOARD whose first order is ORDER_STEAL holding a commando
// deployment or a steal aimed at the target with that spot.
bool Boarding_bSpotTaken(const cssBodyTransform* target, int32_t spot, const cssTransformAI* excluded);

// Where a receiver's MISSION_BOARD with ORDER_STEAL stands at the start of
// its update.
enum BoardingState : int32_t {
    BOARDING_NOT_A_STEAL = 0,  // not a boarding steal: the usual checks apply
    BOARDING_GOES_ON = 1,      // the boarding goes on (or is no concern of the rules)
    BOARDING_ENDED = 2,        // the target was taken, is an enemy that works again, or is gone
};
// The state, and the boarded body (the current command's target; null when
// there is none or it is not a body).
BoardingState Boarding_eState(const cssBodyTransform* receiver, const cssMission* m, cssBodyTransform** target);
