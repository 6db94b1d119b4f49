/*
 * Writes the sample sound data into a fresh temporary folder and reads it back with the game's own
 * readers. One test checks the default sound table per race, the other starts the audio on a
 * recording device and then compares the bindings file with the built-in defaults. The second test
 * changes the shared settings and the device mode, so it releases the audio and then sets both
 * again before it ends.
 */
#include "tools/qeldatagen/gen_sounds.h"

#include "game/foundation/datawarning.h"
#include "game/players/defaultsounds.h"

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

// The default sounds read back through the game's reader: races 0 and 1 on
// loaded slots, the other races silent.
TEST(GenSounds, DefaultSoundsForTheTwoPlayableRaces) {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // string literal.
    char tmpl[] = "/tmp/qel_gendefaultsounds_XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenSounds(dir + "/qeldata"));
    // Warnings counted before this point would spoil the zero expected below, which is meant for
    // this one read.
    vClearDataWarnings();
    stcDefaultSounds table;
    ASSERT_TRUE(DefaultSounds_bRead(dir + "/qeldata/sounds/DefaultSounds.INI", table));
    EXPECT_EQ(iDataWarningCount(), 0);
    for (int race = 0; race < kDefaultSoundRaces; ++race) {
        int set = 0;
        for (const stcDefaultSound& s : table.aSounds[race]) {
            if (s.iSound < 0) continue;
            ++set;
            EXPECT_TRUE((s.iSound >= 30 && s.iSound <= 45)) << race << " " << s.iSound;
        }
        // One key of each playable race stays silent, hence the minus one; for race 0 it is
        // DS_MISSING_SOUND, checked below.
        EXPECT_EQ(set, race < 2 ? kDefaultSoundKeys - 1 : 0) << race;
    }
    EXPECT_EQ(table.aSounds[0][DS_MISSING_SOUND].iSound, -1);
    EXPECT_EQ(table.aSounds[1][DS_SHIP_EXPLODE_WAVE_SMALL + 2].iSound, 36);
    EXPECT_GT(table.aSounds[0][DS_FGT_BLASTER_HULL_IMPACT + 2].afParam[0],
              table.aSounds[0][DS_FGT_BLASTER_HULL_IMPACT].afParam[0]);
    std::filesystem::remove_all(dir);
}

// The generated set loads through the game's own readers.
TEST(GenSounds, TheGameLoadsWhatItWrites) {
    char tmpl[] = "/tmp/qel_gensounds_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    ASSERT_TRUE(GenSounds(dir + "/qeldata"));

    // Set before Audio_iInitialize and to the parent of "qeldata", since the game looks for its
    // data from the working folder.
    qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, dir.c_str());
    g_Settings.Audio = AudioSettings{};
    qel::audio::setDeviceMode(qel::audio::DeviceMode::Recording);
    ASSERT_EQ(Audio_iInitialize(), 0);
    cssSoundManager& m = Sound_rManager();
    // Row n of the interface sounds has to land in slot n, which leaves the slots from 30 on to
    // the generated effects.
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
