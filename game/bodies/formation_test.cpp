// Formations: the catalogue of shapes and its custom rows, the ring rule, the
// layout of members on slots, closing the gap after a removal, the fixed
// formation's slots, dissolving, the saved records; and the nav point's use
// count, rally flag, riding and record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/behaviour/belong.h"
#include "game/behaviour/joinformation.h"
#include "game/bodies/aireactions.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/satellite.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/ship.h"
#include "game/bodies/simulation.h"
#include "game/bodies/targeting.h"
#include "game/bodies/turret.h"
#include "game/bodies/defences.h"
#include "game/bodies/doors.h"
#include "game/bodies/weapons.h"
#include "game/bodies/worldpause.h"
#include "game/foundation/host.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
#include "game/foundation/vecmath.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/scene/motion/missionservices.h"
#include "game/scene/camera.h"
#include "game/tables/combat.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/carrierworld.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"

namespace {

cssBodyModel Plain(float radius, const char* name = "ship") {
    cssBodyModel m;
    m.name = name;
    m.fRadius = radius;
    return m;
}

// Ships of one player and a formation made of them.
struct Group {
    WorldHarness world{2};
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssBodyModel model = Plain(10.0f);
    std::vector<cssBodyTransform*> ships;

    Group() { vCreateFormationDefinitions(); }
    ~Group() { world.vClear(); }
    void vAdd(int n, float spread = 100.0f) {
        for (int i = 0; i < n; ++i) {
            const D3DVECTOR at(spread * static_cast<float>(i), 0.0f, 0.0f);
            ships.push_back(world.pAddShip(&model, &type.type, 0, at, at + D3DVECTOR(0, 0, 1)));
        }
    }
    cssFormation* pMake(int shape, int n) {
        vAdd(n);
        return new cssFormation(0, shape, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), ships, 0);
    }
};

std::string sText(const cssStream& s) { return sStreamWritten(s); }

// Catches the fatal-error reports (the game goes on after them).
struct Reports : FoundationHost {
    std::vector<std::string> seen;
    DebugSwitches switches;
    qel::Installed<DebugSwitches>::Scope switchScope{&switches};
    qel::Installed<FoundationHost>::Scope hostScope{this};
    Reports() { switches.error_on = 1; }
    void vFatalShutdown(const char* report, bool before) override {
        if (before) seen.emplace_back(report);
    }
};

// --- Definitions ------------------------------------------------------------------------------------

TEST(FormationDefinitions, ListRunsFromTheSecondCustomRowDownToNone) {
    vCreateFormationDefinitions();
    const std::vector<stcFormation>& list = FormationDefinitions();
    ASSERT_EQ(list.size(), 31u);
    EXPECT_EQ(list.front().iFormation, FORMATION_CUSTOM2);
    EXPECT_EQ(list.front().pcName, "FORMATION_CUSTOM2");
    EXPECT_EQ(list.back().iFormation, FORMATION_NONE);
    EXPECT_EQ(FormationDefinition(FORMATION_ARROW).iSlots, 4);
    EXPECT_EQ(FormationDefinition(FORMATION_ESCORT).iSlots, 19);
    // Every static row has more slots than specials.
    for (const stcFormation& f : list) EXPECT_GT(f.iSlots, f.iSpecials) << f.pcName;
    EXPECT_EQ(iClampFormationId(31), FORMATION_NONE);
    EXPECT_EQ(iClampFormationId(-1), FORMATION_CUSTOM2);
}

TEST(FormationDefinitions, RingRuleUsesSpecialsOnceAndRepeatsTheRest) {
    struct Case {
        int shape, members;
        std::vector<int> slots;
    } cases[] = {
        {FORMATION_ARROW, 7, {0, 1, 2, 3, 1, 2, 3}},
        {FORMATION_TOWING_LINE, 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 4, 5}},
        {FORMATION_X, 6, {0, 1, 2, 3, 0, 1}},
        {FORMATION_LINE_CENTERED, 6, {0, 1, 2, 1, 2, 1}},
    };
    for (const Case& c : cases) {
        const stcFormation& def = FormationDefinition(c.shape);
        for (int i = 0; i < c.members; ++i)
            EXPECT_EQ(iFormationSlotOf(i, def.iSlots, def.iSpecials), c.slots[static_cast<size_t>(i)])
                << def.pcName << " member " << i;
    }
    // On the arrow the member at index 4 stands one ring out from the one at 1.
    EXPECT_EQ(iFormationRingOf(1, 4, 1), 1);
    EXPECT_EQ(iFormationRingOf(4, 4, 1), 2);
    EXPECT_EQ(iFormationRingOf(7, 4, 1), 3);
}

TEST(FormationDefinitions, CustomRowsAreWrittenReadAndCheckedByTheHeaderForm) {
    D3DVECTOR v[kCustomFormationSlots] = {};
    for (int i = 0; i < kCustomFormationSlots; ++i) v[i] = D3DVECTOR(static_cast<float>(i), 1.0f, -2.0f);
    ASSERT_TRUE(bSetCustomFormation(FORMATION_CUSTOM1, v, 5, 2));
    cssStream out(1 << 12);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    vWriteCustomFormation(out, FORMATION_CUSTOM1);
    const std::string written = sText(out);
    EXPECT_EQ(written.rfind("Formation One: ", 0), 0u) << written;

    // A row whose specials fill all its slots is refused with a message and
    // the row stays as it was; a sound row is taken.
    struct Case {
        int count, specials;
        bool taken;
    } cases[] = {{5, 5, false}, {12, 12, false}, {0, 0, false}, {13, 1, false}, {5, 6, false}, {3, 2, true}};
    for (const Case& c : cases) {
        std::string error;
        const bool taken = bSetCustomFormation(FORMATION_CUSTOM2, v, c.count, c.specials, &error);
        EXPECT_EQ(taken, c.taken) << c.count << "/" << c.specials;
        if (!c.taken) {
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    EXPECT_FALSE(bSetCustomFormation(FORMATION_CUSTOM2, v, 4, 4, &error));
    EXPECT_NE(error.find("more slots than specials"), std::string::npos) << error;

    // The written row read back into the second custom row's place of a
    // header (the label names the row, so it is read back as row one).
    vResetCustomFormations();
    cssStream in(16);
    in.bOpenBuffer(0, written.data(), written.size(), STREAM_SEPARATORS);
    ASSERT_TRUE(bReadCustomFormation(in, FORMATION_CUSTOM1, &error)) << error;
    vCreateFormationDefinitions();
    const stcFormation& def = FormationDefinition(FORMATION_CUSTOM1);
    EXPECT_EQ(def.iSlots, 5);
    EXPECT_EQ(def.iSpecials, 2);
    EXPECT_FLOAT_EQ(def.prSlots[3].x, 3.0f);

    // Refused rows in a header, written by the header's writer: the message,
    // and the row unchanged. Both stream forms.
    struct Refused {
        int count, specials;
        const char* why;
    } refused[] = {{5, 5, "more slots than specials"}, {12, 12, "more slots than specials"},
                   {0, 0, "1 to 12 slots"},           {4, 7, "up to its slot count"}};
    for (const Refused& r : refused)
        for (int form : {0, static_cast<int>(STREAM_COMPACT)}) {
            cssStream badOut(1 << 12);
            badOut.bOpen(form, nullptr, STREAM_SEPARATORS);
            vWriteCustomFormationRow(badOut, FORMATION_CUSTOM1, v, r.count, r.specials);
            const std::string bad = sText(badOut);
            cssStream badIn(16);
            badIn.bOpenBuffer(form, bad.data(), bad.size(), STREAM_SEPARATORS);
            error.clear();
            EXPECT_FALSE(bReadCustomFormation(badIn, FORMATION_CUSTOM1, &error)) << r.count << "/" << r.specials;
            EXPECT_NE(error.find(r.why), std::string::npos) << error;
            EXPECT_EQ(FormationTable()[FORMATION_CUSTOM1].slots.size(), 5u);
            EXPECT_EQ(FormationTable()[FORMATION_CUSTOM1].iSpecials, 2);
        }
    // A sound row written the same way is taken in both forms.
    for (int form : {0, static_cast<int>(STREAM_COMPACT)}) {
        cssStream goodOut(1 << 12);
        goodOut.bOpen(form, nullptr, STREAM_SEPARATORS);
        vWriteCustomFormationRow(goodOut, FORMATION_CUSTOM2, v, 7, 3);
        const std::string good = sText(goodOut);
        cssStream goodIn(16);
        goodIn.bOpenBuffer(form, good.data(), good.size(), STREAM_SEPARATORS);
        ASSERT_TRUE(bReadCustomFormation(goodIn, FORMATION_CUSTOM2, &error)) << error;
        EXPECT_EQ(FormationTable()[FORMATION_CUSTOM2].slots.size(), 7u);
        EXPECT_EQ(FormationTable()[FORMATION_CUSTOM2].iSpecials, 3);
    }
    vResetCustomFormations();
    vCreateFormationDefinitions();
}

// --- Layout ------------------------------------------------------------------------------------------

TEST(FormationLayout, ArrowOfSevenEqualMembersStandsOnTwoRings) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 7);
    ASSERT_EQ(f->iMemberCount(), 7);
    const float expected[] = {40, 40, 40, 40, 80, 80, 80};
    for (int i = 0; i < 7; ++i) {
        cssSlotKeeper* k = f->pGetSlotKeeper(f->pGetMember(i));
        ASSERT_NE(k, nullptr) << i;
        EXPECT_FLOAT_EQ(k->Slot().fDistance, expected[i]) << i;
    }
    // Member 0 leads along +Z; member 4 shares member 1's direction.
    const D3DVECTOR lead = f->pGetSlotKeeper(f->pGetMember(0))->Slot().rOffset();
    EXPECT_NEAR(lead.z, 40.0f, 1e-3f);
    EXPECT_NEAR(lead.x, 0.0f, 1e-4f);
    D3DVECTOR a = f->pGetSlotKeeper(f->pGetMember(1))->Slot().rOffset();
    D3DVECTOR b = f->pGetSlotKeeper(f->pGetMember(4))->Slot().rOffset();
    fNormalize(a);
    fNormalize(b);
    EXPECT_NEAR(Magnitude(a - b), 0.0f, 1e-4f);
    // The slot vector (0, 0.707, -0.707) points up and back.
    EXPECT_NEAR(a.y, 0.70710677f, 1e-3f);
    EXPECT_NEAR(a.z, -0.70710677f, 1e-3f);
    // The size covers the outer ring.
    EXPECT_FLOAT_EQ(f->fRadiusMax, 90.0f);
}

TEST(FormationLayout, ZeroSlotsSitAtTheCentreUntilTheRingRepeats) {
    Group g;
    D3DVECTOR zero[kCustomFormationSlots] = {};
    ASSERT_TRUE(bSetCustomFormation(FORMATION_CUSTOM1, zero, 12, 0));
    vCreateFormationDefinitions();
    cssFormation* f = g.pMake(FORMATION_CUSTOM1, 13);
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(f->fGetSlotDistance(f->pGetMember(i)), 0.0f) << i;
    // The thirteenth stands fRadiusFactor x (its radius + member 0's) along +Z.
    const D3DVECTOR o = f->pGetSlotKeeper(f->pGetMember(12))->Slot().rOffset();
    EXPECT_NEAR(o.z, 40.0f, 1e-3f);
    EXPECT_NEAR(o.x, 0.0f, 1e-4f);
    vResetCustomFormations();
    vCreateFormationDefinitions();
}

TEST(FormationLayout, RemovingMemberTwoOfTenOnTheArrowClosesTheRingsInwards) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 10);
    std::vector<cssBodyTransform*> m = g.ships;
    ASSERT_TRUE(f->bRemoveMember(m[2]));
    const std::vector<cssBodyTransform*> expected = {m[0], m[1], m[5], m[3], m[4], m[8], m[6], m[7], m[9]};
    EXPECT_EQ(f->pGetMembers(), expected);
    // The removed body holds no belong mission and no back-reference.
    EXPECT_EQ(f->pGetMemberMission(m[2]), nullptr);
    EXPECT_EQ(m[2]->pGetParent(), nullptr);
    // Removing the last member keeps the order of the rest.
    ASSERT_TRUE(f->bRemoveMember(m[9]));
    const std::vector<cssBodyTransform*> rest = {m[0], m[1], m[5], m[3], m[4], m[8], m[6], m[7]};
    EXPECT_EQ(f->pGetMembers(), rest);
    EXPECT_FALSE(f->bRemoveMember(m[2]));
    EXPECT_EQ(f->pGetMember(-1), nullptr);
    EXPECT_EQ(f->pGetMember(f->iMemberCount()), nullptr);
}

TEST(FormationLayout, ShapeIdsOutsideTheTableWrapAround) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 2);
    f->vSetFormationById(31, 1);
    EXPECT_EQ(f->iFormation, FORMATION_NONE);
    f->vSetFormationById(-1, 1);
    EXPECT_EQ(f->iFormation, FORMATION_CUSTOM2);
}

TEST(FormationBody, ABodyAddedTwiceIsReportedAndStandsTwice) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 2);
    Reports reports;
    EXPECT_TRUE(f->bAddMember(g.ships[0]));
    ASSERT_EQ(reports.seen.size(), 1u);
    EXPECT_NE(reports.seen[0].find("cssFormation::bAddMember: Body already member of formation"), std::string::npos);
    EXPECT_EQ(f->iMemberCount(), 3);
    EXPECT_EQ(f->pGetMember(2), g.ships[0]);
}

