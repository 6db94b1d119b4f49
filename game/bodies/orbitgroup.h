// The asteroid fields of the world (orbit groups): plain records, not
// bodies, kept in one list of the world (new groups at its head) with ids
// from one counter. A group's parameter block holds what its asteroids read,
// such as the collision damage factor of the field.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/shell/config/orbit_params.h"
#include "platform/math/d3dtypes.h"

class cssBodyTransform;

class OrbitGroup {
public:
    char Name[32] = "";
    int32_t iId = 0;
    int32_t iIsOrbiting = 0;
    float fMinOrbit = -1.0f;
    float fMaxOrbit = 0.0f;  // the world size at construction
    std::unique_ptr<OrbitParams> Params;
    std::vector<cssBodyTransform*> asteroids;  // no references held
    std::vector<cssBodyTransform*> clusters;   // no references held
    D3DVECTOR rPos{0, 0, 0};

    // Takes its id from the counter and joins the head of the list.
    OrbitGroup();
    // Leaves the list.
    ~OrbitGroup();
    OrbitGroup(const OrbitGroup&) = delete;
    OrbitGroup& operator=(const OrbitGroup&) = delete;

    // Every group of the world, the newest first.
    static const std::vector<OrbitGroup*>& List();
    // The counter the next group takes its id from.
    static int32_t s_iCounter;
};

// The first group of the list with the id; null when there is none.
OrbitGroup* pFindOrbitGroup(int32_t id);
