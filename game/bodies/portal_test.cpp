/*
 * Drives portals through their whole life in a small test world: growing, parking, pushing others
 * aside, passing a body, closing, and being saved and loaded. Tests that need several bodies to
 * act tick the whole world, while the others call vUpdate on one portal so that its partner stands
 * still. Pairs are linked by hand before their first update, since a portal without a partner ends
 * itself, and the jump tests get theirs from pOpenPortal. The tick counter and the play area are
 * global, so a test that sets them by hand puts them back at its end.
 */
#include "game/bodies/portal.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/bodies/bodykinds.h"
#include "game/bodies/testing/codedinstance.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/ticks.h"
#include "game/foundation/vecmath.h"
#include "game/scene/material.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace portaltests {

// Shared set-up for the portal tests. Portals and ships come back as bare pointers that no test
// deletes: a test ends them with bDestroy or leaves them until the world is cleared.
class Portals : public ::testing::Test {
protected:
    WorldHarness world{2};
    const cssBodyModel* model = &SharedEffectModels().portal;

    // A fighter to pass through (the steering that moves it takes it for a
    // ship, so it must be one).
    TestUnitType passer{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    // One model serves every ship from pPasser, so each call overwrites the radius that an earlier
    // ship's model had. The tests keep one such ship at a time.
    cssBodyModel passerModel;

    // Members are destroyed in reverse order, so passer and passerModel would go before the world
    // whose ships were given their addresses. This body runs before that and clears the world
    // first.
    ~Portals() override { world.vClear(); }

    cssShip* pPasser(float radius, const D3DVECTOR& at) {
        passerModel.name = "passer";
        passerModel.fRadius = radius;
        return world.pAddShip(&passerModel, &passer.type, 0, at, at + D3DVECTOR(0, 0, 1));
    }

    // The facing is a point in the world, not a direction. The default lies so far along +z that a
    // portal at x = 5000 turns only about 0.005 radians from it, so tests can treat side portals
    // as facing +z too.
    cssPortal* pPortal(const D3DVECTOR& at, float radius, float rate = 10.0f, float lifetime = 0.0f,
                       cssBodyTransform* parent = nullptr, const D3DVECTOR& facing = D3DVECTOR(0, 0, 1e6f)) {
        return new cssPortal(model, nullptr, 0, at, facing, rate, radius, lifetime, parent);
    }
    // A pair linked both ways, as the slip gates and the jumps link them.
    std::pair<cssPortal*, cssPortal*> Pair(const D3DVECTOR& a, const D3DVECTOR& b, float radius, float lifetime = 0.0f,
                                           cssBodyTransform* parent = nullptr) {
        cssPortal* first = pPortal(a, radius, 10.0f, lifetime, parent);
        cssPortal* second = pPortal(b, radius, 10.0f, lifetime, parent);
        // Both links must stand before either end is updated, because a portal that has no partner
        // destroys itself on its update.
        first->vSetOther(second);
        second->vSetOther(first);
        return {first, second};
    }
    // Ticks the world until both ends are open (at most 20 ticks).
    void vOpen(cssPortal* a, cssPortal* b) {
        for (int i = 0; i < 20 && !(a->bDone && b->bDone); ++i) world.vTick();
        // A fatal assertion leaves only this helper; the calling test carries on, so its later
        // checks may fail as well.
        ASSERT_TRUE(a->bDone && b->bDone);
    }
};

TEST_F(Portals, ANewPortalStartsAtAHundredthOfItsRadiusAndGrowsByAtLeastTwoATick) {
    // Emptied so that the last event seen below can only come from the constructor of this portal.
    world.players.events.clear();
    cssPortal* p = pPortal(D3DVECTOR(0, 0, 0), 100.0f, 1.0f);
    EXPECT_EQ(p->iTransformType, TRANSFORMTYPE_PORTAL);
    // A hundredth of the full radius: 100 / 100 = 1.
    EXPECT_FLOAT_EQ(p->fRealRadius, 1.0f);
    EXPECT_EQ(p->ScaleVector, D3DVECTOR(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(cssPortal::AllPortals().front(), p);
    EXPECT_NE(p->name.find("_" + std::to_string(p->iPortalId)), std::string::npos) << p->name;
    ASSERT_FALSE(world.players.events.empty());
    EXPECT_EQ(world.players.events.back().iEvent, 5);
    // A partner keeps it from ending; each update grows it by its radius
    // times the rate over ten, but at least 2, as a slit of full height.
    cssPortal* q = pPortal(D3DVECTOR(5000, 0, 0), 100.0f, 1.0f);
    // The link goes one way only, which is enough here: p alone is updated, and q never has to
    // look for a partner.
    p->vSetOther(q);
    p->vUpdate(1.0f, nullptr);
    // The radius meant is the present one, not the full one: 1 x 1 / 10 = 0.1 is under the least
    // step, so 2 is added and 1 becomes 3.
    EXPECT_FLOAT_EQ(p->fRealRadius, 3.0f);
    // Width and depth follow the present radius while the height is already the full 100.
    EXPECT_EQ(p->ScaleVector, D3DVECTOR(3.0f, 100.0f, 3.0f));
    EXPECT_EQ(cssPortal::AllPortals().front(), q);
}

// A drawn portal model built in code: a frame and, second, the gate's
// see-through disc with a translucency effect of its own.
struct GateInstance : CodedInstance {
    // The ring comes first and has no translucency effect, so the search must go by effect and not
    // take the first node.
    GateInstance() : CodedInstance("gate", {"RING01_S01", "GATE01#S01"}) {}
};

// A portal shows green: its model's first translucency effect is coloured
// (0, 1, 0), and a drawn model instance's material takes that colour, marked
// changed, whether the instance comes after the portal was made or was
// recoloured while drawn.
TEST_F(Portals, APortalsTranslucencyIsGreen) {
    cssPortal* plain = pPortal(D3DVECTOR(0, 0, 0), 100.0f);
    // This is the portal's own set of nodes. Colouring it must not reach the shared model, which
    // other portals are built from.
    const BodyNode* gate = plain->model.pFirstTranslucency();
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->bColourSet, 1);
    EXPECT_EQ(gate->rColour.x, 0.0f);
    EXPECT_EQ(gate->rColour.y, 1.0f);
    EXPECT_EQ(gate->rColour.z, 0.0f);
    // The shared model keeps its white.
    EXPECT_EQ(model->nodes[0].bColourSet, 0);

    GateInstance drawn;
    const std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*drawn.object);
    ASSERT_NE(nodes, nullptr);
    auto* p = new cssPortal(nodes.get(), nullptr, 0, D3DVECTOR(500, 0, 0), D3DVECTOR(500, 0, 1e6f), 10.0f, 100.0f,
                            0.0f, nullptr);
    // The portal was coloured while it had no instance, so binding one has to carry the stored
    // colour over to the new material.
    p->vSetModelInstance(std::make_unique<cssObject>(drawn.object.get()));
    const BodyNode* bound = p->model.pFirstTranslucency();
    ASSERT_NE(bound, nullptr);
    // The node's name drops the part from the # sign on: GATE01#S01 becomes GATE01.
    EXPECT_EQ(bound->name, "GATE01");
    cssMeshAliasTranslucent* effect = bound->pTranslucentEffect();
    ASSERT_NE(effect, nullptr);
    cssMaterial* material = effect->pGetMaterial();
    ASSERT_TRUE(material && material->pEmissive);
    EXPECT_EQ(material->pEmissive->r, 0.0f);
    EXPECT_EQ(material->pEmissive->g, 1.0f);
    EXPECT_EQ(material->pEmissive->b, 0.0f);
    EXPECT_EQ(material->iChanged, 1);
    // A colour given while drawn goes straight to the material.
    material->iChanged = 0;
    p->vSetTranslucentColour(D3DVECTOR(1.0f, 0.5f, 0.0f));
    EXPECT_EQ(material->pEmissive->r, 1.0f);
    EXPECT_EQ(material->pEmissive->g, 0.5f);
    EXPECT_EQ(material->iChanged, 1);
    // The portal was given pointers into drawn and nodes, which are locals of this test, so the
    // world is cleared before they go out of scope.
    world.vClear();
}

// The same body is handed over in every row, but only the negative lifetime makes it the portal's
// parent. The fraction of a lifetime is cut off, not rounded: 40.7 gives 40 ticks.
TEST_F(Portals, TheLifetimeMakesATimedOrAParentedPortal) {
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, D3DVECTOR(0, 0, -50));
    parent->iRaceId = 1;
    const struct {
        float lifetime;
        bool parented;
        int32_t timer;
    } rows[] = {{-1.0f, true, 0}, {40.7f, false, 40}, {0.0f, false, 0}};
    for (const auto& row : rows) {
        cssPortal* p = pPortal(D3DVECTOR(0, 0, 0), 50.0f, 10.0f, row.lifetime, parent);
        EXPECT_EQ(p->pGetParent() == parent, row.parented) << row.lifetime;
        EXPECT_EQ(p->lTimer, row.timer) << row.lifetime;
        // The owner passed in was 0, so the race comes from the body handed over, even in the rows
        // where it does not become the parent.
        EXPECT_EQ(p->iRaceId, 1) << row.lifetime;
        p->bDestroy(false);
    }
}

