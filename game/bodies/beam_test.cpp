/*
 * Fires beams in a small test world and checks how they grow, choose what they hit, do damage,
 * pick targets, end, save and get reused. BeamRange builds the world, weapon row and ship types; a
 * test adds ships, takes the new beam from mount 0's live-shot slot through Fire, then steps the
 * world and reads the beam's public fields. Firing already runs the beam's first update, so its
 * update count starts one ahead of the ticks. The growth setting and the beam flag are global, so
 * tests that change them hold a GrowthGuard. The save test plays one duel twice and compares
 * samples taken after every tick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/bodies/beam.h"
#include "game/bodies/defences.h"
#include "game/bodies/effectbodies.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/bodies/weapons.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/models/pod.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

namespace {

// A ship with one beam mount ("GUN01") and the armed fighters as targets.
struct BeamRange {
    ArmedTypes armed;
    cssWeaponStats beamRow;
    TestUnitType beamer{SHIP_CAPITAL, DESTROYER, 400.0f, 4.0f, 2.5f, 6.0f, 8.0f};
    cssBodyModel beamerModel;
    TestUnitType bare{SHIP_FIGHTER, LIGHT_FIGHTER, 60.0f, 1.0f, 6.0f, 3.0f, 2.0f};  // no shield
    // Declared after the types, models and weapon row because its ships are given pointers to
    // them. Members are destroyed in reverse order, so the world goes first, while everything it
    // points to still exists.
    WorldHarness world{2};
    explicit BeamRange(float range = 0.0f) {
        armed.armoury.shield.fRecharge = 0.0f;  // hits show whole on the shield
        std::strcpy(beamRow.acCode, "BEAM");
        beamRow.iType = WEAPON_BEAM;
        beamRow.fEnergy = 10.0f;  // 0.5 damage per tick
        // Each burning tick costs this much charge. A full charge of 1.0 therefore lasts 1.0 /
        // 0.05 = 20 ticks, and the tests that need a longer beam lower the value.
        beamRow.fMinActivation = 0.05f;
        beamRow.fRechargeRate = 0.01f;
        beamRow.fMaxRange = range;
        beamerModel.name = "beamer";
        beamerModel.fRadius = 20.0f;
        beamerModel.nodes = {MakeNode("GUN01", MESHALIAS_TRANSFORM, {-0.2f, -0.2f, 0.0f}, {0.2f, 0.2f, 1.0f})};
        beamer.type.aWeaponSlots[0].pWeapon = &beamRow;
    }
    cssShip* Beamer() { return world.pAddShip(&beamerModel, &beamer.type, 1, {0, 0, 0}, {0, 0, 1}); }
    // Fighters belong to owner 0 and stand on the +z axis, straight ahead of the owner 1 beamer at
    // the origin. Both variants share one model, so a difference in how they are hit comes from
    // the unit type and its shield.
    cssShip* Fighter(float z, bool shielded = true) {
        return world.pAddShip(&armed.fighterModel, shielded ? &armed.fighter.type : &bare.type, 0, {0, 0, z},
                              {0, 0, 0});
    }
    // Returns whatever mount 0's live-shot slot holds after the call: null when the beam was
    // refused, and the same beam again when it was still burning.
    cssBeam* Fire(cssShip* ship, cssBodyTransform* target = nullptr) {
        ship->pWeapon->vFire(0, ship, target, -1);
        return static_cast<cssBeam*>(ship->pWeapon->ppLiveShots[0].get());
    }
};

// Copies both settings when constructed, so it must be declared before a test changes them. The
// destructor puts them back even when a failed ASSERT leaves the test early.
struct GrowthGuard {
    int saved = g_Settings.Bodies.iBeamGrowth;
    int savedFlag = g_Settings.Bodies.flag_beam;
    ~GrowthGuard() {
        g_Settings.Bodies.iBeamGrowth = saved;
        g_Settings.Bodies.flag_beam = savedFlag;
    }
};

}  // namespace

// Component indexes count from zero among the nodes that have the wanted alias under the name
// prefix. Index 2 of the translucent "BEAM" nodes is BEAM03, while index 3 gives null because
// BEAM04 is a billboard without that alias.
TEST(EffectModels, HolderNodesAnswerTheLookupsOfEveryEffectTheyHold) {
    cssBodyModel beam = SharedEffectModels().beam;
    const auto boards = cssBodyComponentLookup::ppvGetTypedAliases(&beam, "BEAM", MESHALIAS_BILLBOARD);
    ASSERT_EQ(boards.size(), 4u);
    for (BodyNode* b : boards) EXPECT_NE(b, nullptr);
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&beam, "BEAM", MESHALIAS_TRANSLUSCENT, 2)->name, "BEAM03");
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&beam, "BEAM", MESHALIAS_TRANSLUSCENT, 3), nullptr);  // BEAM04
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&beam, "BEAM", MESHALIAS_UV, -1)->name, "BEAM03");
    cssBodyModel explosion = SharedEffectModels().explosion;
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&explosion, "", MESHALIAS_LIGHT, -1)->name, "LAMP01");
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&explosion, "EXPL", MESHALIAS_BILLBOARD, -1)->name, "EXPL01");
    EXPECT_EQ(cssBodyComponentLookup::pvGetComponent(&explosion, "RING", MESHALIAS_BILLBOARD, -1), nullptr);
}

// The scale is iUpdates / iBeamGrowth and stops at 1. With a growth of 50 it is 1/50 = 0.02 right
// after firing and 2/50 = 0.04 after one tick.
TEST(Beam, GrowsOverBeamGrowthTicksAndTakesHalfTheRowRange) {
    GrowthGuard guard;
    g_Settings.Bodies.iBeamGrowth = 50;
    for (float range : {0.0f, 3000.0f}) {
        BeamRange r(range);
        cssShip* ship = r.Beamer();
        cssBeam* beam = r.Fire(ship);
        ASSERT_NE(beam, nullptr);
        // A row range of 0 falls back to a radius of 2500, while a range of 3000 gives 3000 / 2 =
        // 1500.
        EXPECT_FLOAT_EQ(beam->fBeamRadius, range == 0.0f ? 2500.0f : 1500.0f);
        EXPECT_FLOAT_EQ(beam->ScaleVector.z, beam->fBeamRadius);
        EXPECT_FLOAT_EQ(beam->fBeamBBScale, 0.02f);  // the first update ran at the spawn
        r.world.vTick();
        EXPECT_FLOAT_EQ(beam->fBeamBBScale, 0.04f);
        // Kept firing (the charge would run out after 20 ticks).
        r.beamRow.fMinActivation = 0.0f;
        // The cost is cleared in the stats the weapon holds for mount 0 as well as in the row,
        // since the beam has to outlive the 20 ticks its charge would pay for.
        ship->pWeapon->pGetDynStats(0)->fMinActivation = 0.0f;
        // Runs 47 ticks on top of the two updates already made, which gives 49 updates and a scale
        // of 49/50 = 0.98.
        for (int t = 2; t < 49; ++t) r.world.vTick();
        EXPECT_FLOAT_EQ(beam->fBeamBBScale, 0.98f);
        r.world.vTick();
        // One tick more than the growth needs: the count has to stay at 50 and the scale at
        // exactly 1.
        r.world.vTick();
        EXPECT_EQ(beam->fBeamBBScale, 1.0f);
        EXPECT_EQ(beam->iUpdates, 50);
        // No other body is in this world, so the hit point keeps its zero value and the end glow
        // plays its free-flying half.
        EXPECT_EQ(beam->rHitPoint.x + beam->rHitPoint.y + beam->rHitPoint.z, 0.0f);
        EXPECT_EQ(beam->iGlowHalf(), 0);
    }
}

// Calls the hit rule directly with hand-made contacts, so that one property at a time can vary
// without moving ships about. The beam is fired for real because the rule needs its firing body.
TEST(Beam, HitRuleByKindContactLevelAndShield) {
    BeamRange r;
    cssShip* ship = r.Beamer();
    cssShip* shielded = r.Fighter(200.0f);
    cssShip* bare = r.Fighter(300.0f, false);
    cssBeam* beam = r.Fire(ship);
    ASSERT_NE(beam, nullptr);
    ASSERT_NE(shielded->pDefence->fGetShieldValue(), 0.0f);
    // A ship without a shield may have no defence object at all, so the pointer is tested before
    // the shield value is read.
    ASSERT_TRUE(!bare->pDefence || bare->pDefence->fGetShieldValue() == 0.0f);
    struct Case {
        cssBodyTransform* other;
        int kind;  // -1: keep the body's own
        int level;
        float depth;
        bool eligible;
    };
    cssBody* rock = r.world.pAddMarker(TRANSFORMTYPE_ASTEROID, 5.0f, {0, 0, 500});
    // A shielded ship is already hit at contact level 4 but not at 1; an unshielded one needs
    // level 7. The depth must lie from 0 up to but not including 1, so 0.0 counts while 1.0 and
    // -0.01 do not. Suns, fog, planets, starfields and asteroid clusters let the beam pass, as
    // does the ship that fired it.
    const Case cases[] = {
        {shielded, -1, 4, 0.1f, true},  {shielded, -1, 1, 0.1f, false}, {bare, -1, 4, 0.1f, false},
        {bare, -1, 7, 0.1f, true},      {rock, -1, 7, 0.5f, true},      {rock, TRANSFORMTYPE_SUN, 7, 0.5f, false},
        {rock, TRANSFORMTYPE_FOG, 7, 0.5f, false}, {rock, TRANSFORMTYPE_PLANET, 7, 0.5f, false},
        {rock, TRANSFORMTYPE_STARFIELD, 7, 0.5f, false}, {rock, TRANSFORMTYPE_ASTEROIDCLUSTER, 7, 0.5f, false},
        {ship, -1, 7, 0.1f, false},     {bare, -1, 7, 1.0f, false},     {bare, -1, 7, -0.01f, false},
        {bare, -1, 7, 0.0f, true},
    };
    for (const Case& c : cases) {
        const int kind = c.other->iTransformType;
        // One rock stands in for several kinds by having its transform type overwritten. The real
        // type is put back after each case, because later cases and the world's own clean-up use
        // the same body.
        if (c.kind >= 0) c.other->iTransformType = c.kind;
        stcContact contact;
        contact.prOther = c.other;
        contact.iKind = c.level;
        contact.fTimeClosest = c.depth;  // no penetration: the depth is the closest time
        EXPECT_EQ(beam->bIsEligible(&contact), c.eligible)
            << "kind " << c.other->iTransformType << " level " << c.level << " depth " << c.depth;
        c.other->iTransformType = kind;
    }
    // A harvester hits only its target.
    r.beamer.frame.iSpecType = 57;
    stcContact contact;
    contact.prOther = shielded;
    contact.iKind = 7;
    contact.fTimeClosest = 0.1f;
    EXPECT_FALSE(beam->bIsEligible(&contact));
    // The contact is the same one that was just refused; naming its body as the target is the sole
    // change that makes it eligible.
    beam->prTarget.vSet(shielded);
    EXPECT_TRUE(beam->bIsEligible(&contact));
    r.beamer.frame.iSpecType = DESTROYER;
}

// Two shielded fighters stand in line, at 200 and 400. The front one must lose 0.5 shield per tick
// and screen the back one completely, until the weapon's charge is used up.
TEST(Beam, StopsAtTheFirstBodyDamagesEveryTickShowsOneFlashAndEndsWithTheCharge) {
    GrowthGuard guard;
    g_Settings.Bodies.iBeamGrowth = 50;
    g_Settings.Bodies.flag_beam = 0;  // hidden beams fight all the same
    BeamRange r;
    cssShip* ship = r.Beamer();
    cssShip* front = r.Fighter(200.0f);
    cssShip* back = r.Fighter(400.0f);
    cssBeam* beam = r.Fire(ship);
    ASSERT_NE(beam, nullptr);
    // This reference keeps the beam from being handed out again by its pool, so bDestroyed can
    // still be read after the weapon has ended it.
    BodyRef<cssBodyTransform> held(beam);
    EXPECT_FLOAT_EQ(ship->pWeapon->fGetCharge(0), 0.95f);
    const float shield0 = front->pDefence->fGetShieldValue();
    int hitTicks = 0;
    float last = shield0;
    bool flashed = false;
    // After the shot 0.95 of the charge is left, enough for 0.95 / 0.05 = 19 ticks. The limit of
    // 40 merely stops the loop should the beam fail to end.
    for (int t = 0; t < 40 && !beam->bDestroyed; ++t) {
        r.world.vTick();
        const float now = front->pDefence->fGetShieldValue();
        if (now < last) {
            ++hitTicks;
            EXPECT_NEAR(last - now, 0.5f, 1e-4f) << "tick " << t;
            EXPECT_EQ(beam->iGlowHalf(), 1);
            // Unhindered growth would reach 3/50 = 0.06 by the third update, so a scale below 0.05
            // on every hit tick shows that the contact holds the beam back.
            EXPECT_LT(beam->fBeamBBScale, 0.05f);  // stopped at the front fighter
            // The pass's depth along the beam puts the hit on the front fighter, not at the muzzle.
            EXPECT_NEAR(beam->rHitPoint.z, front->TranslationVector.z, front->fRadiusMax + 1.0f) << "tick " << t;
        }
        last = now;
        int flashes = 0;
        // Flashes that have ended can still be in the list, so those marked destroyed are not
        // counted.
        for (cssBodyTransform* s : ShieldList()) flashes += s->bDestroyed ? 0 : 1;
        EXPECT_LE(flashes, 1);
        flashed = flashed || flashes == 1;
    }
    EXPECT_TRUE(flashed);
    EXPECT_TRUE(beam->bDestroyed);  // the charge ran out
    EXPECT_FALSE(ship->pWeapon->ppLiveShots[0].get());
    EXPECT_GE(hitTicks, 15);
    EXPECT_EQ(back->pDefence->fGetShieldValue(), r.armed.armoury.shield.fEnergy);  // never reached
    // Without its beam the flash plays out its animation and ends.
    for (int t = 0; t < 16; ++t) r.world.vTick();
    for (cssBodyTransform* s : ShieldList()) EXPECT_TRUE(s->bDestroyed);
}

// Without a shield a body needs a mesh contact. Five ticks beside the line must leave the hull
// untouched; the same beam then does damage once the ship is moved onto the line. Both halves fit
// well within the 20 ticks of charge.
TEST(Beam, AnUnshieldedBodyIsHitOnlyWhereTheMeshesTouch) {
    BeamRange r;
    cssShip* ship = r.Beamer();
    cssShip* bare = r.Fighter(200.0f, false);
    // Off the beam's line by more than half its radius: only its box is met.
    bare->TranslationVector = D3DVECTOR(5.0f, 0, 200.0f);
    cssBeam* beam = r.Fire(ship);
    ASSERT_NE(beam, nullptr);
    const float hull = bare->fHull();
    for (int t = 0; t < 5; ++t) r.world.vTick();
    EXPECT_EQ(bare->fHull(), hull);
    bare->TranslationVector = D3DVECTOR(0, 0, 200.0f);
    for (int t = 0; t < 5; ++t) r.world.vTick();
    EXPECT_LT(bare->fHull(), hull);
}

// Looks at a hull hit from three sides: the damage, the single impact body that shows it, and the
// event posted to the players. The impact names the beam as its aggressor and takes the owner of
// the body that was hit, not of the shooter.
TEST(Beam, AHullHitMakesOneImpactAtTheBeamsEndForTheBodysOwner) {
    BeamRange r;
    cssShip* ship = r.Beamer();
    cssShip* bare = r.Fighter(200.0f, false);
    cssBeam* beam = r.Fire(ship);
    ASSERT_NE(beam, nullptr);
    BodyRef<cssBodyTransform> held(beam);
    const float hull = bare->fHull();
    // Events posted before the first tick are skipped by starting the later search at this index.
    const size_t events = r.world.players.events.size();
    int most = 0;
    cssImpact* seen = nullptr;
    for (int t = 0; t < 10 && !beam->bDestroyed; ++t) {
        r.world.vTick();
        int live = 0;
        for (cssBodyTransform* i : ImpactList())
            if (!i->bDestroyed) {
                ++live;
                seen = static_cast<cssImpact*>(i);
            }
        most = std::max(most, live);
    }
    ASSERT_LT(bare->fHull(), hull);
    // One impact for the whole beam, however many ticks it burns.
    EXPECT_EQ(most, 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->prAgressor.get(), beam);
    EXPECT_EQ(seen->prParent.get(), bare);
    EXPECT_EQ(seen->iOwner, bare->iOwner);
    // It sits where the beam ends on the body, not at the body's centre.
    EXPECT_NEAR(seen->rPosOffset.z, beam->rHitPoint.z - bare->TranslationVector.z, 1e-3f);
    bool posted = false;
    for (size_t e = events; e < r.world.players.events.size(); ++e)
        posted = posted || r.world.players.events[e].iEvent == EVENT_IMPACT;
    EXPECT_TRUE(posted);
}

// A refusal leaves no beam in the mount's slot or in BeamList. The counter rises per model rather
// than per shot, so two attempts with the same model add 1.
TEST(Beam, AModelWithoutItsBillboardsIsRefused) {
    BeamRange r;
    cssShip* ship = r.Beamer();
    EffectModels broken;
    broken.beam.name = "NOBOARDS";
    broken.beam.nodes.pop_back();  // three billboards
    r.world.effects.pModels = &broken;
    const int32_t refused = cssBeam::iRefusedModels;
    EXPECT_EQ(r.Fire(ship), nullptr);
    EXPECT_EQ(r.Fire(ship), nullptr);
    EXPECT_EQ(cssBeam::iRefusedModels, refused + 1);  // reported once per model
    EXPECT_TRUE(BeamList().empty());
    // Billboards without a body on the first are refused too.
    broken = EffectModels();
    broken.beam.name = "NOBODY";
    broken.beam.nodes[0].bHasBody = 0;
    EXPECT_EQ(r.Fire(ship), nullptr);
    r.world.vTick();
    // The local models are destroyed before the range, so the world is pointed back at the shared
    // ones before it is torn down.
    r.world.effects.pModels = &SharedEffectModels();
}

// A beam model read the way the game reads the sample data's beam: four
// billboard parts ("&" token), the first three also see-through, the last two
// also frame animations, none of them a turning part. Each billboard mesh
// carries a transform of its own, and that is the body the beam drives.
TEST(Beam, IsMadeFromAModelReadLikeTheSampleBeam) {
    States_vBuildCatalogue();
    {
        auto set = modeltest::Set("BEAM01");
        const uint32_t seeThrough = SUBMASK_BILLBOARD | SUBMASK_TRANSLUSCENT;
        modeltest::Add(*set, "BEAM01&S01", "FXBEAM.BMP", 4, -1, 0.0f, seeThrough);
        modeltest::Add(*set, "BEAM02&S01", "FXFLARE.BMP", 4, -1, 0.0f, seeThrough);
        modeltest::Add(*set, "BEAM03&S01", "FXFLARE.BMP", 4, -1, 0.0f, seeThrough | SUBMASK_UVANIM);
        // The fourth part lacks the see-through flag, which leaves exactly the three translucent
        // nodes that a beam holds beside its four billboards.
        modeltest::Add(*set, "BEAM04&S01", "FXFLARE.BMP", 4, -1, 0.0f, SUBMASK_BILLBOARD | SUBMASK_UVANIM);
        cssModel read(set.get(), D3DVECTOR{1, 1, 1}, nullptr, false);
        const std::shared_ptr<cssBodyModel> adapter = cssBodyModel::FromModel(read, "BEAM02");
        ASSERT_EQ(adapter->nodes.size(), 4u);
        for (const BodyNode& n : adapter->nodes) {
            EXPECT_TRUE(n.bHasAliasType(MESHALIAS_BILLBOARD)) << n.partName;
            EXPECT_EQ(n.bHasBody, 1) << n.partName;  // the billboard's own transform
            EXPECT_EQ(n.bHasArcs, 0) << n.partName;  // but no turning limits
        }

        BeamRange r;
        cssShip* ship = r.Beamer();
        EffectModels read_like_sample;
        read_like_sample.beam = *adapter;
        r.world.effects.pModels = &read_like_sample;
        const int32_t refused = cssBeam::iRefusedModels;
        cssBeam* beam = r.Fire(ship);
        ASSERT_NE(beam, nullptr);
        EXPECT_EQ(cssBeam::iRefusedModels, refused);
        EXPECT_EQ(std::count(BeamList().begin(), BeamList().end(), beam), 1);
        r.world.vTick();
        r.world.effects.pModels = &SharedEffectModels();
    }
    StateCache_vReset();
}

TEST(Beam, EndsWhenItsFiringBodyDies) {
    BeamRange r;
    cssShip* ship = r.Beamer();
    cssBeam* beam = r.Fire(ship);
    ASSERT_NE(beam, nullptr);
    BodyRef<cssBodyTransform> held(beam);
    // Far more damage than the ship can take. The beam is not ended on the spot by this test's
    // reckoning; it is given one tick to notice that its firing body is gone.
    ship->bTakeDamage(1e6f, nullptr);
    ASSERT_TRUE(ship->bDestroyed);
    r.world.vTick();
    EXPECT_TRUE(beam->bDestroyed);
}

// --- Save and load ---------------------------------------------------------------------------

namespace {

struct Trace {
    std::vector<float> values;
    bool operator==(const Trace& o) const { return values == o.values; }
};

// Adds one tick's state to the trace. Each live beam gives three values and each flash four, so a
// body missing from one run changes the trace's length. The random call count catches a run that
// draws a different number of random values even where the visible state agrees.
void vSample(Trace& t, cssShip* target, cssShip* shooter) {
    t.values.push_back(target->pDefence->fGetShieldValue());
    t.values.push_back(shooter->pWeapon->fGetCharge(0));
    for (cssBodyTransform* b : BeamList()) {
        auto* beam = static_cast<cssBeam*>(b);
        t.values.insert(t.values.end(), {beam->fBeamBBScale, float(beam->iUpdates), beam->rHitPoint.z});
    }
    for (cssBodyTransform* s : ShieldList()) {
        auto* flash = static_cast<cssShield*>(s);
        t.values.insert(t.values.end(), {flash->rPosOffset.x, flash->rPosOffset.y, flash->rPosOffset.z,
                                         float(flash->pDome ? flash->pDome->fx.iFrame : -1)});
    }
    t.values.push_back(static_cast<float>(iGetRandomCallCount()));
}

// Runs a beam into a shielded fighter; after `swapAt` ticks (when >= 0) the
// live beam and its flash are saved, ended and replaced by loaded copies.
Trace RunBeamDuel(int swapAt, bool compact, std::string* saved = nullptr) {
    GrowthGuard guard;
    g_Settings.Bodies.iBeamGrowth = 10;
    BeamRange r;
    // At 0.01 per tick the 40 ticks use about 0.4 of the charge, so the beam burns through the
    // whole trace and never ends for lack of charge.
    r.beamRow.fMinActivation = 0.01f;
    cssShip* ship = r.Beamer();
    cssShip* target = r.Fighter(200.0f);
    ship->pWeapon->pGetDynStats(0)->fMinActivation = 0.01f;
    r.Fire(ship);
    Trace trace;
    for (int t = 0; t < 40; ++t) {
        if (t == swapAt) {
            auto* beam = static_cast<cssBeam*>(BeamList().front());
            EXPECT_EQ(ShieldList().size(), 1u);
            auto* flash = static_cast<cssShield*>(ShieldList().front());
            cssStream out(1 << 16);
            out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
            // Both records are written before both sets of references, and loading follows the
            // same order. The bodies then exist again before a reference to one of them is read,
            // as the flash's reference to its beam requires.
            flash->vDump(out);
            beam->vDump(out);
            flash->vSaveReferences(out);
            beam->vSaveReferences(out);
            const std::string data = sStreamWritten(out);
            if (saved) *saved = data;
            const cssBodyModel* shieldModel = r.world.effects.pGetModel(BodyEffects::MODEL_SHIELD, 0);
            const cssBodyModel* beamModel = r.world.effects.pGetModel(BodyEffects::MODEL_BEAM, 0);
            // The originals are ended before the copies are made, so the lists and the mount's
            // slot do not hold two beams for one shot.
            flash->bDestroy(true);
            beam->bDestroy(true);
            // Loaded in the order they were made: the beam first, the flash newer.
            auto* loadedBeam = new cssBeam(beamModel, nullptr, 1);
            auto* loadedFlash = new cssShield(shieldModel, nullptr, 0);
            cssStream in(16);
            in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
            // The load calls return nothing, so the comma expression runs the load and then tests
            // the stream's failure flag.
            EXPECT_TRUE((loadedFlash->vLoad(in), !in.bFailed()));
            EXPECT_TRUE((loadedBeam->vLoad(in), !in.bFailed()));
            EXPECT_TRUE((loadedFlash->vLoadReferences(in), !in.bFailed()));
            EXPECT_TRUE((loadedBeam->vLoadReferences(in), !in.bFailed()));
            EXPECT_EQ(ship->pWeapon->ppLiveShots[0].get(), loadedBeam);  // the mount is bound again
            EXPECT_EQ(loadedBeam->pMount, ship->pWeapon->pGetWeaponMount(0));
            EXPECT_EQ(loadedFlash->prParent.get(), target);
            EXPECT_EQ(loadedFlash->prAgressor.get(), loadedBeam);
        }
        r.world.vTick();
        vSample(trace, target, ship);
    }
    return trace;
}

}  // namespace

TEST(BeamRecords, ALiveBeamAndItsFlashLoadAndGoOnIdentically) {
    for (bool compact : {false, true}) {
        const Trace straight = RunBeamDuel(-1, compact);
        std::string saved;
        const Trace swapped = RunBeamDuel(15, compact, &saved);
        // The lengths are compared first with an ASSERT, since the loop below uses one index for
        // both traces.
        ASSERT_EQ(straight.values.size(), swapped.values.size()) << (compact ? "compact" : "text");
        // The compact form keeps every bit; the text form writes six digits.
        for (size_t k = 0; k < straight.values.size(); ++k) {
            // The looser text limit still pins down the update and random call counts, because
            // whole numbers that differ are at least 1 apart.
            if (compact)
                ASSERT_EQ(straight.values[k], swapped.values[k]) << "compact at " << k;
            else
                ASSERT_NEAR(straight.values[k], swapped.values[k], 1e-3f) << "text at " << k;
        }
        if (!compact) {
            EXPECT_NE(saved.find(" fBeamBBScale: "), std::string::npos);
            EXPECT_NE(saved.find(" iLightningRandomSeed: "), std::string::npos);
            EXPECT_NE(saved.find(" rPosOffset: "), std::string::npos);
            EXPECT_NE(saved.find(" prAgressor: "), std::string::npos);
        }
    }
}

// Runs the four beam kinds through the same steps: aim, fire again with the target alive, fire
// again with it dead, then burn on a low charge. Note that bIsLightning is not a plain flag:
// bubble beams store 2.
TEST(Beam, TrackingKindsAimAtTheirTargetTakeANewOneWhenItDiesAndFadeOnLowCharge) {
    struct Case {
        int kind;
        int lightning;
        int drop;  // growth lowered per tick on a low charge
    } cases[] = {{WEAPON_BEAM, 0, 1}, {WEAPON_LIGHTNING, 1, 2}, {WEAPON_BUBBLE_BEAM, 2, 2}, {WEAPON_TRACKING_BEAM, 0, 2}};
    for (const Case& c : cases) {
        BeamRange r;
        r.beamRow.iType = c.kind;
        r.beamRow.iBlasterType = 3;
        cssShip* ship = r.Beamer();
        cssShip* first = r.Fighter(200.0f);
        cssShip* second = r.Fighter(300.0f);
        // Moves the target off the axis. Its direction has a sideways part of about 100 /
        // sqrt(100² + 200²) = 0.45, which clears the 0.3 limit below, while a beam running
        // straight ahead has 0.
        first->TranslationVector = D3DVECTOR(100.0f, 0, 200.0f);
        cssBeam* beam = r.Fire(ship, first);
        ASSERT_NE(beam, nullptr) << c.kind;
        BodyRef<cssBodyTransform> held(beam);
        EXPECT_EQ(beam->bIsLightning, c.lightning);
        const bool tracking = c.kind != WEAPON_BEAM;
        EXPECT_EQ(beam->prTarget.get(), tracking ? first : nullptr);
        EXPECT_EQ(beam->iBeamTexture, tracking ? 3 : 0);
        r.world.vTick();
        // A tracking beam turns to its target; a plain one runs straight ahead.
        const float sideways = beam->RotationMatrix._31;
        if (tracking)
            EXPECT_GT(sideways, 0.3f) << c.kind;
        else
            EXPECT_EQ(sideways, 0.0f);
        // Fired again while it burns: it keeps its live target, takes a new one once that died.
        r.Fire(ship, second);
        EXPECT_EQ(beam->prTarget.get(), tracking ? first : nullptr);
        first->bTakeDamage(1e6f, nullptr);
        r.Fire(ship, second);
        if (tracking) { EXPECT_EQ(beam->prTarget.get(), second); }
        EXPECT_EQ(ship->pWeapon->ppLiveShots[0].get(), beam);  // still the one beam
        // A low charge lowers the growth (and dims a plain beam).
        // (The weapon's recharge runs before the beam's own update adds a tick.)
        ship->pWeapon->pfCharge[0] = 0.08f;
        const int before = beam->iUpdates;
        ASSERT_LE(0.08f, static_cast<float>(before) * 0.05f);
        r.world.vTick();
        EXPECT_FALSE(beam->bDestroyed);
        // The drop and the beam's own update both fall in this tick. Starting from 2 updates, a
        // plain beam ends it at 2 - 1 + 1 = 2 and the other kinds at 2 - 2 + 1 = 1.
        EXPECT_EQ(beam->iUpdates, before - c.drop + 1) << c.kind;
        if (c.kind == WEAPON_BEAM) { EXPECT_EQ(beam->apTranslucent[0]->fx.iTransState, ALIASMODE_TRANS_DIMDOWN); }
    }
}

// A stopped beam goes back to its server, and the next shot must get the same object with its
// state reset. Having hit something first matters, since the hit leaves a shortened scale and a
// flash that refers to the beam.
TEST(Beam, ComesBackFromItsServerAsNew) {
    BeamRange r;
    cssShip* ship = r.Beamer();
    cssShip* target = r.Fighter(200.0f);
    cssBeam* first = r.Fire(ship);
    ASSERT_NE(first, nullptr);
    for (int t = 0; t < 5; ++t) r.world.vTick();
    const float hitScale = first->fBeamBBScale;
    EXPECT_LT(hitScale, 0.05f);
    ship->pWeapon->vStopBeam(0);
    EXPECT_EQ(BeamServer->iFreeCount, 1);
    // Not handed out again while its flash still holds it (nor in the tick it
    // was pooled): the flash plays out first.
    ship->pWeapon->pfCharge[0] = 1.0f;
    r.world.vTick();
    EXPECT_GT(first->iRefCount, 1);
    for (int t = 0; t < 20; ++t) r.world.vTick();
    // With the flash gone the count is down to 1, and at that point the server may hand the beam
    // out again.
    EXPECT_EQ(first->iRefCount, 1);
    cssBeam* again = r.Fire(ship);
    EXPECT_EQ(again, first);
    EXPECT_EQ(BeamServer->iFreeCount, 0);
    EXPECT_FALSE(again->bDestroyed);
    // A fresh count of 1 is the first update made by firing; the updates of the beam's earlier
    // life must not carry over.
    EXPECT_EQ(again->iUpdates, 1);
    EXPECT_EQ(again->prParent.get(), ship);
    EXPECT_EQ(again->apBillboards[0]->fx.rMeshOffset.z, -5.0f);  // the mesh is shifted once
    EXPECT_EQ(again->apBillboards[0]->rMin.z, 0.0f);
    // Taken after the second shot, so the drop measured below comes from the reused beam and
    // proves that it still meets bodies and does damage.
    const float shield = target->pDefence->fGetShieldValue();
    r.world.vTick();
    r.world.vTick();
    EXPECT_LT(target->pDefence->fGetShieldValue(), shield);
}
