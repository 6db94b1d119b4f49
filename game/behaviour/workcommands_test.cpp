// The wait rows (frames, seconds of game clock, one attack per enemy in
// contact), the escort and tow commands with their formations and beams,
// dismantling, incorporating and building, and the saved blocks of all of
// them in both stream forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/behaviour/attack.h"
#include "game/behaviour/escortcommands.h"
#include "game/behaviour/waitcommands.h"
#include "game/behaviour/workcommands.h"
#include "game/bodies/asteroid.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerresearch.h"
#include "game/bodies/playerresources.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/ticks.h"
#include "game/scene/motion/collisions.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/shell/config/settings.h"
#include "game/tables/tables.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/scenario.h"
#include "game/world/testing/worldharness.h"

namespace {

// Effects that make a tractor beam as a plain body of the beam's kind.
struct TractorEffects : RecordingEffects {
    WorldHarness* pWorld = nullptr;
    int iMade = 0;
    cssBodyTransform* prCreateTractor(int, int owner, cssBodyTransform* source, cssBodyTransform*) override {
        ++iMade;
        cssBody* beam = pWorld->pAddMarker(TRANSFORMTYPE_TRACTOR, 1.0f, source->TranslationVector);
        beam->iOwner = owner;
        return beam;
    }
};

class WorkCommands : public ::testing::Test {
protected:
    CombatUnitTypes types;
    WorldHarness world{2};
    TractorEffects tractors;
    qel::Installed<BodyEffects>::Scope tractorScope{&tractors};

    WorkCommands() { tractors.pWorld = &world; }
    ~WorkCommands() override { world.vClear(); }

    cssShip* pShip(int owner, const D3DVECTOR& at, TestUnitType* type = nullptr) {
        cssShip* s = world.pAddShip(&types.fighterModel, &(type ? type : &types.fighter)->type, owner, at,
                                    at + D3DVECTOR(0, 0, 1));
        s->iFogowar = 0xFFFFFFFFu;
        return s;
    }
    static std::string Saved(const cssCommand& c, bool compact) {
        return sSavedBytes(compact, [&c](cssStream& s) { c.vSave(s); });
    }
    static bool bLoad(cssCommand& c, const std::string& data, bool compact) {
        return bLoadedBytes(compact, data, [&c](cssStream& s) {
            c.vLoad(s);
            return true;
        });
    }
    // Two escorts sent to the ship one tick apart: the escort formation both
    // escort commands hold; null when either holds none or they differ.
    cssFormation* pEscortTwice(cssShip* ship, cssShip* a, cssShip* b) {
        a->prGiveMission(MISSION_ESCORT, ship, ship);
        world.vTick();
        b->prGiveMission(MISSION_ESCORT, ship, ship);
        world.vTick();
        auto* ea = dynamic_cast<cssCommandEscort*>(a->prFindCommand(COMMAND_ESCORT));
        auto* eb = dynamic_cast<cssCommandEscort*>(b->prFindCommand(COMMAND_ESCORT));
        if (!ea || !eb || ea->pGetFormation() != eb->pGetFormation()) return nullptr;
        return ea->pGetFormation();
    }
    static int iCountCommands(const cssTransformAI* body, int32_t type) {
        int n = 0;
        for (const cssMission& m : body->Missions())
            for (const cssOrder& o : m.orders)
                for (const cssCommand& c : o.commands) n += c.iType == type;
        return n;
    }
};

// --- Waits ------------------------------------------------------------------------------------------

// The rows: n frames end on the nth update; n seconds end on the first
// update at least n x 1000 ms of the tick clock after the first update.
TEST_F(WorkCommands, TheFrameAndSecondWaitsEndOnTheirRows) {
    struct Row {
        int32_t type;
        int32_t count;
        int doneOnUpdate;  // 1-based
    };
    // 24 updates a second at the locked frame rate: 2 s are 48 updates on.
    const Row rows[] = {
        {COMMAND_WAITON_FRAME, 3, 3}, {COMMAND_WAITON_FRAME, 1, 1},    {COMMAND_WAITON_FRAME, 0, 1},
        {COMMAND_WAITFOR_SECONDS, 2, 49}, {COMMAND_WAITFOR_SECONDS, 0, 1},
    };
    ASSERT_EQ(g_Settings.Bodies.frame_rate_locked, 24);
    cssShip* s = pShip(0, D3DVECTOR(0, 0, 0));
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(pcCommandName(r.type)) + " " + std::to_string(r.count));
        UpdateCounter = 1000;
        cssCommandWait w(r.type, r.count);
        int done = 0;
        uint32_t first = 0, at = 0;
        for (int u = 1; u <= 200 && !done; ++u, ++UpdateCounter) {
            if (u == 1) first = Behaviour_uGameClockMs();
            if (w.bUpd(1.0f, s, 0)) {
                done = u;
                at = Behaviour_uGameClockMs();
            }
        }
        EXPECT_EQ(done, r.doneOnUpdate);
        if (r.type == COMMAND_WAITFOR_SECONDS && r.count > 0) {
            EXPECT_EQ(w.lStartTime, first);
            EXPECT_EQ(at - first, 2000u);
        }
    }
    UpdateCounter = 0;
}

