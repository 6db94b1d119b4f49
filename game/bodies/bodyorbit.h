// A body set circling another: the orbit mission that planets, moons and
// orbiting satellites are made with.
#pragma once

#include "platform/math/d3dtypes.h"

class cssMission;
class cssTransformAI;
class cssWorldTransform;

// Gives the body an orbit about the centre built from the start angles, the
// distance and the angular speeds, the body on its orbit point (its
// position snapped, its facing free); the mission given.
cssMission* Body_prGiveOrbit(cssTransformAI& body, cssWorldTransform* centre, const D3DVECTOR& startAngles,
                             float distance, const D3DVECTOR& angularSpeed);
