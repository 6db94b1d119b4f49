#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "game/bodies/formation.h"
#include "game/shell/config/settings.h"
#include "game/foundation/qelstream.h"
#include "game/world/testing/worldharness.h"

namespace {

// The computer's services as a test sets them.
class TestServices : public ComputerServices {
public:
    int subDoctrine[8][10] = {};
    int deadUnits = 0;
    int victory = 0;
    int effectsOn = 0, effectsOff = 0;
    float aura[2][kAuraCount] = {};  // by owner
    float sensorRange = 1000.0f;
    TestServices() {
        for (auto& row : subDoctrine)
            for (int& d : row) d = -1;
    }
    int iSubDoctrine(int p, int d) override { return subDoctrine[p][d]; }
    int iVictoryState(int) override { return victory; }
    int iGetDeadUnits(int) override { return deadUnits; }
    void vSetDeadUnits(int, int v) override { deadUnits = v; }
    void vShowDisabledEffect(cssBodyTransform*, bool on) override { ++(on ? effectsOn : effectsOff); }
    bool bGetAuraValues(const cssBodyTransform* b, float out[kAuraCount]) override {
        if (b->iOwner < 0 || b->iOwner > 1) return false;
        for (int k = 0; k < kAuraCount; ++k) out[k] = aura[b->iOwner][k];
        return true;
    }
    float fFirstSensorRange(const cssBodyTransform*) override { return sensorRange; }
};

struct ComputerWorld : ::testing::Test {
    WorldHarness world{2};
    TestServices services;
    qel::Installed<ComputerServices>::Scope scope{&services};
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    TestUnitType cruiser{SHIP_CAPITAL, BATTLE_CRUISER, 1000.0f, 0.0f, 3.0f, 6.0f, 10.0f};
    cssBodyModel model;
    ComputerTuning savedTuning = g_ComputerTuning;
    ComputerWorld() {
        model.name = "computer";
        model.fRadius = 5.0f;
        world.players[0].iTeamId = 0;
        world.players[1].iTeamId = 1;
    }
    ~ComputerWorld() override {
        world.vClear();
        g_ComputerTuning = savedTuning;
    }
    cssShip* Ship(TestUnitType& t, int owner, float x) {
        return world.pAddShip(&model, &t.type, owner, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1));
    }
};

TEST_F(ComputerWorld, ConstructionValuesAndStats) {
    cssShip* s = Ship(fighter, 0, 0);
    cssBodyComputer* c = s->pComputer.get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->bActive, 1);
    EXPECT_EQ(c->fCaptureAmount, 100.0f);
    EXPECT_EQ(c->fDisabledAmount, 100.0f);
    EXPECT_EQ(c->fUpgradeProgress, 1.0f);
    EXPECT_EQ(c->bRefit + c->bRepair + c->bAutoUndock, 3);
    EXPECT_EQ(c->pAIOrder, nullptr);  // a human owner's body has no order record
    EXPECT_EQ(cssBodyComputer().bActive, 0);

    c->afAuraBonus[2] = 0.5f;
    c->afTechBonus[2] = 0.25f;
    c->afPowerUpBonus[2] = 0.125f;
    c->afTechBonus[18] = 0.25f;
    c->afPowerUpBonus[26] = 0.75f;
    struct Case {
        int stat;
        float expected;
    } cases[] = {{2, 0.875f}, {18, 0.25f}, {26, 0.75f}, {19, 0.0f}, {-1, 0.0f}, {27, 0.0f}};
    for (const Case& k : cases) EXPECT_EQ(c->fGetStat(k.stat), k.expected) << k.stat;
    g_ComputerTuning.bOverrideTree = 1;
    EXPECT_EQ(c->fGetStat(19), 1.0f);
    EXPECT_EQ(c->fGetStat(18), 0.25f);  // the switch touches stat 19 only
}

TEST_F(ComputerWorld, Doctrines) {
    cssShip* s = Ship(fighter, 1, 0);
    cssBodyComputer* c = s->pComputer.get();
    c->iDoctrine = -1;
    EXPECT_EQ(c->iChangeDoctrine(2), -1);  // a locked state stays
    EXPECT_EQ(c->iDoctrine, -1);
    c->iDoctrine = 0;
    EXPECT_EQ(c->iChangeDoctrine(7), 7);
    services.subDoctrine[1][7] = 2;
    EXPECT_TRUE(c->bHasDoctrine(s, 7));
    EXPECT_TRUE(c->bHasDoctrine(s, 2));
    EXPECT_FALSE(c->bHasDoctrine(s, 5));
    s->iOwner = 5;  // outside the player table
    EXPECT_FALSE(c->bHasDoctrine(s, 7));
    s->iOwner = 1;
    c->vSetDoctrine(s, 5, 1);
    EXPECT_EQ(c->iGetDoctrine(), 5);
}

