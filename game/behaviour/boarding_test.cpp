// Calling off a boarding on a troop transport, its pods and a pod that
// leads back to its transport.
#include <gtest/gtest.h>

#include "game/behaviour/boarding.h"
#include "game/behaviour/recipes.h"
#include "game/bodies/testing/armed.h"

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
    world.collisions.fProximityRange = 5000.0f;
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

}  // namespace
