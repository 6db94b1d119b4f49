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

// The free attack spot for a boarder on the target: the first of the
// target's attack spots, in order, that no body other than `excluded` (the
// boarding order's body) claims; -1 when the target has no attack spot at
// all (it is boarded anywhere). False when every spot is claimed.
bool Boarding_bFindFreeSpot(const cssBodyTransform* boarder, const cssBodyTransform* target,
                            const cssTransformAI* excluded, int32_t* spot);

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
