// The towing formation: its speed from the tugs' pull against the towed
// weight, the tow command making it (a space port's marked), a space port
// delivered at a point in one tick, the tow AI under "NO DOCTRINE", its
// records in both forms; and the satellite that orbits a body.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/behaviour/belong.h"
#include "game/behaviour/escortcommands.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/bodyeffects.h"
#include "game/bodies/computer.h"
#include "game/bodies/navpoint.h"
#include "game/bodies/playersearches.h"
#include "game/bodies/satellite.h"
#include "game/bodies/towingformation.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/movejournal.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/orbit.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/savedworld.h"
#include "game/world/testing/worldharness.h"

namespace {

// Tractor beams as plain bodies of the beam's kind.
struct TowTestTractors : RecordingEffects {
    WorldHarness* pWorld = nullptr;
    cssBodyTransform* prCreateTractor(int, int owner, cssBodyTransform* source, cssBodyTransform*) override {
        cssBody* beam = pWorld->pAddMarker(TRANSFORMTYPE_TRACTOR, 1.0f, source->TranslationVector);
        beam->iOwner = owner;
        return beam;
    }
};

// Every unit's way home leads to one base.
struct TowTestHome : PlayerSearches {
    cssBodyTransform* pBase = nullptr;
    cssBodyTransform* pRock = nullptr;  // the nearest usable asteroid of every search
    cssBodyTransform* prFindNearestBase(cssBodyTransform*, bool) override { return pBase; }
    cssBodyTransform* prFindNearestAsteroid(const cssBodyTransform*) override { return pRock; }
};

class Towing : public ::testing::Test {
protected:
    WorldHarness world{2};
    TowTestTractors tractors;
    qel::Installed<BodyEffects>::Scope tractorScope{&tractors};
    TowTestHome home;
    qel::Installed<PlayerSearches>::Scope homeScope{&home};
    cssBodyModel tugModel, portModel;
    // Tugs with tractors of 300 and one without a tractor.
    cssWeaponStats tractor;
    TestUnitType tug{SHIP_MINING, TUG_SHIP, 100.0f, 1.0f, 6.0f, 3.0f, 20.0f};
    TestUnitType slowTug{SHIP_MINING, TUG_SHIP, 100.0f, 1.0f, 4.0f, 2.0f, 20.0f};
    TestUnitType plainTug{SHIP_MINING, TUG_SHIP, 100.0f, 1.0f, 6.0f, 3.0f, 20.0f};
    TestUnitType port{STRUCTURE, SPACEPORT, 2000.0f, 1.0f, 0.0f, 0.0f, 500.0f};
    TestUnitType mediumPort{STRUCTURE, SPACEPORT, 2000.0f, 1.0f, 0.0f, 0.0f, 100.0f};
    TestUnitType heavyPort{STRUCTURE, SPACEPORT, 2000.0f, 1.0f, 0.0f, 0.0f, 700.0f};
    TestUnitType lightPort{STRUCTURE, SPACEPORT, 2000.0f, 1.0f, 0.0f, 0.0f, 10.0f};
    TestUnitType platform{STRUCTURE, GUN_PLATFORM, 300.0f, 1.0f, 0.0f, 0.0f, 40.0f};

    Towing() {
        tractors.pWorld = &world;
        vCreateFormationDefinitions();
        tugModel.name = "tug";
        tugModel.fRadius = 10.0f;
        portModel.name = "port";
        portModel.fRadius = 100.0f;
        tractor.iType = WEAPON_TRACTOR_BEAM;
        tractor.fTowMass = 300.0f;
        tug.type.pTractor = &tractor;
        slowTug.type.pTractor = &tractor;
    }
    ~Towing() override { world.vClear(); }