// A formation's doctrine gives it its shape: towing and escort groups keep
// theirs, the others take the owner's default shape for the doctrine and,
// when asked, send their members to join the new shape afresh.
TEST_F(ComputerWorld, ADoctrineGivesAFormationItsShapeAndItsMembersRejoin) {
    vCreateFormationDefinitions();
    const int savedEdit = g_Settings.Scenario.flag_scenario_edit_mode;
    PlayerDoctrines defaults;
    struct Case {
        int32_t kind;
        int doctrine;
        int rejoin;
        int editMode;
        int32_t shape;  // FORMATION_NONE: the formation keeps its own
        bool joins;
    } cases[] = {
        {4, 5, 1, 0, FORMATION_TOWING_LINE, false},
        {6, 0, 1, 0, FORMATION_ESCORT, false},
        {1, 5, 1, 0, FORMATION_NONE, false},
        {3, 5, 0, 0, defaults.iDefaultFormation(0, 5), false},
        {3, 5, 1, 1, defaults.iDefaultFormation(0, 5), false},
        {3, 2, 1, 0, defaults.iDefaultFormation(0, 2), true},
        {5, 5, 1, 0, defaults.iDefaultFormation(0, 5), true},
    };
    for (const Case& k : cases) {
        std::vector<cssBodyTransform*> ships;
        for (int i = 0; i < 3; ++i) ships.push_back(Ship(fighter, 0, 2000.0f + 60.0f * static_cast<float>(i)));
        auto* f = new cssFormation(0, FORMATION_LINE_RIGHT, D3DVECTOR(2000, 0, 0), D3DVECTOR(2000, 0, 1), ships, 0);
        ASSERT_NE(f->pComputer, nullptr);
        ASSERT_EQ(f->iMemberCount(), 3);
        f->iFormationUsage = k.kind;
        // One member is still on its way in: that join is dropped for the new one.
        cssMission* stale = new cssMission(MISSION_JOINFORMATION, f, f, nullptr, ships[1]);
        ships[1]->vInsertMission(stale, ships[1]->pGetMission(0)->iPriority - 1);
        ASSERT_EQ(ships[1]->pGetMission(0), stale);
        g_Settings.Scenario.flag_scenario_edit_mode = k.editMode;
        f->pComputer->vSetDoctrine(f, k.doctrine, k.rejoin);
        g_Settings.Scenario.flag_scenario_edit_mode = savedEdit;
        EXPECT_EQ(f->pComputer->iGetDoctrine(), k.doctrine);
        EXPECT_EQ(f->iFormation, k.shape == FORMATION_NONE ? FORMATION_LINE_RIGHT : k.shape) << k.kind;
        if (!k.joins) {
            EXPECT_EQ(f->iMemberCount(), 3) << k.kind;
            EXPECT_EQ(ships[0]->pGetMission(0)->iType, MISSION_BELONG) << k.kind;
        } else {
            // Still the formation's: gathering, each with one join at its head.
            EXPECT_EQ(f->iMemberCount(), 0);
            ASSERT_EQ(f->gathering.size(), 3u);
            for (size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(f->gathering[i], ships[i]);
                ASSERT_GT(ships[i]->iMissionCount(), 0);
                EXPECT_EQ(ships[i]->pGetMission(0)->iType, MISSION_JOINFORMATION) << i;
                EXPECT_EQ(ships[i]->prFindMission(MISSION_BELONG), nullptr) << i;
                int joins = 0;
                for (int m = 0; m < ships[i]->iMissionCount(); ++m)
                    joins += ships[i]->pGetMission(m)->iType == MISSION_JOINFORMATION ? 1 : 0;
                EXPECT_EQ(joins, 1) << i;
            }
            // They fly in and take their slots of the new shape.
            for (int t = 0; t < 600 && f->iMemberCount() < 3; ++t) world.vTick();
            EXPECT_EQ(f->iMemberCount(), 3);
            for (cssBodyTransform* s : ships) EXPECT_GE(f->iGetMemberIndex(s), 0);
        }
        f->bDestroy(false);
        for (cssBodyTransform* s : ships) s->bDestroy(false);
        world.vTick();
    }
    EXPECT_EQ(Bodies_QueueServices().bDetachOnNewMission, 1);
}

