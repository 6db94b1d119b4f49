// The parameterless flow classes the runner relies on.
#include <cstdio>

#include "game/scripting/triggerclasses.h"

template <>
bool cssTableCondition<cssAlwaysCondition>::bEvaluate(const int*) {
    return true;
}

template <>
const char* cssTableCondition<cssAlwaysCondition>::pcDescribe() {
    std::snprintf(acDescribeBuffer, sizeof acDescribeBuffer, "%s", "   -Always");
    return acDescribeBuffer;
}
