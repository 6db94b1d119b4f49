// The mission classes: the harvest's re-plan and end at the door, the
// collision link a harvest keeps, the autoscan's widening search, the scan
// missions' visited list through a save, and hiding places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/behaviour/fastdock.h"
#include "game/behaviour/missionclasses.h"
#include "game/behaviour/resourcecommands.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/ship.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/missionservices.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/savedworld.h"

namespace {

// The owner's searches as a test answers them: the harvest target it is
// given, and a record of the autoscan's searches (which find nothing).
class AnsweredSearches : public PlayerSearches {
public:
    struct Search {
        bool limit;
        float radius;
        D3DVECTOR centre;
    };
    cssBodyTransform* harvestTarget = nullptr;
    std::vector<Search> searches;
    cssBodyTransform* prFindHarvestTarget(cssBodyTransform*, int) override { return harvestTarget; }
    cssBodyTransform* prFindNearestForeignAsteroid(const cssBodyTransform*, bool limit, float radius,
                                                   const D3DVECTOR& centre) override {
        searches.push_back({limit, radius, centre});
        return nullptr;
    }
};

class MissionClasses : public ::testing::Test, protected CarrierWorld {
protected:
    TestUnitType cargoType{SHIP_MINING, CARGO1, 100.0f, 0.0f, 4.0f, 2.0f, 4.0f};
    AnsweredSearches searches;
    qel::Installed<PlayerSearches>::Scope searchesScope{&searches};
    cssShip* S = nullptr;
    cssBody* rock = nullptr;

    MissionClasses() : CarrierWorld(CarrierSpec()) {
        world.bFeedSound = false;
        cargoType.frame.fCargoCapacity = 100.0f;
        // Far from the carrier: a dock stays on its way in for hundreds of updates.
        S = Ship(cargoType, D3DVECTOR(0, 0, 100000), D3DVECTOR(0, 0, -1));
        rock = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 20.0f, D3DVECTOR(0, 500, 100000));
        rock->fDebrisStrength = 50.0f;
    }
    ~MissionClasses() override { world.vClear(); }

    float& OnBoard() { return S->frameStats[0].ResourcesOnBoard; }

    // A harvest without a base whose current order docks at the carrier.
    cssMissionHarvest* pDockingHarvest() {
        S->vClearMissions(true);
        auto* m = dynamic_cast<cssMissionHarvest*>(prNewMission(MISSION_HARVEST, {}, {}, {}, S));
        EXPECT_NE(m, nullptr);
        m->vClearOrders(true);
        auto* o = new cssOrder(ORDER_REQUEST_ENTER_INTERIOR);
        o->iAddCommand(new cssCommandFastDock(S, carrier, 0, nullptr));
        m->iAddOrder(o);
        S->iAddMission(m);
        return m;
    }
};

TEST_F(MissionClasses, AHarvestWithoutABaseReplansOnItsFourHundredthUpdateAndNotBefore) {
    searches.harvestTarget = rock;
    OnBoard() = 100.0f;  // a full hold docking at a carrier calls for no plan of its own
    cssMissionHarvest* m = pDockingHarvest();
    EXPECT_EQ(m->prBase.get(), nullptr);
    int updates = 0;
    bool done = false;
    while (!done && updates < 1000) {
        done = m->bUpd(1.0f, S, 0);
        ++updates;
        const auto* dock = dynamic_cast<const cssCommandFastDock*>(m->prFindCommand(COMMAND_FAST_DOCK));
        ASSERT_TRUE(dock && dock->state < 2) << "update " << updates;
    }
    EXPECT_EQ(updates, cssMissionHarvest::kReplanPeriod);
    EXPECT_EQ(m->iUpdates, cssMissionHarvest::kReplanPeriod);
    // The new plan is queued behind it and keeps the body's link.
    ASSERT_EQ(S->iMissionCount(), 2);
    EXPECT_EQ(S->pGetMission(1)->iType, MISSION_HARVEST);
    EXPECT_EQ(m->prMe.get(), nullptr);
}

