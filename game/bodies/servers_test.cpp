// The body servers, blaster bolts and missiles.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/bodies/blaster.h"
#include "game/bodies/bodies.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/missile.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/foundation/reference.h"
#include "game/foundation/vecmath.h"
#include "game/scene/motion/sceneconfig.h"
#include "game/world/testing/armed.h"

namespace {

// Copies the tuning record when built and writes it back when it goes, so a test that leaves early
// through a failed ASSERT still restores it.
struct TuningGuard {
    BodyTuning saved = g_BodyTuning;
    ~TuningGuard() { g_BodyTuning = saved; }
};

// Fires along +z from the world position given in at, with damage 10 and weapon id 0. The bolt
// comes through the blaster server, so it may be a recycled body and not a new one. A null shooter
// gives owner 0.
cssBlaster* Bolt(cssBodyTransform* shooter, const D3DVECTOR& at = {0, 0, 0}) {
    return cssBodyServer::pSpawnBlaster(shooter ? shooter->iOwner : 0, shooter, at.x, at.y, at.z, 0, 0, 1, 10.0f,
                                        1.0f, 0);
}

// --- Servers ---------------------------------------------------------------------------------

TEST(BodyServers, TickIsTrueEvery251stCall) {
    // The counter has to pass the period of 250 before bTick answers true, and then it starts
    // again from nothing. One cycle is therefore 251 calls: 251, then 502, and the next would be
    // 753, beyond the 600 made here.
    cssBodyServer s;
    std::vector<int> hits;
    for (int i = 1; i <= 600; ++i)
        if (s.bTick()) hits.push_back(i);
    EXPECT_EQ(hits, (std::vector<int>{251, 502}));
}

TEST(BodyServers, TheTableOfTheSixServers) {
    WorldHarness world(1);
    ASSERT_TRUE(bBodyServersReady());
    struct {
        cssBodyServer* s;
        int minimum, capacity, keep;
        BodyKindList* list;
    } rows[] = {{ShieldServer, 10, 100, 30, &ShieldList()},      {ImpactServer, 40, 100, 50, &ImpactList()},
                {ExplosionServer, 10, 100, 20, &ExplosionList()}, {ScannerServer, 10, 100, 20, &ScannerList()},
                {BeamServer, 10, 100, 90, &BeamList()},          {BlasterServer, 50, 400, 200, &BlasterList()}};
    // The three sizes play different parts: iMaxFree caps what a server takes in, iKeep is what
    // the periodic trim leaves, and iMinFree is the floor of an explicit trim.
    // CapacityTrimAndTeardown shows all three at work on the shield server.
    for (auto& r : rows) {
        EXPECT_EQ(r.s->iMinFree, r.minimum);
        EXPECT_EQ(r.s->iMaxFree, r.capacity);
        EXPECT_EQ(r.s->iKeep, r.keep);
        EXPECT_EQ(r.s->ppKindList, r.list);
        EXPECT_EQ(r.s->iTickPeriod, 250);
        EXPECT_EQ(r.s->bRecycle, 1);
    }
}

TEST(BodyServers, ReuseWaitsForTheNextTickAndTheLastReference) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBlaster* a = Bolt(ship);
    // Destroying a bolt hands it to its server instead of deleting it. The pool then holds the
    // single reference counted below, and the bolt keeps its destroyed mark while it waits.
    a->bDestroy(false);
    EXPECT_EQ(BlasterServer->iFreeCount, 1);
    EXPECT_TRUE(a->bDestroyed);
    EXPECT_EQ(a->iRefCount, 1);
    // A pooled body must be out of the list of all bodies, or walks over that list would still
    // meet it.
    EXPECT_TRUE(std::find(cssBodyTransform::AllBodyTransforms().begin(), cssBodyTransform::AllBodyTransforms().end(),
                          a) == cssBodyTransform::AllBodyTransforms().end());
    // Same tick: a new bolt.
    cssBlaster* b = Bolt(ship);
    // The bolt freed in this tick is not handed out again until a tick has passed, so anything
    // still pointing at it this tick does not see it turn into another shot.
    EXPECT_NE(b, a);
    world.vTick();
    // Held by somebody else (a mission's target): passed over.
    ship->prGiveMission(MISSION_REACH, a);
    // The mission's reference comes on top of the pool's own. A count above 1 is what keeps the
    // server from reusing the body, even though a tick has passed since it was freed.
    ASSERT_GT(a->iRefCount, 1);
    cssBlaster* c = Bolt(ship);
    EXPECT_NE(c, a);
    ship->vClearMissions(true);
    // Only the pool's reference is left, which together with the elapsed tick makes the bolt
    // reusable.
    EXPECT_EQ(a->iRefCount, 1);
    cssBlaster* d = Bolt(ship);
    EXPECT_EQ(d, a);  // now it is free
    EXPECT_FALSE(d->bDestroyed);
    // Reuse drops the pool's reference, so a recycled bolt starts at 0 with its destroyed mark
    // cleared and stands at the front of its kind list.
    EXPECT_EQ(d->iRefCount, 0);
    EXPECT_EQ(d->iStaggerPhase, 0);
    EXPECT_EQ(BlasterList().front(), d);
}

