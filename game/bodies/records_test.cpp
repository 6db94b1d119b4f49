#include <algorithm>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>

#include "game/bodies/computer.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/player.h"
#include "game/players/research.h"
#include "game/tables/research.h"
#include "game/world/testing/worldharness.h"

namespace {

void vOpen(cssStream& s, bool compact) { s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS); }

void vOpenOver(cssStream& s, const std::string& data, bool compact) {
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
}

struct Fleet {
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType destroyer{SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f};
    cssBodyModel model;
    Fleet() {
        model.name = "fleet";
        model.fRadius = 6.0f;
    }
    std::vector<cssShip*> Build(WorldHarness& world, int n) {
        std::vector<cssShip*> ships;
        for (int i = 0; i < n; ++i) {
            TestUnitType& t = i % 3 == 0 ? destroyer : fighter;
            ships.push_back(world.pAddShip(&model, &t.type, i % 2, D3DVECTOR(static_cast<float>(i) * 30.0f, 0, 0),
                                           D3DVECTOR(static_cast<float>(i) * 30.0f, 0, 1)));
        }
        return ships;
    }
};

std::string SaveAll(const std::vector<cssShip*>& ships, bool compact) {
    cssStream s(1 << 16);
    vOpen(s, compact);
    for (cssShip* ship : ships) ship->vDump(s);
    for (cssShip* ship : ships) ship->vSaveReferences(s);
    for (cssShip* ship : ships) ship->vSaveDynStats(s);
    for (cssShip* ship : ships) ship->vSaveMissions(s);
    return sStreamWritten(s);
}

// 0 when everything loaded; else which part failed (1 ships, 2 references, 3 missions).
int iLoadAll(const std::vector<cssShip*>& ships, const std::string& data, bool compact) {
    cssStream s(16);
    vOpenOver(s, data, compact);
    for (cssShip* ship : ships)
        if (!(ship->vLoad(s), !s.bFailed())) return 1;
    for (cssShip* ship : ships)
        if (!(ship->vLoadReferences(s), !s.bFailed())) return 2;
    for (cssShip* ship : ships)
        if (!(ship->vLoadDynStats(s), !s.bFailed())) return 5;
    for (cssShip* ship : ships)
        if (!ship->bLoadMissions(s, true)) return 3;
    return s.bFailed() ? 4 : 0;
}

TEST(BodyRecords, FiftyShipsSaveLoadAndSaveAgainByteForByte) {
    Fleet fleet;
    std::string compact, text;
    int32_t navId = 0;
    {
        WorldHarness world(2);
        std::vector<cssShip*> ships = fleet.Build(world, 50);
        cssBody* nav = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 2.0f, D3DVECTOR(0, 0, 900));
        navId = nav->BodyId;
        for (size_t i = 0; i < ships.size(); i += 2) ships[i]->prGiveMission(MISSION_REACHNAVPOINT, nav, nav);
        ships[3]->parent.vSet(ships[4]);
        ships[5]->pSetLabel("Red Leader");
        ships[6]->pSetLabel("The \"Hammer\"");  // a quote must not break the record
        for (int t = 0; t < 20; ++t) world.vTick();
        ships[7]->bTakeDamage(10.0f, nullptr);
        ships[9]->pEngine->pEngineDynStats->fSpeed = 9.5f;  // an upgraded engine
        ships[9]->vRefreshStats(ships[9], nullptr);
        compact = SaveAll(ships, true);
        text = SaveAll(ships, false);
    }
    for (bool fromCompact : {true, false}) {
        WorldHarness world(2);
        std::vector<cssShip*> ships = fleet.Build(world, 50);
        // The nav point the saved move commands head for is part of the world
        // under its saved number (as a world's loader gives it).
        const int32_t counter = cssBody::iBodyIdCounter;
        cssBody::iBodyIdCounter = navId;
        world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 2.0f, D3DVECTOR(0, 0, 900));
        cssBody::iBodyIdCounter = std::max(counter, navId + 1);
        ASSERT_EQ(iLoadAll(ships, fromCompact ? compact : text, fromCompact), 0) << fromCompact;
        // The text form keeps seven significant digits of a float, so each
        // form is compared with itself.
        const std::string& before = fromCompact ? compact : text;
        const std::string again = SaveAll(ships, fromCompact);
        size_t diff = 0;
        while (diff < again.size() && diff < before.size() && again[diff] == before[diff]) ++diff;
        EXPECT_TRUE(again == before) << (fromCompact ? "compact" : "text") << ": first difference at byte " << diff
                                     << (fromCompact ? std::string()
                                                     : "\n" + before.substr(diff > 300 ? diff - 300 : 0, 400) +
                                                           "\n---\n" + again.substr(diff > 300 ? diff - 300 : 0, 400) + "\n--- sizes " + std::to_string(before.size()) + " " + std::to_string(again.size()) + "\n" + again.substr(diff, 300));
        EXPECT_EQ(ships[5]->label, "Red Leader");
        EXPECT_EQ(ships[6]->label, "The 'Hammer'");
        EXPECT_EQ(ships[3]->pGetParent(), ships[4]);
        EXPECT_STREQ(ships[0]->pGetCurrentMissionName(), "MISSION_REACHNAVPOINT");
        // The dynamic stats came back and took effect.
        EXPECT_FLOAT_EQ(ships[9]->pEngine->pEngineDynStats->fSpeed, 9.5f);
        EXPECT_FLOAT_EQ(ships[9]->fSpeedValue, 9.5f);
        EXPECT_FLOAT_EQ(ships[7]->fHull(), ships[7]->fMaxHull() - 9.0f);  // armour 1.0
    }
}