// A wait of seconds restarted by a new target counts from its next update;
// the clock wrapping past 2^32 ms does not end it early.
TEST_F(WorkCommands, AWaitOfSecondsRestartsOnANewTargetAndSurvivesTheClockWrapping) {
    cssShip* s = pShip(0, D3DVECTOR(0, 0, 0));
    UpdateCounter = 10;
    cssCommandWait w(COMMAND_WAITFOR_SECONDS, 1);
    EXPECT_FALSE(w.bUpd(1.0f, s, 0));
    UpdateCounter = 100;
    w.vSetTarget(nullptr, 0, 0, 0, nullptr, 0, 0, 0, 3, s);
    EXPECT_EQ(w.lSeconds, 3000);
    EXPECT_FALSE(w.bUpd(1.0f, s, 0));
    EXPECT_EQ(w.lStartTime, Behaviour_uGameClockMs());
    UpdateCounter = 100 + 71;
    EXPECT_FALSE(w.bUpd(1.0f, s, 0));
    UpdateCounter = 100 + 72;
    EXPECT_TRUE(w.bUpd(1.0f, s, 0));
    // Started 1 ms before the clock wraps.
    cssCommandWait late(COMMAND_WAITFOR_SECONDS, 1);
    late.bFirstUpd = 0;
    late.lStartTime = 0xFFFFFFFFu - 1u;
    UpdateCounter = 1;  // the clock reads 41 ms: 43 ms after the start
    EXPECT_FALSE(late.bUpd(1.0f, s, 0));
    UpdateCounter = 0;
}

// A guard waiting on enemies attacks the nearest enemy in contact, one
// attack command per enemy however many updates it stays; friends and
// bodies of the kinds from satellites to missiles are left alone.
TEST_F(WorkCommands, AWaitOnEnemiesAddsOneAttackPerEnemyInContact) {
    cssShip* guard = pShip(0, D3DVECTOR(0, 0, 0));
    auto enemy = [&](int team, const D3DVECTOR& at) {
        cssBody* b = world.pAddMarker(TRANSFORMTYPE_BODY, 20.0f, at);
        b->iOwner = team;
        b->iTeamId = team;
        return b;
    };
    cssBody* near = enemy(1, D3DVECTOR(0, 0, 100));
    cssBody* far = enemy(1, D3DVECTOR(0, 0, 300));
    cssBody* friendly = enemy(0, D3DVECTOR(0, 0, 50));
    cssShip* ship = pShip(1, D3DVECTOR(0, 0, 20));
    guard->prGiveMission(MISSION_WAITON_ENEMY);
    auto* wait = dynamic_cast<cssCommandWait*>(guard->prFindCommand(COMMAND_WAITON_ENEMY));
    ASSERT_NE(wait, nullptr);
    stcContact contacts[4];
    cssBodyTransform* others[4] = {friendly, ship, far, near};
    const float dist[4] = {10.0f, 5.0f, 200.0f, 90.0f};
    for (int i = 0; i < 4; ++i) {
        contacts[i].prOther = others[i];
        contacts[i].dwFlags = stcContact::FLAG_DIST;
        contacts[i].fDist = dist[i];
        contacts[i].iKind = 4;
        contacts[i].pNext = i < 3 ? &contacts[i + 1] : nullptr;
    }
    guard->pContacts = &contacts[0];
    for (int u = 0; u < 5; ++u) EXPECT_FALSE(wait->bUpd(1.0f, guard, 0));
    EXPECT_EQ(iCountCommands(guard, COMMAND_ATTACK), 1);
    auto* attack = dynamic_cast<cssCommandAttack*>(guard->prFindCommand(COMMAND_ATTACK));
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->prGetMoveTarget(), near);
    // The near one gone from contact: the far one gets its own attack.
    contacts[2].pNext = nullptr;
    for (int u = 0; u < 3; ++u) EXPECT_FALSE(wait->bUpd(1.0f, guard, 0));
    EXPECT_EQ(iCountCommands(guard, COMMAND_ATTACK), 2);
    guard->pContacts = nullptr;
}

