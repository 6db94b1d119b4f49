// What the shell calls of the body library at start-up, shut-down and every
// scene frame: the culling counters (culling.cpp), the formation definitions
// (formation.cpp) and the body servers (servers.cpp).
#pragma once

// Per-frame culling counters: objects total, culled, visible; polygons total,
// culled, visible. Zeroed by the shell each scene frame.
struct CullingCountersRecord {
    int iObjectsTotal = 0;
    int iObjectsCulled = 0;
    int iObjectsVisible = 0;
    int iPolygonsTotal = 0;
    int iPolygonsCulled = 0;
    int iPolygonsVisible = 0;
    void vReset() { *this = CullingCountersRecord{}; }
};
extern CullingCountersRecord CullingCounters;

void vCreateFormationDefinitions();
void vFreeFormationDefinitions();
void vCreateBodyServers();
void vFreeBodyServers();