TEST_F(ComputerWorld, DisablingHoldsProtectedMissionsAndRecoversAtExactly100) {
    cssShip* small = Ship(fighter, 0, 0);
    // A fighter has no parking place to be boarded through: the checked
    // call refuses; unchecked it goes through.
    EXPECT_FALSE(small->bSetDisabled(1, 1));
    EXPECT_EQ(small->pComputer->bIsDisabled, 0);

    cssShip* s = Ship(cruiser, 0, 500);
    s->frameStats[0].fAntiDisableRate = 25.0f;
    ASSERT_NE(s->prGiveMission(MISSION_DEFEND), nullptr);
    const size_t events = world.players.events.size();
    EXPECT_TRUE(s->bSetDisabled(1, 1));
    cssBodyComputer* c = s->pComputer.get();
    EXPECT_EQ(c->bIsDisabled, 1);
    EXPECT_EQ(c->fDisabledAmount, 0.0f);
    EXPECT_EQ(services.effectsOn, 1);
    EXPECT_LT(s->fPowerRate, 0.0f);
    cssMission* defend = s->prFindMission(MISSION_DEFEND);
    ASSERT_NE(defend, nullptr);
    EXPECT_TRUE(defend->iMissionFlow & FLOW_HELD);
    EXPECT_FALSE(s->bCanTakeOrder(MISSION_REACH));
    // Power down (8) from the power level and again with the disabling, then 9.
    ASSERT_EQ(world.players.events.size(), events + 3);
    EXPECT_EQ(world.players.events[events + 1].iEvent, 8);
    EXPECT_EQ(world.players.events[events + 2].iEvent, 9);

    // Three ticks reach 75; the fourth reaches exactly 100.0 and gives control back.
    for (int t = 0; t < 3; ++t) world.vTick();
    EXPECT_EQ(c->bIsDisabled, 1);
    EXPECT_EQ(c->fDisabledAmount, 75.0f);
    world.vTick();
    EXPECT_EQ(c->bIsDisabled, 0);
    EXPECT_EQ(c->fDisabledAmount, 100.0f);
    EXPECT_EQ(services.effectsOff, 1);
    EXPECT_FALSE(s->prFindMission(MISSION_DEFEND)->iMissionFlow & FLOW_HELD);
    // The hull is above a tenth: the body can be disabled again.
    EXPECT_EQ(c->bIsDisableable, 1);
}

TEST_F(ComputerWorld, TheDoctrineWaitMovesTowardZeroAndPauseHoldsIt) {
    cssShip* s = Ship(fighter, 0, 0);
    cssBodyComputer* c = s->pComputer.get();
    c->iDoctrineWait = 2;
    world.vTick();
    EXPECT_EQ(c->iDoctrineWait, 1);
    world.iPauseWord = 1;
    world.vTick();
    EXPECT_EQ(c->iDoctrineWait, 1);
    world.iPauseWord = 0;
    c->iDoctrineWait = -2;
    world.vTick();
    world.vTick();
    world.vTick();
    EXPECT_EQ(c->iDoctrineWait, 0);
}

