// Whole numbers from floats: truncated toward zero as a plain conversion
// does, but held at the int range where a plain conversion would be
// undefined (a value that is not a number gives 0).
#pragma once

#include <cstdint>

inline int iSaturatedInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value < -2147483648.0f) return INT32_MIN;
    return static_cast<int>(value);
}
