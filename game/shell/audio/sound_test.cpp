/*
 * Tests the sound code from parsing single list lines to shutting all audio down, using small tone
 * files written into a temporary folder. The fixture supplies a clock moved by hand, a recording
 * sound device, a listener view and a list of bodies, so a test can step time and play positions
 * exactly and then read the buffers back. A test that wants the standard sounds writes its lists
 * and waves first and starts audio afterwards, because start-up reads them. Slots, channels and
 * settings are global, so tear-down releases audio and resets the settings before the next test.
 */
#include "game/shell/audio/hum.h"
#include "game/shell/config/settings.h"
#include "game/shell/audio/sound.h"
#include "game/shell/audio/soundmgr.h"
#include "platform/audio/wavefile.h"
#include "platform/base/strings.h"
#include "platform/fs/fs.h"
#include "platform/time/time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using qel::audio::DeviceMode;

std::vector<uint8_t> toneBytes(int rate, float seconds, int channels = 1, int bits = 16) {
    std::vector<int16_t> mono = qel::audio::makeTone(rate, 440.0f, seconds, 0.5f);
    std::vector<uint8_t> out;
    for (int16_t s : mono) {
        for (int c = 0; c < channels; ++c) {
            if (bits == 8) {
                out.push_back(static_cast<uint8_t>((s >> 8) + 128));
            } else {
                out.push_back(static_cast<uint8_t>(s & 0xFF));
                out.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
            }
        }
    }
    return out;
}

// A temporary working folder with qeldata\sounds, the lists and the WAVs.
class SoundTest : public ::testing::Test {
protected:
    // Prepares what start-up reads but starts nothing: a test calls start() or Audio_iInitialize
    // itself once its files are written. The device mode has to be chosen before that call,
    // because the device is created there.
    void SetUp() override {
        clock.now = 5000;
        qel::Installed<qel::time::Clock>::install(&clock);
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/qel_sound_XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::create_directories(dir + "/qeldata/sounds");
        qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, dir.c_str());
        g_Settings.Audio = AudioSettings{};
        g_Settings.Interface.flag_fog_of_war = 0;
        g_Settings.Scenario.flag_scenario_edit_mode = 0;
        qel::audio::setDeviceMode(DeviceMode::Recording);
        qel::Installed<SoundView>::install(&view);
        qel::Installed<SoundBodies>::install(&heard);
    }
    // The installed clock, view and body list are members of this fixture, which is destroyed
    // after the test, so the global pointers to them have to be cleared here.
    void TearDown() override {
        // The tests' bodies live on their own stacks and are gone by now.
        bodies.clear();
        // Audio is released while the view, the bodies and the clock are still installed; they are
        // taken out only afterwards.
        Audio_vRelease();
        qel::Installed<SoundView>::install(nullptr);
        qel::Installed<SoundBodies>::install(nullptr);
        qel::Installed<SoundRandom>::install(nullptr);
        qel::Installed<AudioStreams>::install(nullptr);
        g_Settings.Audio = AudioSettings{};
        g_Settings.Interface.flag_fog_of_war = 0;
        qel::copyText(g_Settings.working_directory, sizeof g_Settings.working_directory, ".");
        qel::audio::setDeviceMode(DeviceMode::Automatic);
        qel::Installed<qel::time::Clock>::install(nullptr);
        std::filesystem::remove_all(dir);
    }
    std::string soundPath(const std::string& name) { return dir + "/qeldata/sounds/" + name; }
    void writeText(const std::string& name, const std::string& text) {
        ASSERT_TRUE(qel::fs::writeFileAtomic(soundPath(name), text));
    }
    void writeTone(const std::string& name, float seconds, int rate = 22050, int channels = 1, int bits = 16) {
        std::vector<uint8_t> pcm = toneBytes(rate, seconds, channels, bits);
        ASSERT_TRUE(qel::audio::writeWave(soundPath(name), qel::audio::pcmFormat(channels, rate, bits), pcm.data(),
                                          pcm.size()));
    }
    // The standard set: interface sounds, a positional slot, hums, chatter.
    void standardSet() {
        // The files are upper case on disk because the list parser upper-cases the names it reads:
        // "click.wav" in the list opens CLICK.WAV, which matters on a case-sensitive file system.
        writeTone("CLICK.WAV", 0.2f);
        writeTone("BOOM.WAV", 1.0f);
        writeTone("HUM.WAV", 0.5f);
        writeTone("RADIO.WAV", 0.5f);
        writeTone("FLAT.WAV", 0.2f);
        // The rows differ so that each rule has a slot to show it: 0 and 3 are plain type 1 by
        // default, 1 has type 0, 2 is 3D, 12 and 81 are 3D of type 2, and 41 is the same as 40
        // with a delay of 2000 ms. Both kinds of line ending occur.
        writeText("waves.txt",
                  "; interface\r\n"
                  "0 click.wav\r\n"
                  "1 CLICK.WAV TYPE 0\r\n"
                  "2 click.wav SPACE 1\r\n"
                  "3 flat.wav\n"
                  "12 boom.wav TYPE 2 SPACE 1\n"
                  "40 hum.wav TYPE 0 SPACE 1\n"
                  "41 hum.wav TYPE 0 SPACE 1 DELAY 2000\n"
                  "81 radio.wav TYPE 2 SPACE 1\n");
        // Click ends at slot 0, Open and Close at slot 3. The other rows stay at -1, because a row
        // binds only to a loaded slot of type 1 that is not 3D. The unknown name matches no row
        // and is skipped.
        writeText("soundui.txt",
                  "Click 0\n"
                  "Hilite\t1\n"   // type 0: no interface sound
                  "Hilite1 2\n"   // 3D: none
                  "open 3 trailing words\n"
                  "Close 0\n"
                  "Close 3\n"     // a later line wins
                  "Nonsense 0\n"
                  "Error 250\n");
    }
    // Needs the lists and waves on disk already. Start-up leaves the channels disabled, so the
    // settings have to be applied before anything can be heard.
    void start() {
        ASSERT_EQ(Audio_iInitialize(), 0);
        Audio_vApplySettings();
    }
    cssSoundSlot& slot(int i) { return Sound_rManager().aSlots[i]; }
    // Starts from 1, which is no valid buffer volume since those run from -10000 to 0, so a
    // GetVolume that wrote nothing could not match an expected value by chance.
    LONG volumeOf(cssSoundBuffer& b) {
        LONG v = 1;
        b.pBuffer->GetVolume(&v);
        return v;
    }
    bool looping(cssSoundBuffer& b) {
        DWORD s = 0;
        b.pBuffer->GetStatus(&s);
        return (s & DSBSTATUS_LOOPING) != 0;
    }

    qel::time::FakeClock clock;
    std::string dir;
    SoundView view;
    std::vector<SoundBody*> bodies;
    // Holds a reference to bodies, so assigning a new list in a test takes effect at the next
    // update without installing anything again. It must be declared after bodies, which it is
    // built from.
    SoundBodiesOf heard{bodies};
};