TEST(BodyServers, MatchingByModelAndUnitTypeNotOwner) {
    WorldHarness world(2);
    cssBodyModel m1, m2;
    m1.name = "Shield0";
    m2.name = "Shield1";
    TestUnitType t(SHIP_FIGHTER, LIGHT_FIGHTER, 1, 0, 1, 1, 1);
    // The first argument is the model, the second the unit type and the third the owner. The
    // checks below change one of them at a time against this shield.
    cssShield* s = cssBodyServer::pSpawn(&m1, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr);
    s->bDestroy(false);
    world.vTick();
    EXPECT_NE(cssBodyServer::pSpawn(&m2, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr), s);
    EXPECT_NE(cssBodyServer::pSpawn(&m1, &t.type, 0, nullptr, 0, 0, 0, nullptr, nullptr), s);
    // The matching request comes last because it takes s out of the pool; placed earlier, it would
    // make the two mismatch checks pass for the wrong reason. Owner 1 gets the shield that owner 0
    // gave back.
    EXPECT_EQ(cssBodyServer::pSpawn(&m1, nullptr, 1, nullptr, 0, 0, 0, nullptr, nullptr), s);
}

TEST(BodyServers, CapacityTrimAndTeardown) {
    WorldHarness world(1);
    cssBodyModel m;
    m.name = "Shield0";
    std::vector<cssShield*> shields;
    // One more than iMaxFree, which is 100 for shields. All are spawned before the first is
    // destroyed, so none is recycled and 101 separate bodies reach the server.
    for (int i = 0; i < 101; ++i)
        shields.push_back(cssBodyServer::pSpawn(&m, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr));
    for (cssShield* s : shields) s->bDestroy(false);
    // The 101st is destroyed the common way.
    EXPECT_EQ(ShieldServer->iFreeCount, 100);
    // A body that finds the pool full is queued for deletion, not deleted on the spot, so its
    // pointer can still be read here.
    EXPECT_TRUE(shields.back()->bIsQueuedForDeletion());
    // The periodic trim cuts back to iKeep on its 251st call.
    for (int i = 0; i < 250; ++i) vUpdateBodyServers();
    EXPECT_EQ(ShieldServer->iFreeCount, 100);
    vUpdateBodyServers();
    EXPECT_EQ(ShieldServer->iFreeCount, 30);
    // A negative count releases nothing; an explicit trim keeps iMinFree.
    ShieldServer->vReleaseBodies(-5);
    EXPECT_EQ(ShieldServer->iFreeCount, 30);
    // The trim above started the count afresh. These 250 calls leave it one short of due again
    // when vTrim runs.
    for (int i = 0; i < 250; ++i) ShieldServer->bTick();
    ShieldServer->vTrim(25);
    // Taking 25 from 30 would leave 5, which is below iMinFree, so the trim stops at 10.
    EXPECT_EQ(ShieldServer->iFreeCount, 10);
    // Teardown: the free lists are emptied and nothing enters them.
    world.vClear();
    EXPECT_EQ(ShieldServer->iFreeCount, 0);
    cssShield* late = cssBodyServer::pSpawn(&m, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr);
    // While this flag is set, a destroyed body goes past the pool. Pooling it would refill a list
    // that teardown has just emptied.
    g_bDestroyingBodies = 1;
    late->bDestroy(false);
    // The flag is global, so it is cleared before anything else destroys a body; left set, it
    // would keep bodies out of the pools.
    g_bDestroyingBodies = 0;
    EXPECT_EQ(ShieldServer->iFreeCount, 0);
}

TEST(BodyServers, AReferencedBodyLeavesThePoolDestroyedAndGoesWithItsLastReference) {
    WorldHarness world(1);
    cssBodyModel m;
    m.name = "Shield0";
    cssShield* s = cssBodyServer::pSpawn(&m, nullptr, 0, nullptr, 0, 0, 0, nullptr, nullptr);
    s->bDestroy(false);
    {
        // Stands for an outside user of the pooled shield. The inner braces decide when this
        // reference ends, and the checks after them depend on that moment.
        BodyRef<cssBodyTransform> holder(s);
        ShieldServer->vReleaseAll();
        EXPECT_EQ(ShieldServer->iFreeCount, 0);
        EXPECT_TRUE(s->bDestroyed);
        EXPECT_EQ(ShieldList().front(), s);  // back in its lists until it goes
        // Releasing the pool gave up the pool's reference, so the one left belongs to holder.
        EXPECT_EQ(s->iRefCount, 1);
    }
    // Losing the last reference only queues the body, so s is still readable here. After the flush
    // below it must not be touched, and for that reason the final check looks at the list and not
    // at s.
    EXPECT_TRUE(s->bIsQueuedForDeletion());
    iFlushDeferredDeletes();
    EXPECT_TRUE(ShieldList().empty());
}

