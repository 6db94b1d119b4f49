// The computer players' battle shared by the lab and the benchmarks: eight
// computer players in four teams, each with a fleet about its home on a
// ring (teammates neighbours): a main force of fighters and destroyers its
// planning adopts, patrols that wander about home, a home guard of
// fighters standing on doctrines 0 to 5, cargo ships by its mine and a free
// resource rock, and a carrier out beyond home with its wing, going to
// jump towards the middle of the ring.
// Also the pieces other worlds of computer players build from: the ring of
// homes, a fleet's grid about its home and a computer player's set-up.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/testing/armed.h"

struct AIPersonality;
class cssAsteroid;

// Home of player p of n on a ring of the given radius (the first at +z).
D3DVECTOR AIBattle_rRingHome(int p, int players, float ring);
// Slot k of a fleet's grid about its home, rows of 16 behind each other;
// capital ships stand three times as wide apart.
D3DVECTOR AIBattle_rFleetSlot(const D3DVECTOR& home, int k, bool capital, float spacing);
// A computer player that builds nothing, of a team, a personality and the
// unit type it measures threats against. Its doctrine table is seeded as a
// new player's is, from `typeZero` (the personality of type 0).
void AIBattle_vSetUpComputerPlayer(cssPlayer& p, int team, AIPersonality* temper, cssUnitType* threat,
                                   AIPersonality* typeZero);
// The end of a world of computer players: each player lets go of its
// personality and threat type (they go with their world's builder), then
// the world is cleared.
void AIBattle_vClearWorld(WorldHarness& world);
// A unit type that jumps by its own drive (no portal): it grows 10 a tick
// into the jump, recharges for 1000 ticks and takes its jump's own time.
void AIBattle_vMakeJumper(cssUnitType& type);
// The order record of a body, made when it has none.
stcAIOrder& AIBattle_rOrder(cssBodyTransform& b);
// A rock of the class holding the resources, seen and scanned by every
// team, filed with its owner (-1: none).
cssAsteroid* AIBattle_pRock(WorldHarness& world, const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& at,
                            int cls, float resources, int owner);

// The unit types and models the battle adds to the armed ones: a light
// carrier that jumps (doors, berths and interiors), a cargo ship and a rock.
struct AIBattleTypes {
    TestUnitType carrier{SHIP_CAPITAL, LIGHT_CARRIER, 6000.0f, 0.0f, 2.0f, 1.0f, 60.0f};
    TestUnitType cargo{SHIP_MINING, CARGO1, 300.0f, 0.0f, 5.0f, 2.0f, 4.0f};
    TestUnitType rock{WORLD_OBJECT, 0, 5000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    cssBodyModel carrierModel, cargoModel, rockModel;
    explicit AIBattleTypes(ArmedTypes& armed);
    AIBattleTypes(const AIBattleTypes&) = delete;
    AIBattleTypes& operator=(const AIBattleTypes&) = delete;
    // For a saved world: the models and unit types above.
    std::vector<const cssBodyModel*> Models() const { return {&carrierModel, &cargoModel, &rockModel}; }
    std::vector<cssUnitType*> UnitTypes() {
        return {&carrier.type, &cargo.type, &rock.type};
    }
};

// The battle's layout. A fleet of `ships`: one carrier with its wing, the cargo
// ships, the destroyers, the patrols, the home guard (doctrines 0 to 5 in
// turn) and the rest fighters of the main force.
struct AIBattleLayout {
    int iPlayers = 8;
    int iPerTeam = 2;
    int iShips = 250;
    // Four battlefields on a ring, each of two players of other teams whose
    // homes face each other across it, 18000 apart. The fields are not
    // beyond the collision pass's range (50000) of each other: the nearer
    // homes of neighbouring fields lie 43841 apart and their carriers about
    // 15000, so from the first tick every ship has in its proximity list
    // both fleets of its field and the nearer enemy fleet of a neighbouring
    // field.
    float fFieldRing = 40000.0f;
    float fFieldHalf = 9000.0f;
    // Between neighbours of a fleet's grid.
    float fSpacing = 300.0f;
    static constexpr int kCargo = 6;
    static constexpr int kWing = 8;
    static constexpr int kDestroyers = 10;
    static constexpr int kPatrols = 12;
    static constexpr int kGuard = 24;
    // The carrier stands this far beyond home, out of its call range of the
    // main force; its wing about it.
    static constexpr float kCarrierOut = 20000.0f;
    // Home of player p, and the way out of its field from there.
    D3DVECTOR rHome(int p) const;
    D3DVECTOR rOut(int p) const;
};

// Roles the battle gives its ships before the planning sees them: the home
// guard and the carrier's wing stand on their own (a role the planning
// leaves alone), the patrols patrol about home.
constexpr int kAIBattleStandingRole = 0;
constexpr int kAIBattleStandingAction = 2;

// Builds the battle into the world (its players already made): the players
// set up with the three personalities in turn, each fleet, rocks and
// carriers. Ships are known to every team.
void AIBattle_vBuild(WorldHarness& world, ArmedTypes& armed, AIBattleTypes& types, const AIBattleLayout& layout,
                     AIPersonality (&tempers)[3]);
// The players' set-up again (after a load, which keeps no personality).
void AIBattle_vSetUpPlayers(WorldHarness& world, ArmedTypes& armed, const AIBattleLayout& layout,
                            AIPersonality (&tempers)[3]);
// The battle's own body kinds.
bool AIBattle_bIsCarrier(const cssBodyTransform* b, const AIBattleTypes& types);
bool AIBattle_bIsCargo(const cssBodyTransform* b, const AIBattleTypes& types);
