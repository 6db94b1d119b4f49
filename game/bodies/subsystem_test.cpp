// The sub-system: lights in tag order with their beams and spots, the
// design-statistics count, the logo cells of two ships of one model, the
// cloak's timers (half speed for unit class 4), the external parking a
// visitor gets, pods launched when their transport dies or by order, pods
// back in their silos, the pods' record, and the sub-system of a model
// without any of these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "game/behaviour/colocate.h"
#include "game/bodies/bodyevents.h"
#include "game/bodies/bodytuning.h"
#include "game/bodies/doors.h"
#include "game/bodies/formation.h"
#include "game/bodies/subsystem.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/bodies/testing/codedinstance.h"
#include "game/foundation/list.h"
#include "game/foundation/qelstream.h"
#include "game/foundation/vecmath.h"
#include "game/models/object.h"
#include "game/models/pod.h"
#include "game/models/submask.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/tables/tables.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"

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

// The design statistics count a model's lights and its outer doors: "ENRG"
// doors, or "DOOR" doors for a pod.
TEST(SubSystemLights, DesignNodesAreTheLightsAndTheOuterDoors) {
    cssBodyModel m;
    m.name = "counted";
    for (const char* n : {"CPIT01", "LITE01", "NOSE01"}) m.nodes.push_back(SubNode(n, MESHALIAS_GLOW));
    for (const char* n : {"ENRG01", "ENRG02"}) m.nodes.push_back(SubNode(n, MESHALIAS_UV));
    m.nodes.push_back(SubNode("DOOR01", MESHALIAS_UV));
    m.nodes.push_back(SubNode("DOOI01", MESHALIAS_UV));
    struct Case {
        int unitType;
        int count;
    } cases[] = {{LIGHT_FIGHTER, 5}, {TROOP_TRANSPORT, 5}, {TROOP_TRANSPORT_POD, 4}, {TROOP_TRANSPORT2_POD, 4}};
    for (const Case& k : cases) {
        int out = -1;
        EXPECT_EQ(cssBodySubSystem::iCountDesignNodes(&m, k.unitType, &out), k.count) << k.unitType;
        EXPECT_EQ(out, k.count) << k.unitType;
    }
    EXPECT_EQ(cssBodySubSystem::iCountDesignNodes(nullptr, LIGHT_FIGHTER, nullptr), 0);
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
    world.players[1].iLogo = 3;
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

// A model instance of a hull and a logo mesh (its texture coordinates from
// 0 to 0.5), built in code with its own state object.
struct LogoInstance : CodedInstance {
    LogoInstance() : CodedInstance("logoship", {"HULL01_S01", "LOGO01_S01"}) {}
};

// The smallest texture coordinates of a drawn mesh.
std::pair<float, float> LogoCorner(const cssMesh* mesh) {
    float u = 9.0f, v = 9.0f;
    for (const cssVertex& x : mesh->pVTX->vertices) u = std::min(u, x.tu), v = std::min(v, x.tv);
    return {u, v};
}

TEST(SubSystemLogo, TwoShipsOfOneModelInstanceDrawTheirOwnersLogoCells) {
    WorldHarness world(2, 3);
    TestUnitType type(SHIP_FIGHTER, LIGHT_FIGHTER, 50.0f, 1.0f, 5.0f, 2.0f, 1.0f);
    LogoInstance shared;
    const std::shared_ptr<cssBodyModel> nodes = cssBodyModel::FromObject(*shared.object);
    world.players[1].iLogo = 3;
    cssShip* a = world.pAddShip(nodes.get(), &type.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssShip* b = world.pAddShip(nodes.get(), &type.type, 1, D3DVECTOR(50, 0, 0), D3DVECTOR(0, 0, 1));
    a->vSetModelInstance(std::make_unique<cssObject>(shared.object.get()));
    b->vSetModelInstance(std::make_unique<cssObject>(shared.object.get()));
    ASSERT_TRUE(a->pSubSystem && a->pSubSystem->pLogo && b->pSubSystem && b->pSubSystem->pLogo);
    const cssMesh* logoA = a->pSubSystem->pLogo->pMesh->pMesh;
    const cssMesh* logoB = b->pSubSystem->pLogo->pMesh->pMesh;
    ASSERT_TRUE(logoA && logoB && logoA->pVTX && logoB->pVTX);
    EXPECT_NE(logoA->pVTX, logoB->pVTX);
    EXPECT_EQ(std::string(logoA->acName), "LOGO01_S01");
    // Owner 0 shows logo 0 (cell 0, 0), owner 1 logo 3 (cell 0.5, 0.5); the
    // cell keeps the logo's own extent.
    EXPECT_EQ(LogoCorner(logoA), std::make_pair(0.0f, 0.0f));
    EXPECT_EQ(LogoCorner(logoB), std::make_pair(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(logoB->pVTX->vertices[2].tu, 1.0f);
    EXPECT_FLOAT_EQ(logoB->pVTX->vertices[0].tv, 1.0f);
    // The shared instance keeps its coordinates; the hull is not touched.
    const cssMesh* source = shared.object->pGetMesh(0, 0, 1);
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->pVTX->vertices[1].tu, 0.25f);
    const cssMesh* hullB = b->pInstance->pGetMesh(0, 0, 0);
    EXPECT_FLOAT_EQ(hullB->pVTX->vertices[1].tu, 0.25f);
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

// A carrier with interiors keeps its visitors' parkings: how many by its
// unit class, their names, spacings and places beside it, the attack
// parking at its first door, and the parking a visitor gets.
class SubSystemParkings : public ::testing::Test {
protected:
    WorldHarness world{2, 5};
    TestUnitType carrierType{SHIP_CAPITAL, CARRIER, 5000.0f, 0.0f, 2.0f, 1.0f, 50.0f};
    TestUnitType fighterType{SHIP_FIGHTER, LIGHT_FIGHTER, 100.0f, 0.0f, 6.0f, 3.0f, 2.0f};
    cssBodyModel fighterModel;
    SubSystemParkings() {
        vCreateFormationDefinitions();
        fighterModel.name = "fighter";
        fighterModel.fRadius = 5.0f;
    }
    ~SubSystemParkings() override { world.vClear(); }
    static const cssCommandColocate* Colocate(cssFormation* f) {
        return f ? dynamic_cast<const cssCommandColocate*>(f->pGetCurrentCommand()) : nullptr;
    }
};

TEST_F(SubSystemParkings, ACarrierWithInteriorsParksItsVisitorsBesideIt) {
    const cssBodyModel model = CarrierModel(CarrierSpecOf(3, 0, 3, 3, 1));
    cssShip* carrier = world.pAddShip(&model, &carrierType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    ASSERT_TRUE(carrier->pSubSystem);
    const cssBodySubSystem& sub = *carrier->pSubSystem;
    ASSERT_EQ(sub.ppExternalParkings.size(), 3u);
    const float r = carrier->fRadiusMax, h = r / 2.0f;
    const float spacing[3] = {1000.0f, 60.0f, 25.0f};
    const D3DVECTOR offsets[3] = {D3DVECTOR(r * 1.85f, -2.0f * h, -r), D3DVECTOR(r * 1.65f, -h, 0.0f),
                                  D3DVECTOR(r * 1.45f, 0.0f, r)};
    for (size_t i = 0; i < 3; ++i) {
        cssFixedFormation* f = sub.ppExternalParkings[i].get();
        ASSERT_NE(f, nullptr);
        // Named after the carrier as its body was made (before a ship adds
        // its owner and serial).
        const std::string name = f->acName, suffix = " External Parking " + std::to_string(i);
        ASSERT_GT(name.size(), suffix.size());
        EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix);
        EXPECT_EQ(std::string(carrier->acName).rfind(name.substr(0, name.size() - suffix.size()), 0), 0u) << name;
        EXPECT_EQ(f->iFormationUsage, 1);
        EXPECT_EQ(f->iFormationUsageType, 1);
        EXPECT_FLOAT_EQ(f->fSlotSpacing, spacing[i]);
        const cssCommandColocate* c = Colocate(f);
        ASSERT_NE(c, nullptr) << i;
        EXPECT_EQ(c->prGetMoveRef(), carrier);
        EXPECT_NEAR(Magnitude(c->rRefMoveOffset - offsets[i]), 0.0f, 1e-3f) << i;
    }
    // The attack parking: half a radius into the first door from its start,
    // facing the start, upright about y for a door that points along x.
    cssFormation* attack = sub.pAttackParking.get();
    ASSERT_NE(attack, nullptr);
    const std::string attackName = attack->acName;
    EXPECT_EQ(attackName.substr(attackName.find(' ')), " Attack Parking 0");
    EXPECT_EQ(attack->iFormationUsageType, 0);
    const BodyNode* door = carrier->pDoor->ppDoors.front();
    D3DVECTOR d = door->rTip - door->rPivot;
    fNormalize(d);
    const cssCommandColocate* c = Colocate(attack);
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(Magnitude(c->rRefMoveOffset - (door->rPivot + d * (r / 2.0f))), 0.0f, 1e-3f);
    EXPECT_NEAR(Magnitude(c->rRefFaceOffset - door->rPivot), 0.0f, 1e-3f);
    EXPECT_EQ(c->bRefFaceUp, 1);
    EXPECT_EQ(c->rRefFaceUp.z, 1.0f);
    // A fighter waits in parking 2, a capital ship in parking 1.
    cssShip* fighter = world.pAddShip(&fighterModel, &fighterType.type, 0, D3DVECTOR(900, 0, 0), D3DVECTOR(0, 0, 0));
    EXPECT_EQ(sub.pGetExternalParking(fighter), sub.ppExternalParkings[2].get());
    EXPECT_EQ(sub.pGetExternalParking(nullptr), nullptr);
}

TEST_F(SubSystemParkings, TheUnitClassGivesTheNumberAndASmallSatelliteParksTwiceAsFar) {
    struct Case {
        const char* what;
        int unitClass;
        int kind;
        float size;
        int doors;
        size_t parkings;
        float fartherZ;  // the last parking's z over the radius
    } cases[] = {
        {"a fighter carrier", SHIP_FIGHTER, TRANSFORMTYPE_SHIP, 200.0f, 3, 1u, -1.0f},
        {"a corvette carrier", SHIP_CORVETTE, TRANSFORMTYPE_SHIP, 200.0f, 3, 2u, 0.0f},
        {"a capital carrier", SHIP_CAPITAL, TRANSFORMTYPE_SHIP, 200.0f, 3, 3u, 1.0f},
        {"a small satellite", SHIP_CAPITAL, TRANSFORMTYPE_SATELLITE, 200.0f, 3, 3u, 2.0f},
        {"a base without doors", STRUCTURE, TRANSFORMTYPE_SHIP, 200.0f, 0, 3u, 10.0f},
    };
    for (const Case& k : cases) {
        carrierType.frame.iType = k.unitClass;
        CarrierSpec spec = CarrierSpecOf(k.doors, 0, 2, 2, 1);
        spec.fSize = k.size;
        const cssBodyModel model = CarrierModel(spec);
        cssShip* carrier = world.pAddShip(&model, &carrierType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
        if (k.kind == TRANSFORMTYPE_SATELLITE) {
            // The satellite's rule is read where the parkings are placed.
            carrier->iTransformType = TRANSFORMTYPE_SATELLITE;
            carrier->pSubSystem->vInitParkings(carrier);
        }
        ASSERT_TRUE(carrier->pSubSystem) << k.what;
        const auto& parkings = carrier->pSubSystem->ppExternalParkings;
        ASSERT_EQ(parkings.size(), k.parkings) << k.what;
        const cssCommandColocate* c = Colocate(parkings.back().get());
        ASSERT_NE(c, nullptr) << k.what;
        EXPECT_NEAR(c->rRefMoveOffset.z / carrier->fRadiusMax, k.fartherZ, 1e-4f) << k.what;
        carrier->iTransformType = TRANSFORMTYPE_SHIP;
        carrier->bDestroy(true);
    }
}

TEST_F(SubSystemParkings, ParkingsAreReadBackIntoTheBodysOwnAndNoneLeftOver) {
    const cssBodyModel model = CarrierModel(CarrierSpecOf(2, 0, 2, 2, 1));
    cssShip* carrier = world.pAddShip(&model, &carrierType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBodySubSystem& sub = *carrier->pSubSystem;
    cssStream out;
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    Parkings_vDump(*carrier, out);
    AttackParking_vDump(*carrier, out);
    const std::string text = sStreamWritten(out);
    EXPECT_NE(text.find(" Parkings: 3"), std::string::npos) << text;
    EXPECT_NE(text.find(" iAttackParking: 1"), std::string::npos) << text;
    // The names as saved come back into the same formations.
    const std::string name = sub.ppExternalParkings[1].get()->acName;
    std::snprintf(sub.ppExternalParkings[1].get()->acName, sizeof sub.ppExternalParkings[1].get()->acName, "renamed");
    cssFixedFormation* before = sub.ppExternalParkings[1].get();
    // Bodies in play (another test's destroyed ones may still await deletion).
    auto inPlay = [] {
        size_t n = 0;
        for (const cssBodyTransform* b : cssBodyTransform::AllBodyTransforms()) n += b->bDestroyed ? 0 : 1;
        return n;
    };
    const size_t bodies = inPlay();
    cssStream in;
    in.bOpenBuffer(0, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    ASSERT_TRUE(Parkings_bLoad(*carrier, in));
    ASSERT_TRUE(AttackParking_bLoad(*carrier, in));
    EXPECT_EQ(sub.ppExternalParkings[1].get(), before);
    EXPECT_EQ(std::string(before->acName), name);
    // A body without parkings reads a stored one into a scratch formation
    // and drops it; its "AttackParking: 0" is read too.
    cssShip* plain = world.pAddShip(&fighterModel, &fighterType.type, 0, D3DVECTOR(900, 0, 0), D3DVECTOR(0, 0, 0));
    cssStream again;
    again.bOpenBuffer(0, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    ASSERT_TRUE(Parkings_bLoad(*plain, again));
    ASSERT_TRUE(AttackParking_bLoad(*plain, again));
    world.vTick();
    EXPECT_EQ(inPlay(), bodies + 1);
    const std::string none = " Parkings: 0\n AttackParking: 0\n";
    cssStream empty;
    empty.bOpenBuffer(0, none.c_str(), none.size() + 1, STREAM_SEPARATORS);
    EXPECT_TRUE(Parkings_bLoad(*plain, empty));
    EXPECT_TRUE(AttackParking_bLoad(*plain, empty));
    // A count beyond three parkings is refused.
    const std::string bad = " Parkings: 9\n";
    cssStream wrong;
    wrong.bOpenBuffer(0, bad.c_str(), bad.size() + 1, STREAM_SEPARATORS);
    EXPECT_FALSE(Parkings_bLoad(*plain, wrong));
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
        // The explosion waits for the deployment: a later step of the queue.
        bool explode = false;
        for (int k = 1; k < pod->iMissionCount(); ++k)
            if (pod->pGetMission(k)->iType == MISSION_EXPLODE) {
                explode = true;
                EXPECT_GT(pod->pGetMission(k)->iPriority, pod->pGetMission(0)->iPriority);
            }
        EXPECT_TRUE(explode);
        // The launch mark: the pod holds itself, so it is not sent home first.
        auto* ship = dynamic_cast<cssShip*>(pod);
        ASSERT_NE(ship, nullptr);
        EXPECT_EQ(ship->prSpecialRef.get(), pod);
        // At its slot, facing out along the pod mesh's line.
        EXPECT_FLOAT_EQ(pod->TranslationVector.x, 100.0f + (i == 0 ? -20.0f : 20.0f) * t->ScaleVector.x);
        EXPECT_NEAR(std::fabs(pod->RotationMatrix.m[2][0]), 1.0f, 1e-5f);
    }
}

// A launch by order takes only the pods that carry their commando; a dying
// transport launches every stocked pod, with its commando or without.
TEST_F(SubSystemPods, ADyingTransportLaunchesEveryStockedPodAnOrderOnlyThoseWithCommandos) {
    for (const bool dying : {false, true}) {
        cssShip* t = world.pAddShip(&model, &transportType.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
        cssBodyDetachable& pods = *t->pSubSystem->pDetachable;
        pods.pbHasCommando[1] = 0;
        const int builtBefore = world.players[0].iShipsBuilt;
        const int lostBefore = world.players[0].iShipsDestroyed;
        if (dying) {
            t->frameStats[0].Hull = 1.0f;
            t->bTakeDamage(1000.0f, nullptr, 1, 1);
            ASSERT_TRUE(t->bDestroyed);
        } else {
            EXPECT_EQ(pods.ppDetachAll(t, -1).size(), 1u);
        }
        EXPECT_FALSE(pods.bVisible(0)) << dying;
        EXPECT_EQ(pods.bVisible(1), !dying) << dying;
        EXPECT_EQ(pods.prDeploys.size(), dying ? 2u : 1u) << dying;
        // A launched pod counts neither as a ship built nor as one lost; the
        // dying transport itself is a ship lost.
        const cssPlayer& after = world.players[0];
        EXPECT_EQ(after.iShipsBuilt, builtBefore) << dying;
        EXPECT_EQ(after.iShipsDestroyed, lostBefore - static_cast<int>(pods.prDeploys.size()) + (dying ? 1 : 0))
            << dying;
        world.vClear();
    }
}

// The loss of a transport is announced before its pods leave; with the
// explosions overridden the pods stay aboard and go down with it.
TEST_F(SubSystemPods, TheMajorLossIsPostedBeforeThePodsLaunchAndOverriddenExplosionsKeepThemAboard) {
    const BodyTuning saved = g_BodyTuning;
    for (int overridden = 0; overridden < 2; ++overridden) {
        g_BodyTuning.bOverrideExpl = overridden;
        cssShip* t = world.pAddShip(&model, &transportType.type, 0, D3DVECTOR(100, 0, 0), D3DVECTOR(100, 0, 1));
        cssBodyDetachable& pods = *t->pSubSystem->pDetachable;
        const size_t first = world.players.events.size();
        t->frameStats[0].Hull = 1.0f;
        t->bTakeDamage(1000.0f, nullptr, 1, 1);
        ASSERT_TRUE(t->bDestroyed) << overridden;
        const std::vector<PostedEvent>& ev = world.players.events;
        size_t loss = ev.size(), launch = ev.size(), podMade = ev.size();
        for (size_t i = first; i < ev.size(); ++i) {
            if (ev[i].iEvent == EVENT_MAJOR_LOSS && ev[i].pBody == t && loss == ev.size()) loss = i;
            if (ev[i].iEvent == EVENT_POD_LAUNCHED && launch == ev.size()) launch = i;
            if (ev[i].iEvent == EVENT_UNIT_CREATED && ev[i].pBody != t && podMade == ev.size()) podMade = i;
        }
        ASSERT_LT(loss, ev.size()) << overridden;
        if (overridden) {
            EXPECT_TRUE(pods.bVisible(0));
            EXPECT_TRUE(pods.bVisible(1));
            EXPECT_TRUE(pods.prDeploys.empty());
            EXPECT_EQ(podMade, ev.size());
            EXPECT_EQ(launch, ev.size());
        } else {
            EXPECT_FALSE(pods.bVisible(0));
            EXPECT_EQ(pods.prDeploys.size(), 2u);
            ASSERT_LT(podMade, ev.size());
            EXPECT_LT(loss, podMade);
            if (launch < ev.size()) {
                EXPECT_LT(loss, launch);
            }
        }
    }
    g_BodyTuning = saved;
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

    // A returning pod restocks its slot and leaves play: out of its owner's
    // list and out of the world, so no second pod flies on beside the stocked one.
    pods.vUseSilo(0, launched[0]);
    EXPECT_TRUE(pods.bVisible(0));
    EXPECT_TRUE(launched[0]->bDestroyed);
    const std::vector<cssBodyTransform*>& owned = world.players.Bodies(0);
    EXPECT_EQ(std::find(owned.begin(), owned.end(), launched[0]), owned.end());
    pods.vUpdate();
    EXPECT_TRUE(pods.prDeploys.empty());
}

// Restocked silos launch again while the first pods still live: the list
// of launched pods keeps one entry per slot, as many as its record holds, so
// a save and reload keep every listed pod.
TEST_F(SubSystemPods, TheLaunchedPodsListKeepsOneEntryPerSlotThroughASave) {
    cssShip* t = world.pAddShip(&model, &transportType.type, 0, D3DVECTOR(0, 0, 0), D3DVECTOR(0, 0, 1));
    cssBodyDetachable& pods = *t->pSubSystem->pDetachable;
    ASSERT_EQ(pods.ppDetachAll(t, -1).size(), 2u);
    pods.vSetVisible(0, true);
    pods.vSetVisible(1, true);
    const std::vector<cssBodyTransform*> again = pods.ppDetachAll(t, -1);
    ASSERT_EQ(again.size(), 2u);
    ASSERT_EQ(pods.prDeploys.size(), 2u);
    std::vector<const cssReference*> listed;
    for (const auto& h : pods.prDeploys) listed.push_back(h.pGet());
    cssStream out;
    out.bOpen(0, nullptr, STREAM_SEPARATORS);
    Detachable_vDump(*t, out);
    pods.prDeploys.clear();
    cssStream in;
    in.bOpenBuffer(0, out.pcGetData(), static_cast<size_t>(out.iGetLength()), STREAM_SEPARATORS);
    ASSERT_TRUE(Detachable_bLoad(*t, in));
    pods.vUpdate();
    ASSERT_EQ(pods.prDeploys.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(pods.prDeploys[i].pGet(), listed[i]) << i;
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