TEST(BodyServers, TenThousandBoltsAfterWarmUpMakeNoBodies) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* shooter = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    // All n bolts are alive together, so a round needs n separate bodies. The tick at the end is
    // needed because a bolt freed in this tick cannot be reused until the next one.
    auto round = [&](int n) {
        std::vector<cssBlaster*> bolts;
        for (int i = 0; i < n; ++i) bolts.push_back(Bolt(shooter, {0, 0, 0}));
        for (cssBlaster* b : bolts) b->bDestroy(false);
        world.vTick();
    };
    for (int i = 0; i < 3; ++i) round(50);  // warm-up
    // Taken after the warm-up, when the pool already holds the fifty bolts a round needs. Fifty is
    // below the 200 the blaster server keeps, so a periodic trim would not take them away either.
    const int64_t made = cssBlaster::iConstructed;
    // 200 rounds of 50 make the ten thousand bolts. One bolt constructed among them would move the
    // counter and fail the check.
    for (int i = 0; i < 200; ++i) round(50);
    EXPECT_EQ(cssBlaster::iConstructed, made);
    EXPECT_LE(BlasterServer->iFreeCount, BlasterServer->iMaxFree);
}

TEST(BodyServers, OrientationFromADirection) {
    D3DMATRIX r;
    // A zero vector has no direction to normalise, so the result falls back to an unturned frame
    // with ones on the diagonal.
    vOrientFromDirection(D3DVECTOR(0, 0, 0), &r);
    EXPECT_EQ(r._33, 1.0f);
    EXPECT_EQ(r._11, 1.0f);
    EXPECT_EQ(r._22, 1.0f);
    vOrientFromDirection(D3DVECTOR(0, 5, 0), &r);  // along Y: the fallback
    // The third row is the forward axis. It comes out as 1 from an input of length 5, so the
    // direction is normalised on the way.
    EXPECT_FLOAT_EQ(r._32, 1.0f);
    const float len = std::sqrt(r._11 * r._11 + r._12 * r._12 + r._13 * r._13);
    EXPECT_NEAR(len, 1.0f, 1e-6f);
    // Forward here lies along the usual up axis, and a cross product of the two would vanish. The
    // length and this dot product show that the fallback still gives a unit right axis at a right
    // angle to forward.
    EXPECT_NEAR(r._11 * r._31 + r._12 * r._32 + r._13 * r._33, 0.0f, 1e-6f);
}

// --- Blaster bolts ---------------------------------------------------------------------------------

// The view follows an ending shot back: to the launcher while it lives,
// else the owner's key body, default body, then the first living sun; a
// shot the view does not follow hands nothing back.
TEST(BodyServers, TheViewGoesBackFromAnEndingShotToTheFirstLivingChoice) {
    WorldHarness world(1);
    cssBody* launcher = world.pAddMarker(TRANSFORMTYPE_SHIP, 1.0f, D3DVECTOR(0, 0, 0));
    cssBody* key = world.pAddMarker(TRANSFORMTYPE_SATELLITE, 1.0f, D3DVECTOR(100, 0, 0));
    cssBody* fallback = world.pAddMarker(TRANSFORMTYPE_PLANET, 1.0f, D3DVECTOR(200, 0, 0));
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 1.0f, D3DVECTOR(300, 0, 0));
    cssBody* shot = world.pAddMarker(TRANSFORMTYPE_MISSILE, 1.0f, D3DVECTOR(0, 0, 50));
    shot->iOwner = 0;
    struct ViewPlayers : PlayerTable, PlayerView {
        cssBodyTransform *current = nullptr, *key = nullptr, *fallback = nullptr;
        cssBodyTransform* prGetCurrentBody(int p) override { return p == 0 ? current : nullptr; }
        cssBodyTransform* prGetKeyBody(int p) override { return p == 0 ? key : nullptr; }
        cssBodyTransform* prGetDefaultBody(int p) override { return p == 0 ? fallback : nullptr; }
    } players;
    // Records the bodies handed to it in order, so that one comparison at the end covers every
    // step of the handover.
    struct Selection : BodyEffects {
        std::vector<cssBodyTransform*> selected;
        bool bSelectBody(cssBodyTransform* b) override {
            selected.push_back(b);
            return true;
        }
    } ui;
    players.key = key;
    players.fallback = fallback;
    qel::Installed<PlayerTable>::Scope tableScope(&players);
    qel::Installed<PlayerView>::Scope viewScope(&players);
    qel::Installed<BodyEffects>::Scope uiScope(&ui);
    vReturnViewFromShot(shot, launcher);
    EXPECT_TRUE(ui.selected.empty());  // the view is elsewhere
    players.current = shot;
    vReturnViewFromShot(shot, launcher);
    // From here on, each step removes the choice just taken and asks again, so the next in line
    // must come up. The flags are set by hand and the bodies themselves stay in the world.
    launcher->bDestroyed = 1;
    vReturnViewFromShot(shot, launcher);
    key->bDestroyed = 1;
    vReturnViewFromShot(shot, launcher);
    // The default body is taken away by having the table answer null, so an absent choice is
    // passed over just as a destroyed one is.
    players.fallback = nullptr;
    vReturnViewFromShot(shot, launcher);
    // With the sun gone no choice is left. This call must select nothing, which is why the
    // expected list has four entries and not five.
    sun->bDestroyed = 1;
    vReturnViewFromShot(shot, launcher);
    const std::vector<cssBodyTransform*> expected = {launcher, key, fallback, sun};
    EXPECT_EQ(ui.selected, expected);
    // The marks were set without the rest of a destruction, so they are taken back before the
    // world clears its bodies.
    launcher->bDestroyed = key->bDestroyed = sun->bDestroyed = 0;
    world.vClear();
}

