// The satellite command: each heavy fighter with doors sets out one spy
// satellite of its race, sent to circle the target (not a nav point); a
// race without a satellite design, a fighter without doors or a target
// already gone sets out nothing; and the command is saved in both forms.
#include "game/behaviour/satellitecommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/foundation/qelstream.h"
#include "game/scene/motion/mission.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/racedesigns.h"
#include "game/world/testing/savedbytes.h"

namespace {

class DeploySatellite : public ::testing::Test {
protected:
    TestUnitType satelliteType{SHIP_SATELLITE, SPY_SATELLITE, 20.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    TestUnitType plainType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType heavyType{SHIP_FIGHTER, HEAVY_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    // The heavy fighter: a ship with doors of unit type 85.
    CarrierWorld w{CarrierSpecOf(1, 0, 1, 1, 1), HEAVY_FIGHTER};
    cssBody* rock = nullptr;
    cssBody* nav = nullptr;

    DeploySatellite() {
        rock = w.world.pAddMarker(TRANSFORMTYPE_ASTEROID, 40.0f, D3DVECTOR(0, 0, 3000));
        nav = w.world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 5.0f, D3DVECTOR(0, 0, 2000));
    }
    // The bodies of player 0 that were not there before.
    std::vector<cssBodyTransform*> Launched(const std::vector<cssBodyTransform*>& before) const {
        std::vector<cssBodyTransform*> out;
        for (cssBodyTransform* b : w.world.players.Bodies(0))
            if (std::find(before.begin(), before.end(), b) == before.end()) out.push_back(b);
        return out;
    }
    // One update of a command given to the body: the satellites it set out.
    std::vector<cssBodyTransform*> Deploy(cssWorldTransform* target, cssTransformAI* from) {
        const std::vector<cssBodyTransform*> before = w.world.players.Bodies(0);
        cssCommandDeploySatellite c(COMMAND_DEPLOY_SATELLITE, target);
        EXPECT_TRUE(c.bUpd(1.0f, from, 0));  // done in its first update, whatever it did
        return Launched(before);
    }
};

TEST_F(DeploySatellite, AHeavyFighterWithDoorsSetsOutASatelliteThatCirclesTheTarget) {
    const RaceDesignsScope races({&plainType.type, &satelliteType.type});
    ASSERT_NE(w.carrier->pDoor, nullptr);
    const std::vector<cssBodyTransform*> out = Deploy(rock, w.carrier);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->pUnitType, &satelliteType.type);
    ASSERT_NE(out[0]->pGetMission(0), nullptr);
    EXPECT_EQ(out[0]->pGetMission(0)->iType, MISSION_ORBIT);
    EXPECT_EQ(out[0]->pGetCurrentCommand()->prGetTarget(), static_cast<cssWorldTransform*>(rock));
}

TEST_F(DeploySatellite, ANavPointTargetSetsTheSatelliteOutWithoutAnOrbit) {
    const RaceDesignsScope races({&satelliteType.type});
    const std::vector<cssBodyTransform*> out = Deploy(nav, w.carrier);
    ASSERT_EQ(out.size(), 1u);
    const cssMission* head = out[0]->pGetMission(0);
    EXPECT_TRUE(!head || head->iType != MISSION_ORBIT);
}

TEST_F(DeploySatellite, NothingIsSetOutWithoutADesignDoorsOrALivingTarget) {
    {
        const RaceDesignsScope noSatellite({&plainType.type});
        EXPECT_TRUE(Deploy(rock, w.carrier).empty());
    }
    const RaceDesignsScope races({&satelliteType.type});
    cssShip* withoutDoors = w.Ship(heavyType, D3DVECTOR(500, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_EQ(withoutDoors->pDoor, nullptr);
    EXPECT_TRUE(Deploy(rock, withoutDoors).empty());
    rock->bDestroy(false);
    EXPECT_TRUE(Deploy(rock, w.carrier).empty());
}

TEST_F(DeploySatellite, TheCommandIsSavedAndLoadedInBothForms) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssCommandDeploySatellite c(COMMAND_DEPLOY_SATELLITE, rock);
        const std::string saved = sSavedBytes(compact, [&c](cssStream& s) { c.vSave(s); });
        ASSERT_FALSE(saved.empty());
        if (!compact) {
            EXPECT_NE(saved.find("  prMineGroup : "), std::string::npos);
        }
        cssCommandDeploySatellite back(COMMAND_DEPLOY_SATELLITE, 0, 0);
        ASSERT_TRUE(bLoadedBytes(compact, saved, [&back](cssStream& s) {
            back.vLoad(s);
            return !s.bFailed();
        }));
        EXPECT_EQ(back.prMineGroup.pGet(), static_cast<cssWorldTransform*>(rock));
        EXPECT_EQ(sSavedBytes(compact, [&back](cssStream& s) { back.vSave(s); }), saved);
    }
}

}  // namespace