TEST(FormationBody, AFormationNeverJoinsItselfItsParentsOrItsOwnMembers) {
    // Each case builds a chain of formations and tries one add or join that
    // would close it on itself: it is reported and refused, and nothing of
    // either formation changes (the chain stays open, so laying out ends).
    enum Try { AddParent, AddSelf, AddGrandParent, JoinParent, JoinGrandParent };
    for (const Try t : {AddParent, AddSelf, AddGrandParent, JoinParent, JoinGrandParent}) {
        Group g;
        g.vAdd(2);
        auto* a = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {g.ships[0]}, 0);
        auto* b = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {g.ships[1]}, 0);
        auto* c = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
        ASSERT_TRUE(a->bAddMember(b));  // a holds b
        ASSERT_TRUE(c->bAddMember(a));  // c holds a
        Reports reports;
        bool added = false;
        switch (t) {
            case AddParent: added = b->bAddMember(a); break;
            case AddSelf: added = b->bAddMember(b); break;
            case AddGrandParent: added = b->bAddMember(c); break;
            case JoinParent: b->vTakeJoiner(a); break;
            case JoinGrandParent: b->vTakeJoiner(c); break;
        }
        EXPECT_FALSE(added) << t;
        ASSERT_EQ(reports.seen.size(), 1u) << t;
        EXPECT_NE(reports.seen[0].find("cannot join itself or one of its own members"), std::string::npos) << t;
        EXPECT_EQ(b->iMemberCount(), 1) << t;
        EXPECT_TRUE(b->gathering.empty()) << t;
        EXPECT_EQ(a->pGetParent(), c) << t;
        EXPECT_EQ(b->pGetParent(), a) << t;
        EXPECT_EQ(c->pGetParent(), nullptr) << t;
        // A body that closes no loop still joins.
        EXPECT_FALSE(b->bClosesLoop(g.ships[0])) << t;
    }
}

TEST(FormationBody, AMemberOrJoinerGivenAMissionOfItsOwnLeavesTheFormation) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 4);
    cssBodyTransform* joiner = g.world.pAddShip(&g.model, &g.type.type, 0, {0, 0, 900}, {0, 0, 1000});
    f->vTakeJoiner(joiner);
    ASSERT_EQ(joiner->pGetParent(), f);
    cssBodyTransform* target = g.ships[3];
    // Replacing the queue, or adding behind a head that is the belong
    // mission: either way the body leaves first.
    const struct {
        cssBodyTransform* body;
        int32_t type;
        int replace;
    } cases[] = {{g.ships[0], MISSION_FREE, 1}, {g.ships[1], MISSION_REACH, 0}, {joiner, MISSION_REACH, 1}};
    for (const auto& c : cases) {
        ASSERT_NE(c.body->prGiveMission(c.type, target, target, {}, c.replace), nullptr);
        EXPECT_EQ(f->iGetMemberIndex(c.body), -1) << c.type;
        EXPECT_EQ(f->pGetMemberMission(c.body), nullptr) << c.type;
        EXPECT_EQ(c.body->pGetParent(), nullptr) << c.type;
        EXPECT_EQ(std::count(f->gathering.begin(), f->gathering.end(), c.body), 0) << c.type;
        EXPECT_EQ(c.body->pGetMission(0)->iType, c.type) << c.type;
    }
    EXPECT_EQ(f->iMemberCount(), 2);
    // While the rule is off (a group re-forming its members) a member stays.
    Bodies_QueueServices().bDetachOnNewMission = 0;
    g.ships[2]->prGiveMission(MISSION_REACH, target, target, {}, 1);
    Bodies_QueueServices().bDetachOnNewMission = 1;
    EXPECT_GE(f->iGetMemberIndex(g.ships[2]), 0);
    EXPECT_EQ(g.ships[2]->pGetParent(), f);
}

// The mission queue's questions about a body get the body's own answers
// whatever it was asked of before: ships in and out of a formation, the
// formation, a nav point, a turret level and a camera (neither a body),
// asked in turn, more kinds than it keeps in mind at once.
TEST(FormationBody, TheQueueAnswersForABodyWhateverItWasAskedOfBefore) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 3);
    g.vAdd(1);
    cssBodyTransform* alone = g.ships.back();
    cssBodyModel navModel = Plain(5.0f, "nav");
    auto* nav = new cssNavPoint(0, &navModel, nullptr, 0, D3DVECTOR(0, 0, 50), D3DVECTOR(0, 0, 1));
    cssTurretLevel turret(nullptr, 0, 0);
    cssCamera camera;
    BodyQueueServices& queue = Bodies_QueueServices();
    const std::vector<cssTransformAI*> asked = {g.ships[0], f, &turret, nav, &camera, alone, g.ships[1], &turret,
                                                f,          &camera, nav, g.ships[2]};
    for (int round = 0; round < 3; ++round)
        for (cssTransformAI* object : asked) {
            cssBodyTransform* body = dynamic_cast<cssBodyTransform*>(object);
            SCOPED_TRACE(body ? body->acName : "not a body");
            EXPECT_EQ(queue.prUpdatingFormation(*object), body ? body->prUpdatingFormation() : nullptr);
            EXPECT_EQ(queue.bIsFirstMember(*f, object), f->bIsFirstMember(object));
            EXPECT_EQ(queue.bIsFirstMember(*object, g.ships[0]), body && body->bIsFirstMember(g.ships[0]));
        }
    EXPECT_EQ(queue.prUpdatingFormation(*g.ships[0]), f);
    EXPECT_EQ(queue.prUpdatingFormation(*alone), nullptr);
}

TEST(FormationBody, AnEmptyFormationHasItsDefaultSizeAndSpeeds) {
    Group g;
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
    EXPECT_FLOAT_EQ(f->ScaleVector.x, 50.0f);
    EXPECT_FLOAT_EQ(f->fTranslationSpeedMax, 0.75f * 321.987f);
    EXPECT_FLOAT_EQ(f->fTranslationAccelMax, 0.75f * 1.05f);
    EXPECT_LE(f->fRotationSpeedMax, 0.2617994f);
    // An armed hostile near: the alert factors replace the cruise factors.
    f->bEnemyNear = 1;
    f->vUpdateSpeeds();
    EXPECT_FLOAT_EQ(f->fTranslationSpeedMax, 0.35f * 321.987f);
    EXPECT_FLOAT_EQ(f->fTranslationAccelMax, 0.5f * 1.05f);
    // A formation without binded shield shares no damage.
    EXPECT_FALSE(f->bSpreadDamage(10.0f, nullptr));
}

TEST(FormationBody, MembersSlowTheFormationToWhatTheSlowestCanFollow) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 3);
    float slowest = 1e9f;
    for (cssBodyTransform* s : g.ships) slowest = std::min(slowest, s->fTranslationSpeedMax);
    EXPECT_FLOAT_EQ(f->fTranslationSpeedMax, slowest * 0.75f);
    EXPECT_EQ(g.ships[0]->pGetParent(), f);
    cssMission* m = nullptr;
    EXPECT_EQ(g.ships[1]->prGetParent(0, -1, &m, nullptr, nullptr), f);
    EXPECT_EQ(m, f->pGetMemberMission(static_cast<cssBodyTransform*>(g.ships[1])));
}

TEST(FormationBody, AMembersBelongMissionOrderAndCommandAreFoundAsOneChain) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 2);
    g.vAdd(1);
    cssBodyTransform* member = g.ships[1];
    cssMission* mission = f->pGetMemberMission(member);
    cssOrder* order = f->pGetMemberOrder(member);
    cssCommand* command = f->pGetBelongCommand(member);
    ASSERT_NE(mission, nullptr);
    ASSERT_NE(order, nullptr);
    ASSERT_NE(command, nullptr);
    // The order is the mission's, the command the order's, and the parent
    // query through the belong missions finds the same pair.
    bool orderInMission = false, commandInOrder = false;
    for (const cssOrder& o : mission->orders) orderInMission = orderInMission || &o == order;
    for (const cssCommand& c : order->commands) commandInOrder = commandInOrder || &c == command;
    EXPECT_TRUE(orderInMission);
    EXPECT_TRUE(commandInOrder);
    cssOrder* parentOrder = nullptr;
    cssCommand* parentCommand = nullptr;
    EXPECT_EQ(member->prGetParent(0, -1, nullptr, &parentOrder, &parentCommand), f);
    EXPECT_EQ(parentOrder, order);
    EXPECT_EQ(parentCommand, command);
    // A body of no formation has none of them.
    cssBodyTransform* stranger = g.ships[2];
    EXPECT_EQ(f->pGetMemberMission(stranger), nullptr);
    EXPECT_EQ(f->pGetMemberOrder(stranger), nullptr);
    EXPECT_EQ(f->pGetBelongCommand(stranger), nullptr);
}

TEST(FormationBehaviour, AnIdleFormationOfOneDissolvesAndOfTwoDoesNot) {
    for (int n : {1, 2}) {
        Group g;
        cssFormation* f = g.pMake(FORMATION_ARROW, n);
        g.world.vTick();
        EXPECT_EQ(f->bDestroyed, n == 1) << n;
        if (n == 1) {
            EXPECT_EQ(g.ships[0]->pGetParent(), nullptr);
            EXPECT_EQ(g.ships[0]->prFindMission(MISSION_BELONG), nullptr);
        }
    }
}

TEST(FormationBehaviour, AnIdleFormationOfOneWaitsToDissolveWhileDeletionIsSuspended) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 1);
    bScenarioLoading = true;
    g.world.vTick();
    bScenarioLoading = false;
    EXPECT_FALSE(f->bDestroyed);
    EXPECT_EQ(g.ships[0]->pGetParent(), f);
    // Once deletion runs again the lone member is let go.
    g.world.vTick();
    EXPECT_TRUE(f->bDestroyed);
    EXPECT_EQ(g.ships[0]->pGetParent(), nullptr);
}

TEST(FormationBehaviour, MembersReachTheirSlotsAndStayWithTheFormation) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 5);
    f->rTranslationSpeed = D3DVECTOR(0, 0, 0);
    for (int t = 0; t < 600; ++t) g.world.vTick();
    for (int i = 0; i < f->iMemberCount(); ++i) {
        auto* k = dynamic_cast<cssCommandOrbit*>(f->pGetBelongCommand(f->pGetMember(i)));
        ASSERT_NE(k, nullptr);
        EXPECT_LT(Magnitude(k->rGoal() - f->pGetMember(i)->TranslationVector), 1.0f) << i;
    }
}

// Armed fighters whose shields may be bound.
struct ArmedGroup {
    WorldHarness world{2};
    ArmedTypes types;
    std::vector<cssBodyTransform*> ships;
    explicit ArmedGroup(bool bindable, int n = 3) {
        vCreateFormationDefinitions();
        types.armoury.shield.iBindable = bindable ? 1 : 0;
        for (int i = 0; i < n; ++i) {
            const D3DVECTOR at(100.0f * static_cast<float>(i), 0.0f, 0.0f);
            ships.push_back(world.pAddShip(&types.fighterModel, &types.fighter.type, 0, at, at + D3DVECTOR(0, 0, 1)));
        }
    }
    ~ArmedGroup() { world.vClear(); }
};

TEST(FormationBody, BindableShieldsBecomeOneShieldThatSharesTheDamage) {
    ArmedGroup g(true);
    float energy = 0.0f;
    for (cssBodyTransform* s : g.ships) {
        ASSERT_NE(s->pDefence, nullptr);
        ASSERT_NE(s->pDefence->pFirstDyn(), nullptr);
        energy += s->pDefence->pFirstDyn()->fEnergy;
    }
    ASSERT_GT(energy, 0.0f);
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
    ASSERT_NE(f->pDefence, nullptr);
    ASSERT_NE(f->pDefence->pFirstStats(), nullptr);
    EXPECT_STREQ(f->pDefence->pFirstStats()->acName, "FORMATION BINDED SHIELD");
    EXPECT_FLOAT_EQ(f->pDefence->pFirstDyn()->fEnergy, energy);
    EXPECT_TRUE(bHasLiveFormationShield(f));
    ASSERT_NE(f->pGenerator, nullptr);
    EXPECT_EQ(f->pGenerator->bActive, 1);
    // The binded shield replaces the members' own.
    f->vUpdShield(1.0f);
    for (cssBodyTransform* s : g.ships) EXPECT_EQ(s->pDefence->fGetShieldValue(), 0.0f);
    // A hit the shield holds stays on the shield: the members' hulls keep
    // theirs, and the hit is counted once.
    std::vector<float> before;
    for (cssBodyTransform* s : g.ships) before.push_back(s->fHull());
    EXPECT_FALSE(f->bSpreadDamage(40.0f, nullptr));
    EXPECT_FLOAT_EQ(f->pDefence->pFirstDyn()->fEnergy, energy - 40.0f);
    for (size_t i = 0; i < g.ships.size(); ++i) EXPECT_EQ(g.ships[i]->fHull(), before[i]) << i;
    // What passes the shield is shared by slot distance and evenly (the
    // arrow's first three slots lie equally far out: a third each); each
    // member's hull takes its share as a lone twin takes it.
    cssShip* twin = g.world.pAddShip(&g.types.fighterModel, &g.types.fighter.type, 0, {0, 0, -900}, {0, 0, 0});
    const float twinHull = twin->fHull();
    const float left = f->pDefence->pFirstDyn()->fEnergy;
    const float through = 30.0f;
    f->bSpreadDamage(left + through, nullptr);
    EXPECT_EQ(f->pDefence->pFirstDyn()->fEnergy, 0.0f);
    twin->bTakeDamage(through / 3.0f, nullptr, 0, 1);
    ASSERT_LT(twin->fHull(), twinHull);
    for (size_t i = 0; i < g.ships.size(); ++i)
        EXPECT_NEAR(before[i] - g.ships[i]->fHull(), twinHull - twin->fHull(), 0.01f) << i;
}