// The dynamic-stats record as its table gives it, and a stored list longer
// than the body's own read into scratch records.
TEST(BodyRecords, DynamicStatsRecordAndScratchEntries) {
    Fleet fleet;
    WorldHarness world(2);
    cssShip* ship = fleet.Build(world, 1)[0];
    cssStream s(256);
    vOpen(s, false);
    ship->vSaveDynStats(s);
    const std::string t = sStreamWritten(s);
    EXPECT_EQ(t.substr(0, 20), "1\n prBodyDynStats: 1");
    // Unit block, one frame entry, no weapons, defences, sensors, the two
    // reserved lists, one engine entry, one power plant.
    std::vector<std::string> counts;
    for (size_t at = t.find(" iCount: "); at != std::string::npos; at = t.find(" iCount: ", at + 1))
        counts.push_back(t.substr(at + 9, 1));
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "0", "0", "0", "0", "0", "1", "1"}));

    // A body without engine and power plant reads the stored entries into
    // scratch records and stays in step for the next record.
    TestUnitType bare(SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f);
    bare.type.pEngine = nullptr;
    bare.type.pPowerPlant = nullptr;
    cssShip* other = world.pAddShip(&fleet.model, &bare.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    for (bool compact : {true, false}) {
        cssStream out(256);
        vOpen(out, compact);
        ship->vSaveDynStats(out);
        out << int32_t{4242};
        const std::string data = sStreamWritten(out);
        cssStream in(16);
        vOpenOver(in, data, compact);
        ASSERT_TRUE((other->vLoadDynStats(in), !in.bFailed())) << compact;
        int32_t next = 0;
        in >> next;
        EXPECT_EQ(next, 4242) << compact;
    }
    // A count no writer makes fails the load.
    std::string corrupt = t;
    corrupt.replace(corrupt.find(" iCount: 1"), 10, " iCount: 9999");
    cssStream in(16);
    vOpenOver(in, corrupt, false);
    EXPECT_FALSE((ship->vLoadDynStats(in), !in.bFailed()));
}