TEST_F(Portals, AnOpenPortalParksInFrontOfItAndCountsItsLifeFromThen) {
    auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(3000, 0, 0), 20.0f, 60.0f);
    // Opening changes what lTimer means. Before it is a length, 60 ticks; after it is the tick to
    // close at, the tick of opening plus 60.
    vOpen(a, b);
    const cssFormation* parking = a->pGetParking();
    ASSERT_NE(parking, nullptr);
    EXPECT_EQ(parking->iFormationUsage, 1);
    EXPECT_EQ(parking->IsCollidable, 0);
    // Three radii ahead along the forward axis (the portal faces +z).
    EXPECT_NEAR(parking->TranslationVector.z, 60.0f, 0.01f);
    // Opening took at least one tick, so the closing tick lies past 60, and it happened no later
    // than now, so it is at most 60 ticks ahead.
    EXPECT_GT(a->lTimer, 60);
    EXPECT_LE(a->lTimer, UpdateCounter + 60);
    EXPECT_FALSE(a->bIsClosing());
    while (UpdateCounter < a->lTimer) world.vTick();
    // Closing begins on the tick that equals lTimer, not on the one after.
    EXPECT_TRUE(a->bIsClosing());
}

TEST_F(Portals, APortalEndsWithoutItsPartnerOrItsParent) {
    {
        SCOPED_TRACE("no partner");
        cssPortal* p = pPortal(D3DVECTOR(0, 0, 0), 20.0f);
        p->vUpdate(1.0f, nullptr);
        EXPECT_TRUE(p->bDestroyed);
    }
    {
        SCOPED_TRACE("the partner died: let go, then gone on the next tick");
        auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(500, 0, 0), 20.0f);
        // Losing the partner takes two updates: the first only lets go of the dead reference, and
        // the second finds no partner and ends the portal.
        b->bDestroy(false);
        a->vUpdate(1.0f, nullptr);
        EXPECT_FALSE(a->bDestroyed);
        EXPECT_EQ(a->pGetOther(), nullptr);
        a->vUpdate(1.0f, nullptr);
        EXPECT_TRUE(a->bDestroyed);
    }
    {
        SCOPED_TRACE("the parent died");
        cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, D3DVECTOR(0, 0, -50));
        auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(500, 0, 0), 20.0f, -1.0f, parent);
        parent->bDestroy(false);
        a->vUpdate(1.0f, nullptr);
        // Unlike a lost partner, a lost parent ends the portal within the same update.
        EXPECT_TRUE(a->bDestroyed);
        EXPECT_EQ(a->pGetParent(), nullptr);
        // Each end looks after its own parent reference, so the other end lives on until it is
        // updated itself.
        EXPECT_FALSE(b->bDestroyed);
    }
}

