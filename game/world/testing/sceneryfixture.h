// Test support: the scenery classes of a small world, made in code, for the
// default scenery of a new world: a sun, two fogs, three dusts, two planets,
// a mist ring, the 73 asteroid classes, the star object, and a space port of
// races 0 and 1 (type number 32, first special value 0). The settings' default
// asteroid field becomes a small field around the sun with a mist ring. What
// it replaced comes back when it goes; the world made with it must end first.
#pragma once

#include <memory>

#include "game/shell/config/asteroid_field_settings.h"
#include "game/world/testing/worldharness.h"

class UnitTypeListScope;

class SceneryFixture {
public:
    // The class tables must be empty (no world definition loaded).
    SceneryFixture();
    ~SceneryFixture();
    SceneryFixture(const SceneryFixture&) = delete;
    SceneryFixture& operator=(const SceneryFixture&) = delete;

    // The space ports the starting satellites are made of, and a second
    // space port of race 0 whose first special value is not 0 (never chosen).
    TestUnitType port0, port1, specialPort0;

private:
    AsteroidFieldSettings m_SavedField;
    int m_iSavedStarFields, m_iSavedStars;
    std::unique_ptr<UnitTypeListScope> m_pRace0, m_pRace1;
};
