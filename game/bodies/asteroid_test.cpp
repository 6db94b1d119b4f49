#include "game/bodies/asteroid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "game/bodies/bodyplayers.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/ship.h"
#include "game/bodies/servers.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/random.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/collisions.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/missionservices.h"
#include "game/world/testing/worldharness.h"

namespace {

// A world with the table of asteroid models; the groups the test made and
// the counters are left as they were found.
class Asteroids : public ::testing::Test {
protected:
    int32_t iGroupCounter = OrbitGroup::s_iCounter;
    std::vector<OrbitGroup*> before = OrbitGroup::List();
    AsteroidModelTable table;
    WorldHarness world{2, 7};
    ~Asteroids() override {
        world.vClear();
        vClearGroupsSince(before);
        OrbitGroup::s_iCounter = iGroupCounter;
        cssAsteroid::iAsteroidCounter = 0;
        cssAsteroid::vResetTrackState();
    }

    // A group with a box field's block.
    OrbitGroup* pBoxGroup(const D3DVECTOR& lo, const D3DVECTOR& hi) {
        auto* g = new OrbitGroup();
        g->Params = std::make_unique<OrbitParams>();
        OrbitParams& p = *g->Params;
        p.ast_minx = lo.x, p.ast_miny = lo.y, p.ast_minz = lo.z;
        p.ast_maxx = hi.x, p.ast_maxy = hi.y, p.ast_maxz = hi.z;
        p.ast_size_range_min = 0.5f, p.ast_size_range_max = 1.0f;
        p.ast_rot_x = p.ast_rot_y = p.ast_rot_z = 1.0f;
        return g;
    }