TEST_F(Portals, TwoPortalsOnTopOfEachOtherPushTheOtherSideways) {
    auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(5000, 0, 0), 50.0f);
    // The centres are 10 apart and must be 50 + 30 = 80 apart. The full radii count, although both
    // portals are still small discs at this point.
    cssPortal* c = pPortal(D3DVECTOR(10, 0, 0), 30.0f);
    c->vSetOther(b);
    a->vUpdate(1.0f, nullptr);
    // Along a's side axis (+x for a portal facing +z), both radii away.
    EXPECT_NEAR(c->TranslationVector.x, 80.0f, 0.01f);
    EXPECT_NEAR(c->TranslationVector.z, 0.0f, 0.01f);
    // The old position is shifted along with the new one, so the push does not show up as movement
    // of the portal.
    EXPECT_EQ(c->rPositionOld, c->TranslationVector);
    // Far enough now: the next update leaves it.
    a->vUpdate(1.0f, nullptr);
    // A distance equal to the sum of the radii counts as clear; otherwise the portal would creep
    // on with each update.
    EXPECT_NEAR(c->TranslationVector.x, 80.0f, 0.01f);
}

TEST_F(Portals, AJumpPairShrinksByFifteenPercentATickOnceItsTimeIsUp) {
    auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(3000, 0, 0), 40.0f);
    vOpen(a, b);
    a->bFastShrink = 1;
    // Makes the closing due at once. Calling vUpdate directly leaves the tick counter alone, so it
    // stays due through the loop below.
    a->lTimer = UpdateCounter;
    ASSERT_TRUE(a->bIsClosing());
    a->vUpdate(1.0f, nullptr);
    EXPECT_EQ(a->pGetParking(), nullptr);
    // An open portal stands at exactly its full radius, so the first step gives 40 x 0.85 = 34.
    EXPECT_FLOAT_EQ(a->fRealRadius, 34.0f);
    int ticks = 1;
    while (!a->bDestroyed && ticks < 100) {
        a->vUpdate(1.0f, nullptr);
        ++ticks;
    }
    EXPECT_TRUE(a->bDestroyed);
    // 40 x 0.85^n falls to 1 after 23 steps; the 24th update ends it.
    EXPECT_EQ(ticks, 24);
}

