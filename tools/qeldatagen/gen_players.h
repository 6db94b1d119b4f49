// The sample data the players and the computer players look up: the rows of
// what they build beyond the roster and the carriers (cargo ships,
// containers, science vessels, gun platforms, destruction probes, mining
// plants growing into bases, a hero design; for race 1 also its shipyard,
// carrier, troop transport, pod and a key body with an interior), the models
// of the new rows, and the self-check that proves, for races 0 and 1, every
// design the players look up by unit type is in the generated tables with a
// model in the archive that gives it what its role needs.
#pragma once

#include "tools/qel-pod/samples.h"
#include "tools/qeldatagen/roster.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// The rows of race 0 or 1 in table order, after the roster's and (race 0)
// the carriers'; empty for the other races.
const std::vector<RosterRow>& PlayerRosterRows(int race);

// The models the rows add (text descriptions for the POD writer); their
// textures are the sample set's.
const std::vector<podw::SampleModel>& PlayerRosterModels();

// The new models of the race with the catalogue section each is listed in
// (eRaceSection), in row order.
std::vector<std::pair<int, std::string>> PlayerCatalogueModels(int race);

// What the players look up, per race: a design of the unit type (any type
// for -1) that has a frame of the class (-1 any) and the listed properties.
struct PlayerNeed {
    int unitType;
    const char* role;   // what the players use it for
    int unitClass = -1;
    bool plain = false;      // special kind 0 and no hero link (the main-force threshold)
    bool missiles = false;   // a missile capacity above 0
    bool hero = false;       // a hero link to a row of the race's hero table
    bool interior = false;   // its model's door component has an interior and a berth (a key body)
    bool berth = false;      // its model's door component has a berth (a builder's build queue)
    bool dock = false;       // its model's door component has a door and an interior (a mine cargo ships dock in)
    int growsInto = -1;      // its child model is the model of a design of this unit type
    bool mines = false;      // a stock of mines, and a "MINE" mesh in its model to lay them from
    bool mineCharge = false; // the weapon definitions' mine model, a mine weapon with a range in its first slot
    bool tows = false;       // a tractor second weapon row, two of which pull each space port of the race
};
const std::vector<PlayerNeed>& PlayerNeeds();

// Checks the needs for races 0 and 1 against "<dataRoot>/dbf/dbf.res" and
// "<dataRoot>/models/pod.res", and that every row's model holds a mount for
// each weapon of its loadout. One line per race and need to `report` (may be
// null). False, with one problem per need that no design meets (naming the
// race, the unit type and the role), when any is unmet.
bool bCheckPlayerRoster(const std::string& dataRoot, std::vector<std::string>& problems, FILE* report);
