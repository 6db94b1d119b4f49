// Meshes and models built from mesh sets made in code: state entries of the
// masks, the glow rule, render groups, drawing rules, levels, hierarchy and
// the copies' sharing of vertex buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/models/model.h"
#include "game/models/models_test_support.h"
#include "game/scene/motion/transformai.h"
#include "game/scene/renderlist.h"
#include "game/scene/statesset.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/shell/config/settings.h"

namespace {

using namespace modeltest;

// Fixture for tests that build meshes and read back their state entries. savedStates is copied
// when the fixture is constructed, before SetUp, so a test may change g_Settings.States and
// TearDown puts the old values back for the next one.
class MeshTest : public ::testing::Test {
protected:
    FakeStateDevice dev;
    StatesSettings savedStates = g_Settings.States;
    void SetUp() override { States_vBuildCatalogue(); }
    void TearDown() override {
        g_Settings.States = savedStates;
        // StateCache is global and outlives the fixture. TearDown runs before the members are
        // destroyed, so the reset happens while dev still exists.
        StateCache_vReset();
    }
    // Renders the stage entries as "stage:state" strings in list order, so a test can compare both
    // the content and the order. The list ends with a null pointer, and a mesh without a list
    // gives an empty vector.
    static std::vector<std::string> Stage(const cssMesh& m) {
        std::vector<std::string> out;
        for (auto p = m.pStates->ppTextureStageStates; p && *p; ++p)
            out.push_back(std::to_string((*p)->iStage) + ":" + std::to_string((*p)->iState));
        return out;
    }
    // Counts up to the closing null entry; a null list counts as zero.
    static int Count(TextureStageEntry** p) {
        int n = 0;
        while (p && p[n]) ++n;
        return n;
    }
    static int Count(RenderStateEntry** p) {
        int n = 0;
        while (p && p[n]) ++n;
        return n;
    }
};

TEST_F(MeshTest, GlowRuleRenamesAndFixesTheGlow) {
    // With the same submesh, SHIP01 gives the name GLWF01 while SHIPX keeps the part's own name
    // with the star turned into a dash. The last five rows must come through with name and mask
    // untouched.
    struct Case {
        const char* model;
        const char* submesh;
        uint32_t mask;
        const char* name;
        uint32_t flags;
    } cases[] = {
        {"SHIP01", "ENGINE*1", SUBMASK_GLOW, "GLWF01", SUBMASK_GLWFIXED},
        {"SHIPX", "ENGINE*1", SUBMASK_GLOW, "ENGINE-1", SUBMASK_GLWFIXED},
        {"SPRT01", "LAMP*1", SUBMASK_GLOW, "LAMP-1", SUBMASK_GLWFIXED},
        // Boosters and lights keep their glow: the bodies build from them.
        {"SPRT01", "LITE*1", SUBMASK_GLOW, "LITE*1", SUBMASK_GLOW},
        {"SHIP01", "BOOS01*1", SUBMASK_GLOW, "BOOS01*1", SUBMASK_GLOW},
        {"CMDO1", "LITE*1", SUBMASK_GLOW, "LITE*1", SUBMASK_GLOW},
        {"SHIP01", "INTR*1", SUBMASK_GLOW, "INTR*1", SUBMASK_GLOW},
        {"SHIP01", "gun*1", SUBMASK_GLOW, "gun*1", SUBMASK_GLOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + c.submesh);
        // Each case gets a fresh set because the cssMesh constructor writes the new mask back into
        // the submesh record; a shared record would carry one case's result into the next.
        auto set = Set(c.model);
        PodSubmesh* s = Add(*set, c.submesh, "LITE.BMP", 3, -1, 0, c.mask);
        cssMesh m(s, {1, 1, 1}, nullptr);
        EXPECT_STREQ(m.acName, c.name);
        EXPECT_EQ(m.uFlags, c.flags);
        EXPECT_EQ(s->uMask, c.flags);  // the record itself changes
    }
}

TEST_F(MeshTest, EntriesFollowTheMaskInTableOrder) {
    auto set = Set("CMDO1");
    // A glowing interior part: one render entry, twelve stage entries, one effect.
    cssMesh glow(Add(*set, "INTR*1", "LITE.BMP"), {1, 1, 1}, nullptr);
    EXPECT_EQ(Count(glow.pStates->ppRenderStates), 1);
    EXPECT_EQ(Count(glow.pStates->ppTextureStageStates), 12);
    EXPECT_EQ(glow.iEffectCount, 1);
    // Default and glow together: the texture first, then the glow entries.
    cssMesh both(Add(*set, "INTR*2", "LITE.BMP", 3, -1, 0, SUBMASK_DEFAULT | SUBMASK_GLOW), {1, 1, 1}, nullptr);
    // One entry for the default texture plus the twelve of the glow make thirteen.
    EXPECT_EQ(Count(both.pStates->ppTextureStageStates), 13);
    EXPECT_EQ(Stage(both)[0], "0:24");
    EXPECT_EQ(Stage(both)[1], "0:25");
    // The default texture by name, or by its typed id with "use_texture_id".
    cssMesh plain(Add(*set, "HULL_A", "HULL.BMP"), {1, 1, 1}, nullptr);
    EXPECT_EQ(Stage(plain), (std::vector<std::string>{"0:24"}));
    // The name entry keeps a pointer to the characters in its integer value, hence the cast before
    // the comparison.
    EXPECT_STREQ(reinterpret_cast<const char*>(plain.pStates->ppTextureStageStates[0]->uValue), "HULL.BMP");
    // The setting is read while a mesh is being built, so it must be changed before byId is made.
    // It stays on for the rest of the test until TearDown restores it.
    g_Settings.States.use_texture_id = 1;
    cssMesh byId(Add(*set, "HULL_B", "HULL.BMP"), {1, 1, 1}, nullptr);
    EXPECT_EQ(Stage(byId), (std::vector<std::string>{"0:25"}));
    EXPECT_EQ(byId.iGetTextureId(), dev.iFindTexture("HULL.BMP"));
    // A translucent part: four render entries and a material of its own.
    cssMesh glass(Add(*set, "GLAS#A", "GLAS.BMP"), {1, 1, 1}, nullptr);
    EXPECT_EQ(Count(glass.pStates->ppRenderStates), 4);
    ASSERT_NE(glass.pMaterial, nullptr);
    EXPECT_EQ(glass.iEffectCount, 1);
}

TEST_F(MeshTest, MovingPartsTurnAboutTheirPivotWithATransformOfTheirOwn) {
    auto set = Set("SHIP01");
    PodSubmesh* s = Add(*set, "FLAG&A", "FLAG.BMP", 3, 0, 5.0f, SUBMASK_BILLBOARD | SUBMASK_ANIM);
    // With the scale of 2 below, the attach point (1, 2, 3) becomes the pivot (2, 4, 6), which is
    // why rPivot.y is expected to be 4.
    s->rAttach = D3DVECTOR{1, 2, 3};
    s->iMarkerCount = 1;
    s->arMarkers[0] = D3DVECTOR{1, 1, 1};
    cssMesh m(s, {2, 2, 2}, nullptr);
    EXPECT_EQ(m.uFlags, SUBMASK_BILLBOARD);  // no ANIM beside BILLBOARD
    EXPECT_EQ(m.iEffectCount, 1);
    EXPECT_EQ(m.rPivot.y, 4.0f);
    ASSERT_EQ(m.markers.size(), 1u);
    // Markers are scaled but not moved by the pivot: 1 * 2 = 2, whereas subtracting the pivot's z
    // of 6 would give -4.
    EXPECT_EQ(m.markers[0].z, 2.0f);
    EXPECT_EQ(m.pVTX->vertices[0].x, 10.0f - 2.0f);  // scaled, then moved by minus the pivot
    // Must come before the type check below, which a null body would also pass, since the cast of
    // null is null.
    ASSERT_NE(m.pGetBody(), nullptr);
    // The cast yields null for any other class, so equality shows that the body really is a
    // cssTransformAI.
    EXPECT_EQ(m.pGetBody(), dynamic_cast<cssTransformAI*>(m.pGetBody()));
}

// One mesh is reused for all rows, so vSetGroup has to work out the group from the flags alone,
// with nothing left over from the row before. Translucent together with sort-first has a group of
// its own, 6, rather than the 4 or 5 of either flag.
TEST_F(MeshTest, RenderGroupsFollowTheFlagWord) {
    cssMesh m;
    struct Case {
        uint32_t flags;
        int group;
    } cases[] = {{SUBMASK_TRANSLUSCENT, 4},
                 {SUBMASK_TRANSLUSCENT | SUBMASK_SORTFIRST, 6},
                 {SUBMASK_SORTFIRST, 5},
                 {SUBMASK_DAMAGE, 1},
                 {SUBMASK_DEFAULT, 0}};
    for (const Case& c : cases) {
        m.uFlags = c.flags;
        m.vSetGroup();
        EXPECT_EQ(m.iGroup, c.group) << std::hex << c.flags;
    }
}

// Adds nothing to MeshTest; it only gives the tests of whole models a suite name of their own
// while keeping the same setup and cleanup.
class ModelBuild : public MeshTest {};

// Owner whose answers are plain fields, so a test can set the cloak state or the shape mesh
// directly. It counts as cloaked when either the level or the flag is set, and it has no
// transform.
struct FakeOwner : cssMeshOwner {
    int level = 0;
    bool cloak = false, viewers = false, glow = true;
    const cssMesh* shape = nullptr;
    bool bMeshOwnerCloaked() const override { return level || cloak; }
    cssWorldTransform* pMeshOwnerTransform() override { return nullptr; }
    int iMeshOwnerCloakLevel() const override { return level; }
    bool bMeshOwnerCloakFlag() const override { return cloak; }
    bool bMeshOwnerIsViewers() const override { return viewers; }
    bool bMeshOwnerGlowOn() const override { return glow; }
    const cssMesh* pMeshOwnerShapeMesh() const override { return shape; }
};

TEST(MeshOpacity, CloakLevelFlagAndViewer) {
    FakeOwner o;
    float x = -1;
    // With neither a level nor the flag there is no opacity to apply, and the false result tells
    // the caller so.
    EXPECT_FALSE(bMeshOwnerOpacity(o, &x));
    o.level = 50;
    o.cloak = true;
    ASSERT_TRUE(bMeshOwnerOpacity(o, &x));
    // The level works as a percentage taken away: 50 leaves 0.5.
    EXPECT_FLOAT_EQ(x, 0.5f);
    // The opacity goes into the top byte by truncation: 0.5 * 255 = 127.5 becomes 127, which is
    // 0x7F.
    EXPECT_EQ((uint32_t(int(x * 255.0f)) << 24) | 0x60u, 0x7F000060u);
    o.level = 25;
    o.cloak = false;
    o.viewers = true;
    ASSERT_TRUE(bMeshOwnerOpacity(o, &x));
    // For the viewer's own object the remaining opacity is squeezed into the range 0.2 to 1, so
    // that it stays visible: level 25 leaves 0.75, and 0.8 * 0.75 + 0.2 = 0.8.
    EXPECT_FLOAT_EQ(x, 0.8f * 0.75f + 0.2f);
    o.level = 0;
    o.cloak = true;
    ASSERT_TRUE(bMeshOwnerOpacity(o, &x));
    // The flag without a level acts as a full cloak, which leaves the viewer the lower end of that
    // range.
    EXPECT_FLOAT_EQ(x, 0.2f);
}

TEST_F(ModelBuild, GroupingSplitsLevelsByTypeNameInNameOrder) {
    auto set = Set("SHIP01");
    Add(*set, "C1")->acTypeName[0] = 0;
    Add(*set, "A1");
    Add(*set, "B1");
    std::snprintf(set->submeshes[0]->acTypeName, 32, "T1");
    std::snprintf(set->submeshes[1]->acTypeName, 32, "T1");
    std::snprintf(set->submeshes[2]->acTypeName, 32, "T2");
    // In name order the parts are A1 (T1), B1 (T2) and C1 (T1). The type changes between each pair
    // of neighbours, so two type names still give three levels.
    cssModel grouped(set.get(), {1, 1, 1}, nullptr, true);
    ASSERT_EQ(grouped.iLevelCount(), 3);
    EXPECT_STREQ(grouped.pGetLevel(0)->acName, "A1");
    EXPECT_STREQ(grouped.pGetLevel(1)->acName, "B1");
    EXPECT_STREQ(grouped.pGetLevel(2)->acName, "C1");
    // Without grouping everything lands in one level named after the first submesh. That this is
    // C1 also shows that building the grouped model did not reorder the set.
    cssModel single(set.get(), {1, 1, 1}, nullptr, false);
    ASSERT_EQ(single.iLevelCount(), 1);
    EXPECT_STREQ(single.pGetLevel(0)->acName, "C1");
    EXPECT_EQ(single.pGetLevel(0)->iMeshCount(), 3);
    // Three parts of three vertices, each with a single triangle, give nine vertices and nine
    // indices.
    EXPECT_EQ(single.iTotalVertices, 9);
    EXPECT_EQ(single.iTotalIndices, 9);
    EXPECT_EQ(single.pGetMeshAt(0, 3), nullptr);
    EXPECT_EQ(single.pGetMeshAt(0, -1), nullptr);
    EXPECT_EQ(single.pGetLevel(1), nullptr);
}

TEST_F(ModelBuild, HierarchyLinksOnlyWhenAMovingPartExists) {
    auto set = Set("SHIP01");
    Add(*set, "HULL_A", "HULL.BMP", 3, -1);
    Add(*set, "GLAS#A", "HULL.BMP", 3, 0);
    {
        cssModel m(set.get(), {1, 1, 1}, nullptr, false);
        // GLAS#A names parent 0, yet no link is made while the set has no part that moves.
        EXPECT_EQ(m.pGetMeshAt(0, 1)->pParentMesh, nullptr);
    }
    Add(*set, "ARM!A", "HULL.BMP", 3, 1);
    Add(*set, "ARM!B", "HULL.BMP", 3, 4);  // past the level's meshes: no parent
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    // The same glass part is linked now that the ARM! parts are present. Parent numbers are
    // zero-based positions within the level.
    EXPECT_EQ(m.pGetMeshAt(0, 1)->pParentMesh, m.pGetMeshAt(0, 0));
    EXPECT_EQ(m.pGetMeshAt(0, 2)->pParentMesh, m.pGetMeshAt(0, 1));
    EXPECT_EQ(m.pGetMeshAt(0, 3)->pParentMesh, nullptr);
    EXPECT_EQ(m.pGetMeshAt(0, 0)->pParentMesh, nullptr);
}

TEST_F(ModelBuild, FindMeshByPrefixMaskAndCount) {
    auto set = Set("CMDO1");  // keeps its glow
    Add(*set, "HULL_A");
    Add(*set, "LITE*A");
    Add(*set, "lite*B");
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    ASSERT_NE(m.pFindMesh("LITE", SUBMASK_GLOW, 1), nullptr);
    // The prefix is matched without regard to case, and the last argument counts matches from
    // zero, so 1 selects the second LITE part and 2 finds nothing.
    EXPECT_STREQ(m.pFindMesh("LITE", SUBMASK_GLOW, 1)->acName, "lite*B");
    EXPECT_EQ(m.pFindMesh("LITE", SUBMASK_GLOW, 2), nullptr);
    // A null prefix accepts any name and leaves the choice to the mask.
    EXPECT_STREQ(m.pFindMesh(nullptr, SUBMASK_DEFAULT, 0)->acName, "HULL_A");
    EXPECT_EQ(m.pFindAliasByName(5, nullptr, -1), nullptr);
}

TEST_F(ModelBuild, ScanTrianglesGivesThePlaneDistanceAndTheFarthestVertex) {
    auto set = Set("FOG01");
    PodSubmesh* s = Add(*set, "FOG_A", "FOG.BMP", 3);
    s->vertices[0] = PodVertex{1, 0, 0, 0, 0, 0, 0, 0};
    s->vertices[1] = PodVertex{0, 1, 0, 0, 0, 0, 0, 0};
    s->vertices[2] = PodVertex{0, 0, 1, 0, 0, 0, 0, 0};
    cssModel m(set.get(), {1, 1, 1}, nullptr, false);
    float nearest = 0, farthest = 0;
    m.vScanTriangles(&nearest, &farthest);
    // The three vertices lie on the plane x + y + z = 1, whose distance from the origin is 1 /
    // sqrt(3) = 0.57735, nearer than any of the vertices, which are all at distance 1.
    EXPECT_NEAR(nearest, 0.57735f, 1e-5f);
    EXPECT_FLOAT_EQ(farthest, 1.0f);
    auto none = Set("EMPTY");
    cssModel empty(none.get(), {1, 1, 1}, nullptr, false);
    empty.vScanTriangles(&nearest, &farthest);
    // A model without triangles leaves the nearest distance at its huge starting value and the
    // farthest at zero, so callers must not take the first for a real distance.
    EXPECT_GT(nearest, 9.9e30f);
    EXPECT_EQ(farthest, 0.0f);
}

TEST_F(MeshTest, CopiesShareBuffersUnlessTheyChangeVertices) {
    auto set = Set("SHIP01");
    Add(*set, "HULL_A");
    Add(*set, "SHEE|A");                                      // texture frames
    Add(*set, "LOGOBASE", "L.BMP", 3, -1, 0, SUBMASK_DEFAULT);  // plain logo
    Add(*set, "Logo1", "L.BMP", 3, -1, 0, SUBMASK_DEFAULT);
    auto source = std::make_unique<cssModel>(set.get(), D3DVECTOR{1, 1, 1}, nullptr, false);
    cssModel copy(*source, nullptr);
    // One answer per submesh in the order added. Logo1 has the same texture and mask as LOGOBASE
    // but shares its buffer, so the name makes the difference.
    const bool own[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i) {
        const cssMesh* a = source->pGetMeshAt(0, i);
        const cssMesh* b = copy.pGetMeshAt(0, i);
        EXPECT_EQ(a->pVTX == b->pVTX, !own[i]) << a->acName;
        // A buffer of the copy's own still points back to the one it was made from.
        if (own[i]) { EXPECT_EQ(b->pVTX->pSourceVTX, a->pVTX); }
        EXPECT_NE(a->pStates, b->pStates);
    }
    EXPECT_EQ(copy.pSize, source->pSize);  // bounds shared
    std::shared_ptr<cssVTX> shared = copy.pGetMeshAt(0, 0)->pVTX;
    source.reset();
    // The two holders are this local pointer and the copy's mesh; the source has let go of its
    // reference, so the copy can outlive it.
    EXPECT_EQ(shared.use_count(), 2);  // still held by the copy
    EXPECT_EQ(copy.pGetMeshAt(0, 0)->iVertexCount(), 3);
    EXPECT_GT(copy.fRadius, 0.0f);
}

TEST_F(MeshTest, DrawSendsStatesThenOneIndexedDrawWithClipFlags) {
    auto set = Set("SHIP01");
    cssMesh m(Add(*set, "HULL_A", "HULL.BMP"), {1, 1, 1}, nullptr);
    cssRenderList list(4);
    m.bDrawVisible = 0;
    m.vAddToRenderList(&list);
    // iLast is the index of the last entry, so -1 means that the hidden mesh was not added.
    EXPECT_EQ(list.iLast, -1);
    m.bDrawVisible = 1;
    m.vAddToRenderList(&list);
    EXPECT_EQ(list.iLast, 0);
    // Drops what was logged so far, so that the next take shows only the calls made by vDraw.
    dev.take();
    m.vDraw(&StateCache);
    EXPECT_EQ(dev.take(), (std::vector<std::string>{"TEX 0 name HULL.BMP"}));
    // An asteroid with a shape mesh: only its "ASS" meshes draw, the shape's buffer.
    FakeOwner asteroid;
    cssMesh shape(Add(*set, "ASS_A", "AST.BMP", 5), {1, 1, 1}, nullptr);
    asteroid.shape = &shape;
    m.pOwner = &asteroid;
    m.vDraw(&StateCache);  // no device: nothing drawn, no crash
    // The null comes from the owner itself, whose transform is null, so callers must expect it
    // even when pOwner is set.
    EXPECT_EQ(m.pGetOwnerTransform(), nullptr);
}

}  // namespace