    // n field asteroids of plain rows; those that found a place.
    std::vector<cssAsteroid*> Field(OrbitGroup* g, int n) {
        std::vector<cssAsteroid*> made;
        for (int i = 0; i < n; ++i) {
            auto* a = new cssAsteroid(table.pRow(i % 4), nullptr, g->Params.get(), g);
            if (!a->bDestroyed) made.push_back(a);
        }
        return made;
    }
};

// What a model row makes of a rock.
TEST_F(Asteroids, TheRowOfTheModelDecidesClassArtifactAndOwner) {
    struct Case {
        int row;
        int asteroidClass, artifactType, owner;
    } cases[] = {
        {0, 0, -1, -1},  {3, 0, -1, -1},  {5, 1, 2, -1},  {9, 1, 3, -1},  {14, 3, -1, 0}, {17, 3, -1, 1},
        {22, 4, -1, 0},  {40, 4, -1, 1},  {54, 0, -1, -1}, {60, 0, -1, -1}, {66, 2, -1, -1}, {70, 2, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto* a = new cssAsteroid(table.pRow(c.row), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        EXPECT_EQ(a->iTransformType, TRANSFORMTYPE_ASTEROID);
        EXPECT_EQ(a->iAsteroidClass, c.asteroidClass);
        EXPECT_EQ(a->iArtifactType, c.artifactType);
        EXPECT_EQ(a->iOwner, c.owner);
        if (c.asteroidClass == 1)
            EXPECT_TRUE(a->iArtifactIndex >= 0 && a->iArtifactIndex <= 8);
        else
            EXPECT_EQ(a->iArtifactIndex, -1);
    }
    // A model no row holds is a plain rock.
    cssBodyModel stray;
    stray.name = "pebble";
    auto* a = new cssAsteroid(&stray, nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    EXPECT_EQ(a->iAsteroidClass, 0);
    int place = 0;
    EXPECT_EQ(pFindModelGroup(&stray, &place), nullptr);
    EXPECT_EQ(place, -1);
    const int* code = pFindModelGroup(table.pRow(22), &place);
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(*code, 7);
    EXPECT_EQ(place, 2);
}

// A box field: every rock inside the ellipsoid the box holds, no two
// collidable bodies overlapping; an overcrowded box gives fewer rocks.
TEST_F(Asteroids, ABoxFieldKeepsInsideItsEllipsoidWithoutOverlaps) {
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 300.0f, D3DVECTOR(0, 0, 0));
    planet->IsCollidable = 1;
    OrbitGroup* g = pBoxGroup(D3DVECTOR(-4000, -1000, -3000), D3DVECTOR(4000, 1000, 3000));
    const std::vector<cssAsteroid*> rocks = Field(g, 200);
    EXPECT_EQ(rocks.size(), 200u);
    EXPECT_EQ(g->asteroids.size(), rocks.size());
    for (size_t i = 0; i < rocks.size(); ++i) {
        const D3DVECTOR p = rocks[i]->TranslationVector;
        const float e = (p.x / 4000) * (p.x / 4000) + (p.y / 1000) * (p.y / 1000) + (p.z / 3000) * (p.z / 3000);
        EXPECT_LE(e, 1.0f + 1e-5f) << i;
        EXPECT_EQ(rocks[i]->iOrbitGroupId, g->iId);
        const float toPlanet = Magnitude(p - planet->TranslationVector);
        EXPECT_GE(toPlanet, planet->fRadiusMax + rocks[i]->fRadiusMax) << i;
        for (size_t k = 0; k < i; ++k) {
            const float d = Magnitude(p - rocks[k]->TranslationVector);
            EXPECT_GE(d, rocks[i]->fRadiusMax + rocks[k]->fRadiusMax) << i << " and " << k;
        }
    }

    OrbitGroup* small = pBoxGroup(D3DVECTOR(9900, -100, -100), D3DVECTOR(10100, 100, 100));
    const std::vector<cssAsteroid*> crowded = Field(small, 30);
    EXPECT_LT(crowded.size(), 30u);
    EXPECT_GE(crowded.size(), 1u);
    EXPECT_EQ(small->asteroids.size(), crowded.size());
}

// A string field lies along the string from its start to its end.
TEST_F(Asteroids, AStringFieldLiesAlongItsString) {
    OrbitGroup* g = pBoxGroup(D3DVECTOR(-50, -50, 0), D3DVECTOR(50, 50, 20000));
    OrbitParams& p = *g->Params;
    p.iStringMode = 1;
    p.afStringStart[0] = 1000, p.afStringStart[1] = 0, p.afStringStart[2] = 0;
    p.afStringEnd[0] = 21000, p.afStringEnd[1] = 0, p.afStringEnd[2] = 0;
    const std::vector<cssAsteroid*> rocks = Field(g, 40);
    ASSERT_FALSE(rocks.empty());
    for (const cssAsteroid* a : rocks) {
        const D3DVECTOR at = a->TranslationVector;
        EXPECT_GE(at.x, 1000.0f);
        EXPECT_LE(at.x, 21000.0f);
        EXPECT_LE(std::fabs(at.y), 50.0f);
        EXPECT_LE(std::fabs(at.z), 50.0f);
    }
}

// Tracks about a centre: the radius grows after the first rock of every
// track but the very first, the group's orbit range follows, and making
// the same field again in one process gives the same places.
TEST_F(Asteroids, ATrackFieldGrowsTrackByTrackAndRepeatsItself) {
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 500.0f, D3DVECTOR(100, 0, 0));
    auto make = [&](std::vector<D3DVECTOR>& places, std::vector<float>& radii) {
        cssAsteroid::iAsteroidCounter = 0;
        vSetRandomSeed(1234);
        OrbitGroup* g = MakeTrackField(planet, 3, 2000.0f, 2.0f);
        OrbitParams& p = *g->Params;
        p.ast_track_dist = 100.0f;
        p.ast_size_range_min = p.ast_size_range_max = 1.0f;
        for (int i = 0; i < 9; ++i) {
            radii.push_back(p.fCurrentOrbit);
            auto* a = new cssAsteroid(table.pRow(0), nullptr, g->Params.get(), g);
            ASSERT_FALSE(a->bDestroyed);
            ASSERT_NE(a->pGetMission(0), nullptr);
            EXPECT_EQ(a->pGetMission(0)->iType, MISSION_ORBIT_POSsnap_FACEno);
        }
        radii.push_back(p.fCurrentOrbit);
        EXPECT_EQ(g->fMinOrbit, 2000.0f);
        for (int t = 0; t < 3; ++t) world.vTick();
        for (const cssBodyTransform* a : g->asteroids) places.push_back(a->TranslationVector);
        EXPECT_GT(g->fMaxOrbit, 2000.0f);
    };
    std::vector<D3DVECTOR> first, second;
    std::vector<float> radii, again;
    make(first, radii);
    // Rock 0 starts the first track without widening it; rocks 3 and 6
    // open the next tracks, each 2 x 40 + 100 further out.
    const float expected[] = {2000, 2000, 2000, 2000, 2180, 2180, 2180, 2360, 2360, 2360};
    ASSERT_EQ(radii.size(), std::size(expected));
    for (size_t i = 0; i < radii.size(); ++i) EXPECT_FLOAT_EQ(radii[i], expected[i]) << i;
    make(second, again);
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].x, second[i].x) << i;
        EXPECT_EQ(first[i].z, second[i].z) << i;
        // On its orbit about the planet.
        EXPECT_GT(Magnitude(first[i] - planet->TranslationVector), 1900.0f) << i;
    }
}

