// The program's players answer every role the body code asks them through:
// a role its installer left out would answer with the silent defaults (no
// players, no events, nothing to spend) and nothing else would show it.
#include <gtest/gtest.h>

#include "game/bodies/bodyplayers.h"
#include "game/players/players.h"

namespace {

TEST(PlayerRoles, TheProgramsInstallerInstallsItsPlayersForEveryRole) {
    // The defaults first; each scope puts back what was there before.
    qel::Installed<PlayerTable>::Scope table(nullptr);
    qel::Installed<PlayerView>::Scope view(nullptr);
    qel::Installed<PlayerDoctrines>::Scope doctrines(nullptr);
    qel::Installed<PlayerSearches>::Scope searches(nullptr);
    qel::Installed<PlayerUnits>::Scope units(nullptr);
    qel::Installed<PlayerResources>::Scope resources(nullptr);
    qel::Installed<PlayerResearch>::Scope research(nullptr);
    qel::Installed<PlayerStatistics>::Scope statistics(nullptr);
    qel::Installed<PlayerEvents>::Scope events(nullptr);
    qel::Installed<ComputerServices>::Scope computers(nullptr);
    Players_vInstall();
    PlayersStandin& program = Players_rProgram();
    const struct Case {
        const char* role;
        const void* installed;
        const void* expected;
    } cases[] = {
        {"table", &Players_Table(), static_cast<PlayerTable*>(&program)},
        {"view", &Players_View(), static_cast<PlayerView*>(&program)},
        {"doctrines", &Players_Doctrines(), static_cast<PlayerDoctrines*>(&program)},
        {"searches", &Players_Searches(), static_cast<PlayerSearches*>(&program)},
        {"units", &Players_Units(), static_cast<PlayerUnits*>(&program)},
        {"resources", &Players_Resources(), static_cast<PlayerResources*>(&program)},
        {"research", &Players_Research(), static_cast<PlayerResearch*>(&program)},
        {"statistics", &Players_Statistics(), static_cast<PlayerStatistics*>(&program)},
        {"events", &Players_Events(), static_cast<PlayerEvents*>(&program)},
        {"computers", &qel::Installed<ComputerServices>::get(), static_cast<ComputerServices*>(&program)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.installed, c.expected) << c.role;
}

}  // namespace
