// The world the recipe and registry tests build on: a fighter S and two
// bodies A and B, in a test world that installs the planner and the registry.
#pragma once

#include <gtest/gtest.h>

#include "game/world/testing/worldharness.h"

class RecipeWorld : public ::testing::Test {
protected:
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2};
    cssShip* S;
    cssBody* A;
    cssBody* B;

    RecipeWorld() {
        model.name = "fixture";
        model.fRadius = 6.0f;
        S = world.pAddShip(&model, &fighterType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        A = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(0, 0, 500));
        B = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(0, 100, 500));
    }
    ~RecipeWorld() override { world.vClear(); }
};
