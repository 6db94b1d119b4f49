// The request command: what each kind does to the unit, the carrier, the
// formation or the unit's mission, and the offset requests of a resource
// order whose command references go through a save and reload.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "game/behaviour/dockcommands.h"
#include "game/behaviour/glide.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/behaviour/request.h"
#include "game/behaviour/waitcommands.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/ship.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/carrierworld.h"

namespace {

// A character as the boarding requests see it: a body of the character's
// kind, linked to the craft it came out of.
class LinkedCharacter : public cssShip {
public:
    BodyLink craft;
    LinkedCharacter(const cssBodyModel* model, cssUnitType* type, const D3DVECTOR& at)
        : cssShip(model, type, 0, at, at + D3DVECTOR(0, 0, 1), 1, 0) {
        iTransformType = TRANSFORMTYPE_CHARACTER;
    }
    cssBodyTransform* prGetLinkedBody() const override { return craft; }
};

class Requests : public ::testing::Test, protected CarrierWorld {
protected:
    cssShip* S;
    cssShip* other;
    cssBody* A;

    Requests() : CarrierWorld(CarrierSpec()) {
        world.bFeedSound = false;
        S = Fighter(D3DVECTOR(0, 0, 500));
        other = Fighter(D3DVECTOR(50, 0, 500));
        A = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(0, 0, 900));
    }

    std::vector<int> PowerEvents(const cssBodyTransform* b) const {
        std::vector<int> out;
        for (const PostedEvent& e : world.players.events)
            if (e.pBody == b && (e.iEvent == EVENT_POWERED_UP || e.iEvent == EVENT_POWERED_DOWN)) out.push_back(e.iEvent);
        return out;
    }
    std::string Orders(const cssMission& m) const {
        std::string text;
        for (const cssOrder& o : m.orders) text += (text.empty() ? "" : " ") + std::string(o.pGetName());
        return text;
    }
    std::string Save(bool compact) const {
        cssStream s(1 << 14);
        s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        S->vSaveMissions(s);
        EXPECT_FALSE(s.bFailed()) << pcLastBehaviourReport();
        return sStreamWritten(s);
    }
    bool bLoad(const std::string& data, bool compact) {
        cssStream s(16);
        s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        return S->bLoadMissions(s, true);
    }
    // The unit's only mission becomes one holding a repair-wait resource
    // order at A: a reach-and-stay request alone, then the reach, the wait,
    // the colocate request and the colocate.
    cssOrder* pGiveResourceOrder() {
        cssMission* m = S->prGiveMission(MISSION_REACH, A, A);
        m->vClearOrders(true);
        cssOrder* o = Behaviour_prMakeOrder(ORDER_WAIT_ON_REPAIR, A, A, {}, S);
        m->iAddOrder(o);
        return o;
    }
};