TEST(Blaster, SpeedsScaleAndRangeFromTheWeapon) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBlaster* b = Bolt(ship, {0, 0, 10});
    EXPECT_EQ(b->fTranslationSpeedMax, 60.0f);
    EXPECT_FLOAT_EQ(b->ScaleVector.x, 0.4f * 2.5f);
    EXPECT_EQ(b->ScaleVector.z, 1.0f);
    // A bolt keeps its range as a square: 2000 x 2000 = 4,000,000. Compare it with squared
    // distances only.
    EXPECT_EQ(b->fMaxDistance, 4000000.0f);
    // A shooter without weapon rows: 8 times its own limits.
    cssBodyModel bare;
    TestUnitType plain(SHIP_FIGHTER, LIGHT_FIGHTER, 10, 0, 5, 5, 2);
    cssShip* other = world.pAddShip(&bare, &plain.type, 0, {0, 0, 100}, {0, 0, 101});
    cssBlaster* c = Bolt(other);
    // Compared with the shooter's own limits and not with fixed numbers, so the check holds
    // whatever limits the ship derives from its type.
    EXPECT_FLOAT_EQ(c->fTranslationSpeedMax, 8.0f * other->fTranslationSpeedMax);
    EXPECT_FLOAT_EQ(c->fTranslationAccelMax, 8.0f * other->fTranslationAccelMax);
}

TEST(Blaster, EndsBeyond2000WithoutARange) {
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBlaster* b = Bolt(ship, {0, 0, 20});
    int ticks = 0;
    // At 60 a tick the bolt needs about 34 moves to pass 2000. The cap of 100 only stops the loop
    // if the bolt never ends.
    while (!b->bDestroyed && ticks < 100) {
        world.vTick();
        ++ticks;
    }
    ASSERT_TRUE(b->bDestroyed);
    // The bolt has been destroyed, but it waits in the pool and not in freed memory, so its last
    // position can still be read.
    const D3DVECTOR d = b->TranslationVector - b->rStartPosition;
    EXPECT_GT(d.z * d.z, 4000000.0f);
    // The range is tested after a move, so the bolt may overshoot by up to one step of 60. The
    // extra 0.01 allows for rounding.
    EXPECT_LE(d.z, 2000.0f + 60.0f * 1.0f + 0.01f);
    EXPECT_EQ(BlasterServer->iFreeCount, 1);
}

TEST(Blaster, HitsTheNearestDebrisAndScenery) {
    TuningGuard guard;
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* shooter = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, -500}, {0, 0, 0});
    cssShip* target = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 50}, {0, 0, 0});
    // The energy and the recharge both go to zero; with recharge left on, the shield could gain
    // energy during the tick and take part of the hit meant for the hull.
    target->pDefence->pFirstDyn()->fEnergy = 0.0f;  // shield down
    armed.armoury.shield.fRecharge = 0.0f;
    const float hull = target->fHull();
    // A new bolt stands still until its first move: the pass finds it only
    // where its sphere already overlaps the target's (here 5 apart, radii 1 and 8).
    cssBlaster* b = Bolt(shooter, {0, 0, 44});
    world.vTick();
    EXPECT_TRUE(b->bDestroyed);
    EXPECT_LT(target->fHull(), hull);  // 10 less armour 1
    EXPECT_FLOAT_EQ(target->fHull(), hull - 9.0f);
    // Debris takes no damage; a planet swallows the bolt without damage.
    cssBody* debris = world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 5.0f, {300, 0, 0});
    debris->IsCollidable = 1;
    // The bolt sits 5 from the centre of debris with radius 5, so the spheres overlap before it
    // has moved. The planet case below does the same, at 40 from the centre of a sphere of radius
    // 50.
    cssBlaster* c = Bolt(shooter, {300, 0, -5});
    world.vTick();
    EXPECT_TRUE(c->bDestroyed);
    cssBody* planet = world.pAddMarker(17, 50.0f, {600, 0, 0});
    planet->IsCollidable = 1;
    cssBlaster* d = Bolt(shooter, {600, 0, -40});
    world.vTick();
    EXPECT_TRUE(d->bDestroyed);
    // Bolts freeze while "flag_blaster" is off.
    g_Simulation.bBlasters = 0;
    cssBlaster* e = Bolt(shooter, {900, 0, 0});
    const D3DVECTOR at = e->TranslationVector;
    world.vTick();
    // Switched back on straight after the tick, since the record is global and later bolts depend
    // on it.
    g_Simulation.bBlasters = 1;
    EXPECT_EQ(e->TranslationVector, at);
    // Frozen is not ended: the bolt keeps its place and stays alive.
    EXPECT_FALSE(e->bDestroyed);
}

