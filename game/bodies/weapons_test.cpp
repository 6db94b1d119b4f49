// Weapons, defences and sensors: building, recharge per kind, ranges,
// muzzle sizes, the hit roll, firing, absorption and refill.
#include <gtest/gtest.h>

#include <cmath>

#include "game/bodies/blaster.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/missile.h"
#include "game/bodies/sensors.h"
#include "game/bodies/servers.h"
#include "game/bodies/weapons.h"
#include "game/foundation/random.h"
#include "game/foundation/vecmath.h"
#include "game/world/testing/armed.h"

namespace {

// Saves the global body tuning and the scenario edit flag when built and puts them back when it
// leaves scope. A failed ASSERT returns from the test early, and the destructor still runs then,
// so a switch set here cannot leak into the next test. Only these two globals are kept: a test
// that changes another setting must restore it itself.
struct TuningGuard {
    BodyTuning saved = g_BodyTuning;
    int savedEditMode = g_Settings.Scenario.flag_scenario_edit_mode;
    ~TuningGuard() {
        g_BodyTuning = saved;
        g_Settings.Scenario.flag_scenario_edit_mode = savedEditMode;
    }
};

// A model with the given mounts ("GUN01" ...), each a unit box.
cssBodyModel MountModel(const std::vector<const char*>& mounts) {
    cssBodyModel m;
    m.name = "mounts";
    m.fRadius = 5.0f;
    for (const char* n : mounts) m.nodes.push_back(MakeNode(n, MESHALIAS_TRANSFORM, {0, 0, 0}, {1, 1, 1}));
    return m;
}

// Fills in just the fields the recharge and firing tests steer; ranges, muzzle values and the rest
// keep what cssWeaponStats starts with. RangeBandsAndMountRanges depends on that for the gun and
// the missile, whose ranges it never sets.
cssWeaponStats Row(int kind, float energy, float rate) {
    cssWeaponStats w;
    w.iType = kind;
    w.fEnergy = energy;
    w.fRechargeRate = rate;
    w.fMinActivation = 0.5f;
    return w;
}

// --- Recharge per kind ---------------------------------------------------------------------

struct RechargeCase {
    // Printed on failure and also turned into the test's name, so each case needs its own text.
    const char* name;
    int kind;
    std::vector<const char*> mounts;
    float energy;       // static fEnergy of the row
    float rate;         // fRechargeRate
    float generator;    // generator charge (share 0.25 of it)
    float expected;     // the charge after one tick from 0
};

// Carries no state of its own; it only ties the test body to the table of cases below.
class Recharge : public ::testing::TestWithParam<RechargeCase> {};

// Every slot points at the same row, so in a mixed case such as GUN01 with MISS01 only the node
// names tell guns from other mounts. Mount 0 is emptied by hand, recharged once and compared,
// which makes the result the gain of a single tick.
TEST_P(Recharge, OneTickFromEmpty) {
    const RechargeCase& c = GetParam();
    WorldHarness world(1);
    cssWeaponStats row = Row(c.kind, c.energy, c.rate);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 0.0f, 5.0f, 5.0f, 2.0f);
    type.plant.fGeneratorCharge = c.generator;
    // No regeneration, so the generator charge the formula sees is the one the case gives.
    type.plant.fRegenRate = 0.0f;
    cssBodyModel model = MountModel(c.mounts);
    for (size_t i = 0; i < c.mounts.size(); ++i) type.type.aWeaponSlots[i].pWeapon = &row;
    cssShip* ship = world.pAddShip(&model, &type.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(ship->pWeapon);
    cssBodyWeapon& w = *ship->pWeapon;
    w.pfCharge[0] = 0.0f;
    w.vRecharge(ship, ship->pGenerator.get());
    // Checked apart from the value so that a division of zero by zero shows up as such in the
    // failure text.
    EXPECT_FALSE(std::isnan(w.pfCharge[0])) << c.name;
    EXPECT_FLOAT_EQ(w.pfCharge[0], c.expected) << c.name;
}

// The particle case works out as 80 x 0.25 = 20, over two mounts 10, over energy 10, which is 1.0.
// With one mount and energy 1 the same sum gives 20 and is cut to the rate of 0.05. The beam gets
// 20 x 0.25 / 1 / 10 = 0.5; counting the missile mount too would halve that. Where a divisor is
// zero the charge grows by the full rate, even for the last case, whose generator is empty as
// well. Mines and tractor beams gain nothing.
INSTANTIATE_TEST_SUITE_P(
    PerKind, Recharge,
    ::testing::Values(
        // Particle: share / all mounts / energy, at most the rate.
        RechargeCase{"particle", WEAPON_PARTICLE, {"GUN01", "GUN02"}, 10.0f, 1.0f, 80.0f, 80.0f * 0.25f / 2 / 10},
        RechargeCase{"particle capped by rate", WEAPON_PARTICLE, {"GUN01"}, 1.0f, 0.05f, 80.0f, 0.05f},
        // Beams divide by the gun count only.
        RechargeCase{"beam", WEAPON_BEAM, {"GUN01", "MISS01"}, 10.0f, 1.0f, 20.0f, 20.0f * 0.25f / 1 / 10},
        RechargeCase{"tracking beam", WEAPON_TRACKING_BEAM, {"GUN01"}, 20.0f, 1.0f, 40.0f, 0.5f},
        // Missiles refill by their rate and draw no energy.
        RechargeCase{"missile", WEAPON_MISSILE, {"MISS01"}, 10.0f, 0.125f, 0.0f, 0.125f},
        RechargeCase{"torpedo", WEAPON_TORPEDO, {"TPDO01"}, 10.0f, 0.25f, 0.0f, 0.25f},
        RechargeCase{"energy sphere", WEAPON_ENERGY_SPHERE, {"GUN01"}, 4.0f, 1.0f, 8.0f, 0.5f},
        RechargeCase{"mine", WEAPON_MINE, {"MINE01"}, 10.0f, 1.0f, 80.0f, 0.0f},
        RechargeCase{"tractor", WEAPON_TRACTOR_BEAM, {"GUN01"}, 10.0f, 1.0f, 80.0f, 0.0f},
        // Zero divisors: a beam without gun mounts, a shot that costs no energy.
        RechargeCase{"beam without guns", WEAPON_BEAM, {"MISS01"}, 10.0f, 0.2f, 80.0f, 0.2f},
        RechargeCase{"particle of no energy", WEAPON_PARTICLE, {"GUN01"}, 0.0f, 0.3f, 80.0f, 0.3f},
        RechargeCase{"sphere without guns, no energy", WEAPON_ENERGY_SPHERE, {"TPDO01"}, 0.0f, 0.4f, 0.0f, 0.4f}),
    [](const ::testing::TestParamInfo<RechargeCase>& i) {
        // GoogleTest refuses blanks and commas in a parameter name, so every character that is not
        // a letter or digit becomes an underscore: "particle capped by rate" turns into
        // "particle_capped_by_rate". The results must stay distinct.
        std::string n = i.param.name;
        // The cast in the check below matters because isalnum is undefined for a negative char.
        for (char& ch : n)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// Takes one destroyer through three states: a refire bonus, a disabled computer, and the global
// override. Mount 2 carries the missile, whose gain depends on its rate alone, so the bonus shows
// without any generator share in the sum.
TEST(Recharge, BonusStatsOverrideAndDisabledComputer) {
    TuningGuard guard;
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(d->pComputer);  // a destroyer has a computer
    cssBodyWeapon& w = *d->pWeapon;
    d->pComputer->afTechBonus[8] = 1.0f;  // missile refire doubled
    w.pfCharge[2] = 0.0f;
    w.vRecharge(d, d->pGenerator.get());
    // A bonus of 1.0 comes on top of the normal rate: 1 + 1 = 2 times the row's value.
    EXPECT_FLOAT_EQ(w.pfCharge[2], 2.0f * armed.armoury.missile.fRechargeRate);
    d->pComputer->bIsDisabled = 1;
    // Set to a value other than zero so that the next call can be seen to clear it. A disabled
    // computer stops the charge from growing, yet the fire flash is still reset.
    w.aiFireFlash[0] = 3;
    w.vRecharge(d, d->pGenerator.get());
    EXPECT_FLOAT_EQ(w.pfCharge[2], 2.0f * armed.armoury.missile.fRechargeRate);
    EXPECT_EQ(w.aiFireFlash[0], 0);
    // Switched on again before the override is tried, so that the held charges of the last step
    // play no part in the next one.
    d->pComputer->bIsDisabled = 0;
    g_BodyTuning.bOverrideStats = 1;
    w.pfCharge[0] = 0.1f;
    w.vRecharge(d, d->pGenerator.get());
    // The override fills all four mounts to 1.0 in one call, whatever they held: mount 0 jumps
    // from 0.1.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(w.pfCharge[static_cast<size_t>(i)], 1.0f) << i;
}

// A null row must not be read for a rate or an energy. The mount is set to full instead, here from
// 0.25 straight to 1.0.
TEST(Recharge, AWeaponWithoutItsRowStandsFullyCharged) {
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBodyWeapon& w = *d->pWeapon;
    // The second gun has no row (a unit type whose list has a gap).
    w.ppWeaponStats[1] = nullptr;
    // Below full on purpose, otherwise the jump to 1.0 could not be told from an untouched charge.
    w.pfCharge[1] = 0.25f;
    w.vRecharge(d, d->pGenerator.get());
    EXPECT_FLOAT_EQ(w.pfCharge[1], 1.0f);
}

// --- Building, counts, ranges, muzzles, the hit roll -----------------------------------------

TEST(Weapons, MountsInGroupOrderAndAMismatchIsBounded) {
    WorldHarness world(1);
    // Two guns and one missile row meet four mounts. Rows are matched by slot to the sorted
    // mounts, so GUN01 and GUN02 take slots 0 and 1, MISS01 takes slot 2, and TPDO01 at index 3 is
    // left without a row.
    cssWeaponStats gun = Row(WEAPON_PARTICLE, 1, 1), missile = Row(WEAPON_MISSILE, 1, 1);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 0.0f, 5.0f, 5.0f, 2.0f);
    // The nodes stand in another order in the model: mounts are grouped.
    cssBodyModel model = MountModel({"MISS01", "GUN01", "TPDO01", "GUN02"});
    type.type.aWeaponSlots[0].pWeapon = &gun;
    type.type.aWeaponSlots[1].pWeapon = &gun;
    type.type.aWeaponSlots[2].pWeapon = &missile;  // only three rows for four mounts
    cssShip* ship = world.pAddShip(&model, &type.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBodyWeapon& w = *ship->pWeapon;
    ASSERT_EQ(w.iMountCount, 4);
    EXPECT_EQ(w.ppMounts[0]->name, "GUN01");
    EXPECT_EQ(w.ppMounts[1]->name, "GUN02");
    EXPECT_EQ(w.ppMounts[2]->name, "MISS01");
    EXPECT_EQ(w.ppMounts[3]->name, "TPDO01");
    EXPECT_EQ(w.iGunCount(), 2);
    // Counted over all mounts: the first missile mount follows the two guns, so its index is 2,
    // not 0.
    EXPECT_EQ(w.iNextMissileMount, 2);
    EXPECT_EQ(w.ppMounts[3]->uDrawFlags & 1u, 1u);  // a loaded tube
    EXPECT_EQ(w.bCountMismatch, 1);
    // Counts rows, not mounts, which is why it differs from iMountCount here. The difference is
    // what sets bCountMismatch.
    EXPECT_EQ(w.iWeaponCount(), 3);
    EXPECT_EQ(w.iGetMountKind(3), -1);
    // The mount without a row fires nothing and never reads past the rows.
    w.vFire(3, ship, nullptr, -1);
    w.vRecharge(ship, ship->pGenerator.get());
    // Index 7 lies past both the rows and the mounts and yields zero; index 4 is the first one
    // past the last mount and yields a null pointer.
    EXPECT_EQ(w.fGetMountEnergy(7), 0.0f);
    EXPECT_EQ(w.pGetWeaponMount(4), nullptr);
}

// A row without any mount node still gives the ship a weapon object, but one with bHasWeapons at
// 0. Callers therefore have to look at that flag and not just at the pointer.
TEST(Weapons, NoMountsNoRanges) {
    WorldHarness world(1);
    cssWeaponStats gun = Row(WEAPON_PARTICLE, 1, 1);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 0.0f, 5.0f, 5.0f, 2.0f);
    cssBodyModel model = MountModel({});
    type.type.aWeaponSlots[0].pWeapon = &gun;
    cssShip* ship = world.pAddShip(&model, &type.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(ship->pWeapon);
    EXPECT_EQ(ship->pWeapon->bHasWeapons, 0);
    // Both start at 1 to show that a failed query still writes zeros into its outputs, so a caller
    // never goes on with old values.
    float lo = 1, hi = 1;
    EXPECT_FALSE(ship->pWeapon->bGetRangeBand(-1, &lo, &hi));
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 0.0f);
}

// Puts a gun, a beam, a missile and a mine on one ship and asks for ranges in two ways: per mount
// by index, and as one band by weapon kind, where -1 means all kinds. The values are compared
// exactly because they should come through without arithmetic.
TEST(Weapons, RangeBandsAndMountRanges) {
    WorldHarness world(1);
    cssWeaponStats gun = Row(WEAPON_PARTICLE, 1, 1), beam = Row(WEAPON_BEAM, 1, 1), mine = Row(WEAPON_MINE, 1, 1),
                   missile = Row(WEAPON_MISSILE, 1, 1);
    // Only the beam gets limits of its own, narrower than the others at both ends, so it decides
    // the common band.
    beam.fMinRange = 50.0f;
    beam.fMaxRange = 900.0f;
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 0.0f, 5.0f, 5.0f, 2.0f);
    cssBodyModel model = MountModel({"GUN01", "GUN02", "MISS01", "MINE01"});
    type.type.aWeaponSlots[0].pWeapon = &gun;
    type.type.aWeaponSlots[1].pWeapon = &beam;
    type.type.aWeaponSlots[2].pWeapon = &missile;
    type.type.aWeaponSlots[3].pWeapon = &mine;
    cssShip* ship = world.pAddShip(&model, &type.type, 0, {0, 0, 0}, {0, 0, 1});
    const cssBodyWeapon& w = *ship->pWeapon;
    // A mine at index 3 and a mount that does not exist at index 9 both give 0 and 0.
    struct {
        int index;
        float lo, hi;
    } mounts[] = {{0, 10.12345f, 2000.1234f}, {1, 50.0f, 900.0f}, {2, 10.12345f, 10000.123f}, {3, 0, 0}, {9, 0, 0}};
    for (auto& m : mounts) {
        float lo = -1, hi = -1;
        w.vGetMountRange(m.index, &lo, &hi);
        EXPECT_EQ(lo, m.lo) << m.index;
        EXPECT_EQ(hi, m.hi) << m.index;
    }
    // The band for -1 is the stretch that suits all mounts: the largest minimum, 50 from 10.12345
    // and 50, and the smallest maximum, 900 from 2000.1234, 900 and 10000.123. The mine's maximum
    // of 0 does not pull the upper end down. For mines alone no maximum counts, so the upper end
    // stays at 1000000. No torpedo is mounted, so that query fails with zeros.
    struct {
        int kind;
        bool ok;
        float lo, hi;
    } bands[] = {{-1, true, 50.0f, 900.0f},
                 {WEAPON_PARTICLE, true, 10.12345f, 2000.1234f},
                 {WEAPON_MINE, true, 0.0f, 1000000.0f},  // no maximum above 0
                 {WEAPON_TORPEDO, false, 0.0f, 0.0f}};
    for (auto& b : bands) {
        float lo = -1, hi = -1;
        EXPECT_EQ(w.bGetRangeBand(b.kind, &lo, &hi), b.ok) << b.kind;
        EXPECT_EQ(lo, b.lo) << b.kind;
        EXPECT_EQ(hi, b.hi) << b.kind;
    }
}

// Six kinds share the same box of 2 by 3 by 4 so that the differences come from the kind alone.
// With three unequal sides each result shows which extents went into it.
TEST(Weapons, MuzzleSizes) {
    WorldHarness world(1);
    cssWeaponStats rows[] = {Row(WEAPON_PARTICLE, 1, 1), Row(WEAPON_BEAM, 1, 1), Row(WEAPON_LIGHTNING, 1, 1),
                             Row(WEAPON_TRACKING_BEAM, 1, 1), Row(WEAPON_MISSILE, 1, 1), Row(WEAPON_TORPEDO, 1, 1)};
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 0.0f, 5.0f, 5.0f, 2.0f);
    cssBodyModel model;
    model.name = "muzzles";
    const char* names[] = {"GUN01", "GUN02", "GUN03", "GUN04", "MISS01", "TPDO01"};
    for (int i = 0; i < 6; ++i) {
        model.nodes.push_back(MakeNode(names[i], MESHALIAS_TRANSFORM, {0, 0, 0}, {2, 3, 4}));
        type.type.aWeaponSlots[i].pWeapon = &rows[i];
    }
    // The factor a in the sums below is 2.0, which in this vector is both the y part and the
    // largest one. The particle then gives 3 x 2.5 x 2 = 15 and the beam min(2, 4) x 2 = 4.
    const D3DVECTOR scale(1.0f, 2.0f, 1.5f);
    // Created directly instead of through the harness, so the test ends it itself with
    // bDestroy(true) at the bottom.
    auto* ship = new cssShip(&model, &type.type, 0, {0, 0, 0}, {0, 0, 1}, 1, 1);
    ship->vSetScale(scale);
    const cssBodyWeapon& w = *ship->pWeapon;
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(0, ship), 2.0f * 3.0f * 2.5f);  // particle: max(dx, dy) x 2.5 x a
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(1, ship), 2.0f * 2.0f);         // beam: min(dx, dz) x a
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(2, ship), 1.00001f);            // lightning: the fixed size
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(3, ship), 2.0f * 2.0f);
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(4, ship), 1.00001f);
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(5, ship), 1.00001f);
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(6, ship), 1.00001f);            // no such mount
    EXPECT_FLOAT_EQ(w.fGetMuzzleSize(0, nullptr), 3.0f * 2.5f);      // no body: factor 1
    // A weapon that was never built has no rows at all and answers -1, which differs from the
    // 1.00001 given for a bad index on a built weapon.
    cssBodyWeapon empty;
    EXPECT_FLOAT_EQ(empty.fGetMuzzleSize(0, ship), -1.0f);           // no stats list
    ship->bDestroy(true);
}

