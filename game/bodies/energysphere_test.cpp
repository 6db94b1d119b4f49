// The energy sphere: its growth to its maximum radius, the damage to what it
// touches (never its parent, only units), the fade, the weapon that fires it,
// and its records; and the unit type a fired shot finds by its model's name.
#include <gtest/gtest.h>

#include "game/bodies/energysphere.h"
#include "game/bodies/missile.h"
#include "game/bodies/weapons.h"
#include "game/foundation/list.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// The effect models with a missile and the sphere model.
class ShotEffects : public RecordingEffects {
public:
    cssBodyModel missile, sphere;
    // A single "BLAS01" holder carries both the frame animation and the translucency, so the
    // sphere finds its pFlash and its pFade under the same "BLAS" name. The model radius of 1
    // makes the body's radius equal to the sphere's fRadius once it is scaled.
    ShotEffects() {
        missile.name = "missile01";
        sphere.name = "esphere";
        sphere.fRadius = 1.0f;
        sphere.nodes = {MakeNode("BLAS01", MESHALIAS_HOLDER, {-1, -1, 0}, {1, 1, 0})};
        sphere.nodes[0].aiHeldTypes = {MESHALIAS_UV, MESHALIAS_TRANSLUSCENT};
    }
    // Requests other than these two get null, so a shot that asks for the wrong table or index has
    // no model.
    const cssBodyModel* pGetModel(int table, int index) override {
        if (table == MODEL_MISSILE) return &missile;
        if (table == MODEL_SCANNER && index == 5) return &sphere;
        return nullptr;
    }
};

}  // namespace

TEST(EnergySphere, GrowsFromItsParentsRadiusAndEndsPastItsMaximum) {
    WorldHarness world(1);
    ShotEffects effects;
    cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 100.0f, D3DVECTOR(5, 0, 0));
    // The parent's radius of 100 plus the extra 100 gives the maximum of 200. The constructor
    // already runs one update, so the radius starts at 100 * 1.1 = 110.
    auto* sphere = new cssEnergySphere(&effects.sphere, nullptr, 0, parent, 3.0f, 0.0f, 100.0f, 1.1f,
                                       D3DVECTOR(0, 1, 0));
    EXPECT_FLOAT_EQ(sphere->fMaxRadius, 200.0f);
    EXPECT_NEAR(sphere->fRadius, 110.0f, 1e-3f);  // one step at construction
    EXPECT_NEAR(sphere->fRadiusMax, 110.0f, 1e-3f);
    EXPECT_FLOAT_EQ(sphere->TranslationVector.y, 1.0f);
    // It collides as its sphere: no box tests against its meshes; a plain body keeps them.
    EXPECT_EQ(sphere->sDetailFlags, 0);
    EXPECT_EQ(parent->sDetailFlags, 1);
    EXPECT_EQ(sphere->bIsClickable, 0);
    ASSERT_NE(sphere->pFlash, nullptr);
    EXPECT_EQ(sphere->pFlash->fx.iUVState, 25);
    ASSERT_NE(sphere->pFade, nullptr);
    EXPECT_EQ(sphere->pFade->fx.iTransState, 10);
    int updates = 0;
    // Keeps the sphere readable after it ends, since the loop condition reads bDestroyed.
    BodyRef<cssBodyTransform> keep(sphere);
    while (!sphere->bDestroyed && updates < 20) {
        // The parent moves: the sphere stays centred on it.
        parent->TranslationVector.x += 1.0f;
        // Called directly and not through a world tick, so each pass is exactly one growth step.
        sphere->vUpdate(0.0f, nullptr);
        ++updates;
        if (!sphere->bDestroyed) {
            EXPECT_FLOAT_EQ(sphere->TranslationVector.x, parent->TranslationVector.x);
            // At 110 of 200 the ratio is 0.55 and the value is 1. The first update here reaches
            // 121, a ratio of 0.605, and the value drops to 0.395. The radius is tested at the
            // start of an update, so 214.36 is still set on the seventh and only the eighth ends
            // the sphere.
            const float q = sphere->fRadius / sphere->fMaxRadius;
            EXPECT_FLOAT_EQ(sphere->pFade->fx.fValue, q > 0.6f ? 1.0f - q : 1.0f);
        }
    }
    // 121, 133.1, 146.41, 161.05, 177.16, 194.87, 214.36: the eighth update ends it.
    EXPECT_EQ(updates, 8);
}

