#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game/bodies/asteroid.h"
#include "game/bodies/bodies.h"
#include "game/bodies/bodyplayers.h"
#include "game/bodies/dockmanager.h"
#include "game/bodies/doors.h"
#include "game/bodies/orbitgroup.h"
#include "game/bodies/ship.h"
#include "game/bodies/testing/asteroidmodels.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/mine.h"
#include "game/bodies/zone.h"
#include "game/foundation/random.h"
#include "game/scene/motion/command.h"
#include "game/scene/motion/mission.h"
#include "game/scene/motion/order.h"
#include "game/world/testing/selection.h"
#include "game/world/testing/worldharness.h"

namespace {

class AsteroidBases : public ::testing::Test {
protected:
    int32_t iGroupCounter = OrbitGroup::s_iCounter;
    AsteroidModelTable table;
    WorldHarness world{2, 11};
    SelectingEffects effects;
    qel::Installed<BodyEffects>::Scope effectsScope{&effects};
    cssBodyModel shipModel;
    TestUnitType satelliteType{2, 71, 100.0f, 0.0f, 300.0f, 10.0f, 100.0f};
    TestUnitType freighterType{2, 75, 100.0f, 0.0f, 300.0f, 10.0f, 100.0f};

    AsteroidBases() {
        shipModel.name = "tender";
        shipModel.fRadius = 10.0f;
    }
    ~AsteroidBases() override {
        world.vClear();
        for (OrbitGroup* g : std::vector<OrbitGroup*>(OrbitGroup::List())) {
            g->vClear();
            delete g;
        }
        OrbitGroup::s_iCounter = iGroupCounter;
        cssAsteroid::iAsteroidCounter = 0;
        cssAsteroid::vResetTrackState();
    }

    // A rock of the row circling a planet on the first track of a field.
    cssAsteroid* pOrbitingRock(int row, cssBody* planet) {
        OrbitGroup* g = MakeTrackField(planet, 1, 3000.0f, 2.0f);
        g->Params->Resource_Min = g->Params->Resource_Max = 500;
        return new cssAsteroid(table.pRow(row), nullptr, g->Params.get(), g);
    }