TEST_F(MissionClasses, AtTheDoorAHarvestEndsOnlyWithNothingLeftAndAnEmptyHold) {
    struct Row {
        const char* what;
        bool resourceLeft;
        float onBoard;
        bool ends;
    };
    const Row rows[] = {
        {"nothing left, an empty hold", false, 0.0f, true},
        {"nothing left, a hold to pay", false, 100.0f, false},
        {"a resource left", true, 0.0f, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        searches.harvestTarget = r.resourceLeft ? rock : nullptr;
        OnBoard() = r.onBoard;
        cssMissionHarvest* m = pDockingHarvest();
        m->iUpdates = cssMissionHarvest::kReplanPeriod - 1;
        EXPECT_EQ(m->bUpd(1.0f, S, 0), r.ends);
    }
}

TEST_F(MissionClasses, AHarvestKeepsTheCollisionLinkOnlyForAHarvestThatFollows) {
    S->vClearMissions(true);
    cssMission* first = S->prGiveMission(MISSION_HARVEST, rock);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(S->prNoColDamage.get(), rock);
    S->iAddMission(prNewMission(MISSION_HARVEST, rock, {}, {}, S));
    S->vRemoveMission(first, true);
    EXPECT_EQ(S->prNoColDamage.get(), rock);
    S->iAddMission(prNewMission(MISSION_REACH, carrier, carrier, {}, S));
    S->vRemoveMission(S->pGetMission(0), true);
    EXPECT_EQ(S->prNoColDamage.get(), nullptr);
}

TEST_F(MissionClasses, AHarvestWithoutASourceTakesTheOneItsOwnerChoseAsItsHost) {
    S->vClearMissions(true);
    S->prNoColDamage.vSet(carrier);
    searches.harvestTarget = rock;
    cssMission* m = S->prGiveMission(MISSION_HARVEST);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->iType, MISSION_HARVEST);
    // The chosen source replaces the carrier: its collisions spare the ship.
    EXPECT_EQ(S->prNoColDamage.get(), rock);
    EXPECT_NE(m->prFindOrder(ORDER_PICK_UP_DEBRIS_RESOURCES), nullptr);
    // Nothing chosen: the old host stays.
    S->vClearMissions(true);
    S->prNoColDamage.vSet(carrier);
    searches.harvestTarget = nullptr;
    OnBoard() = 10.0f;
    S->prGiveMission(MISSION_HARVEST);
    EXPECT_EQ(S->prNoColDamage.get(), carrier);
}

// A debris cloud the owner chose is used when its resource amount is above
// 0, whatever its debris amount; then its debris is picked up.
TEST_F(MissionClasses, AChosenDebrisCloudIsUsedByItsResourceAmount) {
    cssBody* cloud = world.pAddMarker(TRANSFORMTYPE_DEBRIS_CLOUD, 20.0f, D3DVECTOR(0, -500, 100000));
    cloud->fDebrisStrength = 30.0f;
    cloud->frameStats.resize(1);
    searches.harvestTarget = cloud;
    OnBoard() = 10.0f;
    const struct {
        float amount;
        bool used;
    } cases[] = {{0.0f, false}, {5.0f, true}};
    for (const auto& c : cases) {
        cloud->frameStats[0].fFrameResources = c.amount;
        S->vClearMissions(true);
        cssMission* m = S->prGiveMission(MISSION_HARVEST);
        ASSERT_NE(m, nullptr) << c.amount;
        EXPECT_EQ(m->prFindOrder(ORDER_PICK_UP_DEBRIS_RESOURCES) != nullptr, c.used) << c.amount;
    }
    searches.harvestTarget = nullptr;
}

TEST_F(MissionClasses, AnAutoscanWidensItsSearchFourTimesThenSearchesWithoutALimit) {
    auto* previous = new cssMissionAutoScan(MISSION_AUTOSCAN);
    previous->rCenter = D3DVECTOR(100.0f, 0.0f, 0.0f);
    cssMission* m = prNewMission(MISSION_AUTOSCAN, {}, {}, cssTargetArg::Mission(previous), S);
    ASSERT_EQ(searches.searches.size(), 5u);
    const float radii[] = {20000.0f, 40000.0f, 80000.0f, 160000.0f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(searches.searches[i].limit) << i;
        EXPECT_EQ(searches.searches[i].radius, radii[i]) << i;
        EXPECT_EQ(searches.searches[i].centre.x, 100.0f) << i;
    }
    EXPECT_FALSE(searches.searches[4].limit);
    // Nothing found: the plan failed, and the class keeps its type.
    EXPECT_TRUE(m->bFailed);
    EXPECT_EQ(m->iType, MISSION_AUTOSCAN);
    vDestroyEntry(m);
    vDestroyEntry(static_cast<cssMission*>(previous));
}

TEST_F(MissionClasses, AScanMissionsVisitedListReloadsInItsSavedOrder) {
    std::vector<cssBody*> clusters;
    for (int i = 0; i < 3; ++i)
        clusters.push_back(world.pAddMarker(TRANSFORMTYPE_ASTEROIDCLUSTER, 50.0f, D3DVECTOR(1000.0f * i, 0, 0)));
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        cssMissionAutoScan scan(MISSION_SCANDEBRIS);
        scan.prCluster.vSet(clusters[1]);
        for (cssBody* c : clusters) {
            scan.prCheckedClusters.emplace_back();
            scan.prCheckedClusters.back().vSet(c);
        }
        scan.fRadius = 40000.0f;
        scan.rCenter = D3DVECTOR(1, 2, 3);
        cssStream out(1 << 14);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        scan.vSave(out);
        ASSERT_FALSE(out.bFailed());
        const std::string data = sStreamWritten(out);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        cssMissionAutoScan back(MISSION_SCANDEBRIS);
        back.vLoad(in);
        ASSERT_FALSE(in.bFailed());
        EXPECT_EQ(back.prCluster.get(), clusters[1]);
        ASSERT_EQ(back.prCheckedClusters.size(), 3u);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back.prCheckedClusters[i].get(), clusters[i]) << i;
        EXPECT_EQ(back.fRadius, 40000.0f);
        EXPECT_EQ(back.rCenter.z, 3.0f);
    }
}

