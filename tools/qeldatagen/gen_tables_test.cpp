/*
 * Runs the table generator into a temporary data folder and checks what it leaves there. One test
 * parses the archive for its member list, then loads it through the table loader and compares the
 * linked rows with the sample data: units per race, their frames, engines, defences and weapons,
 * and the rows no unit uses. The other test generates twice and compares the bytes. Both share a
 * fixture that owns the folder and the loaded table set, so nothing carries over from one test to
 * the next.
 */
#include "tools/qeldatagen/gen_tables.h"

#include "game/foundation/big_file.h"
#include "game/tables/schema.h"
#include "tools/qeldatagen/gen_carriers.h"
#include "tools/qeldatagen/gen_effects.h"
#include "tools/qeldatagen/gen_players.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace stdfs = std::filesystem;

// The process id in the folder name keeps test processes that run at the same time out of each
// other's files. The table set is empty until a test loads it, and the strings and rows the tests
// point at belong to it until TearDown.
class GenTables : public ::testing::Test {
protected:
    void SetUp() override {
        root = stdfs::temp_directory_path() / ("qel_gentables_" + std::to_string(::getpid()));
        // Clears what an earlier run that ended early under the same process id may have left,
        // since the directory count in the first test allows a single entry in "dbf".
        stdfs::remove_all(root);
        stdfs::create_directories(root / "dbf");
    }
    void TearDown() override {
        // Runs after the byte comparison too, which never loads a table, so freeing a set in its
        // freshly constructed state has to work.
        vFreeTableSet(tables);
        stdfs::remove_all(root);
    }
    // A file that cannot be opened gives an empty vector, not an error, so callers first assert
    // that the generator succeeded.
    std::vector<char> bytes(const stdfs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    stdfs::path root;
    cssGameTables tables;
};

// Works from the outside in: the raw member list first, then the loaded set, because a bad archive
// would make the later row checks meaningless.
TEST_F(GenTables, TheArchiveHoldsEveryTableAndReadsBackAsAtStartUp) {
    ASSERT_TRUE(GenTablesArchive(root.string()));
    const auto archive = root / "dbf" / "dbf.res";
    BigFileArchive listing;
    ASSERT_TRUE(bReadWholeFile(archive.c_str(), listing.image));
    ASSERT_TRUE(BigFile_bParseImage(listing));
    EXPECT_EQ(listing.members.size(), AllTableFiles().size());
    // The fixed number stands beside the computed one so that a table dropped from AllTableFiles()
    // is noticed too; adding a table means raising it.
    EXPECT_EQ(listing.members.size(), 39u);
    // Only the archive stays in the table folder.
    EXPECT_EQ(std::distance(stdfs::directory_iterator(root / "dbf"), stdfs::directory_iterator()), 1);

    // The loader is given a folder of its own beside "dbf", created beforehand, so the generated
    // folder keeps its single file.
    stdfs::create_directories(root / "read");
    ASSERT_TRUE(bLoadTableArchive(tables, archive.string(), (root / "read").string()));
    for (int race = 0; race < 2; ++race) {
        // The roster's four, for race 0 the carriers after them, then the
        // rows of what the computer players build and the jump scout.
        const int carriers = race == 0 ? static_cast<int>(CarrierRows().size()) : 0;
        const int players = static_cast<int>(PlayerRosterRows(race).size());
        // The closing 1 is the jump scout. Race 1 has no carriers, so its count is 4 + 0 + its
        // player rows + 1. A row added to CarrierRows() or PlayerRosterRows() is followed
        // automatically, a new roster unit is not.
        ASSERT_EQ(iCountNodes(tables.apUnitTypes[race]), 4 + carriers + players + 1) << race;
        // The scout's drive opens the sample portal, parented by the scout;
        // its frame is a jumper's.
        const cssUnitType* scout =
            pFindUnitTypeByName(tables.apUnitTypes[race], race ? "Zavuruzi Jump Scout" : "Vazod Jump Scout");
        ASSERT_NE(scout, nullptr) << race;
        EXPECT_EQ(scout->bJump, 1);
        EXPECT_EQ(scout->iPortalID, kSamplePortalIndex);
        EXPECT_LT(scout->fJumpTime, 0.0f);
        EXPECT_GT(scout->fJumpGrowth, 0.0f);
        EXPECT_GT(scout->lJumpRecharge, 0);
        EXPECT_EQ(scout->pFrame->iSpecialKind, FRAME_SPECIAL_JUMP);
        // EXPECT instead of ASSERT lets the walk go on, so one run names every unit with a missing
        // link.
        for (cssNode* n = tables.apUnitTypes[race]; n; n = n->pNext) {
            const auto* u = static_cast<cssUnitType*>(n->pData);
            EXPECT_NE(u->pFrame, nullptr) << u->acName;
            EXPECT_NE(u->pPowerPlant, nullptr) << u->acName;
            EXPECT_NE(u->apDefense[0], nullptr) << u->acName;
            EXPECT_NE(u->apSensor[0], nullptr) << u->acName;
            // Only the roster's own four, indices 0 to 3, must carry a weapon in their first slot;
            // a later row without one passes.
            if (u->iIndex < 4) {
                EXPECT_NE(u->aWeaponSlots[0].pWeapon, nullptr) << u->acName;
            }
        }
    }
    // Each carrier row with its frame's unit type, its model, build time and
    // support units as written.
    for (const CarrierRow& r : CarrierRows()) {
        const cssUnitType* u = pFindUnitTypeByName(tables.apUnitTypes[0], r.name);
        ASSERT_NE(u, nullptr) << r.name;
        ASSERT_NE(u->pFrame, nullptr) << r.name;
        EXPECT_EQ(u->pFrame->iSpecType, r.unitType) << r.name;
        EXPECT_EQ(u->pFrame->iType, r.unitClass) << r.name;
        EXPECT_STREQ(u->acModelName, r.model) << r.name;
        EXPECT_FLOAT_EQ(u->fTime, r.buildTime) << r.name;
        EXPECT_EQ(u->iSU, r.supportUnits) << r.name;
        // Compares presence only: a row written without an engine must come back with a null link,
        // not with some default engine.
        EXPECT_EQ(u->pEngine != nullptr, r.engine != nullptr) << r.name;
    }
    EXPECT_STREQ(pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Fighter")->pEngine->acName, "ENG-S");
    EXPECT_EQ(pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Fighter")->iIndex, 0);
    for (int race = 2; race < 5; ++race) EXPECT_EQ(tables.apUnitTypes[race], nullptr);
    // The loadouts in mount order, with the frames and engines of each class.
    const cssUnitType* destroyer = pFindUnitTypeByName(tables.apUnitTypes[1], "Zavuruzi Destroyer");
    ASSERT_NE(destroyer, nullptr);
    // Slots 0 to 4 in mount order. The type checks below pick slots 0, 2 and 4, the first beam,
    // missile and torpedo, and slot 5 must be null because the loadout ends at five.
    const char* const loadout[] = {"BM1", "BM1", "MS1", "MS1", "TP1"};
    for (int k = 0; k < 5; ++k) {
        ASSERT_NE(destroyer->aWeaponSlots[k].pWeapon, nullptr) << k;
        EXPECT_STREQ(destroyer->aWeaponSlots[k].pWeapon->acCode, loadout[k]) << k;
    }
    EXPECT_EQ(destroyer->aWeaponSlots[5].pWeapon, nullptr);
    EXPECT_EQ(destroyer->aWeaponSlots[2].pWeapon->iType, WEAPON_MISSILE);
    EXPECT_EQ(destroyer->aWeaponSlots[4].pWeapon->iType, WEAPON_TORPEDO);
    EXPECT_EQ(destroyer->aWeaponSlots[0].pWeapon->iType, WEAPON_BEAM);
    EXPECT_EQ(destroyer->pFrame->iSpecType, 90);
    EXPECT_EQ(destroyer->pFrame->iType, SHIP_CAPITAL);
    EXPECT_STREQ(destroyer->pEngine->acName, "ENG-L");
    EXPECT_GT(destroyer->pEngine->iAfterBurner, 0);
    const cssUnitType* heavy = pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Heavy Fighter");
    ASSERT_NE(heavy, nullptr);
    EXPECT_EQ(heavy->pFrame->iSpecType, 85);
    EXPECT_GT(heavy->pFrame->iMissiles, 0);
    EXPECT_EQ(heavy->aWeaponSlots[2].pWeapon->iType, WEAPON_MISSILE);
    EXPECT_EQ(heavy->apDefense[0]->iClass, 1);
    EXPECT_EQ(heavy->apDefense[0]->iBindable, 1);
    // The rows no unit carries read back as well.
    const cssDefenseStats* jiggle = pFindDefenseByName(tables.pDefenses, "JIGGLE-S");
    ASSERT_NE(jiggle, nullptr);
    EXPECT_EQ(jiggle->iType, DEFENSE_JIGGLE);
    // The jiggle values hang from a pointer of their own, so the link is asserted before the
    // elasticity is read through it.
    ASSERT_NE(jiggle->prJiggleStats, nullptr);
    EXPECT_FLOAT_EQ(jiggle->prJiggleStats->fElasticity, 0.5f);
    const cssWeaponStats* tractor = pFindWeaponByName(tables.pWeapons, "TR1");
    ASSERT_NE(tractor, nullptr);
    EXPECT_EQ(tractor->iType, WEAPON_TRACTOR_BEAM);
    EXPECT_FLOAT_EQ(tractor->fTowMass, 500.0f);
    // The energy sphere's row: a charge of 1.0 fires two (0.5 each), and it grows.
    const cssWeaponStats* sphere = pFindWeaponByName(tables.pWeapons, "ES1");
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->iType, WEAPON_ENERGY_SPHERE);
    EXPECT_FLOAT_EQ(sphere->fMinActivation, 0.5f);
    EXPECT_GT(sphere->fMaxSpeed, 1.0f);
    EXPECT_FLOAT_EQ(sphere->fMaxRange, 250.0f);
    const cssUnitType* port = pFindUnitTypeByName(tables.apUnitTypes[0], "Vazod Spaceport");
    EXPECT_EQ(port->pEngine, nullptr);
    EXPECT_EQ(port->pFrame->iSpecType, 32);
    EXPECT_EQ(port->iIndex, 1);
    // World objects sit in the same array as the races, under an index of their own. The count is
    // fixed, so a new world object row has to raise it.
    EXPECT_EQ(iCountNodes(tables.apUnitTypes[kWorldObjectCategory]), 10);
    // The navigation points and the portals the game makes find their rows
    // by their models.
    const cssUnitType* nav = pFindUnitTypeByName(tables.apUnitTypes[kWorldObjectCategory], "Nav Point");
    ASSERT_NE(nav, nullptr);
    EXPECT_STREQ(nav->acModelName, kSampleNavPointModel);
    const cssUnitType* portal = pFindUnitTypeByName(tables.apUnitTypes[kWorldObjectCategory], "Portal");
    ASSERT_NE(portal, nullptr);
    EXPECT_STREQ(portal->acModelName, kSamplePortalModel);
    EXPECT_STREQ(pFindUnitTypeByName(tables.apUnitTypes[kWorldObjectCategory], "Sun")->pFrame->acName, "Sun Frame");
}

TEST_F(GenTables, TheSameDataGivesTheSameBytes) {
    ASSERT_TRUE(GenTablesArchive(root.string()));
    const auto first = bytes(root / "dbf" / "dbf.res");
    // The second run replaces the first archive, which is why its bytes were copied to memory
    // before. Anything that differs between runs, such as a time stamp or unset padding, would
    // show up here.
    ASSERT_TRUE(GenTablesArchive(root.string()));
    EXPECT_EQ(bytes(root / "dbf" / "dbf.res"), first);
}

}  // namespace