// The body-transform record of a body without components, as the record's
// table gives it (the transform-AI block between the bonus rows and the
// parking rows is the queue's own).
TEST(BodyRecords, GoldenTextOfAPlainBody) {
    WorldHarness world(0);
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 3.0f, D3DVECTOR(0, 0, 0));
    cssStream s(256);
    vOpen(s, false);
    rock->cssBodyTransform::vDump(s);
    const std::string t = sStreamWritten(s);
    const std::string head =
        "14\n iOwner: -1\n iTeamId: -1\n iRaceId: -1\n iBodyTransformId: 0\n Transform::Level: -1\n"
        " dwBodyFlags: 0\n bIsInvincible: 0\n iPersistantDebris: 0\n bIsPoweredup: 1\n"
        " fCloakDuration: -1.\n bCloaked: 0\n391\n iFogowar: 0\n PLAYER_NUM_MAX: 8\n aiScanned: 0\n";
    EXPECT_EQ(t.substr(0, head.size()), head);
    const std::string tail =
        " Parkings: 0\n AttackParking: 0\n Detachable: 0\n prMeshHole: 0\n prMeshBurnMark: 0\n"
        " prMeshScar: 0\n prHoleScript: 0\n bAfterBurnerActive: 0\n iAfterBurner: 0\n"
        " iAfterBurnerRecharge: 20000\n fAfterBurnerFactor: 1000.\n bIsJammed: 0\n bCanBeAttacked: 1\n\n";
    ASSERT_GE(t.size(), tail.size());
    EXPECT_EQ(t.substr(t.size() - tail.size()), tail);
}

// One ship's body-transform record in the text form, edited into an older
// or a broken one.
class EditedRecord : public ::testing::Test {
protected:
    Fleet fleet;
    WorldHarness world{2};
    cssShip* ship = nullptr;
    std::string text;
    void SetUp() override {
        ship = fleet.Build(world, 1)[0];
        ship->pComputer->iDoctrine = 3;
        ship->pComputer->bIsDisableable = 0;
        cssStream s(256);
        vOpen(s, false);
        ship->cssBodyTransform::vDump(s);
        text = sStreamWritten(s);
        bSaveOutOfSyncWarned = false;
    }
public:
    static std::string Replace(std::string t, const std::string& from, const std::string& to) {
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    }

protected:
    bool bLoad(const std::string& data) {
        cssStream s(16);
        vOpenOver(s, data, false);
        return (ship->cssBodyTransform::vLoad(s), !s.bFailed());
    }
};

TEST_F(EditedRecord, ARecordWithoutAnAIOrderKeepsTheBodysOwn) {
    ASSERT_NE(text.find(" AIVar: 0\n"), std::string::npos);
    ship->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
    ship->pComputer->pAIOrder->iMembers = 3;
    ASSERT_TRUE(bLoad(text));
    ASSERT_NE(ship->pComputer->pAIOrder, nullptr);
    EXPECT_EQ(ship->pComputer->pAIOrder->iMembers, 3);
}

TEST_F(EditedRecord, Version13HasNoDisableableRowAndWarnsOnce) {
    std::string old = Replace(text, "14\n", "13\n");
    old = Replace(old, " bIsDisableable: 0\n", "");
    ship->pComputer->bIsDisableable = 1;
    ASSERT_TRUE(bLoad(old));
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    EXPECT_EQ(ship->pComputer->bIsDisableable, 1);  // kept from construction
}

TEST_F(EditedRecord, Version1MapsTheDoctrine) {
    for (auto [saved, loaded] : {std::pair{7, 9}, std::pair{3, 2}}) {
        std::string old = Replace(text, "14\n", "1\n");
        old = Replace(old, " iDoctrine: 3", " iDoctrine: " + std::to_string(saved));
        old = Replace(old, " prOrgDocPosition: ", " 1 prOrgDocPosition: ");
        old = Replace(old, " bIsDisableable: 0\n", "");
        old = Replace(old, " bCloaked: 0\n", "");
        old = Replace(old, " fUpgradeProgress: ", " 0 fUpgradeProgress: ");
        old = std::regex_replace(old, std::regex(" (fUpgradeCostSpent|iDoctrineWait|iSUdiff|bAutoUndock|bIsJammed|"
                                                 "bCanBeAttacked): [^\\n]*\\n"),
                                 "");
        old = std::regex_replace(old, std::regex(" aiIsAttacked: 0"), "");
        ship->pComputer->iDoctrine = 0;
        ASSERT_TRUE(bLoad(old)) << saved;
        EXPECT_EQ(ship->pComputer->iDoctrine, loaded);
    }
}

