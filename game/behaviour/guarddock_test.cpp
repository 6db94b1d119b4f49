// Guarding and close following while the ward docks: a guard does not
// follow its ward through a carrier's door. While the ward's fast dock is
// past its door slot, or its fast undock is not yet out of the door, the
// guard drifts on; otherwise it steers after the ward.
#include <gtest/gtest.h>

#include "game/behaviour/fastdock.h"
#include "game/behaviour/movecommands.h"
#include "game/bodies/formation.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/worldharness.h"

namespace {

struct GuardDockWorld {
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel model;
    WorldHarness world{2};
    cssBody* carrier = nullptr;

    GuardDockWorld() {
        vCreateFormationDefinitions();
        model.name = "fixture";
        model.fRadius = 6.0f;
        world.bFeedSound = false;
        carrier = world.pAddMarker(TRANSFORMTYPE_BODY, 50.0f, D3DVECTOR(0, 0, 5000));
    }
    ~GuardDockWorld() { world.vClear(); }
    cssShip* Ship(const D3DVECTOR& at) { return world.pAddShip(&model, &fighterType.type, 0, at, at + D3DVECTOR(0, 0, 1)); }

    // The state of the ward's (or its formation's) fast command, set by hand.
    static void vSetFastState(cssTransformAI* holder, int32_t type, int32_t state) {
        cssCommand* c = holder->prFindCommand(type);
        if (auto* dock = dynamic_cast<cssCommandFastDock*>(c)) dock->state = state;
        if (auto* undock = dynamic_cast<cssCommandFastUndock*>(c)) undock->state = state;
    }
    // A guard 2000 units behind the ward, facing it, steps its command a
    // few times from rest: whether it gained any speed.
    bool bGuardSteers(int32_t commandType, cssShip* ward) {
        cssShip* guard = Ship(ward->TranslationVector - D3DVECTOR(0, 0, 2000));
        cssCommandMove guarding(commandType, ward, ward, nullptr, guard);
        for (int t = 0; t < 4; ++t) guarding.bUpd(1.0f, guard, 0);
        return Magnitude(guard->rTranslationSpeed) > 0.0f;
    }
};

TEST(GuardDocking, TheWardsFastDockingStateDecidesWhetherTheGuardFollows) {
    GuardDockWorld w;
    const struct {
        const char* what;
        int32_t mission;  // the ward's fast mission (-1: an ordinary reach)
        int32_t state;
        bool steers;
    } rows[] = {
        {"reaching", -1, 0, true},
        {"flying to the carrier", MISSION_FAST_DOCK, 1, true},
        {"waiting for a door slot", MISSION_FAST_DOCK, 2, true},
        {"on the final approach", MISSION_FAST_DOCK, 3, false},
        {"gliding in", MISSION_FAST_DOCK, 4, false},
        {"taken in", MISSION_FAST_DOCK, 5, false},
        {"waiting to undock", MISSION_FAST_UNDOCK, 0, false},
        {"gliding out", MISSION_FAST_UNDOCK, 2, false},
        {"out of the door", MISSION_FAST_UNDOCK, 3, true},
    };
    for (int32_t command : {COMMAND_GUARDING, COMMAND_FOLLOW_CLOSE})
        for (const auto& row : rows) {
            cssShip* ward = w.Ship(D3DVECTOR(0, 0, 2000));
            if (row.mission < 0) {
                ward->prGiveMission(MISSION_REACH, w.carrier, w.carrier);
            } else {
                ASSERT_NE(ward->prGiveMission(row.mission, w.carrier), nullptr) << row.what;
                w.vSetFastState(ward, row.mission == MISSION_FAST_DOCK ? COMMAND_FAST_DOCK : COMMAND_FAST_UNDOCK,
                                row.state);
            }
            ASSERT_FALSE(ward->bIsDocked()) << row.what;
            EXPECT_EQ(w.bGuardSteers(command, ward), row.steers) << row.what << " " << pcCommandName(command);
        }
}

TEST(GuardDocking, AWardInAFormationDocksWithItsFormation) {
    GuardDockWorld w;
    // The formation's head mission decides, not the ward's own.
    cssShip* ward = w.Ship(D3DVECTOR(0, 0, 2000));
    auto* group = new cssFormation(0, FORMATION_ARROW, D3DVECTOR(0, 0, 2000), D3DVECTOR(0, 0, 1), {ward}, 0);
    ASSERT_EQ(ward->pGetParent(), group);
    ASSERT_GT(ward->iMissionCount(), 0);
    ASSERT_NE(group->prGiveMission(MISSION_FAST_DOCK, w.carrier), nullptr);
    w.vSetFastState(group, COMMAND_FAST_DOCK, 4);
    EXPECT_FALSE(w.bGuardSteers(COMMAND_GUARDING, ward));
    w.vSetFastState(group, COMMAND_FAST_DOCK, 1);
    EXPECT_TRUE(w.bGuardSteers(COMMAND_GUARDING, ward));
}

}  // namespace
