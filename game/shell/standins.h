// Formerly the stand-ins of shell services; every group is real now. Kept so
// that the files that include it find the texture table, fonts and logos.
#pragma once

#include "game/shell/d3dtextr.h"
#include "game/shell/fonts.h"
#include "game/shell/logos.h"
