// Former stand-ins for foundation services: resource archives, the profiler,
// the random streams and the language table are real now.
#pragma once

#include "game/foundation/big_file.h"
#include "game/foundation/language.h"
#include "game/foundation/profiler.h"
#include "game/foundation/random.h"