// --- Escort and tow ---------------------------------------------------------------------------------

// An escort formation waits until its harvester has taken it in (its
// first member's first mission is the membership of this formation); any
// other body does not wait at all.
TEST_F(WorkCommands, AnEscortWaitsUntilItsHarvesterBelongsToIt) {
    cssShip* cargo = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* loner = pShip(0, D3DVECTOR(500, 0, 0));
    cssCommandWait plain(COMMAND_WAITON_HARVESTER, cargo, -1);
    EXPECT_TRUE(plain.bUpd(1.0f, loner, 0));
    auto* escort = new cssFormation(0, FORMATION_ESCORT, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
    escort->iFormationUsage = 6;
    cssCommandWait wait(COMMAND_WAITON_HARVESTER, cargo, -1);
    EXPECT_FALSE(wait.bUpd(1.0f, escort, 0));
    cargo->vClearMissions(true);
    ASSERT_TRUE(escort->bAddMember(cargo));
    ASSERT_NE(cargo->pGetMission(0), nullptr);
    ASSERT_EQ(cargo->pGetMission(0)->iType, MISSION_BELONG);
    EXPECT_TRUE(wait.bUpd(1.0f, escort, 0));
    // The harvester gone, the wait is over.
    cssCommandWait gone(COMMAND_WAITON_HARVESTER, loner, -1);
    loner->bDestroy(false);
    EXPECT_TRUE(gone.bUpd(1.0f, escort, 0));
}


TEST_F(WorkCommands, TwoEscortsOfOneShipShareOneEscortFormationAndEndWithIt) {
    cssShip* cargo = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* a = pShip(0, D3DVECTOR(300, 0, 0));
    cssShip* b = pShip(0, D3DVECTOR(-300, 0, 0));
    cssFormation* f = pEscortTwice(cargo, a, b);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->iFormationUsage, 6);
    EXPECT_EQ(f->pGetMember(0), cargo);
    EXPECT_NE(a->prFindMission(MISSION_JOINFORMATION), nullptr);
    EXPECT_TRUE(a->prFindMission(MISSION_ESCORT)->iMissionFlow & 0x4);
    for (int t = 0; t < 600 && (a->prFindMission(MISSION_JOINFORMATION) || b->prFindMission(MISSION_JOINFORMATION));
         ++t)
        world.vTick();
    world.vTick();
    EXPECT_EQ(f->iMemberCount(), 3);
    const cssMission* escort = a->prFindMission(MISSION_ESCORT);
    ASSERT_NE(escort, nullptr);
    EXPECT_FALSE(escort->iMissionFlow & 0x4);
    ASSERT_NE(a->prFindMission(MISSION_BELONG), nullptr);
    EXPECT_EQ(escort->iPriority, a->prFindMission(MISSION_BELONG)->iPriority);
    // The escorted ship goes: both escorts end.
    cargo->bDestroy(false);
    world.vTick();
    world.vTick();
    EXPECT_EQ(a->prFindCommand(COMMAND_ESCORT), nullptr);
    EXPECT_EQ(b->prFindCommand(COMMAND_ESCORT), nullptr);
}

// A ship flying in a group is escorted with its whole group: the escort
// formation forms about the group, and a second escort finds it there.
TEST_F(WorkCommands, AShipInAGroupIsEscortedWithItsWholeGroup) {
    cssShip* cargo = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* wing = pShip(0, D3DVECTOR(60, 0, 0));
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {cargo, wing}, 0);
    ASSERT_GE(group->iFormationUsage, 2);
    ASSERT_EQ(cargo->pGetParent(), group);
    cssShip* a = pShip(0, D3DVECTOR(300, 0, 0));
    cssShip* b = pShip(0, D3DVECTOR(-300, 0, 0));
    cssFormation* f = pEscortTwice(cargo, a, b);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->iFormationUsage, 6);
    EXPECT_EQ(f->pGetMember(0), group);
    EXPECT_EQ(group->pGetParent(), f);
    EXPECT_EQ(cargo->pGetParent(), group);
}