// The passing rules, each with a body placed at the entry's centre once the
// pair is open.
TEST_F(Portals, ABodyFullyInsidePassesUnlessItIsTooBigOrTheEndIsExitOnly) {
    const struct {
        const char* what;
        float bodyRadius;
        int canEnter;
        bool passes;
    } rows[] = {{"small enough", 5.0f, 1, true}, {"bigger than the portal", 25.0f, 1, false},
                {"an exit-only end", 5.0f, 0, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(3000, 0, 0), 20.0f);
        vOpen(a, b);
        a->bCanEnter = row.canEnter;
        // The ship is placed only after the pair is open. One unit off the centre with a radius of
        // 5, it reaches 6 out, well inside the 20 of the portal.
        cssBody* ship = pPasser(row.bodyRadius, D3DVECTOR(1, 0, 0));
        ship->IsCollidable = 1;
        // Set by hand so that the size the portal compares is exactly the row's, whatever the
        // ship's creation worked out.
        ship->fRadiusMax = row.bodyRadius;
        for (int i = 0; i < 3; ++i) world.vTick();
        // The margin is wide because the ship may still move in the ticks after passing; one that
        // was refused stays about 2999 away.
        const bool passed = Magnitude(ship->TranslationVector - D3DVECTOR(3000, 0, 0)) < 100.0f;
        EXPECT_EQ(passed, row.passes);
        if (passed) {
            // It keeps its offset from the entry, may not be sent back while
            // it stays inside the exit, and the exit made its ring.
            ASSERT_EQ(b->NoTeleport().size(), 1u);
            EXPECT_EQ(b->NoTeleport()[0].get(), ship);
            EXPECT_EQ(b->ring.state, CUIHighlightRing::kOpen);
        }
        // The next row opens its pair at the same places, and portals that overlap push each other
        // away, so both ends must go first.
        for (cssPortal* p : {a, b}) p->bDestroy(false);
        ship->bDestroy(false);
        world.vTick();
    }
}

