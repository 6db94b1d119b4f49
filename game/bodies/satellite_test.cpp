// The satellite's own rules: which loaded satellites join their owner's
// lists, its display switch stopping its motion and aliases, the starter
// ship key, and its serial and name.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/bodies/testing/stufflines.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/navpoint.h"
#include "game/foundation/qelerror.h"
#include "game/foundation/reference.h"
#include "game/bodies/playerunits.h"
#include "game/bodies/playerview.h"
#include "game/bodies/satellite.h"
#include "game/bodies/servers.h"
#include "game/foundation/qelstream.h"
#include "game/scene/motion/missionservices.h"
#include "game/shell/config/settings.h"
#include "game/scene/motion/collisions.h"
#include "game/world/testing/savedbytes.h"
#include "game/world/testing/worldharness.h"

namespace {

cssBodyModel SatelliteTestModel() {
    cssBodyModel m;
    m.name = "sat";
    m.fRadius = 20.0f;
    return m;
}

// The units role, counting what the satellites ask of it.
struct CountingUnits : PlayerUnits {
    int iFiled = 0;
    std::vector<int> spawnedFor;
    void vAddBodyTransform(cssBodyTransform*) override { ++iFiled; }
    int iSpawnStarterShip(int player) override {
        spawnedFor.push_back(player);
        return 1;
    }
};

struct PressedKeys : DeveloperKeys {
    int iPressed = -1;
    bool bNetwork = false;
    bool bCommandPressed(int command) override { return command == iPressed; }
    bool bNetworkGame() override { return bNetwork; }
};

struct ViewingPlayer : PlayerView {
    int iViewingPlayer() override { return 0; }
};

class SatelliteRules : public ::testing::Test {
protected:
    WorldHarness world{2};
    cssBodyModel model = SatelliteTestModel();
    TestUnitType port{STRUCTURE, SPACEPORT, 500.0f, 0.0f, 0.0f, 0.0f, 50.0f};
    TestUnitType gun{SHIP_SATELLITE, GUN_PLATFORM, 100.0f, 0.0f, 2.0f, 1.0f, 5.0f};
    CountingUnits units;
    qel::Installed<PlayerUnits>::Scope unitsScope{&units};

    ~SatelliteRules() override { world.vClear(); }