// Later random results depend on how many numbers were drawn before them. The roll therefore takes
// one number even when the outcome is already settled at never or certain, and this test counts
// the calls to hold it to that.
TEST(Weapons, TheHitRollDrawsExactlyOneNumber) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* f = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 100}, {0, 0, 0});
    int before = iGetRandomCallCount();
    EXPECT_FALSE(d->pWeapon->bRollHit(d));  // no hit value, no evasion stat: never
    EXPECT_EQ(iGetRandomCallCount(), before + 1);
    // The ship d is both the owner of the weapon and the argument of the roll, so a bonus of 1.0
    // on its computer turns the same call from a sure miss into a sure hit.
    d->pComputer->afTechBonus[17] = 1.0f;   // certain
    before = iGetRandomCallCount();
    EXPECT_TRUE(d->pWeapon->bRollHit(d));
    EXPECT_EQ(iGetRandomCallCount(), before + 1);
    // Without rows the roll returns before it reaches the generator, the one case in which the
    // count must stay as it was.
    cssBodyWeapon empty;
    before = iGetRandomCallCount();
    EXPECT_FALSE(empty.bRollHit(f));
    EXPECT_EQ(iGetRandomCallCount(), before);  // no rows: no draw
}

// --- Firing --------------------------------------------------------------------------------------

