// The scan command: a scanner sweeps the scanned body for 100 ticks, then
// the scanning team knows it and enemies hiding at it are flushed out; a
// body the team already scanned is finished at once; and the command is
// saved and loaded in both stream forms.
#include "game/behaviour/scancommand.h"

#include <gtest/gtest.h>

#include <string>

#include "game/bodies/servers.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

class ScanCommand : public ::testing::Test {
protected:
    TestUnitType shipType{SHIP_MINING, SCIENCE_VESSEL, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2};
    cssShip* vessel = nullptr;
    cssShip* rock = nullptr;

    ScanCommand() {
        model.name = "scanfixture";
        model.fRadius = 20.0f;
        world.players[1].iTeamId = 1;
        vessel = pShip(0, D3DVECTOR(0, 0, 0));
        rock = pShip(1, D3DVECTOR(0, 0, 600));
    }
    ~ScanCommand() override { world.vClear(); }
    cssShip* pShip(int owner, const D3DVECTOR& at) {
        return world.pAddShip(&model, &shipType.type, owner, at, at + D3DVECTOR(0, 0, 1));
    }
    static int iLiveScanners() {
        int n = 0;
        for (cssBodyTransform* s : ScannerList()) n += s && !s->bDestroyed;
        return n;
    }
};

TEST_F(ScanCommand, AScanSweepsAHundredTicksThenTheTeamKnowsTheBodyAndItsHidersComeOut) {
    // An enemy of the vessel hides at the scanned body; a teammate of the
    // vessel hides there too.
    cssShip* enemyHider = pShip(1, D3DVECTOR(100, 0, 600));
    cssShip* friendHider = pShip(0, D3DVECTOR(-100, 0, 600));
    for (cssShip* h : {enemyHider, friendHider}) h->prGiveMission(MISSION_HIDE, rock, rock);
    ASSERT_NE(enemyHider->prFindMission(MISSION_HIDE), nullptr);
    const int32_t otherTeam = rock->aiScanned[1];
    cssCommandScan scan(COMMAND_SCAN, rock);
    EXPECT_FALSE(scan.bUpd(1.0f, vessel, 0));  // the scanner is made
    ASSERT_NE(scan.prScanner.pGet(), nullptr);
    EXPECT_EQ(iLiveScanners(), 1);
    int ticks = 1;
    bool done = false;
    for (; ticks < 200 && !done; ++ticks) done = scan.bUpd(1.0f, vessel, 0);
    EXPECT_TRUE(done);
    EXPECT_EQ(ticks, 101);
    EXPECT_EQ(scan.prScanner.pGet(), nullptr);
    EXPECT_EQ(rock->aiScanned[0] & 1, 1);
    EXPECT_EQ(rock->aiScanned[1], otherTeam);  // another team learns nothing
    EXPECT_EQ(enemyHider->prFindMission(MISSION_HIDE), nullptr);
    EXPECT_NE(friendHider->prFindMission(MISSION_HIDE), nullptr);
}

// A hider past its approach (its hide order now stands at the power request,
// whose target is the hider itself, not the rock) is flushed out all the
// same: the hide mission's own target decides.
TEST_F(ScanCommand, AHiderAtALaterStepOfItsHideIsFlushedOutToo) {
    cssShip* hider = pShip(1, D3DVECTOR(100, 0, 600));
    hider->prGiveMission(MISSION_HIDE, rock, rock);
    cssMission* hide = hider->prFindMission(MISSION_HIDE);
    ASSERT_NE(hide, nullptr);
    cssOrder* order = hide->orders.ptr(0);
    ASSERT_NE(order, nullptr);
    // The approach is over: its commands leave the order.
    while (order->commands.size() > 0 && order->commands.ptr(0)->iType != COMMAND_REQUEST_POWER)
        order->vRemoveCommandAt(0, true);
    ASSERT_NE(hide->prGetCommand(0), nullptr);
    ASSERT_EQ(hide->prGetCommand(0)->iType, COMMAND_REQUEST_POWER);
    EXPECT_NE(pCommandTarget(*hide->prGetCommand(0)), static_cast<cssWorldTransform*>(rock));
    cssCommandScan scan(COMMAND_SCAN, rock);
    bool done = false;
    for (int ticks = 0; ticks < 200 && !done; ++ticks) done = scan.bUpd(1.0f, vessel, 0);
    ASSERT_TRUE(done);
    EXPECT_EQ(hider->prFindMission(MISSION_HIDE), nullptr);
}

TEST_F(ScanCommand, ABodyTheTeamScannedOrAGoneOneEndsTheScanAtOnce) {
    rock->aiScanned[0] = 1;
    cssCommandScan known(COMMAND_SCAN, rock);
    EXPECT_TRUE(known.bUpd(1.0f, vessel, 0));
    EXPECT_EQ(known.prScanner.pGet(), nullptr);
    cssCommandScan none(COMMAND_SCAN, nullptr);
    EXPECT_TRUE(none.bUpd(1.0f, vessel, 0));
    EXPECT_EQ(iLiveScanners(), 0);
}

TEST_F(ScanCommand, AScanUnderWayIsSavedAndLoadedInBothForms) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssCommandScan scan(COMMAND_SCAN, rock);
        scan.bUpd(1.0f, vessel, 0);
        for (int t = 0; t < 40; ++t) scan.bUpd(1.0f, vessel, 0);
        const std::string saved = sSavedBytes(compact, [&scan](cssStream& s) { scan.vSave(s); });
        ASSERT_FALSE(saved.empty());
        cssCommandScan back(COMMAND_SCAN, 0, 0);
        ASSERT_TRUE(bLoadedBytes(compact, saved, [&back](cssStream& s) {
            back.vLoad(s);
            return !s.bFailed();
        }));
        EXPECT_EQ(back.prScanRef.pGet(), rock);
        EXPECT_EQ(back.prScanner.pGet(), scan.prScanner.pGet());
        EXPECT_EQ(back.fScanTime, 40.0f);
        EXPECT_EQ(sSavedBytes(compact, [&back](cssStream& s) { back.vSave(s); }), saved);
        back.prScanner.vSet(nullptr);  // the scanner is the first command's to end
    }
}

}  // namespace
