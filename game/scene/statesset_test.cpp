#include <gtest/gtest.h>

#include <memory>

#include "game/scene/motion/transformai.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/scene/statesset.h"
#include "game/scene/viewport.h"

using Log = std::vector<std::string>;

namespace {

class StatesSetTest : public ::testing::Test {
protected:
    FakeStateDevice dev;
    void SetUp() override {
        States_vBuildCatalogue();
        StateCache_vReset();
    }
    void TearDown() override { StateCache_vReset(); }
};

TEST_F(StatesSetTest, EmptySetHoldsNothingAndSendsNothing) {
    std::unique_ptr<cssStatesSet> set(new cssStatesSet(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(set->ppRenderStates, nullptr);
    EXPECT_EQ(set->ppTransformStates, nullptr);
    set->vApply(&StateCache);
    EXPECT_TRUE(dev.take().empty());
}

// A user class larger than the pool's block comes from the global heap and
// must go back there (the sanitizer build reports a mismatched release).
TEST_F(StatesSetTest, ClassLargerThanThePoolBlockGoesBackToTheHeap) {
    struct Large : cssStatesSet {
        Large() : cssStatesSet(nullptr, nullptr, nullptr, nullptr, nullptr) {}
        char extra[kStatesSetBlockSize] = {};
    };
    static_assert(sizeof(Large) > kStatesSetBlockSize);
    const int sets = StateCounters.iSets;
    for (int i = 0; i < 3; ++i) {
        cssStatesSet* big = new Large;
        cssStatesSet* small = new cssStatesSet(nullptr, nullptr, nullptr, nullptr, nullptr);
        delete big;  // through the base: the sized release sees the large class
        delete small;
    }
    EXPECT_EQ(StateCounters.iSets, sets);
}

TEST_F(StatesSetTest, SceneReleasesTheMaterialsOfItsSlots) {
    const int live = dev.liveMaterials;
    {
        cssScene scene;
        for (int i : {0, 7, 15}) {
            scene.Materials[i] = new cssMaterial();
            scene.Materials[i]->vCreate();
        }
        EXPECT_EQ(dev.liveMaterials, live + 3);
    }
    EXPECT_EQ(dev.liveMaterials, live);  // device materials released, colours freed (sanitizer)
}

TEST_F(StatesSetTest, NullMaterialBecomesAnOwnedBlackMaterial) {
    LightStateEntry mat(D3DLIGHTSTATE_MATERIAL, 0);
    LightStateEntry* lights[] = {&mat, nullptr};
    auto* set = new cssStatesSet(nullptr, nullptr, lights, nullptr, nullptr);
    auto* m = reinterpret_cast<cssMaterial*>(*set->pFindEntry(STATE_KIND_LIGHT, D3DLIGHTSTATE_MATERIAL, 0));
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(m->fPower, 16.0f);
    EXPECT_EQ(m->iRampSize, 32);
    EXPECT_FLOAT_EQ(m->pDiffuse->r, 0.0f);
    EXPECT_EQ(dev.liveMaterials, 1);
    delete set;  // LeakSanitizer checks the material and its colours went too
    EXPECT_EQ(dev.liveMaterials, 0);
}

TEST_F(StatesSetTest, TwoSetsFromTheSameListsShareNothing) {
    cssMaterial source;
    source.pDiffuse->r = 0.5f;
    LightStateEntry mat(D3DLIGHTSTATE_MATERIAL, StatePtr(&source));
    TextureStageEntry name(0, D3DTSS_QELTEXTURENAME, StatePtr("hull.bmp"));
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, 0);
    LightStateEntry* lights[] = {&mat, nullptr};
    TextureStageEntry* stages[] = {&name, nullptr};
    TransformStateEntry* transforms[] = {&world, nullptr};
    std::unique_ptr<cssStatesSet> a(new cssStatesSet(nullptr, nullptr, lights, stages, transforms));
    std::unique_ptr<cssStatesSet> b(new cssStatesSet(*a));
    for (auto [kind, state] : {std::pair{STATE_KIND_LIGHT, (int)D3DLIGHTSTATE_MATERIAL},
                               std::pair{STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME},
                               std::pair{STATE_KIND_TRANSFORM, (int)D3DTRANSFORMSTATE_WORLD}}) {
        StateValue va = *a->pFindEntry(kind, state, 0), vb = *b->pFindEntry(kind, state, 0);
        EXPECT_NE(va, 0u);
        EXPECT_NE(va, vb) << kind;
    }
    auto* ma = reinterpret_cast<cssMaterial*>(*a->pFindEntry(STATE_KIND_LIGHT, D3DLIGHTSTATE_MATERIAL, 0));
    EXPECT_FLOAT_EQ(ma->pDiffuse->r, 0.5f);
    EXPECT_NE(ma->pDiffuse, source.pDiffuse);
    EXPECT_EQ(dev.refs("hull.bmp"), 2);
    EXPECT_NE(a->pGetWorldMatrix(), nullptr);
    // The source entries are unchanged.
    EXPECT_EQ(name.uValue, StatePtr("hull.bmp"));
    EXPECT_EQ(world.uValue, 0u);
}

// Every texture reference a set takes is given back: by its destruction and
// when a name entry is replaced.
TEST_F(StatesSetTest, TextureReferencesAreReleased) {
    TextureStageEntry name(0, D3DTSS_QELTEXTURENAME, StatePtr("hull.bmp"));
    TextureStageEntry* stages[] = {&name, nullptr};
    auto* set = new cssStatesSet(nullptr, nullptr, nullptr, stages, nullptr);
    EXPECT_EQ(dev.refs("hull.bmp"), 1);
    EXPECT_TRUE(set->bSetEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, StatePtr("deck.bmp"), 0));
    EXPECT_EQ(dev.refs("hull.bmp"), 0);
    EXPECT_EQ(dev.refs("deck.bmp"), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(*set->pFindEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, 0)),
                 "deck.bmp");
    EXPECT_TRUE(set->bSetEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, StatePtr("deck.bmp"), 0));
    EXPECT_EQ(dev.refs("deck.bmp"), 1);
    delete set;
    EXPECT_EQ(dev.refs("deck.bmp"), 0);
}

