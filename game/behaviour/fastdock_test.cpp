// The fast follow glide (its path, its ends, a moving reference body, its
// saved block) and fast docking and undocking at a carrier with doors: the
// whole road in and out, the door slots it holds on the way, the mission
// queries and the saved blocks of the commands.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/behaviour/fastdock.h"
#include "game/behaviour/theftcommands.h"
#include "game/behaviour/request.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/simulation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/worldharness.h"

namespace {

std::string FastSaved(bool compact, const std::function<void(cssStream&)>& save) {
    cssStream out(1 << 14);
    out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    save(out);
    return sStreamWritten(out);
}

void vFastOpen(cssStream& in, bool compact, const std::string& data) {
    in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
}

bool bFinite(const D3DVECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct GlideWorld {
    WorldHarness world{2};
    TestUnitType type{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    cssShip* body = nullptr;
    cssShip* reference = nullptr;
    GlideWorld() {
        model.name = "glider";
        model.fRadius = 5.0f;
        reference = world.pAddShip(&model, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        body = world.pAddShip(&model, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    }
    ~GlideWorld() { world.vClear(); }
};

// --- The glide ----------------------------------------------------------------------------------

TEST(FastFollowGlide, APathWithoutLengthOrSpeedEndsAtOnce) {
    struct Case {
        const char* what;
        int count;
        D3DVECTOR point;
        float speed;
    };
    const Case cases[] = {
        {"every point on the start", 3, D3DVECTOR(0, 0, 0), 25.0f},
        {"no given point", 0, D3DVECTOR(0, 0, 0), 25.0f},
        {"speed 0", 2, D3DVECTOR(0, 0, 100), 0.0f},
        {"a negative speed", 2, D3DVECTOR(0, 0, 100), -1.0f},
    };
    for (const Case& c : cases) {
        GlideWorld w;
        const D3DVECTOR points[3] = {c.point, c.point, c.point};
        cssCommandFastFollow glide(w.body, w.reference, c.count, points, c.speed);
        EXPECT_TRUE(glide.bUpd(1.0f, w.body, 0)) << c.what;
        EXPECT_TRUE(std::isfinite(glide.progressDelta)) << c.what;
        EXPECT_TRUE(std::isfinite(glide.progress)) << c.what;
        EXPECT_TRUE(bFinite(w.body->TranslationVector)) << c.what;
        EXPECT_EQ(w.body->TranslationVector.z, 0.0f) << c.what;  // not moved
    }
}

TEST(FastFollowGlide, ItCoversThePathAtItsSpeedAndFollowsTheReference) {
    GlideWorld w;
    const D3DVECTOR points[2] = {D3DVECTOR(0, 0, 50), D3DVECTOR(0, 0, 100)};
    cssCommandFastFollow glide(w.body, w.reference, 2, points, 10.0f);
    int ticks = 0;
    while (!glide.bUpd(1.0f, w.body, 0) && ticks < 100) {
        ++ticks;
        EXPECT_TRUE(bFinite(w.body->TranslationVector));
        EXPECT_EQ(w.body->rTranslationSpeed.z, 0.0f);
    }
    EXPECT_EQ(ticks, 9);  // 100 units at 10 a tick: done on the tenth update
    EXPECT_GT(w.body->TranslationVector.z, 85.0f);
    EXPECT_LE(w.body->TranslationVector.z, 100.0f + 1e-3f);
    // The same progress maps to a new world point once the reference moves.
    D3DVECTOR before, after;
    ASSERT_TRUE(glide.bPointAt(0.5f, &before));
    w.reference->TranslationVector = D3DVECTOR(1000, 0, 0);
    ASSERT_TRUE(glide.bPointAt(0.5f, &after));
    EXPECT_NEAR(after.x - before.x, 1000.0f, 1e-3f);
    EXPECT_NEAR(after.z, before.z, 1e-3f);
}

TEST(FastFollowGlide, ALongPathIsCutAndTooManySavedMarkersAreRefused) {
    GlideWorld w;
    D3DVECTOR points[30];
    for (int i = 0; i < 30; ++i) points[i] = D3DVECTOR(0, 0, 10.0f * static_cast<float>(i + 1));
    cssCommandFastFollow glide(w.body, w.reference, 30, points, 5.0f);
    EXPECT_EQ(glide.numMarkers, cssCommandFastFollow::kMaxMarkers);
    for (const bool compact : {true, false}) {
        std::string data = FastSaved(compact, [&](cssStream& s) { glide.vSave(s); });
        cssCommandFastFollow loaded;
        cssStream in(16);
        vFastOpen(in, compact, data);
        loaded.vLoad(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        EXPECT_EQ(loaded.numMarkers, glide.numMarkers);
        EXPECT_EQ(loaded.srcBody.get(), w.body);
        EXPECT_EQ(loaded.dstBody.get(), w.reference);
        EXPECT_EQ(loaded.markers[23].z, glide.markers[23].z);
        EXPECT_EQ(FastSaved(compact, [&](cssStream& s) { loaded.vSave(s); }), data);
    }
    // A text block that claims 25 markers.
    std::string text = FastSaved(false, [&](cssStream& s) { glide.vSave(s); });
    const size_t at = text.find("numMarkers     : 24");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "numMarkers     : 25");
    text += "  markers[i] :  ( 1 , 2 , 3 ) \n";
    const int reports = iBehaviourReportCount();
    cssCommandFastFollow refused;
    cssStream in(16);
    vFastOpen(in, false, text);
    refused.vLoad(in);
    EXPECT_TRUE(in.bFailed());
    EXPECT_EQ(iBehaviourReportCount(), reports + 1);
    EXPECT_NE(std::string(pcLastBehaviourReport()).find("25 saved path markers"), std::string::npos);
}

// --- Fast docking -------------------------------------------------------------------------------

// Fast docking on from before the carrier is made until after it is gone.
struct FastDockOn {
    cssScopedValue<int> fastDock{g_Simulation.bFastDocking, 1};
};

// The shared carrier world of three doors and no parking; its capital ship
// flies a little faster than the other docking tests'.
struct FastDockWorld : FastDockOn, CarrierWorld {
    cssDockManager* bays = nullptr;

    explicit FastDockWorld(int carrierUnitType = CARRIER) : CarrierWorld(CarrierSpecOf(3, 0, 0, 0, 0), carrierUnitType) {
        capitalType.engine.fSpeed = 4.0f;
        bays = pBaysOf(carrier);
    }
    cssShip* Ship(TestUnitType& t, const D3DVECTOR& at) { return CarrierWorld::Ship(t, at, D3DVECTOR(-1, 0, 0)); }
    bool bReservationsEmpty() const {
        for (int d = 0; d < cssDockManager::kMaxDoors; ++d)
            for (int s = 0; s < cssDockManager::kDoorSlots; ++s)
                for (int c = 0; c < 2; ++c)
                    if (bays->pGetReservation(d, s, c)) return false;
        return true;
    }
    // Four fighters far off holding door 0's four small slots, so that the
    // next fighter to dock there is bound to the door's formation and waits.
    std::vector<cssShip*> HoldDoorZerosSmallSlots() {
        std::vector<cssShip*> holders;
        for (int i = 0; i < 4; ++i) {
            holders.push_back(Ship(fighterType, D3DVECTOR(-3000.0f, 0, 200.0f * static_cast<float>(i))));
            EXPECT_EQ(bays->iReserveDoorSlot(holders.back(), 0, 1), i);
        }
        return holders;
    }
    void vRelease(cssShip* holder) {
        bays->vReleaseDoorSlots(holder, 1);
        bays->vReleaseDoorSlots(holder, 0);
    }
};

TEST(FastDock, AFighterDocksThroughADoorAndLeavesAgain) {
    FastDockWorld w;
    ASSERT_NE(w.bays, nullptr);
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
    ASSERT_NE(f->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    auto* dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(f->prNoColDamage.get(), w.carrier);
    int seen = 0;  // the states passed, one bit each
    bool cancellableWhileGliding = true;
    for (int t = 0; t < 3000 && !w.bays->bIsDocked(f); ++t) {
        w.world.vTick();
        if (auto* c = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK))) {
            seen |= 1 << c->state;
            if (c->state == 4) cancellableWhileGliding = FastDock_bIsCancellable(*f->pGetMission(0));
            if (c->state == 3 || c->state == 4) {
                EXPECT_EQ(w.bays->pGetReservation(c->doorIndex, c->doorSlotIndex, 0), f);
            }
        }
    }
    ASSERT_TRUE(w.bays->bIsDocked(f));
    EXPECT_EQ(seen & 0x1e, 0x1e);  // approach, door formation, final approach, glide
    EXPECT_FALSE(cancellableWhileGliding);
    EXPECT_EQ(f->iDisplayFlag, 0);
    EXPECT_EQ(f->IsCollidable, 0);
    for (int t = 0; t < 5; ++t) w.world.vTick();
    EXPECT_EQ(f->prFindCommand(COMMAND_FAST_DOCK), nullptr);
    EXPECT_TRUE(w.bReservationsEmpty());
    EXPECT_EQ(f->prNoColDamage.get(), nullptr);

    // Out again.
    ASSERT_NE(f->prGiveMission(MISSION_FAST_UNDOCK, w.carrier, {}, cssTargetArg::Int(0)), nullptr);
    bool launched = false;
    for (int t = 0; t < 2000 && f->prFindCommand(COMMAND_FAST_UNDOCK); ++t) {
        w.world.vTick();
        if (f->iMissionCount() > 0 && f->pGetMission(0)->iType == MISSION_FAST_UNDOCK)
            launched = launched || FastDock_bIsLaunched(*f->pGetMission(0));
    }
    EXPECT_EQ(f->prFindCommand(COMMAND_FAST_UNDOCK), nullptr);
    EXPECT_TRUE(launched);
    EXPECT_FALSE(w.bays->bIsDocked(f));
    EXPECT_EQ(f->IsCollidable, 1);
    EXPECT_EQ(f->iDisplayFlag, 1);
    EXPECT_TRUE(w.bReservationsEmpty());
    // Outside the hull, in front of a door.
    EXPECT_GT(f->TranslationVector.x, w.carrierModel.fRadius * 0.3f);
}

// A fighter that finds every small slot of its door taken waits as a member
// of the door's docking formation: its belong mission runs in one group
// with its docking, so the docking still asks for a slot every tick. Once a
// slot is free it leaves the formation for its final approach and docks.
TEST(FastDock, AFighterWaitsInTheDoorsFormationUntilASlotIsFree) {
    FastDockWorld w;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
    // With three doors every fighter uses door 0: its four small slots are held.
    const std::vector<cssShip*> holders = w.HoldDoorZerosSmallSlots();
    ASSERT_FALSE(::testing::Test::HasFailure());
    cssFormation* formation = w.door->pGetDockFormation(0);
    ASSERT_NE(formation, nullptr);
    ASSERT_NE(f->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    // It joins (bound as a member, then homing on its slot) until its join ends.
    bool joining = false, joined = false;
    for (int t = 0; t < 3000 && !joined; ++t) {
        w.world.vTick();
        auto* dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
        ASSERT_NE(dock, nullptr);
        if (dock->pCommandJoin) {
            joining = true;
            EXPECT_EQ(dock->state, 2);
            EXPECT_EQ(formation->iJoiningCount, 1);
        }
        joined = joining && !dock->pCommandJoin;
    }
    EXPECT_TRUE(joining);
    ASSERT_GE(formation->iGetMemberIndex(f), 0);
    EXPECT_EQ(formation->iJoiningCount, 0);
    // The belong mission and the docking share the head's priority.
    const cssMission* belong = f->prFindMission(MISSION_BELONG);
    const cssMission* docking = f->prFindMission(MISSION_FAST_DOCK);
    ASSERT_NE(belong, nullptr);
    ASSERT_NE(docking, nullptr);
    EXPECT_EQ(belong->iPriority, docking->iPriority);
    EXPECT_EQ(f->pGetMission(0)->iPriority, docking->iPriority);
    for (int t = 0; t < 50; ++t) w.world.vTick();
    auto* dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->state, 2);
    EXPECT_EQ(dock->doorSlotIndex, -1);
    // A slot comes free: the fighter takes it on its next update.
    w.vRelease(holders[2]);
    w.world.vTick();
    dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->state, 3);
    EXPECT_EQ(dock->doorSlotIndex, 2);
    EXPECT_LT(formation->iGetMemberIndex(f), 0);
    EXPECT_EQ(f->prFindMission(MISSION_BELONG), nullptr);
    for (int t = 0; t < 3000 && !w.bays->bIsDocked(f); ++t) w.world.vTick();
    EXPECT_TRUE(w.bays->bIsDocked(f));
    EXPECT_EQ(formation->iMemberCount(), 0);
    EXPECT_EQ(formation->iJoiningCount, 0);
    for (cssShip* h : holders) w.vRelease(h);
}

// A fighter bound to the door's formation while it docks gets its belong
// mission right after the docking mission, ahead of a move it had queued
// behind; once its join has ended the belong mission runs with the docking,
// and the queued move still waits its turn.
TEST(FastDock, ADockersBelongMissionComesRightAfterItsDockingAheadOfWhatItQueuedBehind) {
    FastDockWorld w;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
    // Door 0's four small slots are held, so the fighter is bound and waits.
    const std::vector<cssShip*> holders = w.HoldDoorZerosSmallSlots();
    ASSERT_FALSE(::testing::Test::HasFailure());
    cssFormation* formation = w.door->pGetDockFormation(0);
    ASSERT_NE(formation, nullptr);
    cssBody* nav = w.world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 9000));
    ASSERT_NE(f->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    ASSERT_NE(f->prGiveMission(MISSION_REACHNAVPOINT, nav, nav, {}, 0), nullptr);  // queued behind
    ASSERT_EQ(f->iMissionCount(), 2);
    for (int t = 0; t < 3000 && formation->iGetMemberIndex(f) < 0; ++t) w.world.vTick();
    ASSERT_GE(formation->iGetMemberIndex(f), 0);
    // Bound at its first arrival, still joining under the docking mission.
    auto* dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    EXPECT_NE(dock->pCommandJoin, nullptr);
    cssMission* docking = f->prFindMission(MISSION_FAST_DOCK);
    cssMission* belong = formation->pGetMemberMission(f);
    cssMission* later = f->prFindMission(MISSION_REACHNAVPOINT);
    ASSERT_NE(docking, nullptr);
    ASSERT_NE(belong, nullptr);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(belong->iType, MISSION_BELONG);
    EXPECT_EQ(f->pGetMission(0), docking);
    EXPECT_EQ(belong->iPriority, docking->iPriority + 1);
    EXPECT_LT(belong->iPriority, later->iPriority);
    // The join ends: the belong mission joins the docking at the head.
    for (int t = 0; t < 3000 && dock->pCommandJoin; ++t) {
        w.world.vTick();
        dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
        ASSERT_NE(dock, nullptr);
    }
    ASSERT_EQ(dock->pCommandJoin, nullptr);
    EXPECT_EQ(dock->state, 2);
    EXPECT_EQ(f->pGetMission(0)->iPriority, docking->iPriority);
    EXPECT_EQ(belong->iPriority, docking->iPriority);
    EXPECT_LT(docking->iPriority, later->iPriority);
    EXPECT_EQ(f->prFindMission(MISSION_REACHNAVPOINT), later);
    for (cssShip* h : holders) w.vRelease(h);
}

// A group docks member by member: while door slots are free, one member a
// tick leaves the group with a fast dock of its own that starts at the final
// approach to the slot the group reserved for it; the group's own docking
// ends when the group is gone.
TEST(FastDock, AGroupDocksOneMemberATick) {
    FastDockWorld w;
    std::vector<cssBodyTransform*> crew;
    for (int i = 0; i < 3; ++i) crew.push_back(w.Ship(w.fighterType, D3DVECTOR(900, 0, 40.0f * static_cast<float>(i))));
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(900, 0, 40), D3DVECTOR(800, 0, 40), crew, 0);
    ASSERT_NE(group->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    std::vector<int> leftAt(crew.size(), -1);
    for (int t = 0; t < 3000; ++t) {
        w.world.vTick();
        for (size_t i = 0; i < crew.size(); ++i) {
            if (leftAt[i] >= 0 || group->bDestroyed || group->iGetMemberIndex(crew[i]) >= 0) continue;
            leftAt[i] = t;
            auto* own = dynamic_cast<cssCommandFastDock*>(crew[i]->prFindCommand(COMMAND_FAST_DOCK));
            ASSERT_NE(own, nullptr) << i;
            EXPECT_EQ(own->srcBody.get(), crew[i]);
            EXPECT_EQ(own->state, 3) << i;  // straight to the final approach
            EXPECT_GE(own->doorSlotIndex, 0) << i;
            EXPECT_LT(own->doorSlotIndex, 4) << i;
            EXPECT_EQ(w.bays->pGetReservation(own->doorIndex, own->doorSlotIndex, 1), crew[i]) << i;
        }
        bool all = true;
        for (cssBodyTransform* b : crew) all = all && w.bays->bIsDocked(b);
        if (all) break;
    }
    for (size_t i = 0; i < crew.size(); ++i) {
        EXPECT_TRUE(w.bays->bIsDocked(crew[i])) << i;
        ASSERT_GE(leftAt[i], 0) << i;
    }
    // One a tick, the last member first.
    EXPECT_EQ(leftAt[1], leftAt[2] + 1);
    EXPECT_EQ(leftAt[0], leftAt[1] + 1);
}

// A towing group docks whole: from its final approach until it is inside,
// it is colocated (its members held exactly on their places, taking its
// attitude); inside, it is released (members snapped to their places only).
TEST(FastDock, ATowingGroupIsColocatedFromItsFinalApproachUntilItIsIn) {
    FastDockWorld w;
    std::vector<cssBodyTransform*> crew;
    for (int i = 0; i < 2; ++i) crew.push_back(w.Ship(w.fighterType, D3DVECTOR(900, 0, 40.0f * static_cast<float>(i))));
    auto* group = new cssFormation(0, FORMATION_TOWING_LINE, D3DVECTOR(900, 0, 20), D3DVECTOR(800, 0, 20), crew, 0);
    group->iFormationUsage = 4;
    ASSERT_NE(group->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    auto* dock = dynamic_cast<cssCommandFastDock*>(group->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    auto kinds = [&](int32_t mission, int32_t command) {
        for (cssBodyTransform* m : crew) {
            const cssMission* belong = group->pGetMemberMission(m);
            const cssCommand* c = group->pGetBelongCommand(m);
            if (!belong || !c || belong->iType != mission || c->iType != command) return false;
        }
        return true;
    };
    bool colocated = false;
    for (int t = 0; t < 3000 && !w.bays->bIsDocked(group) && !w.bays->bIsDocked(crew[0]); ++t) {
        w.world.vTick();
        if (group->bDestroyed) break;
        const int state = dock->state;
        EXPECT_EQ(group->bColocate, state == 3 || state == 4 ? 1 : 0) << t << " " << state;
        if (group->bColocate) {
            colocated = true;
            EXPECT_TRUE(kinds(MISSION_BELONG_POSsnap_FACEsnap, COMMAND_ORBIT_POSsnap_FACEsnap)) << t;
        }
        if (state >= 5) break;
    }
    EXPECT_TRUE(colocated);
    ASSERT_FALSE(group->bDestroyed);
    EXPECT_EQ(group->bColocate, 0);
    EXPECT_TRUE(kinds(MISSION_BELONG_POSsnap_FACEno, COMMAND_ORBIT_POSsnap_FACEno));
}

// A docking that ends, however it ends, leaves the computer player's order
// records as if the body had never been called in: the body is no longer
// called to dock and the carrier no longer counts its support units.
TEST(FastDock, AnEndedDockingIsNoLongerCountedAsCalledIn) {
    FastDockWorld w;
    w.fighterType.type.iSU = 3;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
    ASSERT_NE(f->pComputer, nullptr);
    ASSERT_NE(w.carrier->pComputer, nullptr);
    f->pComputer->pAIOrder.reset(new stcAIOrder);
    w.carrier->pComputer->pAIOrder.reset(new stcAIOrder);
    f->pComputer->pAIOrder->bCalledToDock = 1;
    w.carrier->pComputer->pAIOrder->iToDock = 5;
    ASSERT_NE(f->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    for (int t = 0; t < 20; ++t) w.world.vTick();
    EXPECT_EQ(f->pComputer->pAIOrder->bCalledToDock, 1);
    EXPECT_EQ(w.carrier->pComputer->pAIOrder->iToDock, 5);
    // Broken off: the command goes with its mission.
    f->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 0);
    EXPECT_EQ(f->prFindCommand(COMMAND_FAST_DOCK), nullptr);
    EXPECT_EQ(f->pComputer->pAIOrder->bCalledToDock, 0);
    EXPECT_EQ(w.carrier->pComputer->pAIOrder->iToDock, 2);
    // A body that came of its own accord was never counted: it leaves the
    // count alone.
    cssShip* h = w.Ship(w.fighterType, D3DVECTOR(1550, 0, 0));
    h->pComputer->pAIOrder.reset(new stcAIOrder);
    ASSERT_NE(h->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    h->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 0);
    EXPECT_EQ(w.carrier->pComputer->pAIOrder->iToDock, 2);
    // A body without an order record of its own is taken as called and
    // leaves the carrier's count, which never goes below 0.
    cssShip* g = w.Ship(w.fighterType, D3DVECTOR(1600, 0, 0));
    g->pComputer->pAIOrder.reset();
    ASSERT_NE(g->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    g->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 0);
    EXPECT_EQ(w.carrier->pComputer->pAIOrder->iToDock, 0);
}

// What a body's order is given when its fast dock ends in the bays: a
// friendly carrier repairs it (a mining plant does not), troops in an enemy
// carrier take it, and an artifact is left there.
TEST(FastDock, ADockedBodyGetsItsFollowUps) {
    struct Case {
        const char* what;
        int carrierType;
        int bodyType;
        int owner;  // the carrier's owner is 0; every owner is a team of its own
        bool artifact;
        std::vector<int32_t> followUps;
    };
    const Case cases[] = {
        {"friendly fighter", CARRIER, LIGHT_FIGHTER, 0, false, {COMMAND_REQUEST_REPAIR_FULL}},
        {"fighter at a mining plant", 40, LIGHT_FIGHTER, 0, false, {}},
        {"enemy fighter", CARRIER, LIGHT_FIGHTER, 1, false, {}},
        {"enemy troops", CARRIER, TROOP_TRANSPORT, 1, false, {COMMAND_STEAL}},
        {"enemy troop pod", CARRIER, TROOP_TRANSPORT2_POD, 1, false, {COMMAND_STEAL}},
        {"friendly troops", CARRIER, TROOP_TRANSPORT, 0, false, {COMMAND_REQUEST_REPAIR_FULL}},
        {"artifact carrier", CARRIER, LIGHT_FIGHTER, 0, true, {COMMAND_REQUEST_REPAIR_FULL, COMMAND_DROP_OFF_ARTIFACT}},
        {"enemy artifact carrier", CARRIER, LIGHT_FIGHTER, 1, true, {COMMAND_DROP_OFF_ARTIFACT}},
    };
    for (const Case& c : cases) {
        FastDockWorld w(c.carrierType);
        TestUnitType type{SHIP_FIGHTER, c.bodyType, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
        cssShip* body = w.CarrierWorld::Ship(type, D3DVECTOR(600, 0, 0), D3DVECTOR(-1, 0, 0), c.owner);
        if (c.artifact) {
            ASSERT_NE(body->pUnitDyn, nullptr);
            // Technology type and size; the first value (a pod's commando
            // flag) stays unset.
            body->pUnitDyn->fSpecial[0] = -1.0f;
            body->pUnitDyn->fSpecial[1] = 3.0f;
            body->pUnitDyn->fSpecial[2] = 0.0f;
        }
        ASSERT_NE(body->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr) << c.what;
        auto* dock = dynamic_cast<cssCommandFastDock*>(body->prFindCommand(COMMAND_FAST_DOCK));
        ASSERT_NE(dock, nullptr) << c.what;
        dock->state = 5;
        cssOrder* order = dock->prFindOrder(body);
        ASSERT_NE(order, nullptr) << c.what;
        EXPECT_TRUE(dock->bUpd(1.0f, body, 0)) << c.what;
        std::vector<int32_t> added;
        for (const cssCommand& k : order->commands)
            if (&k != dock) {
                added.push_back(k.iType);
                EXPECT_EQ(k.iCommandOp, 2) << c.what;
            }
        EXPECT_EQ(added, c.followUps) << c.what;
        // Troops take the carrier itself, from no particular spot.
        if (const auto* steal = dynamic_cast<const cssCommandSteal*>(order->prFindCommand(COMMAND_STEAL))) {
            EXPECT_EQ(steal->prGetTarget(), w.carrier) << c.what;
            EXPECT_EQ(steal->iMarkerRef, -1) << c.what;
        }
        // A second end adds no second repair or theft.
        if (!c.artifact) {
            dock->bUpd(1.0f, body, 0);
            size_t again = 0;
            for (const cssCommand& k : order->commands) again += &k != dock ? 1 : 0;
            EXPECT_EQ(again, added.size()) << c.what;
        }
        w.world.vClear();
    }
}

// Leaving a carrier with interiors told to join its escort, a body ends in
// the outside parking the carrier keeps for it; without the flag, or with a
// place of its own to reach, it is free once out.
TEST(FastDock, AnUndockedBodyJoinsTheCarriersEscort) {
    struct Case {
        int32_t flags;
        bool reach;
        bool joins;
    } const cases[] = {{0x1, false, true}, {0x0, false, false}, {0x1, true, false}};
    for (const Case& c : cases) {
        FastDockOn on;
        CarrierWorld w(CarrierSpecOf(3, 0, 3, 3, 2));
        ASSERT_NE(w.carrier->pSubSystem, nullptr);
        cssShip* f = w.Ship(w.fighterType, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, -1));
        cssFormation* escort = w.carrier->pSubSystem->pGetExternalParking(f);
        ASSERT_NE(escort, nullptr);
        cssDockManager* bays = pBaysOf(w.carrier);
        ASSERT_NE(bays, nullptr);
        bays->vInsertBody(f);
        f->prGiveMission(MISSION_FAST_UNDOCK, w.carrier, {}, cssTargetArg::Int(c.flags));
        // A place to reach afterwards, queued behind the undocking.
        if (c.reach) f->iAddMission(new cssMission(MISSION_REACH, w.carrier, {}, {}, f));
        bool joining = false;
        for (int t = 0; t < 3000 && f->prFindCommand(COMMAND_FAST_UNDOCK); ++t) {
            w.world.vTick();
            if (auto* u = dynamic_cast<cssCommandFastUndock*>(f->prFindCommand(COMMAND_FAST_UNDOCK)); u && u->state == 3) {
                joining = true;
                EXPECT_EQ(escort->iJoiningCount, 1);
            }
        }
        EXPECT_EQ(f->prFindCommand(COMMAND_FAST_UNDOCK), nullptr) << c.flags << c.reach;
        EXPECT_EQ(joining, c.joins) << c.flags << c.reach;
        EXPECT_EQ(escort->iGetMemberIndex(f) >= 0, c.joins) << c.flags << c.reach;
        EXPECT_EQ(escort->iJoiningCount, 0);
        EXPECT_FALSE(bays->bIsDocked(f));
        w.world.vClear();
    }
}

// A fast docking can be broken off by a new order only until its final
// approach to the door slot; a fast undocking only once it is through the
// door and on its way to the escort.
TEST(FastDock, ANewOrderIsTakenOnlyBeforeTheFinalApproachAndAfterTheGlideOut) {
    FastDockWorld w;
    for (int32_t docking : {1, 0}) {
        const int last = docking ? 5 : 4;
        for (int state = 0; state <= last; ++state) {
            cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
            ASSERT_NE(docking ? f->prGiveMission(MISSION_FAST_DOCK, w.carrier)
                              : f->prGiveMission(MISSION_FAST_UNDOCK, w.carrier, {}, cssTargetArg::Int(0)),
                      nullptr);
            cssCommand* c = f->prFindCommand(docking ? COMMAND_FAST_DOCK : COMMAND_FAST_UNDOCK);
            ASSERT_NE(c, nullptr);
            if (docking)
                static_cast<cssCommandFastDock*>(c)->state = state;
            else
                static_cast<cssCommandFastUndock*>(c)->state = state;
            const bool takes = docking ? state < 3 : state > 2;
            EXPECT_EQ(f->bCanTakeOrder(MISSION_REACH), takes) << docking << " state " << state;
            // Refused, the order leaves the docking as it was.
            cssMission* given = f->prGiveMission(MISSION_REACH, w.carrier, w.carrier);
            EXPECT_EQ(given != nullptr, takes) << docking << " state " << state;
            EXPECT_EQ(f->prFindCommand(docking ? COMMAND_FAST_DOCK : COMMAND_FAST_UNDOCK) != nullptr, !takes)
                << docking << " state " << state;
            f->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 0);
        }
    }
}

// A body docked at a friendly carrier is repaired over the repair wait:
// each tick gives back the wait's share of its hull until it is whole.
TEST(FastDock, ADockedBodyIsRepairedToItsFullHull) {
    const cssScopedValue<int> wait(g_Settings.Bodies.repair_wait, 20);
    FastDockWorld w;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(600, 0, 0));
    ASSERT_NE(f->pFrameRecord, nullptr);
    ASSERT_FALSE(f->frameStats.empty());
    const float full = f->pFrameRecord->Hull;
    ASSERT_GT(full, 0.0f);
    f->frameStats[0].Hull = full * 0.5f;
    ASSERT_NE(f->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    // Docked, the body's order holds the repair request.
    for (int t = 0; t < 3000 && !f->prFindCommand(COMMAND_REQUEST_REPAIR_FULL); ++t) w.world.vTick();
    ASSERT_TRUE(w.bays->bIsDocked(f));
    auto* repair = dynamic_cast<cssCommandRequest*>(f->prFindCommand(COMMAND_REQUEST_REPAIR_FULL));
    ASSERT_NE(repair, nullptr);
    // Its count starts at the wait (it may have run once already).
    EXPECT_GE(repair->iSpecial, 19);
    int ticks = 20 - repair->iSpecial;
    while (f->prFindCommand(COMMAND_REQUEST_REPAIR_FULL) && ticks < 100) {
        w.world.vTick();
        ++ticks;
    }
    EXPECT_FLOAT_EQ(f->frameStats[0].Hull, full);
    // Half the hull at a twentieth a tick: ten ticks.
    EXPECT_EQ(ticks, 10);
}

TEST(FastDock, DestroyingTheCarrierEndsTheCommandAndFreesItsSlot) {
    FastDockWorld w;
    cssShip* c = w.Ship(w.capitalType, D3DVECTOR(400, 0, 0));
    c->prGiveMission(MISSION_FAST_DOCK, w.carrier);
    for (int t = 0; t < 3000; ++t) {
        w.world.vTick();
        auto* dock = dynamic_cast<cssCommandFastDock*>(c->prFindCommand(COMMAND_FAST_DOCK));
        if (dock && dock->state >= 3) break;
    }
    auto* dock = dynamic_cast<cssCommandFastDock*>(c->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->doorSlotIndex, 4);  // a capital ship's slot
    EXPECT_EQ(w.bays->pGetReservation(dock->doorIndex, 4, 1), c);
    cssDockManager* bays = w.bays;
    w.carrier->bDestroy(false);
    w.world.vTick();
    // Read while the destroyed carrier (and its bays) still exists: the
    // deletion pass of the next tick frees it.
    for (int d = 0; d < 3; ++d) EXPECT_EQ(bays->pGetReservation(d, 4, 1), nullptr);
    w.world.vTick();
    EXPECT_EQ(c->prFindCommand(COMMAND_FAST_DOCK), nullptr);
}

TEST(FastDock, FlagsThatNeedParkingFallBackAtACarrierWithout) {
    FastDockWorld w;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(600, 0, 0));
    for (int flags : {0, 1, 2}) {
        cssCommandFastDock dock(f, w.carrier, flags, nullptr);
        EXPECT_EQ(dock.flags, 0) << flags;
    }
    const FastDockLimits limits{3.0f, 0.5f};
    cssCommandFastDock limited(f, w.carrier, 0, &limits);
    EXPECT_EQ(limited.moveMaxSpecified, 1);
    EXPECT_EQ(limited.moveMax.fMaxSpeed, 3.0f);
}

// Appearing at a base's door point (flags 2), a fighter glides to the first
// free parking place and is taken in there; at a full base it glides to the
// point of place -1 of area -1 and is taken in without a place.
TEST(FastDock, AtABaseABodyGlidesToAFreePlaceOrToThePlaceBeforeTheFirst) {
    for (const bool full : {false, true}) {
        FastDockOn on;
        CarrierWorld w(CarrierSpecOf(1, 0, 1, 1, 7), 41);
        cssDockManager* bays = pBaysOf(w.carrier);
        ASSERT_NE(bays, nullptr);
        ASSERT_TRUE(bays->bHasParking());
        cssShip* holder = w.Ship(w.fighterType, D3DVECTOR(-3000, 0, 0), D3DVECTOR(0, 0, 1));
        if (full)
            for (auto& area : bays->parkedBodies)
                for (auto& place : area) place.vSet(holder);
        cssShip* f = w.Ship(w.fighterType, D3DVECTOR(2000, 0, 0), D3DVECTOR(0, 0, 1));
        auto* dock = new cssCommandFastDock(f, w.carrier, 2, nullptr);
        ASSERT_EQ(dock->flags, 2);
        EXPECT_FALSE(dock->bUpd(1.0f, f, 0));
        ASSERT_EQ(dock->state, 4);
        // Placed at the door point first.
        const D3DVECTOR door = Glide_rToWorld(*w.carrier, bays->rDoorPoint);
        EXPECT_LT(Magnitude(f->TranslationVector - door), 1e-3f) << full;
        for (int t = 0; t < 2000 && dock->state == 4; ++t) EXPECT_FALSE(dock->bUpd(1.0f, f, 0));
        ASSERT_EQ(dock->state, 5) << full;
        EXPECT_TRUE(bays->bIsDocked(f)) << full;
        int area = -1, place = -1;
        EXPECT_EQ(bays->bFindParkingPlace(f, &area, &place), !full) << full;
        const D3DVECTOR goal = Glide_rToWorld(*w.carrier, bays->rGetParkingPlacePoint(full ? -1 : 0, full ? -1 : 0));
        EXPECT_LT(Magnitude(f->TranslationVector - goal), 26.0f) << full;  // within one step of 25
        delete dock;
        w.world.vClear();
    }
}

TEST(FastDock, TheCommandsSaveAndLoadInBothForms) {
    FastDockWorld w;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
    f->prGiveMission(MISSION_FAST_DOCK, w.carrier);
    for (int t = 0; t < 3000; ++t) {
        w.world.vTick();
        auto* dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
        if (!dock || dock->state == 4) break;
    }
    auto* dock = dynamic_cast<cssCommandFastDock*>(f->prFindCommand(COMMAND_FAST_DOCK));
    ASSERT_NE(dock, nullptr);
    ASSERT_EQ(dock->state, 4);
    for (const bool compact : {true, false}) {
        const std::string data = FastSaved(compact, [&](cssStream& s) { dock->vSave(s); });
        cssCommandFastDock loaded(COMMAND_FAST_DOCK, 0, 0);
        cssStream in(16);
        vFastOpen(in, compact, data);
        loaded.vLoad(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        EXPECT_EQ(loaded.state, 4);
        EXPECT_EQ(loaded.doorIndex, dock->doorIndex);
        EXPECT_EQ(loaded.doorSlotIndex, dock->doorSlotIndex);
        ASSERT_NE(loaded.pCommandFollow, nullptr);
        EXPECT_EQ(loaded.pCommandFollow->numMarkers, dock->pCommandFollow->numMarkers);
        EXPECT_EQ(FastSaved(compact, [&](cssStream& s) { loaded.vSave(s); }), data);
        // The copy must not give the real command's slot back when it goes.
        loaded.doorIndex = loaded.doorSlotIndex = -1;
        loaded.srcBody.vSet(nullptr);
    }
    // A version-1 block has no flags: they read as 0.
    std::string v1 = FastSaved(false, [&](cssStream& s) { dock->vSave(s); });
    v1.replace(0, 1, "1");
    const size_t at = v1.find("  flags               : 0\n");
    ASSERT_NE(at, std::string::npos);
    v1.erase(at, std::string("  flags               : 0\n").size());
    cssCommandFastDock old(COMMAND_FAST_DOCK, 0, 0);
    cssStream in(16);
    vFastOpen(in, false, v1);
    old.vLoad(in);
    EXPECT_FALSE(in.bFailed());
    EXPECT_EQ(old.flags, 0);
    EXPECT_EQ(old.state, 4);
    old.doorIndex = old.doorSlotIndex = -1;
}

TEST(FastDock, AnUndockGlidingOutSavesAndLoadsInBothForms) {
    FastDockWorld w;
    cssShip* f = w.Ship(w.fighterType, D3DVECTOR(1500, 0, 0));
    w.bays->vInsertBody(f);
    f->prGiveMission(MISSION_FAST_UNDOCK, w.carrier, {}, cssTargetArg::Int(0x1));
    cssCommandFastUndock* undock = nullptr;
    for (int t = 0; t < 50; ++t) {
        w.world.vTick();
        undock = dynamic_cast<cssCommandFastUndock*>(f->prFindCommand(COMMAND_FAST_UNDOCK));
        if (!undock || undock->state == 2) break;
    }
    ASSERT_NE(undock, nullptr);
    ASSERT_EQ(undock->state, 2);
    ASSERT_NE(undock->pCommandFollow, nullptr);
    for (const bool compact : {true, false}) {
        const std::string data = FastSaved(compact, [&](cssStream& s) { undock->vSave(s); });
        cssCommandFastUndock loaded(COMMAND_FAST_UNDOCK, 0, 0);
        cssStream in(16);
        vFastOpen(in, compact, data);
        loaded.vLoad(in);
        ASSERT_FALSE(in.bFailed()) << compact;
        EXPECT_EQ(loaded.state, 2);
        EXPECT_EQ(loaded.flags, 0x1);
        EXPECT_EQ(loaded.doorSlotIndex, undock->doorSlotIndex);
        ASSERT_NE(loaded.pCommandFollow, nullptr) << compact;
        EXPECT_EQ(loaded.pCommandFollow->numMarkers, undock->pCommandFollow->numMarkers);
        EXPECT_EQ(loaded.pCommandFollow->progress, undock->pCommandFollow->progress);
        EXPECT_EQ(FastSaved(compact, [&](cssStream& s) { loaded.vSave(s); }), data);
        // The copy must not give the real command's slot or docking entries back when it goes.
        loaded.doorIndex = loaded.doorSlotIndex = -1;
        loaded.undockBody.vSet(nullptr);
        loaded.carrierBody.vSet(nullptr);
    }
}

}  // namespace
