// Where a unit its builder has just finished comes into the world.
#pragma once

class cssBodyTransform;

// Beside the builder, clear of its hull: on the side of the builder's right
// axis, the two radii and 10 units apart; the unit's previous position and
// world matrix follow, so it starts at rest there.
void Players_vPlaceLaunchedUnit(cssBodyTransform& unit, const cssBodyTransform& builder);