// A user's own transform stored in a world entry is never destroyed by the
// set; the one the set made is, whatever the entry holds at the end.
TEST_F(StatesSetTest, SetDestroysOnlyWhatItMade) {
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, 0);
    TransformStateEntry* transforms[] = {&world, nullptr};
    auto body = std::make_unique<cssTransformAI>(0, 1);
    auto* set = new cssStatesSet(nullptr, nullptr, nullptr, nullptr, transforms);
    EXPECT_TRUE(set->bSetEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(body.get()), 0));
    EXPECT_EQ(set->pGetWorldMatrix(), &body->WorldMatrix);
    delete set;  // under ASan a destroyed body would fault below
    body->WorldMatrix._41 = 1.0f;
}

TEST_F(StatesSetTest, WorldEntryMinusOneMeansNoTransformOfItsOwn) {
    TransformStateEntry world(D3DTRANSFORMSTATE_WORLD, kStateValueUnknown);
    TransformStateEntry* transforms[] = {&world, nullptr};
    auto* object = new cssStatesObject(Presets_pFind("StatesShip0"), nullptr, nullptr, nullptr, nullptr);
    auto* set = new cssStatesSet(object, nullptr, nullptr, nullptr, transforms);
    EXPECT_EQ(set->bOwnsWorldTransform, 0);
    EXPECT_EQ(*set->pFindEntry(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, 0), kStateValueUnknown);
    // No world of its own: the owner's, whose base's world is a plain translation.
    EXPECT_EQ(set->pGetWorldMatrix(), nullptr);
    set->vApply(&StateCache);
    Log log = dev.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "XF WORLD 0"), 1);  // the preset's identity, once
    delete set;
    delete object;
}

TEST_F(StatesSetTest, TextureIdClimbsTheOwnersAndStopsAtTheStateObject) {
    TextureStageEntry id(0, D3DTSS_QELTEXTUREID, 1);
    TextureStageEntry* stages[] = {&id, nullptr};
    auto* object = new cssStatesObject(StatesDefault, nullptr, nullptr, stages, nullptr);
    auto* mesh = new cssStatesSet(object, nullptr, nullptr, stages, nullptr);
    mesh->vSetTextureId(9);
    EXPECT_EQ(*mesh->pFindEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTUREID, 0), 9u);
    EXPECT_EQ(*object->pFindEntry(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTUREID, 0), 9u);
    delete mesh;
    delete object;
}

