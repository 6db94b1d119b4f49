// The program's answers to the layers below it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "game/foundation/host.h"
#include "game/foundation/random.h"
#include "game/models/model.h"
#include "game/models/pod.h"
#include "game/shell/audio/sound_world.h"
#include "game/tables/tables.h"
#include "game/shell/app/qel.h"
#include "game/shell/device/framewrk.h"

namespace {

TEST(ProgramHosts, TheFoundationGetsTheFrameworksResultTexts) {
    qel::Installed<FoundationHost>::install(nullptr);
    EXPECT_EQ(foundationHost().pDXErrorText(DDERR_SURFACELOST), nullptr);
    App_vInstallFoundationHost();
    const char* text = foundationHost().pDXErrorText(DDERR_SURFACELOST);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, cssDXFramework::pGetErrorText(DDERR_SURFACELOST));
    EXPECT_FALSE(foundationHost().bWindowed());  // no framework yet
    qel::Installed<FoundationHost>::install(nullptr);
}

}  // namespace

namespace {

TEST(ProgramHosts, TheChatterDrawsFromTheLocalRandomStream) {
    const int32_t saved = LocalRandomState;
    LocalRandomState = 12345;
    int32_t expected = 12345;
    const int first = iRandomStep(expected);
    const int second = iRandomStep(expected);
    App_vInstallChatterRandom();
    uint32_t drawn = 0;
    ASSERT_TRUE(qel::Installed<SoundRandom>::get().bDraw(&drawn));
    EXPECT_EQ(drawn, static_cast<uint32_t>(first));
    ASSERT_TRUE(qel::Installed<SoundRandom>::get().bDraw(&drawn));
    EXPECT_EQ(drawn, static_cast<uint32_t>(second));
    EXPECT_EQ(LocalRandomState, expected);
    qel::Installed<SoundRandom>::install(nullptr);
    LocalRandomState = saved;
}

TEST(ProgramHosts, TheTablesKnowALoadedModelByItsName) {
    App_vInstallModelCatalogue();
    cssObjMesh set;
    cssModel model(&set, D3DVECTOR{1, 1, 1}, nullptr, false);
    std::snprintf(model.acName, sizeof model.acName, "%s", "FIGHTER1");
    EXPECT_STREQ(qel::Installed<UnitModelCatalogue>::get().pcModelName(&model), "FIGHTER1");
    EXPECT_EQ(qel::Installed<UnitModelCatalogue>::get().pcModelName(nullptr), nullptr);
    installUnitModelCatalogue(nullptr);
}

}  // namespace