TEST(Firing, ParticleShotsAlternateAndOnlyMount0Posts) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBodyWeapon& w = *d->pWeapon;
    // Counts afresh over everything posted so far, so the results are running totals: 1 after the
    // first shot, 2 after the second shot of mount 0, and still 2 after mount 1 has fired.
    auto fired = [&]() {
        int n = 0;
        for (const PostedEvent& e : world.players.events) n += e.iEvent == EVENT_WEAPON_FIRED ? 1 : 0;
        return n;
    };
    // fDamageMod 1: the first shot needs fMinActivation (0.5), the next fEfficiency (0.5 too here).
    w.pfCharge[0] = 0.5f;
    w.vFire(0, d, nullptr, -1);
    EXPECT_EQ(w.pfCharge[0], 0.0f);
    // The toggle flips with each shot, 1 to 0 here and back to 1 after the second, and it picks
    // the threshold for the next one.
    EXPECT_EQ(w.ppDynStats[0]->fDamageMod, 0.0f);
    EXPECT_EQ(w.aiFireFlash[0], 5);
    EXPECT_EQ(fired(), 1);
    EXPECT_EQ(BlasterList().size(), 1u);
    // Raised away from 0.5 so that the two thresholds can be told apart: 0.6 would pass
    // fMinActivation but fails against 0.9.
    w.ppDynStats[0]->fEfficiency = 0.9f;
    w.pfCharge[0] = 0.6f;
    w.vFire(0, d, nullptr, -1);  // the toggle is 0: 0.6 < fEfficiency
    EXPECT_EQ(BlasterList().size(), 1u);
    // Exactly the threshold, which is enough to fire.
    w.pfCharge[0] = 0.9f;
    w.vFire(0, d, nullptr, -1);
    EXPECT_EQ(BlasterList().size(), 2u);
    EXPECT_EQ(w.ppDynStats[0]->fDamageMod, 1.0f);
    // Mount 1 fires without an event; its bolt takes the row's range.
    w.pfCharge[1] = 1.0f;
    w.vFire(1, d, nullptr, -1);
    EXPECT_EQ(fired(), 2);
    // New bolts enter at the front of the list, so this is the one mount 1 has just fired.
    auto* bolt = static_cast<cssBlaster*>(BlasterList().front());
    // fMaxDistance holds the square of the range, here 1500 x 1500.
    EXPECT_EQ(bolt->fMaxDistance, 1500.0f * 1500.0f);
    EXPECT_EQ(bolt->iWeaponId, 1);
    // A half toggle stays half: every shot needs fMinActivation.
    w.ppDynStats[1]->fDamageMod = 0.5f;
    w.pfCharge[1] = 0.5f;
    w.vFire(1, d, nullptr, -1);
    EXPECT_EQ(w.ppDynStats[1]->fDamageMod, 0.5f);
    // A given kind other than the mount's fires nothing.
    w.pfCharge[1] = 1.0f;
    // The last argument names the kind to fire; the other calls pass -1, which leaves it to the
    // mount. A mismatch must cost nothing, so the charge stays at 1.0.
    w.vFire(1, d, nullptr, WEAPON_MISSILE);
    EXPECT_EQ(w.pfCharge[1], 1.0f);
}

