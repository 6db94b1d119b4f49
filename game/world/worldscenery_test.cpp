// The scenery of a world: the star fields and their seeds, the fogs, dusts,
// suns and planets, the look-ups of the live sun, a planet and a moon, the
// starting satellites, and the removal of one kind.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/bodies/envbodies.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/planets.h"
#include "game/bodies/satellite.h"
#include "game/bodies/starfield.h"
#include "game/bodies/testing/unittypelist.h"
#include "game/foundation/random.h"
#include "game/players/player.h"
#include "game/players/playertable.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/sceneryfixture.h"
#include "game/world/testing/worldharness.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldscenery.h"

namespace {

// A test world (no scenery of its own) and the scenery classes; what a test
// made goes with the world.
class Scenery : public ::testing::Test {
protected:
    WorldHarness world{2};
    SceneryFixture scenery;
    int32_t savedRandom = iGetRandomSeed();

    ~Scenery() override {
        while (!OrbitGroup::List().empty()) {
            OrbitGroup* group = OrbitGroup::List().front();
            group->vClear();
            delete group;
        }
        world.vClear();
        vSetRandomSeed(savedRandom);
    }
    template <class T>
    static int iLive(const std::vector<T*>& list) {
        int n = 0;
        for (const T* b : list) n += b && !b->bDestroyed;
        return n;
    }
};

// The star fields: as many as "iStarFieldNum", all with the seed, the first
// made the current one, and the stream seeded with the seed before their
// orientations are drawn; with no stars or no fields nothing is made and the
// stream is not touched.
TEST_F(Scenery, TheStarFieldsTakeTheSeedAndTheFirstIsCurrent) {
    struct Case {
        int fields, stars;
        int made;
    };
    for (const Case c : {Case{3, 100, 3}, Case{1, 100, 1}, Case{1, 0, 0}, Case{0, 100, 0}, Case{-2, 100, 0}}) {
        SCOPED_TRACE(std::to_string(c.fields) + " fields of " + std::to_string(c.stars));
        g_Settings.Bodies.iStarFieldNum = c.fields;
        g_Settings.Bodies.iStarNum = c.stars;
        vSetRandomSeed(5);
        vCreateStarfield(77);
        ASSERT_EQ(iLive(cssStarField3D::StarFieldList()), c.made);
        if (c.made == 0) {
            EXPECT_EQ(iGetRandomSeed(), 5) << "no draw and no seed";
            EXPECT_EQ(World_pCurrentStarfield(), nullptr);
            continue;
        }
        for (const cssStarField3D* f : cssStarField3D::StarFieldList()) {
            EXPECT_EQ(f->iRand, 77);
            EXPECT_EQ(f->iStarNum, c.stars);
        }
        ASSERT_NE(World_pCurrentStarfield(), nullptr);
        EXPECT_EQ(World_pCurrentStarfield()->iClassSerial, 0);
        // Three draws of each field's orientation after the seed.
        vSetRandomSeed(77);
        for (int k = 0; k < 3 * c.made; ++k) iRandom();
        const int32_t expected = iGetRandomSeed();
        vCreateStarfield(77);
        EXPECT_EQ(iGetRandomSeed(), expected);
        vRemoveStarfields();
        EXPECT_EQ(iLive(cssStarField3D::StarFieldList()), 0);
        EXPECT_EQ(World_pCurrentStarfield(), nullptr);
    }
}

// A definition's load lets go of the scene's current star field, so the
// star fields a load places start afresh: the field of the first stays a body
// of its world but is no longer the scene's, and the next one made is.
TEST_F(Scenery, ALoadLetsGoOfTheScenesCurrentStarField) {
    g_Settings.Bodies.iStarFieldNum = 1;
    g_Settings.Bodies.iStarNum = 10;
    vCreateStarfield(3);
    cssStarField3D* first = World_pCurrentStarfield();
    ASSERT_NE(first, nullptr);
    World_vClearSceneryPlacements();
    EXPECT_EQ(World_pCurrentStarfield(), nullptr);
    EXPECT_FALSE(first->bDestroyed);
    vCreateStarfield(4);
    ASSERT_NE(World_pCurrentStarfield(), nullptr);
    EXPECT_NE(World_pCurrentStarfield(), first);
    EXPECT_EQ(World_pCurrentStarfield()->iRand, 4);
}

// A seed of -1 is one draw of the stream, taken before the stream is seeded.
TEST_F(Scenery, ASeedOfMinusOneIsOneDrawOfTheStream) {
    vSetRandomSeed(1234);
    const int drawn = iRandom();
    vSetRandomSeed(1234);
    vCreateStarfield(-1);
    ASSERT_EQ(iLive(cssStarField3D::StarFieldList()), 1);
    EXPECT_EQ(cssStarField3D::StarFieldList().front()->iRand, drawn);
}

// In scenario edit mode the default scenery makes nothing and draws nothing.
TEST_F(Scenery, EditModeBuildsNoScenery) {
    const int editMode = std::exchange(g_Settings.Scenario.flag_scenario_edit_mode, 1);
    vSetRandomSeed(99);
    vBuildScenery();
    g_Settings.Scenario.flag_scenario_edit_mode = editMode;
    EXPECT_EQ(iLive(cssSun::SunList()), 0);
    EXPECT_EQ(iLive(cssStarField3D::StarFieldList()), 0);
    EXPECT_EQ(iLive(cssFog::FogList()), 0);
    EXPECT_EQ(iLive(cssPlanet::PlanetList()), 0);
    EXPECT_TRUE(OrbitGroup::List().empty());
    EXPECT_EQ(iGetRandomSeed(), 99);
}

// The dust clouds: one for each flag set, of the dust class of its place;
// the fogs: one per fog class.
TEST_F(Scenery, DustAndFogTakeTheirClasses) {
    vAddDust(false, false, true, -1, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(iLive(cssDust::DustList()), 1);
    EXPECT_EQ(cssDust::DustList().front()->model.name, "DUST2");
    vRemoveDust();
    EXPECT_EQ(iLive(cssDust::DustList()), 0);
    vAddDust(true, false, true, -1, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(iLive(cssDust::DustList()), 2);
    vAddFog(D3DVECTOR(0, 0, 0), 1);
    ASSERT_EQ(iLive(cssFog::FogList()), 2);
    for (const cssFog* fog : cssFog::FogList()) EXPECT_EQ(fog->bViewAttached, 1);
    vRemoveFogs();
    EXPECT_EQ(iLive(cssFog::FogList()), 0);
}

// The live sun is the first sun of the list not destroyed, even when a
// destroyed one stands first; without a live sun no default planet is made.
TEST_F(Scenery, ADestroyedSunIsPassedOver) {
    cssSun* older = prAddSun(D3DVECTOR(0, 0, 0));
    cssSun* newer = prAddSun(D3DVECTOR(100, 0, 0));
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    ASSERT_EQ(cssSun::SunList().front(), newer);
    EXPECT_EQ(prGetFirstLiveSun(), newer);
    newer->bDestroy(false);
    EXPECT_EQ(prGetFirstLiveSun(), older);
    older->bDestroy(false);
    EXPECT_EQ(prGetFirstLiveSun(), nullptr);
    vCreateDefaultPlanets(true, true);
    EXPECT_EQ(iLive(cssPlanet::PlanetList()), 0);
    vRemoveSuns();
    EXPECT_TRUE(cssSun::SunList().empty());
}

// A planet is found by its key and never as a moon; a moon by key and index,
// and index -1 finds the planet itself.
TEST_F(Scenery, PlanetsAndMoonsAreFoundByKeyAndIndex) {
    prAddSun(D3DVECTOR(0, 0, 0));
    vCreateDefaultPlanets(false, true);
    ASSERT_EQ(iLive(cssPlanet::PlanetList()), 1);
    cssPlanet* planet = cssPlanet::PlanetList().front();
    EXPECT_EQ(planet->model.name, "PLAN2");
    EXPECT_EQ(planet->iRaceId, 1);
    cssBodyModel moonModel;
    const D3DVECTOR zero(0, 0, 0);
    auto* moon = new cssPlanet(&moonModel, nullptr, 1, planet, zero, 5000.0f, zero, zero);
    moon->iMoonId = 0;
    ASSERT_EQ(cssPlanet::PlanetList().front(), moon) << "the moon stands first";
    EXPECT_EQ(prFindPlanet(1), planet);
    EXPECT_EQ(prFindMoon(1, -1), planet);
    EXPECT_EQ(prFindMoon(1, 0), moon);
    EXPECT_EQ(prFindMoon(1, 1), nullptr);
    EXPECT_EQ(prFindPlanet(0), nullptr);
    planet->bDestroy(false);
    EXPECT_EQ(prFindPlanet(1), nullptr);
    EXPECT_EQ(prFindMoon(1, -1), nullptr);
}

// The starting satellites: a space port of each player's race (the first of
// type number 32 whose first special value is 0) circling the player's
// default body, owned by no one and none of the player's units, the
// player's current body. Without a suitable type or a default body nothing
// is made and the current body stays.
TEST_F(Scenery, TheStartingSatellitesCircleTheDefaultBodies) {
    prAddSun(D3DVECTOR(0, 0, 0));
    vCreateDefaultPlanets(true, true);
    ASSERT_NE(aprPlayers[0], nullptr);
    ASSERT_NE(aprPlayers[1], nullptr);
    aprPlayers[0]->vSetDefaultBody(prFindPlanet(0));
    aprPlayers[1]->vSetDefaultBody(prFindPlanet(1));
    vPlaceStartingSatellites(true, true);
    // The orbit places them with the first step.
    world.vTick();
    const TestUnitType* ports[2] = {&scenery.port0, &scenery.port1};
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        auto* satellite = dynamic_cast<cssSatellite*>(aprPlayers[p]->prGetCurrentBody());
        ASSERT_NE(satellite, nullptr);
        EXPECT_EQ(satellite->pUnitType, &ports[p]->type);
        EXPECT_EQ(satellite->iOwner, -1);
        EXPECT_EQ(satellite->iSpaceportId, p);
        EXPECT_FALSE(aprPlayers[p]->bHoldsBody(satellite));
        const cssBodyTransform* home = aprPlayers[p]->prGetDefaultBody();
        EXPECT_NEAR(Magnitude(satellite->TranslationVector - home->TranslationVector), 18000.0f, 1.0f);
    }
    EXPECT_EQ(iLive(cssSatellite::Satellites()), 2);

    // No default body for player 1, no space port of race 1 for player 2.
    aprPlayers[0]->vSetCurrentBody(nullptr);
    aprPlayers[1]->vSetCurrentBody(nullptr);
    aprPlayers[0]->vSetDefaultBody(nullptr);
    for (cssPlanet* p : cssPlanet::PlanetList()) p->bDestroy(false);
    aprPlayers[0]->vSetDefaultBody(nullptr);
    UnitTypeListScope noPorts(1, {});
    vPlaceStartingSatellites(true, true);
    EXPECT_EQ(aprPlayers[0]->prGetCurrentBody(), nullptr);
    EXPECT_EQ(aprPlayers[1]->prGetCurrentBody(), nullptr);
    EXPECT_EQ(iLive(cssSatellite::Satellites()), 2);
}

// The default scenery: the field circles the sun with the settings' block,
// and its mist ring is the mist class of the block's id, scaled to the
// field and turned into its plane.
TEST_F(Scenery, TheDefaultFieldCirclesTheSunWithItsMist) {
    vBuildScenery();
    ASSERT_EQ(OrbitGroup::List().size(), 1u);
    const OrbitGroup& field = *OrbitGroup::List().front();
    EXPECT_STREQ(field.Name, "Default");
    EXPECT_EQ(field.prCentre.pGet(), prGetFirstLiveSun());
    ASSERT_NE(field.Params, nullptr);
    EXPECT_EQ(field.Params->ast_rand_seed, 4242) << "the kept seed";
    EXPECT_EQ(field.asteroids.size(), 24u);
    const auto* mist = dynamic_cast<const cssMist*>(field.prMist.pGet());
    ASSERT_NE(mist, nullptr);
    EXPECT_EQ(mist->model.name, "ARNG");
    EXPECT_EQ(mist->pUnitType, nullptr);
    EXPECT_FLOAT_EQ(mist->RotationVector.x, 1.5707964f);
    EXPECT_EQ(iLive(cssPlanet::PlanetList()), 2);

    // Without a mist ring asked for, none.
    g_Settings.Bodies.pDefaultAsteroidField->ast_mist = -1;
    while (!OrbitGroup::List().empty()) {
        OrbitGroup* group = OrbitGroup::List().front();
        group->vClear();
        delete group;
    }
    vBuildScenery();
    ASSERT_FALSE(OrbitGroup::List().empty());
    EXPECT_EQ(OrbitGroup::List().front()->prMist.pGet(), nullptr);
}

}  // namespace
