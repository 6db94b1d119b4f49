/*
 * Fills a body's sensor component from its model's radar nodes and its unit type's sensor slots,
 * dropping the earlier contents first.
 */
#include "game/bodies/sensors.h"

void cssBodySensor::vInitSensors(cssBodyModel* model, cssUnitType* unitType) {
    vFreeSensors();
    if (model) ppRadarNodes = cssBodyComponentLookup::ppvGetTypedAliases(model, "RADR", MESHALIAS_TRANSFORM);
    iRadarNodeCount = static_cast<int32_t>(ppRadarNodes.size());
    if (unitType) {
        // The sensor list: the filled slots in order.
        for (cssSensorStats* s : unitType->apSensor)
            if (s) ppSensorStats.push_back(s);
        for (cssSensorStats* s : ppSensorStats) ppSensorRanges.emplace_back(s);
    }
    // Set even with a null model and unit type; fGetRange then returns 0.
    bHasSensors = 1;
}

void cssBodySensor::vFreeSensors() {
    ppRadarNodes.clear();
    iRadarNodeCount = 0;
    ppSensorStats.clear();
    ppSensorRanges.clear();
}