TEST(EnergySphere, DamagesTouchingUnitsButNeverItsParent) {
    WorldHarness world(2);
    ArmedTypes armed;
    ShotEffects effects;
    cssShip* parent = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* enemy = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 30}, {0, 0, 0});
    cssShip* brushed = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 60}, {0, 0, 0});
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 5.0f, D3DVECTOR(0, 0, 40));
    // An extra radius of 500 and a growth of 1.01 keep the sphere far from its maximum, so it
    // cannot end during the two updates.
    auto* sphere = new cssEnergySphere(&effects.sphere, nullptr, 0, parent, 7.0f, 0.0f, 500.0f, 1.01f,
                                       D3DVECTOR(0, 0, 0));
    // No shields in the way: the hull and armour take the hits.
    g_BodyTuning.bOverrideShields = 1;
    const float parentHull = parent->fHull(), enemyHull = enemy->fHull(), brushedHull = brushed->fHull();
    // The contacts are made by hand to reach each reason for skipping a body. The parent and the
    // rock have kind 7, which would count, so only their identity and type protect them. Kinds 4
    // and 3 lie on either side of the limit: a kind must be above 3 to do damage.
    stcContact c[4];
    c[0].prOther = parent, c[0].iKind = 7;
    c[1].prOther = enemy, c[1].iKind = 4;
    c[2].prOther = brushed, c[2].iKind = 3;  // only near: no damage
    c[3].prOther = rock, c[3].iKind = 7;     // no unit
    // Links the four in order. The last one is left with its default pNext, where the sphere's
    // walk stops.
    for (int i = 0; i < 3; ++i) c[i].pNext = &c[i + 1];
    sphere->pContacts = &c[0];
    // Direct updates again: the world does not run between them and cannot replace the list made
    // here.
    sphere->vUpdate(0.0f, nullptr);
    sphere->vUpdate(0.0f, nullptr);
    // The contacts are local to this test, so the sphere must let go of them before they go out of
    // scope.
    sphere->pContacts = nullptr;
    EXPECT_FLOAT_EQ(parent->fHull(), parentHull);
    EXPECT_LT(enemy->fHull(), enemyHull);  // hit on both ticks
    EXPECT_FLOAT_EQ(brushed->fHull(), brushedHull);
    // This setting is global and would change the damage in later tests.
    g_BodyTuning.bOverrideShields = 0;
}