TEST(FormationBody, MembersAllOnTheCentreShareWhatPassesTheShieldEvenlyAndLoseNone) {
    // With every slot distance 0 the share by distance has nothing to divide
    // by: the whole of what passes is shared evenly instead of three quarters
    // of it vanishing.
    ArmedGroup g(true, 2);
    D3DVECTOR zero[kCustomFormationSlots] = {};
    ASSERT_TRUE(bSetCustomFormation(FORMATION_CUSTOM1, zero, 12, 0));
    vCreateFormationDefinitions();
    auto* f = new cssFormation(0, FORMATION_CUSTOM1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
    for (cssBodyTransform* s : g.ships) ASSERT_EQ(f->fGetSlotDistance(s), 0.0f);
    ASSERT_TRUE(bHasLiveFormationShield(f));
    std::vector<float> before;
    for (cssBodyTransform* s : g.ships) before.push_back(s->fHull());
    cssShip* twin = g.world.pAddShip(&g.types.fighterModel, &g.types.fighter.type, 0, {0, 0, -900}, {0, 0, 0});
    const float twinHull = twin->fHull();
    // The shield's energy and 30 more: the 30 pass.
    f->bSpreadDamage(f->pDefence->pFirstDyn()->fEnergy + 30.0f, nullptr);
    EXPECT_EQ(f->pDefence->pFirstDyn()->fEnergy, 0.0f);
    twin->bTakeDamage(15.0f, nullptr, 0, 1);
    ASSERT_LT(twin->fHull(), twinHull);
    for (size_t i = 0; i < g.ships.size(); ++i)
        EXPECT_NEAR(before[i] - g.ships[i]->fHull(), twinHull - twin->fHull(), 0.01f) << i;
    g.world.vClear();
    vResetCustomFormations();
    vCreateFormationDefinitions();
}

TEST(FormationBody, OnlyARunningOrdinaryGroupsBindedShieldStandsInForItsMembersShields) {
    const struct {
        int kind;
        int32_t pause;
        bool replaced;
    } cases[] = {{3, 0, true}, {2, 0, true}, {3, 1, false}, {5, 0, false}, {6, 0, false}};
    const int32_t pause = g_iWorldPause;
    for (const auto& c : cases) {
        ArmedGroup g(true);
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
        ASSERT_TRUE(bHasLiveFormationShield(f));
        f->iFormationUsage = c.kind;
        g_iWorldPause = c.pause;
        f->vUpd(1.0f);
        g_iWorldPause = pause;
        for (cssBodyTransform* s : g.ships)
            EXPECT_EQ(s->pDefence->fGetShieldValue() == 0.0f, c.replaced) << c.kind << " " << c.pause;
    }
}

TEST(FormationBody, WithoutBindableShieldsNoShieldAndNoSharing) {
    ArmedGroup g(false);
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
    EXPECT_FALSE(bHasLiveFormationShield(f));
    const float hull = g.ships[0]->fHull();
    EXPECT_FALSE(f->bSpreadDamage(40.0f, nullptr));
    EXPECT_EQ(g.ships[0]->fHull(), hull);
    // A shot's damage is then the formation's own: no member shares it.
    EXPECT_EQ(iTakeShotDamage(f, 40.0f, nullptr), 0);
    EXPECT_EQ(g.ships[0]->fHull(), hull);
}

TEST(FormationBody, ABoltThatHitsABindedShieldSharesItsDamageAmongTheMembers) {
    ArmedGroup g(true);
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
    cssShip* shooter = g.world.pAddShip(&g.types.destroyerModel, &g.types.destroyer.type, 1, {0, 0, 900}, {0, 0, 0});
    ASSERT_TRUE(bHasLiveFormationShield(f));
    std::vector<float> before;
    for (cssBodyTransform* s : g.ships) before.push_back(s->fHull());
    const float shield = f->pDefence->pFirstDyn()->fEnergy;
    cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 400, 0, 0, -1, 30.0f, 1.0f, 0);
    for (int t = 0; t < 200 && !BlasterList().empty(); ++t) g.world.vTick();
    ASSERT_TRUE(BlasterList().empty());
    // The bubble took the hit; while it holds, no member's hull does.
    EXPECT_LT(f->pDefence->pFirstDyn()->fEnergy, shield);
    for (size_t i = 0; i < g.ships.size(); ++i) EXPECT_EQ(g.ships[i]->fHull(), before[i]) << i;
    // An empty bubble lets the next bolt through to the members' hulls.
    f->pDefence->pFirstDyn()->fEnergy = 0.0f;
    cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 400, 0, 0, -1, 30.0f, 1.0f, 0);
    for (int t = 0; t < 200 && !BlasterList().empty(); ++t) g.world.vTick();
    ASSERT_TRUE(BlasterList().empty());
    for (size_t i = 0; i < g.ships.size(); ++i) EXPECT_LT(g.ships[i]->fHull(), before[i]) << i;
}

TEST(FormationBody, QueriesAndOrdersReachTheMembersOfMemberFormations) {
    ArmedGroup g(false, 4);
    const std::vector<cssBodyTransform*> pair{g.ships[2], g.ships[3]};
    auto* inner = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), pair, 0);
    auto* outer = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                   {g.ships[0], g.ships[1], inner}, 0);
    ASSERT_EQ(outer->iMemberCount(), 3);
    cssBodyTransform* all[8];
    EXPECT_EQ(outer->iGetAllMembers(all, 8, 0), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(all[i], g.ships[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(all[4], nullptr);
    // A short array takes n - 1 bodies and its end.
    EXPECT_EQ(outer->iGetAllMembers(all, 3, 0), 2);
    EXPECT_EQ(all[2], nullptr);
    // The farthest-seeing member counts, also inside a member formation; the
    // fighters carry no second sensor.
    ASSERT_NE(g.ships[3]->pSensor, nullptr);
    g.ships[3]->pSensor->ppSensorRanges[0].fRange = 4000.0f;
    EXPECT_FLOAT_EQ(outer->fGetMaxSensorRange(), 4000.0f);
    EXPECT_FLOAT_EQ(inner->fGetMaxSensorRange(), 4000.0f);
    EXPECT_FLOAT_EQ(outer->fGetMaxSensor2Range(), 0.0f);
    // Mount targets go to every armed member (the member formation has no mounts).
    cssShip* enemy = g.world.pAddShip(&g.types.fighterModel, &g.types.fighter.type, 1, {0, 0, 900}, {0, 0, 0});
    EXPECT_TRUE(inner->bSetAllMountTargets(enemy));
    EXPECT_TRUE(inner->bSetMountTarget(0, enemy));
    EXPECT_FALSE(inner->bSetMountTarget(7, enemy));  // no such mount
}

// The formation of a saved world, found by its serial.
cssFormation* pSavedFormation(int32_t id) {
    for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
        if (auto* f = dynamic_cast<cssFormation*>(b); f && f->iFormationId == id) return f;
    return nullptr;
}

TEST(FormationBody, ASavedBindedShieldComesBackWithItsEnergyAndCharge) {
    // The members' own shields are emptied by the binded one, so the energy
    // lives only in the formation's shield: it must come back from the save.
    std::string saved[2];
    int32_t id = -1;
    {
        ArmedGroup g(true);
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
        id = f->iFormationId;
        f->vUpdShield(1.0f);
        ASSERT_NE(f->pDefence, nullptr);
        f->pDefence->pFirstDyn()->fEnergy = 123.5f;
        f->pGenerator->charge.fGeneratorCharge = 77.25f;
        SavedWorldCatalogue catalogue{{&g.types.fighterModel}, {&g.types.fighter.type}};
        saved[0] = SaveWorld(catalogue, false);
        saved[1] = SaveWorld(catalogue, true);
    }
    for (bool compact : {false, true}) {
        const std::string& data = saved[compact ? 1 : 0];
        ArmedTypes types;
        types.armoury.shield.iBindable = 1;
        SavedWorldCatalogue catalogue{{&types.fighterModel}, {&types.fighter.type}};
        WorldHarness world(2, 99);
        vCreateFormationDefinitions();
        ASSERT_TRUE(bLoadWorld(data, catalogue, compact)) << compact;
        cssFormation* f = pSavedFormation(id);
        ASSERT_NE(f, nullptr) << compact;
        EXPECT_EQ(f->iMemberCount(), 3) << compact;
        ASSERT_TRUE(bHasLiveFormationShield(f)) << compact;
        EXPECT_STREQ(f->pDefence->pFirstStats()->acName, "FORMATION BINDED SHIELD");
        EXPECT_FLOAT_EQ(f->pDefence->pFirstDyn()->fEnergy, 123.5f) << compact;
        ASSERT_NE(f->pGenerator, nullptr);
        EXPECT_FLOAT_EQ(f->pGenerator->charge.fGeneratorCharge, 77.25f) << compact;
        const std::string again = SaveWorld(catalogue, compact);
        size_t k = 0;
        while (k < data.size() && k < again.size() && data[k] == again[k]) ++k;
        EXPECT_EQ(k, data.size()) << compact << ": \"" << data.substr(k > 80 ? k - 80 : 0, 160) << "\" vs \""
                                  << again.substr(k > 80 ? k - 80 : 0, 160) << "\"";
        EXPECT_EQ(again.size(), data.size()) << compact;
        // The shield's capacity holds what came back: upkeep does not empty it.
        f->vUpdShield(1.0f);
        EXPECT_GE(f->pDefence->pFirstDyn()->fEnergy, 123.5f) << compact;
        world.vClear();
    }
}

// Whether the switch of a body's own shield is on.
bool bOwnShieldOn(const cssBodyTransform* b) { return b->pDefence && b->pDefence->bHasDefences != 0; }

TEST(FormationBody, BoundMembersShieldsAreSwitchedOffAndComeBackWhenTheyLeaveOrTheGroupDissolves) {
    // Both kinds of shield: one that holds its energy and one that is
    // charged from the generator.
    for (int shieldClass : {0, 1}) {
        SCOPED_TRACE(shieldClass);
        ArmedGroup g(true);
        g.types.armoury.shield.iClass = shieldClass;
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
        ASSERT_TRUE(bHasLiveFormationShield(f));
        g.world.vTick();
        for (cssBodyTransform* s : g.ships) {
            EXPECT_FALSE(bOwnShieldOn(s));
            EXPECT_EQ(s->pDefence->fGetShieldValue(), 0.0f);
        }
        // A member that leaves takes its own shield up again; the others
        // stay bound.
        cssBodyTransform* left = g.ships[0];
        ASSERT_TRUE(f->bRemoveMember(left));
        EXPECT_TRUE(bOwnShieldOn(left));
        for (int t = 0; t < 5; ++t) g.world.vTick();
        EXPECT_GT(left->pDefence->fGetShieldValue(), 0.0f);
        for (size_t i = 1; i < g.ships.size(); ++i) {
            EXPECT_FALSE(bOwnShieldOn(g.ships[i])) << i;
            EXPECT_EQ(g.ships[i]->pDefence->fGetShieldValue(), 0.0f) << i;
        }
        // Down to one idle member, the group dissolves: the last one's
        // shield comes back too.
        ASSERT_TRUE(f->bRemoveMember(g.ships[1]));
        cssBodyTransform* last = g.ships[2];
        ASSERT_EQ(last->parent.get(), f);
        for (int t = 0; t < 5; ++t) g.world.vTick();
        EXPECT_EQ(last->parent.get(), nullptr);
        EXPECT_TRUE(bOwnShieldOn(last));
        EXPECT_GT(last->pDefence->fGetShieldValue(), 0.0f);
    }
}

TEST(FormationBody, TheBindedShieldKeepsWhatItHeldWhenMembersLeaveOrJoin) {
    ArmedGroup g(true, 4);
    const std::vector<cssBodyTransform*> three(g.ships.begin(), g.ships.begin() + 3);
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), three, 0);
    const float strength = g.types.armoury.shield.fEnergy;
    auto capacity = [f] { return f->pDefence->pFirstStats()->fEnergy; };
    auto energy = [f] { return f->pDefence->pFirstDyn()->fEnergy; };
    f->vUpdShield(1.0f);
    ASSERT_FLOAT_EQ(capacity(), 3.0f * strength);
    f->pDefence->pFirstDyn()->fEnergy = 100.0f;  // worn down by hits
    // A member leaves: the shield keeps what it held, with room for the
    // two still bound, and fills up again from there.
    ASSERT_TRUE(f->bRemoveMember(three[0]));
    EXPECT_FLOAT_EQ(capacity(), 2.0f * strength);
    EXPECT_FLOAT_EQ(energy(), 100.0f);
    f->vUpdShield(1.0f);
    EXPECT_GT(energy(), 100.0f);
    // A joiner brings the energy its own shield holds.
    const float held = energy();
    ASSERT_TRUE(f->bAddMember(g.ships[3], -1));
    EXPECT_FLOAT_EQ(capacity(), 3.0f * strength);
    EXPECT_FLOAT_EQ(energy(), held + strength);
}

