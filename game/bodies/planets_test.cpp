// The sun and the planets: their records in both forms, the crash burn, the
// atmosphere's fade and the display switches that stop a planet.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/bodies/planets.h"
#include "game/bodies/testing/effectmodels.h"
#include "game/foundation/qelstream.h"
#include "game/players/player.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {
// The body's box has half-extents of 1000 to match fRadius, and the atmosphere's box reaches 1020,
// a shell slightly outside the surface. Planets are given the model's address, so each test keeps
// the returned model in a local variable that outlives its use.
cssBodyModel SkyPlanetModel(const char* name = "PLAN01") {
    cssBodyModel m;
    m.name = name;
    m.fRadius = 1000.0f;
    m.nodes = {MakeHolderNode("PLAN01", {MESHALIAS_NONE}, {-1000, -1000, -1000}, {1000, 1000, 1000}),
               MakeHolderNode("ATMO01", {MESHALIAS_TRANSLUSCENT}, {-1020, -1020, -1020}, {1020, 1020, 1020})};
    return m;
}

// The second point is a place to face, not a direction, so it is built from the position: a planet
// at (5, 6, 7) faces (5, 6, 8).
cssPlanet* pStandingPlanet(const cssBodyModel& model, int raceKey = -1, const D3DVECTOR& at = D3DVECTOR(0, 0, 0)) {
    return new cssPlanet(&model, nullptr, raceKey, at, at + D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0.01f, 0));
}

// The planet meets the body as the collision pass would record it.
struct PlanetMeets {
    // The planet is handed this member's address, so the object has to be a named local that lives
    // through vCrashBurn and is not copied or moved in between.
    stcProximity record;
    explicit PlanetMeets(cssPlanet* planet, cssBodyTransform* body) {
        const D3DVECTOR d = body->TranslationVector - planet->TranslationVector;
        record.prOther = body;
        // The distance goes in squared: a ship 2000 away is recorded as 4,000,000. It is taken
        // once, here, so both bodies must already be in place when the object is made.
        record.fDist2 = d.x * d.x + d.y * d.y + d.z * d.z;
        planet->vSetProximities(&record);
    }
};
}  // namespace

TEST(Sun, StandsStillAndItsRecordCarriesTheWorldsSunDamage) {
    WorldHarness world(1);
    // The counter is static and outlives a test; starting it at 0 is what makes the name end in
    // "_0" below.
    cssSun::iSunCounter = 0;
    cssBodyModel model;
    model.name = "SUN01";
    model.fRadius = 3000.0f;
    auto* sun = new cssSun(&model, nullptr, D3DVECTOR(10, 20, 30), D3DVECTOR(0, 0, 1));
    EXPECT_EQ(sun->iTransformType, TRANSFORMTYPE_SUN);
    EXPECT_EQ(sun->bIsClickable, 1);
    EXPECT_EQ(sun->name.substr(sun->name.size() - 2), "_0");
    ASSERT_EQ(cssSun::SunList().front(), sun);
    sun->vUpdate(1.0f, nullptr);
    EXPECT_EQ(sun->TranslationVector.z, 30.0f);
    for (bool compact : {false, true}) {
        // Set again on each pass, because the pass before leaves the world's value at 4.
        fSunDamage = 12.5f;
        const std::string data = sBodyRecord(sun, compact);
        if (!compact) {
            // Searching backwards from index 0 can match at the very start alone, so this checks a
            // prefix and leaves the body record behind it free to change.
            EXPECT_EQ(data.rfind("1\nSunDamage: 12.5\nbIsCenterOfWorld: 1\n", 0), 0u) << data;
        }
        // Cleared so that the 12.5 expected after loading can come from nowhere but the record.
        fSunDamage = 0.0f;
        auto* loaded = new cssSun(&model, nullptr, -1);
        ASSERT_TRUE(bLoadBodyRecord(loaded, data, compact)) << data;
        EXPECT_EQ(fSunDamage, 12.5f);
        EXPECT_EQ(loaded->TranslationVector.y, 20.0f);
        EXPECT_EQ(sBodyRecord(loaded, compact), data);
        // Cut short, the record changes neither the sun nor the world's value.
        fSunDamage = 4.0f;
        // 4 differs from both the recorded 12.5 and a new world's 0, so a partial load that
        // touched the global would show, as would a reset.
        auto* cut = new cssSun(&model, nullptr, -1);
        EXPECT_FALSE(bLoadBodyRecord(cut, data.substr(0, data.size() / 2), compact));
        EXPECT_EQ(fSunDamage, 4.0f);
        EXPECT_EQ(cut->TranslationVector.y, 0.0f);
    }
    // The value is global, so it is put back to a new world's 0 for the tests that follow.
    fSunDamage = 0.0f;
}