// The carrier's hiding ways: two free ways out along +z.
void vGiveHidingWays(cssBodyTransform* place, float r) {
    place->pathTable.paths.clear();
    for (float x : {-40.0f, 40.0f}) {
        BodyPath way;
        for (int k = 0; k < 6; ++k) way.points.push_back(D3DVECTOR(x, 10.0f, 4.0f * r * static_cast<float>(k)));
        place->pathTable.paths.push_back(way);
    }
}

// Drops the commands before the follow along the way in: the body has
// reached the way's start.
void vReachTheWay(cssMission& m) {
    cssOrder& o = m.orders.front();
    while (!o.commands.empty() && o.commands.front().iType != COMMAND_FOLLOW) o.vRemoveCommandAt(0, true);
}

TEST_F(MissionClasses, TheSecondBodyToHideInAPlaceSendsTheFirstAway) {
    cssShip* first = Fighter(D3DVECTOR(300, 0, 0));
    cssShip* second = Fighter(D3DVECTOR(-300, 0, 0));
    vGiveHidingWays(carrier, first->fRadiusMax);
    cssMission* a = first->prGiveMission(MISSION_HIDE, carrier, carrier);
    cssMission* b = second->prGiveMission(MISSION_HIDE, carrier, carrier);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(b->iType, MISSION_HIDE);
    vReachTheWay(*b);
    ASSERT_EQ(b->prGetCommand(0)->iType, COMMAND_FOLLOW);
    EXPECT_TRUE(b->bUpd(1.0f, second, 0));
    EXPECT_EQ(first->pGetMission(0)->iType, MISSION_FREE);
    EXPECT_EQ(dynamic_cast<cssMissionHide*>(b)->iFirst, 0);
}

TEST_F(MissionClasses, AHideEndingInsideComesOutThroughAnUnhideAndOnlyThen) {
    cssShip* F = Fighter(D3DVECTOR(300, 0, 0));
    vGiveHidingWays(carrier, F->fRadiusMax);
    for (bool inside : {false, true}) {
        SCOPED_TRACE(inside ? "inside" : "on its way in");
        F->vClearMissions(true);
        cssMission* hide = F->prGiveMission(MISSION_HIDE, carrier, carrier);
        ASSERT_NE(hide, nullptr);
        EXPECT_EQ(F->prNoColDamage.get(), carrier);
        // Inside: the order is down to its final move.
        if (inside) {
            cssOrder& o = hide->orders.front();
            while (o.commands.size() > 1) o.vRemoveCommandAt(0, true);
        }
        F->fPowerRate = 1.0f;
        F->prGiveMission(MISSION_REACH, carrier, carrier);
        const cssMission* unhide = F->prFindMission(MISSION_UNHIDE);
        EXPECT_EQ(unhide != nullptr, inside);
        if (unhide) {
            EXPECT_EQ(unhide->iMissionSource, 2);
            EXPECT_EQ(unhide->orders.front().iType, ORDER_UNHIDE);
            EXPECT_FLOAT_EQ(F->fPowerRate, 0.05f);
        }
    }
}

TEST_F(MissionClasses, AWorldWithHarvestingAndHidingBodiesSavesLoadsAndEndsCleanly) {
    cssShip* hider = Fighter(D3DVECTOR(300, 0, 0));
    vGiveHidingWays(carrier, hider->fRadiusMax);
    hider->prGiveMission(MISSION_HIDE, carrier, carrier);
    S->TranslationVector = D3DVECTOR(0, 480, 100000);
    S->prGiveMission(MISSION_HARVEST, rock);
    for (int t = 0; t < 30; ++t) world.vTick();
    EXPECT_GT(Resource_fOnBoard(S), 0.0f);
    // The hold and the rock's amount are no part of the world's records
    // here: only the queues and the links must load over a world that held
    // them, and a world ended with them holds nothing.
    SavedWorldCatalogue catalogue = Catalogue();
    catalogue.unitTypes.push_back(&cargoType.type);
    cssBodyModel marker;
    marker.name = "marker";
    marker.fRadius = 20.0f;
    catalogue.models.push_back(&marker);
    for (bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string data = SaveWorld(catalogue, compact);
        world.vClear();
        EXPECT_TRUE(bLoadWorld(data, catalogue, compact));
        for (int t = 0; t < 5; ++t) world.vTick();
    }
    world.vClear();
    S = nullptr;
}

}  // namespace
