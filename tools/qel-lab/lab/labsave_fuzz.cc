// Fuzz target for the lab's loader of saved worlds: a saved run takes the
// world a continuous run left in a file, and whatever the file holds, the
// load must give a world or a refusal that names what was wrong and where.
// The first byte chooses the form (bit 0) and the scenario (bit 7: the
// turning asteroid cluster, its field and its debris pieces; else bit 6: the ring
// of asteroids on their orbital tracks, its field and rock records; else bit 5: the sky's
// star fields, dust and mist; else bit 4: the commando boarding a ship, its
// state machines and animation control; else bit 3: the energy sphere
// growing among ships; else bits 2 and 1 together: the portal pairs, their
// parking lines and the slip gate; else bit 2: the round trip into the mini
// scenario, with the files of its scenarios folder; else bit 1: the fighter
// flying to its nav point, else the idle ships).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/qel-lab/lab/lab.h"
#include "tools/qel-lab/lab/labgamedata.h"

namespace {
const LabScenarioInfo& Scenario(uint8_t selector) {
    if (selector & 128) return *pFindLabScenario("asteroid-cluster");
    if (selector & 64) return *pFindLabScenario("asteroid-track");
    if (selector & 32) return *pFindLabScenario("sky");
    if (selector & 16) return *pFindLabScenario("commando");
    if (selector & 8) return *pFindLabScenario("energy-sphere");
    if ((selector & 6) == 6) return *pFindLabScenario("portal");
    if (selector & 4) return *pFindLabScenario("mini-scenario");
    return *pFindLabScenario((selector & 2) ? "reach" : "idle");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Thousands of worlds of a few scenarios: their shared objects load once each.
    LabGameObjects::vKeepLoaded();
    if (size == 0) return 0;
    const bool compact = (data[0] & 1) != 0;
    Lab_vFuzzLoadScenario(Scenario(data[0]), std::string(reinterpret_cast<const char*>(data) + 1, size - 1), compact);
    return 0;
}

// The seeds: each scenario saved at its start and a few ticks in, in both
// forms; the mini scenario also while m2 runs and after the return, the
// energy sphere also while it damages and after it ended, the commando
// while it cuts and after it took the ship, the sky as it drifts, the ring
// of asteroids and the cluster as they turn (the cluster also as its pieces
// are shot), the portals as they open, pass their bodies and close.
void qelFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    LabGameObjects::vKeepLoaded();
    for (const uint8_t selector : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}, uint8_t{5}, uint8_t{6},
                                   uint8_t{7}, uint8_t{8},
                                   uint8_t{9}, uint8_t{16}, uint8_t{17}, uint8_t{32}, uint8_t{33}, uint8_t{64},
                                   uint8_t{65}, uint8_t{128}, uint8_t{129}})
        for (int ticks : {0, 5, 40, 100, 150}) {
            if (ticks > 40 && !(selector & 252)) continue;
            std::vector<uint8_t> seed = Lab_FuzzSeed(Scenario(selector), ticks, (selector & 1) != 0, selector);
            if (!seed.empty()) seeds.push_back(std::move(seed));
        }
}