// An escort given up on its way leaves the escorted ship alone in the
// formation, which its owner then removes; the ship stays.
TEST_F(WorkCommands, AnEscortGivenUpLetsItsOwnerRemoveTheFormation) {
    cssShip* cargo = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* a = pShip(0, D3DVECTOR(3000, 0, 0));
    a->prGiveMission(MISSION_ESCORT, cargo, cargo);
    world.vTick();
    auto* e = dynamic_cast<cssCommandEscort*>(a->prFindCommand(COMMAND_ESCORT));
    ASSERT_NE(e, nullptr);
    cssFormation* f = e->pGetFormation();
    ASSERT_NE(f, nullptr);
    cssHandle<cssBodyTransform> formation;
    formation.vSet(f);
    // On its way the escort is protected: a new order leaves it alone.
    a->prGiveMission(MISSION_FREE);
    ASSERT_EQ(a->prFindCommand(COMMAND_ESCORT), e);
    a->vClearMissions(true);
    EXPECT_EQ(a->prFindCommand(COMMAND_ESCORT), nullptr);
    for (int t = 0; t < 3; ++t) world.vTick();
    EXPECT_TRUE(!formation.pGet() || formation.pGet()->bDestroyed);
    EXPECT_FALSE(cargo->bDestroyed);
}

// A platform that asks to be fetched gets a tug launched towards it from
// where it was sent; the tug that asks takes the platform in tow and sends
// its towing formation to retire.
TEST_F(WorkCommands, ATowRetireRequestSendsATugAndTheTugTowsThePlatformAway) {
    TestUnitType platformType(STRUCTURE, GUN_PLATFORM, 100.0f, 1.0f, 2.0f, 1.0f, 10.0f);
    TestUnitType tugType(SHIP_MINING, TUG_SHIP, 100.0f, 1.0f, 4.0f, 2.0f, 10.0f);
    cssNode* oldList = pGetUnitTypeList(0);
    cssNode* list = nullptr;
    auto* node = new cssNode(list, &tugType.type, true);
    vSetUnitTypeList(list, 0);
    cssShip* platform = pShip(0, D3DVECTOR(0, 0, 0), &platformType);
    platform->iRaceId = 0;
    // Sent out by a base, which launches the tug out of its hangar.
    TestUnitType baseType(STRUCTURE, 40, 1000.0f, 1.0f, 0.0f, 0.0f, 10.0f);
    CarrierSpec hangar = CarrierSpecOf(0, 0, 1, 1, 1);
    hangar.fSize = 60.0f;
    cssBodyModel baseModel = CarrierModel(hangar);
    cssShip* spot = world.pAddShip(&baseModel, &baseType.type, 0, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 3001));
    platform->prGiveMission(MISSION_REACH, spot, spot);
    auto tugs = [] {
        std::vector<cssBodyTransform*> out;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (!b->bDestroyed && b->pBodyOrNull() && b->iGetUnitType() == TUG_SHIP) out.push_back(b);
        return out;
    };
    cssCommandRequestTowRetire ask(COMMAND_REQUEST_TOW_RETIRE, nullptr);
    EXPECT_TRUE(ask.bUpd(1.0f, platform, 0));
    ASSERT_EQ(tugs().size(), 1u);
    cssBodyTransform* tug = tugs()[0];
    ASSERT_NE(tug->prFindMission(MISSION_REACH), nullptr);
    EXPECT_NE(tug->prFindMission(MISSION_REQUEST_TOW_RETIRE), nullptr);
    // The tug at the platform asks in turn: it tows, its formation retires.
    cssCommandRequestTowRetire fetch(COMMAND_REQUEST_TOW_RETIRE, platform);
    EXPECT_TRUE(fetch.bUpd(1.0f, tug, 0));
    // The platform is carried on its slot in the tow (it has no drive of its own).
    const int32_t head = platform->pGetMission(0)->iType;
    EXPECT_EQ(head == MISSION_FREE || head == MISSION_BELONG || head == MISSION_BELONG_POSsnap_FACEsnap, true);
    auto* tow = dynamic_cast<cssCommandTow*>(tug->prFindCommand(COMMAND_TOW));
    ASSERT_NE(tow, nullptr);
    ASSERT_NE(tow->pGetFormation(), nullptr);
    world.vClear();
    vSetUnitTypeList(oldList, 0);
    delete node;
}

