// Test support: a trigger class's unit text set and parsed, as reading its
// record does.
#pragma once

#include <cstdio>

#include "game/scripting/unitmatch.h"

// Sets `object.member` to `text` (cut to the field) and parses it into
// `object.member##Parsed`.
#define SET_UNIT(object, member, text)                                       \
    do {                                                                     \
        std::snprintf((object).member, sizeof (object).member, "%s", text);  \
        vParseUnitSpecifier((object).member, (object).member##Parsed);       \
    } while (0)
