// A body's path table: the ways along its hull that units follow to a spot
// on it (the places where a unit hides, the stands of boarders, the build
// places of a builder). Each path is a list of points in the body's frame,
// marked with what holds it (0: free) and pointing at its current point.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math/d3dtypes.h"

struct BodyPath {
    std::vector<D3DVECTOR> points;
    int32_t iMark = 0;     // what holds the path; 0 free
    int32_t iCurrent = 0;  // the index of its current point

    // The count of the path as its users read it: the last index (-1 when
    // the path has no point).
    int iLastIndex() const { return static_cast<int>(points.size()) - 1; }
    // Point i, clamped into the path (the origin for an empty path).
    D3DVECTOR rPoint(int i) const;
};

struct PathTable {
    std::vector<BodyPath> paths;

    int iPathCount() const { return static_cast<int>(paths.size()); }
    bool bEmpty() const { return paths.empty(); }
    // Path `slot`; null outside the table.
    const BodyPath* pGet(int slot) const;
    BodyPath* pGet(int slot);
    // The last index of path `slot`; -1 when there is no such path.
    int iLastIndex(int slot) const;
};
