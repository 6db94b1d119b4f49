// A headless world around one carrier ship of a model made in code (at the
// origin, facing +z, its door component set up) with the unit types of the
// ships that visit it.
#pragma once

#include <string>

#include "game/bodies/doors.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"

struct CarrierWorld {
    WorldHarness world{2};
    TestUnitType carrierType{SHIP_CAPITAL, CARRIER, 5000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType capitalType{SHIP_CAPITAL, DESTROYER, 3000.0f, 0.0f, 3.0f, 1.0f, 20.0f};
    cssBodyModel carrierModel;
    cssBodyModel fighterModel;  // "fighter", radius 5: the model of every visitor
    cssShip* carrier = nullptr;
    cssBodyDoor* door = nullptr;

    explicit CarrierWorld(const CarrierSpec& spec, int carrierUnitType = CARRIER);
    ~CarrierWorld();
    CarrierWorld(const CarrierWorld&) = delete;
    CarrierWorld& operator=(const CarrierWorld&) = delete;

    // A visitor of the unit type at a place, heading along a direction.
    cssShip* Ship(TestUnitType& type, const D3DVECTOR& at, const D3DVECTOR& heading, int owner = 0);
    cssShip* Fighter(const D3DVECTOR& at, int owner = 0) { return Ship(fighterType, at, D3DVECTOR(0, 0, 1), owner); }
    // The models and unit types of this world, for saving and loading it.
    SavedWorldCatalogue Catalogue();
    // After a load: the carrier the loader made (null when none was loaded).
    cssShip* pLoadedCarrier() const;
    // Saves the world in the form, clears it and loads what was saved (kept
    // in `saved`): the reloaded carrier, null when the load failed.
    cssShip* pSaveAndReload(bool compact, std::string* saved = nullptr);
};
