// Combat values, build pairs and category names over small table sets made
// in memory; the expected values are worked out by hand in the comments.
#include "game/tables/combat.h"

#include "game/shell/config/settings.h"
#include "game/tables/tables_test_support.h"
#include "platform/base/strings.h"

#include <cstring>

namespace {

using tables_test::TableFolderTest;

template <class R>
R* add(cssNode*& list, const char* name) {
    R* r = new R();
    qel::copyText(r->acName, sizeof r->acName, name);
    pAddNodeData(r, list);
    return r;
}

cssWeaponStats* weapon(cssGameTables& t, const char* code, int type, float efficiency, float energy, float recharge,
                       float minActivation) {
    cssWeaponStats* w = add<cssWeaponStats>(t.pWeapons, code);
    qel::copyText(w->acCode, sizeof w->acCode, code);
    w->iType = type;
    w->fEfficiency = efficiency;
    w->fEnergy = energy;
    w->fRechargeRate = recharge;
    w->fMinActivation = minActivation;
    return w;
}

class CombatTest : public TableFolderTest {
protected:
    // Type A "Raider" (race 0, index 0): fighter frame (class 2, spec 75),
    // hull 1000, armour 10, repair 1.5; shield recharge 2.7, energy 300.9;
    // one particle gun (efficiency 2, energy 10, recharge 0.5, activation 2).
    // Type B "Bastion" (race 1, index 0): capital frame (class 4, spec 90),
    // hull 50000, armour 4, no repair; shield recharge 1, energy 501; a
    // torpedo (10, 10, recharge 1, activation 5) in slot 1, a beam in slot 3.
    void makeTwoTypes() {
        cssFrameStats* fa = add<cssFrameStats>(tables.pFrames, "Raider Frame");
        fa->iType = SHIP_FIGHTER;
        fa->iSpecType = 75;
        fa->Hull = 1000;
        fa->fArmor = 10;
        fa->fAutoRepairRate = 1.5f;
        cssFrameStats* fb = add<cssFrameStats>(tables.pFrames, "Bastion Frame");
        fb->iType = SHIP_CAPITAL;
        fb->iSpecType = 90;
        fb->Hull = 50000;
        fb->fArmor = 4;
        cssDefenseStats* da = add<cssDefenseStats>(tables.pDefenses, "Small Shield");
        da->fRecharge = 2.7f;
        da->fEnergy = 300.9f;
        cssDefenseStats* db = add<cssDefenseStats>(tables.pDefenses, "Big Shield");
        db->fRecharge = 1;
        db->fEnergy = 501;
        a = add<cssUnitType>(tables.apUnitTypes[0], "Raider");
        a->pFrame = fa;
        a->apDefense[0] = da;
        a->aWeaponSlots[0].pWeapon = weapon(tables, "GUN", WEAPON_PARTICLE, 2, 10, 0.5f, 2);
        b = add<cssUnitType>(tables.apUnitTypes[1], "Bastion");
        b->iCategory = 1;
        b->pFrame = fb;
        b->apDefense[0] = db;
        b->aWeaponSlots[0].pWeapon = weapon(tables, "TORP", WEAPON_TORPEDO, 10, 10, 1, 5);
        b->aWeaponSlots[2].pWeapon = weapon(tables, "BEAM", WEAPON_BEAM, 100, 100, 100, 1);
    }

