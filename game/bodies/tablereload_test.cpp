// A reload of the game tables while ships fly: each ship takes the new type
// of its old type's name, or none when the new tables lack it, and builds
// its components again from it.
#include <gtest/gtest.h>

#include <map>

#include "game/bodies/tablereload.h"
#include "game/world/testing/worldharness.h"

namespace {

class MapRemap : public UnitTypeRemap {
public:
    std::map<const cssUnitType*, cssUnitType*> next;
    cssUnitType* pFind(const cssUnitType* old) const override {
        auto it = next.find(old);
        return it == next.end() ? nullptr : it->second;
    }
};

TEST(TableReload, ShipsTakeTheNewTypeOfTheirNameAndRebuildTheirComponents) {
    TestUnitType oldFighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType oldFreighter{SHIP_CORVETTE, 60, 200.0f, 1.0f, 2.0f, 3.0f, 4.0f};
    TestUnitType newFighter{SHIP_FIGHTER, LIGHT_FIGHTER, 90.0f, 1.0f, 8.0f, 3.0f, 2.0f};
    cssBodyModel model;
    model.name = "ship";
    model.fRadius = 5.0f;
    WorldHarness world;
    cssShip* fighter = world.pAddShip(&model, &oldFighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* freighter = world.pAddShip(&model, &oldFreighter.type, 1, D3DVECTOR(50, 0, 0), D3DVECTOR(50, 0, 1));
    ASSERT_NE(fighter->pEngine, nullptr);
    ASSERT_FLOAT_EQ(fighter->fMaxHull(), 60.0f);

    MapRemap remap;
    remap.next[&oldFighter.type] = &newFighter.type;  // the freighter's name is gone
    BodyTableReload hooks;
    hooks.vRepointUnitTypes(remap);
    // Nothing of the old types is kept once they are repointed.
    EXPECT_EQ(fighter->pUnitType, &newFighter.type);
    EXPECT_EQ(fighter->pEngine, nullptr);
    EXPECT_EQ(freighter->pUnitType, nullptr);

    hooks.vRecreateComponents();
    ASSERT_NE(fighter->pEngine, nullptr);
    ASSERT_NE(fighter->pEngine->pEngineDynStats, nullptr);
    EXPECT_FLOAT_EQ(fighter->pEngine->pEngineDynStats->fSpeed, 8.0f);
    EXPECT_FLOAT_EQ(fighter->fMaxHull(), 90.0f);
    EXPECT_EQ(freighter->pUnitType, nullptr);
    EXPECT_EQ(freighter->pEngine, nullptr);

    // The world ticks on with the new components.
    for (int i = 0; i < 5; ++i) world.vTick();
    world.vClear();
}

}  // namespace