// A tube at the body's centre gives no outward direction: the torpedo still
// leaves with an upright frame facing along the barrel.
TEST(Firing, ATorpedoFromACentredTubeFacesItsBarrelUpright) {
    WorldHarness world(2);
    ArmedTypes armed;
    // The tube's box is made symmetric about the origin, which puts its centre at (0, 0, 0). This
    // has to happen before pAddShip, since the ship's mounts are built from the model.
    for (BodyNode& n : armed.destroyerModel.nodes)
        if (n.name == "TPDO01") n.rMin = D3DVECTOR(-1, -1, -1), n.rMax = D3DVECTOR(1, 1, 1);
    armed.destroyer.type.aWeaponSlots[3].pWeapon = &armed.armoury.torpedo;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    // The target is a destroyer because torpedoes refuse fighters, as the next test shows.
    cssShip* enemy = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 500}, {0, 0, 0});
    cssBodyWeapon& w = *d->pWeapon;
    // Looked up by name because building the weapon sorts the mounts into groups, so the position
    // in the model says nothing about the index.
    int tube = -1;
    for (int i = 0; i < w.iMountCount; ++i)
        if (w.ppMounts[static_cast<size_t>(i)]->name == "TPDO01") tube = i;
    ASSERT_GE(tube, 0);
    w.vFire(tube, d, enemy, -1);
    ASSERT_EQ(cssMissile::MissileList().size(), 1u);
    const cssMissile* t = cssMissile::MissileList().front();
    D3DVECTOR pivot, barrel;
    // The same function gives the barrel direction, which is normalised here because the rows of a
    // rotation matrix have unit length.
    cssBodyWeapon::vGetMountFrame(d, w.ppMounts[static_cast<size_t>(tube)], &pivot, &barrel);
    fNormalize(barrel);
    // Row 3 of the matrix is the facing, row 1 the side and row 2 the up direction. A frame built
    // from a zero outward vector would collapse, and the two length checks would catch that.
    const D3DMATRIX& R = t->RotationMatrix;
    EXPECT_NEAR(R._31, barrel.x, 1e-5f);
    EXPECT_NEAR(R._32, barrel.y, 1e-5f);
    EXPECT_NEAR(R._33, barrel.z, 1e-5f);
    const D3DVECTOR side(R._11, R._12, R._13), up(R._21, R._22, R._23);
    EXPECT_NEAR(Magnitude(side), 1.0f, 1e-5f);
    EXPECT_NEAR(Magnitude(up), 1.0f, 1e-5f);
    EXPECT_NEAR(side.y, 0.0f, 1e-5f);  // upright: the side stays level
}

