// The program's answers to the layers below it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "game/foundation/host.h"
#include "game/foundation/random.h"
#include "game/models/model.h"
#include "game/models/pod.h"
#include "game/shell/audio/movie.h"
#include "game/shell/audio/sound_world.h"
#include "game/shell/input/di.h"
#include "game/shell/input/di_host.h"
#include "game/shell/input/keys.h"
#include "game/tables/tables.h"
#include "game/shell/app/qel.h"
#include "game/shell/device/framewrk.h"
#include "platform/input/dinput.h"
#include "platform/time/time.h"

namespace {

TEST(ProgramHosts, TheFoundationGetsTheFrameworksResultTexts) {
    // Starts from no installed host, so the null text checked next shows that the later text comes
    // from the install call.
    qel::Installed<FoundationHost>::install(nullptr);
    EXPECT_EQ(foundationHost().pDXErrorText(DDERR_SURFACELOST), nullptr);
    App_vInstallFoundationHost();
    const char* text = foundationHost().pDXErrorText(DDERR_SURFACELOST);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, cssDXFramework::pGetErrorText(DDERR_SURFACELOST));
    EXPECT_FALSE(foundationHost().bWindowed());  // no framework yet
    // The installed host is shared by the whole program; clearing it keeps this test from changing
    // what later ones see.
    qel::Installed<FoundationHost>::install(nullptr);
}

}  // namespace

namespace {

// Steps a private copy of the seed beside the real stream. Equal draws show that the numbers come
// from LocalRandomState, and the equal end state shows that two draws moved it by exactly two
// steps.
TEST(ProgramHosts, TheChatterDrawsFromTheLocalRandomStream) {
    const int32_t saved = LocalRandomState;
    LocalRandomState = 12345;
    int32_t expected = 12345;
    const int first = iRandomStep(expected);
    const int second = iRandomStep(expected);
    App_vInstallChatterRandom();
    uint32_t drawn = 0;
    ASSERT_TRUE(qel::Installed<SoundRandom>::get().bDraw(&drawn));
    // The stream's values are signed and the drawn ones unsigned; the cast keeps the bits, so a
    // negative value compares correctly too.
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
    // A null model must give a null name rather than a crash or an empty text.
    EXPECT_EQ(qel::Installed<UnitModelCatalogue>::get().pcModelName(nullptr), nullptr);
    installUnitModelCatalogue(nullptr);
}

}  // namespace

namespace {

// A seed of 0 asks for the clock's time. Reading the system time before and after the call gives a
// range instead of one value, so the test still passes when a second ticks over in between.
TEST(ProgramHosts, TheLocalStreamsClockSeedIsTheSystemsClock) {
    const int32_t saved = LocalRandomState;
    qel::Installed<RandomClock>::install(nullptr);
    App_vInstallRandomClock();
    EXPECT_TRUE(qel::Installed<RandomClock>::bInstalled());
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    vSeedLocalRandom(0);
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    EXPECT_GE(LocalRandomState, static_cast<int32_t>(before));
    EXPECT_LE(LocalRandomState, static_cast<int32_t>(after));
    qel::Installed<RandomClock>::install(nullptr);
    LocalRandomState = saved;
}

// The key bound to "Escape Screen" (Escape by default) ends a movie; any
// other key does not.
TEST(ProgramHosts, AMovieIsEscapedByTheKeyBoundToEscapeScreen) {
    // The clock, the input backend and the host are locals whose addresses get installed, so all
    // three must be uninstalled before the function returns. They are installed before DI_bCreate
    // so that it runs on the fakes.
    qel::time::FakeClock clock;
    qel::input::HeadlessInput input;
    DIDefaultHost host;
    qel::Installed<qel::time::Clock>::install(&clock);
    qel::Installed<qel::input::Backend>::install(&input);
    qel::Installed<DIHost>::install(&host);
    ASSERT_TRUE(DI_bCreate(nullptr, host.gameWindow));
    const int savedMode = g_Settings.game_mode;
    g_Settings.game_mode = 2;
    Keys_vSetDefaults();
    qel::Installed<MovieEscapeKey>::install(nullptr);
    // Simulates one fresh key press: all keys are released and polled, then the key is set and
    // polled again. A key of 0 presses nothing, which gives a poll with all keys up.
    auto press = [&](int key) {
        input.releaseAllKeys();
        DI_vPoll();  // everything up first, so the key is a new press
        clock.advance(16);
        if (key) input.setKey(key, true);
        DI_vPoll();
    };
    press(DIK_ESCAPE);
    EXPECT_FALSE(qel::Installed<MovieEscapeKey>::get().bPressed());  // nothing installed: never
    App_vInstallMovieEscapeKey();
    press(DIK_ESCAPE);
    EXPECT_TRUE(qel::Installed<MovieEscapeKey>::get().bPressed());
    // The escape key was down in the previous round, so this also shows that an earlier press does
    // not linger.
    press(DIK_SPACE);
    EXPECT_FALSE(qel::Installed<MovieEscapeKey>::get().bPressed());
    press(0);
    EXPECT_FALSE(qel::Installed<MovieEscapeKey>::get().bPressed());
    qel::Installed<MovieEscapeKey>::install(nullptr);
    // Input is released while its host, backend and clock are still installed; those go
    // afterwards, in the reverse of the order in which they were installed.
    DI_vRelease();
    qel::Installed<DIHost>::install(nullptr);
    qel::Installed<qel::input::Backend>::install(nullptr);
    qel::Installed<qel::time::Clock>::install(nullptr);
    Keys_vSetDefaults();
    g_Settings.game_mode = savedMode;
}

}  // namespace