TEST(FormationBody, AfterALoadBoundMembersShieldsStayOffAndAFormerMembersIsOn) {
    std::string saved[2];
    int32_t id = -1, leftId = -1;
    {
        ArmedGroup g(true, 4);
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
        id = f->iFormationId;
        g.world.vTick();
        ASSERT_TRUE(f->bRemoveMember(g.ships[0]));
        leftId = g.ships[0]->iBodyTransformId;
        SavedWorldCatalogue catalogue{{&g.types.fighterModel}, {&g.types.fighter.type}};
        saved[0] = SaveWorld(catalogue, false);
        saved[1] = SaveWorld(catalogue, true);
    }
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        ArmedTypes types;
        types.armoury.shield.iBindable = 1;
        SavedWorldCatalogue catalogue{{&types.fighterModel}, {&types.fighter.type}};
        WorldHarness world(2, 99);
        vCreateFormationDefinitions();
        ASSERT_TRUE(bLoadWorld(saved[compact ? 1 : 0], catalogue, compact));
        cssFormation* f = pSavedFormation(id);
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(f->iMemberCount(), 3);
        for (cssBodyTransform* m : f->pGetMembers()) EXPECT_FALSE(bOwnShieldOn(m));
        cssBodyTransform* left = nullptr;
        for (cssBodyTransform* b : cssBodyTransform::AllBodyTransforms())
            if (b->iBodyTransformId == leftId) left = b;
        ASSERT_NE(left, nullptr);
        EXPECT_TRUE(bOwnShieldOn(left));
        for (int t = 0; t < 5; ++t) world.vTick();
        EXPECT_GT(left->pDefence->fGetShieldValue(), 0.0f);
        for (cssBodyTransform* m : f->pGetMembers()) EXPECT_EQ(m->pDefence->fGetShieldValue(), 0.0f);
        world.vClear();
    }
}

TEST(FormationBody, MembersFireOutOfStepAndTheirWeaponsForward) {
    ArmedGroup g(false);
    cssWeaponStats* row = g.ships[0]->pWeapon->pGetStats(0);
    ASSERT_NE(row, nullptr);
    const int64_t draws = iGetRandomCallCount();
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
    EXPECT_GT(iGetRandomCallCount(), draws);  // the name and the jitter come from the game stream
    for (cssBodyTransform* s : g.ships) {
        const float rate = s->pWeapon->pGetDynStats(0)->fRechargeRate;
        EXPECT_GE(rate, row->fRechargeRate * 0.75f);
        EXPECT_LE(rate, row->fRechargeRate * 1.25f);
    }
    EXPECT_TRUE(f->bHasWeaponKind(row->iType));
    float lo = 0.0f, hi = 0.0f;
    EXPECT_TRUE(f->bGetRangeBand(row->iType, &lo, &hi));
    EXPECT_GT(hi, 0.0f);
    // Leaving gives the row's rate back.
    ASSERT_TRUE(f->bRemoveMember(g.ships[1]));
    EXPECT_EQ(g.ships[1]->pWeapon->pGetDynStats(0)->fRechargeRate, row->fRechargeRate);
    // A group without armed members has no range band.
    Group plain;
    cssFormation* unarmed = plain.pMake(FORMATION_ARROW, 2);
    EXPECT_FALSE(unarmed->bGetRangeBand(row->iType, &lo, &hi));
    EXPECT_EQ(hi, 0.0f);
}

TEST(FormationBehaviour, ADestroyedMemberLeavesAndTheRingsClose) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 6);
    std::vector<cssBodyTransform*> m = g.ships;
    m[1]->bDestroy(false);
    g.world.vTick();
    // m4 (slot 1, one ring out) moves in; m5 (the last) fills the last gap.
    const std::vector<cssBodyTransform*> expected = {m[0], m[4], m[2], m[3], m[5]};
    EXPECT_EQ(f->pGetMembers(), expected);
    // The formation lets go of it: the dead body is deleted.
    for (int t = 0; t < 3; ++t) g.world.vTick();
    EXPECT_EQ(f->referenced.size(), 5u);
    // A destroyed formation lets its members go.
    f->bDestroy(false);
    EXPECT_EQ(m[0]->pGetParent(), nullptr);
    EXPECT_EQ(m[0]->prFindMission(MISSION_BELONG), nullptr);
}

TEST(FormationBehaviour, AMemberDestroyedByForceIsDroppedUnreadAndAFixedFormationKeepsTheOthersSlots) {
    // A forced destroy deletes the body in the pass before the formation's
    // update: its place must go without the formation reading it. A fixed
    // formation's others keep their slots; an ordinary one closes its rings.
    for (const bool fixed : {false, true}) {
        for (const bool force : {false, true}) {
            Group g;
            g.vAdd(5);
            cssFormation* f = nullptr;
            if (fixed) {
                auto* ff = new cssFixedFormation(0, 20.0f, FORMATION_FLAT_OCTOGON_CENTERED, D3DVECTOR(0, 0, 0),
                                                 D3DVECTOR(0, 0, 1), 0);
                ff->iFormationUsage = 1;
                for (cssBodyTransform* s : g.ships) ASSERT_TRUE(ff->bAddMember(s));
                f = ff;
            } else {
                f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
            }
            const std::vector<cssBodyTransform*> m = g.ships;
            std::vector<float> distance;
            for (cssBodyTransform* s : m) distance.push_back(f->fGetSlotDistance(s));
            m[1]->bDestroy(force);
            g.world.vTick();
            const std::vector<cssBodyTransform*> expected =
                fixed ? std::vector<cssBodyTransform*>{m[0], m[2], m[3], m[4]}
                      : std::vector<cssBodyTransform*>{m[0], m[4], m[2], m[3]};
            EXPECT_EQ(f->pGetMembers(), expected) << fixed << force;
            if (!fixed) continue;
            auto* ff = static_cast<cssFixedFormation*>(f);
            EXPECT_EQ(ff->slotIndices, (std::vector<int32_t>{0, 2, 3, 4})) << force;
            for (size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{4}})
                EXPECT_FLOAT_EQ(f->fGetSlotDistance(m[i]), distance[i]) << force << " " << i;
            // The freed slot is the next joiner's.
            g.vAdd(1);
            ASSERT_TRUE(ff->bAddMember(g.ships.back()));
            EXPECT_EQ(ff->slotIndices.back(), 1) << force;
        }
    }
}

TEST(FormationBehaviour, FormerMembersAreCalledBackAndJoinAgain) {
    Group g;
    cssFormation* home = g.pMake(FORMATION_ARROW, 3);
    g.vAdd(2);
    std::vector<cssBodyTransform*> away(g.ships.begin() + 3, g.ships.end());
    auto* elsewhere = new cssFormation(0, FORMATION_LINE_RIGHT, D3DVECTOR(400, 0, 0), D3DVECTOR(400, 0, 1), away, 0);
    cssBodyTransform* stray = away[0];
    ASSERT_EQ(stray->pGetParent(), elsewhere);
    home->OldMembers.emplace_back(stray);
    g.world.vTick();
    EXPECT_TRUE(home->OldMembers.empty());
    EXPECT_EQ(elsewhere->iGetMemberIndex(stray), -1);
    ASSERT_NE(stray->prFindMission(MISSION_JOINFORMATION), nullptr);
    EXPECT_EQ(home->iJoiningCount, 1);
    // Bound on reaching the formation, the join ends once it has homed on its slot.
    for (int t = 0; t < 800 && (home->iGetMemberIndex(stray) < 0 || stray->prFindMission(MISSION_JOINFORMATION));
         ++t)
        g.world.vTick();
    EXPECT_EQ(home->iGetMemberIndex(stray), 3);
    EXPECT_EQ(home->iJoiningCount, 0);
    EXPECT_EQ(stray->prFindMission(MISSION_JOINFORMATION), nullptr);
}

// A group bound into another group while it waits, held still, for a
// joiner of its own that never comes: the group it joined waits for it in
// turn. Its homing gives up after its bound; it stays a member, and the
// group it joined no longer waits.
TEST(FormationBehaviour, AGroupHeldOffItsPlaceEndsItsJoinAfterItsBoundAndStaysAMember) {
    Group g;
    cssFormation* lead = g.pMake(FORMATION_ARROW, 2);
    g.vAdd(2);
    std::vector<cssBodyTransform*> crew(g.ships.begin() + 2, g.ships.end());
    auto* sub = new cssFormation(0, FORMATION_LINE_RIGHT, D3DVECTOR(250, 0, 0), D3DVECTOR(250, 0, 1), crew, 0);
    ASSERT_NE(sub->prGiveMission(MISSION_JOINFORMATION, lead, lead), nullptr);
    for (int t = 0; t < 400 && lead->iGetMemberIndex(sub) < 0; ++t) g.world.vTick();
    ASSERT_GE(lead->iGetMemberIndex(sub), 0);
    ASSERT_NE(sub->prFindMission(MISSION_JOINFORMATION), nullptr);
    // The joiner the group waits for cannot move.
    TestUnitType stuckType{SHIP_FIGHTER, 75, 100.0f, 0.0f, 0.0f, 0.0f, 2.0f};
    cssShip* stuck = g.world.pAddShip(&g.model, &stuckType.type, 0, D3DVECTOR(0, 0, 40000), D3DVECTOR(0, 0, 40001));
    ASSERT_NE(stuck->prGiveMission(MISSION_JOINFORMATION, sub, sub), nullptr);
    g.world.vTick();
    ASSERT_EQ(sub->iJoiningCount, 1);
    ASSERT_EQ(lead->iJoiningCount, 1);
    const auto* join = dynamic_cast<const cssCommandJoinFormation*>(sub->pGetCurrentCommand());
    ASSERT_NE(join, nullptr);
    ASSERT_TRUE(join->bReachingDone);
    const int left = cssCommandJoinFormation::kMostGroupHomingTicks - join->iHomingTicks;
    for (int t = 0; t < left - 1; ++t) g.world.vTick();
    // Held: still on its way at the last tick of its bound.
    EXPECT_NE(sub->prFindMission(MISSION_JOINFORMATION), nullptr);
    EXPECT_EQ(lead->iJoiningCount, 1);
    for (int t = 0; t < 3; ++t) g.world.vTick();
    EXPECT_EQ(sub->prFindMission(MISSION_JOINFORMATION), nullptr);
    EXPECT_EQ(lead->iJoiningCount, 0);
    EXPECT_GE(lead->iGetMemberIndex(sub), 0);
    EXPECT_NE(lead->pGetMemberMission(sub), nullptr);
    // A ship joining a group has no such bound: the stuck one still waits.
    EXPECT_NE(stuck->prFindMission(MISSION_JOINFORMATION), nullptr);
    EXPECT_EQ(sub->iJoiningCount, 1);
}

// A group sent into a group that would close a chain of groups on itself
// (itself, a group that is on its way into it, a member of its own or a
// member's member): the join ends at once with a report, the count of
// joiners it added is given back, and the group flies on to the point it
// had queued behind the join. Another join under way is left alone.
TEST(FormationBehaviour, AJoinThatWouldCloseAChainOfGroupsEndsAtOnceAndTheGroupFliesOn) {
    enum Into { Itself, EachOther, ItsMember, ItsMembersMember };
    for (const Into into : {Itself, EachOther, ItsMember, ItsMembersMember}) {
        SCOPED_TRACE(testing::Message() << "case " << into);
        Group g;
        g.vAdd(3);
        auto make = [&](cssBodyTransform* ship, float x) {
            return new cssFormation(0, FORMATION_ARROW, D3DVECTOR(x, 0, 0), D3DVECTOR(x, 0, 1), {ship}, 0);
        };
        cssFormation* a = make(g.ships[0], 0.0f);
        cssFormation* b = make(g.ships[1], 3000.0f);
        cssFormation* c = make(g.ships[2], -3000.0f);
        cssFormation* target = a;
        switch (into) {
            case Itself: break;
            case EachOther:
                // b is on its way into a (unbound); then a is sent into b.
                ASSERT_NE(b->prGiveMission(MISSION_JOINFORMATION, a, a), nullptr);
                target = b;
                break;
            case ItsMember:
                ASSERT_TRUE(a->bAddMember(b));
                target = b;
                break;
            case ItsMembersMember:
                ASSERT_TRUE(b->bAddMember(c));
                ASSERT_TRUE(a->bAddMember(b));
                target = c;
                break;
        }
        const int32_t bBefore = b->iJoiningCount;
        const int reports = iBehaviourReportCount();
        cssBody* nav = g.world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 20000));
        ASSERT_NE(a->prGiveMission(MISSION_JOINFORMATION, target, target, {}, 1), nullptr);
        ASSERT_NE(a->prGiveMission(MISSION_REACHNAVPOINT, nav, nav, {}, 0), nullptr);  // queued behind
        for (int t = 0; t < 2; ++t) g.world.vTick();
        EXPECT_EQ(a->prFindMission(MISSION_JOINFORMATION), nullptr);
        EXPECT_GT(iBehaviourReportCount(), reports);
        EXPECT_EQ(target == b ? b->iJoiningCount - bBefore : target->iJoiningCount, 0);
        EXPECT_EQ(std::count(target->gathering.begin(), target->gathering.end(), a), 0);
        EXPECT_EQ(target->iGetMemberIndex(a), -1);
        ASSERT_EQ(a->pGetMission(0)->iType, MISSION_REACHNAVPOINT);
        if (into == EachOther) {
            // b's join into a goes on, and a waits for it as for any joiner.
            EXPECT_EQ(a->iJoiningCount, 1);
            EXPECT_NE(b->prFindMission(MISSION_JOINFORMATION), nullptr);
            for (int t = 0; t < 1500 && b->prFindMission(MISSION_JOINFORMATION); ++t) g.world.vTick();
            EXPECT_EQ(b->prFindMission(MISSION_JOINFORMATION), nullptr);
            EXPECT_GE(a->iGetMemberIndex(b), 0);
            EXPECT_EQ(a->iJoiningCount, 0);
        }
        // A group of groups sets off slowly: it is given a while.
        const float before = Magnitude(nav->TranslationVector - a->TranslationVector);
        auto left = [&] { return Magnitude(nav->TranslationVector - a->TranslationVector); };
        for (int t = 0; t < 600 && left() > before - 50.0f; ++t) g.world.vTick();
        EXPECT_LT(left(), before - 50.0f) << "the group flies on";
    }
}

