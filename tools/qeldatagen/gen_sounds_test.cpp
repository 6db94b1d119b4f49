#include "tools/qeldatagen/gen_sounds.h"

#include "game/shell/input/keys.h"
#include "game/shell/config/settings.h"
#include "game/shell/audio/soundmgr.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// The generated set loads through the game's own readers.
TEST(GenSounds, TheGameLoadsWhatItWrites) {
    char tmpl[] = "/tmp/qel_gensounds_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenSounds(dir + "/qeldata"));

    qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, dir.c_str());
    g_Settings.Audio = AudioSettings{};
    qel::audio::setDeviceMode(qel::audio::DeviceMode::Recording);
    ASSERT_EQ(Audio_iInitialize(), 0);
    cssSoundManager& m = Sound_rManager();
    for (int row = 0; row < UISOUND_COUNT; ++row) EXPECT_EQ(g_SoundState.aiUISoundSlots[row], row) << Sound_pUISoundName(row);
    for (int i = 30; i < 40; ++i) {
        EXPECT_TRUE(m.aSlots[i].bIsLoaded()) << i;
        EXPECT_EQ(m.aSlots[i].iType, 2);
        EXPECT_EQ(m.aSlots[i].b3D, 1);
    }
    for (int i = 40; i < 46; ++i) {
        EXPECT_TRUE(m.aSlots[i].bIsLoaded()) << i;
        EXPECT_EQ(m.aSlots[i].iType, 0);  // the hum mixer drives type-0 slots
        EXPECT_EQ(m.aSlots[i].b3D, 1);
    }
    EXPECT_TRUE(m.aSlots[81].bIsLoaded());
    EXPECT_EQ(m.aSlots[81].iType, 2);
    Audio_vRelease();
    qel::audio::setDeviceMode(qel::audio::DeviceMode::Automatic);
    qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, ".");

    // The bindings file holds the built-in defaults.
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(qel::fs::readFile(dir + "/default_bindings.dat", bytes));
    ASSERT_EQ(bytes.size(), 1800u);
    KeyBinding read[KEY_COMMAND_COUNT], defaults[KEY_COMMAND_COUNT];
    ASSERT_TRUE(Keys_bParseBindings(bytes.data(), bytes.size(), read, nullptr));
    Keys_vGetDefaults(defaults);
    EXPECT_EQ(std::memcmp(read, defaults, sizeof read), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