    cssSatellite* pPlace(TestUnitType& type, const D3DVECTOR& at, int owner = 0) {
        return new cssSatellite(&model, &type.type, owner, at, at + D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    }
};

// A loaded space port stays out of its owner's lists; any other satellite
// of a player goes into them, and one without an owner into none.
TEST_F(SatelliteRules, ALoadedSpacePortStaysOutOfItsOwnersLists) {
    struct Case {
        const char* name;
        TestUnitType* type;
        int owner;
        int filed;
    } cases[] = {
        {"space port", &port, 0, 0},
        {"gun platform", &gun, 0, 1},
        {"gun platform of no player", &gun, -1, 0},
    };
    for (const Case& k : cases)
        for (bool compact : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (compact ? ", compact" : ", text"));
            cssSatellite* saved = pPlace(*k.type, D3DVECTOR(100, 0, 0), k.owner);
            saved->bIsInPlace = 1;
            saved->iSpaceportId = 3;
            const std::string bytes = sSavedBytes(compact, [saved](cssStream& s) { saved->vDump(s); });
            cssSatellite* loaded = pPlace(*k.type, D3DVECTOR(0, 0, 0), k.owner);
            units.iFiled = 0;
            ASSERT_TRUE(bLoadedBytes(compact, bytes, [loaded](cssStream& s) {
                loaded->vLoad(s);
                return true;
            }));
            EXPECT_EQ(units.iFiled, k.filed);
            EXPECT_EQ(loaded->bIsInPlace, 1);
            EXPECT_EQ(loaded->iSpaceportId, 3);
            EXPECT_EQ(loaded->TranslationVector.x, 100.0f);
            world.vClear();
        }
}

// With "flag_satellite" off a satellite neither moves nor turns its model's
// parts; turned on again it moves on.
TEST_F(SatelliteRules, TheDisplaySwitchStopsASatellitesMotion) {
    const int old = g_Simulation.bSatellites;
    cssSatellite* s = pPlace(gun, D3DVECTOR(0, 0, 0));
    EXPECT_EQ(s->iDisplayFlag, 1);
    s->rTranslationSpeed = D3DVECTOR(3, 0, 0);
    g_Simulation.bSatellites = 0;
    s->vUpdate(1.0f, nullptr);
    EXPECT_EQ(s->TranslationVector.x, 0.0f);
    g_Simulation.bSatellites = 1;
    s->vUpdate(1.0f, nullptr);
    EXPECT_GT(s->TranslationVector.x, 0.0f);
    g_Simulation.bSatellites = old;
}

// With "flag_ship_collision" on, a satellite answers its contacts with
// debris, and only those: an enemy ship touching it leaves it alone, as
// does any contact with the switch off.
TEST_F(SatelliteRules, ASatelliteCollidesOnlyWithDebris) {
    const int shipCollision = g_Settings.Bodies.flag_ship_collision;
    cssBodyModel shipModel = SatelliteTestModel();
    TestUnitType fighter{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 5.0f, 2.0f, 5.0f};
    struct Case {
        const char* name;
        bool debris;
        int collisions;
        bool answered;
    } cases[] = {
        {"debris", true, 1, true},
        {"an enemy ship", false, 1, false},
        {"debris with the switch off", true, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_Settings.Bodies.flag_ship_collision = k.collisions;
        cssSatellite* s = pPlace(gun, D3DVECTOR(0, 0, 0));
        s->rTranslationSpeed = D3DVECTOR(4, 0, 0);
        cssShip* ship = k.debris ? nullptr
                                 : world.pAddShip(&shipModel, &fighter.type, 1, D3DVECTOR(30, 6, 0),
                                                  D3DVECTOR(30, 6, 1));
        cssBody* other =
            ship ? static_cast<cssBody*>(ship) : world.pAddMarker(TRANSFORMTYPE_PARTICLE_DEBRIS, 20.0f, D3DVECTOR(30, 6, 0));
        other->rTranslationSpeed = D3DVECTOR(-4, 0, 0);
        stcContact c;
        c.iKind = 7;  // the meshes touch
        c.prOther = other;
        c.fRelSpeed2 = 64.0f;
        c.dwFlags = stcContact::FLAG_TIME;
        c.fTime = 0.0f;
        s->pContacts = &c;
        s->vUpdate(1.0f, nullptr);
        s->pContacts = nullptr;
        // An answered contact hits the other body: the hullless piece of
        // debris breaks, the ship would lose hull.
        const bool hit = other->bDestroyed || (ship && ship->frameStats[0].Hull < 100.0f);
        EXPECT_EQ(hit, k.answered);
        world.vClear();
    }
    g_Settings.Bodies.flag_ship_collision = shipCollision;
}

// The starter ship key: each satellite that sees it asks for the viewing
// player's starter ship (the player makes one only when it has none); in
// a network game the key is never read, and no key no ship.
TEST_F(SatelliteRules, TheStarterShipKeyAsksForTheViewersShipOutsideNetworkGames) {
    ViewingPlayer view;
    qel::Installed<PlayerView>::Scope viewScope{&view};
    PressedKeys keys;
    qel::Installed<DeveloperKeys>::Scope keysScope{&keys};
    cssSatellite* a = pPlace(port, D3DVECTOR(0, 0, 0), 1);
    cssSatellite* b = pPlace(gun, D3DVECTOR(500, 0, 0), 1);
    struct Case {
        const char* name;
        int pressed;
        bool network;
        size_t asked;
    } cases[] = {
        {"key 45", kStarterShipKeyCommand, false, 2},
        {"key 45 in a network game", kStarterShipKeyCommand, true, 0},
        {"another key", 44, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        keys.iPressed = k.pressed;
        keys.bNetwork = k.network;
        units.spawnedFor.clear();
        a->vUpd(1.0f);
        b->vUpd(1.0f);
        ASSERT_EQ(units.spawnedFor.size(), k.asked);
        for (int player : units.spawnedFor) EXPECT_EQ(player, 0);
    }
}

// The first satellite of a world has serial 0; the name ends in the owner.
TEST_F(SatelliteRules, TheFirstSatelliteHasSerialZeroAndItsNameEndsInItsOwner) {
    vResetBodyClassCounters();
    cssSatellite* first = pPlace(gun, D3DVECTOR(0, 0, 0), 1);
    cssSatellite* second = pPlace(gun, D3DVECTOR(0, 100, 0), 0);
    EXPECT_EQ(first->iClassSerial, 0);
    EXPECT_EQ(second->iClassSerial, 1);
    EXPECT_EQ(first->name.substr(first->name.size() - 2), "_1");
    EXPECT_EQ(cssSatellite::Satellites().front(), second);
    EXPECT_EQ(first->pComputer ? first->pComputer->iGetDoctrine() : DOCTRINE_NONE, DOCTRINE_NONE);
}

// A satellite and a nav point write their "removed" and "destroyed" lines
// once each, by identity, whether they are destroyed and then deleted or
// deleted without being destroyed.
// Built with scale factors, a satellite's and a nav point's radius follow
// them: collisions, making room and the tow's distances read it.
TEST_F(SatelliteRules, ScaleFactorsGiveTheRadius) {
    static cssBodyModel marker = SatelliteTestModel();
    const D3DVECTOR twice(2.0f, 2.0f, 2.0f);
    auto* plain = new cssSatellite(&model, &gun.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0));
    auto* big = new cssSatellite(&model, &gun.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1), D3DVECTOR(0, 0, 0),
                                 &twice);
    ASSERT_GT(plain->fRadiusMax, 0.0f);
    EXPECT_FLOAT_EQ(big->fRadiusMax, 2.0f * plain->fRadiusMax);
    auto* nav = new cssNavPoint(0, &marker, nullptr, 1, D3DVECTOR(5, 0, 0), D3DVECTOR(5, 0, 1));
    auto* bigNav = new cssNavPoint(0, &marker, nullptr, 1, D3DVECTOR(5, 0, 0), D3DVECTOR(5, 0, 1), &twice);
    ASSERT_GT(nav->fRadiusMax, 0.0f);
    EXPECT_FLOAT_EQ(bigNav->fRadiusMax, 2.0f * nav->fRadiusMax);
    for (cssBodyTransform* b : {static_cast<cssBodyTransform*>(plain), static_cast<cssBodyTransform*>(big),
                                static_cast<cssBodyTransform*>(nav), static_cast<cssBodyTransform*>(bigNav)})
        delete b;
}

TEST_F(SatelliteRules, SatellitesAndNavPointsWriteTheirLinesHoweverTheyLeave) {
    StuffLines stuff;
    std::vector<std::string> expected;
    static cssBodyModel marker = SatelliteTestModel();
    for (const bool destroyFirst : {true, false}) {
        cssSatellite* sat = pPlace(gun, D3DVECTOR(0, 0, 0), 1);
        auto* nav = new cssNavPoint(0, &marker, nullptr, 1, D3DVECTOR(5, 0, 0), D3DVECTOR(5, 0, 1));
        const std::string satTail = "owner = 1, ID = " + std::to_string(sat->iIdentity);
        const std::string navTail = "owner = 0, ID = " + std::to_string(nav->iIdentity);
        expected.insert(expected.end(), {"Satellite removed: " + satTail, "Satellite destroyed: " + satTail,
                                         "NavPoint removed: " + navTail, "NavPoint destroyed: " + navTail});
        if (destroyFirst) {
            sat->bDestroy(false);
            nav->bDestroy(false);
            iFlushDeferredDeletes();
        } else {
            delete sat;
            delete nav;
        }
    }
    std::vector<std::string> lines = stuff.Lines("Satellite ");
    for (const std::string& line : stuff.Lines("NavPoint ")) lines.push_back(line);
    // Each line once (the deletion pass takes the bodies in an order of its own).
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

}  // namespace