TEST_F(Requests, PowerOccupancyVacancyAndMembershipAsTheTableSays) {
    // Power (10, 0): a tenth of the power, no event; (10, -1): only the event.
    cssCommandRequest quiet(COMMAND_REQUEST_POWER, S, 10, 0);
    EXPECT_TRUE(quiet.bUpd(1.0f, S, 0));
    EXPECT_FLOAT_EQ(S->fPowerRate, 0.1f);
    EXPECT_TRUE(PowerEvents(S).empty());
    S->fPowerRate = 1.0f;
    cssCommandRequest eventOnly(COMMAND_REQUEST_POWER, S, 10, -1);
    EXPECT_TRUE(eventOnly.bUpd(1.0f, S, 0));
    EXPECT_FLOAT_EQ(S->fPowerRate, 1.0f);
    EXPECT_EQ(PowerEvents(S), std::vector<int>{EVENT_POWERED_UP});
    // A divisor of 0 sets nothing (and never divides by it).
    cssCommandRequest zero(COMMAND_REQUEST_POWER, S, 0, 0);
    EXPECT_TRUE(zero.bUpd(1.0f, S, 0));
    EXPECT_FLOAT_EQ(S->fPowerRate, 1.0f);
    // Occupancy puts the unit into the slot; vacancy of another body's slot changes nothing.
    cssBodyDoor* door = carrier->pDoor;
    cssCommandRequest occupy(COMMAND_REQUEST_OCCUPANCY, carrier, 1, -1);
    EXPECT_TRUE(occupy.bUpd(1.0f, S, 0));
    EXPECT_EQ(door->pGetDocked(1), S);
    cssCommandRequest notMine(COMMAND_REQUEST_VACANCY, carrier, 1, -1);
    EXPECT_TRUE(notMine.bUpd(1.0f, other, 0));
    EXPECT_EQ(door->pGetDocked(1), S);
    cssCommandRequest mine(COMMAND_REQUEST_VACANCY, carrier, 1, -1);
    EXPECT_TRUE(mine.bUpd(1.0f, S, 0));
    EXPECT_EQ(door->pGetDocked(1), nullptr);
    // Membership: join a formation, then leave it.
    auto* group = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 800), D3DVECTOR(0, 0, 900), {other}, 0);
    cssCommandRequest join(COMMAND_REQUEST_MEMBERSHIP, group, 1, -1);
    EXPECT_TRUE(join.bUpd(1.0f, S, 0));
    EXPECT_GE(group->iGetMemberIndex(S), 0);
    cssCommandRequest leave(COMMAND_REQUEST_MEMBERSHIP, group, 0, -1);
    EXPECT_TRUE(leave.bUpd(1.0f, S, 0));
    EXPECT_LT(group->iGetMemberIndex(S), 0);
    // A request whose carrier is gone is done without acting.
    cssCommandRequest orphan(COMMAND_REQUEST_OCCUPANCY, A, 0, -1);
    A->bDestroy(false);
    EXPECT_TRUE(orphan.bUpd(1.0f, S, 0));
}

TEST_F(Requests, AFullRepairEndsAtOnceWhenFullAndAfterTheRepairWaitFromZero) {
    const cssScopedValue<int> wait(g_Settings.Bodies.repair_wait, 10);
    ASSERT_NE(S->pFrameRecord, nullptr);
    ASSERT_FALSE(S->frameStats.empty());
    const float full = S->pFrameRecord->Hull;
    ASSERT_GT(full, 0.0f);
    S->frameStats[0].Hull = full;
    cssCommandRequest whole(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, carrier);
    EXPECT_EQ(whole.iSpecial, 10);
    EXPECT_TRUE(whole.bUpd(1.0f, S, 0));
    S->frameStats[0].Hull = 0.0f;
    cssCommandRequest broken(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, carrier);
    int ticks = 1;
    while (!broken.bUpd(1.0f, S, 0) && ticks < 100) ++ticks;
    EXPECT_EQ(ticks, 10);
    EXPECT_FLOAT_EQ(S->frameStats[0].Hull, full);
    // A repair wait of 0 repairs nothing and ends at once (no division by it).
    const cssScopedValue<int> none(g_Settings.Bodies.repair_wait, 0);
    S->frameStats[0].Hull = 0.0f;
    cssCommandRequest idle(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, carrier);
    EXPECT_TRUE(idle.bUpd(1.0f, S, 0));
    EXPECT_EQ(S->frameStats[0].Hull, 0.0f);
}

