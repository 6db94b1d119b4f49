// The sensor component of a body: its radar nodes ("RADR") and one copy of
// the range and jamming range of every sensor of its unit type.
#pragma once

#include <cstdint>
#include <vector>

#include "game/bodies/bodysystems.h"

class cssBodySensor : public virtual cssBodyComponent {
public:
    std::vector<BodyNode*> ppRadarNodes;
    int32_t iRadarNodeCount = 0;
    std::vector<cssSensorStats*> ppSensorStats;  // not owned
    // One (fRange, fJammingRange) copy per sensor of the unit type.
    std::vector<cssSensorDynamicStats> ppSensorRanges;
    int32_t bHasSensors = 0;

    cssBodySensor() = default;
    cssBodySensor(cssBodyModel* model, cssUnitType* unitType) { vInitSensors(model, unitType); }
    ~cssBodySensor() override { vFreeSensors(); }

    void vInitSensors(cssBodyModel* model, cssUnitType* unitType);
    void vFreeSensors();
    // The range of the first sensor (0 without one).
    float fGetRange() const { return ppSensorRanges.empty() ? 0.0f : ppSensorRanges[0].fRange; }
};