// --- Missiles --------------------------------------------------------------------------------------

TEST(Missile, RangeChargeAndSpeedsFromTheLauncher) {
    WorldHarness world(2);
    ArmedTypes armed;
    armed.armoury.missile.fMaxRange = 0.0f;  // the kind's default range then
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    // The last argument is the weapon id. Charge 60 and speed 30 are read from the launcher's
    // weapon 2, and only the range falls back because the record gives 0.
    auto* m = new cssMissile(nullptr, nullptr, 0, d, 0, 0, 10, 0, 0, 1, nullptr, 2);
    EXPECT_EQ(m->fMaxDistance, 10000.123f);
    EXPECT_EQ(m->fCharge, 60.0f);
    EXPECT_EQ(m->fTranslationSpeedMax, 30.0f);
    EXPECT_EQ(m->fTranslationAccelMax, 30.0f);
    // With no launcher and weapon id -1 there is nothing to read from, so range and charge keep
    // the missile's own defaults.
    auto* n = new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 10, 0, 0, 1, nullptr, -1);
    EXPECT_EQ(n->fMaxDistance, 20000.123f);
    EXPECT_EQ(n->fCharge, 123.4567f);
}

TEST(Missile, LeavesItsTubeWithoutAccelerationAtItsSpeedLimit) {
    struct Guard {
        int saved = g_SceneConfig.body_acceleration;
        ~Guard() { g_Settings.Bodies.body_acceleration = saved; }
    } guard;
    g_Settings.Bodies.body_acceleration = 0;
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    d->pWeapon->vFire(2, d, nullptr, -1);
    ASSERT_EQ(cssMissile::MissileList().size(), 1u);
    cssMissile* m = cssMissile::MissileList().front();
    // The missile may be destroyed while the test still reads it. This reference keeps the memory
    // valid until the test ends; the other missile tests hold theirs for the same reason.
    BodyRef<cssBodyTransform> hold(m);
    ASSERT_EQ(m->bIsAccelerated, 0);
    int ticks = 0;
    for (; ticks < 100 && !m->bHasClearedTube; ++ticks) world.vTick();
    EXPECT_TRUE(m->bHasClearedTube) << "still in the tube after " << ticks << " ticks";
    // At 30 a tick it is out past both radii within a few ticks.
    EXPECT_LE(ticks, 3);
}

TEST(Missile, ALauncherDyingWithTheMissileInTheTubeSetsItFree) {
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    d->rTranslationSpeed = D3DVECTOR(0, 0, 2.0f);
    d->pWeapon->vFire(2, d, nullptr, -1);
    cssMissile* m = cssMissile::MissileList().front();
    BodyRef<cssBodyTransform> hold(m);
    // The launcher is destroyed below while the missile still sits in its tube, so it is held as
    // well and stays a destroyed body instead of freed memory.
    BodyRef<cssBodyTransform> launcher(d);
    ASSERT_FALSE(m->bHasClearedTube);
    d->bDestroy(false);
    const D3DVECTOR before = m->TranslationVector;
    // Updates the missile alone, not the whole world, so its change of position comes from this
    // one step.
    m->vUpdate(1.0f, nullptr);
    EXPECT_TRUE(m->bHasClearedTube);
    // It moved on along its own axis (here +z), with the launcher's speed added.
    EXPECT_GT(m->TranslationVector.z, before.z);
    EXPECT_GE(m->rTranslationSpeed.z, 2.0f);
}