TEST(Planet, TheRecordRoundTripsInBothFormsWithItsOwnLabels) {
    WorldHarness world(1);
    const cssBodyModel model = SkyPlanetModel();
    cssPlanet* planet = pStandingPlanet(model, -1, D3DVECTOR(5, 6, 7));
    // The fields set from here on differ from a new planet's defaults, so a value that was dropped
    // by the record cannot pass by luck.
    planet->iMoonId = 2;
    std::snprintf(planet->acSpecialName, sizeof planet->acSpecialName, "%s", "New Eden");
    planet->iGlowTextureIndex[1] = 14;
    planet->fCloudsAngle = 0.25f;
    planet->fCrashBurnSpeed = 3.0f;
    planet->fCrashBurnBegin = 3.0f;
    planet->fCrashBurnEnd = 1.2f;
    planet->iTeamId = 4;
    for (bool compact : {false, true}) {
        const std::string data = sBodyRecord(planet, compact);
        if (!compact) {
            // The name is written in quotes, which matters here as it holds a space. The indexed
            // labels run straight into their values: "iSurfaceTextureIndex[0]" followed by 0.
            EXPECT_EQ(data.rfind("1\n iMoonId: 2 acSpecialName: \"New Eden\"\niSurfaceTextureIndex[0]0\n", 0), 0u)
                << data;
            EXPECT_NE(data.find("iGlowTextureIndex[1]14\n"), std::string::npos) << data;
            EXPECT_NE(data.find("fCrashBurnEnd1.2\n"), std::string::npos) << data;
        }
        cssPlanet* loaded = pStandingPlanet(model);
        ASSERT_TRUE(bLoadBodyRecord(loaded, data, compact)) << data;
        EXPECT_EQ(loaded->iMoonId, 2);
        EXPECT_STREQ(loaded->acSpecialName, "New Eden");
        EXPECT_EQ(loaded->iGlowTextureIndex[1], 14);
        EXPECT_EQ(loaded->fCrashBurnEnd, 1.2f);
        EXPECT_EQ(loaded->TranslationVector.z, 7.0f);
        EXPECT_EQ(loaded->iTeamId, -1);
        // Loading leaves the team at -1 although the saved planet had 4. The team is copied by
        // hand so that the two planets agree before their records are compared byte for byte.
        loaded->iTeamId = planet->iTeamId;
        EXPECT_EQ(sBodyRecord(loaded, compact), data);
    }
}

TEST(Planet, LooksFollowTheRaceKeyAndTheModelName) {
    WorldHarness world(2);
    world.players[0].iRaceId = 0;
    world.players[1].iRaceId = 1;
    const cssBodyModel plan = SkyPlanetModel("plan02"), moon = SkyPlanetModel("Moon1"), other = SkyPlanetModel("ROCK");
    // The letter case of the name does not matter: "plan02" and "Moon1" both count as standard
    // models, "ROCK" does not. Key 9 belongs to neither player's race, yet the planet keeps it and
    // gets the same looks as with key -1.
    struct Case {
        const cssBodyModel* model;
        int key;
        int surface0, material, standard;
    } cases[] = {{&plan, -1, 0, 1, 1}, {&moon, 0, 4, 0, 1}, {&other, 1, 0, 1, 0}, {&plan, 9, 0, 1, 1}};
    for (const Case& c : cases) {
        cssPlanet* p = pStandingPlanet(*c.model, c.key);
        SCOPED_TRACE(c.model->name + " key " + std::to_string(c.key));
        EXPECT_EQ(p->iSurfaceTextureIndex[0], c.surface0);
        EXPECT_EQ(p->iCloudMaterial, c.material);
        EXPECT_EQ(p->iAtmosphereMaterial, c.material);
        EXPECT_EQ(p->bIsStandardModel, c.standard);
        EXPECT_EQ(p->iRaceId, c.key);
        // Holds even for keys 0 and 1, which are the players' races: a race key does not make a
        // planet owned.
        EXPECT_EQ(p->iOwner, -1);
        EXPECT_EQ(p->iTeamId, -1);
    }
}

