// Small missions that drive units and players through the script actions
// and conditions: orders to units (move, scan, stop), formations and
// doctrines, changes to the players (resources, support units, computer
// control, relations, research, technology) and the conditions on a
// player's standing (least and most resources, research, technology, units
// built, doctrine).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeScriptOrders();
std::unique_ptr<LabScenario> LabMakeScriptGroups();
std::unique_ptr<LabScenario> LabMakeScriptPlayers();
std::unique_ptr<LabScenario> LabMakeScriptResources();
