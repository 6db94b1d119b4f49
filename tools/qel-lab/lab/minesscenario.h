// The lab's mines: a mine layer lays its mines at a nav point inside a field
// that is already there, one mine on its first update and one on every
// fourth after, and then sweeps the field, the nearest mine first, until the
// empty field ends.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeMines();
