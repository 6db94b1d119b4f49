// What the debris scans measure: whether a body reaches a cluster with its
// sensors, which clusters a scan has visited, and the next body of a
// cluster its owner has still to scan.
#pragma once

#include "game/bodies/asteroidcluster.h"
#include "game/bodies/body.h"
#include "platform/math/d3dtypes.h"

class cssMissionAutoScan;

// The distance from the body's position to the point.
float fDistanceToPoint(const cssBodyTransform* body, const D3DVECTOR& point);
// The range of the sensor component's second sensor (0 without one).
float fGetSensorRange(const cssBodySensor* sensor);
// The reach of a body's sensors: its sensor range; a formation's is the
// largest second-sensor range among its members.
float Scan_fReach(const cssBodyTransform* body);
// The cluster lies within the body's reach (plus the cluster's radius).
bool Scan_bWithinReach(const cssBodyTransform* body, const cssAsteroidCluster& cluster);
bool Scan_bVisited(const cssMissionAutoScan& scan, const cssBodyTransform* cluster);
// The owner forgets what it scanned of the cluster's larger members.
void Scan_vForgetCluster(cssAsteroidCluster& cluster, int owner);
// The next member of the cluster the scanner's owner still has to scan; null when none.
cssBodyTransform* Scan_pNextTarget(cssAsteroidCluster* cluster, cssBodyTransform* scanner);