    cssSatellite* pPort(TestUnitType& type, const D3DVECTOR& at) {
        return new cssSatellite(&portModel, &type.type, 0, at, at + D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    }
    cssShip* pTug(TestUnitType& type, const D3DVECTOR& at) {
        return world.pAddShip(&tugModel, &type.type, 0, at, at + D3DVECTOR(0, 0, 1));
    }
    static cssTowingFormation* pTowOf(const cssBodyTransform* tug) {
        const auto* tow = dynamic_cast<const cssCommandTow*>(tug ? tug->prFindCommand(COMMAND_TOW) : nullptr);
        return tow ? dynamic_cast<cssTowingFormation*>(tow->pGetFormation()) : nullptr;
    }
};

// P is the sum of the tugs' tow masses, W the towed frame weight: W above P
// stops the tow; else t = P / W / 10 (at most 1) scales the tugs' smallest
// limits by 0.65 (accelerations) and 0.9 (speeds). No tugs: no motion.
TEST_F(Towing, TheTugsPullAgainstTheTowedWeight) {
    struct Case {
        const char* name;
        TestUnitType* towed;
        std::vector<TestUnitType*> tugs;
        float t;  // 0: the tow stands
    } cases[] = {
        {"two tugs of 300 pull 500", &port, {&tug, &tug}, 600.0f / 500.0f / 10.0f},
        {"two tugs of 300 cannot pull 700", &heavyPort, {&tug, &tug}, 0.0f},
        {"no tugs", &port, {}, 0.0f},
        {"one tug of 300 pulls 10 at full speed", &lightPort, {&tug}, 1.0f},
        {"a tug without a tractor adds nothing", &mediumPort, {&tug, &plainTug}, 300.0f / 100.0f / 10.0f},
        {"the slowest tug sets the pace", &port, {&tug, &slowTug}, 600.0f / 500.0f / 10.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto* tow = new cssTowingFormation(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
        EXPECT_EQ(tow->iFormationUsage, kTowingFormationUsage);
        EXPECT_EQ(tow->bIsSpacePortTow, 0);
        ASSERT_TRUE(tow->bAddMember(pPort(*k.towed, D3DVECTOR(0, 0, 0))));
        float speed = 10000.0f, accel = 1000.0f;
        for (size_t i = 0; i < k.tugs.size(); ++i) {
            cssShip* t = pTug(*k.tugs[i], D3DVECTOR(100.0f * static_cast<float>(i + 1), 0, 0));
            speed = std::min(speed, t->fTranslationSpeedMax);
            accel = std::min(accel, t->fTranslationAccelMax);
            ASSERT_TRUE(tow->bAddMember(t));
        }
        EXPECT_FLOAT_EQ(tow->fTranslationSpeedMax, k.t * speed * 0.9f);
        EXPECT_FLOAT_EQ(tow->fTranslationAccelMax, k.t * accel * 0.65f);
        if (k.t == 0.0f) {
            EXPECT_EQ(tow->fRotationSpeedMax, 0.0f);
        }
        world.vClear();
    }
}

// The tow command makes a towing formation about the object (0.65 apart,
// the object carried on its slot); a space port's tow delivers it, any
// other does not.
TEST_F(Towing, TheTowCommandMakesATowAndMarksASpacePortsTow) {
    struct Case {
        const char* name;
        bool satellite;
        TestUnitType* type;
        int32_t spacePort;
    } cases[] = {
        {"space port", true, &port, 1},
        {"platform satellite", true, &platform, 0},
        {"platform ship", false, &platform, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cssBodyTransform* towed = k.satellite ? static_cast<cssBodyTransform*>(pPort(*k.type, D3DVECTOR(0, 0, 0)))
                                              : pTug(*k.type, D3DVECTOR(0, 0, 0));
        cssShip* t = pTug(tug, D3DVECTOR(300, 0, 0));
        t->prGiveMission(MISSION_TOW, towed, towed, cssTargetArg::Int(1));
        cssTowingFormation* tow = pTowOf(t);
        ASSERT_NE(tow, nullptr);
        EXPECT_EQ(tow->bIsSpacePortTow, k.spacePort);
        EXPECT_EQ(tow->pGetTowed(), towed);
        EXPECT_EQ(tow->iFormation, FORMATION_TOWING_LINE);
        EXPECT_FLOAT_EQ(tow->fRadiusFactor, 0.65f);
        const cssMission* belong = tow->pGetMemberMission(towed);
        ASSERT_NE(belong, nullptr);
        EXPECT_EQ(belong->iType, MISSION_BELONG_POSsnap_FACEsnap);
        world.vClear();
    }
}

// Within its radius of the goal (the target's position plus the offset
// turned by the target), a space port's tow hands the port its own reach
// at that offset, lets the tugs go home and is removed, all in one tick.
// Far from it, nothing happens yet; another tow never delivers.
TEST_F(Towing, ASpacePortTowWithinItsRadiusOfItsGoalDeliversInOneTick) {
    struct Case {
        const char* name;
        D3DVECTOR towAt;
        int32_t spacePort;
        bool delivered;
    } cases[] = {
        {"near the goal", D3DVECTOR(0, 0, 4680), 1, true},
        {"far from the goal", D3DVECTOR(0, 0, 0), 1, false},
        {"not a space port's tow", D3DVECTOR(0, 0, 4680), 0, false},
    };
    const D3DVECTOR offset(0, 0, -300);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        home.pBase = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(-5000, 0, 0));
        cssBody* marker = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(0, 0, 5000));
        cssSatellite* p = pPort(port, k.towAt);
        cssShip* tugs[2] = {pTug(tug, k.towAt + D3DVECTOR(-200, 0, 0)), pTug(tug, k.towAt + D3DVECTOR(200, 0, 0))};
        for (cssShip* t : tugs) t->prGiveMission(MISSION_TOW, p, p, cssTargetArg::Int(1));
        cssTowingFormation* tow = pTowOf(tugs[0]);
        ASSERT_NE(tow, nullptr);
        ASSERT_EQ(pTowOf(tugs[1]), tow);
        tow->bIsSpacePortTow = k.spacePort;
        tow->prGiveMission(MISSION_REACH, marker, marker, {}, 1, 1);
        cssCommand* reach = tow->prFindCommand(COMMAND_REACH);
        ASSERT_NE(reach, nullptr);
        reach->vSetTarget(marker, 0, 0, 0, marker, offset.x, offset.y, offset.z, 0, tow);
        const float fromGoal = Magnitude(tow->TranslationVector - (marker->TranslationVector + offset));
        EXPECT_EQ(fromGoal < tow->fRadiusMax, k.towAt.z > 0.0f) << fromGoal << " " << tow->fRadiusMax;
        world.vTick();
        EXPECT_EQ(tow->bDestroyed, k.delivered);
        EXPECT_EQ(p->pGetParent() == nullptr, k.delivered);
        for (cssShip* t : tugs) {
            EXPECT_EQ(t->pGetParent() == nullptr, k.delivered);
            EXPECT_EQ(t->prFindCommand(COMMAND_TOW) == nullptr, k.delivered);
            EXPECT_EQ(t->prFindMission(MISSION_RETIRE) != nullptr, k.delivered);
        }
        if (k.delivered) {
            const auto* held = dynamic_cast<const cssCommandMove*>(p->prFindCommand(COMMAND_REACH));
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(held->MovingObject(), marker);
            EXPECT_EQ(held->rRefMoveOffset.z, offset.z);
            EXPECT_EQ(held->stcMove::bForever, 1);
            // Put down, the port stands still.
            EXPECT_EQ(Magnitude(p->rTranslationSpeed), 0.0f);
        }
        world.vClear();
    }
}

// A space port's tow that belongs to a parking (a formation of kind 1 in
// state 1) hands the port to the parking once it stands within its radius
// of its slot there; the tugs go home and the tow is removed. Away from
// its slot it keeps towing.
TEST_F(Towing, ASpacePortTowAtItsParkingSlotLeavesThePortInTheParking) {
    struct Case {
        const char* name;
        D3DVECTOR movedBy;
        bool delivered;
    } cases[] = {
        {"at its slot", D3DVECTOR(0, 0, 0), true},
        {"away from its slot", D3DVECTOR(0, 0, 3000), false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        home.pBase = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(-5000, 0, 0));
        cssSatellite* p = pPort(port, D3DVECTOR(0, 0, 600));
        cssShip* t = pTug(tug, D3DVECTOR(200, 0, 600));
        t->prGiveMission(MISSION_TOW, p, p, cssTargetArg::Int(1));
        cssTowingFormation* tow = pTowOf(t);
        ASSERT_NE(tow, nullptr);
        ASSERT_EQ(tow->bIsSpacePortTow, 1);
        auto* parking = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
        parking->iFormationUsage = 1;
        parking->iFormationUsageType = 1;
        ASSERT_TRUE(parking->bAddMember(tow));
        ASSERT_EQ(tow->pGetMission(0)->iType, MISSION_BELONG);
        vSetPosition(*tow, tow->TranslationVector + k.movedBy);
        tow->rPositionOld = tow->TranslationVector;
        world.vTick();
        EXPECT_EQ(tow->bDestroyed, k.delivered);
        EXPECT_EQ(parking->iGetMemberIndex(p) >= 0, k.delivered);
        EXPECT_EQ(p->pGetParent() == parking, k.delivered);
        EXPECT_EQ(parking->iGetMemberIndex(tow) >= 0, !k.delivered);
        EXPECT_EQ(t->prFindMission(MISSION_RETIRE) != nullptr, k.delivered);
        world.vClear();
    }
}

// The tow's slot in a parking is measured where its orbit stands after one
// more step, not where the slot stands now: on a slot that turns quickly
// about the parking, a tow standing where the slot will be next is
// delivered, one standing where the slot stands after this tick's step is
// not. Measuring leaves the orbit as it was.
TEST_F(Towing, AParkingSlotIsMeasuredOneOrbitStepAhead) {
    struct Tow {
        cssTowingFormation* tow = nullptr;
        cssFormation* parking = nullptr;
        cssSatellite* port = nullptr;
        cssCommandOrbit* orbit = nullptr;
    };
    // A tow in a parking whose slot lies far out and turns fast about it.
    const auto make = [this](Tow& t) {
        home.pBase = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(-5000, 0, 0));
        t.port = pPort(port, D3DVECTOR(0, 0, 600));
        cssShip* tugShip = pTug(tug, D3DVECTOR(200, 0, 600));
        tugShip->prGiveMission(MISSION_TOW, t.port, t.port, cssTargetArg::Int(1));
        t.tow = pTowOf(tugShip);
        ASSERT_NE(t.tow, nullptr);
        t.parking = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
        t.parking->iFormationUsage = 1;
        t.parking->iFormationUsageType = 1;
        ASSERT_TRUE(t.parking->bAddMember(t.tow));
        t.orbit = dynamic_cast<cssCommandOrbit*>(t.tow->prFindCommand(COMMAND_ORBIT));
        ASSERT_NE(t.orbit, nullptr);
        t.orbit->vSetDistance(5000.0f);
        t.orbit->vSetAngularSpeed(0.0f, 0.5f, 0.0f);
    };
    const auto standAt = [](Tow& t, const D3DVECTOR& at) {
        vSetPosition(*t.tow, at);
        t.tow->rPositionOld = at;
    };
    // A first run with the tow far off: where the tick's step puts the slot,
    // and where the delivery measures it.
    D3DVECTOR stepped, measured;
    {
        Tow t;
        ASSERT_NO_FATAL_FAILURE(make(t));
        const D3DVECTOR now = t.orbit->rGoal();
        const D3DVECTOR next = t.orbit->rSlotPointAfterStep(1.0f);
        EXPECT_EQ(t.orbit->rGoal(), now);  // measured, not moved
        standAt(t, D3DVECTOR(-20000, 0, 0));
        world.vTick();
        ASSERT_FALSE(t.tow->bDestroyed);
        stepped = t.orbit->rGoal();
        EXPECT_EQ(stepped, next);  // the step went where the measure said
        measured = t.orbit->rSlotPointAfterStep(1.0f);
        ASSERT_GT(Magnitude(measured - stepped), 2.0f * t.tow->fRadiusMax);
        world.vClear();
    }
    struct Case {
        const char* name;
        D3DVECTOR at;
        bool delivered;
    } cases[] = {
        {"where the slot will be next", measured, true},
        {"where the slot stands after this tick's step", stepped, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Tow t;
        ASSERT_NO_FATAL_FAILURE(make(t));
        standAt(t, k.at);
        world.vTick();
        EXPECT_EQ(t.tow->bDestroyed, k.delivered);
        EXPECT_EQ(t.parking->iGetMemberIndex(t.port) >= 0, k.delivered);
        world.vClear();
    }
}

// The towing layout from a slot list: the ring's spacing comes from the
// tugs alone (the big towed body does not push them out), and a list
// without slots, or with fewer slots than specials, lays nothing out.
TEST_F(Towing, TheTowingLayoutSpacesTheTugsByTheTugsAlone) {
    auto* tow = new cssTowingFormation(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
    tow->bAddMember(pPort(port, D3DVECTOR(0, 0, 0)));
    cssShip* a = pTug(tug, D3DVECTOR(300, 0, 0));
    cssShip* b = pTug(tug, D3DVECTOR(-300, 0, 0));
    tow->bAddMember(a);
    tow->bAddMember(b);
    const float before = tow->fGetSlotDistance(a);
    const std::vector<D3DVECTOR> none;
    tow->vSetFormation(none, 0, 0, 1);
    tow->vSetFormation({D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0)}, 2, 3, 1);
    EXPECT_EQ(tow->fGetSlotDistance(a), before);
    const std::vector<D3DVECTOR> line = {D3DVECTOR(0, 0, 0), D3DVECTOR(1, 0, 0), D3DVECTOR(-1, 0, 0)};
    tow->vSetFormation(line, 3, 0, 1);
    const float spacing = (b->fRadiusMax + a->fRadiusMax) * tow->fRadiusFactor;
    EXPECT_FLOAT_EQ(tow->fGetSlotDistance(a), spacing);
    EXPECT_FLOAT_EQ(tow->fGetSlotDistance(b), spacing);
    EXPECT_EQ(tow->fGetSlotDistance(tow->pGetTowed()), 0.0f);
}

// A body joining at a priority keeps its belong mission (taken out and put
// back, not destroyed) and stays a member, idle or busy.
TEST_F(Towing, AMemberAddedAtAPriorityKeepsItsBelongMission) {
    auto* group = new cssFormation(0, FORMATION_NONE, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), {}, 0);
    group->iFormationUsage = 1;
    cssShip* idle = pTug(tug, D3DVECTOR(100, 0, 0));
    cssShip* busy = pTug(tug, D3DVECTOR(-100, 0, 0));
    cssBody* far = world.pAddMarker(TRANSFORMTYPE_BODY, 10.0f, D3DVECTOR(0, 0, 9000));
    busy->prGiveMission(MISSION_REACH, far, far);
    for (cssShip* s : {idle, busy}) {
        ASSERT_TRUE(group->bAddMemberWithPriority(s, -1, -1));
        EXPECT_EQ(s->pGetParent(), group);
        EXPECT_NE(group->pGetMemberMission(s), nullptr);
    }
    EXPECT_EQ(group->iMemberCount(), 2);
    EXPECT_NE(busy->prFindMission(MISSION_REACH), nullptr);
}

// A tow's limits come from its tugs' pull whatever its speed keeping holds,
// so a reloaded tow takes its turning flag from the saved turn itself: one
// saved while turning keeps its members from levelling their roll, as the
// tow that never stopped does.
TEST_F(Towing, ATowSavedWhileTurningStillTurnsUnlevelledWhenLoaded) {
    auto* tow = new cssTowingFormation(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
    tow->bAddMember(pPort(mediumPort, D3DVECTOR(0, 0, 0)));
    tow->bAddMember(pTug(tug, D3DVECTOR(150, 0, 0)));
    ASSERT_GT(tow->fRotationSpeedMax, 0.0f);
    tow->rRotationSpeed = D3DVECTOR(0.0f, tow->fRotationSpeedMax, 0.0f);
    tow->vFlyNicely();
    ASSERT_EQ(tow->bTurning, 1);
    ASSERT_EQ(tow->bKeepLevel, 0);
    SavedWorldCatalogue catalogue;
    catalogue.models = {&tugModel, &portModel};
    catalogue.unitTypes = {&tug.type, &mediumPort.type};
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string saved = SaveWorld(catalogue, compact);
        world.vClear();
        ASSERT_TRUE(bLoadWorld(saved, catalogue, compact));
        cssTowingFormation* loaded = nullptr;
        for (cssFormation* f : cssFormation::AllFormations())
            if (auto* t = dynamic_cast<cssTowingFormation*>(f); t && !t->bDestroyed) loaded = t;
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->bTurning, 1);
        EXPECT_EQ(loaded->bKeepLevel, 0);
        for (int i = 0; i < loaded->iMemberCount(); ++i) EXPECT_EQ(loaded->pGetMember(i)->bKeepLevel, 0) << i;
    }
}

