// What the body code needs of the layers above it (players, effects, the
// interface, scripting) and the simulation tuning values it reads, one header
// per concern; this one includes them all.
#pragma once

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/worldpause.h"
#include "platform/math/d3dtypes.h"
