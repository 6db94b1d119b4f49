// The ground a benchmark's world stands on, declared before the world so
// that it goes after it: the world's shared objects loaded from the lab's
// game data by the first ground of the program and kept for the next ones
// (one seed for all), and every world made meanwhile with the players and
// seed alone is a scenario file's world, as the lab's are.
#pragma once

#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "game/bodies/starfield.h"
#include "tools/qel-lab/lab/labgamedata.h"

// With `bare`, no ground: the worlds made meanwhile are bare test worlds
// (no scenario, nothing loaded, no sky), the yardstick of what a scenario's
// world adds.
class LabBenchGround {
public:
    explicit LabBenchGround(benchmark::State& state, bool bare = false) {
        if (bare) return;
        m_Ground.emplace(iKeptSeed());
        if (!m_Ground->sGroundProblem().empty())
            state.SkipWithError(("the shared objects do not load: " + m_Ground->sGroundProblem()).c_str());
    }

    // Whether a bare test world (no scenario, nothing loaded, no sky) can
    // still be made: once the shared objects are loaded, a world made
    // without a scenario carries the new game's scenery. A yardstick on the
    // bare world runs first, or alone; it is skipped otherwise.
    static bool bBareWorldPossible(benchmark::State& state) {
        if (cssStarField3D::StarFieldList().empty()) return true;
        state.SkipWithError("the shared objects are loaded already: run the bare world first or alone");
        return false;
    }

private:
    static int iKeptSeed() {
        LabGameObjects::vKeepLoaded();
        return 7;
    }
    std::optional<LabScenarioGround> m_Ground;
};