// The entries are cut toward zero and not rounded: index 126 works out at about -19.7 and is
// stored as -19.
TEST(VolumeTable, DesignedEntries) {
    Sound_vBuildVolumeTable();
    const std::pair<int, int> expected[] = {{0, -10000}, {1, -7021}, {32, -2915}, {64, -1574}, {126, -19}, {127, 0}};
    for (auto [index, volume] : expected) EXPECT_EQ(g_SoundState.aiVolumeTable[index], volume) << index;
    EXPECT_EQ(Sound_iVolumeOfIndex(500), 0);  // settings values out of range are clamped
    EXPECT_EQ(Sound_iVolumeOfIndex(-3), -10000);
}

TEST(WaveList, LineTable) {
    struct Case {
        const char* line;
        bool loads;
        int slot;
        const char* name;
        int delay, priority, space, type;
    };
    // Delay 0, priority 1000000, space 0 and type 1 are what a missing keyword leaves. The slot
    // range is checked after the name is read: 250 lies past the last slot, and the long run of
    // nines saturates at 2147483647 and is turned down by the same check. The cut to 30 characters
    // keeps the 26 letters and "0123".
    const Case cases[] = {
        {"12 boom.wav TYPE 2 SPACE 1", true, 12, "BOOM.WAV", 0, 1000000, 1, 2},
        {"  7 a_b.wav delay 250 PRIORITY 9", true, 7, "A_B.WAV", 250, 9, 0, 1},
        {"; 3 comment.wav", false, -1, "", 0, 1000000, 0, 1},
        {"250 out.wav", false, -1, "OUT.WAV", 0, 1000000, 0, 1},
        {"abc.wav", false, -1, "", 0, 1000000, 0, 1},
        {"4", false, -1, "", 0, 1000000, 0, 1},
        {"5 x.wav TYPE\tSPACE 1", true, 5, "X.WAV", 0, 1000000, 0, 1},  // a tab ends the pairs
        {"6 y.wav VOLUME 3 TYPE 0", true, 6, "Y.WAV", 0, 1000000, 0, 0},  // unknown keyword skipped
        {"8 z.wav TYPE SPACE 1", true, 8, "Z.WAV", 0, 1000000, 1, 1},     // keyword without digits skipped
        {"9 w.wav SPACE 1 - TYPE 2", true, 9, "W.WAV", 0, 1000000, 1, 1},  // pairs end at "-"
        {"10 abcdefghijklmnopqrstuvwxyz0123456789.wav", true, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 0, 1000000, 0, 1},
        {"99999999999999999999 big.wav", false, -1, "BIG.WAV", 0, 1000000, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        stcWaveLine w;
        EXPECT_EQ(Sound_bParseWaveLine(c.line, w), c.loads);
        // For a rejected line only the return value counts, so the other columns of those rows are
        // not compared.
        if (!c.loads) continue;
        EXPECT_EQ(w.iSlot, c.slot);
        EXPECT_STREQ(w.acName, c.name);
        EXPECT_EQ(w.iDelay, c.delay);
        EXPECT_EQ(w.iPriority, c.priority);
        EXPECT_EQ(w.iSpace, c.space);
        EXPECT_EQ(w.iType, c.type);
    }
}

TEST_F(SoundTest, ListsLoadTheirWavesAndBindInterfaceRows) {
    standardSet();
    start();
    cssSoundSlot& s12 = slot(12);
    ASSERT_TRUE(s12.bIsLoaded());
    EXPECT_STREQ(s12.acName, "BOOM.WAV");
    EXPECT_EQ(s12.b3D, 1);
    EXPECT_EQ(s12.iType, 2);
    EXPECT_EQ(s12.iPriority, 1000000);
    EXPECT_EQ(s12.iDelay, 0);
    // Slot 12 is 3D and of type 2, so every one of its voices needs a 3D interface of its own.
    for (cssSoundBuffer& b : s12.aBuffers) EXPECT_NE(b.p3DBuffer, nullptr);
    EXPECT_EQ(slot(41).iDelay, 2000);
    EXPECT_FALSE(slot(5).bIsLoaded());

    EXPECT_EQ(g_SoundState.aiUISoundSlots[UISOUND_CLICK], 0);
    // Slot 1 has type 0 and slot 2 is 3D, so both rows keep the -1 they were reset to before the
    // list was read.
    EXPECT_EQ(g_SoundState.aiUISoundSlots[UISOUND_HILITE], -1);
    EXPECT_EQ(g_SoundState.aiUISoundSlots[UISOUND_HILITE1], -1);
    EXPECT_EQ(g_SoundState.aiUISoundSlots[UISOUND_OPEN], 3);
    EXPECT_EQ(g_SoundState.aiUISoundSlots[UISOUND_CLOSE], 3);
    EXPECT_EQ(g_SoundState.aiUISoundSlots[UISOUND_ERROR], -1);
    EXPECT_TRUE(g_SoundState.aSoundChannels[SOUNDCH_UI].bInitialised);
    EXPECT_TRUE(g_SoundState.aSoundChannels[SOUNDCH_3D].bInitialised);
    EXPECT_TRUE(g_SoundState.aSoundChannels[SOUNDCH_HUM].bInitialised);
}

TEST_F(SoundTest, WaveFilesGoodBadAndCutShort) {
    ASSERT_EQ(Audio_iInitialize(), 0);  // no waves.txt: no effects, still 0
    IDirectSound* ds = nullptr;
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    const WAVEFORMATEX f16 = qel::audio::pcmFormat(1, 22050, 16);
    std::vector<uint8_t> pcm = toneBytes(22050, 0.1f);
    // The tests below patch this image by offset: "WAVE" stands at 8, the size of the "fmt " chunk
    // at 16, its format tag at 20, the "data" id at 36 and the data size at 40.
    std::vector<uint8_t> good = qel::audio::buildWave(f16, pcm.data(), pcm.size());

    cssSoundSlot s;
    EXPECT_EQ(s.iLoadWave(ds, nullptr, false, 1, 1), E_INVALIDARG);
    EXPECT_EQ(s.iLoadWaveImage(ds, good.data(), good.size(), false, 1, 1), S_OK);
    DWORD bytes = 0;
    s.aBuffers[0].pBuffer->GetCaps(nullptr, &bytes);
    EXPECT_EQ(bytes, pcm.size());

    // 8-bit stereo into a 3D slot of type 2: three voices.
    std::vector<uint8_t> pcm8 = toneBytes(11025, 0.1f, 2, 8);
    std::vector<uint8_t> w8 = qel::audio::buildWave(qel::audio::pcmFormat(2, 11025, 8), pcm8.data(), pcm8.size());
    EXPECT_EQ(s.iLoadWaveImage(ds, w8.data(), w8.size(), true, 2, 1), S_OK);
    EXPECT_NE(s.aBuffers[2].pBuffer, nullptr);

    // A "fmt " chunk of 14 bytes fails the load.
    std::vector<uint8_t> fmt14 = good;
    fmt14[16] = 14;
    EXPECT_EQ(s.iLoadWaveImage(ds, fmt14.data(), fmt14.size(), false, 1, 1), E_FAIL);
    EXPECT_FALSE(s.bIsLoaded());

    // A data chunk that promises more than the file has: buffers of what
    // was read (whole frames only), and E_FAIL.
    std::vector<uint8_t> cut(good.begin(), good.end() - 101);
    EXPECT_EQ(s.iLoadWaveImage(ds, cut.data(), cut.size(), false, 1, 1), E_FAIL);
    ASSERT_TRUE(s.bIsLoaded());
    s.aBuffers[0].pBuffer->GetCaps(nullptr, &bytes);
    // Cutting 101 bytes leaves an odd number of sample bytes. A 16-bit mono frame takes 2 bytes,
    // so the half frame at the end is dropped as well and 102 bytes are missing in all.
    EXPECT_EQ(bytes, pcm.size() - 102);
    void* p1 = nullptr;
    DWORD n1 = 0;
    s.aBuffers[0].pBuffer->Lock(0, bytes, &p1, &n1, nullptr, nullptr, 0);
    EXPECT_EQ(std::memcmp(p1, pcm.data(), bytes), 0);  // nothing but the file's samples

    // A declared size of 4 GB costs nothing: only what is there is read.
    std::vector<uint8_t> huge = good;
    huge[40] = huge[41] = huge[42] = huge[43] = 0xFF;
    EXPECT_EQ(s.iLoadWaveImage(ds, huge.data(), huge.size(), false, 1, 1), E_FAIL);
    EXPECT_TRUE(s.bIsLoaded());

    // Not RIFF WAVE, no data chunk, non-PCM.
    std::vector<uint8_t> notWave = good;
    notWave[8] = 'X';
    EXPECT_EQ(s.iLoadWaveImage(ds, notWave.data(), notWave.size(), false, 1, 1), E_FAIL);
    std::vector<uint8_t> noData = good;
    noData[36] = 'x';
    EXPECT_EQ(s.iLoadWaveImage(ds, noData.data(), noData.size(), false, 1, 1), E_FAIL);
    std::vector<uint8_t> adpcm = good;
    adpcm[20] = 2;
    EXPECT_EQ(s.iLoadWaveImage(ds, adpcm.data(), adpcm.size(), false, 1, 1), DSERR_BADFORMAT);
    EXPECT_FALSE(s.bIsLoaded());
    // The slot's buffers were created from ds, so they are given back before the device is.
    s.vRelease();
    ds->Release();
}

TEST_F(SoundTest, InterfaceSoundsPlayFollowTheVolumeAndStop) {
    standardSet();
    start();
    Sound_vPlayUISound(UISOUND_CLICK);
    EXPECT_EQ(g_SoundState.iCurrentUISound, 0);
    ASSERT_TRUE(slot(0).bIsPlaying());
    EXPECT_EQ(volumeOf(slot(0).aBuffers[0]), -2915);  // "sound_ui_volume" 32
    // The new volume has to reach the sound that is already playing, which works because
    // iCurrentUISound still names slot 0.
    Sound_iSetUIVolume(127);
    EXPECT_EQ(volumeOf(slot(0).aBuffers[0]), 0);
    Sound_vPlayUISound(UISOUND_HILITE);  // no slot: nothing
    EXPECT_EQ(g_SoundState.iCurrentUISound, 0);
    Sound_iEnableUISounds(false);
    EXPECT_FALSE(slot(0).bIsPlaying());
    EXPECT_EQ(g_SoundState.iCurrentUISound, -1);
    // The row is still bound to slot 0; with the channel off the request returns before it looks
    // at the slot.
    Sound_vPlayUISound(UISOUND_CLICK);
    EXPECT_FALSE(slot(0).bIsPlaying());
}

TEST_F(SoundTest, OverrideReadsNothingAndSwitchesEverythingOff) {
    standardSet();
    g_Settings.Audio.flag_override_all_audio = 1;
    EXPECT_EQ(Audio_iInitialize(), 0);
    // Start-up reports success here but leaves the flag at 0, so a frame update would return at
    // once and a later start-up call would not be taken for a repeat.
    EXPECT_EQ(g_SoundState.iAudioInitialised, 0);
    EXPECT_FALSE(slot(0).bIsLoaded());
    Audio_vApplySettings();
    for (const stcSoundChannel& c : g_SoundState.aSoundChannels) EXPECT_EQ(c.bEnabled, 0);
}

TEST_F(SoundTest, PositionalVoicesTakeOverTheFarthest) {
    standardSet();
    start();
    cssSoundSlot& s = slot(12);
    const D3DVECTOR still{0.0f, 0.0f, 0.0f};
    // The range is 10 × 100 = 1000, so every distance used in this test lies within it and only
    // the choice of voice decides what happens.
    auto play = [&](float z) { Sound_vUpdate3DSound(D3DVECTOR{0.0f, 0.0f, z}, still, 12, 10.0f, 100.0f); };
    play(100.0f);
    play(300.0f);
    play(200.0f);
    for (cssSoundBuffer& b : s.aBuffers) ASSERT_TRUE(b.bIsPlaying());
    // 300 squared: a voice keeps the square of its distance to the listener.
    EXPECT_FLOAT_EQ(s.aBuffers[1].fDistanceSq, 90000.0f);

    // The farthest voice has played 13230 bytes (> 10000): it starts again.
    qel::audio::advanceRecording(13230);
    // The voices stand at 100, 300 and 200, so buffer 1 gives way to the new sound at 150. Buffer
    // 0 is left alone and keeps its play position.
    play(150.0f);
    EXPECT_FLOAT_EQ(s.aBuffers[1].Params3D.vPosition.z, 150.0f);
    EXPECT_EQ(s.aBuffers[1].uGetPlayPosition(), 0u);
    EXPECT_EQ(s.aBuffers[0].uGetPlayPosition(), 13230u);

    // Farther than every voice: dropped.
    play(900.0f);
    for (cssSoundBuffer& b : s.aBuffers) EXPECT_LT(b.Params3D.vPosition.z, 900.0f);

    // A voice that has played less than 10000 bytes goes on from where it is.
    qel::audio::advanceRecording(2000);  // buffer 1 (at 150) has played 2000 bytes since its restart
    play(120.0f);                        // takes the 200 voice, which has played 15230: rewound
    EXPECT_FLOAT_EQ(s.aBuffers[2].Params3D.vPosition.z, 120.0f);
    EXPECT_EQ(s.aBuffers[2].uGetPlayPosition(), 0u);
    qel::audio::advanceRecording(2000);
    play(110.0f);  // takes the 150 voice at 4000 bytes: it goes on
    EXPECT_FLOAT_EQ(s.aBuffers[1].Params3D.vPosition.z, 110.0f);
    EXPECT_EQ(s.aBuffers[1].uGetPlayPosition(), 4000u);

    // iStop leaves a type-2 slot alone; vStopAll silences it.
    s.iStop();
    EXPECT_TRUE(s.bIsPlaying());
    s.vStopAll();
    for (cssSoundBuffer& b : s.aBuffers) EXPECT_FALSE(b.bIsPlaying());
}

TEST_F(SoundTest, PositionalPlayRangeHeightAndListenerFrame) {
    standardSet();
    start();
    cssSoundSlot& s = slot(12);
    const D3DVECTOR still{0.0f, 0.0f, 0.0f};
    // Range 10 × 100 = 1000: exactly at it plays, just beyond does not.
    Sound_vUpdate3DSound(D3DVECTOR{0.0f, 0.0f, 1000.5f}, still, 12, 10.0f, 100.0f);
    EXPECT_FALSE(s.bIsPlaying());
    Sound_vUpdate3DSound(D3DVECTOR{0.0f, -1000.0f, 0.0f}, still, 12, 10.0f, 100.0f);
    ASSERT_TRUE(s.bIsPlaying());
    // Below the listener: placed at the same height above it.
    EXPECT_FLOAT_EQ(s.aBuffers[0].Params3D.vPosition.y, 1000.0f);
    // The largest distance is the full range, 10 × 100, while the smallest is the first factor
    // alone.
    EXPECT_FLOAT_EQ(s.aBuffers[0].Params3D.flMaxDistance, 1000.0f);
    EXPECT_FLOAT_EQ(s.aBuffers[0].Params3D.flMinDistance, 10.0f);
    EXPECT_EQ(volumeOf(s.aBuffers[0]), -1574);  // "sound_3d_volume" 64

    // A camera moved to z = 500 (the view matrix translates by -500).
    view.mCamera.m[3][2] = -500.0f;
    // In view space the sound is at 520 - 500 = 20. The voice in buffer 0 still plays, so this one
    // goes to buffer 1 and the next one to buffer 2.
    Sound_vUpdate3DSound(D3DVECTOR{0.0f, 0.0f, 520.0f}, still, 12, 10.0f, 100.0f);
    EXPECT_FLOAT_EQ(s.aBuffers[1].Params3D.vPosition.z, 20.0f);
    // The full map: the offset adds the saved distance along the forward axis.
    view.bFullMap = true;
    view.vCameraPosition = D3DVECTOR{0.0f, 0.0f, 500.0f};
    view.fSavedMapDistance = 30.0f;
    // With the default forward axis (0, 0, 1) the expected depth is 520 - 500 + 30 = 50.
    Sound_vUpdate3DSound(D3DVECTOR{0.0f, 0.0f, 520.0f}, still, 12, 10.0f, 100.0f);
    EXPECT_FLOAT_EQ(s.aBuffers[2].Params3D.vPosition.z, 50.0f);

    // Not a positional slot, no camera, 3D off: nothing.
    Sound_vUpdate3DSound(still, still, 0, 10.0f, 100.0f);
    EXPECT_FALSE(slot(0).bIsPlaying());
    // The slot has to be silent first, or the checks below would see an older voice still playing.
    s.vStopAll();
    qel::Installed<SoundView>::install(nullptr);
    Sound_vUpdate3DSound(still, still, 12, 10.0f, 100.0f);
    EXPECT_FALSE(s.bIsPlaying());
    // The view goes back in so that the next silence can only come from the 3D switch.
    qel::Installed<SoundView>::install(&view);
    Sound_vEnable3DSounds(false);
    Sound_vUpdate3DSound(still, still, 12, 10.0f, 100.0f);
    EXPECT_FALSE(s.bIsPlaying());
}

// Sets the position twice, in the translation row of the row-vector matrix and in vPosition, so
// the two agree whichever one is read. The radius matters because the hum range is the radius
// times the factor given when the hum is attached.
SoundBody shipAt(float x, float y, float z, float radius = 1.0f) {
    SoundBody b;
    b.fRadiusMax = radius;
    b.mWorld.m[3][0] = x;
    b.mWorld.m[3][1] = y;
    b.mWorld.m[3][2] = z;
    b.vPosition = D3DVECTOR{x, y, z};
    return b;
}

TEST_F(SoundTest, HumBlendsShipsIntoOneVoiceAboveTheListener) {
    standardSet();
    start();
    SoundBody left = shipAt(-50.0f, 0.0f, 0.0f), right = shipAt(50.0f, 0.0f, 0.0f);
    bodies = {&left, &right};
    const D3DVECTOR centre{0.0f, 0.0f, 0.0f};
    // The range is 1 × 100 and each ship is 50 away, so both pull with full gain. Their pulls
    // cancel along x, and the voice is expected straight above at 50, which is also the distance
    // of each ship.
    Sound_vAttachSound(40, &left, centre, 100.0f);
    Sound_vAttachSound(40, &right, centre, 100.0f);
    Audio_vUpdate();
    cssSoundBuffer& voice = slot(40).aBuffers[0];
    ASSERT_TRUE(voice.bIsPlaying());
    EXPECT_TRUE(looping(voice));
    EXPECT_NEAR(voice.Params3D.vPosition.x, 0.0f, 1e-4);
    EXPECT_NEAR(voice.Params3D.vPosition.y, 50.0f, 1e-4);
    EXPECT_NEAR(voice.Params3D.vPosition.z, 0.0f, 1e-4);
    EXPECT_FLOAT_EQ(voice.Params3D.flMinDistance, 100.0f);
    EXPECT_FLOAT_EQ(voice.Params3D.flMaxDistance, 50000.0f);
    EXPECT_EQ(volumeOf(voice), 0);  // "sound_hum_volume" 127

    // A far body with a tenth of its distance as range pulls less.
    SoundBody near = shipAt(10.0f, 0.0f, 0.0f, 10.0f), far = shipAt(0.0f, 0.0f, 1000.0f, 1.0f);
    // Replacing the list takes the first two ships out of the blend although their hums were never
    // detached, since only listed bodies are heard.
    bodies = {&near, &far};
    Sound_vAttachSound(40, &near, centre, 100.0f);  // range 1000 > 10: gain 1
    Sound_vAttachSound(40, &far, centre, 100.0f);   // range 100 at 1000: gain 0.1
    Audio_vUpdate();
    // Both values are 10, the distance of the near ship, times a gain over the gain sum: 10 × 1 /
    // 1.1 along x and 10 × 0.1 / 1.1 along z. The 1000 of the far ship enters only through its
    // gain.
    EXPECT_NEAR(voice.Params3D.vPosition.x, 10.0f / 1.1f, 1e-3);
    EXPECT_NEAR(voice.Params3D.vPosition.z, 1.0f / 1.1f, 1e-3);
    EXPECT_NEAR(g_aHumAccumulators[40].fGainSum, 1.1f, 1e-5);

    // The nearest contributor beyond 500 × the range: silent.
    SoundBody lone = shipAt(0.0f, 0.0f, 600.0f);
    bodies = {&lone};
    // The range is 1 × 1 = 1, so hearing ends at 500 and a ship at 600 is silent. Raising the
    // radius to 10 below moves the limit to 5000, and the hum sounds without being attached again.
    Sound_vAttachSound(40, &lone, centre, 1.0f);
    Audio_vUpdate();
    EXPECT_FALSE(voice.bIsPlaying());
    lone.fRadiusMax = 10.0f;
    Audio_vUpdate();
    EXPECT_TRUE(voice.bIsPlaying());
    // All contributors gone: the slot that sounded is stopped.
    lone.bDestroyed = true;
    Audio_vUpdate();
    EXPECT_FALSE(voice.bIsPlaying());
    EXPECT_EQ(g_aHumAccumulators[40].bWasActive, 1);
}

TEST_F(SoundTest, HumWaitsForItsDelayAndHonoursFogOfWar) {
    standardSet();
    start();
    SoundBody ship = shipAt(0.0f, 0.0f, 50.0f);
    bodies = {&ship};
    Sound_vAttachSound(41, &ship, D3DVECTOR{0.0f, 0.0f, 0.0f}, 100.0f);
    // The hum was attached at clock 5000 with a delay of 2000, so it is silent at 6999 and sounds
    // at 7000: reaching the delay exactly is enough.
    clock.advance(1999);
    Audio_vUpdate();
    EXPECT_FALSE(slot(41).bIsPlaying());
    clock.advance(1);
    Audio_vUpdate();
    EXPECT_TRUE(slot(41).bIsPlaying());

    g_Settings.Interface.flag_fog_of_war = 1;
    // Player 1 owns bits 2 and 3 of iDetection. The value 3 fills only the bits of player 0, since
    // (3 >> 2) & 3 is 0, while 1 << 2 gives player 1 the value 1, and partial detection is enough
    // to hear the hum.
    view.iViewingPlayer = 1;
    ship.iDetection = 3;  // detected by player 0 only
    Audio_vUpdate();
    EXPECT_FALSE(slot(41).bIsPlaying());
    ship.iDetection = 1 << 2;  // player 1 sees it partly
    Audio_vUpdate();
    EXPECT_TRUE(slot(41).bIsPlaying());
    ship.iDetection = 0;
    ship.iTransformType = SOUND_TRANSFORMTYPE_ASTEROID;  // asteroids always hum
    Audio_vUpdate();
    EXPECT_TRUE(slot(41).bIsPlaying());

    // Hum off stops it; detaching leaves the body without a hum.
    Sound_iEnableHumSounds(false);
    EXPECT_FALSE(slot(41).bIsPlaying());
    Sound_vDetachAllSounds();
    EXPECT_EQ(ship.hum.iHumSlot, -1);
}

uint32_t g_draws[4];
int g_drawIndex = 0;
// Hands out the four values of g_draws in a cycle, so a test fixes each random decision in
// advance. The index also counts the draws, which lets a test show that none was made.
struct ScriptedRandom : SoundRandom {
    bool bDraw(uint32_t* value) override {
        *value = g_draws[g_drawIndex++ % 4];
        return true;
    }
} g_scriptedRandom;

TEST_F(SoundTest, ChatterPlaysAtTheFirstSelectedBody) {
    standardSet();
    start();
    qel::Installed<SoundRandom>::install(&g_scriptedRandom);
    SoundBody ship = shipAt(0.0f, 0.0f, 300.0f);
    g_draws[0] = 8;  // low three bits zero: chatter
    g_draws[1] = 0;
    g_draws[2] = 8;
    g_draws[3] = 0;

    // No selection: nothing.
    g_drawIndex = 0;
    Audio_vUpdate();
    EXPECT_FALSE(slot(81).bIsPlaying());
    // The selection is looked at before any number is drawn, so a frame without one takes nothing
    // from the random stream.
    EXPECT_EQ(g_drawIndex, 0);

    view.selection = {&ship};
    // A positional type-2 voice plays: no chatter.
    Sound_vUpdate3DSound(D3DVECTOR{0.0f, 0.0f, 10.0f}, D3DVECTOR{0.0f, 0.0f, 0.0f}, 12, 10.0f, 100.0f);
    // The next draw is still 8, which would allow chatter, so the silence comes from the voice in
    // slot 12 alone.
    Audio_vUpdate();
    EXPECT_FALSE(slot(81).bIsPlaying());
    slot(12).vStopAll();

    g_draws[0] = 3;  // not this frame
    g_drawIndex = 0;
    Audio_vUpdate();
    EXPECT_FALSE(slot(81).bIsPlaying());
    // 16 & 7 is 0, so this frame may chatter, while the 3 used before leaves 3 and does not.
    g_draws[0] = 16;
    g_drawIndex = 0;
    Audio_vUpdate();
    ASSERT_TRUE(slot(81).bIsPlaying());
    EXPECT_FLOAT_EQ(slot(81).aBuffers[0].Params3D.vPosition.z, 300.0f);
    EXPECT_FLOAT_EQ(slot(81).aBuffers[0].Params3D.flMinDistance, 4.0f);
    EXPECT_FLOAT_EQ(slot(81).aBuffers[0].Params3D.flMaxDistance, 16000.0f);

    // A chatter range past the slots: nothing.
    slot(81).vStopAll();
    // 249 + 2 = 251 reaches past the last slot, so nothing plays although the draws would allow
    // it.
    g_Settings.Audio.sound_chatter_start = 249;
    g_Settings.Audio.sound_chatter_num = 2;
    g_drawIndex = 0;
    Audio_vUpdate();
    EXPECT_FALSE(slot(81).bIsPlaying());
}

TEST_F(SoundTest, AnInterfaceSoundIsHeardThroughTheLoopbackDevice) {
    if (!qel::audio::loopbackAvailable()) GTEST_SKIP() << "OpenAL Soft loopback device not available";
    // Has to come before start(), because the device is created there in the mode set at that
    // moment.
    qel::audio::setDeviceMode(DeviceMode::Loopback);
    standardSet();
    start();
    // Room for 2048 frames of two channels, the frame count asked for in each render call.
    std::vector<float> out(2 * 2048);
    ASSERT_TRUE(qel::audio::renderLoopback(out.data(), 2048));
    float before = 0.0f;
    for (float v : out) before = std::max(before, std::fabs(v));
    EXPECT_EQ(before, 0.0f);
    // Index 127 means no attenuation, so the peak checked below does not depend on the default
    // volume setting.
    Sound_iSetUIVolume(127);
    Sound_vPlayUISound(UISOUND_CLICK);
    ASSERT_TRUE(qel::audio::renderLoopback(out.data(), 2048));
    float peak = 0.0f;
    for (float v : out) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}

}  // namespace

