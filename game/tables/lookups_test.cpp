// Unit-type look-ups by list, name and model; reference clearing; removal.
#include "game/tables/tables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Puts a new type into unit-type list `list`, which is used unchecked as the array index. The
// texts go in by plain strcpy, so each must be shorter than the 256 bytes of a record text. The
// type stays unbound: pModel is null until a test sets it or a look-up by model does.
cssUnitType* addType(int list, const char* name, const char* model, int category) {
    auto* t = new cssUnitType();
    std::strcpy(t->acName, name);
    std::strcpy(t->acModelName, model);
    t->iCategory = category;
    pAddNodeData(t, g_GameTables.apUnitTypes[list]);
    return t;
}

// Models stand for themselves: their address is all the tables compare.
struct FakeCatalogue : UnitModelCatalogue {
    std::map<const cssModel*, std::string> names;
    std::map<const cssModel*, std::pair<WorldModelSlot, int>> world;
    const char* pcModelName(const cssModel* m) const override {
        // A model without an entry gives null, which lets a test leave a model nameless on
        // purpose, as model(3) is below.
        auto it = names.find(m);
        return it == names.end() ? nullptr : it->second.c_str();
    }
    bool bFindWorldModel(const cssModel* m, WorldModelSlot& slot, int& index) const override {
        auto it = world.find(m);
        if (it == world.end()) return false;
        slot = it->second.first;
        index = it->second.second;
        return true;
    }
};

// Makes distinct non-null addresses 16 bytes apart: model(1) is 0x1010 and model(2) is 0x1020. No
// object lives there, so nothing may dereference them.
cssModel* model(int n) { return reinterpret_cast<cssModel*>(uintptr_t(0x1000 + 16 * n)); }

class Lookups : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables are global, so rows left by an earlier test would otherwise show up in this
        // one's look-ups and counts.
        FreeGameTables();
        installUnitModelCatalogue(&catalogue);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it is taken out before the
        // fixture is destroyed.
        installUnitModelCatalogue(nullptr);
        FreeGameTables();
    }
    FakeCatalogue catalogue;
};

TEST_F(Lookups, ByListAndByName) {
    cssUnitType* first = addType(1, "Fighter", "f", 1);
    cssUnitType* later = addType(1, "Fighter", "f", 1);  // a later row: nearer the head
    cssUnitType* world = addType(kWorldObjectCategory, "Sun", "SUN", -1);
    EXPECT_EQ(pGetUnitTypeList(6), nullptr);
    EXPECT_EQ(pGetUnitTypeList(-1), nullptr);
    EXPECT_EQ(pGetUnitTypeList(1)->pData, later);
    EXPECT_EQ(pGetUnitTypeByName("Fighter", 1), later);
    EXPECT_EQ(pGetUnitTypeByName("Fighter", -1), later);
    EXPECT_EQ(pGetUnitTypeByName("fighter", 1), nullptr);  // exact
    EXPECT_EQ(pGetUnitTypeByName("Fighter", 0), nullptr);
    EXPECT_EQ(pGetUnitTypeByName("Sun", -1), world);
    // List 6 is outside the table and finds nothing, whereas -1 above searched across the lists
    // and found the same name.
    EXPECT_EQ(pGetUnitTypeByName("Sun", 6), nullptr);
    int index = -1;
    EXPECT_EQ(pFindUnitTypeByName(pGetUnitTypeList(1), "Fighter", &index), later);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(pFindUnitTypeByName(pGetUnitTypeList(1), "Nobody", &index), nullptr);
    // After a miss the index holds the number of entries passed, here both fighters, so only the
    // returned pointer tells a hit from a miss.
    EXPECT_EQ(index, 2);
    (void)first;
}

TEST_F(Lookups, ByModelSkipsHeroesAndUnboundTypesAndFallsBackToWorldObjects) {
    cssHero hero;
    cssUnitType* heroType = addType(0, "Ace", "LFGT01", 0);
    heroType->pHero = &hero;
    heroType->pModel = model(1);
    // Its model name matches model(1) except for case, but pModel stays null, so it must not be
    // the answer.
    cssUnitType* unbound = addType(1, "Zav", "lfgt01", 1);
    cssUnitType* plain = addType(1, "Zav Fighter", "LfGt01", 1);
    plain->pModel = model(1);
    cssUnitType* anyOther = addType(kWorldObjectCategory, "Catch-all", "", -1);
    cssUnitType* sun = addType(kWorldObjectCategory, "Sun", "sun", -1);
    catalogue.names[model(1)] = "lfgt01";
    catalogue.names[model(2)] = "sun01";
    // The catalogue name "sun01" matches no type. The slot does: Sun at index 0 has the key "SUN",
    // which finds the model name "sun" without regard to case.
    catalogue.world[model(2)] = {WorldModelSlot::Sun, 0};

    EXPECT_EQ(pGetUnitTypeByModel(nullptr, -1), nullptr);
    EXPECT_EQ(pGetUnitTypeByModel(model(1), 0), nullptr);  // only a hero's type there
    EXPECT_EQ(pGetUnitTypeByModel(model(1), 1), plain);
    EXPECT_EQ(pGetUnitTypeByModel(model(1), -1), plain);
    EXPECT_EQ(pGetUnitTypeByModel(model(1), 7), nullptr);
    EXPECT_EQ(pGetUnitTypeByName("Ace", 0), heroType);
    EXPECT_EQ(pGetUnitTypeByModel(model(2), -1), sun);
    // The look-up also writes: it binds the world type it found to the model that was asked for.
    EXPECT_EQ(sun->pModel, model(2));
    // A model that is no shared world model finds the type with no model name.
    EXPECT_EQ(pGetUnitTypeByModel(model(3), 5), anyOther);
    EXPECT_EQ(anyOther->pModel, model(3));
    (void)unbound;
}