TEST_F(Requests, ADropOffAppendsThreeOrdersWithFastDockingAndFourWithout) {
    for (int32_t fast : {1, 0}) {
        const cssScopedValue<int32_t> docking(g_SteeringTuning.bFastDocking, fast);
        cssMission* m = S->prGiveMission(MISSION_REACH, A, A);
        ASSERT_NE(m, nullptr);
        cssCommandRequest r(COMMAND_REQUEST_DROP_OFF_RESOURCES, S, 1, -1);
        EXPECT_TRUE(r.bUpd(1.0f, S, 0));
        EXPECT_EQ(Orders(*S->pGetMission(0)),
                  fast ? "ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_DROP_OFF_RESOURCES ORDER_REQUEST_EXIT_INTERIOR"
                       : "ORDER_REACH ORDER_REACH ORDER_REQUEST_ENTER_INTERIOR ORDER_DROP_OFF_RESOURCES "
                         "ORDER_REQUEST_EXIT_INTERIOR")
            << fast;
        // The unit takes no collision damage from its base.
        EXPECT_EQ(S->prNoColDamage.get(), carrier);
        // The appended orders go to the base.
        EXPECT_EQ(pCommandTarget(*S->pGetMission(0)->orders.back().prGetCommand(0)), carrier);
    }
}

TEST_F(Requests, AHarvestRunSendsTheEscortsFirstMemberInAndKeepsItsBelongOrderLast) {
    auto* escort = new cssFormation(0, 0, D3DVECTOR(0, 0, 600), D3DVECTOR(0, 0, 601), {S, other}, 0);
    cssMission* M = escort->pGetMemberMission(S);
    ASSERT_NE(M, nullptr);
    ASSERT_EQ(S->pGetMission(0), M);
    const std::string before = Orders(*M);
    ASSERT_FALSE(before.empty());
    const std::string othersBefore = Orders(*other->pGetMission(0));
    // Not an escort: nothing.
    cssCommandRequest early(COMMAND_REQUEST_HARVEST_PICK_UP, A, 1, -1);
    EXPECT_TRUE(early.bUpd(1.0f, escort, 0));
    EXPECT_EQ(Orders(*M), before);
    escort->iFormationUsage = 6;
    for (int32_t kind : {COMMAND_REQUEST_HARVEST_PICK_UP, COMMAND_REQUEST_HARVEST_DROP_OFF}) {
        cssCommandRequest run(kind, A, 1, -1);
        EXPECT_TRUE(run.bUpd(1.0f, escort, 0));
        const char* work = kind == COMMAND_REQUEST_HARVEST_PICK_UP ? "ORDER_PICK_UP_RESOURCES" : "ORDER_DROP_OFF_RESOURCES";
        // The three orders go in, and the belong order (the one holding the
        // belong command) moves behind them.
        ASSERT_GE(M->orders.size(), 4u);
        const size_t n = M->orders.size();
        EXPECT_STREQ(M->orders[n - 4].pGetName(), "ORDER_REQUEST_ENTER_INTERIOR");
        EXPECT_STREQ(M->orders[n - 3].pGetName(), work);
        EXPECT_STREQ(M->orders[n - 2].pGetName(), "ORDER_REQUEST_EXIT_INTERIOR");
        const cssCommand* belong = escort->pGetBelongCommand(S);
        ASSERT_NE(belong, nullptr);
        bool last = false;
        for (const cssCommand& c : M->orders[n - 1].commands) last = last || &c == belong;
        EXPECT_TRUE(last) << Orders(*M);
        EXPECT_EQ(pCommandTarget(*M->orders[n - 4].prGetCommand(0)), A);
    }
    // Only the first member goes.
    EXPECT_EQ(Orders(*other->pGetMission(0)), othersBefore);
}

TEST_F(Requests, AnUndockInsertsItsOrderRightAfterTheOrderThatHoldsIt) {
    cssMission* m = S->prGiveMission(MISSION_UNDOCK, A, A);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(Orders(*m), "ORDER_REQUEST_UNDOCK ORDER_REQUEST_EXIT_INTERIOR");
    cssCommand* undock = m->orders[0].prGetCommand(0);
    ASSERT_NE(undock, nullptr);
    EXPECT_TRUE(undock->bUpd(1.0f, S, 0));
    EXPECT_EQ(Orders(*m), "ORDER_REQUEST_UNDOCK ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR");
    EXPECT_LT(m->orders[1].iPriority, m->orders[2].iPriority);
    EXPECT_GT(m->orders[1].iPriority, m->orders[0].iPriority);
    // The exit request puts the exit order after its own, the last one.
    cssCommand* exit = m->orders[2].prGetCommand(0);
    EXPECT_TRUE(exit->bUpd(1.0f, S, 0));
    EXPECT_EQ(Orders(*m), "ORDER_REQUEST_UNDOCK ORDER_UNDOCK_INTERIOR ORDER_REQUEST_EXIT_INTERIOR ORDER_EXIT_INTERIOR");
}