// A group saved while it was sent into itself (as older games were) comes
// back counting that join once, ends it at its first update and counts no
// joiner after, in both forms.
TEST(FormationBehaviour, AGroupSavedWhileSentIntoItselfEndsThatJoinAfterTheLoad) {
    std::string saved[2];
    int32_t id = -1;
    {
        ArmedGroup g(false, 2);
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
        id = f->iFormationId;
        ASSERT_NE(f->prGiveMission(MISSION_JOINFORMATION, f, f), nullptr);
        ASSERT_EQ(f->iJoiningCount, 1);
        SavedWorldCatalogue catalogue{{&g.types.fighterModel}, {&g.types.fighter.type}};
        saved[0] = SaveWorld(catalogue, false);
        saved[1] = SaveWorld(catalogue, true);
    }
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        ArmedTypes types;
        SavedWorldCatalogue catalogue{{&types.fighterModel}, {&types.fighter.type}};
        WorldHarness world(2, 99);
        vCreateFormationDefinitions();
        ASSERT_TRUE(bLoadWorld(saved[compact ? 1 : 0], catalogue, compact));
        cssFormation* f = pSavedFormation(id);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->iJoiningCount, 1);
        ASSERT_NE(f->prFindMission(MISSION_JOINFORMATION), nullptr);
        for (int t = 0; t < 2; ++t) world.vTick();
        EXPECT_EQ(f->prFindMission(MISSION_JOINFORMATION), nullptr);
        EXPECT_EQ(f->iJoiningCount, 0);
        EXPECT_EQ(f->iMemberCount(), 2);
        world.vClear();
    }
}

TEST(FormationBehaviour, AJoinersBelongMissionComesRightAfterItsJoinAheadOfWhatItQueuedBehind) {
    Group g;
    cssFormation* home = g.pMake(FORMATION_ARROW, 2);
    g.vAdd(1);
    cssBodyTransform* joiner = g.ships[2];
    cssBody* nav = g.world.pAddMarker(TRANSFORMTYPE_NAVPOINT, 1.0f, D3DVECTOR(0, 0, 9000));
    ASSERT_NE(joiner->prGiveMission(MISSION_JOINFORMATION, home, home, {}, 1), nullptr);
    ASSERT_NE(joiner->prGiveMission(MISSION_REACHNAVPOINT, nav, nav, {}, 0), nullptr);  // queued behind
    ASSERT_EQ(joiner->iMissionCount(), 2);
    for (int t = 0; t < 800 && home->iGetMemberIndex(joiner) < 0; ++t) g.world.vTick();
    ASSERT_GE(home->iGetMemberIndex(joiner), 0);
    // Bound: the join, its belong mission, then the move queued before.
    cssMission* join = joiner->prFindMission(MISSION_JOINFORMATION);
    cssMission* belong = home->pGetMemberMission(joiner);
    cssMission* later = joiner->prFindMission(MISSION_REACHNAVPOINT);
    ASSERT_NE(belong, nullptr);
    ASSERT_NE(later, nullptr);
    if (join) {
        EXPECT_EQ(joiner->pGetMission(0), join);
        EXPECT_EQ(belong->iPriority, join->iPriority + 1);
    }
    EXPECT_LT(belong->iPriority, later->iPriority);
    // Once the join has ended, the member keeps its slot: the belong mission leads.
    for (int t = 0; t < 800 && joiner->prFindMission(MISSION_JOINFORMATION); ++t) g.world.vTick();
    EXPECT_EQ(joiner->pGetMission(0), belong);
    EXPECT_EQ(home->iGetMemberIndex(joiner), 2);
}

// A ship sent to one group and then, in place of that join, to another: the
// group it left lets go of it at its next update, the new group gathers it,
// and the ship's parent is the new group from the second order on.
TEST(FormationBehaviour, AJoinReplacedByAnotherLeavesNoStaleParentOrGatheringEntry) {
    Group g;
    cssFormation* first = g.pMake(FORMATION_ARROW, 2);
    g.vAdd(2);
    std::vector<cssBodyTransform*> others(g.ships.begin() + 2, g.ships.begin() + 3);
    auto* second = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(3000, 0, 0), D3DVECTOR(3000, 0, 1), others, 0);
    cssBodyTransform* joiner = g.ships[3];
    auto gathers = [](const cssFormation* f, const cssBodyTransform* b) {
        return f->bHasGathering && std::find(f->gathering.begin(), f->gathering.end(), b) != f->gathering.end();
    };
    auto holds = [](const cssFormation* f, const cssBodyTransform* b) {
        return std::any_of(f->referenced.begin(), f->referenced.end(), [&](const auto& r) { return r.get() == b; });
    };
    ASSERT_NE(joiner->prGiveMission(MISSION_JOINFORMATION, first, first), nullptr);
    ASSERT_EQ(joiner->pGetParent(), first);
    ASSERT_TRUE(gathers(first, joiner));
    ASSERT_NE(joiner->prGiveMission(MISSION_JOINFORMATION, second, second), nullptr);  // replaces the first
    EXPECT_EQ(joiner->pGetParent(), second);
    EXPECT_EQ(first->iJoiningCount, 0);
    EXPECT_EQ(second->iJoiningCount, 1);
    EXPECT_TRUE(gathers(second, joiner));
    for (int t = 0; t < 3; ++t) {
        g.world.vTick();
        SCOPED_TRACE(testing::Message() << "tick " << t);
        EXPECT_FALSE(gathers(first, joiner));
        EXPECT_FALSE(holds(first, joiner));
        EXPECT_EQ(first->iGetMemberIndex(joiner), -1);
        EXPECT_EQ(joiner->pGetParent(), second);
        EXPECT_TRUE(holds(second, joiner));
    }
    for (int t = 0; t < 800 && second->iGetMemberIndex(joiner) < 0; ++t) g.world.vTick();
    EXPECT_GE(second->iGetMemberIndex(joiner), 0);
    EXPECT_EQ(first->iGetMemberIndex(joiner), -1);
    EXPECT_FALSE(gathers(first, joiner));
    EXPECT_FALSE(holds(first, joiner));
    EXPECT_EQ(joiner->pGetParent(), second);
    EXPECT_EQ(joiner->prGetParent(0), second);
}

// The group settings and the combat table as a test sets them, put back afterwards.
struct GroupAttackSettingsScope {
    DebugSettings saved = g_Settings.Debug;
    std::vector<int32_t> combat{g_aiCombatTable, g_aiCombatTable + kTypePairCells};
    ~GroupAttackSettingsScope() {
        g_Settings.Debug = saved;
        std::copy(combat.begin(), combat.end(), g_aiCombatTable);
    }
};

TEST(FormationBehaviour, AnAttackingGroupIsHandedOutOnceAndItsFightersStay) {
    GroupAttackSettingsScope settings;
    Group g;
    // Combat value 1 times the doctrine value 3 of a player seeded from a
    // personality ("attack_in_group"): groups of three.
    g_aiCombatTable[uTypePairCell(0, 0, 0, 0)] = 1;
    for (float& v : g.world.players[0].afGroupAttackValue) v = 3.0f;
    cssFormation* f = g.pMake(FORMATION_ARROW, 3);
    cssShip* enemy = g.world.pAddShip(&g.model, &g.type.type, 1, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 0));
    f->prGiveMission(MISSION_ATTACK, enemy, enemy, {}, 1, 1)->iMissionSource = 4;
    ASSERT_NE(f->pGetCurrentCommand(), nullptr);
    ASSERT_EQ(f->pGetCurrentCommand()->iType, COMMAND_ATTACK);
    const std::vector<cssFormation*> before = cssFormation::AllFormations();
    g.world.vTick();
    // The owner sent the group as one: the fighters stay and the group attacks.
    EXPECT_EQ(f->pGetMembers(), g.ships);
    EXPECT_EQ(cssFormation::AllFormations(), before);
    EXPECT_EQ(f->bGroupAttack, 1);
    ASSERT_GT(f->iMissionCount(), 0);
    cssMission* attack = f->pGetMission(0);
    EXPECT_EQ(attack->iType, MISSION_ATTACK);
    EXPECT_EQ(attack->iMissionSource, 4);
    for (cssBodyTransform* s : g.ships) EXPECT_EQ(s->prFindMission(MISSION_ATTACK), nullptr);
    // The attack handed out is not split again.
    g.world.vTick();
    EXPECT_EQ(f->pGetMembers(), g.ships);
    if (f->iMissionCount() > 0 && f->pGetMission(0)->iType == MISSION_ATTACK) {
        EXPECT_EQ(f->pGetMission(0), attack);
    }
}

// The group a ship's free kin leave for is made by their owner and filed
// among its formations, as a group read back from a save is: the owner's
// planning and regrouping see it, and a reload finds it where it was.
TEST(FormationBehaviour, KinLeavingAGroupFormOneTheirOwnerHolds) {
    Group g;
    cssFormation* old = g.pMake(FORMATION_ARROW, 3);
    // Idle in the group: nothing queued.
    for (cssBodyTransform* s : g.ships) s->vClearMissions(true);
    auto* leader = dynamic_cast<cssShip*>(g.ships[0]);
    ASSERT_NE(leader, nullptr);
    const std::vector<cssFormation*> before = cssFormation::AllFormations();
    leader->vLeaveGroup(old);
    cssFormation* made = nullptr;
    for (cssFormation* f : cssFormation::AllFormations())
        if (std::find(before.begin(), before.end(), f) == before.end()) made = f;
    ASSERT_NE(made, nullptr) << "the free kin left for a group of their own";
    EXPECT_TRUE(g.world.players[0].bHoldsBody(made));
    EXPECT_EQ(made->iOwner, 0);
    EXPECT_EQ(old->iMemberCount(), 0);
}

TEST(FormationBehaviour, MembersOtherThanFightersLeaveAnAttackingGroup) {
    GroupAttackSettingsScope settings;
    g_Simulation.bUseGroupAttack = 0;
    Group g;
    TestUnitType hauler{1, CARGO1, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    std::vector<cssBodyTransform*> haulers;
    for (int i = 0; i < 3; ++i) {
        const D3DVECTOR at(100.0f * static_cast<float>(i), 0.0f, 0.0f);
        haulers.push_back(g.world.pAddShip(&g.model, &hauler.type, 0, at, at + D3DVECTOR(0, 0, 1)));
    }
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), haulers, 0);
    cssShip* enemy = g.world.pAddShip(&g.model, &g.type.type, 1, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 0));
    f->prGiveMission(MISSION_ATTACK, enemy, enemy);
    g.world.vTick();
    EXPECT_EQ(f->iMemberCount(), 0);
    for (cssBodyTransform* h : haulers) EXPECT_EQ(h->pGetParent(), nullptr);
    g.world.vClear();
}

TEST(FormationBehaviour, GatheredBodiesAreRankedOntoTheNearestSlots) {
    Group g;
    g.vAdd(4);
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
    // Each body placed (far off, all shifted alike) on the slot of another index.
    f->vSetMembers(g.ships);
    const std::vector<D3DVECTOR> slots = f->BuildSlotPositions(g.ships, true);
    ASSERT_EQ(slots.size(), 4u);
    const int placeOf[4] = {2, 0, 3, 1};
    for (int i = 0; i < 4; ++i) {
        g.ships[static_cast<size_t>(i)]->TranslationVector =
            slots[static_cast<size_t>(placeOf[i])] + D3DVECTOR(5000, 0, 0);
    }
    f->vRankMembers();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f->ranked[static_cast<size_t>(placeOf[i])], g.ships[static_cast<size_t>(i)]) << i;
    EXPECT_GT(f->fFormRadiusMax, 0.0f);
}

// --- Fixed formations -------------------------------------------------------------------------------

TEST(FixedFormation, JoinersTakeTheLowestFreeSlot) {
    Group g;
    g.vAdd(4);
    auto* f = new cssFixedFormation(0, 20.0f, FORMATION_FLAT_OCTOGON_CENTERED, D3DVECTOR(0, 0, 0),
                                    D3DVECTOR(0, 0, 1), 0);
    f->iFormationUsage = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(f->bAddMember(g.ships[static_cast<size_t>(i)]));
    EXPECT_EQ(f->slotIndices, (std::vector<int32_t>{0, 1, 2}));
    ASSERT_TRUE(f->bRemoveMember(g.ships[1]));
    EXPECT_EQ(f->slotIndices, (std::vector<int32_t>{0, 2}));
    ASSERT_TRUE(f->bAddMember(g.ships[3]));
    EXPECT_EQ(f->slotIndices, (std::vector<int32_t>{0, 2, 1}));
}

TEST(FixedFormation, ASavedParkingKeepsItsMembersSlotsAndTheNextJoinerTakesTheFreeOne) {
    // The slot indices are not in the records: a reloaded parking takes them
    // back from its members' slots, so that a body parking after the load
    // takes the free slot and not one a parked body stands on.
    for (const bool compact : {true, false}) {
        CarrierWorld w(CarrierSpecOf(1, 0, 1, 1, 1));
        ASSERT_NE(w.door, nullptr);
        cssFixedFormation* plot = w.door->pGetPlotFormation(0, 0);
        ASSERT_NE(plot, nullptr);
        std::vector<cssShip*> parked;
        for (int i = 0; i < 4; ++i)
            parked.push_back(w.Fighter(D3DVECTOR(300.0f + 50.0f * static_cast<float>(i), 0, 0)));
        for (cssShip* s : parked) ASSERT_TRUE(plot->bAddMember(s));
        ASSERT_TRUE(plot->bRemoveMember(parked[1]));
        ASSERT_EQ(plot->slotIndices, (std::vector<int32_t>{0, 2, 3}));
        cssShip* carrier = w.pSaveAndReload(compact);
        ASSERT_NE(carrier, nullptr) << compact;
        ASSERT_NE(carrier->pDoor, nullptr);
        cssFixedFormation* loaded = carrier->pDoor->pGetPlotFormation(0, 0);
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->iMemberCount(), 3) << compact;
        EXPECT_EQ(loaded->slotIndices, (std::vector<int32_t>{0, 2, 3})) << compact;
        ASSERT_TRUE(loaded->bAddMember(w.Fighter(D3DVECTOR(900, 0, 0)))) << compact;
        EXPECT_EQ(loaded->slotIndices, (std::vector<int32_t>{0, 2, 3, 1})) << compact;
        w.world.vClear();
    }
}