TEST_F(Portals, APairWithAnEndOutsideThePlayAreaStopsWhatPasses) {
    const struct {
        const char* what;
        float exitX;
        bool stopped;
    } rows[] = {{"both ends inside", 3000.0f, false}, {"the exit outside", 30000.0f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        world.vSetBounds(D3DVECTOR(-10000, -10000, -10000), D3DVECTOR(10000, 10000, 10000));
        auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(row.exitX, 0, 0), 20.0f);
        vOpen(a, b);
        cssBody* ship = pPasser(5.0f, D3DVECTOR(0, 0, 0));
        ship->fRadiusMax = 5.0f;
        ship->rTranslationSpeed = D3DVECTOR(0, 0, 3.0f);
        // The ship alone near the entry, as the collision pass would list it;
        // the entry's own update passes it at once.
        stcProximity near;
        near.prOther = ship;
        a->vSetProximities(&near);
        // Empties the passing list that the world's ticks may have left, so that this update works
        // from the hand-made entry alone.
        a->pPassHead = a->pPassTail = nullptr;
        a->pPassItems = nullptr;
        a->iPassItems = 0;
        a->vUpdate(1.0f, nullptr);
        a->vClearProximities();
        ASSERT_EQ(b->NoTeleport().size(), 1u);
        // Compares two truths: the speed must be zero in the row that stops the ship and must not
        // be zero in the other.
        EXPECT_EQ(Magnitude(ship->rTranslationSpeed) == 0.0f, row.stopped);
        // The ship entered at the centre, so with no offset to keep it arrives at the exit's own
        // centre.
        EXPECT_NEAR(ship->TranslationVector.x, row.exitX, 0.01f);
        for (cssPortal* p : {a, b}) p->bDestroy(false);
        ship->bDestroy(false);
        world.vTick();
        // The play area is global and outlasts this fixture, so it is switched off for the tests
        // that follow.
        g_PlayArea.bActive = false;
    }
}

// --- pOpenPortal ------------------------------------------------------------------------------------

class Jumps : public Portals {
protected:
    TestUnitType jumper{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel shipModel;
    Jumps() {
        shipModel.name = "jumper";
        shipModel.fRadius = 5.0f;
        jumper.type.bJump = 1;
        jumper.type.iPortalID = 0;
        // Exactly -1 is the value for a drive that jumps at once; being negative, it also makes
        // the jumping ship the parent of both ends.
        jumper.type.fJumpTime = -1.0f;
        jumper.type.fJumpGrowth = 10.0f;
        jumper.type.lJumpRecharge = 100;
    }
    cssShip* pShip() { return world.pAddShip(&shipModel, &jumper.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)); }
};

TEST_F(Jumps, AJumpOpensALinkedPairAheadOfTheBodyAndAtTheDestination) {
    cssShip* ship = pShip();
    // Taken from the ship and not from the model's 5, because the distances and sizes below are
    // multiples of the body's own radius.
    const float r = ship->fRadiusMax;
    cssPortal* entry = pOpenPortal(ship, D3DVECTOR(0, 0, 4000));
    ASSERT_NE(entry, nullptr);
    cssPortal* exit = entry->pGetOther();
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->pGetOther(), entry);
    EXPECT_NEAR(entry->TranslationVector.z, 10.0f * r, 0.01f);
    EXPECT_EQ(exit->TranslationVector, D3DVECTOR(0, 0, 4000));
    EXPECT_FLOAT_EQ(entry->fGateRadius, 2.0f * r);
    // A negative jump time: both parented by the ship, the exit only an exit.
    EXPECT_EQ(entry->pGetParent(), ship);
    EXPECT_EQ(exit->pGetParent(), ship);
    EXPECT_EQ(entry->bCanEnter, 1);
    EXPECT_EQ(exit->bCanEnter, 0);
    // Both ends face along the journey, so a body leaves the exit heading the way it went in.
    EXPECT_NEAR(entry->rForward().z, 1.0f, 1e-5f);
    EXPECT_NEAR(exit->rForward().z, 1.0f, 1e-5f);
    EXPECT_EQ(ship->pUnitDyn->lLastJump, UpdateCounter);
}