TEST_F(Requests, RequestsSaveAndLoadTheirKindsInBothForms) {
    // A queue of requests of every saved shape: a door animation, a power
    // request, a carrier's slot, a silo and a repair.
    cssMission* m = S->prGiveMission(MISSION_REACH, A, A);
    m->vClearOrders(true);
    auto* o = new cssOrder(ORDER_NONE);
    o->iAddCommand(new cssCommandRequest(COMMAND_REQUEST_UVANIM, nullptr, 1, 2, carrier));
    o->iAddCommand(new cssCommandRequest(COMMAND_REQUEST_POWER, S, 10, 0));
    o->iAddCommand(new cssCommandRequest(COMMAND_REQUEST_OCCUPANCY, carrier, 2, -1));
    o->iAddCommand(new cssCommandRequest(COMMAND_REQUEST_ATTACH, nullptr, 3, 0, carrier));
    o->iAddCommand(new cssCommandRequest(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, carrier));
    m->iAddOrder(o);
    for (bool compact : {true, false}) {
        const std::string data = Save(compact);
        ASSERT_TRUE(bLoad(data, compact)) << pcLastBehaviourReport();
        EXPECT_EQ(Save(compact), data) << compact;
        const cssOrder& loaded = S->pGetMission(0)->orders[0];
        ASSERT_EQ(loaded.commands.size(), 5u);
        auto* door = dynamic_cast<cssCommandRequest*>(loaded.prGetCommand(0));
        ASSERT_NE(door, nullptr);
        EXPECT_EQ(door->pGetAlias(), carrier->pDoor->ppDoors[2]);
        EXPECT_TRUE(door->bRefersTo(carrier));
        auto* slot = dynamic_cast<cssCommandRequest*>(loaded.prGetCommand(2));
        EXPECT_EQ(slot->prGetTarget(), carrier);
        EXPECT_EQ(slot->iDirection, 2);
        auto* silo = dynamic_cast<cssCommandRequest*>(loaded.prGetCommand(3));
        EXPECT_EQ(silo->prGetTarget(), carrier);
        EXPECT_EQ(silo->iDirection, 3);
    }
    // The text form writes the labels of each kind.
    const std::string text = Save(false);
    for (const char* label : {" iSpecial: ", " Move_id: ", " id: ", " iBay: ", " iDirection: "})
        EXPECT_NE(text.find(label), std::string::npos) << label;
}

