// The lab's bodies drawn with the sample data's models, without a device.
#include "tools/qel-lab/shot/labmodels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/bodies/body.h"
#include "game/bodies/bodykinds.h"
#include "game/bodies/ship.h"
#include "game/bodies/testing/carriermodels.h"
#include "game/models/model.h"
#include "game/models/object.h"
#include "game/world/testing/armed.h"
#include "game/world/testing/worldharness.h"
#include "tools/qeldatagen/gen_tables.h"

namespace {

struct SampleTableSet {
    cssGameTables tables;
    SampleTableSet() { BuildSampleTables(tables); }
    ~SampleTableSet() { vFreeTableSet(tables); }
};

// Each kind of body takes the model the sample data gives its design, its
// race's first, and every body of the lab's kinds has one that reads.
TEST(LabModels, EachBodyTakesItsDesignsModelThatReads) {
    SampleTableSet sample;
    WorldHarness world;
    LabModels models;
    ASSERT_EQ(models.sProblem(), "");
    cssBodyModel plain;
    plain.name = "lab";
    plain.fRadius = 6.0f;
    struct Case {
        int unitClass, unitType, owner;
        const char* file;
    } const cases[] = {
        {SHIP_FIGHTER, LIGHT_FIGHTER, 0, "lfgt01.pod"},   {SHIP_FIGHTER, LIGHT_FIGHTER, 1, "elfgt01.pod"},
        {SHIP_FIGHTER, HEAVY_FIGHTER, 0, "hfgt01.pod"},   {SHIP_CAPITAL, DESTROYER, 0, "dstr01.pod"},
        {SHIP_CAPITAL, DESTROYER, 3, "edstr01.pod"},      {STRUCTURE, SPACEPORT, 1, "esprt01.pod"},
        {SHIP_CAPITAL, SHIPYARD, 0, "shpyrd1.pod"},
        {SHIP_MINING, CARGO1, 0, "frtr01.pod"},           {SHIP_MINING, TUG_SHIP, 0, "tug01.pod"},
        // The sample carriers are light carriers; race 1's is its own.
        {SHIP_CAPITAL, CARRIER, 0, "sdckc3.pod"},         {SHIP_SPECIAL, TROOP_TRANSPORT, 0, "ttpt01.pod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestUnitType type(c.unitClass, c.unitType, 100.0f, 0.0f, 5.0f, 2.0f, 2.0f);
        cssShip* ship = world.pAddShip(&plain, &type.type, c.owner, {0, 0, 0}, {0, 0, 1});
        EXPECT_EQ(LabModels_sFileFor(*ship, sample.tables), c.file);
        EXPECT_TRUE(models.bGive(ship));
        ASSERT_NE(ship->pInstance, nullptr);
        EXPECT_GT(ship->pInstance->pGetModel(0)->iTotalVertices, 0);
        models.vTakeBack();
        EXPECT_EQ(ship->pInstance, nullptr);
        world.vClear();
    }
    // The world's bodies take their world objects' and weapons' models.
    struct Marker {
        int kind;
        const char* file;
    } const markers[] = {{TRANSFORMTYPE_PLANET, "plan1.pod"}, {TRANSFORMTYPE_SUN, "sun.pod"},
                         {TRANSFORMTYPE_MINE, "mine1.pod"}};
    for (const Marker& m : markers) {
        SCOPED_TRACE(m.file);
        cssBody* body = world.pAddMarker(m.kind, 50.0f, {0, 0, 0});
        EXPECT_EQ(LabModels_sFileFor(*body, sample.tables), m.file);
        EXPECT_TRUE(models.bGive(body));
        models.vTakeBack();
        world.vClear();
    }
    // A portal's and an energy sphere's sample models are animated cards the
    // effects draw: they keep their drawn gate and disc. A character has no
    // model in the sample set: it keeps its drawn figure.
    for (int kind : {TRANSFORMTYPE_PORTAL, TRANSFORMTYPE_ENERGYSPHERE}) {
        cssBody* card = world.pAddMarker(kind, 50.0f, {0, 0, 0});
        EXPECT_EQ(LabModels_sFileFor(*card, sample.tables), "");
        EXPECT_FALSE(models.bGive(card));
        world.vClear();
    }
    TestUnitType soldier(SHIP_FIGHTER, COMMANDO, 100.0f, 0.0f, 5.0f, 2.0f, 2.0f);
    cssShip* figure = world.pAddShip(&plain, &soldier.type, 0, {0, 0, 0}, {0, 0, 1});
    figure->iTransformType = TRANSFORMTYPE_CHARACTER;
    EXPECT_EQ(LabModels_sFileFor(*figure, sample.tables), "");
    EXPECT_FALSE(models.bGive(figure));
    EXPECT_EQ(figure->pInstance, nullptr);
    world.vClear();
}

// A model fits its body: its sphere is the body's, and the test worlds'
// carrier has its doors where the body has them; the body's own nodes,
// which the simulation reads, are the ones it had.
TEST(LabModels, AModelFitsItsBodyAndLeavesItsNodes) {
    SampleTableSet sample;
    WorldHarness world;
    LabModels models;
    ASSERT_EQ(models.sProblem(), "");
    ArmedTypes armed;
    cssShip* fighter = world.pAddShip(&armed.fighterModel, &armed.fighter.type, 0, {0, 0, 0}, {0, 0, 1});
    const std::vector<BodyNode> nodesBefore = fighter->model.nodes;
    ASSERT_TRUE(models.bGive(fighter));
    EXPECT_NEAR(fighter->pInstance->pGetModel(0)->fRadius, fighter->fRadiusMax, fighter->fRadiusMax * 0.01f);
    ASSERT_EQ(fighter->model.nodes.size(), nodesBefore.size());
    for (size_t i = 0; i < nodesBefore.size(); ++i) {
        EXPECT_EQ(fighter->model.nodes[i].name, nodesBefore[i].name);
        EXPECT_EQ(fighter->model.nodes[i].rMin.z, nodesBefore[i].rMin.z);
        EXPECT_EQ(fighter->model.nodes[i].rMax.z, nodesBefore[i].rMax.z);
    }
    EXPECT_EQ(fighter->model.fRadius, armed.fighterModel.fRadius);

    // The test worlds' carrier of four doors takes the sample carrier built
    // to it: each of its doors at the body's door of the same number.
    CarrierSpec spec;
    spec.iDoors = spec.iBerths = spec.iInteriors = 4;
    const cssBodyModel carrierModel = CarrierModel(spec);
    TestUnitType carrierType(SHIP_CAPITAL, CARRIER, 3000.0f, 0.0f, 2.0f, 1.0f, 20.0f);
    cssShip* carrier = world.pAddShip(&carrierModel, &carrierType.type, 0, {0, 0, 0}, {0, 0, 1});
    ASSERT_NE(carrier->pDoor, nullptr);
    EXPECT_EQ(LabModels_sFileFor(*carrier, sample.tables), "sdckl4.pod");
    ASSERT_TRUE(models.bGive(carrier));
    std::shared_ptr<cssBodyModel> drawn = cssBodyModel::FromObject(*carrier->pInstance);
    ASSERT_NE(drawn, nullptr);
    for (int i = 1; i <= spec.iDoors; ++i) {
        SCOPED_TRACE(i);
        const BodyNode* body = pCarrierNode(carrier->model, "ENRG", i);
        const BodyNode* model = pCarrierNode(*drawn, "ENRG", i);
        ASSERT_NE(body, nullptr);
        ASSERT_NE(model, nullptr);
        const float bodyZ = (body->rMin.z + body->rMax.z) * 0.5f, modelZ = (model->rMin.z + model->rMax.z) * 0.5f;
        EXPECT_NEAR(modelZ, bodyZ, 2.0f);
        EXPECT_NEAR(model->rMin.x, body->rMin.x, 4.0f);
    }
    models.vTakeBack();
    world.vClear();
}

}  // namespace