// Runs mounts 0 to 4, that is two guns, two missiles and a torpedo, through turn order, target
// choice and reloading. The list of missiles also counts torpedoes, so its size is checked after
// each step as a running total.
TEST(Firing, MissilesTakeTurnsAndTorpedoesFireOncePerRebuild) {
    WorldHarness world(2);
    ArmedTypes armed;
    // Two missile mounts on the destroyer for the turn.
    armed.destroyerModel.nodes.push_back(MakeNode("MISS02", MESHALIAS_TRANSFORM, {-1, -1, 0}, {1, 1, 2}));
    // The added MISS02 moves the torpedo tube from index 3 to 4, so slots 3 and 4 are assigned
    // again to keep each row on a mount of its own kind.
    armed.destroyer.type.aWeaponSlots[3].pWeapon = &armed.armoury.missile;
    armed.destroyer.type.aWeaponSlots[4].pWeapon = &armed.armoury.torpedo;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* enemy = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 500}, {0, 0, 0});
    cssShip* fighter = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 1, {0, 0, 800}, {0, 0, 0});
    cssBodyWeapon& w = *d->pWeapon;
    ASSERT_EQ(w.iMissileMounts, 2);
    ASSERT_EQ(w.iNextMissileMount, 2);
    w.vFire(3, d, enemy, -1);  // not its turn
    EXPECT_TRUE(cssMissile::MissileList().empty());
    // One launch empties both missile mounts and hands the turn to mount 3. Two launchers thus
    // alternate and do not double the rate of fire.
    w.vFire(2, d, enemy, -1);
    ASSERT_EQ(cssMissile::MissileList().size(), 1u);
    EXPECT_EQ(w.pfCharge[2], 0.0f);
    EXPECT_EQ(w.pfCharge[3], 0.0f);  // every missile mount discharged
    EXPECT_EQ(w.iNextMissileMount, 3);
    EXPECT_EQ(d->frameStats[0].iNumberOfMissiles, 7);
    // Charged by hand because the launch before emptied this mount as well; without it the second
    // shot would wait for a recharge.
    w.pfCharge[3] = 1.0f;
    w.vFire(3, d, enemy, -1);
    EXPECT_EQ(w.iNextMissileMount, 2);  // wrapped
    // Torpedoes: refused against a fighter, fired once against a capital ship.
    w.vFire(4, d, fighter, -1);
    EXPECT_EQ(cssMissile::MissileList().size(), 2u);
    w.vFire(4, d, enemy, -1);
    EXPECT_EQ(cssMissile::MissileList().size(), 3u);
    EXPECT_EQ(w.ppMounts[4]->uDrawFlags & 1u, 0u);
    // A full charge alone does not make the tube ready again. Bit 0 of uDrawFlags was cleared by
    // the launch, and it takes a rebuild of the weapon to load it.
    w.pfCharge[4] = 1.0f;
    w.vFire(4, d, enemy, -1);
    EXPECT_EQ(cssMissile::MissileList().size(), 3u);
    // A rebuild loads the tube again.
    d->vCreateWeaponComponents(&d->model, &armed.destroyer.type);
    // Reached through d->pWeapon and not through w, since a reference taken before the rebuild
    // need not be the weapon the ship holds now.
    d->pWeapon->vFire(4, d, enemy, -1);
    EXPECT_EQ(cssMissile::MissileList().size(), 4u);
    // Missile events: fired (2) then away (7), in that order.
    std::vector<int> kinds;
    // Other kinds of event are left out so that none can stand between the two, and only the last
    // pair is compared.
    for (const PostedEvent& e : world.players.events)
        if (e.iEvent == EVENT_WEAPON_FIRED || e.iEvent == EVENT_POWERED_UP) kinds.push_back(e.iEvent);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(kinds[kinds.size() - 2], EVENT_WEAPON_FIRED);
    EXPECT_EQ(kinds.back(), EVENT_POWERED_UP);
}