TEST_F(ComputerWorld, ConstructionPaysByStepAndCompletes) {
    fighter.type.fTime = 4.0f;
    fighter.type.fCost = 100.0f;
    cssShip* s = Ship(fighter, 0, 0);
    cssBodyComputer* c = s->pComputer.get();
    c->fUpgradeProgress = 0.0f;
    c->iSUdiff = 2;
    world.players[0].fResources = 10.0f;  // a step's share is 25: it waits
    c->vUpdateUpgrade(s);
    EXPECT_EQ(c->fUpgradeProgress, 0.0f);
    // What the construction has spent so far is held from the owner's
    // available resources: with 60 the third step waits.
    world.players[0].fResources = 60.0f;
    for (int i = 0; i < 3; ++i) c->vUpdateUpgrade(s);
    EXPECT_EQ(c->fUpgradeProgress, 0.5f);
    EXPECT_EQ(c->fUpgradeCostSpent, 50.0f);
    world.players[0].fResources = 100.0f;
    c->vUpdateUpgrade(s);
    EXPECT_EQ(c->fUpgradeProgress, 0.75f);
    EXPECT_EQ(c->fUpgradeCostSpent, 75.0f);
    c->vUpdateUpgrade(s);
    EXPECT_EQ(c->fUpgradeProgress, 1.0f);
    EXPECT_EQ(c->fUpgradeCostSpent, 0.0f);
    // The whole cost is taken at completion.
    EXPECT_EQ(world.players[0].fResources, 0.0f);
    EXPECT_EQ(services.deadUnits, 2);

    // Within 0.1 of the cost counts as paid even with the progress short of 1.
    c->fUpgradeProgress = 0.5f;
    c->fUpgradeCostSpent = 74.95f;
    world.players[0].fResources = 200.0f;
    c->vUpdateUpgrade(s);
    EXPECT_EQ(c->fUpgradeProgress, 1.0f);
    EXPECT_EQ(world.players[0].fResources, 100.0f);

    // Free builds pay nothing, at no step and not at the end.
    g_ComputerTuning.bOverrideRes = 1;
    c->fUpgradeProgress = 0.0f;
    for (int i = 0; i < 4; ++i) c->vUpdateUpgrade(s);
    EXPECT_EQ(c->fUpgradeProgress, 1.0f);
    EXPECT_EQ(world.players[0].fResources, 100.0f);

    // Cancelling a construction takes the body from its owner.
    g_ComputerTuning.bOverrideRes = 0;
    c->fUpgradeProgress = 0.5f;
    c->vDestroyBody(s);
    EXPECT_TRUE(world.players.Bodies(0).empty());
}

// An asteroid base whose upgrade completes posts 44 when the asteroid is
// in state 3, else 45, for its owner.
struct UpgradingRock : cssShip {
    int32_t iState = 0;
    UpgradingRock(const cssBodyModel* m, cssUnitType* t)
        : cssShip(m, t, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 1, 1) {
        iTransformType = TRANSFORMTYPE_ASTEROID;
    }
    int32_t iGetAsteroidState() const override { return iState; }
};

TEST_F(ComputerWorld, AnAsteroidUpgradePostsEvent44InState3Else45) {
    fighter.type.fTime = 1.0f;
    fighter.type.fCost = 10.0f;
    for (auto [state, event] : {std::pair{3, 44}, std::pair{1, 45}}) {
        auto* rock = new UpgradingRock(&model, &fighter.type);
        rock->iState = state;
        world.players[0].fResources = 1000.0f;
        rock->pComputer->fUpgradeProgress = 0.0f;
        const size_t before = world.players.events.size();
        rock->pComputer->vUpdateUpgrade(rock);
        ASSERT_GT(world.players.events.size(), before) << state;
        EXPECT_EQ(world.players.events[before].iEvent, event) << state;
        EXPECT_EQ(world.players.events[before].iPlayer, 0);
        rock->bDestroy(false);
    }
}

TEST_F(ComputerWorld, AurasOfAlliesAndEnemies) {
    cssShip* a = Ship(fighter, 0, 0);
    cssShip* b = Ship(fighter, 0, 20);
    cssShip* e = Ship(fighter, 1, 40);
    services.aura[0][BONUS_ARMOR] = 0.25f;
    services.aura[0][BONUS_ECM - 1] = 0.0f;
    services.aura[1][BONUS_ARMOR] = -0.5f;
    services.aura[1][BONUS_HULL] = 0.75f;  // a positive enemy value is never taken
    services.aura[0][BONUS_MAX_SPEED] = 0.5f;
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    const float speed = a->fSpeedValue;
    std::vector<std::vector<cssBodyTransform*>> lists = {{a, b}, {e}};
    cssBodyComputer::vRunAuraPass(cssBodyTransform::AllBodyTransforms(), lists);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
    // The enemy's -0.5 replaces the allies' 0.25; its +0.75 is never taken.
    EXPECT_EQ(a->pComputer->fGetStat(BONUS_ARMOR), -0.5f);
    EXPECT_EQ(b->pComputer->fGetStat(BONUS_HULL), 0.0f);
    // A negative value is never taken from a friend, not even from oneself.
    EXPECT_EQ(e->pComputer->fGetStat(BONUS_ARMOR), 0.0f);
    // The speed limit grows on every call with the strongest value kept so
    // far: the own aura, the ally's and the enemy's (whose 0 is not taken).
    EXPECT_EQ(a->fSpeedValue, speed + 3.0f * 0.5f * 6.0f);
    // The next pass first sets the limits back from the engine row.
    cssBodyComputer::vRunAuraPass(cssBodyTransform::AllBodyTransforms(), {});
    EXPECT_EQ(a->fSpeedValue, 6.0f);
    EXPECT_EQ(a->pComputer->fGetStat(BONUS_ARMOR), 0.0f);
}

