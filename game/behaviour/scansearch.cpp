/*
 * Answers what a debris scan needs to know: how far a body reaches, which clusters it has visited,
 * and which member comes next. The reach is the second sensor range, or a formation's own maximum,
 * and is compared with the distance to the cluster's centre.
 */
#include "game/behaviour/scansearch.h"

#include "game/behaviour/missionclasses.h"
#include "game/bodies/formation.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/sensors.h"
#include "game/foundation/vecmath.h"

float fDistanceToPoint(const cssBodyTransform* body, const D3DVECTOR& point) {
    return body ? Magnitude(body->TranslationVector - point) : 0.0f;
}

float fGetSensorRange(const cssBodySensor* sensor) {
    if (!sensor || sensor->ppSensorRanges.size() < 2) return 0.0f;
    return sensor->ppSensorRanges[1].fRange;
}

float Scan_fReach(const cssBodyTransform* body) {
    if (const auto* f = dynamic_cast<const cssFormation*>(body)) return f->fGetMaxSensor2Range();
    return fGetSensorRange(body ? body->pSensor.get() : nullptr);
}

bool Scan_bWithinReach(const cssBodyTransform* body, const cssAsteroidCluster& cluster) {
    // With a reach of 300 and a cluster radius of 200, a centre 499 away is within reach and one
    // 500 away is not.
    return fDistanceToPoint(body, cluster.TranslationVector) < Scan_fReach(body) + cluster.fRadiusMax;
}

bool Scan_bVisited(const cssMissionAutoScan& scan, const cssBodyTransform* cluster) {
    for (const BodyRef<cssBodyTransform>& c : scan.prCheckedClusters)
        if (c.get() == cluster) return true;
    return false;
}

void Scan_vForgetCluster(cssAsteroidCluster& cluster, int owner) {
    if (owner < 0 || owner >= 8) return;
    for (cssAsteroidCluster::Member& m : cluster.aMembers) {
        cssBody* piece = m.prBody.get();
        // Members of size class 0 keep their mark, and empty member references are passed over.
        if (piece && piece->iGetSizeClass() > 0) piece->aiScanned[owner] = 0;
    }
}

cssBodyTransform* Scan_pNextTarget(cssAsteroidCluster* cluster, cssBodyTransform* scanner) {
    if (!cluster || cluster->bDestroyed || !scanner) return nullptr;
    return Players_Searches().prFindScanTarget(scanner, cluster, 0);
}
