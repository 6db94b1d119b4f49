// A world of ships saved and loaded as a whole, the base of the lab's ship
// scenarios, and the formatting of what a scenario observed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/bodies/aireactions.h"
#include "game/bodies/bodymodel.h"
#include "game/bodies/navpoint.h"
#include "game/world/testing/battle.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"
#include "tools/qel-lab/lab/lab.h"

// A battle saved whole: the world with every bolt, missile and pooled body,
// then the ships of each slot and their targets. The load forgets the
// battle's bodies first and refuses a save of another slot count.
// The models and unit types of the armed ships (with the effects' models
// their weapons make), and those of a battle's.
SavedWorldCatalogue Lab_ArmedCatalogue(const ArmedTypes& types);
SavedWorldCatalogue Lab_BattleCatalogue(const BattleScenario& battle);
bool Lab_bSaveBattle(cssStream& s, const BattleScenario& battle);
bool Lab_bLoadBattle(cssStream& s, BattleScenario& battle);

// The navigation points of a scenario and those the reactions and the
// scripts make: real nav points of the "marker" model (the scenario lists
// `marker` in its saved world's catalogue), installed by the scenario.
class LabMarkerNavPoints : public AIReactionServices {
public:
    cssBodyModel marker;
    LabMarkerNavPoints() {
        marker.name = "marker";
        marker.fRadius = 1.0f;
    }
    cssNavPoint* pMake(int owner, const D3DVECTOR& at) {
        auto* nav = new cssNavPoint(owner, &marker, nullptr, 1, at, at);
        nav->IsCollidable = 0;
        return nav;
    }
    cssBodyTransform* prCreateNavPoint(int owner, const D3DVECTOR& at) override { return pMake(owner, at); }
};

// What a scenario observed, with up to three figures.
std::string LabFormat(const char* fmt, double a, double b = 0.0, double c = 0.0);

class LabShipWorld : public LabScenario {
public:
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world;
    std::vector<cssShip*> ships;

    explicit LabShipWorld(int32_t seed) : world(2, seed) {
        model.name = "lab";
        model.fRadius = 6.0f;
    }
    ~LabShipWorld() override { world.vClear(); }
    WorldHarness& World() override { return world; }
    void vTick() override { world.vTick(); }
    bool bSave(cssStream& s) const override { return Lab_bSaveShips(s, world, ships); }
    bool bLoad(cssStream& s) override { return Lab_bLoadShips(s, world, ships); }
    cssShip* pAdd(TestUnitType& type, int owner, const D3DVECTOR& at, const D3DVECTOR& facing) {
        cssShip* ship = world.pAddShip(&model, &type.type, owner, at, facing);
        ships.push_back(ship);
        return ship;
    }
};