    std::vector<int32_t> cells = std::vector<int32_t>(kTypePairCells, -1);
    cssUnitType* a = nullptr;
    cssUnitType* b = nullptr;
};

TEST_F(CombatTest, TwoTypesMatchTheValuesWorkedOutByHand) {
    makeTwoTypes();
    // V(A, B): H = 200*1 + 200*2 + 300 + 1000 = 1900; B's first weapon is no
    // particle gun, so no armour; damage 2*10 + 50 activations of 2 = 120.
    EXPECT_EQ(iCombatStrength(*a, *b), 2020);
    // V(A, A): armour 0.03*10 = 0.3 of 1900 = 570 more: 1900 + 570 + 120.
    EXPECT_EQ(iCombatStrength(*a, *a), 2590);
    // V(B, A): H = 200*1 + 501 + 50000 = 50701; armour 4 is raised to 8:
    // 0.24 * 50701 = 12168.24 -> 12168; the torpedo counts 10*10 + 40
    // activations of 5 = 300 and sets the heavy mark, which ends the walk
    // before the beam; A is no capital ship, so no doubling.
    EXPECT_EQ(iCombatStrength(*b, *a), 50701 + 12168 + 300);
    // V(B, B): no armour; the heavy mark doubles against a capital ship.
    EXPECT_EQ(iCombatStrength(*b, *b), 50701 + 600);

    ASSERT_EQ(LoadCombatTable(tables, folder, cells.data()), 1);
    // (A, B): n = ceil(63169 / (2020 / 1.5)) = 47; A is no capital ship and
    // B is one: ceil(47 / 3) = 16; value 16 / 2 = 8.
    EXPECT_EQ(cells[uTypePairCell(0, 0, 1, 0)], 8);
    // (A, A): ceil(1.5) = 2 -> 1. (B, A): ceil(2020 / 42112.67) = 1 -> 0,
    // raised to 1. (B, B): 2 -> 1.
    EXPECT_EQ(cells[uTypePairCell(0, 0, 0, 0)], 1);
    EXPECT_EQ(cells[uTypePairCell(1, 0, 0, 0)], 1);
    EXPECT_EQ(cells[uTypePairCell(1, 0, 1, 0)], 1);
    // Every other cell is cleared.
    EXPECT_EQ(cells[uTypePairCell(2, 0, 0, 0)], 0);
    EXPECT_EQ(cells[uTypePairCell(0, 1, 1, 0)], 0);

    // The table holds one row per pair, A's category order then B's.
    cssDbfTable t(kCombatTable);
    ASSERT_TRUE(t.bOpen(folder));
    EXPECT_EQ(t.lRecCount(), 4);
    t.bGo(2);
    EXPECT_STREQ(t.pGetText(1), "Raider");
    EXPECT_EQ(t.iGetInt(2), 0);
    EXPECT_STREQ(t.pGetText(3), "Bastion");
    EXPECT_EQ(t.iGetInt(4), 1);
    EXPECT_EQ(t.iGetInt(5), 8);
}

TEST_F(CombatTest, TypesWithoutShieldOrWithAMissileFirstCountAsTheRulesSay) {
    makeTwoTypes();
    // A missile in the first slot ends the walk: no damage from any weapon.
    cssWeaponStats* missile = weapon(tables, "MSL", WEAPON_MISSILE, 50, 50, 50, 1);
    b->aWeaponSlots[0].pWeapon = missile;
    EXPECT_EQ(iCombatStrength(*b, *a), 50701 + 12168);
    // Table values beyond the int range stop at it.
    b->pFrame->Hull = 1e30f;
    EXPECT_EQ(iCombatStrength(*b, *a), INT32_MAX);
    b->pFrame->Hull = 50000;
    // Without defence slot 1 a type takes no part: its cells stay 0.
    a->apDefense[0] = nullptr;
    ASSERT_EQ(LoadCombatTable(tables, folder, cells.data()), 1);
    EXPECT_EQ(cells[uTypePairCell(0, 0, 1, 0)], 0);
    EXPECT_EQ(cells[uTypePairCell(1, 0, 0, 0)], 0);
    EXPECT_EQ(cells[uTypePairCell(1, 0, 1, 0)], 1);
}

TEST_F(CombatTest, ATypeOfNoStrengthGivesAValueInsteadOfDividingByZero) {
    makeTwoTypes();
    // A has no hit points and no damage: V(A, B) = 0.
    a->pFrame->Hull = 0;
    a->pFrame->fAutoRepairRate = 0;
    a->apDefense[0]->fRecharge = 0;
    a->apDefense[0]->fEnergy = 0;
    a->aWeaponSlots[0].pWeapon->fEfficiency = 0;
    a->aWeaponSlots[0].pWeapon->fRechargeRate = 0;
    a->aWeaponSlots[0].pWeapon->fMinActivation = 1;
    ASSERT_EQ(iCombatStrength(*a, *b), 0);
    ASSERT_EQ(LoadCombatTable(tables, folder, cells.data()), 1);
    // n = ceil(63169 * 1.5) = 94754, / 3 -> 31585, / 2 -> 15792.
    EXPECT_EQ(cells[uTypePairCell(0, 0, 1, 0)], 15792);
}

TEST_F(CombatTest, AMissingCombatTableLeavesEveryValueZero) {
    makeTwoTypes();
    std::filesystem::remove(dir / kCombatTable);
    EXPECT_EQ(LoadCombatTable(tables, folder, cells.data()), 0);
    EXPECT_EQ(cells[uTypePairCell(0, 0, 1, 0)], 0);
    EXPECT_TRUE(reported("combat.dbf"));
}

TEST_F(CombatTest, BuildPairsCompareBuildSizeWithCapacity) {
    makeTwoTypes();
    a->pFrame->fBuildSize = 5;
    b->pFrame->fBuildCapacity = 5;
    b->pFrame->fBuildSize = 1;
    cssUnitType* rock = add<cssUnitType>(tables.apUnitTypes[kWorldObjectCategory], "Rock");
    rock->iCategory = -1;
    rock->iIndex = 3;
    std::vector<uint8_t> pairs(kTypePairCells, 7);
    vBuildTypePairTable(tables, pairs.data());
    EXPECT_EQ(pairs[uTypePairCell(1, 0, 0, 0)], 1);  // size 5 <= capacity 5
    EXPECT_EQ(pairs[uTypePairCell(0, 0, 1, 0)], 0);  // size 1 > capacity 0
    EXPECT_EQ(pairs[uTypePairCell(1, 0, 1, 0)], 1);
    a->pFrame->fBuildSize = 5.5f;
    vBuildTypePairTable(tables, pairs.data());
    EXPECT_EQ(pairs[uTypePairCell(1, 0, 0, 0)], 0);
    // A type without a frame keeps its cells; world objects use list 5.
    EXPECT_EQ(pairs[uTypePairCell(kWorldObjectCategory, 3, 0, 0)], 7);
    rock->pFrame = a->pFrame;
    vBuildTypePairTable(tables, pairs.data());
    EXPECT_EQ(pairs[uTypePairCell(1, 0, kWorldObjectCategory, 3)], 0);
    EXPECT_EQ(pairs[uTypePairCell(kWorldObjectCategory, 3, kWorldObjectCategory, 3)], 0);
}

TEST(CategoryNames, RacesComeFromTheSettingsThenWorldAndUnknown) {
    char saved[64];
    std::memcpy(saved, g_Settings.Scenario.GreenPlanet, sizeof saved);
    qel::copyText(g_Settings.Scenario.GreenPlanet, sizeof g_Settings.Scenario.GreenPlanet, "Greens");
    char name[8];
    EXPECT_STREQ(pCopyCategoryName(1, name, sizeof name), "Greens");
    EXPECT_STREQ(pCopyCategoryName(0, name, sizeof name), "Zavuruz");  // cut to the buffer
    EXPECT_STREQ(pCopyCategoryName(5, name, sizeof name), "World");
    EXPECT_STREQ(pCopyCategoryName(6, name, sizeof name), "Unknown");
    EXPECT_STREQ(pCopyCategoryName(-1, name, sizeof name), "Unknown");
    std::memcpy(g_Settings.Scenario.GreenPlanet, saved, sizeof saved);
}

TEST(TypePairCells, LayoutAndBounds) {
    EXPECT_EQ(uTypePairCell(0, 0, 0, 1), 1u);
    EXPECT_EQ(uTypePairCell(0, 0, 1, 0), 100u);
    EXPECT_EQ(uTypePairCell(0, 1, 0, 0), 600u);
    EXPECT_EQ(uTypePairCell(1, 0, 0, 0), 60000u);
    EXPECT_EQ(uTypePairCell(5, 99, 5, 99), kTypePairCells - 1);
    for (auto bad : {std::array<int, 4>{6, 0, 0, 0}, {0, 100, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}})
        EXPECT_EQ(uTypePairCell(bad[0], bad[1], bad[2], bad[3]), kTypePairCells);
    EXPECT_EQ(iGetCombatValue(7, 0, 0, 0), 0);
    EXPECT_FALSE(bCanBuildType(0, 0, 0, 100));
}

}  // namespace