TEST(FixedFormation, SlotDistancesFollowTheSpacingAndTheVectorLength) {
    Group g;
    g.vAdd(2);
    auto* f = new cssFixedFormation(0, 100.0f, FORMATION_CUBIC_CENTERED, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
    f->iFormationUsage = 1;
    ASSERT_TRUE(f->bAddMember(g.ships[0]));
    ASSERT_TRUE(f->bAddMember(g.ships[1]));
    EXPECT_FLOAT_EQ(f->fGetSlotDistance(g.ships[0]), 0.0f);
    EXPECT_NEAR(f->fGetSlotDistance(g.ships[1]), 200.0f * std::sqrt(3.0f), 0.01f);
    // A body that joins twice is reported and holds a second belong mission.
    Reports reports;
    ASSERT_TRUE(f->bAddMember(g.ships[1]));
    EXPECT_EQ(reports.seen.size(), 1u);
    int belongs = 0;
    for (const cssMission& m : g.ships[1]->Missions()) belongs += m.iType == MISSION_BELONG ? 1 : 0;
    EXPECT_EQ(belongs, 2);
}

TEST(FixedFormation, AGroupOfKindTwoOrThreeHoldsItsJoinersOnTheirSlotsAndADockingGroupOrbits) {
    // Kind 2 counts as kind 3 wherever the kind is tested.
    const struct {
        int kind;
        int32_t command;
    } cases[] = {{1, COMMAND_ORBIT}, {2, COMMAND_ORBIT_POSsnap_FACEsnap}, {3, COMMAND_ORBIT_POSsnap_FACEsnap}};
    for (const auto& c : cases) {
        Group g;
        g.vAdd(1);
        auto* f = new cssFixedFormation(0, 20.0f, FORMATION_LINE_RIGHT, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
        f->iFormationUsage = c.kind;
        ASSERT_TRUE(f->bAddMember(g.ships[0]));
        const cssCommand* command = f->pGetBelongCommand(g.ships[0]);
        ASSERT_NE(command, nullptr) << c.kind;
        EXPECT_EQ(command->iType, c.command) << c.kind;
    }
}

TEST(FixedFormation, KeepingBearingsLaysTheSlotsOutWithoutTurningThem) {
    Group g;
    g.vAdd(3);
    auto* f = new cssFixedFormation(0, 20.0f, FORMATION_FLAT_OCTOGON_CENTERED, D3DVECTOR(0, 0, 0),
                                    D3DVECTOR(0, 0, 1), 0);
    f->iFormationUsage = 1;
    for (cssBodyTransform* s : g.ships) ASSERT_TRUE(f->bAddMember(s));
    for (cssBodyTransform* s : g.ships) EXPECT_EQ(f->pGetSlotKeeper(s)->Slot().bRotating, 1);
    f->vSetSlotsKeepBearing();
    for (cssBodyTransform* s : g.ships) {
        ASSERT_NE(f->pGetSlotKeeper(s), nullptr);
        EXPECT_EQ(f->pGetSlotKeeper(s)->Slot().bRotating, 0);
    }
    // Laid out by member order with the ring rule: member 1 stands on slot 1.
    EXPECT_GT(f->fGetSlotDistance(g.ships[1]), 0.0f);
    EXPECT_EQ(f->slotIndices, (std::vector<int32_t>{0, 1, 2}));
}

TEST(FormationBody, TheSecondFormMakesAShipOfEachUnitTypeAsItsMembers) {
    Group g;
    TestUnitType other{SHIP_FIGHTER, 76, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    const std::vector<cssUnitType*> types{&g.type.type, nullptr, &other.type};
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 500), D3DVECTOR(0, 0, 501), types,
                               TRANSFORMTYPE_SHIP, 0);
    ASSERT_EQ(f->iMemberCount(), 2);
    EXPECT_EQ(f->pGetMember(0)->pUnitType, &g.type.type);
    EXPECT_EQ(f->pGetMember(1)->pUnitType, &other.type);
    for (int i = 0; i < 2; ++i) {
        cssBodyTransform* m = f->pGetMember(i);
        EXPECT_EQ(m->iTransformType, TRANSFORMTYPE_SHIP) << i;
        EXPECT_EQ(m->iOwner, 0) << i;
        EXPECT_EQ(m->prGetParent(0), f) << i;
        EXPECT_FLOAT_EQ(m->TranslationVector.z, 500.0f) << i;
        EXPECT_NE(f->pGetMemberMission(m), nullptr) << i;
    }
    // Another transform type makes nobody.
    auto* none = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), types,
                                  TRANSFORMTYPE_SATELLITE, 0);
    EXPECT_EQ(none->iMemberCount(), 0);
    // The fixed form puts the ships it makes on the lowest free slots.
    auto* fixed = new cssFixedFormation(0, 20.0f, FORMATION_LINE_RIGHT, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), types,
                                        TRANSFORMTYPE_SHIP, 0);
    ASSERT_EQ(fixed->iMemberCount(), 2);
    EXPECT_EQ(fixed->slotIndices, (std::vector<int32_t>{0, 1}));
    g.world.vClear();
}

TEST(FormationBody, ItsUnitClassAndTypeAreTheLargestOfItsMembersAndComeBackAfterALoad) {
    // Callers ask any body through the common base: a formation must answer
    // for its members there, not with the -1 of a body without a record.
    std::string saved[2];
    int32_t id = -1;
    {
        Group g;
        TestUnitType capital{SHIP_CAPITAL, 90, 500.0f, 0.0f, 2.0f, 4.0f, 20.0f};
        auto* empty = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
        const cssBodyTransform* asked = empty;
        EXPECT_EQ(asked->iGetUnitClass(), -1);
        EXPECT_EQ(asked->iGetUnitType(), -1);
        g.vAdd(2);
        cssBodyTransform* big = g.world.pAddShip(&g.model, &capital.type, 0, D3DVECTOR(0, 0, 300),
                                                 D3DVECTOR(0, 0, 301));
        std::vector<cssBodyTransform*> bodies = g.ships;
        bodies.insert(bodies.begin() + 1, big);
        auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), bodies, 0);
        asked = f;
        EXPECT_EQ(asked->iGetUnitClass(), SHIP_CAPITAL);
        EXPECT_EQ(asked->iGetUnitType(), 90);
        // A member formation has no unit-type record of its own: it adds nothing.
        auto* outer = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                       std::vector<cssBodyTransform*>{f}, 0);
        EXPECT_EQ(static_cast<const cssBodyTransform*>(outer)->iGetUnitClass(), -1);
        ASSERT_TRUE(outer->bRemoveMember(f));
        // The capital ship leaves: the fighters' class and type remain.
        ASSERT_TRUE(f->bRemoveMember(big));
        EXPECT_EQ(asked->iGetUnitClass(), SHIP_FIGHTER);
        EXPECT_EQ(asked->iGetUnitType(), 75);
        id = f->iFormationId;
        SavedWorldCatalogue catalogue{{&g.model}, {&g.type.type, &capital.type}};
        saved[0] = SaveWorld(catalogue, false);
        saved[1] = SaveWorld(catalogue, true);
        g.world.vClear();
    }
    for (bool compact : {false, true}) {
        WorldHarness world(2, 99);
        TestUnitType fighter{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
        TestUnitType capital{SHIP_CAPITAL, 90, 500.0f, 0.0f, 2.0f, 4.0f, 20.0f};
        cssBodyModel model = Plain(10.0f);
        SavedWorldCatalogue catalogue{{&model}, {&fighter.type, &capital.type}};
        vCreateFormationDefinitions();
        ASSERT_TRUE(bLoadWorld(saved[compact ? 1 : 0], catalogue, compact)) << compact;
        const cssFormation* f = pSavedFormation(id);
        ASSERT_NE(f, nullptr) << compact;
        EXPECT_EQ(f->iMemberCount(), 2) << compact;
        const cssBodyTransform* asked = f;
        EXPECT_EQ(asked->iGetUnitClass(), SHIP_FIGHTER) << compact;
        EXPECT_EQ(asked->iGetUnitType(), 75) << compact;
        world.vClear();
    }
}

// Recorded targets an attack command is given.
struct RecordedAttackTargets : TargetingCommands {
    std::vector<cssBodyTransform*> added;
    bool bFull = false;
    bool bAddAttackTarget(cssCommand&, cssBodyTransform* target) override {
        added.push_back(target);
        return true;
    }
    bool bTakesAttackTargets(const cssCommand&) override { return !bFull; }
};

TEST(FormationBody, EveryChooserTakesAnEnemyFormationsMembersAndNeverTheFormation) {
    // An enemy formation answers with its members' unit class, and it stands
    // nearest in the chooser's proximity list: still only its members are
    // chosen. The choosers that look at kinds take ships; the ones that look
    // at detection find the formation known only to its own side (as every
    // body starts), while its members are known to the chooser's side.
    WorldHarness world{3};
    ArmedTypes types;
    vCreateFormationDefinitions();
    auto ship = [&](int owner, const D3DVECTOR& at) {
        return world.pAddShip(&types.fighterModel, &types.fighter.type, owner, at, at + D3DVECTOR(0, 0, 1));
    };
    cssShip* x = ship(0, D3DVECTOR(0, 0, 0));
    std::vector<cssBodyTransform*> enemies = {ship(1, D3DVECTOR(-50, 0, 700)), ship(1, D3DVECTOR(50, 0, 700))};
    for (cssBodyTransform* e : enemies) e->iFogowar |= 3u << (2 * x->iTeamId);
    auto* hostileGroup = new cssFormation(1, FORMATION_ARROW, D3DVECTOR(0, 0, 200), D3DVECTOR(0, 0, 201), enemies, 0);
    auto* ownGroup = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                      std::vector<cssBodyTransform*>{x}, 0);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    ASSERT_GT(hostileGroup->iGetUnitClass(), 0);
    // The formation is in both lists, ahead of its members.
    for (const cssBodyTransform* chooser : {static_cast<const cssBodyTransform*>(x),
                                            static_cast<const cssBodyTransform*>(ownGroup)}) {
        float nearest = 1e30f;
        const cssWorldTransform* first = nullptr;
        for (const stcProximity* p = chooser->pGetProximities(); p; p = p->pNext)
            if (p->prOther != x && p->prOther != ownGroup && p->fDist2 < nearest) nearest = p->fDist2, first = p->prOther;
        ASSERT_EQ(first, hostileGroup);
    }
    auto member = [&](const cssBodyTransform* b) {
        return b && std::find(enemies.begin(), enemies.end(), b) != enemies.end();
    };
    EXPECT_TRUE(member(pSelectTarget(x, 0, nullptr)));
    EXPECT_TRUE(member(pSelectTarget2(x, 0, nullptr, 0)));
    EXPECT_TRUE(member(pSelectTarget2(x, 0, nullptr, 1)));
    EXPECT_TRUE(member(cssBodyComputer::pGetNearestEnemy(x, 5000.0f)));
    EXPECT_TRUE(member(x->pComputer->prCheckProximityForAI(x)));
    EXPECT_TRUE(member(ownGroup->pComputer->prCheckProximityForAI(ownGroup)));
    // An attacking group adds the hostiles around it to its attack: the
    // members, never the formation.
    RecordedAttackTargets commands;
    qel::Installed<TargetingCommands>::Scope scope(&commands);
    ownGroup->vPushCommand(COMMAND_ATTACK, 0);
    ownGroup->pGetMission(0)->iType = MISSION_ATTACK;
    ownGroup->vAddAttackTargets();
    std::vector<cssBodyTransform*> added = commands.added, expected = enemies;
    std::sort(added.begin(), added.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(added, expected);
    // A list that takes no more targets: the hostiles around are not offered.
    commands.added.clear();
    commands.bFull = true;
    ownGroup->vAddAttackTargets();
    EXPECT_TRUE(commands.added.empty());
    world.vClear();
}

