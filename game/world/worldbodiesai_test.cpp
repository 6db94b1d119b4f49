// The bodies' per-tick AI and transform-AI slot in the world's tick: who
// thinks, and when not.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/computer.h"
#include "game/bodies/formation.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/playerview.h"
#include "game/bodies/satellite.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/settings.h"
#include "game/world/worldbodylist.h"
#include "game/world/worldcreate.h"
#include "game/world/testing/worldharness.h"

namespace {

// A body that counts its thoughts.
struct ThinkingBody : cssBody {
    int iThoughts = 0;
    ThinkingBody(cssBodyModel* model, int owner) : cssBody(model, nullptr, owner, 1, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1)) {}
    void vUpdateAI() override { ++iThoughts; }
};

struct BodiesAI : ::testing::Test {
    WorldHarness world{2};
    cssBodyModel model;
    BodiesAI() {
        model.name = "thinker";
        model.fRadius = 10.0f;
        world.players[1].bIsAI = 1;
    }
    ~BodiesAI() override { world.vClear(); }
};

TEST_F(BodiesAI, EveryBodyThinksOncePerTick) {
    auto* human = new ThinkingBody(&model, 0);
    auto* ordered = new ThinkingBody(&model, 0);
    auto* computer = new ThinkingBody(&model, 1);
    auto* nobody = new ThinkingBody(&model, -1);
    ordered->pComputer = std::make_unique<cssBodyComputer>();
    ordered->pComputer->pAIOrder = OwnedAIOrder(new stcAIOrder());
    world.vTick();
    world.vTick();
    // Whose body it is, the body decides itself (a human player's ships
    // ask for a computer player's order).
    EXPECT_EQ(human->iThoughts, 2);
    EXPECT_EQ(ordered->iThoughts, 2);
    EXPECT_EQ(computer->iThoughts, 2);
    EXPECT_EQ(nobody->iThoughts, 2);
    // Nothing thinks in a paused or frozen world, nor once destroyed.
    for (int mode = 0; mode < 2; ++mode) {
        g_Settings.bPause = mode == 0;
        bWorldFrozen = mode == 1;
        world.vTick();
        g_Settings.bPause = 0;
        bWorldFrozen = 0;
        EXPECT_EQ(computer->iThoughts, 2) << mode;
    }
    // A destroyed body is deleted at the next tick's start: its count is
    // read through a weak handle, which reads null once it is gone.
    computer->bDestroy(true);
    ordered->bDestroy(true);
    const int orderedBefore = ordered->iThoughts;
    cssHandle<ThinkingBody> orderedHandle;
    orderedHandle.vSet(ordered);
    world.vTick();
    EXPECT_EQ(human->iThoughts, 3);
    if (ThinkingBody* still = orderedHandle.pGet()) {
        EXPECT_EQ(still->iThoughts, orderedBefore);
    }
}

// --- The transform-AI slot ------------------------------------------------------------------------

// The units role, counting the starter ships asked for.
struct StarterShipUnits : PlayerUnits {
    std::vector<int> spawnedFor;
    int iSpawnStarterShip(int player) override {
        spawnedFor.push_back(player);
        return 1;
    }
};

// The viewer: player 0, flying its camera by hand or not.
struct SlotViewer : PlayerView {
    bool bFlies = false;
    int iViewingPlayer() override { return 0; }
    bool bCameraFliesFree() override { return bFlies; }
};

struct SlotKeys : DeveloperKeys {
    int iPressed = -1;
    int iTriggered = -1;
    bool bNetwork = false;
    bool bEditing = false;
    bool bCommandPressed(int command) override { return command == iPressed; }
    bool bCommandTriggered(int command) override { return command == iTriggered; }
    bool bNetworkGame() override { return bNetwork; }
    bool bScenarioEditMode() override { return bEditing; }
};

// The interface's second body set, and whether the zone editor is open.
struct SlotInterface : WorldInterfaceCalls {
    std::vector<cssBodyTransform*> set;
    bool bZones = false;
    std::vector<cssBodyTransform*> SecondBodySet() override { return set; }
    bool bZoneEditorOpen() override { return bZones; }
};

// A formation that counts its own per-tick updates.
struct CountedFormation : cssFormation {
    int iUpdates = 0;
    explicit CountedFormation(const std::vector<cssBodyTransform*>& members)
        : cssFormation(0, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), members, 0) {}
    void vUpd(float dt) override {
        ++iUpdates;
        cssFormation::vUpd(dt);
    }
};

struct BodiesSlot : BodiesAI {
    StarterShipUnits units;
    SlotViewer viewer;
    SlotKeys keys;
    qel::Installed<PlayerUnits>::Scope unitsScope{&units};
    qel::Installed<PlayerView>::Scope viewScope{&viewer};
    qel::Installed<DeveloperKeys>::Scope keysScope{&keys};
    TestUnitType gun{SHIP_SATELLITE, GUN_PLATFORM, 100.0f, 0.0f, 2.0f, 1.0f, 5.0f};
};

