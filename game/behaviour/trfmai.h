// Gathers the unit behaviour's transform AI: missions, orders and commands of every
// body and camera. Bodies and cameras derive from the mission-queue base of
// the motion classes; the behaviour's pools and planning build on it.
#pragma once

#include "game/scene/motion/command.h"
#include "game/scene/motion/idleentries.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/motion/order.h"
#include "game/scene/motion/transformai.h"