TEST_F(EditedRecord, CorruptCountsFailTheLoadAndChangeNothing) {
    const struct {
        const char* from;
        const char* to;
    } cases[] = {{" DOCTRINENUMBER: 10", " DOCTRINENUMBER: 50"},
                 {" BONUS_MAX: 27", " BONUS_MAX: 99"},
                 {" PLAYER_NUM_MAX: 8", " PLAYER_NUM_MAX: -1"},
                 {" Parkings: 0", " Parkings: 5"}};
    for (const auto& c : cases) {
        ship->iOwner = 1;
        ship->iPause = 77;  // the saved AI block holds -1
        const std::string broken = Replace(text, c.from, c.to);
        EXPECT_FALSE(bLoad(broken)) << c.to;
        EXPECT_EQ(ship->iOwner, 1) << c.to;
        EXPECT_EQ(ship->iPause, 77) << c.to;
    }
    // A record out of step (a row missing) fails on the next label.
    ship->iOwner = 1;
    EXPECT_FALSE(bLoad(Replace(text, " fAIRange: 0.\n", "")));
    EXPECT_EQ(ship->iOwner, 1);
    // A record cut short fails too.
    EXPECT_FALSE(bLoad(text.substr(0, text.size() / 2)));
    // So does a mission block with a count beyond the data.
    cssStream m(256);
    vOpen(m, false);
    ship->vSaveMissions(m);
    const std::string broken = Replace(sStreamWritten(m), " MissionNumber: 1", " MissionNumber: 100000");
    cssStream in(16);
    vOpenOver(in, broken, false);
    EXPECT_FALSE(ship->bLoadMissions(in, true));
    EXPECT_STREQ(ship->pGetCurrentMissionName(), "MISSION_FREE");
}

TEST_F(EditedRecord, AMissionNamedOtherwiseThanItsNumberLoadsByName) {
    cssBody* nav = world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 100));
    ship->prGiveMission(MISSION_REACH, nav);
    cssStream m(256);
    vOpen(m, false);
    ship->vSaveMissions(m);
    const std::string edited = Replace(sStreamWritten(m), "  MissionID: 7", "  MissionID: 9");
    ship->prGiveMission(MISSION_FREE);
    cssStream in(16);
    vOpenOver(in, edited, false);
    ASSERT_TRUE(ship->bLoadMissions(in, true));
    EXPECT_TRUE(bSaveOutOfSyncWarned);
    EXPECT_STREQ(ship->pGetCurrentMissionName(), "MISSION_REACH");
    EXPECT_STREQ(ship->pGetCurrentCommandName(), "COMMAND_REACH");
}

}  // namespace

