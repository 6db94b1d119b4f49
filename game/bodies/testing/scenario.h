// The crowded scenario of the determinism checks and the benchmark: players
// x ships of two unit types, flying between nav points and retargeted from
// the game random stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/bodies/testing/worldharness.h"

class CrowdScenario {
public:
    // Builds the world: nav points on a ring, ships around their player's home.
    CrowdScenario(int players, int shipsPerPlayer, int32_t seed);
    ~CrowdScenario();
    // One tick; every 100 ticks a drawn tenth of the ships gets a new nav point.
    void vTick();
    // Runs n ticks and returns the checksum of each.
    std::vector<uint64_t> Run(int ticks);

    WorldHarness world;
    std::vector<cssShip*> ships;
    std::vector<cssBody*> navPoints;

private:
    TestUnitType m_Fighter;
    TestUnitType m_Destroyer;
    cssBodyModel m_Model;
};
