// Where a unit its builder has just finished comes into the world, and
// the last body ordered out of a habitat.
#pragma once

class cssBodyTransform;

// Beside the builder, clear of its hull: on the side of the builder's right
// axis, the two radii and 10 units apart; the unit's previous position and
// world matrix follow, so it starts at rest there.
void Players_vPlaceLaunchedUnit(cssBodyTransform& unit, const cssBodyTransform& builder);

// The body that last left its habitat through the players' exit order (null
// when none is left) and, through `tick`, the update tick it left in (-1).
cssBodyTransform* Players_prLastExitingBody(int* tick);
