// The scenarios of asteroid fields: a box field of 200 rocks about a planet
// that never overlap and stay inside the box's ellipsoid (asteroid-box), and
// a ring of rocks on orbital tracks about a planet that is made the same
// when made twice (asteroid-track).
#pragma once

#include <memory>

#include "tools/qel-lab/lab/lab.h"

std::unique_ptr<LabScenario> LabMakeAsteroidBox();
std::unique_ptr<LabScenario> LabMakeAsteroidTrack();
// base-upgrade: a Vazod mine of player 0 circling a planet, selected, with a
// freighter on its way to it, grows into Vazod base 1 at tick 100.
std::unique_ptr<LabScenario> LabMakeBaseUpgrade();
// asteroid-cluster: a cluster of twelve pieces turns and drifts past a
// mine; from tick 100 a piece is shot every 25 ticks, and the cluster ends
// with its last piece.
std::unique_ptr<LabScenario> LabMakeAsteroidCluster();