TEST_F(WorkCommands, AFormationToldToEscortBreaksUpIntoSingleEscorts) {
    cssShip* cargo = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* a = pShip(0, D3DVECTOR(300, 0, 0));
    cssShip* b = pShip(0, D3DVECTOR(400, 0, 0));
    auto* group = new cssFormation(0, 0, D3DVECTOR(350, 0, 0), D3DVECTOR(350, 0, 1), {a, b}, 0);
    group->prGiveMission(MISSION_ESCORT, cargo, cargo);
    // While a unit is still joining, the formation waits with its escort.
    group->iJoiningCount = 1;
    world.vTick();
    EXPECT_NE(group->prFindCommand(COMMAND_ESCORT), nullptr);
    EXPECT_EQ(a->pGetParent(), group);
    group->iJoiningCount = 0;
    world.vTick();
    world.vTick();
    EXPECT_EQ(a->pGetParent() != group && b->pGetParent() != group, true);
    EXPECT_NE(a->prFindMission(MISSION_ESCORT), nullptr);
    EXPECT_NE(b->prFindMission(MISSION_ESCORT), nullptr);
}

TEST_F(WorkCommands, ATowJoinsNowOrByMissionAndItsBeamGoesWithTheCommand) {
    TestUnitType platformType(STRUCTURE, GUN_PLATFORM, 100.0f, 1.0f, 0.0f, 0.0f, 10.0f);
    TestUnitType tugType(SHIP_MINING, TUG_SHIP, 100.0f, 1.0f, 4.0f, 2.0f, 10.0f);
    for (int joinNow : {1, 0}) {
        SCOPED_TRACE(joinNow ? "join now" : "join by mission");
        cssShip* platform = pShip(0, D3DVECTOR(0, 0, 0), &platformType);
        cssShip* tug = pShip(0, D3DVECTOR(200, 0, 0), &tugType);
        const int made = tractors.iMade;
        tug->prGiveMission(MISSION_TOW, platform, platform, cssTargetArg::Int(joinNow));
        auto* tow = dynamic_cast<cssCommandTow*>(tug->prFindCommand(COMMAND_TOW));
        ASSERT_NE(tow, nullptr);
        EXPECT_EQ(tractors.iMade, made + 1);
        cssWorldTransform* beam = tow->pGetTractor();
        ASSERT_NE(beam, nullptr);
        cssFormation* f = tow->pGetFormation();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->iFormationUsage, 4);
        EXPECT_EQ(f->pGetMember(0), platform);
        EXPECT_EQ(f->iGetMemberIndex(tug) >= 0, joinNow == 1);
        EXPECT_EQ(tug->prFindMission(MISSION_JOINFORMATION) != nullptr, joinNow == 0);
        world.vTick();
        EXPECT_NE(tug->prFindCommand(COMMAND_TOW), nullptr);
        EXPECT_FALSE(tow->bUpd(1.0f, tug, 0));
        // The towed object goes: the tow ends on its next update, and its beam
        // goes with the command.
        platform->bDestroy(false);
        EXPECT_TRUE(tow->bUpd(1.0f, tug, 0));
        EXPECT_FALSE(beam->bDestroyed);
        tug->prGiveMission(MISSION_FREE);
        EXPECT_EQ(tug->prFindCommand(COMMAND_TOW), nullptr);
        EXPECT_TRUE(beam->bDestroyed);
        tug->bDestroy(false);
        world.vTick();
    }
    world.vClear();
}

TEST_F(WorkCommands, ATowRetireRequestOfAnyOtherUnitEndsAtOnce) {
    cssShip* s = pShip(0, D3DVECTOR(0, 0, 0));
    cssCommandRequestTowRetire r(COMMAND_REQUEST_TOW_RETIRE, nullptr);
    const int missions = s->iMissionCount();
    EXPECT_TRUE(r.bUpd(1.0f, s, 0));
    EXPECT_EQ(s->iMissionCount(), missions);
}

// --- Dismantle, incorporate ------------------------------------------------------------------------