TEST_F(ComputerWorld, NearestEnemy) {
    cssShip* a = Ship(fighter, 0, 0);
    Ship(fighter, 0, 10);        // a friend
    cssShip* far = Ship(fighter, 1, 200);
    cssShip* near = Ship(fighter, 1, -100);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    EXPECT_EQ(cssBodyComputer::pGetNearestEnemy(a, 1000.0f), near);
    EXPECT_EQ(cssBodyComputer::pGetNearestEnemy(a, 50.0f), nullptr);
    near->bDestroy(false);
    EXPECT_EQ(cssBodyComputer::pGetNearestEnemy(a, 1000.0f), far);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
}

TEST(AIOrderRecord, GoldenTextAndOlderVersions) {
    stcAIOrder o;
    o.iAction = 13;
    o.iMembers = 4;
    o.iEnemy = 2;
    o.rDest = D3DVECTOR(1, 2, 3);
    o.iTypeBuilt = 5;
    o.iNeeded = 3;
    o.bCalledToDock = 1;
    o.iToDock = 7;
    cssStream s(256);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    o.vDump(s);
    const std::string text = sStreamWritten(s);
    EXPECT_EQ(text,
              "3\n iAction: 13\n iMembers: 4\n iEnemy: 2\n rOrigin:  ( 0. , 0. , 0. ) \n rDest:  ( 1. , 2. , 3. ) \n"
              " iTypeBuilt: 5\n iNeeded: 3\n bReadyToJump: 0\n bCalledToDock: 1\n iToDock: 7\n");
    for (bool compact : {false, true}) {
        cssStream w(256);
        w.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        o.vDump(w);
        const std::string data = sStreamWritten(w);
        cssStream r(16);
        r.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        stcAIOrder back;
        ASSERT_TRUE(back.bLoad(r));
        EXPECT_EQ(back.iAction, 13);
        EXPECT_EQ(back.rDest.z, 3.0f);
        EXPECT_EQ(back.iNeeded, 3);
        EXPECT_EQ(back.bCalledToDock, 1);
        EXPECT_EQ(back.iToDock, 7);
    }
    // A version 1 record ends after iTypeBuilt: the later fields keep their values.
    const std::string v1 = "1\n iAction: 6\n iMembers: 0\n iEnemy: 0\n rOrigin:  ( 0. , 0. , 0. ) \n rDest:  ( 0. , 0. , 0. ) \n"
                           " iTypeBuilt: 2\n 99\n";
    cssStream r(16);
    r.bOpenBuffer(0, v1.data(), v1.size(), STREAM_SEPARATORS);
    stcAIOrder old;
    old.iNeeded = 8;
    ASSERT_TRUE(old.bLoad(r));
    EXPECT_EQ(old.iAction, 6);
    EXPECT_EQ(old.iTypeBuilt, 2);
    EXPECT_EQ(old.iNeeded, 8);
}

TEST_F(ComputerWorld, AComputerPlayersBodyCarriesItsOrderThroughASave) {
    world.players[1].bIsAI = 1;
    cssShip* s = Ship(fighter, 1, 0);
    cssShip* t = Ship(fighter, 0, 50);
    ASSERT_NE(s->pComputer->pAIOrder, nullptr);
    s->pComputer->pAIOrder->iAction = 8;
    s->pComputer->pAIOrder->prTarget.vSet(t);
    for (bool compact : {false, true}) {
        cssStream w(1 << 14);
        w.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        s->cssBodyTransform::vDump(w);
        s->vSaveReferences(w);
        const std::string data = sStreamWritten(w);
        if (!compact) { EXPECT_NE(data.find(" AIVar: 1\n3\n iAction: 8\n"), std::string::npos); }
        cssShip* copy = Ship(fighter, 1, 100);
        copy->pComputer->pAIOrder.reset();
        cssStream r(16);
        r.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        ASSERT_TRUE((copy->cssBodyTransform::vLoad(r), !r.bFailed())) << compact;
        ASSERT_TRUE((copy->vLoadReferences(r), !r.bFailed())) << compact;
        ASSERT_NE(copy->pComputer->pAIOrder, nullptr);
        EXPECT_EQ(copy->pComputer->pAIOrder->iAction, 8);
        EXPECT_EQ(copy->pComputer->pAIOrder->prTarget.get(), t);
    }
}

}  // namespace
