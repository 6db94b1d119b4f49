// Docking and avoidance: whether a body is docked or docking at a carrier,
// and which body the avoidance step ignores (or steers around instead) for
// bodies in, or on their way into, a carrier's docking groups.
#include <gtest/gtest.h>

#include <cmath>

#include "game/behaviour/colocate.h"
#include "game/behaviour/joinformation.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/steering.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/world/testing/carrierworld.h"

namespace {

// A carrier with two doors, two interiors of one plot each.
struct DockingWorld : CarrierWorld {
    DockingWorld() : CarrierWorld(CarrierSpecOf(2, 0, 2, 2, 1)) {}
};

// The body's only mission: a join of the group.
cssCommandJoinFormation* Join(cssShip* s, cssFormation* group) {
    auto* m = new cssMission(MISSION_REACH);
    auto* o = new cssOrder(ORDER_REACH);
    auto* c = new cssCommandJoinFormation(COMMAND_JOINFORMATION, group, group, 0, s);
    o->iAddCommand(c);
    m->iAddOrder(o);
    s->vReplaceMissions(m);
    return c;
}

TEST(DockingState, WhereABodyIsDecidesWhetherItIsDockedOrDockingAt) {
    DockingWorld w;
    ASSERT_TRUE(w.door);
    cssShip* parked = w.Fighter(D3DVECTOR(0, 0, 10));
    cssShip* waiting = w.Fighter(D3DVECTOR(300, 0, 0));
    cssShip* entering = w.Fighter(D3DVECTOR(0, 0, 40));
    cssShip* joining = w.Fighter(D3DVECTOR(600, 0, 0));
    cssShip* wingman = w.Fighter(D3DVECTOR(-600, 0, 0));
    cssShip* free = w.Fighter(D3DVECTOR(0, 900, 0));
    cssShip* outside = w.Fighter(D3DVECTOR(0, -900, 0));
    ASSERT_TRUE(w.carrier->pSubSystem);
    ASSERT_FALSE(w.carrier->pSubSystem->ppExternalParkings.empty());
    ASSERT_TRUE(w.carrier->pSubSystem->ppExternalParkings[0].get()->bAddMember(outside));
    cssFixedFormation* plot = w.door->pGetPlotFormation(0, 0);
    ASSERT_TRUE(plot);
    ASSERT_TRUE(plot->bAddMember(parked));
    ASSERT_TRUE(w.door->pGetDockFormation(1)->bAddMember(waiting));
    ASSERT_TRUE(w.door->bSetDocked(entering, 1));
    Join(joining, w.door->pGetDockFormation(0));
    new cssFormation(0, FORMATION_ARROW, D3DVECTOR(-600, 0, 0), D3DVECTOR(0, 0, 1), {wingman}, 0);
    ASSERT_TRUE(wingman->pGetParent());

    cssBodyTransform* held = nullptr;
    EXPECT_TRUE(parked->bIsDocked(&held));
    EXPECT_EQ(held, plot);
    const struct {
        const char* what;
        cssShip* body;
        bool docked, dockingAt;
    } rows[] = {
        {"parked on a plot", parked, true, true},
        {"waiting in a door's docking formation", waiting, false, true},
        {"in a docking slot on the way in", entering, false, true},
        {"joining a door's docking formation", joining, false, true},
        {"waiting in an external parking", outside, false, true},
        {"in an ordinary formation", wingman, false, false},
        {"free", free, false, false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.body->bIsDocked(), r.docked) << r.what;
        EXPECT_EQ(w.carrier->bIsDockingAt(r.body), r.dockingAt) << r.what;
    }
    // Only a carrier with interiors answers.
    EXPECT_FALSE(free->bIsDockingAt(parked));
    EXPECT_FALSE(held == nullptr);
    free->bIsDocked(&held);
    EXPECT_EQ(held, nullptr);
}

TEST(DockingState, AvoidanceIgnoresTheCarrierOfTheDockingGroupsItsBodiesAreIn) {
    DockingWorld w;
    cssShip* parked = w.Fighter(D3DVECTOR(0, 0, 10));
    cssShip* lone = w.Fighter(D3DVECTOR(600, 0, 0));
    cssFixedFormation* plot = w.door->pGetPlotFormation(0, 0);
    ASSERT_TRUE(plot->bAddMember(parked));
    cssCommand* colocate = plot->pGetCurrentCommand();
    ASSERT_TRUE(colocate);
    ASSERT_EQ(colocate->iType, COMMAND_COLOCATE);
    ASSERT_EQ(colocate->prGetTarget(), w.carrier);

    stcAvoidance avoid(1);
    cssWorldTransform* target = nullptr;
    D3DVECTOR offset(1, 2, 3);
    // A body parked on a plot (state 3) ignores its group's carrier.
    EXPECT_EQ(avoid.prFindIgnoredBody(parked, target, offset), w.carrier);

    // A lone body joining a door's docking formation (state 2) ignores
    // nothing but steers around the formation's goal instead.
    cssFormation* dock = w.door->pGetDockFormation(0);
    cssCommand* dockColocate = dock->pGetCurrentCommand();
    ASSERT_TRUE(dockColocate && dockColocate->iType == COMMAND_COLOCATE);
    Join(lone, dock);
    target = nullptr;
    EXPECT_EQ(avoid.prFindIgnoredBody(lone, target, offset), nullptr);
    EXPECT_EQ(target, dockColocate->prGetTarget());
    const D3DVECTOR goal = static_cast<cssCommandColocate*>(dockColocate)->rRefMoveOffset;
    EXPECT_TRUE(offset.x == goal.x && offset.y == goal.y && offset.z == goal.z);

    // Joining a plot's parking formation (state 3): the carrier is ignored.
    Join(lone, plot);
    EXPECT_EQ(avoid.prFindIgnoredBody(lone, target, offset), w.carrier);

    // A member of a docking formation (state 2) ignores the carrier only
    // once its join has reached its slot.
    cssShip* member = w.Fighter(D3DVECTOR(300, 0, 0));
    cssCommandJoinFormation* join = Join(member, dock);
    dock->vTakeJoiner(member);
    ASSERT_EQ(member->pGetParent(), dock);
    EXPECT_EQ(avoid.prFindIgnoredBody(member, target, offset), nullptr);
    join->bReachingDone = 1;
    EXPECT_EQ(avoid.prFindIgnoredBody(member, target, offset), dockColocate->prGetTarget());
}


// Facing a carrier it may dock at, larger than itself and near enough, or a
// docking formation, a body levels to the target's up axis instead of the
// world's; with its up reference switched off, or facing a large body that
// takes nobody in, or a carrier far away, it levels to the world.
TEST(FacingUp, ABodyNearACarrierLevelsToTheCarriersUp) {
    enum Target { Carrier, CarrierNoUp, BigBodyWithoutDoors, DockingGroup, FarCarrier };
    const struct {
        Target target;
        bool rolls;
    } cases[] = {{Carrier, true}, {CarrierNoUp, false}, {BigBodyWithoutDoors, false}, {DockingGroup, true},
                 {FarCarrier, false}};
    for (const auto& c : cases) {
        DockingWorld w;
        // The carrier rolled a quarter turn (and kept so): its up axis lies
        // across the world's.
        w.carrier->auto_yup = 0;
        w.carrier->RotationVector = D3DVECTOR(0, 0, 1.5707964f);
        w.carrier->vUpdRotationMatrix();
        w.carrier->vUpdWorldMatrix();
        cssWorldTransform* target = w.carrier;
        if (c.target == BigBodyWithoutDoors) {
            target = w.world.pAddMarker(TRANSFORMTYPE_BODY, w.carrier->fRadiusMax, D3DVECTOR(0, 0, 0));
            target->RotationVector = w.carrier->RotationVector;
            target->vUpdRotationMatrix();
        }
        if (c.target == DockingGroup) {
            // The group stands at its door of the carrier as placed; a tick
            // brings it to the door of the rolled carrier.
            target = w.door->pGetDockFormation(0);
            w.world.vTick();
        }
        ASSERT_NE(target, nullptr);
        // Near is well inside fifty times the two radii; far is past the
        // 25000 every such reach is cut to.
        const float distance = c.target == FarCarrier     ? 30000.0f
                               : c.target == DockingGroup ? 10.0f * (target->fRadiusMax + 5.0f)
                                                          : 3.0f * w.carrier->fRadiusMax + 100.0f;
        cssShip* s = w.Fighter(D3DVECTOR(target->TranslationVector.x, target->TranslationVector.y,
                                         target->TranslationVector.z - distance));
        // Its only mission: facing the target for good.
        auto* face = new cssCommandFace(COMMAND_FACE, target);
        face->bForever = 1;
        auto* order = new cssOrder(ORDER_FACE);
        order->iAddCommand(face);
        auto* mission = new cssMission(MISSION_FACE);
        mission->iAddOrder(order);
        s->vReplaceMissions(mission);
        face->bForceNoUp = c.target == CarrierNoUp ? 1 : 0;
        for (int t = 0; t < 300; ++t) w.world.vTick();
        ASSERT_EQ(s->prFindCommand(COMMAND_FACE), face);
        const D3DVECTOR up(target->RotationMatrix._21, target->RotationMatrix._22, target->RotationMatrix._23);
        ASSERT_LT(std::fabs(up.y), 0.1f) << c.target;
        const D3DVECTOR own(s->RotationMatrix._21, s->RotationMatrix._22, s->RotationMatrix._23);
        const float alongTarget = own.x * up.x + own.y * up.y + own.z * up.z;
        if (c.rolls) {
            EXPECT_GT(alongTarget, 0.95f) << c.target;
        } else {
            EXPECT_GT(own.y, 0.95f) << c.target;
        }
    }
}

}  // namespace
