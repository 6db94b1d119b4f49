#include "tools/qeldatagen/gen_players.h"

#include "game/players/race.h"
#include "game/tables/tables.h"
#include "platform/base/strings.h"
#include "tools/qeldatagen/gen_catalogues.h"
#include "tools/qeldatagen/gen_models.h"
#include "tools/qeldatagen/gen_sfx.h"
#include "tools/qeldatagen/gen_tables.h"
#include "tools/qeldatagen/roster_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace {

namespace stdfs = std::filesystem;

class GenPlayers : public ::testing::Test {
protected:
    void SetUp() override {
        root = stdfs::temp_directory_path() / ("qel_genplayers_" + std::to_string(::getpid()));
        stdfs::remove_all(root);
        for (const char* folder : {"dbf", "models", "modelsfx", "races"}) stdfs::create_directories(root / folder);
        ASSERT_TRUE(GenModelArchive(root.string()));
        ASSERT_TRUE(GenSfxFiles(root.string()));
    }
    void TearDown() override { stdfs::remove_all(root); }

    stdfs::path root;
};

TEST_F(GenPlayers, EveryDesignThePlayersLookUpIsThereForBothRaces) {
    ASSERT_TRUE(GenTablesArchive(root.string()));
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckPlayerRoster(root.string(), problems, nullptr));
    for (const std::string& p : problems) ADD_FAILURE() << p;

    SampleTables read(root.string());
    ASSERT_EQ(read.problem, "");
    for (int race = 0; race < 2; ++race) {
        SCOPED_TRACE(race);
        cssNode* list = read.tables.apUnitTypes[race];
        // The threshold design is the first destroyer in table order, and it
        // is the plain one: the hero design comes after it.
        const cssUnitType* firstDestroyer = nullptr;
        const cssUnitType* hero = nullptr;
        for (int row = iCountNodes(list) - 1; row >= 0; --row) {
            const auto* u = static_cast<const cssUnitType*>(pGetNthNode(list, row)->pData);
            if (!firstDestroyer && u->pFrame && u->pFrame->iSpecType == DESTROYER) firstDestroyer = u;
            if (u->pHero) hero = u;
        }
        ASSERT_NE(firstDestroyer, nullptr);
        EXPECT_EQ(firstDestroyer->pHero, nullptr);
        EXPECT_EQ(firstDestroyer->pFrame->iSpecialKind, FRAME_SPECIAL_NONE);
        // The hero design links the row of its own name in the race's hero table.
        ASSERT_NE(hero, nullptr);
        EXPECT_STREQ(hero->pHero->acName, hero->acName);
        EXPECT_EQ(pFindHeroByName(read.tables.apHeroes[race], hero->acName), hero->pHero);
        EXPECT_EQ(hero->pFrame->iSpecType, DESTROYER);
        // Every row reads back with its frame's class and type, its model,
        // build time, support units and engine as written.
        for (const RosterRow& r : PlayerRosterRows(race)) {
            const cssUnitType* u = pFindUnitTypeByName(list, r.name);
            ASSERT_NE(u, nullptr) << r.name;
            ASSERT_NE(u->pFrame, nullptr) << r.name;
            EXPECT_EQ(u->pFrame->iSpecType, r.unitType) << r.name;
            EXPECT_EQ(u->pFrame->iType, r.unitClass) << r.name;
            EXPECT_STREQ(u->acModelName, r.model) << r.name;
            EXPECT_FLOAT_EQ(u->fTime, r.buildTime) << r.name;
            EXPECT_EQ(u->iSU, r.supportUnits) << r.name;
            EXPECT_EQ(u->pEngine != nullptr, r.engine != nullptr) << r.name;
            EXPECT_EQ(u->pHero != nullptr, r.hero) << r.name;
            for (size_t k = 0; k < r.loadout.size(); ++k) {
                ASSERT_NE(u->aWeaponSlots[k].pWeapon, nullptr) << r.name << " " << k;
                EXPECT_STREQ(u->aWeaponSlots[k].pWeapon->acCode, r.loadout[k]) << r.name;
            }
        }
        // The builder is a capital ship that can move and build.
        const cssUnitType* yard = nullptr;
        for (cssNode* n = list; n; n = n->pNext) {
            const auto* u = static_cast<const cssUnitType*>(n->pData);
            if (u->pFrame && u->pFrame->iSpecType == SHIPYARD) yard = u;
        }
        ASSERT_NE(yard, nullptr);
        EXPECT_EQ(yard->pFrame->iType, SHIP_CAPITAL);
        EXPECT_NE(yard->pEngine, nullptr);
        EXPECT_GT(yard->pFrame->fBuildCapacity, 0.0f);
    }
}

