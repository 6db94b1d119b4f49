// The bodies' model adapter over models built in code: node names up to the
// token, alias types from the model's mesh effects (holders answer for each of
// their children), parents and bounds of the meshes.
#include <gtest/gtest.h>

#include "game/bodies/bodymodel.h"
#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/models/pod.h"
#include "game/scene/presets.h"
#include "game/scene/states.h"

namespace {

using namespace modeltest;
using L = cssBodyComponentLookup;

class BodyModelAdapter : public ::testing::Test {
protected:
    void SetUp() override {
        States_vBuildCatalogue();
        set = Set("LFGT01");
        Add(*set, "HULL01_S01", "HULL.BMP", 4, -1);
        Add(*set, "GUN01!S01", "HULL.BMP", 3, 0);
        Add(*set, "GUN02!S01", "HULL.BMP", 3, 0);
        Add(*set, "TURR01!S01", "HULL.BMP", 3, 0);
        Add(*set, "GUN03!S01", "HULL.BMP", 3, 3);  // on the turret
        Add(*set, "LITE01*S01", "LITE.BMP", 3, 0);
        Add(*set, "LITE02*S01", "LITE.BMP", 3, 0, 0.0f, SUBMASK_GLOW | SUBMASK_LIGHT);  // a holder
        Add(*set, "BEAM01&S01", "BEAM.BMP", 3, -1, 0.0f, SUBMASK_BILLBOARD | SUBMASK_TRANSLUSCENT);
        Add(*set, "BEAM02&S01", "BEAM.BMP", 3, -1);
        Add(*set, "BCAP01_S01", "CAP.BMP", 10, 0, 5.0f);
        Add(*set, "ENRG01|S01", "DOOR.BMP", 3, 0);
        model = std::make_unique<cssModel>(set.get(), D3DVECTOR{1, 1, 1}, nullptr, false);
        adapter = cssBodyModel::FromModel(*model, "lfgt01");
    }
    void TearDown() override { StateCache_vReset(); }