TEST_F(Requests, AResourceOrderSavedBetweenItsGroupsReloadsWithItsCommandReferences) {
    for (bool compact : {true, false}) {
        cssOrder* o = pGiveResourceOrder();
        auto* stay = dynamic_cast<cssCommandRequest*>(o->prGetCommand(0));
        ASSERT_NE(stay, nullptr);
        ASSERT_EQ(stay->iType, COMMAND_REQUEST_INIT_REACH_STAY);
        // Saved before its first group ran: the request refers to the reach of the next group.
        const std::string data = Save(compact);
        ASSERT_TRUE(bLoad(data, compact)) << pcLastBehaviourReport();
        EXPECT_EQ(Save(compact), data) << compact;
        cssOrder& loaded = S->pGetMission(0)->orders[0];
        auto* request = dynamic_cast<cssCommandRequest*>(loaded.prGetCommand(0));
        ASSERT_NE(request, nullptr);
        cssCommand* target = request->prFindTargetCommand(S);
        ASSERT_NE(target, nullptr) << compact;
        EXPECT_EQ(target, loaded.prGetCommand(1));
        auto* reach = dynamic_cast<cssCommandMove*>(target);
        ASSERT_NE(reach, nullptr);
        EXPECT_EQ(reach->stcMove::bForever, 0);
        const int reports = iBehaviourReportCount();
        world.vTick();
        EXPECT_EQ(iBehaviourReportCount(), reports) << pcLastBehaviourReport();
        // The request acted on the loaded reach: it stays for ever where the unit stands.
        EXPECT_EQ(reach->stcMove::bForever, 1) << compact;
        EXPECT_EQ(S->prFindCommand(COMMAND_REQUEST_INIT_REACH_STAY), nullptr);
        // The colocate request of the second group finds its colocate too.
        auto* colocate = dynamic_cast<cssCommandRequest*>(S->prFindCommand(COMMAND_REQUEST_INIT_COLOCATE));
        ASSERT_NE(colocate, nullptr);
        EXPECT_NE(colocate->prFindTargetCommand(S), nullptr);
    }
}

TEST_F(Requests, AnUnresolvedCommandReferenceEndsTheRequestWithAReport) {
    pGiveResourceOrder();
    const std::string data = Save(false);
    // The reach the request refers to is not in the stream any more.
    const std::string edited = std::regex_replace(data, std::regex(" Command_id: [0-9]+"), " Command_id: 2000000000",
                                                  std::regex_constants::format_first_only);
    ASSERT_NE(edited, data);
    ASSERT_TRUE(bLoad(edited, false)) << pcLastBehaviourReport();
    auto* request = dynamic_cast<cssCommandRequest*>(S->prFindCommand(COMMAND_REQUEST_INIT_REACH_STAY));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->prFindTargetCommand(S), nullptr);
    const int reports = iBehaviourReportCount();
    world.vTick();
    EXPECT_EQ(iBehaviourReportCount(), reports + 1);
    EXPECT_NE(std::string(pcLastBehaviourReport()).find("not in the unit's queue"), std::string::npos);
    EXPECT_EQ(S->prFindCommand(COMMAND_REQUEST_INIT_REACH_STAY), nullptr);
    auto* reach = dynamic_cast<cssCommandMove*>(S->prFindCommand(COMMAND_REACH));
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->stcMove::bForever, 0);
}

TEST_F(Requests, AFrameWaitEndsOnItsNthUpdateAndADoorWaitWhenTheDoorHasPlayed) {
    cssCommandWait frames(COMMAND_WAITON_FRAME, 3);
    EXPECT_FALSE(frames.bUpd(1.0f, S, 0));
    EXPECT_FALSE(frames.bUpd(1.0f, S, 0));
    EXPECT_TRUE(frames.bUpd(1.0f, S, 0));
    // The door animation request starts the door; the wait ends when it played.
    cssCommandRequest open(COMMAND_REQUEST_UVANIM, nullptr, 1, 1, carrier);
    EXPECT_TRUE(open.bUpd(1.0f, S, 0));
    BodyNode* node = carrier->pDoor->ppDoors[1];
    EXPECT_EQ(node->fx.iUVState, 27);
    EXPECT_EQ(node->fx.iDirection, 1);
    cssCommandWait door(COMMAND_WAITON_ALIAS, carrier, 1);
    EXPECT_FALSE(door.bUpd(1.0f, S, 0));
    node->fx.bFinished = 1;
    EXPECT_TRUE(door.bUpd(1.0f, S, 0));
}

// The explosions the bodies asked for, with the place and size of the body
// that went up.
struct BlastRecorder : RecordingEffects {
    struct Blast {
        D3DVECTOR at;
        float fRadius;
        int iOwner;
    };
    std::vector<Blast> blasts;
    void vSpawnExplosion(int definition, float size, cssBodyTransform* body) override {
        blasts.push_back({body->TranslationVector, body->fRadiusMax, body->iOwner});
        RecordingEffects::vSpawnExplosion(definition, size, body);
    }
};

