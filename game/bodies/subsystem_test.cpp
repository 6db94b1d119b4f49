// The sub-system: lights in tag order with their beams and spots, the logo
// cells of two ships of one model, the cloak's timers (half speed for unit
// class 4), the external parking a visitor gets, pods launched when their
// transport dies, the pods' record, and the sub-system of a model without
// any of these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/bodies/subsystem.h"
#include "game/bodies/testing/armed.h"
#include "game/bodies/testing/worldharness.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/tables/tables.h"

namespace {

// A node of the name that is also its mesh's part name.
BodyNode SubNode(const std::string& name, int type, int vertices = 0) {
    BodyNode n = MakeNode(name.c_str(), type, D3DVECTOR(0, 0, 0), D3DVECTOR(1, 1, 1));
    n.partName = name;
    n.iVertexCount = vertices;
    return n;
}

// --- Lights ------------------------------------------------------------------------------------

TEST(SubSystemLights, LightsComeInTagOrderWithBeamsAndSpotsHidden) {
    cssBodyModel m;
    m.name = "lamps";
    for (const char* n : {"NOSE01", "LGT01", "CPIT01", "NOSE02", "CPIT02", "NOSE03"})
        m.nodes.push_back(SubNode(n, MESHALIAS_GLOW));
    m.nodes.push_back(SubNode("BEAM01", MESHALIAS_NONE, 20));
    m.nodes.push_back(SubNode("SPOT01", MESHALIAS_NONE));
    m.nodes.push_back(SubNode("SPOT02", MESHALIAS_NONE));
    cssBodyLite lite(&m);
    ASSERT_EQ(lite.iLightCount(), 6);
    const char* expected[] = {"CPIT01", "CPIT02", "NOSE01", "NOSE02", "NOSE03", "LGT01"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lite.ppLights[static_cast<size_t>(i)]->name, expected[i]);
    EXPECT_EQ(lite.iBeamCount, 4);
    EXPECT_EQ(lite.iSpotCount(), 2);
    EXPECT_EQ(lite.pBeamMesh->uDrawFlags & 1u, 0u);
    // Each tick a light follows its mesh's visibility; beams and spots stay hidden.
    lite.ppLights[0]->uDrawFlags = 2u;
    lite.ppLights[1]->uDrawFlags = 1u;
    lite.pBeamMesh->uDrawFlags = 1u;
    lite.ppSpotMeshes[1]->uDrawFlags = 3u;
    lite.vUpdate(1.0f, nullptr, nullptr);
    EXPECT_EQ(lite.ppLights[0]->uDrawFlags, 3u);
    EXPECT_EQ(lite.ppLights[0]->bEnabled, 1);
    EXPECT_EQ(lite.ppLights[1]->uDrawFlags, 0u);
    EXPECT_EQ(lite.ppLights[1]->bEnabled, 0);
    EXPECT_EQ(lite.pBeamMesh->uDrawFlags, 0u);
    EXPECT_EQ(lite.ppSpotMeshes[1]->uDrawFlags, 2u);
    int counted = 0;
    cssBodyLite::vCountLights(&m, &counted);
    EXPECT_EQ(counted, 6);
}

TEST(SubSystemLights, ACommandoHasTwoBeamsAndKeepsItsBeamDrawn) {
    cssBodyModel m;
    m.name = "cmdo_trooper";
    m.nodes.push_back(SubNode("BEAM01", MESHALIAS_NONE, 50));
    cssBodyLite lite(&m);
    EXPECT_EQ(lite.iBeamCount, 2);
    EXPECT_EQ(lite.pBeamMesh->uDrawFlags & 1u, 1u);
}

// --- Logo --------------------------------------------------------------------------------------

TEST(SubSystemLogo, LogoCellsShiftTheTextureCoordinates) {
    struct Case {
        int logo;
        float u, v;  // the smallest coordinates afterwards
    } cases[] = {{0, 0.0f, 0.0f}, {1, 0.5f, 0.0f}, {2, 0.0f, 0.5f}, {3, 0.5f, 0.5f}};
    for (const Case& c : cases) {
        BodyNode mesh;
        mesh.uv = {0.25f, 0.5f, 0.75f, 1.0f};
        BodyLogo logo{&mesh, -1};
        cssBodyDetachable::vSetLogo(logo, c.logo);
        EXPECT_EQ(logo.iLogo, c.logo);
        EXPECT_FLOAT_EQ(mesh.uv[0], c.u) << c.logo;
        EXPECT_FLOAT_EQ(mesh.uv[1], c.v) << c.logo;
        EXPECT_FLOAT_EQ(mesh.uv[2], c.u + 0.5f) << c.logo;
    }
    BodyNode mesh;
    mesh.uv = {0.25f, 0.5f};
    BodyLogo logo{&mesh, 0};
    cssBodyDetachable::vSetLogo(logo, -1);
    EXPECT_EQ(logo.iLogo, -1);
    EXPECT_FLOAT_EQ(mesh.uv[0], 0.25f);
}

TEST(SubSystemLogo, TwoShipsOfOneModelShowTheirOwnersLogos) {
    WorldHarness world(2, 3);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f);
    cssBodyModel m;
    m.name = "logoship";
    BodyNode logo = SubNode("LOGO01", MESHALIAS_NONE);
    logo.uv = {0.0f, 0.0f, 0.5f, 0.5f};
    m.nodes.push_back(logo);
    world.players.players[1].iLogo = 3;
    cssShip* a = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* b = world.pAddShip(&m, &type.type, 1, D3DVECTOR(50, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_TRUE(a->pSubSystem && a->pSubSystem->pLogo);
    ASSERT_TRUE(b->pSubSystem && b->pSubSystem->pLogo);
    EXPECT_EQ(a->pSubSystem->pLogo->iLogo, 0);
    EXPECT_EQ(b->pSubSystem->pLogo->iLogo, 3);
    EXPECT_FLOAT_EQ(a->model.nodes[0].uv[0], 0.0f);
    EXPECT_FLOAT_EQ(b->model.nodes[0].uv[0], 0.5f);
    EXPECT_FLOAT_EQ(b->model.nodes[0].uv[1], 0.5f);
    // The shared model is untouched.
    EXPECT_FLOAT_EQ(m.nodes[0].uv[0], 0.0f);
    world.vClear();
}

// --- Cloak -------------------------------------------------------------------------------------

class SubSystemCloak : public ::testing::Test {
protected:
    float fOldFactor = g_Settings.Bodies.fCloakRechargeFactor;
    WorldHarness world{2, 3};
    TestUnitType ship{SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f};
    TestUnitType trooper{4, COMMANDO, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f};
    cssBodyModel model;
    SubSystemCloak() {
        g_Settings.Bodies.fCloakRechargeFactor = 0.5f;
        model.name = "cloaker";
        for (TestUnitType* t : {&ship, &trooper}) t->frame.fCloakingDuration = 10.0f;
    }
    ~SubSystemCloak() override {
        world.vClear();
        g_Settings.Bodies.fCloakRechargeFactor = fOldFactor;
    }
    // Ticks of the cloak timer until the cloak drops, then until it is ready.
    std::pair<int, int> Cycle(cssShip* s) {
        cssBodySubSystem::vSetCloak(s, true);
        EXPECT_EQ(s->bCloaked, 1);
        int on = 0, off = 0;
        while (s->bCloaked && on < 1000) {
            cssBodySubSystem::vUpdateCloak(s);
            ++on;
        }
        while (s->fCloakDuration > -1.0f && off < 1000) {
            cssBodySubSystem::vUpdateCloak(s);
            ++off;
        }
        return {on, off};
    }
};

TEST_F(SubSystemCloak, UnitClassFourCloaksTwiceAsLongAndRechargesAtHalfSpeed) {
    cssShip* s = world.pAddShip(&model, &ship.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* c = world.pAddShip(&model, &trooper.type, 0, D3DVECTOR(50, 0, 0), D3DVECTOR(0, 0, 1));
    const auto [shipOn, shipOff] = Cycle(s);
    const auto [troopOn, troopOff] = Cycle(c);
    EXPECT_EQ(shipOn, 10);
    EXPECT_EQ(troopOn, 20);
    // Recharge from 10 down to -1: 0.5 a tick, else 0.25.
    EXPECT_EQ(shipOff, 22);
    EXPECT_EQ(troopOff, 44);
    EXPECT_FLOAT_EQ(s->fCloakDuration, -1.0f);
}

TEST_F(SubSystemCloak, ADisabledBodyStaysUncloakedButFades) {
    cssShip* s = world.pAddShip(&model, &ship.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    s->pComputer->bIsDisabled = 1;
    s->iCloakFade = 0;
    cssBodySubSystem::vSetCloak(s, true);
    EXPECT_EQ(s->bCloaked, 0);
    EXPECT_EQ(s->iCloakFade, 100);
    // A body that cannot cloak is left alone.
    ship.frame.fCloakingDuration = 0.0f;
    cssShip* plain = world.pAddShip(&model, &ship.type, 0, D3DVECTOR(90, 0, 0), D3DVECTOR(0, 0, 1));
    plain->iCloakFade = 0;
    cssBodySubSystem::vSetCloak(plain, true);
    EXPECT_EQ(plain->bCloaked, 0);
    EXPECT_EQ(plain->iCloakFade, 0);
}

// --- Parkings ----------------------------------------------------------------------------------

TEST(SubSystemParking, VisitorsTryTheirParkingsInOrder) {
    struct Case {
        int kind, unitClass, parkings, expected;
    } cases[] = {
        {TRANSFORMTYPE_FORMATION, 0, 3, 1}, {TRANSFORMTYPE_FORMATION, 0, 1, 0}, {TRANSFORMTYPE_SHIP, 2, 3, 2},
        {TRANSFORMTYPE_SHIP, 2, 2, 1},      {TRANSFORMTYPE_SHIP, 3, 1, 0},      {TRANSFORMTYPE_SHIP, 3, 3, 1},
        {TRANSFORMTYPE_SHIP, 5, 3, 0},      {TRANSFORMTYPE_SHIP, 2, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(iChooseExternalParking(c.kind, c.unitClass, c.parkings), c.expected)
            << c.kind << " " << c.unitClass << " " << c.parkings;
}

// --- Pods --------------------------------------------------------------------------------------

class SubSystemPods : public ::testing::Test {
protected:
    TestUnitType transportType{SHIP_CAPITAL, TROOP_TRANSPORT, 100.0f, 1.0f, 3.0f, 2.0f, 5.0f};
    TestUnitType podType{SHIP_FIGHTER, TROOP_TRANSPORT_POD, 10.0f, 1.0f, 6.0f, 2.0f, 1.0f};
    cssNode* pOldList = pGetUnitTypeList(0);
    cssNode* pList = nullptr;
    cssNode* pNode = nullptr;
    cssBodyModel model;
    WorldHarness world{2, 9};
    SubSystemPods() {
        std::snprintf(podType.type.acName, sizeof podType.type.acName, "POD");
        std::snprintf(podType.type.acModelName, sizeof podType.type.acModelName, "podunit");
        pNode = new cssNode(pList, &podType.type, true);
        vSetUnitTypeList(pList, 0);
        model.name = "transport";
        model.fRadius = 40.0f;
        for (int i = 0; i < 2; ++i) {
            BodyNode pod = SubNode(NumberedNodeName("POD", i + 1), MESHALIAS_NONE);
            pod.rBarrelPivot = D3DVECTOR(i == 0 ? -20.0f : 20.0f, 0, 0);
            pod.rTip = D3DVECTOR(i == 0 ? -30.0f : 30.0f, 0, 0);
            pod.bHasTip = 1;
            model.nodes.push_back(pod);
        }
    }
    ~SubSystemPods() override {
        world.vClear();
        vSetUnitTypeList(pOldList, 0);
        delete pNode;
    }
};

TEST_F(SubSystemPods, ADestroyedTransportLaunchesItsStockedPodsToDeployThenExplode) {
    cssShip* t = world.pAddShip(&model, &transportType.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
    ASSERT_TRUE(t->pSubSystem && t->pSubSystem->pDetachable);
    cssBodyDetachable& pods = *t->pSubSystem->pDetachable;
    ASSERT_EQ(pods.iSlots(), 2);
    EXPECT_TRUE(pods.bVisible(0));
    EXPECT_TRUE(pods.bVisible(1));
    t->frameStats[0].Hull = 1.0f;
    t->bTakeDamage(1000.0f, nullptr, 1, 1);
    ASSERT_TRUE(t->bDestroyed);
    EXPECT_FALSE(pods.bVisible(0));
    EXPECT_FALSE(pods.bVisible(1));
    ASSERT_EQ(pods.prDeploys.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        auto* pod = dynamic_cast<cssBodyTransform*>(pods.prDeploys[i].pGet());
        ASSERT_NE(pod, nullptr);
        EXPECT_EQ(pod->pUnitType, &podType.type);
        ASSERT_GE(pod->iMissionCount(), 2);
        EXPECT_EQ(pod->pGetMission(0)->iType, MISSION_DEPLOYED);
        bool explode = false;
        for (int k = 1; k < pod->iMissionCount(); ++k) explode = explode || pod->pGetMission(k)->iType == MISSION_EXPLODE;
        EXPECT_TRUE(explode);
        // At its slot, facing out along the pod mesh's line.
        EXPECT_FLOAT_EQ(pod->TranslationVector.x, 100.0f + (i == 0 ? -20.0f : 20.0f) * t->ScaleVector.x);
        EXPECT_NEAR(std::fabs(pod->RotationMatrix.m[2][0]), 1.0f, 1e-5f);
    }
}

TEST_F(SubSystemPods, SilosAreFoundUsedAndTheirRecordReadBack) {
    cssShip* t = world.pAddShip(&model, &transportType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBodyDetachable& pods = *t->pSubSystem->pDetachable;
    EXPECT_EQ(pods.iGetNearestFreeSilo(t, t), -1);  // both stocked
    const std::vector<cssBodyTransform*> launched = pods.ppDetachAll(t, -2);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_FALSE(pods.bVisible(0));
    EXPECT_EQ(world.players.EventsOf(0).back(), 10);
    EXPECT_EQ(pods.iGetNearestFreeSilo(t, launched[0]), 0);
    pods.bIsRequested[0] = 1;
    EXPECT_EQ(pods.iGetNearestFreeSilo(t, launched[0]), -1);
    pods.vFreeSilo(0);
    pods.pbHasCommando[1] = 0;

    cssStream out;
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    Detachable_vDump(*t, out);
    const std::string text = sStreamWritten(out);
    EXPECT_NE(text.find(" Detachable: 1"), std::string::npos) << text;
    EXPECT_NE(text.find(" visible: 0 bIsRequested: 0 pbHasCommando: 1 prDeploys: "), std::string::npos) << text;

    // Back in: the pod slots as saved, the launched pod found again on the next update.
    pods.vSetVisible(0, true);
    pods.pbHasCommando[1] = 1;
    pods.prDeploys.clear();
    cssStream in;
    in.bOpenBuffer(0, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    ASSERT_TRUE(Detachable_bLoad(*t, in));
    EXPECT_FALSE(pods.bVisible(0));
    EXPECT_EQ(pods.pbHasCommando[1], 0);
    pods.vUpdate();
    ASSERT_EQ(pods.prDeploys.size(), 1u);
    EXPECT_EQ(pods.prDeploys[0].pGet(), static_cast<cssReference*>(launched[0]));

    // A returning pod restocks its slot and leaves play.
    pods.vUseSilo(0, launched[0]);
    EXPECT_TRUE(pods.bVisible(0));
}

TEST_F(SubSystemPods, ADetachableSectionForABodyWithoutPodsIsRefused) {
    cssBodyModel plain;
    plain.name = "plain";
    cssShip* s = world.pAddShip(&plain, &transportType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    EXPECT_EQ(s->pSubSystem, nullptr);
    const std::string text = " Detachable: 1\n visible: 1 bIsRequested: 0 pbHasCommando: 1 prDeploys: 0 -1\n";
    cssStream in;
    in.bOpenBuffer(0, text.c_str(), text.size() + 1, STREAM_SEPARATORS);
    EXPECT_FALSE(Detachable_bLoad(*s, in));
}

}  // namespace