TEST(Planet, CrashBurnPullsInPowersDownAndDestroysWithinItsRadii) {
    TestUnitType shipType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel hull;
    hull.name = "hull";
    hull.fRadius = 20.0f;
    const cssBodyModel model = SkyPlanetModel();
    // With a planet radius of 1000 and a ship radius of 20, begin 3 reaches 3 * 1000 + 20 = 3020
    // and end 1.2 reaches 1220. So 2000 is pulled, 1210 is destroyed as well and 3030 is left
    // alone. With zeros both limits shrink to 20, which catches 15 but not 1010.
    struct Case {
        const char* name;
        float begin, end, speed;
        float at;  // the ship's distance from the centre
        bool pulled, destroyed;
    } cases[] = {
        // All 0: only a body whose centre lies within its own radius of the
        // planet's centre is caught, and then destroyed.
        {"default values, beyond the ship's radius from the centre", 0, 0, 0, 1010.0f, false, false},
        {"default values, within the ship's radius of the centre", 0, 0, 0, 15.0f, true, true},
        {"two radii out, burning from three", 3.0f, 1.2f, 5.0f, 2000.0f, true, false},
        {"past the end radius", 3.0f, 1.2f, 5.0f, 1210.0f, true, true},
        {"beyond the begin radius", 3.0f, 1.2f, 5.0f, 3030.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A world for each case, so that no ship or planet of an earlier case takes part.
        WorldHarness world(1);
        cssPlanet* planet = pStandingPlanet(model);
        // The burn's limits are multiples of this radius, so it is fixed here, as is the ship's
        // below, to keep the table's distances exact.
        planet->fRadiusMax = 1000.0f;
        planet->fCrashBurnBegin = c.begin;
        planet->fCrashBurnEnd = c.end;
        planet->fCrashBurnSpeed = c.speed;
        cssShip* ship = world.pAddShip(&hull, &shipType.type, 0, D3DVECTOR(c.at, 0, 0), D3DVECTOR(c.at, 0, 1));
        ship->fRadiusMax = 20.0f;
        // The ship starts with a sideways speed and a non-zero acceleration, so the pull has to
        // replace the one and clear the other to pass.
        ship->rTranslationSpeed = D3DVECTOR(0, 0, 1);
        ship->rTranslationAccel = D3DVECTOR(1, 1, 1);
        PlanetMeets met(planet, ship);
        planet->vCrashBurn();
        planet->vClearProximities();
        EXPECT_EQ(ship->bDestroyed != 0, c.destroyed);
        if (!c.pulled) {
            EXPECT_EQ(ship->iMagma, 0);
            EXPECT_EQ(ship->rTranslationSpeed.x, 0.0f);
            continue;
        }
        EXPECT_EQ(ship->iMagma, 1);
        // The ship lies on the positive x side of a planet at the origin, so inwards is negative
        // x: speed 5 gives -5. For the zero speed, -0 compares equal to 0.
        EXPECT_EQ(ship->rTranslationSpeed.x, -c.speed);
        EXPECT_EQ(ship->rTranslationAccel.y, 0.0f);
        if (c.destroyed) continue;
        EXPECT_LT(ship->fPowerRate, 0.0f);
        const cssMission* reach = ship->prFindMission(MISSION_REACH);
        ASSERT_NE(reach, nullptr);
        // A second update keeps the one mission.
        const int missions = ship->iMissionCount();
        // The meeting is recorded afresh, as the list was cleared after the first update. iMagma
        // then counts up to 2, while the mission must not be stacked.
        PlanetMeets again(planet, ship);
        planet->vCrashBurn();
        planet->vClearProximities();
        EXPECT_EQ(ship->iMissionCount(), missions);
        EXPECT_EQ(ship->iMagma, 2);
    }
}

TEST(Planet, ABodyAtTheVeryCentreIsPassedOverAndOtherKindsAreLeftAlone) {
    WorldHarness world(1);
    TestUnitType shipType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 2.0f, 1.0f, 10.0f};
    cssBodyModel hull;
    hull.name = "hull";
    hull.fRadius = 20.0f;
    const cssBodyModel model = SkyPlanetModel();
    cssPlanet* planet = pStandingPlanet(model);
    planet->fRadiusMax = 1000.0f;
    planet->fCrashBurnEnd = 1.0f;
    cssShip* ship = world.pAddShip(&hull, &shipType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    // At distance 0 the ship is inside both limits (20 and 1020), but a zero offset has no
    // direction to pull along. Compare the ship at 15 in the crash burn cases, which is destroyed.
    PlanetMeets centre(planet, ship);
    planet->vCrashBurn();
    EXPECT_FALSE(ship->bDestroyed);
    cssBody* rock = world.pAddMarker(TRANSFORMTYPE_ASTEROID, 10.0f, D3DVECTOR(500, 0, 0));
    PlanetMeets near(planet, rock);
    planet->vCrashBurn();
    planet->vClearProximities();
    EXPECT_FALSE(rock->bDestroyed);
}

TEST(Planet, IsFoundByItsKeyAliveAndNeverAsAMoon) {
    WorldHarness world(1);
    const cssBodyModel model = SkyPlanetModel();
    cssPlanet* moon = pStandingPlanet(model, 2, D3DVECTOR(5000, 0, 0));
    // Moon ids start at 0, so a planet has to be told by -1 and not by a zero id. This moon shares
    // key 2 with the planet made after it.
    moon->iMoonId = 0;
    EXPECT_EQ(prFindPlanet(2), nullptr);
    cssPlanet* first = pStandingPlanet(model, 2);
    cssPlanet* other = pStandingPlanet(model, 3, D3DVECTOR(-9000, 0, 0));
    EXPECT_EQ(prFindPlanet(2), first);
    EXPECT_EQ(prFindPlanet(3), other);
    EXPECT_EQ(prFindPlanet(-1), nullptr);
    first->bDestroy(0);
    // The destroyed planet is skipped, and the moon with the same key, still alive, does not take
    // its place.
    EXPECT_EQ(prFindPlanet(2), nullptr);
}

TEST(Planet, TheAtmosphereFadesInOverSixteenRadii) {
    // The fade is 1 - (distance - R) / (16 R). With R = 1000, 9000 gives 1 - 8000 / 16000 = 0.5,
    // and 500, below the surface, gives 1.03125 before the cap.
    struct Case {
        float distance, maximum, expected;
    } cases[] = {{17001.0f, 1.0f, 0.0f}, {17000.0f, 1.0f, 0.0f}, {9000.0f, 1.0f, 0.5f},
                 {1000.0f, 1.0f, 1.0f},  {1000.0f, 0.7f, 0.7f},  {500.0f, 1.0f, 1.03125f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(fAtmosphereIntensity(c.distance, 1000.0f, c.maximum), std::fmin(c.expected, c.maximum))
            << c.distance;
    // A radius of 0 would make the fade's divisor 0; the answer must be a plain 0 instead.
    EXPECT_EQ(fAtmosphereIntensity(10.0f, 0.0f, 1.0f), 0.0f);
}

TEST(Planet, TheMoonStopsWithItsSwitchWhileTheFirstPlanetGoesOn) {
    WorldHarness world(1);
    // The switch is chosen by class serial, so the first planet made has to get 0 and the second
    // 1. The second one's iMoonId stays -1 and plays no part.
    cssPlanet::iPlanetCounter = 0;
    BodiesSettings& s = g_Settings.Bodies;
    // The settings are global; the old values are kept to be put back at the end.
    const int saved[2] = {s.flag_home_planet1, s.flag_home_planet2};
    s.flag_home_planet1 = 1, s.flag_home_planet2 = 0;
    const cssBodyModel model = SkyPlanetModel();
    cssPlanet* first = pStandingPlanet(model);
    cssPlanet* moon = pStandingPlanet(model, -1, D3DVECTOR(0, 0, 5000));
    ASSERT_EQ(moon->iClassSerial, 1);
    for (int i = 0; i < 3; ++i) {
        first->vUpdate(1.0f, nullptr);
        moon->vUpdate(1.0f, nullptr);
    }
    // Three updates of a tenth of a degree each, about 0.00524 radians.
    EXPECT_FLOAT_EQ(first->fCloudsAngle, 3.0f * 0.0017453292f);
    EXPECT_EQ(moon->fCloudsAngle, 0.0f);
    s.flag_home_planet1 = saved[0], s.flag_home_planet2 = saved[1];
}

TEST(Planet, AnOrbitingPlanetCirclesItsCentre) {
    WorldHarness world(1);
    // The centre stands away from the origin, so an orbit wrongly taken about the origin would
    // miss the distance check by far more than its tolerance of 1.
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 500.0f, D3DVECTOR(100, 0, 0));
    const cssBodyModel model = SkyPlanetModel();
    // The orbit's angular speed (0.01) and the planet's own spin (0.02) differ, so the rotation
    // check below would notice the two being swapped.
    auto* planet = new cssPlanet(&model, nullptr, -1, sun, D3DVECTOR(0, 0, 0), 20000.0f, D3DVECTOR(0, 0.01f, 0),
                                 D3DVECTOR(0, 0.02f, 0));
    // Stops the test here when there is no mission, since the next line reads through the pointer
    // to the first one.
    ASSERT_GT(planet->iMissionCount(), 0);
    EXPECT_EQ(planet->pGetMission(0)->iType, MISSION_ORBIT_POSsnap_FACEno);
    EXPECT_EQ(planet->rRotationSpeed.y, 0.02f);
    for (int i = 0; i < 20; ++i) world.vTick();
    const D3DVECTOR d = planet->TranslationVector - sun->TranslationVector;
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 20000.0f, 1.0f);
}