namespace {

TEST(BodyRecords, BodyIdCounterLabelAndPoweredDown) {
    Fleet fleet;
    BodyNode booster;
    booster.name = "BOOS01";
    booster.iAliasType = MESHALIAS_GLOW;
    fleet.model.nodes.push_back(booster);
    WorldHarness world(2);
    cssShip* ship = fleet.Build(world, 1)[0];
    ship->pSetLabel("Alpha");
    ship->pEngine->iSetAllBoosterGlow(1.0f);
    cssStream s(256);
    vOpen(s, false);
    ship->cssBody::vDump(s);
    std::string text = sStreamWritten(s);
    text = EditedRecord::Replace(text, " BodyId: " + std::to_string(ship->BodyId), " BodyId: 900000");
    text = EditedRecord::Replace(text, " Powerered Down: 0", " Powerered Down: 1");
    {
        cssStream in(16);
        vOpenOver(in, text, false);
        ASSERT_TRUE((ship->cssBody::vLoad(in), !in.bFailed()));
    }
    EXPECT_EQ(ship->BodyId, 900000);
    EXPECT_EQ(cssBody::iBodyIdCounter, 900001);
    EXPECT_EQ(ship->label, "Alpha");
    EXPECT_FLOAT_EQ(ship->pEngine->ppBoosters[0]->fGlow, 0.0f);  // powered down: boosters dark
    // A version-1 body record has no label.
    std::string old = EditedRecord::Replace(text, "2\n BodyId:", "1\n BodyId:");
    old = old.substr(0, old.rfind("customName: "));
    cssStream in(16);
    vOpenOver(in, old, false);
    ASSERT_TRUE((ship->cssBody::vLoad(in), !in.bFailed()));
    EXPECT_EQ(ship->label, "");
}

// A loaded ship joins its owner's lists once; the docks never do.
TEST(BodyRecords, ALoadedShipJoinsItsOwnerUnlessItIsADock) {
    Fleet fleet;
    WorldHarness world(2);
    for (const char* name : {"fleet", "SDCK", "eSdck"}) {
        fleet.model.name = name;
        auto* ship = new cssShip(&fleet.model, &fleet.fighter.type, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 1, 1);
        cssStream s(256);
        vOpen(s, true);
        ship->vDump(s);
        const std::string data = sStreamWritten(s);
        world.players.vForgetBodies(1);
        for (int twice = 0; twice < 2; ++twice) {
            cssStream in(16);
            vOpenOver(in, data, true);
            ASSERT_TRUE((ship->vLoad(in), !in.bFailed())) << name;
        }
        const bool dock = std::string(name) != "fleet";
        EXPECT_EQ(world.players.Bodies(1).size(), dock ? 0u : 1u) << name;
        // Every load gave the owner's technology bonuses again.
        EXPECT_EQ(world.players.techBonusBodies.back(), ship);
    }
}

// A ship that joins its owner after the owner's research is done carries the
// research's bonuses, and the same ones once saved and loaded again: a
// reloaded world takes the same hits as the one that never stopped.
TEST(BodyRecords, AShipBuiltAfterResearchHoldsItsBonusesAsItsReloadDoes) {
    Fleet fleet;
    WorldHarness world(2);
    cssNode* tree = nullptr;
    auto* hull = new cssResearchNode;
    hull->bResearched = 1;
    hull->iAfterBonus = 0;  // every class
    hull->afBonus[BONUS_HULL] = 0.1f;
    vAppendResearchNode(tree, hull);
    cssNode* oldTree = world.players[1].prResearchTree;
    world.players[1].prResearchTree = tree;
    cssShip* ship = world.pAddShip(&fleet.model, &fleet.fighter.type, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_TRUE(ship->pComputer);
    EXPECT_FLOAT_EQ(ship->pComputer->afTechBonus[BONUS_HULL], 0.1f);
    for (const bool compact : {false, true}) {
        cssStream s(256);
        vOpen(s, compact);
        ship->vDump(s);
        const std::string data = sStreamWritten(s);
        vClearTechBonuses(ship);
        world.players.vForgetBodies(1);
        cssStream in(16);
        vOpenOver(in, data, compact);
        ASSERT_TRUE((ship->vLoad(in), !in.bFailed())) << compact;
        EXPECT_FLOAT_EQ(ship->pComputer->afTechBonus[BONUS_HULL], 0.1f) << compact;
    }
    world.players[1].prResearchTree = oldTree;
    vFreeResearchList(tree);
}

// The records a body carries for others: its remembered camera view, the
// trail of a ghost, its model instance and a carrier's queue and interiors.
// They load into another body of the same shape and save again unchanged,
// in both forms; the text form carries them where the body record puts them.
TEST(BodyRecords, CameraTrailModelInstanceAndQueueRoundTrip) {
    Fleet fleet;
    WorldHarness world(2);
    // Two fighters: a load takes the limits of the reading ship's own type.
    std::vector<cssShip*> all = fleet.Build(world, 3);
    std::vector<cssShip*> ships = {all[1], all[2]};
    // Two interiors without plots (and no berths): their rows hold no plot.
    CarrierSpec spec;
    spec.iDoors = 0;
    spec.iBerths = 0;
    spec.iInteriors = 2;
    spec.iPlotsPerInterior = 0;
    cssBodyModel carrierModel = CarrierModel(spec);
    cssBodyDoor doors[2] = {{&carrierModel, 0, "a"}, {&carrierModel, 0, "b"}};
    for (int i = 0; i < 2; ++i) ships[static_cast<size_t>(i)]->pDoor = &doors[i];
    cssShip* a = ships[0];
    a->bodyCamera.iMode = 3;
    a->bodyCamera.rOffset = D3DVECTOR(1, 2, -40);
    a->bodyCamera.rAngles = D3DVECTOR(0.5f, 0, 0);
    a->bodyCamera.fFOV = 0.75f;
    a->prSpermy = std::make_unique<cssParticleTrail>();
    a->prSpermy->vInit(a);
    a->prSpermy->followT = 0.25f;
    a->prSpermy->numParticles = 2;
    a->prSpermy->particles[1].pos = D3DVECTOR(7, 8, 9);
    const int32_t builtId = ships[1]->BodyId;
    BuildOrder order;
    order.fTime = 12.5f;
    order.iPlayer = 0;
    std::snprintf(order.acUnitType, sizeof order.acUnitType, "%s", "Fighter");
    order.Side = 1;
    order.iTypeToBuild = 4;
    order.rBody = BodyReference(ships[1]);
    doors[0].queue.push_back(order);

    cssStream t(256);
    vOpen(t, false);
    a->cssBody::vDump(t);
    const std::string text = sStreamWritten(t);
    for (const char* row : {"prSpermy:  1\n1\n bodySpeed: ", " numParticles: 2 size: ",
                            "1\n\n Body Camera: \n3  ( 1. , 2. , -40. )   ( 0.5 , 0. , 0. )  0.75\n14\n", " DoorParkings: 0\n",
                            " InteriorParks: 2\n iInteriorPlots: 0\n iInteriorPlots: 0\n MaxMaxRadius: 0.\n",
                            " Queue: 1\n1\n fTime: 12.5 iPlayer: 0 \"Fighter\" Side: 1",
                            " 1\n 1\n\"EOJ\"\nbIsVisibleInScenario: "})
        EXPECT_NE(text.find(row), std::string::npos) << row << "\n" << text;

    for (bool compact : {false, true}) {
        cssShip* b = ships[1];
        doors[1].queue.clear();
        cssStream s(256);
        vOpen(s, compact);
        a->cssBody::vDump(s);
        const std::string first = sStreamWritten(s);
        cssStream in(16);
        vOpenOver(in, first, compact);
        ASSERT_TRUE((b->cssBody::vLoad(in), !in.bFailed())) << compact;
        EXPECT_EQ(b->bodyCamera.iMode, 3);
        ASSERT_NE(b->prSpermy, nullptr);
        EXPECT_EQ(b->prSpermy->pBody, b);
        EXPECT_FLOAT_EQ(b->prSpermy->particles[1].pos.z, 9.0f);
        ASSERT_EQ(doors[1].queue.size(), 1u);
        EXPECT_STREQ(doors[1].queue[0].acUnitType, "Fighter");
        EXPECT_EQ(doors[1].queue[0].rBody.iId, builtId);
        cssStream again(256);
        vOpen(again, compact);
        b->cssBody::vDump(again);
        const std::string second = sStreamWritten(again);
        const size_t differ = std::mismatch(second.begin(), second.end(), first.begin(), first.end()).first -
                              second.begin();
        EXPECT_EQ(second, first) << compact << " from " << differ << ": " << second.substr(differ, 80);
    }
    // A trail of more particles than a trail holds is refused and changes nothing.
    std::string broken = EditedRecord::Replace(text, " numParticles: 2", " numParticles: 300");
    cssStream in(16);
    vOpenOver(in, broken, false);
    ships[1]->prSpermy.reset();
    EXPECT_FALSE((ships[1]->cssBody::vLoad(in), !in.bFailed()));
    EXPECT_EQ(ships[1]->prSpermy, nullptr);
    for (cssShip* ship : ships) ship->pDoor = nullptr;
}

}  // namespace
