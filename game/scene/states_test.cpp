/*
 * Drives the state tables, the state cache, the presets and the materials against a fake device
 * and compares the text log of what reached it. A test sends states by one of the roads, then
 * dev.take() hands over the logged lines and empties the log, so a second take shows only later
 * sends. Log lines start with RS, LS, TSS, TEX or XF according to what was sent. The cache, the
 * settings and the catalogue outlive a single test, so the fixture resets or restores what tests
 * change, and tests that call CreateMaterials end with FreeMaterials.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "game/scene/motion/transformai.h"
#include "game/scene/material.h"
#include "game/scene/presets.h"
#include "game/scene/testing/statedevice_fake_test.h"
#include "game/scene/states.h"
#include "game/scene/statesset.h"
#include "game/shell/config/settings.h"

using Log = std::vector<std::string>;

namespace {

// Gives each test an empty cache and a fresh fake device, so an expected log does not depend on
// which tests ran before.
class StatesTest : public ::testing::Test {
protected:
    FakeStateDevice dev;
    // Copied when the fixture is constructed, before SetUp and the test body, so TearDown can undo
    // a test's writes to no_textures or bit_depth.
    StatesSettings savedStates = g_Settings.States;
    int savedBitDepth = g_Settings.Video.bit_depth;
    void SetUp() override {
        States_vBuildCatalogue();
        StateCache_vReset();
    }
    // The cache may still hold addresses of the finished test's locals, such as a matrix or a
    // transform object. Resetting it drops them before anything compares against them.
    void TearDown() override {
        g_Settings.States = savedStates;
        g_Settings.Video.bit_depth = savedBitDepth;
        StateCache_vReset();
    }
};

// The slot index is stage * 26 + state: 3 * 26 + 25 = 103, and 7 * 26 + 26 = 208, the last of the
// 209 slots.
TEST_F(StatesTest, TablesPlaceTextureStatesAtStageTimes26PlusState) {
    TextureStageEntry id(3, D3DTSS_QELTEXTUREID, 7);
    TextureStageEntry handle(7, D3DTSS_QELTEXTUREHANDLE, 9);
    TextureStageEntry* list[] = {&id, &handle, nullptr};
    cssStates t(nullptr, nullptr, list, nullptr);
    EXPECT_EQ(cssStates::iTextureSlot(3, D3DTSS_QELTEXTUREID), 103);
    EXPECT_EQ(t.TextureStageStates[103].uValue, 7u);
    EXPECT_EQ(t.TextureStageStates[208].iState, D3DTSS_QELTEXTUREHANDLE);
    EXPECT_EQ(t.TextureStageStates[208].iStage, 7);
    // Fixed stages of the slots.
    EXPECT_EQ(t.TextureStageStates[26].iStage, 0);
    // Index 26 could be read as stage 0 state 26 or stage 1 state 0; the table gives it to stage
    // 0. Stage 1 therefore starts at 27 (1 * 26 + 1) and stage 7 at 183 (7 * 26 + 1).
    EXPECT_EQ(t.TextureStageStates[27].iStage, 1);
    EXPECT_EQ(t.TextureStageStates[183].iStage, 7);
}

TEST_F(StatesTest, NullListsGiveAnEmptyTableAndLaterEntriesWin) {
    cssStates empty(nullptr, nullptr, nullptr, nullptr);
    for (const auto& e : empty.RenderStates) EXPECT_EQ(e.iState, 0);
    // Both entries aim at the same slot; b comes later in the list, so its D3DCULL_CCW must
    // replace a's D3DCULL_NONE.
    RenderStateEntry a(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE), b(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    RenderStateEntry* list[] = {&a, &b, nullptr};
    cssStates t(list, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.RenderStates[D3DRENDERSTATE_CULLMODE].uValue, D3DCULL_CCW);
    EXPECT_STREQ(t.RenderStates[D3DRENDERSTATE_CULLMODE].pName, "D3DRENDERSTATE_CULLMODE");
}

TEST_F(StatesTest, ClearKeepsSlotZeroAndResetEmptiesEverything) {
    cssStates t;
    for (int k = 0; k < 4; ++k) t.vSetEntry(k, 0, 5, 0);
    t.vSetEntry(STATE_KIND_RENDER, 27, 1, 0);
    // Writes the id directly, because setting state 0 would leave an id of 0 and the test could
    // not tell a kept slot from a cleared one. The used-slot list need not be invalidated here,
    // since this table is never sent.
    t.RenderStates[0].iState = 3;
    t.vClear();
    EXPECT_EQ(t.RenderStates[0].iState, 3);
    EXPECT_EQ(t.RenderStates[27].iState, 0);
    EXPECT_EQ(t.RenderStates[27].uValue, 1u);  // values stay
    t.vReset();
    EXPECT_EQ(t.RenderStates[0].iState, 0);
    EXPECT_EQ(t.RenderStates[27].uValue, 0u);
}

// Ids without a device state, such as 42 and 100, give a placeholder text instead of null. 135 is
// the last valid render index.
TEST_F(StatesTest, NameTablesFollowTheDeviceNames) {
    EXPECT_STREQ(pGetRenderStateName(1), "D3DRENDERSTATE_TEXTUREHANDLE");
    EXPECT_STREQ(pGetRenderStateName(7), "D3DRENDERSTATE_ZENABLE");
    EXPECT_STREQ(pGetRenderStateName(42), "NONE_D3DRENDERSTATE");
    EXPECT_STREQ(pGetRenderStateName(64), "D3DRENDERSTATE_STIPPLEPATTERN00");
    EXPECT_STREQ(pGetRenderStateName(100), "NONE_D3DRENDERSTATE");
    EXPECT_STREQ(pGetRenderStateName(135), "D3DRENDERSTATE_WRAP7");
    EXPECT_STREQ(pGetLightStateName(8), "D3DLIGHTSTATE_COLORVERTEX");
    EXPECT_STREQ(pGetTextureStageStateName(23), "D3DTSS_BUMPENVLOFFSET");
    EXPECT_STREQ(pGetTextureStageStateName(26), "D3DTSS_QELTEXTUREHANDLE");
    EXPECT_STREQ(pGetTransformStateName(3), "D3DTRANSFORMSTATE_PROJECTION");
}

// A texture id is a number and stays one; a file name has its own
// constructor and becomes the texture table's handle, loaded when missing.
TEST_F(StatesTest, TextureIdEntriesNeverReadNumbersAsNames) {
    TextureStageEntry big(0, D3DTSS_QELTEXTUREID, 5000);
    EXPECT_EQ(big.uValue, 5000u);
    TextureStageEntry edge(0, D3DTSS_QELTEXTUREID, 1024);
    EXPECT_EQ(edge.uValue, 1024u);
    g_Settings.Video.bit_depth = 32;
    TextureStageEntry named(1, TextureNameRef{"hull.bmp"});
    EXPECT_EQ(named.iState, D3DTSS_QELTEXTUREID);
    EXPECT_EQ(named.uValue, 1u);
    EXPECT_EQ(dev.addFlags, (std::vector<int>{12}));
    g_Settings.Video.bit_depth = 16;
    // The lookup ignores case, so this finds handle 1 again. The changed bit depth has no effect
    // here, because load flags matter only when a texture is really loaded, as with deck.bmp
    // below.
    TextureStageEntry again(1, TextureNameRef{"HULL.BMP"});
    EXPECT_EQ(again.uValue, 1u);
    EXPECT_EQ(dev.addFlags.size(), 1u);  // found, not loaded again
    TextureStageEntry other(1, TextureNameRef{"deck.bmp"});
    EXPECT_EQ(dev.addFlags.back(), 8);
}

TEST_F(StatesTest, SingleStatesReachTheDeviceOnlyWhenTheyChange) {
    cssStates::vSetStaticState(STATE_KIND_RENDER, 27, 1, 0);
    cssStates::vSetStaticState(STATE_KIND_RENDER, 27, 1, 0);
    EXPECT_EQ(dev.take(), (Log{"RS ALPHABLENDENABLE 1"}));
    // After a reset the cache no longer knows value 1, so the same call must reach the device
    // again.
    StateCache_vReset();
    cssStates::vSetStaticState(STATE_KIND_RENDER, 27, 1, 0);
    EXPECT_EQ(dev.take(), (Log{"RS ALPHABLENDENABLE 1"}));
    // A value 0 into an empty slot is still sent on this road.
    cssStates::vSetStaticState(STATE_KIND_RENDER, 28, 0, 0);
    EXPECT_EQ(dev.take(), (Log{"RS FOGENABLE 0"}));
    // Kind 4 is outside 0..3: both roads ignore it without a send, and bSetStates still returns 1.
    cssStates::vSetStaticState(4, 27, 2, 0);
    EXPECT_EQ(StateCache.bSetStates(4, 27, 2, 0), 1);
    EXPECT_TRUE(dev.take().empty());
}

TEST_F(StatesTest, TextureNamesFoldIntoHandlesAndRoadsInvalidateEachOther) {
    // Registers the texture first so that both spellings resolve to the same handle h. The second
    // call then matches the cached handle and only one TEX line appears.
    int h = dev.iAddTexture("sky.bmp", 0);
    int iface = 0;
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, StatePtr("sky.bmp"), 0);
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, StatePtr("SKY.BMP"), 0);
    EXPECT_EQ(dev.take(), (Log{qel::format("TEX 0 id %d", h)}));
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTUREHANDLE, StatePtr(&iface), 0);
    // The handle of sky.bmp is the same as before, yet it must be sent: the interface set in
    // between marked the stage's other texture slots unknown. Without that mark the cache would
    // report a match while the device still used the interface.
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTURENAME, StatePtr("sky.bmp"), 0);
    EXPECT_EQ(dev.take().size(), 2u);
}

TEST_F(StatesTest, NoTexturesWritesTheCacheButSendsNoTextureStage) {
    g_Settings.States.no_textures = 1;
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_COLOROP, D3DTOP_MODULATE, 0);
    cssStates::vSetStaticState(STATE_KIND_TEXTURESTAGE, D3DTSS_QELTEXTUREID, 3, 0);
    StatesDefault->bSetStatesChanged(&StateCache);
    Log log = dev.take();
    // The prefix T covers both TSS and TEX lines; transforms are logged as XF and so do not count.
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("T", 0) == 0; }));
    EXPECT_FALSE(log.empty());  // the render and light states went
    EXPECT_EQ(StateCache.TextureStageStates[D3DTSS_QELTEXTUREID].uValue, 3u);
}

TEST_F(StatesTest, UnconditionalRoadSendsTheSameMatrixAgain) {
    D3DMATRIX view = D3DMatrixIdentity();
    StateCache.bSetStates(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_VIEW, StatePtr(&view), 0);
    StateCache.bSetStates(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_VIEW, StatePtr(&view), 0);
    EXPECT_EQ(dev.take().size(), 2u);
}

// The world transform compares by object, and also by the matrix last sent:
// an object whose matrix changed in place is sent again.
TEST_F(StatesTest, WorldMatrixChangedInPlaceIsSentAgain) {
    cssTransformAI body(0, 1);
    body.vUpdMatrix();
    // The explicit template argument converts to the base class before the address becomes an
    // integer. The value is later read back as a cssTransform pointer, and a derived object's
    // address need not equal that of its base.
    cssStates::vSetStaticState(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(&body), 0);
    cssStates::vSetStaticState(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(&body), 0);
    EXPECT_EQ(dev.take().size(), 1u);
    // The object's address stays the same, so only the comparison with the last sent matrix can
    // notice this change. The log shows the new _41 value.
    body.WorldMatrix._41 = 12.0f;
    cssStates::vSetStaticState(STATE_KIND_TRANSFORM, D3DTRANSFORMSTATE_WORLD, StatePtr<cssTransform>(&body), 0);
    EXPECT_EQ(dev.take(), (Log{"XF WORLD 12"}));
}

// Switching presets sends exactly the states in which they differ.
TEST_F(StatesTest, FogAfterDefaultSendsExactlyItsDifferences) {
    // Device materials must exist before the presets are sent, because the expected LS MATERIAL
    // line carries the handle of the fog material.
    CreateMaterials();
    StatesDefault->bSetStatesChanged(&StateCache);
    // Discards the default preset's own sends; they only set the starting point for the
    // differences.
    dev.take();
    StatesFog->bSetStatesChanged(&StateCache);
    cssMaterial* fog = Materials_pFind("MaterialFog");
    ASSERT_NE(fog, nullptr);
    DWORD handle = dev.uGetMaterialHandle(fog->pDeviceMaterial);
    // The order is part of the check: render states first, then light states, then texture stages.
    // 16777215 is 0xFFFFFF in decimal.
    EXPECT_EQ(dev.take(), (Log{"RS ZENABLE 0", "RS CULLMODE 1", "RS FOGCOLOR 16777215", "LS MATERIAL " + std::to_string(handle),
                               "LS AMBIENT 0", "TSS 0 COLOROP 4"}));
    StatesFog->bSetStatesChanged(&StateCache);
    EXPECT_TRUE(dev.take().empty());
    FreeMaterials();
}

TEST_F(StatesTest, UnlitPresetLeavesTheAmbientColourInForce) {
    // Puts ambient 0 in force. The next preset must log no AMBIENT line and leave that 0 in the
    // cache.
    StatesFog->bSetStatesChanged(&StateCache);
    dev.take();
    Presets_pFind("StatesGenerated")->bSetStatesChanged(&StateCache);
    Log log = dev.take();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.find("AMBIENT") != std::string::npos; }));
    EXPECT_EQ(StateCache.LightStates[D3DLIGHTSTATE_AMBIENT].uValue, 0u);
}

TEST_F(StatesTest, TableAgainstTheDeviceComparesReadBacks) {
    // Sets the fake's read-back value directly, without logging a send. With a null table the
    // comparison uses such read-backs, so ZENABLE matches and only ZWRITEENABLE is sent.
    dev.render[D3DRENDERSTATE_ZENABLE] = 1;
    cssStates t;
    t.vSetEntry(STATE_KIND_RENDER, D3DRENDERSTATE_ZENABLE, 1, 0);
    t.vSetEntry(STATE_KIND_RENDER, D3DRENDERSTATE_ZWRITEENABLE, 1, 0);
    t.bSetStatesChanged(nullptr);
    EXPECT_EQ(dev.take(), (Log{"RS ZWRITEENABLE 1"}));
}

TEST_F(StatesTest, CatalogueHoldsEveryListedPresetAndMaterial) {
    EXPECT_EQ(Presets_iCount(), 51);
    for (int i = 0; i < Presets_iCount(); ++i) EXPECT_NE(Presets_pGet(i), nullptr);
    EXPECT_NE(Materials_pGet(kCatalogueMaterialCount - 1), nullptr);
    // An index one past the end gives null.
    EXPECT_EQ(Materials_pGet(kCatalogueMaterialCount), nullptr);
    const cssMaterial* m = Materials_pFind("MaterialMoon31");
    EXPECT_FLOAT_EQ(m->pAmbient->r, 0.75f);
    EXPECT_FLOAT_EQ(m->pSpecular->g, 0.4f);
    EXPECT_FLOAT_EQ(m->fPower, 2.0f);
    EXPECT_EQ(m->iRampSize, 16);
    EXPECT_FLOAT_EQ(m->fAlpha, 0.0f);
    EXPECT_FLOAT_EQ(Materials_pFind("MaterialFog")->pEmissive->b, 0.5f);
    // The fog values are float bit patterns; every world entry is the identity.
    const cssStates* ring = Presets_pFind("StatesRing");
    // Compares bit patterns: 11.0f is stored as 0x41300000, not as the integer 11.
    EXPECT_EQ(ring->LightStates[D3DLIGHTSTATE_FOGEND].uValue, StateFloat(11.0f));
    auto* world = reinterpret_cast<cssTransform*>(ring->TransformStates[D3DTRANSFORMSTATE_WORLD].uValue);
    EXPECT_EQ(*world->pGetMatrix(), D3DMatrixIdentity());
    EXPECT_EQ(ring->LightStates[D3DLIGHTSTATE_MATERIAL].uValue, StatePtr(Materials_pFind("MaterialRing")));
    EXPECT_EQ(Presets_pFind("StatesWire")->LightStates[D3DLIGHTSTATE_MATERIAL].uValue,
              StatePtr(Materials_pFind("MaterialDefault")));
    // State id 0 marks an unused slot, so this preset carries no material of its own.
    EXPECT_EQ(StatesUser->LightStates[D3DLIGHTSTATE_MATERIAL].iState, 0);
}

TEST_F(StatesTest, MaterialsAreCreatedFreedAndCreatedAgain) {
    // The pointer stays usable through the whole test: freeing and creating replace the device
    // material, not the cssMaterial object.
    cssMaterial* m = Materials_pFind("MaterialShip2");
    EXPECT_EQ(CreateMaterials(), 1);
    EXPECT_EQ(dev.liveMaterials, kCatalogueMaterialCount);
    EXPECT_NE(m->pDeviceMaterial, nullptr);
    m->vCreate();  // already created: reported, left alone
    EXPECT_EQ(dev.liveMaterials, kCatalogueMaterialCount);
    FreeMaterials();
    EXPECT_EQ(dev.liveMaterials, 0);
    EXPECT_NE(m->pDiffuse, nullptr);  // borrowed colours survive
    CreateMaterials();
    EXPECT_NE(m->pDeviceMaterial, nullptr);
    EXPECT_FLOAT_EQ(m->pEmissive->b, 0.5f);
    FreeMaterials();
}

TEST_F(StatesTest, DefaultMaterialIsBlackAndOwnsItsColours) {
    cssMaterial m;
    EXPECT_TRUE(m.bOwnsColors);
    EXPECT_FLOAT_EQ(m.pDiffuse->r + m.pAmbient->g + m.pSpecular->b + m.pEmissive->r, 0.0f);
    EXPECT_FLOAT_EQ(m.fPower, 16.0f);
    EXPECT_EQ(m.iRampSize, 32);
    // Unlike the catalogue materials, which borrow their colours and keep them after a release,
    // this one owns its colours, so releasing it also clears the pointer.
    m.vRelease();
    EXPECT_EQ(m.pDiffuse, nullptr);
}

}  // namespace