TEST_F(Requests, AnEnemyForcingAHatchBlowsItUpWhileOtherDoorsOnlyOpen) {
    // Door 0 a cargo door ("ENRG01"), door 1 a hatch ("DOOI01"); the carrier
    // turned about, away from the origin, so the blast must follow its frame.
    cssBodyModel hatchModel = CarrierModel(CarrierSpecOf(1, 1, 2, 2, 1));
    cssShip* hatchCarrier = world.pAddShip(&hatchModel, &carrierType.type, 0, D3DVECTOR(300, 0, -2000),
                                           D3DVECTOR(300, 0, -2100));
    cssBodyDoor* hatchDoors = hatchCarrier->pDoor;
    ASSERT_NE(hatchDoors, nullptr);
    ASSERT_EQ(hatchDoors->iDoorCount, 2);
    ASSERT_EQ(hatchDoors->ppDoors[1]->name.substr(0, 4), "DOOI");
    cssShip* enemy = Fighter(D3DVECTOR(300, 0, -1500), 1);
    ASSERT_NE(enemy->iTeamId, hatchCarrier->iTeamId);
    struct Case {
        const char* what;
        cssShip* unit;
        int door;
        bool blast;
    } cases[] = {
        {"an enemy at the hatch", enemy, 1, true},
        {"its own side at the hatch", S, 1, false},
        {"an enemy at a cargo door", enemy, 0, false},
    };
    for (const Case& c : cases) {
        BlastRecorder recorder;
        const qel::Installed<BodyEffects>::Scope scope{&recorder};
        cssCommandRequest open(COMMAND_REQUEST_UVANIM, nullptr, 1, c.door, hatchCarrier);
        EXPECT_TRUE(open.bUpd(1.0f, c.unit, 0)) << c.what;
        // The door opens in every case.
        EXPECT_EQ(hatchDoors->ppDoors[static_cast<size_t>(c.door)]->fx.iUVState, 27) << c.what;
        ASSERT_EQ(recorder.blasts.size(), c.blast ? 1u : 0u) << c.what;
        if (!c.blast) continue;
        const BodyNode* node = hatchDoors->ppDoors[1];
        const D3DVECTOR expected = Glide_rToWorld(*hatchCarrier, (node->rMin + node->rMax) * 0.5f);
        EXPECT_LT(Magnitude(recorder.blasts[0].at - expected), 1e-3f) << c.what;
        EXPECT_GT(recorder.blasts[0].at.z, -2300.0f);
        EXPECT_FLOAT_EQ(recorder.blasts[0].fRadius, hatchDoors->pfDoorSize[1] / 3.0f);
        EXPECT_EQ(recorder.blasts[0].iOwner, enemy->iOwner);
    }
    world.vClear();
}

// A character told to join a formation boards instead: its linked craft is
// marked as holding it and called back to reattach, and the character
// leaves the world; without a craft it only leaves.
TEST_F(Requests, ABoardingCharacterCallsItsCraftBackAndLeaves) {
    auto* group = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 800), D3DVECTOR(0, 0, 900), {other}, 0);
    for (bool linked : {true, false}) {
        auto* character = new LinkedCharacter(&fighterModel, &fighterType.type, D3DVECTOR(0, 40, 500));
        cssShip* craft = Fighter(D3DVECTOR(0, 80, 500));
        ASSERT_NE(craft->pUnitDyn, nullptr);
        craft->pUnitDyn->fSpecial[0] = 0.0f;
        if (linked) character->craft = craft;
        cssCommandRequest board(COMMAND_REQUEST_MEMBERSHIP, group, 1, -1);
        EXPECT_TRUE(board.bUpd(1.0f, character, 0)) << linked;
        EXPECT_TRUE(character->bDestroyed) << linked;
        EXPECT_LT(group->iGetMemberIndex(character), 0) << linked;
        EXPECT_EQ(craft->pUnitDyn->fSpecial[0], linked ? 1.0f : 0.0f) << linked;
        EXPECT_EQ(craft->prFindMission(MISSION_REATTACH) != nullptr, linked) << linked;
    }
}

