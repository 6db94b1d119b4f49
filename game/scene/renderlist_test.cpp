/*
 * Tests the grouping, sorting and drawing of the render list, and with it the viewport figures and
 * the table of visibility records. The fixture builds meshes from flags and a texture id, appends
 * them to a small list, and reads the list back as the expected order. Drawing is checked through
 * the calls a fake state device recorded. The global state cache and the record table outlive a
 * single test, so the tests that use them reset them at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/bodies/body.h"
#include "game/models/mesh.h"
#include "game/scene/presets.h"
#include "game/scene/renderlist.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"

namespace {

// The cases sit on both sides of the group bounds: 0x7FFFF is still group 0 and 0x80000 is group
// 1. The key 0xFFFFFFFF needs unsigned comparison, since as a signed number it would be -1 and
// fall below every bound.
TEST(RenderGroupTest, KeysFallIntoTheSevenGroupsByUnsignedBounds) {
    struct Case {
        uint32_t key;
        int group;
    } cases[] = {{0, 0},          {0x7FFFF, 0},   {0x80000, 1},   {0xFFFFF, 1},     {0x100000, 2},
                 {0x200000, 3},   {0x400000, 4},  {0xC00000, 4},  {0x1000000, 5},   {0x13FFFFF, 5},
                 {0x1400000, 6},  {0x1C00000, 6}, {0xFFFFFFFF, 6}};
    for (const Case& c : cases) EXPECT_EQ(iRenderGroupOfKey(c.key), c.group) << std::hex << c.key;
}

class RenderListTest : public ::testing::Test {
protected:
    FakeStateDevice dev;
    // Owns the meshes, while the list holds bare pointers. Members are destroyed in reverse order,
    // so the list goes before the meshes it points to.
    std::vector<std::unique_ptr<cssMesh>> meshes;
    cssRenderList list{16};

    void SetUp() override { States_vBuildCatalogue(); }
    cssMesh* mesh(uint32_t flags, int texture) {
        auto m = std::make_unique<cssMesh>();
        m->uFlags = flags;
        // A negative texture leaves the mesh without a state set, which is how the tests make an
        // untextured mesh.
        if (texture >= 0) {
            TextureStageEntry t(0, D3DTSS_QELTEXTUREID, static_cast<StateValue>(texture));
            TextureStageEntry* stages[] = {&t, nullptr};
            m->pStates = new cssStatesSet(nullptr, nullptr, nullptr, stages, nullptr);
        }
        meshes.push_back(std::move(m));
        list.iAdd(meshes.back().get());
        return meshes.back().get();
    }
    std::vector<cssMesh*> order() const {
        std::vector<cssMesh*> out;
        for (int i = 0; i <= list.iLast; ++i) out.push_back(static_cast<cssMesh*>(list.ppData[i]));
        return out;
    }
};

TEST_F(RenderListTest, OneItemIsNeitherGroupedNorSorted) {
    cssMesh* m = mesh(SUBMASK_SORTFIRST, 4);
    // 99 is no group number, so finding it again proves that vSetGroup was not called.
    m->iSortKey = 99;
    list.vSort(RENDERLIST_SORT_FRAME);
    EXPECT_EQ(m->iSortKey, 99);
}

TEST_F(RenderListTest, GroupingAloneKeepsListOrderInsideGroups) {
    cssMesh* a = mesh(0, 5);
    cssMesh* b = mesh(SUBMASK_SORTFIRST | SUBMASK_TRANSLUSCENT, 1);
    cssMesh* c = mesh(0, 1);
    cssMesh* d = mesh(SUBMASK_SORTFIRST, 9);
    list.vSort(7);  // not a mode: nothing
    EXPECT_EQ(order(), (std::vector<cssMesh*>{a, b, c, d}));
    list.vSort(RENDERLIST_SORT_GROUP);
    // d is in group 5 and b in group 6, so they lead; a and c share group 0 and keep list order
    // although their textures are 5 and 1.
    EXPECT_EQ(order(), (std::vector<cssMesh*>{d, b, a, c}));
}

TEST_F(RenderListTest, UntexturedMeshesSortFirstAndCloakingBodiesDrawTranslucent) {
    cssBody cloaked(TRANSFORMTYPE_BODY, nullptr);
    cloaked.bCloak = 1;
    cssMesh* tex = mesh(0, 3);
    cssMesh* none = mesh(0, -1);
    cssMesh* ghost = mesh(0, 1);
    ghost->pOwner = &cloaked;
    cssMesh* glass = mesh(SUBMASK_TRANSLUSCENT, 2);
    list.vSort(RENDERLIST_SORT_FRAME);
    // The ids in group 0 are -1 and 3, so none precedes tex. The owner's cloak moves ghost into
    // the translucent group, where its texture 1 precedes glass with 2.
    EXPECT_EQ(order(), (std::vector<cssMesh*>{none, tex, ghost, glass}));
    EXPECT_EQ(none->iSortKey, -1);
}

TEST_F(RenderListTest, AMissingEntryIsReportedAndSkipped) {
    cssMesh* a = mesh(0, 1);
    list.iAdd(nullptr);
    cssMesh* b = mesh(0, 2);
    list.vSort(RENDERLIST_SORT_FRAME);
    // The null entry sorts with key -1 to index 0 and pushes a to index 1.
    EXPECT_EQ(order()[1], a);
    list.vDraw(&StateCache);  // the missing one is reported; the others draw
    EXPECT_EQ(dev.take(), (std::vector<std::string>{"TSS 0 MIPFILTER 1", "TSS 1 MIPFILTER 1", "TEX 0 id 1", "TEX 0 id 2"}));
    EXPECT_EQ(order().back(), b);
    // The cache would otherwise carry the states sent here into the next test.
    StateCache_vReset();
}

TEST(ViewportTest, ClipRectangleFollowsTheAspectAndTheConeFollowsTheFieldOfView) {
    cssViewport v;
    v.bSetViewport(0, 0, 640, 480);
    // 480 / 640 gives 0.75, and the clip height is twice that.
    EXPECT_FLOAT_EQ(v.ViewportData.dvClipY, 0.75f);
    EXPECT_FLOAT_EQ(v.ViewportData.dvClipHeight, 1.5f);
    EXPECT_FLOAT_EQ(v.ViewportData.dvClipX, -1.0f);
    EXPECT_EQ(v.ViewportData.dwSize, 44u);
    EXPECT_NEAR(v.fHalfAngleH, v.fFOV * 0.5f, 1e-5f);
    EXPECT_NEAR(v.fFocalLength, 240.0f / std::tan(v.fHalfAngleV), 1e-3f);
    v.vSetViewFOV(1.2f);
    float cone = v.fTanHalfFov;
    // The odd value would be overwritten by any recomputation, so its survival shows that the
    // second call returned early.
    v.fTanHalfFov = -7.0f;  // a second set of the same value recomputes nothing
    v.vSetViewFOV(1.2f);
    EXPECT_FLOAT_EQ(v.fTanHalfFov, -7.0f);
    EXPECT_NEAR(cone, std::tan(0.6f), 1e-6f);
}

TEST(VisibilityRecordsTest, TheTableHoldsFourThousandNinetySixRecordsAFrame) {
    vResetVisibilityRecords();
    cssBody body(TRANSFORMTYPE_BODY, nullptr);
    for (int i = 0; i < kVisibilityRecordCount; ++i) {
        VisibilityRecord* record = pAddVisibilityRecord(&body, 1, 2, 3);
        ASSERT_NE(record, nullptr);
        body.pVisibility = record;  // the world links each record to its body
    }
    // A full table refuses the record with null, and the body keeps the last record it was given.
    EXPECT_EQ(pAddVisibilityRecord(&body, 1, 2, 3), nullptr);
    EXPECT_EQ(body.pVisibility, &VisibilityRecords[kVisibilityRecordCount - 1]);
    EXPECT_EQ(body.pVisibility->iMarkerIcon, -1);
    vResetVisibilityRecords();
    EXPECT_EQ(pAddVisibilityRecord(&body, 4, 5, 6), &VisibilityRecords[0]);
    EXPECT_FLOAT_EQ(VisibilityRecords[0].z, 6.0f);
    vResetVisibilityRecords();
}

}  // namespace