// In the tube the missile turns onto the muzzle keeping the roll it had: its
// new right axis comes from its previous up axis. An up axis along the muzzle
// gives no right axis; then the up axis is rebuilt from its components turned
// round (z, x, y).
TEST(Missile, TheTubeKeepsTheMissilesRoll) {
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    D3DVECTOR pivot, muzzle;
    cssBodyWeapon::vGetMountFrame(d, d->pWeapon->pGetWeaponMount(2), &pivot, &muzzle);
    // A mount without a direction could not be normalised, and every expected axis below is built
    // from this vector.
    ASSERT_FALSE(bIsNullVector(muzzle));
    fNormalize(muzzle);
    auto unit = [](D3DVECTOR v) { return fNormalize(v), v; };
    auto cross = [](const D3DVECTOR& a, const D3DVECTOR& b) {
        D3DVECTOR out;
        return rCrossProduct(out, a, b);
    };
    struct Case {
        const char* what;
        D3DVECTOR previousUp;
        D3DVECTOR expectedUp;
    };
    const D3DVECTOR back = muzzle * -1.0f;
    // Each expectation takes right as previous up x muzzle, then up as muzzle x right. For a
    // muzzle of +z and an up of +x, right is -y and up comes back as +x. In the last two cases
    // that first product is zero, so right is the turned components instead: +z gives (1, 0, 0),
    // and up becomes +y.
    const Case cases[] = {
        // Rolled a quarter turn: it stays rolled (the upright rule would give +y).
        {"rolled onto +x", D3DVECTOR(1, 0, 0), unit(cross(muzzle, unit(cross(D3DVECTOR(1, 0, 0), muzzle))))},
        {"upside down", D3DVECTOR(0, -1, 0), unit(cross(muzzle, unit(cross(D3DVECTOR(0, -1, 0), muzzle))))},
        {"up along the muzzle", muzzle, unit(cross(muzzle, unit(D3DVECTOR(muzzle.z, muzzle.x, muzzle.y))))},
        {"up against the muzzle", back, unit(cross(muzzle, unit(D3DVECTOR(back.z, back.x, back.y))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* m = new cssMissile(nullptr, nullptr, 0, d, pivot.x, pivot.y, pivot.z, muzzle.x, muzzle.y, muzzle.z,
                                 nullptr, 2);
        BodyRef<cssBodyTransform> hold(m);
        const D3DVECTOR forward0 = rMatrixRow(m->RotationMatrix, 2);
        vSetMatrixRow(m->RotationMatrix, 1, c.previousUp);
        // Up and right are overwritten together and forward is left alone, so the missile enters
        // the update already rolled. For an up along forward this product is zero, which is the
        // degenerate frame the last two cases are after.
        vSetMatrixRow(m->RotationMatrix, 0, cross(c.previousUp, forward0));
        m->vUpdate(1.0f, nullptr);
        ASSERT_FALSE(m->bDestroyed);
        const D3DVECTOR right = rMatrixRow(m->RotationMatrix, 0);
        const D3DVECTOR up = rMatrixRow(m->RotationMatrix, 1);
        const D3DVECTOR forward = rMatrixRow(m->RotationMatrix, 2);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(forward[k], muzzle[k], 1e-5f);
            EXPECT_NEAR(up[k], c.expectedUp[k], 1e-4f) << "axis " << k;
            // Right must equal up x forward. This catches a mirrored frame, which the checks on
            // the two other axes would let through.
            EXPECT_NEAR(right[k], cross(up, forward)[k], 1e-4f) << "axis " << k;
        }
        m->bDestroy(false);
    }
}

// A missile of a missile sphere (its offset record set) is drawn by the
// missile list's effect pass, not as a model.
TEST(Missile, AnOffsetRecordKeepsItsModelOutOfTheFrame) {
    WorldHarness world(1);
    // Offset 0 is the control: the same missile must be counted then, so the zero counts for
    // offset 1 can only come from the record.
    for (int offset : {0, 1}) {
        auto* m = new cssMissile(nullptr, nullptr, 0, nullptr, 0, 0, 10, 0, 0, 1, nullptr, -1);
        BodyRef<cssBodyTransform> hold(m);
        m->bHasOffsetRecord = offset;
        m->bInView = 1;
        // The counters are global and add up, so each pass starts them from zero; the reset after
        // the loop leaves none of these counts behind.
        CullingCounters.vReset();
        m->vAddToRenderList(nullptr, nullptr);
        EXPECT_EQ(CullingCounters.iObjectsTotal, offset ? 0 : 1) << offset;
        EXPECT_EQ(CullingCounters.iObjectsVisible, offset ? 0 : 1) << offset;
        m->bDestroy(false);
    }
    CullingCounters.vReset();
}

TEST(Missile, FliesStraightForFourFifthsOfItsRange) {
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    d->pWeapon->vFire(2, d, nullptr, -1);
    ASSERT_EQ(cssMissile::MissileList().size(), 1u);
    cssMissile* m = cssMissile::MissileList().front();
    BodyRef<cssBodyTransform> hold(m);
    for (int i = 0; i < 400 && !m->bDestroyed; ++i) world.vTick();
    ASSERT_TRUE(m->bDestroyed);
    EXPECT_TRUE(m->bHasClearedTube);
    // Without a target the flight must end between 2400, four fifths of the range of 3000, and
    // 3000 itself.
    EXPECT_GT(m->fTravelledDistance, 3000.0f * 0.8f);
    EXPECT_LT(m->fTravelledDistance, 3000.0f);
}

TEST(Missile, RammingALiveTargetItFliesItsWholeRange) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    // Three times the missile's range away, so the missile runs out of range before it can hit,
    // and the distance it flew shows the limit that applied.
    cssShip* far = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 9000}, {0, 0, 0});
    d->pWeapon->vFire(2, d, far, -1);
    cssMissile* m = cssMissile::MissileList().front();
    BodyRef<cssBodyTransform> hold(m);
    ASSERT_GT(m->iMissionCount(), 0);
    EXPECT_EQ(m->pGetMission(0)->iType, MISSION_RAM);
    for (int i = 0; i < 600 && !m->bDestroyed; ++i) world.vTick();
    ASSERT_TRUE(m->bDestroyed);
    EXPECT_GT(m->fTravelledDistance, 3000.0f);
    EXPECT_FALSE(far->bDestroyed);
}

