// Capture and repair: a troop transport fast-docks into a disabled enemy
// carrier and its theft takes it on the third update, while a builder
// boards a damaged, disabled ship of its own side and repairs it until it
// is whole and running again.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeCaptureRepair();

inline const LabScenarioInfo LabCaptureRepairScenario = {
    "capture-repair",
    "a troop transport fast-docks into a disabled enemy carrier and captures it on the third update; a builder "
    "repairs a disabled ship of its side to full hull and re-enables it",
    600, &LabMakeCaptureRepair};