// Each obstacle is set alone and taken back before the next: the override, the ship's own missile
// switch, then an empty stock. One look at the list afterwards covers all three, since a launch at
// any step would leave a missile in it.
TEST(Firing, MissilesWaitForStockAndTheSwitches) {
    TuningGuard guard;
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBodyWeapon& w = *d->pWeapon;
    g_BodyTuning.bOverrideMissiles = 1;
    w.vFire(2, d, nullptr, -1);
    g_BodyTuning.bOverrideMissiles = 0;
    w.bUseMissiles = 0;
    w.vFire(2, d, nullptr, -1);
    w.bUseMissiles = 1;
    d->frameStats[0].iNumberOfMissiles = 0;
    w.vFire(2, d, nullptr, -1);
    EXPECT_TRUE(cssMissile::MissileList().empty());
    // Edit mode is tried with gun mount 0, because the block covers all weapons and not just
    // missiles. The guard puts the flag back.
    g_Settings.Scenario.flag_scenario_edit_mode = 1;
    w.vFire(0, d, nullptr, -1);
    EXPECT_TRUE(BlasterList().empty());
}

// --- Defences --------------------------------------------------------------------------------------

struct ShieldFixture {
    WorldHarness world{2};
    ArmedTypes armed;
    cssShip* ship = nullptr;
    ShieldFixture(float strength, float efficiency) {
        // Written into the armoury row before the ship is built, because the shield starts with
        // the strength its row has at that moment.
        armed.armoury.shield.fEnergy = strength;
        armed.armoury.shield.fEfficiency = efficiency;
        ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    }
    // The live strength of the ship's first defence, which hits and refills change, as opposed to
    // the fixed row in the armoury.
    cssDefenseDynamicStats& D() { return *ship->pDefence->pFirstDyn(); }
};

// fAbsorbDamage returns the damage that gets past the shield and takes damage divided by
// efficiency off its strength. The strength may only fall through a hit and never goes below zero.
TEST(Defences, AFullyAbsorbedHitNeverStrengthensTheShield) {
    ShieldFixture f(100.0f, 2.0f);
    cssBodyDefence& d = *f.ship->pDefence;
    // Strength 100 at efficiency 2 stops 200 damage: a hit of 50 uses 25.
    EXPECT_EQ(d.fAbsorbDamage(50.0f, f.ship), 0.0f);
    EXPECT_FLOAT_EQ(f.D().fEnergy, 75.0f);
    // 75 left stops 150: a hit of 200 lets 50 through and empties it.
    EXPECT_FLOAT_EQ(d.fAbsorbDamage(200.0f, f.ship), 50.0f);
    EXPECT_EQ(f.D().fEnergy, 0.0f);
    // Many small hits in one tick only wear it down.
    f.D().fEnergy = 100.0f;
    // Ten hits of 10 at efficiency 2 cost 5 each, so 100 ends at 50, and none of them lets
    // anything through.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.fAbsorbDamage(10.0f, f.ship), 0.0f);
    EXPECT_FLOAT_EQ(f.D().fEnergy, 50.0f);
}