TEST(Missile, HitsItsTargetWithTheLaunchersBonus) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* target = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 600}, {0, 0, 0});
    target->pDefence->pFirstDyn()->fEnergy = 0.0f;
    armed.armoury.shield.fRecharge = 0.0f;
    // Set before firing. A bonus of 0.5 multiplies the charge of 60 by 1.5 to give 90; armour
    // takes 4, so the hull loses 86. The missile's fRadiusMax comes out at the same 90.
    d->pComputer->afTechBonus[9] = 0.5f;
    d->pWeapon->vFire(2, d, target, -1);
    cssMissile* m = cssMissile::MissileList().front();
    BodyRef<cssBodyTransform> hold(m);
    const float hull = target->fHull();
    for (int i = 0; i < 400 && !m->bDestroyed; ++i) world.vTick();
    ASSERT_TRUE(m->bDestroyed);
    EXPECT_FLOAT_EQ(target->fHull(), hull - (60.0f * 1.5f - 4.0f));  // charge x 1.5, less armour 4
    EXPECT_FLOAT_EQ(m->fRadiusMax, 90.0f);
}

TEST(Missile, ScenerySwallowsItAndItsLauncherIsIgnored) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    // A planet (a sun never meets a missile).
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 100.0f, {0, 0, 400});
    planet->IsCollidable = 1;
    d->pWeapon->vFire(2, d, nullptr, -1);
    cssMissile* m = cssMissile::MissileList().front();
    BodyRef<cssBodyTransform> hold(m);
    // Counted before the flight, so the later comparison shows only what the missile's end added.
    const size_t explosions = ExplosionList().size();
    for (int i = 0; i < 400 && !m->bDestroyed; ++i) world.vTick();
    ASSERT_TRUE(m->bDestroyed);
    // The planet's surface is 300 from the launcher, so a missile that it stops ends well short of
    // the planet's centre at 400.
    EXPECT_LT(m->fTravelledDistance, 400.0f);
    EXPECT_EQ(ExplosionList().size(), explosions);  // no destruction effect
    EXPECT_FALSE(d->bDestroyed);
}

// --- Records ---------------------------------------------------------------------------------------

TEST(WeaponRecords, BlasterAndMissileRoundTripInBothForms) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBlaster* b = Bolt(d, {1, 2, 3});
    // The values set by hand are unlikely starting values, so finding them after the load shows
    // that they came from the record.
    b->bFirstFrame = 7;
    b->fDamageValue = 0.25f;
    auto* m = new cssMissile(nullptr, nullptr, 0, d, 0, 0, 10, 0, 0, 1, nullptr, 2);
    m->fTravelledDistance = 12.5f;
    m->bHasClearedTube = 1;
    for (int form : {0, static_cast<int>(STREAM_COMPACT)}) {
        cssStream s(1 << 16);
        s.bOpen(form, nullptr, STREAM_SEPARATORS);
        // The two records lie one behind the other in a single stream. They must be loaded in the
        // same order, and the missile reads correctly only if the blaster consumed exactly what it
        // wrote.
        b->vDump(s);
        m->vDump(s);
        const std::string text(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
        if (form == 0) {
            for (const char* label : {" Damage: ", " fDamageValue: ", " bFirstFrame: ", " iWeaponId: ",
                                      " rStartPosition: ", " fMaxDistance: ", " fMaxScale: ", " rStartSpeed: ",
                                      " fTravelledDistance: ", " bHasClearedTube: ", " fClearanceDistance: ",
                                      " fCharge: "})
                EXPECT_NE(text.find(label), std::string::npos) << label;
        }
        cssStream in;
        in.bOpenBuffer(form, s.pcGetData(), static_cast<size_t>(s.iGetLength()), STREAM_SEPARATORS);
        auto* b2 = new cssBlaster(0, d);
        // The comma runs vLoad and then lets the stream's failure state decide, so a record that
        // breaks off partway fails here.
        ASSERT_TRUE((b2->vLoad(in), !in.bFailed())) << form;
        EXPECT_EQ(b2->bFirstFrame, 7);
        EXPECT_EQ(b2->fDamageValue, 0.25f);
        EXPECT_EQ(b2->iWeaponId, 0);
        EXPECT_EQ(b2->Damage, 10.0f);
        // Built without a launcher and with id -1, which would leave the default charge of
        // 123.4567. The id 2 and charge 60 checked below can therefore only come from the stream.
        auto* m2 = new cssMissile(nullptr, nullptr, -1, nullptr, 0, 0, 0, 0, 0, 1, nullptr, -1);
        ASSERT_TRUE((m2->vLoad(in), !in.bFailed())) << form;
        EXPECT_EQ(m2->fTravelledDistance, 12.5f);
        EXPECT_EQ(m2->bHasClearedTube, 1);
        EXPECT_EQ(m2->iWeaponId, 2);
        EXPECT_EQ(m2->fCharge, 60.0f);
        b2->bDestroy(true);
        m2->bDestroy(true);
    }
}

}  // namespace

