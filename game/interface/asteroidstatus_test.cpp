// What a player knows of an asteroid, and the interface's selection as the
// world and the bodies ask for it.
#include <gtest/gtest.h>

#include <memory>

#include "game/bodies/asteroid.h"
#include "game/interface/interface.h"
#include "game/interface/uiinstall_test_support.h"
#include "game/players/playertable.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldcreate.h"

namespace {

TEST(AsteroidStatus, TheLetterFollowsTheStateAndWhatTheScanFound) {
    struct Row {
        int state, flags;
        bool open;
        int letter;
    };
    const Row rows[] = {
        // Seen as it is: the state alone, an unscanned plain rock unknown.
        {0, 0, true, 0}, {0, 1, true, 'E'}, {1, 0, true, 'A'}, {2, 0, true, 'R'},
        {3, 0, true, 'M'}, {4, 0, true, 'B'}, {5, 1, true, 0},
        // Another team's rock: nothing without a scan.
        {0, 0, false, 0}, {3, 6, false, 0}, {4, 6, false, 0},
        // Scanned: a mine passes for a resource rock when the first fact was
        // found; a base for one with both, for a mine with the second alone.
        {0, 1, false, 'E'}, {1, 1, false, 'A'}, {2, 1, false, 'R'},
        {3, 1, false, 'M'}, {3, 3, false, 'R'}, {3, 5, false, 'M'},
        {4, 1, false, 'B'}, {4, 3, false, 'B'}, {4, 5, false, 'M'}, {4, 7, false, 'R'},
        {9, 7, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "state " << r.state << " flags " << r.flags << " open " << r.open);
        EXPECT_EQ(UI_iAsteroidStatusLetter(r.state, r.flags, r.open), r.letter);
    }
}

class InterfaceAsteroids : public ::testing::Test {
protected:
    WorldHarness world{2};
    cssBodyModel model;
    cssAsteroid* mine = nullptr;
    int iOldViewing = iViewingPlayer;
    int iOldFog = g_Settings.Interface.flag_fog_of_war;
    int iOldEdit = g_Settings.Scenario.flag_scenario_edit_mode;

    InterfaceAsteroids() {
        model.name = "ASTMINE1";
        model.fRadius = 40.0f;
        mine = new cssAsteroid(&model, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        mine->iAsteroidClass = cssAsteroid::MINE;
        mine->iTeamId = 1;
        g_Settings.Interface.flag_fog_of_war = 1;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
    }
    ~InterfaceAsteroids() override {
        iViewingPlayer = iOldViewing;
        g_Settings.Interface.flag_fog_of_war = iOldFog;
        g_Settings.Scenario.flag_scenario_edit_mode = iOldEdit;
        world.vClear();
    }
};

TEST_F(InterfaceAsteroids, APlayerSeesItsOwnTeamsMineAndOnlyWhatItsScanFoundOfAnother) {
    iViewingPlayer = 0;
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(mine), 0);
    mine->aiScanned[0] = 0x3;
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(mine), 'R');
    // The mine's own team, the editor and a game without fog of war see a mine.
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(mine, 1), 'M');
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(mine), 'M');
    g_Settings.Scenario.flag_scenario_edit_mode = 0;
    g_Settings.Interface.flag_fog_of_war = 0;
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(mine), 'M');
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(nullptr), 0);
    iViewingPlayer = -1;
    EXPECT_EQ(CUIManager::iGetAsteroidStatus(mine), 0);
}

TEST_F(InterfaceAsteroids, TheWorldReachesTheSelectionAndTheStatusOfTheLivingManager) {
    const InterfaceInstalledScope installed;
    CUIManager* const kept = g_pUIManager;
    g_pUIManager = nullptr;
    WorldInterfaceCalls& calls = World_InterfaceCalls();
    // No manager: nothing is selected.
    EXPECT_FALSE(calls.bSelectBody(mine));
    EXPECT_FALSE(calls.bSelectionHolds(mine));
    {
        auto ui = std::make_unique<CUIManager>();
        g_pUIManager = ui.get();
        cssBody* other = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 10.0f, D3DVECTOR(500, 0, 0));
        EXPECT_TRUE(calls.bSelectBody(mine));
        EXPECT_TRUE(calls.bSelectionHolds(mine));
        EXPECT_FALSE(calls.bSelectionHolds(other));
        iViewingPlayer = 1;
        EXPECT_EQ(calls.iGetAsteroidStatus(mine), 'M');
        g_pUIManager = nullptr;
    }
    g_pUIManager = kept;
}

}  // namespace