namespace {

// Stands outside the test because the member functions of a class defined inside a function cannot
// use that function's local variables.
std::vector<std::string> g_calls;

TEST_F(SoundTest, SettingsShutdownAndReleaseReachTheStreamsInOrder) {
    standardSet();
    g_calls.clear();
    // Writes down each call in the order it arrives. The two per-frame update methods are not
    // overridden, so Audio_vUpdate adds nothing to the list.
    struct Recorder : AudioStreams {
        int iStartMiles() override {
            g_calls.push_back("start");
            return 0;
        }
        void vLoadSpeechList() override { g_calls.push_back("speech list"); }
        void vLoadMusicList() override { g_calls.push_back("music list"); }
        void vEnableMusic(bool on) override { g_calls.push_back(on ? "music on" : "music off"); }
        void vEnableSpeech(bool on) override { g_calls.push_back(on ? "speech on" : "speech off"); }
        void vSetMusicVolume(int v) override { g_calls.push_back("music volume " + std::to_string(v)); }
        void vSetSpeechVolume(int v) override { g_calls.push_back("speech volume " + std::to_string(v)); }
        void vStopSpeech() override { g_calls.push_back("stop speech"); }
        void vStopMusic() override { g_calls.push_back("stop music"); }
        void vReleaseMusic() override { g_calls.push_back("release music"); }
        void vReleaseSpeech() override { g_calls.push_back("release speech"); }
        void vShutdownMiles() override { g_calls.push_back("shutdown"); }
    } recorder;
    // Declared after recorder and so destroyed before it, which keeps the installed pointer from
    // outliving the object it names.
    qel::Installed<AudioStreams>::Scope scope(&recorder);

    ASSERT_EQ(Audio_iInitialize(), 0);
    for (int ch = 0; ch < SOUNDCH_COUNT; ++ch) EXPECT_EQ(g_SoundState.aSoundChannels[ch].bEnabled, 0) << ch;
    g_Settings.Audio.sound_speech_enabled = 1;
    // The hum is expected to play further down all the same, because it has a channel of its own.
    g_Settings.Audio.sound_3d_enabled = 0;
    Audio_vApplySettings();
    EXPECT_EQ(g_SoundState.aSoundChannels[SOUNDCH_3D].bEnabled, 0);
    EXPECT_EQ(g_SoundState.aSoundChannels[SOUNDCH_UI].bEnabled, 1);
    EXPECT_EQ(g_SoundState.aSoundChannels[SOUNDCH_HUM].iVolume, 127);

    SoundBody ship = shipAt(0.0f, 0.0f, 10.0f);
    bodies = {&ship};
    Sound_vAttachSound(40, &ship, D3DVECTOR{0.0f, 0.0f, 0.0f}, 100.0f);
    Audio_vUpdate();
    ASSERT_TRUE(slot(40).bIsPlaying());
    Sound_vPlayUISound(UISOUND_CLICK);
    // Silences everything but keeps the waves loaded; they go only with Audio_vRelease below,
    // which also clears the initialised flag.
    Audio_Shutdown();
    EXPECT_FALSE(slot(40).bIsPlaying());
    EXPECT_FALSE(slot(0).bIsPlaying());
    EXPECT_EQ(ship.hum.iHumSlot, -1);
    for (int ch = 0; ch < SOUNDCH_COUNT; ++ch) EXPECT_EQ(g_SoundState.aSoundChannels[ch].bEnabled, 0) << ch;
    Audio_vRelease();
    EXPECT_EQ(g_SoundState.iAudioInitialised, 0);
    EXPECT_FALSE(slot(0).bIsLoaded());

    const std::vector<std::string> expected = {
        "start", "speech list", "music list",
        // settings: switches, then volumes
        "music on", "speech on", "music volume 32", "speech volume 64",
        // shut-down
        "music off", "speech off", "stop speech", "stop music",
        // release
        "release music", "release speech", "shutdown"};
    // Compared before tear-down, which calls Audio_vRelease a second time after the recorder is
    // gone.
    EXPECT_EQ(g_calls, expected);
}

TEST_F(SoundTest, AFailedStreamStartLeavesAudioOff) {
    standardSet();
    {
        struct Failing : AudioStreams {
            int iStartMiles() override { return -1; }
        } failing;
        qel::Installed<AudioStreams>::Scope scope(&failing);
        // The streams are the first thing start-up opens, so their failure ends it before a sound
        // device is created.
        EXPECT_EQ(Audio_iInitialize(), -1);
        EXPECT_EQ(g_SoundState.iAudioInitialised, 0);
    }
    // The failing streams are out of scope by now, so this second -1 comes from the sound device
    // and not from them.
    qel::audio::setDeviceMode(DeviceMode::None);  // no sound device
    EXPECT_EQ(Audio_iInitialize(), -1);
    Audio_vUpdate();  // does nothing
}

}  // namespace
