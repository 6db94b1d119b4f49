// The ground a lab scenario stands on when a base of its own makes the world
// with the players and seed alone: the world's shared objects loaded from
// the lab's game data, and that world made as a scenario file's world
// (WorldHarness::ScenarioWorldScope) under the loaded world definition's
// sky. A scenario lists it as its first base, before the base that holds
// the world, so that it is there before the world is made and goes after
// the world has gone.
#pragma once

#include "game/world/testing/worldharness.h"
#include "tools/qel-lab/lab/labgamedata.h"

class LabScenarioGround {
public:
    // The game stream seeded with `seed` while the shared objects load
    // (the star object draws its stars from it).
    explicit LabScenarioGround(int seed) : objects(seed) {}
    LabScenarioGround(const LabScenarioGround&) = delete;
    LabScenarioGround& operator=(const LabScenarioGround&) = delete;

    LabGameObjects objects;

private:
    WorldHarness::ScenarioWorldScope m_Scope;
};