TEST(WorldModelKeys, EveryRowOfTheKeyTable) {
    struct Case {
        WorldModelSlot slot;
        int index;
        const char* key;
    };
    // The rows sit at the edges of the ranges. Asteroid numbers run backwards (index 1 gives
    // "AST4", index 4 gives "AST1"), 5 and 12 share "ASSSHP", and 13 has an empty key.
    const Case cases[] = {
        {WorldModelSlot::Sun, 0, "SUN"},          {WorldModelSlot::Planet, 1, "PLAN1"},
        {WorldModelSlot::Planet, 5, "PLAN5"},     {WorldModelSlot::Planet, 6, ""},
        {WorldModelSlot::Moon, 0, "MOON0"},       {WorldModelSlot::Moon, 2, "MOON2"},
        {WorldModelSlot::Moon, 3, "MOON3"},       {WorldModelSlot::Moon, 14, "MOON5"},
        {WorldModelSlot::Asteroid, 1, "AST4"},    {WorldModelSlot::Asteroid, 4, "AST1"},
        {WorldModelSlot::Asteroid, 5, "ASSSHP"},  {WorldModelSlot::Asteroid, 12, "ASSSHP"},
        {WorldModelSlot::Asteroid, 13, ""},       {WorldModelSlot::FurtherAsteroid, 8, "AST4"},
        {WorldModelSlot::SmallAsteroid, 2, "AST2S"}, {WorldModelSlot::RockAsteroid, 4, "AST4R"},
        {WorldModelSlot::JumpGate, 0, "JUMP01"},  {WorldModelSlot::Sphere, 0, "SPHERE"},
    };
    // EXPECT_STREQ does not stop the loop, so one run shows every row that fails. The message
    // holds only the index, which several slots share.
    for (const Case& c : cases) EXPECT_STREQ(pcWorldModelKey(c.slot, c.index), c.key) << c.index;
}

TEST_F(Lookups, ClearingAWeaponClearsEveryRaceReferenceButNotWorldObjects) {
    auto* weapon = new cssWeaponStats();
    cssNode* node = pAddNodeData(weapon, g_GameTables.pWeapons);
    pAddNodeData(new cssWeaponStats(), g_GameTables.pWeapons);
    cssUnitType* u = addType(2, "Gunship", "", 2);
    u->pSpecialWeapon = weapon;
    u->aWeaponSlots[0].pWeapon = weapon;
    // Slots 0, 40 and 79 are the first, a middle and the last of the 80, so a loop that stops
    // short is noticed.
    u->aWeaponSlots[40].pWeapon = weapon;
    u->aWeaponSlots[79].pWeapon = weapon;
    cssUnitType* w = addType(kWorldObjectCategory, "Mine field", "", -1);
    w->pTractor = weapon;
    vRemoveWeapon(node);
    EXPECT_EQ(u->pSpecialWeapon, nullptr);
    EXPECT_EQ(u->aWeaponSlots[0].pWeapon, nullptr);
    EXPECT_EQ(u->aWeaponSlots[40].pWeapon, nullptr);
    EXPECT_EQ(u->aWeaponSlots[79].pWeapon, nullptr);
    EXPECT_EQ(w->pTractor, weapon);
    // The second weapon is still listed, so only the given node was unlinked.
    EXPECT_EQ(iCountNodes(g_GameTables.pWeapons), 1);
    // Removal leaves both the node and its record to the caller, who frees them.
    delete node;
    delete weapon;
}

TEST_F(Lookups, FindByNameAndIndexPerKind) {
    auto* sensor = new cssSensorStats();
    std::strcpy(sensor->acName, "SEN");
    pAddNodeData(sensor, g_GameTables.pSensors);
    auto* plant = new cssPowerPlantStats();
    pAddNodeData(plant, g_GameTables.pPowerPlants);  // named "NONE"
    auto* frame = new cssFrameStats();
    pAddNodeData(frame, g_GameTables.pFrames);  // named "None"
    int index = -1;
    EXPECT_EQ(pFindSensorByName(g_GameTables.pSensors, "SEN", &index), sensor);
    EXPECT_EQ(index, 0);
    // Power plant names are compared exactly, so "none" misses "NONE"; frame names ignore case, so
    // the next line finds "None".
    EXPECT_EQ(pFindPowerPlantByName(g_GameTables.pPowerPlants, "none"), nullptr);
    EXPECT_EQ(pFindFrameByName(g_GameTables.pFrames, "none"), frame);
    EXPECT_EQ(pFindSensorByName(g_GameTables.pSensors, nullptr, &index), nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pGetHeroListItem(5, "x"), nullptr);
    EXPECT_EQ(pGetHeroList(-1), nullptr);
}

}  // namespace