// Around a centre that does not move, a field that does not turn is placed
// once and left free.
TEST_F(Asteroids, AStillFieldAboutAStillCentreIsLeftFree) {
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 500.0f, D3DVECTOR(0, 0, 0));
    auto* g = new OrbitGroup();
    g->Params = std::make_unique<OrbitParams>();
    g->Params->ast_per_track_min = g->Params->ast_per_track_max = 4;
    g->Params->fCurrentOrbit = 3000.0f;
    g->prCentre.vSet(planet);
    for (int i = 0; i < 4; ++i) {
        auto* a = new cssAsteroid(table.pRow(1), nullptr, g->Params.get(), g);
        ASSERT_NE(a->pGetMission(0), nullptr);
        EXPECT_EQ(a->pGetMission(0)->iType, MISSION_FREE);
        EXPECT_NEAR(Magnitude(a->TranslationVector), 3000.0f, 1.0f);
    }
}

// The record: values only, read back whole in both forms; a rock with
// something on it keeps only the strongest part of its spin.
TEST_F(Asteroids, TheRecordComesBackInBothForms) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        auto* g = pBoxGroup(D3DVECTOR(-1000, -1000, -1000), D3DVECTOR(1000, 1000, 1000));
        auto* mine = new cssAsteroid(table.pRow(14), nullptr, D3DVECTOR(10, 20, 30), D3DVECTOR(0.5f, 0, 0), nullptr, g);
        mine->rRotationSpeed = D3DVECTOR(0.001f, 0.002f, 0.003f);
        cssStream out(1 << 16);
        out.bOpen(compact ? STREAM_COMPACT : 0, nullptr, STREAM_SEPARATORS);
        mine->vDump(out);
        const std::string data = sStreamWritten(out);
        if (!compact) {
            // No labels: the version and the four values open the record.
            EXPECT_EQ(data.substr(0, 2), "2\n") << data.substr(0, 40);
            EXPECT_EQ(data.find("iOrbitGroupId"), std::string::npos);
        }
        auto* back = new cssAsteroid(table.pRow(0), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        cssStream in(16);
        in.bOpenBuffer(compact ? STREAM_COMPACT : 0, data.data(), data.size(), STREAM_SEPARATORS);
        back->vLoad(in);
        ASSERT_FALSE(in.bFailed());
        EXPECT_EQ(back->iAsteroidClass, cssAsteroid::MINE);
        EXPECT_EQ(back->iOrbitGroupId, g->iId);
        EXPECT_EQ(back->iOwner, 0);
        EXPECT_EQ(back->TranslationVector.y, 20.0f);
        EXPECT_EQ(back->rRotationSpeed.x, 0.0f);
        EXPECT_EQ(back->rRotationSpeed.y, 0.003f);
        EXPECT_EQ(back->rRotationSpeed.z, 0.0f);
        EXPECT_NE(std::find(g->asteroids.begin(), g->asteroids.end(), back), g->asteroids.end());
        mine->bDestroy(false);
        back->bDestroy(false);
        world.vClear();
    }
}

