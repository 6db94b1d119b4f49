// A group of two fighters of player 0, 100 units apart along x and facing
// +z, in an arrow formation of a test world; the world is cleared when the
// group goes. Player 0 may be a computer player (set before the fighters are
// made, as a scenario would have it).
#pragma once

#include <vector>

#include "game/bodies/formation.h"
#include "game/world/testing/worldharness.h"

struct FighterPairGroup {
    WorldHarness world;
    TestUnitType fighter{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel model;
    std::vector<cssBodyTransform*> crew;
    cssFormation* f = nullptr;

    explicit FighterPairGroup(bool computerOwner = false) : world(2) {
        vCreateFormationDefinitions();
        if (computerOwner) world.players[0].bIsAI = 1;
        model.name = "ship";
        model.fRadius = 10.0f;
        for (int i = 0; i < 2; ++i) {
            const D3DVECTOR at(100.0f * static_cast<float>(i), 0.0f, 0.0f);
            crew.push_back(world.pAddShip(&model, &fighter.type, 0, at, at + D3DVECTOR(0, 0, 1)));
        }
        f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), crew, 0);
    }
    ~FighterPairGroup() { world.vClear(); }
    FighterPairGroup(const FighterPairGroup&) = delete;
    FighterPairGroup& operator=(const FighterPairGroup&) = delete;

    // The type of the group's head mission; -1 without one.
    int iHead() const { return f->iMissionCount() > 0 ? f->pGetMission(0)->iType : -1; }
};