// The starter-ship key reaches every satellite through the world's tick:
// the viewing player asks for its ship once per satellite that sees the
// key (the player makes one ship however often it is asked). Not in a
// network game, a paused or frozen world, or while the viewer flies its
// camera by hand.
TEST_F(BodiesSlot, TheStarterShipKeyReachesTheSatellitesThroughTheTick) {
    new cssSatellite(&model, &gun.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    new cssSatellite(&model, &gun.type, 1, D3DVECTOR(500, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    world.vTick();
    EXPECT_TRUE(units.spawnedFor.empty()) << "no key pressed";
    keys.iPressed = kStarterShipKeyCommand;
    world.vTick();
    EXPECT_EQ(units.spawnedFor, (std::vector<int>{0, 0}));
    struct Case {
        const char* name;
        bool network, paused, frozen, flies;
    } cases[] = {
        {"network game", true, false, false, false},
        {"paused", false, true, false, false},
        {"frozen world", false, false, true, false},
        {"camera flown by hand", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        units.spawnedFor.clear();
        keys.bNetwork = c.network;
        g_Settings.bPause = c.paused;
        bWorldFrozen = c.frozen;
        viewer.bFlies = c.flies;
        world.vTick();
        keys.bNetwork = false;
        g_Settings.bPause = 0;
        bWorldFrozen = 0;
        viewer.bFlies = false;
        EXPECT_TRUE(units.spawnedFor.empty());
    }
}

// A formation's slot is its transform AI's step alone: the slot never runs
// the group's own update a second time in a tick, whether the world or a
// member's hand-over runs it.
TEST_F(BodiesSlot, AFormationsSlotDoesNotUpdateTheGroupAgain) {
    auto* member = new ThinkingBody(&model, 0);
    auto* group = new CountedFormation({member, new ThinkingBody(&model, 0)});
    ASSERT_EQ(member->prGetParent(0), group);
    const int before = group->iUpdates;
    world.vTick();
    EXPECT_EQ(group->iUpdates - before, 1);
    member->vUpdAI();
    group->vUpdAI();
    EXPECT_EQ(group->iUpdates - before, 1);
}

// The editor's delete key takes the second set's bodies out of play on the
// tick its press is seen: owned ones through their owner (who stops holding
// them), ownerless ones destroyed; suns and navigation points stay, and
// zones stay while the zone editor is open. Only while a scenario is
// edited, never in a network game, and not without the key's press.
TEST_F(BodiesSlot, TheEditorsDeleteKeyRemovesTheSecondSet) {
    SlotInterface ui;
    qel::Installed<WorldInterfaceCalls>::Scope uiScope{&ui};
    struct Kinded : ThinkingBody {
        Kinded(cssBodyModel* model, int owner, int kind) : ThinkingBody(model, owner) { iTransformType = kind; }
    };
    auto make = [&](int owner, int kind) { return new Kinded(&model, owner, kind); };
    auto* owned = make(0, TRANSFORMTYPE_SHIP);
    world.players[0].vAddBodyTransform(owned);
    auto* ownerless = make(-1, TRANSFORMTYPE_SHIP);
    auto* sun = make(-1, TRANSFORMTYPE_SUN);
    auto* nav = make(0, TRANSFORMTYPE_NAVPOINT);
    auto* zone = make(-1, TRANSFORMTYPE_ZONE);
    auto* untouched = make(1, TRANSFORMTYPE_SHIP);
    ASSERT_TRUE(world.players[0].bHoldsBody(owned));
    ui.set = {owned, ownerless, sun, nav, zone};

    struct Case {
        const char* name;
        bool editing, network, triggered;
    } refused[] = {
        {"not editing", false, false, true},
        {"network game", true, true, true},
        {"key held, not triggered", true, false, false},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        keys.bEditing = c.editing;
        keys.bNetwork = c.network;
        keys.iTriggered = c.triggered ? kKeySceneditDelete : -1;
        keys.iPressed = kKeySceneditDelete;
        world.vTick();
        for (cssBodyTransform* b : ui.set) EXPECT_FALSE(b->bDestroyed);
    }

    keys.bEditing = true;
    keys.bNetwork = false;
    keys.iTriggered = kKeySceneditDelete;
    ui.bZones = true;
    world.vTick();
    EXPECT_TRUE(owned->bDestroyed);
    EXPECT_FALSE(world.players[0].bHoldsBody(owned));
    EXPECT_TRUE(ownerless->bDestroyed);
    EXPECT_FALSE(sun->bDestroyed);
    EXPECT_FALSE(nav->bDestroyed);
    EXPECT_FALSE(zone->bDestroyed) << "the zone editor is open";
    EXPECT_FALSE(untouched->bDestroyed) << "not in the set";
    ui.bZones = false;
    ui.set = {zone};
    world.vTick();
    EXPECT_TRUE(zone->bDestroyed);
}

}  // namespace