    std::unique_ptr<cssObjMesh> set;
    std::unique_ptr<cssModel> model;
    std::shared_ptr<cssBodyModel> adapter;
};

TEST_F(BodyModelAdapter, NodesAreNamedUpToTheirTokenAndTypedByTheirEffects) {
    ASSERT_EQ(adapter->nodes.size(), 11u);
    EXPECT_EQ(adapter->name, "lfgt01");
    const struct {
        const char* part;
        const char* name;
        int type;
    } cases[] = {{"HULL01_S01", "HULL01", MESHALIAS_NONE},         {"GUN01!S01", "GUN01", MESHALIAS_TRANSFORM},
                 {"LITE01*S01", "LITE01", MESHALIAS_GLOW},         {"LITE02*S01", "LITE02", MESHALIAS_HOLDER},
                 {"BEAM01&S01", "BEAM01", MESHALIAS_HOLDER},       {"BEAM02&S01", "BEAM02", MESHALIAS_BILLBOARD},
                 {"BCAP01_S01", "BCAP01", MESHALIAS_NONE},         {"ENRG01|S01", "ENRG01", MESHALIAS_UV}};
    for (const auto& c : cases) {
        BodyNode* n = adapter->pFind(c.part);
        ASSERT_NE(n, nullptr) << c.part;
        EXPECT_EQ(n->name, c.name);
        EXPECT_EQ(n->partName, c.part);
        EXPECT_EQ(n->iAliasType, c.type) << c.part;
        EXPECT_EQ(adapter->pFind(c.name), n);
    }
    // The guess from a name follows the token the same way.
    for (const auto& c : cases)
        if (c.type != MESHALIAS_HOLDER) { EXPECT_EQ(cssBodyModel::iAliasTypeForName(c.part), c.type) << c.part; }
    // A name without a token is guessed from its tag.
    EXPECT_EQ(cssBodyModel::iAliasTypeForName("LITE01"), MESHALIAS_GLOW);
    EXPECT_EQ(cssBodyModel::iAliasTypeForName("GUN01"), MESHALIAS_TRANSFORM);
    EXPECT_EQ(cssBodyModel::iAliasTypeForName("BCAP"), MESHALIAS_NONE);
}

TEST_F(BodyModelAdapter, TagLookupsFindTheNumberedNodesOfTheirType) {
    // Mounts: the moving parts "GUN01".."GUN03"; a plain "HULL01" is none.
    const std::vector<BodyNode*> guns = L::ppvGetTypedAliases(adapter.get(), "GUN", MESHALIAS_TRANSFORM);
    ASSERT_EQ(guns.size(), 3u);
    EXPECT_EQ(guns[2]->name, "GUN03");
    EXPECT_TRUE(L::pprGetComponents(adapter.get(), "HULL", MESHALIAS_TRANSFORM).empty());
    EXPECT_EQ(L::pprGetComponents(adapter.get(), "HULL", MESHALIAS_NONE).size(), 1u);
    // Lights glow: both "LITE" nodes for the light component, the holder
    // alone for the light queries.
    const std::vector<BodyNode*> lights = L::ppvGetTypedAliases(adapter.get(), "LITE", MESHALIAS_GLOW);
    ASSERT_EQ(lights.size(), 2u);
    EXPECT_NE(lights[1], nullptr);
    EXPECT_TRUE(L::pprGetComponents(adapter.get(), "LITE", MESHALIAS_LIGHT).empty());  // "LITE01" has no light
    EXPECT_EQ(L::pvGetComponent(adapter.get(), "LITE", MESHALIAS_LIGHT, -1), lights[1]);
    EXPECT_EQ(L::pvGetComponent(adapter.get(), "LITE", MESHALIAS_LIGHT, 1), lights[1]);
    // The beam's first part is a billboard and a see-through part: two
    // billboards, one translucent part.
    EXPECT_EQ(L::ppvGetTypedAliases(adapter.get(), "BEAM", MESHALIAS_BILLBOARD).size(), 2u);
    const std::vector<BodyNode*> glass = L::ppvGetTypedAliases(adapter.get(), "BEAM", MESHALIAS_TRANSLUSCENT);
    ASSERT_EQ(glass.size(), 1u);
    EXPECT_EQ(glass[0], adapter->pFind("BEAM01"));
    // Without a tag: the nodes that carry the type, holders included.
    EXPECT_EQ(L::pprGetComponents(adapter.get(), nullptr, MESHALIAS_GLOW).size(), 2u);
    EXPECT_EQ(L::pprGetComponents(adapter.get(), nullptr, MESHALIAS_HOLDER).size(), 2u);
    EXPECT_EQ(L::ppvGetTypedAliases(adapter.get(), "ENRG", MESHALIAS_UV).size(), 1u);
}

TEST_F(BodyModelAdapter, NodesCarryTheirMeshesGeometryParentsAndDrawFlags) {
    BodyNode* cap = adapter->pFindPrefix("bcap");
    ASSERT_NE(cap, nullptr);
    EXPECT_EQ(cap->iVertexCount, 10);
    EXPECT_FLOAT_EQ(cap->rMin.x, 5.0f);
    EXPECT_FLOAT_EQ(cap->rMax.x, 14.0f);
    EXPECT_FLOAT_EQ(cap->rMax.y, 2.0f);
    EXPECT_EQ(cap->uDrawFlags, 3u);  // drawn and visible
    EXPECT_EQ(L::ppvGetMeshes(adapter.get(), "BEAM", 0xFFFFFFFFu).size(), 2u);
    EXPECT_EQ(L::ppvGetMeshes(adapter.get(), "GUN", SUBMASK_GLOW).size(), 0u);
    EXPECT_EQ(L::ppvGetMeshes(adapter.get(), "GUN", SUBMASK_ANIM).size(), 3u);
    EXPECT_EQ(adapter->nodes[0].iParent, -1);
    EXPECT_EQ(adapter->nodes[adapter->iIndexOf(adapter->pFind("GUN03"))].iParent, adapter->iIndexOf(adapter->pFind("TURR01")));
    EXPECT_EQ(adapter->pFind("GUN01")->iParent, 0);
}

TEST_F(BodyModelAdapter, TheMeshSetAsReadGivesTheSameNodesWithoutPositions) {
    Add(*set, "GUN04:S01", "HULL.BMP", 3, 0);  // a dummy start: no mesh
    std::shared_ptr<cssBodyModel> read = cssBodyModel::FromPod(*set, nullptr);
    EXPECT_EQ(read->name, "LFGT01");
    ASSERT_EQ(read->nodes.size(), adapter->nodes.size());
    for (size_t i = 0; i < read->nodes.size(); ++i) {
        EXPECT_EQ(read->nodes[i].partName, adapter->nodes[i].partName);
        EXPECT_EQ(read->nodes[i].iAliasType, adapter->nodes[i].iAliasType) << read->nodes[i].partName;
        EXPECT_EQ(read->nodes[i].aiHeldTypes, adapter->nodes[i].aiHeldTypes) << read->nodes[i].partName;
        EXPECT_EQ(read->nodes[i].iParent, adapter->nodes[i].iParent) << read->nodes[i].partName;
    }
    EXPECT_EQ(L::pprGetComponents(read.get(), "GUN", MESHALIAS_TRANSFORM).size(), 3u);
}

// Nodes made by hand know a name and their types: the counts of a tag take
// them by name, the typed lookup leaves a gap where the type differs, and a
// holder made by hand is looked through like a loaded one.
BodyNode nodeByHand(const char* name, int32_t type) {
    BodyNode node;
    node.name = name;
    node.iAliasType = type;
    return node;
}

TEST(BodyModelNodesByHand, AnswerByNameAndLeaveAGapForAnotherType) {
    cssBodyModel m;
    m.nodes.push_back(nodeByHand("BOOS01", MESHALIAS_GLOW));
    m.nodes.push_back(nodeByHand("BOOS02", MESHALIAS_TRANSFORM));
    EXPECT_EQ(L::pprGetComponents(&m, "BOOS", MESHALIAS_GLOW).size(), 2u);
    const std::vector<BodyNode*> typed = L::ppvGetTypedAliases(&m, "BOOS", MESHALIAS_GLOW);
    ASSERT_EQ(typed.size(), 2u);
    EXPECT_EQ(typed[0], &m.nodes[0]);
    EXPECT_EQ(typed[1], nullptr);
    EXPECT_EQ(L::pvGetComponent(&m, "BOOS", MESHALIAS_GLOW, 1), nullptr);
    EXPECT_EQ(L::pvGetComponent(&m, "BOOS", MESHALIAS_NONE, 1), &m.nodes[1]);
    EXPECT_EQ(m.pFindPrefix("boos"), &m.nodes[0]);
    EXPECT_EQ(m.iIndexOf(&m.nodes[1]), 1);
    EXPECT_EQ(m.iIndexOf(nullptr), -1);
    BodyNode dome = nodeByHand("DOME01", MESHALIAS_HOLDER);
    dome.aiHeldTypes = {MESHALIAS_UV, MESHALIAS_TRANSLUSCENT};
    m.nodes.push_back(dome);
    EXPECT_EQ(L::ppvGetTypedAliases(&m, "DOME", MESHALIAS_TRANSLUSCENT), std::vector<BodyNode*>{&m.nodes[2]});
    EXPECT_EQ(L::pvGetComponent(&m, "DOME", MESHALIAS_UV, 0), &m.nodes[2]);
    EXPECT_EQ(L::pvGetComponent(&m, "DOME", MESHALIAS_GLOW, 0), nullptr);
}

}  // namespace