namespace {

std::string Save(const std::function<void(cssStream&)>& write, bool compact) {
    cssStream s(1 << 16);
    s.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
    write(s);
    std::string t(s.pcGetData(), static_cast<size_t>(s.iGetLength()));
    // Only the text form loses its trailing zero bytes. In the compact form a zero at the end may
    // be part of the last value, so cutting it would damage the record.
    if (!compact)
        while (!t.empty() && t.back() == '\0') t.pop_back();
    return t;
}

// Returns what read reports, so a caller has to include the stream's failure state in its answer.
bool Load(const std::string& data, bool compact, const std::function<bool(cssStream&)>& read) {
    cssStream s(16);
    s.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
    return read(s);
}

TEST(WeaponRecords, TheBodyRowsAndTheDynamicStatsCarryTheWeapons) {
    for (bool compact : {false, true}) {
        WorldHarness world(2);
        ArmedTypes armed;
        cssShip* a = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
        cssShip* b = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 900}, {0, 0, 0});
        // Ship a gets values that differ from those b starts with. Both are of the same type, so
        // their mounts, weapons and sensors match up entry by entry.
        a->pWeapon->bUseMissiles = 0;
        // Clears bit 0 only and leaves the other draw flags alone. The text form writes this bit
        // as the "visible" label looked for below.
        a->pWeapon->ppMounts[3]->uDrawFlags &= ~1u;  // the tube has fired
        a->pWeapon->ppDynStats[0]->fDamageMod = 0.0f;
        a->pDefence->pFirstDyn()->fEnergy = 42.0f;
        a->pSensor->ppSensorRanges[0].fRange = 1234.0f;
        const std::string text = Save([&](cssStream& s) {
            // The qualified name calls the base class version directly, even on a ship, so the
            // stream holds the body rows alone. The load below names the same class for the same
            // reason.
            a->cssBodyTransform::vDump(s);
            a->vSaveDynStats(s);
        }, compact);
        if (!compact) {
            EXPECT_NE(text.find(" bUseMissiles: 0"), std::string::npos);
            EXPECT_NE(text.find(" visible: 0"), std::string::npos);
            EXPECT_NE(text.find(" prBodyDynStats: 1"), std::string::npos);
        }
        // The second load runs only if the first left the stream intact, and it starts where the
        // body rows ended.
        ASSERT_TRUE(Load(text, compact, [&](cssStream& s) { return (b->cssBodyTransform::vLoad(s), !s.bFailed()) && (b->vLoadDynStats(s), !s.bFailed()); }))
            << compact;
        EXPECT_EQ(b->pWeapon->bUseMissiles, 0);
        EXPECT_EQ(b->pWeapon->ppMounts[3]->uDrawFlags & 1u, 0u);
        EXPECT_EQ(b->pWeapon->ppDynStats[0]->fDamageMod, 0.0f);
        EXPECT_EQ(b->pDefence->pFirstDyn()->fEnergy, 42.0f);
        EXPECT_EQ(b->pSensor->ppSensorRanges[0].fRange, 1234.0f);
    }
}

TEST(WeaponRecords, ExtraStoredEntriesAreDroppedAndBadCountsRefused) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* a = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* f = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 900}, {0, 0, 0});
    // Four weapons stored, one owned: read and dropped, the rest still in step.
    a->pSensor->ppSensorRanges[0].fRange = 777.0f;
    // The destroyer writes its weapons ahead of the sensor range. If the fighter skipped the
    // surplus ones by a wrong length, it would read 777 from the wrong place.
    const std::string data = Save([&](cssStream& s) { a->vSaveDynStats(s); }, true);
    ASSERT_TRUE(Load(data, true, [&](cssStream& s) { return (f->vLoadDynStats(s), !s.bFailed()); }));
    EXPECT_EQ(f->pSensor->ppSensorRanges[0].fRange, 777.0f);
    // A count no writer makes.
    const std::string bad = Save([&](cssStream& s) {
        s << int32_t{1} << int32_t{0} << int32_t{0} << int32_t{100000};
    }, true);
    // The load must report failure through the stream when it meets the count of 100000, instead
    // of trying to read that many entries.
    EXPECT_FALSE(Load(bad, true, [&](cssStream& s) { return (f->vLoadDynStats(s), !s.bFailed()); }));
}

}  // namespace
