/*
 * Spawns the shield flash, impact and explosion effects through cssBodyServer in a small
 * WorldHarness and checks them. A test typically adds a parent body, spawns an effect on it, reads
 * the values fixed at spawn, then ticks the world until bDestroyed is set. Random draws are
 * checked by seeding the global stream, taking the expected draws by hand, seeding again and
 * spawning. The last group tests bodies in general: AI orders, deletion, sides and the end of the
 * servers. g_Simulation and the body servers outlive a test, so the tests that change them put
 * them back.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/bodies/blaster.h"
#include "game/bodies/bodies.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"

namespace {
const EffectModels& Models() { return SharedEffectModels(); }

// Counts only bodies whose bDestroyed is clear, so a destroyed body that is still listed does not
// count.
int iLive(const BodyKindList& list) {
    int n = 0;
    for (cssBodyTransform* b : list) n += b->bDestroyed ? 0 : 1;
    return n;
}
}  // namespace

// --- Shield flash ----------------------------------------------------------------------------

TEST(ShieldFlash, ScaleAndFacingFromTheHitOffset) {
    // Offsets of length 1 and 2 give 0.3 per unit (0.3 and 0.6), but length 10 gives 1.8 and not
    // 3.0, so the scale stops following the length on this parent of radius 10. A zero offset has
    // no direction: the scale is 0 and the facing falls back to +z.
    WorldHarness world(2);
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {100, 0, 0});
    struct Case {
        D3DVECTOR offset;
        float scale;
        D3DVECTOR forward;
    } cases[] = {{{10, 0, 0}, 1.8f, {1, 0, 0}}, {{0, 2, 0}, 0.6f, {0, 1, 0}}, {{0, 0, -1}, 0.3f, {0, 0, -1}},
                 {{0, 0, 0}, 0.0f, {0, 0, 1}}};
    for (const Case& c : cases) {
        cssShield* s = cssBodyServer::pSpawn(&Models().shield, nullptr, 0, parent, c.offset.x, c.offset.y,
                                             c.offset.z, nullptr, nullptr);
        EXPECT_NEAR(s->ScaleVector.x, c.scale, 1e-5f);
        EXPECT_NEAR(s->ScaleVector.z, c.scale, 1e-5f);
        // The third row of the rotation matrix is the forward axis, which must be the unit vector
        // of the offset: {0, 2, 0} gives {0, 1, 0}.
        EXPECT_NEAR(s->RotationMatrix._31, c.forward.x, 1e-6f);
        EXPECT_NEAR(s->RotationMatrix._32, c.forward.y, 1e-6f);
        EXPECT_NEAR(s->RotationMatrix._33, c.forward.z, 1e-6f);
        EXPECT_EQ(s->TranslationVector.x, 100.0f + c.offset.x);
        // An ASSERT, since the next lines read through pDome.
        ASSERT_NE(s->pDome, nullptr);
        EXPECT_EQ(s->pDome->fx.iUVState, 27);
        EXPECT_EQ(s->pDome->fx.bFinished, 0);
        s->bDestroy(false);
    }
}

TEST(ShieldFlash, OnePassOfTheDomeUnlessABoltLivesAndADestroyedAttackerIsDropped) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* parent = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* shooter = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 500}, {0, 0, 0});
    // This bolt is destroyed before the flash is spawned. The flash must then take no aggressor
    // and play its dome just once.
    cssBlaster* dead = cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 400, 0, 0, -1, 5.0f, 1.0f, 0);
    // Holds the bolt past its destruction, because the pointer is still handed to pSpawn below.
    BodyRef<cssBodyTransform> keep(static_cast<cssBodyTransform*>(dead));
    static_cast<cssBodyTransform*>(dead)->bDestroy(false);
    cssShield* plain = cssBodyServer::pSpawn(&Models().shield, nullptr, 0, parent, 0, 0, 8, dead, nullptr);
    EXPECT_EQ(plain->prAgressor.get(), nullptr);
    BodyRef<cssBodyTransform> held(plain);
    int ticks = 0;
    // The limit of 100 only keeps a flash that fails to end from hanging the test; the count below
    // then fails instead.
    while (!plain->bDestroyed && ticks < 100) {
        world.vTick();
        ++ticks;
    }
    // Frames 0..15; the world steps an effect's frames after its motion (its
    // aliases follow the effects' pass), so the tick after the last frame
    // ends it.
    EXPECT_EQ(ticks, 17);
    // A live bolt replays the flash.
    cssBlaster* bolt = cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 400, 0, 0, 1, 5.0f, 1.0f, 0);
    cssShield* replay = cssBodyServer::pSpawn(&Models().shield, nullptr, 0, parent, 0, 0, 8,
                                              static_cast<cssBodyTransform*>(bolt), nullptr);
    BodyRef<cssBodyTransform> held2(replay);
    // One pass takes 17 ticks, so a flash still alive after 40 has replayed its dome at least
    // twice.
    for (int t = 0; t < 40; ++t) world.vTick();
    EXPECT_FALSE(replay->bDestroyed);
    // It ends with its parent.
    parent->bTakeDamage(1e6f, nullptr);
    world.vTick();
    EXPECT_TRUE(replay->bDestroyed);
}

TEST(ShieldFlash, AModelWithoutADomeEndsAtOnce) {
    WorldHarness world(2);
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 0});
    // The model gets a name but no nodes, so no dome is found. With no animation whose end could
    // be waited for, the flash has to end by itself on its first tick.
    cssBodyModel bare;
    bare.name = "NODOME";
    cssShield* s = cssBodyServer::pSpawn(&bare, nullptr, 0, parent, 1, 0, 0, nullptr, nullptr);
    EXPECT_EQ(s->pDome, nullptr);
    BodyRef<cssBodyTransform> held(s);
    world.vTick();
    EXPECT_TRUE(s->bDestroyed);
}

// --- Impact ----------------------------------------------------------------------------------

TEST(Impact, SizeFromTheShotAndTheDrawsInOrder) {
    // The two cases lie on either side of the 0.05 threshold. A smaller shot has a fixed size and
    // takes two draws; a larger one draws its size first and so takes three.
    struct Case {
        float shotScale;
        int draws;
    } cases[] = {{0.01f, 2}, {0.5f, 3}};
    for (const Case& c : cases) {
        WorldHarness world(2, 7);
        cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 0});
        // The event is sent to the parent's owner, whose list is read at the end of the loop.
        parent->iOwner = 0;
        cssBody* shot = world.pAddMarker(TRANSFORMTYPE_BEAM, 1.0f, {0, 0, 50});
        // Only the x scale differs from 1, so the expected size shows that x is the one used.
        shot->vSetScale(D3DVECTOR(c.shotScale, 1, 1));
        // The expected values from the same stream.
        vSetRandomSeed(99);
        // For 0.01 the size is 0.01 * 35 = 0.35. For 0.5 it is a draw from 0.5 to 1.5 times 4 *
        // 0.5, so between 1 and 3.
        float size = c.shotScale * 35.0f;
        if (c.shotScale >= 0.05f) size = fGetRandomFloat(0.5f, 1.5f) * 4.0f * c.shotScale;
        (void)fGetRandomFloat(0.3f, 0.7f);
        // The draw before this one is thrown away but must be taken, or this value would come from
        // the wrong place in the stream.
        const float grow = fGetRandomFloat(1.0f, 1.2f);
        vSetRandomSeed(99);
        // The count is compared as a difference, so draws made earlier, by the harness or by the
        // expected values, do not matter.
        const int before = iGetRandomCallCount();
        // The shot is passed twice, as the aggressor and as the body whose scale sets the size.
        cssImpact* i = cssBodyServer::pSpawnAt(&Models().impact, nullptr, 0, parent, 0, 0, 10, shot, shot);
        EXPECT_EQ(iGetRandomCallCount() - before, c.draws);
        EXPECT_FLOAT_EQ(i->ScaleVector.x, size);
        EXPECT_FLOAT_EQ(i->ScaleVector.y, size);
        EXPECT_EQ(i->fGrowFactor, grow);
        if (c.shotScale == 0.01f) { EXPECT_NEAR(size, 0.35f, 1e-6f); }
        // back() on an empty vector is undefined, so the list is checked first.
        ASSERT_FALSE(world.players.EventsOf(0).empty());
        EXPECT_EQ(world.players.EventsOf(0).back(), EVENT_IMPACT);
    }
}

TEST(Impact, RidesItsParentAndEndsWithItsAnimation) {
    WorldHarness world(2);
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 0});
    cssImpact* i = cssBodyServer::pSpawnAt(&Models().impact, nullptr, 0, parent, 3, 0, 0, nullptr, nullptr);
    BodyRef<cssBodyTransform> held(i);
    // The parent is moved by hand. The impact keeps its offset of 3 along x from it and must be at
    // (3, 50, 0) after one tick.
    parent->TranslationVector = D3DVECTOR(0, 50, 0);
    world.vTick();
    EXPECT_EQ(i->TranslationVector.y, 50.0f);
    EXPECT_EQ(i->TranslationVector.x, 3.0f);
    // Starts at 1 because the tick above counts toward the impact's life.
    int ticks = 1;
    while (!i->bDestroyed && ticks < 100) {
        world.vTick();
        ++ticks;
    }
    // As the shield flash: the frames step after the motion that ends it.
    EXPECT_EQ(ticks, 17);
}

// --- Explosion -------------------------------------------------------------------------------

TEST(Explosion, DrawsInOrderSizeAndEvent) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* parent = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {10, 0, 0}, {0, 0, 1});
    // The expected draws are taken one call to a statement, because C++ does not fix the order of
    // calls inside one expression and the order is what is tested.
    vSetRandomSeed(1234);
    const D3DVECTOR jitter = rGetRandomD3DVECTOR<D3DVECTOR>(-0.5f, 0.5f);
    // One draw gives the sign and the next the size, so the turn is between 7.5 and 12.5 in either
    // direction.
    const float sign = fGetRandomFloat(-0.5f, 0.5f) < 0.0f ? -1.0f : 1.0f;
    const float turn = sign * fGetRandomFloat(0.75f, 1.25f) * 10.0f;
    (void)fGetRandomFloat(1.0f, 1.0f);
    // The stream's state after the expected draws. Reaching the same state after the spawn shows
    // that it took exactly as many.
    const int32_t after = iGetRandomSeed();
    vSetRandomSeed(1234);
    // Drops what adding the ship may have sent, as the event list is compared whole below.
    world.players.events.clear();
    cssExplosion* e = cssBodyServer::pSpawnExplosion(&Models().explosion, nullptr, 0, parent, 1, 2, 3, 50.0f);
    EXPECT_EQ(iGetRandomSeed(), after);  // six draws, the unused r included
    // The offset is relative to the parent: its x of 10 does not appear in the sum.
    EXPECT_EQ(e->rPosOffset.x, 1.0f + jitter.x);
    EXPECT_EQ(e->rPosOffset.z, 3.0f + jitter.z);
    EXPECT_EQ(e->fTurnFactor, turn);
    EXPECT_EQ(e->fGrowFactor, 1.0f);
    // The explosion takes its size from the parent's radius, in x only here, while z stays 1. The
    // light reaches twice as far, 5 radii against 2.5.
    const float s = 2.5f * parent->fRadiusMax;
    EXPECT_EQ(e->ScaleVector.x, s);
    EXPECT_EQ(e->ScaleVector.z, 1.0f);
    EXPECT_EQ(e->iDisplayFlag, 0);
    ASSERT_NE(e->pLight, nullptr);
    EXPECT_EQ(e->pLight->fx.fLightRange, 5.0f * parent->fRadiusMax);
    ASSERT_NE(e->pRing, nullptr);
    // A spawned explosion finds its ring under this name; a loaded one finds another, as the
    // record test below shows.
    EXPECT_EQ(e->pRing->name, "RING01");
    EXPECT_EQ(world.players.EventsOf(0), (std::vector<int>{EVENT_EXPLOSION}));
    EXPECT_EQ(e->iOwner, 0);
}

TEST(Explosion, ADestroyedShipGivesOneThatEndsNextTickWithoutDamage) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    // Placed 5 units from the ship, close enough that a damaging explosion would show in its hull
    // or shield.
    cssShip* near = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 5}, {0, 0, 0});
    const float hull = near->fHull(), shield = near->pDefence->fGetShieldValue();
    ship->bTakeDamage(1e6f, nullptr);
    // An ASSERT, because without an explosion the checks that follow would pass while testing
    // nothing.
    ASSERT_EQ(iLive(ExplosionList()), 1);
    world.vTick();
    EXPECT_EQ(iLive(ExplosionList()), 0);
    EXPECT_EQ(near->fHull(), hull);
    EXPECT_EQ(near->pDefence->fGetShieldValue(), shield);
}

TEST(Explosion, AProbeRingGrowsAndDamagesWithItsFalloff) {
    // Kept for the end of the test. The checks in this test are EXPECTs, which let it run on to
    // the restore; an ASSERT would return early and leave 400 to later tests.
    const float savedRadius = g_Simulation.fProbeExplosionRadius;
    g_Simulation.fProbeExplosionRadius = 400.0f;
    WorldHarness world(2);
    TestUnitType probeType(STRUCTURE, DESTRUCTION_PROBE, 10.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    TestUnitType rockType(WORLD_OBJECT, 1, 1e6f, 0.0f, 0.0f, 0.0f, 1.0f);
    cssBodyModel m;
    m.name = "probe";
    m.fRadius = 4.0f;
    cssShip* probe = world.pAddShip(&m, &probeType.type, 0, {0, 0, 0}, {0, 0, 1});
    // A big body around the centre and one far out along x.
    cssBodyModel big = m, small = m;
    // At 20 from the centre with a radius of 50, this body contains the centre of the explosion.
    // The small one has its near side at 145 and is reached only once the ring has grown, well
    // inside the 400 limit.
    big.fRadius = 50.0f;
    small.fRadius = 5.0f;
    cssShip* inside = world.pAddShip(&big, &rockType.type, 1, {20, 0, 0}, {0, 0, 1});
    cssShip* far = world.pAddShip(&small, &rockType.type, 1, {150, 0, 0}, {0, 0, 1});
    const float h0 = inside->fHull(), f0 = far->fHull();
    cssExplosion* e = cssBodyServer::pSpawnExplosion(&Models().explosion, nullptr, 0, probe, 0, 0, 0, 10.0f);
    BodyRef<cssBodyTransform> held(e);
    // The probe goes, yet its explosion must live on and grow, unlike that of the ship in the test
    // above.
    probe->bDestroy(false);
    float lastRadius = e->fRadiusMax;
    // A negative farFirst means that the far body has not been hit yet; a real loss is above zero.
    float insideTaken = 0.0f, farFirst = -1.0f;
    int ticks = 0;
    while (!e->bDestroyed && ticks < 2000) {
        // Hulls are read before the tick, so each difference is the damage of that one tick and
        // not the sum.
        const float hi = inside->fHull(), hf = far->fHull();
        world.vTick();
        ++ticks;
        // Leaves before anything is recorded, so insideTaken keeps the loss of the last tick on
        // which the explosion was alive.
        if (e->bDestroyed) break;
        EXPECT_GE(e->fRadiusMax, lastRadius);
        lastRadius = e->fRadiusMax;
        insideTaken = hi - inside->fHull();
        // Only the first hit is kept, when the ring has just reached the body and the falloff
        // shows.
        if (farFirst < 0.0f && far->fHull() < hf) farFirst = hf - far->fHull();
    }
    EXPECT_TRUE(e->bDestroyed);
    EXPECT_LT(ticks, 2000);
    EXPECT_LT(inside->fHull(), h0);
    // The centre inside the big body's radius: the whole damage every tick.
    EXPECT_NEAR(insideTaken, 10.0f, 1e-3f);
    EXPECT_LT(far->fHull(), f0);
    EXPECT_GT(farFirst, 0.0f);
    EXPECT_LT(farFirst, 10.0f);  // the edge of the ring: less
    g_Simulation.fProbeExplosionRadius = savedRadius;
}

// --- Records ---------------------------------------------------------------------------------

TEST(EffectRecords, ExplosionAndImpactRecordsRoundTripAndFindTheirAliases) {
    WorldHarness world(2);
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {0, 0, 0});
    cssExplosion* e = cssBodyServer::pSpawnExplosion(&Models().explosion, nullptr, 0, parent, 0, 0, 0, 42.0f);
    // The parent also serves as the aggressor, so the record has a reference that can be found
    // again on loading.
    cssImpact* i = cssBodyServer::pSpawnAt(&Models().impact, nullptr, 0, parent, 1, 2, 3, parent, nullptr);
    cssStream out(1 << 16);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    // Both body records come first and then both reference records. The loads below must follow
    // the same order, as one stream holds all four.
    e->vDump(out);
    i->vDump(out);
    e->vSaveReferences(out);
    i->vSaveReferences(out);
    std::string data(out.pcGetData(), static_cast<size_t>(out.iGetLength()));
    while (!data.empty() && data.back() == '\0') data.pop_back();
    for (const char* label : {" Damage: ", " rPosOffset: ", " fTurnFactor: ", " fGrowFactor: ", " prParent: ",
                              " prAgressor: "})
        EXPECT_NE(data.find(label), std::string::npos) << label;
    auto* e2 = new cssExplosion(&Models().explosion, nullptr, 0);
    auto* i2 = new cssImpact(&Models().impact, nullptr, 0);
    cssStream in(16);
    in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
    // The comma runs the load and then tests the stream, so the test stops at the first record
    // that fails and does not read on from a wrong place.
    ASSERT_TRUE((e2->vLoad(in), !in.bFailed()));
    ASSERT_TRUE((i2->vLoad(in), !in.bFailed()));
    ASSERT_TRUE((e2->vLoadReferences(in), !in.bFailed()));
    ASSERT_TRUE((i2->vLoadReferences(in), !in.bFailed()));
    EXPECT_EQ(e2->Damage, 42.0f);
    // A turn of up to 12.5 written with six digits is off by at most 0.00005, which is within this
    // tolerance. The damage of 42 is short enough to come back exactly.
    EXPECT_NEAR(e2->fTurnFactor, e->fTurnFactor, 1e-4f);  // six digits in the text form
    EXPECT_NEAR(e2->rPosOffset.y, e->rPosOffset.y, 1e-5f);
    EXPECT_EQ(e2->prParent.get(), parent);
    // The load road finds the ring under "EXPL" and the billboard body.
    ASSERT_NE(e2->pRing, nullptr);
    EXPECT_EQ(e2->pRing->name, "EXPL01");
    ASSERT_NE(e2->pBillboard, nullptr);
    EXPECT_NE(e2->pLight, nullptr);
    EXPECT_NEAR(i2->fGrowFactor, i->fGrowFactor, 1e-5f);
    EXPECT_EQ(i2->rPosOffset.z, 3.0f);
    EXPECT_EQ(i2->prAgressor.get(), parent);
    EXPECT_NE(i2->pFlash, nullptr);
    EXPECT_NE(i2->pBillboard, nullptr);
}

namespace {

TEST(BodyLifecycle, AComputerPlayersBodyHasAnAIOrderOfOneMember) {
    WorldHarness world(2);
    // Set before the ships are added: the AI order is expected as soon as pAddShip returns, with
    // no tick in between.
    world.players[1].bIsAI = 1;
    ArmedTypes armed;
    cssShip* human = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* ai = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 100}, {0, 0, 1});
    EXPECT_EQ(human->pComputer->pAIOrder, nullptr);
    ASSERT_NE(ai->pComputer->pAIOrder, nullptr);
    EXPECT_EQ(ai->pComputer->pAIOrder->iMembers, 1);
    EXPECT_EQ(ai->pComputer->pAIOrder->iTypeBuilt, -1);
}

TEST(BodyLifecycle, TwoDestroyedBodiesThatHoldEachOtherAreBothDeleted) {
    WorldHarness world(2);
    world.players[0].bIsAI = 1;
    world.players[1].bIsAI = 1;
    ArmedTypes armed;
    cssShip* a = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* b = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 100}, {0, 0, 1});
    // Each one's cached nearest enemy and AI order target is the other.
    a->pComputer->prProximityTarget.vSet(b);
    // Together these four references tie the bodies in a ring. If destroyed bodies kept them, each
    // would hold the other back from deletion.
    b->pComputer->prProximityTarget.vSet(a);
    a->pComputer->pAIOrder->prTarget.vSet(b);
    b->pComputer->pAIOrder->prTarget.vSet(a);
    // Plain handles watch the bodies: they do not keep them alive and read null once the bodies
    // are deleted.
    cssHandle<cssShip> ha, hb;
    ha.vSet(a);
    hb.vSet(b);
    a->bDestroy(false);
    b->bDestroy(false);
    // Deletion is not expected inside bDestroy; the world gets three ticks to carry it out.
    for (int t = 0; t < 3; ++t) world.vTick();
    EXPECT_EQ(ha.pGet(), nullptr);
    EXPECT_EQ(hb.pGet(), nullptr);
}

TEST(BodyLifecycle, EffectBodiesBelongToTheirOwnersSideAndAreSeenByIt) {
    WorldHarness world(3);
    // Owner and team are given different numbers, so a body that took its owner's index for its
    // team would fail.
    world.players[2].iTeamId = 1;  // owner 2 plays in team 1
    ArmedTypes armed;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 2, {0, 0, 0}, {0, 0, 1});
    cssShield* flash = cssBodyServer::pSpawn(&SharedEffectModels().shield, nullptr, 2, ship, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->iTeamId, 1);
    // 0x0C has bits 2 and 3 set, the pair for team 1 at two bits a team. Shifted down by 2 it is
    // 3, the detection read on the next line.
    EXPECT_EQ(flash->iFogowar, 0x0Cu);
    EXPECT_EQ(flash->iGetDetection(1), 3);
    // Built directly and not through the server, a body must still get its side and fog bits from
    // the constructor.
    auto* shield = new cssShield(&SharedEffectModels().shield, nullptr, 2);  // the loader's form
    EXPECT_EQ(shield->iTeamId, 1);
    EXPECT_EQ(shield->iFogowar, 0x0Cu);
}

TEST(BodyLifecycle, AServerEndingWithPooledBodiesCutsTheirHandlesFirst) {
    WorldHarness world(2);
    cssShield* flash = cssBodyServer::pSpawn(&SharedEffectModels().shield, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr);
    ASSERT_NE(flash, nullptr);
    cssHandle<cssShield> handle;
    handle.vSet(flash);
    flash->bDestroy(false);  // back to its pool
    // A pooled body is destroyed but not deleted, so the handle still finds it. This is the state
    // in which the servers are then freed.
    ASSERT_EQ(handle.pGet(), flash);
    vFreeBodyServers();
    EXPECT_EQ(handle.pGet(), nullptr);
    // Later tests spawn through the servers, so they are made again.
    vCreateBodyServers();
}

}  // namespace