TEST(FormationBody, TheRadiusWithABodyToComeIsTheSameForAModelAndABody) {
    struct Case {
        const char* pcWhat;
        int iShape;
        int iMembers;
        D3DVECTOR rAt;
    };
    const Case cases[] = {
        {"the first ring of the arrow", FORMATION_ARROW, 2, D3DVECTOR(0, 0, 0)},
        {"the second ring of the arrow", FORMATION_ARROW, 4, D3DVECTOR(0, 0, 0)},
        {"a centre slot", FORMATION_ARROW_CENTERED, 0, D3DVECTOR(0, 0, 0)},
        {"a shape of no slots", FORMATION_NONE, 2, D3DVECTOR(0, 900, 0)},
    };
    for (const Case& c : cases) {
        Group g;
        cssFormation* f = g.pMake(c.iShape, c.iMembers);
        // A body of radius 30 (a model of radius 10 scaled by 3 on its largest axis).
        cssBodyModel model = Plain(10.0f, "new");
        const D3DVECTOR scale(1.0f, 3.0f, 2.0f);
        cssShip* b = g.world.pAddShip(&model, &g.type.type, 0, c.rAt, c.rAt + D3DVECTOR(0, 0, 1));
        b->fRadiusMax = 30.0f;
        const float withBody = f->fGetRadiusMaxWith(b);
        EXPECT_FLOAT_EQ(f->fGetRadiusMaxWith(model, scale.x, scale.y, scale.z, c.rAt), withBody) << c.pcWhat;
        EXPECT_GE(withBody, f->fRadiusMax) << c.pcWhat;
        EXPECT_GE(withBody, 30.0f) << c.pcWhat;
        // A member already counts: the radius as it stands.
        if (c.iMembers > 0) {
            EXPECT_FLOAT_EQ(f->fGetRadiusMaxWith(g.ships[0]), f->fRadiusMax) << c.pcWhat;
        }
    }
    // A fixed formation with a free slot (a member in the middle left)
    // answers its own radius in both forms.
    Group g;
    g.vAdd(3);
    auto* fixed = new cssFixedFormation(0, 20.0f, FORMATION_LINE_RIGHT, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
    for (cssBodyTransform* s : g.ships) ASSERT_TRUE(fixed->bAddMember(s));
    ASSERT_TRUE(fixed->bRemoveMember(g.ships[1]));
    ASSERT_GE(fixed->iGetFreeSlot(), 0);
    const cssBodyModel model = Plain(500.0f, "big");
    EXPECT_FLOAT_EQ(fixed->fGetRadiusMaxWith(model, 1, 1, 1, D3DVECTOR(0, 0, 0)), fixed->fRadiusMax);
}

TEST(FormationBody, DoorsAndDisplayReachEveryMemberOfMemberFormations) {
    Group g;
    cssFormation* inner = g.pMake(FORMATION_ARROW, 2);
    g.vAdd(1);
    auto* outer = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1),
                                   {g.ships[2], inner}, 0);
    outer->vSetDisplayed(0);
    for (cssBodyTransform* s : g.ships) EXPECT_EQ(static_cast<cssBody*>(s)->iDisplayFlag, 0);
    outer->vSetDisplayed(1);
    for (cssBodyTransform* s : g.ships) EXPECT_EQ(static_cast<cssBody*>(s)->iDisplayFlag, 1);
}

TEST(FormationBody, DoorOrdersReachTheCarriersAmongTheMembers) {
    CarrierWorld w(CarrierSpecOf(2, 0, 2, 2, 1));
    vCreateFormationDefinitions();
    cssShip* escort = w.Fighter(D3DVECTOR(0, 0, 900));
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 600), D3DVECTOR(0, 0, 601),
                               {w.carrier, escort}, 0);
    ASSERT_NE(w.door, nullptr);
    ASSERT_EQ(w.door->aiDoorPlay.size(), 2u);
    const std::vector<int32_t> before = w.door->aiDoorPlay;
    // One door: only that one turns; members without doors are passed over.
    f->vSetDoorState(1, before[1] ? 1 : 0);
    EXPECT_EQ(w.door->aiDoorPlay[0], before[0]);
    EXPECT_NE(w.door->aiDoorPlay[1], before[1]);
    f->iSetAllDoorStates(1);
    EXPECT_EQ(w.door->aiDoorPlay, (std::vector<int32_t>{0, 0}));
    f->iSetAllDoorStates(0);
    EXPECT_EQ(w.door->aiDoorPlay, (std::vector<int32_t>{1, 1}));
}

// --- Records ----------------------------------------------------------------------------------------

TEST(FormationRecords, TheFormationDataRecordHasItsLabelsInOrder) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 2);
    cssStream s(1 << 16);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    f->vDump(s);
    const std::string t = sText(s);
    size_t at = 0;
    for (const char* label : {" iFormationId: ", " iFormationUsage: ", " iFormationUsageType: ", " iFormation: ",
                              " iFormationSpecials: ", " bIsSnapped: ", " fRadiusFactor: ", " rPosMean: ",
                              " rDirMean: ", " bIsDoneWithRanking: ", " fFormRadiusMax: ", "particleBooster: 0"}) {
        const size_t next = t.find(label, at);
        ASSERT_NE(next, std::string::npos) << label << " in\n" << t;
        at = next;
    }
    EXPECT_EQ(t.rfind("1\n", 0), 0u);
}

// --- Nav points -------------------------------------------------------------------------------------

TEST(NavPoint, APointNoCommandUsesGoesUnlessItIsARallyPoint) {
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "nav");
    auto* plain = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    auto* rally = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(0, 0, 1));
    rally->bIsRallyPoint = 1;
    auto* used = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(20, 0, 0), D3DVECTOR(0, 0, 1));
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, -5000), D3DVECTOR(0, 0, 1));
    ship->prGiveMission(MISSION_REACHNAVPOINT, used, used);
    EXPECT_EQ(used->iUseCount, 1);
    world.vTick();
    EXPECT_TRUE(plain->bDestroyed);
    EXPECT_FALSE(rally->bDestroyed);
    EXPECT_FALSE(used->bDestroyed);
    // The command ends: the point goes on the next update.
    ship->prGiveMission(MISSION_FREE);
    EXPECT_EQ(used->iUseCount, 0);
    world.vTick();
    EXPECT_TRUE(used->bDestroyed);
}

TEST(NavPoint, ARallyPointTakesItsRadiusFromItsInstancesReferenceModel) {
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "nav");
    auto* bare = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    bare->bIsRallyPoint = 1;
    auto* drawn = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(0, 0, 1));
    drawn->bIsRallyPoint = 1;
    cssObjMesh none;
    auto instance = std::make_unique<cssObject>(static_cast<const cssObject*>(nullptr));
    instance->models.push_back(std::make_unique<cssModel>(&none, D3DVECTOR{1, 1, 1}, nullptr, false));
    instance->models.back()->fRadius = 3.0f;
    instance->iModelCount = 1;
    instance->pRefModel = std::make_unique<cssModel>(&none, D3DVECTOR{1, 1, 1}, nullptr, false);
    instance->pRefModel->fRadius = 40.0f;
    instance->bHasRefModel = 1;
    drawn->vSetModelInstance(std::move(instance));
    world.vTick();
    ASSERT_FALSE(drawn->bDestroyed);
    EXPECT_EQ(drawn->fRadiusMax, 40.0f);
    EXPECT_EQ(bare->fRadiusMax, 5.0f);
    // Without a reference model of its own the instance's first model stands in.
    drawn->pInstance->pRefModel.reset();
    drawn->pInstance->bHasRefModel = 0;
    world.vTick();
    EXPECT_EQ(drawn->fRadiusMax, 3.0f);
}

TEST(NavPoint, ARidingPointFollowsItsBodyAndGoesWithIt) {
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "nav");
    TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
    // The point is older than its body: the body moves first in a tick.
    auto* nav = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(30, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    nav->bIsRallyPoint = 1;
    nav->vAttachTo(ship);
    ship->rTranslationSpeed = D3DVECTOR(1, 2, 3);
    world.vTick();
    EXPECT_GT(Magnitude(ship->TranslationVector), 0.5f);
    EXPECT_NEAR(Magnitude(nav->TranslationVector - (ship->TranslationVector + D3DVECTOR(30, 0, 0))), 0.0f, 1e-4f);
    EXPECT_EQ(nav->rTranslationSpeed.x, ship->rTranslationSpeed.x);
    EXPECT_EQ(nav->rTranslationSpeed.z, ship->rTranslationSpeed.z);
    ship->bDestroy(false);
    world.vTick();
    EXPECT_TRUE(nav->bDestroyed);
}

TEST(NavPoint, AVersionOneRecordKeepsTheLaterFieldsAsConstructed) {
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "nav");
    auto* nav = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    nav->bIsRallyPoint = 1;
    nav->bRetreatable = 0;
    nav->bIsMissilePoint = 1;
    nav->rRelativePos = D3DVECTOR(1, 2, 3);
    cssStream s(1 << 16);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    nav->vDump(s);
    std::string t = sText(s);
    ASSERT_EQ(t.rfind("3\n", 0), 0u) << t;
    // Make it a version-1 record: no bRetreatable, no bIsMissilePoint.
    t.replace(0, 1, "1");
    auto cut = [&t](const char* label) {
        const size_t at = t.find(label);
        ASSERT_NE(at, std::string::npos) << label;
        const size_t end = t.find_first_of(" \n", at + std::strlen(label));
        t.erase(at, end - at);
    };
    cut(" bRetreatable: ");
    cut(" bIsMissilePoint: ");
    auto* loaded = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssStream in(16);
    in.bOpenBuffer(0, t.data(), t.size(), STREAM_SEPARATORS);
    loaded->vLoad(in);
    ASSERT_FALSE(in.bFailed()) << t;
    EXPECT_EQ(loaded->bIsRallyPoint, 1);
    EXPECT_EQ(loaded->bRetreatable, 1);
    EXPECT_EQ(loaded->bIsMissilePoint, 0);
    EXPECT_FLOAT_EQ(loaded->rRelativePos.z, 3.0f);
}

// --- The formation's computer, afterburner and levelling -----------------------------------------

TEST(FormationComputer, EveryFormationHasOneAndAComputerPlayersCarriesAnOrderRecordThatIsSaved) {
    std::string saved[2];
    int32_t id = -1, human = -1;
    {
        Group g;
        g.world.players[0].bIsAI = 1;
        cssFormation* f = g.pMake(FORMATION_ARROW, 3);
        id = f->iFormationId;
        ASSERT_NE(f->pComputer, nullptr);
        ASSERT_NE(f->pComputer->pAIOrder, nullptr);
        EXPECT_EQ(f->pComputer->pAIOrder->iMembers, 1);
        // A human player's formation has a computer but no order record.
        auto* other = new cssFormation(1, FORMATION_LINE_LEFT, D3DVECTOR(0, 0, 900), D3DVECTOR(0, 0, 901), {}, 0);
        human = other->iFormationId;
        ASSERT_NE(other->pComputer, nullptr);
        EXPECT_EQ(other->pComputer->pAIOrder, nullptr);
        // The order record counts the members every tick.
        f->vUpd(1.0f);
        EXPECT_EQ(f->pComputer->pAIOrder->iMembers, 3);
        stcAIOrder& order = *f->pComputer->pAIOrder;
        order.iAction = 3;
        order.iTypeBuilt = 1;
        order.rOrigin = D3DVECTOR(1, 2, 3);
        order.prTarget.vSet(g.ships[1]);
        f->pComputer->iDoctrine = 3;
        f->pComputer->prOrgDocPosition = D3DVECTOR(7, 8, 9);
        SavedWorldCatalogue catalogue{{&g.model}, {&g.type.type}};
        saved[0] = SaveWorld(catalogue, false);
        saved[1] = SaveWorld(catalogue, true);
    }
    for (bool compact : {false, true}) {
        const std::string& data = saved[compact ? 1 : 0];
        TestUnitType type{SHIP_FIGHTER, 75, 100.0f, 0.0f, 5.0f, 10.0f, 2.0f};
        cssBodyModel model = Plain(10.0f);
        SavedWorldCatalogue catalogue{{&model}, {&type.type}};
        WorldHarness world(2, 99);
        world.players[0].bIsAI = 1;
        vCreateFormationDefinitions();
        ASSERT_TRUE(bLoadWorld(data, catalogue, compact)) << compact;
        cssFormation* f = pSavedFormation(id);
        ASSERT_NE(f, nullptr) << compact;
        ASSERT_NE(f->pComputer, nullptr);
        ASSERT_NE(f->pComputer->pAIOrder, nullptr) << compact;
        const stcAIOrder& order = *f->pComputer->pAIOrder;
        EXPECT_EQ(order.iAction, 3) << compact;
        EXPECT_EQ(order.iTypeBuilt, 1) << compact;
        EXPECT_EQ(order.iMembers, 3) << compact;
        EXPECT_FLOAT_EQ(order.rOrigin.z, 3.0f) << compact;
        ASSERT_NE(order.prTarget.get(), nullptr) << compact;
        EXPECT_EQ(order.prTarget.get(), f->pGetMember(1)) << compact;
        EXPECT_EQ(f->pComputer->iDoctrine, 3) << compact;
        EXPECT_FLOAT_EQ(f->pComputer->prOrgDocPosition.y, 8.0f) << compact;
        cssFormation* other = pSavedFormation(human);
        ASSERT_NE(other, nullptr) << compact;
        ASSERT_NE(other->pComputer, nullptr);
        EXPECT_EQ(other->pComputer->pAIOrder, nullptr) << compact;
        world.vClear();
    }
}

// A hostile the formation's computer keeps seeing: the cached answer of its
// proximity check, rechecked only every eleven ticks (the group's doctrine
// upkeep counts down from the middle of a period, so that the cache holds
// for the ticks a test runs).
struct HostileInSight {
    float fWas = g_BodyTuning.fDocProxCheck;
    explicit HostileInSight(cssFormation* f, cssBodyTransform* hostile) {
        g_BodyTuning.fDocProxCheck = 10.0f;
        f->pComputer->prProximityTarget.vSet(hostile);
        f->pComputer->iProximityCountdown = 5;
    }
    ~HostileInSight() { g_BodyTuning.fDocProxCheck = fWas; }
};