// The block bonus is scaled by the strength that is left. The hit empties the shield, so the bonus
// of 0.1 has nothing to work on and the full 50 goes through.
TEST(Defences, ShieldBlockStatAndOverrideShields) {
    TuningGuard guard;
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* d = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 0, {0, 0, 0}, {0, 0, 1});
    d->pComputer->afTechBonus[1] = 0.1f;
    // 150 - 1 x 100 = 50; strength 0; the block uses the strength after the hit.
    EXPECT_FLOAT_EQ(d->pDefence->fAbsorbDamage(150.0f, d), 50.0f);
    g_BodyTuning.bOverrideShields = 1;
    // Refilled so that the pass-through of all 150 can only come from the override and not from an
    // empty shield. The next update also reports the hull as exposed in spite of that strength.
    d->pDefence->pFirstDyn()->fEnergy = 100.0f;
    EXPECT_FLOAT_EQ(d->pDefence->fAbsorbDamage(150.0f, d), 150.0f);
    d->pDefence->vUpdate(1.0f, d, d->pGenerator.get());
    EXPECT_EQ(d->sHullExposed, 1);
}

// Three updates of one tick each: up to the 10 percent mark, just past it, and at full strength.
TEST(Defences, RefillUpkeepAndTheExposedHull) {
    ShieldFixture f(100.0f, 1.0f);
    cssBodyDefence& d = *f.ship->pDefence;
    cssBodyGenerator* g = f.ship->pGenerator.get();
    const float charge = g->charge.fGeneratorCharge;
    f.D().fEnergy = 10.0f - 0.2f;  // after the refill of 0.2: exactly 10 percent
    d.vUpdate(1.0f, f.ship, g);
    EXPECT_FLOAT_EQ(f.D().fEnergy, 10.0f);
    // Exactly 10 percent still counts as exposed. The next tick adds 0.2, and at 10.2 the flag
    // goes off.
    EXPECT_EQ(f.ship->sHullExposed, 1);
    EXPECT_FLOAT_EQ(g->charge.fGeneratorCharge, charge - 0.1f);  // the upkeep, full or not
    d.vUpdate(1.0f, f.ship, g);
    EXPECT_EQ(f.ship->sHullExposed, 0);
    f.D().fEnergy = 100.0f;
    d.vUpdate(1.0f, f.ship, g);
    EXPECT_FLOAT_EQ(f.D().fEnergy, 100.0f);  // capped
}

// Takes both shield classes through an update with their divisors at zero: class 1 without any
// defence nodes, then class 0 with no efficiency. The row's class is changed between the updates
// on the same ship, since the defence reads it anew.
TEST(Defences, ZeroDivisorsGiveNoNaN) {
    ShieldFixture f(100.0f, 0.0f);  // no efficiency: no upkeep ratio
    f.armed.armoury.shield.iClass = 1;
    cssBodyDefence& d = *f.ship->pDefence;
    d.iDefenceNodeCount = 0;
    d.vUpdate(1.0f, f.ship, f.ship->pGenerator.get());
    EXPECT_FALSE(std::isnan(d.pfShieldCharge[0]));
    f.armed.armoury.shield.iClass = 0;
    // Half strength, so the shield is neither empty nor full when the refill runs.
    f.D().fEnergy = 50.0f;
    d.vUpdate(1.0f, f.ship, f.ship->pGenerator.get());
    EXPECT_FALSE(std::isnan(f.ship->pGenerator->charge.fGeneratorCharge));
    EXPECT_FALSE(std::isnan(f.D().fEnergy));
}

// vShowHit is called five times but makes only three flashes, because a repeated bolt or missile
// adds none while its flash lives. New flashes enter at the front of the list.
TEST(Defences, FlashesThroughTheShieldServer) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* target = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* shooter = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 300}, {0, 0, 0});
    cssBodyDefence& d = *target->pDefence;
    // Bolt flashes stay within 0.25..0.75.
    cssBlaster* bolt = cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 20, 0, 0, -1, 5.0f, 1.0f, 0);
    // An intensity of 1.0 is cut to 0.75 for a bolt, and the later 0.1 is raised to 0.25. The
    // flash sits at the target's outer radius.
    d.vShowHit(2, target, 5.0f, bolt, 1.0f);
    ASSERT_EQ(ShieldList().size(), 1u);
    auto* flash = static_cast<cssShield*>(ShieldList().front());
    EXPECT_EQ(flash->fIntensity, 0.75f);
    EXPECT_FLOAT_EQ(Magnitude(flash->rPosOffset), target->fRadiusMax);
    d.vShowHit(2, target, 5.0f, bolt, 0.1f);  // the same bolt: no second flash
    EXPECT_EQ(ShieldList().size(), 1u);
    cssBlaster* bolt2 = cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 20, 0, 0, -1, 5.0f, 1.0f, 0);
    d.vShowHit(2, target, 5.0f, bolt2, 0.1f);
    ASSERT_EQ(ShieldList().size(), 2u);
    EXPECT_EQ(static_cast<cssShield*>(ShieldList().front())->fIntensity, 0.25f);
    // A missile flashes once while its flash lives.
    auto* missile = new cssMissile(nullptr, nullptr, 1, shooter, 0, 0, 30, 0, 0, -1, target, 2);
    d.vShowHit(2, target, 5.0f, missile, 1.5f);
    d.vShowHit(2, target, 5.0f, missile, 1.5f);
    EXPECT_EQ(ShieldList().size(), 3u);
    EXPECT_EQ(static_cast<cssShield*>(ShieldList().front())->fIntensity, 1.5f);  // unclamped
    // One event belongs to each new flash, so the two repeated calls post nothing and the total is
    // 3.
    int shieldHits = 0;
    for (const PostedEvent& e : world.players.events) shieldHits += e.iEvent == EVENT_SHIELD_HIT ? 1 : 0;
    EXPECT_EQ(shieldHits, 3);
}

