// The group-attack scenario: a group of fighters sent against several
// targets splits into attack groups that start on different targets.
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeGroupAttack();
