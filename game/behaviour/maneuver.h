// A maneuver: a named string of points in world space that the scenario
// editor builds from the marker bodies a designer places, keeps in its
// table and saves with the scenario.
#pragma once

#include <cstdint>

#include "game/scene/motion/worldtransform.h"

class cssStream;

struct stcManeuver {
    static constexpr int kNameSize = 100;
    // A saved count above this is refused (no designer places more markers).
    static constexpr int32_t kMaxPoints = 65536;

    char name[kNameSize] = "";
    D3DVECTOR** points = nullptr;  // owned; null-terminated, or null for no list

    stcManeuver() = default;
    ~stcManeuver() { vFreePointList(); }
    stcManeuver(const stcManeuver&) = delete;
    stcManeuver& operator=(const stcManeuver&) = delete;

    // A fresh record: no list (nothing is freed).
    void vClearPointList() { points = nullptr; }
    void vFreePointList();
    // From a null-terminated list of world objects (their positions); a
    // null name leaves the name as it is, a longer one is cut to fit.
    void vSetPointList(cssWorldTransform* const* objects, const char* newName);
    // From a null-terminated list of points (each copied).
    void vCopyPointList(const D3DVECTOR* const* list, const char* newName);
    int iPointCount() const;

    void vSave(cssStream& s) const;
    // False (the record unchanged, the stream failed) on a bad count or a short stream.
    bool bLoad(cssStream& s);
};
