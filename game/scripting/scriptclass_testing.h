// Test support for the script classes: a new action or condition of a type
// as its own class, and a unit text set and parsed as reading a record does.
#pragma once

#include <cstdio>
#include <memory>

#include "game/scripting/triggerclasses.h"
#include "game/scripting/unitmatch.h"

template <class T>
std::unique_ptr<T> Action(int type) {
    return std::unique_ptr<T>(static_cast<T*>(pNewAction(type)));
}
template <class T>
std::unique_ptr<T> Condition(int type) {
    return std::unique_ptr<T>(static_cast<T*>(pNewCondition(type)));
}

// Sets `object.member` to `text` (cut to the field) and parses it into
// `object.member##Parsed`.
#define SET_UNIT(object, member, text)                                       \
    do {                                                                     \
        std::snprintf((object).member, sizeof (object).member, "%s", text);  \
        vParseUnitSpecifier((object).member, (object).member##Parsed);       \
    } while (0)