// An exit request waits while its carrier is gone (the unit stays inside
// rather than being let out of nothing); an undock request is done.
TEST_F(Requests, AnExitWaitsWhileItsCarrierIsGoneAndAnUndockEnds) {
    cssCommandRequest exit(COMMAND_REQUEST_EXIT_INTERIOR, A, 0, -1);
    cssCommandRequest undock(COMMAND_REQUEST_UNDOCK, A, 0, -1);
    A->bDestroy(false);
    for (int tick = 0; tick < 3; ++tick) EXPECT_FALSE(exit.bUpd(1.0f, S, 0)) << tick;
    EXPECT_TRUE(undock.bUpd(1.0f, S, 0));
}

TEST_F(Requests, ALeaveWaitsWhileTheUnitIsStillUnderConstruction) {
    auto* group = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 800), D3DVECTOR(0, 0, 900), {S}, 0);
    ASSERT_GE(group->iGetMemberIndex(S), 0);
    ASSERT_NE(S->pComputer, nullptr);
    S->pComputer->fUpgradeProgress = 0.5f;
    cssCommandRequest leave(COMMAND_REQUEST_MEMBERSHIP, group, 0, -1);
    EXPECT_FALSE(leave.bUpd(1.0f, S, 0));
    EXPECT_FALSE(leave.bUpd(1.0f, S, 0));
    EXPECT_GE(group->iGetMemberIndex(S), 0);
    S->pComputer->fUpgradeProgress = 1.0f;
    EXPECT_TRUE(leave.bUpd(1.0f, S, 0));
    EXPECT_LT(group->iGetMemberIndex(S), 0);
}

TEST_F(Requests, AFullRepairLoadsTheEmptyTorpedoTubesToo) {
    const cssScopedValue<int> wait(g_Settings.Bodies.repair_wait, 10);
    ArmedTypes armed;
    cssShip* D = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, D3DVECTOR(0, 0, -600),
                                D3DVECTOR(0, 0, -500));
    ASSERT_NE(D->pWeapon, nullptr);
    ASSERT_EQ(D->pWeapon->iTorpedoMounts, 1);
    const cssBodyWeapon& w = *D->pWeapon;
    BodyNode* tube = w.ppMounts[static_cast<size_t>(w.iMountCount - w.iMineMounts - w.iTorpedoMounts)];
    ASSERT_FALSE(D->frameStats.empty());
    const float full = D->pFrameRecord->Hull;
    struct Case {
        const char* what;
        float hull;
        bool tubeLoaded;
        int ticks;  // until the request is done
    } cases[] = {
        {"nothing to do", full, true, 1},
        {"only the tube empty", full, false, 1},
        {"a wreck with an empty tube", 0.0f, false, 10},
    };
    for (const Case& c : cases) {
        D->frameStats[0].Hull = c.hull;
        D->frameStats[0].iNumberOfMissiles = D->pFrameRecord->iNumberOfMissiles;
        tube->uDrawFlags = (tube->uDrawFlags & ~1u) | (c.tubeLoaded ? 1u : 0u);
        cssCommandRequest repair(COMMAND_REQUEST_REPAIR_FULL, nullptr, 0, 0, carrier);
        int ticks = 1;
        while (!repair.bUpd(1.0f, D, 0) && ticks < 100) ++ticks;
        EXPECT_EQ(ticks, c.ticks) << c.what;
        EXPECT_EQ(tube->uDrawFlags & 1u, 1u) << c.what;
        EXPECT_FLOAT_EQ(D->frameStats[0].Hull, full) << c.what;
    }
    world.vClear();
}

}  // namespace