TEST(Defences, JiggleOnlyForShipsAndEvenlyForAZeroDirection) {
    WorldHarness world(2);
    ArmedTypes armed;
    // The row is turned into a jiggle defence before the ship is built, so that the ship's first
    // defence gets jiggle values of its own.
    armed.armoury.shield.iType = DEFENSE_JIGGLE;
    armed.armoury.shield.prJiggleStats = std::make_unique<cssJiggleStats>();
    armed.armoury.shield.prJiggleStats->fElasticity = 0.5f;
    armed.armoury.shield.prJiggleStats->fJiggleDecay = 0.5f;
    armed.armoury.shield.prJiggleStats->rJiggleFreq = D3DVECTOR(0.3f, 0.3f, 0.3f);
    cssShip* ship = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 5.0f, {0, 0, 0});
    cssBodyDefence& d = *ship->pDefence;
    cssJiggleStats& j = *d.pFirstDyn()->prJiggleStats;
    d.vShowHit(3, rock, 2.0f, nullptr, 1.0f);  // not a ship: nothing
    EXPECT_EQ(j.bJiggleActive, 0);
    d.vShowHit(3, ship, 2.0f, nullptr, 1.0f);
    ASSERT_EQ(j.bJiggleActive, 1);
    // With no source there is no hit direction, and each axis gets an equal part of a unit vector,
    // 1 / sqrt(3) = 0.57735026. Times the force of 2 and the elasticity of 0.5 that gives 0.57735
    // on each axis.
    const float v = 2.0f * 0.57735026f * 0.5f;
    EXPECT_FLOAT_EQ(j.rJiggleSize.x, v);
    EXPECT_FLOAT_EQ(j.rJiggleSize.y, v);
    EXPECT_FLOAT_EQ(j.rJiggleSize.z, v);
    // Taken before the first update moves the scale, so it is the size the ship must return to
    // exactly once the jiggle ends.
    const D3DVECTOR mean = ship->ScaleVector;
    // The limit of 20 only keeps a jiggle that never ends from hanging the test. Halved each time,
    // 0.57735 drops below 0.01 after six updates.
    for (int i = 0; i < 20 && j.bJiggleActive; ++i) d.vUpdate(1.0f, ship, ship->pGenerator.get());
    EXPECT_EQ(j.bJiggleActive, 0);  // decayed below 0.01
    EXPECT_EQ(ship->ScaleVector, mean);
}

// Goes in through bTakeDamage, not the shield's own methods, to check that shield, flash and hull
// are joined up. The first hit of 30 leaves 70 of the shield and does not touch the hull.
TEST(Defences, TheDamageRoadAbsorbsFirstAndShowsTheHit) {
    WorldHarness world(2);
    ArmedTypes armed;
    cssShip* target = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    cssShip* shooter = world.pAddShip(&armed.destroyerModel, &armed.destroyer.type, 1, {0, 0, 300}, {0, 0, 0});
    const float hull = target->fHull();
    cssBlaster* bolt = cssBodyServer::pSpawnBlaster(1, shooter, 0, 0, 20, 0, 0, -1, 5.0f, 1.0f, 0);
    target->bTakeDamage(30.0f, bolt);
    EXPECT_EQ(target->fHull(), hull);  // all absorbed
    EXPECT_FLOAT_EQ(target->pDefence->fGetShieldValue(), 70.0f);
    EXPECT_EQ(ShieldList().size(), 1u);
    target->bTakeDamage(100.0f, bolt);  // 70 absorbed, 30 less armour 1 to the hull
    EXPECT_FLOAT_EQ(target->fHull(), hull - 29.0f);
}

// --- Sensors ---------------------------------------------------------------------------------------

TEST(Sensors, CopiesOfTheRangesAndRadarNodes) {
    // Ranges come from the unit type and radar nodes from the model, and the three ships change
    // one of these at a time.
    WorldHarness world(1);
    ArmedTypes armed;
    cssShip* f = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_TRUE(f->pSensor);
    EXPECT_EQ(f->pSensor->iRadarNodeCount, 1);
    EXPECT_EQ(f->pSensor->fGetRange(), 2500.0f);
    EXPECT_EQ(f->pSensor->ppSensorRanges[0].fJammingRange, 100.0f);
    // A model without a radar node still gets a sensor with its range entry; just the node count
    // is 0.
    cssBodyModel bare = MountModel({"GUN01"});
    cssShip* g = world.pAddShip(&bare, &armed.fighter.type, 0, {0, 0, 50}, {0, 0, 51});
    EXPECT_EQ(g->pSensor->iRadarNodeCount, 0);
    EXPECT_EQ(g->pSensor->ppSensorRanges.size(), 1u);
    // With the type's first sensor gone the ship has no sensor object at all, so code that uses
    // pSensor must check it first.
    armed.fighter.type.apSensor[0] = nullptr;
    cssShip* h = world.pAddShip(&bare, &armed.fighter.type, 0, {0, 0, 90}, {0, 0, 91});
    EXPECT_FALSE(h->pSensor);
}

}  // namespace