TEST(EnergySphere, TheWeaponFiresOneFromItsDynamicValues) {
    WorldHarness world(2);
    ArmedTypes armed;
    ShotEffects effects;
    // Installs these effect models for the length of the test, so the weapon's request for a
    // sphere model is answered by ShotEffects.
    qel::Installed<BodyEffects>::Scope scope(&effects);
    cssWeaponStats sphereGun;
    vSetWeaponRow(sphereGun, "ES", WEAPON_ENERGY_SPHERE, 4.0f, 0.1f, 0.5f);
    // For this weapon the range is the extra radius and the speed is the growth factor: the
    // maximum becomes 300 plus the ship's radius, and each tick multiplies the radius by 1.2.
    sphereGun.fMaxRange = 300.0f;
    sphereGun.fMaxSpeed = 1.2f;
    // The slot is filled before the ship is added, so that the ship is built with this weapon.
    armed.fighter.type.aWeaponSlots[0].pWeapon = &sphereGun;
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_NE(ship->pWeapon, nullptr);
    ship->pWeapon->vFire(0, ship, nullptr, -1);
    ASSERT_EQ(cssEnergySphere::SphereList().size(), 1u);
    cssEnergySphere* sphere = cssEnergySphere::SphereList()[0];
    EXPECT_EQ(sphere->iTransformType, TRANSFORMTYPE_ENERGYSPHERE);
    EXPECT_EQ(sphere->iOwner, 0);
    EXPECT_EQ(sphere->prParent.get(), ship);
    EXPECT_FLOAT_EQ(sphere->fDamage, 0.5f * 4.0f);
    EXPECT_FLOAT_EQ(sphere->fMaxRadius, 300.0f + ship->fRadiusMax);
    EXPECT_FLOAT_EQ(sphere->fGrowth, 1.2f);
    // Each shot spends half a charge. The first leaves 0.5, the second uses that up, and the third
    // finds nothing and adds no sphere.
    EXPECT_FLOAT_EQ(ship->pWeapon->pfCharge[0], 0.5f);
    // A second from the half charge left, then nothing until it is back.
    ship->pWeapon->vFire(0, ship, nullptr, -1);
    EXPECT_EQ(cssEnergySphere::SphereList().size(), 2u);
    ship->pWeapon->vFire(0, ship, nullptr, -1);
    EXPECT_EQ(cssEnergySphere::SphereList().size(), 2u);
}

TEST(EnergySphere, ItsRecordsKeepItGrowingAndAnOldRecordsSphereEndsOnItsFirstTick) {
    // The same checks run for the text form and the compact form of the stream.
    for (bool compact : {false, true}) {
        WorldHarness world(1);
        ShotEffects effects;
        cssBody* parent = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, D3DVECTOR(5, 0, 0));
        auto* sphere = new cssEnergySphere(&effects.sphere, nullptr, 0, parent, 3.0f, 0.0f, 100.0f, 1.1f,
                                           D3DVECTOR(0, 2, 0));
        cssStream out(256);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        sphere->vDump(out);
        sphere->vSaveReferences(out);
        const std::string written = sStreamWritten(out);
        if (!compact) {
            EXPECT_EQ(written.rfind("2\n", 0), 0u) << written.substr(0, 40);  // the version leads
            for (const char* label : {" BodyId: ", " rOffset: ", " fDamage: ", " fGrowth: ", " fRadius: ",
                                      " fMaxRadius: ", " prParent: "})
                EXPECT_NE(written.find(label), std::string::npos) << label;
        }
        // The loader's constructor leaves the radii at 0 and does not update, so the growth seen
        // below can only come from the record.
        auto* loaded = new cssEnergySphere(&effects.sphere, nullptr, 0);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, written.data(), written.size(), STREAM_SEPARATORS);
        loaded->vLoad(in);
        loaded->vLoadReferences(in);
        ASSERT_FALSE(in.bFailed());
        EXPECT_EQ(loaded->BodyId, sphere->BodyId);
        EXPECT_EQ(loaded->prParent.get(), parent);
        EXPECT_EQ(loaded->fMaxRadius, sphere->fMaxRadius);
        cssStream again(256);
        again.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        loaded->vDump(again);
        loaded->vSaveReferences(again);
        // Writing the loaded sphere again must give the same bytes, which also covers fields that
        // are not compared one by one.
        EXPECT_EQ(sStreamWritten(again), written);
        // Both go on alike and end on the same tick.
        BodyRef<cssBodyTransform> keep(loaded), keepSaved(sphere);
        // The radius starts at 11 with a maximum of 110. It passes that on the 25th update (11 *
        // 1.1^25 is about 119) and the sphere ends on the 26th, so 40 are enough.
        for (int t = 0; t < 40; ++t) {
            sphere->vUpdate(0.0f, nullptr);
            loaded->vUpdate(0.0f, nullptr);
            ASSERT_EQ(loaded->bDestroyed, sphere->bDestroyed) << t;
            if (!sphere->bDestroyed) {
                EXPECT_EQ(loaded->fRadius, sphere->fRadius);
                EXPECT_EQ(loaded->TranslationVector.y, 2.0f);
            }
        }
        EXPECT_TRUE(loaded->bDestroyed);
        // The steps below cut the record by its labels, which only the text form has.
        if (compact) continue;
        // A version-1 record holds the body record alone: its sphere has no
        // radii and ends on its first tick.
        std::string old = written;
        // The version is the first character of the record.
        old.replace(0, 1, "1");
        // The five fields from rOffset to fMaxRadius follow the body record, and the last of them
        // ends the line. Cutting through that line break leaves what a version-1 record holds.
        const size_t from = old.find(" rOffset: "), to = old.find("\n", old.find(" fMaxRadius: "));
        ASSERT_NE(to, std::string::npos);
        old.erase(from, to + 1 - from);
        // The search starts at the cut, past the body record, so it finds the version of the
        // references record.
        const size_t refs = old.find("2\n", from);
        ASSERT_NE(refs, std::string::npos);
        old.replace(refs, 1, "1");
        // For version 1 the loader does not read a parent, so this line must go too or it would be
        // left in the stream where the record should end.
        const size_t parentAt = old.find(" prParent: ");
        old.erase(parentAt, old.find("\n", parentAt) + 1 - parentAt);
        auto* oldSphere = new cssEnergySphere(&effects.sphere, nullptr, 0);
        cssStream oldIn(16);
        oldIn.bOpenBuffer(0, old.data(), old.size(), STREAM_SEPARATORS);
        oldSphere->vLoad(oldIn);
        oldSphere->vLoadReferences(oldIn);
        ASSERT_FALSE(oldIn.bFailed()) << old;
        BodyRef<cssBodyTransform> keepOld(oldSphere);
        // The radius is still 0, which the update takes as a sphere that cannot grow, and it ends
        // it at once.
        oldSphere->vUpdate(0.0f, nullptr);
        EXPECT_TRUE(oldSphere->bDestroyed);
    }
}