TEST_F(WorkCommands, DismantlingPaysTheOwnerForEveryMemberAndRemovesThem) {
    types.fighter.type.fCost = 120.0f;
    const float factor = g_Settings.Bodies.dismantle_factor;
    g_Settings.Bodies.dismantle_factor = 0.5f;
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* b = pShip(0, D3DVECTOR(100, 0, 0));
    auto* inner = new cssFormation(0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {a, b}, 0);
    cssShip* c = pShip(0, D3DVECTOR(200, 0, 0));
    auto* outer = new cssFormation(0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {c}, 0);
    ASSERT_TRUE(outer->bAddMember(inner));
    PlayerResources& r = Players_Resources();
    r.vSetResources(0, 1000.0f);
    cssCommandDismantle d(COMMAND_DISMANTLE);
    EXPECT_TRUE(d.bUpd(1.0f, inner, 0));
    EXPECT_NE(inner->pGetParent(), outer);
    EXPECT_FLOAT_EQ(r.fResources(0), 1000.0f + 2 * 0.5f * 120.0f);
    EXPECT_TRUE(a->bDestroyed);
    EXPECT_TRUE(b->bDestroyed);
    EXPECT_FALSE(c->bDestroyed);
    g_Settings.Bodies.dismantle_factor = factor;
    types.fighter.type.fCost = 0.0f;
}

TEST_F(WorkCommands, IncorporatingNeedsTheSupportUnitsAndEndsEitherWay) {
    types.fighter.type.iSU = 5;
    cssShip* s = pShip(0, D3DVECTOR(0, 0, 0));
    s->pComputer->iCapture = 1;
    s->abSystemHit[0] = s->abSystemHit[1] = 1;  // a sabotaged ship
    world.players.vSetFreeSupportUnits(0, 3);
    auto incorporated = [&] {
        const std::vector<int> events = world.players.EventsOf(0);
        return std::count(events.begin(), events.end(), 19);
    };
    const auto before = incorporated();
    cssCommandIncorporate inc(COMMAND_INCORPORATE);
    EXPECT_TRUE(inc.bUpd(1.0f, s, 0));
    EXPECT_EQ(s->pComputer->iCapture, 1);
    EXPECT_EQ(s->abSystemHit[0], 1);
    EXPECT_EQ(incorporated(), before);
    world.players.vSetFreeSupportUnits(0, 4);
    cssCommandIncorporate again(COMMAND_INCORPORATE);
    EXPECT_TRUE(again.bUpd(1.0f, s, 0));
    EXPECT_EQ(s->pComputer->iCapture, 3);
    EXPECT_EQ(s->abSystemHit[0], 0);
    EXPECT_EQ(s->abSystemHit[1], 0);
    EXPECT_EQ(incorporated(), before + 1);
    types.fighter.type.iSU = 0;
}

// --- Build -------------------------------------------------------------------------------------------

class Building : public WorkCommands {
protected:
    AsteroidModelTable table;
    TestUnitType container{SHIP_MINING, CONTAINER, 50.0f, 1.0f, 4.0f, 2.0f, 10.0f};
    TestUnitType rockType{WORLD_OBJECT, IS_ASTEROID, 1000.0f, 1.0f, 0.0f, 0.0f, 1000.0f};
    // The structure types of the mines of rocks 1 and 2 of both races.
    std::vector<std::unique_ptr<TestUnitType>> mines;
    cssNode* pOldList = pGetUnitTypeList(0);
    cssNode* pList = nullptr;
    std::vector<std::unique_ptr<cssNode>> nodes;