// A tow whose AI order sends it home retires once idle, unless its doctrine
// is "NO DOCTRINE": then the tow AI does not run at all.
TEST_F(Towing, ATowUnderNoDoctrineRunsNoTowAI) {
    struct Case {
        const char* name;
        int doctrine;
        bool retires;
    } cases[] = {
        {"neutral", DOCTRINE_NEUTRAL, true},
        {"no doctrine", DOCTRINE_NONE, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        home.pBase = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(-5000, 0, 0));
        auto* tow = new cssTowingFormation(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
        tow->bAddMember(pPort(port, D3DVECTOR(0, 0, 0)));
        tow->bAddMember(pTug(tug, D3DVECTOR(150, 0, 0)));
        ASSERT_NE(tow->pComputer, nullptr);
        tow->pComputer->iChangeDoctrine(k.doctrine);
        tow->pComputer->pAIOrder = std::make_unique<stcAIOrder>();
        tow->pComputer->pAIOrder->iAction = kTowAIActionTowed;
        tow->vUpdateAI();
        EXPECT_EQ(tow->prFindMission(MISSION_RETIRE) != nullptr, k.retires);
        world.vClear();
    }
}

// Once idle with every tug close to the towed body (within ten times their
// two radii), the tow AI sends a container's tow to build on the nearest
// usable asteroid, and a platform's tow to a new nav point of the owner's,
// pushed out by the tow's radius on each axis of a random offset of up to
// 20000 (from the game stream). One tug too far away, no usable asteroid or any other towed type
// gives no mission.
TEST_F(Towing, TheTowAIMovesAContainerToARockAndAPlatformToANavPoint) {
    TestUnitType container{SHIP_MINING, CONTAINER, 300.0f, 1.0f, 0.0f, 0.0f, 40.0f};
    // Tug radius 10, towed radius 100: a tug counts as close up to 1100.
    struct Case {
        const char* name;
        TestUnitType* towedType;
        float farTugAt;  // where the second tug stands on x
        bool rockThere;
        int32_t mission;  // MISSION_NONE: none given
    } cases[] = {
        {"container, tugs close", &container, 1050.0f, true, MISSION_BUILD},
        {"container, a tug too far", &container, 1150.0f, true, MISSION_NONE},
        {"container, no usable rock", &container, 1050.0f, false, MISSION_NONE},
        {"platform, tugs close", &platform, 1050.0f, true, MISSION_TOWREACHNAVPOINT},
        {"platform, a tug too far", &platform, 1150.0f, true, MISSION_NONE},
        {"space port", &port, 1050.0f, true, MISSION_NONE},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 80.0f, D3DVECTOR(0, 0, 9000));
        home.pRock = k.rockThere ? rock : nullptr;
        cssShip* towed = world.pAddShip(&portModel, &k.towedType->type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        auto* tow = new cssTowingFormation(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
        tow->bAddMember(towed);
        tow->bAddMember(pTug(tug, D3DVECTOR(-300, 0, 0)));
        tow->bAddMember(pTug(tug, D3DVECTOR(k.farTugAt, 0, 0)));
        ASSERT_NE(tow->pComputer, nullptr);
        tow->pComputer->iChangeDoctrine(DOCTRINE_NEUTRAL);
        ASSERT_GT(tow->fRadiusMax, 0.0f);
        const size_t navPoints = cssNavPoint::NavPoints().size();
        // The offset the tow AI draws, drawn again from the same state.
        const int32_t seed = iGetRandomSeed();
        D3DVECTOR offset = rGetRandomD3DVECTOR<D3DVECTOR>(-20000.0f, 20000.0f);
        vSetRandomSeed(seed);
        tow->vUpdateAI();
        const cssMission* head = tow->pGetMission(0);
        ASSERT_NE(head, nullptr);
        if (k.mission == MISSION_NONE) {
            EXPECT_TRUE(head->iType == MISSION_FREE || head->iType == MISSION_BELONG) << head->pGetName();
            EXPECT_EQ(cssNavPoint::NavPoints().size(), navPoints);
        } else {
            EXPECT_EQ(head->iType, k.mission) << head->pGetName();
            const cssCommand* c = head->prGetCommand(0);
            ASSERT_NE(c, nullptr);
            if (k.mission == MISSION_BUILD) {
                EXPECT_EQ(c->prGetTarget(), rock);
            }
        }
        if (k.mission == MISSION_TOWREACHNAVPOINT) {
            ASSERT_EQ(cssNavPoint::NavPoints().size(), navPoints + 1);
            const cssNavPoint* nav = cssNavPoint::NavPoints().front();
            EXPECT_EQ(nav->iOwner, 0);
            EXPECT_EQ(head->prGetCommand(0)->prGetTarget(), nav);
            for (int axis = 0; axis < 3; ++axis) offset[axis] += offset[axis] < 0.0f ? -tow->fRadiusMax : tow->fRadiusMax;
            const D3DVECTOR expected = tow->TranslationVector + offset;
            EXPECT_NEAR(nav->TranslationVector.x, expected.x, 1e-2f);
            EXPECT_NEAR(nav->TranslationVector.y, expected.y, 1e-2f);
            EXPECT_NEAR(nav->TranslationVector.z, expected.z, 1e-2f);
        }
        world.vClear();
    }
}

// A platform's tow never runs the doctrine upkeep: once the platform carries
// its glass part, every member is let go (the tow ends up empty); without
// it the tow keeps its members. Either way the upkeep counts as done.
TEST_F(Towing, APlatformWithItsGlassPartIsLetGoByItsTow) {
    cssBodyModel glassModel = portModel;
    BodyNode glass;
    glass.name = "GLAS01";
    glass.iAliasType = MESHALIAS_TRANSLUSCENT;
    glassModel.nodes = {glass};
    for (bool withGlass : {true, false}) {
        SCOPED_TRACE(withGlass ? "with its glass part" : "without it");
        cssShip* towed = world.pAddShip(withGlass ? &glassModel : &portModel, &platform.type, 0, D3DVECTOR(0, 0, 0),
                                        D3DVECTOR(0, 0, 1));
        ASSERT_EQ(towed->pGlassNode != nullptr, withGlass);
        auto* tow = new cssTowingFormation(0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), 0);
        tow->bAddMember(towed);
        tow->bAddMember(pTug(tug, D3DVECTOR(-300, 0, 0)));
        tow->bAddMember(pTug(tug, D3DVECTOR(300, 0, 0)));
        ASSERT_NE(tow->pComputer, nullptr);
        tow->pComputer->iChangeDoctrine(DOCTRINE_NEUTRAL);
        EXPECT_TRUE(tow->bUpdateFormation());
        EXPECT_EQ(tow->iMemberCount(), withGlass ? 0 : 3);
        if (withGlass) {
            ASSERT_NE(towed->pGetMission(0), nullptr);
            EXPECT_EQ(towed->pGetMission(0)->iType, MISSION_FREE);
        }
        world.vClear();
    }
}

// The tow's record: its space-port flag before the formation's own record,
// in both forms; the references record carries its own version line.
TEST_F(Towing, ATowsRecordsLoadBackInBothForms) {
    auto* tow = new cssTowingFormation(0, D3DVECTOR(10, 20, 30), D3DVECTOR(10, 20, 31), 0);
    tow->bAddMember(pPort(port, D3DVECTOR(10, 20, 30)));
    tow->bAddMember(pTug(tug, D3DVECTOR(150, 20, 30)));
    tow->bIsSpacePortTow = 1;
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string data = sSavedBytes(compact, [tow](cssStream& s) { tow->vDump(s); });
        if (!compact) {
            EXPECT_EQ(data.rfind("1\n bIsSpacePortTow: 1\n", 0), 0u) << data.substr(0, 40);
        }
        auto* loaded = new cssTowingFormation(0);
        ASSERT_TRUE(bLoadedBytes(compact, data, [loaded](cssStream& s) {
            loaded->vLoad(s);
            return true;
        }));
        EXPECT_EQ(loaded->bIsSpacePortTow, 1);
        EXPECT_EQ(loaded->iFormationUsage, kTowingFormationUsage);
        EXPECT_EQ(loaded->iFormation, FORMATION_TOWING_LINE);
        EXPECT_EQ(loaded->TranslationVector.y, 20.0f);
        const std::string refs = sSavedBytes(compact, [tow](cssStream& s) { tow->vSaveReferences(s); });
        EXPECT_TRUE(bLoadedBytes(compact, refs, [loaded](cssStream& s) {
            loaded->vLoadReferences(s);
            return true;
        }));
        loaded->bDestroy(false);
    }
}