TEST(ShotUnitTypes, AMissileFindsTheUnitTypeOfItsModelByName) {
    WorldHarness world(2);
    ArmedTypes armed;
    ShotEffects effects;
    qel::Installed<BodyEffects>::Scope scope(&effects);
    TestUnitType missileType(FRAME_WEAPON, 0, 5.0f, 0.0f, 30.0f, 30.0f, 1.0f);
    // Upper case here and lower case in the model's name: the lookup must ignore case.
    std::snprintf(missileType.type.acModelName, sizeof missileType.type.acModelName, "%s", "MISSILE01");
    // The whole table set is copied because the test replaces the head of one of its lists.
    // Emptying that head first leaves the missile type as the only entry there.
    cssGameTables saved = g_GameTables;
    g_GameTables.apUnitTypes[0] = nullptr;
    pAddNodeData(&missileType.type, g_GameTables.apUnitTypes[0]);
    EXPECT_EQ(pGetUnitTypeByModelName("missile01", -1), &missileType.type);
    // The same name is not found when the search is limited to a category the type does not belong
    // to.
    EXPECT_EQ(pGetUnitTypeByModelName("missile01", kWorldObjectCategory), nullptr);
    EXPECT_EQ(pGetUnitTypeByModelName("", -1), nullptr);
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* enemy = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 500}, {0, 0, 0});
    d->pWeapon->vFire(2, d, enemy, -1);
    ASSERT_EQ(cssMissile::MissileList().size(), 1u);
    cssMissile* missile = cssMissile::MissileList()[0];
    // The missile was fired without being given a type, so this pointer shows that it found the
    // type through its model's name.
    EXPECT_EQ(missile->pUnitType, &missileType.type);
    EXPECT_FALSE(missile->frameStats.empty());  // its frame record
    // The order matters. The bodies go first, as the missile points at the local unit type; then
    // the node added here is freed while the table still leads to it; only then are the saved
    // tables put back.
    world.vClear();
    iDeleteNodeList(g_GameTables.apUnitTypes[0]);
    g_GameTables = saved;
}
