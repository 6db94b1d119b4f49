// The sound manager hears the bodies: a ship's unit type gives it a hum when
// it comes into play, the world tick feeds the sound world, and the hum of a
// ship near the camera plays in a headless run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/shell/audio/hum.h"
#include "game/shell/audio/soundmgr.h"
#include "game/shell/config/settings.h"
#include "game/world/testing/worldharness.h"
#include "platform/audio/wavefile.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"

namespace {

class BodySound : public ::testing::Test {
protected:
    void SetUp() override {
        clock.now = 5000;
        qel::Installed<qel::time::Clock>::install(&clock);
        char tmpl[] = "/tmp/qel_bodysound_XXXXXX";
        dir = mkdtemp(tmpl);
        const std::string sounds = dir + "/qeldata/sounds/";
        std::filesystem::create_directories(sounds);
        qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, dir.c_str());
        g_Settings.Audio = AudioSettings{};
        g_Settings.Interface.flag_fog_of_war = 0;
        qel::audio::setDeviceMode(qel::audio::DeviceMode::Recording);
        std::vector<int16_t> tone = qel::audio::makeTone(22050, 440.0f, 0.5f, 0.5f);
        ASSERT_TRUE(qel::audio::writeWave(sounds + "HUM.WAV", qel::audio::pcmFormat(1, 22050, 16), tone.data(),
                                          tone.size() * sizeof(int16_t)));
        ASSERT_TRUE(qel::fs::writeFileAtomic(sounds + "waves.txt", "40 hum.wav TYPE 0 SPACE 1\n"));
        ASSERT_TRUE(qel::fs::writeFileAtomic(sounds + "soundui.txt", ""));
        ASSERT_EQ(Audio_iInitialize(), 0);
        Audio_vApplySettings();
        qel::Installed<SoundView>::install(&view);  // the player camera at the origin, looking along +z
    }
    void TearDown() override {
        Audio_vRelease();
        qel::Installed<SoundView>::install(nullptr);
        g_Settings.Audio = AudioSettings{};
        qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, ".");
        qel::audio::setDeviceMode(qel::audio::DeviceMode::Automatic);
        qel::Installed<qel::time::Clock>::install(nullptr);
        std::filesystem::remove_all(dir);
    }
    bool bHumPlays() { return Sound_rManager().aSlots[40].aBuffers[0].bIsPlaying(); }

    qel::time::FakeClock clock;
    std::string dir;
    SoundView view;
};

TEST_F(BodySound, AShipNearTheCameraHumsUntilItIsDestroyed) {
    WorldHarness world(2);
    TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    type.engine.iWave = 40;
    type.engine.fSndRadFactor = 10.0f;
    cssBodyModel m;
    m.name = "ship";
    m.fRadius = 5.0f;
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 30), D3DVECTOR(0, 0, 31));
    // Coming into play gave it its unit type's running sound.
    EXPECT_EQ(ship->soundView.hum.iHumSlot, 40);
    EXPECT_FLOAT_EQ(ship->soundView.hum.fHumRangeFactor, 10.0f);
    // Another owner's ship without an engine row stays silent.
    TestUnitType silent(SHIP_FIGHTER, 75, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    silent.type.pEngine = nullptr;
    cssShip* quiet = world.pAddShip(&m, &silent.type, 1, D3DVECTOR(0, 0, 60), D3DVECTOR(0, 0, 61));
    EXPECT_EQ(quiet->soundView.hum.iHumSlot, -1);

    EXPECT_FALSE(bHumPlays());
    world.vTick();  // feeds the sound world
    ASSERT_TRUE(qel::Installed<SoundBodies>::bInstalled());
    ASSERT_EQ(qel::Installed<SoundBodies>::get().rBodies().size(), 2u);
    EXPECT_EQ(qel::Installed<SoundBodies>::get().rBodies()[0], &quiet->soundView);  // newest first
    Audio_vUpdate();
    ASSERT_TRUE(bHumPlays());
    const auto& voice = Sound_rManager().aSlots[40].aBuffers[0].Params3D;
    EXPECT_NEAR(voice.vPosition.z, ship->TranslationVector.z, 1e-3f);
    EXPECT_FLOAT_EQ(voice.flMinDistance, 50.0f);  // radius 5 x range factor 10

    // Destroyed: it leaves play (event 6 takes the hum off), the hum stops,
    // and once deleted the sound world no longer sees it.
    ship->bTakeDamage(1000.0f, nullptr);
    EXPECT_TRUE(ship->bDestroyed);
    EXPECT_EQ(ship->soundView.hum.iHumSlot, -1);
    world.vTick();
    world.vTick();
    Audio_vUpdate();
    EXPECT_FALSE(bHumPlays());
    ASSERT_EQ(qel::Installed<SoundBodies>::get().rBodies().size(), 1u);
    EXPECT_EQ(qel::Installed<SoundBodies>::get().rBodies()[0], &quiet->soundView);
}

TEST_F(BodySound, ADeletedBodyLeavesAHoleInTheFedList) {
    WorldHarness world(1);
    TestUnitType type(SHIP_FIGHTER, 75, 100.0f, 0.0f, 6.0f, 4.0f, 2.0f);
    type.engine.iWave = 40;
    cssBodyModel m;
    m.name = "ship";
    m.fRadius = 5.0f;
    cssShip* ship = world.pAddShip(&m, &type.type, 0, D3DVECTOR(0, 0, 30), D3DVECTOR(0, 0, 31));
    Bodies_vFeedSound();
    ASSERT_EQ(qel::Installed<SoundBodies>::get().rBodies().size(), 1u);
    // Deleted between the feed and the sound update (the end of a world):
    // the sound manager meets an empty entry, never a freed body.
    world.players.vForgetBodies(0);
    ship->bDestroy(true);
    iFlushDeferredDeletes();
    ASSERT_EQ(qel::Installed<SoundBodies>::get().rBodies().size(), 1u);
    EXPECT_EQ(qel::Installed<SoundBodies>::get().rBodies()[0], nullptr);
    Audio_vUpdate();
    Sound_vDetachAllSounds();
    EXPECT_FALSE(bHumPlays());
}

}  // namespace
