#include "game/bodies/zone.h"

#include <gtest/gtest.h>

#include <string>

#include "game/bodies/bodyeffects.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/testing/levelledworld.h"
#include "game/bodies/testing/stufflines.h"
#include "game/world/testing/worldharness.h"

namespace {

// An attached zone stands one level under its body in the body list: it is
// put there on its first update and again whenever the body's level
// changes, and left alone while it stays.
TEST(Zones, AnAttachedZoneFollowsItsBodyOneLevelUnder) {
    WorldHarness world(1);
    LevelledWorld levels;
    const qel::Installed<BehaviourWorld>::Scope scope(&levels);
    cssBody* ship = world.pAddMarker(TRANSFORMTYPE_SHIP, 10.0f, {100, 20, -5});
    levels.levels.emplace_back(ship, 2);
    auto* zone = new cssZone(Zone_pSharedModel(), nullptr, 300.0f, D3DVECTOR(0, 0, 0), &ZoneList);
    zone->vSetAttachedObject(ship);
    ASSERT_EQ(levels.attached.size(), 1u);
    EXPECT_EQ(levels.attached[0].first, zone);
    EXPECT_EQ(levels.attached[0].second, ship);
    EXPECT_EQ(levels.iLevel(zone), 3);
    zone->vUpdate(1.0f, nullptr);
    EXPECT_EQ(levels.attached.size(), 1u);
    levels.levels[0].second = 5;
    zone->vUpdate(1.0f, nullptr);
    ASSERT_EQ(levels.attached.size(), 2u);
    EXPECT_EQ(levels.iLevel(zone), 6);
    // A detached zone stays where it stands in the list.
    zone->vSetAttachedObject(nullptr);
    zone->vUpdate(1.0f, nullptr);
    EXPECT_EQ(levels.attached.size(), 2u);
    world.vClear();
}

// A zone on a model with a translucency shows its colour there: green when
// made, then what it is given; another
// zone of the same model keeps its own.
TEST(Zones, AZoneColoursItsModelsTranslucency) {
    WorldHarness world(1);
    cssBodyModel sphere;
    sphere.name = "sphere";
    BodyNode shell;
    shell.name = "SHEL01";
    shell.iAliasType = MESHALIAS_TRANSLUSCENT;
    sphere.nodes = {shell};
    auto* zone = new cssZone(&sphere, nullptr, 300.0f, D3DVECTOR(0, 0, 0), &ZoneList);
    auto* other = new cssZone(&sphere, nullptr, 300.0f, D3DVECTOR(900, 0, 0), &ZoneList);
    const BodyNode* node = zone->model.pFirstTranslucency();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->bColourSet, 1);
    EXPECT_EQ(node->rColour.y, 1.0f);
    EXPECT_EQ(node->rColour.x, 0.0f);
    zone->vSetColor(D3DVECTOR(1.0f, 0.25f, 0.0f));
    EXPECT_EQ(node->rColour.x, 1.0f);
    EXPECT_EQ(node->rColour.y, 0.25f);
    EXPECT_EQ(other->model.pFirstTranslucency()->rColour.y, 1.0f);
    world.vClear();
}

// The zones show the effect objects' "Scanner" object 2 once the effects
// have it; until then a sphere of their own.
TEST(Zones, TheSunZonesShowTheScannerObjectTwo) {
    WorldHarness world(1);
    struct ScannerObjects final : BodyEffects {
        cssBodyModel sphere, other;
        const cssBodyModel* pGetModel(int table, int index) override {
            if (table != MODEL_SCANNER) return nullptr;
            return index == 2 ? &sphere : &other;
        }
    } effects;
    effects.sphere.name = "ZONESPHERE";
    effects.other.name = "NAVMARK";
    EXPECT_EQ(Zone_pSharedModel()->name, "zone");
    const qel::Installed<BodyEffects>::Scope scope(&effects);
    EXPECT_EQ(Zone_pSharedModel(), &effects.sphere);
    cssBody* sun = world.pAddMarker(TRANSFORMTYPE_SUN, 1000.0f, {0, 0, 0});
    ASSERT_FALSE(sun->bDestroyed);
    vCreateSunZones();
    ASSERT_EQ(SystemZoneList.Zones().size(), 2u);
    for (const cssZone* zone : SystemZoneList.Zones()) EXPECT_EQ(zone->model.name, "ZONESPHERE");
    SystemZoneList.vDestroyAll();
    world.vClear();
}

}  // namespace

// A zone's "removed" and "destroyed" lines name its identity, not its
// transform number.
TEST(Zones, DebugLinesNameTheZonesIdentity) {
    StuffLines stuff;
    WorldHarness world(1);
    auto* zone = new cssZone(Zone_pSharedModel(), nullptr, 300.0f, D3DVECTOR(0, 0, 0), &ZoneList);
    const std::string tail = "owner = " + std::to_string(zone->iOwner) + ", ID = " + std::to_string(zone->iIdentity);
    world.vClear();
    const std::vector<std::string> expected = {"Zone removed: " + tail, "Zone destroyed: " + tail};
    EXPECT_EQ(stuff.Lines("Zone "), expected);
}