TEST(FormationBehaviour, TheAfterburnerBurnsOnceItsFactorWhileAHostileIsNearAndChargesOtherwise) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 2);
    cssShip* hostile = g.world.pAddShip(&g.model, &g.type.type, 1, D3DVECTOR(0, 0, 3000), D3DVECTOR(0, 0, 0));
    // The members burn at factor 3 and recharge in 40 ticks.
    for (cssBodyTransform* s : g.ships) {
        ASSERT_NE(s->pEngine, nullptr);
        s->pEngine->pEngineDynStats->iAfterBurnerRecharge = 40;
        s->fAfterBurnerFactor = 3.0f;
    }
    // A group without a doctrine of its own: the hostile starts no attack.
    f->pComputer->iDoctrine = DOCTRINE_NONE;
    f->vUpdateSpeeds();
    const float speed = f->fTranslationSpeedMax, accel = f->fTranslationAccelMax;
    ASSERT_GT(speed, 0.0f);
    // Charged for two ticks; the group's smallest factor is the formation's own 1.
    f->iAfterBurner = 2;
    f->fAfterBurnerFactor = 1.0f;
    {
        HostileInSight sight(f, hostile);
        struct Tick {
            int32_t iLeft;
            float fSpeedFactor;
        };
        // The burn starts, runs (counted once, not twice) and ends; then the
        // group charges again at cruise speed.
        for (const Tick& t : {Tick{1, 2.0f}, Tick{0, 2.0f}, Tick{0, 1.0f}}) {
            f->vUpd(1.0f);
            EXPECT_EQ(f->iAfterBurner, t.iLeft);
            EXPECT_FLOAT_EQ(f->fTranslationSpeedMax, speed * t.fSpeedFactor);
            EXPECT_FLOAT_EQ(f->fTranslationAccelMax, accel * t.fSpeedFactor);
        }
        EXPECT_EQ(f->bAfterBurnerActive, 0);
        EXPECT_EQ(f->iAfterBurnerRecharge, 1);
    }
    // No hostile: the charge grows up to the group's slowest recharge.
    f->pComputer->prProximityTarget.vSet(nullptr);
    f->vUpd(1.0f);
    EXPECT_EQ(f->iAfterBurnerRecharge, 2);
    f->iAfterBurnerRecharge = 40;
    f->vUpd(1.0f);
    EXPECT_EQ(f->iAfterBurnerRecharge, 40);
}

TEST(FormationBehaviour, AnIdleGroupLevelsItsRollOnlyWithAutoYupOn) {
    struct Case {
        int iAutoYup;
        int iEditMode;
        bool bLevels;
    };
    for (const Case& c : {Case{1, 0, true}, Case{0, 0, false}, Case{1, 1, false}}) {
        const int wasAuto = g_Simulation.bAutoYup, wasEdit = g_Settings.Scenario.flag_scenario_edit_mode;
        g_Simulation.bAutoYup = c.iAutoYup;
        g_Settings.Scenario.flag_scenario_edit_mode = c.iEditMode;
        {
            Group g;
            cssFormation* f = g.pMake(FORMATION_ARROW, 2);
            f->prGiveMission(MISSION_FREE);
            // Rolled well past the levelling tolerance.
            f->vRotateZ(2.5f);
            f->rRotationSpeed = D3DVECTOR(0, 0, 0);
            f->rRotationAccel = D3DVECTOR(0, 0, 0);
            f->vUpd(1.0f);
            EXPECT_EQ(f->rRotationAccel.z != 0.0f || f->rRotationSpeed.z != 0.0f, c.bLevels)
                << c.iAutoYup << c.iEditMode;
            g.world.vClear();
        }
        g_Simulation.bAutoYup = wasAuto;
        g_Settings.Scenario.flag_scenario_edit_mode = wasEdit;
    }
}

TEST(FormationBehaviour, AnAttackingGroupNearAHostileDrawsItsHoldBackChanceAndHoldsNobodyBack) {
    // Attacking, a hostile near and flying straight: the 10-in-1000 chance of
    // holding the members back is drawn from the game stream (every peer
    // draws it), but no length of a hold-back is settled, so none is armed:
    // the members' roll stays free.
    ArmedGroup g(false, 2);
    auto* f = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), g.ships, 0);
    cssShip* enemy = g.world.pAddShip(&g.types.fighterModel, &g.types.fighter.type, 1, {0, 0, 900}, {0, 0, 0});
    stcProximity near;
    near.prOther = enemy;
    near.fDist2 = 900.0f * 900.0f;
    f->vSetProximities(&near);
    f->rRotationSpeed = D3DVECTOR(0, 0, 0);
    for (const bool attacking : {false, true}) {
        if (attacking) {
            ASSERT_NE(f->prGiveMission(MISSION_ATTACK, enemy, enemy), nullptr);
        }
        for (cssBodyTransform* m : g.ships) m->rRotationSpeed.z = m->fRotationSpeedMax;
        const int draws = iGetRandomCallCount();
        for (int t = 0; t < 300; ++t) f->vFlyNicely();
        EXPECT_EQ(iGetRandomCallCount() - draws, attacking ? 300 : 0) << attacking;
        EXPECT_EQ(f->bEnemyNear, 1);
        EXPECT_EQ(f->iSlowTicks, 0);
        for (cssBodyTransform* m : g.ships) EXPECT_EQ(m->rRotationSpeed.z, m->fRotationSpeedMax) << attacking;
    }
    f->vClearProximities();
}

TEST(FormationBehaviour, MembersLevelTheirRollOnlyWhileTheGroupFliesStraight) {
    Group g;
    cssFormation* f = g.pMake(FORMATION_ARROW, 3);
    for (cssBodyTransform* m : g.ships) {
        m->bKeepLevel = 0;
        m->rRotationAccel.z = 0.3f;
    }
    f->rRotationSpeed = D3DVECTOR(0, 0, 0);
    f->vFlyNicely();
    EXPECT_EQ(f->bKeepLevel, 1);
    for (cssBodyTransform* m : g.ships) {
        EXPECT_EQ(m->bKeepLevel, 1);
        EXPECT_EQ(m->rRotationAccel.z, 0.0f);
    }
    // Pitching hard: the group and every member stop levelling their roll.
    f->rRotationSpeed = D3DVECTOR(f->fRotationSpeedMax, 0, 0);
    f->vFlyNicely();
    EXPECT_EQ(f->bTurning, 1);
    EXPECT_EQ(f->bKeepLevel, 0);
    for (cssBodyTransform* m : g.ships) EXPECT_EQ(m->bKeepLevel, 0);
    // Straight again: levelling comes back.
    f->rRotationSpeed = D3DVECTOR(0, 0, 0);
    f->vFlyNicely();
    EXPECT_EQ(f->bKeepLevel, 1);
    for (cssBodyTransform* m : g.ships) EXPECT_EQ(m->bKeepLevel, 1);
    // A member that leaves while the group turns levels its roll on its own
    // again; those that stay keep the group's switch.
    f->rRotationSpeed = D3DVECTOR(f->fRotationSpeedMax, 0, 0);
    f->vFlyNicely();
    cssBodyTransform* leaver = g.ships[0];
    ASSERT_EQ(leaver->bKeepLevel, 0);
    ASSERT_TRUE(f->bRemoveMember(leaver));
    EXPECT_EQ(leaver->bKeepLevel, 1);
    for (size_t i = 1; i < 3; ++i) EXPECT_EQ(g.ships[i]->bKeepLevel, 0) << i;
}

TEST(NavPoint, AComputerPlayersPointInsideAnAsteroidMovesToItsSurface) {
    struct Case {
        int iOwner;
        bool bComputer;
        float fX;  // where the point ends
    };
    // Owner 0 is never moved: only owners above 0 are.
    for (const Case& c : {Case{1, true, 500.0f}, Case{1, false, 100.0f}, Case{0, true, 100.0f}}) {
        WorldHarness world(2);
        world.players[c.iOwner].bIsAI = c.bComputer;
        world.pAddMarker(TRANSFORMTYPE_ASTEROID, 500.0f, D3DVECTOR(0, 0, 0));
        world.pAddMarker(TRANSFORMTYPE_ASTEROID, 50.0f, D3DVECTOR(5000, 0, 0));
        cssBodyModel m = Plain(5.0f, "nav");
        auto* nav = new cssNavPoint(c.iOwner, &m, nullptr, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
        EXPECT_FLOAT_EQ(nav->TranslationVector.x, c.fX) << c.iOwner << c.bComputer;
        EXPECT_FLOAT_EQ(nav->rPositionOld.x, c.fX) << c.iOwner << c.bComputer;
        world.vClear();
    }
}

TEST(NavPoint, APointIsDrawnOnlyWhenShownAndItsDrawingSwitchesNeverStopItsUpdate) {
    struct Waypoints : WaypointDisplay {
        bool bShown = false;
        bool bShowsWaypoints() override { return bShown; }
    } waypoints;
    qel::Installed<WaypointDisplay>::Scope scope(&waypoints);
    const int was = g_Settings.Bodies.flag_navpoint;
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "nav");
    auto* nav = new cssNavPoint(0, &m, nullptr, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    nav->bIsRallyPoint = 1;
    struct Case {
        int iSwitch, iVisible;
        bool bShown, bDrawn;
    };
    for (const Case& c : {Case{1, 1, true, true}, Case{0, 1, true, false}, Case{1, 0, true, false},
                          Case{1, 1, false, false}}) {
        g_Settings.Bodies.flag_navpoint = c.iSwitch;
        nav->bNavPointVisible = c.iVisible;
        waypoints.bShown = c.bShown;
        CullingCounters.vReset();
        nav->vAddToRenderList(nullptr, nullptr);
        EXPECT_EQ(CullingCounters.iObjectsTotal, c.bDrawn ? 1 : 0) << c.iSwitch << c.iVisible << c.bShown;
    }
    // With the switch off an unused point still goes.
    g_Settings.Bodies.flag_navpoint = 0;
    nav->bIsRallyPoint = 0;
    world.vTick();
    EXPECT_TRUE(nav->bDestroyed);
    g_Settings.Bodies.flag_navpoint = was;
    CullingCounters.vReset();
}

TEST(Satellite, ItsRecordFollowsTheBodyRecordAndKeepsItsPlaceAndPortId) {
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "sat");
    TestUnitType type{SHIP_SATELLITE, 45, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f};
    auto* sat = new cssSatellite(&m, &type.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1), D3DVECTOR(0, 0, 0));
    EXPECT_EQ(sat->iTransformType, TRANSFORMTYPE_SATELLITE);
    EXPECT_EQ(sat->bIsInPlace, 0);
    ASSERT_NE(sat->pComputer, nullptr);
    EXPECT_EQ(sat->pComputer->iDoctrine, DOCTRINE_NONE);
    sat->bIsInPlace = 1;
    sat->iSpaceportId = 7;
    cssStream s(1 << 16);
    s.bOpen(0, nullptr, STREAM_SEPARATORS);
    sat->vDump(s);
    const std::string t = sText(s);
    ASSERT_EQ(t.rfind("1\n", 0), 0u) << t;
    const size_t place = t.find("bIsInPlace: 1"), port = t.find("iSpaceportId: 7");
    ASSERT_NE(place, std::string::npos) << t;
    ASSERT_NE(port, std::string::npos) << t;
    EXPECT_LT(place, port);
    EXPECT_NE(t[place - 1], ' ');  // written without a leading blank, after the body record
    EXPECT_GT(place, t.find("iOwner"));
    auto* loaded = new cssSatellite(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    cssStream in(16);
    in.bOpenBuffer(0, t.data(), t.size(), STREAM_SEPARATORS);
    loaded->vLoad(in);
    ASSERT_FALSE(in.bFailed()) << t;
    EXPECT_EQ(loaded->bIsInPlace, 1);
    EXPECT_EQ(loaded->iSpaceportId, 7);
    world.vClear();
}

// A satellite that goes by force, not by damage, leaves its owner's list
// when it is deleted: counting the owner's ships afterwards reads only
// living bodies.
TEST(Satellite, ADeletedSatelliteLeavesItsPlayersList) {
    WorldHarness world(1);
    cssBodyModel m = Plain(5.0f, "sat");
    TestUnitType type{SHIP_SATELLITE, 45, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f};
    auto* sat = new cssSatellite(&m, &type.type, 0, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1), D3DVECTOR(0, 0, 0));
    world.players[0].vAddBodyTransform(sat);
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(-10, 0, 0), D3DVECTOR(-10, 0, 1));
    ASSERT_EQ(world.players.Bodies(0).size(), 2u);
    sat->bDestroy(true);  // by force, past the player's bookkeeping
    iFlushDeferredDeletes();
    EXPECT_EQ(world.players.Bodies(0), std::vector<cssBodyTransform*>{ship});
    EXPECT_EQ(Players_Statistics().iShipCount(0), 1);
    world.vClear();
}

// A new ship or satellite is known to every player of its owner's team: the
// marks are kept per player, not per team.
TEST(Satellite, ItIsScannedByEveryPlayerOfItsOwnersTeamAsAShipIs) {
    for (bool satellite : {true, false}) {
        WorldHarness world(4);
        // Players 1 and 2 form team 0; player 0 is team 1, player 3 team 3.
        const int teams[4] = {1, 0, 0, 3};
        for (int p = 0; p < 4; ++p) world.players[p].iTeamId = teams[p];
        cssBodyModel m = Plain(5.0f, "sat");
        TestUnitType type{SHIP_SATELLITE, 45, 100.0f, 0.0f, 1.0f, 1.0f, 2.0f};
        cssBodyTransform* body =
            satellite ? static_cast<cssBodyTransform*>(new cssSatellite(&m, &type.type, 2, D3DVECTOR(10, 0, 0),
                                                                          D3DVECTOR(10, 0, 1), D3DVECTOR(0, 0, 0)))
                      : world.pAddShip(&m, &type.type, 2, D3DVECTOR(10, 0, 0), D3DVECTOR(10, 0, 1));
        ASSERT_EQ(body->iTeamId, 0);
        const std::vector<int32_t> seen(body->aiScanned, body->aiScanned + 8);
        EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 1, 0, 0, 0, 0, 0})) << satellite;
        world.vClear();
    }
}

}  // namespace