// Preset, then model, then mesh; a mesh entry that repeats a value already
// sent sends nothing, and an entry equal to an empty cache slot's value is
// skipped.
TEST_F(StatesSetTest, MeshSetAppliesPresetModelAndMeshInOrder) {
    RenderStateEntry modelBlend(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    RenderStateEntry* modelRender[] = {&modelBlend, nullptr};
    RenderStateEntry meshCull(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW), meshFog(D3DRENDERSTATE_FOGENABLE, 0),
        meshSrc(D3DRENDERSTATE_SRCBLEND, 5);
    RenderStateEntry* meshRender[] = {&meshCull, &meshFog, &meshSrc, nullptr};
    TextureStageEntry tex(0, D3DTSS_QELTEXTUREID, 4);
    TextureStageEntry* meshStages[] = {&tex, nullptr};
    auto* object = new cssStatesObject(Presets_pFind("StatesShip1"), modelRender, nullptr, nullptr, nullptr);
    auto* mesh = new cssStatesSet(object, meshRender, nullptr, meshStages, nullptr);
    StateCache.RenderStates[D3DRENDERSTATE_WRAP0].uValue = 0;
    mesh->vApply(&StateCache);
    Log log = dev.take();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[log.size() - 3], "RS ALPHABLENDENABLE 1");
    EXPECT_EQ(log[log.size() - 2], "RS SRCBLEND 5");
    EXPECT_EQ(log.back(), "TEX 0 id 4");
    // The preset's CCW culling and fog off were already sent by the preset step.
    EXPECT_EQ(std::count(log.begin(), log.end(), "RS CULLMODE 3"), 1);
    // Again: the preset puts back what the model and mesh changed, and they
    // change it once more; everything else stays unsent.
    mesh->vApply(&StateCache);
    EXPECT_EQ(dev.take(), (Log{"RS SRCBLEND 2", "RS ALPHABLENDENABLE 0", "RS ALPHABLENDENABLE 1", "RS SRCBLEND 5"}));
    delete mesh;
    delete object;
}

// The cache keeps its own copy of the last texture name: the set that sent it
// may go, and the next comparison reads the copy (ASan guards the read).
TEST_F(StatesSetTest, CacheOutlivesTheSetThatSentAName) {
    TextureStageEntry name(0, D3DTSS_QELTEXTURENAME, StatePtr("hull.bmp"));
    TextureStageEntry* stages[] = {&name, nullptr};
    auto* first = new cssStatesSet(nullptr, nullptr, nullptr, stages, nullptr);
    first->vApply(&StateCache);
    EXPECT_EQ(dev.take(), (Log{"TEX 0 name hull.bmp"}));
    delete first;
    auto* second = new cssStatesSet(nullptr, nullptr, nullptr, stages, nullptr);
    second->vApply(&StateCache);
    EXPECT_TRUE(dev.take().empty());
    delete second;
}

// A texture chosen by id on one road and by name on another is always sent.
TEST_F(StatesSetTest, TextureSlotsOfOneStageStayInStep) {
    int h = dev.iAddTexture("hull.bmp", 0);
    TextureStageEntry byId(0, D3DTSS_QELTEXTUREID, static_cast<StateValue>(h));
    TextureStageEntry* idStages[] = {&byId, nullptr};
    TextureStageEntry byName(0, D3DTSS_QELTEXTURENAME, StatePtr("deck.bmp"));
    TextureStageEntry* nameStages[] = {&byName, nullptr};
    std::unique_ptr<cssStatesSet> a(new cssStatesSet(nullptr, nullptr, nullptr, idStages, nullptr));
    std::unique_ptr<cssStatesSet> b(new cssStatesSet(nullptr, nullptr, nullptr, nameStages, nullptr));
    a->vApply(&StateCache);
    b->vApply(&StateCache);
    a->vApply(&StateCache);
    EXPECT_EQ(dev.take().size(), 3u);
}

}  // namespace

namespace {

TEST(StatesSetNoCacheTest, WithoutACacheEntriesAreComparedWithTheDevice) {
    FakeStateDevice dev;
    dev.render[D3DRENDERSTATE_ZENABLE] = 1;
    RenderStateEntry z(D3DRENDERSTATE_ZENABLE, 1);
    RenderStateEntry* render[] = {&z, nullptr};
    LightStateEntry ambient(D3DLIGHTSTATE_AMBIENT, 5);
    LightStateEntry* lights[] = {&ambient, nullptr};
    TextureStageEntry op(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    TextureStageEntry* stages[] = {&op, nullptr};
    std::unique_ptr<cssStatesSet> set(new cssStatesSet(nullptr, render, lights, stages, nullptr));
    set->vSetStatesCached(nullptr);
    EXPECT_EQ(dev.take(), (Log{"LS AMBIENT 5", "TSS 0 COLOROP 4"}));
    set->vSetStatesCached(nullptr);
    EXPECT_EQ(dev.take(), (Log{"TSS 0 COLOROP 4"}));  // texture stages always go on this road
}

}  // namespace