    cssShip* pVisitor(TestUnitType& type, int owner, cssBodyTransform* rock) {
        cssShip* ship = world.pAddShip(&shipModel, &type.type, owner, D3DVECTOR(0, 0, -8000), D3DVECTOR(0, 0, 0));
        ship->prGiveMission(MISSION_REACH, rock, rock, {}, 1, 1);
        return ship;
    }
};

// The next level of every row.
TEST_F(AsteroidBases, TheNextLevelOfEachRow) {
    struct Case {
        int row, next;
    } cases[] = {{12, 20}, {14, 22}, {17, 37}, {20, 24}, {31, 35}, {36, 40}, {47, 51},
                 {32, -1}, {35, -1}, {48, -1}, {0, -1},  {66, -1}, {70, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        auto* a = new cssAsteroid(table.pRow(c.row), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        EXPECT_EQ(a->pGetChildModel(), c.next < 0 ? nullptr : table.pRow(c.next));
    }
}

// A Vazod mine on rock 3 grows into Vazod base 1 on rock 3: owner, team,
// resources, place, orbit mission and selection go along, the counter comes
// out as it was, and nothing points at the old rock any more.
TEST_F(AsteroidBases, AnUpgradedMineHandsEverythingToItsBase) {
    cssBody* planet = world.pAddMarker(TRANSFORMTYPE_PLANET, 500.0f, D3DVECTOR(0, 0, 0));
    cssAsteroid* mine = pOrbitingRock(14, planet);
    ASSERT_FALSE(mine->bDestroyed);
    ASSERT_EQ(mine->iOwner, 0);
    ASSERT_NE(mine->pGetMission(0), nullptr);
    ASSERT_EQ(mine->pGetMission(0)->iType, MISSION_ORBIT_POSsnap_FACEno);
    world.vTick();
    mine->aiScanned[1] = 1;
    const float resources = mine->fResources();
    const D3DVECTOR at = mine->TranslationVector;
    effects.bSelectBody(mine);
    cssShip* visitor = pVisitor(freighterType, 0, mine);
    ASSERT_NE(visitor->prFindCommand(COMMAND_REACH), nullptr);
    auto* zone = new cssZone(nullptr, nullptr, 200.0f, D3DVECTOR(9000, 0, 0), &ZoneList);
    zone->vSetAttachedObject(mine);
    auto* field = new cssMineGroup();
    field->vAttachTo(mine);
    const D3DVECTOR fieldOffset = field->rOffset;
    const int counter = Players_Statistics().iAsteroidBases(0);

    EXPECT_EQ(mine->iUpgradeBase(), 1);
    EXPECT_TRUE(mine->bDestroyed);
    world.vTick();
    cssAsteroid* base = nullptr;
    for (cssAsteroid* a : cssAsteroid::AsteroidList())
        if (!a->bDestroyed && a->iAsteroidClass == cssAsteroid::BASE) base = a;
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(iAsteroidModelRow(&base->model), 22);
    EXPECT_EQ(base->iOwner, 0);
    EXPECT_EQ(base->iTeamId, 0);
    EXPECT_EQ(base->fResources(), resources);
    EXPECT_EQ(base->aiScanned[0], 1);
    EXPECT_EQ(base->aiScanned[1], 1 | 4);  // a mine's upgrade shows the others what it became
    EXPECT_LT(Magnitude(base->TranslationVector - at), 200.0f);  // one orbit step on
    ASSERT_NE(base->pGetMission(0), nullptr);
    EXPECT_EQ(base->pGetMission(0)->iType, MISSION_ORBIT_POSsnap_FACEno);
    EXPECT_EQ(base->pGetMission(0)->prGetCommand(0)->prGetTarget(), planet);
    EXPECT_EQ(effects.pSelected, base);
    EXPECT_EQ(Players_Statistics().iAsteroidBases(0), counter);
    EXPECT_EQ(visitor->prFindCommand(COMMAND_REACH)->prGetTarget(), base);
    EXPECT_EQ(zone->pGetAttachedObject(), base);
    EXPECT_EQ(field->prAttached.get(), base);
    EXPECT_EQ(field->rOffset, fieldOffset);
    EXPECT_EQ(iReferencesLeftTo(mine), 0);
    zone->bDestroy(false);
    field->bDestroy(false);
}

// When a mine's references are handed to its base, a harvester carrier's
// docked bodies move from the mine's bays into the base's, and the
// harvester's commands follow; a rock below a mine never passes docked
// bodies on.
TEST_F(AsteroidBases, DockedBodiesMoveWithAMinesHandOverOnly) {
    vCreateFormationDefinitions();
    TestUnitType rockType{0, 19, 500.0f, 0.0f, 0.0f, 1.0f, 100.0f};
    TestUnitType cargoType{SHIP_MINING, CARGO1, 100.0f, 1.0f, 3.0f, 3.0f, 3.0f};
    // A rock of the row with bays of its own.
    std::vector<cssBodyModel> models;
    models.reserve(3);
    auto rock = [&](int row, const D3DVECTOR& at) {
        models.push_back(CarrierModel(CarrierSpecOf(1, 0, 0, 0, 0)));
        models.back().name = AsteroidRowModelName(row);
        auto* a = new cssAsteroid(&models.back(), &rockType.type, at, D3DVECTOR(0, 0, 0), nullptr, nullptr);
        if (a->pDoor) a->pDoor->vInitBodyDoors(a);
        return a;
    };
    struct Case {
        int iFromRow;
        bool bMoves;
    };
    for (const Case& k : {Case{14, true}, Case{69, false}}) {
        SCOPED_TRACE(k.iFromRow);
        cssAsteroid* from = rock(k.iFromRow, D3DVECTOR(0, 0, 0));
        cssAsteroid* to = rock(22, D3DVECTOR(0, 0, 4000));
        ASSERT_NE(pBaysOf(from), nullptr);
        ASSERT_NE(pBaysOf(to), nullptr);
        cssShip* harvester = world.pAddShip(&shipModel, &cargoType.type, 0, D3DVECTOR(0, 0, -900), D3DVECTOR(0, 0, 0));
        harvester->prGiveMission(MISSION_HARVEST, from, from, {}, 1, 1);
        ASSERT_NE(harvester->prFindCurrentMission(MISSION_HARVEST), nullptr);
        cssShip* docked = world.pAddShip(&shipModel, &freighterType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        pBaysOf(from)->vInsertBody(docked);
        ASSERT_TRUE(pBaysOf(from)->bIsDocked(docked));

        vPassOnReferences(from, to);
        EXPECT_EQ(pBaysOf(to)->bIsDocked(docked), k.bMoves);
        EXPECT_EQ(pBaysOf(from)->bIsDocked(docked), !k.bMoves);
        if (k.bMoves) {
            for (int32_t type : {COMMAND_REACH, COMMAND_COLOCATE}) {
                const cssCommand* c = harvester->prFindCommand(type);
                if (c) {
                    EXPECT_NE(c->prGetTarget(), from) << type;
                }
            }
        }
        world.vClear();
        models.clear();
    }
    vFreeFormationDefinitions();
}

// A level 4 base stays as it is; so does a plain rock.
TEST_F(AsteroidBases, ALevelFourBaseOrAPlainRockIsNotUpgraded) {
    for (int row : {33, 49, 2}) {
        SCOPED_TRACE(row);
        auto* a = new cssAsteroid(table.pRow(row), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        const size_t rocks = cssAsteroid::AsteroidList().size();
        EXPECT_EQ(a->iUpgradeBase(), 0);
        EXPECT_FALSE(a->bDestroyed);
        EXPECT_EQ(cssAsteroid::AsteroidList().size(), rocks);
    }
}

// A Zavuruzi base 2 on rock 1 whose hull goes leaves the ruin of rock 1,
// and the satellites on their way to it go down with it; a construction
// that stops takes it back to base 1, and the satellites go on to that.
TEST_F(AsteroidBases, ARuinedBaseLeavesARuinAndALoweredOneKeepsItsVisitors) {
    struct Case {
        int hullGone;
        int row, asteroidClass, owner;
        bool visitorLives;
    } cases[] = {{1, 65, cssAsteroid::RESOURCES, -1, false}, {0, 36, cssAsteroid::BASE, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hullGone);
        auto* base =
            new cssAsteroid(table.pRow(40), nullptr, D3DVECTOR(500, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
        ASSERT_EQ(base->iOwner, 1);
        base->rRotationSpeed = D3DVECTOR(0, 0.002f, 0);
        cssShip* satellite = pVisitor(satelliteType, 1, base);
        const int counter = Players_Statistics().iAsteroidBases(1);
        if (c.hullGone)
            cssBodySystems::iDestroyed(base, nullptr, 0.0f, nullptr);
        else {
            base->vBreakUp(0);
            base->bDestroy(false);
        }
        world.vTick();
        cssAsteroid* fresh = nullptr;
        for (cssAsteroid* a : cssAsteroid::AsteroidList())
            if (!a->bDestroyed && a != base) fresh = a;
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(iAsteroidModelRow(&fresh->model), c.row);
        EXPECT_EQ(fresh->iAsteroidClass, c.asteroidClass);
        EXPECT_EQ(fresh->iOwner, c.owner);
        EXPECT_EQ(fresh->rRotationSpeed.y, 0.002f);
        EXPECT_EQ(satellite->bDestroyed, !c.visitorLives);
        if (c.visitorLives) {
            EXPECT_EQ(satellite->prFindCommand(COMMAND_REACH)->prGetTarget(), fresh);
        }
        // The ruin counts a base lost; the step down leaves the counter.
        EXPECT_EQ(Players_Statistics().iAsteroidBases(1), counter + (c.hullGone ? 1 : 0));
        world.vClear();
    }
}

// A mine whose hull goes, and a mine whose construction stops, change
// nothing of their model.
TEST_F(AsteroidBases, AMineIsNotLoweredFurther) {
    auto* mine = new cssAsteroid(table.pRow(13), nullptr, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 0), nullptr, nullptr);
    const size_t rocks = cssAsteroid::AsteroidList().size();
    mine->vBreakUp(0);
    EXPECT_EQ(cssAsteroid::AsteroidList().size(), rocks);
    EXPECT_FALSE(mine->bDestroyed);
}

}  // namespace
