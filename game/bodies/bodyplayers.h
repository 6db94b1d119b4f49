// The players as the body code reads them, one role interface a header, each
// with its one accessor; this header only gathers them. The players install
// every role; the defaults do nothing, so a body works alone.
#pragma once

#include "game/bodies/playercomputer.h"
#include "game/bodies/playerdoctrines.h"
#include "game/bodies/playerevents.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/playerstatistics.h"
#include "game/bodies/playertable.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/playerview.h"