TEST_F(Jumps, NoPairOpensWithoutADriveOrWhileItRecharges) {
    cssShip* ship = pShip();
    // A fresh drive has 0 as its last jump, so the counter must stand well past the recharge time
    // of 100 for the first jump to be allowed.
    UpdateCounter = 500;
    ASSERT_NE(pOpenPortal(ship, D3DVECTOR(0, 0, 4000)), nullptr);
    EXPECT_EQ(pOpenPortal(ship, D3DVECTOR(0, 0, 4000)), nullptr);
    UpdateCounter = 600;
    // More than the recharge time must have passed: 600 - 500 = 100 is refused, 601 - 500 = 101 is
    // enough.
    EXPECT_EQ(pOpenPortal(ship, D3DVECTOR(0, 0, 4000)), nullptr);
    UpdateCounter = 601;
    EXPECT_NE(pOpenPortal(ship, D3DVECTOR(0, 0, 4000)), nullptr);
    cssBody* plain = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(pOpenPortal(plain, D3DVECTOR(0, 0, 4000)), nullptr);
    jumper.type.bJump = 0;
    // A new ship, because the first one is recharging again and would be refused for that reason
    // instead.
    EXPECT_EQ(pOpenPortal(pShip(), D3DVECTOR(0, 0, 4000)), nullptr);
    // A number the portal table has no model for opens nothing and keeps the drive.
    jumper.type.bJump = 1;
    jumper.type.iPortalID = 9;
    cssShip* lost = pShip();
    EXPECT_EQ(pOpenPortal(lost, D3DVECTOR(0, 0, 4000)), nullptr);
    // The last jump stays at 0: the drive is marked as used only when a pair really opens.
    EXPECT_EQ(lost->pUnitDyn->lLastJump, 0);
    UpdateCounter = 0;
}

TEST_F(Jumps, AJumpStraightUpGetsUprightRowsAllTheSame) {
    cssShip* ship = pShip();
    // Forward now lies along the world's up axis, where a side axis taken from the cross product
    // of the two would have no length. The checks ask for unit length and right angles, so that
    // the rows still form a rotation.
    cssPortal* entry = pOpenPortal(ship, D3DVECTOR(0, 3000, 0));
    ASSERT_NE(entry, nullptr);
    const D3DMATRIX& m = entry->RotationMatrix;
    const D3DVECTOR side(m._11, m._12, m._13), up(m._21, m._22, m._23), forward(m._31, m._32, m._33);
    EXPECT_NEAR(forward.y, 1.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(side), 1.0f, 1e-5f);
    EXPECT_NEAR(fDotProduct(side, forward), 0.0f, 1e-5f);
    EXPECT_NEAR(fDotProduct(up, forward), 0.0f, 1e-5f);
    EXPECT_NEAR(fDotProduct(side, up), 0.0f, 1e-5f);
}

// --- Records ----------------------------------------------------------------------------------------

TEST_F(Portals, ThePortalRecordSavesAgainByteForByteInBothForms) {
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 5.0f, D3DVECTOR(0, 0, -50));
    auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(3000, 0, 0), 20.0f, 0.0f);
    vOpen(a, b);
    a->prParent.vSet(parent);
    a->noTeleport.emplace_back(parent);
    a->iId = 7;
    a->iParRef = 2;
    a->bFastShrink = 1;
    a->ring.vCreate(40.0f, a->TranslationVector, D3DVECTOR(0, 0, 100));
    // Above 2147483647, the largest signed 32-bit value, so the timer survives only if it is saved
    // and read as unsigned.
    a->ring.timer = 3000000000u;
    a->lTimer = -5;  // through the stream's unsigned operation
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "text");
        const std::string saved = sBodyRecord(a, compact);
        // Starts with another place and radius, so that what matches afterwards must have come
        // from the record.
        cssPortal* fresh = pPortal(D3DVECTOR(9, 9, 9), 100.0f);
        ASSERT_TRUE(bLoadBodyRecord(fresh, saved, compact));
        EXPECT_EQ(fresh->pGetOther(), b);
        EXPECT_EQ(fresh->pGetParent(), parent);
        ASSERT_EQ(fresh->NoTeleport().size(), 1u);
        EXPECT_EQ(fresh->NoTeleport()[0].get(), parent);
        ASSERT_NE(fresh->pGetParking(), nullptr);
        // Partner and parent are references to the same live bodies, but the parking formation is
        // loaded from its own record and must be a separate one.
        EXPECT_NE(fresh->pGetParking(), a->pGetParking());
        EXPECT_EQ(fresh->pGetParking()->iFormationUsage, 1);
        EXPECT_EQ(fresh->lTimer, -5);
        EXPECT_EQ(fresh->ring.timer, 3000000000u);
        // Saving again covers the fields not checked one by one: one that was lost or changed on
        // loading would alter the bytes.
        EXPECT_EQ(sBodyRecord(fresh, compact), saved);
        fresh->bDestroy(false);
    }
    if (!HasFailure()) {
        const std::string text = sBodyRecord(a, false);
        // The labels are checked by their text, because a renamed label would be written and read
        // alike and still pass the round trip.
        for (const char* label : {"iPortalId ", "fRadiusMax ", "lTimer ", " Parking: 1", " iParRef: 2",
                                  " MAX_BEAMS: 16", " max_length: ", " bFastShrink: 1", "prOther: ", "NoTeleCount 1",
                                  "prParent: "})
            EXPECT_NE(text.find(label), std::string::npos) << label;
    }
}