// A record with a class outside 0..4 is refused and changes nothing.
TEST_F(Asteroids, ARecordWithABadClassIsRefused) {
    auto* a = new cssAsteroid(table.pRow(0), nullptr, D3DVECTOR(1, 2, 3), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    cssStream out(1 << 16);
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    a->vDump(out);
    std::string data = sStreamWritten(out);
    // Version, group, artifact type, artifact index, then the class.
    size_t at = 0;
    for (int line = 0; line < 4; ++line) at = data.find('\n', at) + 1;
    data.replace(at, data.find('\n', at) - at, "7");
    auto* b = new cssAsteroid(table.pRow(0), nullptr, D3DVECTOR(5, 5, 5), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    cssStream in(16);
    in.bOpenBuffer(0, data.data(), data.size(), STREAM_SEPARATORS);
    b->vLoad(in);
    EXPECT_TRUE(in.bFailed());
    EXPECT_EQ(b->iAsteroidClass, 0);
    EXPECT_EQ(b->TranslationVector.x, 5.0f);
}

// The last rock of a group without clusters takes the group with it.
TEST_F(Asteroids, TheLastRockOfAGroupEndsTheGroup) {
    OrbitGroup* g = pBoxGroup(D3DVECTOR(-2000, -2000, -2000), D3DVECTOR(2000, 2000, 2000));
    const int32_t id = g->iId;
    const std::vector<cssAsteroid*> rocks = Field(g, 3);
    ASSERT_EQ(rocks.size(), 3u);
    rocks[0]->bDestroy(false);
    rocks[1]->bDestroy(false);
    world.vTick();
    EXPECT_EQ(pFindOrbitGroup(id), g);
    EXPECT_EQ(g->asteroids.size(), 1u);
    rocks[2]->bDestroy(false);
    world.vTick();
    EXPECT_EQ(pFindOrbitGroup(id), nullptr);
}

// A field made from the settings' default field takes its keys' values and
// the block's own defaults for the rest.
TEST(OrbitParamsFromSettings, TakesTheKeysAndKeepsTheBlocksDefaults) {
    AsteroidFieldSettings s;
    s.num_asteroid = 200;
    s.ast_plane_span = 0.25f;
    s.ast_per_track_max = 25;
    s.Resource_Max = 100000;
    s.ast_evenspread = 0;
    s.ast_mist = 2;
    const OrbitParams p = OrbitParams_FromSettings(s);
    EXPECT_EQ(p.num_asteroid, 200);
    EXPECT_EQ(p.ast_plane_span, 0.25f);
    EXPECT_EQ(p.ast_per_track_max, 25);
    EXPECT_EQ(p.Resource_Max, 100000);
    EXPECT_EQ(p.ast_evenspread, 0);
    EXPECT_EQ(p.ast_mist, 2);
    EXPECT_EQ(p.iCentreType, -1);
    EXPECT_EQ(p.iRandomize, 1);
    EXPECT_EQ(p.iSmoothRandom, 1);
    EXPECT_EQ(p.iCollisionable, 1);
    EXPECT_EQ(p.fDamageFactor, 1.0f);
    EXPECT_EQ(p.afVectors[0][0], 0.45f);
    const OrbitParams fresh;
    EXPECT_EQ(fresh.ast_evenspread, 1);
    EXPECT_EQ(fresh.ast_mist, -1);
}

}  // namespace

namespace {

// Mines and bases: the enemies that see one fully mark it scanned, its own
// side knows it from the start, and its end counts for its owner.
TEST_F(Asteroids, EnemiesThatSeeAMineMarkItScannedAndItsEndCountsForItsOwner) {
    auto* mine = new cssAsteroid(table.pRow(14), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    auto* glimpsed = new cssAsteroid(table.pRow(15), nullptr, D3DVECTOR(3000, 0, 0), D3DVECTOR(0, 0, 0), nullptr,
                                     nullptr);
    auto* rock = new cssAsteroid(table.pRow(0), nullptr, D3DVECTOR(6000, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    ASSERT_EQ(mine->iOwner, 0);
    EXPECT_EQ(mine->aiScanned[0], 1);
    EXPECT_EQ(mine->aiScanned[1], 0);
    mine->iFogowar = 3u << 2;      // team 1 knows it fully
    glimpsed->iFogowar = 1u << 2;  // team 1 has only a glimpse
    rock->iFogowar = 3u << 2;      // a plain rock is never marked
    for (cssAsteroid* a : {mine, glimpsed, rock}) a->vUpd(1.0f, nullptr);
    EXPECT_EQ(mine->aiScanned[1], 1);
    EXPECT_EQ(glimpsed->aiScanned[1], 0);
    EXPECT_EQ(rock->aiScanned[1], 0);

    const int before = Players_Statistics().iAsteroidBases(0);
    mine->bDestroy(false);
    rock->bDestroy(false);
    world.vTick();
    EXPECT_EQ(Players_Statistics().iAsteroidBases(0), before + 1);
}

// A moving rock pushes an idle ship out of its way, and no other.
TEST_F(Asteroids, AMovingRockPushesIdleShipsOutOfItsWay) {
    cssBodyModel shipModel;
    shipModel.name = "skiff";
    shipModel.fRadius = 10.0f;
    TestUnitType skiff(2, 75, 100.0f, 0.0f, 300.0f, 10.0f, 100.0f);
    struct Case {
        const char* name;
        D3DVECTOR rockSpeed;
        bool busy;  // the ship is on its way somewhere
        int push;   // the settings' switch
        bool pushed;
    } cases[] = {
        {"idle ship ahead", {10, 0, 0}, false, 1, true},
        {"busy ship", {10, 0, 0}, true, 1, false},
        {"rock moving away", {-10, 0, 0}, false, 1, false},
        {"switch off", {10, 0, 0}, false, 0, false},
    };
    const int push = g_Settings.Bodies.flag_asteroid_push;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_Settings.Bodies.flag_asteroid_push = c.push;
        auto* rock = new cssAsteroid(table.pRow(0), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        rock->bIsClickable = 1;
        rock->rTranslationSpeed = c.rockSpeed;
        cssShip* ship = world.pAddShip(&shipModel, &skiff.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(200, 0, 0));
        ASSERT_NE(ship->pComputer, nullptr);
        if (c.busy)
            ship->prGiveMission(MISSION_REACH, cssTargetArg::Point(D3DVECTOR(5000, 0, 0)),
                               cssTargetArg::Point(D3DVECTOR(5000, 0, 0)), {}, 1, 1);
        else
            ship->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
        ship->rTranslationSpeed = D3DVECTOR(0, 0, 0);
        stcContact contact;
        contact.prOther = ship;
        contact.fDist2 = 100.0f * 100.0f;
        rock->pContacts = &contact;
        const float r = rock->fRadiusMax + ship->fRadiusMax;
        const float k = contact.fDist2 / (r * r);
        rock->vUpd(1.0f, nullptr);
        rock->pContacts = nullptr;
        if (c.pushed) {
            EXPECT_NEAR(ship->rTranslationSpeed.x, 10.0f / k, 1e-4f);
            EXPECT_EQ(ship->rTranslationSpeed.y, 0.0f);
        } else {
            EXPECT_EQ(ship->rTranslationSpeed.x, 0.0f);
        }
        world.vClear();
    }
    g_Settings.Bodies.flag_asteroid_push = push;
}

// With "fast_asteroids" on, only a free rock (its own motion) and a rock on
// an orbit (the orbit step) take the short road. A rock on any other head
// mission runs its missions as with the setting off: a reach to where the
// rock already stands ends on the first tick and leaves it free, also for a
// free rock that was given the reach later without its queue being cleared.
TEST_F(Asteroids, FastAsteroidsLeaveAnyOtherHeadMissionToTheBodyUpdate) {
    const int fast = g_Settings.Bodies.fast_asteroids;
    const D3DVECTOR here(100, 0, 0);
    struct Case {
        const char* name;
        bool freeFirst;  // free for a few ticks before the reach is given
    } cases[] = {{"on a reach from the start", false}, {"free, then sent on a reach", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int on = 0; on < 2; ++on) {
            SCOPED_TRACE(on ? "fast asteroids on" : "fast asteroids off");
            g_Settings.Bodies.fast_asteroids = on;
            auto* rock = new cssAsteroid(table.pRow(0), nullptr, here, D3DVECTOR(0, 0, 0), nullptr, nullptr);
            if (c.freeFirst) {
                rock->prGiveMission(MISSION_FREE, {}, {}, {}, 1, 1);
                for (int t = 0; t < 3; ++t) rock->vUpd(1.0f, nullptr);
                rock->iRemoveMissionAt(0, true);
                rock->iAddMission(
                    prNewMission(MISSION_REACH, cssTargetArg::Point(here), cssTargetArg::Point(here), {}, rock));
            } else {
                rock->prGiveMission(MISSION_REACH, cssTargetArg::Point(here), cssTargetArg::Point(here), {}, 1, 0);
            }
            ASSERT_NE(rock->pGetMission(0), nullptr);
            ASSERT_EQ(rock->pGetMission(0)->iType, MISSION_REACH);
            rock->vUpd(1.0f, nullptr);
            ASSERT_NE(rock->pGetMission(0), nullptr);
            EXPECT_EQ(rock->pGetMission(0)->iType, MISSION_FREE);
            EXPECT_EQ(rock->TranslationVector.x, here.x);
            world.vClear();
        }
    }
    g_Settings.Bodies.fast_asteroids = fast;
}

// A group cleared while the editor has its block open leaves the block to
// the editor, without its centre; the clusters lose their contacts first.
TEST_F(Asteroids, ClearingTheGroupTheEditorHasOpenLeavesItsBlockToTheEditor) {
    OrbitGroup* g = pBoxGroup(D3DVECTOR(-2000, -2000, -2000), D3DVECTOR(2000, 2000, 2000));
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 300.0f, D3DVECTOR(0, 0, 9000));
    g->prCentre.vSet(planet);
    g->Params->iCentreType = TRANSFORMTYPE_PLANET;
    g->Params->iCentreId = 5;
    cssBody* cluster = world.pAddMarker(TRANSFORMTYPE_ASTEROIDCLUSTER, 50.0f, D3DVECTOR(0, 9000, 0));
    stcContact contact;
    contact.prOther = planet;
    cluster->pContacts = &contact;
    cluster->iContactCount = 1;
    g->clusters.push_back(cluster);
    OrbitParams* block = g->Params.get();
    struct Editing final : OrbitBlockEditing {
        const OrbitParams* pOpen = nullptr;
        const OrbitParams* pEditedBlock() override { return pOpen; }
    } editing;
    editing.pOpen = block;
    qel::Installed<OrbitBlockEditing>::Scope scope(&editing);
    g->vClear();
    delete g;
    EXPECT_EQ(cluster->pContacts, nullptr);
    EXPECT_EQ(cluster->iContactCount, -1);
    EXPECT_TRUE(cluster->bDestroyed);
    EXPECT_EQ(block->iCentreType, -1);
    EXPECT_EQ(block->ast_maxx, 2000.0f);
    delete block;
}

}  // namespace