// The orbiting satellite circles its body at the distance it was given, in
// world axes, under an orbit mission that snaps its position.
TEST_F(Towing, AnOrbitingSatelliteKeepsItsDistanceFromItsBody) {
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(1000, 0, 0));
    auto* s = new cssSatellite(&portModel, &platform.type, 0, planet, D3DVECTOR(0, 0, 0), 400.0f,
                               D3DVECTOR(0, 0.01f, 0), D3DVECTOR(1000, 0, 400));
    EXPECT_EQ(s->TranslationVector.z, 400.0f);
    ASSERT_NE(s->prFindMission(MISSION_ORBIT_POSsnap_FACEno), nullptr);
    cssCommand* command = s->prFindActiveCommand(COMMAND_ORBIT_POSsnap_FACEno);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->prGetTarget(), planet);
    auto* orbit = dynamic_cast<cssOrbit*>(command);
    ASSERT_NE(orbit, nullptr);
    EXPECT_EQ(orbit->bCreateRefRelativePos, 0);
    EXPECT_EQ(orbit->bHasPos, 1);
    for (int i = 0; i < 50; ++i) world.vTick();
    EXPECT_NEAR(Magnitude(s->TranslationVector - planet->TranslationVector), 400.0f, 1.0f);
    EXPECT_NE(s->TranslationVector.x, 1000.0f);
}

}  // namespace