    Building() {
        for (int row : {12, 13, 16, 17}) {
            mines.push_back(std::make_unique<TestUnitType>(STRUCTURE, MINING_FACILITY, 500.0f, 1.0f, 0.0f, 0.0f, 100.0f));
            TestUnitType* type = mines.back().get();
            std::snprintf(type->type.acName, sizeof type->type.acName, "mine %d", row);
            std::snprintf(type->type.acModelName, sizeof type->type.acModelName, "%s",
                          AsteroidRowModelName(row).c_str());
            type->type.fTime = 10.0f;
            nodes.emplace_back(new cssNode(pList, &type->type, true));
        }
        vSetUnitTypeList(pList, 0);
    }
    ~Building() override {
        world.vClear();
        vSetUnitTypeList(pOldList, 0);
        for (std::unique_ptr<cssNode>& n : nodes) n.release();
        while (pList) {
            cssNode* next = pList->pNext;
            delete pList;
            pList = next;
        }
    }
    cssAsteroid* pRock(int row) {
        return new cssAsteroid(table.pRow(row), &rockType.type, D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    }
};

TEST_F(Building, OnlyAContainerBuildsAndItIsUsedUpWhenTheMineIsFinished) {
    cssAsteroid* rock = pRock(70);
    rock->vSetResources(800.0f);
    ASSERT_EQ(rock->iAsteroidClass, cssAsteroid::RESOURCES);
    cssShip* fighter = pShip(0, D3DVECTOR(0, 0, 0));
    cssCommandBuild refused(COMMAND_BUILD, rock);
    EXPECT_TRUE(refused.bUpd(1.0f, fighter, 0));
    EXPECT_FALSE(rock->bDestroyed);

    cssShip* builder = pShip(0, D3DVECTOR(0, 0, 0), &container);
    auto* build = new cssCommandBuild(COMMAND_BUILD, rock);
    EXPECT_FALSE(build->bUpd(1.0f, builder, 0));
    EXPECT_TRUE(rock->bDestroyed);
    auto* mine = dynamic_cast<cssAsteroid*>(build->prGetTarget());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(iAsteroidModelRow(&mine->model), builder->iRaceId == 0 ? 13 : 17);
    EXPECT_EQ(mine->iAsteroidClass, cssAsteroid::MINE);
    EXPECT_EQ(mine->iOwner, 0);
    EXPECT_FLOAT_EQ(mine->fResources(), 800.0f);
    EXPECT_EQ(mine->IsCollidable, 1);
    ASSERT_NE(mine->pComputer, nullptr);
    EXPECT_LT(mine->pComputer->fUpgradeProgress, 1.0f);
    EXPECT_EQ(builder->iDisplayFlag, 0);
    // Unfinished: the container waits; finished: it is used up.
    EXPECT_FALSE(build->bUpd(1.0f, builder, 0));
    mine->pComputer->fUpgradeProgress = 1.0f;
    EXPECT_TRUE(build->bUpd(1.0f, builder, 0));
    EXPECT_TRUE(builder->bDestroyed);
    delete build;
}

TEST_F(Building, ABuildRecordKeepsTheStructureAcrossASaveInBothForms) {
    cssAsteroid* rock = pRock(69);
    cssShip* builder = pShip(0, D3DVECTOR(0, 0, 0), &container);
    cssCommandBuild build(COMMAND_BUILD, rock);
    ASSERT_FALSE(build.bUpd(1.0f, builder, 0));
    for (bool compact : {false, true}) {
        const std::string bytes = Saved(build, compact);
        if (!compact) {
            EXPECT_NE(bytes.find("  BuildObject : "), std::string::npos);
            EXPECT_EQ(bytes.substr(bytes.size() - 4), " ]  ") << bytes;  // the reference, then a blank
        }
        cssCommandBuild loaded(COMMAND_BUILD, 0, 0);
        ASSERT_TRUE(bLoad(loaded, bytes, compact));
        EXPECT_EQ(loaded.prGetTarget(), build.prGetTarget());
        EXPECT_EQ(Saved(loaded, compact), bytes);
    }
}

// --- Saved blocks -------------------------------------------------------------------------------------

// Every class of these commands saves its block with its labels, loads it
// back into a fresh command that saves the same bytes, in both forms.
TEST_F(WorkCommands, EveryBlockLoadsBackToTheSameBytesInBothForms) {
    cssShip* a = pShip(0, D3DVECTOR(0, 0, 0));
    cssShip* b = pShip(0, D3DVECTOR(100, 0, 0));
    cssShip* c = pShip(0, D3DVECTOR(200, 0, 0));
    struct Case {
        const char* name;
        std::vector<const char*> labels;
        std::function<std::unique_ptr<cssCommand>()> make;
        std::function<std::unique_ptr<cssCommand>()> fresh;
    };
    auto wait = [](int32_t type) { return [type] { return std::unique_ptr<cssCommand>(new cssCommandWait(type, 0, 0)); }; };
    const std::vector<Case> cases = {
        {"wait seconds", {" lSeconds: ", " lStartTime: "},
         [] {
             auto w = std::make_unique<cssCommandWait>(COMMAND_WAITFOR_SECONDS, 7);
             w->lStartTime = 123456u;
             w->bFirstUpd = 0;
             return std::unique_ptr<cssCommand>(std::move(w));
         },
         wait(COMMAND_WAITFOR_SECONDS)},
        {"wait exit", {" iDoorId: ", " Move_id: "},
         [&] { return std::unique_ptr<cssCommand>(new cssCommandWait(COMMAND_WAITON_EXIT, b, 2)); },
         wait(COMMAND_WAITON_EXIT)},
        {"wait enemy", {}, [] { return std::unique_ptr<cssCommand>(new cssCommandWait(COMMAND_WAITON_ENEMY, nullptr, -1)); },
         wait(COMMAND_WAITON_ENEMY)},
        {"wait harvester", {}, [&] { return std::unique_ptr<cssCommand>(new cssCommandWait(COMMAND_WAITON_HARVESTER, b, -1)); },
         wait(COMMAND_WAITON_HARVESTER)},
        {"dismantle", {}, [] { return std::unique_ptr<cssCommand>(new cssCommandDismantle(COMMAND_DISMANTLE_RESEARCH)); },
         [] { return std::unique_ptr<cssCommand>(new cssCommandDismantle(COMMAND_DISMANTLE_RESEARCH, 0, 0)); }},
        {"incorporate", {}, [] { return std::unique_ptr<cssCommand>(new cssCommandIncorporate(COMMAND_INCORPORATE)); },
         [] { return std::unique_ptr<cssCommand>(new cssCommandIncorporate(COMMAND_INCORPORATE, 0, 0)); }},
        {"escort", {"  EscortObject : ", "  MeObject : ", "  Form_id : "},
         [&] { return std::unique_ptr<cssCommand>(new cssCommandEscort(COMMAND_ESCORT, a, c)); },
         [] { return std::unique_ptr<cssCommand>(new cssCommandEscort(COMMAND_ESCORT, 0, 0)); }},
        {"tow", {"  TowObject : ", "  MeObject : ", "  tractor_id : ", "  Form_id : "},
         [&] { return std::unique_ptr<cssCommand>(new cssCommandTow(COMMAND_TOW, a, c, 1)); },
         [] { return std::unique_ptr<cssCommand>(new cssCommandTow(COMMAND_TOW, 0, 0)); }},
        {"tow retire", {"  TowObject : "},
         [&] { return std::unique_ptr<cssCommand>(new cssCommandRequestTowRetire(COMMAND_REQUEST_TOW_RETIRE, a)); },
         [] { return std::unique_ptr<cssCommand>(new cssCommandRequestTowRetire(COMMAND_REQUEST_TOW_RETIRE, 0, 0)); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<cssCommand> made = k.make();
        for (bool compact : {false, true}) {
            SCOPED_TRACE(compact ? "compact" : "text");
            const std::string bytes = Saved(*made, compact);
            if (!compact) {
                for (const char* label : k.labels) EXPECT_NE(bytes.find(label), std::string::npos) << label;
            }
            std::unique_ptr<cssCommand> loaded = k.fresh();
            ASSERT_TRUE(bLoad(*loaded, bytes, compact));
            EXPECT_EQ(Saved(*loaded, compact), bytes);
        }
    }
}

// Ending a world with a tug towing a platform and an escort on its way,
// and loading a saved world into one that has them, is clean: no command
// acts on the world while it is torn down (the sanitizer build runs this).
TEST_F(WorkCommands, AWorldWithEscortsAndTowsEndsCleanly) {
    TestUnitType platformType(STRUCTURE, GUN_PLATFORM, 100.0f, 1.0f, 0.0f, 0.0f, 10.0f);
    TestUnitType tugType(SHIP_MINING, TUG_SHIP, 100.0f, 1.0f, 4.0f, 2.0f, 10.0f);
    cssShip* platform = pShip(0, D3DVECTOR(0, 0, 0), &platformType);
    cssShip* tug = pShip(0, D3DVECTOR(200, 0, 0), &tugType);
    tug->prGiveMission(MISSION_TOW, platform, platform, cssTargetArg::Int(0));
    cssShip* cargo = pShip(0, D3DVECTOR(0, 0, 500));
    for (float x : {300.0f, -300.0f}) pShip(0, D3DVECTOR(x, 0, 500))->prGiveMission(MISSION_ESCORT, cargo, cargo);
    for (int t = 0; t < 30; ++t) world.vTick();
    const int reports = iBehaviourReportCount();
    world.vClear();
    EXPECT_EQ(iBehaviourReportCount(), reports) << pcLastBehaviourReport();
}

}  // namespace