// The catalogues list every new model of the race in its section, and the
// game's reader loads each from the archive.
TEST_F(GenPlayers, TheCataloguesListTheNewModelsInTheirSections) {
    ASSERT_TRUE(GenRaceCatalogues(root.string()));
    for (int race = 0; race < 2; ++race) {
        SCOPED_TRACE(race);
        const std::vector<std::pair<int, std::string>> added = PlayerCatalogueModels(race);
        EXPECT_EQ(added.size(), 9u);  // with the mine layer and the tug
        const stdfs::path file = root / "races" / kRaceCatalogueFiles[race * 3];
        for (const auto& [section, model] : added) {
            const std::vector<stcRaceModelKey> keys = ReadRaceSectionKeys(file.c_str(), kRaceSectionNames[section]);
            EXPECT_TRUE(std::any_of(keys.begin(), keys.end(),
                                    [&](const stcRaceModelKey& k) { return k.sModel == model + ".pod"; }))
                << model << " in [" << kRaceSectionNames[section] << "]";
        }
    }
    std::vector<std::string> problems;
    EXPECT_TRUE(bCheckRaceCatalogues(root.string(), problems, nullptr));
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

// A set that lacks what the players look up fails the self-check with one
// line per unmet need, naming the race, the type and the role.
TEST_F(GenPlayers, TheSelfCheckNamesEveryMissingDesign) {
    // A design without a frame is no design of any type for the players.
    auto unframe = [](cssGameTables& t, int race, const char* name) {
        cssUnitType* u = pFindUnitTypeByName(t.apUnitTypes[race], name);
        ASSERT_NE(u, nullptr) << name;
        u->pFrame = nullptr;
    };
    const std::string tail = ", with a model in the archive";
    const struct Case {
        const char* what;
        std::function<void(cssGameTables&)> breakIt;
        std::vector<std::string> problems;
    } cases[] = {
        {"race 1 without its probe", [&](cssGameTables& t) { unframe(t, 1, "Zavuruzi Destruction Probe"); },
         {"race 1: no design of unit type 31 (DESTRUCTION_PROBE) for the combat build's probe" + tail}},
        {"race 0 without its fighter", [&](cssGameTables& t) { unframe(t, 0, "Vazod Fighter"); },
         {"race 0: no design of unit type 75 (LIGHT_FIGHTER) for the threat type" + tail}},
        {"race 1 without its shipyard", [&](cssGameTables& t) { unframe(t, 1, "Zavuruzi Shipyard"); },
         {"race 1: no design of unit type 34 (SHIPYARD) for the builder ship and starter ship, of unit class 4, "
          "whose model has a berth" + tail}},
        // The port's model keeps no berth and has no interior: no key body.
        {"race 0's base on the port's model",
         [](cssGameTables& t) {
             qel::copyText(pFindUnitTypeByName(t.apUnitTypes[0], "Vazod Base")->acModelName, kTableTextSize, "sprt01");
         },
         {"race 0: no design of unit type 32 (SPACEPORT) for the key body, whose model has an interior and a berth" +
          tail}},
        // Only the hero destroyer is left: no threshold design.
        {"race 1 with the hero destroyer only", [&](cssGameTables& t) { unframe(t, 1, "Zavuruzi Destroyer"); },
         {"race 1: no design of unit type 90 (DESTROYER) for the main-force threshold, of special kind 0 without a "
          "hero" + tail}},
        {"race 0 without its hero",
         [](cssGameTables& t) { pFindUnitTypeByName(t.apUnitTypes[0], "Vazod Flagship")->pHero = nullptr; },
         {"race 0: no design for a hero design, with a hero row" + tail}},
        // The mining plant's child model names no design of the next type.
        {"race 1 without its base 1", [&](cssGameTables& t) { unframe(t, 1, "Zavuruzi Base 1"); },
         {"race 1: no design of unit type 40 (MINING_PLANT) for the base upgrade, whose child model is a design of "
          "unit type 41" + tail,
          "race 1: no design of unit type 41 (BASE1) for the base upgrade" + tail}},
        // The mining plant on the base's rock, which has no bay: no cargo ship docks in it.
        {"race 0's mining plant without a door",
         [](cssGameTables& t) {
             qel::copyText(pFindUnitTypeByName(t.apUnitTypes[0], "Vazod Mining Plant")->acModelName, kTableTextSize,
                           "rbas01");
         },
         {"race 0: no design of unit type 40 (MINING_PLANT) for the harvest's mine, whose model has a door and an "
          "interior" + tail}},
        // The heavy fighters' frame is shared: both races lose their missiles.
        {"heavy fighters without missiles",
         [](cssGameTables& t) { pFindFrameByName(t.pFrames, "Heavy Fighter Frame")->iMissiles = 0; },
         {"race 0: no design of unit type 85 (HEAVY_FIGHTER) for a fighter with missiles, with missiles" + tail,
          "race 1: no design of unit type 85 (HEAVY_FIGHTER) for a fighter with missiles, with missiles" + tail}},
        {"race 0's platform on a model the archive lacks",
         [](cssGameTables& t) {
             qel::copyText(pFindUnitTypeByName(t.apUnitTypes[0], "Vazod Gun Platform")->acModelName, kTableTextSize,
                           "nosuch01");
         },
         {"race 0: no design of unit type 71 (GUN_PLATFORM) for the satellite build, of unit class 6" + tail}},
        // A tractor of 50 is too weak: two tugs no longer pull a port of 200.
        {"tugs too weak for the space port",
         [](cssGameTables& t) { pFindWeaponByName(t.pWeapons, "TR1")->fTowMass = 50.0f; },
         {"race 0: no design of unit type 55 (TUG_SHIP) for the tug (two tow a space port), with a tractor second "
          "weapon, two of which pull each space port of the race" + tail,
          "race 1: no design of unit type 55 (TUG_SHIP) for the tug (two tow a space port), with a tractor second "
          "weapon, two of which pull each space port of the race" + tail}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cssGameTables tables;
        BuildSampleTables(tables);
        c.breakIt(tables);
        const bool written = bWriteTablesArchive(tables, root.string());
        vFreeTableSet(tables);
        ASSERT_TRUE(written);
        std::vector<std::string> problems;
        EXPECT_FALSE(bCheckPlayerRoster(root.string(), problems, nullptr));
        EXPECT_EQ(problems, c.problems);
    }
    // Without the tables nothing can be checked, and the archive is named.
    stdfs::remove(root / "dbf" / "dbf.res");
    std::vector<std::string> problems;
    EXPECT_FALSE(bCheckPlayerRoster(root.string(), problems, nullptr));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("cannot read the tables"), std::string::npos) << problems[0];
}

}  // namespace
