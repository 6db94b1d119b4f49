// The AI reactions read through the behaviour's commands: calling off a
// boarding on a troop transport, its pods and a pod that leads back to its
// transport; a carrier's launch spots taken by the reach commands heading
// for them.
#include <gtest/gtest.h>

#include "game/behaviour/boarding.h"
#include "game/behaviour/movecommands.h"
#include "game/behaviour/recipes.h"
#include "game/bodies/aireactions.h"
#include "game/world/testing/armed.h"

namespace {

// A steal boarding at the head of the queue, on a pending steal command.
cssCommandPending* pGiveSteal(cssShip* s, cssBodyTransform* target) {
    auto* m = new cssMission(MISSION_BOARD);
    auto* o = new cssOrder(ORDER_STEAL);
    auto* c = new cssCommandPending("cssCommandSteal", COMMAND_STEAL, target);
    o->iAddCommand(c);
    m->iAddOrder(o);
    s->vReplaceMissions(m);
    return c;
}

TEST(Boarding, ATransportItsPodsAndTheLinkBackDropTheirTargets) {
    ArmedTypes types;
    WorldHarness world{2};
    TestUnitType transportType(SHIP_SPECIAL, 60, 50.0f, 1.0f, 3.0f, 3.0f, 3.0f);
    TestUnitType podType(SHIP_SPECIAL, 61, 10.0f, 1.0f, 3.0f, 3.0f, 1.0f);
    transportType.type.apSensor[0] = podType.type.apSensor[0] = &types.armoury.sensor;
    cssShip* victim = world.pAddShip(&types.fighterModel, &types.fighter.type, 1, D3DVECTOR(0, 0, 900), {});
    cssShip* transport = world.pAddShip(&types.fighterModel, &transportType.type, 0, D3DVECTOR(0, 0, 0), {});
    cssShip* near = world.pAddShip(&types.fighterModel, &podType.type, 0, D3DVECTOR(0, 0, 300), {});
    cssShip* far = world.pAddShip(&types.fighterModel, &podType.type, 0, D3DVECTOR(0, 0, 4000), {});
    cssCommandPending* a = pGiveSteal(transport, victim);
    cssCommandPending* b = pGiveSteal(near, victim);
    cssCommandPending* c = pGiveSteal(far, victim);
    // The near pod leads back to its transport: the walk still ends.
    near->prSpecialRef.vSet(transport);
    world.collisions.vUpdate(cssBodyTransform::AllBodyTransforms());
    vAbortBoarding(transport);
    EXPECT_EQ(a->prTarget1.get(), nullptr);
    EXPECT_EQ(b->prTarget1.get(), nullptr);
    // Out of the transport's sensor range (2500): still boarding.
    EXPECT_EQ(c->prTarget1.get(), victim);
    world.collisions.vClear(cssBodyTransform::AllBodyTransforms());
    near->prSpecialRef.vSet(nullptr);
    world.vClear();
}

TEST(LaunchSpots, AReachCommandHeadingForASpotTakesIt) {
    ArmedTypes types;
    WorldHarness world{1};
    cssBodyModel carrierModel = types.fighterModel;
    carrierModel.name = "carrier";
    carrierModel.spots = {BodySpotGroup{3, 1, {D3DVECTOR(10, 0, 0), D3DVECTOR(-10, 0, 0)}}};
    TestUnitType spyType(SHIP_SATELLITE, 45, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    cssShip* carrier = world.pAddShip(&carrierModel, &types.fighter.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* spy = world.pAddShip(&types.fighterModel, &spyType.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(0, 0, 0));
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(carrier, false).x, 10.0f);
    ASSERT_NE(spy->prGiveMission(MISSION_REACH, carrier, carrier, nullptr, 1, 1), nullptr);
    auto* reach = dynamic_cast<cssCommandMove*>(spy->prFindCommand(COMMAND_REACH));
    ASSERT_NE(reach, nullptr);
    // Heading for the carrier itself takes no spot; heading for the first spot does.
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(carrier, false).x, 10.0f);
    reach->rRefMoveOffset = D3DVECTOR(10, 0, 0);
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(carrier, false).x, -10.0f);
    reach->rRefMoveOffset = D3DVECTOR(-10, 0, 0);
    EXPECT_EQ(cssBodyTransform::rGetFreeSpot3(carrier, false).x, 10.0f);
    world.vClear();
}

}  // namespace