TEST_F(Portals, ADamagedRecordLeavesThePortalAsItWas) {
    auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(3000, 0, 0), 20.0f);
    // 7 in the record against 4 in the fresh portal tells below whether the object's fields were
    // taken over.
    a->iId = 7;
    const std::string saved = sBodyRecord(a, false);
    const struct {
        const char* what;
        std::string from, to;
        bool objectRefused;  // else the references are
    } rows[] = {{"a negative beam count", " MAX_BEAMS: 16", " MAX_BEAMS: -1", true},
                {"a beam cut short", " speed: ", " speeds: ", true},
                {"a negative no-teleport count", "NoTeleCount 0", "NoTeleCount -3", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string damaged = saved;
        const size_t at = damaged.find(row.from);
        // Without this a label that is not found would give no place to damage the record.
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, row.from.size(), row.to);
        cssPortal* fresh = pPortal(D3DVECTOR(9, 9, 9), 100.0f);
        fresh->iId = 4;
        EXPECT_FALSE(bLoadBodyRecord(fresh, damaged, false));
        // A refused object record changes nothing; refused references keep
        // the portal without a partner.
        EXPECT_EQ(fresh->iId, row.objectRefused ? 4 : 7);
        EXPECT_FLOAT_EQ(fresh->fGateRadius, row.objectRefused ? 100.0f : 20.0f);
        EXPECT_EQ(fresh->pGetOther(), nullptr);
        fresh->bDestroy(false);
    }
}

TEST_F(Portals, ARingOfMoreThanSixteenBeamsKeepsTheFirstSixteen) {
    auto [a, b] = Pair(D3DVECTOR(0, 0, 0), D3DVECTOR(3000, 0, 0), 20.0f);
    a->ring.vCreate(40.0f, a->TranslationVector, D3DVECTOR(0, 0, 100));
    std::string text = sBodyRecord(a, false);
    // Two beams more, each as long as the last.
    const size_t first = text.find(" pos: ");
    const size_t second = text.find(" pos: ", first + 1);
    ASSERT_NE(second, std::string::npos);
    // From one position label to the next is the whole text of one beam, here the first.
    const std::string beam = text.substr(first, second - first);
    const size_t state = text.find(" state: ");
    // The extra beams go in behind the sixteenth, just before the ring's state, so a reader that
    // stopped at sixteen would meet a beam where it expects the state.
    text.insert(state, beam + beam);
    text.replace(text.find(" MAX_BEAMS: 16"), 14, " MAX_BEAMS: 18");
    cssPortal* fresh = pPortal(D3DVECTOR(9, 9, 9), 100.0f);
    ASSERT_TRUE(bLoadBodyRecord(fresh, text, false));
    EXPECT_EQ(fresh->ring.state, a->ring.state);
    // The added beams are copies of the first one, so an extra written over the last slot would
    // show here as a wrong position.
    EXPECT_EQ(fresh->ring.beams[15].pos, a->ring.beams[15].pos);
    // The count is written as 16 again, so the two beams that were read past leave no trace in the
    // next save.
    EXPECT_EQ(sBodyRecord(fresh, false), sBodyRecord(a, false));
}

}  // namespace portaltests
